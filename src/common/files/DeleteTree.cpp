// Deletes a folder tree without ever leaving it: no link is followed and no
// other mount is entered.
#include "files/DeleteTree.h"

#include "FileNameCodec.h"
#include "PathUtils.h"

#include <QFile>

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

void noteError(TDeleteTreeCounts &counts, int err) {
  if (++counts.Errors == 1) counts.FirstError = err ? err : EIO;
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
      noteError(counts, errno);
      empty = false;
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      // Files and links of any kind: a link goes as the link itself.
      if (::unlinkat(dirFd, name.c_str(), 0) == 0) {
        ++counts.Files;
      } else if (errno != ENOENT) {
        noteError(counts, errno);
        empty = false;
      }
      continue;
    }
    const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
      noteError(counts, errno);
      empty = false;
      continue;
    }
    TFolderId id;
    if (!folderId(sub, id) || !sameMount(top, id)) {
      // Another volume, or a folder mounted into the tree: not ours to empty.
      ::close(sub);
      noteError(counts, EXDEV);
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
      noteError(counts, errno);
      empty = false;
    }
  }
  return empty;
}

}  // namespace

void DeleteDirTree(const QString &Base, const QString &Sub, bool DeleteBase, TDeleteTreeCounts &Counts) {
  const QString dir = Sub.isEmpty() ? RemoveTrailingDelimiters(Base) : JoinPath(Base, Sub);
  if (dir.isEmpty()) return;
  const QByteArray path = EncodeFileName(dir);
  const bool removeSelf = DeleteBase || !Sub.isEmpty();
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0) return;
  if (S_ISLNK(st.st_mode)) {
    // A link chosen as the folder: the link goes, never what it points to.
    if (!removeSelf) return;
    if (::unlink(path.constData()) == 0)
      ++Counts.Files;
    else
      noteError(Counts, errno);
    return;
  }
  if (!S_ISDIR(st.st_mode)) return;
  const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    noteError(Counts, errno);
    return;
  }
  TFolderId top;
  if (!folderId(fd, top)) {
    const int err = errno;
    ::close(fd);
    noteError(Counts, err);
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
    noteError(Counts, errno);
}
