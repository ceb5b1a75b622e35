// The text viewer meets any file: whatever the bytes and the code page, it
// decodes them or says it cannot, and a text in a Unicode encoding or
// Windows-1252 writes back into bytes that read as the same text.
#include "FuzzSupport.h"

#include "TextDecode.h"

namespace {
QString memoText(QString t) {
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size == 0) return 0;
  static const int kCodePages[] = {0, CpUtf8, CpUtf16LE, CpUtf16BE, CpWindows1252, 1251, 932, 50220, 65000, 4242};
  const int cp = kCodePages[Data[0] % (sizeof kCodePages / sizeof kCodePages[0])];
  const QByteArray bytes(reinterpret_cast<const char *>(Data + 1), int(Size - 1));
  const TDecodedText d = DecodeTextBytes(bytes, cp);
  if (!d.Ok) {
    if (cp <= 0) bvfuzz::Fail("the automatic choice failed to decode");
    return 0;
  }
  const int used = d.Encoding.CodePage;
  if (used != CpUtf8 && used != CpUtf16LE && used != CpUtf16BE && used != CpWindows1252) return 0;
  const QString memo = memoText(d.Text);
  QByteArray out;
  if (!EncodeTextBytes(memo, d.Encoding, out)) bvfuzz::Fail("a decoded text cannot be written back");
  const TDecodedText again = DecodeTextBytes(out, used);
  if (!again.Ok || memoText(again.Text) != memo) bvfuzz::Fail("a text written back reads differently");
  return 0;
}
