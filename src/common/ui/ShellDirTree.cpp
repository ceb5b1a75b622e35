// The file-system side of the folder chooser: deleting a folder tree without
// ever leaving it, comparing folders, the free space of a volume and the
// folder of the network mounts.
#include "ShellDirDlg.h"

#include "GnuGetText.h"
#include "NumberUtils.h"
#include "PathUtils.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// Where a folder lives: its device and its mount. A bind mount of a folder of
// the same file system has the device of its parent, so the mount is told by
// its own id (and the mount-root flag) where the kernel gives them.
struct TFolderId {
  dev_t Dev = 0;
  quint64 MountId = 0;
  bool HasMountId = false;
  bool MountRoot = false;
};

bool folderId(int fd, TFolderId &id) {
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_MNT_ID, &sx) == 0) {
    id.Dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    id.HasMountId = (sx.stx_mask & STATX_MNT_ID) != 0;
    id.MountId = sx.stx_mnt_id;
    id.MountRoot = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    return true;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  id.Dev = st.st_dev;
  return true;
}

bool sameMount(const TFolderId &a, const TFolderId &b) {
  if (a.Dev != b.Dev || b.MountRoot) return false;
  return !(a.HasMountId && b.HasMountId) || a.MountId == b.MountId;
}

std::vector<std::string> entryNames(int dirFd) {
  std::vector<std::string> names;
  const int fd = ::dup(dirFd);
  if (fd < 0) return names;
  DIR *d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return names;
  }
  while (const dirent *e = ::readdir(d)) {
    const char *n = e->d_name;
    if ((n[0] == '.' && n[1] == 0) || (n[0] == '.' && n[1] == '.' && n[2] == 0)) continue;
    names.emplace_back(n);
  }
  ::closedir(d);
  return names;
}

// Empties the open folder; true when everything in it is gone. Every step is
// made relative to an open folder, so a folder renamed or replaced by a link
// meanwhile never sends the walk elsewhere.
bool clearFolder(int dirFd, const TFolderId &top, TDeleteTreeCounts &counts) {
  bool empty = true;
  for (const std::string &name : entryNames(dirFd)) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      ++counts.Errors;
      empty = false;
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      // Files and links of any kind: a link goes as the link itself.
      if (::unlinkat(dirFd, name.c_str(), 0) == 0) {
        ++counts.Files;
      } else if (errno != ENOENT) {
        ++counts.Errors;
        empty = false;
      }
      continue;
    }
    const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
      ++counts.Errors;
      empty = false;
      continue;
    }
    TFolderId id;
    if (!folderId(sub, id) || !sameMount(top, id)) {
      // Another volume, or a folder mounted into the tree: not ours to empty.
      ::close(sub);
      ++counts.Errors;
      empty = false;
      continue;
    }
    // A read-only folder is made writable so its entries can go.
    if ((st.st_mode & S_IRWXU) != S_IRWXU) (void)::fchmod(sub, (st.st_mode & 07777) | S_IRWXU);
    const bool subEmpty = clearFolder(sub, top, counts);
    ::close(sub);
    if (!subEmpty) {
      empty = false;
      continue;
    }
    if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0) {
      ++counts.Folders;
    } else {
      ++counts.Errors;
      empty = false;
    }
  }
  return empty;
}

QString canonicalOrClean(const QString &path) {
  const QFileInfo fi(path);
  const QString c = fi.canonicalFilePath();
  return c.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : c;
}

}  // namespace

void DeleteDirTree(const QString &Base, const QString &Sub, bool DeleteBase, TDeleteTreeCounts &Counts) {
  const QString dir = Sub.isEmpty() ? RemoveTrailingDelimiters(Base) : JoinPath(Base, Sub);
  if (dir.isEmpty()) return;
  const QByteArray path = QFile::encodeName(dir);
  const bool removeSelf = DeleteBase || !Sub.isEmpty();
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0) return;
  if (S_ISLNK(st.st_mode)) {
    // A link chosen as the folder: the link goes, never what it points to.
    if (!removeSelf) return;
    if (::unlink(path.constData()) == 0)
      ++Counts.Files;
    else
      ++Counts.Errors;
    return;
  }
  if (!S_ISDIR(st.st_mode)) return;
  const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    ++Counts.Errors;
    return;
  }
  TFolderId top;
  if (!folderId(fd, top)) {
    ::close(fd);
    ++Counts.Errors;
    return;
  }
  // The chosen folder may itself be a mount point; below it the walk stays on
  // that one mount.
  top.MountRoot = false;
  if ((st.st_mode & S_IRWXU) != S_IRWXU) (void)::fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
  const bool empty = clearFolder(fd, top, Counts);
  ::close(fd);
  if (!empty || !removeSelf) return;
  if (::rmdir(path.constData()) == 0)
    ++Counts.Folders;
  else
    ++Counts.Errors;
}

bool IsSameFolder(const QString &Path, const QString &Root) {
  if (Path.isEmpty() || Root.isEmpty()) return false;
  return canonicalOrClean(Path) == canonicalOrClean(Root);
}

bool IsBelowFolder(const QString &Path, const QString &Root) {
  if (Path.isEmpty() || Root.isEmpty()) return false;
  const QString p = canonicalOrClean(Path), r = canonicalOrClean(Root);
  if (p == r) return false;
  return p.startsWith(r == QLatin1String("/") ? r : r + QLatin1Char('/'));
}

QString FreeSpaceText(const QString &Path) {
  if (Path.isEmpty()) return QString();
  const QStorageInfo info(Path);
  if (!info.isValid() || !info.isReady() || info.bytesTotal() <= 0) return QString();
  return FormatByteSize(false, false, QChar(), info.bytesAvailable()) + BvTrD(DialogsDomain, " free of ") +
         FormatByteSize(false, false, QChar(), info.bytesTotal());
}

QString NetworkRootFolder() {
  QStringList points;
  for (const TMountEntry &m : ReadMountTable())
    if (ClassifyFsType(m.FsType) == fcNetwork && QDir::cleanPath(m.MountPoint) != QLatin1String("/")) {
      // The folder that holds the mount, so the mount shows as a folder of the tree.
      const QString mp = QDir::cleanPath(m.MountPoint);
      points << mp.left(qMax(qsizetype(1), mp.lastIndexOf(QLatin1Char('/'))));
    }
  if (points.isEmpty()) return QString();
  // The deepest folder that holds all of them.
  QStringList common = points.first().split(QLatin1Char('/'));
  for (const QString &p : points) {
    const QStringList parts = p.split(QLatin1Char('/'));
    int n = 0;
    while (n < common.size() && n < parts.size() && common[n] == parts[n]) ++n;
    common = common.mid(0, n);
  }
  const QString root = common.join(QLatin1Char('/'));
  return root.isEmpty() ? QStringLiteral("/") : root;
}
