/*
 * Decides whether a stored copy matches its source, with the cheapest tests first: both must open
 * as regular files, then modification times, then sizes, and only then is content read. A plain
 * copy is compared block by block. For a gzip or zip copy the size and CRC-32 come from its own
 * header or trailer, and the source's CRC is computed to match; the packed data is not unpacked. A
 * failure or a stop at any step gives false, the same answer as a real difference.
 */
#include "StoredState.h"

#include "FileNameCodec.h"
#include "archive/GZipHeader.h"
#include "archive/ZipFormat.h"
#include "archive/ZipReader.h"
#include "files/Streams.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

namespace {

// A FAT disk keeps modification times to two seconds.
constexpr qint64 kTimeSlackNs = 2'000'000'000LL;
constexpr qint64 kNsPerSecond = 1'000'000'000LL;
constexpr qint64 kBlockSize = 256 * 1024;
// gzip's trailer keeps the size modulo 2^32, so a 5 GiB source (5368709120 bytes) stands there as
// 1073741824.
constexpr quint64 kIsizeMask = 0xFFFFFFFFULL;

// An open file that is closed at the end of the scope.
class TFd {
 public:
  explicit TFd(int Fd) : FFd(Fd) {}
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  TFd(const TFd &) = delete;
  TFd &operator=(const TFd &) = delete;
  int Get() const { return FFd; }

 private:
  int FFd;
};

int OpenRegular(const QString &Path, int ExtraFlags, struct stat &St) {
  int fd;
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which the type
  // check below then turns away.
  do fd = ::open(EncodeFileName(Path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | ExtraFlags);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  // Checked on the descriptor, not the path, so type, size and time belong to the very file that
  // is read later.
  if (::fstat(fd, &St) != 0 || !S_ISREG(St.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

qint64 Nanoseconds(const timespec &T) { return qint64(T.tv_sec) * kNsPerSecond + T.tv_nsec; }

// Reads up to Count bytes at Offset; the count read, -1 on failure.
qint64 ReadAt(int Fd, char *Buffer, qint64 Count, qint64 Offset) {
  qint64 done = 0;
  while (done < Count) {
    const ssize_t n = ::pread(Fd, Buffer + done, size_t(Count - done), off_t(Offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // End of file: the short count is returned as it is, and callers compare it with what they
    // asked for.
    if (n == 0) break;
    done += n;
  }
  return done;
}

// Whether both files hold the same Size bytes.
bool SameBytes(int A, int B, qint64 Size, const std::function<bool()> &Stopped) {
  std::unique_ptr<char[]> a(new char[kBlockSize]), b(new char[kBlockSize]);
  // 600 KiB are read as 256, 256 and 88 KiB. With Size 0 nothing is read and the files count as
  // equal.
  for (qint64 at = 0; at < Size; at += kBlockSize) {
    if (Stopped && Stopped()) return false;
    const qint64 want = std::min(kBlockSize, Size - at);
    // A file that has shrunk since its size was taken gives fewer bytes than wanted and so counts
    // as different.
    if (ReadAt(A, a.get(), want, at) != want || ReadAt(B, b.get(), want, at) != want) return false;
    if (std::memcmp(a.get(), b.get(), size_t(want)) != 0) return false;
  }
  return true;
}

// The CRC-32 of the Size bytes of Fd; false when they cannot all be read.
bool CrcOf(int Fd, qint64 Size, quint32 &Crc, const std::function<bool()> &Stopped) {
  std::unique_ptr<char[]> buf(new char[kBlockSize]);
  Crc = 0;
  for (qint64 at = 0; at < Size; at += kBlockSize) {
    if (Stopped && Stopped()) return false;
    const qint64 want = std::min(kBlockSize, Size - at);
    if (ReadAt(Fd, buf.get(), want, at) != want) return false;
    Crc = ZipCrc32(buf.get(), want, Crc);
  }
  return true;
}

// The unpacked size and CRC-32 that a gzip file of the suite says it holds.
bool GzipHolds(int Fd, qint64 FileSize, qint64 &Size, quint32 &Crc) {
  // The stream does not own the descriptor: the TFd in StoredCopyHolds closes it, and the trailer
  // is still to be read from it.
  THandleStream stream(Fd, false);
  TGzipHeader h;
  if (ReadGzipHeaderEx(stream, h, true) != 0 || !h.HasSizes || h.KeyMode != -1) return false;
  uchar trailer[GzTrailerSize];
  if (FileSize < GzTrailerSize ||
      ReadAt(Fd, reinterpret_cast<char *>(trailer), GzTrailerSize, FileSize - GzTrailerSize) != GzTrailerSize)
    return false;
  Crc = quint32(trailer[0]) | quint32(trailer[1]) << 8 | quint32(trailer[2]) << 16 | quint32(trailer[3]) << 24;
  const quint32 isize =
      quint32(trailer[4]) | quint32(trailer[5]) << 8 | quint32(trailer[6]) << 16 | quint32(trailer[7]) << 24;
  // The header's full size must agree with the trailer's low 32 bits, otherwise the two do not
  // describe the same data.
  if (isize != (quint64(h.Size) & kIsizeMask)) return false;
  Size = h.Size;
  return true;
}

// The unpacked size and CRC-32 that a one-file zip archive's entry says it holds.
bool ZipHolds(int Fd, qint64 &Size, quint32 &Crc) {
  QFile file;
  if (!file.open(Fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return false;
  try {
    const TZipLocalHeader h = ReadZipLocalHeader(&file, 0);
    // With a data descriptor the real CRC and size follow the data, and an AES entry may carry a
    // zero CRC, so the local header proves nothing in either case.
    if ((h.Flags & zipfmt::FlagDataDescriptor) || h.Method == zipfmt::MethodAes) return false;
    Size = qint64(h.UncompressedSize);
    Crc = h.Crc32;
    return Size >= 0;
  } catch (const std::exception &) {
    return false;
  }
}

}  // namespace

bool StoredCopyHolds(const QString &Copy, const QString &Source, TStoredKind Kind,
                     const std::function<bool()> &Stopped) {
  struct stat cs {}, ss {};
  const TFd copy(OpenRegular(Copy, O_NOFOLLOW, cs));
  if (copy.Get() < 0) return false;
  const TFd source(OpenRegular(Source, 0, ss));
  if (source.Get() < 0) return false;
  // Exactly two seconds still pass: 10:00:01.5 against 10:00:00 differs by 1.5 s and goes on to
  // the size and content tests.
  if (std::llabs(Nanoseconds(cs.st_mtim) - Nanoseconds(ss.st_mtim)) > kTimeSlackNs) return false;
  if (Kind == skPlain) return cs.st_size == ss.st_size && SameBytes(copy.Get(), source.Get(), ss.st_size, Stopped);
  qint64 size = -1;
  quint32 crc = 0;
  const bool read = Kind == skGzip ? GzipHolds(copy.Get(), cs.st_size, size, crc) : ZipHolds(copy.Get(), size, crc);
  if (!read || size != ss.st_size) return false;
  quint32 sourceCrc = 0;
  // CrcOf has to stand first, since it fills sourceCrc.
  return CrcOf(source.Get(), ss.st_size, sourceCrc, Stopped) && sourceCrc == crc;
}
