// The gzip header reader and the gzip reader meet any bytes: the header reader
// answers 0, 4 or 8 and leaves the stream inside the data it was given; the
// reader ends with a result code, never with success for a file whose data
// does not check out, and never reads on forever.
#include "FuzzSupport.h"

#include "archive/GZipHeader.h"
#include "archive/GZipUnpack.h"
#include "crypto/AesLib.h"
#include "files/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const QByteArray bytes(reinterpret_cast<const char *>(Data), int(Size));
  {
    TMemoryStream s(bytes);
    TGzipHeader h;
    const int rc = ReadGzipHeaderEx(s, h);
    if (rc != 0 && rc != 4 && rc != 8) bvfuzz::Fail("the header reader gave an unknown result");
    if (rc == 0) {
      if (h.DataStart > qint64(Size) || s.Position() != h.DataStart)
        bvfuzz::Fail("the header reader left the stream outside the data");
      if (h.PackedSize < 0 || h.Size < 0) bvfuzz::Fail("a negative size");
      if (h.KeyMode != -1 && (h.KeyMode < 1 || h.KeyMode > 3)) bvfuzz::Fail("a key mode that does not exist");
    }
  }
  {
    // Encrypted files get a password; the data is only checked, not kept.
    TMemoryStream s(bytes);
    TEncryption enc(QByteArray("pw"), 0, 0);
    TGzipHeader h;
    QString msg;
    const int rc = UnpackGzip(s, nullptr, &enc, h, msg);
    if (rc != 0 && msg.isEmpty()) bvfuzz::Fail("a failure without a text");
    if (rc == 0 && !msg.isEmpty()) bvfuzz::Fail("success with an error text");
  }
  return 0;
}
