#pragma once
// The worker that packs one file into a gzip file of the suite's flavour
// (archive/GZipHeader.h): the header with the sizes still 0, the raw deflate
// data (inside one encryption container when an encryption object is given),
// the trailer, then the sizes patched into the header. The file is written
// under a temporary name beside the destination and takes the destination's
// name only when it is complete (copy/CopyThread.h), so a failed or cancelled
// run never leaves a gzip file that looks whole.
//
// Encrypted data is deflated and encrypted in one pass, straight into the
// destination: nothing is staged in memory or in the temporary folder.
//
// A source of ParallelMinSize bytes or more is deflated on all cores
// (archive/ParallelDeflate.h); the result is one ordinary gzip member either
// way.
#include "copy/CopyThread.h"

class TEncryption;

class TGZipThread : public TCopyThread {
 public:
  // Filename := the file-name part of ASourceName. AEncryption (may be null)
  // stays the creator's and must outlive the thread; it gets the thread's
  // pause gate and its progress handler.
  TGZipThread(const QString &ASourceName, const QString &ADestName, TEncryption *AEncryption, int ABufSize,
              TThreadPriority APriority = tpNormal);
  // A device object's data stream as the source (copy/CopyThread.h):
  // Filename := ASource.FileName.
  TGZipThread(const TFileData &ASource, const QString &ADestName, TEncryption *AEncryption,
              TThreadPriority APriority = tpNormal);
  ~TGZipThread() override;

  TZCompressionLevel CompressionLevel() const { return FCompLevel; }
  void SetCompressionLevel(TZCompressionLevel Value) { FCompLevel = Value; }
  // The name recorded in the header.
  const QString &Filename() const { return FName; }
  void SetFilename(const QString &Value) { FName = Value; }

  // Sources of this size or more are deflated in blocks on all cores.
  static constexpr qint64 DefaultParallelMinSize = 64LL * 1024 * 1024;
  qint64 ParallelMinSize() const { return FParallelMinSize; }
  void SetParallelMinSize(qint64 Value) { FParallelMinSize = Value; }

 protected:
  void Execute() override;

  // The header for AName (Latin-1 or UTF-8), the Unix time AModTime and the
  // key mode (-1: not encrypted). 263 for a full disk, 261 for another failure.
  int WriteHeader(TStream *Stream, const QString &AName, quint32 AModTime, int AKeyMode);
  // The CRC and ISIZE at the current position, then both 64-bit sizes
  // (CTotal, UTotal) into the header; the stream is left at the size field.
  int WriteTrailer(TStream *Stream, quint32 ACrc);
  // The whole job: open, header, data, trailer, finishing of the destination.
  int PackFile();
  // The data of one zip entry at the destination's position (no gzip header
  // or trailer): deflated when ACompress and the source is not empty,
  // encrypted when the thread has an encryption object. CTotal := the bytes
  // written.
  int PackStream(TStream *Source, bool ACompress);

  // Deflates the rest of Source into Dest (a source of ParallelMinSize bytes
  // or more on all cores), continuing the thread's CRC and UTotal.
  int DeflateData(TStream *Source, TStream *Dest, qint64 SourceSize, bool SpeedLimit);

  QString FName;
  qint64 FParallelMinSize = DefaultParallelMinSize;
};
