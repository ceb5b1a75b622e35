#pragma once
// Session and power: shutting down, restarting, suspending and hibernating the
// computer, logging off and locking this program's login session, and whether
// the desktop reports an active screen reader. The work is done
// by systemd-logind (org.freedesktop.login1 on the system bus); a log-off that may be
// refused asks the desktop's session manager on the session bus first.
//
// Each call opens its own bus connection from DBUS_SYSTEM_BUS_ADDRESS (default
// /run/dbus/system_bus_socket) or DBUS_SESSION_BUS_ADDRESS (default
// $XDG_RUNTIME_DIR/bus), read anew every time, and gives up after a bounded wait:
// a missing bus makes a call fail at once, never hang.
//
// Failures are reported through the result; SessionErrorText() then tells why, in
// words for the user.
#include <QList>
#include <QString>

// End-of-run actions.
enum TDownMode {
  dmNone,
  dmPowerOff,
  dmShutdown,
  dmLogOff,
  dmRestart,
  dmIdleOff,         // the machine is switched off like dmPowerOff
  dmHybridShutdown,  // Linux has no fast start-up image: shuts down like dmShutdown
};

// Suspend actions.
enum TSuspendMode { smNone, smStandby, smHibernate };

// What logind can do to the machine.
enum TPowerAction { paPowerOff, paReboot, paSuspend, paHibernate, paHybridSleep };

// Whether an action is possible: logind's answers "na", "no", "challenge" (only
// after authentication) and "yes"; pcUnknown when logind could not be asked.
enum TPowerCapability { pcUnknown, pcNotAvailable, pcNo, pcChallenge, pcYes };

// A lock that a program holds against shutting down or sleeping.
struct TInhibitor {
  QString What;  // "shutdown", "sleep", "idle", ... joined by ":"
  QString Who;
  QString Why;
  QString Mode;  // "block" or "delay"
  quint32 Uid = 0;
  quint32 Pid = 0;
};

// Why the last call of this thread failed; empty after a success.
QString SessionErrorText();

TPowerCapability GetPowerCapability(TPowerAction Action);

// Asks logind for the action. Interactive lets logind ask for a password where the
// system's policy wants one (the call then waits for the user). Without Force the
// action is refused, like a program refusing to end, while another program holds a
// blocking lock against it; with Force it is left to logind's own rules.
bool RequestPowerAction(TPowerAction Action, bool Interactive, bool Force);

// Logs off this program's login session. Force ends it at once (logind terminates
// every process of the session); otherwise the desktop's session manager is asked to
// log off without a question, so that programs can save or refuse, and only where
// there is none is the session terminated.
bool LogOffSession(bool Force);

// Locks the screen of this program's login session.
bool LockSession();

// Carries out an end-of-run or suspend action; dmNone and smNone succeed at once.
bool ExecuteDownMode(TDownMode Mode, bool Force = true, bool Interactive = false);
bool ExecuteSuspendMode(TSuspendMode Mode, bool Force = false, bool Interactive = false);

// The end action of an unattended run, where nobody may be there to answer:
// a shut down, restart or log off (forced, without a question) when Down is
// set, else the suspend or hibernate of Suspend. Empty when it worked or there
// was nothing to do, else the text to report.
QString RunEndActionUnattended(TDownMode Down, TSuspendMode Suspend);

// The login session of this program: the session its process belongs to, else the
// session that XDG_SESSION_ID names, else the user's graphical session (a program
// started by a timer belongs to none). Empty when there is none.
QString GetCurrentSessionPath();

// The class of that session ("user", "greeter", "lock-screen", "background", ...);
// empty when there is no session.
QString GetSessionClass();

// The process that opened that session (its leader: the display manager's
// session process, the remote login); 0 when there is no session or logind
// does not tell.
qint64 GetSessionLeader();

// The locks that programs hold; false when logind could not be asked.
bool ListInhibitors(QList<TInhibitor> &Inhibitors);

// Takes a lock of this process that blocks shutting down; it lasts until
// ReleaseShutdownInhibitors or the end of the process.
bool TakeShutdownInhibitor(const QString &Who, const QString &Why);

// Gives up every lock taken with TakeShutdownInhibitor.
void ReleaseShutdownInhibitors();

// ---- the system helpers' names for power and the screen reader ---------------

// Suspends (standby) or hibernates the computer through the login manager. Without
// ForceCritical a blocking lock of another program stops it; DisableWakeEvent has
// no counterpart here. False when it fails (SessionErrorText tells why).
bool SuspendSystem(bool Hibernate, bool ForceCritical, bool DisableWakeEvent);
// Gives up this program's own locks against shutting down, so that it does not
// stand in the way of its own end action. Wnd is not needed here.
bool ClearShutdownBlockReason(quintptr Wnd = 0);

// Whether the desktop reports an active screen reader (the accessibility bus's
// ScreenReaderEnabled on the session bus). False when that cannot be asked; never
// waits more than a second.
bool IsScreenReaderActive();
