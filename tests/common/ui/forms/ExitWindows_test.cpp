// Ending the session from a form, never for real: a handler of the test's own,
// or a mock login manager on a private bus.
#include "ui/forms/ExitWindows.h"

#include "MockLogind.h"
#include "ui/forms/ShowMessageDlg.h"

#include <gtest/gtest.h>

#include <QList>
#include <QPair>

#include <unistd.h>

namespace {

class ExitWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearMessageAnswers();
    TakeMessageLog();
    SetExitWindowsHandler([this](unsigned flags, unsigned reason) {
      calls.append({flags, reason});
      return accept;
    });
  }
  void TearDown() override {
    SetExitWindowsHandler(nullptr);
    ClearMessageAnswers();
  }
  QList<QPair<unsigned, unsigned>> calls;
  bool accept = true;
};

TEST_F(ExitWindowsTest, AnsweredNoDoesNothing) {
  QueueMessageAnswer(mrNo);
  EXPECT_FALSE(ConfirmAndShutdown(QStringLiteral("Shut down now?"), false, 5));
  EXPECT_TRUE(calls.isEmpty());
  const auto log = TakeMessageLog();
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0].Type, mdtConfirm);
  EXPECT_EQ(log[0].Message, QStringLiteral("Shut down now?"));
}

TEST_F(ExitWindowsTest, YesOrNoPromptGoesToTheSession) {
  QueueMessageAnswer(mrYes);
  EXPECT_TRUE(ConfirmAndShutdown(QStringLiteral("Restart?"), true, 7));
  EXPECT_TRUE(ConfirmAndExitWindows(QString(), ewxLogOff, 0));
  accept = false;
  EXPECT_FALSE(ConfirmAndExitWindows(QString(), ewxPowerOff | ewxForce, 0));
  ASSERT_EQ(calls.size(), 3);
  EXPECT_EQ(calls[0].first, unsigned(ewxReboot | ewxForce));
  EXPECT_EQ(calls[0].second, 7u);
  EXPECT_EQ(calls[1].first, unsigned(ewxLogOff));
  EXPECT_EQ(calls[2].first, unsigned(ewxPowerOff | ewxForce));
  EXPECT_EQ(TakeMessageLog().size(), 1);  // no prompt, no question
}

// Without a handler of its own the request goes to the login manager: here a
// mock of it on a private bus, which only records the calls.
TEST(ExitWindowsSession, RequestsReachTheLoginManager) {
  ClearMessageAnswers();
  SetExitWindowsHandler(nullptr);
  bvtest::MockLogind logind;
  ASSERT_TRUE(logind.isRunning()) << logind.error().toStdString();
  const QString session = logind.addSession(QStringLiteral("c1"), getuid(), QStringLiteral("anna"));
  ASSERT_TRUE(logind.setSessionOfThisProcess(session));
  const auto actions = [&]() {
    QStringList names;
    for (const bvtest::MockCall &c : logind.managerCalls())
      if (c.method == QLatin1String("PowerOff") || c.method == QLatin1String("Reboot")) names << c.method;
    return names;
  };
  EXPECT_TRUE(ConfirmAndShutdown(QString(), false));
  EXPECT_TRUE(ConfirmAndShutdown(QString(), true));
  EXPECT_EQ(actions(), (QStringList{QStringLiteral("PowerOff"), QStringLiteral("Reboot")}));
  EXPECT_TRUE(ConfirmAndExitWindows(QString(), ewxLogOff | ewxForce));
  QStringList sessionCalls;
  for (const bvtest::MockCall &c : logind.sessionCalls(session)) sessionCalls << c.method;
  EXPECT_EQ(sessionCalls, QStringList{QStringLiteral("Terminate")});
  // Answered No: the login manager hears nothing.
  QueueMessageAnswer(mrNo);
  EXPECT_FALSE(ConfirmAndShutdown(QStringLiteral("Shut down?"), false));
  EXPECT_EQ(actions().size(), 2);
}

}  // namespace
