#pragma once
// Deflate and inflate as streams over the system zlib. The copy, gzip and zip
// threads use raw deflate (window bits -15). A compression stream writing into
// a file descriptor stream writes through the descriptor and raises
// EWriteFileStreamError with the system's code, so a full disk (112) can be
// told from other failures; a decompression stream can be held to a number of
// compressed bytes so that it stops at the end of one entry of an archive.
#include "Exceptions.h"
#include "files/Streams.h"
#include "files/WriteFileStream.h"

#include <QByteArray>

#include <functional>
#include <memory>

enum TZCompressionLevel { zcNone, zcFastest, zcDefault, zcMax };
enum TCompressionLevel { clNone, clFastest, clDefault, clMax };

// zlib's own level for each value: 0, 1, -1 (zlib's default), 9.
int ZLevel(TZCompressionLevel Level);

BV_DECLARE_ERROR(EZLibError, EBvError)
BV_DECLARE_ERROR(EZCompressionError, EZLibError)
BV_DECLARE_ERROR(EZDecompressionError, EZLibError)

struct z_stream_s;

class TCustomZStream : public TStream {
 public:
  // Called after each exchange of the 64 KiB buffer.
  using TProgressEvent = std::function<void(TCustomZStream &Sender)>;
  ~TCustomZStream() override;

  void SetOnProgress(TProgressEvent Handler) { FOnProgress = std::move(Handler); }
  const TProgressEvent &OnProgress() const { return FOnProgress; }

 protected:
  static constexpr int BufferSize = 65536;
  explicit TCustomZStream(TStream &Stream);
  void Progress();
  // Puts FStream back where this object left it, if someone moved it.
  void RestorePosition();

  TStream *FStream;          // not owned
  qint64 FStreamStartPos;    // FStream's position at creation
  qint64 FStreamPos;         // where this object last left FStream
  TProgressEvent FOnProgress;
  std::unique_ptr<z_stream_s> FZStream;
  QByteArray FBuffer;
};

// Write-only: what is written is deflated into the destination stream.
class TZCompressionStream : public TCustomZStream {
 public:
  // zcDefault, window bits 15 (zlib format).
  explicit TZCompressionStream(TStream &Dest);
  // The full form; the threads pass -15 (raw deflate). Raises EZCompressionError.
  TZCompressionStream(TStream &Dest, TZCompressionLevel CompressionLevel, int WindowBits);
  TZCompressionStream(TCompressionLevel CompressionLevel, TStream &Dest);
  // Finishes the deflate data when Finish was not called; a failure there can
  // no longer be reported, so callers that care call Finish first.
  ~TZCompressionStream() override;

  qint64 Read(void *Buffer, qint64 Count) override;  // raises "Invalid ZStream operation!"
  // Deflates Count bytes; returns Count. Raises EZCompressionError, or
  // EWriteFileStreamError / EWriteError when the destination fails.
  qint64 Write(const void *Buffer, qint64 Count) override;
  // Only offset 0 from the current position: the uncompressed count so far.
  qint64 Seek(qint64 Offset, TSeekOrigin Origin) override;
  qint64 Size() override { return Seek(0, soCurrent); }
  // WriteBuffer (inherited) compresses like Write. WriteDest writes bytes as
  // they are to the destination: through the descriptor for a handle stream
  // (a failure raises EWriteFileStreamError with the system's code), else
  // through the destination's own WriteBuffer.
  void WriteDest(const void *Buffer, qint64 Count);

  // Ends the deflate data and writes the rest. Raises like Write. Idempotent;
  // after it, Write raises.
  void Finish();
  bool Finished() const { return FFinished; }

  // (1 - out / in) * 100, 0 while nothing was written.
  float CompressionRate() const;
  quint64 TotalIn() const;
  quint64 TotalOut() const;

 private:
  void Init(int Level, int WindowBits);
  void FlushBuffer(qint64 Count);
  bool FInitialised = false;
  bool FFinished = false;
};

// Read-only: inflates from the source stream.
class TZDecompressionStream : public TCustomZStream {
 public:
  // Window bits 15, no limit.
  explicit TZDecompressionStream(TStream &Source);
  TZDecompressionStream(TStream &Source, qint64 ALength);
  // WindowBits variant without a limit; the tag keeps it apart from ALength.
  struct TWindowBits { int Value; };
  TZDecompressionStream(TStream &Source, TWindowBits WindowBits);
  // The full form: at most ALength compressed bytes are read from Source (0 or
  // less: the whole size of Source). Raises EZDecompressionError.
  TZDecompressionStream(TStream &Source, qint64 ALength, int WindowBits);
  ~TZDecompressionStream() override;

  // Inflates up to Count bytes; returns the count produced (less when the
  // deflate data or the allowed input ended). Corrupt data raises
  // EZDecompressionError ("data error"); a failed source read raises EReadError.
  qint64 Read(void *Buffer, qint64 Count) override;
  qint64 Write(const void *Buffer, qint64 Count) override;  // raises
  // 0 from the beginning restarts; forward seeks read and discard; 0 from the
  // end reads to the end. Returns the count produced so far.
  qint64 Seek(qint64 Offset, TSeekOrigin Origin) override;

  // True once inflate saw the end of the deflate data (a shorter result
  // without it means the input was cut short).
  bool StreamEnded() const { return FStreamEnded; }
  quint64 TotalIn() const;
  quint64 TotalOut() const;

 private:
  void Init(qint64 ALength, int WindowBits);
  void Reset();
  qint64 SLength = 0;      // compressed bytes still allowed
  qint64 FInitialLength = 0;
  int FWindowBits = 15;
  bool FInitialised = false;
  bool FStreamEnded = false;
};
