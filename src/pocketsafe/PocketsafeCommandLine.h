#pragma once
// Pocketsafe's command line and the folders and files it names:
//   Pocketsafe [TASK] [/force] [/close] [/dark]
// TASK names a task file: folder placeholders are expanded, a relative name
// is taken in the task folder and ".dbj" is appended unless the name has it
// ("Phone" is <task folder>/Phone.dbj; "Phone.rsj" is Phone.rsj.dbj); the
// last one given wins. The options are tested in the order dark, close,
// force; a leading part of a name is enough ("/f", "/c", "/d"). Options with
// a value and other words are ignored ("lang", "ini", "portable" and "design"
// belong to the language and icon start-up).
//
// With "force" an option that names none of these nor the start-up ones
// ("/force:x", "/shutdown") is refused: nothing runs (suite/UnattendedOptions.h).
//
// "force" runs the task unattended before any window exists (DeviceTaskRun.h);
// "close", or a missing display, ends the program afterwards with an exit
// code (see TUnattendedResult), else the window opens with the run's log.
#include <QString>
#include <QStringList>

struct TPocketsafeCommandLine {
  QString TaskName;  // full name of the task file; empty when none is given
  bool Force = false;
  bool Close = false;
  bool Dark = false;
  // With "force": why the command line cannot be followed; empty when it can.
  QString Error;
};

TPocketsafeCommandLine ParsePocketsafeCommandLine(const QStringList &Args, const QString &TaskFolder);

// The folder of task files, with trailing "/": the folder "JobDir" of the
// section "Config" of Borvane.ini (MainIniName) when it names one that
// exists, else UserPath (the documents folder) + "Borvane/".
QString GetDeviceTaskFolder(const QString &UserPath, const QString &MainIniName);

// The run log of an unattended run: "db-" + the task file's name with the
// extension "log", in the settings folder SettingsDir (db-Phone.log for
// Phone.dbj).
QString RunLogFileName(const QString &SettingsDir, const QString &TaskName);
