#pragma once
// Write-only file streams that raise with the operating system's error number
// on a failed write, so that a full disk (112) reaches the copy and zip threads
// as such instead of as a short count.
#include "files/ExtFileStream.h"

// A write failed; ErrorCode() is the suite's error number (112: disk full).
// The write streams' message is "System error: " with the system's text and
// the code; the compression streams raise the same class with the system's
// text and the code alone (SystemErrorMessage).
class EWriteFileStreamError : public EBvError {
 public:
  explicit EWriteFileStreamError(int ECode);
  EWriteFileStreamError(int ECode, const QString &Msg) : EBvError(Msg, ECode) {}
};

// Flags of WriteMode with a Linux meaning; the other bits are accepted.
enum : quint32 {
  FILE_FLAG_WRITE_THROUGH_FLAG = 0x80000000u,  // every write reaches the disk (O_DSYNC)
};

class TWriteFileStream : public THandleStream {
 public:
  // Creates AFileName for writing: replacing an existing file when Overwrite,
  // else failing with 80 (file exists). Raises EWriteFileStreamError.
  TWriteFileStream(const QString &AFileName, bool Overwrite, quint32 WriteMode = 0, quint16 ShareMode = 0);

  // Writes all of Count or raises EWriteFileStreamError; returns Count.
  qint64 Write(const void *Buffer, qint64 Count) override;
  void WriteBuffer(const void *Buffer, qint64 Count) override;

  const QString &FileName() const { return FFileName; }

 private:
  QString FFileName;
};

// The archive file of the zip writer: a file stream (opened as TExtFileStream
// is) whose Write raises EWriteFileStreamError instead of returning short.
class TZipStream : public TExtFileStream {
 public:
  TZipStream(const QString &AFileName, quint16 Mode, quint32 Rights = 0);

  using TExtFileStream::Write;
  qint64 Write(const void *Buffer, qint64 Count) override;
  void WriteBuffer(const void *Buffer, qint64 Count) override;
};
