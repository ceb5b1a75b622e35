#pragma once
// The Scheduled Task Wizard, through which Mailkeep, BvStarter and BvPlaner
// create and edit the scheduled tasks that start them unattended, and the
// look-ups they make without showing it. A program connects once
// (ConnectTaskScheduler, WinTask.h), keeps the result, hands a working
// connection to its one wizard and keeps both for its whole run:
//
//   std::unique_ptr<TWinTaskScheduler> sched;
//   const int status = ConnectTaskScheduler(sched);
//   TTaskScheduleDialog wizard(mainWindow);
//   if (status >= 0) wizard.InitTaskScheduler(sched.get());
//   ...
//   if (!wizard.IsAvailable()) { ErrorDialog(GetTaskSchedulerErrorText(status)); return; }
//
// Mailkeep, the scheduled backup of a profile (edit when one exists):
//   int index = wizard.GetUserTask(paMailkeep, profile);     // 1-based, 0: none
//   ... offer Run (wizard.RunTask(index)), Remove (wizard.DeleteTask(index)) or Edit ...
//   while (wizard.Execute(index > 0 ? index : -1, paMailkeep, QString(), profile,
//                         arguments, false) == mrRetry) {}
// BvStarter, a new task for a group, then editing its tasks:
//   while (wizard.Execute(-1, paStarter, JobDir, name, cmdLine, false) == mrRetry) {}
//   if (wizard.Execute(0, paStarter, JobDir, QString(), groupsCommaText, false) == mrNo) ... offer a new one ...
//   (register the group dialog first: TTaskScheduleDialog::SetStarterCommandLineEditor)
// BvPlaner, a schedule:
//   wizard.Execute(-1, paSchedule, JobDir, scheduleName, DefOptions, false);
//   while (wizard.Execute(0, paSchedule, JobDir, scheduleName, DefOptions, false) == mrRetry) {}
//   QStringList names; wizard.GetActiveTasks(wizard.ProgramFilter(), names);
//
// Results of Execute: mrOk the task was registered; mrCancel cancelled, no
// connection or storing failed (the user was told); mrRetry the account was
// refused, show the wizard again; mrYes the task list was changed or left
// without a choice (read the tasks again); mrNo (BvStarter only) no task of
// the program exists, the user was told.
//
// Task positions: the public operations count the folder's tasks from 1
// (0: none); ATaskNr and the task list count from 0. A task is always looked
// up again by name before it is changed, so a position that went stale
// (the task deleted meanwhile, here or by another program) is reported, not
// followed. Tasks run with the account of the user who made them: the
// wizard asks for no password and stores none.
#include "sched/TaskIdentity.h"
#include "sched/WinTask.h"
#include "sched/ui/AdvancedScheduleDlg.h"
#include "ui/forms/BvDialog.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStackedWidget;
class QTimeEdit;
class TCheckComboBox;
class TKxButton;
class TNumUpDown;
class TRadioGroup;
class TRangeEdit;
class TSvgIconList;

// The event query of a schedule "On waking up the computer": the kernel's
// resume events in the System log.
extern const QString DefaultWakeUpQuery;

// The items of "Perform this task:".
enum TScheduleCycle { cycleDaily = 0, cycleWeekly, cycleMonthly, cycleOneTime, cycleLogon, cycleWakeUp };

// BvStarter's own dialog for a task's groups and options (it lives with
// BvStarter): Title and Caption for the window and the name, Name and CmdLine
// read and on OK replaced, ConfigList the comma text of all groups, Prompt
// the OK button's caption. True on OK.
using TStarterCommandLineEditor = std::function<bool(const QString &Title, const QString &Caption, QString &Name,
                                                     QString &CmdLine, const QString &ConfigList,
                                                     const QString &Prompt)>;

class TTaskScheduleDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TTaskScheduleDialog(QWidget *parent = nullptr);
  ~TTaskScheduleDialog() override;

  // ---- the programs' interface ----------------------------------------------

  // The connection every operation works on (not owned); null: none.
  void InitTaskScheduler(TWinTaskScheduler *ATaskSchedule);
  bool IsAvailable() const { return TaskSchedule != nullptr; }

  // The 1-based position of the first task whose user data is the kind's word,
  // "-" and UserId (without regard to case); 0 when none.
  int GetUserTask(TBvAction ABvAction, const QString &UserId);
  // Names (and 0-based positions) of the tasks that start the program AFilter
  // (a file name, ProgramFilter() for the running program). Always 0.
  int GetActiveTasks(const QString &AFilter, QStringList &Names, QVector<int> *Positions = nullptr);
  // "Status: ...", "Last run time: ...", "Next run time: ..." (CR LF between)
  // of the task at the 1-based AIndex; empty outside the folder.
  QString GetStatus(int AIndex);
  // Starts the task at the 1-based AIndex now (a failure is shown).
  void RunTask(int AIndex);
  // Deletes the task at the 1-based AIndex (a failure is shown).
  void DeleteTask(int AIndex);

  // Creates or edits a task that starts the running program and registers it.
  // AIndex: below 0 a new task (-2: its definition read from the XML file
  // ATask); 0 the user picks one of the program's tasks in the task list;
  // above 0 the task at that 1-based position. ATrgIndex: the trigger to
  // edit (0-based). ABvAction: the kind of task. APath: the folder of the task
  // files. ATask: the task files (comma list), the schedule name, the
  // starter's task name or the mail profile: part of a new task's name and
  // of the user data. AOptions: the arguments of a new task (after the task
  // files); for BvStarter editing a task, its group names as comma text.
  // ATaskNr receives the task's 0-based position (0 until known), ATrgNr the
  // trigger written. Retry: show an existing task again without reloading
  // the form (the controls of the previous run stay).
  int Execute(int AIndex, int ATrgIndex, TBvAction ABvAction, const QString &APath, const QString &ATask,
              const QString &AOptions, int &ATaskNr, int &ATrgNr, bool Retry);
  int Execute(int AIndex, TBvAction ABvAction, const QString &APath, const QString &ATask, const QString &AOptions,
              int &ATaskNr, int &ATrgNr, bool Retry);
  int Execute(int AIndex, TBvAction ABvAction, const QString &APath, const QString &ATask, const QString &AOptions,
              bool Retry);
  // Removes trigger ATrgIndex (0-based) of the task at the 1-based AIndex and
  // registers the task again: mrOk, mrRetry (account refused) or mrCancel.
  int DeleteTrigger(int AIndex, int ATrgIndex);

  // The file name of the running program: the filter of its tasks.
  static QString ProgramFilter();
  // BvStarter registers its group dialog here; without one a chosen task is
  // edited as it stands.
  static void SetStarterCommandLineEditor(TStarterCommandLineEditor Editor);

  // ---- the form ----------------------------------------------------------------

  // Pictures of imlGlyphs.
  enum TGlyph { giDone = 0, giCancel, giBack, giNext, giFolder, giList, giEdit, giReset, giAdvanced, giErrorAction };

  TSvgIconList *imlGlyphs;
  QLineEdit *edJobName;
  TKxButton *btnBack, *btnNext, *btnCancel;
  QStackedWidget *pcMain, *pcSteps;
  QWidget *tsProgram, *tsSchedule;
  QWidget *tsDaily, *tsWeekly, *tsMonthly, *tsOneTime, *tsEvent, *tsUser;

  // Program page.
  QLabel *laTasks;
  QLineEdit *edTasks, *edOptions, *edUserOptions, *edWorkDir, *edIniFile;
  TKxButton *btnEditTaskList, *btWorkDir;
  QComboBox *cbxPrompt, *cbLog, *cbxPriority;
  TRangeEdit *reWait;
  TNumUpDown *udWait;
  QLabel *laWait, *laSecond;
  TRadioGroup *rgEnd;
  TKxButton *bbErrorAction;
  QCheckBox *cbHide, *cbParallel;

  // Schedule page.
  QLabel *laTrigger, *laConditions;
  TRadioGroup *rgCycle;
  QCheckBox *cbEnabled;
  QDateEdit *dpStartDaily, *dpStartWeekly, *dpStartMonthly, *dpOneTime, *dpEventTime;
  QTimeEdit *tpStartDaily, *tpStartWeekly, *tpStartMonthly, *tpOneTime, *tpEventTime;
  QRadioButton *rbEveryDay, *rbSkipDays;
  TRangeEdit *reDays, *reWeeks, *reRandom, *reDelay;
  TNumUpDown *udDays, *udWeeks, *udRandom, *udDelay;
  QLabel *laDays;
  TKxButton *btAdvDaily, *btExtWeek, *btExtMon, *btAdvOneTime, *btEvAdv;
  QCheckBox *cbMonday, *cbTuesday, *cbWednesday, *cbThursday, *cbFriday, *cbSaturday, *cbSunday;
  QRadioButton *rbDayOfMonth, *rbSpecialday;
  TCheckComboBox *ccMonthDays, *ccMonthStart, *ccWeekdays;
  QCheckBox *cbJan, *cbFeb, *cbMar, *cbApr, *cbMay, *cbJun, *cbJul, *cbAug, *cbSep, *cbOct, *cbNov, *cbDec;
  QWidget *paRandom, *paDelay;
  QCheckBox *cbRandom, *cbDelay, *cbActivate;
  QComboBox *cbRndUnit, *cbDelUnit;
  QLabel *laEvent, *laUser;
  TKxButton *btEventEdit, *btEventReset;

  // User page.
  QLineEdit *leDesc, *edUser, *edPwd;
  QRadioButton *rbLoggedUser, *rbAnyUser;
  QLabel *laAccount;
  QCheckBox *cbRunLevel;

  // ---- state -------------------------------------------------------------------

  TBvAction BvAction = paBackup;
  QString FPath;
  QString FTasks;
  QString ActionText;
  TAdvancedSettings AdvSet;
  int ActErr = 0;
  QString wut;
  TWinTaskScheduler *TaskSchedule = nullptr;
  bool ShowProgPage = true;

  // The weekday boxes of the weekly page by scheduler bit (0 Sunday .. 6
  // Saturday) and the month boxes by month (0 January).
  QCheckBox *WeekdayBox(int SchedulerBit) const;
  QCheckBox *MonthBox(int Month) const;
  QList<QDateEdit *> DatePickers() const;
  QList<QTimeEdit *> TimePickers() const;

  // ---- handlers, as the user works them ------------------------------------

  void btnNextClick();
  void btnBackClick();
  void ShowTriggerPage();
  void OptionsClick();
  void cbxPromptCloseUp();
  void bbErrorActionClick();
  void btWorkDirClick();
  void btnEditTaskListClick();
  void ShowTaskList();
  void SyncDates(QDateEdit *Changed);
  void SyncTimes(QTimeEdit *Changed);
  void cbMondayClick();
  void cbJanClick();
  void rbEveryDayClick();
  void rbDayOfMonthClick();
  void EnableRandomDelay(bool Value);
  void EnableDelay(bool Value);
  void EnableActivation(bool Value);
  void btAdvDailyClick();
  void btEventEditClick();
  void btEventResetClick();
  void UpdateUserControls();
  void UpdateWaitControls();
  void SetDefaults(const QDateTime &Now);
  // The window's caption, the task field's label and the buttons of the kind BvAction.
  void SetActionTexts();
  // The state of the program page, and back.
  TTaskProgramOptions ProgramOptions() const;
  void ShowProgramOptions(const TTaskProgramOptions &Options);

 protected:
  bool FormKeyDown(QKeyEvent *Event) override;
  void showEvent(QShowEvent *Event) override;
  QString FocusedHint() const override;

 private:
  // Builders, one per page and group.
  QWidget *BuildTopPanel();
  QWidget *BuildBottomPanel();
  QWidget *BuildProgramPage();
  QWidget *BuildProgramOptions(QWidget *Page);
  QWidget *BuildSchedulePage();
  QWidget *BuildDailyPage();
  QWidget *BuildWeeklyPage();
  QWidget *BuildMonthlyPage();
  QWidget *BuildOneTimePage();
  QWidget *BuildEventPage();
  QWidget *BuildUserPage();
  QWidget *NewStepPage(const char *Name, const QString &Heading);
  TKxButton *NewAdvancedButton(QWidget *Parent, const char *Name);
  TKxButton *NewGlyphButton(QWidget *Parent, const char *Name, int Glyph, const QString &Hint);
  void SetNextCaption(bool Done);
  void UpdateConditions();
  void DelayUnitChosen(QComboBox *Box, TRangeEdit *Edit, TNumUpDown *UpDown);
  void ShowDelay(quint32 Seconds, TRangeEdit *Edit, TNumUpDown *UpDown, QComboBox *Box);
  bool CheckTaskFiles();

  // Execute, step by step (TaskSchedDlgRun.cpp).
  struct TRun;
  int ChooseTask(TRun &Run, int AIndex, int ATrgIndex, const QString &AOptions);
  int PrepareNewTask(TRun &Run, int AIndex, const QString &APath, const QString &ATask, const QString &AOptions);
  bool TakeExistingTask(TRun &Run, const QString &Name, int ATrgIndex);
  bool AskNewTaskName(QString &Name);
  int StoreAndRegister(TRun &Run, const QString &ATask, int &ATaskNr, int &ATrgNr);
  bool NoFolder();
  QString TaskNameAt(int AIndex);

  // Loading the form from a task (TaskSchedDlgLoad.cpp); without Controls
  // only what storing needs is taken, the controls stay as they are.
  void LoadTask(TRun &Run, bool Controls);
  // False when the trigger's kind is not one the wizard edits.
  bool LoadTrigger(TRun &Run, bool Controls);
  void LoadCalendarTrigger(TWinTaskTrigger &Trigger);
  // Writing the form back (TaskSchedDlgStore.cpp).
  void StoreTask(TRun &Run, const QString &ATask);
  TWinTaskTrigger *StoreTriggerKind(TRun &Run);
  void StoreTrigger(TRun &Run, TWinTaskTrigger &Trigger);
  void StoreStart(TWinTaskTrigger &Trigger, const QDate &Date, const QTime &Time);
  void StoreAdvanced(TRun &Run, TWinTaskTrigger &Trigger);
  TWinTaskTriggerType ChosenTriggerType() const;

  static TStarterCommandLineEditor &StarterEditor();
  std::unique_ptr<TRun> FRun;  // the task being edited, while Execute runs
};
