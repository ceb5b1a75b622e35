#include "platform/LogonType.h"

#include "platform/BusCall.h"
#include "platform/Display.h"

#include <QFile>
#include <QStringList>
#include <QVariant>

#include <unistd.h>

namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionIface = QStringLiteral("org.freedesktop.login1.Session");

// The kernel's session id of this process; empty when it has none.
QString kernelSessionId() {
  QFile f(QStringLiteral("/proc/self/sessionid"));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  bool ok = false;
  const quint64 id = f.readAll().trimmed().toULongLong(&ok);
  // (uint32)-1: the process belongs to no session.
  if (!ok || id == 0xFFFFFFFFull) return QString();
  return QString::number(id);
}

// The class of this process's own login session; empty when the login manager
// cannot be asked or knows no session of this process.
QString ownSessionClass() {
  TBusConnection bus(SystemBusAddress());
  if (!bus.IsConnected()) return QString();
  QStringList paths;
  paths << ReplyObjectPath(bus.Call(kLogin1, kLogin1Path, kManager, QStringLiteral("GetSessionByPID"),
                                    {QVariant::fromValue(quint32(::getpid()))}));
  for (const QString &id : {kernelSessionId(), qEnvironmentVariable("XDG_SESSION_ID")}) {
    if (!id.isEmpty())
      paths << ReplyObjectPath(bus.Call(kLogin1, kLogin1Path, kManager, QStringLiteral("GetSession"), {id}));
  }
  for (const QString &path : paths) {
    if (path.isEmpty() || path == QLatin1String("/")) continue;
    QVariant value;
    if (bus.GetProperty(kLogin1, path, kSessionIface, QStringLiteral("Class"), value)) {
      const QString cls = value.toString();
      if (!cls.isEmpty()) return cls;
    }
  }
  return QString();
}

}  // namespace

int GetLogonSessionType() {
  if (!HasGraphicalDisplay()) return LOGON_TYPE_BATCH;
  const QString cls = ownSessionClass();
  if (cls.isEmpty()) return LOGON_TYPE_INTERACTIVE;
  // "user", and the newer "user-early", "user-incomplete": a person logged on.
  return cls.startsWith(QLatin1String("user")) ? LOGON_TYPE_INTERACTIVE : LOGON_TYPE_BATCH;
}

bool IsBatchSession() { return GetLogonSessionType() == LOGON_TYPE_BATCH; }
