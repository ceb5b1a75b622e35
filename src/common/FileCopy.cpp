#include "FileCopy.h"

#include "ExtFileTools.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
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

bool writeAll(int fd, const char *data, ssize_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size_t(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

}  // namespace

bool CopyFileAtomic(const QString &Source, const QString &Dest, int *errorCode, int BufferSize) {
  int dummy = 0;
  int &err = errorCode ? *errorCode : dummy;
  err = 0;
  if (Source.isEmpty() || Dest.isEmpty()) {
    err = ERROR_FILE_NOT_FOUND_CODE;
    return false;
  }
  const QByteArray src = QFile::encodeName(Source);
  const QByteArray dst = QFile::encodeName(Dest);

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

  // The temporary name is hidden and unique, in the destination's own folder so
  // that the final rename never crosses a file system.
  const QFileInfo destInfo(Dest);
  QByteArray tmp;
  Fd out;
  for (int attempt = 0; attempt < 100 && out.fd < 0; ++attempt) {
    tmp = QFile::encodeName(destInfo.absolutePath() + QStringLiteral("/.") + destInfo.fileName() +
                            QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16,
                                                          QLatin1Char('0')));
    out.fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out.fd < 0 && errno != EEXIST) break;
  }
  if (out.fd < 0) {
    err = ErrnoToWinError(errno, Dest);
    return false;
  }

  const auto fail = [&](int code) {
    ::close(out.release());
    ::unlink(tmp.constData());
    err = code;
    return false;
  };

  std::vector<char> buffer(size_t(qMax(BufferSize, 4096)));
  for (;;) {
    const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(ErrnoToWinError(errno, Source));
    }
    if (n == 0) break;
    if (!writeAll(out.fd, buffer.data(), n)) return fail(ErrnoToWinError(errno, Dest));
  }

  // Permissions and the last-write time come from the source; a file system
  // that cannot keep them does not fail the copy.
  (void)::fchmod(out.fd, st.st_mode & 07777);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  (void)::futimens(out.fd, times);
  if (::fsync(out.fd) != 0 && errno != EINVAL && errno != EROFS)
    return fail(ErrnoToWinError(errno, Dest));
  if (::close(out.release()) != 0) {
    const int code = ErrnoToWinError(errno, Dest);
    ::unlink(tmp.constData());
    err = code;
    return false;
  }
  if (::rename(tmp.constData(), dst.constData()) != 0) {
    const int code = ErrnoToWinError(errno, Dest);
    ::unlink(tmp.constData());
    err = code;
    return false;
  }
  return true;
}
