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

extern char **environ;

namespace {

// Slice of the unlimited wait after which pending events are processed.
constexpr int kWaitSliceMs = 100;
// Without a process descriptor the end of a program is noticed by looking again.
constexpr int kPollFallbackMs = 10;
// The exit code of a child that neither exited nor died by a signal.
constexpr int kUnknownExitCode = 255;
// Bytes read from a descriptor at a time while it is drained.
constexpr int kDrainBufferSize = 4096;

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

// Waits up to Ms milliseconds (-1: no limit) for the child to end; the wait
// status, -1 on time-out, -2 when it is not a child of this program.
int waitFor(pid_t pid, int pidFd, int Ms) {
  const QDeadlineTimer deadline = Ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(Ms);
  for (;;) {
    const int status = TryReapChild(pid);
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

TExecStrings::TExecStrings(const QString &Program, const QStringList &Arguments) {
  Add(EncodeFileName(Program));
  for (const QString &a : Arguments) Add(EncodeFileName(a));
}

char **TExecStrings::Pointers() {
  FPointers.clear();
  for (QByteArray &t : FTexts) FPointers.push_back(t.data());
  FPointers.push_back(nullptr);
  return FPointers.data();
}

int TryReapChild(qint64 Pid) {
  int status = 0;
  pid_t r;
  do r = ::waitpid(pid_t(Pid), &status, WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r == pid_t(Pid)) return status;
  if (r < 0) return -2;
  return -1;
}

int ReapChild(qint64 Pid) {
  int status = 0;
  pid_t r;
  do r = ::waitpid(pid_t(Pid), &status, 0);
  while (r < 0 && errno == EINTR);
  return r == pid_t(Pid) ? status : -1;
}

int ReadExecError(int &Fd) {
  int err = 0;
  ssize_t n;
  do n = ::read(Fd, &err, sizeof err);
  while (n < 0 && errno == EINTR);
  CloseDescriptor(Fd);
  return n == ssize_t(sizeof err) ? err : 0;
}

int ExitCodeOfStatus(int WaitStatus) {
  if (WIFEXITED(WaitStatus)) return WEXITSTATUS(WaitStatus);
  if (WIFSIGNALED(WaitStatus)) return 128 + WTERMSIG(WaitStatus);
  return kUnknownExitCode;
}

void CloseDescriptor(int &Fd) {
  if (Fd >= 0) ::close(Fd);
  Fd = -1;
}

bool DrainDescriptor(int Fd, QByteArray *Keep, qsizetype MaxKeep) {
  char buf[kDrainBufferSize];
  for (;;) {
    const ssize_t n = ::read(Fd, buf, sizeof buf);
    if (n > 0) {
      if (Keep) {
        Keep->append(buf, qsizetype(n));
        if (Keep->size() > MaxKeep) Keep->remove(0, Keep->size() - MaxKeep);
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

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
      while (DrainDescriptor(fd) && TryReapChild(pid) == -1) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 200);
      }
    }
    ReapChild(pid);
    CloseDescriptor(fd);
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
  CloseDescriptor(FPidFd);
  if (pid <= 0 || ended) return;
  // A program still running goes on; it is reaped once it ends.
  if (TryReapChild(pid) == -1) ReapInBackground(pid);
}

// ---------------------------------------------------------------------------

TProcessHandle StartProcess(const QString &Program, const QStringList &Arguments, const QString &WorkDir) {
  const QString program = resolveProgram(Program);
  if (!WorkDir.isEmpty() && !QFileInfo(WorkDir).isDir()) raiseStartError(ERROR_DIRECTORY_CODE);

  TExecStrings argv(program, Arguments);
  const QByteArray path = EncodeFileName(program);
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
  const int err = ::posix_spawn(&pid, path.constData(), &setup.Actions, &setup.Attr, argv.Pointers(), environ);
  if (err != 0) {
    // A spawn that failed after its fork has left a child to collect.
    if (pid > 0) TryReapChild(pid);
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
  const int code = ExitCodeOfStatus(status);
  Handle.Close();
  return code == 0 ? 0 : (code | PROCESS_EXIT_CODE_FLAG);
}
