// The command lines that Mailkeep's window writes for it, built by the
// dialogs' own code across their settings, are taken by Mailkeep itself: an
// unattended run refuses what it does not know before anything runs, so a
// line it refused would make a shortcut or task that never backs up. A
// shortcut made in the window runs the built program as its launcher would;
// a profile whose name the command line takes for an option gets none.
#include "mailkeep/MailkeepRun.h"
#include "mailkeep/MailkeepSettings.h"
#include "mailkeep/ui/SelectProfileDlg.h"
#include "mailkeep/ui/TbMain.h"

#include "BorvaneStandIn.h"
#include "DialogDriver.h"
#include "LauncherCommand.h"
#include "MailkeepFixture.h"
#include "MockLogind.h"
#include "ProgramIdentity.h"
#include "SchedFixture.h"
#include "StringUtils.h"
#include "sched/TaskCommandLine.h"
#include "sched/TaskIdentity.h"
#include "sched/ui/DesktopIconDlg.h"
#include "sched/ui/ErrorActionDlg.h"
#include "suite/RunExit.h"
#include "suite/StatusPrompt.h"
#include "ui/controls/KxButtons.h"
#include "ui/forms/ShowMessageDlg.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using bvtest::BorvaneStandIn;

namespace {

// A profile name with a blank: quoted in the task's text, one argument.
const QString kProfile = QStringLiteral("Work Mail");
constexpr int kSeconds = 12;

// The window's status settings, which the options handed to the dialog and
// stored in the task come from.
void setStatus(TMailkeep &Mk, int StatusIndex, bool OnTop) {
  Mk.MailProfile = kProfile;
  Mk.StatusIndex = StatusIndex;
  Mk.WaitTime = kSeconds;
  Mk.StatusOnTop = OnTop;
}

TMailkeepCommandLine parse(const QStringList &Args) {
  TMailkeepCommandLine cmd;
  ParseMailkeepCommandLine(Args, cmd);
  return cmd;
}

// What Mailkeep reads from a line written with the window's status settings:
// the profile, "force", and the status window of the backup program.
void expectTaken(const TMailkeepCommandLine &Cmd, int Status, bool WithSeconds) {
  EXPECT_EQ(Cmd.Error, QString());
  EXPECT_TRUE(Cmd.Force);
  EXPECT_EQ(Cmd.ProfileName, kProfile);
  EXPECT_EQ(Cmd.StatusPrompt, Status);
  EXPECT_EQ(Cmd.WaitDelay, WithSeconds ? kSeconds : DefaultWaitDelay);
}

bool closesByItself(int Status) { return Status == spDelay || Status == spError; }

}  // namespace

// The desktop shortcut: every action after the backup, fixed or changeable,
// with and without error handling, over the status settings of both the
// window and the dialog. The launcher starts Mailkeep with the profile, then
// the dialog's options.
TEST(MailkeepLines, EveryShortcutTheDialogWritesIsTaken) {
  struct TExpectedAction {
    TDownMode Down;
    TSuspendMode Suspend;
    bool Lock;
  };
  const TExpectedAction actions[ShortcutActionCount] = {
      {dmNone, smNone, false},     {dmNone, smStandby, false},  {dmNone, smHibernate, false},
      {dmLogOff, smNone, false},   {dmRestart, smNone, false},  {dmShutdown, smNone, false},
      {dmShutdown, smNone, true},  {dmHybridShutdown, smNone, false},
  };
  int row = 0;
  for (int action = 0; action < ShortcutActionCount; ++action)
    for (const bool changeable : {true, false})
      for (const int errActions : {0, int(eaTaskNotFound | eaOtherErrors), ErrorActionMask}) {
        const int windowStatus = row % StatusPromptCount;
        const int dialogStatus = (row * 3) % ShortcutStatusCount;
        const bool onTop = row % 2 == 0;
        const bool noSplash = row % 3 != 0;
        ++row;
        SCOPED_TRACE(testing::Message() << "action " << action << ", changeable " << changeable << ", errors "
                                        << errActions << ", status " << windowStatus << "/" << dialogStatus);
        TMailkeep mk;
        setStatus(mk, windowStatus, onTop);
        // As the window opens the dialog on its profile's backup.
        QString shortcut = mk.ShortcutName(), description = mk.ShortcutDescription();
        QString options = mk.GetPromptOptions(false).join(u' ');
        TDialogDriver<TDesktopIconDialog> drive([&](TDesktopIconDialog &d) {
          TDesktopIconOptions o = d.CurrentOptions();
          o.Status = dialogStatus;
          o.NoSplash = noSplash;
          o.ActionChangeable = changeable;
          o.Action = action;
          o.ActErr = errActions;
          d.ShowOptions(o);
          QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        });
        ASSERT_TRUE(EditDesktopShortcut(QStringLiteral("Backup mail data"), QuoteIfNeeded(kProfile, QStringLiteral(" ")),
                                        shortcut, description, options));
        ASSERT_TRUE(drive.Ran());
        const QStringList args = QStringList{kProfile} + ShortcutOptionArguments(options);
        const TMailkeepCommandLine cmd = parse(args);
        expectTaken(cmd, StatusPromptListOrder[dialogStatus], closesByItself(windowStatus));
        EXPECT_EQ(cmd.LogOffMode, actions[action].Down) << options.toStdString();
        EXPECT_EQ(cmd.SuspendMode, actions[action].Suspend) << options.toStdString();
        EXPECT_EQ(cmd.LockScreen, actions[action].Lock) << options.toStdString();
        EXPECT_EQ(cmd.ErrActions, errActions) << options.toStdString();
      }
}

// The scheduled task: the wizard stores for Mailkeep the text the window
// gives it, the profile and the status options; the runner splits it.
TEST(MailkeepLines, EveryScheduledTaskIsTaken) {
  for (int status = 0; status < StatusPromptCount; ++status)
    for (const bool onTop : {false, true}) {
      SCOPED_TRACE(testing::Message() << "status " << status << ", on top " << onTop);
      TMailkeep mk;
      setStatus(mk, status, onTop);
      const QString stored = NewTaskArguments(paMailkeep, QString(), kProfile, mk.ScheduledArgumentText());
      expectTaken(parse(SplitTaskArguments(stored)), status, closesByItself(status));
    }
}

namespace {

QStringList Messages() {
  QStringList out;
  for (const TMessageRequest &m : TakeMessageLog()) out << m.Message;
  return out;
}

// Clicks a check box or radio button on its box, where a user would.
void ClickBox(QAbstractButton *Button) {
  const int h = Button->height() / 2;
  QTest::mouseClick(Button, Qt::LeftButton, Qt::NoModifier, QPoint(h, h));
}

// The window on a home of its own: Thunderbird's folder, documents, settings
// and the machine's registry naming the stand-in, where the built program
// started by a launcher finds them too.
class MailkeepWindowLines : public bvtest::SchedFixture {
 protected:
  void SetUp() override {
    bvtest::SchedFixture::SetUp();
    SetHeadlessMessages(hmOn);
    ClearMessageAnswers();
    TakeMessageLog();
    tb = mkfix::thunderbirdCopy();
    home = QFileInfo(tb).absolutePath();
    jobs = home + QStringLiteral("/Documents/Borvane");
    backup = bvtest::newTempDir(QStringLiteral("backup"));
    iniName = home + QStringLiteral("/.config/Borvane6/Mailkeep.ini");
    ASSERT_TRUE(QDir().mkpath(jobs));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(iniName).absolutePath()));
    bvtest::writeFile(home + QStringLiteral("/etc/xdg/borvane/registry.ini"),
                      ("[Software\\Borvane6]\nProgram=" + BorvaneStandIn::program() + "\n").toUtf8());
  }
  void TearDown() override {
    if (form) form->close();
    form.reset();
    ClearMessageAnswers();
    SetHeadlessMessages(hmAuto);
    bvtest::SchedFixture::TearDown();
  }

  void openWindow(const QString &profile) {
    auto mk = std::make_unique<TMailkeep>();
    mk->TbApp = tb + QLatin1Char('/');
    mk->ProfFound = mk->ProfileList.ReadUserProfiles(mk->TbApp);
    mk->BvPath = BorvaneStandIn::program();
    mk->UserPath = home + QStringLiteral("/Documents/");
    mk->JobDir = jobs + QLatin1Char('/');
    mk->IniName = iniName;
    mk->MailProfile = profile;
    mk->DestDir = mk->RealDir = backup;
    form = std::make_unique<TMainForm>(std::move(mk));
    QSignalSpy ready(form.get(), &TMainForm::Ready);
    form->show();
    ASSERT_TRUE(ready.wait(bvtest::kWaitGuardMs)) << Messages().join(QLatin1Char('\n')).toStdString();
  }

  // Starts the built Mailkeep as a launcher of this home would, without a
  // display, with the mock login manager as the system's.
  bvtest::RunResult runBuilt(const QStringList &args, bvtest::MockLogind &logind) {
    const QString runtime = bvtest::newTempDir(QStringLiteral("run"));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess p;
    QProcessEnvironment env = bvtest::scheduledRunEnvironment(home, home, runtime, logind.bus().address());
    env.insert(QStringLiteral("BORVANE_STANDIN_DIR"), standin.recordDir());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home);
    p.start(QStringLiteral(BV_BIN_DIR) + QStringLiteral("/Mailkeep"), args);
    bvtest::RunResult r;
    if (!p.waitForStarted(bvtest::kWaitGuardMs) || !p.waitForFinished(120000)) {
      p.kill();
      p.waitForFinished();
      ADD_FAILURE() << "Mailkeep did not run to its end";
      return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = p.readAllStandardError();
    return r;
  }

  BorvaneStandIn standin;
  std::unique_ptr<TMainForm> form;
  QString tb, home, jobs, backup, iniName;
};

}  // namespace

// The shortcut of the issue: shut down afterwards, the action fixed, and not
// after the task was not found. Made in the window as a user makes it, then
// started as its launcher starts it: the built program takes every option,
// and shuts down after a failed backup only when the failure is of another
// kind.
TEST_F(MailkeepWindowLines, AShortcutWithErrorHandlingRunsAndKeepsTheComputerOnAfterThatError) {
  openWindow(QStringLiteral("default-release"));
  TDialogDriver<TDesktopIconDialog> dialog([](TDesktopIconDialog &d) {
    ClickBox(d.rbShutdown);
    ClickBox(d.cbAction);
    TDialogDriver<TErrorActionDialog> errors([](TErrorActionDialog &e) {
      ClickBox(e.cbErr1);
      QTest::mouseClick(e.OKBtn, Qt::LeftButton);
    });
    QTest::mouseClick(d.bbErrorAction, Qt::LeftButton);
    EXPECT_TRUE(errors.Ran());
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  QTest::mouseClick(form->bbBackupShortcut, Qt::LeftButton);
  ASSERT_TRUE(dialog.Ran());
  EXPECT_TRUE(Messages().isEmpty());
  ASSERT_TRUE(form->WriteSettings());
  const QStringList argv = bvtest::LauncherCommand(DesktopShortcutFile(QStringLiteral("Backup tb-default-release")));
  EXPECT_EQ(argv, (QStringList{PrgFileName, "default-release", "/prompt:delay", "/hide", "/noaction", "/end:shutdown",
                               "/erractions:1", "/wait:5", "/status:normal", "/force"}));
  ASSERT_FALSE(argv.isEmpty());

  bvtest::MockLogind logind;
  ASSERT_TRUE(logind.isRunning()) << logind.error().toStdString();
  const struct {
    int backupResult;
    int exitCode;
    QStringList machine;
  } cases[] = {
      {1, reFailed, {}},
      {4, reFailed, {QStringLiteral("PowerOff")}},
      {0, reDone, {QStringLiteral("PowerOff")}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.backupResult);
    standin.setExitCode(c.backupResult);
    standin.clearCalls();
    logind.bus().clearCalls(QStringLiteral("org.freedesktop.login1"), bvtest::MockLogind::managerPath());
    const bvtest::RunResult r = runBuilt(argv.mid(1), logind);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.constData();
    EXPECT_EQ(standin.calls().size(), 1) << r.err.constData();
    EXPECT_EQ(logind.machineActions(), c.machine);
    EXPECT_EQ(r.err.contains("The action after the backup was not carried out because of the error."),
              c.machine.isEmpty())
        << r.err.constData();
  }
}

// Thunderbird names its profiles, so Mailkeep cannot refuse the name; a
// profile named as an option is marked where the window shows it, and
// neither a shortcut nor a scheduled task is made for it.
TEST_F(MailkeepWindowLines, AProfileNamedAsAnOptionIsMarkedAndGetsNoShortcutOrTask) {
  QString profiles = QString::fromUtf8(bvtest::readFile(tb + QStringLiteral("/profiles.ini")));
  profiles.replace(QStringLiteral("Name=default\n"), QStringLiteral("Name=-x\n"));
  bvtest::writeFile(tb + QStringLiteral("/profiles.ini"), profiles.toUtf8());
  openWindow(QStringLiteral("-x"));
  const QString mark = QStringLiteral("-x  (no shortcuts or tasks)");
  const QString refusal = QStringLiteral(
      "The name \"-x\" begins with \"-\": a command line takes it for an option, so no shortcut or scheduled task "
      "can name it.");
  EXPECT_EQ(form->leProfile->text(), mark);
  EXPECT_EQ(form->leProfile->toolTip(), refusal);

  TDialogDriver<TDesktopIconDialog> dialog([](TDesktopIconDialog &d) { d.reject(); });
  QTest::mouseClick(form->bbBackupShortcut, Qt::LeftButton);
  QTest::mouseClick(form->bbWinTask, Qt::LeftButton);
  EXPECT_FALSE(dialog.Ran());
  EXPECT_EQ(Messages(), (QStringList{refusal, refusal}));
  EXPECT_FALSE(QFileInfo::exists(DesktopShortcutFile(QStringLiteral("Backup tb--x"))));
  EXPECT_EQ(QDir(jobs).entryList(QDir::Files), QStringList());

  // The chooser marks it too; the other profiles are offered as they are.
  QStringList offered;
  TDialogDriver<TSelectProfileDialog> choose([&](TSelectProfileDialog &d) {
    for (int i = 0; i < d.lbProfiles->count(); ++i) offered << d.lbProfiles->item(i)->text();
    d.reject();
  });
  QTest::mouseClick(form->bbProfile, Qt::LeftButton);
  ASSERT_TRUE(choose.Ran());
  EXPECT_EQ(offered, (QStringList{QStringLiteral("Default user"), mark}));
}
