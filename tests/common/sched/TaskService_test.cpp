// The task service: unit files that systemd-analyze accepts, the timer
// enabled once through systemctl --user, the crontab line where there is no
// user manager (other lines kept), the logon entry, and logind's linger
// through a mock logind.
#include "SchedFixture.h"
#include "MockLogind.h"

#include <QStandardPaths>

namespace bvtest {
namespace {

using TaskService = SchedFixture;

TEST_F(TaskService, UnitFilesPassSystemdAnalyzeVerify) {
  const ScopedEnv spaced("XDG_DATA_HOME", newTempDir(QStringLiteral("data with blank%")));
  QString error;
  ASSERT_TRUE(EnsureTaskService(error)) << error.toStdString();
  if (QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty()) GTEST_SKIP() << "no systemd-analyze";
  const QString dir = UserUnitDir();
  const RunResult r = run(QStringLiteral("systemd-analyze"),
                          {QStringLiteral("verify"), QStringLiteral("--user"), dir + QStringLiteral("/bv-taskrun.timer"),
                           dir + QStringLiteral("/bv-taskrun.service")});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_TRUE(r.err.trimmed().isEmpty()) << r.err.constData();
  EXPECT_TRUE(readFile(dir + QStringLiteral("/bv-taskrun.service")).contains("data with blank%%"));
}

TEST_F(TaskService, EnablesTheTimerOnceAndLeavesCrontabAlone) {
  QString error;
  ASSERT_TRUE(EnsureTaskService(error)) << error.toStdString();
  ASSERT_TRUE(EnsureTaskService(error)) << error.toStdString();
  const QStringList calls = Calls();
  EXPECT_EQ(calls.count(QStringLiteral("systemctl --user enable --now bv-taskrun.timer")), 1) << calls.join(u'\n').toStdString();
  EXPECT_EQ(calls.filter(QStringLiteral("crontab")).size(), 0);
  EXPECT_EQ(calls.filter(QStringLiteral("loginctl")).size(), 0);
  EXPECT_TRUE(QFile::exists(LogonAutostartFile()));
  EXPECT_TRUE(readFile(LogonAutostartFile()).contains("--event logon"));
}

TEST_F(TaskService, WithoutAUserManagerAddsOneMarkedCrontabLine) {
  NoUserManager();
  SetCrontab("MAILTO=\"\"\n0 3 * * * /usr/bin/backup-something\n");
  QString error;
  ASSERT_TRUE(EnsureTaskService(error)) << error.toStdString();
  ASSERT_TRUE(EnsureTaskService(error)) << error.toStdString();
  const QByteArray table = CrontabText();
  EXPECT_TRUE(table.startsWith("MAILTO=\"\"\n0 3 * * * /usr/bin/backup-something\n")) << table.constData();
  EXPECT_EQ(table.count(kCrontabMarker.toUtf8()), 1) << table.constData();
  EXPECT_TRUE(table.contains("/bv-taskrun' --tick >/dev/null 2>&1")) << table.constData();
}

TEST_F(TaskService, WithoutARunnerNothingIsWritten) {
  SetTaskRunnerProgram(newTempDir() + QStringLiteral("/missing"));
  SetTaskRunnerProgram(QString());
  QString error;
  EXPECT_FALSE(EnsureTaskService(error));
  EXPECT_TRUE(error.contains(QStringLiteral("bv-taskrun"))) << error.toStdString();
  EXPECT_TRUE(Calls().isEmpty());
}

TEST_F(TaskService, LingerIsAskedOfLogindAndARefusalIsExplained) {
  MockLogind logind;
  ASSERT_TRUE(logind.isRunning()) << logind.error().toStdString();
  const quint32 uid = ::getuid();
  logind.bus().call(QStringLiteral("org.freedesktop.login1"), MockLogind::managerPath(),
                    QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddUser"),
                    {uid, QStringLiteral("tester"), true});
  ASSERT_TRUE(logind.allowLinger());
  QString error;
  EXPECT_TRUE(EnableUserLinger(error)) << error.toStdString();
  EXPECT_TRUE(logind.managerCallNames().contains(QStringLiteral("SetUserLinger")));
  // Asked again, linger is on already: no second request.
  logind.bus().clearCalls(QStringLiteral("org.freedesktop.login1"), MockLogind::managerPath());
  EXPECT_TRUE(EnableUserLinger(error));
  EXPECT_FALSE(logind.managerCallNames().contains(QStringLiteral("SetUserLinger")));

  MockLogind refusing;
  ASSERT_TRUE(refusing.failMethod(QStringLiteral("SetUserLinger"), QStringLiteral("ubb"),
                                  QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                  QStringLiteral("Access denied")));
  EXPECT_FALSE(EnableUserLinger(error));
  EXPECT_TRUE(error.contains(QStringLiteral("loginctl enable-linger"))) << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("Access denied"))) << error.toStdString();
}

}  // namespace
}  // namespace bvtest
