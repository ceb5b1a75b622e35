// The task service: unit files that systemd-analyze accepts, the timer
// enabled once through systemctl --user, the crontab line where there is no
// user manager (other lines kept, the line as cron reads it, a missing cron
// daemon told), nothing left behind where neither works, the logon entry,
// and logind's linger through a mock logind.
#include "SchedFixture.h"
#include "MockLogind.h"
#include "sched/TaskSchedError.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

namespace bvtest {
namespace {

using TaskService = SchedFixture;

// What cron hands to the shell (crontab(5)): the line after its five time
// fields, up to the first "%" (the rest is the command's input); "\%" is a "%".
QString cronCommand(const QString &Line) {
  QStringList fields = Line.split(u' ');
  const QString command = fields.mid(5).join(u' ');
  QString out;
  for (int i = 0; i < command.size(); ++i) {
    if (command[i] == u'\\' && i + 1 < command.size() && command[i + 1] == u'%') {
      out += u'%';
      ++i;
    } else if (command[i] == u'%') {
      break;
    } else {
      out += command[i];
    }
  }
  return out;
}

TEST_F(TaskService, UnitFilesPassSystemdAnalyzeVerify) {
  const ScopedEnv spaced("XDG_DATA_HOME", newTempDir(QStringLiteral("data with blank%")));
  const TTaskServiceState state = EnsureTaskService();
  ASSERT_TRUE(state.Ok()) << state.Error.toStdString();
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
  ASSERT_TRUE(EnsureTaskService().Ok());
  const TTaskServiceState again = EnsureTaskService();
  ASSERT_TRUE(again.Ok()) << again.Error.toStdString();
  EXPECT_TRUE(again.Notice.isEmpty());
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
  ASSERT_TRUE(EnsureTaskService().Ok());
  const TTaskServiceState state = EnsureTaskService();
  ASSERT_TRUE(state.Ok()) << state.Error.toStdString();
  const QByteArray table = CrontabText();
  EXPECT_TRUE(table.startsWith("MAILTO=\"\"\n0 3 * * * /usr/bin/backup-something\n")) << table.constData();
  EXPECT_EQ(table.count(kCrontabMarker.toUtf8()), 1) << table.constData();
  EXPECT_TRUE(table.contains("/bv-taskrun' --tick >/dev/null 2>&1")) << table.constData();
  // The timer's unit files, written before systemctl failed, are gone again.
  EXPECT_FALSE(QFileInfo::exists(UserUnitDir() + QStringLiteral("/bv-taskrun.timer")));
  EXPECT_FALSE(QFileInfo::exists(UserUnitDir() + QStringLiteral("/bv-taskrun.service")));
}

// A runner path and task folder holding "%", "\%", quotes and blanks: cron
// would cut the command at a bare "%"; the shell must get every byte.
TEST_F(TaskService, TheCrontabLineStartsTheRunnerAsCronReadsIt) {
  NoUserManager();
  const QString dir = newTempDir(QStringLiteral("it's 100% \\%mine"));
  const QString runner = dir + QStringLiteral("/bv-taskrun");
  writeFile(runner, "#!/bin/sh\nprintf '%s\\n' \"$@\" \"$XDG_DATA_HOME\" > \"$BV_FAKE_DIR/ran\"\n");
  QFile::setPermissions(runner, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  SetTaskRunnerProgram(runner);
  const QString data = newTempDir(QStringLiteral("data%d \\%"));
  const ScopedEnv dataHome("XDG_DATA_HOME", data);
  ASSERT_TRUE(EnsureTaskService().Ok());
  QString line;
  for (const QString &l : QString::fromUtf8(CrontabText()).split(u'\n'))
    if (l.endsWith(kCrontabMarker)) line = l;
  ASSERT_FALSE(line.isEmpty()) << CrontabText().constData();
  const RunResult r = run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), cronCommand(line)});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(QString::fromUtf8(readFile(Fakes + QStringLiteral("/ran"))), QStringLiteral("--tick\n") + data + u'\n')
      << line.toStdString();
}

TEST_F(TaskService, ACrontabLineWithoutACronDaemonIsToldOf) {
  NoUserManager();
  if (!CronDaemonRuns()) {
    const TTaskServiceState state = EnsureTaskService();
    ASSERT_TRUE(state.Ok()) << state.Error.toStdString();
    EXPECT_TRUE(state.Notice.contains(QStringLiteral("no cron daemon runs"))) << state.Notice.toStdString();
    EXPECT_TRUE(state.Notice.contains(QStringLiteral("will not start until one runs"))) << state.Notice.toStdString();
  }
  // A process that the system knows as "cron".
  const QString cron = Fakes + QStringLiteral("/cron");
  ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sleep"), cron));
  QProcess daemon;
  daemon.start(cron, {QStringLiteral("1000")});
  ASSERT_TRUE(daemon.waitForStarted(kWaitGuardMs));
  EXPECT_TRUE(QTest::qWaitFor([] { return CronDaemonRuns(); }, kWaitGuardMs));
  const TTaskServiceState state = EnsureTaskService();
  EXPECT_TRUE(state.Ok());
  EXPECT_TRUE(state.Notice.isEmpty()) << state.Notice.toStdString();
  daemon.kill();
  daemon.waitForFinished();
}

// No systemd user manager and no cron: the text says what is missing and how
// to get it, and nothing is left behind.
TEST_F(TaskService, WithNeitherTimerNorCronNothingIsWrittenAndTheTextSaysWhatToInstall) {
  NoUserManager();
  NoCron();
  const TTaskServiceState state = EnsureTaskService();
  EXPECT_FALSE(state.Ok());
  EXPECT_EQ(state.Code, kNoTaskServiceCode);
  EXPECT_TRUE(state.Error.contains(QStringLiteral("no systemd user manager"))) << state.Error.toStdString();
  EXPECT_TRUE(state.Error.contains(QStringLiteral("cron is not installed"))) << state.Error.toStdString();
  EXPECT_TRUE(state.Error.contains(QStringLiteral("sudo apt install cron"))) << state.Error.toStdString();
  EXPECT_FALSE(state.Error.contains(QStringLiteral("beside the programs"))) << state.Error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(UserUnitDir())) << "unit files or their folder left behind";
  EXPECT_FALSE(QFileInfo::exists(LogonAutostartFile()));
}

TEST_F(TaskService, WithoutARunnerNothingIsWritten) {
  SetTaskRunnerProgram(newTempDir() + QStringLiteral("/missing"));
  SetTaskRunnerProgram(QString());
  const TTaskServiceState state = EnsureTaskService();
  EXPECT_FALSE(state.Ok());
  EXPECT_EQ(state.Code, SCHED_E_SERVICE_NOT_RUNNING);
  EXPECT_TRUE(state.Error.contains(QStringLiteral("bv-taskrun"))) << state.Error.toStdString();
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
