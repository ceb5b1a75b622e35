#pragma once
// The application windows of the desktop, closing them and ending the
// programs behind them, for "terminate all running programs before starting
// backups".
//
// On X11 the windows are the window manager's client list (_NET_CLIENT_LIST);
// where no window manager keeps one, the mapped top-level windows. A window's
// program is the process of the client that made it, as the X server knows it
// (WindowOwners.h); what the window itself claims (_NET_WM_PID) is anybody's
// to write and is only reported. A program is ended only after EndRefusal
// found nothing against it. Under Wayland no program may see the windows of
// others, so the list is reported as not possible.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One window of another program.
struct TTopWindow {
  QString Title;
  qint64 ProcessId = 0;  // as the window claims it (_NET_WM_PID, unsigned); 0 when it does not tell
  quint32 Window = 0;    // the X window
  QString Machine;       // WM_CLIENT_MACHINE; empty when the window does not tell
  qint64 Owner = 0;      // the process of the client that made the window, as the X server tells it; 0 when it does not
};

// True when a window counts as an application window: shown (or minimised by
// the window manager), owned by no other window, and neither a tool, menu,
// dock, desktop nor notification window nor one kept off the task bar.
struct TWindowTraits {
  bool Viewable = false;     // mapped, or listed by the window manager
  bool OverrideRedirect = false;
  bool Transient = false;    // WM_TRANSIENT_FOR names an owner
  bool SkipTaskbar = false;  // _NET_WM_STATE_SKIP_TASKBAR
  QString Type;              // _NET_WM_WINDOW_TYPE without its prefix ("NORMAL", "UTILITY", ...), empty when not set
};
bool IsAppWindow(const TWindowTraits &Window);

// The application windows with a title (at most 1024 characters of it), in
// the window manager's order. False when they cannot be listed: Reason says
// why, and stays empty when there is no desktop at all (no display).
bool GetTopWindowList(QList<TTopWindow> &Windows, QString &Reason);

// Asks a window to close, as its close button would: through the window
// manager (_NET_CLOSE_WINDOW) where it takes such requests, else with the
// window's own WM_DELETE_WINDOW protocol. The program may save its work, ask
// its user, or refuse. False when the request could not be sent (no display,
// the window is gone or takes no close requests).
bool CloseTopWindow(quint32 Window);

// What the program behind a window is checked against before it is ended.
struct TEndGuard {
  qint64 PidMax = 0;        // the highest process id of the system; 0: unknown, nothing is ended
  QStringList HostNames;    // the names of this machine
  // Whether the X server's word on who made a window (TTopWindow::Owner) is
  // this machine's process id: it tells them, and it sees this program as
  // the process it is. Without it nothing is ended, and NoOwners says why.
  bool OwnersKnown = false;
  QString NoOwners;
  QList<qint64> XServer;        // the X server's process
  QList<qint64> WindowManager;  // the makers of the window manager's check window and of its WM_Sn selection
  QList<qint64> Desktop;        // the makers of dock, panel and desktop windows
  // This program, the programs that started it and the session's leader,
  // this program first: their windows are not even asked to close.
  QList<qint64> Starters;
  uint Uid = 0;             // the user this program runs as
  // The real and effective user of a process; false when there is no such process.
  std::function<bool(qint64 ProcessId, uint &Real, uint &Effective)> ProcessUser;
};

// The guard of this system and of the display in $DISPLAY: pid_max, the host
// name, and from the X server the processes of the server itself, of the
// window manager and of the docks, panels and desktops. Starters are left to
// the caller.
TEndGuard GetEndGuard();

// Why a window is left alone altogether, neither asked to close nor its
// program ended; empty when it is not. A window made by the X server, the
// window manager, a dock, panel or desktop, or by one of the Starters is
// spared, and so is one that claims a Starter: on a display that cannot tell
// who made a window, the terminal that started this run still stays.
QString SpareReason(const TTopWindow &Window, const TEndGuard &Guard);

// Why the program behind a window must not be ended; empty when it may: the
// X server tells which process made the window (a number in 1..PidMax other
// than 1: a single process, never a group, never the system's first one), a
// window of this machine, a running process of this user (real and
// effective), neither the X server, the window manager nor a dock, panel or
// desktop.
QString EndRefusal(const TTopWindow &Window, const TEndGuard &Guard);

// The highest process id of the system (/proc/sys/kernel/pid_max); 0 when it
// cannot be read.
qint64 ReadPidMax();

// How ending the program behind a window went.
struct TEndResult {
  bool Ended = false;
  QString Name;       // its program file; empty when it cannot be read
  QString Refusal;    // why it was not signalled at all; empty when it was tried
  int ErrorCode = 0;  // the suite's code of a signal that failed
};

// Asks the program that made a window to end (SIGTERM): the process
// ProcessId, one in 1..pid_max, never a group, and only when at that moment
// it is a running process of this user that holds, as the kernel tells it,
// as many connections to the X server of $DISPLAY as the server names
// clients with its number, the window's own client among them. The process
// is held by a process descriptor from the check to the signal, so that no
// other program that got its number meanwhile is reached: a program that
// went on in the background, or ended while the server keeps its window,
// leaves the number the X server knows it by to whoever takes it next.
TEndResult EndWindowProgram(quint32 Window, qint64 ProcessId);
