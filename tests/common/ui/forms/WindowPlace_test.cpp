// A main window's place between runs. On a private X server whose window
// manager draws frames with a title bar, each program is started three times:
// moved by the window manager the first time, it must come back to the very
// same place the second and third time. In process (offscreen): a window never
// shown keeps the place it was given, and a place off the screen is brought
// onto it.
#include "ui/forms/WindowPlace.h"

#include "BorvaneStandIn.h"
#include "IniFileUtils.h"
#include "TestEnv.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <optional>
#include <ostream>

#ifdef BV_TEST_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#endif

inline void PrintTo(const QPoint &p, std::ostream *os) { *os << '(' << p.x() << ", " << p.y() << ')'; }

namespace {

TEST(WindowPlace, AWindowNeverShownKeepsThePlaceItWasGiven) {
  QWidget w;
  w.resize(300, 200);
  RestoreWindowPlace(&w, QPoint(120, 80));
  EXPECT_EQ(WindowPlace(&w), QPoint(120, 80));
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, bvtest::kWaitGuardMs));
  // Without a frame (offscreen) the frame's corner is the window's.
  ASSERT_TRUE(QTest::qWaitFor([&]() { return w.pos() == QPoint(120, 80); }, bvtest::kWaitGuardMs));
  EXPECT_EQ(WindowPlace(&w), QPoint(120, 80));
}

TEST(WindowPlace, APlaceOffTheScreenIsBroughtOntoIt) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget w;
  w.resize(300, 200);
  RestoreWindowPlace(&w, area.bottomRight() + QPoint(4000, 3000));
  EXPECT_TRUE(area.contains(QRect(WindowPlace(&w), w.size()))) << WindowPlace(&w).x() << "," << WindowPlace(&w).y();
}

#ifdef BV_TEST_XCB

// What the test asks of the X server, the way a window manager's user would see it.
class XDisplay {
 public:
  explicit XDisplay(const QByteArray &display) : FConn(xcb_connect(display.constData(), nullptr)) {
    if (Ok()) FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConn)).data->root;
  }
  ~XDisplay() { xcb_disconnect(FConn); }
  XDisplay(const XDisplay &) = delete;
  XDisplay &operator=(const XDisplay &) = delete;

  bool Ok() const { return xcb_connection_has_error(FConn) == 0; }

  // The normal (not dialog) windows of a process that the window manager shows.
  QList<xcb_window_t> MainWindowsOf(qint64 pid) {
    QList<xcb_window_t> out;
    const xcb_atom_t normal = Atom("_NET_WM_WINDOW_TYPE_NORMAL");
    for (quint32 w : Cardinals(FRoot, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
      const QList<quint32> owner = Cardinals(w, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
      const QList<quint32> type = Cardinals(w, Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
      if (owner.value(0) == quint32(pid) && (type.isEmpty() || type.contains(normal))) out << w;
    }
    return out;
  }

  // The top-left corner of the window's frame on the screen; none while the
  // window manager has not framed and shown it.
  std::optional<QPoint> FramePlace(xcb_window_t w) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attr(
        xcb_get_window_attributes_reply(FConn, xcb_get_window_attributes(FConn, w), nullptr), &std::free);
    if (!attr || attr->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
    xcb_window_t top = w;
    for (;;) {
      std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
          xcb_query_tree_reply(FConn, xcb_query_tree(FConn, top), nullptr), &std::free);
      if (!tree) return std::nullopt;
      if (tree->parent == FRoot) break;
      top = tree->parent;
    }
    if (top == w) return std::nullopt;  // not reparented into a frame yet
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
        xcb_get_geometry_reply(FConn, xcb_get_geometry(FConn, top), nullptr), &std::free);
    if (!g) return std::nullopt;
    return QPoint(g->x, g->y);
  }

  // Asks the window manager to move the frame's corner to Place, as a user
  // dragging the title bar does.
  void MoveFrame(xcb_window_t w, const QPoint &Place) {
    constexpr quint32 kNorthWest = 1, kX = 1u << 8, kY = 1u << 9, kFromPager = 2u << 12;
    SendToRoot(w, Atom("_NET_MOVERESIZE_WINDOW"),
               {kNorthWest | kX | kY | kFromPager, quint32(Place.x()), quint32(Place.y()), 0, 0});
  }

  // The close button of the title bar: the window manager asks the window to
  // close once it has told it of everything before (a move, say).
  void Close(xcb_window_t w) {
    constexpr quint32 kFromPager = 2;
    SendToRoot(w, Atom("_NET_CLOSE_WINDOW"), {XCB_CURRENT_TIME, kFromPager});
  }

 private:
  xcb_atom_t Atom(const char *name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
        xcb_intern_atom_reply(FConn, xcb_intern_atom(FConn, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  }

  QList<quint32> Cardinals(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    constexpr quint32 kMaxValues = 1024;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
        xcb_get_property_reply(FConn, xcb_get_property(FConn, 0, w, property, type, 0, kMaxValues), nullptr),
        &std::free);
    QList<quint32> out;
    if (!r || r->format != 32) return out;
    const auto *v = static_cast<const quint32 *>(xcb_get_property_value(r.get()));
    for (int i = 0; i < xcb_get_property_value_length(r.get()) / 4; ++i) out << v[i];
    return out;
  }

  void SendToRoot(xcb_window_t w, xcb_atom_t type, const QList<quint32> &data) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = w;
    e.type = type;
    for (int i = 0; i < data.size(); ++i) e.data.data32[i] = data[i];
    xcb_send_event(FConn, 0, FRoot, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&e));
    xcb_flush(FConn);
  }

  xcb_connection_t *FConn;
  xcb_window_t FRoot = 0;
};

// The programs that keep their main window's place, started without arguments.
const char *const kPrograms[] = {"BvWatchdog", "Pocketsafe", "Mailkeep", "BvStarter", "BvPlaner"};

class WindowPlaceProgram : public ::testing::TestWithParam<const char *> {};

// One start: waits for the framed main window, moves it to Expected first when
// asked, waits until its frame is at Expected, closes it and waits for the
// program's end. The frame's place seen last is returned.
QPoint startOnce(XDisplay &x, const QProcessEnvironment &env, const char *program, const QPoint &Expected,
                 bool moveFirst) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(BV_BIN_DIR "/") + QLatin1String(program), QStringList());
  EXPECT_TRUE(p.waitForStarted(bvtest::kWaitGuardMs));
  xcb_window_t window = 0;
  std::optional<QPoint> place;
  const bool framed = QTest::qWaitFor(
      [&]() {
        const QList<xcb_window_t> windows = x.MainWindowsOf(p.processId());
        window = windows.size() == 1 ? windows.first() : 0;
        place = window ? x.FramePlace(window) : std::nullopt;
        return place.has_value() || p.state() == QProcess::NotRunning;
      },
      bvtest::kWaitGuardMs);
  EXPECT_TRUE(framed && place) << program << ": no framed main window; " << p.readAllStandardError().toStdString();
  if (place) {
    if (moveFirst) x.MoveFrame(window, Expected);
    // The window manager frames the window first; the program may move it once
    // more. Where it ends is the caller's to judge.
    static_cast<void>(QTest::qWaitFor(
        [&]() {
          place = x.FramePlace(window);
          return place == Expected;
        },
        bvtest::kWaitGuardMs));
    x.Close(window);
  }
  if (!p.waitForFinished(bvtest::kWaitGuardMs)) {
    ADD_FAILURE() << program << " did not end when its window was closed";
    p.kill();
    p.waitForFinished(bvtest::kWaitGuardMs);
  }
  return place.value_or(QPoint(-1, -1));
}

// A home in which every program opens its main window and nothing else: the
// backup program found through the machine's registry file, a Thunderbird
// profile with mail, and Mailkeep's backup folder chosen.
QProcessEnvironment programHome(const QByteArray &display) {
  const QString home = bvtest::newTempDir(QStringLiteral("home"));
  const QString config = home + QStringLiteral("/.config"), machine = home + QStringLiteral("/xdg");
  const QString runtime = bvtest::newTempDir(QStringLiteral("runtime"));
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  for (const QString &d : {config + QStringLiteral("/Borvane6"), machine + QStringLiteral("/borvane"),
                           home + QStringLiteral("/.thunderbird/x1y2.default/Mail"), home + QStringLiteral("/backups")})
    EXPECT_TRUE(QDir().mkpath(d));
  bvtest::writeFile(machine + QStringLiteral("/borvane/registry.ini"),
                    "[Software\\Borvane6]\nProgram=" + bvtest::BorvaneStandIn::program().toUtf8() + "\n");
  bvtest::writeFile(home + QStringLiteral("/.thunderbird/profiles.ini"),
                    "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\n"
                    "Path=x1y2.default\nDefault=1\n");
  TUnicodeIniFile mailkeep = TUnicodeIniFile::CreateForWrite(config + QStringLiteral("/Borvane6/Mailkeep.ini"), true);
  mailkeep.WriteString(QStringLiteral("Config"), QStringLiteral("BackupDirectory"), home + QStringLiteral("/backups"));
  mailkeep.UpdateFile();

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.remove(QStringLiteral("XDG_SESSION_TYPE"));
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
  env.insert(QStringLiteral("XDG_CONFIG_DIRS"), machine);
  env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  return env;
}

TEST_P(WindowPlaceProgram, TheMainWindowComesBackWhereItWas) {
  const char *program = GetParam();
  // A screen on which the biggest main window fits wherever the test puts it.
  bvtest::XvfbServer server(true, QStringLiteral("openbox"), QStringLiteral("1280x1024x24"));
  if (server.display().isEmpty()) GTEST_SKIP() << server.error().toStdString();
  XDisplay x(server.display());
  ASSERT_TRUE(x.Ok());
  const QProcessEnvironment env = programHome(server.display());

  // Where the user moved it; then twice where it was.
  const QPoint moved(137, 111);
  EXPECT_EQ(startOnce(x, env, program, moved, true), moved) << program;
  EXPECT_EQ(startOnce(x, env, program, moved, false), moved) << program << ", second start";
  EXPECT_EQ(startOnce(x, env, program, moved, false), moved) << program << ", third start";
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowPlaceProgram, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

#endif

}  // namespace
