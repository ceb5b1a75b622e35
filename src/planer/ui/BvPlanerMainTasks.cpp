// The main window's scheduled tasks and desktop shortcuts: which schedules
// have a task, the wizard that makes or edits one, and the launcher on the
// desktop that runs a schedule's next step.
#include "BvPlanerMain.h"

#include "GnuGetText.h"
#include "PathUtils.h"
#include "ProgramIdentity.h"
#include "StringUtils.h"
#include "planer/PlanerReports.h"
#include "planer/PlanerShortcut.h"
#include "platform/WinShell.h"
#include "sched/TaskIdentity.h"
#include "sched/WinTask.h"
#include "ui/forms/ShowMessageDlg.h"

#include <QFileInfo>
#include <QVector>

namespace {

// The characters a task name cannot hold, as the message lists them.
const QString InvalidNameCharsText = QStringLiteral("* ? < > : \" / \\ |");

}  // namespace

void THauptForm::ReadActiveTasks() {
  QStringList names;
  if (TaskScheduler && TaskScheduler->Refresh() == 0 && TaskScheduler->TaskFolder()) {
    QVector<int> positions;
    GetActiveTasks(*TaskScheduler->TaskFolder(), QFileInfo(PrgFileName).fileName(), names, positions);
  }
  FProgram.SetActiveTasks(names);
}

void THauptForm::CreateTaskClicked() {
  const int row = SelectedRow();
  if (row < 0 || !TaskScheduler) return;
  const QString name = FProgram.Schedules().at(row).SName;
  if (!IsValidFileName(name)) {
    ErrorDialog(WholeMessage(SafeFormat(BvTr("\"%s\" contains invalid characters (%s)!"), name, InvalidNameCharsText)));
    return;
  }
}

void THauptForm::EditTaskScheduleClicked() {
  if (!TaskScheduler) return;
}

void THauptForm::ShortcutClicked() {
  const int row = SelectedRow();
  if (row < 0) return;
}
