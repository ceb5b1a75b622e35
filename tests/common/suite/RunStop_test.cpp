// A run that is stopped while the program it started runs: the program is
// asked to stop, a program that ends then gives its exit code, one that does
// not is let go after the grace and named, and without a stop the wait is an
// ordinary one.
#include "suite/RunStop.h"

#include "TestEnv.h"
#include "platform/StopSignals.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>

#include <pwd.h>
#include <unistd.h>

namespace {

// A shell that ignores SIGTERM (sleep inherits that) and says when it is ready.
QStringList Stubborn(const QString &Ready) {
  return {QStringLiteral("-c"), QStringLiteral("trap '' TERM; : > \"$1\"; exec sleep 1000"), QStringLiteral("sh"),
          Ready};
}

bool WaitForFile(const QString &Path) {
  const QDeadlineTimer deadline(bvtest::kWaitGuardMs);
  while (!QFileInfo::exists(Path) && !deadline.hasExpired()) QThread::msleep(10);
  return QFileInfo::exists(Path);
}

class RunStop : public ::testing::Test {
 protected:
  void SetUp() override {
    CatchStopSignals();
    Dir = bvtest::newTempDir(QStringLiteral("stop"));
  }
  void TearDown() override {
    for (qint64 pid : Left) ::kill(pid_t(pid), SIGKILL);
    ReleaseStopSignals();
  }
  QString Dir;
  QList<qint64> Left;
};

TEST_F(RunStop, WithoutAStopTheWaitEndsWithTheProgram) {
  TProcessHandle h = StartProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")});
  const int r = WaitUnlessStopped(h);
  ASSERT_TRUE(IsProgramExitCode(r));
  EXPECT_EQ(ProgramExitCode(r), 3);
  EXPECT_FALSE(StopRequested());
}

TEST_F(RunStop, AStopAsksTheProgramToStopAndGetsItsEnd) {
  const QString ready = Dir + QStringLiteral("/ready");
  TProcessHandle h =
      StartProcess(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), QStringLiteral(": > \"$1\"; exec sleep 1000"), QStringLiteral("sh"), ready});
  ASSERT_TRUE(WaitForFile(ready));
  ASSERT_EQ(::raise(SIGINT), 0);
  // Asked with SIGTERM, whatever signal stopped the run.
  const int r = WaitUnlessStopped(h, bvtest::kWaitGuardMs);
  ASSERT_TRUE(IsProgramExitCode(r));
  EXPECT_EQ(ProgramExitCode(r), 128 + SIGTERM);
  EXPECT_FALSE(h.IsOpen());
  EXPECT_EQ(StoppedRunText(), QStringLiteral("The run was stopped (SIGINT)."));
}

TEST_F(RunStop, AProgramThatDoesNotEndInTimeIsLetGo) {
  const QString ready = Dir + QStringLiteral("/ready");
  TProcessHandle h = StartProcess(QStringLiteral("/bin/sh"), Stubborn(ready));
  ASSERT_TRUE(WaitForFile(ready));
  const qint64 pid = h.ProcessId();
  Left << pid;
  ASSERT_EQ(::raise(SIGTERM), 0);
  EXPECT_EQ(WaitUnlessStopped(h, 300), int(WAIT_TIMEOUT_CODE));
  EXPECT_FALSE(h.IsOpen());
  EXPECT_EQ(::kill(pid_t(pid), 0), 0) << "let go, not ended";
  EXPECT_EQ(StillRunningText(pid), QStringLiteral("Borvane was asked to stop and still runs (process %1).").arg(pid));
}

// The programs of a parallel group, one started through su (its stand-in),
// one directly for the own account: each is asked, the one that stays is named.
TEST_F(RunStop, StopProgramsNamesThoseThatStillRun) {
  const bvtest::ScopedEnv su(SuProgramTestVariable, QStringLiteral(BV_FAKE_SU));
  const QString readyA = Dir + QStringLiteral("/a"), readyB = Dir + QStringLiteral("/b");
  TUserProcess a = StartProcessAsUser(QStringLiteral("backup"), QString(), QStringLiteral("pw"),
                                      QStringList{QStringLiteral("/bin/sh")} + Stubborn(readyA), Dir);
  TUserProcess b = StartProcessAsUser(QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name), QString(), QString(),
                                      {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                       QStringLiteral(": > \"$1\"; exec sleep 1000"), QStringLiteral("sh"), readyB},
                                      Dir);
  ASSERT_TRUE(WaitForFile(readyA) && WaitForFile(readyB));
  const qint64 stubborn = a.ProcessId(), willing = b.ProcessId();
  Left << stubborn << willing;
  TUserProcess closed;
  const QList<qint64> still = StopPrograms({&a, &closed, &b}, 300);
  EXPECT_EQ(still, QList<qint64>{stubborn});
  EXPECT_FALSE(a.IsOpen());
  EXPECT_FALSE(b.IsOpen());
  EXPECT_TRUE(bvtest::waitForProcessGone(willing));
  EXPECT_EQ(::kill(pid_t(stubborn), 0), 0);
}

}  // namespace
