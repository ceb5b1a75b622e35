/*
 * Feeds one entry's data from a file or a handed-in stream through optional compression and
 * encryption into the zip stream, on a worker. Execute goes through RunWork, which turns the
 * result of WriteEntryData into the thread's outcome and then calls the finish handler. Source
 * bytes are counted in UTotal, which must match the size measured at the start, while CTotal comes
 * from the zip stream's positions. Without a zip stream the source is only read and checksummed.
 */
#include "archive/ZipThreads.h"

#include "crypto/AesLib.h"
#include "crypto/EncryptStream.h"
#include "files/ExtFileStream.h"
#include "files/WriteFileStream.h"

#include <QFileInfo>

TZipThread::TZipThread(const QString &ASourceName, TEncryption *AEncryption, bool ASpeedLimit, int ABufSize,
                       TThreadPriority APriority)
    : TCopyThread(ASourceName, QString(), ABufSize, APriority), FSpeedLimit(ASpeedLimit) {
  FErrFlag = ctZip;
  FCrypting = AEncryption;
}

void TZipThread::RunWork(const std::function<int()> &Work) {
  int code = 0;
  try {
    code = Work();
  } catch (const std::exception &e) {
    // Nothing may escape the worker; an unforeseen error is a write failure.
    code = CopyError(crWriteFile);
    FSysErrMsg = QString::fromUtf8(e.what());
  }
  // Copied to a local first, so that nothing after Finish, which ends in Terminate, needs a member
  // of this object. The handler runs on the worker, not through Synchronize.
  const std::function<void()> notify = FOnFinished;
  Finish(code);
  if (notify) notify();
}

TZipWriteThread::TZipWriteThread(const QString &AFileName, TEncryption *AEncryption, TStream *ZStream,
                                 bool ACompress, bool ASpeedLimit, int ABufSize, TThreadPriority APriority,
                                 TFileProgressEvent AOnProgress)
    : TZipThread(AFileName, AEncryption, ASpeedLimit, ABufSize, APriority), FZStream(ZStream) {
  FCompress = ACompress;
  // This also attaches the encryption object: SetOnProgress passes a set FCrypting to SetCrypting,
  // which gives it this thread's event and progress route.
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

// The worker is stopped here, not just in the base destructor, because WriteEntryData uses members
// of this class that are gone by then.
TZipWriteThread::~TZipWriteThread() { StopWorker(); }

void TZipWriteThread::Execute() {
  RunWork([this] { return WriteEntryData(); });
}

namespace {
// The result of a failed write by its exception: a full disk is 263.
int ClassifyWrite(const std::exception &e, QString &msg, int (*byCode)(int)) {
  msg = QString::fromUtf8(e.what());
  if (auto *w = dynamic_cast<const EBvError *>(&e)) return byCode(w->ErrorCode());
  return CopyError(crWriteFile);
}
}  // namespace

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
        return ClassifyWrite(e, FSysErrMsg, &TCopyThread::WriteErrorResult);
      } catch (const std::exception &e) {
        FSysErrMsg = QString::fromUtf8(e.what());
        return CopyError(crEncrypt);
      }
      target = crypt.get();
    }
    // An empty source takes the plain copy path even when compression is asked for.
    if (FSourceSize > 0 && FCompress) {
      DoProgress(acCompress, false, -FSourceSize);
      code = CompressData(source.get(), target, FSpeedLimit);
    } else {
      DoProgress(crypt ? acEncrypt : acCopy, false, -FSourceSize);
      // A source that ends early already fails in here with crReadFile, as the pass is exact for a
      // stream other than sSource; only growth needs the probe below.
      code = CopyStreamData(source.get(), target, FSourceSize, FSpeedLimit);
      // Bytes beyond the announced size mean the source grew while read.
      char probe;
      if (code == 0 && source->Read(&probe, 1) > 0) ++UTotal;
    }
    if (code == 0 && crypt) {
      try {
        // Must come before the end position is read, so that whatever it still writes counts
        // toward CTotal.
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
      // Replaces the count of the copy pass with what the zip stream really took: from 1000 to
      // 1450 gives 450, encryption overhead included.
      CTotal = end - start;
    }
  } else {
    DoProgress(acPrepare, false, -FSourceSize);
    code = CopyStreamData(source.get(), nullptr, FSourceSize, false);
    char probe;
    if (code == 0 && source->Read(&probe, 1) > 0) ++UTotal;
  }
  // With 100 bytes announced and one more found by the probe, UTotal is 101 and the entry fails as
  // changed.
  if (code == 0 && UTotal != FSourceSize) code = CopyError(crSourceChanged);
  // Closing a source that was only read cannot lose data; errors are ignored.
  source.reset();
  return code;
}
