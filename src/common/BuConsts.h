#pragma once
// The suite's fixed names, where it keeps its settings, the main backup
// program's command line and values, and the settings record the main windows
// fill. Who the running program is and its version record have units of their
// own (ProgramIdentity.h, VersionInfo.h), included here for the start-up code
// that needs all of them; the settings folder from the registry is
// platform/IniPath.h.
#include "ProgramIdentity.h"
#include "VersionInfo.h"

#include <QString>

// ---------------------------------------------------------------------------
// Fixed names of the product.

// The suite's settings folder below the application-data folder, and the one
// of the previous suite version that settings are carried over from.
inline const QString BvSettingsSubDir = QStringLiteral("Borvane6/");
inline const QString BvOldSettingsSubDir = QStringLiteral("Borvane5/");
// Settings file of the main backup program and the language setting file.
inline const QString BvMainIniFileName = QStringLiteral("Borvane.ini");
inline const QString BvCfgFileName = QStringLiteral("Borvane.cfg");
// Registry key of the suite (below HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE).
inline const QString BvRegistryKey = QStringLiteral("Software\\Borvane6");
inline const QString BvIniPathValue = QStringLiteral("IniPath");

// ---------------------------------------------------------------------------
// The main backup program: what the suite relies on. It is not part of the
// suite; any program that accepts these command lines and files and ends with
// these exit codes serves.

// Its executable (texts name it by its file name, as users find it), found beside the calling
// program, else through the value "Program" of Software\Borvane6 in the
// machine registry.
inline const QString BvBackupProgramFile = QStringLiteral("Borvane");
inline const QString BvBackupProgramText = QStringLiteral("Borvane");
inline const QString BvBackupProgramValue = QStringLiteral("Program");
// Backup-task and restore-task files (UTF-16 settings files).
inline const QString BvBackupTaskExt = QStringLiteral("buj");
inline const QString BvRestoreTaskExt = QStringLiteral("rsj");

// Option names of its command line ("/name" or "/name:value").
namespace BvOpt {
inline const QString StartApp = QStringLiteral("startapp");    // the caller: "mailkeep", "bvstarter", "bvplaner"
inline const QString Prompt = QStringLiteral("prompt");        // "wait", "delay", "quiet", "error", "silent"
inline const QString Wait = QStringLiteral("wait");            // seconds
inline const QString Status = QStringLiteral("status");        // "ontop", "normal"
inline const QString Hide = QStringLiteral("hide");
inline const QString Force = QStringLiteral("force");
inline const QString NoAction = QStringLiteral("noaction");
inline const QString NoSound = QStringLiteral("nosound");
inline const QString Elevate = QStringLiteral("elevate");
inline const QString Ini = QStringLiteral("ini");              // a settings path
inline const QString LogDir = QStringLiteral("logdir");        // a folder
inline const QString LogMode = QStringLiteral("logmode");      // a number
inline const QString Delay = QStringLiteral("delay");          // seconds
inline const QString XInst = QStringLiteral("xinst");          // instance number
inline const QString Mode = QStringLiteral("mode");            // "full", "differential", "incremental"
inline const QString BackupDir = QStringLiteral("backupdir");  // a folder
inline const QString Restore = QStringLiteral("restore");
inline const QString Edit = QStringLiteral("edit");
}  // namespace BvOpt

// Values it leaves for the suite to read back.
namespace BvKey {
// In a task file.
inline const QString Global = QStringLiteral("Global");
inline const QString LogName = QStringLiteral("LogName");
inline const QString LastBackup = QStringLiteral("LastBackup");
inline const QString Destination = QStringLiteral("Destination");
inline const QString BackupCount = QStringLiteral("BackupCount");
inline const QString FirstDir = QStringLiteral("Dir000");
inline const QString Volume = QStringLiteral("Volume");
// In Borvane.ini.
inline const QString Config = QStringLiteral("Config");
inline const QString JobDir = QStringLiteral("JobDir");
inline const QString ProtDir = QStringLiteral("ProtDir");
inline const QString DriveId = QStringLiteral("DriveId");
inline const QString NoCompress = QStringLiteral("NoCompress");
inline const QString ShowNotifications = QStringLiteral("ShowNotifications");
inline const QString Printer = QStringLiteral("Printer");
}  // namespace BvKey

// ---------------------------------------------------------------------------
// Settings-folder state, filled by the main windows.

// The settings folder of this run, with trailing "/".
extern QString IniDir;
// Full path of Borvane.ini in IniDir.
extern QString MainIniName;
// Sets IniDir to Dir (with trailing "/") and MainIniName to Borvane.ini in
// it; an empty Dir clears both. The one writer of the two, so that they never
// name different folders.
void SetIniDir(const QString &Dir);
// The logged-on user's name.
extern QString CurrentUserName;

// ---------------------------------------------------------------------------
// Suite settings record: mirrors the main backup program's settings; only the
// fields the suite uses are kept.

enum TPrinterOrientation { poPortrait = 0, poLandscape = 1 };

// Page margins in tenths of a millimetre.
struct TMarginRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

// Print layout of the log viewer, kept in the section "Printer" of Borvane.ini.
struct TPrinterSettings {
  QString PrtName;
  TMarginRect Margins;
  int Feed = 0;
  QString FontName;
  int FontSize = 0;
  unsigned char FontStyle = 0;  // bold 1, italic 2, underline 4, strike-out 8
  TPrinterOrientation Orientation = poPortrait;
};

struct TBvCopySettings {};
struct TBvSecCopySettings {
  int FileDateFormat = 0;  // index of the file-date format
};
struct TBvViewSettings {
  bool DarkMode = false;
  bool ShowToolTips = false;
};
struct TBvStartSettings {};
struct TBvShutdownSettings {};
struct TBvLogSettings {};
struct TBvOtherSettings {
  int MinPwdLength = 0;
};
struct TBvDirectories {
  QString LogDir;  // "ProtDir" of section "Config" of Borvane.ini
};

struct TBvSettings {
  TBvCopySettings CopySettings;
  TBvSecCopySettings SecCopySettings;
  TBvViewSettings ViewSettings;
  TBvStartSettings StartSettings;
  TBvShutdownSettings ShutdownSettings;
  TPrinterSettings PrinterSettings;
  TBvLogSettings LogSettings;
  TBvOtherSettings OtherSettings;
  TBvDirectories Directories;
};

// The process-wide instance.
extern TBvSettings BvSettings;

// ---------------------------------------------------------------------------
// Folders.

// The user's application-data folder ($XDG_CONFIG_HOME, else ~/.config),
// without trailing "/"; empty when there is none.
QString GetUserAppDataDir();
// The application-data folder, "/" and SubDir; PrgPath instead when there is
// no application-data folder, or when ForceCreate is set and the folder cannot
// be created (all missing levels are created).
QString GetAppDataSubDir(const QString &SubDir, bool ForceCreate);
// The user's Documents folder, without trailing "/".
QString GetUserDocumentsDir();
// The installation prefix of the suite, without trailing "/".
QString GetProgramFilesDir();
// AppPath: the suite's settings folder below the application-data folder
// (not created; PrgPath when there is none); UserPath: the Documents folder;
// ProgPath: the installation prefix; each with trailing "/" (empty when the
// folder is unknown).
void GetSuitePaths(QString &AppPath, QString &UserPath, QString &ProgPath);
// GetSuitePaths without the installation prefix.
void GetAppAndUserPath(QString &AppPath, QString &UserPath);
// A settings folder as the suite uses it: a relative folder (empty included)
// is placed below the application-data folder (below PrgPath when there is
// none), an absolute one is kept; the result ends with "/".
QString ResolveSettingsDir(const QString &Dir);

// ---------------------------------------------------------------------------
// Carrying settings files over.

// Copies the program's settings file from the application-data folder
// (Borvane6 below it) to FileName. True when FileName is that very file, or
// when FileName did not exist and the other one did, whether or not the copy
// succeeded: current settings exist, so the previous version's must not be
// imported in their place. A failed copy leaves FileName missing (never a
// partial file).
bool ImportAppDataSettings(const QString &FileName);
// Copies the settings file of the previous suite version (Borvane5 below
// AppDataDir, same file name) to FileName when FileName does not exist and the
// old one does. True when a copy was made; a failed copy leaves no partial file.
bool ImportOldSettings(const QString &AppDataDir, const QString &FileName);
