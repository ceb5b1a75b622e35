#include "FileCopy.h"

#include "FileNameCodec.h"
#include "ErrorCodes.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// A file descriptor that is closed when it goes out of scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() {
    const int f = fd;
    fd = -1;
    return f;
  }
};

// 0, or the errno value of the failed write.
int writeAll(int fd, const char *data, qint64 size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size_t(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    data += n;
    size -= n;
  }
  return 0;
}

// One replacement of a file: the temporary file beside the target, removed
// again unless Commit() put it in the target's place. Errors are errno values.
class TReplacement {
 public:
  TReplacement(const QString &Dest, bool followLink) {
    QString target = Dest;
    const QFileInfo fi(Dest);
    if (followLink && fi.isSymLink()) {
      // canonicalFilePath follows a chain of links; a dangling link names its target.
      QString t = fi.canonicalFilePath();
      if (t.isEmpty()) t = fi.symLinkTarget();
      if (!t.isEmpty()) target = t;
    }
    FTarget = EncodeFileName(target);
    FHadOld = (followLink ? ::stat(FTarget.constData(), &FOld) : ::lstat(FTarget.constData(), &FOld)) == 0;
    if (FHadOld && S_ISDIR(FOld.st_mode)) {
      FError = EISDIR;
      return;
    }
    // The temporary name is hidden and unique, in the target's own folder so
    // that the final rename never crosses a file system. Owner-only until the
    // final mode is set: settings files may hold passwords.
    const QFileInfo ti(target);
    for (int attempt = 0; attempt < 100 && FFile.fd < 0; ++attempt) {
      FTemp = EncodeFileName(ti.absolutePath() + QStringLiteral("/.") + ti.fileName() +
                                QStringLiteral(".%1.%2.tmp")
                                    .arg(::getpid())
                                    .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
      FFile.fd = ::open(FTemp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (FFile.fd < 0 && errno != EEXIST) break;
    }
    // Held until the file is closed: tells a later writer that this one still lives.
    if (FFile.fd >= 0) (void)::flock(FFile.fd, LOCK_EX | LOCK_NB);
    if (FFile.fd < 0) FError = errno ? errno : EEXIST;
    FCreated = FFile.fd >= 0;
  }
  ~TReplacement() {
    if (FFile.fd >= 0) ::close(FFile.release());
    if (FCreated && !FCommitted) ::unlink(FTemp.constData());
  }
  TReplacement(const TReplacement &) = delete;
  TReplacement &operator=(const TReplacement &) = delete;

  int Error() const { return FError; }
  int Handle() const { return FFile.fd; }
  // The file being replaced, where there is one.
  const struct stat *Old() const { return FHadOld ? &FOld : nullptr; }

  // Keeps the first error: once one happened the replacement is abandoned.
  int Fail(int err) {
    if (!FError) FError = err ? err : EIO;
    return FError;
  }
  int Write(const char *data, qint64 size) {
    if (FError) return FError;
    const int err = writeAll(FFile.fd, data, size);
    return err ? Fail(err) : 0;
  }
  // Puts the data on disk (unless the caller flushes later) and the file in
  // the target's place.
  int Commit(bool Flush = true) {
    if (FError) return FError;
    // A file system that cannot sync (EINVAL) does not fail the write.
    if (Flush && ::fsync(FFile.fd) != 0 && errno != EINVAL && errno != EROFS) return Fail(errno);
    if (::close(FFile.release()) != 0) return Fail(errno);
    if (::rename(FTemp.constData(), FTarget.constData()) != 0) return Fail(errno);
    FCommitted = true;
    return 0;
  }

 private:
  QByteArray FTarget, FTemp;
  struct stat FOld {};
  bool FHadOld = false;
  Fd FFile;
  int FError = 0;
  bool FCreated = false;
  bool FCommitted = false;
};

}  // namespace

// The umask without changing it (umask() itself would race with other threads).
mode_t ProcessUmask() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray &line : status.readAll().split('\n')) {
      if (line.startsWith("Umask:")) {
        bool ok = false;
        const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
        if (ok) return static_cast<mode_t>(mask & 0777);
      }
    }
  }
  return 022;
}


int WriteFileAtomic(const QString &Dest, const QByteArray &Data, const TAtomicWriteOptions &Options) {
  if (Dest.isEmpty()) return ERROR_FILE_NOT_FOUND_CODE;
  TReplacement r(Dest, Options.FollowLink);
  int err = r.Write(Data.constData(), Data.size());
  if (!err) {
    // A replaced file keeps its owner where allowed, also with a mode of its own.
    if (r.Old() && ::geteuid() == 0) (void)::fchown(r.Handle(), r.Old()->st_uid, r.Old()->st_gid);
    if (Options.Mode >= 0) {
      (void)::fchmod(r.Handle(), mode_t(Options.Mode) & 07777);
    } else if (const struct stat *old = r.Old()) {
      // The new file takes over the old one's permissions.
      (void)::fchmod(r.Handle(), old->st_mode & 07777);
    } else {
      // A new file gets the usual mode for the process's umask.
      (void)::fchmod(r.Handle(), 0666 & ~ProcessUmask());
    }
    err = r.Commit(Options.Flush);
  }
  return err ? ErrnoToWinError(err, Dest) : 0;
}

int RemoveDeadReplacements(const QString &Folder, const QString &Name) {
  const QByteArray prefix = EncodeFileName(QStringLiteral(".") + Name + QStringLiteral("."));
  DIR *dir = ::opendir(EncodeFileName(Folder).constData());
  if (!dir) return 0;
  const int dirFd = ::dirfd(dir);
  static const QRegularExpression tempName(QStringLiteral("^([0-9]{1,9})\\.[0-9a-f]{8}\\.tmp$"));
  int removed = 0;
  while (const struct dirent *e = ::readdir(dir)) {
    const QByteArray name(e->d_name);
    if (!name.startsWith(prefix)) continue;
    const auto match = tempName.match(QString::fromLatin1(name.mid(prefix.size())));
    if (!match.hasMatch()) continue;
    const pid_t pid = pid_t(match.captured(1).toInt());
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::unlinkat(dirFd, name.constData(), 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

bool CopyFileAtomic(const QString &Source, const QString &Dest, int *errorCode, int BufferSize) {
  int dummy = 0;
  int &err = errorCode ? *errorCode : dummy;
  err = 0;
  if (Source.isEmpty() || Dest.isEmpty()) {
    err = ERROR_FILE_NOT_FOUND_CODE;
    return false;
  }
  const QByteArray src = EncodeFileName(Source);

  Fd in;
  do in.fd = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
  while (in.fd < 0 && errno == EINTR);
  if (in.fd < 0) {
    err = ErrnoToWinError(errno, Source);
    return false;
  }
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) {
    err = ErrnoToWinError(errno, Source);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    err = ERROR_ACCESS_DENIED_CODE;
    return false;
  }

  TReplacement out(Dest, false);
  std::vector<char> buffer(size_t(qMax(BufferSize, 4096)));
  while (!out.Error()) {
    const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      out.Fail(e);
      err = ErrnoToWinError(e, Source);
      return false;
    }
    if (n == 0) break;
    out.Write(buffer.data(), n);
  }
  if (!out.Error()) {
    // Permissions and the last-write time come from the source; a file system
    // that cannot keep them does not fail the copy.
    (void)::fchmod(out.Handle(), st.st_mode & 07777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    (void)::futimens(out.Handle(), times);
  }
  if (const int e = out.Commit()) {
    err = ErrnoToWinError(e, Dest);
    return false;
  }
  return true;
}
