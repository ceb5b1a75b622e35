#include "taskrun/TaskLaunch.h"

#include "ErrorCodes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int kBelowNormalNice = 10;
constexpr int kIdleNice = 19;
constexpr int kFirstBelowNormalPriority = 7;
constexpr int kFirstIdlePriority = 9;

// argv or envp for exec: the texts stay alive while the pointers are used.
class TCStrings {
 public:
  void Add(const QByteArray &S) { FData.push_back(S); }
  char **Pointers() {
    FPtrs.clear();
    for (QByteArray &s : FData) FPtrs.push_back(s.data());
    FPtrs.push_back(nullptr);
    return FPtrs.data();
  }

 private:
  std::vector<QByteArray> FData;
  std::vector<char *> FPtrs;
};

// The environment without a display: the started program sees a batch run.
TCStrings batchEnvironment() {
  TCStrings env;
  for (char **e = environ; *e; ++e) {
    const QByteArray entry(*e);
    if (entry.startsWith("DISPLAY=") || entry.startsWith("WAYLAND_DISPLAY=")) continue;
    env.Add(entry);
  }
  return env;
}

}  // namespace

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
  TCStrings argv;
  argv.Add(QFile::encodeName(Request.Program));
  for (const QString &a : Request.Arguments) argv.Add(a.toUtf8());
  TCStrings env = batchEnvironment();
  const QByteArray program = QFile::encodeName(Request.Program);
  const QByteArray dir = QFile::encodeName(workDir);
  char **argvp = argv.Pointers();
  char **envp = env.Pointers();

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    Error = ErrnoToWinError(errno);
    return -1;
  }
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    ::setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGPIPE}) ::signal(sig, SIG_DFL);
    if (Request.Nice > 0) ::setpriority(PRIO_PROCESS, 0, Request.Nice);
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
  if (devNull >= 0) ::close(devNull);
  ::close(report[1]);
  if (pid < 0) {
    Error = ErrnoToWinError(errno);
    ::close(report[0]);
    return -1;
  }
  // The group exists before the parent goes on, whatever the child did yet.
  ::setpgid(pid, pid);
  int childErr = 0;
  ssize_t n;
  do n = ::read(report[0], &childErr, sizeof childErr);
  while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == sizeof childErr) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    Error = ErrnoToWinError(childErr, Request.Program);
    return -1;
  }
  return pid;
}

pid_t SpawnDetached(const QString &Program, const QStringList &Arguments, int &Error) {
  Error = 0;
  TCStrings argv;
  argv.Add(QFile::encodeName(Program));
  for (const QString &a : Arguments) argv.Add(QFile::encodeName(a));
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGPIPE}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const QByteArray program = QFile::encodeName(Program);
  const int rc = ::posix_spawn(&pid, program.constData(), &actions, &attr, argv.Pointers(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    Error = ErrnoToWinError(rc, Program);
    return -1;
  }
  return pid;
}
