// The main window's list of monitored directories: showing the tasks, adding,
// removing and editing them.
#include "DirectMain.h"

#include "suite/BvUtils.h"
#include "GnuGetText.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/NumUpDown.h"
#include "ui/controls/RangeEdit.h"
#include "ShowFilter.h"
#include "ui/forms/ShowMessageDlg.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "ui/look/SvgIconList.h"
#include "WatchdogIcons.h"
#include "platform/WinExecute.h"
#include "ui/forms/WinUtils.h"
#include "ErrorCodes.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QSignalBlocker>

namespace {

// The same empty square for every task without a state icon, so that all
// texts start at the same place.
QIcon BlankIcon(int Size) {
  // A new QPixmap holds undefined pixels, so the fill is what makes the square transparent.
  QPixmap p(Size, Size);
  p.fill(Qt::transparent);
  return QIcon(p);
}

}  // namespace

// The row in the list is the index of the task in the run, an agreement that RefreshDirList keeps
// up. The result is null without a current row and for a row beyond the tasks, so callers have to
// test it.
TMonTask *TfrmBvWatchdog::SelectedTask() const {
  const int row = lbDirs->currentRow();
  return row >= 0 && row < FRun->TaskCount() ? FRun->Task(row) : nullptr;
}

QIcon TfrmBvWatchdog::TaskIcon(const TMonTask &Task) const {
  switch (Task.GetRunStatus()) {
    case rsWatch:
      return imlTasks->Icon(Task.FailedFiles > 0 ? tiFailed : tiWatch);
    case rsBackup:
      return imlTasks->Icon(tiBackup);
    default:
      break;
  }
  if (Task.MonStatus == mtInvalid && !FRun->Monitoring()) return imlTasks->Icon(tiInvalid);
  return BlankIcon(imlTasks->Width());
}

// Existing items are reused and brought up to date, so the selection survives the refresh on a
// tick. Surplus rows go at the end: after the second of three tasks is removed, the third item is
// deleted and the second takes over the text of the task that moved up.
void TfrmBvWatchdog::RefreshDirList() {
  FRefreshing = true;
  const QSignalBlocker block(lbDirs);
  while (lbDirs->count() > FRun->TaskCount()) delete lbDirs->takeItem(lbDirs->count() - 1);
  while (lbDirs->count() < FRun->TaskCount()) {
    auto *item = new QListWidgetItem(lbDirs);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  }
  for (int i = 0; i < FRun->TaskCount(); ++i) {
    const TMonTask &task = *FRun->Task(i);
    QListWidgetItem *item = lbDirs->item(i);
    item->setText(FRun->ListText(i));
    item->setCheckState(task.MonStatus == mtEnabled ? Qt::Checked : Qt::Unchecked);
    item->setIcon(TaskIcon(task));
    QString tip = task.MonStatus == mtInvalid ? task.InvalidReason : task.BuTask;
    if (task.FailedFiles > 0 && task.GetRunStatus() == rsWatch)
      tip += QStringLiteral("\n") + FormatCount(QString(),
                                               BvTr("1 file could not be copied; it is tried again at every backup"),
                                               BvTr("%u files could not be copied; they are tried again at every backup"),
                                               task.FailedFiles, true);
    item->setToolTip(tip);
  }
  FRefreshing = false;
  UpdateStartState();
}

bool TfrmBvWatchdog::AnyTaskToMonitor() const {
  for (int i = 0; i < FRun->TaskCount(); ++i) {
    const TMonTask &task = *FRun->Task(i);
    // A task that is away for now counts with the tick it had.
    if (task.MonStatus == mtEnabled || (task.Unavailable && task.EnabledWhenAvailable)) return true;
  }
  return false;
}

void TfrmBvWatchdog::UpdateStartState() {
  // While monitoring, Start asks for an immediate backup (the run's tick
  // decides); otherwise it is there only when something can be monitored.
  if (FRun->Monitoring()) return;
  // FEditing keeps Start off while the editor is open, also when a refresh comes in between.
  const bool any = !FEditing && AnyTaskToMonitor();
  bbStart->setEnabled(any);
  pmiStartStop->setEnabled(any);
}

void TfrmBvWatchdog::ShowTask(TMonTask *Task) {
  if (!Task) {
    ClearTaskView();
    return;
  }
  edTask->setText(Task->BuTask);
  bbEdit->setEnabled(Task->GetRunStatus() == rsOff);
  bbFilter->setEnabled(true);
  bbRemove->setEnabled(!FRun->Monitoring());
  paBakCount->setEnabled(true);
  edBuDest->setText(Task->DestDir);
  laBuMethod->setText(BvTr("Method:") + QLatin1Char(' ') + MethodText(Task->DestMode));
  // 0 is no compression and 2 is zip; any other value, 1 for example, is shown as gz.
  if (Task->Compress == 0)
    laCompress->setText(BvTr("No compression"));
  else
    laCompress->setText(BvTr("Compress files") + QLatin1Char(' ') +
                        (Task->Compress == 2 ? BvTr("as zip") : BvTr("as gz")));
  // Without the block SetValue could call BakCountChanged, which writes into the selected task,
  // and that need not be the Task shown here.
  const QSignalBlocker block(edBakCount);
  edBakCount->SetValue(Task->RetainBak);
}

// The interval controls are left as they are: they belong to the program,
// not to a task.
void TfrmBvWatchdog::ClearTaskView() {
  // Without a task there is nothing to edit, show or remove.
  bbEdit->setEnabled(false);
  bbFilter->setEnabled(false);
  bbRemove->setEnabled(false);
  paBakCount->setEnabled(false);
  edTask->clear();
  edBuDest->clear();
  laBuMethod->clear();
  laCompress->clear();
  // Unblocked, the 0 would be stored as the RetainBak of a task that is still selected.
  const QSignalBlocker block(edBakCount);
  edBakCount->SetValue(0);
}

void TfrmBvWatchdog::SelectionChanged() { ShowTask(SelectedTask()); }

void TfrmBvWatchdog::BakCountChanged() {
  if (TMonTask *task = SelectedTask()) task->RetainBak = int(edBakCount->Value());
}

void TfrmBvWatchdog::TaskTickChanged(QListWidgetItem *Item) {
  if (FRefreshing) return;
  const int row = lbDirs->row(Item);
  if (row < 0 || row >= FRun->TaskCount()) return;
  TMonTask &task = *FRun->Task(row);
  if (FRun->Monitoring()) {
    // The watched set is fixed while monitoring runs.
    RefreshDirList();
    return;
  }
  if (Item->checkState() == Qt::Checked) {
    // The tick also lifts an invalid or unavailable state, without checking the directory here.
    // AnyTaskToMonitor then counts the task, so the refresh below makes Start available.
    task.MonStatus = mtEnabled;
    task.InvalidReason.clear();
    task.Unavailable = false;
    task.EnabledWhenAvailable = true;
  } else {
    task.MonStatus = mtDisabled;
    // Left at true, this would make AnyTaskToMonitor still count a task that is unavailable at the
    // moment. The collected files and the error count go as well, so a later tick begins afresh.
    task.EnabledWhenAvailable = false;
    task.ErrCount = 0;
    task.FileList.Clear();
  }
  RefreshDirList();
}

void TfrmBvWatchdog::CheckAllTasks() {
  const TMonLogProc log = [this](const QString &Text) { AddLog(Text); };
  for (int i = 0; i < FRun->TaskCount(); ++i) CheckMonTask(*FRun->Task(i), Defaults(), log);
  RefreshDirList();
}

void TfrmBvWatchdog::AddDirectory() {
  if (FRun->Monitoring()) return;
  const QString current = edTask->text();
  const QString start = current.isEmpty() ? JobDir : QFileInfo(current).absolutePath();
  const QString file = ChooseFile(start, BvTr("Select a backup task with the settings to be used"),
                                  SafeFormat(BvTr("Backup tasks|*.%s|all|*.*"), BvBackupTaskExt));
  if (file.isEmpty()) return;

  TTaskSources sources;
  QStringList missing;
  const int check = CheckTaskFile(file, &sources, &missing);
  if (check != ctUsable) {
    ErrorDialog(TaskCheckText(check, file, missing));
    return;
  }
  QString dir;
  // A single source is taken without asking. Otherwise dirs is filled in the order of sources, and
  // the dialog's result is an index into it; a result outside the range ends the method with
  // nothing added.
  if (sources.size() == 1) {
    dir = sources.first().Dir;
  } else {
    QStringList dirs;
    for (const TTaskSource &s : sources) dirs << s.Dir;
    const int chosen = ChooseListItem(
        GetControlTopLeft(bbAdd), BvTr("Select directory to be monitored"),
        SafeFormat(BvTr("Source directories found in the backup task \"%s\""), QFileInfo(file).fileName()), dirs);
    if (chosen < 0 || chosen >= dirs.size()) return;
    dir = dirs.at(chosen);
  }

  auto task = std::make_unique<TMonTask>(file, dir);
  // The new task still belongs to the local pointer, so a failed read drops it and the list stays
  // unchanged. Messages of the read go to the log, not into a box.
  if (ReadTaskSettings(*task, Defaults(), [this](const QString &Text) { AddLog(Text); }) != rtOk) return;
  // This comes after the settings were read, so it overrides a count the read may have set: a new
  // entry starts with no older versions kept.
  task->RetainBak = 0;
  TMonTask *added = FRun->AddTask(std::move(task));
  // The refresh creates the row that is made current next. After the move the local task is empty,
  // so added is used from here on.
  RefreshDirList();
  lbDirs->setCurrentRow(lbDirs->count() - 1);
  ShowTask(added);
}

void TfrmBvWatchdog::RemoveDirectory() {
  if (FRun->Monitoring() || lbDirs->count() == 0) return;
  // Without a current row (-1) the first entry is taken, so the question refers to row 0.
  const int row = std::max(0, lbDirs->currentRow());
  if (!ConfirmDialogAt(GetControlTopLeft(bbRemove), BvTr("Remove selected directory from list?"))) return;
  FRun->TakeTask(row);
  RefreshDirList();
  if (lbDirs->count() == 0) {
    ClearTaskView();
    return;
  }
  // Removing the last of three rows leaves two, and min(2, 1) selects row 1.
  lbDirs->setCurrentRow(std::min(row, lbDirs->count() - 1));
  // Needed for a removal further up: the current row keeps its number, so the list reports no new
  // selection, although another task now stands there.
  ShowTask(SelectedTask());
}

void TfrmBvWatchdog::ShowFilterSettings() {
  if (TMonTask *task = SelectedTask()) ShowFilterDialog(task->MonFilter);
}

void TfrmBvWatchdog::ShowEditResult(int Result) {
  // The editor's own exit code comes marked; it is a result of the main
  // program, not an error number of the system.
  if (IsProgramExitCode(Result))
    ErrorDialog(SafeFormat(BvTr("Error reported by Borvane: %s"), BackupResultText(ProgramExitCode(Result))));
  else
    ErrorDialog(SafeFormat(BvTr("Error on executing Borvane: %s"), SystemErrorMessage(Result)));
}

// Checks a task again after the editor has closed. An empty reason means that the file is usable
// and still names the directory in exactly the same spelling. If the settings can then be read,
// the task is enabled, even if it was unticked before; if the read fails, its monitoring state is
// not changed here.
void TfrmBvWatchdog::RecheckEditedTask(TMonTask &Task) {
  TTaskSources sources;
  QStringList missing;
  const int check = CheckTaskFile(Task.BuTask, &sources, &missing);
  QString reason = TaskCheckText(check, Task.BuTask, missing);
  const bool listed =
      std::any_of(sources.cbegin(), sources.cend(), [&](const TTaskSource &s) { return s.Dir == Task.Dir; });
  if (reason.isEmpty() && !listed) {
    // Still named by the task but gone from the disk, or no longer named.
    reason = missing.contains(Task.Dir) ? SafeFormat(BvTr("Directory \"%s\" not found!"), Task.Dir)
                                        : SafeFormat(BvTr("Directory \"%s\" not specified in %s!"), Task.Dir, Task.BuTask);
  }
  if (!reason.isEmpty()) {
    ErrorDialog(reason);
    Task.SetInvalid(reason);
    return;
  }
  if (ReadTaskSettings(Task, Defaults(), [this](const QString &Text) { AddLog(Text); }) == rtOk) {
    Task.MonStatus = mtEnabled;
    Task.InvalidReason.clear();
    Task.Unavailable = false;
    Task.EnabledWhenAvailable = true;
  }
}

void TfrmBvWatchdog::EditBackupTask() {
  TMonTask *task = SelectedTask();
  if (!task || task->GetRunStatus() != rsOff) return;
  if (!QFileInfo::exists(task->BuTask)) {
    ErrorDialog(BvTr("Task not found") + QStringLiteral(": ") + task->BuTask);
    return;
  }
  // Events go on while the editor runs: nothing may take the task away or
  // start watching it meanwhile.
  FEditing = true;
  bbEdit->setEnabled(false);
  bbAdd->setEnabled(false);
  bbRemove->setEnabled(false);
  bbStart->setEnabled(false);
  lbDirs->setEnabled(false);
  int result = 0;
  try {
    if (BvPath.isEmpty()) throw EProcessError(SystemErrorMessage(2), 2);
    TProcessHandle h = StartProcess(BvPath, {task->BuTask, BuildOption(BvOpt::Edit)});
    result = WaitForProcess(h, 0, false);
  } catch (const EBvError &e) {
    ErrorDialog(SafeFormat(BvTr("Error on executing Borvane: %s"), e.Message()));
    // -1 stands for an error that has been reported here already: the tests below then neither
    // show a result nor check the task again. Of the other values, 0 leads to the recheck and 5,
    // say, to ShowEditResult.
    result = -1;
  }
  FEditing = false;
  lbDirs->setEnabled(true);
  bbAdd->setEnabled(true);
  // Brings the buttons back according to the run. FEditing must be false by then, or the refresh
  // inside would leave Start disabled.
  MonitoringChanged(FRun->Monitoring());
  if (result > 0 || result < -1) ShowEditResult(result);
  if (result == 0) RecheckEditedTask(*task);
  RefreshDirList();
  ShowTask(task);
}
