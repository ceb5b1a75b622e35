// The application windows of other programs, read from a private X server
// (Xvfb) on which the test makes the windows itself, with and without a
// window manager's client list; asking them to close, through a real window
// manager and without one; and ending the program behind a window.
#include "starter/WindowList.h"

#include "TestEnv.h"
#include "TestWindow.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define BV_TEST_XCB 1
#endif


namespace {


QString listed(const QList<TTopWindow> &windows) {
  QStringList parts;
  for (const TTopWindow &w : windows) parts << QStringLiteral("%1@%2").arg(w.Title.left(40)).arg(w.ProcessId);
  return parts.join(QLatin1String(" | "));
}

}  // namespace

TEST(WindowList, AppWindowRules) {
  struct Case {
    TWindowTraits t;
    bool app;
  };
  const Case cases[] = {
      {{true, false, false, false, ""}, true},
      {{true, false, false, false, "NORMAL"}, true},
      {{true, false, false, false, "DIALOG"}, true},
      {{false, false, false, false, ""}, false},       // not shown
      {{true, true, false, false, ""}, false},         // a popup
      {{true, false, true, false, ""}, false},         // owned by another window
      {{true, false, false, true, ""}, false},         // kept off the task bar
      {{true, false, false, false, "UTILITY"}, false},  // a tool window
      {{true, false, false, false, "DOCK"}, false},
      {{true, false, false, false, "DESKTOP"}, false},
  };
  for (const Case &c : cases) EXPECT_EQ(IsAppWindow(c.t), c.app) << c.t.Type.toStdString();
}

TEST(WindowList, WithoutDesktopOrUnderWayland) {
  QList<TTopWindow> windows{{QStringLiteral("x"), 1, 0, QString()}};
  QString reason = QStringLiteral("x");
  {
    bvtest::ScopedEnv display("DISPLAY", std::nullopt);
    bvtest::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    EXPECT_FALSE(GetTopWindowList(windows, reason));
    EXPECT_TRUE(windows.isEmpty());
    EXPECT_TRUE(reason.isEmpty());  // nothing to end, nothing to report
  }
  {
    bvtest::ScopedEnv display("DISPLAY", ":0");
    bvtest::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_FALSE(GetTopWindowList(windows, reason));
    EXPECT_FALSE(reason.isEmpty());
  }
}

// What a window names is checked before its program is ended: a single
// process of this user on this machine, never the first process, the X server
// or the window manager.
TEST(WindowList, EndRefusals) {
  TEndGuard guard;
  guard.PidMax = 32768;
  guard.HostNames = {QStringLiteral("desk"), QStringLiteral("desk.example.org")};
  guard.XServer = 700;
  guard.WindowManager = 710;
  guard.Uid = 1000;
  guard.ProcessUser = [](qint64 Pid, uint &Real, uint &Effective) {
    if (Pid == 999) return false;           // not running
    Real = Pid == 801 ? 0 : 1000;           // 801: started by root
    Effective = Pid == 802 ? 0 : Real;      // 802: a set-user-id program
    return true;
  };
  struct Case {
    qint64 pid;
    const char *machine;
    const char *refusal;  // empty: may be ended
  };
  const Case cases[] = {
      {4711, "desk", ""},
      {4711, "DESK.example.org", ""},
      {32768, "desk", ""},
      {0, "desk", "The window does not name its process."},
      {0xFFFFFFFFLL, "desk", "The window names no valid process id (4294967295)."},
      {0x80000001LL, "desk", "The window names no valid process id (2147483649)."},
      {32769, "desk", "The window names no valid process id (32769)."},
      {-1, "desk", "The window names no valid process id (-1)."},
      {4711, "", "The window does not name its machine."},
      {4711, "elsewhere", "The window belongs to another machine (elsewhere)."},
      {1, "desk", "It is the system's first process."},
      {700, "desk", "It is the X server."},
      {710, "desk", "It is the window manager."},
      {999, "desk", "The process is not running."},
      {801, "desk", "The process belongs to another user."},
      {802, "desk", "The process belongs to another user."},
  };
  for (const Case &c : cases) {
    TTopWindow w{QStringLiteral("Window"), c.pid, 1, QString::fromLatin1(c.machine)};
    EXPECT_EQ(EndRefusal(w, guard), QString::fromLatin1(c.refusal)) << c.pid << " " << c.machine;
  }
  // Without the system's highest process id nothing is ended.
  guard.PidMax = 0;
  EXPECT_EQ(EndRefusal({QStringLiteral("Window"), 4711, 1, QStringLiteral("desk")}, guard),
            QStringLiteral("The highest process id of the system cannot be read."));

  // This machine's own guard knows pid_max, its name and this process's user.
  const TEndGuard local = GetEndGuard();
  EXPECT_EQ(local.PidMax, ReadPidMax());
  EXPECT_GT(local.PidMax, 1);
  ASSERT_FALSE(local.HostNames.isEmpty());
  EXPECT_EQ(EndRefusal({QStringLiteral("Me"), qint64(::getpid()), 1, local.HostNames.first()}, local), QString());
}

TEST(WindowList, TerminateProgram) {
  QProcess sleeper;
  sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
  ASSERT_TRUE(sleeper.waitForStarted());
  int code = -1;
  EXPECT_TRUE(TerminateProgram(sleeper.processId(), code));
  ASSERT_TRUE(sleeper.waitForFinished(bvtest::kWaitGuardMs));
  EXPECT_EQ(sleeper.exitStatus(), QProcess::CrashExit);  // ended by the signal
  // Never a group, never every process: numbers outside 1..pid_max are refused.
  for (const qint64 pid : {qint64(0), qint64(-1), 0xFFFFFFFFLL, 0x80000001LL, ReadPidMax() + 1}) {
    code = 0;
    EXPECT_FALSE(TerminateProgram(pid, code)) << pid;
    EXPECT_EQ(code, 87) << pid;
  }
}

#ifdef BV_TEST_XCB

namespace {

// Makes windows on the server as a program and a window manager would.
class TXClient {
 public:
  explicit TXClient(const QByteArray &display) {
    FConn = xcb_connect(display.constData(), nullptr);
    FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConn)).data->root;
  }
  ~TXClient() { xcb_disconnect(FConn); }
  bool Ok() const { return xcb_connection_has_error(FConn) == 0; }

  xcb_atom_t Atom(const char *name) {
    auto *r = xcb_intern_atom_reply(FConn, xcb_intern_atom(FConn, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
  }

  xcb_window_t Window(bool map, bool overrideRedirect = false) {
    const xcb_window_t w = xcb_generate_id(FConn);
    const uint32_t values[] = {overrideRedirect ? 1u : 0u};
    xcb_create_window(FConn, XCB_COPY_FROM_PARENT, w, FRoot, 0, 0, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
    if (map) xcb_map_window(FConn, w);
    return w;
  }

  void Set(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, int format, const void *data, uint32_t count) {
    xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, w, property, type, uint8_t(format), count, data);
  }
  void SetText(xcb_window_t w, const char *property, const char *type, const QByteArray &text) {
    Set(w, Atom(property), Atom(type), 8, text.constData(), uint32_t(text.size()));
  }
  void SetLong(xcb_window_t w, const char *property, xcb_atom_t type, uint32_t value) {
    Set(w, Atom(property), type, 32, &value, 1);
  }
  void Sync() { free(xcb_get_input_focus_reply(FConn, xcb_get_input_focus(FConn), nullptr)); }

  xcb_window_t Root() const { return FRoot; }

 private:
  xcb_connection_t *FConn;
  xcb_window_t FRoot = 0;
};

}  // namespace

TEST(WindowList, WindowsOfAnXServer) {
  bvtest::XvfbServer server;
  ASSERT_FALSE(server.display().isEmpty()) << server.error().toStdString();
  bvtest::ScopedEnv display("DISPLAY", server.display());
  bvtest::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  bvtest::ScopedEnv sessionType("XDG_SESSION_TYPE", std::nullopt);
  TXClient x(server.display());
  ASSERT_TRUE(x.Ok());

  const xcb_window_t editor = x.Window(true);
  x.SetText(editor, "_NET_WM_NAME", "UTF8_STRING", QStringLiteral("Éditeur – notes").toUtf8());
  x.SetLong(editor, "_NET_WM_PID", XCB_ATOM_CARDINAL, 4711);
  x.SetText(editor, "WM_CLIENT_MACHINE", "STRING", "desk");
  const xcb_window_t find = x.Window(true);
  x.SetText(find, "WM_NAME", "STRING", "Find");
  x.Set(find, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, &editor, 1);
  const xcb_window_t palette = x.Window(true);
  x.SetText(palette, "WM_NAME", "STRING", "Palette");
  const xcb_atom_t utility = x.Atom("_NET_WM_WINDOW_TYPE_UTILITY");
  x.Set(palette, x.Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, &utility, 1);
  const xcb_window_t hiddenFromBar = x.Window(true);
  x.SetText(hiddenFromBar, "WM_NAME", "STRING", "Notifier");
  const xcb_atom_t skip = x.Atom("_NET_WM_STATE_SKIP_TASKBAR");
  x.Set(hiddenFromBar, x.Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, &skip, 1);
  const xcb_window_t popup = x.Window(true, true);
  x.SetText(popup, "WM_NAME", "STRING", "Menu");
  x.Window(true);  // no title
  const xcb_window_t longTitle = x.Window(true);
  x.SetText(longTitle, "WM_NAME", "STRING", QByteArray(2000, 'L'));
  const xcb_window_t minimised = x.Window(false);
  x.SetText(minimised, "WM_NAME", "STRING", "Minimised");
  x.SetLong(minimised, "_NET_WM_PID", XCB_ATOM_CARDINAL, 4800);
  x.Sync();

  // Without a window manager: the mapped top-level windows.
  QList<TTopWindow> windows;
  QString reason;
  ASSERT_TRUE(GetTopWindowList(windows, reason)) << reason.toStdString();
  EXPECT_EQ(listed(windows), QStringLiteral("Éditeur – notes@4711 | %1@0").arg(QString(40, QLatin1Char('L'))));
  ASSERT_EQ(windows.size(), 2);
  EXPECT_EQ(windows[1].Title.size(), 1024);
  EXPECT_EQ(windows[0].Machine, QStringLiteral("desk"));
  EXPECT_EQ(windows[1].Machine, QString());

  // With one: its client list, a minimised window included.
  const xcb_window_t clients[] = {minimised, editor, palette, find};
  x.Set(x.Root(), x.Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, clients, 4);
  x.Sync();
  ASSERT_TRUE(GetTopWindowList(windows, reason));
  EXPECT_EQ(listed(windows), QStringLiteral("Minimised@4800 | Éditeur – notes@4711"));
}

#endif

#ifdef BV_TEST_WINDOW_PROGRAM

namespace {

// Waits until the window list holds (or no longer holds) a window.
bool listed(quint32 window) {
  QList<TTopWindow> windows;
  QString reason;
  if (!GetTopWindowList(windows, reason)) return false;
  for (const TTopWindow &w : windows)
    if (w.Window == window) return true;
  return false;
}

}  // namespace

// Asked to close, a window goes as by its close button: through the window
// manager where there is one, with its own protocol where there is none.
TEST(WindowList, CloseRequests) {
  for (const bool manager : {true, false}) {
    bvtest::XvfbServer server(manager);
    ASSERT_FALSE(server.display().isEmpty()) << server.error().toStdString();
    bvtest::ScopedEnv display("DISPLAY", server.display());
    bvtest::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    bvtest::ScopedEnv sessionType("XDG_SESSION_TYPE", std::nullopt);
    bvtest::TestWindow closes({QStringLiteral("--title"), QStringLiteral("Closes")});
    bvtest::TestWindow stays({QStringLiteral("--title"), QStringLiteral("Stays"), QStringLiteral("--ignore-close")});
    ASSERT_NE(closes.Id(), 0u);
    ASSERT_NE(stays.Id(), 0u);
    const QDeadlineTimer deadline(bvtest::kWaitGuardMs);
    while (manager && !deadline.hasExpired() && !(listed(closes.Id()) && listed(stays.Id()))) QThread::msleep(20);
    ASSERT_TRUE(listed(closes.Id())) << manager;

    EXPECT_TRUE(CloseTopWindow(closes.Id())) << manager;
    EXPECT_TRUE(closes.Ended()) << manager;
    EXPECT_TRUE(closes.Output().contains("close-request"));
    EXPECT_TRUE(CloseTopWindow(stays.Id()));
    const QDeadlineTimer asked(bvtest::kWaitGuardMs);
    while (!asked.hasExpired() && !stays.Output(50).contains("close-request")) {
    }
    EXPECT_TRUE(stays.Output().contains("close-request"));
    EXPECT_FALSE(stays.Ended(0));
    EXPECT_FALSE(CloseTopWindow(0));
  }
  bvtest::ScopedEnv display("DISPLAY", std::nullopt);
  EXPECT_FALSE(CloseTopWindow(4711));
}

#endif
