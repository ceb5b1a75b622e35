#pragma once
// "Select Scheduled Task": the scheduled tasks of the connection's folder
// that start one program, with their state, last and next run as the task
// runner sees them, kept current while the list is open (a task started or
// ended elsewhere shows within a second). The user switches a task on or
// off, runs or stops it, deletes it, or picks it (and one of its schedules)
// to edit. The wizard opens it for "edit one of my tasks"; BvPlaner also on
// its own:
//
//   int task = -1, trigger = 0;
//   switch (ShowSelectSchedTaskDialog(Tr("Alternating schedule"), sched, TTaskScheduleDialog::ProgramFilter(),
//                                     task, trigger)) {
//     case mrOk: ... edit the task at 0-based position task, schedule trigger ...
//     case mrYes: ... tasks were deleted or none chosen: read the folder again ...
//     case mrNo: ... no task of this program exists (the list was not shown) ...
//   }
#include "ui/forms/BvDialog.h"

#include <QDateTime>
#include <QString>
#include <QVector>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TKxButton;
class TSvgIconList;
class TWinTaskScheduler;
class QCheckBox;

class TSelectSchedTaskDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TSelectSchedTaskDialog(QWidget *parent = nullptr);

  // Lists the tasks of ATaskSchedule's folder (read anew) that start AFilter
  // (a program's file name) and shows them; ATitle goes into the caption.
  // mrNo: no such task, nothing shown. Otherwise ATaskIndex := the selected
  // task's 0-based folder position (-1 none) and: mrOk the user wants to edit
  // it (ATrgIndex := the chosen schedule, 0 when none is chosen, -1 when the
  // task has none); mrYes a task was deleted or none is selected (read the
  // folder again); mrCancel closed.
  int Execute(const QString &ATitle, TWinTaskScheduler *ATaskSchedule, const QString &AFilter, int &ATaskIndex,
              int &ATrgIndex);

  // Lists the tasks again (FreshRead: read the folder first); the number of rows.
  int ListTasks(bool FreshRead);
  // The folder position of the selected row; -1 none.
  int SelectedTask() const;
  // The handlers, as the user works them.
  void StatusClick();
  void RunClick();
  void DeleteClick();
  void SortByColumn(int Column);
  void UpdateTimer();
  void ShowDetails();

  TSvgIconList *imlGlyphs;
  QTreeWidget *lvTasks;
  QGroupBox *gbDetails;
  QLineEdit *edUserAccount, *edComment, *edStatus, *edCreator, *edApplication, *edParameters, *edWorkDir;
  // The last run's result: the program's exit code and what it means.
  QLineEdit *edLastResult;
  QListWidget *lbTriggers;
  QCheckBox *tsStatus;
  TKxButton *btbRun, *btnDelete, *btbEdit, *btbCancel;
  QTimer *tmUpdate;

  QString FFilter;
  bool Changed = false;
  TWinTaskScheduler *FWinTask = nullptr;
  QVector<int> LastStatus;
  QVector<QDateTime> LastRun;
  // The sort column and direction (bits 0..3 the column, bit 4 descending).
  int SortTag = 0;

  // Columns of lvTasks.
  enum TColumn { colName = 0, colStatus, colLastRun, colNextRun };

 protected:
  void done(int Result) override;
  void resizeEvent(QResizeEvent *Event) override;
  bool FormKeyDown(QKeyEvent *Event) override;

 private:
  QGroupBox *BuildDetails();
  void AddRow(int Position);
  void ShowStatusControls();
  void SortRows();
  void SizeColumns();
  void SetDetail(QLineEdit *Edit, const QString &Text);
  // Shows a detail's whole text shortened to the field's width as it is now.
  void FitDetail(QLineEdit *Edit);
  void ClearDetails();
  bool eventFilter(QObject *Watched, QEvent *Event) override;
  QList<QLineEdit *> DetailFields() const;
};

// Runs Execute on a dialog made for the call.
int ShowSelectSchedTaskDialog(const QString &ATitle, TWinTaskScheduler *ATaskSchedule, const QString &AFilter,
                              int &ATaskIndex, int &ATrgIndex);

// The icon of a task's last result: true for a success (0). Its text is
// TaskResultText (sched/TaskResult.h).
bool TaskResultOk(int LastResult);
