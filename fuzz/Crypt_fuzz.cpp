// Stored passwords come from settings and task files that anyone may edit:
// decoding any text gives a text or nothing, never a fault, and what the
// encoder writes decodes back to the same text.
#include "FuzzSupport.h"

#include "crypto/Crypt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  bvfuzz::TInput in(Data, Size);
  const quint8 mode = in.Byte();
  const bool hex = mode & 1;
  const QByteArray key = (mode & 2) ? DecodeKeyString(CryptKeyString) : QByteArray();
  const QByteArray text = in.Rest();

  (void)DecodeKeyString(text);
  (void)DecodeString(key, QString::fromLatin1(text), hex);
  (void)DecodeString(key, QString::fromUtf8(text), hex);
  bool ok = false;
  (void)DecryptFromText(key, text, hex, &ok);
  (void)DecodeBase85Group(text.left(5), &ok);
  (void)DecodePassword(QString::fromUtf8(text));

  // A short text survives its own encoding.
  const QString plain = QString::fromUtf8(text).left(15);
  if (!plain.isEmpty() && !plain.at(plain.size() - 1).isHighSurrogate()) {
    const QString enc = EncodeString(key, plain, CryptPasswordLength, hex);
    if (DecodeString(key, enc, hex) != plain) bvfuzz::Fail("an encoded text does not decode back");
  }
  return 0;
}
