#include "WindowList.h"

#include "ErrorCodes.h"
#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "WindowOwners.h"
#include "platform/HeldProcess.h"
#include "platform/UnixSocketPeers.h"

#include <QFile>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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

// The real and effective user of a process.
bool ReadProcessUser(qint64 ProcessId, uint &Real, uint &Effective) {
  const THeldProcess process(ProcessId);
  return process.Users(Real, Effective);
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

QString SpareReason(const TTopWindow &Window, const TEndGuard &Guard) {
  const auto madeBy = [&](const QList<qint64> &Processes) {
    return Guard.OwnersKnown && Window.Owner > 0 && Processes.contains(Window.Owner);
  };
  if (madeBy(Guard.XServer)) return BvTr("the X server");
  if (madeBy(Guard.WindowManager)) return BvTr("the window manager");
  if (madeBy(Guard.Desktop)) return BvTr("a dock, panel or desktop");
  // A claim is believed only where believing it leaves a window alone.
  const auto belongsTo = [&](qint64 Process) {
    return Process > 0 && ((Guard.OwnersKnown && Window.Owner == Process) || Window.ProcessId == Process);
  };
  if (belongsTo(Guard.Starters.value(0))) return BvTr("this program");
  if (std::any_of(Guard.Starters.begin(), Guard.Starters.end(), belongsTo))
    return BvTr("a program that started this run");
  return QString();
}

QString EndRefusal(const TTopWindow &Window, const TEndGuard &Guard) {
  if (!Guard.OwnersKnown)
    return Guard.NoOwners.isEmpty() ? BvTr("The X server does not tell which program made the window.")
                                    : Guard.NoOwners;
  const qint64 pid = Window.Owner;
  // A client over the network has no process of this machine.
  if (pid == 0) return BvTr("The X server does not tell which program made the window.");
  if (Guard.PidMax <= 0) return BvTr("The highest process id of the system cannot be read.");
  // A number beyond pid_max would reach kill() as -1 (every process of the
  // user) or as a process group.
  if (pid < 0 || pid > Guard.PidMax)
    return SafeFormat(BvTr("The X server names no valid process id (%s)."), QString::number(pid));
  if (Window.Machine.isEmpty()) return BvTr("The window does not name its machine.");
  bool here = false;
  for (const QString &name : Guard.HostNames) here = here || Window.Machine.compare(name, Qt::CaseInsensitive) == 0;
  if (!here) return SafeFormat(BvTr("The window belongs to another machine (%s)."), Window.Machine);
  if (pid == kInitProcess) return BvTr("It is the system's first process.");
  if (Guard.XServer.contains(pid)) return BvTr("It is the X server.");
  if (Guard.WindowManager.contains(pid)) return BvTr("It is the window manager.");
  if (Guard.Desktop.contains(pid)) return BvTr("It is a dock, panel or desktop.");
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

// The bytes that follow a reply's 32-byte head: its length field in 4-byte units.
qint64 ReplyBody(uint32_t Length) { return qint64(Length) * 4; }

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
  int Screen() const { return FScreen; }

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
    return QString::fromLatin1(xcb_get_atom_name_name(r.get()),
                               int(qMin<qint64>(r->name_len, ReplyBody(r->length))));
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
    // The server says how long the value is twice; the shorter is what arrived.
    const qint64 size = qMin(qint64(r->value_len) * (r->format / 8), ReplyBody(r->length));
    return QByteArray(static_cast<const char *>(xcb_get_property_value(r.get())), qsizetype(size));
  }

  // The windows below a window, as many as the reply holds.
  QList<uint32_t> Children(xcb_window_t Window) const {
    QList<uint32_t> list;
    auto tree = own(xcb_query_tree_reply(FConn, xcb_query_tree(FConn, Window), nullptr));
    if (!tree) return list;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const qint64 count = qMin<qint64>(tree->children_len, ReplyBody(tree->length) / 4);
    for (qint64 i = 0; i < count; ++i) list << children[i];
    return list;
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
  // No window manager keeps a list: the top-level windows themselves.
  if (!managed) candidates = x.Children(root);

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
  QList<quint32> ids;
  for (const TTopWindow &w : Windows) ids << w.Window;
  const QList<qint64> owners = ClientPids(c, ids);
  for (qsizetype i = 0; i < Windows.size(); ++i) Windows[i].Owner = owners.value(i);
  return true;
}

namespace {

// How deep below the root window dock, panel and desktop windows are looked
// for (the window manager's frame holds them one level down, a frame part
// perhaps two), and how many windows are looked at: a desktop with many more
// is no reason to wait.
constexpr int kDesktopSearchDepth = 3;
constexpr int kDesktopSearchLimit = 8192;

// The windows that dock, panel and desktop programs make, looked for in the
// tree itself: a window manager's client list need not hold them.
QList<quint32> DesktopWindows(const TXConnection &X) {
  xcb_connection_t *c = X.Conn();
  const xcb_atom_t windowType = X.Atom("_NET_WM_WINDOW_TYPE");
  const xcb_atom_t dock = X.Atom("_NET_WM_WINDOW_TYPE_DOCK");
  const xcb_atom_t desktop = X.Atom("_NET_WM_WINDOW_TYPE_DESKTOP");
  QList<quint32> found;
  if (windowType == XCB_ATOM_NONE) return found;  // no program has ever set a type
  QList<uint32_t> level{X.Root()};
  qsizetype seen = 0;
  for (int depth = 0; depth < kDesktopSearchDepth && !level.isEmpty() && seen < kDesktopSearchLimit; ++depth) {
    QList<uint32_t> next;
    for (const uint32_t w : level) {
      next << X.Children(w).mid(0, kDesktopSearchLimit - seen - next.size());
      if (seen + next.size() >= kDesktopSearchLimit) break;
    }
    seen += next.size();
    // All questions first, then the answers: one round trip per level.
    QList<xcb_get_property_cookie_t> cookies;
    for (const uint32_t w : next) cookies << xcb_get_property(c, 0, w, windowType, XCB_ATOM_ATOM, 0, 16);
    for (qsizetype i = 0; i < next.size(); ++i) {
      auto r = own(xcb_get_property_reply(c, cookies[i], nullptr));
      if (!r || r->format != 32) continue;
      const qint64 size = qMin(qint64(r->value_len) * 4, ReplyBody(r->length));
      const QList<uint32_t> types =
          Longs(QByteArray(static_cast<const char *>(xcb_get_property_value(r.get())), qsizetype(size)));
      if ((dock != XCB_ATOM_NONE && types.contains(dock)) || (desktop != XCB_ATOM_NONE && types.contains(desktop)))
        found << next[i];
    }
    level = next;
  }
  return found;
}

// Adds the positive numbers of From to To, each once.
void AddProcesses(QList<qint64> &To, const QList<qint64> &From) {
  for (const qint64 p : From)
    if (p > 0 && !To.contains(p)) To << p;
}

}  // namespace

TEndGuard GetEndGuard() {
  TEndGuard g = SystemEndGuard();
  const QByteArray display = qgetenv("DISPLAY");
  if (display.isEmpty() || IsWayland()) return g;
  TXConnection x(display);
  if (!x.Ok()) return g;
  xcb_connection_t *c = x.Conn();
  // The kernel tells who is at the other end of a local connection: the X
  // server, whatever any window claims.
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(xcb_get_file_descriptor(c), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0)
    g.XServer << qint64(peer.pid);

  if (!HasClientIds(c)) {
    g.NoOwners = BvTr("The X server cannot tell which program made a window (it has no X-Resource extension 1.2).");
    return g;
  }
  // Its numbers are this machine's only when it sees this program as the
  // process it is: a server on another machine, or one reached over the
  // network, names other processes or none.
  if (ClientPids(c, {xcb_get_setup(c)->resource_id_base}).value(0) != qint64(::getpid())) {
    g.NoOwners = BvTr("The X server does not see this program's process (it is reached over the network or runs "
                      "elsewhere), so it cannot tell which program made a window.");
    return g;
  }
  g.OwnersKnown = true;

  QList<quint32> windows;
  // The root window is the server's own.
  const xcb_window_t root = x.Root();
  windows << root;
  // The window manager: the maker of its check window and of the window
  // that holds the screen's WM_Sn selection, which the server knows whether
  // or not the manager names its process anywhere (openbox does not).
  const QList<uint32_t> check = Longs(x.Property(root, x.Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW));
  windows << check.value(0);
  const QByteArray selectionName = "WM_S" + QByteArray::number(x.Screen());
  const xcb_atom_t selection = x.Atom(selectionName.constData());
  auto selectionOwner =
      selection == XCB_ATOM_NONE
          ? XcbReply<xcb_get_selection_owner_reply_t>(nullptr, &std::free)
          : own(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
  windows << (selectionOwner ? selectionOwner->owner : 0u);
  windows << DesktopWindows(x);
  const QList<qint64> owners = ClientPids(c, windows);
  AddProcesses(g.XServer, {owners.value(0)});
  AddProcesses(g.WindowManager, owners.mid(1, 2));
  AddProcesses(g.Desktop, owners.mid(3));
  return g;
}

namespace {

// Which process made a window is what the X server tells (X-Resource): for
// each client, the process that connected it, taken from the kernel as it
// connected. It does not tell which socket a client is, so whether the held
// process is the program behind the window is told by counting, against
// what the kernel tells of the process's own sockets:
//   - the window's own client (its id without the server's resource mask)
//     is one the server names with the process's number, and
//   - the process holds as many connections to the server as the server
//     names clients with that number, the same before and after its sockets
//     are read (a connection made or closed meanwhile leaves it unsure).
// A connection is counted for the process that made it; a process holds one
// it did not make only when it went on from its maker without starting
// another program (X libraries close theirs when one is started) or was
// handed it. So a process that holds only connections of its own holds, when
// the counts meet, every client named with its number, the window's among
// them, and that client is connected. A program that took over the number of
// a window's maker holds one connection fewer than the server counts: it
// does not hold the one of the maker's child in the background, nor the
// one of a maker that ended while the server keeps its window (close-down
// mode "retain") and still names it with the number.
QString ConnectionRefusal(const THeldProcess &Process, quint32 Window) {
  const QString pid = QString::number(Process.ProcessId());
  const QByteArray display = qgetenv("DISPLAY");
  std::unique_ptr<TXConnection> x;
  if (!display.isEmpty() && !IsWayland()) x = std::make_unique<TXConnection>(display);
  const TUnixServer server = x && x->Ok() ? UnixServerOf(xcb_get_file_descriptor(x->Conn())) : TUnixServer();
  if (server.Serving == 0)
    return BvTr("The X server is not reached through a local socket, so no process can be found connected to it.");
  if (!Process.InOwnNetwork())
    return SafeFormat(BvTr("Process %s runs in a network namespace of its own (a sandbox), where its connections "
                           "cannot be seen."),
                      pid);
  xcb_connection_t *c = x->Conn();
  QList<TServerClient> before, after;
  const bool told = ServerClients(c, before);
  const QList<quint32> held = ConnectionsTo(Process, server);
  if (held.isEmpty())
    return SafeFormat(BvTr("Process %s holds no connection to this X server: the program that made the window no "
                           "longer runs under that number (it may go on in the background), and another program may "
                           "have it now."),
                      pid);
  if (!told || !ServerClients(c, after)) return BvTr("The X server does not tell which programs are connected to it.");
  const auto numbered = [&](const QList<TServerClient> &Clients) {
    QList<quint32> bases;
    for (const TServerClient &client : Clients)
      if (client.Pid == Process.ProcessId()) bases << client.Base;
    return bases;
  };
  const QList<quint32> counted = numbered(before);
  if (numbered(after) != counted)
    return SafeFormat(BvTr("The connections of process %s to this X server changed while they were counted."), pid);
  const quint32 windowClient = Window & ~xcb_get_setup(c)->resource_id_mask;
  if (Window == 0 || !counted.contains(windowClient))
    return SafeFormat(BvTr("The X server no longer names process %s as the maker of the window: that program ended "
                           "or closed its connection, and another program may have its number now."),
                      pid);
  if (counted.size() != held.size())
    return SafeFormat(BvTr("The connections that process %s holds to this X server are not those the server counts "
                           "for its number (%s counted, %s held): the program that made the window may go on in the "
                           "background, or the server keeps its window after it ended, and another program may have "
                           "its number now."),
                      pid, QString::number(counted.size()), QString::number(held.size()));
  return QString();
}

}  // namespace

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

namespace {
QString ConnectionRefusal(const THeldProcess &, quint32) {
  return BvTr("The X server is not reached through a local socket, so no process can be found connected to it.");
}
}  // namespace

TEndGuard GetEndGuard() { return SystemEndGuard(); }

#endif

TEndResult EndWindowProgram(quint32 Window, qint64 ProcessId) {
  TEndResult r;
  // kill() would take 0 and negative numbers for groups and for everything.
  if (ProcessId <= 0 || ProcessId > ReadPidMax()) {
    r.ErrorCode = ERROR_INVALID_PARAMETER_CODE;
    return r;
  }
  // Held from here on: whatever is read below and the signal are this process's.
  const THeldProcess process(ProcessId);
  uint real = 0, effective = 0;
  if (!process.Users(real, effective)) {
    r.Refusal = process.Error() == ENOSYS || process.Error() == EPERM
                    ? BvTr("This system cannot hold a process while it is checked (Linux 5.3 or later can).")
                    : BvTr("The process is not running.");
    return r;
  }
  const uint uid = uint(::getuid());
  if (real != uid || effective != uid) {
    r.Refusal = BvTr("The process belongs to another user.");
    return r;
  }
  r.Refusal = ConnectionRefusal(process, Window);
  if (!r.Refusal.isEmpty()) return r;
  r.Name = process.ImageName();
  // SIGTERM lets a program end in order: its files closed, its locks removed.
  r.Ended = process.Signal(SIGTERM, r.ErrorCode);
  return r;
}
