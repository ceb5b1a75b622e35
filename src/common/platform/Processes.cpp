#include "Processes.h"

#include "FileNameCodec.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The field of /proc/<pid>/stat that holds the start time (1-based, counted
// after the command name).
constexpr int kStartTimeField = 22;

QString readLinkText(int dir, const QString &link) {
  const QByteArray path = EncodeFileName(link);
  QByteArray buf(PATH_MAX + 1, '\0');
  const ssize_t n = ::readlinkat(dir, path.constData(), buf.data(), size_t(buf.size() - 1));
  if (n <= 0) return QString();
  return DecodeFileName(QByteArray(buf.constData(), int(n)));
}

QString fileNamePart(const QString &path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// argv[0] of a process without folder; empty for kernel threads.
QString commandName(const QString &pidDir) {
  QFile f(pidDir + QStringLiteral("/cmdline"));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  const QByteArray argv0 = f.read(PATH_MAX).split('\0').value(0);
  return fileNamePart(DecodeFileName(argv0));
}

}  // namespace

QString GetProcessImageName(qint64 ProcessId) {
  if (ProcessId <= 0) return QString();
  return ProcessImageNameAt(AT_FDCWD, QStringLiteral("/proc/%1/exe").arg(ProcessId));
}

QString ProcessImageNameAt(int Dir, const QString &ExeLink) {
  QString path = readLinkText(Dir, ExeLink);
  // A program file replaced or removed while it runs.
  static const QString deleted = QStringLiteral(" (deleted)");
  if (path.endsWith(deleted)) path.chop(deleted.size());
  return path.startsWith(QLatin1Char('/')) ? path : QString();
}

qint64 GetParentProcessId(qint64 ProcessId) {
  if (ProcessId <= 0) return 0;
  QFile f(QStringLiteral("/proc/%1/stat").arg(ProcessId));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  // "pid (command) state ppid ...": the command may hold blanks and
  // parentheses itself, so the fields are counted from its last ")".
  const QByteArray stat = f.read(4096);
  const int close = int(stat.lastIndexOf(')'));
  if (close < 0) return 0;
  const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
  return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

bool IsProcessRunning(const QString &ExeName, bool FullPath) {
  if (ExeName.isEmpty()) return false;
  const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString &pidText : pids) {
    bool ok = false;
    const qint64 pid = pidText.toLongLong(&ok);
    if (!ok || pid <= 0) continue;
    const QString image = GetProcessImageName(pid);
    if (FullPath) {
      if (!image.isEmpty() && image == ExeName) return true;
      continue;
    }
    // Another user's process may hide its program file; its command name then serves.
    const QString name = image.isEmpty() ? commandName(QStringLiteral("/proc/") + pidText) : fileNamePart(image);
    if (!name.isEmpty() && name.compare(ExeName, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

QString CurrentBootId() {
  static const QString id = [] {
    QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed()) : QStringLiteral("-");
  }();
  return id;
}

quint64 ProcessStartTicks(qint64 Pid) {
  if (Pid <= 0) return 0;
  QFile f(QStringLiteral("/proc/%1/stat").arg(Pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray stat = f.readAll();
  // The command name may hold blanks and parentheses: the fields follow the last ")".
  const int close = stat.lastIndexOf(')');
  if (close < 0) return 0;
  const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
  // Fields after the name start with the state, field 3.
  const int index = kStartTimeField - 3;
  if (fields.size() <= index) return 0;
  // A zombie has ended: it only waits to be reaped.
  if (!fields.isEmpty() && fields[0] == "Z") return 0;
  return fields[index].toULongLong();
}
