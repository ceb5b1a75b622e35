/*
 * Carries out copy, move, rename and delete requests on files, links and folder trees, using POSIX
 * calls, Qt and the suite's own copy and delete routines. The public functions trim the paths,
 * refuse empty ones and pass the work to movePath, copyPath or deletePath; ShellItemOperation
 * wraps the result with HResultFromError, while ShellFileOperation returns the plain error number.
 * A move tries rename first and falls back to a verified copy followed by removal of the source.
 * copyItem does the recursive copying and records what it creates, which lets copyChecked undo a
 * failed attempt.
 */
#include "files/WinShellFileOps.h"

#include "FileNameCodec.h"
#include "ErrorCodes.h"
#include "FileCopy.h"
#include "PathUtils.h"
#include "files/DeleteTree.h"
#include "files/NamedStreams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Process-wide switch: when set, movePath and ShellCopyOrRename skip rename and take the path
// meant for another file system, even on a single disk.
bool gForceCrossDevice = false;

// Reads errno, so it must follow the failed call directly; another system call in between could
// replace the cause.
int lastError(const QString &path) { return ErrnoToWinError(errno, path); }

// The link itself is examined, not its target, so a dangling link counts as existing and a link to
// a folder is not taken for a folder.
bool lstatPath(const QString &path, struct stat &st) {
  return ::lstat(EncodeFileName(path).constData(), &st) == 0;
}

QStringList childNames(const QString &dir) {
  // System is included because Qt lists broken links, pipes and sockets only with it. The names
  // are gathered before the caller starts, so movePath can rename children away while it walks the
  // list.
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Name);
}


// Removes a file, a link or a whole folder. A folder goes through the one tree
// delete, which never follows a link or enters another mount.
int removeTree(const QString &path) {
  struct stat st {};
  if (!lstatPath(path, st)) return lastError(path);
  if (S_ISDIR(st.st_mode)) {
    TDeleteTreeCounts counts;
    DeleteDirTree(path, QString(), true, counts);
    // The tree delete counts its failures; the first errno is the one reported.
    return counts.Errors ? ErrnoToWinError(counts.FirstError, path) : 0;
  }
  if (::unlink(EncodeFileName(path).constData()) != 0) return lastError(path);
  return 0;
}

// Compares two files byte by byte: 0 when equal, 23 (data error) when not.
int compareFiles(const QString &a, const QString &b) {
  QFile fa(a), fb(b);
  // Qt can refuse to open a file without a system call failing. Clearing errno first keeps an
  // older value from being reported as the cause.
  errno = 0;
  if (!fa.open(QIODevice::ReadOnly)) return errno ? lastError(a) : ERROR_READ_FAULT_CODE;
  errno = 0;
  if (!fb.open(QIODevice::ReadOnly)) return errno ? lastError(b) : ERROR_READ_FAULT_CODE;
  if (fa.size() != fb.size()) return ERROR_CRC_CODE;
  std::vector<char> ba(256 * 1024), bb(256 * 1024);
  for (;;) {
    const qint64 na = fa.read(ba.data(), qint64(ba.size()));
    const qint64 nb = fb.read(bb.data(), qint64(bb.size()));
    if (na < 0 || nb < 0) return ERROR_READ_FAULT_CODE;
    // Differing counts are tested before memcmp, so the comparison covers only bytes that both
    // reads delivered. At the end both counts are 0, the comparison passes and the next line
    // reports equality.
    if (na != nb || memcmp(ba.data(), bb.data(), size_t(na)) != 0) return ERROR_CRC_CODE;
    if (na == 0) return 0;
  }
}

// Best effort: a refused chmod or time change does not fail the copy. It is used for folders only,
// and the mode includes the set-id and sticky bits.
void copyMetadata(const QString &dst, const struct stat &st) {
  const QByteArray d = EncodeFileName(dst);
  (void)::chmod(d.constData(), st.st_mode & 07777);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  (void)::utimensat(AT_FDCWD, d.constData(), times, 0);
}

// Copies a file, a link (as a link) or a folder tree to dst, with the named
// streams of files and folders. Every item that
// did not exist before is recorded in `created` (a created folder stands for
// everything below it). With verify each file copy is compared with its source.
int copyItem(const QString &src, const QString &dst, bool verify, QStringList &created) {
  struct stat st {
  }, dt{};
  if (!lstatPath(src, st)) return lastError(src);
  const bool dstExists = lstatPath(dst, dt);
  const QByteArray d = EncodeFileName(dst);
  if (S_ISLNK(st.st_mode)) {
    // The link is copied as it stands, relative or not.
    QByteArray target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(EncodeFileName(src).constData(), target.data(), size_t(target.size()));
    if (n <= 0) return n < 0 ? lastError(src) : ERROR_READ_FAULT_CODE;
    target.truncate(int(n));
    if (dstExists) {
      if (S_ISDIR(dt.st_mode)) return ERROR_FILE_EXISTS_CODE;
      // symlink does not replace an existing name, so an old file or link has to go first. A
      // folder in the way is refused instead of being emptied.
      if (::unlink(d.constData()) != 0) return lastError(dst);
    }
    if (::symlink(target.constData(), d.constData()) != 0) return lastError(dst);
    // Only a name that was free is recorded. An item that was replaced is not in the list, so
    // undoing a failed copy does not remove it.
    if (!dstExists) created << dst;
    return 0;
  }
  if (S_ISDIR(st.st_mode)) {
    if (dstExists && !S_ISDIR(dt.st_mode)) return ERROR_FILE_EXISTS_CODE;
    if (!dstExists) {
      // The folder starts private and writable for its owner, whatever the source's mode. A source
      // mode of 0555 applied now would stop an ordinary user from creating the children.
      if (::mkdir(d.constData(), 0700) != 0) return lastError(dst);
      created << dst;
    }
    for (const QString &name : childNames(src))
      if (const int err = copyItem(JoinPath(src, name), JoinPath(dst, name), verify, created)) return err;
    if (const quint32 err = CopyAltStreams(src, dst)) return int(err);
    // Last, because adding children changes the folder's modification time and a read-only mode
    // would block them.
    copyMetadata(dst, st);
    return 0;
  }
  if (!S_ISREG(st.st_mode)) return ERROR_NOT_SUPPORTED_CODE;  // devices, pipes, sockets
  if (dstExists && S_ISDIR(dt.st_mode)) return ERROR_FILE_EXISTS_CODE;
  int err = 0;
  // err stays 0 when the copy fails without giving a cause; a write fault is then reported, so
  // failure never looks like success.
  if (!CopyFileAtomic(src, dst, &err)) return err ? err : ERROR_WRITE_FAULT_CODE;
  // Recorded before the streams and the comparison, so that a failure in either still lets
  // copyChecked remove the new file.
  if (!dstExists) created << dst;
  // The named streams (and the attributes kept beside them) go with the file.
  if (const quint32 streamErr = CopyAltStreams(src, dst)) return int(streamErr);
  return verify ? compareFiles(src, dst) : 0;
}

bool samePath(const QString &a, const QString &b) {
  return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

bool isInside(const QString &inner, const QString &outer) {
  const QString o = QDir::cleanPath(QFileInfo(outer).absoluteFilePath());
  const QString i = QDir::cleanPath(QFileInfo(inner).absoluteFilePath());
  // The added slash keeps siblings apart: /a/bc is not inside /a/b. A path is not inside itself
  // either, so callers that care test samePath separately.
  return i.startsWith(o + QLatin1Char('/'));
}

int makeParent(const QString &path) {
  const QString parent = QFileInfo(path).absolutePath();
  if (QFileInfo(parent).isDir()) return 0;
  // An existing parent returns above without touching the disk. mkpath creates all missing levels,
  // and when it fails without an errno the answer is path not found.
  errno = 0;
  if (!QDir().mkpath(parent)) return errno ? lastError(parent) : ERROR_PATH_NOT_FOUND_CODE;
  return 0;
}

int copyPath(const QString &src, const QString &dst) {
  struct stat st {};
  if (!lstatPath(src, st)) return lastError(src);
  if (samePath(src, dst)) return ERROR_INVALID_PARAMETER_CODE;
  // Copying /a to /a/b would create b first, then find it among the children of /a and descend
  // without end. The test stands before makeParent so that a refused call creates no folders.
  if (S_ISDIR(st.st_mode) && isInside(dst, src)) return ERROR_INVALID_PARAMETER_CODE;
  if (const int err = makeParent(dst)) return err;
  QStringList created;
  // The list is dropped here: an unverified copy that fails part-way leaves what it has made so
  // far, unlike copyChecked.
  return copyItem(src, dst, false, created);
}

// Copies src to dst with every file checked against its source; what a failed
// copy made is removed again.
int copyChecked(const QString &src, const QString &dst) {
  QStringList created;
  if (const int err = copyItem(src, dst, true, created)) {
    // Walked backwards because a folder is recorded before its contents; the newest items go first
    // and the folder last. Errors while undoing are ignored, and the caller gets the one that
    // stopped the copy.
    for (auto it = created.crbegin(); it != created.crend(); ++it) (void)removeTree(*it);
    return err;
  }
  return 0;
}

int movePath(const QString &src, const QString &dst) {
  struct stat st {
  }, dt{};
  if (!lstatPath(src, st)) return lastError(src);
  // Moving an item onto itself is already done and succeeds, whereas copyPath treats the same
  // request as an invalid parameter.
  if (samePath(src, dst)) return 0;
  const bool srcDir = S_ISDIR(st.st_mode);
  if (srcDir && isInside(dst, src)) return ERROR_INVALID_PARAMETER_CODE;
  if (const int err = makeParent(dst)) return err;
  if (lstatPath(dst, dt)) {
    const bool dstDir = S_ISDIR(dt.st_mode);
    if (srcDir && dstDir) {
      // Moving a folder onto an existing one merges it.
      for (const QString &name : childNames(src))
        if (const int err = movePath(JoinPath(src, name), JoinPath(dst, name))) return err;
      // rmdir takes only an empty folder, so a child that appeared during the merge makes it fail
      // and is kept. An error on a child stops the merge earlier, with the children moved until
      // then staying at the destination.
      if (::rmdir(EncodeFileName(src).constData()) != 0) return lastError(src);
      return 0;
    }
    // A file may replace a file, but a file and a folder never replace each other.
    if (srcDir != dstDir) return ERROR_FILE_EXISTS_CODE;
  }
  if (!gForceCrossDevice) {
    if (::rename(EncodeFileName(src).constData(), EncodeFileName(dst).constData()) == 0) return 0;
    // The source was found just above, so a missing path is blamed on the destination. Only EXDEV,
    // a different file system, leads on to the copy; other errors end the move.
    if (errno != EXDEV) return lastError(errno == ENOENT ? dst : src);
  }
  // Across file systems: copy and check everything first; the source goes only
  // when the copy is complete, and a failed copy is taken back.
  if (const int err = copyChecked(src, dst)) return err;
  // An error here means the source could not be fully removed; the checked copy at the destination
  // stays.
  return removeTree(src);
}

int trashPath(const QString &path) {
  struct stat st {};
  // Checked first so that a missing item gets its real system error; moveToTrash itself only
  // answers yes or no.
  if (!lstatPath(path, st)) return lastError(path);
  QFile f(path);
  if (f.moveToTrash()) return 0;
  // Qt gives no system code here; the trash could not take the item.
  return QFileInfo(QFileInfo(path).absolutePath()).isWritable() ? ERROR_NOT_SUPPORTED_CODE
                                                                : ERROR_ACCESS_DENIED_CODE;
}

int deletePath(const QString &path, bool toTrash) {
  struct stat st {};
  if (!lstatPath(path, st)) return lastError(path);
  return toTrash ? trashPath(path) : removeTree(path);
}

}  // namespace

void SetShellMoveAcrossDevices(bool Force) { gForceCrossDevice = Force; }

// Flags matters only for a delete, where ShellFlagAllowUndo selects the trash. soRename is not
// accepted here, although ShellFileOperation treats it as a move.
int ShellItemOperation(QObject *Owner, const QString &Source, const QString &Dest, int Operation,
                       quint32 Flags) {
  Q_UNUSED(Owner);
  const QString src = RemoveTrailingDelimiters(Source), dst = RemoveTrailingDelimiters(Dest);
  if (src.isEmpty()) return HResultFromError(ERROR_INVALID_PARAMETER_CODE);
  switch (Operation) {
    case soMove:
      if (dst.isEmpty()) return HResultFromError(ERROR_INVALID_PARAMETER_CODE);
      return HResultFromError(movePath(src, dst));
    case soCopy:
      if (dst.isEmpty()) return HResultFromError(ERROR_INVALID_PARAMETER_CODE);
      return HResultFromError(copyPath(src, dst));
    case soDelete: return HResultFromError(deletePath(src, (Flags & ShellFlagAllowUndo) != 0));
    default: return HResultFromError(ERROR_INVALID_PARAMETER_CODE);
  }
}

int ShellCopyItem(QObject *Owner, const QString &Source, const QString &Dest, bool Quiet) {
  return ShellItemOperation(Owner, Source, Dest, soCopy, Quiet ? 0x102694 : 0x2080);
}

int ShellMoveItem(QObject *Owner, const QString &Source, const QString &Dest, bool Quiet) {
  return ShellItemOperation(Owner, Source, Dest, soMove, Quiet ? 0x102694 : 0x2080);
}

int ShellDeleteItem(QObject *Owner, const QString &Dir, bool ToRecycleBin, bool Quiet) {
  quint32 flags = 0x2000;
  if (ToRecycleBin) flags |= ShellFlagAllowUndo;
  if (Quiet) flags |= 0x100614;
  // A delete has no destination; the empty string passes because only move and copy test it.
  return ShellItemOperation(Owner, Dir, QString(), soDelete, flags);
}

// Does the same work as ShellItemOperation, but callers get the error number itself, with 0 for
// success, and must not decode it as an HRESULT.
int ShellFileOperation(QObject *Owner, const QString &Source, const QString &Dest,
                       const QString &ProgressTitle, quint32 Operation, quint16 Flags) {
  Q_UNUSED(Owner);
  Q_UNUSED(ProgressTitle);
  const QString src = RemoveTrailingDelimiters(Source), dst = RemoveTrailingDelimiters(Dest);
  if (src.isEmpty()) return ERROR_INVALID_PARAMETER_CODE;
  switch (Operation) {
    case soMove:
    case soRename:
      if (dst.isEmpty()) return ERROR_INVALID_PARAMETER_CODE;
      return movePath(src, dst);
    case soCopy:
      if (dst.isEmpty()) return ERROR_INVALID_PARAMETER_CODE;
      return copyPath(src, dst);
    case soDelete: return deletePath(src, (Flags & ShellFlagAllowUndo) != 0);
    default: return ERROR_INVALID_PARAMETER_CODE;
  }
}

int ShellCopyFiles(QObject *Owner, const QString &Source, const QString &Dest, const QString &ProgressTitle,
                   bool Quiet) {
  return ShellFileOperation(Owner, Source, Dest, ProgressTitle, soCopy, Quiet ? 0x2695 : 0x2081);
}

int ShellMoveFiles(QObject *Owner, const QString &Source, const QString &Dest, const QString &ProgressTitle,
                   bool Quiet) {
  return ShellFileOperation(Owner, Source, Dest, ProgressTitle, soMove, Quiet ? 0x2695 : 0x2081);
}

int ShellCopyOrRename(const QString &Source, const QString &Dest, bool &Renamed) {
  // On success this tells the caller whether the source is gone: true after a rename, false after
  // a checked copy, when the source is still in place.
  Renamed = false;
  const QString src = RemoveTrailingDelimiters(Source), dst = RemoveTrailingDelimiters(Dest);
  if (src.isEmpty() || dst.isEmpty()) return ERROR_INVALID_PARAMETER_CODE;
  struct stat st {
  }, dt{};
  if (!lstatPath(src, st)) return lastError(src);
  // rename would silently replace an existing file, so a taken name is refused before it is tried.
  if (lstatPath(dst, dt)) return ERROR_FILE_EXISTS_CODE;
  if (S_ISDIR(st.st_mode) && isInside(dst, src)) return ERROR_INVALID_PARAMETER_CODE;
  if (const int err = makeParent(dst)) return err;
  if (!gForceCrossDevice) {
    if (::rename(EncodeFileName(src).constData(), EncodeFileName(dst).constData()) == 0) {
      Renamed = true;
      return 0;
    }
    if (errno != EXDEV) return lastError(errno == ENOENT ? dst : src);
  }
  return copyChecked(src, dst);
}

int ShellCopyIntoFolder(const QString &Source, const QString &Dest) {
  const QString src = RemoveTrailingDelimiters(Source), dst = RemoveTrailingDelimiters(Dest);
  if (src.isEmpty() || dst.isEmpty()) return ERROR_INVALID_PARAMETER_CODE;
  struct stat st {
  }, dt{};
  if (!lstatPath(src, st)) return lastError(src);
  if (!lstatPath(dst, dt)) return lastError(dst);
  if (!S_ISDIR(st.st_mode) || !S_ISDIR(dt.st_mode) || isInside(dst, src)) return ERROR_INVALID_PARAMETER_CODE;
  if (!childNames(dst).isEmpty()) return ERROR_DIR_NOT_EMPTY_CODE;
  // The destination already exists, so copyItem does not record it: after a failure the new
  // contents are removed but the folder itself stays. On success it takes over the source's mode
  // and times.
  return copyChecked(src, dst);
}

int ShellDeleteFiles(QObject *Owner, const QString &Path, const QString &ProgressTitle, bool ToRecycleBin,
                     bool Quiet) {
  quint16 flags = 0x2011;
  // This bit alone decides between trash and permanent removal in ShellFileOperation.
  if (ToRecycleBin) flags |= quint16(ShellFlagAllowUndo);
  if (Quiet) flags |= 0x614;
  return ShellFileOperation(Owner, Path, QString(), ProgressTitle, soDelete, flags);
}
