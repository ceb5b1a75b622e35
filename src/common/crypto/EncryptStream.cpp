/*
 * Passes plain bytes through a TEncryption object into a destination stream. The constructor emits
 * the header and sizes the work buffer, WriteBuffer encrypts piece by piece through that buffer,
 * and Finish appends the trailer and bars further writes. Nothing here calls Finish on its own, so
 * the owner must do so after the last write or the container lacks its trailer.
 */
#include "crypto/EncryptStream.h"

#include "crypto/AesLib.h"
#include "ErrorCodes.h"

#include <QBuffer>

#include <algorithm>
#include <cstring>

namespace {
constexpr qint64 kBlock = 64 * 1024;

// The container's header and trailer come as device writes; collect them.
template <class Op>
QByteArray Collect(Op op) {
  QBuffer b;
  b.open(QIODevice::WriteOnly);
  // An empty result stands for failure; both callers throw on it.
  if (!op(&b)) return {};
  return b.data();
}
}  // namespace

TEncryptStream::TEncryptStream(TEncryption &Encryption, TStream &Dest) : FEncryption(Encryption), FDest(Dest) {
  const QByteArray header = Collect([&](QIODevice *d) { return FEncryption.WriteHeader(d); });
  if (header.isEmpty()) throw EWriteError(FormatSysError(ERROR_GEN_FAILURE_CODE), ERROR_GEN_FAILURE_CODE);
  FDest.WriteBuffer(header.constData(), header.size());
  FBuffer.resize(kBlock);
}

qint64 TEncryptStream::Write(const void *Buffer, qint64 Count) {
  WriteBuffer(Buffer, Count);
  return Count;
}

void TEncryptStream::WriteBuffer(const void *Buffer, qint64 Count) {
  if (FFinished) throw EStreamError(QStringLiteral("Write after the end of an encryption container"));
  const char *p = static_cast<const char *>(Buffer);
  while (Count > 0) {
    // 150000 bytes go out as 65536, 65536 and 18928.
    const qint64 n = std::min(Count, kBlock);
    // EncryptBlock changes its buffer in place, so the caller's const data is copied first.
    std::memcpy(FBuffer.data(), p, size_t(n));
    FEncryption.EncryptBlock(FBuffer.data(), quint32(n));
    FDest.WriteBuffer(FBuffer.constData(), n);
    FTotal += n;
    p += n;
    Count -= n;
  }
}

qint64 TEncryptStream::Read(void *, qint64) {
  SetLastError(ERROR_INVALID_HANDLE_CODE);
  return -1;
}

qint64 TEncryptStream::Seek(qint64 Offset, TSeekOrigin Origin) {
  if (Offset == 0 && Origin == soCurrent) return FTotal;
  SetLastError(ERROR_INVALID_PARAMETER_CODE);
  return -1;
}

void TEncryptStream::Finish() {
  if (FFinished) return;
  // Set before the trailer is written: after a Finish that threw, a second call does nothing.
  FFinished = true;
  const QByteArray trailer = Collect([&](QIODevice *d) { return FEncryption.WriteTrailer(d); });
  if (trailer.isEmpty()) throw EWriteError(FormatSysError(ERROR_GEN_FAILURE_CODE), ERROR_GEN_FAILURE_CODE);
  FDest.WriteBuffer(trailer.constData(), trailer.size());
}
