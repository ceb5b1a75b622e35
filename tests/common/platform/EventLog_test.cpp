// Event-log entries in the system log (read from a socket the test bound), or
// on standard error without one.
#include "platform/EventLog.h"

#include "BuConsts.h"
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
