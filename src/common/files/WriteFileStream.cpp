#include "files/WriteFileStream.h"

#include "FileNameCodec.h"
#include "ErrorCodes.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

EWriteFileStreamError::EWriteFileStreamError(int ECode) : EBvError(FormatSysError(ECode), ECode) {}

namespace {
// The code of a write that moved less than asked: its cause, else a full disk.
int shortWriteCode(const TStream &S) { return S.LastError() ? S.LastError() : ERROR_DISK_FULL_CODE; }
}  // namespace

TWriteFileStream::TWriteFileStream(const QString &AFileName, bool Overwrite, quint32 WriteMode, quint16)
    : THandleStream(-1, true), FFileName(AFileName) {
  FPathForErrors = AFileName;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | (Overwrite ? O_TRUNC : O_EXCL);
  if (WriteMode & FILE_FLAG_WRITE_THROUGH_FLAG) flags |= O_DSYNC;
  if (AFileName.isEmpty()) throw EWriteFileStreamError(ERROR_PATH_NOT_FOUND_CODE);
  const QByteArray native = EncodeFileName(AFileName);
  // Non-blocking for the open only, so that a fifo without a reader fails at
  // once. A file made here (O_EXCL) is never a fifo: it needs neither.
  const bool made = !Overwrite;
  do FHandle = ::open(native.constData(), made ? flags : flags | O_NONBLOCK, 0666);
  while (FHandle < 0 && errno == EINTR);
  if (FHandle < 0) throw EWriteFileStreamError(ErrnoToWinError(errno, AFileName));
  // Back to blocking writes: of the flags F_SETFL changes, only O_NONBLOCK
  // was given, so it needs no asking what they are.
  if (!made) ::fcntl(FHandle, F_SETFL, flags);
}

qint64 TWriteFileStream::Write(const void *Buffer, qint64 Count) {
  if (THandleStream::Write(Buffer, Count) != qMax<qint64>(Count, 0)) throw EWriteFileStreamError(shortWriteCode(*this));
  return Count;
}

void TWriteFileStream::WriteBuffer(const void *Buffer, qint64 Count) { Write(Buffer, Count); }

TZipStream::TZipStream(const QString &AFileName, quint16 Mode, quint32 Rights)
    : TExtFileStream(AFileName, Mode, Rights) {}

qint64 TZipStream::Write(const void *Buffer, qint64 Count) {
  if (THandleStream::Write(Buffer, Count) != qMax<qint64>(Count, 0)) throw EWriteFileStreamError(shortWriteCode(*this));
  return Count;
}

void TZipStream::WriteBuffer(const void *Buffer, qint64 Count) { Write(Buffer, Count); }
