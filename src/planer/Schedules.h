#pragma once
// BvPlaner's alternating-backup schedules and its settings file BvPlaner.ini:
// the non-visual part that the main window and the unattended run share.
//
// A schedule names a backup-task file of the main backup program and a
// rotation of Cycles x Steps steps; each step is a full, differential or
// incremental backup into a folder of its own below the task's destination.
// The settings file keeps [Config] (window position, task folder, count) and
// one section [SchedNN] per schedule (NN = position from 00, two digits).
#include <QDate>
#include <QList>
#include <QString>

// One schedule.
struct TSchedTask {
  QString SName;      // name; unique without regard to case, also used in task and shortcut names
  QString Task;       // full name of the backup-task file
  int Cycles = 2;     // number of cycles, 1 to 499
  int Steps = 7;      // steps per cycle, 2 to 999; 7 makes the schedule weekly
  int FirstDay = 1;   // weekly schedules: ISO weekday of the full backup (1 Monday ... 7 Sunday), else 0
  int NextCyc = 0;    // next step, 1 ... Cycles x Steps; 0 = not yet started
  int LastFull = 0;   // step of the last full backup (weekly schedules); 0 none
  int LastDay = 0;    // day of the last start, whole days since 30 December 1899; 0 none
  // Weekly schedules: the full backup that the last run made first, and
  // waited for, failed; the next run in its cycle makes it again.
  bool FullFailed = false;
  bool Diff = true;   // the steps between full backups are differential (else incremental)
  bool Silent = false;  // report to the event log instead of message boxes
  bool Active = false;  // a scheduled task of this program exists for it (not stored)

  bool IsWeekly() const { return Steps == 7; }
  int TotalSteps() const { return Cycles * Steps; }
};

using TSchedules = QList<TSchedTask>;

// Limits of a schedule, as the editor offers them.
inline constexpr int MinCycles = 1;
inline constexpr int MaxCycles = 499;
inline constexpr int MinSteps = 2;
inline constexpr int MaxSteps = 999;
// Most steps a weekly schedule may have (99 weeks), and any other schedule.
inline constexpr int MaxWeeklyTotal = 693;
inline constexpr int MaxTotalSteps = 999;
// Most schedules the list and the settings file keep. Past the 99th the
// sections simply count on (Sched99, Sched100, ...: the number has at least
// two digits), which every reader of the file takes as it takes the first
// ones; the bound keeps a damaged count from making reading run for ages.
inline constexpr int MaxSchedules = 9999;

// Position of the first schedule whose name equals Name without regard to
// case, -1 when there is none.
int FindSchedule(const TSchedules &Schedules, const QString &Name);

// Brings values that cannot come from the editor (a hand-edited or damaged
// file) into range, so that no step can divide by zero or count outside the
// rotation: cycles and steps into their limits, a weekly schedule's first day
// into 1..7 (Monday otherwise), the step counters into 0 .. Cycles x Steps.
void NormalizeSchedule(TSchedTask &S);

// The day as BvPlaner stores it: whole days since 30 December 1899.
int DayNumber(const QDate &Date);
QDate DateOfDayNumber(int Day);

// "Sched" followed by the position in two digits.
QString SchedSectionName(int Index);

// What ValidateSchedule found (the editor focuses the field it names).
enum TScheduleCheck {
  scValid = 0,
  scName = 1,    // empty, not unique, or taken for an option on a command line
  scTask = 2,    // the task file does not exist, or is not named by its full path
  scCycles = 3,  // weekly: too many steps in total
  scSteps = 4,   // other schedules: too many steps in total
  scFull = 5,    // a new schedule, and the list holds MaxSchedules already
};

// Checks a schedule from the editor before it is added (Row -1) or replaces
// the schedule at Row; the first failure wins, and a full list comes before
// everything else. Message receives its text.
TScheduleCheck ValidateSchedule(const TSchedules &Schedules, const TSchedTask &S, int Row,
                                QString &Message);

// Everything BvPlaner.ini holds.
struct TPlanerSettings {
  int Top = 0;   // window position; preset with the current position before reading
  int Left = 0;
  QString JobDir;  // start folder for choosing task files; preset with the default
  TSchedules Schedules;
  // Written into [Unicode]; empty: the program's own version record.
  QString ProgramName;
  QString Version;
};

// Reads the settings (a missing file gives the presets and no schedules).
// Every schedule is normalized (NormalizeSchedule); Active is false.
void ReadPlanerSettings(const QString &IniName, TPlanerSettings &Settings);

// Writes the file anew: all entries cleared, program information in
// [Unicode], then [Config] and the schedules (at most MaxSchedules).
// Raises EWriteError when the file cannot be written; the previous file is
// then left as it was.
void WritePlanerSettings(const QString &IniName, const TPlanerSettings &Settings);

// After a step was started: writes "NextCycle", "LastFull" and "LastDay" of
// the schedule into the section that carries its name, and "FullFailed" while
// it is set (the key is removed otherwise, so that a file of a schedule whose
// full backups go well keeps the keys it always had), keeping everything
// else. The section is found by name, not by position, because the list in
// the window may have changed since the file was written. Returns false when
// the file does not exist or holds no schedule of that name (nothing is
// written then). Raises EBvError (EFOpenError, EWriteError) when the file
// cannot be read or written.
bool UpdateScheduleState(const QString &IniName, const TSchedTask &S);

// Takes "NextCycle", "LastFull", "LastDay" and "FullFailed" from the settings file into
// the schedules of the list that the file holds with the same name and the
// same rotation (task, cycles, steps, first day), except those named in
// Reset (compared without regard to case). The steps that scheduled runs
// noted while a window had the list open are so kept when the window writes
// the file anew; a schedule the window added or reset keeps its own state.
// A file that is missing or cannot be read changes nothing.
void TakeStoredStepState(TSchedules &Schedules, const QString &IniName, const QStringList &Reset);
