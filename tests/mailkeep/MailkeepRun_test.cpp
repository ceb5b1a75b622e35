// Mailkeep's backup run inside the test process: the options for the main
// backup program, its exit codes, the destination, the task files written on
// the way and the unattended run with its end action (against a mock login
// manager).
#include "mailkeep/MailkeepRun.h"
#include "suite/BvUtils.h"

#include "BorvaneStandIn.h"
#include "BuConsts.h"
#include "crypto/Crypt.h"
#include "IniFileUtils.h"
#include "suite/LangUtils.h"
#include "MailkeepFixture.h"
#include "MockLogind.h"
#include "TestEnv.h"
#include "platform/Volumes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

#include <unistd.h>

using bvtest::BorvaneStandIn;
using bvtest::MockCall;
using bvtest::MockLogind;

namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");


QString volumeFixture() { return QStringLiteral(BV_SOURCE_DIR) + QStringLiteral("/tests/common/data/volumes/desktop"); }

class MailkeepRunTest : public ::testing::Test {
 protected:
  // The order matters: the profiles are read from TbApp, and DefaultProfile can only answer after
  // that. A failed ASSERT here makes GoogleTest skip the test body, so no test runs on a fixture
  // without profiles.
  void SetUp() override {
    tb = mkfix::thunderbirdCopy();
    mk.TbApp = tb + QLatin1Char('/');
    mk.ProfFound = mk.ProfileList.ReadUserProfiles(mk.TbApp);
    ASSERT_TRUE(mk.ProfFound);
    mk.BvPath = BorvaneStandIn::program();
    // JobDir ends with a slash because file names are appended to it directly, as for buj below.
    mk.JobDir = bvtest::newTempDir(QStringLiteral("jobs")) + QLatin1Char('/');
    dest = bvtest::newTempDir(QStringLiteral("dest"));
    mk.DestDir = dest;
    mk.RealDir = dest;
    // Without Force, CheckForce returns false and does no backup, so the tests of the unattended
    // run depend on this default.
    mk.Force = true;
    mk.MailProfile = mk.ProfileList.DefaultProfile();
    mk.WindowVisible = true;  // plain texts; the prefix has a test of its own
    mk.Ui.ShowError = [this](const QString &t) { messages << t; };
    // The answer false means "give up". A missing volume is looked for again as long as the answer
    // is true, so a constant true would keep a test in that loop forever.
    mk.Ui.AskRetry = [this](const QString &t) {
      questions << t;
      return false;
    };
    // This is the name CheckForce derives for the default profile: "tb-", the profile's name,
    // ".buj". Tests that call StartBackup themselves pass the same path, so readTask finds the
    // task in both cases.
    buj = mk.JobDir + QStringLiteral("tb-default-release.buj");
    mailDir = tb + QStringLiteral("/cd34ef56.default-release");
  }

  // Starts the mock login manager; the end actions reach it instead of the machine.
  void startLogind(const QString &parameters = QString()) {
    // Has to come before any CheckForce with an end action and before machineActions, which uses
    // the pointer without testing it. Tests without an end action leave logind null.
    logind = std::make_unique<MockLogind>(parameters);
    ASSERT_TRUE(logind->isRunning()) << logind->error().toStdString();
  }
  QStringList machineActions() { return logind->machineActions(); }

  // A fresh unattended run of Profile, set up as the fixture's own, for a
  // table whose rows each spoil it in their own way.
  void prepareForcedRun(TMailkeep &m, const QString &profile) {
    m.ProfFound = m.ProfileList.ReadUserProfiles(tb);
    m.BvPath = mk.BvPath;
    m.JobDir = mk.JobDir;
    m.RealDir = dest;
    m.Force = true;
    m.WindowVisible = true;
    m.MailProfile = profile;
    // The copied callbacks still point to this fixture, so what m reports lands in the same
    // messages list as the reports of mk.
    m.Ui = mk.Ui;
  }

  QString readTask(const QString &section, const QString &key, const QString &file = QString()) {
    return TUnicodeIniFile::CreateForRead(file.isEmpty() ? buj : file).ReadString(section, key, QStringLiteral("<none>"));
  }

  // Declared before mk, so it is built earlier and destroyed later than the object that starts it.
  BorvaneStandIn standin;
  TMailkeep mk;
  QString tb, dest, buj, mailDir;
  QStringList messages, questions;
  std::unique_ptr<MockLogind> logind;
};

}  // namespace

// ---------------------------------------------------------------- options

TEST_F(MailkeepRunTest, PromptOptionsFromTheCommandLineOrTheWindow) {
  // Both sources are filled in each row, and the flag decides which one counts. In the second row
  // the command line gives mode 3 and 12 seconds, so the result is "/prompt:error" and "/wait:12",
  // and the window's 1 and 5 have no effect. In the last row the window's 3 and 20 win over 2 and
  // 30. The seconds are passed on for delay and error alone, because the other modes have no time
  // to wait for.
  struct Case {
    const char *name;
    bool fromCommandLine;
    int prompt, wait;   // command line
    int index, secs;    // window
    bool onTop;
    QStringList expected;
  } cases[] = {
      {"defaults", true, 1, 5, 0, 9, false, {"/prompt:delay", "/wait:5", "/status:normal", "/hide", "/force"}},
      {"error and 12 seconds", true, 3, 12, 1, 5, false,
       {"/prompt:error", "/wait:12", "/status:normal", "/hide", "/force"}},
      {"quiet needs no seconds", true, 2, 30, 1, 5, false, {"/prompt:quiet", "/status:normal", "/hide", "/force"}},
      {"wait for prompt", true, 0, 30, 1, 5, false, {"/prompt:wait", "/status:normal", "/hide", "/force"}},
      {"silent", true, 4, 30, 1, 5, false, {"/prompt:silent", "/status:normal", "/hide", "/force"}},
      {"an unknown mode is delay", true, 17, 8, 1, 5, false,
       {"/prompt:delay", "/wait:8", "/status:normal", "/hide", "/force"}},
      {"the window's controls", false, 2, 30, 3, 20, true,
       {"/prompt:error", "/wait:20", "/status:ontop", "/hide", "/force"}},
  };
  // The rows share one mk, so each sets all five inputs and none depends on the row before it.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    mk.StatusPrompt = c.prompt;
    mk.WaitDelay = c.wait;
    mk.StatusIndex = c.index;
    mk.WaitTime = c.secs;
    mk.StatusOnTop = c.onTop;
    EXPECT_EQ(mk.GetPromptOptions(c.fromCommandLine), c.expected);
  }
}

// Arguments are handed over as a list and not as one command line, so a path with blanks needs no
// quotes and must not get any. The prompt options come from a TMailkeep whose prompt settings were
// not touched: delay, 5 seconds. A restore takes no settings at all, since its function is static,
// and it uses the prompt mode "wait".
TEST_F(MailkeepRunTest, ArgumentListsKeepBlanksInsideOneArgument) {
  EXPECT_EQ(mk.BuildBackupArguments(QStringLiteral("/home/u/My Tasks/tb-Work Mail.buj"), true),
            (QStringList{"/home/u/My Tasks/tb-Work Mail.buj", "/startapp:mailkeep", "/prompt:delay", "/wait:5",
                         "/status:normal", "/hide", "/force"}));
  EXPECT_EQ(TMailkeep::BuildRestoreArguments(QStringLiteral("/home/u/My Tasks/tb-x.rsj")),
            (QStringList{"/home/u/My Tasks/tb-x.rsj", "/hide", "/prompt:wait", "/restore"}));
}

// ---------------------------------------------------------------- the backup program

TEST_F(MailkeepRunTest, ExitCodesBecomeMessages) {
  struct Case {
    int exitCode;
    int result;
    const char *message;
  } cases[] = {
      {0, 0, nullptr},
      {1, 1, "Error reported by Borvane: Task not found!"},
      {4, 4, "Error reported by Borvane: Errors during backup!"},
      {6, 6, "Error reported by Borvane: Invalid task configuration!"},
      {9, 9, "Error reported by Borvane: Unexpected error!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.exitCode);
    messages.clear();
    standin.setExitCode(c.exitCode);
    EXPECT_EQ(mk.RunBackupProgram(mk.BvPath, {buj}), c.result);
    EXPECT_EQ(messages, c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
  }
}

TEST_F(MailkeepRunTest, AProgramThatCannotBeStartedIsReported) {
  // Two ways to fail before the program runs: a path that does not exist, and a file that exists
  // but is no program. Both have to give brStartFailed, so that a caller can tell them from an
  // exit code of the backup program.
  const QString dir = bvtest::newTempDir();
  const QString notExecutable = dir + QStringLiteral("/Borvane");
  bvtest::writeFile(notExecutable, "not a program");
  for (const QString &program : {dir + QStringLiteral("/missing/Borvane"), notExecutable}) {
    SCOPED_TRACE(program.toStdString());
    messages.clear();
    EXPECT_EQ(mk.RunBackupProgram(program, {}), brStartFailed);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Error on starting Borvane: "))) << messages[0].toStdString();
    // The fixed text is 27 characters long, so more than 30 means that at least four characters of
    // a reason come after it.
    EXPECT_GT(messages[0].size(), 30);  // the system's reason follows
  }
  EXPECT_TRUE(standin.calls().isEmpty());
}

TEST_F(MailkeepRunTest, TheProgramsStandardStreamsNeverBlockIt) {
  // Megabytes on both output streams and a read of the input: a pipe that
  // nobody empties or an input that never ends would hold it forever.
  const int result = mk.RunBackupProgram(
      QStringLiteral("/bin/sh"),
      {QStringLiteral("-c"),
       QStringLiteral("head -c 3000000 /dev/zero; head -c 3000000 /dev/zero >&2; cat; exit 3")});
  // The shell reaches "exit 3" only after both writes of 3,000,000 bytes have gone through and cat
  // has seen the end of its input. Getting 3 back therefore proves that neither output filled up
  // and that the input was closed.
  EXPECT_EQ(result, 3);
  EXPECT_EQ(messages, QStringList{QStringLiteral("Error reported by Borvane: Source directory not found!")});
}

// ---------------------------------------------------------------- backup run

TEST_F(MailkeepRunTest, UnattendedBackupWritesTheTaskAndTheProfileListAndRunsTheProgram) {
  // Two destinations are set: this one, and RealDir from SetUp. An unattended run takes this one,
  // which the checks on both folders at the end confirm. MailDir is filled in by hand because
  // StartBackup is called directly; in a full run CheckForce finds it from the profile.
  mk.Task.BuDir = dest + QStringLiteral("/unattended");
  mk.MailDir = mailDir;
  mk.StartBackup(buj, true);
  EXPECT_EQ(messages, QStringList());

  ASSERT_EQ(standin.calls().size(), 1);
  const BorvaneStandIn::Call call = standin.calls().first();
  EXPECT_EQ(call.args, (QStringList{buj, "/startapp:mailkeep", "/prompt:delay", "/wait:5", "/status:normal", "/hide",
                                    "/force"}));
  EXPECT_TRUE(call.finished);
  // The program got the task as it is now.
  EXPECT_EQ(call.taskCopy(), bvtest::readFile(buj));
  EXPECT_EQ(readTask("Global", "Destination"), dest + QStringLiteral("/unattended"));
  EXPECT_EQ(readTask("Dir000", "Source"), mailDir);
  // The task may hold an encryption password, so only its owner may read or write it.
  EXPECT_EQ(mkfix::modeBits(buj), 0600u);

  // The backup folder knows where the profile lay.
  const QString list = dest + QStringLiteral("/unattended/bu-profiles.ini");
  // Python reads the list independently of the ini class that wrote it, so an error made alike in
  // writing and reading would still show. The closing line break makes sure that the path ends
  // where it should.
  EXPECT_TRUE(mkfix::pythonDump(list, QStringLiteral("utf-16")).contains(QStringLiteral("default-release/Path=") + mailDir + QLatin1Char('\n')));
  EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/bu-profiles.ini")));
}

TEST_F(MailkeepRunTest, TheBackupFolderOfTheCommandLineServesUnattendedRunsOnly) {
  // The same two folders as in the unattended test, but the false passed to StartBackup turns the
  // choice round: the task and the profile list go to RealDir, and the folder named here is not
  // even created.
  mk.Task.BuDir = dest + QStringLiteral("/unattended");
  mk.MailDir = mailDir;
  mk.StatusIndex = 0;
  mk.StartBackup(buj, false);
  EXPECT_EQ(messages, QStringList());
  EXPECT_EQ(readTask("Global", "Destination"), dest);
  EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("/bu-profiles.ini")));
  EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/unattended")));
  ASSERT_EQ(standin.calls().size(), 1);
  // From the window, the window's status settings count.
  EXPECT_EQ(standin.calls().first().optionValue(QStringLiteral("prompt")), QStringLiteral("wait"));
}

TEST_F(MailkeepRunTest, ADestinationThatCannotBeUsedStopsTheRunBeforeAnythingIsWritten) {
  const QString file = bvtest::newTempDir() + QStringLiteral("/plain");
  bvtest::writeFile(file, "x");
  SetVolumeSystemRoot(volumeFixture());
  const QString cwd = QDir::currentPath();
  const QString work = bvtest::newTempDir(QStringLiteral("cwd"));
  // On Linux ":Offsite Disk:/mail" is also a valid relative path. If the label were passed on to
  // the folder creation unresolved, a folder of that name would appear in the current directory,
  // so the test stands in an empty one and looks there at the end.
  ASSERT_TRUE(QDir::setCurrent(work));
  struct Case {
    const char *name;
    QString dir;
    QString message;
    // The number of questions expected. Only a missing volume can be cured by inserting a medium,
    // so the other two failures are reported at once; one question is enough here because the
    // fixture's answer is to give up.
    int asked;
  } cases[] = {
      {"none", QString(), QStringLiteral("Destination: No directory specified!"), 0},
      {"below a file", file + QStringLiteral("/backup"),
       QStringLiteral("Could not create directory:\r\n\"%1/backup\"").arg(file), 0},
      {"a volume that is not there", QStringLiteral(":Offsite Disk:/mail"),
       QStringLiteral("Could not create directory:\r\n\":Offsite Disk:/mail\""), 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    questions.clear();
    mk.RealDir = c.dir;
    mk.StartBackup(buj, false);
    EXPECT_EQ(messages, QStringList{c.message});
    EXPECT_EQ(questions.size(), c.asked);
  }
  // The current directory and the volume root belong to the whole process, not to the fixture, so
  // both are put back for the tests that follow.
  QDir::setCurrent(cwd);
  SetVolumeSystemRoot(QString());
  EXPECT_TRUE(standin.calls().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(buj));
  // The label did not become a folder where the program happened to stand.
  EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST_F(MailkeepRunTest, TheMissingVolumeIsAskedFor) {
  mk.RealDir = QStringLiteral(":Offsite Disk:/mail");
  SetVolumeSystemRoot(volumeFixture());
  mk.StartBackup(buj, false);
  SetVolumeSystemRoot(QString());
  // The question names the label without its colons, and it comes once, as the fixture does not
  // ask to retry.
  EXPECT_EQ(questions, QStringList{QStringLiteral("Volume \"Offsite Disk\" not found!\r\nPlease insert medium!")});
}

TEST_F(MailkeepRunTest, VolumeLabelsLeadToTheirMountPoints) {
  // Labels are matched regardless of case, so "backup stick" finds "BACKUP STICK", and the result
  // carries the spelling of the mount point. The rest of the path is appended untouched, with
  // placeholders such as %date% left for later. A path without a label counts as found and comes
  // back as it was; an unknown label comes back unchanged too, and found is what tells the two
  // apart.
  SetVolumeSystemRoot(volumeFixture());
  bool found = false;
  EXPECT_EQ(mk.ExpandVolumePath(QStringLiteral(":backup stick:/Mail/%date%"), false, found),
            QStringLiteral("/media/anna/BACKUP STICK/Mail/%date%"));
  EXPECT_TRUE(found);
  EXPECT_EQ(mk.ExpandVolumePath(QStringLiteral(":Extern:/"), false, found), QStringLiteral("/media/anna/Extern/"));
  EXPECT_TRUE(found);
  EXPECT_EQ(mk.ExpandVolumePath(QStringLiteral("/srv/backup"), true, found), QStringLiteral("/srv/backup"));
  EXPECT_TRUE(found);
  EXPECT_EQ(mk.ExpandVolumePath(QStringLiteral(":Nowhere:/x"), false, found), QStringLiteral(":Nowhere:/x"));
  EXPECT_FALSE(found);
  // "Retry" looks again, until the user gives up.
  int asked = 0;
  // Answers yes, yes, no: asked goes to 1, 2 and 3, and the third comparison fails. Three
  // questions mean that the volume was looked for again after each yes.
  mk.Ui.AskRetry = [&](const QString &) { return ++asked < 3; };
  EXPECT_EQ(mk.ExpandVolumePath(QStringLiteral(":Nowhere:/x"), true, found), QStringLiteral(":Nowhere:/x"));
  EXPECT_FALSE(found);
  EXPECT_EQ(asked, 3);
  SetVolumeSystemRoot(QString());
}

TEST_F(MailkeepRunTest, ATaskFileThatCannotBeWrittenStopsTheRun) {
  // A folder in the place of the file makes the save fail for root as well, which taking away
  // write permission would not do.
  ASSERT_TRUE(QDir().mkpath(buj));  // a folder where the file should go
  mk.MailDir = mailDir;
  mk.StartBackup(buj, true);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Error saving task \"%1\"!").arg(buj))) << messages[0].toStdString();
  EXPECT_TRUE(standin.calls().isEmpty());
}

TEST_F(MailkeepRunTest, ATaskSaveThatFailsHalfWayIsReportedOnceAndLeavesNothing) {
  mk.MailDir = mailDir;
  {
    // The disk fills during the save (a limit that holds for root too).
    bvtest::FileSizeLimit limit(64);
    mk.StartBackup(buj, true);
  }
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Error saving task \"%1\"!").arg(buj))) << messages[0].toStdString();
  EXPECT_TRUE(standin.calls().isEmpty());
  EXPECT_EQ(QDir(mk.JobDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

  // A task that was there keeps its contents and its owner-only mode.
  WriteBackupTask(buj, mk.Task, true);
  // The second half repeats the failure with a task already in place. Its bytes are kept for
  // comparison, because a save that emptied or overwrote the old file before failing would lose
  // the user's settings.
  const QByteArray before = bvtest::readFile(buj);
  messages.clear();
  mk.Task.TaskNote = QStringLiteral("a much longer note than before, so that the save needs more room");
  {
    // Exactly the size of the old task: the same contents would still fit, but the longer note
    // does not, so the save breaks off close to its end.
    bvtest::FileSizeLimit limit(before.size());
    mk.StartBackup(buj, true);
  }
  EXPECT_EQ(messages.size(), 1);
  EXPECT_EQ(bvtest::readFile(buj), before);
  EXPECT_EQ(mkfix::modeBits(buj), 0600u);
  // The old task must be the one entry left, which rules out a temporary file forgotten after the
  // failed save.
  EXPECT_EQ(QDir(mk.JobDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("tb-default-release.buj")});
  EXPECT_TRUE(standin.calls().isEmpty());
}

TEST_F(MailkeepRunTest, AProfileListThatCannotBeWrittenDoesNotStopTheBackup) {
  // A folder of that name blocks the profile list. The list is an aid for a later restore and the
  // backup does not depend on it, so the failure gives one message and the program is still
  // started once.
  ASSERT_TRUE(QDir().mkpath(dest + QStringLiteral("/bu-profiles.ini")));
  mk.MailDir = mailDir;
  mk.StartBackup(buj, true);
  EXPECT_EQ(messages.size(), 1);
  EXPECT_EQ(standin.calls().size(), 1);
}

// ---------------------------------------------------------------- unattended run

TEST_F(MailkeepRunTest, WithoutForceNothingRuns) {
  // The mock runs although no action is expected: it is what lets the test see that none was
  // requested. CheckForce returns false here, which leaves the start of the program to go on as
  // usual.
  startLogind();
  mk.Force = false;
  mk.LogOffMode = dmShutdown;
  EXPECT_FALSE(mk.CheckForce());
  EXPECT_TRUE(standin.calls().isEmpty());
  EXPECT_EQ(messages, QStringList());
  EXPECT_EQ(machineActions(), QStringList());
}

TEST_F(MailkeepRunTest, UnattendedRunBacksUpTheProfileAndShutsDown) {
  startLogind();
  mk.LogOffMode = dmShutdown;
  // True means that CheckForce took charge of the run, not that the backup succeeded; the tests
  // with failures below get true as well. On the way it fills in MailDir and both task names from
  // the profile and JobDir.
  EXPECT_TRUE(mk.CheckForce());
  EXPECT_EQ(messages, QStringList());
  EXPECT_EQ(mk.MailDir, mailDir);
  EXPECT_EQ(mk.BuTaskName, buj);
  EXPECT_EQ(mk.ReTaskName, mk.JobDir + QStringLiteral("tb-default-release.rsj"));
  ASSERT_EQ(standin.calls().size(), 1);
  EXPECT_EQ(standin.calls().first().taskFiles, QStringList{buj});
  EXPECT_EQ(machineActions(), QStringList{QStringLiteral("PowerOff")});
  // Forced, without asking for a password.
  EXPECT_FALSE(logind->managerCalls().constLast().args.value(0).toBool());
}

TEST_F(MailkeepRunTest, FailedPrerequisitesAreShownAndTheEndActionStillRuns) {
  startLogind();
  const QString file = bvtest::newTempDir() + QStringLiteral("/plain");
  bvtest::writeFile(file, "x");
  struct Case {
    const char *name;
    // Changes one prerequisite of an otherwise complete run, so the message can come from that one
    // alone. The task folder of the last row lies below a regular file, where no folder can be
    // created, even by root.
    std::function<void(TMailkeep &)> spoil;
    QString message;
  } cases[] = {
      {"no profiles", [](TMailkeep &m) { m.ProfFound = false; }, QStringLiteral("No Thunderbird profiles found!")},
      {"no backup program", [](TMailkeep &m) { m.BvPath.clear(); },
       BackupProgramNotFoundText()},
      {"no task folder", [&](TMailkeep &m) { m.JobDir = file + QStringLiteral("/jobs/"); },
       QStringLiteral("Error accessing directory: \"%1/jobs/\"").arg(file)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each row, since the damage done by one row would otherwise still be there
    // in the next.
    TMailkeep m;
    prepareForcedRun(m, QStringLiteral("default"));
    m.SuspendMode = smStandby;
    c.spoil(m);
    messages.clear();
    // The mock keeps adding to its record of calls. Without clearing it, the second row would see
    // the Suspend of the first as well as its own.
    logind->bus().clearCalls(kLogin1, MockLogind::managerPath());
    EXPECT_TRUE(m.CheckForce());
    EXPECT_EQ(messages, QStringList{c.message});
    EXPECT_EQ(machineActions(), QStringList{QStringLiteral("Suspend")});
  }
  EXPECT_TRUE(standin.calls().isEmpty());
}

TEST_F(MailkeepRunTest, AnUnknownProfileEndsTheRunWithoutEndAction) {
  startLogind();
  // No profile of this name is in the copied folder. Unlike a failed prerequisite, a wrong name
  // ends the run before the end action, so the computer stays on although a shutdown was
  // requested. No task file is written either.
  mk.MailProfile = QStringLiteral("Work Mail");
  mk.LogOffMode = dmShutdown;
  EXPECT_TRUE(mk.CheckForce());
  EXPECT_EQ(messages, QStringList{QStringLiteral("Profile \"Work Mail\" not found!")});
  EXPECT_TRUE(standin.calls().isEmpty());
  EXPECT_EQ(machineActions(), QStringList());
  EXPECT_EQ(QDir(mk.JobDir).entryList(QDir::Files), QStringList());
}

TEST_F(MailkeepRunTest, AFailedBackupStillEndsWithTheEndAction) {
  startLogind();
  standin.setExitCode(4);
  // The action is carried out after exit code 4 because ErrActions keeps its initial value here
  // and does not name that kind of error.
  mk.LogOffMode = dmRestart;
  EXPECT_TRUE(mk.CheckForce());
  EXPECT_EQ(messages, QStringList{QStringLiteral("Error reported by Borvane: Errors during backup!")});
  EXPECT_EQ(machineActions(), QStringList{QStringLiteral("Reboot")});
}

// "erractions" names the kinds of error after which the computer stays as
// it is: the results of the main backup program by their kind, and
// Mailkeep's own failures as the kind they are. Another kind, or a backup
// that went well, still ends with the action.
TEST_F(MailkeepRunTest, TheEndActionIsSkippedAfterAnErrorOfAKindTheShortcutNames) {
  startLogind();
  const QString file = bvtest::newTempDir() + QStringLiteral("/plain");
  bvtest::writeFile(file, "x");
  struct Case {
    const char *name;
    int exitCode;  // of the main backup program
    // The mask is a set of bits, one for each kind of error, and the action is skipped when the
    // bit of the error that occurred is set. Exit code 4 belongs to eaOtherErrors: with that bit
    // the computer stays on, and with all the others but not that one it is still shut down.
    int mask;
    bool skipped;
    // In rows that set this, the exit code is 0, so the failure is certain to come from Mailkeep
    // itself. The default lets the other rows leave it out.
    std::function<void(TMailkeep &)> spoil = {};  // a failure of Mailkeep's own
  } cases[] = {
      {"task not found", 1, eaTaskNotFound, true},
      {"task not found, other kinds named", 1, eaOtherErrors | eaInvalidTask, false},
      {"destination not found", 2, eaDestinationNotAccessible, true},
      {"source not found", 3, eaSourceNotFound, true},
      {"invalid task", 6, eaInvalidTask, true},
      {"errors during backup", 4, eaOtherErrors, true},
      {"aborted", 5, eaOtherErrors, true},
      {"errors during backup, the four others named", 4, ErrorActionMask & ~eaOtherErrors, false},
      {"no error", 0, ErrorActionMask, false},
      {"no mask", 4, 0, false},
      {"no backup program", 0, eaOtherErrors, true, [](TMailkeep &m) { m.BvPath.clear(); }},
      {"no profiles", 0, eaSourceNotFound, true, [](TMailkeep &m) { m.ProfFound = false; }},
      {"no task folder", 0, eaTaskNotFound, true,
       [&](TMailkeep &m) { m.JobDir = file + QStringLiteral("/jobs/"); }},
      {"no backup folder", 0, eaDestinationNotAccessible, true,
       [&](TMailkeep &m) { m.RealDir = file + QStringLiteral("/dest"); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TMailkeep m;
    prepareForcedRun(m, QStringLiteral("default-release"));
    m.LogOffMode = dmShutdown;
    m.ErrActions = c.mask;
    // Calling an empty std::function throws, so the rows without one must be passed by.
    if (c.spoil) c.spoil(m);
    standin.setExitCode(c.exitCode);
    logind->bus().clearCalls(kLogin1, MockLogind::managerPath());
    EXPECT_TRUE(m.CheckForce());
    EXPECT_EQ(machineActions(), c.skipped ? QStringList() : QStringList{QStringLiteral("PowerOff")});
    // The run's own result stays what it was.
    EXPECT_EQ(m.ExitCode == reDone, c.exitCode == 0 && c.spoil == nullptr) << m.ExitCode;
  }
}

TEST_F(MailkeepRunTest, EndActionsAndTheirPrecedence) {
  startLogind();
  // Logging off ends one session and does not go through the manager's machine actions. The mock
  // therefore needs a session that belongs to this user and is known as the one of this process,
  // and its calls are recorded separately.
  const QString session = logind->addSession(QStringLiteral("c1"), getuid(), QStringLiteral("anna"));
  ASSERT_TRUE(logind->setSessionOfThisProcess(session));
  struct Case {
    TDownMode down;
    TSuspendMode suspend;
    QStringList machine;
    QStringList sessionCalls;
  } cases[] = {
      {dmLogOff, smHibernate, {}, {"Terminate"}},
      {dmPowerOff, smStandby, {"PowerOff"}, {}},
      {dmNone, smHibernate, {"Hibernate"}, {}},
      {dmNone, smStandby, {"Suspend"}, {}},
      {dmNone, smNone, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.down) * 10 + int(c.suspend));
    logind->bus().clearCalls(kLogin1, MockLogind::managerPath());
    logind->bus().clearCalls(kLogin1, session);
    mk.LogOffMode = c.down;
    mk.SuspendMode = c.suspend;
    EXPECT_TRUE(mk.CheckForce());
    EXPECT_EQ(machineActions(), c.machine);
    QStringList sessionCalls;
    for (const MockCall &call : logind->sessionCalls(session)) sessionCalls << call.method;
    EXPECT_EQ(sessionCalls, c.sessionCalls);
  }
  EXPECT_EQ(messages, QStringList());
}

TEST_F(MailkeepRunTest, AFailedEndActionIsReported) {
  startLogind();
  ASSERT_TRUE(logind->failMethod(QStringLiteral("PowerOff"), QStringLiteral("b"),
                                 QStringLiteral("org.freedesktop.login1.OperationInProgress"),
                                 QStringLiteral("The operation inhibition has been requested for is already running")));
  ASSERT_TRUE(logind->failMethod(QStringLiteral("Hibernate"), QStringLiteral("b"),
                                 QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("Not allowed")));
  mk.LogOffMode = dmShutdown;
  EXPECT_TRUE(mk.CheckForce());
  // The backup itself went well, so this code comes from the refused shutdown alone.
  EXPECT_EQ(mk.ExitCode, int(reEndActionFailed));
  // Has to be cleared, because a shutdown mode takes precedence and the run would ask for PowerOff
  // again instead of Hibernate.
  mk.LogOffMode = dmNone;
  mk.SuspendMode = smHibernate;
  EXPECT_TRUE(mk.CheckForce());
  // A message box shows the text alone, without the mark of log files.
  ASSERT_EQ(messages.size(), 2);
  EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Error on shutting down or logging off!\r\n")))
      << messages[0].toStdString();
  EXPECT_TRUE(messages[1].startsWith(QStringLiteral("Error on suspending system!\r\n"))) << messages[1].toStdString();
  EXPECT_TRUE(messages[1].contains(QStringLiteral("Not allowed"))) << messages[1].toStdString();
}

TEST_F(MailkeepRunTest, TheTaskFileIsNamedAfterTheListsSpellingOfTheProfile) {
  // Profiles are found regardless of case, but file names on Linux are not. The name is therefore
  // replaced by the list's spelling before the task name is built; otherwise
  // "tb-DEFAULT-Release.buj" would appear as a second task for the same profile.
  mk.MailProfile = QStringLiteral("DEFAULT-Release");
  EXPECT_TRUE(mk.CheckForce());
  EXPECT_EQ(mk.MailProfile, QStringLiteral("default-release"));
  EXPECT_EQ(QDir(mk.JobDir).entryList(QDir::Files), QStringList{QStringLiteral("tb-default-release.buj")});
  EXPECT_TRUE(mkfix::pythonDump(dest + QStringLiteral("/bu-profiles.ini"), QStringLiteral("utf-16"))
                  .contains(QStringLiteral("default-release/Path=")));
}

TEST_F(MailkeepRunTest, ATaskEditedInTheWindowKeepsItsSettings) {
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(buj, true);
    ini.WriteString(QStringLiteral("Global"), QStringLiteral("Note"), QStringLiteral("My \"mail\""));
    ini.WriteInteger(QStringLiteral("Global"), QStringLiteral("LogFile"), 2);
    ini.WriteInteger(QStringLiteral("Global"), QStringLiteral("Compress"), 0);
    ini.WriteInteger(QStringLiteral("Global"), QStringLiteral("BackupCount"), 5);
    ini.WriteString(QStringLiteral("Global"), QStringLiteral("LastBackup"), QStringLiteral("2025-01-06 10:00:00"));
    ini.UpdateFile();
  }
  // The counter of the task picks the folder of a rotation of three.
  mk.Task.BuDir = dest + QStringLiteral("/set%v#3%");
  EXPECT_TRUE(mk.CheckForce());
  EXPECT_EQ(messages, QStringList());
  EXPECT_EQ(readTask("Global", "Note"), QStringLiteral("My \"mail\""));
  EXPECT_EQ(readTask("Global", "LogFile"), QStringLiteral("2"));
  EXPECT_EQ(readTask("Global", "Compress"), QStringLiteral("0"));
  EXPECT_EQ(readTask("Global", "LastBackup"), QStringLiteral("2025-01-06 10:00:00"));
  // The placeholder is stored unexpanded. With a finished folder name in the task, each later
  // backup would go to the same folder.
  EXPECT_EQ(readTask("Global", "Destination"), dest + QStringLiteral("/set%v#3%"));
  // The task's fifth backup is behind it: this, its sixth, goes to the third folder.
  EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("/set3/bu-profiles.ini")));
  // The stored count of 5 taken as the number of this backup would give (5 - 1) % 3 + 1 = 2, so
  // this folder would betray a counter that is one behind.
  EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/set2")));
}

TEST_F(MailkeepRunTest, TheProfileListGoesWhereTheBackupProgramPutsThisBackup) {
  // The backup program counts the task's backups: it expands the counter of
  // the destination with the number of the backup it makes, and leaves that
  // number in the task. No number yet: this is the first backup.
  mk.Task.BuDir = dest + QStringLiteral("/Set%v#3%");
  for (int run = 1; run <= 4; ++run) {
    SCOPED_TRACE(run);
    standin.setWriteBack(QStringLiteral("Global"), QStringLiteral("BackupCount"), QString::number(run));
    // Runs 1 to 3 give the folders 1 to 3, and run 4 gives (4 - 1) % 3 + 1 = 1, back at the start.
    const QString folder = dest + QStringLiteral("/Set%1").arg((run - 1) % 3 + 1);
    // In the fourth run Set1 still holds the list of the first. Removing it makes sure that the
    // list found afterwards was written by this run; in the first three there is nothing to
    // remove.
    QFile::remove(folder + QStringLiteral("/bu-profiles.ini"));
    EXPECT_TRUE(mk.CheckForce());
    EXPECT_EQ(messages, QStringList());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/bu-profiles.ini")));
    EXPECT_EQ(readTask("Global", "BackupCount"), QString::number(run));
  }
  EXPECT_EQ(QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            (QStringList{"Set1", "Set2", "Set3"}));
  EXPECT_EQ(standin.calls().size(), 4);
}

TEST_F(MailkeepRunTest, ADamagedTaskIsReportedLeftAsItIsAndNotRun) {
  startLogind();
  mk.LogOffMode = dmShutdown;
  // A task whose text is not a task (an encoding nobody recognised, garbage).
  const QByteArray garbage("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01", 20);
  bvtest::writeFile(buj, garbage);
  EXPECT_TRUE(mk.CheckForce());
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The task \"%1\" is damaged").arg(buj))) << messages[0].toStdString();
  EXPECT_EQ(bvtest::readFile(buj), garbage);
  EXPECT_TRUE(standin.calls().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/bu-profiles.ini")));
  // The end action still runs, as after any failure.
  EXPECT_EQ(machineActions(), QStringList{QStringLiteral("PowerOff")});
}

TEST_F(MailkeepRunTest, ATaskWithoutByteOrderMarkNeverLosesItsSettings) {
  // A task with encryption, its password and mail settings, saved as UTF-16
  // without the mark: either it is read as what it is, or it is reported and
  // left alone; never rewritten from defaults.
  mk.Task.MailDir = mailDir;
  // The settings chosen here would do harm if lost: without them the next backup would be made
  // unencrypted and without any notice. The Mail section is added separately to show that keys
  // this program does not set itself survive as well.
  mk.Task.EncryptFiles = true;
  mk.Task.CryptMode = 2;
  mk.Task.FixPassword = true;
  mk.Task.CryptPwd = QStringLiteral("the user's secret");
  WriteBackupTask(buj, mk.Task, false);
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(buj, false);
    ini.WriteString(QStringLiteral("Mail"), QStringLiteral("SMTP"), QStringLiteral("mail.example.org"));
    ini.UpdateFile();
  }
  QByteArray bytes = bvtest::readFile(buj);
  ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
  // Takes off the two bytes of the mark and leaves the UTF-16 text as it was.
  bytes.remove(0, 2);
  bvtest::writeFile(buj, bytes);
  // Back to defaults, so that the password and the encryption mode can now come from the file
  // alone. With the old values still in memory, a task rewritten from them would look as if it had
  // been read properly.
  mk.Task = TMailTaskSettings();

  EXPECT_TRUE(mk.CheckForce());
  // Either outcome is accepted, but each one completely: no message means that all settings are
  // there and the backup ran, and a message means that the file is unchanged byte for byte and the
  // backup did not run.
  if (messages.isEmpty()) {
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(buj);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Global"), QStringLiteral("Encrypt"), QString()), QStringLiteral("2"));
    EXPECT_EQ(DecodePassword(ini.ReadString(QStringLiteral("Global"), QStringLiteral("Password"), QString())),
              QStringLiteral("the user's secret"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Mail"), QStringLiteral("SMTP"), QString()),
              QStringLiteral("mail.example.org"));
    EXPECT_EQ(standin.calls().size(), 1);
  } else {
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(bvtest::readFile(buj), bytes);
    EXPECT_TRUE(standin.calls().isEmpty());
  }
}

TEST_F(MailkeepRunTest, ADamagedPasswordOfATaskWithoutEncryptionIsReportedAndKept) {
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(buj, true);
    // Encryption is off, so the backup does not need the password and runs all the same. The
    // damaged text is still reported, and it is kept in the task instead of being replaced by an
    // empty one.
    ini.WriteInteger(QStringLiteral("Global"), QStringLiteral("Encrypt"), 0);
    ini.WriteString(QStringLiteral("Global"), QStringLiteral("Password"), QStringLiteral("not!an@encoded#text"));
    ini.UpdateFile();
  }
  EXPECT_TRUE(mk.CheckForce());
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The encryption password stored in task \"%1\" is damaged!").arg(buj)))
      << messages[0].toStdString();
  EXPECT_EQ(readTask("Global", "Password"), QStringLiteral("not!an@encoded#text"));
  EXPECT_EQ(standin.calls().size(), 1);
}

TEST_F(MailkeepRunTest, LogModeOfTheCommandLineCountsInUnattendedRunsOnly) {
  // The first run creates the task with the value 1 and passes over this 0. The second finds that
  // task and changes it to 0, so in an unattended run the command line also wins over a value
  // already stored.
  mk.Task.LogMode = 0;
  mk.MailDir = mailDir;
  mk.StartBackup(buj, false);
  EXPECT_EQ(readTask("Global", "LogFile"), QStringLiteral("1"));
  mk.StartBackup(buj, true);
  EXPECT_EQ(readTask("Global", "LogFile"), QStringLiteral("0"));
}

// ---------------------------------------------------------------- helpers

TEST_F(MailkeepRunTest, MessagesWithoutTheWindowNameTheProgram) {
  mk.WindowVisible = false;
  mk.ShowError(QStringLiteral("Something failed"));
  // The name comes from the version information, or from PrgName where that is empty. It is put on
  // a line of its own before the text, since without a window the message would not show which
  // program it belongs to.
  const QString name = PrgVersionInfo.InternalName.isEmpty() ? PrgName : PrgVersionInfo.InternalName;
  EXPECT_EQ(messages, QStringList{name + QStringLiteral("\r\nSomething failed")});
}

TEST(MailkeepDriveId, ANewTaskTakesTheLanguagesPattern) {
  // The language is a global, so it is saved and restored. The pattern is chosen while a TMailkeep
  // is being built, which is why each check creates a new one after the switch. "de-AT" gets the
  // German pattern, so a region after the language does no harm.
  const QString saved = CurrentLanguage;
  CurrentLanguage = QStringLiteral("de-AT");
  EXPECT_EQ(TMailkeep().Task.DriveId, QStringLiteral("Lw?"));
  CurrentLanguage = QStringLiteral("en");
  EXPECT_EQ(TMailkeep().Task.DriveId, QStringLiteral("Drv?"));
  CurrentLanguage = saved;
}
