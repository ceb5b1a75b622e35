/*
 * Ties every later read and signal to one process through two descriptors, a pidfd and its open
 * /proc folder. The constructor opens both or leaves both at -1 with an errno in FError. The
 * queries read relative to the folder descriptor and give false or an empty result when the object
 * is not open, while Running and Signal need the pidfd alone.
 */
#include "HeldProcess.h"

#include "ErrorCodes.h"
#include "Processes.h"
#include "WinExecute.h"

#include <QByteArray>
#include <QList>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// Files of /proc read here are a few lines long.
constexpr qsizetype kMaxProcFile = 64 * 1024;
// The link of a socket descriptor in /proc/<pid>/fd: "socket:[inode]".
constexpr char kSocketLink[] = "socket:[";

// The whole of a small file below a /proc folder.
QByteArray ReadAt(int Dir, const char *Name) {
  const int fd = ::openat(Dir, Name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  QByteArray data;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, qsizetype(n));
    // The limit is tested after the append, so the result can exceed it by up to one buffer. A
    // read error also ends the loop and returns what came before it.
    if (data.size() > kMaxProcFile) break;
  }
  ::close(fd);
  return data;
}

}  // namespace

THeldProcess::THeldProcess(qint64 ProcessId) : FProcessId(ProcessId) {
  // 0 and negative numbers stand for groups, never for one process.
  if (ProcessId <= 0 || ProcessId > INT_MAX) {
    FError = ESRCH;
    return;
  }
  FPidFd = OpenProcessFd(ProcessId);
  if (FPidFd < 0) {
#ifdef SYS_pidfd_open
    FError = errno;
#else
    FError = ENOSYS;
#endif
    return;
  }
  const QByteArray dir = "/proc/" + QByteArray::number(ProcessId);
  FProcDir = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Still running after its folder was opened: the folder is this process's,
  // the number cannot have passed to another one meanwhile.
  if (FProcDir < 0 || !Running()) {
    // errno is saved before the close calls below, which could overwrite it.
    FError = FProcDir < 0 ? errno : ESRCH;
    if (FProcDir >= 0) ::close(FProcDir);
    // Both members go back to -1, so that IsOpen() is false and the destructor does not close the
    // descriptors a second time.
    FProcDir = -1;
    ::close(FPidFd);
    FPidFd = -1;
  }
}

THeldProcess::~THeldProcess() {
  if (FProcDir >= 0) ::close(FProcDir);
  if (FPidFd >= 0) ::close(FPidFd);
}

bool THeldProcess::Running() const {
  if (FPidFd < 0) return false;
  // The descriptor becomes readable once the process has ended.
  pollfd p{FPidFd, POLLIN, 0};
  int n;
  do n = ::poll(&p, 1, 0);
  while (n < 0 && errno == EINTR);
  // With a zero timeout poll returns at once: 0 means no event yet, so the process runs. A poll
  // error counts as not running, just like an ended process.
  return n == 0;
}

bool THeldProcess::Users(uint &Real, uint &Effective) const {
  if (!IsOpen()) return false;
  for (const QByteArray &line : ReadAt(FProcDir, "status").split('\n')) {
    if (!line.startsWith("Uid:")) continue;
    // The real id comes first, the effective one second: "Uid: 1000 0 0 0" gives Real 1000 and
    // Effective 0. A missing field fails the conversion and so the whole call.
    const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
    bool realOk = false, effectiveOk = false;
    Real = ids.value(0).toUInt(&realOk);
    Effective = ids.value(1).toUInt(&effectiveOk);
    return realOk && effectiveOk;
  }
  return false;
}

QString THeldProcess::ImageName() const {
  return IsOpen() ? ProcessImageNameAt(FProcDir, QStringLiteral("exe")) : QString();
}

QList<quint32> THeldProcess::SocketInodes() const {
  QList<quint32> inodes;
  if (!IsOpen()) return inodes;
  const int fdDir = ::openat(FProcDir, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fdDir < 0) return inodes;
  // On success the stream owns fdDir and closedir closes it; only the failure branch closes it
  // directly.
  DIR *d = ::fdopendir(fdDir);
  if (!d) {
    ::close(fdDir);
    return inodes;
  }
  while (const dirent *e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    char link[64] = {};
    const ssize_t n = ::readlinkat(fdDir, e->d_name, link, sizeof link - 1);
    const size_t prefix = sizeof kSocketLink - 1;
    // The length test comes first, as it also drops a failed readlinkat (-1) before link[n - 1] is
    // read. For "socket:[12345]" n is 14 and the prefix 8, which leaves 14 - 8 - 1 = 5 digits.
    if (n <= ssize_t(prefix) || std::strncmp(link, kSocketLink, prefix) != 0 || link[n - 1] != ']') continue;
    bool ok = false;
    const quint32 inode = QByteArray(link + prefix, int(n - ssize_t(prefix) - 1)).toUInt(&ok);
    if (ok && inode != 0 && !inodes.contains(inode)) inodes << inode;
  }
  ::closedir(d);
  return inodes;
}

bool THeldProcess::InOwnNetwork() const {
  if (!IsOpen()) return false;
  // A namespace's link names it by its inode: "net:[4026531840]".
  char its[64] = {}, own[64] = {};
  const ssize_t n = ::readlinkat(FProcDir, "ns/net", its, sizeof its - 1);
  const ssize_t m = ::readlink("/proc/self/ns/net", own, sizeof own - 1);
  // readlink does not terminate its result, so lengths and bytes are compared; n > 0 keeps two
  // failed reads from counting as equal.
  return n > 0 && n == m && std::memcmp(its, own, size_t(n)) == 0;
}

bool THeldProcess::Signal(int SignalNumber, int &ErrorCode) const {
  ErrorCode = 0;
  if (FPidFd < 0) {
    ErrorCode = ErrnoToWinError(ESRCH);
    return false;
  }
#ifdef SYS_pidfd_send_signal
  if (::syscall(SYS_pidfd_send_signal, FPidFd, SignalNumber, nullptr, 0) == 0) return true;
  ErrorCode = ErrnoToWinError(errno);
#else
  Q_UNUSED(SignalNumber);
  ErrorCode = ErrnoToWinError(ENOSYS);
#endif
  return false;
}
