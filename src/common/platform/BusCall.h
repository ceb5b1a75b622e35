#pragma once
// A private D-Bus connection for one piece of work. The shared connections of
// QtDBus read the bus address once per process and cannot be pointed elsewhere
// later; these read DBUS_SYSTEM_BUS_ADDRESS / DBUS_SESSION_BUS_ADDRESS anew each
// time. A bus that is not there makes the connection fail at once, and every call
// waits a bounded time only.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>
#include <QVariantList>

// DBUS_SYSTEM_BUS_ADDRESS, else the standard system socket.
QString SystemBusAddress();
// DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus when it exists; empty when
// there is no session bus.
QString SessionBusAddress();

class TBusConnection {
 public:
  // WakeFd: a descriptor (the stop signals' pipe, StopSignals.h) whose
  // becoming readable ends every call's wait at once; -1 for none.
  explicit TBusConnection(const QString &address, int WakeFd = -1);
  ~TBusConnection();
  TBusConnection(const TBusConnection &) = delete;
  TBusConnection &operator=(const TBusConnection &) = delete;

  bool IsConnected() const;
  // Why the connection failed.
  QString ErrorText() const;
  bool CanPassFileDescriptors() const;

  // A blocking method call that never asks the user for authorization. One
  // that the wake descriptor ended returns an error reply named
  // kBusCallEndedError (the call itself may still take effect).
  QDBusMessage Call(const QString &service, const QString &path, const QString &iface, const QString &method,
                    const QVariantList &args = {}, int timeoutMs = 5000);
  // org.freedesktop.DBus.Properties.Get; false when the call fails.
  bool GetProperty(const QString &service, const QString &path, const QString &iface, const QString &name,
                   QVariant &value, int timeoutMs = 5000);

 private:
  QString FName;
  QDBusConnection FConnection;
  int FWakeFd = -1;
};

// The error name of a call whose wait the wake descriptor ended.
inline constexpr const char *kBusCallEndedError = "org.borvane.Error.WaitEnded";

// The error names that say the service, object or method is not there.
bool IsMissingServiceError(const QString &errorName);

// The object path a reply carries as its first value; empty for an error reply
// or one without values.
QString ReplyObjectPath(const QDBusMessage &reply);
