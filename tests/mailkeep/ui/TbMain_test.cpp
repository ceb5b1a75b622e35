// Mailkeep's main window on the offscreen platform, driven as a user drives
// it: the first start, choosing a profile, backing up, restoring, moving the
// mail data, the task settings and what "Quit" saves. The Thunderbird fixture
// stands for the user's profiles and the stand-in for the main backup program.
#include "mailkeep/ui/TbMain.h"

#include "BorvaneStandIn.h"
#include "BuConsts.h"
#include "DialogDriver.h"
#include "FocusChain.h"
#include "IniFileUtils.h"
#include "LauncherCommand.h"
#include "MailkeepFixture.h"
#include "ProgramIdentity.h"
#include "SchedFixture.h"
#include "mail/ui/BuMailDlg.h"
#include "mailkeep/RestoreSource.h"
#include "mailkeep/ui/SelectProfileDlg.h"
#include "platform/WinShell.h"
#include "sched/TaskCommandLine.h"
#include "sched/TaskState.h"
#include "sched/TaskStore.h"
#include "sched/ui/DesktopIconDlg.h"
#include "sched/ui/TaskSchedDlg.h"
#include "TestEnv.h"
#include "TaskStateWait.h"
#include "suite/RunExit.h"
#include "suite/TaskLogs.h"
#include "ui/controls/CheckGroupBox.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/RangeEdit.h"
#include "ui/folders/ShellDirDlg.h"
#include "ui/forms/SelectDlg.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/input/NewPwdDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QStackedWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using bvtest::BorvaneStandIn;

namespace {

constexpr int WaitMs = bvtest::kWaitGuardMs;

// Returns the messages since the last call and takes them out of the log. Two calls in a row do
// not give the same result, so a test that needs the texts twice must keep the list.
QStringList Messages() {
  QStringList out;
  for (const TMessageRequest &m : TakeMessageLog()) out << m.Message;
  return out;
}

// The folder chooser answers with Dir, typed as a user types it.
std::unique_ptr<TDialogDriver<TShellDirDialog>> ChooseFolder(const QString &Dir) {
  // The caller has to keep the returned driver until the chooser has opened and closed. Dir is
  // captured by value because the function runs later, after the argument may be gone.
  return std::make_unique<TDialogDriver<TShellDirDialog>>([Dir](TShellDirDialog &d) {
    QLineEdit *e = d.cbxSelectedDir->lineEdit();
    e->setFocus();
    // The field may already hold a folder; with its text selected, typing replaces it instead of
    // adding to it.
    e->selectAll();
    QTest::keyClicks(e, Dir);
    QTest::keyClick(e, Qt::Key_Return);
  });
}

// A task store of its own, with stand-ins for systemctl and crontab: the
// window's scheduled tasks never reach the real user manager.
class TbMainTest : public bvtest::SchedFixture {
 protected:
  void SetUp() override {
    bvtest::SchedFixture::SetUp();
    // Messages are now logged and answered from the queue instead of waiting for a user. Tests
    // that work the password or mail dialog switch this off again.
    SetHeadlessMessages(hmOn);
    ClearMessageAnswers();
    // The result is dropped on purpose: this empties the log of anything an earlier test left in
    // it.
    TakeMessageLog();
    tb = mkfix::thunderbirdCopy();
    // The folder of the profile "default-release", which is the default one and which the window
    // shows as "Default user".
    mailDir = tb + QStringLiteral("/cd34ef56.default-release");
    docs = bvtest::newTempDir(QStringLiteral("Documents"));
    jobs = bvtest::newTempDir(QStringLiteral("jobs"));
    backup = bvtest::newTempDir(QStringLiteral("backup"));
    iniName = bvtest::newTempDir(QStringLiteral("settings")) + QStringLiteral("/Mailkeep.ini");
  }
  void TearDown() override {
    // The window goes first, while the folders and the task store it works with are still set up;
    // the base class is torn down last.
    if (form) form->close();
    form.reset();
    FreeShellDirDialog();
    // Answers that a test queued but did not use must not reach the next one.
    ClearMessageAnswers();
    SetHeadlessMessages(hmAuto);
    bvtest::SchedFixture::TearDown();
  }

  // The window as the program builds it, for the default profile.
  void openWindow(const QString &backupDir) {
    auto mk = std::make_unique<TMailkeep>();
    mk->TbApp = tb + QLatin1Char('/');
    // Uses TbApp, so the order of these two lines matters. DefaultProfile() below in turn needs
    // the list that is read here.
    mk->ProfFound = mk->ProfileList.ReadUserProfiles(mk->TbApp);
    mk->BvPath = BorvaneStandIn::program();
    mk->UserPath = docs + QLatin1Char('/');
    mk->JobDir = jobs + QLatin1Char('/');
    mk->IniName = iniName;
    mk->MailProfile = mk->ProfileList.DefaultProfile();
    // An empty backupDir stands for a first start: the window then asks for a folder before it
    // reports Ready.
    mk->DestDir = mk->RealDir = backupDir;
    // A second call in one test replaces the window. The new form is built before the assignment
    // destroys the old one, so the old one should be closed or left with "Quit" beforehand, when
    // its settings are on disk.
    form = std::make_unique<TMainForm>(std::move(mk));
    QSignalSpy ready(form.get(), &TMainForm::Ready);
    form->show();
    // The log is read here only if the wait fails, so after a good start a test still finds the
    // start's messages in it. A failed assertion leaves this method but not the test that called
    // it.
    ASSERT_TRUE(ready.wait(WaitMs)) << Messages().join(QLatin1Char('\n')).toStdString();
  }

  // A copy of a profile where the main backup program leaves it.
  QString makeCopy(const QString &profileDir) {
    // The folder name comes from the program's own function, so the copy lies where a restore
    // looks for it. One small file is enough to stand for the profile's contents.
    const QString copy = ExpectedCopyFolder(backup, GetDefaultDriveId(), profileDir);
    bvtest::writeFile(copy + QStringLiteral("/prefs.js"), "user_pref(\"x\", 1);\n");
    return copy;
  }

  QString readIni(const QString &file, const QString &section, const QString &key) {
    return TUnicodeIniFile::CreateForRead(file).ReadString(section, key, QStringLiteral("<none>"));
  }

  // The task files of the user's scheduled tasks.
  static QStringList storedTasks() {
    // Gives bare file names; a caller that opens one has to put the folder in front.
    return QDir(TaskFolderDir(QStringLiteral("\\"))).entryList({QStringLiteral("*.xml")}, QDir::Files);
  }

  BorvaneStandIn standin;
  std::unique_ptr<TMainForm> form;
  // openWindow reads these when it is called, so a test may point jobs or iniName elsewhere before
  // that.
  QString tb, mailDir, docs, jobs, backup, iniName;
};

// Walks the wizard from the schedule page over the account page to "Done".
void FinishWizard(TTaskScheduleDialog &W) {
  // Runs inside the driver's callback, with the wizard already open. The schedule is accepted as
  // proposed.
  ASSERT_EQ(W.pcMain->currentWidget(), W.tsSchedule);
  QTest::mouseClick(W.btnNext, Qt::LeftButton);
  // The account page may come up a moment after the click, so the second click waits for it;
  // otherwise it could land on the schedule page again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return W.pcSteps->currentWidget() == W.tsUser; }, WaitMs));
  QTest::mouseClick(W.btnNext, Qt::LeftButton);
}

}  // namespace

TEST_F(TbMainTest, TheFirstStartAsksForTheBackupFolder) {
  // Answers the message about the first start, which comes before the folder chooser. Both must be
  // prepared here, because openWindow does not return until they are dealt with.
  QueueMessageAnswer(mrOk);
  auto chooser = ChooseFolder(backup);
  openWindow(QString());
  EXPECT_TRUE(chooser->Ran());
  EXPECT_TRUE(Messages().contains(QStringLiteral("The program was started on this computer for the first time.\r\n"
                                                 "Please select a directory where the mail data should be backed up.")));
  EXPECT_EQ(form->leBackupDir->text(), backup);
  EXPECT_EQ(form->Mk().RealDir, backup);
  // The window shows "Default user", while settings and file names use Thunderbird's own name,
  // "default-release".
  EXPECT_EQ(form->leProfile->text(), QStringLiteral("Default user"));
  // The Thunderbird folder at the front of a path is shortened to "<Thunderbird>". A folder
  // outside it is shown in full, as the test of the move checks.
  EXPECT_EQ(form->leMailDir->text(), QStringLiteral("<Thunderbird>/cd34ef56.default-release"));
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Backup and restore Thunderbird mail data"));

  // Closing with the title bar keeps the settings, not the task.
  form->close();
  EXPECT_EQ(readIni(iniName, "Config", "BackupDirectory"), backup);
  EXPECT_EQ(readIni(iniName, "Config", "MailProfile"), QStringLiteral("default-release"));
  EXPECT_FALSE(QFileInfo::exists(jobs + QStringLiteral("/tb-default-release.buj")));
}

TEST_F(TbMainTest, TheSettingsFileAndTheCommandLineSetTheWindow) {
  // The program's own start-up: Thunderbird's folder in the home folder, the
  // settings file named on the command line.
  const QString home = QDir::homePath() + QStringLiteral("/.thunderbird");
  // Deletes ".thunderbird" in the current home folder, so this test must run with a HOME of its
  // own. Removing it first keeps files of an earlier run out of the copy.
  QDir(home).removeRecursively();
  mkfix::copyTree(mkfix::dataDir() + QStringLiteral("/thunderbird"), home);
  TMailkeepConfig c;
  c.Left = 70;
  c.Top = 50;
  c.BackupDirectory = backup;
  // Despite its name this is not the default profile: "default" lives in ab12cd34.default, and the
  // default one is "default-release". The check thus shows that the name was read from the file.
  c.MailProfile = QStringLiteral("default");
  c.BackupCalendar = false;
  c.WaitTime = 30;
  c.StatusWindow = spQuiet;
  c.ExcludedFiles = QStringLiteral("parent.lock,secret.txt");
  WriteMailkeepConfig(iniName, c);
  auto mk = std::make_unique<TMailkeep>();
  mk->Create({QStringLiteral("/ini:") + iniName, QStringLiteral("/taskdir:") + jobs});
  mk->BvPath = BorvaneStandIn::program();
  form = std::make_unique<TMainForm>(std::move(mk));
  QSignalSpy ready(form.get(), &TMainForm::Ready);
  form->show();
  ASSERT_TRUE(ready.wait(WaitMs)) << Messages().join(QLatin1Char('\n')).toStdString();

  EXPECT_EQ(form->pos(), QPoint(70, 50));
  EXPECT_EQ(form->leProfile->text(), QStringLiteral("default"));
  EXPECT_EQ(form->leBackupDir->text(), backup);
  EXPECT_FALSE(form->cbCalendar->isChecked());
  EXPECT_EQ(form->reWait->Value(), 30);
  EXPECT_EQ(form->cbxStatus->currentIndex(), int(spQuiet));
  // The stored text is split at its comma: "parent.lock,secret.txt" gives two rows, with
  // "secret.txt" at index 1.
  EXPECT_EQ(form->lbExclFiles->count(), 2);
  EXPECT_EQ(form->lbExclFiles->item(1)->text(), QStringLiteral("secret.txt"));
  // The task file is named after the profile: the task folder, "tb-", the profile's name and
  // ".buj".
  EXPECT_EQ(form->Mk().BuTaskName, jobs + QStringLiteral("/tb-default.buj"));

  // What the user changes is there at the next start.
  form->pcBackup->setCurrentWidget(form->tsSettings);
  // The file said false, so one click makes it true. The other values are checked below to have
  // come through the window unchanged.
  QTest::mouseClick(form->cbCalendar, Qt::LeftButton);
  form->close();
  TMailkeepConfig again;
  ReadMailkeepConfig(iniName, again);
  EXPECT_TRUE(again.BackupCalendar);
  EXPECT_EQ(again.WaitTime, 30);
  EXPECT_EQ(again.StatusWindow, int(spQuiet));
  EXPECT_EQ(again.MailProfile, QStringLiteral("default"));
  EXPECT_EQ(again.ExcludedFiles, QStringLiteral("parent.lock,secret.txt"));
  QDir(home).removeRecursively();
}

TEST_F(TbMainTest, CancellingTheFirstBackupFolderClosesTheWindow) {
  QueueMessageAnswer(mrOk);
  TDialogDriver<TShellDirDialog> cancel([](TShellDirDialog &d) { d.CancelBtn->click(); });
  // Built by hand because openWindow insists on Ready, and this start ends with Closed instead.
  // DestDir and RealDir stay empty, which brings up the question for the folder.
  auto mk = std::make_unique<TMailkeep>();
  mk->TbApp = tb + QLatin1Char('/');
  mk->ProfFound = mk->ProfileList.ReadUserProfiles(mk->TbApp);
  mk->BvPath = BorvaneStandIn::program();
  mk->JobDir = jobs + QLatin1Char('/');
  mk->IniName = iniName;
  mk->MailProfile = QStringLiteral("default");
  form = std::make_unique<TMainForm>(std::move(mk));
  QSignalSpy closed(form.get(), &TMainForm::Closed);
  form->show();
  ASSERT_TRUE(closed.wait(WaitMs));
  EXPECT_TRUE(cancel.Ran());
}

TEST_F(TbMainTest, AnUnknownProfileIsNamedAndTheChooserOffersTheOneThatExists) {
  // Thunderbird has a single profile; the window is started with another name.
  QDir(tb + QStringLiteral("/ab12cd34.default")).removeRecursively();
  auto mk = std::make_unique<TMailkeep>();
  mk->TbApp = tb + QLatin1Char('/');
  mk->ProfFound = mk->ProfileList.ReadUserProfiles(mk->TbApp);
  // profiles.ini still lists both profiles; the one whose folder was removed is left out when the
  // list is read.
  ASSERT_EQ(mk->ProfileList.Count(), 1);
  mk->BvPath = BorvaneStandIn::program();
  mk->JobDir = jobs + QLatin1Char('/');
  mk->IniName = iniName;
  mk->MailProfile = QStringLiteral("Nope");
  mk->DestDir = mk->RealDir = backup;
  // The dialog opens during the start, before Ready, so its driver is made before the window. Even
  // with a single profile to offer, the user has to confirm it.
  TDialogDriver<TSelectProfileDialog> choose([](TSelectProfileDialog &d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Thunderbird profile"));
    EXPECT_TRUE(d.laNote->isVisible());
    EXPECT_EQ(d.laNote->text(), QStringLiteral("Profile \"Nope\" not found!"));
    ASSERT_EQ(d.lbProfiles->count(), 1);
    EXPECT_EQ(d.lbProfiles->currentItem()->text(), QStringLiteral("Default user"));
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  form = std::make_unique<TMainForm>(std::move(mk));
  QSignalSpy ready(form.get(), &TMainForm::Ready);
  form->show();
  ASSERT_TRUE(ready.wait(WaitMs)) << Messages().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(choose.Ran());
  // The unknown name is reported inside the chooser, not in a message of its own.
  EXPECT_TRUE(Messages().isEmpty());
  EXPECT_EQ(form->Mk().MailProfile, QStringLiteral("default-release"));
  EXPECT_EQ(form->leProfile->text(), QStringLiteral("Default user"));
}

TEST_F(TbMainTest, AnEmptyProfileOffersTheMailOfABackup) {
  // The default profile has no mail folders yet; a backup of it lies in the backup folder.
  const QString copy = makeCopy(mailDir);
  // A copy alone does not say whose it is; the list in the backup folder ties the profile's name
  // to its folder.
  WriteProfileList(backup, QStringLiteral("default-release"), mailDir);
  // Only the mail folders go. The profile's own folder stays, so the profile is still found, but
  // without accounts.
  for (const char *sub : {"/Mail", "/ImapMail"}) QDir(mailDir + QLatin1String(sub)).removeRecursively();
  // Queued answers are used in the order of the questions, so these two must not change places.
  QueueMessageAnswer(mrYes);                                 // import mail from a backup?
  QueueMessageAnswer(rbContinue | SelectAnswerChecked);      // overwrite the profile, cleared first
  // The chooser gets the backup folder itself. The window finds the profile's copy below it, as
  // the Source checked further down shows.
  auto chooser = ChooseFolder(backup);
  openWindow(backup);
  EXPECT_TRUE(chooser->Ran());
  EXPECT_EQ(Messages().value(0), QStringLiteral("The mail profile \"Default user\" does not yet contain any accounts.\r\n"
                                                "Do you want to import the mail data from a backup?"));
  ASSERT_EQ(standin.calls().size(), 1);
  const BorvaneStandIn::Call call = standin.calls()[0];
  EXPECT_EQ(call.args, (QStringList{jobs + QStringLiteral("/tb-default-release.rsj"), "/hide", "/prompt:wait", "/restore"}));
  EXPECT_EQ(readIni(call.taskCopies.value(0), "Restore", "Source"), copy);
  EXPECT_EQ(readIni(call.taskCopies.value(0), "Restore", "DestDir"), mailDir);
  // The tick in the queued answer becomes "1" here. With rbContinue alone, as in the next test, it
  // is "0".
  EXPECT_EQ(readIni(call.taskCopies.value(0), "Restore", "ClearDest"), QStringLiteral("1"));
}

TEST_F(TbMainTest, ChooseAProfileBackItUpAndRestoreIt) {
  openWindow(backup);
  TDialogDriver<TSelectProfileDialog> choose([](TSelectProfileDialog &d) {
    // An exact match is needed, because "Default user" also contains the word when case is
    // ignored.
    const QList<QListWidgetItem *> items = d.lbProfiles->findItems(QStringLiteral("default"), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(d.lbProfiles->currentItem()->text(), QStringLiteral("Default user"));
    d.lbProfiles->setCurrentItem(items[0]);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  // Returns once the chooser is closed, so the window can be checked right away.
  QTest::mouseClick(form->bbProfile, Qt::LeftButton);
  EXPECT_TRUE(choose.Ran());
  const QString profile = tb + QStringLiteral("/ab12cd34.default");
  EXPECT_EQ(form->leProfile->text(), QStringLiteral("default"));
  EXPECT_EQ(form->leMailDir->text(), QStringLiteral("<Thunderbird>/ab12cd34.default"));
  const QString buj = jobs + QStringLiteral("/tb-default.buj");
  EXPECT_EQ(form->Mk().BuTaskName, buj);

  // Back up: the task goes to the main backup program.
  QTest::mouseClick(form->bbBackup, Qt::LeftButton);
  // The call is already recorded when the click returns, so nothing has to be waited for here.
  ASSERT_EQ(standin.calls().size(), 1);
  EXPECT_EQ(standin.calls()[0].args,
            (QStringList{buj, "/startapp:mailkeep", "/prompt:delay", "/wait:5", "/status:normal", "/hide", "/force"}));
  // The file handed to the backup program and the one left in the task folder must be the same
  // byte for byte.
  EXPECT_EQ(standin.calls()[0].taskCopy(), bvtest::readFile(buj));
  EXPECT_EQ(readIni(buj, "Global", "Destination"), backup);
  EXPECT_EQ(readIni(buj, "Dir000", "Source"), profile);
  // The backup also enters the profile in the list of the backup folder, which a later import
  // reads.
  EXPECT_EQ(readIni(backup + QStringLiteral("/bu-profiles.ini"), "default", "Path"), profile);
  EXPECT_TRUE(form->bbBackup->isEnabled());

  // Restore: the restore task names the copy the backup made.
  const QString copy = makeCopy(profile);
  // Accepts the overwriting without the tick for clearing the profile first.
  QueueMessageAnswer(rbContinue);
  QTest::mouseClick(form->bbRestore, Qt::LeftButton);
  ASSERT_EQ(standin.calls().size(), 2);
  const BorvaneStandIn::Call restore = standin.calls()[1];
  EXPECT_EQ(restore.args, (QStringList{jobs + QStringLiteral("/tb-default.rsj"), "/hide", "/prompt:wait", "/restore"}));
  EXPECT_EQ(readIni(restore.taskCopies.value(0), "Restore", "Source"), copy);
  EXPECT_EQ(readIni(restore.taskCopies.value(0), "Restore", "DestDir"), profile);
  EXPECT_EQ(readIni(restore.taskCopies.value(0), "Restore", "UnCompress"), QStringLiteral("0"));
  EXPECT_EQ(readIni(restore.taskCopies.value(0), "Restore", "ClearDest"), QStringLiteral("0"));
}

TEST_F(TbMainTest, TheScheduledTaskBacksUpTheProfileWhenTheRunnerStartsIt) {
  // The task starts the built program in this home, as the runner would: its
  // Thunderbird folder, documents, settings, and the stand-in named by the
  // machine's registry file.
  bvtest::ScopedValue<QString> program(PrgFileName, QStringLiteral(BV_BIN_DIR) + QStringLiteral("/Mailkeep"));
  // The folder that holds the copied Thunderbird folder serves as the home. The environment set
  // here is inherited by the programs started below and is restored when the test ends.
  const QString home = QFileInfo(tb).absolutePath();
  bvtest::ScopedEnv homeEnv("HOME", home);
  bvtest::writeFile(home + QStringLiteral("/etc/xdg/borvane/registry.ini"),
                    ("[Software\\Borvane6]\nProgram=" + BorvaneStandIn::program() + "\n").toUtf8());
  bvtest::ScopedEnv dirs("XDG_CONFIG_DIRS", home + QStringLiteral("/etc/xdg"));
  // These two must be the places where the built Mailkeep looks by itself, because the runner
  // hands it neither of them. The settings file follows XDG_CONFIG_HOME, not the new HOME.
  jobs = home + QStringLiteral("/Documents/Borvane");
  iniName = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Borvane6/Mailkeep.ini");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(iniName).absolutePath()));
  openWindow(backup);
  const QString buj = jobs + QStringLiteral("/tb-default-release.buj");

  // The name the wizard proposes is taken as it stands.
  QueueMessageAnswer(mrOk);
  TDialogDriver<TTaskScheduleDialog> wizard([](TTaskScheduleDialog &w) { FinishWizard(w); });
  QTest::mouseClick(form->bbWinTask, Qt::LeftButton);
  ASSERT_TRUE(wizard.Ran());
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("Name of new scheduled task:")});
  // The task file the schedule runs is written first.
  EXPECT_EQ(readIni(buj, "Global", "Destination"), backup);
  ASSERT_EQ(storedTasks().size(), 1);
  // Takes off just the last ".xml", so a task name with dots in it stays whole.
  const QString name = QFileInfo(storedTasks().at(0)).completeBaseName();
  const QString file = TaskFolderDir(QStringLiteral("\\")) + u'/' + storedTasks().at(0);
  // An outside XML reader has to accept the file, not just the code that wrote it.
  const bvtest::RunResult lint = bvtest::run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
  ASSERT_EQ(lint.exitCode, 0) << lint.err.constData();
  // The query compares local names, because the elements may belong to an XML namespace and a
  // plain "Arguments" would then find nothing.
  const QString args = bvtest::run(QStringLiteral("xmllint"),
                                   {QStringLiteral("--xpath"), QStringLiteral("string(//*[local-name()='Arguments'])"), file})
                           .out.trimmed();
  EXPECT_EQ(SplitTaskArguments(args),
            (QStringList{"default-release", "/prompt:delay", "/wait:5", "/status:normal", "/hide", "/force"}));
  // The program started by the runner reads the backup folder from the settings file, so the
  // window has to write it before the run.
  ASSERT_TRUE(form->WriteSettings());

  // The runner starts Mailkeep with the profile and "force", which hands the task to the main program.
  const bvtest::RunResult r =
      bvtest::run(QStringLiteral(BV_BIN_DIR) + QStringLiteral("/bv-taskrun"), {QStringLiteral("--run"), name});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  // The call comes from a process further down the chain, so it is waited for. The number counts
  // from the start of the test: 1 here, 2 after the second run.
  ASSERT_TRUE(standin.waitForCalls(1));
  EXPECT_EQ(standin.calls()[0].args.value(0), buj);
  EXPECT_TRUE(standin.calls()[0].args.contains(QStringLiteral("/force")));
  // The runner records how the run ended: success, and a backup the main
  // program reports as failed, which the task list must not show as success.
  EXPECT_EQ(bvtest::recordedTaskResult(file), reDone);
  // The runner itself still ends with 0 after a failed backup; the failure is found in the result
  // recorded for the task.
  standin.setExitCode(4);
  EXPECT_EQ(bvtest::run(QStringLiteral(BV_BIN_DIR) + QStringLiteral("/bv-taskrun"), {QStringLiteral("--run"), name})
                .exitCode,
            0);
  ASSERT_TRUE(standin.waitForCalls(2));
  EXPECT_EQ(bvtest::recordedTaskResult(file), reFailed);

  // A second press offers the task that exists: Remove deletes it.
  QueueMessageAnswer(2);
  QTest::mouseClick(form->bbWinTask, Qt::LeftButton);
  EXPECT_TRUE(storedTasks().isEmpty());
}

TEST_F(TbMainTest, TheDesktopShortcutStartsTheBackupOfTheProfile) {
  openWindow(backup);
  TDialogDriver<TDesktopIconDialog> dialog([](TDesktopIconDialog &d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Backup mail data"));
    // The shortcut's name is built from the profile's own name, the description from the name
    // shown in the window.
    EXPECT_EQ(d.edShortcut->text(), QStringLiteral("Backup tb-default-release"));
    EXPECT_EQ(d.edDescription->text(), QStringLiteral("Thunderbird mail backup: Default user"));
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  QTest::mouseClick(form->bbBackupShortcut, Qt::LeftButton);
  ASSERT_TRUE(dialog.Ran());
  EXPECT_TRUE(Messages().isEmpty());
  // The task file is written along with the shortcut.
  EXPECT_TRUE(QFileInfo::exists(jobs + QStringLiteral("/tb-default-release.buj")));

  const QString file = DesktopShortcutFile(QStringLiteral("Backup tb-default-release"));
  const QStringList argv = bvtest::LauncherCommand(file);
  // In the order the shortcut dialog writes the options it shows.
  EXPECT_EQ(argv, (QStringList{PrgFileName, "default-release", "/prompt:delay", "/hide", "/wait:5", "/status:normal",
                               "/force"}));

  // Replacing it must be allowed first.
  const QByteArray before = bvtest::readFile(file);
  TDialogDriver<TDesktopIconDialog> again([](TDesktopIconDialog &d) {
    d.edDescription->setText(QStringLiteral("changed"));
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  // The question comes after the dialog's OK, still inside the click below.
  QueueMessageAnswer(mrNo);
  QTest::mouseClick(form->bbBackupShortcut, Qt::LeftButton);
  ASSERT_TRUE(again.Ran());
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("Replace existing desktop shortcut \"Backup tb-default-release\"?")});
  EXPECT_EQ(bvtest::readFile(file), before);
}

TEST_F(TbMainTest, MovingTheMailDataRewritesThunderbirdsLists) {
  openWindow(backup);
  // Taken before the move, so that the new folder can be compared with what the old one held.
  const QStringList before = mkfix::treeListing(mailDir);
  // An empty folder made with the chooser's "New folder".
  const QString target = bvtest::newTempDir(QStringLiteral("disk")) + QStringLiteral("/Mail");
  ASSERT_TRUE(QDir().mkpath(target));
  // Agrees to the move; the chooser then supplies the target.
  QueueMessageAnswer(mrYes);
  auto chooser = ChooseFolder(target);
  QTest::mouseClick(form->bbMove, Qt::LeftButton);
  EXPECT_TRUE(chooser->Ran());
  EXPECT_TRUE(Messages().contains(QStringLiteral("Mail data successfully moved to:\r\n\"%1\"").arg(target)));
  EXPECT_EQ(form->leMailDir->text(), target);
  EXPECT_EQ(mkfix::treeListing(target), before);
  EXPECT_TRUE(mkfix::treeListing(mailDir).isEmpty());
  // The lists are read with Python, so a mistake that the program's own reader and writer share
  // would still show. Each key is a line "Section/Key=Value", and the line end in the search text
  // makes sure that nothing follows the path.
  const QString profiles = mkfix::pythonDump(tb + QStringLiteral("/profiles.ini"), QStringLiteral("utf-8"));
  EXPECT_TRUE(profiles.contains(QStringLiteral("Profile0/Path=") + target + QLatin1Char('\n'))) << profiles.toStdString();
  // Thunderbird also names the profile folder in installs.ini, so both lists have to follow the
  // move.
  EXPECT_TRUE(mkfix::pythonDump(tb + QStringLiteral("/installs.ini"), QStringLiteral("utf-8"))
                  .contains(QStringLiteral("4F96D1932A9F858E/Default=") + target + QLatin1Char('\n')));

  // The task follows the profile's new folder when the window is left with "Quit".
  QTest::mouseClick(form->bbQuit, Qt::LeftButton);
  EXPECT_EQ(readIni(jobs + QStringLiteral("/tb-default-release.buj"), "Dir000", "Source"), target);
}

TEST_F(TbMainTest, QuitSavesTheTaskOnlyWhenATaskSettingChanged) {
  openWindow(backup);
  const QString buj = jobs + QStringLiteral("/tb-default-release.buj");
  // Nothing was touched, so "Quit" writes the settings but no task file.
  QTest::mouseClick(form->bbQuit, Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(QFileInfo::exists(buj));
  EXPECT_TRUE(QFileInfo::exists(iniName));

  openWindow(backup);
  form->pcBackup->setCurrentWidget(form->tsSettings);
  // The box says "no compression", so ticking it is stored the other way round, as Compress=0.
  QTest::mouseClick(form->cbNoComp, Qt::LeftButton);
  QTest::mouseClick(form->bbQuit, Qt::LeftButton);
  EXPECT_EQ(readIni(buj, "Global", "Compress"), QStringLiteral("0"));

  // The next start shows what the task holds.
  openWindow(backup);
  EXPECT_TRUE(form->cbNoComp->isChecked());
}

TEST_F(TbMainTest, TheFixedPasswordIsAskedTwiceAndGoesWithTheTick) {
  // The password dialog is really opened and worked by the driver here, so the headless answers
  // are switched off. TearDown sets the mode again.
  SetHeadlessMessages(hmOff);
  openWindow(backup);
  form->pcBackup->setCurrentWidget(form->tsOptions);
  EXPECT_FALSE(form->cbFixPwd->isEnabled());
  form->gbEncrypt->setFocus();
  QTest::keyClick(form->gbEncrypt, Qt::Key_Space);
  ASSERT_TRUE(form->gbEncrypt->Checked());
  EXPECT_TRUE(form->cbFixPwd->isEnabled());
  EXPECT_FALSE(form->btnCryptPassword->isEnabled());

  // Makes a driver function for a given password. The password is copied into it, because it runs
  // later, when the dialog opens.
  const auto typeTwice = [](const QString &pwd) {
    return [pwd](TNewPwdDialog &d) {
      EXPECT_TRUE(d.edtRepPwd->isVisible());
      QTest::keyClicks(d.edtPwd, pwd);
      QTest::keyClicks(d.edtRepPwd, pwd);
      d.OKBtn->click();
    };
  };
  {
    // The braces end each driver before the next one is made, so that two of them never wait for
    // the same dialog type.
    TDialogDriver<TNewPwdDialog> ask(typeTwice(QStringLiteral("correct horse")));
    QTest::mouseClick(form->cbFixPwd, Qt::LeftButton);
    EXPECT_TRUE(ask.Ran());
  }
  EXPECT_TRUE(form->cbFixPwd->isChecked());
  EXPECT_EQ(form->Mk().Task.CryptPwd, QStringLiteral("correct horse"));
  EXPECT_TRUE(form->btnCryptPassword->isEnabled());

  // Unticking forgets it; ticking again asks anew, and Cancel leaves it off.
  QTest::mouseClick(form->cbFixPwd, Qt::LeftButton);
  // Unticking the fixed password drops it, unlike unticking the encryption, which keeps it.
  EXPECT_TRUE(form->Mk().Task.CryptPwd.isEmpty());
  EXPECT_FALSE(form->btnCryptPassword->isEnabled());
  {
    TDialogDriver<TNewPwdDialog> cancel([](TNewPwdDialog &d) { d.CancelBtn->click(); });
    QTest::mouseClick(form->cbFixPwd, Qt::LeftButton);
    EXPECT_TRUE(cancel.Ran());
  }
  EXPECT_FALSE(form->cbFixPwd->isChecked());
  // The box ends as it began, yet the task counts as changed, so "Quit" would save it.
  EXPECT_TRUE(form->Mk().Task.Changed);
}

TEST_F(TbMainTest, AFixedPasswordIsAskedWheneverTheBoxIsTickedWithoutOne) {
  SetHeadlessMessages(hmOff);
  openWindow(backup);
  form->pcBackup->setCurrentWidget(form->tsOptions);
  // The box's tick, as the keyboard gives it.
  const auto tickEncrypt = [this] {
    form->gbEncrypt->setFocus();
    QTest::keyClick(form->gbEncrypt, Qt::Key_Space);
  };
  // Encryption on, off and on again: nothing asked yet, no key to press.
  for (int i = 0; i < 3; ++i) tickEncrypt();
  // Three presses from an unticked box end with it ticked.
  ASSERT_TRUE(form->gbEncrypt->Checked());
  EXPECT_TRUE(form->cbFixPwd->isEnabled());
  EXPECT_FALSE(form->btnCryptPassword->isEnabled());
  {
    TDialogDriver<TNewPwdDialog> cancel([](TNewPwdDialog &d) { d.CancelBtn->click(); });
    QTest::mouseClick(form->cbFixPwd, Qt::LeftButton);
    EXPECT_TRUE(cancel.Ran());
  }
  EXPECT_FALSE(form->cbFixPwd->isChecked());
  EXPECT_FALSE(form->btnCryptPassword->isEnabled());
  {
    TDialogDriver<TNewPwdDialog> ask([](TNewPwdDialog &d) {
      QTest::keyClicks(d.edtPwd, QStringLiteral("long enough"));
      QTest::keyClicks(d.edtRepPwd, QStringLiteral("long enough"));
      d.OKBtn->click();
    });
    // This time the box is worked with the space bar; it must ask for the password just as a click
    // does.
    form->cbFixPwd->setFocus();
    QTest::keyClick(form->cbFixPwd, Qt::Key_Space);
    EXPECT_TRUE(ask.Ran());
  }
  EXPECT_TRUE(form->cbFixPwd->isChecked());
  EXPECT_TRUE(form->btnCryptPassword->isEnabled());
  // Off and on again keeps the password and the key.
  tickEncrypt();
  // Without encryption the button has no use and is disabled, but the password stays, so the next
  // tick enables it without asking again.
  EXPECT_FALSE(form->btnCryptPassword->isEnabled());
  tickEncrypt();
  EXPECT_TRUE(form->btnCryptPassword->isEnabled());

  QTest::mouseClick(form->bbQuit, Qt::LeftButton);
  const QString buj = jobs + QStringLiteral("/tb-default-release.buj");
  EXPECT_EQ(readIni(buj, "Global", "Encrypt"), QStringLiteral("1"));
  EXPECT_EQ(readIni(buj, "Global", "FixPassword"), QStringLiteral("1"));
  EXPECT_NE(readIni(buj, "Global", "Password"), QString());
}

TEST_F(TbMainTest, ATaskWithAnEmptyFixedPasswordShowsNoneAndAsksForOne) {
  // What the window once saved: encryption with a fixed but empty password.
  const QString buj = jobs + QStringLiteral("/tb-default-release.buj");
  {
    // The file must be written before the window opens, because the window reads the task at its
    // start.
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(buj, true);
    ini.WriteString(QStringLiteral("Global"), QStringLiteral("Encrypt"), QStringLiteral("1"));
    ini.WriteString(QStringLiteral("Global"), QStringLiteral("FixPassword"), QStringLiteral("1"));
    ini.WriteString(QStringLiteral("Global"), QStringLiteral("Password"), QString());
    ini.UpdateFile();
  }
  SetHeadlessMessages(hmOff);
  openWindow(backup);
  form->pcBackup->setCurrentWidget(form->tsOptions);
  EXPECT_TRUE(form->gbEncrypt->Checked());
  // FixPassword=1 with an empty password counts as no fixed password, so the box starts unticked
  // and ticking it asks for one.
  EXPECT_FALSE(form->cbFixPwd->isChecked());
  EXPECT_FALSE(form->btnCryptPassword->isEnabled());
  TDialogDriver<TNewPwdDialog> ask([](TNewPwdDialog &d) { d.CancelBtn->click(); });
  QTest::mouseClick(form->cbFixPwd, Qt::LeftButton);
  EXPECT_TRUE(ask.Ran());
  QTest::mouseClick(form->bbQuit, Qt::LeftButton);
  // Cancelling leaves no password, and the task is saved with 0 in place of the 1 it held.
  EXPECT_EQ(readIni(buj, "Global", "FixPassword"), QStringLiteral("0"));
}

TEST_F(TbMainTest, TheLogButtonNamesTheLogFileItLookedFor) {
  openWindow(backup);
  // A folder without logs, so the button has nothing to open and must name the path. The shared
  // setting gets its old value back at the end of the test.
  bvtest::ScopedValue<QString> logDir(BvSettings.Directories.LogDir, bvtest::newTempDir(QStringLiteral("logs")));
  form->pcBackup->setCurrentWidget(form->tsSettings);
  // Before the first backup there is no task file: the log its backup will write.
  QTest::mouseClick(form->bbShowLog, Qt::LeftButton);
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("Log file not found: ") + BvSettings.Directories.LogDir +
                                    QStringLiteral("/tb-default-release.log")});
  // With the task written, the name it holds.
  form->Mk().Task.LogDir = bvtest::newTempDir(QStringLiteral("tasklogs")) + QLatin1Char('/');
  // The task file has to exist for its own log folder to count. Before it was written, the button
  // named the general one.
  ASSERT_TRUE(form->Mk().SaveBackupTask(form->Mk().BuTaskName, false));
  QTest::mouseClick(form->bbShowLog, Qt::LeftButton);
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("Log file not found: ") + form->Mk().Task.LogDir +
                                    QStringLiteral("tb-default-release.log")});
}

TEST_F(TbMainTest, TheScheduledTaskButtonNamesNoWindowsFacility) {
  openWindow(backup);
  form->bbWinTask->setFocus();
  // F11 shows the button's hint as a message, so the text can be checked without pressing the
  // button.
  QTest::keyClick(form->bbWinTask, Qt::Key_F11);
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("Create Scheduled Task")});
  for (QWidget *w : form->findChildren<QWidget *>())
    EXPECT_FALSE(w->toolTip().contains(QStringLiteral("Windows"))) << w->objectName().toStdString();
}

TEST_F(TbMainTest, TickingMailOpensTheMailSettingsAndCancelLeavesItOff) {
  SetHeadlessMessages(hmOff);
  openWindow(backup);
  form->pcBackup->setCurrentWidget(form->tsOptions);
  // The driver cancels the dialog that the tick opens. The tick must then be taken back, and the
  // task must keep sending no mail.
  TDialogDriver<BuMailDlg::TMailDialog> cancel([](BuMailDlg::TMailDialog &d) {
    EXPECT_TRUE(d.rbAlways->isChecked());
    d.CancelBtn->click();
  });
  QTest::mouseClick(form->cbMail, Qt::LeftButton);
  EXPECT_TRUE(cancel.Ran());
  EXPECT_FALSE(form->cbMail->isChecked());
  EXPECT_EQ(form->Mk().Task.MailMode, int(BuMailDlg::mmNone));
}

TEST_F(TbMainTest, TheSecondsShowOnlyForStatusWindowsThatCloseThemselves) {
  openWindow(backup);
  form->pcBackup->setCurrentWidget(form->tsStatus);
  // One entry for each row of the list: the seconds belong to rows 1 and 3.
  const bool visible[] = {false, true, false, true, false};
  form->cbxStatus->setFocus();
  // Home puts the list on row 0, which the first round checks as it is; each later round goes one
  // row down.
  QTest::keyClick(form->cbxStatus, Qt::Key_Home);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    if (i > 0) QTest::keyClick(form->cbxStatus, Qt::Key_Down);
    EXPECT_EQ(form->cbxStatus->currentIndex(), i);
    EXPECT_EQ(form->paWait->isVisible(), visible[i]);
  }
  // What a scheduled task of this profile would start with.
  form->cbxStatus->setCurrentIndex(spError);
  // Setting the index from code does not send activated, so it is sent by hand, as a user's choice
  // would do.
  Q_EMIT form->cbxStatus->activated(spError);
  form->reWait->SetValue(12);
  // The 12 seconds set above appear as "/wait:12", because this status window closes by itself.
  EXPECT_EQ(form->Mk().ScheduledArgumentText(), QStringLiteral("default-release /prompt:error /wait:12 /status:normal /hide /force"));
}

TEST_F(TbMainTest, EveryPageCanBeWorkedWithTheKeyboard) {
  openWindow(backup);
  for (int page = 0; page < form->pcBackup->count(); ++page) {
    form->pcBackup->setCurrentIndex(page);
    SCOPED_TRACE(form->pcBackup->tabText(page).toStdString());
    // Built anew for each page, since a change of page changes which controls the keyboard can
    // reach.
    const TFocusChain chain = FocusChain(form.get());
    EXPECT_TRUE(chain.Unnamed().isEmpty()) << chain.Describe().toStdString();
    EXPECT_TRUE(chain.DuplicateMnemonics().isEmpty()) << chain.Describe().toStdString();
    // The four main buttons have to be reachable from every page. The casts give the list one
    // common type.
    for (QWidget *w : {static_cast<QWidget *>(form->bbBackup), static_cast<QWidget *>(form->bbRestore),
                       static_cast<QWidget *>(form->bbMove), static_cast<QWidget *>(form->bbQuit)})
      EXPECT_TRUE(chain.Widgets().contains(w)) << w->objectName().toStdString();
  }

  TSelectProfileDialog dialog;
  TDialogDriver<TSelectProfileDialog> look([](TSelectProfileDialog &d) {
    const TFocusChain chain = FocusChain(&d);
    EXPECT_EQ(chain.PlainNames(), (QStringList{"Select Thunderbird profile:", "OK", "Cancel"}));
    d.CancelBtn->click();
  });
  QString profile;
  // A cancelled choice returns false. The driver is made before this call, because Execute blocks
  // until the dialog is closed.
  EXPECT_FALSE(dialog.Execute(QPoint(-1, -1), form->Mk().ProfileList, profile));
  EXPECT_TRUE(look.Ran());
}
