#include "TaskStore.h"

#include "GnuGetText.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "TaskXml.h"
#include "ErrorCodes.h"
#include "FileCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>

namespace {

const QString kTaskExt = QStringLiteral(".xml");
// A name must leave room for its state file's extension in a file name.
constexpr int kMaxNameBytes = 255 - 6;

bool lessNoCase(const QString &A, const QString &B) {
  const int c = A.compare(B, Qt::CaseInsensitive);
  return c != 0 ? c < 0 : A < B;
}

[[noreturn]] void raiseInvalidName(const QString &Name) {
  throw ETaskSchedError(SafeFormat(BvTrRes("\"%s\" is no valid name for a scheduled task or folder"), Name),
                        kInvalidTaskNameCode);
}

// A character an XML document cannot hold.
bool badXmlChar(QChar C) {
  const ushort u = C.unicode();
  if (u < 0x20) return u != 0x09 && u != 0x0A && u != 0x0D;
  return u == 0xFFFE || u == 0xFFFF;
}

bool badXmlText(const QString &S) {
  for (int i = 0; i < S.size(); ++i) {
    const QChar c = S.at(i);
    if (c.isHighSurrogate()) {
      if (i + 1 >= S.size() || !S.at(i + 1).isLowSurrogate()) return true;
      ++i;
    } else if (c.isLowSurrogate() || badXmlChar(c)) {
      return true;
    }
  }
  return false;
}

}  // namespace

QString TaskStoreRoot() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/borvane/tasks");
}

int CheckTaskName(const QString &Name) {
  if (Name.isEmpty() || Name == QLatin1String(".") || Name == QLatin1String("..") || !IsValidFileName(Name) ||
      Name.toUtf8().size() > kMaxNameBytes)
    return kInvalidTaskNameCode;
  return 0;
}

QString NormalizeTaskFolderPath(const QString &Path) {
  QString p = Path;
  p.replace(u'/', u'\\');
  const QStringList parts = p.split(u'\\', Qt::SkipEmptyParts);
  for (const QString &part : parts)
    if (CheckTaskName(part) != 0 || part.startsWith(u'.')) raiseInvalidName(part);
  return QStringLiteral("\\") + parts.join(u'\\');
}

QString TaskFolderDir(const QString &FolderPath) {
  const QString norm = NormalizeTaskFolderPath(FolderPath);
  QString dir = TaskStoreRoot();
  // Each part is matched without regard to case against what exists.
  for (const QString &part : norm.split(u'\\', Qt::SkipEmptyParts)) {
    QString found = part;
    for (const QString &sub : ListTaskSubFolders(dir))
      if (sub.compare(part, Qt::CaseInsensitive) == 0) {
        found = sub;
        break;
      }
    dir += u'/' + found;
  }
  return dir;
}

QVector<TStoredTask> ListTaskFiles(const QString &Dir) {
  QVector<TStoredTask> tasks;
  const QStringList files = QDir(Dir).entryList({QStringLiteral("*.xml")}, QDir::Files | QDir::Hidden);
  for (const QString &f : files) {
    const QString name = f.left(f.size() - kTaskExt.size());
    if (CheckTaskName(name) == 0) tasks.append({name, Dir + u'/' + f});
  }
  std::sort(tasks.begin(), tasks.end(), [](const TStoredTask &A, const TStoredTask &B) { return lessNoCase(A.Name, B.Name); });
  return tasks;
}

QStringList ListTaskSubFolders(const QString &Dir) {
  QStringList folders;
  for (const QString &d : QDir(Dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (CheckTaskName(d) == 0 && !d.startsWith(u'.')) folders << d;
  std::sort(folders.begin(), folders.end(), lessNoCase);
  return folders;
}

QString FindTaskFile(const QString &Dir, const QString &Name) {
  if (CheckTaskName(Name) != 0) return QString();
  const QString exact = Dir + u'/' + Name + kTaskExt;
  if (QFileInfo(exact).isFile()) return exact;
  for (const TStoredTask &t : ListTaskFiles(Dir))
    if (t.Name.compare(Name, Qt::CaseInsensitive) == 0) return t.File;
  return QString();
}

QString FindTaskFileByPath(const QString &TaskPath) {
  QString p = TaskPath;
  p.replace(u'/', u'\\');
  const int cut = p.lastIndexOf(u'\\');
  const QString name = p.mid(cut + 1);
  if (CheckTaskName(name) != 0) raiseInvalidName(name);
  return FindTaskFile(TaskFolderDir(cut < 0 ? QString() : p.left(cut)), name);
}

QString TaskPathOfFile(const QString &File) {
  const QString root = TaskStoreRoot();
  QString rel = File.startsWith(root + u'/') ? File.mid(root.size() + 1) : QFileInfo(File).fileName();
  if (rel.endsWith(kTaskExt)) rel.chop(kTaskExt.size());
  return u'\\' + rel.replace(u'/', u'\\');
}

TTaskDefinition LoadTaskFile(const QString &File) {
  QFile f(File);
  if (!f.open(QIODevice::ReadOnly)) {
    const int code = ErrnoToWinError(errno, File);
    throw ETaskSchedError(SafeFormat(BvTrRes(rsErrOpen), File) + QStringLiteral(": ") + SystemErrorMessage(code),
                          HResultFromError(code));
  }
  return ReadTaskFileBytes(f.readAll());
}

void SaveTaskFile(const QString &File, const TTaskDefinition &Definition) {
  const QString xml = WriteTaskXml(Definition);
  if (badXmlText(xml))
    throw ETaskSchedError(BvTrRes("A text of the scheduled task holds a control character that a task file cannot keep"),
                          E_INVALIDARG_CODE);
  QDir().mkpath(QFileInfo(File).absolutePath());
  // The old definition stays until the new one is complete.
  const int code = WriteFileAtomic(File, EncodeTaskFile(Definition));
  if (code != 0)
    throw ETaskSchedError(SafeFormat(BvTrRes(rsErrWrite), File) + QStringLiteral(": ") + SystemErrorMessage(code),
                          HResultFromError(code));
}
