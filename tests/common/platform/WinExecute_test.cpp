// Starting programs and waiting for them: exit codes with their mark, deaths by
// signal, time-outs that keep or give up the handle, the events processed while
// waiting, working folder, environment and standard streams, and start failures
// with the suite's error codes.
#include "platform/WinExecute.h"

#include "BorvaneStandIn.h"
#include "ErrorCodes.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

using namespace bvtest;

namespace {

// Runs the current test in another folder and returns to the old one.
class CurrentDirGuard {
 public:
  explicit CurrentDirGuard(const QString &dir) : FOld(QDir::currentPath()) { QDir::setCurrent(dir); }
  ~CurrentDirGuard() { QDir::setCurrent(FOld); }

 private:
  QString FOld;
};

bool processAlive(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

// Ends a program a failing test left running.
struct KillOnExit {
  qint64 pid = 0;
  ~KillOnExit() {
    if (processAlive(pid)) ::kill(pid_t(pid), SIGKILL);
  }
};

QString script(const QString &dir, const QString &name, const QByteArray &body) {
  const QString path = dir + QLatin1Char('/') + name;
  writeFile(path, "#!/bin/sh\n" + body);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

}  // namespace

TEST(WaitForProcess, ExitCodesAreMarkedWithBit29) {
  struct Case {
    const char *command;
    int expected;
  };
  const Case cases[] = {
      {"exit 0", 0},
      {"exit 4", 0x20000004},
      {"exit 1", 0x20000001},
      {"exit 255", 0x200000FF},
  };
  for (const Case &c : cases) {
    TProcessHandle h = StartProcess(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromLatin1(c.command)});
    ASSERT_TRUE(h.IsOpen());
    EXPECT_GT(h.ProcessId(), 0);
    const int result = WaitForProcess(h, 0, false);
    EXPECT_EQ(result, c.expected) << c.command;
    EXPECT_FALSE(h.IsOpen()) << "a completed wait closes the handle";
    EXPECT_EQ(ProgramExitCode(result), c.expected & 0xFF);
    EXPECT_EQ(IsProgramExitCode(result), c.expected != 0);
  }
}

TEST(WaitForProcess, DeathBySignalCountsAs128PlusSignal) {
  for (const int sig : {SIGKILL, SIGTERM}) {
    TProcessHandle h = StartProcess(QStringLiteral("sleep"), {QStringLiteral("30")});
    KillOnExit guard{h.ProcessId()};
    ASSERT_EQ(::kill(pid_t(h.ProcessId()), sig), 0);
    EXPECT_EQ(WaitForProcess(h, 0, true), PROCESS_EXIT_CODE_FLAG | (128 + sig)) << "signal " << sig;
  }
}

TEST(WaitForProcess, TheStandInGetsItsArgumentsAndItsExitCodeComesBack) {
  BorvaneStandIn standIn;
  standIn.setExitCode(6);
  const QString work = newTempDir(QStringLiteral("work"));
  const QStringList args{work + QStringLiteral("/Mail backup.buj"), QStringLiteral("/startapp:mailkeep"),
                         QStringLiteral("/ini:/home/u/My Files/x.ini"), QStringLiteral("/force")};
  TProcessHandle h = StartProcess(BorvaneStandIn::program(), args, work);
  EXPECT_EQ(WaitForProcess(h, 0, false), 0x20000006);
  const QList<BorvaneStandIn::Call> calls = standIn.calls();
  ASSERT_EQ(calls.size(), 1);
  // A value with blanks stays one argument; nothing is split or quoted.
  EXPECT_EQ(calls[0].args, args);
  EXPECT_EQ(calls[0].optionValue(QStringLiteral("ini")), QStringLiteral("/home/u/My Files/x.ini"));
  EXPECT_EQ(calls[0].workDir, QFileInfo(work).canonicalFilePath());
}

// The stand-in started with "/force" and held until the test writes its release file.
class HeldStandIn : public ::testing::Test {
 protected:
  void start(std::optional<int> exitCode = std::nullopt) {
    if (exitCode) standIn.setExitCode(*exitCode);
    standIn.setWaitForFile(release);
    h = StartProcess(BorvaneStandIn::program(), {QStringLiteral("/force")});
    guard.pid = h.ProcessId();
  }
  BorvaneStandIn standIn;
  const QString release = newTempDir() + QStringLiteral("/release");
  TProcessHandle h;
  KillOnExit guard;
};

TEST_F(HeldStandIn, TimeOutKeepsTheHandleForAnotherWait) {
  start(5);
  EXPECT_EQ(WaitForProcess(h, 30, false), WAIT_TIMEOUT_CODE);
  EXPECT_TRUE(h.IsOpen());
  EXPECT_TRUE(processAlive(h.ProcessId()));

  writeFile(release, "go");
  EXPECT_EQ(WaitForProcess(h, 0, false), 0x20000005);
  EXPECT_FALSE(h.IsOpen());
}

TEST_F(HeldStandIn, TimeOutWithAlwaysCloseReportsNoExitCodeAndLeavesTheProgramRunning) {
  start(3);
  const qint64 pid = h.ProcessId();

  const int result = WaitForProcess(h, 30, true);
  EXPECT_EQ(result, WAIT_TIMEOUT_CODE);
  EXPECT_FALSE(IsProgramExitCode(result)) << "a running program has no exit code (never 259)";
  EXPECT_FALSE(h.IsOpen());
  EXPECT_EQ(WaitForProcess(h, 0, false), ERROR_INVALID_HANDLE_CODE);

  // Giving up the handle does not end the program: it finishes its own work.
  EXPECT_TRUE(processAlive(pid));
  writeFile(release, "go");
  ASSERT_TRUE(standIn.waitForCalls(1, true));
  const QList<BorvaneStandIn::Call> calls = standIn.calls();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].exitCode, 3);
}

// A program whose handle was given up is collected once it ends: no zombie
// stays behind, and nothing of it is kept in this program (the leak checker
// sees to that).
TEST_F(HeldStandIn, GivenUpProgramIsReapedWhenItEnds) {
  start(2);
  const qint64 pid = h.ProcessId();
  h.Close();
  EXPECT_EQ(WaitForProcess(h, 0, false), ERROR_INVALID_HANDLE_CODE);
  EXPECT_TRUE(processAlive(pid));
  writeFile(release, "go");
  ASSERT_TRUE(standIn.waitForCalls(1, true));
  // The process entry goes once the program was collected (a zombie keeps it).
  const QString entry = QStringLiteral("/proc/%1").arg(pid);
  for (QDeadlineTimer gone(bvtest::kWaitGuardMs); QFileInfo::exists(entry) && !gone.hasExpired();) ::usleep(10 * 1000);
  EXPECT_FALSE(QFileInfo::exists(entry)) << "left as a zombie: " << readFile(entry + "/stat").constData();
}

TEST_F(HeldStandIn, UnlimitedWaitKeepsProcessingEvents) {
  start();
  // Only a timer that runs during the wait can end the program.
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (++ticks == 2) writeFile(release, "go");
  });
  timer.start(20);
  EXPECT_EQ(WaitForProcess(h, 0, false), 0);
  EXPECT_GE(ticks, 2);
}

TEST(WaitForProcess, SingleWaitOnAProgramThatAlreadyEnded) {
  TProcessHandle h = StartProcess(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 4")});
  EXPECT_EQ(WaitForProcess(h, INFINITE_TIMEOUT, false), 0x20000004);
  h = StartProcess(QStringLiteral("true"), {});
  // Ends long before the limit: the result is the exit code, not a time-out.
  EXPECT_EQ(WaitForProcess(h, 60000, false), 0);
}

TEST(WaitForProcess, ClosedOrEmptyHandle) {
  TProcessHandle none;
  EXPECT_FALSE(none.IsOpen());
  EXPECT_EQ(none.ProcessId(), 0);
  EXPECT_EQ(WaitForProcess(none, 0, false), ERROR_INVALID_HANDLE_CODE);
  EXPECT_EQ(WaitForProcess(none, 10, true), ERROR_INVALID_HANDLE_CODE);

  TProcessHandle h = StartProcess(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 2")});
  TProcessHandle moved = std::move(h);
  EXPECT_FALSE(h.IsOpen());  // NOLINT(bugprone-use-after-move): the moved-from handle is empty
  EXPECT_EQ(WaitForProcess(moved, 0, false), 0x20000002);
}

TEST(StartProcess, EmptyWorkDirInheritsTheCallersFolder) {
  BorvaneStandIn standIn;
  const QString here = newTempDir(QStringLiteral("here"));
  const QString there = newTempDir(QStringLiteral("there"));
  {
    CurrentDirGuard cd(here);
    TProcessHandle h = StartProcess(BorvaneStandIn::program(), {QStringLiteral("/force")});
    EXPECT_EQ(WaitForProcess(h, 0, false), 0);
    TProcessHandle h2 = StartProcess(BorvaneStandIn::program(), {QStringLiteral("/force")}, there);
    EXPECT_EQ(WaitForProcess(h2, 0, false), 0);
  }
  const QList<BorvaneStandIn::Call> calls = standIn.calls();
  ASSERT_EQ(calls.size(), 2);
  EXPECT_EQ(calls[0].workDir, QFileInfo(here).canonicalFilePath());
  EXPECT_EQ(calls[1].workDir, QFileInfo(there).canonicalFilePath());
}

TEST(StartProcess, CallersEnvironmentIsPassedOn) {
  BorvaneStandIn standIn;
  standIn.setRecordedEnvironment({QStringLiteral("BV_PROBE")});
  TProcessHandle h;
  {
    bvtest::ScopedEnv probe("BV_PROBE", "probe value");
    h = StartProcess(BorvaneStandIn::program(), {QStringLiteral("/force")});
  }
  EXPECT_EQ(WaitForProcess(h, 0, false), 0);
  ASSERT_EQ(standIn.calls().size(), 1);
  EXPECT_EQ(standIn.calls()[0].env.value(QStringLiteral("BV_PROBE")), QStringLiteral("probe value"));
}

TEST(StartProcess, StandardStreamsAreTheNullDevice) {
  const QString out = newTempDir() + QStringLiteral("/fds");
  // $$ is the shell itself, whose streams are the ones it was given (read
  // before any redirection).
  TProcessHandle h = StartProcess(
      QStringLiteral("sh"),
      {QStringLiteral("-c"), QStringLiteral("a=$(readlink /proc/$$/fd/0); b=$(readlink /proc/$$/fd/1); c=$(readlink /proc/$$/fd/2); "
                         "printf '%s\\n' \"$a\" \"$b\" \"$c\" > \"$0\""), out});
  ASSERT_EQ(WaitForProcess(h, 0, false), 0);
  EXPECT_EQ(readFile(out), QByteArray("/dev/null\n/dev/null\n/dev/null\n"));

  // Much output that nobody reads never stops the program.
  h = StartProcess(QStringLiteral("sh"),
                   {QStringLiteral("-c"), QStringLiteral("head -c 8000000 /dev/zero; head -c 8000000 /dev/zero >&2; exit 7")});
  EXPECT_EQ(WaitForProcess(h, 0, false), 0x20000007);
}

TEST(StartProcess, FailuresCarryTheSuitesErrorCode) {
  const QString dir = newTempDir();
  const QString plain = dir + QStringLiteral("/plain");
  writeFile(plain, "not a program\n");
  QFile::setPermissions(plain, QFile::ReadOwner | QFile::WriteOwner);  // no execute bit: refused for root too
  const QString bogus = dir + QStringLiteral("/bogus");
  writeFile(bogus, QByteArray("\x7f" "ELF", 4) + QByteArray(64, '\xff'));
  QFile::setPermissions(bogus, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString ok = script(dir, QStringLiteral("ok"), "exit 0\n");

  struct Case {
    QString program;
    QString workDir;
    int code;
  };
  const Case cases[] = {
      {dir + QStringLiteral("/missing"), QString(), ERROR_FILE_NOT_FOUND_CODE},
      {plain + QStringLiteral("/below-a-file"), QString(), ERROR_PATH_NOT_FOUND_CODE},
      {dir + QStringLiteral("/no-folder/x"), QString(), ERROR_PATH_NOT_FOUND_CODE},
      {dir, QString(), ERROR_ACCESS_DENIED_CODE},
      {plain, QString(), ERROR_ACCESS_DENIED_CODE},
      {QStringLiteral("no-such-program-of-the-suite"), QString(), ERROR_FILE_NOT_FOUND_CODE},
      {QString(), QString(), ERROR_FILE_NOT_FOUND_CODE},
      {ok, dir + QStringLiteral("/no-folder"), ERROR_DIRECTORY_CODE},
      {ok, ok, ERROR_DIRECTORY_CODE},
      {bogus, QString(), ERRNO_CODE_BASE + ENOEXEC},
  };
  for (const Case &c : cases) {
    try {
      TProcessHandle h = StartProcess(c.program, {QStringLiteral("x")}, c.workDir);
      ADD_FAILURE() << "started: " << c.program.toStdString();
      WaitForProcess(h, 0, true);
    } catch (const EProcessError &e) {
      EXPECT_EQ(e.ErrorCode(), c.code) << c.program.toStdString();
      EXPECT_EQ(e.Message(), SystemErrorMessage(c.code)) << c.program.toStdString();
    }
  }
}

TEST(StartProcess, CurrentFolderIsNotSearchedForABareName) {
  const QString dir = newTempDir();
  script(dir, QStringLiteral("bv-local-tool"), "exit 0\n");
  CurrentDirGuard cd(dir);
  try {
    StartProcess(QStringLiteral("bv-local-tool"), {});
    ADD_FAILURE() << "a program in the current folder was started by its bare name";
  } catch (const EProcessError &e) {
    EXPECT_EQ(e.ErrorCode(), ERROR_FILE_NOT_FOUND_CODE);
  }
  // Named as a path it is found, relative to the caller's folder even when the
  // program works in another one.
  TProcessHandle h = StartProcess(QStringLiteral("./bv-local-tool"), {}, newTempDir());
  EXPECT_EQ(WaitForProcess(h, 0, false), 0);
}

// Draining keeps what a caller wants to read later (only its newest part) and
// tells an empty descriptor from one whose other side is gone.
TEST(DrainDescriptor, KeepsTheNewestBytesAndSeesTheOtherSideClose) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  int reader = fds[0], writer = fds[1];
  ASSERT_EQ(::write(writer, "0123456789", 10), 10);
  QByteArray kept("ab");
  EXPECT_TRUE(DrainDescriptor(reader, &kept, 4));
  EXPECT_EQ(kept, QByteArray("6789"));
  ASSERT_EQ(::write(writer, "xyz", 3), 3);
  EXPECT_TRUE(DrainDescriptor(reader));  // dropped
  CloseDescriptor(writer);
  EXPECT_EQ(writer, -1);
  EXPECT_FALSE(DrainDescriptor(reader, &kept, 4));
  EXPECT_EQ(kept, QByteArray("6789"));
  CloseDescriptor(reader);
  CloseDescriptor(reader);  // a closed descriptor stays closed
  EXPECT_EQ(reader, -1);
}

namespace {

// Forks a child that runs Args the way run-as and the task runner do: the
// errno of a failed exec goes back through a close-on-exec pipe.
pid_t forkExec(TExecStrings &Args, int &ReportFd) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return -1;
  char **argv = Args.Pointers();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execv(argv[0], argv);
    const int err = errno;
    [[maybe_unused]] const ssize_t w = ::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(report[1]);
  ReportFd = report[0];
  return pid;
}

}  // namespace

// A failed exec reports its errno and the child is collected; a program that
// started reports nothing, and its end is reaped once, with its exit code.
TEST(ChildProcesses, ExecErrorsAndReapingOfOwnChildren) {
  TExecStrings missing(QStringLiteral("/nonexistent/bv-no-such-program"), {QStringLiteral("x")});
  int fd = -1;
  pid_t pid = forkExec(missing, fd);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(ReadExecError(fd), ENOENT);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(ExitCodeOfStatus(ReapChild(pid)), 127);

  TExecStrings shell(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")});
  pid = forkExec(shell, fd);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(ReadExecError(fd), 0);
  int status = -1;
  for (QDeadlineTimer guard(kWaitGuardMs); (status = TryReapChild(pid)) == -1 && !guard.hasExpired();)
    ::usleep(10 * 1000);
  EXPECT_EQ(ExitCodeOfStatus(status), 3);
  // Reaped: no longer a child of this program.
  EXPECT_EQ(TryReapChild(pid), -2);
  EXPECT_EQ(ReapChild(pid), -1);
}
