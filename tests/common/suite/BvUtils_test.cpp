// Working beside the main backup program: finding it (never through the current
// folder), its options as arguments, its result texts; and the programs'
// standard texts.
#include "suite/BvUtils.h"

#include "BorvaneStandIn.h"
#include "BuConsts.h"
#include "suite/PlaceHolders.h"
#include "platform/Registry.h"
#include "StringUtils.h"
#include "TestEnv.h"
#include "platform/WinExecute.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>

using namespace bvtest;

namespace {

// Keeps the process-wide values a test changes and puts them back.
class GlobalsGuard {
 public:
  // The body runs before the members are destroyed, so the folder is set back while FCwd still
  // exists. The ScopedValue members then go in the reverse order of their declaration.
  ~GlobalsGuard() { QDir::setCurrent(FCwd); }

 private:
  // Each member takes its value when the guard is constructed, so the guard has to exist before
  // the first change. As a fixture member it is built before SetUp runs; a plain test declares it
  // on its first line.
  ScopedValue<QString> FPrgPath{PrgPath};
  ScopedValue<TFileVersionInfo> FInfo{PrgVersionInfo};
  ScopedValue<bool> FIs64{Is64BitProcess};
  ScopedValue<QString> FYears{RightsYears}, FUser{CurrentUserName};
  ScopedValue<QString> FDate{SuiteDateFormat}, FTime{SuiteTimeFormat}, FShort{SuiteShortTimeFormat};
  ScopedValue<QLocale> FLocale{SuiteFormatSettings};
  const QString FCwd = QDir::currentPath();
};

class FindBackupProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // PrgPath ends in a slash while elsewhere does not, which is why the tests below add "/"
    // themselves when they name something inside elsewhere.
    PrgPath = newTempDir(QStringLiteral("prg")) + QLatin1Char('/');
    elsewhere = newTempDir(QStringLiteral("elsewhere"));
  }
  void TearDown() override {
    // The registry key outlives a single test. Left in place, a program registered by one test
    // would be visible to NotInstalledGivesEmpty, which relies on there being none.
    TRegistry reg(HKEY_LOCAL_MACHINE);
    reg.DeleteKey(QLatin1Char('\\') + BvRegistryKey);
  }
  // A failed ASSERT_TRUE leaves only this helper. The failure is recorded, but the calling test
  // goes on with its next statement.
  static void registerProgram(const QString &value) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(QLatin1Char('\\') + BvRegistryKey, true));
    reg.WriteString(BvBackupProgramValue, value);
  }
  GlobalsGuard globals;
  BorvaneStandIn standIn;
  QString elsewhere;
};

}  // namespace

TEST_F(FindBackupProgramTest, NotInstalledGivesEmpty) { EXPECT_EQ(FindBackupProgram(), QString()); }

TEST_F(FindBackupProgramTest, BesideThisProgram) {
  const QString installed = standIn.install(PrgPath);
  registerProgram(standIn.install(elsewhere));
  // The program folder comes first, and the path is absolute.
  EXPECT_EQ(FindBackupProgram(), installed);
  EXPECT_TRUE(QDir::isAbsolutePath(FindBackupProgram()));
}

TEST_F(FindBackupProgramTest, ThroughTheMachineRegistry) {
  const QString installed = standIn.install(elsewhere);
  registerProgram(installed);
  EXPECT_EQ(FindBackupProgram(), installed);

  // What it finds is what the suite then runs.
  TProcessHandle h = StartProcess(FindBackupProgram(), {BuildOption(BvOpt::Force)});
  // The started program runs beside the test, so its recorded call is read only after this wait
  // has returned its exit code.
  EXPECT_EQ(WaitForProcess(h, 0, false), 0);
  // The assertion ends the test when nothing was recorded, because the next line indexes the first
  // entry.
  ASSERT_EQ(standIn.calls().size(), 1);
  EXPECT_TRUE(standIn.calls()[0].hasOption(QStringLiteral("force")));
}

TEST_F(FindBackupProgramTest, NeverThroughTheCurrentFolder) {
  // A program of that name in the folder one stands in must not be taken, not
  // even when the registry names it relatively.
  standIn.install(elsewhere);
  // From here on "Borvane" and "./Borvane" both lead to an existing program, so an empty result
  // can only come from refusing the relative name. The guard leaves the folder again at the end.
  QDir::setCurrent(elsewhere);
  EXPECT_EQ(FindBackupProgram(), QString());
  for (const QString &relative : {QStringLiteral("Borvane"), QStringLiteral("./Borvane")}) {
    registerProgram(relative);
    EXPECT_EQ(FindBackupProgram(), QString()) << relative.toStdString();
  }
}

TEST_F(FindBackupProgramTest, RegisteredValueThatIsNoProgram) {
  const QString plain = elsewhere + QStringLiteral("/Borvane");
  writeFile(plain, "not executable");
  // Takes away any execute right, so the file exists under an absolute path and fails only for not
  // being executable.
  QFile::setPermissions(plain, QFile::ReadOwner | QFile::WriteOwner);
  // The folder is a case of its own, since folders normally carry the execute right and a check of
  // permissions alone would accept one. The other values are a file that cannot run, a path with
  // nothing there and an empty text.
  const QString cases[] = {plain, elsewhere, elsewhere + QStringLiteral("/missing"), QString()};
  for (const QString &value : cases) {
    registerProgram(value);
    EXPECT_EQ(FindBackupProgram(), QString()) << value.toStdString();
  }
  // A value of another type counts as missing.
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(QLatin1Char('\\') + BvRegistryKey, true));
  reg.WriteInteger(BvBackupProgramValue, 1);
  EXPECT_EQ(FindBackupProgram(), QString());
}

TEST(BuildOption, EachOptionIsOneArgument) {
  EXPECT_EQ(BuildOption(QStringLiteral("force")), QStringLiteral("/force"));
  // The blank in "My Files" gets no quotes. The result is meant to be one element of an argument
  // list, as StartProcess takes it, and would fall apart if joined into a command line.
  EXPECT_EQ(BuildOptionValue(QStringLiteral("ini"), QStringLiteral("/home/u/My Files/x.ini")),
            QStringLiteral("/ini:/home/u/My Files/x.ini"));
  EXPECT_EQ(BuildOptionValue(QStringLiteral("prompt"), QStringLiteral("wait")), QStringLiteral("/prompt:wait"));
  // An empty value keeps its colon, which sets "/backupdir:" apart from the bare option
  // "/backupdir".
  EXPECT_EQ(BuildOptionValue(QStringLiteral("backupdir"), QString()), QStringLiteral("/backupdir:"));
  EXPECT_EQ(BuildOptionInt(QStringLiteral("logmode"), 1), QStringLiteral("/logmode:1"));
  EXPECT_EQ(BuildOptionInt(QStringLiteral("delay"), -5), QStringLiteral("/delay:-5"));
  // The planner builds its mode option by appending to the bare option.
  EXPECT_EQ(BuildOption(QStringLiteral("mode")) + QStringLiteral(":full"), QStringLiteral("/mode:full"));

  // The suite's own option reader takes each back, a value with blanks and
  // slashes included.
  QString word;
  // The variable word is passed on from step to step: it receives the option here, goes into
  // ReadOptionValue with its name and comes out as the value alone. Hence both steps are
  // assertions that stop the test.
  ASSERT_TRUE(IsOptionArgument(BuildOptionValue(QStringLiteral("ini"), QStringLiteral("/home/u/My Files/x.ini")), &word));
  ASSERT_TRUE(ReadOptionValue(word, QStringLiteral("ini")));
  EXPECT_EQ(word, QStringLiteral("/home/u/My Files/x.ini"));
}

TEST(BackupResultText, TextsOfTheResults) {
  struct Case {
    int code;
    const char *text;
  };
  // Only 1 to 6 have a text of their own, and 0 gets no success text, so a caller must sort out
  // success beforehand. The code is not masked: 0x20000004 has the low byte 4, yet only a caller
  // that passes 4 gets "Errors during backup!".
  const Case cases[] = {
      {1, "Task not found!"},
      {2, "Destination path not found!"},
      {3, "Source directory not found!"},
      {4, "Errors during backup!"},
      {5, "The backup was aborted by the user or due to an error!"},
      {6, "Invalid task configuration!"},
      {0, "Unexpected error!"},
      {7, "Unexpected error!"},
      {300, "Unexpected error!"},
      {-1, "Unexpected error!"},
      {0x20000004, "Unexpected error!"},  // callers pass the low byte
  };
  for (const Case &c : cases) EXPECT_EQ(BackupResultText(c.code), QString::fromLatin1(c.text)) << c.code;
}

TEST(OrdinalText, NumbersAndTheirEndings) {
  struct Case {
    int n;
    const char *text;
  };
  // The texts end in a blank so that a noun can follow directly, and 0 gives a word instead of a
  // number.
  const Case cases[] = {{0, "no "}, {1, "1st "}, {2, "2nd "}, {3, "3rd "}, {4, "4th "},
                        {11, "11th "}, {21, "21th "}, {-1, "-1th "}};
  for (const Case &c : cases) EXPECT_EQ(OrdinalText(c.n), QString::fromLatin1(c.text)) << c.n;
}

TEST(DateTimeText, FormatAndSortNewestFirst) {
  GlobalsGuard globals;
  // A fixed locale and fixed patterns keep the expected texts independent of the machine's
  // settings. The long time pattern has seconds and the short one has not, so 17:05:42 coming out
  // as "17:05" proves that the short one is used.
  SuiteFormatSettings = QLocale::c();
  SuiteDateFormat = QStringLiteral("dd.MM.yyyy");
  SuiteTimeFormat = QStringLiteral("HH:mm:ss");
  SuiteShortTimeFormat = QStringLiteral("HH:mm");

  // Moments before the year 2000 give an empty text just as an invalid one does; midnight of 1
  // January 2000 is the first that is shown.
  EXPECT_EQ(DateTimeToText(QDateTime(QDate(1999, 12, 31), QTime(23, 59))), QString());
  EXPECT_EQ(DateTimeToText(QDateTime()), QString());
  EXPECT_EQ(DateTimeToText(QDateTime(QDate(2000, 1, 1), QTime(0, 0))), QStringLiteral("01.01.2000 00:00"));
  EXPECT_EQ(DateTimeToText(QDateTime(QDate(2024, 3, 9), QTime(17, 5, 42))), QStringLiteral("09.03.2024 17:05"));

  const QString older = QStringLiteral("09.03.2024 17:05");
  const QString newer = QStringLiteral("10.03.2024 08:00");
  // A negative result puts the first text in front, so the newer date leads. A text that is no
  // date ranks behind every date here, and two such texts are equal.
  EXPECT_EQ(CompareDateTimeStrings(newer, older), -1);
  EXPECT_EQ(CompareDateTimeStrings(older, newer), 1);
  EXPECT_EQ(CompareDateTimeStrings(older, older), 0);
  EXPECT_EQ(CompareDateTimeStrings(QStringLiteral("never"), QString()), 0);
  EXPECT_EQ(CompareDateTimeStrings(QStringLiteral("never"), older), 1);

  // A date without a time sorts as the start of its day: "10.03.2024" comes after 08:00 of that
  // day but before 17:05 of the day before. Seconds are accepted too, and the empty text goes
  // last.
  QStringList list{older, QString(), newer, QStringLiteral("10.03.2024"), QStringLiteral("01.01.2000 00:00:01")};
  // The sort needs a strict order, so equal texts must give false; testing for less than 0 does
  // that.
  std::stable_sort(list.begin(), list.end(),
                   [](const QString &a, const QString &b) { return CompareDateTimeStrings(a, b) < 0; });
  EXPECT_EQ(list, (QStringList{newer, QStringLiteral("10.03.2024"), older, QStringLiteral("01.01.2000 00:00:01"),
                               QString()}));
}

TEST(ProgramTexts, CaptionsTitlesAndAbout) {
  GlobalsGuard globals;
  PrgVersionInfo = TFileVersionInfo();
  PrgVersionInfo.InternalName = QStringLiteral("Mailkeep");
  PrgVersionInfo.Version = QStringLiteral("6.2.1.7");
  CurrentUserName = QStringLiteral("anna");
  // The closing blank belongs to the value, as the maker's name follows it without another one.
  RightsYears = QStringLiteral("2008-2026 ");

  EXPECT_EQ(BuildCaption(QString(), QString()), QStringLiteral("Mailkeep"));
  EXPECT_EQ(BuildCaption(QStringLiteral("Backup"), QString()), QStringLiteral("Mailkeep - Backup"));
  EXPECT_EQ(BuildCaption(QStringLiteral("Backup"), QStringLiteral("/home/u/My Tasks/mail.buj")),
            QStringLiteral("Mailkeep - Backup [mail.buj]"));
  EXPECT_EQ(BuildCaption(QString(), QStringLiteral("mail.buj")), QStringLiteral("Mailkeep [mail.buj]"));
  EXPECT_EQ(GetUserNameText(), QStringLiteral("User name: anna"));

  Is64BitProcess = false;
  EXPECT_EQ(GetBitnessText(), QStringLiteral(" - 32-bit"));
  // The flag stays true for the rest of the test, and the titles and about texts below depend on
  // it.
  Is64BitProcess = true;
  EXPECT_EQ(GetBitnessText(), QStringLiteral(" - 64-bit"));
  EXPECT_EQ(GetProgramTitle(0), QStringLiteral("Mailkeep - 64-bit"));
  EXPECT_EQ(GetProgramTitle(3), QStringLiteral("Mailkeep - 64-bit (Version 6.2.1)"));
  EXPECT_EQ(GetRightsNoticeText(), QStringLiteral("\u00A9 2008-2026 Borvane Software"));

  // The head shows all four parts of the version although the calls pass 3 or 2. It ends without a
  // line break, so the package lines bring their own in front.
  const QString head = QStringLiteral("Mailkeep - 64-bit (Version 6.2.1.7) - Mail backup\r\n"
                                      "\u00A9 2008-2026 Borvane Software\r\n") +
                       BvMakerPostalLine;
  EXPECT_EQ(GetAboutText(newTempDir() + QStringLiteral("/missing"), QStringLiteral("Mail backup"), 3), head);
  EXPECT_EQ(GetAboutText(QString(), QStringLiteral("Mail backup"), 3), head);
  // The stand-in carries a version record like the real main program.
  const QString version = FormatVersionText(QStringLiteral(BV_VERSION), 2);
  // The number limits only the version of the program named by the path: 2 shortens it to two
  // parts, and 0 below drops the brackets altogether.
  EXPECT_EQ(GetAboutText(BorvaneStandIn::program(), QStringLiteral("Mail backup"), 2),
            head + QStringLiteral("\r\nPart of program package:\r\nBorvane - 64-bit (") + version + QLatin1Char(')'));
  EXPECT_EQ(GetAboutText(BorvaneStandIn::program(), QStringLiteral("Mail backup"), 0),
            head + QStringLiteral("\r\nPart of program package:\r\nBorvane - 64-bit"));
}
