#include "WinExecute.h"

#include "FileNameCodec.h"
#include "ErrorCodes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <thread>
#include <vector>

extern char **environ;

namespace {

// Slice of the unlimited wait after which pending events are processed.
constexpr int kWaitSliceMs = 100;
// Without a process descriptor the end of a program is noticed by looking again.
constexpr int kPollFallbackMs = 10;

[[noreturn]] void raiseStartError(int code, const QString &text = QString()) {
  throw EProcessError(text.isEmpty() ? SystemErrorMessage(code) : text, code);
}

// The program file as it will be executed, checked beforehand so that the
// caller gets the real reason (missing, not executable, a folder) as a code.
QString resolveProgram(const QString &program) {
  if (program.isEmpty()) raiseStartError(ERROR_FILE_NOT_FOUND_CODE);
  QString path;
  if (program.contains(QLatin1Char('/'))) {
    // Relative to the caller's folder, not to the new program's working folder.
    path = QFileInfo(program).absoluteFilePath();
  } else {
    // Only PATH: a program lying in whatever folder one stands in is not run.
    path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) raiseStartError(ERROR_FILE_NOT_FOUND_CODE);
  }
  const QByteArray native = EncodeFileName(path);
  struct stat st {};
  if (::stat(native.constData(), &st) != 0) raiseStartError(ErrnoToWinError(errno, path));
  if (S_ISDIR(st.st_mode)) raiseStartError(ERROR_ACCESS_DENIED_CODE);
  if (::access(native.constData(), X_OK) != 0) raiseStartError(ErrnoToWinError(errno, path));
  return path;
}

// The exit code as the suite counts it: a death by signal gives 128 + signal.
int exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

void closeFd(int &fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The child's wait status when it has ended (reaped now), else -1. -2 when it
// is not (or no longer) a child of this program.
int tryReap(pid_t pid) {
  int status = 0;
  pid_t r;
  do r = ::waitpid(pid, &status, WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r == pid) return status;
  if (r < 0) return -2;
  return -1;
}

// Waits up to Ms milliseconds (-1: no limit) for the child to end; the wait
// status, -1 on time-out, -2 when it is not a child of this program.
int waitFor(pid_t pid, int pidFd, int Ms) {
  const QDeadlineTimer deadline = Ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(Ms);
  for (;;) {
    const int status = tryReap(pid);
    if (status != -1) return status;
    if (deadline.hasExpired()) return -1;
    int slice = pidFd >= 0 ? INT_MAX : kPollFallbackMs;
    if (!deadline.isForever()) slice = int(qMin<qint64>(slice, qMax<qint64>(0, deadline.remainingTime())));
    if (pidFd >= 0) {
      pollfd fd{pidFd, POLLIN, 0};
      ::poll(&fd, 1, slice == INT_MAX ? -1 : slice);
    } else {
      ::usleep(useconds_t(slice) * 1000);
    }
  }
}

// Reads and drops what is there without blocking; false once the other side
// is closed.
bool drainFd(int fd) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// posix_spawn's settings, freed on every path.
struct TSpawnSetup {
  posix_spawn_file_actions_t Actions;
  posix_spawnattr_t Attr;
  TSpawnSetup() {
    posix_spawn_file_actions_init(&Actions);
    posix_spawnattr_init(&Attr);
  }
  ~TSpawnSetup() {
    posix_spawn_file_actions_destroy(&Actions);
    posix_spawnattr_destroy(&Attr);
  }
  TSpawnSetup(const TSpawnSetup &) = delete;
  TSpawnSetup &operator=(const TSpawnSetup &) = delete;
};

}  // namespace

// ---------------------------------------------------------------------------

int OpenProcessFd(qint64 Pid) {
#ifdef SYS_pidfd_open
  const long fd = ::syscall(SYS_pidfd_open, pid_t(Pid), 0);
  if (fd >= 0) {
    ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
    return int(fd);
  }
#else
  Q_UNUSED(Pid);
#endif
  return -1;
}

void ReapInBackground(qint64 Pid, int DrainFd) {
  if (Pid <= 0) {
    if (DrainFd >= 0) ::close(DrainFd);
    return;
  }
  std::thread([pid = pid_t(Pid), fd = DrainFd]() mutable {
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      // Until the terminal hangs up (everyone on it has gone) or the child ended.
      while (drainFd(fd) && tryReap(pid) == -1) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 200);
      }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    closeFd(fd);
  }).detach();
}

TProcessHandle::~TProcessHandle() { Close(); }

TProcessHandle::TProcessHandle(TProcessHandle &&Other) noexcept
    : FPid(Other.FPid), FPidFd(Other.FPidFd), FStatus(Other.FStatus) {
  Other.FPid = 0;
  Other.FPidFd = -1;
  Other.FStatus = -1;
}

TProcessHandle &TProcessHandle::operator=(TProcessHandle &&Other) noexcept {
  if (this != &Other) {
    Close();
    FPid = Other.FPid;
    FPidFd = Other.FPidFd;
    FStatus = Other.FStatus;
    Other.FPid = 0;
    Other.FPidFd = -1;
    Other.FStatus = -1;
  }
  return *this;
}

void TProcessHandle::Close() {
  const pid_t pid = pid_t(FPid);
  const bool ended = FStatus >= 0;
  FPid = 0;
  FStatus = -1;
  closeFd(FPidFd);
  if (pid <= 0 || ended) return;
  // A program still running goes on; it is reaped once it ends.
  if (tryReap(pid) == -1) ReapInBackground(pid);
}

// ---------------------------------------------------------------------------

TProcessHandle StartProcess(const QString &Program, const QStringList &Arguments, const QString &WorkDir) {
  const QString program = resolveProgram(Program);
  if (!WorkDir.isEmpty() && !QFileInfo(WorkDir).isDir()) raiseStartError(ERROR_DIRECTORY_CODE);

  std::vector<QByteArray> argBytes;
  argBytes.push_back(EncodeFileName(program));
  for (const QString &a : Arguments) argBytes.push_back(EncodeFileName(a));
  std::vector<char *> argv;
  for (QByteArray &a : argBytes) argv.push_back(a.data());
  argv.push_back(nullptr);
  const QByteArray path = argBytes.front();
  const QByteArray workDir = EncodeFileName(WorkDir);

  TSpawnSetup setup;
  // Nothing reads the program's output: a full pipe would stop it for ever.
  posix_spawn_file_actions_addopen(&setup.Actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.Actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&setup.Actions, 2, "/dev/null", O_WRONLY, 0);
  if (!WorkDir.isEmpty()) posix_spawn_file_actions_addchdir_np(&setup.Actions, workDir.constData());
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // No descriptor of this program leaks into the other one.
  posix_spawn_file_actions_addclosefrom_np(&setup.Actions, 3);
#endif
  // The program starts with the usual signal handling, whatever this one changed.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.Attr, &none);
  posix_spawnattr_setsigdefault(&setup.Attr, &all);
  posix_spawnattr_setflags(&setup.Attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int err = ::posix_spawn(&pid, path.constData(), &setup.Actions, &setup.Attr, argv.data(), environ);
  if (err != 0) {
    // A spawn that failed after its fork has left a child to collect.
    if (pid > 0) tryReap(pid);
    raiseStartError(ErrnoToWinError(err, program));
  }
  TProcessHandle handle;
  handle.FPid = pid;
  handle.FPidFd = OpenProcessFd(pid);
  return handle;
}

int WaitForProcess(TProcessHandle &Handle, unsigned Timeout, bool AlwaysClose) {
  if (!Handle.IsOpen()) return ERROR_INVALID_HANDLE_CODE;
  const pid_t pid = pid_t(Handle.FPid);

  int status = Handle.FStatus;
  if (status < 0) {
    if (Timeout > 0) {
      status = waitFor(pid, Handle.FPidFd, Timeout >= unsigned(INT_MAX) ? -1 : int(Timeout));
    } else {
      for (;;) {
        status = waitFor(pid, Handle.FPidFd, kWaitSliceMs);
        if (status != -1) break;
        if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
        // A handler may have closed the handle meanwhile.
        if (Handle.FPid != pid) return ERROR_INVALID_HANDLE_CODE;
      }
    }
  }
  if (status == -2) {
    // Someone else collected it: its exit code is lost.
    Handle.FStatus = 0;
    Handle.Close();
    return ERROR_GEN_FAILURE_CODE;
  }
  if (status == -1) {
    // A program that is still running has no exit code to report.
    if (AlwaysClose) Handle.Close();
    return WAIT_TIMEOUT_CODE;
  }
  Handle.FStatus = status;
  const int code = exitCodeOf(status);
  Handle.Close();
  return code == 0 ? 0 : (code | PROCESS_EXIT_CODE_FLAG);
}
