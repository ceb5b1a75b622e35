/*
 * Wraps zlib's deflate and inflate as streams that work on another stream through one 64 KiB
 * buffer. Writing collects deflate output in the buffer and passes it on whenever it is full, and
 * Finish drains what zlib still holds; reading refills the buffer with compressed bytes and
 * inflates straight into the caller's memory. Both directions remember where they left the
 * underlying stream and go back there before the next transfer. That stream is not owned and must
 * outlive the object, because a compression stream may still write to it in its destructor.
 */
#include "archive/ZLibEx.h"

#include "GnuGetText.h"
#include "ErrorCodes.h"

#include <zlib.h>

#include <cstring>
#include <limits>

namespace {
const char *kInvalidOp = "Invalid ZStream operation!";

// zlib takes counts as unsigned int: feed larger blocks in pieces.
constexpr qint64 kMaxChunk = std::numeric_limits<uInt>::max() / 2;

[[noreturn]] void raiseCompression(int Code) { throw EZCompressionError(QString::fromLatin1(zError(Code)), Code); }
[[noreturn]] void raiseDecompression(int Code) { throw EZDecompressionError(QString::fromLatin1(zError(Code)), Code); }
}  // namespace

int ZLevel(TZCompressionLevel Level) {
  switch (Level) {
    case zcNone: return 0;
    case zcFastest: return 1;
    case zcMax: return 9;
    case zcDefault:
    default: return Z_DEFAULT_COMPRESSION;
  }
}

// ---- TCustomZStream ----

TCustomZStream::TCustomZStream(TStream &Stream)
    : FStream(&Stream), FZStream(new z_stream_s), FBuffer(BufferSize, Qt::Uninitialized) {
  // Null zalloc, zfree and opaque make zlib use its own allocator, and the init calls read these
  // fields.
  std::memset(FZStream.get(), 0, sizeof(z_stream_s));
  FStreamStartPos = FStream->Position();
  FStreamPos = FStreamStartPos;
}

TCustomZStream::~TCustomZStream() = default;

void TCustomZStream::Progress() {
  if (FOnProgress) FOnProgress(*this);
}

// Lets other code move the shared stream between two calls here without the compressed data being
// read or written at the wrong place.
void TCustomZStream::RestorePosition() {
  // A stream without positions (a pipe) reports -1 both times and stays where it is.
  if (FStreamPos >= 0 && FStream->Position() != FStreamPos) FStream->SetPosition(FStreamPos);
}

// ---- TZCompressionStream ----

TZCompressionStream::TZCompressionStream(TStream &Dest) : TCustomZStream(Dest) { Init(ZLevel(zcDefault), 15); }

TZCompressionStream::TZCompressionStream(TStream &Dest, TZCompressionLevel CompressionLevel, int WindowBits)
    : TCustomZStream(Dest) {
  Init(ZLevel(CompressionLevel), WindowBits);
}

TZCompressionStream::TZCompressionStream(TCompressionLevel CompressionLevel, TStream &Dest) : TCustomZStream(Dest) {
  // The cast relies on both enums listing their levels in the same order: clMax is 3, as zcMax is,
  // and gives level 9.
  Init(ZLevel(static_cast<TZCompressionLevel>(CompressionLevel)), 15);
}

void TZCompressionStream::Init(int Level, int WindowBits) {
  const int r = deflateInit2(FZStream.get(), Level, Z_DEFLATED, WindowBits, 8, Z_DEFAULT_STRATEGY);
  if (r != Z_OK) raiseCompression(r);
  // Set after zlib has accepted the parameters, so the destructor ends a deflate state that really
  // exists.
  FInitialised = true;
  FZStream->next_out = reinterpret_cast<Bytef *>(FBuffer.data());
  FZStream->avail_out = BufferSize;
}

TZCompressionStream::~TZCompressionStream() {
  if (!FInitialised) return;
  if (!FFinished) {
    try {
      Finish();
    } catch (...) {
      // Nobody is left to tell; callers that need to know call Finish themselves.
    }
  }
  deflateEnd(FZStream.get());
}

qint64 TZCompressionStream::Read(void *, qint64) { throw EZCompressionError(QString::fromLatin1(kInvalidOp)); }

// Hands Count bytes of the buffer to the destination and then offers zlib the whole buffer again.
// The position is recorded after the write, so RestorePosition returns to the end of the output so
// far.
void TZCompressionStream::FlushBuffer(qint64 Count) {
  if (Count > 0) WriteDest(FBuffer.constData(), Count);
  FZStream->next_out = reinterpret_cast<Bytef *>(FBuffer.data());
  FZStream->avail_out = BufferSize;
  FStreamPos = FStream->Position();
  Progress();
}

qint64 TZCompressionStream::Write(const void *Buffer, qint64 Count) {
  if (FFinished) throw EZCompressionError(QString::fromLatin1(kInvalidOp));
  if (Count <= 0) return 0;
  RestorePosition();
  const Bytef *p = static_cast<const Bytef *>(Buffer);
  qint64 left = Count;
  while (left > 0) {
    const qint64 piece = qMin(left, kMaxChunk);
    FZStream->next_in = const_cast<Bytef *>(p);
    FZStream->avail_in = static_cast<uInt>(piece);
    // Ends when zlib has taken the input, not when the output is complete: compressed bytes may
    // stay in zlib or in FBuffer until a later Write or Finish. A full buffer is flushed right
    // after the call that filled it, so the next deflate has room to go on.
    while (FZStream->avail_in > 0) {
      const int r = deflate(FZStream.get(), Z_NO_FLUSH);
      if (r < 0 && r != Z_BUF_ERROR) raiseCompression(r);
      if (FZStream->avail_out == 0) FlushBuffer(BufferSize);
    }
    p += piece;
    left -= piece;
  }
  // The input memory belongs to the caller and may be gone after the return.
  FZStream->next_in = nullptr;
  return Count;
}

void TZCompressionStream::WriteDest(const void *Buffer, qint64 Count) {
  if (auto *hs = dynamic_cast<THandleStream *>(FStream)) {
    // Straight to the descriptor: the system's code of a failure must survive.
    const qint64 n = hs->THandleStream::Write(Buffer, Count);
    // A short write without a system error is reported as a full disk, so the exception carries a
    // usable code in either case.
    if (n != Count) {
      const int code = hs->LastError() ? hs->LastError() : ERROR_DISK_FULL_CODE;
      throw EWriteFileStreamError(code, SystemErrorMessage(code));
    }
    return;
  }
  FStream->WriteBuffer(Buffer, Count);
}

void TZCompressionStream::Finish() {
  if (FFinished) return;
  FFinished = true;  // a failed finish is not tried again: the output is lost either way
  FZStream->next_in = nullptr;
  FZStream->avail_in = 0;
  RestorePosition();
  int r;
  // One call may not be enough, because zlib stops when the buffer is full. With 70000 bytes
  // pending, one pass flushes 65536 and the remaining 4464 are written after the loop. If the data
  // ends exactly at the buffer's end, the flush inside the loop has already reset avail_out and
  // the rest is 0.
  do {
    r = deflate(FZStream.get(), Z_FINISH);
    if (r < 0 && r != Z_BUF_ERROR) raiseCompression(r);
    if (FZStream->avail_out == 0) FlushBuffer(BufferSize);
  } while (r != Z_STREAM_END);
  const qint64 rest = BufferSize - FZStream->avail_out;
  if (rest > 0) FlushBuffer(rest);
}

// Answers a position query without moving anything; Size() is built on it.
qint64 TZCompressionStream::Seek(qint64 Offset, TSeekOrigin Origin) {
  if (Offset == 0 && Origin == soCurrent) return static_cast<qint64>(FZStream->total_in);
  throw EZCompressionError(QString::fromLatin1(kInvalidOp));
}

float TZCompressionStream::CompressionRate() const {
  if (FZStream->total_in == 0) return 0;
  // 1000 bytes in and 250 out give 75; the result is negative when the output is larger than the
  // input. Output still waiting in FBuffer is counted too.
  return (1.0f - static_cast<float>(FZStream->total_out) / static_cast<float>(FZStream->total_in)) * 100.0f;
}

quint64 TZCompressionStream::TotalIn() const { return FZStream->total_in; }
quint64 TZCompressionStream::TotalOut() const { return FZStream->total_out; }

// ---- TZDecompressionStream ----

TZDecompressionStream::TZDecompressionStream(TStream &Source) : TCustomZStream(Source) { Init(0, 15); }

TZDecompressionStream::TZDecompressionStream(TStream &Source, qint64 ALength) : TCustomZStream(Source) {
  Init(ALength, 15);
}

TZDecompressionStream::TZDecompressionStream(TStream &Source, TWindowBits WindowBits) : TCustomZStream(Source) {
  Init(0, WindowBits.Value);
}

TZDecompressionStream::TZDecompressionStream(TStream &Source, qint64 ALength, int WindowBits)
    : TCustomZStream(Source) {
  Init(ALength, WindowBits);
}

void TZDecompressionStream::Init(qint64 ALength, int WindowBits) {
  if (ALength > 0) {
    SLength = ALength;
  } else {
    // The whole size of the source, as the archive code expects; a source
    // without a size (a pipe) is read until it runs dry.
    const qint64 size = FStream->Size();
    SLength = size >= 0 ? size : std::numeric_limits<qint64>::max();
  }
  // Kept because SLength counts down while reading and Reset must restore the full allowance.
  FInitialLength = SLength;
  FWindowBits = WindowBits;
  const int r = inflateInit2(FZStream.get(), WindowBits);
  if (r != Z_OK) raiseDecompression(r);
  FInitialised = true;
}

TZDecompressionStream::~TZDecompressionStream() {
  if (FInitialised) inflateEnd(FZStream.get());
}

// Fills the caller's buffer in pieces that zlib can count, refilling FBuffer whenever its input is
// used up. A short count means that the deflate data ended or the input ran out, and StreamEnded
// tells which. When Count is met exactly, the end mark may still be unread, so StreamEnded may
// turn true on a further Read that produces 0 bytes.
qint64 TZDecompressionStream::Read(void *Buffer, qint64 Count) {
  if (Count <= 0 || FStreamEnded) return 0;
  RestorePosition();
  Bytef *out = static_cast<Bytef *>(Buffer);
  qint64 produced = 0;
  while (produced < Count && !FStreamEnded) {
    const qint64 piece = qMin(Count - produced, kMaxChunk);
    FZStream->next_out = out + produced;
    FZStream->avail_out = static_cast<uInt>(piece);
    bool dry = false;
    while (FZStream->avail_out > 0 && !FStreamEnded) {
      if (FZStream->avail_in == 0) {
        // Capped by the remaining allowance, so a limited stream does not take in bytes beyond its
        // own entry.
        const qint64 want = qMin<qint64>(BufferSize, SLength);
        qint64 got = 0;
        if (want > 0) {
          got = FStream->Read(FBuffer.data(), want);
          if (got < 0) throw EReadError(BvTrRes("Stream read error"), FStream->LastError());
        }
        if (got == 0) {
          dry = true;
          break;
        }
        SLength -= got;
        FZStream->next_in = reinterpret_cast<Bytef *>(FBuffer.data());
        FZStream->avail_in = static_cast<uInt>(got);
        FStreamPos = FStream->Position();
        Progress();
      }
      const int r = inflate(FZStream.get(), Z_NO_FLUSH);
      // A dictionary is never set here; waiting for one would spin for ever.
      if (r == Z_NEED_DICT) raiseDecompression(Z_NEED_DICT);
      // Z_BUF_ERROR means that this call could make no progress; the loop then supplies input or
      // stops.
      if (r < 0 && r != Z_BUF_ERROR) raiseDecompression(r);
      if (r == Z_STREAM_END) {
        FStreamEnded = true;
        if (FZStream->avail_in > 0) {
          // Leave the source right after the deflate data.
          const qint64 back = FZStream->avail_in;
          FStream->Seek(-back, soCurrent);
          // Bytes handed back count as unread again: if 300 of the buffered bytes follow the
          // deflate data, the source moves back 300 and the allowance grows by 300.
          SLength += back;
          FZStream->avail_in = 0;
          FStreamPos = FStream->Position();
        }
      }
    }
    // Counts what the piece really received, also when it was left early at the end or for lack of
    // input.
    produced += piece - FZStream->avail_out;
    if (dry) break;
  }
  FZStream->next_out = nullptr;
  FZStream->avail_out = 0;
  return produced;
}

qint64 TZDecompressionStream::Write(const void *, qint64) {
  throw EZDecompressionError(QString::fromLatin1(kInvalidOp));
}

// Starts again from the first compressed byte, keeping zlib's allocated state and window bits.
// Input still buffered is dropped, as it will be read again from the source.
void TZDecompressionStream::Reset() {
  const int r = inflateReset(FZStream.get());
  if (r != Z_OK) raiseDecompression(r);
  FZStream->avail_in = 0;
  FZStream->next_in = nullptr;
  FStream->SetPosition(FStreamStartPos);
  FStreamPos = FStreamStartPos;
  SLength = FInitialLength;
  FStreamEnded = false;
}

qint64 TZDecompressionStream::Seek(qint64 Offset, TSeekOrigin Origin) {
  const qint64 total = static_cast<qint64>(FZStream->total_out);
  qint64 skip = -1;
  if (Origin == soBeginning && Offset == 0) {
    Reset();
    return 0;
  }
  // Inflate cannot go backwards, so each accepted target becomes a number of bytes to discard.
  // With 1000 bytes produced, 1500 from the beginning skips 500, while 400 from the beginning
  // leaves skip at -1 and raises.
  if (Origin == soCurrent && Offset >= 0) skip = Offset;
  else if (Origin == soBeginning && Offset >= total) skip = Offset - total;
  else if (Origin == soEnd && Offset == 0) skip = std::numeric_limits<qint64>::max();
  if (skip < 0) throw EZDecompressionError(QString::fromLatin1(kInvalidOp));
  char buf[8192];
  while (skip > 0) {
    const qint64 n = Read(buf, qMin<qint64>(skip, sizeof buf));
    // The data may end before the target; the returned position is then smaller than the one asked
    // for.
    if (n <= 0) break;
    skip -= n;
  }
  return static_cast<qint64>(FZStream->total_out);
}

quint64 TZDecompressionStream::TotalIn() const { return FZStream->total_in; }
quint64 TZDecompressionStream::TotalOut() const { return FZStream->total_out; }
