#include "FolderLock.h"

#include "files/DestFolders.h"

#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

// The wait looks again soon at first (a short hold costs little), then less
// often, never more than this far apart, so that a cancel is seen quickly.
constexpr int kFirstPollMs = 1;
constexpr int kLongestPollMs = 50;

bool KeepsNoLocks(int Err) { return Err == ENOLCK || Err == EOPNOTSUPP || Err == ENOTSUP || Err == ENOSYS; }

}  // namespace

TFolderLock::~TFolderLock() { Unlock(); }

TFolderLock::TFolderLock(TFolderLock &&Other) noexcept
    : FFd(std::exchange(Other.FFd, -1)), FError(Other.FError) {}

TFolderLock &TFolderLock::operator=(TFolderLock &&Other) noexcept {
  if (this != &Other) {
    Unlock();
    FFd = std::exchange(Other.FFd, -1);
    FError = Other.FError;
  }
  return *this;
}

void TFolderLock::Unlock() {
  // The description is this object's alone: closing it lets go of the lock.
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

TFolderLock::TResult TFolderLock::Try(int Fd) {
  Unlock();
  FError = 0;
  if (Fd < 0) {
    FError = EBADF;
    return flFailed;
  }
  // A description of its own, so that the lock neither depends on nor ends
  // with the caller's descriptor, and two holders in one process exclude
  // each other.
  const int own = ::openat(Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) {
    FError = errno;
    return flFailed;
  }
  for (;;) {
    if (::flock(own, LOCK_EX | LOCK_NB) == 0) {
      FFd = own;
      return flHeld;
    }
    const int err = errno;
    if (err == EINTR) continue;
    ::close(own);
    if (err == EWOULDBLOCK) return flBusy;
    if (KeepsNoLocks(err)) return flHeld;
    FError = err;
    return flFailed;
  }
}

TFolderLock::TResult TFolderLock::TryLock(int Fd) { return Try(Fd); }

TFolderLock::TResult TFolderLock::TryLock(const TDestFolder &Folder) { return Try(Folder.Handle()); }

TFolderLock::TResult TFolderLock::Lock(int Fd, const QDeadlineTimer &Deadline, const std::function<bool()> &Cancelled,
                                       const std::function<void()> &Waiting) {
  TResult r = Try(Fd);
  if (r != flBusy) return r;
  if (Waiting) Waiting();
  int pause = kFirstPollMs;
  for (;;) {
    if (Cancelled && Cancelled()) return flCancelled;
    if (Deadline.hasExpired()) return flTimedOut;
    const qint64 left = Deadline.remainingTime();  // -1: for ever
    QThread::msleep(static_cast<unsigned long>(left < 0 ? pause : std::min<qint64>(pause, std::max<qint64>(left, 1))));
    pause = std::min(pause * 2, kLongestPollMs);
    r = Try(Fd);
    if (r != flBusy) return r;
  }
}

TFolderLock::TResult TFolderLock::Lock(const TDestFolder &Folder, const QDeadlineTimer &Deadline,
                                       const std::function<bool()> &Cancelled, const std::function<void()> &Waiting) {
  return Lock(Folder.Handle(), Deadline, Cancelled, Waiting);
}
