#pragma once
// BvPlaner without its window: what the program knows once it has started
// (folders, the main backup program, the settings file, the command line),
// the list of schedules with the editor's changes, and the step run. The
// unattended run needs nothing else; the main window (ui/BvPlanerMain.h)
// shows this state and hands the user's wishes to it.
#include "ScheduleRun.h"
#include "Schedules.h"

#include <QString>
#include <QStringList>

class TPlanerProgram {
 public:
  // Reports of the run and errors of the settings file go to Reporter.
  explicit TPlanerProgram(TScheduleReporter *Reporter);

  // What the program does before its window exists: the suite's folders, the
  // main backup program, the settings file (carried over from the previous
  // places when there is none yet), the command line (Args without the
  // program), the schedules and the kind of session.
  void Create(const QStringList &Args);

  // The unattended run of a schedule named on the command line; true when
  // the run is handled and the program ends without showing its window.
  bool CheckSchedule() { return Runner.CheckSchedule(); }
  // The program's exit code once CheckSchedule ran (see TScheduleRunner::ExitCode).
  TRunExit ExitCode() const { return Runner.ExitCode; }

  // ---- the list
  TSchedules &Schedules() { return Runner.Schedules; }
  const TSchedules &Schedules() const { return Runner.Schedules; }
  int Count() const { return int(Runner.Schedules.size()); }

  // Checks S (see ValidateSchedule) and appends it with its steps not yet
  // started; Message receives the reason when it is refused.
  TScheduleCheck AddSchedule(TSchedTask S, QString &Message);
  // Checks S and puts it in place of the schedule at Row, its steps reset.
  TScheduleCheck ReplaceSchedule(int Row, TSchedTask S, QString &Message);
  // Removes the schedule at Row (later ones move up); false outside the list.
  bool RemoveSchedule(int Row);

  // The names of the scheduled tasks that start this program; a name that
  // holds "Schedule-" stands for the schedule named after it. Marks the
  // schedules that have one (Active).
  void SetActiveTasks(const QStringList &TaskNames);
  const QStringList &ActiveTasks() const { return FActiveTasks; }
  // Marks the schedules anew from the task names given last.
  void UpdateActive();

  // Columns of the schedule's row in the window's list: name (marked when a
  // command line cannot name it, see MarkOptionLikeName), task file
  // without folder, "A" for a schedule with a scheduled task (else a blank),
  // cycles, steps, the weekday of the full backup (empty when not weekly),
  // "Diff" or "Incr".
  QStringList RowTexts(int Row) const;

  // Runs the next step of the schedule at Row with the default options, as
  // "Start backup" does. The steps that scheduled runs have noted in the
  // settings file meanwhile are taken first.
  TStepOutcome StartBackup(int Row);

  // Writes the settings file anew with the window's position; the steps
  // noted by scheduled runs while the window was open are kept (see
  // TakeStoredStepState). Raises EWriteError when it cannot be written.
  void WriteSettings(int Top, int Left);

  // ---- command lines
  // The default options as one text, as scheduled tasks and shortcuts store
  // them: separated by blanks, an option that holds a blank in double quotes.
  QString DefOptionsText() const;
  // Arguments of the main backup program to edit the schedule's task file:
  // the task, "/startapp:bvplaner", "/edit".
  QStringList EditTaskArguments(int Row) const;

  // ---- state after Create
  QString AppPath;   // the suite's settings folder below the application-data folder
  QString UserPath;  // the Documents folder, with trailing "/"
  QString JobDir;    // start folder for choosing task files
  bool UseAltIni = false;
  bool UseDarkMode = false;
  // The window's place as the settings file holds it; HavePosition when it does.
  int Top = 0;
  int Left = 0;
  bool HavePosition = false;
  // Fields of the run: BvPath, IniName, SchedName, DefOptions, OtherOptions,
  // Wait, IntAct, IsBatch and the schedules.
  TScheduleRunner Runner;

 private:
  void ReadSettings();

  TScheduleReporter *FReporter;
  QStringList FActiveTasks;
  // Schedules added or reset in this session: their own steps count, not
  // those of the settings file.
  QStringList FReset;
};
