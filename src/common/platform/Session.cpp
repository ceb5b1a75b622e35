#include "Session.h"

#include "GnuGetText.h"

#include <QAtomicInt>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QFileInfo>
#include <QMutex>

#include <unistd.h>

namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionIface = QStringLiteral("org.freedesktop.login1.Session");
const QString kUserIface = QStringLiteral("org.freedesktop.login1.User");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Short questions must not keep a program waiting; an action may wait for logind to
// ask for a password.
constexpr int kQueryTimeoutMs = 5000;
constexpr int kActionTimeoutMs = 60000;

thread_local QString tlsError;

bool fail(const QString &text) {
  tlsError = text;
  return false;
}

bool succeed() {
  tlsError.clear();
  return true;
}

QString systemBusAddress() {
  const QString env = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
  return env.isEmpty() ? QStringLiteral("unix:path=/run/dbus/system_bus_socket") : env;
}

QString sessionBusAddress() {
  const QString env = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  if (!env.isEmpty()) return env;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
    return QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
  return QString();
}

bool isMissingService(const QString &errorName) {
  return errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
         errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
         errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
         errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
         errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface");
}

// A private connection for one piece of work. The shared connections of QtDBus
// read the bus address once per process and cannot be pointed elsewhere later.
class TBusConnection {
 public:
  explicit TBusConnection(const QString &address)
      : FName(QStringLiteral("bv-session-%1").arg(counter().fetchAndAddRelaxed(1))),
        FConnection(address.isEmpty() ? QDBusConnection(FName) : QDBusConnection::connectToBus(address, FName)) {}
  ~TBusConnection() { QDBusConnection::disconnectFromBus(FName); }
  TBusConnection(const TBusConnection &) = delete;
  TBusConnection &operator=(const TBusConnection &) = delete;

  bool IsConnected() const { return FConnection.isConnected(); }
  QString ErrorText() const {
    const QString msg = FConnection.lastError().message();
    return msg.isEmpty() ? BvTrRes("no bus address") : msg;
  }
  bool CanPassFileDescriptors() const {
    return FConnection.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing;
  }

  QDBusMessage Call(const QString &service, const QString &path, const QString &iface, const QString &method,
                    const QVariantList &args = {}, int timeoutMs = kQueryTimeoutMs) {
    QDBusMessage msg = QDBusMessage::createMethodCall(service, path, iface, method);
    msg.setArguments(args);
    msg.setInteractiveAuthorizationAllowed(false);
    return FConnection.call(msg, QDBus::Block, timeoutMs);
  }

 private:
  static QAtomicInt &counter() {
    static QAtomicInt n;
    return n;
  }
  QString FName;
  QDBusConnection FConnection;
};

QString replyErrorText(const QDBusMessage &reply) {
  if (isMissingService(reply.errorName()) && reply.errorMessage().contains(QLatin1String("login1")))
    return BvTrRes("The login manager (systemd-logind) is not running");
  return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

// Opens the system bus; on failure sets the error text.
bool openLogind(TBusConnection &bus) {
  if (bus.IsConnected()) return true;
  return fail(BvTrRes("The login manager cannot be reached: %1").arg(bus.ErrorText()));
}

QString methodOf(TPowerAction action) {
  switch (action) {
    case paPowerOff: return QStringLiteral("PowerOff");
    case paReboot: return QStringLiteral("Reboot");
    case paSuspend: return QStringLiteral("Suspend");
    case paHibernate: return QStringLiteral("Hibernate");
    case paHybridSleep: return QStringLiteral("HybridSleep");
  }
  return QString();
}

bool readInhibitors(TBusConnection &bus, QList<TInhibitor> &list, QString &error) {
  list.clear();
  const QDBusMessage reply = bus.Call(kLogin1, kLogin1Path, kManager, QStringLiteral("ListInhibitors"));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    error = replyErrorText(reply);
    return false;
  }
  const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
  if (arg.currentSignature() != QLatin1String("a(ssssuu)")) {
    error = BvTrRes("Unexpected answer of the login manager");
    return false;
  }
  arg.beginArray();
  while (!arg.atEnd()) {
    TInhibitor i;
    arg.beginStructure();
    arg >> i.What >> i.Who >> i.Why >> i.Mode >> i.Uid >> i.Pid;
    arg.endStructure();
    list.append(i);
  }
  arg.endArray();
  return true;
}

// Finds a blocking lock of another process against the action.
bool findBlocker(TBusConnection &bus, TPowerAction action, TInhibitor &blocker) {
  QList<TInhibitor> list;
  QString error;
  // A logind that cannot list its locks still enforces them itself.
  if (!readInhibitors(bus, list, error)) return false;
  const QString what = action == paPowerOff || action == paReboot ? QStringLiteral("shutdown") : QStringLiteral("sleep");
  const quint32 self = static_cast<quint32>(getpid());
  for (const TInhibitor &i : list) {
    if (i.Mode == QLatin1String("block") && i.Pid != self && i.What.split(QLatin1Char(':')).contains(what)) {
      blocker = i;
      return true;
    }
  }
  return false;
}

bool getProperty(TBusConnection &bus, const QString &path, const QString &iface, const QString &name,
                 QVariant &value) {
  const QDBusMessage reply = bus.Call(kLogin1, path, kProperties, QStringLiteral("Get"), {iface, name});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  value = reply.arguments().at(0).value<QDBusVariant>().variant();
  return true;
}

QString objectPathOf(const QDBusMessage &reply) {
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return QString();
  return reply.arguments().at(0).value<QDBusObjectPath>().path();
}

// Finds this program's session; on failure sets the error text.
QString findSessionPath(TBusConnection &bus) {
  if (!openLogind(bus)) return QString();
  QString path = objectPathOf(bus.Call(kLogin1, kLogin1Path, kManager, QStringLiteral("GetSessionByPID"),
                                       {QVariant::fromValue(static_cast<quint32>(getpid()))}));
  if (!path.isEmpty()) return path;
  const QString id = qEnvironmentVariable("XDG_SESSION_ID");
  if (!id.isEmpty()) {
    path = objectPathOf(bus.Call(kLogin1, kLogin1Path, kManager, QStringLiteral("GetSession"), {id}));
    if (!path.isEmpty()) return path;
  }
  // Started by a timer or a service: the user's graphical session is meant.
  const QString userPath = objectPathOf(bus.Call(kLogin1, kLogin1Path, kManager, QStringLiteral("GetUser"),
                                                 {QVariant::fromValue(static_cast<quint32>(getuid()))}));
  QVariant display;
  if (!userPath.isEmpty() && getProperty(bus, userPath, kUserIface, QStringLiteral("Display"), display) &&
      display.canConvert<QDBusArgument>()) {
    const QDBusArgument arg = display.value<QDBusArgument>();
    QString sessionId;
    QDBusObjectPath sessionPath;
    arg.beginStructure();
    arg >> sessionId >> sessionPath;
    arg.endStructure();
    if (!sessionId.isEmpty() && sessionPath.path() != QLatin1String("/")) return sessionPath.path();
  }
  fail(BvTrRes("No login session was found for this program"));
  return QString();
}

bool callSession(const QString &method) {
  TBusConnection bus(systemBusAddress());
  const QString path = findSessionPath(bus);
  if (path.isEmpty()) return false;
  const QDBusMessage reply = bus.Call(kLogin1, path, kSessionIface, method, {}, kActionTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage) return fail(replyErrorText(reply));
  return succeed();
}

struct TDesktopLogout {
  const char *Service;
  const char *Path;
  const char *Iface;
  const char *Method;
  QVariantList Args;
};

// Asks the desktop's session manager to log off without a question. Returns true
// when one answered (Accepted tells whether it agreed), false when there is none.
bool askDesktopToLogOut(bool &accepted, QString &error) {
  const QString address = sessionBusAddress();
  if (address.isEmpty()) return false;
  TBusConnection bus(address);
  if (!bus.IsConnected()) return false;
  const TDesktopLogout managers[] = {
      // GNOME, MATE, Cinnamon: mode 1 = no confirmation dialog, programs may still object.
      {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "Logout",
       {QVariant::fromValue(quint32(1))}},
      // KDE Plasma 6.
      {"org.kde.Shutdown", "/Shutdown", "org.kde.Shutdown", "logout", {}},
      // KDE Plasma 5: no confirmation, log off only, try now.
      {"org.kde.ksmserver", "/KSMServer", "org.kde.KSMServerInterface", "logout", {0, 0, 1}},
      // Xfce: no dialog, let programs save their state.
      {"org.xfce.SessionManager", "/org/xfce/SessionManager", "org.xfce.Session.Manager", "Logout", {false, true}},
  };
  for (const TDesktopLogout &m : managers) {
    const QDBusMessage reply = bus.Call(QString::fromLatin1(m.Service), QString::fromLatin1(m.Path),
                                        QString::fromLatin1(m.Iface), QString::fromLatin1(m.Method), m.Args,
                                        kActionTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
      accepted = true;
      return true;
    }
    if (!isMissingService(reply.errorName())) {
      accepted = false;
      error = replyErrorText(reply);
      return true;
    }
  }
  return false;
}

QMutex inhibitorMutex;
QList<QDBusUnixFileDescriptor> &heldInhibitors() {
  static QList<QDBusUnixFileDescriptor> list;
  return list;
}

}  // namespace

QString SessionErrorText() { return tlsError; }

TPowerCapability GetPowerCapability(TPowerAction Action) {
  TBusConnection bus(systemBusAddress());
  if (!openLogind(bus)) return pcUnknown;
  const QDBusMessage reply = bus.Call(kLogin1, kLogin1Path, kManager, QStringLiteral("Can") + methodOf(Action));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    fail(replyErrorText(reply));
    return pcUnknown;
  }
  succeed();
  const QString answer = reply.arguments().at(0).toString();
  if (answer == QLatin1String("yes")) return pcYes;
  if (answer == QLatin1String("challenge")) return pcChallenge;
  if (answer == QLatin1String("no")) return pcNo;
  if (answer == QLatin1String("na")) return pcNotAvailable;
  return pcUnknown;
}

bool RequestPowerAction(TPowerAction Action, bool Interactive, bool Force) {
  TBusConnection bus(systemBusAddress());
  if (!openLogind(bus)) return false;
  TInhibitor blocker;
  if (!Force && findBlocker(bus, Action, blocker))
    return fail(BvTrRes("Blocked by \"%1\": %2").arg(blocker.Who, blocker.Why));
  const QDBusMessage reply = bus.Call(kLogin1, kLogin1Path, kManager, methodOf(Action), {Interactive},
                                      kActionTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage) return fail(replyErrorText(reply));
  return succeed();
}

bool LogOffSession(bool Force) {
  if (!Force) {
    bool accepted = false;
    QString error;
    if (askDesktopToLogOut(accepted, error)) return accepted ? succeed() : fail(error);
  }
  return callSession(QStringLiteral("Terminate"));
}

bool LockSession() { return callSession(QStringLiteral("Lock")); }

bool ExecuteDownMode(TDownMode Mode, bool Force, bool Interactive) {
  switch (Mode) {
    case dmNone: return succeed();
    case dmLogOff: return LogOffSession(Force);
    case dmRestart: return RequestPowerAction(paReboot, Interactive, Force);
    case dmPowerOff:
    case dmShutdown:
    case dmIdleOff:
    case dmHybridShutdown: return RequestPowerAction(paPowerOff, Interactive, Force);
  }
  return fail(BvTrRes("Unknown end action"));
}

bool ExecuteSuspendMode(TSuspendMode Mode, bool Force, bool Interactive) {
  switch (Mode) {
    case smNone: return succeed();
    case smStandby: return RequestPowerAction(paSuspend, Interactive, Force);
    case smHibernate: return RequestPowerAction(paHibernate, Interactive, Force);
  }
  return fail(BvTrRes("Unknown end action"));
}

QString GetCurrentSessionPath() {
  TBusConnection bus(systemBusAddress());
  const QString path = findSessionPath(bus);
  if (!path.isEmpty()) succeed();
  return path;
}

QString GetSessionClass() {
  TBusConnection bus(systemBusAddress());
  const QString path = findSessionPath(bus);
  if (path.isEmpty()) return QString();
  QVariant value;
  if (!getProperty(bus, path, kSessionIface, QStringLiteral("Class"), value)) {
    fail(BvTrRes("The login manager does not tell the class of the session"));
    return QString();
  }
  succeed();
  return value.toString();
}

bool ListInhibitors(QList<TInhibitor> &Inhibitors) {
  Inhibitors.clear();
  TBusConnection bus(systemBusAddress());
  if (!openLogind(bus)) return false;
  QString error;
  if (!readInhibitors(bus, Inhibitors, error)) return fail(error);
  return succeed();
}

bool TakeShutdownInhibitor(const QString &Who, const QString &Why) {
  TBusConnection bus(systemBusAddress());
  if (!openLogind(bus)) return false;
  if (!bus.CanPassFileDescriptors()) return fail(BvTrRes("The bus cannot pass the lock to this program"));
  const QDBusMessage reply = bus.Call(kLogin1, kLogin1Path, kManager, QStringLiteral("Inhibit"),
                                      {QStringLiteral("shutdown"), Who, Why, QStringLiteral("block")});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return fail(replyErrorText(reply));
  const QDBusUnixFileDescriptor fd = reply.arguments().at(0).value<QDBusUnixFileDescriptor>();
  if (!fd.isValid()) return fail(BvTrRes("Unexpected answer of the login manager"));
  QMutexLocker lock(&inhibitorMutex);
  heldInhibitors().append(fd);
  return succeed();
}

void ReleaseShutdownInhibitors() {
  QMutexLocker lock(&inhibitorMutex);
  // Closing the last copy of the descriptor ends the lock.
  heldInhibitors().clear();
}
