#include "files/LongPaths.h"

#include "FileNameCodec.h"
#include "ErrorCodes.h"
#include "FileCopy.h"
#include "files/FileUtils.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr quint32 ERROR_NOT_SAME_DEVICE_CODE = 17;

quint32 lastError(const QString &path) { return quint32(ErrnoToWinError(errno, path)); }

// Puts a copy of the file OldName at NewName (which does not exist) with
// everything a move keeps: contents, named streams, permissions and owner,
// access-control list and times. A symbolic link is recreated as a link.
quint32 copyForMove(const QString &OldName, const QString &NewName) {
  const QByteArray oldName = EncodeFileName(OldName);
  const QByteArray newName = EncodeFileName(NewName);
  struct stat st {};
  if (::lstat(oldName.constData(), &st) != 0) return lastError(OldName);
  if (S_ISLNK(st.st_mode)) {
    QByteArray target(int(st.st_size) + 1, '\0');
    const ssize_t n = ::readlink(oldName.constData(), target.data(), size_t(target.size()));
    if (n < 0) return lastError(OldName);
    target.truncate(int(n));
    if (::symlink(target.constData(), newName.constData()) != 0) return lastError(NewName);
    return 0;
  }
  int err = 0;
  if (!CopyFileAtomic(OldName, NewName, &err)) return quint32(err);
  // User attributes need write permission, which a read-only copy lacks
  // until its own mode is set again below.
  (void)::chmod(newName.constData(), (st.st_mode & 07777) | S_IWUSR);
  quint32 rc = CopyAltStreams(OldName, NewName);
  if (!rc) rc = CopyFileMode(OldName, NewName);
  if (!rc) rc = CopyFileAcl(OldName, NewName);
  if (!rc) {
    TFileAttrData data;
    TFileTimestamps times;
    rc = GetFileAttrData(OldName, data, false);
    FindDataToTimestamps(data, times);
    if (!rc) rc = SetFileTimestamps(NewName, times, false, true, false);
  }
  if (rc) ::unlink(newName.constData());
  return rc;
}

}  // namespace

QString XlPathName(const QString &Path) { return Path; }

bool XlDirectoryExists(const QString &Dir, bool FollowLink) {
  TFileAttrData data;
  return GetFileAttrData(Dir, data, FollowLink) == 0 && (data.FileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsDirectory(const QString &Path) { return XlDirectoryExists(Path, true); }

bool XlForceDirectories(const QString &Dir) {
  if (Dir.isEmpty()) return false;
  QByteArray path = EncodeFileName(XlPathName(Dir));
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  struct stat st {};
  if (::stat(path.constData(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  // Every folder on the way, by its bytes (a name need not be valid UTF-8);
  // errno tells the caller what stopped it.
  for (qsizetype i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path.at(i) != '/') continue;
    if (::mkdir(path.left(i).constData(), 0777) != 0 && errno != EEXIST) return false;
  }
  if (::stat(path.constData(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

quint32 XlSetFileAttr(const QString &FileName, quint32 Attr, bool FollowLink) {
  return FileSetAttr(XlPathName(FileName), Attr & 0x31A7, FollowLink);
}

bool XlFileExists(const QString &FileName, bool FollowLink) {
  TFileAttrData data;
  return GetFileAttrData(FileName, data, FollowLink) == 0 && !(data.FileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

quint32 XlDeleteFile(const QString &FileName, bool ClearReadOnly) {
  if (ClearReadOnly) {
    if (const int err = XlChangeFileAttr(FileName, FILE_ATTRIBUTE_READONLY, true, false)) return quint32(err);
  }
  if (FileName.isEmpty()) return ERROR_FILE_NOT_FOUND_CODE;
  if (::unlink(EncodeFileName(FileName).constData()) != 0) return lastError(FileName);
  return 0;
}

quint32 XlDeleteExistingFile(const QString &FileName, bool ClearReadOnly) {
  return XlFileExists(FileName, true) ? XlDeleteFile(FileName, ClearReadOnly) : 0;
}

quint32 XlMoveFile(const QString &OldName, const QString &NewName) {
  if (OldName.isEmpty() || NewName.isEmpty()) return ERROR_FILE_NOT_FOUND_CODE;
  const QByteArray oldName = EncodeFileName(OldName);
  const QByteArray newName = EncodeFileName(NewName);
  if (::renameat2(AT_FDCWD, oldName.constData(), AT_FDCWD, newName.constData(), RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // A file system without the no-replace rename: test, then rename.
    struct stat st {};
    if (::lstat(newName.constData(), &st) == 0) return ERROR_ALREADY_EXISTS_CODE;
    if (::rename(oldName.constData(), newName.constData()) == 0) return 0;
    err = errno;
  }
  if (err == EEXIST) return ERROR_ALREADY_EXISTS_CODE;
  if (err == ENOENT) {
    // Missing is the source, or else the folder the new name lies in (3).
    struct stat st {};
    const bool oldExists = ::lstat(oldName.constData(), &st) == 0;
    return quint32(ErrnoToWinError(err, oldExists ? NewName : OldName));
  }
  if (err != EXDEV) return quint32(ErrnoToWinError(err, NewName));

  // Another file system: a file is copied and the source removed only after
  // the copy is complete; folders stay where they are.
  struct stat st {};
  if (::lstat(oldName.constData(), &st) != 0) return lastError(OldName);
  if (S_ISDIR(st.st_mode)) return ERROR_NOT_SAME_DEVICE_CODE;
  if (::lstat(newName.constData(), &st) == 0) return ERROR_ALREADY_EXISTS_CODE;
  if (const quint32 rc = copyForMove(OldName, NewName)) return rc;
  if (::unlink(oldName.constData()) != 0) {
    const quint32 rc = lastError(OldName);
    ::unlink(newName.constData());
    return rc;
  }
  return 0;
}

bool XlFindFile(const QString &FileName, TFileAttrData &FindData) { return FileExistsNotDir(FileName, FindData); }

int XlFileGetAttr(const QString &FileName, bool FollowLink) {
  TFileAttrData data;
  if (GetFileAttrData(FileName, data, FollowLink) != 0) return -1;
  return int(data.FileAttributes);
}

int XlChangeFileAttr(const QString &FileName, int Attr, bool Clear, bool FollowLink) {
  return ChangeFileAttr(FileName, Attr, Clear, FollowLink);
}
