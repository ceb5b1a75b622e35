#include "DailyLog.h"

#include "Clock.h"

#include <QDir>
#include <QFileInfo>

QString TDailyLog::FileNameOf(const QString &LogDir, const QDate &Day) {
  return QDir(LogDir).filePath(QStringLiteral("BvWatchdog ") + Day.toString(QStringLiteral("yyyy-MM-dd")) +
                               QStringLiteral(".log"));
}

namespace {
// A new file that holds nothing but the byte-order mark.
bool CreateWithMark(const QString &Name) {
  QFile f(Name);
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return f.exists();
  const bool ok = f.write("\xEF\xBB\xBF", 3) == 3;
  f.close();
  return ok && f.error() == QFileDevice::NoError;
}
}  // namespace

bool TDailyLog::Open(const QString &LogDir) {
  if (IsOpen()) return true;
  if (LogDir.isEmpty()) return false;
  const QString name = FileNameOf(LogDir, Clock::Today());
  if (!QFileInfo::exists(name) && !CreateWithMark(name)) return false;
  FFile.setFileName(name);
  return FFile.open(QIODevice::WriteOnly | QIODevice::Append);
}

void TDailyLog::WriteLine(const QString &Text) {
  if (!IsOpen()) return;
  // Lines end as the suite's other logs do; the log viewer reads both.
  FFile.write((Text + QStringLiteral("\r\n")).toUtf8());
  FFile.flush();
}

void TDailyLog::Close() {
  if (IsOpen()) FFile.close();
}
