// The batch-run decision from this process's own session (a mock login
// manager on a private bus) and from the display.
#include "platform/LogonType.h"

#include "MockLogind.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDBusMessage>

#include <unistd.h>

using namespace bvtest;

TEST(LogonType, NoDisplayIsABatchRun) {
  ScopedEnv display("DISPLAY", std::nullopt);
  ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  EXPECT_EQ(GetLogonSessionType(), LOGON_TYPE_BATCH);
  EXPECT_TRUE(IsBatchSession());
}

TEST(LogonType, DisplayWithoutLoginManagerIsInteractive) {
  // The buses of the test main do not exist: the display decides.
  for (const char *var : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    ScopedEnv display(var, var[0] == 'D' ? ":99" : "wayland-9");
    EXPECT_EQ(GetLogonSessionType(), LOGON_TYPE_INTERACTIVE) << var;
    EXPECT_FALSE(IsBatchSession());
  }
}

class LogonTypeWithLogind : public ::testing::Test {
 protected:
  void SetUp() override {
    logind = std::make_unique<MockLogind>();
    ASSERT_TRUE(logind->isRunning()) << logind->error().toStdString();
  }
  QString addSession(const QString &id, const QString &sessionClass) {
    const QString path = logind->addSession(id, getuid(), QStringLiteral("anna"));
    EXPECT_FALSE(path.isEmpty());
    const QDBusMessage r = logind->bus().call(
        QStringLiteral("org.freedesktop.login1"), path, QStringLiteral("org.freedesktop.DBus.Mock"),
        QStringLiteral("UpdateProperties"),
        {QStringLiteral("org.freedesktop.login1.Session"), QVariantMap{{QStringLiteral("Class"), sessionClass}}});
    EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    return path;
  }
  ScopedEnv display{"DISPLAY", ":99"};
  ScopedEnv sessionId{"XDG_SESSION_ID", std::nullopt};
  std::unique_ptr<MockLogind> logind;
};

TEST_F(LogonTypeWithLogind, ClassOfThisProcessSessionDecides) {
  struct Case {
    const char *ownClass;
    int type;
  };
  const Case cases[] = {
      {"user", LOGON_TYPE_INTERACTIVE},
      {"background", LOGON_TYPE_BATCH},
      {"greeter", LOGON_TYPE_BATCH},
      {"manager", LOGON_TYPE_BATCH},
  };
  int n = 0;
  for (const Case &c : cases) {
    const QString own = addSession(QStringLiteral("own%1").arg(++n), QString::fromLatin1(c.ownClass));
    ASSERT_TRUE(logind->setSessionOfThisProcess(own));
    EXPECT_EQ(GetLogonSessionType(), c.type) << c.ownClass;
  }
}

TEST_F(LogonTypeWithLogind, AnotherSessionOfTheSameUserDoesNotDecide) {
  // The user sits at the desktop (first session) while this run is a batch run.
  addSession(QStringLiteral("c1"), QStringLiteral("user"));
  const QString own = addSession(QStringLiteral("c2"), QStringLiteral("background"));
  ASSERT_TRUE(logind->setSessionOfThisProcess(own));
  EXPECT_TRUE(IsBatchSession());

  // And the other way round: a batch session exists, this run is at the desktop.
  const QString desk = addSession(QStringLiteral("c3"), QStringLiteral("user"));
  ASSERT_TRUE(logind->setSessionOfThisProcess(desk));
  EXPECT_FALSE(IsBatchSession());
}

TEST_F(LogonTypeWithLogind, SessionNamedByTheEnvironmentWhenThePidHasNone) {
  addSession(QStringLiteral("c1"), QStringLiteral("user"));
  addSession(QStringLiteral("c5"), QStringLiteral("background"));
  // The mock knows no session for this process id.
  EXPECT_EQ(GetLogonSessionType(), LOGON_TYPE_INTERACTIVE);
  ScopedEnv id("XDG_SESSION_ID", "c5");
  EXPECT_EQ(GetLogonSessionType(), LOGON_TYPE_BATCH);
}

TEST_F(LogonTypeWithLogind, NoDisplayStaysBatchWhateverTheSession) {
  const QString own = addSession(QStringLiteral("c1"), QStringLiteral("user"));
  ASSERT_TRUE(logind->setSessionOfThisProcess(own));
  ScopedEnv noDisplay("DISPLAY", std::nullopt);
  ScopedEnv noWayland("WAYLAND_DISPLAY", std::nullopt);
  EXPECT_TRUE(IsBatchSession());
}
