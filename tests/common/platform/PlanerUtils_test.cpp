// The planner's helpers: event-log entries in the system log (read from a socket
// the test bound) or on standard error without one, the batch-run decision from this process's own session (mock
// login manager on a private bus), the window's place in the work area, and
// weekday names.
#include "platform/PlanerUtils.h"

#include "BuConsts.h"
#include "MockLogind.h"
#include "SyslogReceiver.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <unistd.h>

using namespace bvtest;

namespace {

// The message part of a received entry (after "TAG[PID]: ").
QString messageOf(const QByteArray &datagram) {
  const int p = datagram.indexOf("]: ");
  return p < 0 ? QString() : QString::fromUtf8(datagram.mid(p + 3));
}

int priorityOf(const QByteArray &datagram) {
  return datagram.startsWith('<') ? datagram.mid(1, datagram.indexOf('>') - 1).toInt() : -1;
}

}  // namespace

// ---------------------------------------------------------------------------

TEST(EventLog, WithoutASystemLogTheEntryGoesToStandardError) {
  // The test main points the log socket at a path where nothing listens.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ReportEvent(BvEventSource, EVENTLOG_ERROR_TYPE, QStringLiteral("Schedule \"Weekly\" not found!")), 0u);
  EXPECT_EQ(QString::fromStdString(::testing::internal::GetCapturedStderr()),
            PrgName + QStringLiteral(": Schedule \"Weekly\" not found!\n"));

  // A log that stopped listening (its socket is left behind) is no log either.
  SyslogReceiver log(newTempDir() + QStringLiteral("/log"));
  ASSERT_TRUE(log.isBound());
  log.closeSocket();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ReportEvent(BvEventSource, EVENTLOG_INFORMATION_TYPE, QStringLiteral("Backup task: a\r\nStep: 2")), 0u);
  EXPECT_EQ(QString::fromStdString(::testing::internal::GetCapturedStderr()),
            PrgName + QStringLiteral(": Backup task: a | Step: 2\n"));
}

TEST(EventLog, EntriesSayWhatTheMessageSays) {
  SyslogReceiver log(newTempDir() + QStringLiteral("/log"));
  ASSERT_TRUE(log.isBound());

  ::testing::internal::CaptureStderr();
  ASSERT_EQ(ReportEvent(BvEventSource, EVENTLOG_INFORMATION_TYPE,
                        QStringLiteral("Backup program started for schedule: Daily\r\nBackup task: /home/u/My "
                                       "Tasks/t.buj\r\nMode: Full / Step: 3")),
            0u);
  const QByteArray entry = log.receive();
  EXPECT_TRUE(entry.contains(" Borvane[" + QByteArray::number(::getpid()) + "]: ")) << entry.toStdString();
  EXPECT_EQ(priorityOf(entry), 14);  // user.info
  // The lines of the message box, one after the other on the entry's one line.
  EXPECT_EQ(messageOf(entry), PrgName + QStringLiteral(": Backup program started for schedule: Daily | Backup task: "
                                                       "/home/u/My Tasks/t.buj | Mode: Full / Step: 3"));

  // Empty lines drop out; other control characters become blanks.
  ASSERT_EQ(ReportEvent(BvEventSource, EVENTLOG_ERROR_TYPE,
                        QStringLiteral("Error Access is denied on starting\r\n\r\nSchedule: Tab\there\rx\n")),
            0u);
  EXPECT_EQ(messageOf(log.receive()),
            PrgName + QStringLiteral(": Error Access is denied on starting | Schedule: Tab here | x"));
  // What the log took is not written twice.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string());
}

TEST(EventLog, EntryTypeGivesTheSeverity) {
  SyslogReceiver log(newTempDir() + QStringLiteral("/log"));
  ASSERT_TRUE(log.isBound());
  struct Case {
    unsigned short type;
    int priority;  // facility user (8) + severity
  };
  const Case cases[] = {
      {EVENTLOG_ERROR_TYPE, 11},   {EVENTLOG_WARNING_TYPE, 12}, {EVENTLOG_INFORMATION_TYPE, 14},
      {EVENTLOG_AUDIT_SUCCESS, 13}, {EVENTLOG_AUDIT_FAILURE, 12}, {EVENTLOG_SUCCESS, 14},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(ReportEvent(BvEventSource, c.type, QStringLiteral("x")), 0u);
    EXPECT_EQ(priorityOf(log.receive()), c.priority) << c.type;
  }
}

TEST(EventLog, LogThatStopsTakingEntriesGivesAnErrorCode) {
  SyslogReceiver log(newTempDir() + QStringLiteral("/log"));
  ASSERT_TRUE(log.isBound());
  unsigned result = 0;
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 10000 && result == 0; ++i)
    result = ReportEvent(BvEventSource, EVENTLOG_INFORMATION_TYPE, QString(1000, QLatin1Char('x')));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(result, 0u);
  // The entry the log refused is not lost: standard error has it.
  EXPECT_EQ(QString::fromStdString(err), PrgName + QStringLiteral(": ") + QString(1000, QLatin1Char('x')) + u'\n');
}

// ---------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------

TEST(FitRectToWorkArea, LeftAndTopMovedInsideWithAMargin) {
  const QRect screen(0, 0, 1920, 1040);
  const QRect second(1920, 0, 1280, 984);
  struct Case {
    QRect area;
    QRect rect;
    QPoint expected;
  };
  const Case cases[] = {
      {screen, QRect(100, 100, 800, 600), QPoint(100, 100)},     // inside: unchanged
      {screen, QRect(1120, 440, 800, 600), QPoint(1120, 440)},   // touches the right and bottom edges
      {screen, QRect(1500, 100, 800, 600), QPoint(1070, 100)},   // beyond the right edge
      {screen, QRect(100, 700, 800, 600), QPoint(100, 390)},     // beyond the bottom edge
      {screen, QRect(0, 0, 800, 600), QPoint(50, 50)},           // on the left and top edges
      {screen, QRect(-30, -400, 800, 600), QPoint(50, 50)},      // off to the left and top
      {screen, QRect(100, 100, 2000, 600), QPoint(50, 100)},     // wider than the work area
      {second, QRect(3000, 10, 400, 300), QPoint(2750, 10)},     // a second monitor
      {second, QRect(1800, 10, 400, 300), QPoint(1970, 10)},
  };
  for (const Case &c : cases) {
    const QRect fitted = FitRectToWorkArea(c.area, c.rect);
    EXPECT_EQ(fitted.topLeft(), c.expected) << c.rect.x() << "," << c.rect.y();
    EXPECT_EQ(fitted.size(), c.rect.size());
  }
  EXPECT_EQ(FitRectToWorkArea(screen, QRect(0, 0, 100, 100), 10).topLeft(), QPoint(10, 10));
}

TEST(DayNames, IsoDaysFromTheSuiteLocale) {
  const QLocale old = SuiteFormatSettings;
  SuiteFormatSettings = QLocale(QLocale::English, QLocale::UnitedStates);
  const char *shortNames[] = {"", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  for (int day = 0; day <= 7; ++day) EXPECT_EQ(ShortDayName(day), QString::fromLatin1(shortNames[day])) << day;
  EXPECT_EQ(ShortDayName(8), QString());
  EXPECT_EQ(ShortDayName(-1), QString());

  struct Case {
    int day;
    bool isLong;
    const char *name;
  };
  const Case cases[] = {{7, true, "Sunday"},  {0, true, "Sunday"},   {1, true, "Monday"}, {6, true, "Saturday"},
                        {8, true, "Monday"},  {-1, true, "Saturday"}, {3, false, "Wed"},   {7, false, "Sun"}};
  for (const Case &c : cases) EXPECT_EQ(LongDayName(c.day, c.isLong), QString::fromLatin1(c.name)) << c.day;

  SuiteFormatSettings = QLocale(QLocale::German, QLocale::Germany);
  EXPECT_EQ(LongDayName(1, true), QStringLiteral("Montag"));
  EXPECT_EQ(ShortDayName(7), QLocale(QLocale::German).dayName(7, QLocale::ShortFormat));
  SuiteFormatSettings = old;
}
