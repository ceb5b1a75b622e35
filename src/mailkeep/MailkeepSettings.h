#pragma once
// Mailkeep's command line, its own settings file and the folders it works
// with: the non-visual part of the main window's creation, shared by the
// window and the unattended run.
//
// Command line: the first argument that is no option names the Thunderbird
// profile. Options (see ClassifyArgument) are tested in this order, the first
// match winning; a word may be any leading part of an option's name, and an
// option with a value needs the colon:
//   force, ini:<file>, taskdir:<folder>, backupdir:<folder>, logmode:<number>,
//   logdir:<folder>, dark, exclude:<folder masks>, end:<action>,
//   suspend:<mode>, wait:<seconds>, prompt:<mode>, erractions:<mask>
// Options that match none of them are ignored ("lang", "portable" and
// "design" belong to the language and icon start-up); with "force" an option
// that names none of these nor "status", "hide" and "noaction", lacks its
// value, or fits several is refused (suite/UnattendedOptions.h): "/e:old*"
// is "exclude" by the order above, but "/e:hybrid" is refused, it may mean
// "end". "noaction" is what the shortcut dialog writes when the action after
// the backup may not be changed: the run never offers to change it, so the
// option is taken and changes nothing.
#include "TaskFiles.h"
#include "platform/Session.h"
#include "suite/StatusPrompt.h"

#include <QString>
#include <QStringList>

// Seconds of the status display when "wait" holds no number, and the
// status-window mode of "prompt" for any word it does not know ("delay").
inline constexpr int DefaultWaitDelay = 5;
inline constexpr int DefaultStatusPrompt = spDelay;

// What the command line says.
struct TMailkeepCommandLine {
  QString ProfileName;      // the first argument that is no option; empty when none
  bool Force = false;       // "force": unattended run
  QString IniName;          // value of "ini" as given; empty when not given
  QString JobDir;           // value of "taskdir" as given
  QString BuDir;            // value of "backupdir" (used by unattended runs only)
  int LogMode = -1;         // "logmode": the number (0 when it is none); -1 when not given
  QString LogDir;           // value of "logdir" with a trailing "/"; empty when not given
  bool UseDarkMode = false; // "dark"
  QString ExcludedDirs;     // "exclude": comma list of further folder masks
  TDownMode LogOffMode = dmNone;       // "end": shutdown, lockdown, logoff, restart, poweroff, hybrid
  bool LockScreen = false;             // "end:lockdown"
  TSuspendMode SuspendMode = smNone;   // "suspend": standby, hibernate
  int WaitDelay = DefaultWaitDelay;    // "wait": seconds (5 when it is no number)
  int StatusPrompt = DefaultStatusPrompt;  // "prompt": wait 0, delay 1, quiet 2, error 3, silent 4
  // "erractions": the kinds of error (TErrorActionBit) after which the end
  // action is skipped; 0 when it is no number.
  int ErrActions = 0;
  // Why the command line cannot be followed (an unknown value of "end" or
  // "suspend", see suite/EndActionWords.h; with "force" also an option
  // refused as above); empty when it can.
  QString Error;
};

// Scans Args (the arguments after the program name) into Cmd, which holds
// the defaults on entry.
void ParseMailkeepCommandLine(const QStringList &Args, TMailkeepCommandLine &Cmd);

// ---------------------------------------------------------------------------
// The settings file, section [Config].

struct TMailkeepConfig {
  int Top = 0;   // window position; preset with the design position before reading
  int Left = 0;
  QString BackupDirectory;        // the backup folder as entered
  QString MailProfile;            // the profile last chosen in the window
  bool BackupCalendar = true;     // "Include calendar data"
  int WaitTime = DefaultWaitDelay;        // seconds of the status display, 1 to 99
  int StatusWindow = DefaultStatusPrompt; // status-window mode, 0 to 4
  QString ExcludedFiles = DefaultExcludedFiles;
  QString ExcludedTypes = DefaultExcludedTypes;
  // Written into [Unicode]; empty: the program's own version record.
  QString ProgramName;
  QString Version;
};

// The number edit of the seconds (MinWaitTime .. MaxWaitTime, see
// suite/StatusPrompt.h) and the status-window list hold only these.
inline constexpr int MaxStatusWindow = spSilent;

// Reads [Config] of IniName into Config, whose values are the defaults of
// missing keys. A missing file changes nothing; an unreadable one raises
// EFOpenError. Seconds outside 1..99 are brought into that range, an unknown
// status-window mode becomes 1.
void ReadMailkeepConfig(const QString &IniName, TMailkeepConfig &Config);
// Writes [Config] (other sections stay) with [Unicode] Program and Version.
// Raises EWriteError when the file cannot be written.
void WriteMailkeepConfig(const QString &IniName, const TMailkeepConfig &Config);

// ---------------------------------------------------------------------------
// Folders and files.

// The program's own settings file. Without "ini" (IniOption empty): PrgName
// with the extension "ini" in SettingsDir, carried over from the
// application-data folder or the previous suite version when it does not
// exist yet. With "ini" (folder placeholders expanded): an absolute value that
// ends with "/" or has no extension is a folder and gets PrgName + ".ini"; a
// relative value with a "/" gets the extension "ini" (unless it has it) and
// is taken from the current folder; a bare name gets the extension "ini" and
// lies in SettingsDir.
QString GetMailkeepIniName(const QString &IniOption, const QString &SettingsDir, const QString &PrgName);

// The task folder, absolute and with trailing "/": the value of "taskdir"
// (folder placeholders expanded) when it names an existing folder; else
// [Config] JobDir of MainIniName when that names an existing folder; else
// UserPath + "Borvane/". ProtDir receives [Config] ProtDir of MainIniName
// (the suite's log folder; empty when not set).
QString GetMailkeepJobDir(const QString &JobDirOption, const QString &UserPath, const QString &MainIniName,
                          QString &ProtDir);
