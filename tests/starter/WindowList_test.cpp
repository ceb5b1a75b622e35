// The application windows of other programs, read from a private X server
// (Xvfb) on which the test makes the windows itself, with and without a
// window manager's client list; asking them to close, through a real window
// manager and without one; and ending the program behind a window.
#include "starter/WindowList.h"

#include "TestEnv.h"
#include "TestWindow.h"
#include "XvfbServer.h"
#include "starter/WindowOwners.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileInfo>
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

// The program behind a window is the one the X server says made it; it is
// checked before it is ended: a single process of this user on this machine,
// never the first process, the X server, the window manager or a dock.
TEST(WindowList, EndRefusals) {
  TEndGuard guard;
  guard.PidMax = 32768;
  guard.HostNames = {QStringLiteral("desk"), QStringLiteral("desk.example.org")};
  guard.OwnersKnown = true;
  guard.XServer = {700};
  guard.WindowManager = {710, 711};
  guard.Desktop = {720};
  guard.Uid = 1000;
  guard.ProcessUser = [](qint64 Pid, uint &Real, uint &Effective) {
    if (Pid == 999) return false;           // not running
    Real = Pid == 801 ? 0 : 1000;           // 801: started by root
    Effective = Pid == 802 ? 0 : Real;      // 802: a set-user-id program
    return true;
  };
  struct Case {
    qint64 owner;
    qint64 claim;
    const char *machine;
    const char *refusal;  // empty: may be ended
  };
  const Case cases[] = {
      {4711, 4711, "desk", ""},
      {4711, 4711, "DESK.example.org", ""},
      {32768, 0, "desk", ""},  // a window that claims nothing
      // Whatever the window claims, its maker is checked.
      {4711, 710, "desk", ""},
      {4711, 0xFFFFFFFFLL, "desk", ""},
      {710, 4711, "desk", "It is the window manager."},
      {0, 4711, "desk", "The X server does not tell which program made the window."},
      {0xFFFFFFFFLL, 4711, "desk", "The X server names no valid process id (4294967295)."},
      {0x80000001LL, 4711, "desk", "The X server names no valid process id (2147483649)."},
      {32769, 4711, "desk", "The X server names no valid process id (32769)."},
      {-1, 4711, "desk", "The X server names no valid process id (-1)."},
      {4711, 4711, "", "The window does not name its machine."},
      {4711, 4711, "elsewhere", "The window belongs to another machine (elsewhere)."},
      {1, 1, "desk", "It is the system's first process."},
      {700, 700, "desk", "It is the X server."},
      {711, 0, "desk", "It is the window manager."},
      {720, 720, "desk", "It is a dock, panel or desktop."},
      {999, 999, "desk", "The process is not running."},
      {801, 801, "desk", "The process belongs to another user."},
      {802, 802, "desk", "The process belongs to another user."},
  };
  for (const Case &c : cases) {
    TTopWindow w{QStringLiteral("Window"), c.claim, 1, QString::fromLatin1(c.machine), c.owner};
    EXPECT_EQ(EndRefusal(w, guard), QString::fromLatin1(c.refusal)) << c.owner << " " << c.machine;
  }
  const TTopWindow honest{QStringLiteral("Window"), 4711, 1, QStringLiteral("desk"), 4711};
  // Without the system's highest process id nothing is ended.
  guard.PidMax = 0;
  EXPECT_EQ(EndRefusal(honest, guard), QStringLiteral("The highest process id of the system cannot be read."));
  // Nor where the X server's word on who made a window cannot be taken.
  guard.PidMax = 32768;
  guard.OwnersKnown = false;
  EXPECT_EQ(EndRefusal(honest, guard), QStringLiteral("The X server does not tell which program made the window."));
  guard.NoOwners = QStringLiteral("No X-Resource.");
  EXPECT_EQ(EndRefusal(honest, guard), QStringLiteral("No X-Resource."));

  // This machine's own guard knows pid_max, its name and this process's user.
  bvtest::ScopedEnv display("DISPLAY", std::nullopt);
  TEndGuard local = GetEndGuard();
  EXPECT_EQ(local.PidMax, ReadPidMax());
  EXPECT_GT(local.PidMax, 1);
  ASSERT_FALSE(local.HostNames.isEmpty());
  EXPECT_FALSE(local.OwnersKnown);  // no display, no X server to ask
  local.OwnersKnown = true;
  const qint64 me = qint64(::getpid());
  EXPECT_EQ(EndRefusal({QStringLiteral("Me"), me, 1, local.HostNames.first(), me}, local), QString());
}

// Windows left alone altogether: those the X server says were made by itself,
// the window manager, a dock or one of the run's starters, and those that
// claim a starter (where a claim can only spare).
TEST(WindowList, SpareReasons) {
  TEndGuard guard;
  guard.OwnersKnown = true;
  guard.XServer = {700};
  guard.WindowManager = {710};
  guard.Desktop = {720};
  guard.Starters = {500, 300, 200};  // this program, its terminal, the session's leader
  struct Case {
    qint64 owner;
    qint64 claim;
    const char *reason;
  };
  const Case cases[] = {
      {4711, 4711, ""},
      {4711, 0, ""},
      {0, 0, ""},
      // A claim of the server, the window manager or a dock spares nothing.
      {4711, 700, ""},
      {4711, 710, ""},
      {4711, 720, ""},
      {700, 0, "the X server"},
      {710, 4711, "the window manager"},
      {720, 0, "a dock, panel or desktop"},
      {500, 0, "this program"},
      {300, 0, "a program that started this run"},
      {200, 200, "a program that started this run"},
      {4711, 500, "this program"},
      {0, 300, "a program that started this run"},
  };
  for (const Case &c : cases) {
    const TTopWindow w{QStringLiteral("Window"), c.claim, 1, QStringLiteral("desk"), c.owner};
    EXPECT_EQ(SpareReason(w, guard), QString::fromLatin1(c.reason)) << c.owner << " " << c.claim;
  }
  // Where the server's word cannot be taken, only a claim of a starter spares.
  guard.OwnersKnown = false;
  EXPECT_EQ(SpareReason({QStringLiteral("W"), 0, 1, QString(), 710}, guard), QString());
  EXPECT_EQ(SpareReason({QStringLiteral("W"), 0, 1, QString(), 500}, guard), QString());
  EXPECT_EQ(SpareReason({QStringLiteral("W"), 300, 1, QString(), 0}, guard),
            QStringLiteral("a program that started this run"));
}

namespace {

// A QueryClientIds reply as a server sends it: ids of (client, mask, value).
struct TClientId {
  quint32 client, mask;
  QList<quint32> value;
};
QByteArray reply(const QList<TClientId> &ids, qint64 lengthDelta = 0, qint64 countDelta = 0) {
  QByteArray body;
  const auto put = [](QByteArray &to, quint32 v) { to.append(reinterpret_cast<const char *>(&v), 4); };
  for (const TClientId &id : ids) {
    put(body, id.client);
    put(body, id.mask);
    put(body, quint32(id.value.size() * 4));
    for (const quint32 v : id.value) put(body, v);
  }
  QByteArray head(32, '\0');
  head[0] = 1;
  const quint32 length = quint32(body.size() / 4 + lengthDelta);
  const quint32 count = quint32(ids.size() + countDelta);
  memcpy(head.data() + 4, &length, 4);
  memcpy(head.data() + 8, &count, 4);
  return head + body;
}

}  // namespace

// What the X server answers is read with care: a reply that is cut, longer
// than it is, or names two processes for one client names none.
TEST(WindowList, ClientPidReplies) {
  constexpr quint32 kClient = 0x00400000, kXid = 1, kPid = 2;
  struct Case {
    const char *what;
    QByteArray data;
    qint64 pid;
  };
  const QByteArray honest = reply({{kClient, kPid, {4711}}});
  QByteArray notReply = honest;
  notReply[0] = 0;
  QByteArray oddValue = reply({{kClient, kPid, {4711}}});
  const quint32 odd = 3;
  memcpy(oddValue.data() + 40, &odd, 4);
  QByteArray hugeValue = honest;
  const quint32 huge = 0xFFFFFFFC;
  memcpy(hugeValue.data() + 40, &huge, 4);
  const Case cases[] = {
      {"honest", honest, 4711},
      {"with its XID first", reply({{kClient, kXid, {kClient}}, {kClient, kPid, {4711}}}), 4711},
      {"the same process twice", reply({{kClient, kPid, {4711}}, {kClient, kPid, {4711}}}), 4711},
      {"a number past pid_max, left to the guard", reply({{kClient, kPid, {0xFFFFFFFF}}}), 0xFFFFFFFFLL},
      {"no ids", reply({}), 0},
      {"another client", reply({{0x00600000, kPid, {4711}}}), 0},
      {"process 0", reply({{kClient, kPid, {0}}}), 0},
      {"a value of two numbers", reply({{kClient, kPid, {4711, 4712}}}), 0},
      {"two processes", reply({{kClient, kPid, {4711}}, {kClient, kPid, {4712}}}), 0},
      {"more ids than there are", reply({{kClient, kPid, {4711}}}, 0, 1), 0},
      {"a count of four billion", reply({{kClient, kPid, {4711}}}, 0, 0xFFFFFFFE), 0},
      {"longer than it is", reply({{kClient, kPid, {4711}}}, 1), 0},
      {"a length of four billion", reply({{kClient, kPid, {4711}}}, 0xFFFFFFF0), 0},
      {"a value length not in 4-byte units", oddValue, 0},
      {"a value longer than the reply", hugeValue, 0},
      {"no reply", notReply, 0},
      {"cut in the head", honest.left(20), 0},
      {"cut in the ids", honest.left(honest.size() - 4), 0},
      {"empty", QByteArray(), 0},
  };
  for (const Case &c : cases) EXPECT_EQ(ClientPidOfReply(c.data, kClient), c.pid) << c.what;
}

// Every client the server names a process for, each once: the processes'
// connections are counted from it, so a client named twice counts once, one
// without a process (over the network) not at all, and a reply that names
// two processes for one client, or is cut, tells nothing.
TEST(WindowList, ServerClientReplies) {
  constexpr quint32 kXid = 1, kPid = 2;
  constexpr quint32 kA = 0x00200000, kB = 0x00400000, kC = 0x00600000;
  const QByteArray three = reply({{kA, kPid, {4711}}, {kB, kPid, {4712}}, {kC, kPid, {4711}}});
  struct Case {
    const char *what;
    QByteArray data;
    bool told;
    QList<TServerClient> clients;
  };
  const Case cases[] = {
      {"three clients, two of one process", three, true, {{kA, 4711}, {kB, 4712}, {kC, 4711}}},
      {"with their XIDs, one over the network",
       reply({{kA, kXid, {}}, {kA, kPid, {4711}}, {kB, kXid, {}}}),
       true,
       {{kA, 4711}}},
      {"one client named twice", reply({{kA, kPid, {4711}}, {kA, kPid, {4711}}}), true, {{kA, 4711}}},
      {"process 0", reply({{kA, kPid, {0}}, {kB, kPid, {4712}}}), true, {{kB, 4712}}},
      {"no clients", reply({}), true, {}},
      {"two processes for one client", reply({{kA, kPid, {4711}}, {kB, kPid, {4712}}, {kA, kPid, {4713}}}), false, {}},
      {"more ids than there are", reply({{kA, kPid, {4711}}}, 0, 1), false, {}},
      {"cut in the ids", three.left(three.size() - 4), false, {}},
      {"empty", QByteArray(), false, {}},
  };
  for (const Case &c : cases) {
    QList<TServerClient> clients{{kB, 1}};
    EXPECT_EQ(ClientPidsOfReply(c.data, clients), c.told) << c.what;
    EXPECT_EQ(clients, c.clients) << c.what;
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

// Who made each window is the X server's word, not the window's: a window
// that names the window manager's process is still its maker's. The guard
// learns the server, the window manager (openbox names its process nowhere)
// and the docks from the server too.
TEST(WindowList, OwnersOfARealDesktop) {
  for (const QString &manager : {QStringLiteral("openbox"), QStringLiteral("evilwm")}) {
    SCOPED_TRACE(manager.toStdString());
    bvtest::XvfbServer server(true, manager);
    ASSERT_FALSE(server.display().isEmpty()) << server.error().toStdString();
    bvtest::ScopedEnv display("DISPLAY", server.display());
    bvtest::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    bvtest::ScopedEnv sessionType("XDG_SESSION_TYPE", std::nullopt);
    using bvtest::TestWindow;
    TestWindow honest({"--title", "Honest"});
    TestWindow liar({"--title", "Liar", "--pid", QString::number(server.windowManagerPid())});
    TestWindow dock({"--title", "Panel", "--type", "DOCK"});
    for (TestWindow *w : {&honest, &liar, &dock}) ASSERT_NE(w->Id(), 0u);
    const QDeadlineTimer managed(bvtest::kWaitGuardMs);
    QList<TTopWindow> windows;
    QString reason;
    while (!managed.hasExpired() && (!GetTopWindowList(windows, reason) || windows.size() < 2)) QThread::msleep(20);
    ASSERT_EQ(windows.size(), 2) << listed(windows).toStdString();
    for (const TTopWindow &w : windows) {
      const TestWindow &maker = w.Window == honest.Id() ? honest : liar;
      EXPECT_EQ(w.Owner, maker.Pid()) << w.Title.toStdString();
      if (&maker == &liar) EXPECT_EQ(w.ProcessId, server.windowManagerPid());
    }

    const TEndGuard guard = GetEndGuard();
    ASSERT_TRUE(guard.OwnersKnown) << guard.NoOwners.toStdString();
    EXPECT_TRUE(guard.XServer.contains(server.serverPid()));
    EXPECT_EQ(guard.WindowManager, QList<qint64>{server.windowManagerPid()});
    // openbox makes a dock window of its own.
    EXPECT_TRUE(guard.Desktop.contains(dock.Pid()));
    for (const TestWindow *w : {&honest, &liar}) EXPECT_FALSE(guard.Desktop.contains(w->Pid()));
    for (const TTopWindow &w : windows) {
      EXPECT_EQ(SpareReason(w, guard), QString()) << w.Title.toStdString();
      EXPECT_EQ(EndRefusal(w, guard), QString()) << w.Title.toStdString();
    }
  }
}

// A program is ended only when, held as it is signalled, it is a process of
// this user connected to the X server of $DISPLAY, through the abstract
// socket or through the socket file alike: not one connected to another X
// server, nor one without any connection (a number that passed to another
// program), nor a number outside 1..pid_max.
TEST(WindowList, EndsOnlyClientsOfTheDisplay) {
  bvtest::XvfbServer server, other;
  ASSERT_FALSE(server.display().isEmpty()) << server.error().toStdString();
  ASSERT_FALSE(other.display().isEmpty()) << other.error().toStdString();
  bvtest::ScopedEnv display("DISPLAY", server.display());
  bvtest::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  bvtest::ScopedEnv sessionType("XDG_SESSION_TYPE", std::nullopt);
  using bvtest::TestWindow;
  const QString socketFile = QStringLiteral("/tmp/.X11-unix/X") + QString::fromLatin1(server.display().mid(1));
  TestWindow abstract({"--title", "Abstract", "--ignore-close"});
  TestWindow viaFile({"--title", "Socket file", "--ignore-close", "--socket", socketFile});
  QProcessEnvironment elsewhereEnv = QProcessEnvironment::systemEnvironment();
  elsewhereEnv.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(other.display()));
  TestWindow elsewhere({"--title", "Elsewhere", "--ignore-close"}, elsewhereEnv);
  for (const TestWindow *w : {&abstract, &viaFile, &elsewhere}) ASSERT_NE(w->Id(), 0u);
  QProcess sleeper;
  sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
  ASSERT_TRUE(sleeper.waitForStarted());

  const QString program = QFileInfo(QStringLiteral(BV_TEST_WINDOW_PROGRAM)).canonicalFilePath();
  for (TestWindow *w : {&abstract, &viaFile}) {
    const TEndResult r = EndWindowProgram(w->Id(), w->Pid());
    EXPECT_TRUE(r.Ended) << r.Refusal.toStdString() << " " << r.ErrorCode;
    EXPECT_EQ(r.Name, program);
    EXPECT_TRUE(w->Ended());
  }
  const QString notConnected = QStringLiteral(
      "Process %1 holds no connection to this X server: the program that made the window no longer runs under that "
      "number (it may go on in the background), and another program may have it now.");
  for (const qint64 pid : {elsewhere.Pid(), sleeper.processId()}) {
    const TEndResult r = EndWindowProgram(elsewhere.Id(), pid);
    EXPECT_FALSE(r.Ended);
    EXPECT_EQ(r.Refusal, notConnected.arg(pid));
  }
  EXPECT_FALSE(elsewhere.Ended(0));
  EXPECT_EQ(sleeper.state(), QProcess::Running);

  // Never a group, never every process: numbers outside 1..pid_max are refused.
  for (const qint64 pid : {qint64(0), qint64(-1), 0xFFFFFFFFLL, 0x80000001LL, ReadPidMax() + 1}) {
    const TEndResult r = EndWindowProgram(abstract.Id(), pid);
    EXPECT_FALSE(r.Ended) << pid;
    EXPECT_EQ(r.ErrorCode, 87) << pid;
  }
  const qint64 gone = sleeper.processId();
  sleeper.kill();
  ASSERT_TRUE(sleeper.waitForFinished(bvtest::kWaitGuardMs));
  EXPECT_EQ(EndWindowProgram(elsewhere.Id(), gone).Refusal, QStringLiteral("The process is not running."));
  bvtest::ScopedEnv noDisplay("DISPLAY", std::nullopt);
  EXPECT_EQ(EndWindowProgram(elsewhere.Id(), elsewhere.Pid()).Refusal,
            QStringLiteral("The X server is not reached through a local socket, so no process can be found connected "
                           "to it."));
}

// A process that holds a connection to the X server is ended only for a
// window whose own client it holds, with every other connection the server
// counts for its number: not for another program's window, and not for a
// window the server keeps after the connection that made it closed, though
// the server still names the process as its maker and the process is
// connected anew.
TEST(WindowList, EndsOnlyTheProgramThatHoldsTheWindowsClient) {
  bvtest::XvfbServer server;
  ASSERT_FALSE(server.display().isEmpty()) << server.error().toStdString();
  bvtest::ScopedEnv display("DISPLAY", server.display());
  bvtest::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  bvtest::ScopedEnv sessionType("XDG_SESSION_TYPE", std::nullopt);
  using bvtest::TestWindow;
  TestWindow honest({"--title", "Honest", "--ignore-close"});
  TestWindow other({"--title", "Another program's", "--ignore-close"});
  TestWindow kept({"--title", "Kept", "--retain", "--stay"});
  for (const TestWindow *w : {&honest, &other, &kept}) ASSERT_NE(w->Id(), 0u);
  ASSERT_TRUE(kept.Said("connected")) << kept.Output().constData();

  struct Case {
    const char *what;
    quint32 window;
    TestWindow *program;
    QString refusal;  // empty: ended
  };
  const Case cases[] = {
      {"another program's window", other.Id(), &honest,
       QStringLiteral("The X server no longer names process %1 as the maker of the window: that program ended or "
                      "closed its connection, and another program may have its number now.")
           .arg(honest.Pid())},
      {"a window kept after its connection closed", kept.Id(), &kept,
       QStringLiteral("The connections that process %1 holds to this X server are not those the server counts for "
                      "its number (2 counted, 1 held): the program that made the window may go on in the background, "
                      "or the server keeps its window after it ended, and another program may have its number now.")
           .arg(kept.Pid())},
      {"its own window", honest.Id(), &honest, QString()},
  };
  for (const Case &c : cases) {
    const TEndResult r = EndWindowProgram(c.window, c.program->Pid());
    EXPECT_EQ(r.Refusal, c.refusal) << c.what;
    EXPECT_EQ(r.Ended, c.refusal.isEmpty()) << c.what;
    EXPECT_EQ(c.program->Ended(c.refusal.isEmpty() ? bvtest::kWaitGuardMs : 0), c.refusal.isEmpty()) << c.what;
  }
  EXPECT_FALSE(other.Ended(0));
}

// A server without the X-Resource extension cannot tell who made a window:
// its windows are still listed (asked for nothing it lacks, the connection
// stays), and the guard says why nothing may be ended.
TEST(WindowList, ServerWithoutXResource) {
  bvtest::XvfbServer server(true, QStringLiteral("evilwm"), QStringLiteral("800x600x24"),
                            {QStringLiteral("-extension"), QStringLiteral("X-Resource")});
  ASSERT_FALSE(server.display().isEmpty()) << server.error().toStdString();
  bvtest::ScopedEnv display("DISPLAY", server.display());
  bvtest::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  bvtest::ScopedEnv sessionType("XDG_SESSION_TYPE", std::nullopt);
  bvtest::TestWindow w({"--title", "Editor"});
  ASSERT_NE(w.Id(), 0u);
  const QDeadlineTimer managed(bvtest::kWaitGuardMs);
  QList<TTopWindow> windows;
  QString reason;
  while (!managed.hasExpired() && (!GetTopWindowList(windows, reason) || windows.isEmpty())) QThread::msleep(20);
  ASSERT_EQ(windows.size(), 1) << reason.toStdString();
  EXPECT_EQ(windows[0].Title, QStringLiteral("Editor"));
  EXPECT_EQ(windows[0].ProcessId, w.Pid());
  EXPECT_EQ(windows[0].Owner, 0);
  const TEndGuard guard = GetEndGuard();
  EXPECT_FALSE(guard.OwnersKnown);
  EXPECT_TRUE(guard.NoOwners.contains(QStringLiteral("X-Resource"))) << guard.NoOwners.toStdString();
  EXPECT_EQ(EndRefusal(windows[0], guard), guard.NoOwners);
}

#endif
