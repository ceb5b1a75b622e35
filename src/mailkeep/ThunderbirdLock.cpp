#include "ThunderbirdLock.h"

#include "PathUtils.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString ParentLockName = QStringLiteral(".parentlock");
const QString LinkLockName = QStringLiteral("lock");
// The process name Thunderbird runs under (also "thunderbird-bin" in some builds).
const QString ThunderbirdProcessName = QStringLiteral("thunderbird");

// Another process holds a write lock on any part of the file.
bool FileLockHeld(const QString &FileName) {
  const int fd = ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  // An open-file-description query sees the locks of every process, ours too.
#ifdef F_OFD_GETLK
  int r = ::fcntl(fd, F_OFD_GETLK, &fl);
  if (r != 0 && errno == EINVAL) {
    fl = {};
    fl.l_type = F_WRLCK;
    r = ::fcntl(fd, F_GETLK, &fl);
  }
#else
  const int r = ::fcntl(fd, F_GETLK, &fl);
#endif
  ::close(fd);
  return r == 0 && fl.l_type != F_UNLCK;
}

// The process number of a lock link's text "<address>:+<pid>" (older
// versions wrote "<address>:<pid>"); 0 when there is none.
pid_t LinkProcess(const QString &Text) {
  const int colon = Text.lastIndexOf(QLatin1Char(':'));
  if (colon < 0) return 0;
  QString number = Text.mid(colon + 1);
  if (number.startsWith(QLatin1Char('+'))) number.remove(0, 1);
  bool ok = false;
  const qlonglong pid = number.toLongLong(&ok);
  return ok && pid > 0 && pid <= qlonglong(0x7fffffff) ? pid_t(pid) : 0;
}

bool ProcessIsThunderbird(pid_t Pid) {
  if (::kill(Pid, 0) != 0 && errno != EPERM) return false;
  // A number that was given to another process since is no Thunderbird.
  QFile comm(QStringLiteral("/proc/%1/comm").arg(Pid));
  if (!comm.open(QIODevice::ReadOnly)) return false;
  return QString::fromLocal8Bit(comm.readAll()).trimmed().startsWith(ThunderbirdProcessName, Qt::CaseInsensitive);
}

bool LinkLockHeld(const QString &LinkName) {
  // The link's own text: it names a process, not a file.
  char text[256];
  const ssize_t n = ::readlink(QFile::encodeName(LinkName).constData(), text, sizeof text - 1);
  if (n <= 0) return false;
  const pid_t pid = LinkProcess(QString::fromLocal8Bit(text, int(n)));
  return pid > 0 && ProcessIsThunderbird(pid);
}

}  // namespace

bool IsThunderbirdRunning(const QString &ProfileDir) {
  if (ProfileDir.isEmpty()) return false;
  return FileLockHeld(JoinPath(ProfileDir, ParentLockName)) || LinkLockHeld(JoinPath(ProfileDir, LinkLockName));
}
