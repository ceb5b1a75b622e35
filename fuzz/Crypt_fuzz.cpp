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
  // A text that decodes to nothing is never sound, unless it is empty: a
  // caller must be able to tell a lost password from none.
  for (const QString &s : {QString::fromLatin1(text), QString::fromUtf8(text)}) {
    bool sound = false;
    const QString got = DecodeString(key, s, hex, &sound);
    if (got.isEmpty() && sound != s.isEmpty()) bvfuzz::Fail("an empty result is not told apart from damage");
  }
  bool ok = false;
  (void)DecryptFromText(key, text, hex, &ok);
  (void)DecodeBase85Group(text.left(5), &ok);
  (void)DecodePassword(QString::fromUtf8(text));

  // A short text survives its own encoding.
  const QString plain = QString::fromUtf8(text).left(15);
  if (!plain.isEmpty() && !plain.at(plain.size() - 1).isHighSurrogate()) {
    const QString enc = EncodeString(key, plain, CryptPasswordLength, hex);
    bool sound = false;
    if (DecodeString(key, enc, hex, &sound) != plain || !sound) bvfuzz::Fail("an encoded text does not decode back");
    // A text cut short never passes for sound (encoded without fill, so that
    // the cut takes bytes of the text itself). Without a key, a base-85 group
    // cut short reads as other bytes that nothing can tell from sound ones;
    // with one, the container's authentication refuses them.
    const QString whole = EncodeString(key, plain, int(plain.size()), hex);
    const QString cut = whole.left(whole.size() - (hex ? 2 : 1));
    if (!cut.isEmpty() && (hex || !key.isEmpty())) {
      (void)DecodeString(key, cut, hex, &sound);
      if (sound) bvfuzz::Fail("a text cut short decodes as sound");
    }
  }
  return 0;
}
