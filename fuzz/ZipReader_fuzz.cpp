// The zip reader meets any bytes: it reads the directory, the local headers
// and the data of each entry, or raises EZipReadError; nothing else.
#include "FuzzSupport.h"

#include "archive/ZipReader.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  QByteArray bytes(reinterpret_cast<const char *>(Data), int(Size));
  QBuffer device(&bytes);
  device.open(QIODevice::ReadOnly);
  TZipReader zip;
  try {
    zip.Open(&device);
  } catch (const EZipReadError &) {
    return 0;
  }
  for (int i = 0; i < zip.Count() && i < 64; ++i) {
    const TZipEntry &e = zip.Entry(i);
    (void)e.ModificationTime();
    if (zip.IndexOf(e.Name, Qt::CaseInsensitive) < 0) bvfuzz::Fail("an entry is not found by its own name");
    try {
      (void)zip.ReadLocalHeader(i);
      const QByteArray data = zip.Read(i, 1 << 20);
      if (quint64(data.size()) != e.UncompressedSize) bvfuzz::Fail("an entry read has another size than recorded");
    } catch (const EZipReadError &) {
    }
  }
  return 0;
}
