// The main window's tools: the two log views, the mail settings, starting a
// group, desktop shortcuts and scheduled tasks, other programs under the
// group's account, and the program information.
#include "StarterMain.h"

#include "AppDlg.h"
#include "ErrorCodes.h"
#include "GnuGetText.h"
#include "MailDlg.h"
#include "PathUtils.h"
#include "ProgramIdentity.h"
#include "ShortcutDlg.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "platform/WinShell.h"
#include "sched/TaskCommandLine.h"
#include "sched/WinTask.h"
#include "sched/ui/TaskSchedDlg.h"
#include "starter/TaskLogName.h"
#include "suite/BvUtils.h"
#include "ui/controls/KxButtons.h"
#include "ui/forms/BvDialog.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/forms/WinUtils.h"
#include "ui/viewer/ShowTextDlg.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>

namespace {

// The viewer's buttons for logs: all but the delete button.
constexpr TShowDlgButtons LogViewerButtons = AllShowDlgButtons & ~ShowBtn(sbErase);
// The section texts are what the viewer's previous and next section buttons look for, one for each
// kind of log; ErrorMark serves both. They must agree with what is written into the logs.
const QString TaskLogSection = QStringLiteral("Borvane -");
const QString RunLogSection = QStringLiteral("BvStarter");
const QString ErrorMark = QStringLiteral("  *** ");

}  // namespace

// ---------------------------------------------------------------------------
// Logs

void TMainForm::bbShowPbLogClick() {
  StoreGroup();
  const TTaskProperties *g = CurrentGroup();
  // Without a selection row -1 becomes 0, so the log of the first task is shown. A group without
  // tasks gives an empty task name.
  const int row = qMax(lbTasks->currentRow(), 0);
  const QString task = g && row < g->Tasks.size() ? g->Tasks.at(row).FileName : QString();
  // The folder comes from the edit field, so a folder just typed is used at once.
  QString name = GetTaskLogName(task, FRun.BvPath, edLogDir->text().trimmed());
  if (name.isEmpty()) {
    InfoDialogAt(GetControlBottomLeft(bbShowPbLog), BvTr("Log not available"));
    return;
  }
  const QString filter = SafeFormat(BvTr("Log files|*.%s|all|*.*"), QStringLiteral("log"));
  // The name is only the expected one. If there is no such file, the user picks one, starting in
  // its folder or, when that is missing too, in the program folder; cancelling ends here.
  if (!QFileInfo(name).isFile()) {
    const QString folder = QFileInfo(name).absolutePath();
    name = ChooseLogFile(QFileInfo(folder).isDir() ? folder : FRun.AppPath, BvTr("Select log file"), filter);
    if (name.isEmpty()) return;
  }
  TShowTextDialog viewer(this);
  viewer.Execute(FRun.ProgVersName, name, BvTr("Previous section"), BvTr("Next section"), TaskLogSection,
                 BvTr("Previous error"), BvTr("Next error"), ErrorMark, filter, CenterOnMainForm, 0, stModal,
                 LogViewerButtons, PrtSettings, 0);
}

void TMainForm::bbShowLogClick() {
  // The program's own log has one fixed name, so a missing file is reported and no other is
  // offered.
  if (!QFileInfo(FRun.LogName).isFile()) {
    ErrorDialogAt(GetControlTopLeft(paSettings), BvTr("Log file not found: ") + FRun.LogName);
    return;
  }
  TShowTextDialog viewer(this);
  viewer.Execute(windowTitle(), FRun.LogName, BvTr("Previous section"), BvTr("Next section"), RunLogSection,
                 BvTr("Previous error"), BvTr("Next error"), ErrorMark,
                 SafeFormat(BvTr("Log files|*.%s|all|*.*"), QStringLiteral("log")), CenterOnMainForm, 0, stModal,
                 LogViewerButtons, PrtSettings, 0);
}

// ---------------------------------------------------------------------------
// Mail

void TMainForm::cbMailClick() {
  // This is a reference into the settings, so the changes below take effect there directly.
  MailDlg::TMailData &mail = FRun.Settings.MailData;
  // Switching off only clears Enabled and keeps the other mail settings. Since Enabled is then
  // false, the next switching on opens the dialog again.
  if (!cbMail->isChecked() || mail.Enabled) {
    mail.Enabled = cbMail->isChecked();
    return;
  }
  // Switched on for the first time: the settings are needed.
  mail.Enabled = true;
  // The dialog starts with mail enabled but may give it back disabled, so the box follows the
  // result. setChecked does not send clicked, so this handler is not called again.
  if (MailDialog->Execute(BvTr("Send ma&il on errors"), false, mail))
    cbMail->setChecked(mail.Enabled);
  else {
    mail.Enabled = false;
    cbMail->setChecked(false);
  }
}

void TMainForm::MailBtnClick() {
  MailDlg::TMailData &mail = FRun.Settings.MailData;
  // Cancelling leaves the box as it was.
  if (MailDialog->Execute(BvTr("Send ma&il on errors"), false, mail)) cbMail->setChecked(mail.Enabled);
}

// ---------------------------------------------------------------------------
// Starting a group

void TMainForm::bbStartClick() {
  // The order matters: the run works on the stored group, and the settings file is written before
  // it starts. A write error is shown by SaveToIni but does not stop the run.
  StoreGroup();
  SaveToIni();
  // The run processes events while it waits: the window stays alive, but
  // starts no second run meanwhile.
  bbStart->setEnabled(false);
  FRun.RunGroup(FRun.TaskIndex, true);
  bbStart->setEnabled(true);
}

// ---------------------------------------------------------------------------
// Shortcuts and scheduled tasks

QStringList TMainForm::StartingCommandLine() const {
  QStringList cmd;
  // The ini option is passed on only when this program got one, so that a shortcut or task uses
  // the same settings; the log option is always there.
  if (!FRun.AIniPath.isEmpty()) cmd << BuildOptionValue(QStringLiteral("ini"), FRun.AIniPath);
  cmd << BuildOptionInt(QStringLiteral("logmode"), 1);
  return cmd;
}

QString TMainForm::DesktopLinkName(const QString &Name) {
  // The name "Daily" gives Daily.lnk in the desktop folder.
  return AddTrailingDelimiter(GetDesktopFolder()) + Name + QStringLiteral(".lnk");
}

bool TMainForm::ExecuteShortcutDialog(const QString &Title, const QString &Caption, bool ShowLock, QString &Name,
                                      QStringList &CmdLine, const QString &Prompt) {
  QStringList groups;
  // The names are offered in group order. Name and CmdLine are both input and result of the
  // dialog.
  for (int i = 0; i < FRun.Settings.Groups.Count(); ++i) groups << FRun.Settings.Groups.At(i)->Desc;
  return ShortcutDialog->Execute(Title, Caption, ShowLock, groups, Name, CmdLine, Prompt);
}

void TMainForm::WireTaskWizard() {
  TaskWizard = new TTaskScheduleDialog(this);
  // The wizard exists even when the connection failed, but is then not given the scheduler.
  // TaskSchedStatus must therefore be set before this method is called.
  if (TaskSchedStatus >= 0) TaskWizard->InitTaskScheduler(TaskScheduler.get());
  // The first argument tells the two uses apart: -1 here for a new task, 0 below for the choice
  // among existing ones.
  NewTaskWizard = [this](const QString &Name, const QStringList &CmdLine) {
    return TaskWizard->Execute(-1, paStarter, FRun.JobDir, Name, JoinTaskArguments(CmdLine), false);
  };
  EditTaskWizard = [this] {
    QStringList groups;
    // The group names travel through the wizard as one text with commas; the editor below splits
    // it into a list again.
    for (int i = 0; i < FRun.Settings.Groups.Count(); ++i) groups << FRun.Settings.Groups.At(i)->Desc;
    return TaskWizard->Execute(0, paStarter, FRun.JobDir, QString(), groups.join(QLatin1Char(',')), false);
  };
  // A task chosen in the wizard's list is edited in BvStarter's own dialog.
  TTaskScheduleDialog::SetStarterCommandLineEditor([this](const QString &Title, const QString &Caption, QString &Name,
                                                          QString &CmdLine, const QString &ConfigList,
                                                          const QString &Prompt) {
    // The wizard keeps the command line as one text, the dialog edits a list of arguments. CmdLine
    // is written back only on success, so cancelling leaves it unchanged.
    QStringList args = SplitTaskArguments(CmdLine);
    if (!ShortcutDialog->Execute(Title, Caption, false, ConfigList.split(QLatin1Char(','), Qt::SkipEmptyParts), Name,
                                 args, Prompt))
      return false;
    CmdLine = JoinTaskArguments(args);
    return true;
  });
}

void TMainForm::RunNewTaskWizard(const QString &Name, const QStringList &CmdLine) {
  if (!NewTaskWizard) return;
  // Only mrRetry repeats the wizard, with the same name and command line, so nothing has to be
  // entered in the first dialog again. Any other result ends the loop.
  while (NewTaskWizard(Name, CmdLine) == mrRetry) {
  }
}

// Without a wizard the result is mrCancel and not mrNo, so the caller does not offer to create a
// task.
int TMainForm::RunEditTaskWizard() { return EditTaskWizard ? EditTaskWizard() : int(mrCancel); }

void TMainForm::bbNewWinTaskClick() {
  // The status is checked before anything is asked or stored, so the user fills in no dialog for a
  // scheduler that cannot be reached.
  if (!TaskScheduler || TaskSchedStatus < 0) {
    ErrorDialog(GetTaskSchedulerErrorText(TaskSchedStatus));
    return;
  }
  StoreGroup();
  QString name;
  QStringList cmd = StartingCommandLine();
  // Creating a task takes two steps: name and command line here, then the wizard. Cancelling the
  // first one leaves no task behind.
  if (!ExecuteShortcutDialog(BvTr("Create Scheduled Task"), BvTr("Name of task:"), false, name, cmd,
                             BvTr("Next")))
    return;
  RunNewTaskWizard(name, cmd);
}

void TMainForm::bbEditWinTaskClick() {
  if (!TaskScheduler || TaskSchedStatus < 0) {
    ErrorDialog(GetTaskSchedulerErrorText(TaskSchedStatus));
    return;
  }
  StoreGroup();
  // Only mrNo, no task of this program found, leads on to the question; after an edit or a cancel
  // there is nothing more to do.
  if (RunEditTaskWizard() != mrNo) return;
  if (ConfirmDialog(SafeFormat(BvTr("No scheduled tasks using %s found!\r\nCreate new task?"), PrgName)))
    bbNewWinTaskClick();
}

void TMainForm::bbDesktopClick() {
  StoreGroup();
  QString name;
  QStringList cmd = StartingCommandLine();
  if (!ExecuteShortcutDialog(BvTr("Create Desktop shortcut"), BvTr("Name of shortcut:"), true, name, cmd, QString()))
    return;
  const QString link = DesktopLinkName(name);
  // The file looked for is the one ShortcutFileName gives for the link, which need not be the link
  // name itself. The question comes before anything is written, so a refusal keeps the old
  // shortcut.
  if (QFileInfo::exists(ShortcutFileName(link)) &&
      !ConfirmDialog(SafeFormat(BvTr("Replace existing desktop shortcut \"%s\"?"), name)))
    return;
  // The desktop folder may not exist yet; mkpath does nothing if it does.
  QDir().mkpath(GetDesktopFolder());
  const int r = CreateShortcut(link, PrgFileName, cmd, RemoveTrailingDelimiter(PrgPath), name, false);
  // A negative result is an error code and is turned into text for the message. The desktop is
  // refreshed only after success.
  if (r < 0) {
    ErrorDialog(BvTr("Error creating desktop shortcut!") + QStringLiteral("\r\n") + SystemErrorMessage(r));
    return;
  }
  RefreshDesktop();
}

// ---------------------------------------------------------------------------
// Other programs, information

void TMainForm::bbStartAppClick() {
  const TTaskProperties *g = CurrentGroup();
  // User and password are copies: what is changed in the dialog is used for this start and does
  // not alter the group. They come from the group as last stored, since StoreGroup is not called
  // here.
  QString user = g ? g->User : QString();
  QString pwd = g ? g->Pwd : QString();
  QString app;
  if (!AppDialog->Execute(user, pwd, app)) return;
  // The result is an error text; an empty one means there is nothing to report.
  const QString error = FRun.StartApplication(user, pwd, app);
  if (!error.isEmpty()) ErrorDialogAt(GetControlTopLeft(bbStartApp), error);
}

void TMainForm::bbInfoClick() {
  InfoDialogAt(GetControlTopLeft(paSettings),
               FRun.ProgVersName + QLatin1Char('|') + GetAboutText(FRun.BvPath, Caption(), 3));
}
