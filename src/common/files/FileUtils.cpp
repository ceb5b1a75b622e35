// Small file and folder tests, permissions and access-control lists, links
// and the names behind open files.
#include "files/FileUtils.h"

#include "FileNameCodec.h"
#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "TextDecode.h"
#include "files/ExtFileStream.h"
#include "ErrorCodes.h"
#include "files/TempBeside.h"

#include <QFile>
#include <QFileInfo>

#include <acl/libacl.h>
#include <sys/acl.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

bool noAclSupport(int err) { return err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS; }

// Frees an ACL of libacl when it goes out of scope.
struct AclHolder {
  acl_t acl = nullptr;
  ~AclHolder() {
    if (acl) acl_free(acl);
  }
};

// A block size that is neither zero nor absurd.
size_t copyBlockSize(int BufferSize) { return size_t(qBound(4096, BufferSize, 64 * 1024 * 1024)); }

[[noreturn]] void raiseCopyError(const char *Text, const QString &FileName, int Code) {
  throw ECopyError(SafeFormat(BvTrRes(Text), FileName), Code);
}

}  // namespace

quint32 CreateUtf8TextFile(const QString &FileName) {
  if (FileName.isEmpty()) return 2;
  const QByteArray file = EncodeFileName(FileName);
  const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return quint32(ErrnoToWinError(errno, FileName));
  const QByteArray bom = TextBomBytes(CpUtf8);
  quint32 rc = 0;
  ssize_t n;
  do {
    n = ::write(fd, bom.constData(), size_t(bom.size()));
  } while (n < 0 && errno == EINTR);
  if (n < 0)
    rc = quint32(ErrnoToWinError(errno, FileName));
  else if (n != ssize_t(bom.size()))
    rc = ERROR_DISK_FULL_CODE;  // a short write: the disk is full
  if (::close(fd) != 0 && rc == 0) rc = quint32(ErrnoToWinError(errno, FileName));
  return rc;
}

bool DeleteFileIfExists(const QString &FileName) {
  if (FileName.isEmpty()) return true;
  const QByteArray file = EncodeFileName(FileName);
  struct stat st {};
  if (::lstat(file.constData(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  return ::unlink(file.constData()) == 0;
}

bool IsEmptyDir(const QString &Dir) {
  DIR *d = ::opendir(EncodeFileName(Dir).constData());
  if (!d) return true;
  bool empty = true;
  while (const struct dirent *e = ::readdir(d)) {
    if (::strcmp(e->d_name, ".") != 0 && ::strcmp(e->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  ::closedir(d);
  return empty;
}

int DirAge(const QString &Dir) {
  TFileAttrData data;
  if (GetFileAttrData(Dir, data, true) != 0 || !(data.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return -1;
  return int(FileTimeToDosTime(data.LastWriteTime));
}

bool GetDirDateTime(const QString &Dir, TDateTime &DateTime) {
  TFileAttrData data;
  if (GetFileAttrData(Dir, data, true) != 0 || !(data.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  return FileTimeToLocalDateTime(data.LastWriteTime, DateTime);
}

bool IsSameFile(const QString &Name1, const QString &Name2) {
  if (Name1.isEmpty() || Name2.isEmpty()) return false;
  struct stat a {}, b {};
  if (::stat(EncodeFileName(Name1).constData(), &a) != 0) return false;
  if (::stat(EncodeFileName(Name2).constData(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

quint32 CopyFileAcl(const QString &Source, const QString &Dest) {
  const QByteArray src = EncodeFileName(Source);
  const QByteArray dst = EncodeFileName(Dest);
  struct stat st {};
  if (::stat(src.constData(), &st) != 0) return quint32(ErrnoToWinError(errno, Source));
  if (::access(dst.constData(), F_OK) != 0) return quint32(ErrnoToWinError(errno, Dest));

  AclHolder access;
  access.acl = acl_get_file(src.constData(), ACL_TYPE_ACCESS);
  if (!access.acl) return noAclSupport(errno) ? 0 : quint32(ErrnoToWinError(errno, Source));
  if (acl_set_file(dst.constData(), ACL_TYPE_ACCESS, access.acl) != 0)
    return noAclSupport(errno) ? 0 : quint32(ErrnoToWinError(errno, Dest));

  // A folder also passes a default list on to what is created in it; the copy
  // gets the source's, or none when the source has none.
  struct stat dt {};
  if (!S_ISDIR(st.st_mode) || ::stat(dst.constData(), &dt) != 0 || !S_ISDIR(dt.st_mode)) return 0;
  AclHolder def;
  def.acl = acl_get_file(src.constData(), ACL_TYPE_DEFAULT);
  if (!def.acl) return noAclSupport(errno) ? 0 : quint32(ErrnoToWinError(errno, Source));
  const int rc = acl_entries(def.acl) > 0 ? acl_set_file(dst.constData(), ACL_TYPE_DEFAULT, def.acl)
                                          : acl_delete_def_file(dst.constData());
  if (rc != 0 && !noAclSupport(errno)) return quint32(ErrnoToWinError(errno, Dest));
  return 0;
}

quint32 CopyFileMode(const QString &Source, const QString &Dest) {
  const QByteArray src = EncodeFileName(Source);
  struct stat st {};
  if (::stat(src.constData(), &st) != 0) return quint32(ErrnoToWinError(errno, Source));
  return CopyFileMode(st, Dest);
}

quint32 CopyFileMode(const struct stat &st, const QString &Dest) {
  const QByteArray dst = EncodeFileName(Dest);
  // Owner first: changing it clears the set-id bits, which chmod then restores.
  if (::geteuid() == 0 && ::chown(dst.constData(), st.st_uid, st.st_gid) != 0) {
    // A file system without owners (FAT, some network shares) keeps its own.
    if (errno != EPERM && errno != EINVAL && !noAclSupport(errno)) return quint32(ErrnoToWinError(errno, Dest));
  }
  if (::chmod(dst.constData(), st.st_mode & 07777) != 0) {
    if (!noAclSupport(errno)) return quint32(ErrnoToWinError(errno, Dest));
  }
  return 0;
}

bool GetLinkTarget(const QString &FileName, QString &Target) {
  Target.clear();
  const QByteArray file = EncodeFileName(FileName);
  struct stat st {};
  if (FileName.isEmpty() || ::lstat(file.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  // realpath resolves a relative target against the link's folder and follows
  // a chain of links to the end.
  char *resolved = ::realpath(file.constData(), nullptr);
  if (!resolved) return false;
  Target = DecodeFileName(resolved);
  ::free(resolved);
  return true;
}

bool GetFileNameFromHandle(int Handle, QString &FileName) {
  FileName.clear();
  struct stat st {};
  if (Handle < 0 || ::fstat(Handle, &st) != 0) return false;
  // A deleted file keeps its descriptor but no longer has a name.
  if (st.st_nlink == 0 && !S_ISDIR(st.st_mode)) return false;
  const QByteArray link = "/proc/self/fd/" + QByteArray::number(Handle);
  QByteArray buf(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.constData(), buf.data(), size_t(buf.size()));
    if (n < 0) return false;
    if (n < buf.size()) {
      buf.truncate(int(n));
      break;
    }
    buf.resize(buf.size() * 2);
  }
  // Pipes, sockets and anonymous files have pseudo names, not paths.
  if (!buf.startsWith('/')) return false;
  FileName = DecodeFileName(buf);
  return true;
}

// ---------------------------------------------------------------------------
// Copying.

int CopyFileData(const QString &Source, const QString &Dest, int BufferSize) {
  // Creating Dest would empty Source when both name the same file.
  if (Source == Dest || IsSameFile(Source, Dest)) return 0;
  try {
    TExtFileStream in(Source, fmOpenRead | fmShareDenyNone);
    TExtFileStream out(Dest, fmCreate);
    std::vector<char> buf(copyBlockSize(BufferSize));
    const qint64 block = qint64(buf.size());
    for (;;) {
      qint64 got = 0;
      if (const int err = in.Read(buf.data(), block, got)) return err;
      if (got > 0) {
        qint64 put = 0;
        if (const int err = out.Write(buf.data(), got, put)) return err;
        if (put != got) return ERROR_DISK_FULL_CODE;
      }
      if (got < block) return 0;
    }
  } catch (const EExtFileStreamError &e) {
    return e.ErrorCode();
  }
}

void CopyFileWithAttr(const QString &Source, const QString &Dest, int Attr, int BufferSize) {
  if (Source == Dest || IsSameFile(Source, Dest)) return;
  TFileAttrData srcData;
  if (Dest.isEmpty() || GetFileAttrData(Source, srcData, true) != 0 ||
      (srcData.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    raiseCopyError(rsErrNotFound, Source, ERROR_FILE_NOT_FOUND_CODE);
  const TFileTime lastWrite = srcData.LastWriteTime;
  const quint32 attr = Attr < 0 ? srcData.FileAttributes : quint32(Attr);

  int openError = 0;
  std::unique_ptr<TExtFileStream> in;
  try {
    in.reset(new TExtFileStream(Source, fmOpenRead | fmShareDenyNone));
  } catch (const EExtFileStreamError &e) {
    openError = e.ErrorCode();
  }
  if (openError) raiseCopyError(rsErrOpen, Source, openError);
  struct stat srcStat {};
  if (::fstat(in->Handle(), &srcStat) != 0) raiseCopyError(rsErrOpen, Source, LastErrorCode(Source));

  // A folder in Dest's place is never replaced by a file.
  struct stat old {};
  const QByteArray dest = EncodeFileName(Dest);
  const bool replacing = ::lstat(dest.constData(), &old) == 0;
  if (replacing && S_ISDIR(old.st_mode)) raiseCopyError(rsErrCreate, Dest, ERROR_ACCESS_DENIED_CODE);

  TTempBeside temp(Dest);
  if (temp.Error()) raiseCopyError(rsErrCreate, Dest, temp.Error());
  {
    THandleStream out(temp.Handle());
    std::vector<char> buf(copyBlockSize(BufferSize));
    const qint64 block = qint64(buf.size());
    for (;;) {
      qint64 got = 0;
      if (const int err = in->Read(buf.data(), block, got)) raiseCopyError(rsErrRead, Source, err);
      if (got > 0) {
        const qint64 put = out.Write(buf.data(), got);
        if (put != got) raiseCopyError(rsErrWrite, Dest, out.LastError() ? out.LastError() : ERROR_DISK_FULL_CODE);
      }
      if (got < block) break;
    }
  }
  in.reset();
  // The permissions (and for root the owner) of the source; the read-only
  // attribute is applied below. Owner first: a chown clears set-id bits.
  if (::geteuid() == 0) (void)::fchown(temp.Handle(), srcStat.st_uid, srcStat.st_gid);
  (void)::fchmod(temp.Handle(), srcStat.st_mode & 07777);
  // A file that replaces another must be on disk before the old one goes.
  if (replacing && ::fdatasync(temp.Handle()) != 0 && errno != EINVAL && errno != EROFS)
    raiseCopyError(rsErrWrite, Dest, LastErrorCode(Dest));
  if (const int err = temp.Close()) raiseCopyError(rsErrWrite, Dest, ErrnoToWinError(err, Dest));
  if (::rename(temp.Name().constData(), dest.constData()) != 0) raiseCopyError(rsErrCreate, Dest, LastErrorCode(Dest));
  temp.Keep();

  if (const quint32 err = SetFileLastWriteTime(Dest, lastWrite, true)) raiseCopyError(rsErrTimeStamp, Dest, int(err));
  if (const quint32 err = FileSetAttr(Dest, attr & ~FILE_ATTRIBUTE_DIRECTORY, true))
    raiseCopyError(rsErrSetAttr, Dest, int(err));
}
