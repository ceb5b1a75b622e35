/*
 * Maps named streams onto extended attributes, so that a stream is found, read, written, deleted
 * and copied by plain xattr calls. A search starts in FindFirstStream, which takes a snapshot of
 * the names and keeps it behind the handle; FindNextStream then uses it up one name at a time
 * until 38 ends it. Names reach callers without the prefix, and attributeName puts it back before
 * a system call. CopyAltStreams goes around that decoding and works on raw bytes. Sizes and values
 * are fetched in two calls, so the reading loops allow for a change in between.
 */
#include "files/NamedStreams.h"

#include "FileNameCodec.h"
#include "ErrorCodes.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>

// Lives as long as a TWin32FindStream refers to it. Names is fixed when the search begins, so
// streams added later are not reported; File is a path, looked up anew for each size.
struct TStreamSearch {
  QStringList Names;  // the attribute names still to report, without "user."
  QByteArray File;
};

namespace {

const QByteArray kUserPrefix = QByteArrayLiteral("user.");

// Takes the cases where an xattr errno needs its own meaning and leaves the rest to
// ErrnoToWinError. The reading loops deal with ERANGE from a short buffer themselves, so the one
// arriving here concerns the name.
quint32 streamError(int err, const QString &path) {
  switch (err) {
    case ENODATA: return ERROR_FILE_NOT_FOUND_CODE;
    case ENOTSUP: return ERROR_NOT_SUPPORTED_CODE;
    case E2BIG:
    case ENOSPC: return ERROR_DISK_FULL_CODE;
    case ERANGE: return ERROR_FILENAME_EXCED_RANGE_CODE;  // the name is too long
    default: return quint32(ErrnoToWinError(err, path));
  }
}

// The user attributes of a file; an error code, ENOTSUP giving an empty list.
quint32 listUserAttributes(const QByteArray &file, const QString &path, QStringList &names) {
  names.clear();
  QByteArray buf;
  // The list can grow between asking its size and reading it; each round asks again, and eight
  // rounds keep a busy file from holding the caller for ever.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = ::listxattr(file.constData(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 0 : streamError(errno, path);
    if (size == 0) return 0;
    buf.resize(int(size));
    const ssize_t got = ::listxattr(file.constData(), buf.data(), size_t(buf.size()));
    if (got < 0 && errno == ERANGE) continue;  // grew in between
    if (got < 0) return streamError(errno, path);
    buf.truncate(int(got));
    // Each name ends in a zero byte, so the split leaves an empty last piece, which the prefix
    // test drops: "user.a\0security.b\0" yields just "a".
    for (const QByteArray &n : buf.split('\0'))
      if (n.startsWith(kUserPrefix) && n.size() > kUserPrefix.size()) names << DecodeFileName(n.mid(kUserPrefix.size()));
    return 0;
  }
  return ERROR_GEN_FAILURE_CODE;
}

QByteArray attributeName(const QString &streamName) { return kUserPrefix + EncodeFileName(streamName); }

// Moves the search to its next named stream; 38 at the end.
quint32 nextNamedStream(TWin32FindStream &Stream) {
  // Needs a set FindHandle; both callers see to that.
  TStreamSearch &s = *Stream.FindHandle;
  while (!s.Names.isEmpty()) {
    const QString name = s.Names.takeFirst();
    const ssize_t size = ::getxattr(s.File.constData(), attributeName(name).constData(), nullptr, 0);
    if (size < 0) continue;  // removed in between
    // A stream "a" is reported as ":a:$DATA".
    Stream.Name = QLatin1Char(':') + name + QStringLiteral(":$DATA");
    Stream.Size = size;
    return 0;
  }
  // The search may be freed here, so s must not be used afterwards. A further FindNextStream gets
  // the invalid-handle error, not 38 again.
  Stream.FindHandle.reset();
  Stream.Name.clear();
  Stream.Size = 0;
  return ERROR_HANDLE_EOF_CODE;
}

}  // namespace

quint32 FindFirstStream(const QString &FileName, TWin32FindStream &Stream) {
  Stream = TWin32FindStream();
  const QByteArray file = EncodeFileName(FileName);
  struct stat st;
  if (FileName.isEmpty()) return ERROR_FILE_NOT_FOUND_CODE;
  if (::stat(file.constData(), &st) != 0) return quint32(ErrnoToWinError(errno, FileName));
  auto search = std::make_shared<TStreamSearch>();
  search->File = file;
  if (const quint32 err = listUserAttributes(file, FileName, search->Names)) return err;
  // Set only after the listing succeeded: on an earlier error Stream stays blank, without a
  // handle.
  Stream.FindHandle = search;
  // A folder has no unnamed stream, so its first result is already a named one, or 38 when it has
  // none.
  if (S_ISDIR(st.st_mode)) return nextNamedStream(Stream);
  Stream.Name = QStringLiteral("::$DATA");
  Stream.Size = st.st_size;
  return 0;
}

quint32 FindNextStream(TWin32FindStream &Stream) {
  if (!Stream.FindHandle) return ERROR_INVALID_HANDLE_CODE;
  return nextNamedStream(Stream);
}

quint32 ReadAltStream(const QString &FileName, const QString &StreamName, QByteArray &Data) {
  Data.clear();
  if (StreamName.isEmpty()) return ERROR_INVALID_PARAMETER_CODE;
  const QByteArray file = EncodeFileName(FileName);
  const QByteArray attr = attributeName(StreamName);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = ::getxattr(file.constData(), attr.constData(), nullptr, 0);
    if (size < 0) return streamError(errno, FileName);
    Data.resize(int(size));
    // A zero-sized buffer would ask for the length again instead of reading.
    if (size == 0) return 0;
    const ssize_t got = ::getxattr(file.constData(), attr.constData(), Data.data(), size_t(Data.size()));
    if (got < 0 && errno == ERANGE) continue;  // grew in between
    if (got < 0) {
      Data.clear();
      return streamError(errno, FileName);
    }
    // The value may have shrunk: 10 bytes announced and 7 read leave 7.
    Data.truncate(int(got));
    return 0;
  }
  Data.clear();
  return ERROR_GEN_FAILURE_CODE;
}

quint32 WriteAltStream(const QString &FileName, const QString &StreamName, const QByteArray &Data) {
  if (StreamName.isEmpty()) return ERROR_INVALID_PARAMETER_CODE;
  if (::setxattr(EncodeFileName(FileName).constData(), attributeName(StreamName).constData(), Data.constData(),
                 size_t(Data.size()), 0) != 0) {
    // Kept because the stat below can overwrite errno.
    const int err = errno;
    // Device nodes, pipes and sockets cannot carry user attributes.
    struct stat st;
    if (err == EPERM && ::stat(EncodeFileName(FileName).constData(), &st) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISDIR(st.st_mode))
      return ERROR_NOT_SUPPORTED_CODE;
    return streamError(err, FileName);
  }
  return 0;
}

quint32 DeleteAltStream(const QString &FileName, const QString &StreamName) {
  if (StreamName.isEmpty()) return ERROR_INVALID_PARAMETER_CODE;
  if (::removexattr(EncodeFileName(FileName).constData(), attributeName(StreamName).constData()) != 0)
    return streamError(errno, FileName);
  return 0;
}

// Adds to or replaces what Dest has; streams found only on Dest stay. The first error ends the
// copy, and streams written before it remain.
quint32 CopyAltStreams(const QString &Source, const QString &Dest) {
  const QByteArray src = EncodeFileName(Source);
  const QByteArray dst = EncodeFileName(Dest);
  struct stat st;
  if (::lstat(src.constData(), &st) != 0) return quint32(ErrnoToWinError(errno, Source));
  // The xattr calls below follow links, so without this a link would hand over its target's
  // streams.
  if (S_ISLNK(st.st_mode)) return 0;
  // The names are taken as bytes, so that no name is lost to a decoding.
  QByteArray list;
  for (int attempt = 0;; ++attempt) {
    if (attempt == 8) return ERROR_GEN_FAILURE_CODE;
    const ssize_t size = ::listxattr(src.constData(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 0 : streamError(errno, Source);
    list.resize(int(size));
    if (size == 0) break;
    const ssize_t got = ::listxattr(src.constData(), list.data(), size_t(list.size()));
    if (got < 0 && errno == ERANGE) continue;  // grew in between
    if (got < 0) return streamError(errno, Source);
    list.truncate(int(got));
    break;
  }
  for (const QByteArray &name : list.split('\0')) {
    if (!name.startsWith(kUserPrefix)) continue;
    QByteArray value;
    bool gone = false;
    for (int attempt = 0;; ++attempt) {
      if (attempt == 8) return ERROR_GEN_FAILURE_CODE;
      const ssize_t size = ::getxattr(src.constData(), name.constData(), nullptr, 0);
      if (size < 0 && errno == ENODATA) {
        gone = true;  // removed in between
        break;
      }
      if (size < 0) return streamError(errno, Source);
      value.resize(int(size));
      if (size == 0) break;
      const ssize_t got = ::getxattr(src.constData(), name.constData(), value.data(), size_t(value.size()));
      if (got < 0 && errno == ERANGE) continue;
      if (got < 0) return streamError(errno, Source);
      value.truncate(int(got));
      break;
    }
    if (gone) continue;
    if (::setxattr(dst.constData(), name.constData(), value.constData(), size_t(value.size()), 0) != 0) {
      const int e = errno;
      if (e == ENOTSUP) return 0;  // the destination keeps no streams
      return streamError(e, Dest);
    }
  }
  return 0;
}

// An existing attribute or ENODATA means yes; any other error, a missing Path included, means no.
bool AltStreamsSupported(const QString &Path) {
  // Asking for an attribute that is not there tells "none" from "not supported"
  // without writing anything.
  const ssize_t r = ::getxattr(EncodeFileName(Path).constData(), "user.bv-probe", nullptr, 0);
  return r >= 0 || errno == ENODATA;
}
