#pragma once
// The command line with which a desktop shortcut or a scheduled task starts
// an unattended BvStarter run: built from the choices of the shortcut dialog
// (which groups, which action follows, whether other programs are ended
// first, the lock screen, the run log) and read back from a stored one, so
// that the dialog opened on an existing shortcut or task shows what it does.
//
// Command lines are argument lists; the shortcut's Exec line and the task's
// stored arguments quote them as their formats want.
#include <QString>
#include <QStringList>

// The after-backup choices of the dialog, in its order.
enum TStarterAction : int { saNone, saPrompt, saStandby, saHibernate, saLogoff, saShutdown, saRestart };
inline constexpr int StarterActionCount = saRestart + 1;

struct TStarterShortcut {
  QStringList Groups;  // the groups to run
  TStarterAction Action = saNone;
  bool Terminate = false;  // end the other programs first
  bool WriteLog = false;
  bool LockScreen = false;
  int ActErr = 0;   // "erractions", carried through
  QString IniPath;  // "ini", carried through
};

// Other programs can be ended only before a standby, hibernate, log off,
// shut down or restart.
bool CanTerminate(TStarterAction Action);

// Reads a stored command line (the arguments after the program). Options are
// matched in the dialog's order, any leading part of a name accepted: "prompt",
// "suspend" (standby, hibernate), "end" (logoff, restart, poweroff or shutdown),
// "erractions" (a number, 0 without), "term", "lockscreen" (only with
// AllowLock), "ini", "logmode" (a number, 1 without; not 0 ticks the log);
// others ("force") are dropped, a later action replaces an earlier one. Any
// other argument names groups (several separated by commas, as the program
// reads them): those in ConfigList are taken, in its spelling and order.
// Terminate stays only with an action that allows it.
TStarterShortcut ParseStarterShortcut(const QStringList &Args, const QStringList &ConfigList, bool AllowLock);

// The arguments for S: each group, then "/force", "/ini:<path>" when set,
// "/logmode:1" with the log, "/lockscreen", the action ("/prompt",
// "/suspend:standby", "/suspend:hibernate", "/end:logoff", "/end:shutdown",
// "/end:restart"), "/term" when the action allows it, "/erractions:<n>" above 0.
QStringList BuildStarterShortcut(const TStarterShortcut &S);
