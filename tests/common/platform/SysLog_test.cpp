// The system log layer: the datagram as a syslog reader expects it (compared
// with what util-linux's logger sends), whether a log listens, and failures.
// Every datagram goes to a socket the test bound itself.
#include "platform/SysLog.h"

#include "ErrorCodes.h"
#include "SyslogReceiver.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>

using namespace bvtest;

namespace {

// The local RFC 3164 form: <PRI>Mmm dd hh:mm:ss TAG[PID]: MESSAGE
const QRegularExpression kLine(QStringLiteral(
    "^<(\\d+)>(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ([ 1-3]\\d) (\\d\\d):(\\d\\d):(\\d\\d) "
    "([^ \\[]+)\\[(\\d+)\\]: (.*)$"),
    QRegularExpression::DotMatchesEverythingOption);

// The datagram with its time stamp blanked out.
QByteArray withoutTime(const QByteArray &datagram) {
  const int start = datagram.indexOf('>') + 1;
  QByteArray d = datagram;
  if (start > 0 && d.size() >= start + 15) d.replace(start, 15, QByteArray(15, '#'));
  return d;
}

}  // namespace

TEST(SysLog, SocketPathFromTheEnvironment) {
  {
    SyslogReceiver log(newTempDir() + QStringLiteral("/log"));
    EXPECT_EQ(SyslogSocketPath(), log.path());
  }
  ScopedEnv socket("BORVANE_SYSLOG_SOCKET", std::nullopt);
  EXPECT_EQ(SyslogSocketPath(), QStringLiteral("/dev/log"));  // only the name: nothing is sent there
}

TEST(SysLog, DatagramLayout) {
  const QDateTime t(QDate(2024, 3, 9), QTime(7, 5, 3));
  EXPECT_EQ(FormatSyslogDatagram(sfUser, ssError, QStringLiteral("Borvane"), 42, t, QStringLiteral("Backup failed")),
            QByteArray("<11>Mar  9 07:05:03 Borvane[42]: Backup failed"));
  const QDateTime t2(QDate(2024, 12, 24), QTime(23, 59, 59));
  EXPECT_EQ(FormatSyslogDatagram(sfLocal0, ssDebug, QStringLiteral("Borvane"), 7, t2, QString()),
            QByteArray("<135>Dec 24 23:59:59 Borvane[7]: "));
  // One entry, one line; a tag never holds blanks.
  EXPECT_EQ(FormatSyslogDatagram(sfUser, ssInfo, QStringLiteral("Bor vane"), 1, t,
                                 QStringLiteral("line 1\r\nline 2\ttab \u00e4\u20ac")),
            QByteArray("<14>Mar  9 07:05:03 Borvane[1]: line 1  line 2 tab ") + QStringLiteral("\u00e4\u20ac").toUtf8());
}

TEST(SysLog, LongMessagesAreCutAtACharacterBoundary) {
  const QString message(SyslogMaxDatagram, QChar(0x00E4));  // two bytes each in UTF-8
  const QByteArray d = FormatSyslogDatagram(sfUser, ssInfo, QStringLiteral("Borvane"), 1, QDateTime::currentDateTime(),
                                            message);
  EXPECT_LE(d.size(), SyslogMaxDatagram);
  EXPECT_GE(d.size(), SyslogMaxDatagram - 1);
  const QString back = QString::fromUtf8(d);
  EXPECT_FALSE(back.contains(QChar::ReplacementCharacter));
  EXPECT_TRUE(back.endsWith(QChar(0x00E4)));
}

TEST(SysLog, WrittenEntryMatchesWhatLoggerSends) {
  SyslogReceiver log(newTempDir() + QStringLiteral("/log"));
  ASSERT_TRUE(log.isBound());
  int error = -1;
  ASSERT_EQ(SyslogWrite(sfUser, ssError, QStringLiteral("Borvane"), QStringLiteral("Schedule \u00fcber: started"), &error),
            srSent);
  EXPECT_EQ(error, 0);
  const QByteArray ours = log.receive();
  const QRegularExpressionMatch m = kLine.match(QString::fromUtf8(ours));
  ASSERT_TRUE(m.hasMatch()) << ours.toStdString();
  EXPECT_EQ(m.captured(1), QStringLiteral("11"));
  EXPECT_EQ(m.captured(7), QStringLiteral("Borvane"));
  EXPECT_EQ(m.captured(8).toLongLong(), qint64(::getpid()));
  EXPECT_EQ(m.captured(9), QStringLiteral("Schedule \u00fcber: started"));

  // The same entry from the system's own client, time stamp aside.
  const RunResult r = run(QStringLiteral("logger"),
                          {QStringLiteral("-u"), log.path(), QStringLiteral("-d"), QStringLiteral("-t"),
                           QStringLiteral("Borvane"), QStringLiteral("--id=%1").arg(::getpid()), QStringLiteral("-p"),
                           QStringLiteral("user.err"), QStringLiteral("Schedule \u00fcber: started")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QByteArray theirs = log.receive();
  EXPECT_EQ(withoutTime(ours), withoutTime(theirs)) << theirs.toStdString();
}

TEST(SysLog, AvailableOnlyWhileSomeoneListens) {
  const QString dir = newTempDir();
  {
    SyslogReceiver log(dir + QStringLiteral("/log"));
    EXPECT_TRUE(SyslogAvailable());
    log.closeSocket();  // the socket file stays behind, as after a daemon died
    EXPECT_FALSE(SyslogAvailable());
    EXPECT_EQ(SyslogWrite(sfUser, ssInfo, QStringLiteral("Borvane"), QStringLiteral("x")), srNotAvailable);
  }
  const QString plain = dir + QStringLiteral("/plain");
  writeFile(plain, "no socket");
  // A listening stream socket takes no datagrams.
  const QString stream = dir + QStringLiteral("/stream");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, stream.toLocal8Bit().constData(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 1), 0);

  const QString cases[] = {dir + QStringLiteral("/missing"), plain, plain + QStringLiteral("/below-a-file"), stream,
                           dir + QLatin1Char('/') + QString(200, QLatin1Char('x'))};
  ScopedEnv socket("BORVANE_SYSLOG_SOCKET");
  for (const QString &path : cases) {
    socket.set(path.toLocal8Bit());
    EXPECT_FALSE(SyslogAvailable()) << path.toStdString();
    int error = -1;
    EXPECT_EQ(SyslogWrite(sfUser, ssInfo, QStringLiteral("Borvane"), QStringLiteral("x"), &error), srNotAvailable);
    EXPECT_EQ(error, 0);
  }
  ::close(fd);
}

TEST(SysLog, LogThatDoesNotKeepUpGivesAnErrorWithinASecond) {
  SyslogReceiver log(newTempDir() + QStringLiteral("/log"));
  ASSERT_TRUE(log.isBound());
  // Nobody reads: the queue of the socket fills up, and a write then fails
  // instead of stopping the program.
  TSyslogResult result = srSent;
  int error = 0;
  for (int i = 0; i < 10000 && result == srSent; ++i) {
    result = SyslogWrite(sfUser, ssInfo, QStringLiteral("Borvane"), QString(1000, QLatin1Char('x')), &error);
  }
  EXPECT_EQ(result, srFailed);
  EXPECT_EQ(error, ERRNO_CODE_BASE + EAGAIN);
  EXPECT_FALSE(log.receiveAll().isEmpty());
}
