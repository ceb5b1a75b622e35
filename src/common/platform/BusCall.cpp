/*
 * Makes D-Bus calls over a connection of its own that opens in the constructor and closes in the
 * destructor. Each method call goes through Call, which either blocks plainly or, with a wake
 * descriptor, alternates between looking for the reply and polling that descriptor. GetProperty
 * builds on Call, and the helpers at the end sort error names and unpack object paths from its
 * replies. Failures come back as error replies, false or empty strings.
 */
#include "BusCall.h"

#include "GnuGetText.h"

#include <QAtomicInt>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFileInfo>

#include <cerrno>
#include <poll.h>

namespace {

// While a call waits on its wake descriptor, how often it looks whether the
// reply has come (the bus's own thread receives it).
constexpr int kReplyLookMs = 20;

// QtDBus keeps connections by name and hands out the existing one when a name is used again. The
// counter gives bv-bus-0, bv-bus-1 and so on, so two objects never share a connection and closing
// one leaves the other open.
QString nextConnectionName() {
  static QAtomicInt counter;
  return QStringLiteral("bv-bus-%1").arg(counter.fetchAndAddRelaxed(1));
}

enum TWake { wkNone, wkWoken, wkBroken };

// A time-out and an interrupted poll both count as wkNone, so the caller simply looks for the
// reply again. An event without POLLIN, such as a closed or invalid descriptor, is wkBroken.
// Nothing is read from the descriptor: it stays readable, and later calls that wait on it end as
// well.
TWake waitForWake(int Fd, int TimeoutMs) {
  pollfd p{Fd, POLLIN, 0};
  const int n = ::poll(&p, 1, TimeoutMs);
  if (n < 0) return errno == EINTR ? wkNone : wkBroken;
  if (n == 0) return wkNone;
  return (p.revents & POLLIN) ? wkWoken : wkBroken;
}

}  // namespace

QString SystemBusAddress() {
  const QString env = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
  return env.isEmpty() ? QStringLiteral("unix:path=/run/dbus/system_bus_socket") : env;
}

QString SessionBusAddress() {
  const QString env = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  if (!env.isEmpty()) return env;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
    return QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
  return QString();
}

// An empty address makes an unconnected object, so IsConnected is false and calls fail. FName must
// stay declared before FConnection, which is initialized from it.
TBusConnection::TBusConnection(const QString &address, int WakeFd)
    : FName(nextConnectionName()),
      FConnection(address.isEmpty() ? QDBusConnection(FName) : QDBusConnection::connectToBus(address, FName)),
      FWakeFd(WakeFd) {}

TBusConnection::~TBusConnection() { QDBusConnection::disconnectFromBus(FName); }

bool TBusConnection::IsConnected() const { return FConnection.isConnected(); }

QString TBusConnection::ErrorText() const {
  const QString msg = FConnection.lastError().message();
  // A connection made without an address has no error message of its own to report.
  return msg.isEmpty() ? BvTrRes("no bus address") : msg;
}

bool TBusConnection::CanPassFileDescriptors() const {
  return FConnection.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing;
}

QDBusMessage TBusConnection::Call(const QString &service, const QString &path, const QString &iface,
                                  const QString &method, const QVariantList &args, int timeoutMs) {
  QDBusMessage msg = QDBusMessage::createMethodCall(service, path, iface, method);
  msg.setArguments(args);
  msg.setInteractiveAuthorizationAllowed(false);
  if (FWakeFd < 0) return FConnection.call(msg, QDBus::Block, timeoutMs);
  // The reply (or the bus's own time-out) arrives on the bus's thread; this
  // one waits for it or for the wake descriptor, whichever comes first.
  QDBusPendingCall pending = FConnection.asyncCall(msg, timeoutMs);
  // The reply is checked before the descriptor, so one that has already come is returned even when
  // a stop is pending.
  while (!pending.isFinished()) {
    switch (waitForWake(FWakeFd, kReplyLookMs)) {
      case wkNone: break;
      case wkWoken:
        return msg.createErrorReply(QString::fromLatin1(kBusCallEndedError),
                                    BvTrRes("The wait for the answer was ended by a stop"));
      case wkBroken:
        // A descriptor that cannot wake anybody: the plain wait.
        pending.waitForFinished();
        break;
    }
  }
  return pending.reply();
}

bool TBusConnection::GetProperty(const QString &service, const QString &path, const QString &iface,
                                 const QString &name, QVariant &value, int timeoutMs) {
  const QDBusMessage reply = Call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                  QStringLiteral("Get"), {iface, name}, timeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  // Properties.Get wraps its value in a D-Bus variant; the caller receives the content without
  // that wrapper.
  value = reply.arguments().at(0).value<QDBusVariant>().variant();
  return true;
}

bool IsMissingServiceError(const QString &errorName) {
  return errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
         errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
         errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
         errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
         errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface");
}

QString ReplyObjectPath(const QDBusMessage &reply) {
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return QString();
  return reply.arguments().at(0).value<QDBusObjectPath>().path();
}
