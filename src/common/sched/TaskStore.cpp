/*
 * Maps task paths such as "\Jobs\Daily" to XML files in a folder tree under the user's data
 * folder, and loads and saves the definitions in them. A lookup splits the path, finds the folder
 * with TaskFolderDir and the file with FindTaskFile; both ignore case, although the file system
 * may not. CheckTaskName is the common rule for names, applied to paths and to what listings find,
 * so a stray file with an unfit name does not show up as a task. Saving checks the text, prepares
 * the folder and then replaces the file.
 */
#include "TaskStore.h"

#include "GnuGetText.h"
#include "PathUtils.h"
#include "StringFormat.h"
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
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kTaskExt = QStringLiteral(".xml");
// A name must leave room for its state file's extension in a file name.
constexpr int kMaxNameBytes = 255 - 6;
constexpr mode_t kOwnerOnlyDir = 0700;
constexpr int kTaskFileMode = 0600;
constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;
constexpr int kBytesPerMiB = 1 << 20;

// Names that differ only in case are ordered by a plain comparison, so the listing does not depend
// on the order the folder gives.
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
  // Below 0x20, XML 1.0 allows only tab, line feed and carriage return. Surrogates are left to
  // badXmlText, which sees their neighbours.
  const ushort u = C.unicode();
  if (u < 0x20) return u != 0x09 && u != 0x0A && u != 0x0D;
  return u == 0xFFFE || u == 0xFFFF;
}

bool badXmlText(const QString &S) {
  for (int i = 0; i < S.size(); ++i) {
    const QChar c = S.at(i);
    // A high surrogate is valid only with a low one right after it; the pair is then skipped as
    // one character.
    if (c.isHighSurrogate()) {
      if (i + 1 >= S.size() || !S.at(i + 1).isLowSurrogate()) return true;
      ++i;
    } else if (c.isLowSurrogate() || badXmlChar(c)) {
      return true;
    }
  }
  return false;
}

// A folder of the store that the user owns loses the write bits of group and others.
void closeFolder(const QString &Dir) {
  // Mode 0775 becomes 0755. The mask 07777 keeps the setgid and sticky bits, which a plain 0777
  // would clear. A folder of another owner is left alone.
  const QByteArray path = QFile::encodeName(Dir);
  struct stat st{};
  if (::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
      (st.st_mode & kOthersWrite) != 0)
    ::chmod(path.constData(), (st.st_mode & 07777) & ~kOthersWrite);
}

[[noreturn]] void raiseTooLarge(const QString &File) {
  throw ETaskSchedError(SafeFormat(BvTrRes("The task file \"%s\" is larger than %d MB and is not read"), File,
                                   int(kTaskFileMaxBytes / kBytesPerMiB)),
                        SCHED_E_MALFORMEDXML);
}

}  // namespace

// Follows XDG_DATA_HOME, which is why the timer's service and the crontab line pass that setting
// on to the runner.
QString TaskStoreRoot() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/borvane/tasks");
}

// The limit counts UTF-8 bytes, not characters: ".state" takes 6 of the 255 a file name may have,
// which leaves 249. A name of 125 letters "é" is 250 bytes and is refused.
int CheckTaskName(const QString &Name) {
  if (Name.isEmpty() || Name == QLatin1String(".") || Name == QLatin1String("..") || !IsValidFileName(Name) ||
      Name.toUtf8().size() > kMaxNameBytes)
    return kInvalidTaskNameCode;
  return 0;
}

// Accepts both separators and drops empty parts: "Jobs//Daily/" gives "\Jobs\Daily", and an empty
// path gives "\", the root. Refusing a leading dot keeps out ".." and the runner's own folder.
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
    // A part that matches nothing is kept as typed, so the result can name a folder that does not
    // exist yet.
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

bool MakeTaskStoreDir(const QString &Dir, bool Close) {
  const QString dir = QDir::cleanPath(Dir);
  QStringList missing;
  // Collects the missing folders, outermost first, so that each mkdir below finds its parent.
  for (QString d = dir; !d.isEmpty() && !QFileInfo::exists(d);) {
    missing.prepend(d);
    const QString parent = QFileInfo(d).path();
    if (parent == d) break;
    d = parent;
  }
  // Made one at a time so that each new level gets mode 0700. EEXIST is no failure: another
  // process may have made the folder in the meantime.
  for (const QString &d : missing)
    if (::mkdir(QFile::encodeName(d).constData(), kOwnerOnlyDir) != 0 && errno != EEXIST) return false;
  const QString root = QDir::cleanPath(TaskStoreRoot());
  // Walks from the folder up to the store's root and no further. The added "/" keeps a neighbour
  // such as "tasks2" from passing for a part of "tasks"; folders outside the store are not
  // changed.
  for (QString d = dir; Close && (d == root || d.startsWith(root + u'/')); d = QFileInfo(d).path()) {
    closeFolder(d);
    if (d == root) break;
  }
  // Also false when a plain file sits where the folder should be.
  return QFileInfo(dir).isDir();
}

QVector<TStoredTask> ListTaskFiles(const QString &Dir) {
  QVector<TStoredTask> tasks;
  // Hidden files are included because a task's name, unlike a folder's, may begin with a dot.
  const QStringList files = QDir(Dir).entryList({QStringLiteral("*.xml")}, QDir::Files | QDir::Hidden);
  for (const QString &f : files) {
    // The name filter ignores case, so the ending is cut by length and "A.XML" gives "A". A file
    // named just ".xml" leaves an empty name, which the check drops.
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

// An exact match goes first and needs no listing; only then are names compared without case. An
// empty result stands for both an invalid name and a missing task.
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
  // For "\Jobs\Daily" the cut is at 5: the folder is "\Jobs", the name "Daily". Without a
  // separator the cut is -1 and the task is looked for in the root. A path that ends in a
  // separator has an empty name and raises.
  const int cut = p.lastIndexOf(u'\\');
  const QString name = p.mid(cut + 1);
  if (CheckTaskName(name) != 0) raiseInvalidName(name);
  return FindTaskFile(TaskFolderDir(cut < 0 ? QString() : p.left(cut)), name);
}

QString TaskPathOfFile(const QString &File) {
  const QString root = TaskStoreRoot();
  // "<root>/Jobs/Daily.xml" gives "\Jobs\Daily"; a file outside the store keeps only its own name,
  // as if it lay in the root.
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
  return ReadOpenTaskFile(f, File);
}

// File serves only the error text; the bytes come from Opened, read from its current position.
TTaskDefinition ReadOpenTaskFile(QFile &Opened, const QString &File) {
  // Refused before a byte is read; a file that grows meanwhile is cut off below.
  if (Opened.size() > kTaskFileMaxBytes) raiseTooLarge(File);
  // Asks for one byte over the limit, so that a file which grew after the size check is noticed
  // and not parsed cut short.
  const QByteArray bytes = Opened.read(kTaskFileMaxBytes + 1);
  if (bytes.size() > kTaskFileMaxBytes) raiseTooLarge(File);
  return ReadTaskFileBytes(bytes);
}

void SaveTaskFile(const QString &File, const TTaskDefinition &Definition) {
  const QString xml = WriteTaskXml(Definition);
  // Checked before the disk is touched, so a refused definition leaves the folder and the old file
  // as they were.
  if (badXmlText(xml))
    throw ETaskSchedError(BvTrRes("A text of the scheduled task holds a control character that a task file cannot keep"),
                          E_INVALIDARG_CODE);
  const QString dir = QFileInfo(File).absolutePath();
  if (!MakeTaskStoreDir(dir)) {
    const int code = ErrnoToWinError(errno, dir);
    throw ETaskSchedError(SafeFormat(BvTrRes(rsErrCreate), dir) + QStringLiteral(": ") + SystemErrorMessage(code),
                          HResultFromError(code));
  }
  // The old definition stays until the new one is complete. Only the user
  // may change what runs with the user's rights.
  TAtomicWriteOptions options;
  options.Mode = kTaskFileMode;
  options.FollowLink = false;
  const int code = WriteFileAtomic(File, EncodeTaskFile(Definition), options);
  if (code != 0)
    throw ETaskSchedError(SafeFormat(BvTrRes(rsErrWrite), File) + QStringLiteral(": ") + SystemErrorMessage(code),
                          HResultFromError(code));
}
