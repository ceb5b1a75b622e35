/*
 * Packs one zip entry, or checks one that is already packed, on a worker thread. Both kinds of
 * worker borrow the archive stream and start at its current position, so the caller places it
 * first and leaves it alone until the worker has ended. Packing sends the source through optional
 * deflate and then optional encryption into the archive, and leaves the CRC and the sizes in the
 * thread's fields. Checking reads the data back without output and compares those values, or
 * authenticates the container when encrypted; SkipZipLocalHeader finds where the data begins.
 * Failures come out as result codes with the system's text in FSysErrMsg.
 */
#include "copy/ZipThreads.h"

#include "archive/ParallelDeflate.h"
#include "archive/ZipFormat.h"
#include "Exceptions.h"

#include "crypto/AesLib.h"
#include "crypto/EncryptStream.h"
#include "files/ExtFileStream.h"
#include "files/WriteFileStream.h"

#include <QBuffer>
#include <QFileInfo>

#include <algorithm>

TZipThread::TZipThread(const QString &ASourceName, TEncryption *AEncryption, bool ASpeedLimit, int ABufSize,
                       TThreadPriority APriority)
    : TCopyThread(ASourceName, QString(), ABufSize, APriority), FSpeedLimit(ASpeedLimit) {
  FErrFlag = ctZip;
  FCrypting = AEncryption;
}

// Turns whatever Work does into one result code, so Finish is reached after an exception as well
// and a waiting creator is not left hanging.
void TZipThread::RunWork(const std::function<int()> &Work) {
  int code = 0;
  try {
    code = Work();
  } catch (const std::exception &e) {
    // Nothing may escape the worker; an unforeseen error is a write failure.
    code = CopyError(crWriteFile);
    FSysErrMsg = ExceptionMessage(e);
  }
  // The handler is copied before Finish reports the end, because the waiting side may go on from
  // that moment; the call below then touches no member of this object.
  const std::function<void()> notify = FOnFinished;
  Finish(code);
  if (notify) notify();
}

TZipWriteThread::TZipWriteThread(const QString &AFileName, TEncryption *AEncryption, TStream *ZStream,
                                 bool ACompress, bool ASpeedLimit, int ABufSize, TThreadPriority APriority,
                                 TFileProgressEvent AOnProgress)
    : TZipThread(AFileName, AEncryption, ASpeedLimit, ABufSize, APriority), FZStream(ZStream) {
  FCompress = ACompress;
  SetOnProgress(std::move(AOnProgress));
}

TZipWriteThread::TZipWriteThread(std::unique_ptr<TStream> ASource, TEncryption *AEncryption, TStream *ZStream,
                                 bool ACompress, bool ASpeedLimit, int ABufSize, TThreadPriority APriority,
                                 TFileProgressEvent AOnProgress)
    : TZipThread(QString(), AEncryption, ASpeedLimit, ABufSize, APriority), FZStream(ZStream),
      FSourceStream(std::move(ASource)) {
  FCompress = ACompress;
  SetOnProgress(std::move(AOnProgress));
}

// The worker uses this class's members, so it has to be stopped here, before they are destroyed; a
// base destructor would run too late.
TZipWriteThread::~TZipWriteThread() { StopWorker(); }

void TZipWriteThread::Execute() {
  RunWork([this] { return WriteEntryData(); });
}

namespace {
// The result of a failed write by its exception: a full disk is 263.
int ClassifyWrite(const std::exception &e, QString &msg, int (*byCode)(int)) {
  msg = ExceptionMessage(e);
  // An EBvError carries a code that byCode can map to a more exact result; any other exception
  // counts as a plain write failure.
  if (auto *w = dynamic_cast<const EBvError *>(&e)) return byCode(w->ErrorCode());
  return CopyError(crWriteFile);
}
}  // namespace

// A file name takes precedence over a handed-in stream. That stream is moved out and freed at the
// end, so it serves for one run. Without an archive stream the source is just read through, which
// yields its CRC and size but no packed size.
int TZipWriteThread::WriteEntryData() {
  std::unique_ptr<TStream> source;
  if (!SourceName.isEmpty()) {
    try {
      source = std::make_unique<TExtFileStream>(SourceName, quint16(fmOpenRead | fmShareDenyNone));
    } catch (const EBvError &e) {
      FSysErrMsg = e.Message();
      return CopyError(crOpenFile);
    }
  } else if (FSourceStream) {
    source = std::move(FSourceStream);
  } else {
    return CopyError(crUndefinedStream);
  }
  FSourceSize = source->Size();
  if (FSourceSize < 0) {
    FSysErrMsg = FormatSysError(source->LastError());
    return CopyError(crReadFile);
  }
  int code = 0;
  if (FZStream) {
    const qint64 start = FZStream->Position();
    std::unique_ptr<TEncryptStream> crypt;
    TStream *target = FZStream;
    if (FCrypting) {
      try {
        crypt = std::make_unique<TEncryptStream>(*FCrypting, *FZStream);
      } catch (const EWriteFileStreamError &e) {
        // Opening the container may already write to the archive. A failure there keeps its write
        // or disk-full result, while anything else is reported as an encryption failure.
        return ClassifyWrite(e, FSysErrMsg, &TCopyThread::WriteErrorResult);
      } catch (const std::exception &e) {
        FSysErrMsg = ExceptionMessage(e);
        return CopyError(crEncrypt);
      }
      target = crypt.get();
    }
    // The large-file test comes first. An empty source fails both size tests and takes the copy
    // branch even with FCompress set, so no deflate data is produced for it.
    if (FSourceSize >= ParallelDeflateMinSize && FCompress) {
      DoProgress(acCompress, false, -FSourceSize);
      code = CompressParallel(*source, *target);
    } else if (FSourceSize > 0 && FCompress) {
      DoProgress(acCompress, false, -FSourceSize);
      code = CompressData(source.get(), target, FSpeedLimit);
    } else {
      DoProgress(crypt ? acEncrypt : acCopy, false, -FSourceSize);
      code = CopyStreamData(source.get(), target, FSourceSize, FSpeedLimit);
      // Bytes beyond the announced size mean the source grew while read.
      char probe;
      if (code == 0 && source->Read(&probe, 1) > 0) ++UTotal;
    }
    if (code == 0 && crypt) {
      try {
        // The container has to be finished before the end position is taken, so that whatever it
        // still writes counts as packed data. After an earlier failure this step is skipped.
        crypt->Finish();
      } catch (const std::exception &e) {
        code = ClassifyWrite(e, FSysErrMsg, &TCopyThread::WriteErrorResult);
      }
    }
    if (code == 0) {
      const qint64 end = FZStream->Position();
      if (end < 0) {
        FSysErrMsg = FormatSysError(FZStream->LastError());
        code = CopyError(crWriteFile);
      }
      // Measured on the archive stream and not on the target, so it includes what encryption adds:
      // from position 1000 to 1600 gives 600.
      CTotal = end - start;
    }
  } else {
    DoProgress(acPrepare, false, -FSourceSize);
    code = CopyStreamData(source.get(), nullptr, FSourceSize, false);
    char probe;
    if (code == 0 && source->Read(&probe, 1) > 0) ++UTotal;
  }
  // Catches a source that changed while it was read. With 100 bytes at the start and 105 at the
  // end, the copy stops at 100, the probe raises UTotal to 101 and the entry is refused.
  if (code == 0 && UTotal != FSourceSize) code = CopyError(crSourceChanged);
  // Closing a source that was only read cannot lose data; errors are ignored.
  source.reset();
  return code;
}

// Reads until the source runs dry, not up to FSourceSize, so growth shows up in UTotal and is
// caught by the caller's size check. Target may be the encrypting stream; its write exceptions end
// up in the catch blocks below.
int TZipWriteThread::CompressParallel(TStream &Source, TStream &Target) {
  // One ordinary raw deflate stream, made on all cores; pause and cancel
  // are answered between blocks.
  TParallelDeflate pd(ZLevel(FCompLevel));
  int readError = 0;
  TParallelDeflate::TResult r;
  try {
    r = pd.Run(
        [&](char *Buffer, qint64 Count) {
          const qint64 got = Source.Read(Buffer, Count);
          // The error is kept here because the result of Run only says that reading failed; a
          // failed read without a system code gets a general read fault.
          if (got < 0) readError = Source.LastError() ? Source.LastError() : ERROR_READ_FAULT_CODE;
          return got;
        },
        [&](const char *Data, qint64 Count) { Target.WriteBuffer(Data, Count); },
        [&]() {
          // Waits while paused and looks at the cancel flag afterwards, so a cancel made during a
          // pause takes effect as soon as the gate opens. TZip::WaitForThread relies on this when
          // it cancels first and then lifts the pause.
          WaitGate();
          return !GetUserBreak();
        },
        [&](qint64 TotalIn) { DoProgress(acCompress, FSpeedLimit, TotalIn); });
  } catch (const EZLibError &e) {
    FSysErrMsg = e.Message();
    return CopyError(crWriteFile);
  } catch (const EBvError &e) {
    FSysErrMsg = e.Message();
    return WriteErrorResult(e.ErrorCode());
  }
  FCrc = pd.Crc();
  UTotal = pd.TotalIn();
  switch (r) {
    case TParallelDeflate::pdOk: return 0;
    case TParallelDeflate::pdCancelled: return crUserBreak;
    case TParallelDeflate::pdReadError: break;
  }
  CheckSysError(readError ? readError : ERROR_READ_FAULT_CODE);
  return CopyError(crReadFile);
}

// ---------------------------------------------------------------- verify

TZipVerifyThread::TZipVerifyThread(TEncryption *AEncryption, quint32 ACrc, TStream *ZStream, qint64 ALength,
                                   qint64 USize, bool ACompress, bool ASpeedLimit, int ABufSize,
                                   TThreadPriority APriority, TFileProgressEvent AOnProgress)
    : TZipThread(QString(), AEncryption, ASpeedLimit, ABufSize, APriority), FZStream(ZStream),
      FExpectedCrc(ACrc), FLength(ALength), FSize(USize) {
  FCompress = ACompress;
  SetOnProgress(std::move(AOnProgress));
}

TZipVerifyThread::~TZipVerifyThread() { StopWorker(); }

void TZipVerifyThread::Execute() {
  RunWork([this] { return VerifyEntryData(); });
}

// The stream must stand at the first byte of the entry's data, behind the local header. FLength is
// the packed length to read, FSize the unpacked size expected.
int TZipVerifyThread::VerifyEntryData() {
  if (!FZStream) return CopyError(crUndefinedStream);
  FCrc = 0;
  if (FCrypting) {
    // Nothing is unpacked on this path, so progress is measured against the packed length; the
    // plain path below uses the unpacked size.
    DoProgress(acVerify, false, -FLength);
    return AuthenticateData();
  }
  DoProgress(acVerify, false, -FSize);
  int code;
  if (FCompress) {
    code = DecompressData(FZStream, nullptr, FLength, true);
  } else {
    code = CopyStreamData(FZStream, nullptr, FLength, true);
  }
  if (code != 0) return code;
  // The size counts as much as the CRC: data cut short or run on is damage.
  if (FCrc != FExpectedCrc || UTotal != FSize) return CopyError(crVerify);
  return 0;
}


int TZipVerifyThread::AuthenticateData() {
  // The authentication code covers every byte of the packed data, so the CRC
  // plays no part (an AE-2 entry has none).
  return AuthenticateContainer(*FZStream, FLength, CopyError(crReadFile), CTotal);
}

// Leaves the stream at the entry's data, ready for a verify worker. The name and extra field
// lengths come from the local header itself, since its extra field may differ in length from the
// one in the central directory. On failure the stream's position is not restored.
int SkipZipLocalHeader(TStream &Stream, qint64 Offset, QString &SysErrorMsg) {
  char h[zipfmt::LocalHeaderSize];
  if (Stream.Seek(Offset, soBeginning) != Offset) {
    SysErrorMsg = FormatSysError(Stream.LastError() ? Stream.LastError() : ERROR_READ_FAULT_CODE);
    return CopyError(crReadFile);
  }
  const qint64 got = Stream.Read(h, sizeof h);
  if (got != qint64(sizeof h)) {
    // A short read, such as 12 of the 30 bytes, sets no system error of its own and is reported as
    // end of file.
    SysErrorMsg = FormatSysError(got < 0 && Stream.LastError() ? Stream.LastError() : ERROR_HANDLE_EOF_CODE);
    return CopyError(crReadFile);
  }
  // Zip fields are little-endian. The quint8 casts keep bytes from 0x80 up from being
  // sign-extended: 0x90 0x01 gives 0x0190, which is 400.
  auto le16 = [&](int p) { return quint16(quint8(h[p]) | (quint8(h[p + 1]) << 8)); };
  const quint32 sig = quint32(le16(0)) | (quint32(le16(2)) << 16);
  if (sig != zipfmt::LocalHeaderSig) {
    SysErrorMsg = CopyResultCodeText(crZipSignature);
    return CopyError(crZipSignature);
  }
  // The extra field's length directly follows the name's. For a header at 1000 with a 9-byte name
  // and 11 extra bytes, the data starts at 1000 + 30 + 20 = 1050.
  const qint64 rest = qint64(le16(zipfmt::LocalNameLengthOffset)) + le16(zipfmt::LocalNameLengthOffset + 2);
  const qint64 dataAt = Offset + zipfmt::LocalHeaderSize + rest;
  if (Stream.Seek(dataAt, soBeginning) != dataAt) {
    SysErrorMsg = FormatSysError(Stream.LastError() ? Stream.LastError() : ERROR_READ_FAULT_CODE);
    return CopyError(crReadFile);
  }
  return 0;
}
