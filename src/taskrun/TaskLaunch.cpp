/*
 * Starts processes in two ways: a task's program by fork and exec, and the runner itself by
 * posix_spawn. For a task, everything that allocates memory is prepared before the fork, and a
 * pipe then tells the parent whether the exec worked. Both ways give back a process id that the
 * caller has to reap, or -1 with the system's error translated into Error.
 */
#include "taskrun/TaskLaunch.h"

#include "ErrorCodes.h"
#include "platform/WinExecute.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int kBelowNormalNice = 10;
constexpr int kIdleNice = 19;
constexpr int kFirstBelowNormalPriority = 7;
constexpr int kFirstIdlePriority = 9;

// The environment without a display: the started program sees a batch run.
TExecStrings batchEnvironment() {
  TExecStrings env;
  for (char **e = environ; *e; ++e) {
    const QByteArray entry(*e);
    if (entry.startsWith("DISPLAY=") || entry.startsWith("WAYLAND_DISPLAY=")) continue;
    env.Add(entry);
  }
  return env;
}

}  // namespace

// The higher threshold is tested first: 9 gives 19, 7 gives 10 and 6 gives 0. In the other order 9
// would stop at 10.
int NiceForTaskPriority(int Priority) {
  if (Priority >= kFirstIdlePriority) return kIdleNice;
  if (Priority >= kFirstBelowNormalPriority) return kBelowNormalNice;
  return 0;
}

pid_t LaunchTaskProgram(const TLaunchRequest &Request, int &Error) {
  Error = 0;
  const QString workDir = Request.WorkDir.isEmpty() ? QDir::homePath() : Request.WorkDir;
  if (!QFileInfo(workDir).isDir()) {
    Error = ERROR_DIRECTORY_CODE;
    return -1;
  }
  // These lists own the strings the child passes to exec, so they are built before the fork and
  // live until the end of the call.
  TExecStrings argv(Request.Program, Request.Arguments);
  TExecStrings env = batchEnvironment();
  const QByteArray program = QFile::encodeName(Request.Program);
  const QByteArray dir = QFile::encodeName(workDir);
  char **argvp = argv.Pointers();
  char **envp = env.Pointers();

  // A successful exec closes the write end and sends nothing; a failed chdir or exec sends its
  // errno.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    Error = ErrnoToWinError(errno);
    return -1;
  }
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t pid = ::fork();
  // Kept at once, since the close calls below may overwrite errno.
  const int forkErr = errno;
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    ::setpgid(0, 0);
    // Exec keeps the signal mask: signals blocked in the caller would stay blocked in the program,
    // and a SIGTERM would not end it.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGPIPE}) ::signal(sig, SIG_DFL);
    if (Request.Nice > 0) ::setpriority(PRIO_PROCESS, 0, Request.Nice);
    // The copies made by dup2 lack close-on-exec, so they outlast the exec while devNull itself
    // does not.
    if (devNull >= 0) {
      ::dup2(devNull, 0);
      ::dup2(devNull, 1);
      ::dup2(devNull, 2);
    }
    int err = 0;
    if (::chdir(dir.constData()) != 0) err = errno;
    if (err == 0) {
      ::execvpe(program.constData(), argvp, envp);
      err = errno;
    }
    const ssize_t ignored = ::write(report[1], &err, sizeof err);
    (void)ignored;
    ::_exit(127);
  }
  // The parent's write end must be closed before the read below, or end of file would never come.
  if (devNull >= 0) ::close(devNull);
  ::close(report[1]);
  if (pid < 0) {
    Error = ErrnoToWinError(forkErr);
    ::close(report[0]);
    return -1;
  }
  // The group exists before the parent goes on, whatever the child did yet.
  ::setpgid(pid, pid);
  const int childErr = ReadExecError(report[0]);
  if (childErr != 0) {
    // The failed child has left with 127 and is collected here, so no zombie remains.
    ReapChild(pid);
    Error = ErrnoToWinError(childErr, Request.Program);
    return -1;
  }
  return pid;
}

pid_t SpawnDetached(const QString &Program, const QStringList &Arguments, int &Error) {
  Error = 0;
  TExecStrings argv(Program, Arguments);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  // The runner takes its stop signals with sigtimedwait once it is set up; a
  // stop that comes before (a --stop right after the start was recorded)
  // waits for it, held back from its first moment, instead of ending it
  // before it has recorded anything.
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&held, sig);
  posix_spawnattr_setsigmask(&attr, &held);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGPIPE}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Without these flags posix_spawn ignores the two signal sets above.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const QByteArray program = QFile::encodeName(Program);
  // Unlike the exec above, this does not search PATH, and it returns the error number instead of
  // setting errno.
  const int rc = ::posix_spawn(&pid, program.constData(), &actions, &attr, argv.Pointers(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    Error = ErrnoToWinError(rc, Program);
    return -1;
  }
  return pid;
}
