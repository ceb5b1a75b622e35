/*
 * Appends lines to one log file per day; writing and closing do nothing until Open has succeeded.
 */
#include "DailyLog.h"

#include "Clock.h"
#include "files/FileUtils.h"

#include <QDir>
#include <QFileInfo>

QString TDailyLog::FileNameOf(const QString &LogDir, const QDate &Day) {
  return QDir(LogDir).filePath(QStringLiteral("BvWatchdog ") + Day.toString(QStringLiteral("yyyy-MM-dd")) +
                               QStringLiteral(".log"));
}

bool TDailyLog::Open(const QString &LogDir) {
  // The day is not checked again, so a run that passes midnight keeps writing to the file it
  // began.
  if (IsOpen()) return true;
  if (LogDir.isEmpty()) return false;
  const QString name = FileNameOf(LogDir, Clock::Today());
  // Append mode would create a missing file too, but without the byte-order mark.
  if (!QFileInfo::exists(name) && CreateUtf8TextFile(name) != 0) return false;
  FFile.setFileName(name);
  return FFile.open(QIODevice::WriteOnly | QIODevice::Append);
}

void TDailyLog::WriteLine(const QString &Text) {
  if (!IsOpen()) return;
  // Lines end as the suite's other logs do; the log viewer reads both.
  FFile.write((Text + QStringLiteral("\r\n")).toUtf8());
  // Until flushed, the line may sit only in QFile's own buffer.
  FFile.flush();
}

void TDailyLog::Close() {
  if (IsOpen()) FFile.close();
}
