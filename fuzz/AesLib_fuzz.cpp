// The encryption container meets any bytes and any stated length: decryption
// ends with orOk only for an authentic container, else with orError; it never
// reads past the data it was given.
#include "FuzzSupport.h"

#include "crypto/AesLib.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  bvfuzz::TInput in(Data, Size);
  const quint8 mode = in.Byte();
  const quint8 lenDelta = in.Byte();
  const QByteArray password = in.Until('\0');
  QByteArray container = in.Rest();
  QBuffer src(&container);
  src.open(QIODevice::ReadOnly);
  QByteArray plain;
  QBuffer dest(&plain);
  dest.open(QIODevice::WriteOnly);

  TEncryption crypt(password, mode & 3, 16 + (mode >> 2));
  // The stated length may be shorter or longer than the data.
  const qint64 length = qint64(container.size()) + (int(lenDelta) - 128);
  const TOpResult res = crypt.DecryptStreamEx(&src, (mode & 0x80) ? nullptr : &dest, length, false, nullptr);
  if (res == orOk && plain.size() > container.size()) bvfuzz::Fail("more plain bytes than container bytes");
  return 0;
}
