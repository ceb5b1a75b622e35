// The readers of the copies' headers meet any bytes, at the start of the input
// and at an offset the first byte chooses: each gives one of its results and
// leaves the stream inside the data it was given, where its header says.
#include "FuzzSupport.h"

#include "archive/BackupHeaders.h"
#include "files/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const QByteArray bytes(reinterpret_cast<const char *>(Data), int(Size));
  const qint64 size = bytes.size();
  const qint64 starts[] = {0, size > 0 ? quint8(bytes[0]) % size : 0};
  for (const qint64 start : starts) {
    {
      TMemoryStream s(bytes);
      s.SetPosition(start);
      QString name;
      quint32 time = 0;
      int keyMode = 0;
      qint64 packed = 0, unpacked = 0;
      const int rc = ReadGzipHeader(s, name, time, keyMode, packed, unpacked);
      if (rc != 0 && rc != 4 && rc != 8) bvfuzz::Fail("the gzip reader gave an unknown result");
      if (rc == 0 && (s.Position() > size || packed < 0 || unpacked < 0))
        bvfuzz::Fail("the gzip reader left the stream outside the data or gave a negative size");
    }
    {
      TMemoryStream s(bytes);
      s.SetPosition(start);
      quint8 keyMode = 0;
      TCryptFileHeader h;
      if (!ReadCryptHeader(s, keyMode, h)) bvfuzz::Fail("the crypt reader failed on a stream that cannot fail");
      if (keyMode > 3) bvfuzz::Fail("a key mode that does not exist");
      const qint64 pos = s.Position();
      if (h.Magic == 0 ? pos != start : (pos < start + 4 || pos > qMin(start + 10, size)))
        bvfuzz::Fail("the crypt reader left the stream outside its header");
    }
    {
      TMemoryStream s(bytes);
      s.SetPosition(start);
      TZipFileInfo info;
      if (ReadZipLocalHeader(s, info)) {
        const qint64 pos = s.Position();
        if (pos < start + 30 || pos > size) bvfuzz::Fail("the zip reader left the stream outside the data");
        if (info.CSize < 0 || info.USize < 0) bvfuzz::Fail("a negative size");
      } else if (info.KeyMode != 0 || !info.Filename.isEmpty()) {
        bvfuzz::Fail("a failed zip read left values behind");
      }
    }
  }
  // The code page table: one byte for one byte, ASCII letters unchanged.
  const QByteArray conv = ConvertFromOem(bytes);
  if (conv.size() != bytes.size()) bvfuzz::Fail("the code page conversion changed the length");
  for (int i = 0; i < bytes.size(); ++i) {
    const char c = bytes.at(i);
    if (((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && conv.at(i) != c)
      bvfuzz::Fail("the code page conversion changed a letter");
  }
  return 0;
}
