// The inflate stream meets any bytes: it produces data, stops at the end of
// the deflate data or of the bytes it may read, or raises EZDecompressionError;
// it never reads past its limit, leaves the source right after the data,
// and what it produced deflates and inflates
// back to itself.
//
// Input: one byte of settings (bit 0: zlib format instead of raw deflate,
// bits 1-7: read size), two bytes of limit (0: none), then the source bytes.
#include "FuzzSupport.h"

#include "archive/ZLibEx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  bvfuzz::TInput in(Data, Size);
  const quint8 settings = in.Byte();
  const int windowBits = (settings & 1) ? 15 : -15;
  const qint64 readSize = 1 + (settings >> 1) * 37;
  const qint64 limit = qint64(in.Byte()) << 8 | in.Byte();
  const QByteArray source = in.Rest();

  TMemoryStream src(source);
  QByteArray produced;
  try {
    TZDecompressionStream z(src, limit, windowBits);
    QByteArray buf(int(readSize), '\0');
    for (;;) {
      const qint64 n = z.Read(buf.data(), readSize);
      if (n < 0 || n > readSize) bvfuzz::Fail("a read produced an impossible count");
      if (n == 0) break;
      produced += buf.left(int(n));
      if (produced.size() > (8 << 20)) break;  // a bomb: enough seen
    }
    const qint64 allowed = limit > 0 ? limit : qint64(source.size());
    if (src.Position() > allowed) bvfuzz::Fail("the stream read past its limit");
    // At the end of the deflate data the source stands right after it.
    if (z.StreamEnded() && src.Position() != qint64(z.TotalIn())) bvfuzz::Fail("the source is not left after the data");
  } catch (const EZDecompressionError &) {
    return 0;
  }

  TMemoryStream packed;
  {
    TZCompressionStream c(packed, zcFastest, windowBits);
    c.WriteBuffer(produced.constData(), produced.size());
    c.Finish();
  }
  packed.SetPosition(0);
  TZDecompressionStream back(packed, 0, windowBits);
  QByteArray again(produced.size() + 1, '\0');
  qint64 got = 0;
  while (got < again.size()) {
    const qint64 n = back.Read(again.data() + got, again.size() - got);
    if (n <= 0) break;
    got += n;
  }
  if (got != produced.size() || again.left(int(got)) != produced) bvfuzz::Fail("deflated data did not inflate back");
  return 0;
}
