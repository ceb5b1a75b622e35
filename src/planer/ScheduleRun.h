#pragma once
// Running one step of a schedule: the check of the command line before the
// main window, the arithmetic of the next full, differential or incremental
// step, the start of the main backup program and the reports.
//
// Reports go to the event log (the system log on this platform, else standard
// error) when the schedule is silent or the program runs without an
// interactive user, otherwise to message boxes; an entry says what the box
// would say. Both sit behind TScheduleReporter, so that the run itself needs
// no window.
#include "Schedules.h"
#include "suite/RunExit.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

// ---------------------------------------------------------------------------
// Events of a run (source "Borvane"; types EVENTLOG_ERROR_TYPE and
// EVENTLOG_INFORMATION_TYPE of platform/EventLog.h). The ids tell the kinds of
// report apart; the entry itself holds the message's text.

namespace PlanerEvent {
inline constexpr quint32 BackupStarted = 0x40000017;     // the main backup program was started
inline constexpr quint32 AlreadyDone = 0x40000018;       // the schedule ran today
inline constexpr quint32 WaitFirstDay = 0x40000019;      // a weekly schedule waits for its first day
inline constexpr quint32 StartFailed = 0xC0000015;       // not started, or the waited full backup failed
inline constexpr quint32 ProgramNotFound = 0xC0000016;   // no main backup program
inline constexpr quint32 ScheduleNotFound = 0xC000001A;  // no schedule of that name, or none named
inline constexpr quint32 TaskNotFound = 0xC000001B;      // the schedule's task file is not there
inline constexpr quint32 RunStopped = 0x8000001C;        // a stop signal ended the run
}  // namespace PlanerEvent

// Where the reports of a run go.
class TScheduleReporter {
 public:
  virtual ~TScheduleReporter() = default;
  // One event-log entry (see PlanerEvent) with the text a message box would
  // show; failures are the writer's business.
  virtual void ReportEvent(int EventType, quint32 EventId, const QString &Text) = 0;
  // An information box that closes itself after Delay seconds.
  virtual void InfoBox(const QString &Text, int Delay) = 0;
  // An error box.
  virtual void ErrorBox(const QString &Text) = 0;
  // A yes/no question whose default answer is No; true for yes.
  virtual bool Confirm(const QString &Text) = 0;
};

// The word that tells the main backup program who started it ("startapp").
inline const QString PlanerStartAppWord = QStringLiteral("bvplaner");

// ---------------------------------------------------------------------------
// Step arithmetic.

enum TBackupMode { bmFull, bmDifferential, bmIncremental };

// The main backup program's word for the mode: "full", "differential", "incremental".
QString BackupModeWord(TBackupMode Mode);
// Letter of the step folder: "F", "D", "I".
QChar BackupModeLetter(TBackupMode Mode);
// Translated text of reports: "Full", "Differential", "Incremental".
QString BackupModeText(TBackupMode Mode);
// Fixed (untranslated) weekday abbreviation of folder names by ISO weekday:
// 1 "Mo" ... 7 "Su"; empty outside 1..7.
QString WeekdayAbbreviation(int IsoDay);

// What the next run of a schedule does.
struct TScheduleStep {
  // A weekly schedule that has not started yet and whose first day is not
  // today: nothing runs.
  bool Waiting = false;
  // A weekly schedule reached a new cycle on another day than its first day:
  // the cycle's full backup is run into FullFolder, and waited for, before
  // the step itself.
  bool FullFirst = false;
  // That full backup is made again: the one the last run made first failed
  // (TSchedTask::FullFailed).
  bool FullAgain = false;
  QString FullFolder;
  int FullStep = 0;  // the cycle's first step, which that full backup stands for
  // The step itself.
  TBackupMode Mode = bmFull;
  QString Folder;  // below the task's destination, e.g. "BuMo1F", "Bu02D", "Bu017I"
  int Step = 0;    // its number, 1 ... Cycles x Steps
  // The schedule after the step (NextCyc advanced, LastFull and LastDay set,
  // FullFailed cleared by a full backup on the first day), to be stored once
  // the step has been started; FullFailed after a full backup made first is
  // the runner's to set.
  TSchedTask Next;
};

// Works out the next step of S (normalized first) for the day Today. With
// RunAgain the step that ran last is run once more. Pure: S is not changed.
// A weekly schedule's step follows the calendar: the day's place after the
// first day, in the cycle of the last run until the next first day, and in
// the cycle after it from then on (a missed first day gets its full backup
// first, and so does a cycle whose full backup made first failed). Other
// schedules count runs, not days.
TScheduleStep PlanScheduleStep(const TSchedTask &S, const QDate &Today, bool RunAgain);

// Arguments of the main backup program for a step: the task file,
// "/startapp:bvplaner", "/mode:" + mode word, "/backupdir:" + folder, "/force",
// then Options.
QStringList BuildStepArguments(const QString &Task, TBackupMode Mode, const QString &Folder,
                               const QStringList &Options);

// ---------------------------------------------------------------------------
// Starting the main backup program.

// Starts Prog with Params in the current folder (StartProcess). Without Wait
// the result is 0 once the program runs. With Wait, events are processed
// every 100 ms until it ends; the result is 0 for exit code 0, else the exit
// code or'ed with PROCESS_EXIT_CODE_FLAG (a death by signal counts as 128 +
// signal). A stop signal meanwhile asks the program to stop too
// (suite/RunStop.h): WAIT_TIMEOUT_CODE when it still runs after that. When
// the program cannot be started the result is the error code in the suite's
// error space (flag clear).
int StartBackupProgram(const QString &Prog, const QStringList &Params, bool Wait);

using TStartProgramFunc = std::function<int(const QString &Prog, const QStringList &Params, bool Wait)>;

// ---------------------------------------------------------------------------
// The run.

// How a step ended.
enum TStepOutcome {
  soStarted,          // the step was started and stored
  soAlreadyDone,      // the schedule ran today and was not repeated
  soWaitFirstDay,     // a weekly schedule waits for its first day
  soStartFailed,      // the main backup program could not be started; nothing stored
  soProgramNotFound,  // no main backup program; nothing started
  soNoSchedule,       // no schedule at that position
  soFullFailed,       // the waited full backup of a new cycle failed; the step was started and stored
  soNotStored,        // the step was started, but its state could not be stored
  soTaskMissing,      // the schedule's task file is not there; nothing started or stored
  soStopped,          // a stop signal ended the run; nothing more started, nothing stored
};

// The exit code of an unattended run that ended so. Only a started step (or
// nothing to do today) is success: what the started backup itself does is
// in the main backup program's own log.
TRunExit StepOutcomeExit(TStepOutcome Outcome);

// The state of a planner run: the main window's fields that a run needs.
class TScheduleRunner {
 public:
  explicit TScheduleRunner(TScheduleReporter *Reporter);

  QString BvPath;             // the main backup program; empty when not found
  QString IniName;            // the settings file
  QString SchedName;          // schedule named on the command line
  QStringList DefOptions;     // see BuildDefOptions
  QStringList OtherOptions;   // options from the command line for the main backup program
  int Wait = 5;               // seconds a timed box stays
  bool IntAct = false;        // ask before running a step again the same day
  bool IsBatch = false;       // no interactive user
  TSchedules Schedules;       // as read from IniName
  // Starts the main backup program (tests may replace it).
  TStartProgramFunc StartProgram;

  // Called before the main window is shown; true when the run is handled and
  // the program ends without showing the window. Sets ExitCode.
  bool CheckSchedule();
  // How the run that CheckSchedule handled ended; with a window, what the
  // program ends with once it closes (reNotRun when the schedule named on
  // the command line was not found).
  TRunExit ExitCode = reDone;

  // Runs the next step of the schedule at Index with Options appended to the
  // main backup program's command line. The step is worked out on a copy,
  // and the schedule (in Schedules and in the settings file, both found again
  // by its name) changes only after the program was started, so a failed
  // start never skips a step.
  TStepOutcome RunScheduleStep(int Index, const QStringList &Options);

 private:
  bool UseEventLog(const TSchedTask &S) const { return S.Silent || IsBatch; }
  // Information: an event entry in event mode, else a timed box.
  void ReportInfo(const TSchedTask &S, quint32 EventId, const QString &Text);
  void ReportError(const TSchedTask &S, int EventType, quint32 EventId, const QString &Text);
  void ReportProgramNotFound();
  // A named schedule that is not in the settings file (or there is none).
  void ReportScheduleNotFound();
  // Reports the result of a start; true when it succeeded.
  bool ReportStart(const TSchedTask &S, int Result, TBackupMode Mode, int Step, bool Waited);
  // A stop signal ended the run (a waited backup that still runs: StillRunning).
  TStepOutcome ReportStopped(const TSchedTask &S, bool StillRunning);

  TScheduleReporter *FReporter;
};
