// Small file and folder tests, permissions and access-control lists, links
// and the names behind open files.
#include "files/FileUtils.h"

#include "files/ExtFileTools.h"

#include <QFile>

#include <acl/libacl.h>
#include <sys/acl.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool noAclSupport(int err) { return err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS; }

// Frees an ACL of libacl when it goes out of scope.
struct AclHolder {
  acl_t acl = nullptr;
  ~AclHolder() {
    if (acl) acl_free(acl);
  }
};

}  // namespace

bool DeleteFileIfExists(const QString &FileName) {
  if (FileName.isEmpty()) return true;
  const QByteArray file = QFile::encodeName(FileName);
  struct stat st {};
  if (::lstat(file.constData(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  return ::unlink(file.constData()) == 0;
}

bool IsEmptyDir(const QString &Dir) {
  DIR *d = ::opendir(QFile::encodeName(Dir).constData());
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
  if (::stat(QFile::encodeName(Name1).constData(), &a) != 0) return false;
  if (::stat(QFile::encodeName(Name2).constData(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

quint32 CopyFileAcl(const QString &Source, const QString &Dest) {
  const QByteArray src = QFile::encodeName(Source);
  const QByteArray dst = QFile::encodeName(Dest);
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
  const QByteArray src = QFile::encodeName(Source);
  const QByteArray dst = QFile::encodeName(Dest);
  struct stat st {};
  if (::stat(src.constData(), &st) != 0) return quint32(ErrnoToWinError(errno, Source));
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
  const QByteArray file = QFile::encodeName(FileName);
  struct stat st {};
  if (FileName.isEmpty() || ::lstat(file.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  // realpath resolves a relative target against the link's folder and follows
  // a chain of links to the end.
  char *resolved = ::realpath(file.constData(), nullptr);
  if (!resolved) return false;
  Target = QFile::decodeName(resolved);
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
  FileName = QFile::decodeName(buf);
  return true;
}
