#pragma once
// The file stream of the copy, archive and encryption code: a file opened by
// name over a POSIX descriptor, with non-raising Read/Write for tight loops
// that return the suite's error number instead of throwing.
// The codes the non-raising calls return and the shared file-error texts.
#include "ErrorCodes.h"
#include "files/Streams.h"

#include <QString>

// A file could not be opened, read or written; ErrorCode() is the suite's
// error number of the failed call.
class EExtFileStreamError : public EBvError {
 public:
  EExtFileStreamError(const QString &Msg, int FError) : EBvError(Msg, FError) {}
  // The translated resource text, formatted safely with the arguments.
  template <class... A>
  static EExtFileStreamError CreateResFmt(const char *ResText, int FError, const A &...Args);
};

// Raised by the copy routines of the file utilities.
class ECopyError : public EExtFileStreamError {
 public:
  ECopyError(const QString &Msg, int FError) : EExtFileStreamError(Msg, FError) {}
};

class TExtFileStream : public THandleStream {
 public:
  // Mode: an access and sharing value, or fmCreate (0xFF in the high byte) to
  // create the file for reading and writing, replacing an existing one
  // (fmCreate | fmExclusive: only a new file). Rights are the permission bits
  // of a new file (0: 0666 less the umask). Raises EExtFileStreamError with
  // "Cannot create file "%s". %s" or "Cannot open file "%s". %s", filled with
  // the absolute path and the system's text; nothing is left open.
  TExtFileStream(const QString &AFileName, quint16 Mode, quint32 Rights = 0);

  using THandleStream::Read;
  using THandleStream::Write;
  // Reads up to Count bytes; ReadCount := bytes read (-1 on failure). Returns
  // 0 or the suite's error number. Never raises.
  int Read(void *Buffer, qint64 Count, qint64 &ReadCount);
  // The same for writing. A short count with result 0 is possible; callers
  // compare WriteCount with Count and report 112 (disk full) themselves.
  int Write(const void *Buffer, qint64 Count, qint64 &WriteCount);

  const QString &FileName() const { return FFileName; }

 protected:
  QString FFileName;
};

// ---- inline ----
#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"

template <class... A>
EExtFileStreamError EExtFileStreamError::CreateResFmt(const char *ResText, int FError, const A &...Args) {
  return EExtFileStreamError(SafeFormat(BvTrRes(ResText), Args...), FError);
}
