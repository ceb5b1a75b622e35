#include "PlanerUtils.h"

#include "platform/Display.h"

#include "BuConsts.h"
#include "BusCall.h"
#include "SysLog.h"

#include <QFile>
#include <QLocale>

#include <unistd.h>

#include <cstdio>

namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionIface = QStringLiteral("org.freedesktop.login1.Session");

TSyslogSeverity severityOf(unsigned short eventType) {
  switch (eventType) {
    case EVENTLOG_ERROR_TYPE: return ssError;
    case EVENTLOG_WARNING_TYPE:
    case EVENTLOG_AUDIT_FAILURE: return ssWarning;
    case EVENTLOG_AUDIT_SUCCESS: return ssNotice;
    default: return ssInfo;
  }
}


// The kernel's session id of this process; empty when it has none.
QString kernelSessionId() {
  QFile f(QStringLiteral("/proc/self/sessionid"));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  bool ok = false;
  const quint64 id = f.readAll().trimmed().toULongLong(&ok);
  // (uint32)-1: the process belongs to no session.
  if (!ok || id == 0xFFFFFFFFull) return QString();
  return QString::number(id);
}

// The class of this process's own login session; empty when the login manager
// cannot be asked or knows no session of this process.
QString ownSessionClass() {
  TBusConnection bus(SystemBusAddress());
  if (!bus.IsConnected()) return QString();
  QStringList paths;
  paths << ReplyObjectPath(bus.Call(kLogin1, kLogin1Path, kManager, QStringLiteral("GetSessionByPID"),
                                    {QVariant::fromValue(quint32(::getpid()))}));
  for (const QString &id : {kernelSessionId(), qEnvironmentVariable("XDG_SESSION_ID")}) {
    if (!id.isEmpty())
      paths << ReplyObjectPath(bus.Call(kLogin1, kLogin1Path, kManager, QStringLiteral("GetSession"), {id}));
  }
  for (const QString &path : paths) {
    if (path.isEmpty() || path == QLatin1String("/")) continue;
    QVariant value;
    if (bus.GetProperty(kLogin1, path, kSessionIface, QStringLiteral("Class"), value)) {
      const QString cls = value.toString();
      if (!cls.isEmpty()) return cls;
    }
  }
  return QString();
}

}  // namespace

// ---------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------

int GetLogonSessionType() {
  if (!HasGraphicalDisplay()) return LOGON_TYPE_BATCH;
  const QString cls = ownSessionClass();
  if (cls.isEmpty()) return LOGON_TYPE_INTERACTIVE;
  // "user", and the newer "user-early", "user-incomplete": a person logged on.
  return cls.startsWith(QLatin1String("user")) ? LOGON_TYPE_INTERACTIVE : LOGON_TYPE_BATCH;
}

bool IsBatchSession() { return GetLogonSessionType() == LOGON_TYPE_BATCH; }

// ---------------------------------------------------------------------------

QRect FitRectToWorkArea(const QRect &WorkArea, const QRect &Rect, int Margin) {
  // Right and bottom edges are exclusive here, as on the screen.
  const auto fit = [Margin](int start, int size, int areaStart, int areaSize) {
    int pos = start;
    if (start + size > areaStart + areaSize) pos = areaStart + areaSize - size - Margin;
    if (areaStart >= pos) pos = areaStart + Margin;
    return pos;
  };
  return QRect(fit(Rect.x(), Rect.width(), WorkArea.x(), WorkArea.width()),
               fit(Rect.y(), Rect.height(), WorkArea.y(), WorkArea.height()), Rect.width(), Rect.height());
}

QString ShortDayName(int Day) {
  if (Day < 1 || Day > 7) return QString();
  return SuiteFormatSettings.dayName(Day, QLocale::ShortFormat);
}

QString LongDayName(int Day, bool Long) {
  // Day mod 7 counts from Sunday (0); QLocale counts from Monday (1) to Sunday (7).
  const int fromSunday = ((Day % 7) + 7) % 7;
  const int isoDay = fromSunday == 0 ? 7 : fromSunday;
  return SuiteFormatSettings.dayName(isoDay, Long ? QLocale::LongFormat : QLocale::ShortFormat);
}
