#pragma once
// The stream layer of the data path. Copy, gzip, zip and encryption code works
// on these streams; the file streams go straight to a POSIX descriptor with no
// buffering of their own, so a copy loop with a 64 KiB buffer costs one system
// call per buffer, as cp does.
#include "Exceptions.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// File-open modes as 16-bit values: bits 0-1 access, bits 4-6 sharing, 0xFF in
// the high byte asks for a new file (bit 2 then: only when none exists yet).
// Sharing has no meaning on Linux and is accepted as it stands.
enum : quint16 {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmExclusive = 0x0004,  // with fmCreate: fail when the file exists
  fmShareCompat = 0x0000,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,
};

// A read that delivered less than the caller needed (ReadBuffer); the code is
// the suite's error number of the failed call, 38 (end of file) for a short read.
BV_DECLARE_ERROR(EReadError, EBvError)
// Misuse of a stream (seek on a stream that cannot, a size that cannot be set).
BV_DECLARE_ERROR(EStreamError, EBvError)

// The abstract stream. Read and Write never raise: they return the count
// moved, -1 on failure; LastError() then holds the suite's error number.
// ReadBuffer and WriteBuffer raise when less than asked was moved.
class TStream {
 public:
  TStream() = default;
  virtual ~TStream();
  TStream(const TStream &) = delete;
  TStream &operator=(const TStream &) = delete;

  virtual qint64 Read(void *Buffer, qint64 Count) = 0;
  virtual qint64 Write(const void *Buffer, qint64 Count) = 0;
  // The new position, -1 on failure (LastError set).
  virtual qint64 Seek(qint64 Offset, TSeekOrigin Origin) = 0;

  qint64 Position() { return Seek(0, soCurrent); }
  // Raises EStreamError when the position cannot be set.
  void SetPosition(qint64 Pos);
  // By default: seek to the end and back.
  virtual qint64 Size();
  // Raises EStreamError (streams of a fixed size, or a failed truncate).
  virtual void SetSize(qint64 NewSize);

  // Reads exactly Count bytes or raises EReadError.
  void ReadBuffer(void *Buffer, qint64 Count);
  // Writes exactly Count bytes or raises EWriteError carrying the error number
  // (112 for a full disk). Streams that must report the system's code through
  // their own exception type override it.
  virtual void WriteBuffer(const void *Buffer, qint64 Count);

  // Copies Count bytes from Source's position (Count 0: the whole of Source
  // from its beginning) in 64 KiB pieces; returns the count copied. Raises as
  // ReadBuffer / WriteBuffer do.
  qint64 CopyFrom(TStream &Source, qint64 Count);

  // The suite's error number of the last failed Read/Write/Seek (0: none).
  int LastError() const { return FLastError; }

 protected:
  void SetLastError(int Code) { FLastError = Code; }
  int FLastError = 0;
};

// A stream over a POSIX file descriptor, owned (closed with the stream) or not.
// Read fills the whole count unless the end is reached, also on pipes, so a
// short count always means the end; a failed call gives -1 even after part of
// the data. Write writes everything or reports the failure. EINTR is retried.
class THandleStream : public TStream {
 public:
  explicit THandleStream(int Handle, bool OwnsHandle = false);
  ~THandleStream() override;

  int Handle() const { return FHandle; }

  qint64 Read(void *Buffer, qint64 Count) override;
  // Returns the count written; when a call fails part-way it returns what went
  // out before (or -1 when nothing did) and LastError holds the cause.
  qint64 Write(const void *Buffer, qint64 Count) override;
  qint64 Seek(qint64 Offset, TSeekOrigin Origin) override;
  qint64 Size() override;
  void SetSize(qint64 NewSize) override;

  // The errno of the last failed call (0: none), for callers that need the raw cause.
  int LastErrno() const { return FLastErrno; }

 protected:
  // Closes the descriptor now (when owned); later calls fail with error 6.
  void CloseHandle();
  void SetErrno(int Err);
  int FHandle = -1;
  bool FOwnsHandle = false;
  int FLastErrno = 0;
  // Only used to fill the path into the error-number map (ENOENT -> 2 or 3).
  QString FPathForErrors;
};

// A stream in memory; grows on write past its end.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(const QByteArray &Initial) : FData(Initial) {}

  qint64 Read(void *Buffer, qint64 Count) override;
  qint64 Write(const void *Buffer, qint64 Count) override;
  qint64 Seek(qint64 Offset, TSeekOrigin Origin) override;
  qint64 Size() override { return FData.size(); }
  void SetSize(qint64 NewSize) override;

  const QByteArray &Data() const { return FData; }
  char *Memory() { return FData.data(); }
  void Clear() { FData.clear(); FPosition = 0; }

 private:
  QByteArray FData;
  qint64 FPosition = 0;
};
