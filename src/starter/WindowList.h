#pragma once
// The application windows of the desktop, closing them and ending the
// programs behind them, for "terminate all running programs before starting
// backups".
//
// On X11 the windows are the window manager's client list (_NET_CLIENT_LIST);
// where no window manager keeps one, the mapped top-level windows. A window's
// program is its _NET_WM_PID. Under Wayland no program may see the windows of
// others, so the list is reported as not possible.
#include <QList>
#include <QString>

// One window of another program.
struct TTopWindow {
  QString Title;
  qint64 ProcessId = 0;  // 0 when the window does not tell
  quint32 Window = 0;    // the X window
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

// Asks a program to end (SIGTERM); false with the suite's error code.
bool TerminateProgram(qint64 ProcessId, int &ErrorCode);
