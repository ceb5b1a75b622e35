#pragma once
// The desktop shell's services as the programs use them: the user's folders
// and desktop shortcuts. The shell's file operations (copy, move, delete, the
// trash) are files/WinShellFileOps.h.
//
// On Linux the folders are the XDG user directories (the Startup folder is the
// XDG autostart folder) and a shortcut is a freedesktop `.desktop` launcher.
// Nothing here shows a window or raises: folders come back empty on failure,
// the other routines return status codes in the suite's error space.
#include <QString>
#include <QStringList>
#include <QUuid>

class QObject;

// ---------------------------------------------------------------------------
// Folders. All come without trailing "/", empty when there is none.

// Special-folder numbers the suite uses (the shell's numbering).
enum TSpecialFolder : int {
  sfDesktop = 0,
  sfPrograms = 2,  // the menu's program launchers
  sfPersonal = 5,  // Documents
  sfStartup = 7,   // programs started with the session: XDG autostart
  sfStartMenu = 11,
  sfMyMusic = 13,
  sfMyVideo = 14,
  sfDesktopDirectory = 16,
  sfFonts = 20,
  sfTemplates = 21,
  sfAppData = 26,        // $XDG_CONFIG_HOME
  sfLocalAppData = 28,   // $XDG_DATA_HOME
  sfInternetCache = 32,  // $XDG_CACHE_HOME
  sfCommonAppData = 35,  // shared by all users: GetAllUsersProfile
  sfProgramFiles = 38,   // the installation prefix
  sfMyPictures = 39,
  sfProfile = 40,  // $HOME
  sfProgramFilesX86 = 42,
  sfProgramFilesCommon = 43,
  sfProgramFilesCommonX86 = 44,
  sfFlagCreate = 0x8000,  // or-ed into a number: create the folder when missing
};

// Known-folder identifiers the suite uses.
namespace KnownFolder {
inline const QUuid Profile{QStringLiteral("{5E6C858F-0E22-4760-9AFE-EA3317B67173}")};
inline const QUuid Documents{QStringLiteral("{FDD39AD0-238F-46AF-ADB4-6C85480369C7}")};
inline const QUuid RoamingAppData{QStringLiteral("{3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}")};
inline const QUuid LocalAppData{QStringLiteral("{F1B32785-6FBA-4FCF-9D55-7B8E7F157091}")};
inline const QUuid Desktop{QStringLiteral("{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}")};
inline const QUuid Startup{QStringLiteral("{B97D20BB-F46A-4C97-BA10-5E3608430854}")};
inline const QUuid Programs{QStringLiteral("{A77F5D77-2E2B-44C3-A6A2-ABA601054A51}")};
inline const QUuid Downloads{QStringLiteral("{374DE290-123F-4565-9164-39C4925E467B}")};
inline const QUuid Music{QStringLiteral("{4BD8D571-6D19-48D3-BE97-422220080E43}")};
inline const QUuid Pictures{QStringLiteral("{33E28130-4E1E-4676-835A-98395C3BC3BB}")};
inline const QUuid Videos{QStringLiteral("{18989B1D-99B5-455B-841C-AB7C74E4DDFC}")};
inline const QUuid Templates{QStringLiteral("{A63293E8-664E-48DB-A079-DF759E0509F7}")};
inline const QUuid ProgramFiles{QStringLiteral("{905E63B6-C1BF-494E-B29C-65B732D3D21A}")};
inline const QUuid ProgramFilesCommon{QStringLiteral("{F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}")};
inline const QUuid ProgramFilesX86{QStringLiteral("{7C5A40EF-A0FB-4BFC-874A-C0F2E0B9FA8E}")};
inline const QUuid ProgramFilesCommonX86{QStringLiteral("{DE974D24-D9C6-4D3E-BF91-F4455120B917}")};
}  // namespace KnownFolder

QString GetSpecialFolder(int Csidl);
QString GetKnownFolder(const QUuid &FolderId);
// The user's Startup folder: $XDG_CONFIG_HOME/autostart.
QString GetStartupFolder();
QString GetUserProfileFolder();
QString GetDocumentsFolder();
QString GetAppDataFolder();
QString GetDesktopFolder();
// Kind (low seven bits): 0 the installation prefix, 1 its shared-files folder
// (<prefix>/share), 2 and 4 as 0, 3 and 5 as 1; kinds 2-5 first take the
// environment variables "ProgramFiles(x86)", "CommonProgramFiles(x86)",
// "ProgramW6432" and "CommonProgramW6432" when they are set.
QString GetProgramFilesFolder(quint8 Kind);

// File managers and desktops watch the desktop folder themselves, so a new
// launcher shows at once; kept so that callers read as they do elsewhere.
void RefreshDesktop();

// ---------------------------------------------------------------------------
// Desktop shortcuts: `.desktop` launchers (the freedesktop Desktop Entry format).

// Results of the shortcut routines: 0, or a negative status (HResultFromError
// of ErrorCodes.h).

// The file a link name stands for: ".lnk" becomes ".desktop", a name without
// ".desktop" gets it appended.
QString ShortcutFileName(const QString &LinkName);

// Renders an argument list as the value of an Exec key: each argument quoted
// when it holds a reserved character, "%" doubled, then the escapes of a
// string value applied. ParseExecLine reverses it (field codes such as %f are
// dropped); false for an unterminated quote.
QString BuildExecLine(const QStringList &Argv);
bool ParseExecLine(const QString &Value, QStringList &Argv);

// Writes the launcher LinkName (see ShortcutFileName) that starts Target with
// Arguments: Name from the file's base name, Exec, and Icon, Path (WorkDir)
// and Comment (Description) only when given. IconFile is used as it is when
// it is an image file (.svg, .png, .xpm), else its base name (in lower case,
// "-IconIndex" added for an index above 0) names a themed icon; where the
// icon theme does not know that name, the icon file beside the program of
// IconFile is written instead (see DesktopIconValue). RunAsAdmin is
// kept in the key "X-Borvane-RunAsAdmin"; the launcher itself runs the program
// as the user. The file is replaced atomically and made executable.
int CreateShortcutEx(const QString &LinkName, const QString &Target, const QString &IconFile,
                     const QStringList &Arguments, const QString &WorkDir, const QString &Description,
                     int IconIndex, bool RunAsAdmin);
// CreateShortcutEx with the target as icon file and index 0.
int CreateShortcut(const QString &LinkName, const QString &Target, const QStringList &Arguments,
                   const QString &WorkDir, const QString &Description, bool RunAsAdmin);
// Reads a launcher back: 2 when the file does not exist (all outputs empty),
// 0 on success, a negative code when it is no launcher or cannot be read.
int ReadShortcutEx(const QString &LinkName, QString &Target, QStringList &Arguments, QString &WorkDir,
                   QString &Description, bool &RunAsAdmin);
bool ReadShortcut(const QString &LinkName, QString &Target, QStringList &Arguments, QString &WorkDir,
                  QString &Description);
