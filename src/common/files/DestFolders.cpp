#include "DestFolders.h"

#include "ErrorCodes.h"
#include "FileNameCodec.h"
#include "GnuGetText.h"
#include "PathUtils.h"
#include "StringFormat.h"
#include "files/LongPaths.h"

#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <cerrno>

#include <utility>

namespace {

constexpr int DirOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr mode_t NewDirMode = 0777;  // the umask decides, as for any folder the user makes

// File systems that may treat two names differing in case as one. FUSE is
// among them: what a FUSE file system does with case cannot be told from
// outside (fusefat and exfat-fuse fold it, sshfs does not).
constexpr unsigned long CaseFoldingFileSystems[] = {
    0x4d44,      // FAT (msdos, vfat)
    0x2011BAB0,  // exFAT
    0x5346544e,  // NTFS (ntfs-3g reports fuseblk; this is the classic driver)
    0x7366746e,  // ntfs3
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2/3
    0x517B,      // SMB (smbfs)
    0x65735546,  // FUSE
    0x4244,      // HFS
    0x482b,      // HFS+
    0x786f4256,  // VirtualBox shared folders
    0x15013346,  // UDF
};

// Folders made to fold case (ext4, f2fs, tmpfs); not every kernel header knows it.
constexpr int CaseFoldFlag = 0x40000000;

}  // namespace

TDestFolder::~TDestFolder() { Close(); }

TDestFolder::TDestFolder(TDestFolder &&Other) noexcept
    : FFd(std::exchange(Other.FFd, -1)),
      FShown(std::move(Other.FShown)),
      FErrorCode(Other.FErrorCode),
      FErrorText(std::move(Other.FErrorText)) {}

TDestFolder &TDestFolder::operator=(TDestFolder &&Other) noexcept {
  if (this != &Other) {
    Close();
    FFd = std::exchange(Other.FFd, -1);
    FShown = std::move(Other.FShown);
    FErrorCode = Other.FErrorCode;
    FErrorText = std::move(Other.FErrorText);
  }
  return *this;
}

void TDestFolder::Close() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

bool TDestFolder::Fail(int Code, const QString &Folder, const QString &Reason) {
  Close();
  FErrorCode = Code;
  FErrorText = SafeFormat(BvTr("Destination folder \"%s\": %s"), Folder, Reason);
  return false;
}

bool TDestFolder::Open(const QString &Root, const QString &Below, bool Create) {
  Close();
  FErrorCode = 0;
  FErrorText.clear();
  const QString root = RemoveTrailingDelimiters(Root);
  FShown = root.isEmpty() ? Root : root;
  if (Root.isEmpty()) return Fail(ERROR_PATH_NOT_FOUND_CODE, Root, SystemErrorMessage(ERROR_PATH_NOT_FOUND_CODE));

  // The root is the user's: a link there is what the user chose.
  int fd = ::open(EncodeFileName(Root).constData(), DirOpenFlags);
  if (fd < 0 && errno == ENOENT && Create) {
    if (!XlForceDirectories(Root)) {
      const int code = LastErrorCode(Root);
      return Fail(code, Root, SystemErrorMessage(code));
    }
    fd = ::open(EncodeFileName(Root).constData(), DirOpenFlags);
  }
  if (fd < 0) {
    const int code = LastErrorCode(Root);
    return Fail(code, Root, SystemErrorMessage(code));
  }
  FFd = fd;

  // The path shown is put together once (or up to the name that failed): a
  // folder deep down costs no string per step.
  const QStringList names = Below.split(u'/', Qt::SkipEmptyParts);
  const QString shownRoot = FShown;
  const auto shownUpTo = [&](int Last) { return JoinPath(shownRoot, names.mid(0, Last + 1).join(u'/')); };
  for (int i = 0; i < names.size(); ++i) {
    const QString &name = names[i];
    if (name == QLatin1String(".") || name == QLatin1String("..")) {
      FShown = shownUpTo(i);
      return Fail(ERROR_INVALID_NAME_CODE, FShown, SystemErrorMessage(ERROR_INVALID_NAME_CODE));
    }
    const QByteArray bytes = EncodeFileName(name);
    int sub = ::openat(FFd, bytes.constData(), DirOpenFlags | O_NOFOLLOW);
    if (sub < 0 && errno == ENOENT && Create) {
      // Another run may make it at the same moment: what is there then is
      // looked at like any folder found.
      if (::mkdirat(FFd, bytes.constData(), NewDirMode) != 0 && errno != EEXIST) {
        FShown = shownUpTo(i);
        const int code = LastErrorCode(FShown);
        return Fail(code, FShown, SystemErrorMessage(code));
      }
      sub = ::openat(FFd, bytes.constData(), DirOpenFlags | O_NOFOLLOW);
    }
    if (sub < 0) {
      const int err = errno;
      FShown = shownUpTo(i);
      struct stat st {};
      if ((err == ELOOP || err == ENOTDIR) && ::fstatat(FFd, bytes.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode))
          return Fail(ERROR_STOPPED_ON_SYMLINK_CODE, FShown,
                      BvTr("it is a symbolic link, which is not followed below the destination"));
        return Fail(ERROR_DIRECTORY_CODE, FShown, BvTr("it is not a folder"));
      }
      const int code = ErrnoToWinError(err, FShown);
      return Fail(code, FShown, SystemErrorMessage(code));
    }
    ::close(FFd);
    FFd = sub;
  }
  if (!names.isEmpty()) FShown = shownUpTo(int(names.size()) - 1);
  return true;
}

QString TDestFolder::Path() const {
  return FFd < 0 ? QString() : QStringLiteral("/proc/self/fd/") + QString::number(FFd);
}

QString TDestFolder::Entry(const QString &Name) const { return Path() + u'/' + Name; }

bool TDestFolder::StatEntry(const QString &Name, struct stat &St) const {
  if (FFd < 0) {
    errno = EBADF;
    return false;
  }
  return ::fstatat(FFd, EncodeFileName(Name).constData(), &St, AT_SYMLINK_NOFOLLOW) == 0;
}

bool TDestFolder::MayIgnoreCase() const { return ::MayIgnoreCase(FFd); }

bool MayIgnoreCase(int Fd) {
  // Not known is not known: a folder that cannot be asked may fold case.
  struct statfs fs {};
  if (Fd < 0 || ::fstatfs(Fd, &fs) != 0) return true;
  for (unsigned long type : CaseFoldingFileSystems)
    if (static_cast<unsigned long>(fs.f_type) == type) return true;
  int flags = 0;  // the kernel reads and writes an int, whatever the request's type says
  return ::ioctl(Fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & CaseFoldFlag) != 0;
}

bool ListDestFolder(const QString &Dir, QVector<TDestEntry> &Entries) {
  Entries.clear();
  DIR *d = ::opendir(EncodeFileName(Dir).constData());
  // A folder that is not there (yet) holds nothing.
  if (!d) return errno == ENOENT || errno == ENOTDIR;
  bool ok = true;
  for (;;) {
    errno = 0;
    const dirent *e = ::readdir(d);
    if (!e) {
      ok = errno == 0;
      break;
    }
    const char *n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      type = ::fstatat(::dirfd(d), n, &st, AT_SYMLINK_NOFOLLOW) != 0 ? DT_UNKNOWN
             : S_ISDIR(st.st_mode)                                   ? DT_DIR
             : S_ISREG(st.st_mode)                                   ? DT_REG
                                                                     : DT_UNKNOWN;
    }
    Entries.append({DecodeFileName(n), type == DT_DIR ? dkFolder : type == DT_REG ? dkFile : dkOther});
  }
  const int err = errno;
  ::closedir(d);
  errno = err;
  return ok;
}
