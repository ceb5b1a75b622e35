#pragma once
// BvPlaner's main window "Configure backup schedules": the list of
// alternating-backup schedules, the editor of one schedule, and the buttons
// that start a step, edit the backup task, and make the scheduled tasks and
// desktop shortcuts that run a schedule unattended. The schedules, the
// settings file and the step run are non-visual (TPlanerProgram); the window
// shows them and hands the user's wishes to them.
#include "planer/PlanerProgram.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTreeWidget;
class TKxButton;
class TNumUpDown;
class TRangeEdit;
class TSvgIconList;
class TTaskScheduleDialog;
class TWinTaskScheduler;

class THauptForm : public QWidget {
  Q_OBJECT
 public:
  // Builds the window over Program, which has been created (TPlanerProgram::Create)
  // and outlives the window; connects to the scheduled tasks.
  explicit THauptForm(TPlanerProgram &Program, QWidget *parent = nullptr);
  ~THauptForm() override;

  TPlanerProgram &Program() const { return FProgram; }

  // ---- the list and the editor
  // The selected row, -1 for none.
  int SelectedRow() const;
  // Fills the list from the schedules and selects Row (when there is one).
  void FillList(int Row);
  // Shows the schedule at Row in the editor.
  void LoadEditor(int Row);
  // "New": an empty editor with the defaults of a new schedule.
  void ClearEditor();
  // The schedule the editor describes.
  TSchedTask EditorSchedule() const;
  void AddClicked();
  void ReplaceClicked();
  void RemoveClicked();
  void SelectTaskClicked();
  void EditTaskClicked();
  void StartBackupClicked();
  void ShowInfo();
  void ShowHint();
  void ShowHelpPage();

  // ---- scheduled tasks and shortcuts
  // Reads the names of the scheduled tasks that start this program and
  // marks the schedules that have one.
  void ReadActiveTasks();
  // Reads them again and shows the marks, keeping the selected row.
  void RefreshActiveTasks();
  // Makes the scheduled tasks of the schedule OldName run NewName (a schedule
  // renamed with "Replace"), writes the settings at once when there were any,
  // and shows why when one could not be changed.
  void RenameTasksOf(const QString &OldName, const QString &NewName);
  // Shows why a name that a command line takes for an option gets no
  // scheduled task or shortcut; false for any other name.
  bool RefuseOptionLikeName(const QString &Name);
  void CreateTaskClicked();
  void EditTaskScheduleClicked();
  void ShortcutClicked();

  // Writes BvPlaner.ini with the window's place; a write error is shown. True when written.
  bool WriteSettings();

  // ---- fields of the window
  QString ProgVersName;
  QString ProgVersDate;
  // The weekday the editor shows last for a weekly schedule.
  int LastWd = 1;
  std::unique_ptr<TWinTaskScheduler> TaskScheduler;
  int TaskSchedStatus = 0;
  // The scheduled-task wizard, working on TaskScheduler once the window is shown.
  TTaskScheduleDialog *Wizard;

  // ---- seams (tests): the open dialog
  // Returns the chosen file, empty for none.
  std::function<QString(const QString &Dir, const QString &Title, const QString &Filter)> ChooseFile;

  // ---- controls (objectName = member name)
  TSvgIconList *imlGlyphs;
  QLabel *laSchedules;
  QTreeWidget *lvSchedules;
  TKxButton *bbEdit;
  TKxButton *bbStart;
  TKxButton *btnSchedule;      // "Create Scheduled Task"
  TKxButton *btnEditSchedule;  // "Edit scheduled task"
  TKxButton *btnShortcut;
  QGroupBox *gbSchedule;  // "Schedule settings"
  QLabel *laName;
  QLineEdit *edName;
  QLabel *laTask;
  QLineEdit *edTask;
  TKxButton *btnSelTask;
  QLabel *laCycles;
  TRangeEdit *edCycles;
  TNumUpDown *udCycles;
  QLabel *laSteps;
  TRangeEdit *edSteps;
  TNumUpDown *udSteps;
  QLabel *laStart;
  QComboBox *cbWeekday;
  QLabel *laMode;  // "Full backup and"
  QRadioButton *rbDiff;
  QRadioButton *rbIncr;
  QCheckBox *cbSilent;
  TKxButton *btnAdd;
  TKxButton *btnReplace;
  TKxButton *btnRemove;
  TKxButton *btnNew;
  TKxButton *btInfo;
  TKxButton *bbHelp;
  TKxButton *bbQuit;
  QAction *acHelp;
  QAction *acHint;

 Q_SIGNALS:
  // The window has closed; the program ends.
  void Closed();

 protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

 private:
  void BuildControls();
  QWidget *BuildListPart();
  QGroupBox *BuildEditorGroup();
  QWidget *BuildEditorButtons();
  QWidget *BuildBottomRow();
  void ConnectControls();
  void SetTabOrder();
  void FormCreate();
  void FormShow();
  void ShowTask(const QString &Task);
  void StepsChanged();
  void WeekdayChosen(int Index);
  void UpdateButtons();
  // Shows the reason a schedule was refused and puts the user where it can be mended.
  void ShowCheck(TScheduleCheck Check, const QString &Message);
  QString Caption() const;

  TPlanerProgram &FProgram;
  bool FFirstShow = true;
  bool FFilling = false;
};
