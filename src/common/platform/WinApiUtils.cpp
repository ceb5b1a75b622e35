/*
 * Answers questions about the current account, the host and common folders from the account
 * database, the environment and Qt, keeping no state between calls. The login, domain and display
 * names start from one lookup by effective user id. The domain form joins the computer and login
 * names; if either is missing it falls back to the plain login name, which has its own fallbacks.
 */
#include "WinApiUtils.h"

#include "FileNameCodec.h"
#include "ErrorCodes.h"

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
  // sysconf gives -1 when the system states no limit, so small or negative answers are replaced by
  // 16384 bytes.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size < 1024) size = 16384;
  QByteArray buf(int(size), '\0');
  struct passwd pw;
  struct passwd *result = nullptr;
  // An unknown uid is no error to getpwuid_r: it returns 0 and leaves result null, so both must be
  // tested.
  if (getpwuid_r(geteuid(), &pw, buf.data(), size_t(buf.size()), &result) != 0 || !result) return false;
  // The fields of pw point into buf, so they have to be converted to strings before buf goes out
  // of scope.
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
  // The numeric id as text is the last resort, so the result is never empty.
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
      // A comment field such as ",12,555" has an empty first part and counts as failure.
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
  // "pc.lan" becomes "pc"; a name without a dot stays whole.
  return host.section(QLatin1Char('.'), 0, 0);
}

QString GetAllUsersProfile() {
  // Relative entries are passed over: "share:/opt/data/" gives "/opt/data".
  const QStringList dirs = qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
  for (const QString &d : dirs)
    if (d.startsWith(QLatin1Char('/'))) return QDir::cleanPath(d);
  return QStringLiteral("/usr/local/share");
}

QString GetPublicDir() { return QStandardPaths::writableLocation(QStandardPaths::PublicShareLocation); }

// ---------------------------------------------------------------------------
// Network connections.

int CancelNetConnection() { return -1; }
