#pragma once
// What makes a scheduled task one of the suite's: the kind of program it
// starts (TBvAction) with its action word (kept in the task's user data),
// name prefix, task-file extension and captions; the command line stored as
// the program action's arguments, which the wizard's program page builds
// (BuildOptions) and reads (ParseOptions); and the look-ups the programs make
// without showing the wizard (GetUserTask, GetActiveTasks, GetTaskStatusText).
// The wizard's dialogs keep their controls' state in a TTaskProgramOptions.
#include "WinTaskFolder.h"

#include <QString>
#include <QStringList>
#include <QVector>

enum TBvAction { paBackup, paRestore, paCleanup, paSchedule, paVerify, paStarter, paMailkeep };

// Untranslated, stored: "Backup", "Restore", ... "Mailkeep".
QString BvActionWord(TBvAction Action);
// Untranslated name prefix of a new task: the word and "-".
QString BvTaskPrefix(TBvAction Action);
// ".buj", ".rsj", ".cuj", ".vfj"; empty for schedules and the starter.
QString BvTaskExtension(TBvAction Action);
// Translated: the kind's caption ("Backup", "Alternating schedule", ...).
QString BvActionText(TBvAction Action);
// Translated label of the task edit ("Tasks (Backup):", "Name of alternating schedule:", ...).
QString BvTasksLabel(TBvAction Action);
// The filter of the task-list editor: the translated filter text, "|*" and the extension.
QString BvTaskFilter(TBvAction Action);
// The wizard's caption: "Scheduled Task Wizard (<ActionText>)".
QString BvWizardCaption(TBvAction Action);
// The user data stored with a task: the word, "-" and ATask for schedules,
// the starter and Mailkeep; the word alone for the others.
QString BvTaskUserData(TBvAction Action, const QString &ATask);
// The kind has a program page (all but the starter and Mailkeep).
bool BvHasProgramPage(TBvAction Action);

// The program page's state.
struct TTaskProgramOptions {
  TBvAction Action = paBackup;
  bool Hide = true;      // "No splash screen"
  bool Parallel = false;
  int Prompt = 1;        // status-window mode (suite/StatusPrompt.h): 0 wait, 1 delay, 2 quiet, 3 error, 4 silent
  int Wait = 3;          // seconds (1..99), for Prompt 1 and 3
  int ActErr = 0;        // error kinds that skip the subsequent action
  int Priority = 0;      // 0 normal, 1 low ("slow"), 2 high ("fast")
  QString IniFile;
  int LogMode = 0;       // 0 as in task, 1 short, 2 long, 3 verbose
  int EndAction = 0;     // 0 none, 1 standby, 2 hibernate, 3 logoff, 4 shutdown, 5 restart
  QString UserOptions;   // further options, blanks trimmed
  // Task files (or the schedule name): entries separated by ",", each relative
  // to the task folder when it lies there, in double quotes when it holds a
  // blank or a comma.
  QString Tasks;
};

// The options of the page, each preceded by a blank (the ini file only with WithIni).
QString BuildOptions(const TTaskProgramOptions &Options, bool WithIni);
// Sets the page from stored arguments; task files are made relative to Path
// (the task folder, with trailing delimiter).
void ParseOptions(const QString &CmdLine, const QString &Path, TTaskProgramOptions &Options);

// The arguments a new task gets from the wizard's Execute arguments.
QString NewTaskArguments(TBvAction Action, const QString &APath, const QString &ATask, const QString &AOptions);
// The arguments stored when the wizard ends with OK (kinds with a program
// page): the task files made absolute against Path (a schedule's name kept
// whole), BuildOptions with the ini file, and the user options.
QString StoredTaskArguments(const TTaskProgramOptions &Options, const QString &Path);
// The name of a new task.
QString NewTaskName(TBvAction Action, const QString &ATask);

// The 1-based position of the first task of the folder whose user data is the
// word of Action, "-" and UserId (without regard to case); 0 when none.
int GetUserTask(TWinTaskFolder &Folder, TBvAction Action, const QString &UserId);
// The names of the tasks that start the program AFilter, with their 0-based
// positions; the result is always 0.
int GetActiveTasks(TWinTaskFolder &Folder, const QString &AFilter, QStringList &Names, QVector<int> &Positions);
// "Status: ...", "Last run time: ...", "Next run time: ..." joined by CR LF
// for the task at the 1-based AIndex; empty outside 1..count.
QString GetTaskStatusText(TWinTaskFolder &Folder, int AIndex);
