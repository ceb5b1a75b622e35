// The property sets kept in a file's extended attribute are outside data: any
// bytes either decode or are refused, and what decodes encodes back to the
// same bytes (nothing lost, nothing made up).
#include "FuzzSupport.h"

#include "files/FileSummary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const QByteArray bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
  TFileSummary summary;
  if (!DecodeFileSummary(bytes, summary)) {
    if (!summary.isEmpty()) bvfuzz::Fail("a refused attribute left sets behind");
    return 0;
  }
  if (EncodeFileSummary(summary) != bytes) bvfuzz::Fail("a decoded attribute encodes to other bytes");
  return 0;
}
