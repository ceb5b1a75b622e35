#include "platform/EventLog.h"

#include "BuConsts.h"
#include "platform/SysLog.h"

#include <QStringList>

#include <cstdio>

namespace {

TSyslogSeverity severityOf(unsigned short eventType) {
  switch (eventType) {
    case EVENTLOG_ERROR_TYPE: return ssError;
    case EVENTLOG_WARNING_TYPE:
    case EVENTLOG_AUDIT_FAILURE: return ssWarning;
    case EVENTLOG_AUDIT_SUCCESS: return ssNotice;
    default: return ssInfo;
  }
}

}  // namespace

QString EventMessageText(const QString &Message) {
  // The lines of a message box become parts of one line: "Schedule: x | Backup task: y".
  QString text = Message;
  text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  text = PrgName + QStringLiteral(": ") + lines.join(QStringLiteral(" | "));
  // One line for every reader, a terminal among them: no control characters.
  for (QChar &c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char(' ');
  }
  return text;
}

unsigned ReportEvent(const QString &Source, unsigned short EventType, const QString &Message) {
  int error = 0;
  const QString tag = Source.isEmpty() ? BvEventSource : Source;
  const QString text = EventMessageText(Message);
  const TSyslogResult result = SyslogWrite(sfUser, severityOf(EventType), tag, text, &error);
  if (result != srSent) {
    // Nobody keeps a log here, or it refused the entry: the caller's standard
    // error (a terminal, the task runner's or the user manager's log) gets it.
    const QByteArray line = text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
  }
  // Without a system log that is no error.
  return result == srFailed ? unsigned(error) : 0u;
}
