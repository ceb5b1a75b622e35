/*
 * Streams a source through deflate, and through encryption when FCrypting is set, into a
 * destination whose header is first written without its final sizes. PackFile runs the whole gzip
 * job, while PackStream writes only the data part for a caller that adds its own framing. Both go
 * through DeflateData, which picks between the single stream of CompressData and the parallel
 * engine. FCrc and UTotal describe the plain input and CTotal the bytes stored. They carry the
 * results from one step to the next, so the trailer can only be written after the data is complete
 * and CTotal is set.
 */
#include "copy/GZipThread.h"

#include "archive/GZipHeader.h"
#include "archive/ParallelDeflate.h"
#include "crypto/AesLib.h"
#include "crypto/EncryptStream.h"
#include "ErrorCodes.h"
#include "Exceptions.h"
#include "files/FileTimes.h"
#include "files/WriteFileStream.h"

#include <QFileInfo>
#include <QtEndian>

#include <zlib.h>

#include <exception>
#include <memory>

namespace {

// A failed write by its exception: a full disk is 263, anything else 261.
int WriteFailure(const std::exception &e, QString &Msg) {
  Msg = ExceptionMessage(e);
  // Only EBvError carries a system error code, so an exception of another type cannot be
  // recognised as a full disk and counts as a plain write error.
  if (auto *b = dynamic_cast<const EBvError *>(&e))
    return b->ErrorCode() == ERROR_DISK_FULL_CODE ? CopyError(crLowDiskSpace) : CopyError(crWriteFile);
  return CopyError(crWriteFile);
}

// Writes all of Data; false when the stream took less.
bool PutAll(TStream *Stream, const void *Data, qint64 Count) { return Stream->Write(Data, Count) == Count; }

}  // namespace

TGZipThread::TGZipThread(const QString &ASourceName, const QString &ADestName, TEncryption *AEncryption,
                         int ABufSize, TThreadPriority APriority)
    : TCopyThread(ASourceName, ADestName, ABufSize, APriority), FName(QFileInfo(ASourceName).fileName()) {
  FCompress = true;
  FErrFlag = ctGzip;
  // Without an encryption object the pack methods find FCrypting null and write straight to the
  // destination.
  if (AEncryption) SetCrypting(AEncryption);
}

TGZipThread::TGZipThread(const TFileData &ASource, const QString &ADestName, TEncryption *AEncryption,
                         TThreadPriority APriority)
    : TCopyThread(ASource, ADestName, APriority), FName(ASource.FileName) {
  FCompress = true;
  FErrFlag = ctGzip;
  if (AEncryption) SetCrypting(AEncryption);
}

// The worker runs this class's Execute and uses its members, so it is stopped before they are
// destroyed. Left to the base destructor, it could still be running when they are gone.
TGZipThread::~TGZipThread() { StopWorker(); }

// No exception leaves the worker: it becomes crUnknown with its text kept, and the streams are
// released first. Finish gets the code on both paths.
void TGZipThread::Execute() {
  int code;
  try {
    code = PackFile();
  } catch (const std::exception &e) {
    ReleaseStreams();
    FSysErrMsg = ExceptionMessage(e);
    code = CopyError(crUnknown);
  }
  Finish(code);
}

int TGZipThread::WriteHeader(TStream *Stream, const QString &AName, quint32 AModTime, int AKeyMode) {
  const QByteArray h = BuildGzipHeader(AName, AModTime, AKeyMode);
  try {
    if (!PutAll(Stream, h.constData(), h.size())) {
      // A short write for which the stream recorded no error is taken as a full disk.
      CheckSysError(Stream->LastError() ? Stream->LastError() : ERROR_DISK_FULL_CODE);
      return CopyError(crLowDiskSpace);
    }
  } catch (const std::exception &e) {
    return WriteFailure(e, FSysErrMsg);
  }
  return 0;
}

// Needs the stream directly behind the data and both CTotal and UTotal final. The trailer goes
// first because patching the sizes moves the position back into the header.
int TGZipThread::WriteTrailer(TStream *Stream, quint32 ACrc) {
  try {
    uchar t[GzTrailerSize];
    qToLittleEndian(ACrc, t);
    // The trailer has room for the size modulo 2^32 only: 5368709120 bytes (5 GiB) are stored as
    // 1073741824. The full value goes into the 64-bit header field below.
    qToLittleEndian(quint32(quint64(UTotal) & 0xFFFFFFFFu), t + 4);
    if (!PutAll(Stream, t, GzTrailerSize)) {
      CheckSysError(Stream->LastError() ? Stream->LastError() : ERROR_DISK_FULL_CODE);
      return CopyError(crLowDiskSpace);
    }
    uchar sizes[16];
    qToLittleEndian(quint64(CTotal), sizes);
    qToLittleEndian(quint64(UTotal), sizes + 8);
    Stream->SetPosition(GzPackedSizeOffset);
    Stream->WriteBuffer(sizes, sizeof sizes);
  } catch (const std::exception &e) {
    FSysErrMsg = ExceptionMessage(e);
    return CopyError(crWriteFile);
  }
  return 0;
}

int TGZipThread::DeflateData(TStream *Source, TStream *Dest, qint64 SourceSize, bool SpeedLimit) {
  // An unknown size of -1 is below the default threshold too, so such a source takes the single
  // stream.
  if (SourceSize < FParallelMinSize) return CompressData(Source, Dest, SpeedLimit);

  TParallelDeflate engine(ZLevel(FCompLevel));
  // The engine computes a CRC and a count of its own input alone, so the earlier values are kept
  // to be joined with them at the end.
  const quint32 crcBefore = FCrc;
  const qint64 totalBefore = UTotal;
  int result = 0;
  try {
    const auto res = engine.Run(
        [&](char *Buffer, qint64 Count) { return Source->Read(Buffer, Count); },
        [&](const char *Data, qint64 Count) { Dest->WriteBuffer(Data, Count); },
        [&] {
          // The gate comes before the cancel check, so a break requested during a pause is seen as
          // soon as the pause ends.
          WaitGate();
          return !GetUserBreak();
        },
        [&](qint64 TotalIn) {
          // TotalIn is a running total, so it is added to the starting value and not to UTotal:
          // with 100 bytes before, reports of 50 and 80 give 150 and 180.
          UTotal = totalBefore + TotalIn;
          DoProgress(acCompress, SpeedLimit, UTotal);
        });
    if (res == TParallelDeflate::pdReadError) {
      CheckSysError(Source->LastError() ? Source->LastError() : ERROR_READ_FAULT_CODE);
      result = CopyError(crReadFile);
    } else if (res == TParallelDeflate::pdCancelled) {
      result = crUserBreak;
    }
  } catch (const EZLibError &e) {
    FSysErrMsg = e.Message();
    result = CopyError(crWriteFile);
  } catch (const std::exception &e) {
    result = WriteFailure(e, FSysErrMsg);
  }
  // Joins the two CRCs as if the data had been read in one go; the length is that of the second
  // part. With a starting CRC of 0 the result is simply the engine's. This also runs after a
  // failure or a cancel, so UTotal still tells how much was taken in.
  FCrc = quint32(crc32_combine(crcBefore, engine.Crc(), z_off_t(engine.TotalIn())));
  UTotal = totalBefore + engine.TotalIn();
  return result;
}

// On failure the streams are released here, so the caller has nothing to clean up. Each step runs
// only while result is 0, and FinishCopy is reached only by a complete file.
int TGZipThread::PackFile() {
  int result = OpenStreams();
  if (result) {
    ReleaseStreams();
    return result;
  }
  const int keyMode = FCrypting ? FCrypting->KeyMode() : -1;
  // Times gzip cannot hold (before 1970, or none at all) are recorded as 0,
  // gzip's "no time stamp".
  quint32 mtime = 0;
  if (SourceFileData.TimeStamps.Valid) {
    const qint64 t = FileTimeToUnixTime(SourceFileData.TimeStamps.LastWriteTime);
    if (t > 0 && t <= 0xFFFFFFFFLL) mtime = quint32(t);
  }
  result = WriteHeader(sDest.get(), FName, mtime, keyMode);
  const qint64 dataStart = result ? 0 : sDest->Position();

  if (result == 0) {
    // Taken after dataStart on purpose: creating the encryption stream already writes to the
    // destination, and those bytes belong to the packed size.
    std::unique_ptr<TEncryptStream> crypt;
    TStream *target = sDest.get();
    if (FCrypting) {
      try {
        crypt = std::make_unique<TEncryptStream>(*FCrypting, *sDest);
        target = crypt.get();
      } catch (const EWriteFileStreamError &e) {
        result = WriteFailure(e, FSysErrMsg);
      } catch (const std::exception &e) {
        // Failures other than a write error come from setting up the encryption and get their own
        // code.
        FSysErrMsg = ExceptionMessage(e);
        result = CopyError(crEncrypt);
      }
    }
    if (result == 0) {
      DoProgress(acCompress, false, -SourceFileData.FileSize);
      result = DeflateData(sSource.get(), target, SourceFileData.FileSize, !FCrypting);
    }
    // Fewer (or more) bytes than the file had when it was opened.
    if (result == 0 && FIStreamSource) {
      result = CheckSourceSize();
    } else if (result == 0 && !ReadAsOpened(UTotal, SourceFileData.FileSize)) {
      CheckSysError(ERROR_HANDLE_EOF_CODE);
      result = CopyError(crReadFile);
    }
    // Finish must come before the end position is taken, because the authentication code it adds
    // counts as part of CTotal.
    if (result == 0 && crypt) {
      try {
        crypt->Finish();
      } catch (const std::exception &e) {
        result = WriteFailure(e, FSysErrMsg);
      }
    }
    if (result == 0) {
      const qint64 end = sDest->Position();
      if (end < 0) {
        CheckSysError(sDest->LastError() ? sDest->LastError() : ERROR_WRITE_FAULT_CODE);
        result = CopyError(crWriteFile);
      } else {
        CTotal = end - dataStart;
        // An encrypted file gets 0 in place of the CRC of its plain data; its content is checked
        // by the container's authentication code instead.
        result = WriteTrailer(sDest.get(), FCrypting ? 0 : FCrc);
      }
    }
  }
  if (result) {
    ReleaseStreams();
    return result;
  }
  return FinishCopy(FCopyStorage, FCopyAltStreams, FCopyAcl);
}

// Expects open streams, with UTotal at 0 because it is compared with the source size afterwards.
// Streams are neither released nor finished here, on success or failure: that is left to the
// caller.
int TGZipThread::PackStream(TStream *Source, bool ACompress) {
  const qint64 start = sDest->Position();
  if (start < 0) {
    CheckSysError(sDest->LastError() ? sDest->LastError() : ERROR_WRITE_FAULT_CODE);
    return CopyError(crWriteFile);
  }
  // A device stream's size is the one announced (-1: none); it is read to its end.
  const qint64 size = FIStreamSource ? SrcSize : Source->Size();
  if (size < 0 && !FIStreamSource) {
    CheckSysError(Source->LastError() ? Source->LastError() : ERROR_READ_FAULT_CODE);
    return CopyError(crReadFile);
  }
  int result = 0;
  std::unique_ptr<TEncryptStream> crypt;
  TStream *target = sDest.get();
  if (FCrypting) {
    try {
      crypt = std::make_unique<TEncryptStream>(*FCrypting, *sDest);
      target = crypt.get();
    } catch (const EWriteFileStreamError &e) {
      return WriteFailure(e, FSysErrMsg);
    } catch (const std::exception &e) {
      FSysErrMsg = ExceptionMessage(e);
      return CopyError(crEncrypt);
    }
  }
  // A size of -1 passes this test, so a device stream of unknown length is still deflated; only a
  // known empty source is stored as it is.
  if (size != 0 && ACompress) {
    DoProgress(acCompress, false, -size);
    result = DeflateData(Source, target, size, !FCrypting);
  } else {
    DoProgress(crypt ? acEncrypt : acCopy, false, -size);
    result = CopyStreamData(Source, target, FIStreamSource ? -1 : size, !FCrypting);
  }
  if (result == 0 && FIStreamSource) {
    result = CheckSourceSize();
  } else if (result == 0 && !ReadAsOpened(UTotal, size)) {
    CheckSysError(ERROR_HANDLE_EOF_CODE);
    result = CopyError(crReadFile);
  }
  if (result == 0 && crypt) {
    try {
      crypt->Finish();
    } catch (const std::exception &e) {
      result = WriteFailure(e, FSysErrMsg);
    }
  }
  const qint64 end = sDest->Position();
  // Counts from where the entry's data began, so with encryption the container's own header and
  // authentication code are included.
  CTotal = end >= 0 ? end - start : 0;
  return result;
}
