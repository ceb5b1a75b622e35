#pragma once
// The workers that produce and check the data of one zip entry. Both follow
// the file workers' protocol (pause gate, cancel flag, progress through the
// creator's thread, result code with the zip kind 0x4000).
//
// The write worker deflates (or stores) its source and, in an encrypted
// archive, encrypts in the same pass straight into the destination: nothing
// is staged in memory or in a temporary file. Large sources are deflated on
// all cores into the same single deflate stream. It reads its source once; a
// source whose size differs from what was announced ends with
// crSourceChanged, so an entry never gets a CRC of data it does not hold.
//
// The verify worker reads one entry's data back without writing anything:
// an AES entry is authenticated, any other inflated (or read when stored)
// and its CRC and size compared with what the directory records.
#include "copy/CopyThread.h"

#include <functional>
#include <memory>

class TEncryption;

class TZipThread : public TCopyThread {
 public:
  TZipThread(const QString &ASourceName, TEncryption *AEncryption, bool ASpeedLimit, int ABufSize,
             TThreadPriority APriority);

  // Called on the worker right before it ends (after its result is set but
  // while the thread object is still alive); the zip writer wakes its wait
  // with it.
  void SetOnFinished(std::function<void()> Handler) { FOnFinished = std::move(Handler); }

 protected:
  // Runs Work, then Finish with its result, then OnFinished.
  void RunWork(const std::function<int()> &Work);

  bool FSpeedLimit;

 private:
  std::function<void()> FOnFinished;
};

class TZipWriteThread : public TZipThread {
 public:
  // The data of the file AFileName. ZStream (not owned) receives the entry's
  // data at its position; without one the worker only computes the CRC.
  TZipWriteThread(const QString &AFileName, TEncryption *AEncryption, TStream *ZStream, bool ACompress,
                  bool ASpeedLimit, int ABufSize, TThreadPriority APriority, TFileProgressEvent AOnProgress);
  // The same for a stream, which the worker takes over and frees when its
  // work ends (also when it fails).
  TZipWriteThread(std::unique_ptr<TStream> ASource, TEncryption *AEncryption, TStream *ZStream, bool ACompress,
                  bool ASpeedLimit, int ABufSize, TThreadPriority APriority, TFileProgressEvent AOnProgress);
  ~TZipWriteThread() override;

  // The source's size when the work began.
  qint64 SourceSize() const { return FSourceSize; }

  // Sources of this size and more are deflated on all cores.
  static constexpr qint64 ParallelDeflateMinSize = 64LL * 1024 * 1024;

 protected:
  void Execute() override;
  int WriteEntryData();

 private:
  int CompressParallel(TStream &Source, TStream &Target);

  TStream *FZStream;
  std::unique_ptr<TStream> FSourceStream;
  qint64 FSourceSize = 0;
};

class TZipVerifyThread : public TZipThread {
 public:
  // ZStream (not owned) stands at the first byte of the entry's data; ALength
  // is the packed size, USize the unpacked size, ACrc the CRC the data must
  // have. With AEncryption the entry is an AES container.
  TZipVerifyThread(TEncryption *AEncryption, quint32 ACrc, TStream *ZStream, qint64 ALength, qint64 USize,
                   bool ACompress, bool ASpeedLimit, int ABufSize, TThreadPriority APriority,
                   TFileProgressEvent AOnProgress);
  ~TZipVerifyThread() override;

 protected:
  void Execute() override;
  int VerifyEntryData();

 private:
  int AuthenticateData();

  TStream *FZStream;
  quint32 FExpectedCrc;
  qint64 FLength;
  qint64 FSize;
};

// Reads the local header at Offset of Stream (name and extra fields included),
// so that the stream then stands at the entry's data. 0, or the result code
// (260 read error, 288 not a local header) with SysErrorMsg.
int SkipZipLocalHeader(TStream &Stream, qint64 Offset, QString &SysErrorMsg);
