// Other programs' processes, checked against what python and the system report.
#include "platform/Processes.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

TEST(Processes, FindsARunningProgramByNameAndPath) {
  const QString dir = bvtest::newTempDir(QStringLiteral("proc"));
  // The folder is resolved to its canonical path because exe is later compared letter for letter
  // with what GetProcessImageName returns; a symbolic link in the temporary path would make the
  // two differ.
  const QString exe = QFileInfo(dir).canonicalFilePath() + QStringLiteral("/BvProbeSleeper");
  ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), exe));
  // The copied file alone must not count. This also shows that no earlier process has the name, so
  // the later matches come from p.
  EXPECT_FALSE(IsProcessRunning(QStringLiteral("BvProbeSleeper"), false));

  QProcess p;
  p.start(exe, {QStringLiteral("300")});
  ASSERT_TRUE(p.waitForStarted(bvtest::kWaitGuardMs));
  EXPECT_TRUE(IsProcessRunning(QStringLiteral("BvProbeSleeper"), false));
  EXPECT_TRUE(IsProcessRunning(QStringLiteral("bvprobesleeper"), false));
  EXPECT_FALSE(IsProcessRunning(QStringLiteral("BvProbeSleepe"), false));
  EXPECT_FALSE(IsProcessRunning(QStringLiteral("BvProbeSleeper"), true));  // not a path
  EXPECT_TRUE(IsProcessRunning(exe, true));
  // Names match without regard to case, but full paths are compared exactly.
  EXPECT_FALSE(IsProcessRunning(exe.toUpper(), true));
  EXPECT_FALSE(IsProcessRunning(QString(), false));
  EXPECT_EQ(GetProcessImageName(p.processId()), exe);
  // Removing the program file while it runs does not change its name.
  ASSERT_TRUE(QFile::remove(exe));
  // Linux appends " (deleted)" to the /proc exe link once the file is gone, so equality with exe
  // requires a result without that suffix.
  EXPECT_EQ(GetProcessImageName(p.processId()), exe);
  EXPECT_TRUE(IsProcessRunning(QStringLiteral("BvProbeSleeper"), false));

  p.kill();
  // Waiting also collects the child, so no process entry is left when the name is looked up again.
  ASSERT_TRUE(p.waitForFinished(bvtest::kWaitGuardMs));
  EXPECT_FALSE(IsProcessRunning(QStringLiteral("BvProbeSleeper"), false));
}

TEST(Processes, ImageNameOfOwnAndMissingProcesses) {
  EXPECT_EQ(GetProcessImageName(getpid()), QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
  EXPECT_EQ(GetProcessImageName(0), QString());
  EXPECT_EQ(GetProcessImageName(-1), QString());
  EXPECT_EQ(GetProcessImageName(4194304 + 17), QString());  // above the largest process id
}

TEST(Processes, TellsTheParentOfAProcess) {
  QProcess p;
  // A parenthesis and a blank in the command name must not shift the fields.
  const QString dir = bvtest::newTempDir(QStringLiteral("parent"));
  // /proc shows this process as "(odd) name) S parent". Cutting at the first ")" would take
  // "name)" for the state and "S" for the parent; the last ")" is the right place.
  const QString exe = dir + QStringLiteral("/odd) name");
  ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), exe));
  p.start(exe, {QStringLiteral("300")});
  ASSERT_TRUE(p.waitForStarted(bvtest::kWaitGuardMs));
  EXPECT_EQ(GetParentProcessId(p.processId()), qint64(::getpid()));
  EXPECT_EQ(GetParentProcessId(::getpid()), qint64(::getppid()));
  // Process 1 has no parent, so its answer is the same 0 that invalid ids give.
  EXPECT_EQ(GetParentProcessId(1), 0);
  EXPECT_EQ(GetParentProcessId(0), 0);
  EXPECT_EQ(GetParentProcessId(-5), 0);
  p.kill();
  ASSERT_TRUE(p.waitForFinished(bvtest::kWaitGuardMs));
}
