#include "WinApiUtils.h"

#include "FileNameCodec.h"
#include "ErrorCodes.h"
#include "platform/BusCall.h"
#include "platform/Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QSysInfo>

#include <cerrno>
#include <climits>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Folders, names, system.

QString GetWindowsDir() { return QStringLiteral("/"); }

QString GetTempDir() {
  QString dir = QDir::tempPath();
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir;
}

namespace {

// The account this process runs as; false when the system does not know it.
bool ownAccount(QString &name, QString &gecos) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size < 1024) size = 16384;
  QByteArray buf(int(size), '\0');
  struct passwd pw;
  struct passwd *result = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), size_t(buf.size()), &result) != 0 || !result) return false;
  name = DecodeFileName(pw.pw_name);
  gecos = QString::fromUtf8(pw.pw_gecos ? pw.pw_gecos : "");
  return true;
}

}  // namespace

QString GetLoginName() {
  QString name, gecos;
  if (ownAccount(name, gecos) && !name.isEmpty()) return name;
  // A user unknown to the account database (a container's arbitrary uid).
  for (const char *var : {"USER", "LOGNAME"}) {
    const QString env = qEnvironmentVariable(var);
    if (!env.isEmpty()) return env;
  }
  return QString::number(geteuid());
}

bool GetUserNameEx(int Format, QString &Name) {
  Name.clear();
  QString login, gecos;
  if (!ownAccount(login, gecos)) return false;
  switch (Format) {
    case NameSamCompatible: {
      const QString computer = GetComputerName();
      if (computer.isEmpty() || login.isEmpty()) return false;
      Name = computer + QLatin1Char('\\') + login;
      return true;
    }
    case NameDisplay:
      // The comment field holds "Full Name,Room,Phone,...".
      Name = gecos.section(QLatin1Char(','), 0, 0).trimmed();
      return !Name.isEmpty();
    default: return false;
  }
}

QString GetDomainUserName() {
  QString name;
  return GetUserNameEx(NameSamCompatible, name) ? name : GetLoginName();
}

QString GetComputerName() {
  const QString host = QSysInfo::machineHostName();
  return host.section(QLatin1Char('.'), 0, 0);
}

QString GetAllUsersProfile() {
  const QStringList dirs = qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
  for (const QString &d : dirs)
    if (d.startsWith(QLatin1Char('/'))) return QDir::cleanPath(d);
  return QStringLiteral("/usr/local/share");
}

QString GetPublicDir() { return QStandardPaths::writableLocation(QStandardPaths::PublicShareLocation); }

bool IsScreenReaderActive() {
  const QString address = SessionBusAddress();
  if (address.isEmpty()) return false;
  TBusConnection bus(address);
  if (!bus.IsConnected()) return false;
  QVariant value;
  if (!bus.GetProperty(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                       QStringLiteral("org.a11y.Status"), QStringLiteral("ScreenReaderEnabled"), value, 1000))
    return false;
  return value.toBool();
}

// ---------------------------------------------------------------------------
// Processes.

namespace {

QString readLinkText(const QString &link) {
  const QByteArray path = EncodeFileName(link);
  QByteArray buf(PATH_MAX + 1, '\0');
  const ssize_t n = ::readlink(path.constData(), buf.data(), size_t(buf.size() - 1));
  if (n <= 0) return QString();
  return DecodeFileName(QByteArray(buf.constData(), int(n)));
}

QString fileNamePart(const QString &path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// argv[0] of a process without folder; empty for kernel threads.
QString commandName(const QString &pidDir) {
  QFile f(pidDir + QStringLiteral("/cmdline"));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  const QByteArray argv0 = f.read(PATH_MAX).split('\0').value(0);
  return fileNamePart(DecodeFileName(argv0));
}

}  // namespace

QString GetProcessImageName(qint64 ProcessId) {
  if (ProcessId <= 0) return QString();
  QString path = readLinkText(QStringLiteral("/proc/%1/exe").arg(ProcessId));
  // A program file replaced or removed while it runs.
  static const QString deleted = QStringLiteral(" (deleted)");
  if (path.endsWith(deleted)) path.chop(deleted.size());
  return path.startsWith(QLatin1Char('/')) ? path : QString();
}

qint64 GetParentProcessId(qint64 ProcessId) {
  if (ProcessId <= 0) return 0;
  QFile f(QStringLiteral("/proc/%1/stat").arg(ProcessId));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  // "pid (command) state ppid ...": the command may hold blanks and
  // parentheses itself, so the fields are counted from its last ")".
  const QByteArray stat = f.read(4096);
  const int close = int(stat.lastIndexOf(')'));
  if (close < 0) return 0;
  const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
  return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

bool IsProcessRunning(const QString &ExeName, bool FullPath) {
  if (ExeName.isEmpty()) return false;
  const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString &pidText : pids) {
    bool ok = false;
    const qint64 pid = pidText.toLongLong(&ok);
    if (!ok || pid <= 0) continue;
    const QString image = GetProcessImageName(pid);
    if (FullPath) {
      if (!image.isEmpty() && image == ExeName) return true;
      continue;
    }
    // Another user's process may hide its program file; its command name then serves.
    const QString name = image.isEmpty() ? commandName(QStringLiteral("/proc/") + pidText) : fileNamePart(image);
    if (!name.isEmpty() && name.compare(ExeName, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Power.

bool SuspendSystem(bool Hibernate, bool ForceCritical, bool DisableWakeEvent) {
  Q_UNUSED(DisableWakeEvent)
  return ExecuteSuspendMode(Hibernate ? smHibernate : smStandby, ForceCritical, false);
}

bool ClearShutdownBlockReason(quintptr Wnd) {
  Q_UNUSED(Wnd)
  ReleaseShutdownInhibitors();
  return true;
}

// ---------------------------------------------------------------------------
// Network connections.

int CancelNetConnection() { return -1; }
