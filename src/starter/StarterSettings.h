#pragma once
// BvStarter's backup groups and its settings file BvStarter.ini: the
// non-visual part that the main window and the unattended run share.
//
// A group names the task files of the main backup program to run, the account
// to run them under, and how to run them. The settings file keeps the window
// position, the error-mail settings and one section [TaskNN] per group
// (NN = position from 0, at least two digits); passwords are stored encoded.
#include "MailData.h"
#include "suite/StatusPrompt.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QString>

#include <memory>
#include <vector>

// The most seconds between the starts of a group's parallel tasks, as the
// window offers them; a group's Delay stays within MinWaitTime .. MaxWaitTime
// (suite/StatusPrompt.h). Values read from the file are kept within them.
inline constexpr int MaxStartDelay = 3600;

// One task file of a group.
struct TTaskEntry {
  QString FileName;  // full path of the task file
  bool Enabled = true;
  // During a parallel run: the process started for it (not owned).
  QObject *Object = nullptr;
};

// One backup group.
class TTaskProperties {
 public:
  explicit TTaskProperties(const QString &ADesc);

  QString Desc;       // group name, shown and used on the command line
  QString User;       // account: a user name (a domain part "dom\user" is kept as given)
  QString Pwd;        // fixed password of the account, plain in memory
  QString AltLogDir;  // folder for the backup program's logs ("logdir")
  bool PwdPrompt = true;
  bool NoSplash = false;
  bool PlaySound = false;
  bool ParProc = false;  // run the task files in parallel
  bool RunAs = false;    // the backup program elevates itself ("elevate")
  int Index = -1;        // position in the group list
  int Delay = 5;         // seconds of the status display ("wait"), MinWaitTime .. MaxWaitTime
  int StartDelay = 0;    // seconds between the starts of parallel tasks, 0 .. MaxStartDelay
  int Status = 1;        // status-window mode 0..4
  QList<TTaskEntry> Tasks;

  // Sets the defaults and clears the task files.
  void Reset();
  void ClearTasks() { Tasks.clear(); }
  // Appends a task file and returns its index.
  int AddTask(const QString &AFilename, bool AEnabled);
  bool IsChecked(int AIndex) const;
  void RemoveTask(int AIndex);
  // True when nothing but the name was given: no task file, no account, no
  // password, no log folder, and the settings Reset sets.
  bool IsBlank() const;
};

// The list of groups, in display order; it owns them. Names match without
// regard to case.
class TTaskGroups {
 public:
  int Count() const { return int(FItems.size()); }
  TTaskProperties *At(int AIndex) const;
  // Position of the group named ADesc, -1 when there is none.
  int IndexOf(const QString &ADesc) const;
  // Appends the group and sets its Index.
  TTaskProperties *Add(std::unique_ptr<TTaskProperties> AGroup);
  TTaskProperties *Add(const QString &ADesc);
  // Removes and frees the group; the groups behind it move up.
  void Remove(int AIndex);
  // Keeps the groups at the positions Order names, in that order (the list
  // editor's result); the others are freed.
  void Rearrange(const QList<int> &Order);
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TTaskProperties>> FItems;
};

// Where BvStarter keeps its files.
struct TStarterPaths {
  QString IniDir;       // settings folder, with trailing "/"
  QString IniName;      // the program's settings file
  QString AIniPath;     // folder of a settings file given with "ini" (absolute), else empty
  QString MainIniName;  // Borvane.ini in the settings folder
  QString LogName;      // the run log, beside the settings file
};

// Resolves the settings folder and files. AppPath is the suite's folder below
// the application-data folder; IniOption the value of the option "ini" (empty
// when not given); PrgName the program's name. Without "ini" the settings
// folder comes from the registry value IniPath (else AppPath) and is created;
// an older settings file is carried over. An absolute "ini" value (folder
// placeholders expanded) names the file, or a folder when it ends with "/" or
// has no extension; its folder then replaces the settings folder. A relative
// value names a file in AppPath. Sets the suite's IniDir and MainIniName.
TStarterPaths GetStarterPaths(const QString &AppPath, const QString &IniOption, const QString &PrgName);

// Everything BvStarter.ini holds besides the application dialog's section.
struct TStarterSettings {
  int Top = 0;     // window position; preset with the design position before reading
  int Left = 0;
  int Height = 0;  // client size, written only
  int Width = 0;
  QString LastTask;  // name of the group last shown
  QString LastDir;   // folder last used for adding task files
  MailDlg::TMailData MailData;
  TTaskGroups Groups;
  // What reading found that the user has to hear of: groups that no command
  // line can name (see GroupNameError). Filled by ReadStarterSettings.
  QStringList Notes;
  // Written into [Unicode]; empty: the program's own version record.
  QString ProgramName;
  QString Version;
};

// Reads the settings (a missing file gives the defaults). LastTask is kept as
// it is when GroupFromCommandLine is true. Task files that no longer exist are
// dropped from their groups; a group whose name holds a comma (written by
// hand), or one that begins as an option does, is kept, with a note that
// only the window can start it.
void ReadStarterSettings(const QString &IniName, TStarterSettings &Settings, bool GroupFromCommandLine);

// Writes the settings into IniName, keeping its other sections. Sections of
// groups that no longer exist are removed, and the file is readable by its
// owner only. Leave, when given, is a group that is not written (the window's
// placeholder that nobody filled in). Raises EWriteError when the file cannot
// be written.
void SaveToIni(const QString &IniName, TStarterSettings &Settings, const TTaskProperties *Leave = nullptr);

// Why a group name cannot be taken, empty when it can: the command lines of
// shortcuts and scheduled tasks separate group names with commas, so a name
// that holds one would start two unknown groups; and a name that they would
// take for an option ("-x", "/Weekly", see OptionLikeNameError) starts none.
QString GroupNameError(const QString &Name);

// "Task" followed by the position with at least two digits.
QString TaskSectionName(int AIndex);
