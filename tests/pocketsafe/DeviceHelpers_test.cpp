// Safe names, destination placeholders, the time slot and its dates.
#include "pocketsafe/DestPlaceholders.h"
#include "pocketsafe/DeviceNames.h"
#include "pocketsafe/TimeSlot.h"
#include "pocketsafe/devices/DeviceTimes.h"

#include "FileNameCodec.h"
#include "TestEnv.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace bvtest;

namespace {

// Midnight at the start of the day; tests add a fraction for the time, so day(...) + 0.25 is
// 06:00.
TDateTime day(int y, int m, int d) { return DateTimeOfDate(QDate(y, m, d)); }

TEST(SafeDeviceName, EveryNameBecomesOneHarmlessComponent) {
  // "." and ".." are replaced only when they are the whole name. In "../../x" the dots stay,
  // because replacing the separators already turns it into a single component.
  const struct {
    const char *in;
    const char *out;
  } cases[] = {{"IMG_0001.jpg", "IMG_0001.jpg"}, {"..", "_"},           {".", "_"},
               {"", "_"},                        {"../../x", ".._.._x"}, {"a/b\\c:d", "a_b_c_d"},
               {"tab\there", "tab_here"},        {"ünïcödé", "ünïcödé"}};
  for (const auto &c : cases) EXPECT_EQ(SafeDeviceName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
  EXPECT_EQ(SafeDeviceName(QString(QChar(0x85))), QStringLiteral("_"));  // a C1 control
  EXPECT_EQ(SafeDeviceName(QString(QChar(0xD800)) + u'x'), QStringLiteral("_x"));  // a lone surrogate
  // Long names are cut on a character, keeping the extension and the room asked for.
  const QString longName = QString(200, QChar(0x1F600)) + QStringLiteral(".jpeg");  // 4 bytes each
  const QString cut = SafeDeviceName(longName, 4);
  EXPECT_LE(cut.toUtf8().size(), MaxNameBytes - 4);
  EXPECT_TRUE(cut.endsWith(QStringLiteral(".jpeg")));
  EXPECT_FALSE(cut.at(cut.size() - 6).isHighSurrogate());
  // The path is split at the backslashes and each part is cleaned by itself, so ".." becomes "_"
  // and cannot lead out of /b.
  EXPECT_EQ(SafeDevicePath(QStringLiteral("/b"), QStringLiteral("Internal storage\\..\\DCIM")),
            QStringLiteral("/b/Internal storage/_/DCIM"));
}

// For display, odd characters are escaped rather than replaced by "_", so different names stay
// distinguishable in the log. Ordinary letters such as "ü" are left alone.
TEST(ShownDeviceName, ANameStaysOneReadableLine) {
  EXPECT_EQ(ShownDeviceName(QStringLiteral("Lied über.mp3")), QStringLiteral("Lied über.mp3"));
  EXPECT_EQ(ShownDeviceName(QStringLiteral("two\nlines.txt")), QStringLiteral("two\\nlines.txt"));
  EXPECT_EQ(ShownDeviceName(DecodeFileName(QByteArray("caf\xe9.txt"))), QStringLiteral("caf\\xE9.txt"));
  // In a path the backslash stays as the separator; only the carriage return is escaped.
  EXPECT_EQ(ShownDevicePath(QStringLiteral("Card\\a\rb")), QStringLiteral("Card\\a\\rb"));
}

TEST(DestPlaceholders, DeviceAndDatesAreFilledInForOneInstant) {
  const QDateTime march5(QDate(2026, 3, 5), QTime(10, 0));
  // %DATE% shows that capitals are accepted in a placeholder.
  EXPECT_EQ(ExpandDatePlaceholders(QStringLiteral("/b/%device%/%DATE%"), QStringLiteral("My Phone"), march5),
            QStringLiteral("/b/My Phone/2026-03-05"));
  // A device's name is one folder name, and its "%" pulls in nothing.
  EXPECT_EQ(ExpandDatePlaceholders(QStringLiteral("/b/%device%"), QStringLiteral("../%date%/x"), march5),
            QStringLiteral("/b/.._%date%_x"));
  // The ISO week-based year goes with the ISO week.
  const struct {
    QDate date;
    const char *yaw;
  } weeks[] = {{QDate(2027, 1, 1), "2026-53"}, {QDate(2026, 12, 31), "2026-53"}, {QDate(2024, 12, 30), "2025-01"},
               {QDate(2021, 1, 3), "2020-53"}};
  // 1 January 2027 is a Friday and still belongs to week 53 of 2026, while Monday 30 December 2024
  // already opens week 1 of 2025. Pairing the week with the calendar year would give wrong folder
  // names on such days.
  for (const auto &w : weeks)
    EXPECT_EQ(ExpandDatePlaceholders(QStringLiteral("%yaw%"), QString(), QDateTime(w.date, QTime(12, 0))),
              QString::fromLatin1(w.yaw))
        << w.date.toString().toStdString();
  // 5 March 2026 is a Thursday, day 4 of the week, and day 31 + 28 + 5 = 64 of the year, padded to
  // three digits.
  EXPECT_EQ(ExpandDatePlaceholders(QStringLiteral("%dnw%-%day%-%week%-%dom%-%wom%-%month%-%year%"), QString(), march5),
            QStringLiteral("4-064-10-05-1-03-2026"));
}

TEST(TimeSlot, EachModeTestsTheLocalTimeAgainstLocalDays) {
  const TDateTime today = day(2026, 3, 10);
  // One set of values serves all modes, and each mode reads only the fields it needs. Dat1 and
  // Dat2 are the same day, so tmSpan must cover that day to its end.
  TTimePeriod p;
  p.Days = 7;
  p.Dat1 = day(2026, 3, 1);
  p.Dat2 = day(2026, 3, 1);
  p.DayTime = 0.25;
  // The pairs sit on both sides of a limit. Seven days back from 10 March is 3 March: tmLastDays
  // starts there and tmPrevDays ends just before it. tmToday starts at DayTime, so 0.25 (06:00)
  // passes and 0.24 does not.
  const struct {
    TTimeMode mode;
    TDateTime file;
    bool passes;
  } cases[] = {
      {tmAll, 0, true},
      {tmNewer, day(2026, 3, 1), true},
      {tmNewer, day(2026, 3, 1) - 1e-6, false},
      {tmOlder, day(2026, 2, 28) + 0.99, true},
      {tmOlder, day(2026, 3, 1), false},
      {tmSpan, day(2026, 3, 1), true},
      {tmSpan, day(2026, 3, 1) + 0.9999, true},
      {tmSpan, day(2026, 3, 2), false},
      {tmToday, today + 0.25, true},
      {tmToday, today + 0.24, false},
      {tmLastDays, day(2026, 3, 3), true},
      {tmLastDays, day(2026, 3, 2) + 0.99, false},
      {tmPrevDays, day(2026, 3, 2) + 0.99, true},
      {tmPrevDays, day(2026, 3, 3), false},
      {tmUpdate, day(2026, 3, 3), false},
  };
  for (const auto &c : cases) {
    p.Mode = c.mode;
    EXPECT_EQ(CheckTimeSlot(p, c.file, today), c.passes) << int(c.mode) << " " << c.file;
  }
}

TEST(TimeSlot, TwoDigitYearsStayNearToday) {
  // A default-constructed QLocale takes the current default, which is put back at the end. German
  // is set because the texts below are in day.month.year order.
  const QLocale old;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  TDateTime d = 0;
  const QDate today(2026, 3, 10);
  EXPECT_TRUE(LocaleTextToDate(QStringLiteral("01.03.26"), d, today));
  EXPECT_EQ(DateOfDateTime(d), QDate(2026, 3, 1));
  EXPECT_TRUE(LocaleTextToDate(QStringLiteral("31.12.99"), d, today));
  EXPECT_EQ(DateOfDateTime(d), QDate(1999, 12, 31));
  // The century depends on the given day: from 2026, 45 is read as 2045, 19 years ahead, but 99 as
  // 1999 rather than 73 years ahead.
  EXPECT_TRUE(LocaleTextToDate(QStringLiteral("01.01.45"), d, today));
  EXPECT_EQ(DateOfDateTime(d), QDate(2045, 1, 1));
  EXPECT_TRUE(LocaleTextToDate(QStringLiteral("01.03.1926"), d, today));  // a full year stays as written
  EXPECT_EQ(DateOfDateTime(d), QDate(1926, 3, 1));
  EXPECT_EQ(DateOfDateTime(d), DateOfDateTime(DateTimeOfDate(QDate(1926, 3, 1))));
  EXPECT_FALSE(LocaleTextToDate(QStringLiteral("kein Datum"), d, today));
  TDateTime t = 0;
  EXPECT_TRUE(LocaleTextToTime(QStringLiteral("06:00"), t));
  EXPECT_DOUBLE_EQ(t, 0.25);
  QLocale::setDefault(old);
}

TEST(DeviceTimes, TheSkippedHourHasNoInstantAndTheRepeatedHourTakesTheFirst) {
  ScopedZone zone("Europe/Berlin");
  TFileTime t;
  // On this night the clocks jump from 02:00 to 03:00, so 02:30 does not exist and the conversion
  // fails. 03:30 is summer time, two hours ahead of UTC, which gives 01:30.
  EXPECT_FALSE(DeviceTimeToUtc(day(2026, 3, 29) + 2.5 / 24, t));
  EXPECT_TRUE(DeviceTimeToUtc(day(2026, 3, 29) + 3.5 / 24, t));
  EXPECT_EQ(FileTimeToQDateTime(t), QDateTime(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC));
  // 02:30 occurs twice on this night, first in summer time and then in winter time. The first is
  // 00:30 UTC; the second would be 01:30.
  EXPECT_TRUE(DeviceTimeToUtc(day(2026, 10, 25) + 2.5 / 24, t));
  EXPECT_EQ(FileTimeToQDateTime(t), QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC));
  // A time of 0 stands for no time at all and is refused, not converted to a date.
  EXPECT_FALSE(DeviceTimeToUtc(0, t));
}

}  // namespace
