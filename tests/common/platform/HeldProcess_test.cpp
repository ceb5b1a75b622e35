// A process held by its process descriptor: what is read about it and the
// signal sent to it are that process's, and after it ended nothing reaches a
// later one.
#include "platform/HeldProcess.h"

#include "ErrorCodes.h"
#include "TestEnv.h"
#include "platform/UnixSocketPeers.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

TEST(HeldProcess, HoldsARunningProcess) {
  // Both ends of a connection the program inherits.
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const QList<quint32> inherited{SocketInode(pair[0]), SocketInode(pair[1])};
  QProcess sleeper;
  sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
  ::close(pair[0]);
  ::close(pair[1]);
  ASSERT_TRUE(sleeper.waitForStarted());

  const THeldProcess process(sleeper.processId());
  ASSERT_TRUE(process.IsOpen()) << process.Error();
  EXPECT_TRUE(process.Running());
  uint real = 4711, effective = 4711;
  EXPECT_TRUE(process.Users(real, effective));
  EXPECT_EQ(real, uint(::getuid()));
  EXPECT_EQ(effective, uint(::geteuid()));
  EXPECT_EQ(process.ImageName(),
            QFileInfo(QStandardPaths::findExecutable(QStringLiteral("sleep"))).canonicalFilePath());
  for (const quint32 inode : inherited) EXPECT_TRUE(process.SocketInodes().contains(inode)) << inode;
  EXPECT_TRUE(process.InOwnNetwork());

  int code = -1;
  EXPECT_TRUE(process.Signal(SIGTERM, code));
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(sleeper.waitForFinished(bvtest::kWaitGuardMs));
  EXPECT_EQ(sleeper.exitStatus(), QProcess::CrashExit);  // ended by the signal
  // Ended and reaped: the handle tells so, reads nothing and sends nothing.
  EXPECT_FALSE(process.Running());
  EXPECT_FALSE(process.Users(real, effective));
  EXPECT_EQ(process.ImageName(), QString());
  EXPECT_TRUE(process.SocketInodes().isEmpty());
  EXPECT_FALSE(process.Signal(SIGTERM, code));
  EXPECT_EQ(code, ErrnoToWinError(ESRCH));
}

TEST(HeldProcess, NumbersOfNoSingleProcess) {
  // 0 and negative numbers stand for groups; the others are past any pid_max.
  for (const qint64 pid : {qint64(0), qint64(-1), 0x80000001LL, 0xFFFFFFFFLL, qint64(1) << 40}) {
    const THeldProcess process(pid);
    EXPECT_FALSE(process.IsOpen()) << pid;
    EXPECT_EQ(process.Error(), ESRCH) << pid;
    EXPECT_FALSE(process.Running()) << pid;
    int code = 0;
    EXPECT_FALSE(process.Signal(SIGTERM, code)) << pid;
  }
  // This program itself is one.
  const THeldProcess own(::getpid());
  EXPECT_TRUE(own.IsOpen());
  EXPECT_TRUE(own.Running());
}

// A process in a network namespace of its own (a sandbox) is told apart.
TEST(HeldProcess, InANetworkOfItsOwn) {
  if (::getuid() != 0) GTEST_SKIP() << "a network namespace needs root";
  QProcess sandboxed;
  sandboxed.start(QStringLiteral("unshare"), {QStringLiteral("--net"), QStringLiteral("sleep"), QStringLiteral("60")});
  ASSERT_TRUE(sandboxed.waitForStarted());
  // unshare becomes sleep once the namespace is made.
  const QString sleep = QFileInfo(QStandardPaths::findExecutable(QStringLiteral("sleep"))).canonicalFilePath();
  const THeldProcess process(sandboxed.processId());
  for (QDeadlineTimer deadline(bvtest::kWaitGuardMs); process.ImageName() != sleep && !deadline.hasExpired();)
    QThread::msleep(10);
  ASSERT_EQ(process.ImageName(), sleep);
  EXPECT_FALSE(process.InOwnNetwork());
  sandboxed.kill();
  sandboxed.waitForFinished(bvtest::kWaitGuardMs);
}
