// Attributes and attribute data of files: the Windows attribute bits mapped
// onto the mode, the name and one extended attribute (see files/FileData.h).
#include "files/FileAttributes.h"

#include "ErrorCodes.h"
#include "FileNameCodec.h"
#include "files/FileData.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The bits kept in the extended attribute, and their value when it is missing.
constexpr quint32 StoredBits = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM;
constexpr quint32 DefaultStoredBits = NewFileAttributes;

// Errors that mean "this file system (or this kind of file) keeps no such
// attribute": never a failure of the caller.
bool noXattrSupport(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

// The last component of a path, trailing "/" ignored.
QString lastComponent(const QString &path) {
  int end = path.size();
  while (end > 1 && path.at(end - 1) == QLatin1Char('/')) --end;
  const int slash = path.lastIndexOf(QLatin1Char('/'), end - 1);
  return path.mid(slash + 1, end - slash - 1);
}

bool isHiddenName(const QString &path) {
  const QString name = lastComponent(path);
  return name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") && name != QLatin1String("..");
}

bool carriesXattrs(mode_t mode) { return S_ISREG(mode) || S_ISDIR(mode); }

// The archive and system bits of a regular file or folder. An attribute that
// cannot be read (no permission, no support, damaged) counts as missing.
quint32 readStoredBits(const QByteArray &file) {
  char buf[16];
  const ssize_t n = ::getxattr(file.constData(), FileAttributesXattrName, buf, sizeof buf - 1);
  if (n <= 0) return DefaultStoredBits;
  bool ok = false;
  const uint v = QByteArray(buf, int(n)).trimmed().toUInt(&ok, 10);
  return ok ? (v & StoredBits) : DefaultStoredBits;
}

// Stores the archive and system bits; the default state is kept by removing
// the attribute, so ordinary files carry nothing extra.
int writeStoredBits(const QByteArray &file, quint32 bits) {
  bits &= StoredBits;
  int rc;
  if (bits == DefaultStoredBits) {
    rc = ::removexattr(file.constData(), FileAttributesXattrName);
    if (rc != 0 && errno == ENODATA) rc = 0;
  } else {
    const QByteArray text = QByteArray::number(bits);
    rc = ::setxattr(file.constData(), FileAttributesXattrName, text.constData(), size_t(text.size()), 0);
  }
  if (rc != 0 && !noXattrSupport(errno)) return errno;
  return 0;
}

quint32 attributesFrom(const struct statx &st, const QString &path, const QByteArray &file, bool isLink) {
  quint32 attr = 0;
  const mode_t mode = st.stx_mode;
  if (S_ISDIR(mode)) attr |= FILE_ATTRIBUTE_DIRECTORY;
  if (isLink) attr |= FILE_ATTRIBUTE_REPARSE_POINT;
  // A link's own permission bits mean nothing.
  if (!isLink && !(mode & S_IWUSR)) attr |= FILE_ATTRIBUTE_READONLY;
  if (isHiddenName(path)) attr |= FILE_ATTRIBUTE_HIDDEN;
  if (!isLink && carriesXattrs(mode)) attr |= readStoredBits(file);
  if (attr == 0) attr = FILE_ATTRIBUTE_NORMAL;
  return attr;
}

TFileTime fromStatx(const struct statx_timestamp &t) {
  struct timespec ts {};
  ts.tv_sec = time_t(t.tv_sec);
  ts.tv_nsec = long(t.tv_nsec);
  return TimespecToFileTime(ts);
}

}  // namespace

quint32 GetFileAttrData(const QString &FileName, TFileAttrData &Data, bool FollowLink) {
  Data = TFileAttrData();
  if (FileName.isEmpty()) return ERROR_FILE_NOT_FOUND_CODE;
  const QByteArray file = EncodeFileName(FileName);
  struct statx st {};
  const int flags = (FollowLink ? 0 : AT_SYMLINK_NOFOLLOW) | AT_NO_AUTOMOUNT;
  if (::statx(AT_FDCWD, file.constData(), flags, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
    return quint32(ErrnoToWinError(errno, FileName));
  const bool isLink = S_ISLNK(st.stx_mode);
  Data.FileAttributes = attributesFrom(st, FileName, file, isLink);
  if (st.stx_mask & STATX_BTIME) Data.CreationTime = fromStatx(st.stx_btime);
  Data.LastAccessTime = fromStatx(st.stx_atime);
  Data.LastWriteTime = fromStatx(st.stx_mtime);
  Data.ChangeTime = fromStatx(st.stx_ctime);
  // Folders and links have no data size of their own.
  Data.FileSize = (S_ISDIR(st.stx_mode) || isLink) ? 0 : qint64(st.stx_size);
  return 0;
}

quint32 FileSetAttr(const QString &FileName, quint32 Attr, bool FollowLink) {
  if (FileName.isEmpty()) return ERROR_FILE_NOT_FOUND_CODE;
  const QByteArray file = EncodeFileName(FileName);
  struct stat st {};
  if ((FollowLink ? ::stat(file.constData(), &st) : ::lstat(file.constData(), &st)) != 0)
    return quint32(ErrnoToWinError(errno, FileName));
  // A link itself keeps neither permissions nor user attributes on Linux.
  if (S_ISLNK(st.st_mode)) return 0;
  if (Attr == FILE_ATTRIBUTE_NORMAL) Attr = 0;

  const bool wantReadOnly = Attr & FILE_ATTRIBUTE_READONLY;
  const bool isReadOnly = !(st.st_mode & S_IWUSR);
  mode_t newMode = st.st_mode & 07777;
  if (wantReadOnly && !isReadOnly) newMode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
  if (!wantReadOnly && isReadOnly) newMode |= S_IWUSR;
  const bool modeChanges = newMode != (st.st_mode & 07777);

  const bool xattrChanges =
      carriesXattrs(st.st_mode) && readStoredBits(file) != (Attr & StoredBits);

  // Writing a user attribute needs write permission: a file that becomes
  // writable is made so first, one that becomes read-only only afterwards, and
  // one that stays read-only is writable for the moment of the change only.
  mode_t mode = st.st_mode & 07777;
  if (modeChanges && !wantReadOnly) {
    if (::chmod(file.constData(), newMode) != 0) return quint32(ErrnoToWinError(errno, FileName));
    mode = newMode;
  }
  if (xattrChanges) {
    const bool lift = !(mode & S_IWUSR) && ::geteuid() != 0;
    if (lift && ::chmod(file.constData(), mode | S_IWUSR) != 0) return quint32(ErrnoToWinError(errno, FileName));
    const int err = writeStoredBits(file, Attr);
    if (lift) (void)::chmod(file.constData(), mode);
    if (err) return quint32(ErrnoToWinError(err, FileName));
  }
  if (modeChanges && wantReadOnly && ::chmod(file.constData(), newMode) != 0)
    return quint32(ErrnoToWinError(errno, FileName));
  return 0;
}

int ChangeFileAttr(const QString &FileName, int Attr, bool Clear, bool FollowLink) {
  TFileAttrData data;
  if (const quint32 err = GetFileAttrData(FileName, data, FollowLink)) return int(err);
  const quint32 old = data.FileAttributes == FILE_ATTRIBUTE_NORMAL ? 0 : data.FileAttributes;
  const quint32 bits = quint32(Attr);
  const quint32 wanted = Clear ? (old & ~bits) : (old | bits);
  if (wanted == old) return 0;
  return int(FileSetAttr(FileName, wanted, FollowLink));
}

bool FileExistsNotDir(const QString &Name, TFileAttrData &FindData) {
  return GetFileAttrData(Name, FindData, true) == 0 && !(FindData.FileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

qint64 FindDataSize(const TFileAttrData &FindData) { return FindData.FileSize; }

bool ReadFileData(const QString &Path, TFileData &FileData) {
  InitFileData(FileData);
  FileData.FileName = Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1);
  TFileAttrData data;
  if (GetFileAttrData(Path, data, true) != 0) return false;
  FileData.FileSize = data.FileSize;
  FileData.FileAttr = data.FileAttributes;
  FindDataToTimestamps(data, FileData.TimeStamps);
  return true;
}

// ---------------------------------------------------------------------------
// Times of files on disk.

bool GetFileLastWriteTime(const QString &FileName, TFileTime &FileTime) {
  TFileAttrData data;
  if (GetFileAttrData(FileName, data, true) != 0) {
    FileTime = TFileTime();
    return false;
  }
  FileTime = data.LastWriteTime;
  return true;
}

TDateTime GetFileLastWriteTime(const QString &FileName) {
  TFileTime ft;
  TDateTime dt = 0;
  if (!GetFileLastWriteTime(FileName, ft) || !FileTimeToDateTime(ft, dt)) return 0;
  return dt;
}

TDateTime GetFileAgeUtc(const QString &FileName) { return GetFileLastWriteTime(FileName); }
