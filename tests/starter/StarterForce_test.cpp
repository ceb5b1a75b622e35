// BvStarter's unattended run ("/force") inside the test process: the action
// question, the run log and its mail, the screen lock and the end actions,
// against a mock login manager.
#include "StarterRunFixture.h"

#include "Clock.h"
#include "MockLogind.h"
#include "SmtpTestServer.h"
#include "suite/BvUtils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>

#include <unistd.h>

#include <memory>

using namespace startertest;

namespace {

class StarterForceTest : public StarterRunTest {
 protected:
  void SetUp() override {
    StarterRunTest::SetUp();
    logind = std::make_unique<bvtest::MockLogind>();
    ASSERT_TRUE(logind->isRunning()) << logind->error().toStdString();
    session = logind->addSession(QStringLiteral("c1"), getuid(), QStringLiteral("anna"));
    ASSERT_TRUE(logind->setSessionOfThisProcess(session));
    clearCalls();
    run.Force = true;
    run.LogName = dir + QStringLiteral("/logs/BvStarter.log");
    TTaskProperties *g = addGroup(QStringLiteral("Daily"), false);
    g->AddTask(touch(dir + QStringLiteral("/A.buj")), true);
  }

  void clearCalls() {
    logind->bus().clearCalls(QStringLiteral("org.freedesktop.login1"), bvtest::MockLogind::managerPath());
    logind->bus().clearCalls(QStringLiteral("org.freedesktop.login1"), session);
  }

  // The calls that act on the machine or the session.
  QStringList actions() { return logind->machineActions(session); }

  std::unique_ptr<bvtest::MockLogind> logind;
  QString session;
};

}  // namespace

TEST_F(StarterForceTest, TheActionChosenReplacesTheCommandLines) {
  struct Case {
    int answer;
    TDownMode down;
    TSuspendMode suspend;
    const char *actions;
  };
  const Case cases[] = {
      {0, dmShutdown, smNone, "PowerOff"},  // "Only backup": the command line stands
      {1, dmShutdown, smNone, "Suspend"},   // standby instead of shutting down
      {2, dmNone, smStandby, "Hibernate"},
      {3, dmNone, smHibernate, "session.Terminate"},
      {4, dmNone, smNone, "Reboot"},
      {5 + SelectActionTerminateFlag, dmNone, smNone, "PowerOff"},
      {SelectActionNotAsked, dmRestart, smNone, "Reboot"},
  };
  for (const Case &c : cases) {
    clearCalls();
    run.ActPrompt = true;
    run.TermProgs = false;
    run.LogOffMode = c.down;
    run.SuspendMode = c.suspend;
    run.ConfigList = QStringLiteral("Daily,Weekly");
    QString caption;
    bool terminated = false;
    run.Desktop.GetTopWindowList = [&](QList<TTopWindow> &, QString &) {
      terminated = true;
      return true;
    };
    run.Ui.SelectAction = [&](const QString &Caption) {
      caption = Caption;
      return c.answer;
    };
    EXPECT_TRUE(run.CheckForce());
    EXPECT_EQ(caption, QStringLiteral("Start configured backups as different user:\nDaily, Weekly"));
    EXPECT_EQ(actions().join(','), QString::fromUtf8(c.actions)) << c.answer;
    EXPECT_EQ(terminated, c.answer >= 0 && (c.answer & SelectActionTerminateFlag) != 0) << c.answer;
  }
  EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
}

TEST_F(StarterForceTest, CancelledPromptDoesNothing) {
  run.ActPrompt = true;
  run.WriteLog = true;
  run.LogOffMode = dmShutdown;
  run.ConfigList = QStringLiteral("Daily");
  run.LogList << QStringLiteral("earlier");
  run.Ui.SelectAction = [](const QString &) { return int(SelectActionCancelled); };
  EXPECT_TRUE(run.CheckForce());
  EXPECT_TRUE(standIn.calls().isEmpty());
  EXPECT_FALSE(QFile::exists(run.LogName));
  EXPECT_TRUE(actions().isEmpty());
}

TEST_F(StarterForceTest, RunLogAndLockScreen) {
  run.WriteLog = true;
  run.FLockScreen = true;
  run.ConfigList = QStringLiteral("daily,,Nowhere");
  Clock::SetNow(QDateTime(QDate(2024, 3, 1), QTime(22, 5, 9)));
  EXPECT_TRUE(run.CheckForce());
  Clock::Reset();
  ASSERT_EQ(standIn.calls().size(), 1);
  EXPECT_EQ(actions(), QStringList{"session.Lock"});

  const QString expected = GetProgramTitle(4) + QStringLiteral(
                                                    "\r\n"
                                                    "  ==> Start: 2024-03-01 22:05:09\r\n"
                                                    "  ->  Backup group: Daily - User name: backup\r\n"
                                                    "      Backup task: %1/A.buj\r\n"
                                                    "  *** Unknown group: Nowhere\r\n"
                                                    "  ==> End: 2024-03-01 22:05:09\r\n"
                                                    "\r\n")
                                                    .arg(dir);
  EXPECT_EQ(QString::fromUtf8(bvtest::readFile(run.LogName)), expected);
  EXPECT_EQ(run.ErrCount, 1);

  // The next run is appended; without "logmode" nothing is written, but the
  // lines are there for the mail.
  EXPECT_TRUE(run.CheckForce());
  run.WriteLog = false;
  bvtest::SmtpTestServer smtp;
  ASSERT_TRUE(smtp.isRunning()) << smtp.error().toStdString();
  MailDlg::TMailData &mail = run.Settings.MailData;
  mail.SMTP = QStringLiteral("localhost");
  mail.Port = smtp.port(QStringLiteral("plain"));
  mail.ReplyTo = QStringLiteral("desk@example.org");
  mail.Recipients = QStringLiteral("alice@example.org");
  mail.Enabled = true;
  EXPECT_TRUE(run.CheckForce());
  EXPECT_EQ(QString::fromUtf8(bvtest::readFile(run.LogName)).count(QStringLiteral("  ==> Start: ")), 2);
  EXPECT_EQ(run.LogList.filter(QStringLiteral("Unknown group")).size(), 1);
  ASSERT_EQ(smtp.messageCount(), 1);
  EXPECT_TRUE(smtp.message(0)[QStringLiteral("body")].toString().contains(QStringLiteral("Unknown group: Nowhere")));
  // Without errors nothing is mailed.
  run.ConfigList = QStringLiteral("Daily");
  EXPECT_TRUE(run.CheckForce());
  EXPECT_EQ(smtp.messageCount(), 1);
}

TEST_F(StarterForceTest, UnknownGroupIsToldEvenWithoutTheLog) {
  // Without "logmode" and without mail, the log is the only place the run
  // would say it: a group name with a typo must not pass unnoticed.
  QStringList told;
  run.Ui.Tell = [&](const QString &Text) { told << Text; };
  run.WriteLog = false;
  run.LogOffMode = dmShutdown;
  run.ConfigList = QStringLiteral("Nowhere,Daily");
  EXPECT_TRUE(run.CheckForce());
  EXPECT_EQ(told, (QStringList{"Unknown group: Nowhere", "The system will be shut down!"}));
  EXPECT_FALSE(QFile::exists(run.LogName));
  EXPECT_EQ(run.ErrCount, 1);
  // The groups that exist still run, and the end action the run was started
  // for still comes.
  EXPECT_EQ(standIn.calls().size(), 1);
  EXPECT_EQ(actions(), QStringList{"PowerOff"});
}

// An end action that follows errors is told as well, so that a machine that
// goes down after a failed run does not do so without a word when the log is
// off; a run without errors tells nothing.
TEST_F(StarterForceTest, EndActionAfterErrorsIsTold) {
  struct Case {
    const char *groups;
    TDownMode down;
    TSuspendMode suspend;
    QStringList told;
    const char *actions;
  };
  const Case cases[] = {
      {"Nowhere", dmRestart, smNone, {"Unknown group: Nowhere", "The system will be restarted!"}, "Reboot"},
      {"Nowhere", dmPowerOff, smNone, {"Unknown group: Nowhere", "The system will be shut down!"}, "PowerOff"},
      {"Nowhere", dmNone, smStandby, {"Unknown group: Nowhere", "The system will enter the standby state!"}, "Suspend"},
      {"Nowhere", dmNone, smNone, {"Unknown group: Nowhere"}, ""},
      {"Daily", dmRestart, smNone, {}, "Reboot"},
  };
  for (const Case &c : cases) {
    clearCalls();
    QStringList told;
    run.Ui.Tell = [&](const QString &Text) { told << Text; };
    run.WriteLog = false;
    run.ConfigList = QString::fromLatin1(c.groups);
    run.LogOffMode = c.down;
    run.SuspendMode = c.suspend;
    EXPECT_TRUE(run.CheckForce());
    EXPECT_EQ(told, c.told) << c.groups << " " << int(c.down) << " " << int(c.suspend);
    EXPECT_EQ(actions().join(','), QString::fromUtf8(c.actions)) << c.groups;
  }
}

TEST_F(StarterForceTest, EndNoticesAndActions) {
  struct Case {
    TDownMode down;
    TSuspendMode suspend;
    const char *notice;  // empty: none
    const char *actions;
  };
  const Case cases[] = {
      {dmShutdown, smNone, "  ==> The system will be shut down!", "PowerOff"},
      {dmPowerOff, smNone, "", "PowerOff"},
      {dmRestart, smHibernate, "  ==> The system will be restarted!", "Reboot"},
      {dmLogOff, smHibernate, "  ==> The user will be logged off!", "session.Terminate"},
      {dmNone, smStandby, "  ==> The system will enter the standby state!", "Suspend"},
      {dmNone, smHibernate, "  ==> The system will enter the hibernate state!", "Hibernate"},
      {dmNone, smNone, "", ""},
  };
  run.ConfigList = QStringLiteral("Daily");
  for (const Case &c : cases) {
    clearCalls();
    run.LogOffMode = c.down;
    run.SuspendMode = c.suspend;
    EXPECT_TRUE(run.CheckForce());
    const QString last = run.LogList.last();
    if (*c.notice) EXPECT_EQ(last, QString::fromUtf8(c.notice));
    else EXPECT_TRUE(last.startsWith(QStringLiteral("  ==> End: "))) << last.toStdString();
    EXPECT_EQ(actions().join(','), QString::fromUtf8(c.actions)) << int(c.down) << int(c.suspend);
  }
  EXPECT_TRUE(shown.isEmpty());
}

TEST_F(StarterForceTest, FailuresOnTheWayDoNotStopTheRun) {
  // The password question of the first group is cancelled by a person: later
  // groups do not run, the log is written and the end action still comes.
  TTaskProperties *asks = addGroup(QStringLiteral("Asks"), false);
  asks->PwdPrompt = true;
  asks->AddTask(touch(dir + QStringLiteral("/B.buj")), true);
  logind->failMethod(QStringLiteral("PowerOff"), QStringLiteral("b"),
                     QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("Not allowed"));
  run.WriteLog = true;
  run.LogOffMode = dmShutdown;
  run.ConfigList = QStringLiteral("Asks,Daily");
  run.LogName = dir + QStringLiteral("/file/below");
  touch(dir + QStringLiteral("/file"));
  int pauses = 0;
  run.Ui.Pause = [&](int) { ++pauses; };
  EXPECT_TRUE(run.CheckForce());
  EXPECT_TRUE(standIn.calls().isEmpty());
  // Each group not run says why.
  EXPECT_EQ(run.LogList.filter(QStringLiteral("***")),
            (QStringList{"  *** Canceled by user", "  *** Backup group \"Daily\" was not run: the run was canceled.",
                         "  *** Error on shutting down or logging off!"}));
  EXPECT_EQ(run.ExitCode, reCancelled);
  // The log file could not be opened: one retry after the pause, then nothing;
  // the same for the failed end action that would have joined it.
  EXPECT_EQ(pauses, 2);
  EXPECT_FALSE(QFile::exists(run.LogName));
  // The failed end action is shown (answered by itself when nobody is there).
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].startsWith(QStringLiteral("  *** Error on shutting down or logging off!\r\n")))
      << shown[0].toStdString();
  EXPECT_TRUE(shown[0].contains(QStringLiteral("Not allowed")));
}

// The log is written before the end action; its failure joins it, once.
TEST_F(StarterForceTest, FailedEndActionJoinsTheLog) {
  logind->failMethod(QStringLiteral("Reboot"), QStringLiteral("b"),
                     QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("Not allowed"));
  run.WriteLog = true;
  run.LogOffMode = dmRestart;
  run.ConfigList = QStringLiteral("Daily");
  EXPECT_TRUE(run.CheckForce());
  // Each part ends with an empty line, as every run does.
  const QString log = QString::fromUtf8(bvtest::readFile(run.LogName));
  EXPECT_TRUE(
      log.contains(QStringLiteral("  ==> The system will be restarted!\r\n\r\n"
                                  "  *** Error on shutting down or logging off!\r\n      ")))
      << log.toStdString();
  EXPECT_TRUE(log.endsWith(QStringLiteral("Not allowed\r\n\r\n"))) << log.toStdString();
  EXPECT_EQ(actions().filter(QStringLiteral("Reboot")).size(), 1) << "tried once, never again";
  EXPECT_EQ(shown.size(), 1);
}

TEST_F(StarterForceTest, MissingBackupProgram) {
  run.BvPath.clear();
  run.LogOffMode = dmShutdown;
  run.WriteLog = true;
  run.ConfigList = QStringLiteral("Daily");
  EXPECT_TRUE(run.CheckForce());
  EXPECT_EQ(shown, QStringList{BackupProgramNotFoundText()});
  EXPECT_TRUE(run.LogList.isEmpty());
  EXPECT_FALSE(QFile::exists(run.LogName));
  EXPECT_TRUE(actions().isEmpty());
  // An interactive start reports it too and goes on to the window.
  run.Force = false;
  EXPECT_FALSE(run.CheckForce());
  EXPECT_EQ(shown.size(), 2);
  run.BvPath = QStringLiteral("/x");
  EXPECT_FALSE(run.CheckForce());
}
