// Mailkeep's command line, its settings file and the folders it works with.
#include "mailkeep/MailkeepSettings.h"

#include "BuConsts.h"
#include "IniFileUtils.h"
#include "PathUtils.h"
#include "MailkeepFixture.h"
#include "TestEnv.h"
#include "platform/Registry.h"
#include "platform/Volumes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace {

// Starts from a fresh record each time, so fields that no option touches show their defaults.
TMailkeepCommandLine parse(const QStringList &args) {
  TMailkeepCommandLine cmd;
  ParseMailkeepCommandLine(args, cmd);
  return cmd;
}

}  // namespace

// ---------------------------------------------------------------- command line

TEST(MailkeepCommandLine, EachOptionAndItsShortestWord) {
  // Arguments are read from left to right, and a repeated option replaces its earlier value. A bad
  // value is handled in different ways: "/wait:soon" after "/wait:12" goes back to 5, an unknown
  // prompt word goes back to delay and a bad erractions to 0, but an unknown end word leaves the
  // earlier one in place. Among positional arguments the first one counts, not the last.
  struct Case {
    const char *name;
    QStringList args;
    std::function<void(const TMailkeepCommandLine &)> check;
  } cases[] = {
      {"a scheduled task's arguments", {"Work Mail", "/prompt:delay", "/wait:5", "/status:normal", "/hide", "/force"},
       [](const TMailkeepCommandLine &c) {
         EXPECT_EQ(c.ProfileName, QStringLiteral("Work Mail"));
         EXPECT_TRUE(c.Force);
         EXPECT_EQ(c.StatusPrompt, spDelay);
         EXPECT_EQ(c.WaitDelay, 5);
         EXPECT_EQ(c.LogOffMode, dmNone);
         EXPECT_EQ(c.SuspendMode, smNone);
       }},
      {"/f is force", {"/f"}, [](const TMailkeepCommandLine &c) { EXPECT_TRUE(c.Force); }},
      {"GNU style and upper case", {"--FORCE"}, [](const TMailkeepCommandLine &c) { EXPECT_TRUE(c.Force); }},
      {"force takes no value", {"/force:yes"}, [](const TMailkeepCommandLine &c) { EXPECT_FALSE(c.Force); }},
      {"/e with a value is exclude, not end", {"/e:temp*,old"},
       [](const TMailkeepCommandLine &c) {
         // The single letter could begin "end", "erractions" or "exclude", and with a value it
         // means exclude. Checking the end mode as well makes sure that a folder mask cannot turn
         // into a shutdown.
         EXPECT_EQ(c.ExcludedDirs, QStringLiteral("temp*,old"));
         EXPECT_EQ(c.LogOffMode, dmNone);
       }},
      {"/en is end", {"/en:restart"}, [](const TMailkeepCommandLine &c) { EXPECT_EQ(c.LogOffMode, dmRestart); }},
      {"/l is logmode, tested before logdir", {"/l:2"},
       [](const TMailkeepCommandLine &c) {
         EXPECT_EQ(c.LogMode, 2);
         EXPECT_TRUE(c.LogDir.isEmpty());
       }},
      {"logmode without a number is 0", {"/logmode:full"}, [](const TMailkeepCommandLine &c) { EXPECT_EQ(c.LogMode, 0); }},
      {"no logmode is -1", {"/force"}, [](const TMailkeepCommandLine &c) { EXPECT_EQ(c.LogMode, -1); }},
      {"logdir gets a trailing slash", {"/logdir:/var/log/mail"},
       [](const TMailkeepCommandLine &c) { EXPECT_EQ(c.LogDir, QStringLiteral("/var/log/mail/")); }},
      {"an empty logdir stays empty", {"/logdir:"}, [](const TMailkeepCommandLine &c) { EXPECT_EQ(c.LogDir, QString()); }},
      {"folders with slashes are options", {"/ini:/home/u/my.ini", "/taskdir:/home/u/jobs", "/backupdir:/media/u/x"},
       [](const TMailkeepCommandLine &c) {
         // The slash of the value must not make the whole argument look like a path: what follows
         // the first colon is taken over as it is.
         EXPECT_EQ(c.IniName, QStringLiteral("/home/u/my.ini"));
         EXPECT_EQ(c.JobDir, QStringLiteral("/home/u/jobs"));
         EXPECT_EQ(c.BuDir, QStringLiteral("/media/u/x"));
       }},
      {"a value keeps its colons", {"/b:/mnt/a:b"}, [](const TMailkeepCommandLine &c) { EXPECT_EQ(c.BuDir, QStringLiteral("/mnt/a:b")); }},
      {"ini without a value is ignored", {"/ini"}, [](const TMailkeepCommandLine &c) { EXPECT_TRUE(c.IniName.isEmpty()); }},
      {"/d is dark", {"/d"}, [](const TMailkeepCommandLine &c) { EXPECT_TRUE(c.UseDarkMode); }},
      {"end words", {"/end:LogOff"}, [](const TMailkeepCommandLine &c) { EXPECT_EQ(c.LogOffMode, dmLogOff); }},
      {"poweroff", {"/end:poweroff"}, [](const TMailkeepCommandLine &c) { EXPECT_EQ(c.LogOffMode, dmPowerOff); }},
      {"lockdown shuts down and asks for the lock", {"/end:lockdown"},
       [](const TMailkeepCommandLine &c) {
         // One word sets two fields, so code that looks at LogOffMode alone sees an ordinary
         // shutdown.
         EXPECT_EQ(c.LogOffMode, dmShutdown);
         EXPECT_TRUE(c.LockScreen);
       }},
      {"an unknown end word changes nothing", {"/end:shutdown", "/end:reboot"},
       [](const TMailkeepCommandLine &c) { EXPECT_EQ(c.LogOffMode, dmShutdown); }},
      {"suspend words", {"/s:Hibernate"}, [](const TMailkeepCommandLine &c) { EXPECT_EQ(c.SuspendMode, smHibernate); }},
      {"standby", {"/suspend:standby"}, [](const TMailkeepCommandLine &c) { EXPECT_EQ(c.SuspendMode, smStandby); }},
      {"wait", {"/w:12"}, [](const TMailkeepCommandLine &c) { EXPECT_EQ(c.WaitDelay, 12); }},
      {"wait without a number is 5", {"/wait:12", "/wait:soon"}, [](const TMailkeepCommandLine &c) { EXPECT_EQ(c.WaitDelay, 5); }},
      {"prompt words", {"/p:QUIET"}, [](const TMailkeepCommandLine &c) { EXPECT_EQ(c.StatusPrompt, spQuiet); }},
      {"prompt error", {"/prompt:error"}, [](const TMailkeepCommandLine &c) { EXPECT_EQ(c.StatusPrompt, spError); }},
      {"prompt silent", {"/prompt:silent"}, [](const TMailkeepCommandLine &c) { EXPECT_EQ(c.StatusPrompt, spSilent); }},
      {"prompt wait", {"/prompt:wait"}, [](const TMailkeepCommandLine &c) { EXPECT_EQ(c.StatusPrompt, spWait); }},
      {"an unknown prompt word is delay", {"/prompt:wait", "/prompt:loud"},
       [](const TMailkeepCommandLine &c) { EXPECT_EQ(c.StatusPrompt, spDelay); }},
      {"erractions: the kinds of error that skip the end action", {"/erractions:17"},
       [](const TMailkeepCommandLine &c) { EXPECT_EQ(c.ErrActions, 17); }},
      {"erractions without a number is none", {"/erractions:17", "/er:all"},
       [](const TMailkeepCommandLine &c) { EXPECT_EQ(c.ErrActions, 0); }},
      {"/e with a number is still exclude", {"/e:3"},
       [](const TMailkeepCommandLine &c) {
         // The value 3 would also be a usable error mask, but the meaning depends on the letters
         // and not on the value; erractions needs at least "/er".
         EXPECT_EQ(c.ExcludedDirs, QStringLiteral("3"));
         EXPECT_EQ(c.ErrActions, 0);
       }},
      {"the first positional argument is the profile", {"default", "/force", "other"},
       [](const TMailkeepCommandLine &c) { EXPECT_EQ(c.ProfileName, QStringLiteral("default")); }},
      {"an absolute path is positional", {"/home/u/x"},
       [](const TMailkeepCommandLine &c) {
         // A leading slash alone does not make an option. This argument has further slashes and no
         // colon, so it is taken as a path and becomes the profile name.
         EXPECT_EQ(c.ProfileName, QStringLiteral("/home/u/x"));
         EXPECT_FALSE(c.Force);
       }},
      {"empty arguments are skipped", {"", "default"},
       [](const TMailkeepCommandLine &c) { EXPECT_EQ(c.ProfileName, QStringLiteral("default")); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.check(parse(c.args));
  }
}

TEST(MailkeepCommandLine, OptionsOfOtherPartsChangeNothing) {
  const TMailkeepCommandLine plain;
  // Several of these words begin like an option of Mailkeep: "/lang" like logmode's "/l",
  // "/portable" like "/p", "/design" like "/d" and "/status" like "/s". Each must be recognised as
  // a different word, so log mode, prompt, dark mode and suspend keep their defaults. A lone slash
  // is no profile name either.
  const TMailkeepCommandLine cmd = parse({"/lang:de", "/portable", "/design:plain", "/status:ontop", "/hide", "/x:1", "/"});
  EXPECT_FALSE(cmd.Force);
  EXPECT_FALSE(cmd.UseDarkMode);
  EXPECT_EQ(cmd.LogMode, plain.LogMode);
  EXPECT_EQ(cmd.WaitDelay, plain.WaitDelay);
  EXPECT_EQ(cmd.StatusPrompt, plain.StatusPrompt);
  EXPECT_TRUE(cmd.IniName.isEmpty());
  EXPECT_TRUE(cmd.ProfileName.isEmpty());
  EXPECT_EQ(cmd.SuspendMode, smNone);
}

// With "force" nobody watches the run: an option it would pass over, or take
// for another, is refused before anything runs, and the message names it.
// What Mailkeep's own scheduled tasks and shortcuts hand it
// ("/status:normal", "/hide", "/noaction", "/erractions:1") is taken, and so are the shortenings whose meaning is fixed: "/l:2" is
// "lang" (and "logmode"), "/e:" with folder masks "exclude".
TEST(MailkeepCommandLine, AnUnattendedRunRefusesWhatItWouldPassOver) {
  struct Case {
    const char *arg;
    bool refused;
  } cases[] = {
      {"/edn:shutdown", true},
      {"/endx:shutdown", true},
      {"--end=shutdown", true},
      {"/end", true},
      {"/shutdown", true},
      {"/e:hybrid", true},
      {"/E:Shutdown", true},
      {"/s:standby", true},
      {"/lo:1", true},
      {"/force:yes", true},
      {"/ini", true},
      {"/\u017Fuspend:standby", true},
      {"/e:temp*,old", false},
      {"/en:shutdown", false},
      {"/su:standby", false},
      {"/st:normal", false},
      {"/status:normal", false},
      {"/hide", false},
      {"/h", false},
      {"/erractions:1", false},
      {"/er:31", false},
      {"/erractions", true},
      {"/noaction", false},
      {"/n", false},
      {"/noactions", true},
      {"/l:2", false},
      {"/logm:1", false},
      {"/p:quiet", false},
      {"/p", false},
      {"/d:plain", false},
      {"/lang:de", false},
      {"/home/u/x", false},
  };
  for (const Case &c : cases) {
    const QString arg = QString::fromUtf8(c.arg);
    // The argument stands after "/force", where it is judged strictly.
    const TMailkeepCommandLine cmd = parse({"default", "/force", arg});
    EXPECT_EQ(!cmd.Error.isEmpty(), c.refused) << c.arg << ": " << cmd.Error.toStdString();
    if (c.refused) EXPECT_TRUE(cmd.Error.contains(u'"' + arg + u'"')) << cmd.Error.toStdString();
    // The same argument without "/force" gives no error, even where it is refused above: with the
    // window open, the user can see what was not understood.
    EXPECT_EQ(parse({"default", arg}).Error, QString()) << c.arg;
  }
}

// ---------------------------------------------------------------- settings file

TEST(MailkeepConfig, MissingFileKeepsTheDefaults) {
  TMailkeepConfig c;
  // A value that differs from the default shows that reading a missing file leaves the record as
  // the caller filled it, rather than resetting it.
  c.Top = 120;
  ReadMailkeepConfig(bvtest::newTempDir() + QStringLiteral("/none.ini"), c);
  EXPECT_EQ(c.Top, 120);
  EXPECT_TRUE(c.BackupCalendar);
  EXPECT_EQ(c.WaitTime, 5);
  EXPECT_EQ(c.StatusWindow, 1);
  EXPECT_EQ(c.ExcludedFiles, DefaultExcludedFiles);
  EXPECT_EQ(c.ExcludedTypes, DefaultExcludedTypes);
}

TEST(MailkeepConfig, WrittenFileIsReadBackAndByPython) {
  const QString ini = bvtest::newTempDir() + QStringLiteral("/Mailkeep.ini");
  // A section of another writer stays.
  {
    // Written first, so that saving the settings has to work on a file that already has contents.
    // The H0 line looked for further down is lost if the save starts from an empty file.
    TUnicodeIniFile other = TUnicodeIniFile::CreateForWrite(ini, true);
    other.WriteString(QStringLiteral("Directories"), QStringLiteral("H0"), QStringLiteral("/home/u"));
    other.UpdateFile();
  }
  TMailkeepConfig w;
  w.Top = 40;
  w.Left = -300;  // a monitor left of the main one
  w.BackupDirectory = QStringLiteral(":Backup Stick:/mail/%date%");
  w.MailProfile = QStringLiteral("Work Mail");
  w.BackupCalendar = false;
  w.WaitTime = 12;
  w.StatusWindow = 3;
  // The umlaut checks that text beyond ASCII survives the way to the file and back.
  w.ExcludedFiles = QStringLiteral("a.txt,b ä.dat");
  w.ExcludedTypes = QStringLiteral("TMP");
  w.ProgramName = QStringLiteral("Mailkeep");
  w.Version = QStringLiteral("6.1.2.3");
  WriteMailkeepConfig(ini, w);

  // A second record, so that each value compared below can only come from the file.
  TMailkeepConfig r;
  ReadMailkeepConfig(ini, r);
  EXPECT_EQ(r.Top, 40);
  EXPECT_EQ(r.Left, -300);
  EXPECT_EQ(r.BackupDirectory, w.BackupDirectory);
  EXPECT_EQ(r.MailProfile, w.MailProfile);
  EXPECT_FALSE(r.BackupCalendar);
  EXPECT_EQ(r.WaitTime, 12);
  EXPECT_EQ(r.StatusWindow, 3);
  EXPECT_EQ(r.ExcludedFiles, w.ExcludedFiles);
  EXPECT_EQ(r.ExcludedTypes, w.ExcludedTypes);

  const QString dump = mkfix::pythonDump(ini, QStringLiteral("utf-16"));
  // Each line is searched for together with its line break, so the value must end there: 3 is not
  // mistaken for the beginning of 30.
  for (const char *line : {"Unicode/Program=Mailkeep", "Unicode/Version=6.1.2.3", "Directories/H0=/home/u",
                           "Config/BackupDirectory=:Backup Stick:/mail/%date%", "Config/BackupCalendar=0",
                           "Config/StatusWindow=3", "Config/ExcludedFiles=a.txt,b ä.dat", "Config/Left=-300"})
    EXPECT_TRUE(dump.contains(QString::fromUtf8(line) + QLatin1Char('\n'))) << line << "\n" << dump.toStdString();
}

TEST(MailkeepConfig, ValuesOutsideTheControlsRangesAreBroughtIn) {
  const QString ini = bvtest::newTempDir() + QStringLiteral("/Mailkeep.ini");
  // The two values are corrected in different ways. The wait time is moved to the nearest limit of
  // 1 to 99, so 0 gives 1 and 250 gives 99, while text that is no number gives the default 5. The
  // status window has the range 0 to 4, and a value outside it becomes the default 1: 5 gives 1
  // and not 4.
  struct Case {
    const char *wait;
    const char *status;
    int expectWait;
    int expectStatus;
  } cases[] = {{"0", "5", 1, 1}, {"250", "-1", 99, 1}, {"x", "4", 5, 4}, {"99", "0", 99, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.wait);
    TUnicodeIniFile w = TUnicodeIniFile::CreateForWrite(ini, true);
    w.WriteString(QStringLiteral("Config"), QStringLiteral("WaitTime"), QString::fromLatin1(c.wait));
    w.WriteString(QStringLiteral("Config"), QStringLiteral("StatusWindow"), QString::fromLatin1(c.status));
    w.UpdateFile();
    TMailkeepConfig r;
    ReadMailkeepConfig(ini, r);
    EXPECT_EQ(r.WaitTime, c.expectWait);
    EXPECT_EQ(r.StatusWindow, c.expectStatus);
  }
}

TEST(MailkeepConfig, AFileThatCannotBeWrittenRaises) {
  // Below a regular file nothing can be created, also for root.
  const QString dir = bvtest::newTempDir();
  bvtest::writeFile(dir + QStringLiteral("/plain"), "x");
  // WriteMailkeepConfig reports the failure by an exception and not by a result, so a caller has
  // to be ready to catch it.
  EXPECT_THROW(WriteMailkeepConfig(dir + QStringLiteral("/plain/Mailkeep.ini"), TMailkeepConfig()), EBvError);
}

// ---------------------------------------------------------------- folders and files

TEST(MailkeepFiles, SettingsFileNameFromTheIniOption) {
  const QString settings = bvtest::newTempDir(QStringLiteral("settings")) + QLatin1Char('/');
  const QString cwd = QDir::currentPath();
  // The form of the option decides. Nothing given means the program's name in the settings folder,
  // and a bare name also goes there and gets ".ini" if it has no extension. An absolute path
  // without an extension is taken as a folder, one with any extension as the file itself. A
  // relative path with a folder in it starts from the current directory and gets the extension, so
  // "sub/mine" becomes "sub/mine.ini" and not a folder.
  struct Case {
    const char *option;
    QString expected;
  } cases[] = {
      {"", settings + QStringLiteral("Mailkeep.ini")},
      {"/cfg/", QStringLiteral("/cfg/Mailkeep.ini")},
      {"/cfg/dir", QStringLiteral("/cfg/dir/Mailkeep.ini")},
      {"/cfg/my.ini", QStringLiteral("/cfg/my.ini")},
      {"/cfg/my.conf", QStringLiteral("/cfg/my.conf")},
      {"mine", settings + QStringLiteral("mine.ini")},
      {"mine.ini", settings + QStringLiteral("mine.ini")},
      {"sub/mine", cwd + QStringLiteral("/sub/mine.ini")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.option);
    EXPECT_EQ(GetMailkeepIniName(QString::fromUtf8(c.option), settings, QStringLiteral("Mailkeep")), c.expected);
  }
}

TEST(MailkeepFiles, SettingsOfThePreviousSuiteVersionAreCarriedOver) {
  const QString settings = bvtest::newTempDir(QStringLiteral("settings")) + QLatin1Char('/');
  // The old file lies in the user's data folder and outlasts this test. It therefore has a program
  // name of its own, which the test of the file names does not look for.
  const QString oldDir = GetUserAppDataDir() + QStringLiteral("/Borvane5");
  ASSERT_TRUE(QDir().mkpath(oldDir));
  bvtest::writeFile(oldDir + QStringLiteral("/MailkeepOld.ini"), "old settings");
  const QString name = GetMailkeepIniName(QString(), settings, QStringLiteral("MailkeepOld"));
  EXPECT_EQ(bvtest::readFile(name), QByteArray("old settings"));
}

TEST(MailkeepFiles, TaskFolderFallsBackToBorvaneIniThenToDocuments) {
  const QString root = bvtest::newTempDir(QStringLiteral("jobs"));
  const QString user = root + QStringLiteral("/Documents/");
  const QString mainIni = root + QStringLiteral("/Borvane.ini");
  const QString given = root + QStringLiteral("/given");
  const QString fromIni = root + QStringLiteral("/from ini");
  ASSERT_TRUE(QDir().mkpath(given));
  ASSERT_TRUE(QDir().mkpath(fromIni));
  // Filled in by the function besides its result. It stays empty until Borvane.ini names a folder,
  // and it is then set even when the task folder itself comes from the option.
  QString protDir;

  // Nothing given, no Borvane.ini: the documents folder.
  EXPECT_EQ(GetMailkeepJobDir(QString(), user, mainIni, protDir), user + QStringLiteral("Borvane/"));
  EXPECT_TRUE(protDir.isEmpty());

  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(mainIni, true);
    ini.WriteString(QStringLiteral("Config"), QStringLiteral("JobDir"), fromIni);
    ini.WriteString(QStringLiteral("Config"), QStringLiteral("ProtDir"), QStringLiteral("/var/log/borvane/"));
    ini.UpdateFile();
  }
  // A folder that was given and exists wins over the one in Borvane.ini. Here and in the other
  // cases the result ends with a slash, although neither folder was written with one, so callers
  // can append a file name directly.
  EXPECT_EQ(GetMailkeepJobDir(given, user, mainIni, protDir), given + QLatin1Char('/'));
  EXPECT_EQ(protDir, QStringLiteral("/var/log/borvane/"));
  // A task folder that does not exist falls back to the main program's.
  EXPECT_EQ(GetMailkeepJobDir(root + QStringLiteral("/missing"), user, mainIni, protDir), fromIni + QLatin1Char('/'));
  // ... and to the documents folder when that one is gone too.
  ASSERT_TRUE(QDir(fromIni).removeRecursively());
  EXPECT_EQ(GetMailkeepJobDir(root + QStringLiteral("/missing"), user, mainIni, protDir), user + QStringLiteral("Borvane/"));
  // A relative folder is taken from the current folder.
  const QString cwd = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(root));
  const QString relative = GetMailkeepJobDir(QStringLiteral("./given"), user, mainIni, protDir);
  // Put back before the check, so that the tests that follow find the directory they started in,
  // whatever the result is.
  QDir::setCurrent(cwd);
  EXPECT_EQ(relative, given + QLatin1Char('/'));
}
