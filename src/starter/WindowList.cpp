#include "WindowList.h"

#include "ErrorCodes.h"
#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"

#include <QFile>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef BV_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

// Titles are read up to this length.
constexpr int kMaxTitle = 1024;
// The system's first process: ending it ends everything.
constexpr qint64 kInitProcess = 1;
// Files of /proc read here are a few lines long.
constexpr qint64 kMaxProcFile = 64 * 1024;

[[maybe_unused]] bool IsWayland() {
  return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

// The real and effective user of a process, from its status file.
bool ReadProcessUser(qint64 ProcessId, uint &Real, uint &Effective) {
  QFile f(QStringLiteral("/proc/%1/status").arg(ProcessId));
  if (ProcessId <= 0 || !f.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray &line : f.read(kMaxProcFile).split('\n')) {
    if (!line.startsWith("Uid:")) continue;
    const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
    bool realOk = false, effectiveOk = false;
    Real = ids.value(0).toUInt(&realOk);
    Effective = ids.value(1).toUInt(&effectiveOk);
    return realOk && effectiveOk;
  }
  return false;
}

// The names WM_CLIENT_MACHINE holds for this machine: its host name, and the
// host name's first part when the system gives a full one.
QStringList LocalHostNames() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || !name[0]) return {};
  const QString full = QString::fromLocal8Bit(name);
  QStringList names{full};
  const QString first = full.section(QLatin1Char('.'), 0, 0);
  if (!first.isEmpty() && first != full) names << first;
  return names;
}

// What the guard knows without a display.
TEndGuard SystemEndGuard() {
  TEndGuard g;
  g.PidMax = ReadPidMax();
  g.HostNames = LocalHostNames();
  g.Uid = uint(::getuid());
  g.ProcessUser = ReadProcessUser;
  return g;
}

}  // namespace

qint64 ReadPidMax() {
  QFile f(QStringLiteral("/proc/sys/kernel/pid_max"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  bool ok = false;
  const qint64 n = f.read(kMaxProcFile).trimmed().toLongLong(&ok);
  // A process id is a positive pid_t.
  return ok && n > 0 && n <= INT_MAX ? n : 0;
}

QString EndRefusal(const TTopWindow &Window, const TEndGuard &Guard) {
  const qint64 pid = Window.ProcessId;
  if (pid == 0) return BvTr("The window does not name its process.");
  if (Guard.PidMax <= 0) return BvTr("The highest process id of the system cannot be read.");
  // A number beyond pid_max would reach kill() as -1 (every process of the
  // user) or as a process group.
  if (pid < 0 || pid > Guard.PidMax)
    return SafeFormat(BvTr("The window names no valid process id (%s)."), QString::number(pid));
  if (Window.Machine.isEmpty()) return BvTr("The window does not name its machine.");
  bool here = false;
  for (const QString &name : Guard.HostNames) here = here || Window.Machine.compare(name, Qt::CaseInsensitive) == 0;
  if (!here) return SafeFormat(BvTr("The window belongs to another machine (%s)."), Window.Machine);
  if (pid == kInitProcess) return BvTr("It is the system's first process.");
  if (pid == Guard.XServer) return BvTr("It is the X server.");
  if (pid == Guard.WindowManager) return BvTr("It is the window manager.");
  uint real = 0, effective = 0;
  if (!Guard.ProcessUser || !Guard.ProcessUser(pid, real, effective)) return BvTr("The process is not running.");
  if (real != Guard.Uid || effective != Guard.Uid) return BvTr("The process belongs to another user.");
  return QString();
}

bool IsAppWindow(const TWindowTraits &Window) {
  if (!Window.Viewable || Window.OverrideRedirect) return false;
  // An owned window goes with its owner; tool, menu, dock and desktop windows
  // are no programs of their own.
  if (Window.Transient || Window.SkipTaskbar) return false;
  return Window.Type.isEmpty() || Window.Type == QLatin1String("NORMAL") || Window.Type == QLatin1String("DIALOG");
}

#ifdef BV_HAVE_XCB

namespace {

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
XcbReply<T> own(T *reply) {
  return XcbReply<T>(reply, &std::free);
}

class TXConnection {
 public:
  explicit TXConnection(const QByteArray &Display) {
    FConn = xcb_connect(Display.constData(), &FScreen);
  }
  ~TXConnection() { xcb_disconnect(FConn); }
  TXConnection(const TXConnection &) = delete;
  TXConnection &operator=(const TXConnection &) = delete;

  bool Ok() const { return xcb_connection_has_error(FConn) == 0; }
  xcb_connection_t *Conn() const { return FConn; }

  xcb_window_t Root() const {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(FConn));
    for (int i = 0; i < FScreen && it.rem; ++i) xcb_screen_next(&it);
    return it.rem ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
  }

  xcb_atom_t Atom(const char *Name) const {
    auto r = own(xcb_intern_atom_reply(FConn, xcb_intern_atom(FConn, 1, uint16_t(strlen(Name)), Name), nullptr));
    if (!r) return XCB_ATOM_NONE;
    return r->atom;
  }

  QString AtomName(xcb_atom_t Atom) const {
    auto r = own(xcb_get_atom_name_reply(FConn, xcb_get_atom_name(FConn, Atom), nullptr));
    if (!r) return QString();
    return QString::fromLatin1(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get()));
  }

  // A property's value; Exists tells a missing property from an empty one.
  QByteArray Property(xcb_window_t Window, xcb_atom_t Property, xcb_atom_t Type, xcb_atom_t *ActualType = nullptr,
                      bool *Exists = nullptr, uint32_t MaxLongs = 1u << 16) const {
    if (Exists) *Exists = false;
    if (Property == XCB_ATOM_NONE) return {};
    auto r = own(xcb_get_property_reply(FConn, xcb_get_property(FConn, 0, Window, Property, Type, 0, MaxLongs),
                                        nullptr));
    if (!r || r->type == XCB_ATOM_NONE) return {};
    if (Exists) *Exists = true;
    if (ActualType) *ActualType = r->type;
    return QByteArray(static_cast<const char *>(xcb_get_property_value(r.get())),
                      xcb_get_property_value_length(r.get()));
  }

 private:
  xcb_connection_t *FConn = nullptr;
  int FScreen = 0;
};

QList<uint32_t> Longs(const QByteArray &Data) {
  QList<uint32_t> list;
  for (qsizetype i = 0; i + 4 <= Data.size(); i += 4) {
    uint32_t v;
    memcpy(&v, Data.constData() + i, 4);
    list << v;
  }
  return list;
}

}  // namespace

bool GetTopWindowList(QList<TTopWindow> &Windows, QString &Reason) {
  Windows.clear();
  Reason.clear();
  if (IsWayland()) {
    Reason = BvTr("Under Wayland the windows of other programs cannot be listed.");
    return false;
  }
  const QByteArray display = qgetenv("DISPLAY");
  if (display.isEmpty()) return false;  // no desktop: no windows
  TXConnection x(display);
  if (!x.Ok()) {
    Reason = SafeFormat(BvTr("Cannot open display \"%s\"."), QString::fromLocal8Bit(display));
    return false;
  }
  xcb_connection_t *c = x.Conn();
  const xcb_window_t root = x.Root();
  const xcb_atom_t clientList = x.Atom("_NET_CLIENT_LIST");
  const xcb_atom_t wmPid = x.Atom("_NET_WM_PID");
  const xcb_atom_t netName = x.Atom("_NET_WM_NAME");
  const xcb_atom_t utf8 = x.Atom("UTF8_STRING");
  const xcb_atom_t wmState = x.Atom("_NET_WM_STATE");
  const xcb_atom_t skipTaskbar = x.Atom("_NET_WM_STATE_SKIP_TASKBAR");
  const xcb_atom_t windowType = x.Atom("_NET_WM_WINDOW_TYPE");

  bool managed = false;
  QList<uint32_t> candidates = Longs(x.Property(root, clientList, XCB_ATOM_WINDOW, nullptr, &managed));
  if (!managed) {
    // No window manager keeps a list: the top-level windows themselves.
    auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (tree) {
      const xcb_window_t *children = xcb_query_tree_children(tree.get());
      for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) candidates << children[i];
    }
  }

  for (const uint32_t w : candidates) {
    TWindowTraits t;
    auto attr = own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
    if (!attr) continue;  // gone meanwhile
    t.OverrideRedirect = attr->override_redirect != 0;
    // A minimised window stays in the window manager's list.
    t.Viewable = managed || attr->map_state == XCB_MAP_STATE_VIEWABLE;
    bool hasOwner = false;
    x.Property(w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, nullptr, &hasOwner);
    t.Transient = hasOwner;
    for (const uint32_t s : Longs(x.Property(w, wmState, XCB_ATOM_ATOM)))
      if (s == skipTaskbar && skipTaskbar != XCB_ATOM_NONE) t.SkipTaskbar = true;
    const QList<uint32_t> types = Longs(x.Property(w, windowType, XCB_ATOM_ATOM));
    if (!types.isEmpty()) {
      t.Type = x.AtomName(types.first());
      t.Type.remove(QStringLiteral("_NET_WM_WINDOW_TYPE_"));
    }
    if (!IsAppWindow(t)) continue;

    QString title = QString::fromUtf8(x.Property(w, netName, utf8));
    if (title.isEmpty()) {
      xcb_atom_t type = XCB_ATOM_NONE;
      const QByteArray name = x.Property(w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, &type);
      title = type == utf8 ? QString::fromUtf8(name) : QString::fromLatin1(name);
    }
    if (title.isEmpty()) continue;
    TTopWindow tw;
    tw.Window = w;
    tw.Title = title.left(kMaxTitle);
    const QList<uint32_t> pid = Longs(x.Property(w, wmPid, XCB_ATOM_CARDINAL));
    tw.ProcessId = pid.isEmpty() ? 0 : qint64(pid.first());
    tw.Machine = QString::fromLocal8Bit(x.Property(w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_GET_PROPERTY_TYPE_ANY))
                     .section(QChar(0), 0, 0);
    Windows << tw;
  }
  return true;
}

TEndGuard GetEndGuard() {
  TEndGuard g = SystemEndGuard();
  const QByteArray display = qgetenv("DISPLAY");
  if (display.isEmpty() || IsWayland()) return g;
  TXConnection x(display);
  if (!x.Ok()) return g;
  // The kernel tells who is at the other end of a local connection: the X
  // server, whatever any window claims.
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(xcb_get_file_descriptor(x.Conn()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0)
    g.XServer = qint64(peer.pid);
  // The window manager names its check window on the root window, and the
  // check window names itself.
  const xcb_atom_t check = x.Atom("_NET_SUPPORTING_WM_CHECK");
  const QList<uint32_t> wm = Longs(x.Property(x.Root(), check, XCB_ATOM_WINDOW));
  if (!wm.isEmpty() && Longs(x.Property(wm.first(), check, XCB_ATOM_WINDOW)).value(0) == wm.first()) {
    const QList<uint32_t> pid = Longs(x.Property(wm.first(), x.Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL));
    if (!pid.isEmpty()) g.WindowManager = qint64(pid.first());
  }
  return g;
}

bool CloseTopWindow(quint32 Window) {
  const QByteArray display = qgetenv("DISPLAY");
  if (display.isEmpty() || Window == 0) return false;
  TXConnection x(display);
  if (!x.Ok()) return false;
  xcb_connection_t *c = x.Conn();
  const xcb_window_t root = x.Root();
  auto attr = own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, Window), nullptr));
  if (!attr) return false;  // gone meanwhile

  const xcb_atom_t netClose = x.Atom("_NET_CLOSE_WINDOW");
  const QList<uint32_t> supported = Longs(x.Property(root, x.Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM));
  xcb_client_message_event_t ev;
  memset(&ev, 0, sizeof ev);
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = Window;
  if (netClose != XCB_ATOM_NONE && supported.contains(netClose)) {
    // The window manager closes it the way its close button does.
    constexpr uint32_t kSourceOtherTool = 2;  // a pager or another tool, not the program itself
    ev.type = netClose;
    ev.data.data32[0] = XCB_CURRENT_TIME;
    ev.data.data32[1] = kSourceOtherTool;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&ev));
  } else {
    // No window manager to ask: what one would send, sent directly.
    const xcb_atom_t protocols = x.Atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = x.Atom("WM_DELETE_WINDOW");
    if (!Longs(x.Property(Window, protocols, XCB_ATOM_ATOM)).contains(deleteWindow)) return false;
    ev.type = protocols;
    ev.data.data32[0] = deleteWindow;
    ev.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, Window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ev));
  }
  // The request has reached the server when the round trip is back.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return xcb_connection_has_error(c) == 0;
}

#else

bool GetTopWindowList(QList<TTopWindow> &Windows, QString &Reason) {
  Windows.clear();
  Reason.clear();
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return false;
  Reason = BvTr("The windows of other programs cannot be listed on this system.");
  return false;
}

bool CloseTopWindow(quint32) { return false; }

TEndGuard GetEndGuard() { return SystemEndGuard(); }

#endif

bool TerminateProgram(qint64 ProcessId, int &ErrorCode) {
  ErrorCode = 0;
  // kill() takes 0 and negative numbers for groups and for everything.
  if (ProcessId <= 0 || ProcessId > ReadPidMax()) {
    ErrorCode = ERROR_INVALID_PARAMETER_CODE;
    return false;
  }
  // SIGTERM lets a program end in order: its files closed, its locks removed.
  if (::kill(pid_t(ProcessId), SIGTERM) == 0) return true;
  ErrorCode = ErrnoToWinError(errno);
  return false;
}
