#pragma once
// The options of a desktop shortcut that starts one of the suite's programs
// unattended, as the shortcut dialog shows them: how the status window
// behaves, the splash screen, parallel processing, what follows the backup
// and on which errors it does not. Read from and written to the option
// string of the started program's command line: items separated by blanks,
// an item with blanks in double quotes, names and values matched without
// regard to case and abbreviated as on the command line. Every option the
// dialog writes is read back, so that editing a shortcut keeps it; options it
// does not know are kept and written back at the end.
#include <QString>
#include <QStringList>

// "Status window": the values of the option "prompt", in item order.
enum TShortcutStatus { ssQuiet = 0, ssDelay, ssWait, ssError, ssSilent };
inline constexpr int ShortcutStatusCount = 5;

// "Action after backup", in button order.
enum TShortcutAction {
  saNone = 0,
  saStandby,
  saHibernate,
  saLogoff,
  saRestart,
  saShutdown,
  saLockDown,
  saHybridDown,
};
inline constexpr int ShortcutActionCount = 8;

struct TDesktopIconOptions {
  int Status = ssDelay;         // "Close automatically"
  bool NoSplash = true;         // "hide"
  bool Parallel = false;        // "parallel"
  bool ActionChangeable = true; // without "noaction"
  int Action = saNone;
  int ActErr = 0;               // "erractions": error kinds that skip the action
  QStringList Other;            // options the dialog does not handle, without their switch
};

// Sets Options from an option string (starting from the state Options holds:
// the dialog's defaults). Items that are no options are dropped.
void ParseDesktopIconOptions(const QString &Text, TDesktopIconOptions &Options);
// The option string: "prompt", "parallel", "hide", "noaction", the action,
// "erractions", then the other options; each after a blank, an option holding
// a blank in double quotes as a whole.
QString BuildDesktopIconOptions(const TDesktopIconOptions &Options);

// The arguments of an option string, for the launcher's command line.
QStringList ShortcutOptionArguments(const QString &Options);
