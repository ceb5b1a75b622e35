// The main window's list of schedules and its editor: loading, checking,
// adding, replacing and removing schedules, and what acts on the selected
// one (its backup task, a step started now).
#include "BvPlanerMain.h"

#include "BuConsts.h"
#include "Exceptions.h"
#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "suite/BvUtils.h"
#include "suite/UnattendedOptions.h"
#include "planer/ui/PlanerReports.h"
#include "platform/WinExecute.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/NumUpDown.h"
#include "ui/controls/RangeEdit.h"
#include "sched/ui/TaskSchedDlg.h"
#include "ui/forms/ShowMessageDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

namespace {

// Defaults of a new schedule in the editor.
constexpr int NewCycles = 2;
// Also the step count that StepsChanged takes for a weekly schedule, so it cannot be changed as a
// mere default.
constexpr int NewSteps = 7;
// Both the weekday number and the index in cbWeekday, whose entry 0 is blank.
constexpr int Monday = 1;

// Without the dot, which the filter in SelectTaskClicked supplies: "*.%s" becomes "*.buj".
const QString TaskExtension = QStringLiteral("buj");

}  // namespace

// ---------------------------------------------------------------------------
// The list

int THauptForm::SelectedRow() const {
  // The list has no current item when it is empty or nothing was chosen yet; callers take the -1
  // as "do nothing".
  QTreeWidgetItem *item = lvSchedules->currentItem();
  return item ? lvSchedules->indexOfTopLevelItem(item) : -1;
}

// FFilling is down again before the row is selected, so that setCurrentItem loads the editor and
// updates the buttons through currentItemChanged. Callers need not do either.
void THauptForm::FillList(int Row) {
  FFilling = true;
  lvSchedules->clear();
  for (int i = 0; i < FProgram.Count(); ++i) {
    // Given the list as parent, the item is appended, so row i is schedule i. SelectedRow depends
    // on this; a sorted list would break it.
    auto *item = new QTreeWidgetItem(lvSchedules, FProgram.RowTexts(i));
    item->setToolTip(0, OptionLikeNameError(FProgram.Schedules().at(i).SName));
    item->setToolTip(1, FProgram.Schedules().at(i).Task);
    for (int c : {2, 3, 4}) item->setTextAlignment(c, Qt::AlignCenter);
  }
  FFilling = false;
  // After the last of three schedules is removed, Row 2 becomes 1; with an empty list it becomes
  // -1 and nothing is selected.
  if (Row >= FProgram.Count()) Row = FProgram.Count() - 1;
  if (Row >= 0) {
    lvSchedules->setCurrentItem(lvSchedules->topLevelItem(Row));
  } else {
    // No row becomes current here, so no signal would update the buttons.
    UpdateButtons();
  }
}

void THauptForm::UpdateButtons() {
  const bool selected = SelectedRow() >= 0;
  for (TKxButton *b : {bbEdit, bbStart, btnReplace, btnRemove, btnShortcut}) b->setEnabled(selected);
  // The wizard has its connection once the window is shown.
  const bool scheduler = Wizard->IsAvailable();
  btnSchedule->setEnabled(scheduler && selected);
  // Needs no selected row: EditTaskScheduleClicked then takes the name from the editor.
  btnEditSchedule->setEnabled(scheduler);
}

// ---------------------------------------------------------------------------
// The editor

void THauptForm::LoadEditor(int Row) {
  // A row that does not exist leaves the editor as it is, so the values of a removed last schedule
  // stay there.
  if (Row < 0 || Row >= FProgram.Count()) return;
  const TSchedTask &s = FProgram.Schedules().at(Row);
  // Set before the steps, because StepsChanged shows LastWd. A schedule that is not weekly leaves
  // the remembered day alone.
  if (s.IsWeekly() && s.FirstDay >= 1 && s.FirstDay <= 7) LastWd = s.FirstDay;
  edName->setText(s.SName);
  ShowTask(s.Task);
  edCycles->SetValue(s.Cycles);
  edSteps->SetValue(s.Steps);
  // Needed although edSteps reports changes: going from one weekly schedule to another, the text
  // stays "7", no signal comes, and the box would keep the former weekday.
  StepsChanged();
  rbDiff->setChecked(s.Diff);
  rbIncr->setChecked(!s.Diff);
  cbSilent->setChecked(s.Silent);
}

void THauptForm::ClearEditor() {
  edName->clear();
  ShowTask(QString());
  edCycles->SetValue(NewCycles);
  LastWd = Monday;
  edSteps->SetValue(NewSteps);
  StepsChanged();
  rbIncr->setChecked(true);
  cbSilent->setChecked(false);
}

void THauptForm::ShowTask(const QString &Task) {
  edTask->setText(Task);
  // The start of a long path says more than its end; the hint shows it whole.
  edTask->setCursorPosition(0);
  edTask->setToolTip(Task);
}

void THauptForm::StepsChanged() {
  // Only a weekly schedule starts on a weekday.
  const bool weekly = edSteps->text().trimmed() == QString::number(NewSteps);
  cbWeekday->setEnabled(weekly);
  // Setting the index by code does not reach WeekdayChosen, so LastWd survives: with Wednesday
  // chosen, going from 7 steps to 8 shows the blank entry, and going back to 7 shows Wednesday
  // again.
  cbWeekday->setCurrentIndex(weekly ? LastWd : 0);
}

void THauptForm::WeekdayChosen(int Index) {
  // A weekly schedule always has its day.
  if (Index <= 0) {
    cbWeekday->setCurrentIndex(Monday);
    Index = Monday;
  }
  LastWd = Index;
}

TSchedTask THauptForm::EditorSchedule() const {
  TSchedTask s;
  s.SName = edName->text().trimmed();
  s.Task = edTask->text().trimmed();
  s.Cycles = int(edCycles->Value());
  s.Steps = int(edSteps->Value());
  // The box is enabled only for a weekly schedule; 0 stands for no fixed weekday.
  s.FirstDay = cbWeekday->isEnabled() ? cbWeekday->currentIndex() : 0;
  s.Diff = rbDiff->isChecked();
  s.Silent = cbSilent->isChecked();
  return s;
}

// A refused task opens the file dialog at once instead of only getting the focus. For scFull no
// field of the editor is to blame, so the focus stays.
void THauptForm::ShowCheck(TScheduleCheck Check, const QString &Message) {
  ErrorDialog(Message);
  switch (Check) {
    case scName: edName->setFocus(); break;
    case scTask: SelectTaskClicked(); break;
    case scCycles: edCycles->setFocus(); break;
    case scSteps: edSteps->setFocus(); break;
    case scValid:
    case scFull: break;
  }
}

void THauptForm::AddClicked() {
  QString message;
  const TScheduleCheck check = FProgram.AddSchedule(EditorSchedule(), message);
  if (check != scValid) {
    ShowCheck(check, message);
    return;
  }
  FillList(FProgram.Count() - 1);
}

void THauptForm::ReplaceClicked() {
  const int row = SelectedRow();
  if (row < 0) return;
  const TSchedTask s = EditorSchedule();
  QString message;
  // Checked before the question, so that a refused schedule asks nothing.
  const TScheduleCheck check = ValidateSchedule(FProgram.Schedules(), s, row, message);
  if (check != scValid) {
    ShowCheck(check, message);
    return;
  }
  // Copied now, because ReplaceSchedule overwrites the entry and RenameTasksOf still needs the old
  // name.
  const QString oldName = FProgram.Schedules().at(row).SName;
  if (!ConfirmDialog(WholeMessage(SafeFormat(BvTr("Replace and reset selected backup schedule \"%s\"?"), oldName))))
    return;
  FProgram.ReplaceSchedule(row, s, message);
  // Comes before the renaming, which ends in RefreshActiveTasks and keeps whichever row is
  // selected by then.
  FillList(row);
  // Its scheduled tasks would go on starting a schedule that is gone.
  if (s.SName != oldName) RenameTasksOf(oldName, s.SName);
}

void THauptForm::RemoveClicked() {
  const int row = SelectedRow();
  if (row < 0) return;
  if (!ConfirmDialog(WholeMessage(
          SafeFormat(BvTr("Remove selected backup schedule \"%s\" from list?"), FProgram.Schedules().at(row).SName))))
    return;
  FProgram.RemoveSchedule(row);
  // The same number now means the schedule that followed the removed one.
  FillList(row);
}

void THauptForm::SelectTaskClicked() {
  const QString current = edTask->text();
  // Starts in the folder of the task already entered, or in JobDir when there is none.
  const QString dir = current.isEmpty() ? FProgram.JobDir : QFileInfo(current).absolutePath();
  const QString file = ChooseFile(dir, BvTr("Select backup task"),
                                  SafeFormat(BvTr("Backup tasks|*.%s|all|*.*"), TaskExtension));
  if (file.isEmpty()) return;
  ShowTask(file);
}

// ---------------------------------------------------------------------------
// The selected schedule

void THauptForm::EditTaskClicked() {
  // Works on the stored schedule of the row; changes in the editor count only after "Replace".
  const int row = SelectedRow();
  if (row < 0) return;
  const QString program = FProgram.Runner.BvPath;
  if (program.isEmpty()) {
    ErrorDialog(BackupProgramNotFoundText());
    return;
  }
  try {
    TProcessHandle h = StartProcess(program, FProgram.EditTaskArguments(row));
    // It runs on by itself; nothing waits for it.
    h.Close();
  } catch (const EBvError &e) {
    ErrorDialog(WholeMessage(SafeFormat(BvTr("Error %s on starting \"%s\"!"), e.Message(), BvBackupProgramText)));
  }
}

void THauptForm::StartBackupClicked() {
  const int row = SelectedRow();
  if (row < 0) return;
  FProgram.StartBackup(row);
}
