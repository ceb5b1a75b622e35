// Placeholder expansion on a fixed clock, checked against python3's calendar
// and date(1) where they know the answer.
#include "suite/PlaceHolders.h"

#include "BuConsts.h"
#include "Clock.h"
#include "PathUtils.h"
#include "platform/WinApiUtils.h"
#include "platform/WinShell.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>

namespace {

// The time defaults to 10:20:30, so date-only cases need not spell it out. The result is in local
// time.
QDateTime at(int y, int m, int d, int h = 10, int mi = 20, int s = 30) {
  return QDateTime(QDate(y, m, d), QTime(h, mi, s));
}

// The fixed clock is shared by the whole process, so TearDown hands the real time back even when a
// test stops at a failed ASSERT. Tests that set the clock belong in this fixture.
class PlaceHoldersTest : public ::testing::Test {
 protected:
  void TearDown() override { Clock::Reset(); }
  // Sets the clock first, because the call below passes no time and so takes it from there. The
  // clock then stays at that instant until the next call or TearDown. A count of 0 means counters
  // are off, and the C locale gives English names.
  static QString expand(const QString &s, const QDateTime &when, int count = 0,
                        const QLocale &loc = QLocale::c()) {
    Clock::SetNow(when);
    return ExpandNamePlaceholdersFmt(s, loc, count);
  }
};

// The week of the month goes by the Thursday of the Monday-based week, like an ISO week. 1 March
// 2024 is a Friday whose Thursday is 29 February, the fifth Thursday there, hence 5. 30 April is a
// Tuesday whose Thursday is 2 May, hence 1. 31 March is a Sunday whose Thursday is the 28th, hence
// 4.
TEST_F(PlaceHoldersTest, DateAndTimeValues) {
  // Three outcomes must stay apart: a known placeholder with a value is replaced, a known one
  // without a value here (%volume%, %mode%) vanishes, and unknown text or a lone percent sign
  // stays as typed. In "%%date%%" the outer signs are plain text, so one remains on each side.
  const struct {
    const char *text;
    QDateTime when;
    const char *expected;
  } cases[] = {
      {"Backup-%date%", at(2024, 3, 5), "Backup-2024-03-05"},
      {"%DATE%_%Date%", at(2024, 3, 5), "2024-03-05_2024-03-05"},
      {"%time%", at(2024, 3, 5, 7, 8, 9), "070809"},
      {"%hour%h%minute%", at(2024, 3, 5, 23, 5, 0), "23h05"},
      {"%dow%|%ldow%|%dnw%", at(2024, 3, 5), "Tue|Tuesday|2"},
      {"%DOW%", at(2024, 3, 10), "Sun"},
      {"%dnw%", at(2024, 3, 10), "7"},
      {"%day%", at(2024, 1, 10), "010"},
      {"%day%", at(2024, 12, 31), "366"},
      {"%week%", at(2024, 1, 1), "01"},
      {"%dom%.%month%.%year%", at(2024, 3, 5), "05.03.2024"},
      {"%lmonth%", at(2024, 3, 5), "March"},
      {"%wom%", at(2024, 3, 1), "5"},   // the week belongs to February
      {"%wom%", at(2024, 4, 30), "1"},  // the week belongs to May
      {"%wom%", at(2024, 3, 7), "1"},
      {"%wom%", at(2024, 3, 4), "1"},
      {"%wom%", at(2024, 3, 31), "4"},
      {"%yaw%", at(2021, 1, 1), "2020-53"},
      {"%yaw%", at(2024, 12, 31), "2025-01"},
      {"%yaw%", at(2024, 6, 15), "2024-24"},
      {"x%volume%y%MODE%z", at(2024, 3, 5), "xyz"},
      {"%d#?%%w#?%%m#?%%y#?%%v#?%", at(2024, 3, 5), ""},
      {"no placeholders", at(2024, 3, 5), "no placeholders"},
      {"50% off %unknown% %", at(2024, 3, 5), "50% off %unknown% %"},
      {"%%date%%", at(2024, 3, 5), "%2024-03-05%"},
  };
  // EXPECT, not ASSERT, so one wrong row does not hide the rows after it; the text names the row
  // that failed.
  for (const auto &c : cases)
    EXPECT_EQ(expand(QString::fromUtf8(c.text), c.when), QString::fromUtf8(c.expected)) << c.text;
}

// A counter runs from 1 to n, not from 0: the value is ((x - 1) mod n) + 1. For 10 January and n =
// 7 that is (9 mod 7) + 1 = 3, and for 7 January it is 7, never 0. Run count 4 with n = 3 gives 1
// again.
TEST_F(PlaceHoldersTest, CounterValues) {
  // The result is padded to the width of the cycle length, so March with 12 gives "03" and 10
  // January with 366 gives "010". A length that is missing, not a number, zero or negative removes
  // the placeholder, while a count of 0 or a missing closing sign leaves the text untouched.
  const struct {
    const char *text;
    QDateTime when;
    int count;
    const char *expected;
  } cases[] = {
      {"%d#7%", at(2024, 1, 10), 1, "3"},
      {"%v#3%", at(2024, 1, 10), 4, "1"},
      {"%V#3%", at(2024, 1, 10), 5, "2"},
      {"%d#abc%", at(2024, 1, 10), 1, ""},
      {"%d#%", at(2024, 1, 10), 1, ""},
      {"%d#0%", at(2024, 1, 10), 1, ""},    // no cycle of length 0
      {"%v#-3%", at(2024, 1, 10), 4, ""},
      {"%m#12%", at(2024, 3, 5), 1, "03"},
      {"%m#$C%", at(2024, 3, 5), 1, "03"},  // the suite's integer syntax
      {"%d#366%", at(2024, 1, 10), 1, "010"},
      {"%d#7%", at(2024, 1, 7), 1, "7"},
      {"%w#4%", at(2024, 12, 30), 1, "1"},  // ISO week 1 of 2025
      {"%y#2%", at(2024, 3, 5), 1, "2"},
      {"%v#3%", at(2024, 1, 10), 0, "%v#3%"},  // counters off
      {"%d#7", at(2024, 1, 10), 1, "%d#7"},    // never closed
      {"a%d#7%b%d#7%c", at(2024, 1, 10), 1, "a3b3c"},
      {"%d#7%-%d#4%", at(2024, 1, 10), 1, "3-2"},  // each occurrence its own cycle
      {"%d#7%-%date%", at(2024, 1, 10), 1, "3-2024-01-10"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(expand(QString::fromUtf8(c.text), c.when, c.count), QString::fromUtf8(c.expected))
        << c.text << " count " << c.count;
}

// The short German weekday may carry a dot in locale data, as in "Di."; the expected text has
// none.
TEST_F(PlaceHoldersTest, DayAndMonthNamesComeFromTheGivenLocaleWithoutDots) {
  const QLocale de(QLocale::German, QLocale::Germany);
  EXPECT_EQ(expand(QStringLiteral("%dow%"), at(2024, 3, 5), 0, de), QStringLiteral("Di"));
  EXPECT_EQ(expand(QStringLiteral("%ldow%"), at(2024, 3, 5), 0, de), QStringLiteral("Dienstag"));
  EXPECT_EQ(expand(QStringLiteral("%lmonth%"), at(2024, 3, 5), 0, de), QStringLiteral("März"));
}

TEST_F(PlaceHoldersTest, NamesStandAloneAsInAFileName) {
  // A name on its own is in its nominative form, not in the form it takes
  // inside a date ("5 marca", "5 марта", "5 de març", "maanantaina").
  struct Case {
    QLocale::Language language;
    const char *text;
    const char *expected;
  };
  const Case cases[] = {
      {QLocale::Polish, "%lmonth%", "marzec"},
      {QLocale::Russian, "%lmonth%", "март"},
      {QLocale::Catalan, "%lmonth%", "març"},
      {QLocale::Finnish, "%ldow%-%lmonth%", "tiistai-maaliskuu"},
  };
  // Only the language is given, so QLocale picks the territory. One date serves all rows because 5
  // March 2024 is a Tuesday in a month whose name changes form in these languages.
  for (const Case &c : cases)
    EXPECT_EQ(expand(QString::fromUtf8(c.text), at(2024, 3, 5), 0, QLocale(c.language)), QString::fromUtf8(c.expected))
        << QLocale::languageToString(c.language).toStdString();
}

// One second before the new year is where a second look at the clock would show: the date could
// come from one year and the time from the next. The ISO year is already 2025 here, since this
// Tuesday's week has its Thursday on 2 January.
TEST_F(PlaceHoldersTest, DateAndTimeComeFromOneInstant) {
  const QDateTime when = at(2024, 12, 31, 23, 59, 59);
  // The instant is passed as an argument and the clock has not been set in this test, so a result
  // that ignored the argument would carry today's date.
  EXPECT_EQ(ExpandNamePlaceholdersFmt(QStringLiteral("%date% %time% %yaw%"), QLocale::c(), 0, when),
            QStringLiteral("2024-12-31 235959 2025-01"));
  // The short form takes no instant, so the clock has to be set before the call.
  Clock::SetNow(when);
  EXPECT_EQ(ExpandNamePlaceholders(QStringLiteral("%year%%month%%dom%%hour%%minute%"), 1),
            QStringLiteral("202412312359"));
}

TEST_F(PlaceHoldersTest, NamesAreFilledIn) {
  // Only checks that both placeholders are gone; it relies on neither name containing a percent
  // sign. The checks after it compare the values themselves.
  const QString s = expand(QStringLiteral("%username%@%computername%"), at(2024, 3, 5));
  EXPECT_FALSE(s.contains(QLatin1Char('%'))) << s.toStdString();
  EXPECT_EQ(expand(QStringLiteral("%user%"), at(2024, 3, 5)), GetLoginName());
  EXPECT_EQ(expand(QStringLiteral("%USERNAME%|%Computer%"), at(2024, 3, 5)),
            GetLoginName() + QLatin1Char('|') + GetComputerName());
}

// The ISO week-numbering year and week, the weekday and the day of the year
// around every turn of the year from 2015 to 2035, as python3 computes them.
TEST_F(PlaceHoldersTest, WeekValuesMatchPythonsIsoCalendar) {
  // Each output line holds the date and then the four expected values in the order of the template
  // below. For 2021-01-01 that is "2020-53 53 5 001": a Friday in the last week of 2020 and the
  // first day of 2021.
  const auto r = bvtest::runPython(QStringLiteral(
      "import datetime\n"
      "for y in range(2015, 2036):\n"
      "  d = datetime.date(y, 12, 20)\n"
      "  while d <= datetime.date(y + 1, 1, 12):\n"
      "    iy, iw, wd = d.isocalendar()\n"
      "    print(d.isoformat(), '%04d-%02d' % (iy, iw), '%02d' % iw, wd, '%03d' % d.timetuple().tm_yday)\n"
      "    d += datetime.timedelta(days=1)\n"));
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // The loop below would pass without checking anything if the output were empty. The script
  // prints 24 days for each of 21 turns of the year, 504 lines, so the limit leaves some room.
  ASSERT_GT(lines.size(), 400);
  for (const QString &line : lines) {
    const QStringList f = line.split(QLatin1Char(' '));
    const QDate d = QDate::fromString(f[0], Qt::ISODate);
    // Dropping the first field leaves the expected text, so the script's field order and this
    // template must change together. Noon keeps the time well away from the change of day.
    EXPECT_EQ(expand(QStringLiteral("%yaw% %week% %dnw% %day%"), QDateTime(d, QTime(12, 0))),
              QStringList(f.mid(1)).join(QLatin1Char(' ')))
        << f[0].toStdString();
  }
}

TEST_F(PlaceHoldersTest, YearAndWeekMatchDate) {
  // These days lie on both sides of the rule that a week belongs to the year of its Thursday.
  // Sunday 2021-01-03 is still 2020-53, Monday 2024-12-30 is already 2025-01, and 2026-01-01,
  // itself a Thursday, is 2026-01.
  for (const char *day : {"2020-12-31", "2021-01-03", "2024-12-30", "2024-12-31", "2026-01-01", "2027-01-01"}) {
    // In date's format %G is the year of the ISO week, not the calendar year, and %V the week with
    // two digits. With %Y the days around New Year would not agree.
    const auto r = bvtest::run(QStringLiteral("date"),
                               {QStringLiteral("-d"), QString::fromLatin1(day), QStringLiteral("+%G-%V")});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(YearAndWeekText(QDate::fromString(QString::fromLatin1(day), Qt::ISODate)),
              QString::fromUtf8(r.out).trimmed())
        << day;
  }
}

// The cut comes after the last slash before the first percent sign, so a half-named folder goes
// too: "/a/b%c/d" gives "/a/", not "/a/b". A single sign is enough. A path without one comes back
// unchanged, with no slash added.
TEST(PlaceHolders, CutPlaceholderPath) {
  const struct {
    const char *path;
    const char *expected;
  } cases[] = {
      {"/home/u/Backup/%date%/x", "/home/u/Backup/"},
      {"/home/u/Backup", "/home/u/Backup"},
      {"/home/u/Backup/", "/home/u/Backup/"},
      {"%date%/x", ""},
      {"/a/b%c/d", "/a/"},
      {"/a/%b%", "/a/"},
      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CutPlaceholderPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.expected)) << c.path;
}

TEST(PlaceHolders, RemoveDots) {
  EXPECT_EQ(RemoveDots(QStringLiteral("Di.")), QStringLiteral("Di"));
  EXPECT_EQ(RemoveDots(QStringLiteral("a.b.c")), QStringLiteral("abc"));
  EXPECT_EQ(RemoveDots(QString()), QString());
}

// Values that depend on the machine are asked from the same helpers, so the test checks which
// folder each name stands for. Names for dates stay in the text here, while %user% and %computer%
// turn empty, unlike in file names, where %user% gives the login name.
TEST(PlaceHolders, FolderPlaceholders) {
  const QString home = QDir::homePath();
  const QString config = GetUserAppDataDir();
  // PrgPath may end in a delimiter, which the placeholder's value must not, or "/images" would
  // follow a second slash.
  const QString prg = RemoveTrailingDelimiter(PrgPath);
  const QString prefix = GetProgramFilesFolder(0);
  const struct {
    QString text, expected;
  } cases[] = {
      {QStringLiteral("%APPDATA%/x"), config + QStringLiteral("/x")},
      {QStringLiteral("%apppath%"), config},
      {QStringLiteral("%LocalAppData%"), qEnvironmentVariable("XDG_DATA_HOME")},
      {QStringLiteral("%profile%|%UserProfile%"), home + QLatin1Char('|') + home},
      {QStringLiteral("%perspath%"), GetDocumentsFolder()},
      {QStringLiteral("%desktop%"), GetDesktopFolder()},
      {QStringLiteral("%progpath%/images"), prg + QStringLiteral("/images")},
      {QStringLiteral("%progfiles%|%programfiles%|%programfiles(x86)%"),
       prefix + QLatin1Char('|') + prefix + QLatin1Char('|') + prefix},
      {QStringLiteral("%allusersprofile%|%programdata%"),
       GetAllUsersProfile() + QLatin1Char('|') + GetAllUsersProfile()},
      {QStringLiteral("%username%@%computername%"), GetLoginName() + QLatin1Char('@') + GetComputerName()},
      {QStringLiteral("a%user%b%computer%c"), QStringLiteral("abc")},
      // Linux has no favourites folder: the placeholder stays instead of
      // turning the path into one at the root.
      {QStringLiteral("%favorites%/x"), QStringLiteral("%favorites%/x")},
      {QStringLiteral("%date%/%nothing%"), QStringLiteral("%date%/%nothing%")},
      {QString(), QString()},
  };
  // In the rows that join folders with "|", an unknown folder would be empty on both sides and
  // still compare equal. A leading "|" gives that away.
  for (const auto &c : cases) {
    EXPECT_FALSE(c.expected.startsWith(QStringLiteral("|"))) << c.text.toStdString();  // a folder is known
    EXPECT_EQ(ExpandFolderPlaceholders(c.text), c.expected) << c.text.toStdString();
  }
}

TEST(PlaceHolders, ValuesAreNotExpandedAgain) {
  // The folder name itself contains a known placeholder. Replacing one name after another over the
  // whole text could expand it too; the result must keep it as it is and still expand %desktop%
  // after it. The scoped value restores PrgPath at the end.
  const bvtest::ScopedValue<QString> prgPath(PrgPath, QStringLiteral("/opt/odd%appdata%name/"));
  EXPECT_EQ(ExpandFolderPlaceholders(QStringLiteral("%progpath%|%desktop%")),
            QStringLiteral("/opt/odd%appdata%name|") + GetDesktopFolder());
}

TEST(PlaceHolders, TablesHoldTheirEntriesInOrder) {
  EXPECT_EQ(DatePlaceholders().size(), 14);
  EXPECT_EQ(TimePlaceholders().size(), 12);
  EXPECT_EQ(FolderPlaceholders().size(), 11);
  EXPECT_EQ(EnvFolderPlaceholders().size(), 10);
  EXPECT_EQ(MailPlaceholders().size(), 8);
  EXPECT_EQ(TaskPlaceholders().size(), 10);
  EXPECT_EQ(TaskLogPlaceholders().size(), 10);
  // Must hold before first() and last(), which need a list that is not empty. Adding or removing
  // an entry in a table means changing its count here.
  ASSERT_EQ(DevicePathPlaceholders().size(), 13);
  EXPECT_EQ(DevicePathPlaceholders().first(), QStringLiteral("%device%"));
  EXPECT_EQ(DevicePathPlaceholders().last(), QStringLiteral("%year%"));
  EXPECT_EQ(TimePlaceholders().at(3), QStringLiteral("%d#?%"));
}

class LocaleFormatsTest : public ::testing::Test {
 protected:
  // InitLocaleFormats changes formats shared by the whole process, so the C locale's formats are
  // put back for the tests that follow.
  void TearDown() override { InitLocaleFormats(QLocale::c()); }
};

// The locale decides the order of day, month and year and whether the clock has 12 or 24 hours,
// but not always the separator: the United Kingdom gets dots. The picker's time keeps 24 hours
// even for the United States.
TEST_F(LocaleFormatsTest, FollowTheLocalesOrderAndClock) {
  const struct {
    uint32_t lcid;
    const char *date, *time, *shortTime;
  } cases[] = {
      {0x0409, "MM/dd/yyyy", "hh:mm:ss ap", "hh:mm ap"},  // English (United States)
      {0x0407, "dd.MM.yyyy", "hh:mm:ss", "hh:mm"},        // German
      {0x0809, "dd.MM.yyyy", "hh:mm:ss", "hh:mm"},        // English (United Kingdom)
      {0x0411, "yyyy-MM-dd", "hh:mm:ss", "hh:mm"},        // Japanese
  };
  for (const auto &c : cases) {
    // The formats are globals, so each row overwrites those of the row before. A failure prints
    // the identifier in decimal, 0x0409 as 1033.
    InitLocaleFormats(c.lcid);
    EXPECT_EQ(SuiteDateFormat, QLatin1String(c.date)) << c.lcid;
    EXPECT_EQ(PickerDateFormat, QLatin1String(c.date)) << c.lcid;
    EXPECT_EQ(SuiteTimeFormat, QLatin1String(c.time)) << c.lcid;
    EXPECT_EQ(SuiteShortTimeFormat, QLatin1String(c.shortTime)) << c.lcid;
    EXPECT_EQ(PickerTimeFormat, QStringLiteral("HH:mm")) << c.lcid;
  }
  // An afternoon time tells the two clocks apart: 15:04 must read 03:04 with the marker and
  // 15:04:05 without it. The text is lowered because the case of the marker is not what is
  // checked.
  const QTime t(15, 4, 5);
  InitLocaleFormats(0x0409);
  EXPECT_EQ(t.toString(SuiteShortTimeFormat).toLower(), QStringLiteral("03:04 pm"));
  EXPECT_EQ(SuiteFormatSettings.language(), QLocale::English);
  EXPECT_EQ(SuiteFormatSettings.territory(), QLocale::UnitedStates);
  InitLocaleFormats(0x0407);
  // Qt counts weekdays from Monday as 1, so 2 is Tuesday.
  EXPECT_EQ(SuiteFormatSettings.dayName(2, QLocale::LongFormat), QStringLiteral("Dienstag"));
  InitLocaleFormats(QLocale::c());
  EXPECT_EQ(SuiteDateFormat, QStringLiteral("yyyy-MM-dd"));
  EXPECT_EQ(t.toString(SuiteTimeFormat), QStringLiteral("15:04:05"));
}

TEST(FileDateFormats, OnlyTheTwoSelectableFormatsCanBeChosen) {
  TBvSecCopySettings settings;
  // The starting pattern is neither of the two that can be chosen, so it has to be checked before
  // the first SetFileDateFormat call.
  EXPECT_EQ(FileDatePattern, QStringLiteral("yyyy-MM-dd-hh-mm"));
  EXPECT_EQ(FileDateMask, QStringLiteral("????" "-" "??" "-" "??" "-" "??" "-" "??"));
  const QDateTime when = at(2024, 3, 5, 7, 8);
  SetFileDateFormat(settings, 2);
  EXPECT_EQ(settings.FileDateFormat, 2);
  EXPECT_EQ(when.toString(FileDatePattern), QStringLiteral("20240305_0708"));
  EXPECT_EQ(FileDateMask, QStringLiteral("????????_????"));
  // A number outside 1 and 2 must leave the setting and the pattern alone, so format 2 from above
  // is still in force.
  for (int ignored : {0, 3, -1}) {
    SetFileDateFormat(settings, ignored);
    EXPECT_EQ(settings.FileDateFormat, 2);
    EXPECT_EQ(FileDatePattern, QStringLiteral("yyyyMMdd_hhmm"));
  }
  SetFileDateFormat(settings, 1);
  EXPECT_EQ(when.toString(FileDatePattern), QStringLiteral("2024-03-05_07-08"));
  EXPECT_EQ(FileDateMask, QStringLiteral("????" "-" "??" "-" "??" "_" "??" "-" "??"));
  // Each pattern's output fits its mask.
  for (const TFileDateFormat &f : FileDateFormats) {
    const QString text = when.toString(QString::fromLatin1(f.Pattern));
    const QString mask = QString::fromLatin1(f.Mask);
    // The loop below indexes the text by the mask's length, so the sizes must match first. For
    // format 2 both have 13 characters, with "_" at index 8.
    ASSERT_EQ(text.size(), mask.size()) << f.Pattern;
    for (int i = 0; i < mask.size(); ++i)
      EXPECT_TRUE(mask[i] == QLatin1Char('?') ? text[i].isDigit() : text[i] == mask[i]) << f.Pattern;
  }
}

}  // namespace
