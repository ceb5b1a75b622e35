#include "files/ExtFileStream.h"

#include "FileNameCodec.h"
#include "ErrorCodes.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// open(2) flags for a file-open mode; -1 for an access value that has none.
int openFlags(quint16 Mode, bool &Create) {
  Create = (Mode & 0xFF00) == 0xFF00;
  int flags = O_CLOEXEC | O_NOCTTY;
  // Low byte 0xFF stands for "no sharing" and sets no other bit.
  const bool exclusive = (Mode & 0xFF) != 0xFF && (Mode & fmExclusive);
  if (Create) return flags | O_RDWR | O_CREAT | (exclusive ? O_EXCL : O_TRUNC);
  switch (Mode & 3) {
    case fmOpenRead: return flags | O_RDONLY;
    case fmOpenWrite: return flags | O_WRONLY;
    case fmOpenReadWrite: return flags | O_RDWR;
    default: return -1;
  }
}
}  // namespace

TExtFileStream::TExtFileStream(const QString &AFileName, quint16 Mode, quint32 Rights)
    : THandleStream(-1, true), FFileName(AFileName) {
  FPathForErrors = AFileName;
  bool create = false;
  const int flags = openFlags(Mode, create);
  const mode_t rights = Rights ? static_cast<mode_t>(Rights & 07777) : 0666;
  int err = EINVAL;
  if (flags >= 0 && !AFileName.isEmpty()) {
    const QByteArray native = EncodeFileName(AFileName);
    // Non-blocking for the open only: a fifo would otherwise wait for ever for
    // its other end (a source without a writer then reads as empty).
    do FHandle = ::open(native.constData(), flags | O_NONBLOCK, rights);
    while (FHandle < 0 && errno == EINTR);
    err = errno;
    if (FHandle >= 0) {
      const int fl = ::fcntl(FHandle, F_GETFL);
      if (fl >= 0) ::fcntl(FHandle, F_SETFL, fl & ~O_NONBLOCK);
      // A folder opens for reading on Linux but is no file to stream.
      struct stat st;
      if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(FHandle);
        FHandle = -1;
        err = EISDIR;
      }
    }
  } else if (AFileName.isEmpty()) {
    err = ENOENT;
  }
  if (FHandle < 0) {
    const int code = ErrnoToWinError(err, AFileName);
    const QString full = AFileName.isEmpty() ? AFileName : QFileInfo(AFileName).absoluteFilePath();
    throw EExtFileStreamError::CreateResFmt(create ? rsFCreateErrorEx : rsFOpenErrorEx, code, full,
                                            SystemErrorMessage(code));
  }
}

int TExtFileStream::Read(void *Buffer, qint64 Count, qint64 &ReadCount) {
  ReadCount = THandleStream::Read(Buffer, Count);
  return ReadCount < 0 ? (FLastError ? FLastError : ERROR_READ_FAULT_CODE) : 0;
}

int TExtFileStream::Write(const void *Buffer, qint64 Count, qint64 &WriteCount) {
  FLastError = 0;
  const qint64 n = THandleStream::Write(Buffer, Count);
  WriteCount = n;
  if (n < 0) return FLastError ? FLastError : ERROR_WRITE_FAULT_CODE;
  // A short count carries its cause, so a failing device is not taken for a full disk.
  return n < Count ? FLastError : 0;
}
