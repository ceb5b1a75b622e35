/*
 * Hands single entries to the local syslog socket. A write connects, builds the datagram, sends
 * it, closes the socket and turns the outcome into a result code. The availability check goes
 * through the same connect step and then closes the socket without sending. No descriptor is kept
 * between calls, so a log service that was restarted is reached again by the next entry.
 */
#include "SysLog.h"

#include "FileNameCodec.h"
#include "ErrorCodes.h"

#include <QFile>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

const char *const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// An entry is one line: line breaks and other control characters become blanks.
QString oneLine(const QString &text) {
  QString s = text;
  for (QChar &c : s) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char(' ');
  }
  return s;
}

// Cuts UTF-8 bytes to at most max without splitting a character.
QByteArray cutUtf8(const QByteArray &bytes, int max) {
  if (bytes.size() <= max) return bytes;
  // The byte at end is the first one cut off. While it is a continuation byte (10xxxxxx), the cut
  // would split a character, so it moves back to that character's lead byte: C3 A9 cut to 1 byte
  // leaves nothing, not a lone C3.
  int end = max;
  while (end > 0 && (static_cast<unsigned char>(bytes.at(end)) & 0xC0) == 0x80) --end;
  return bytes.left(end);
}

// A datagram socket connected to the log socket, or -1 (errno set).
int connectLogSocket() {
  const QByteArray path = EncodeFileName(SyslogSocketPath());
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // A path that fills sun_path completely is refused too: the copy below relies on the zeroed addr
  // for its closing zero byte.
  if (path.isEmpty() || path.size() >= int(sizeof addr.sun_path)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A log that does not keep up must not stop the program for long.
  timeval timeout{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
    // close() may change errno, which callers are promised from connect().
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

}  // namespace

QString SyslogSocketPath() {
  const QByteArray env = qgetenv("BORVANE_SYSLOG_SOCKET");
  return env.isEmpty() ? QStringLiteral("/dev/log") : DecodeFileName(env);
}

bool SyslogAvailable() {
  const int fd = connectLogSocket();
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

QByteArray FormatSyslogDatagram(TSyslogFacility Facility, TSyslogSeverity Severity, const QString &Tag,
                                qint64 Pid, const QDateTime &Time, const QString &Message) {
  // Facility and severity share one number: sfDaemon (3) with ssWarning (4) gives 3 * 8 + 4 = 28.
  const int pri = int(Facility) * 8 + (int(Severity) & 7);
  const QDateTime local = Time.toLocalTime();
  const QDate d = local.date();
  const QTime t = local.time();
  // RFC 3164 time stamp: English month, day padded with a blank, local time.
  const QByteArray stamp = QByteArray(kMonths[d.month() - 1]) + ' ' +
                           QByteArray::number(d.day()).rightJustified(2, ' ') + ' ' +
                           t.toString(QStringLiteral("hh:mm:ss")).toLatin1();
  // oneLine first turns control characters into blanks, so removing the blanks drops both.
  QString tag = oneLine(Tag).remove(QLatin1Char(' '));
  if (tag.isEmpty()) tag = QStringLiteral("-");
  const QByteArray header = '<' + QByteArray::number(pri) + '>' + stamp + ' ' + tag.toUtf8() + '[' +
                            QByteArray::number(Pid) + "]: ";
  // The limit counts bytes and includes the header, so the message gets what the header leaves of
  // it.
  return header + cutUtf8(oneLine(Message).toUtf8(), SyslogMaxDatagram - int(header.size()));
}

TSyslogResult SyslogWrite(TSyslogFacility Facility, TSyslogSeverity Severity, const QString &Tag,
                          const QString &Message, int *ErrorCode) {
  if (ErrorCode) *ErrorCode = 0;
  const int fd = connectLogSocket();
  if (fd < 0) return srNotAvailable;
  const QByteArray datagram =
      FormatSyslogDatagram(Facility, Severity, Tag, qint64(::getpid()), QDateTime::currentDateTime(), Message);
  ssize_t sent;
  do {
    sent = ::send(fd, datagram.constData(), size_t(datagram.size()), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  // Saved before close() can change it; a send that ran into the timeout arrives here as an error
  // as well.
  const int err = errno;
  ::close(fd);
  if (sent == datagram.size()) return srSent;
  if (ErrorCode) *ErrorCode = sent < 0 ? ErrnoToWinError(err) : ERROR_WRITE_FAULT_CODE;
  return srFailed;
}
