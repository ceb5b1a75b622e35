#pragma once
// A test run again as the first process of a private PID namespace (as
// root), with its own /proc, mounts and network: what it ends there cannot
// reach a process of the test machine, all it leaves ends with it, and it
// may choose the number of the next process it starts (to hand a number that
// was another's to a new program). Header-only.
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <unistd.h>

namespace bvtest {

// Set in the process that runs inside the namespace.
inline constexpr char kInsidePidNamespaceVariable[] = "BV_TEST_INSIDE_PID_NAMESPACE";

inline bool insidePidNamespace() { return ::getpid() == 1 && qgetenv(kInsidePidNamespaceVariable) == "1"; }

// Runs the current test again inside a new namespace and expects it to pass.
inline void runAgainInsidePidNamespace(int guardMs) {
  const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
  const QString name = QStringLiteral("%1.%2").arg(QString::fromLatin1(test->test_suite_name()),
                                                   QString::fromLatin1(test->name()));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kInsidePidNamespaceVariable), QStringLiteral("1"));
  QProcess inside;
  inside.setProcessEnvironment(env);
  inside.setProcessChannelMode(QProcess::MergedChannels);
  inside.start(QStringLiteral("unshare"),
               {QStringLiteral("--pid"), QStringLiteral("--net"), QStringLiteral("--fork"),
                QStringLiteral("--mount-proc"), QStringLiteral("--kill-child"),
                QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(), QStringLiteral("--gtest_filter=") + name});
  ASSERT_TRUE(inside.waitForStarted()) << inside.errorString().toStdString();
  ASSERT_TRUE(inside.waitForFinished(guardMs)) << inside.readAll().toStdString();
  const QByteArray output = inside.readAll();
  EXPECT_EQ(inside.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(inside.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// Inside the namespace: starts a program as the process number Pid, which
// must be free. The number handed out next is set just before the start; a
// start that got another one (a process of the namespace started meanwhile)
// is ended and tried again.
inline bool startAsProcess(QProcess &process, qint64 pid, const QString &program, const QStringList &args) {
  constexpr int kAttempts = 20;
  for (int i = 0; i < kAttempts; ++i) {
    QFile last(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
    if (!last.open(QIODevice::WriteOnly) || last.write(QByteArray::number(pid - 1)) <= 0) return false;
    last.close();
    process.start(program, args);
    if (!process.waitForStarted()) return false;
    if (process.processId() == pid) return true;
    process.kill();
    process.waitForFinished(kWaitGuardMs);
  }
  return false;
}

}  // namespace bvtest
