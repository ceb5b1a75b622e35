// The main window's scheduled tasks and desktop shortcuts: which schedules
// have a task, the wizard that makes or edits one, the tasks that follow a
// renamed schedule, and the launcher on the desktop that runs a schedule's
// next step.
#include "BvPlanerMain.h"

#include "ErrorCodes.h"
#include "GnuGetText.h"
#include "PathUtils.h"
#include "ProgramIdentity.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "planer/ui/PlanerReports.h"
#include "planer/PlanerShortcut.h"
#include "planer/ScheduleTasks.h"
#include "platform/WinShell.h"
#include "sched/TaskIdentity.h"
#include "sched/WinTask.h"
#include "sched/ui/DesktopIconDlg.h"
#include "sched/ui/TaskSchedDlg.h"
#include "suite/BvUtils.h"
#include "suite/UnattendedOptions.h"
#include "ui/forms/ShowMessageDlg.h"

#include <QFileInfo>
#include <QLineEdit>

namespace {

// The characters a task name cannot hold, as the message lists them.
const QString InvalidNameCharsText = QStringLiteral("* ? < > : \" / \\ |");

// The wizard's answer that asks for the same task again (the account was refused).
bool AskAgain(int Result) { return Result == mrRetry; }

}  // namespace

void THauptForm::ReadActiveTasks() {
  QStringList names;
  if (Wizard->IsAvailable() && TaskScheduler->Refresh() == 0)
    Wizard->GetActiveTasks(TTaskScheduleDialog::ProgramFilter(), names);
  FProgram.SetActiveTasks(names);
}

void THauptForm::RefreshActiveTasks() {
  const int row = SelectedRow();
  ReadActiveTasks();
  FillList(row);
}

void THauptForm::RenameTasksOf(const QString &OldName, const QString &NewName) {
  if (!Wizard->IsAvailable() || TaskScheduler->Refresh() != 0 || !TaskScheduler->TaskFolder()) return;
  int changed = 0;
  QString error;
  const bool ok = RenameScheduleTasks(*TaskScheduler->TaskFolder(), TTaskScheduleDialog::ProgramFilter(), OldName,
                                      NewName, changed, error);
  // The tasks start the new name from now on: the settings file must know it
  // already, not only once the window closes.
  if (changed > 0) WriteSettings();
  if (!ok)
    ErrorDialog(WholeMessage(SafeFormat(BvTr("The scheduled task of \"%s\" could not be changed to run \"%s\":"),
                                        OldName, NewName) +
                             QStringLiteral("\r\n") + error));
  RefreshActiveTasks();
}

bool THauptForm::RefuseOptionLikeName(const QString &Name) {
  // A name kept from before the names were checked.
  const QString error = OptionLikeNameError(Name);
  if (error.isEmpty()) return false;
  ErrorDialog(WholeMessage(error));
  return true;
}

void THauptForm::CreateTaskClicked() {
  const int row = SelectedRow();
  if (row < 0 || !Wizard->IsAvailable()) return;
  const QString name = FProgram.Schedules().at(row).SName;
  if (RefuseOptionLikeName(name)) return;
  if (!IsValidFileName(name)) {
    ErrorDialog(WholeMessage(SafeFormat(BvTr("\"%s\" contains invalid characters (%s)!"), name, InvalidNameCharsText)));
    return;
  }
  Wizard->Execute(-1, paSchedule, FProgram.JobDir, name, FProgram.DefOptionsText(), false);
  // A task made, or the list changed in the wizard: the marks follow.
  RefreshActiveTasks();
}

void THauptForm::EditTaskScheduleClicked() {
  if (!Wizard->IsAvailable()) return;
  const int row = SelectedRow();
  const QString name = row >= 0 ? FProgram.Schedules().at(row).SName : edName->text().trimmed();
  while (AskAgain(Wizard->Execute(0, paSchedule, FProgram.JobDir, name, FProgram.DefOptionsText(), false))) {
  }
  RefreshActiveTasks();
}

void THauptForm::ShortcutClicked() {
  const int row = SelectedRow();
  if (row < 0) return;
  const QString schedule = FProgram.Schedules().at(row).SName;
  if (schedule.isEmpty() || RefuseOptionLikeName(schedule)) return;
  QString shortcut = ScheduleShortcutName(schedule);
  QString description = shortcut;
  QString options = FProgram.DefOptionsText();
  int runAs = 0, autoTask = -1;
  if (!ShowDesktopIconDialog(BvTr("Create desktop shortcut for alternating backup"),
                             QuoteIfNeeded(schedule, QStringLiteral(" ")), QString(), shortcut, description, options,
                             runAs, autoTask))
    return;
  if (QFileInfo::exists(DesktopShortcutFile(shortcut)) &&
      !ConfirmDialog(WholeMessage(SafeFormat(BvTr("Replace existing desktop shortcut: %s?"), shortcut))))
    return;
  const int rc = CreateDesktopShortcut(shortcut, PrgFileName, {schedule}, options,
                                       {BuildOption(QStringLiteral("interactive"))}, FProgram.JobDir, description,
                                       runAs == 1);
  if (rc < 0) {
    ErrorDialog(WholeMessage(BvTr("Error creating desktop shortcut!") + QStringLiteral("\r\n") + SystemErrorMessage(rc)));
    return;
  }
  RefreshDesktop();
}
