// The zip verification reads back what lies on the disk: a local header and
// an entry's data, which may be anything by then. It must end with one of its
// result codes, and it may pass only data that really has the recorded CRC
// and size.
//
// Input: one byte of options (bit 0 deflated, bit 1 AES with the password
// "fuzz", bits 2-3 the key mode), the expected CRC (4 bytes, little-endian),
// the unpacked size (4 bytes), then the bytes of the archive from the local
// header on; the packed size is what follows the header.
#include "FuzzSupport.h"

#include "archive/ZipReader.h"
#include "copy/ZipThreads.h"
#include "crypto/AesLib.h"
#include "files/CopyResults.h"
#include "files/Streams.h"

#include <memory>

namespace {
quint32 Le32(bvfuzz::TInput &in) {
  quint32 v = 0;
  for (int i = 0; i < 4; ++i) v |= quint32(in.Byte()) << (8 * i);
  return v;
}

bool Known(int code) {
  switch (code & ~ctZip) {
    case 0:
    case CopyError(crReadFile):
    case CopyError(crVerify):
    case CopyError(crZipSignature):
      return true;
    default:
      return false;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  bvfuzz::TInput in(Data, Size);
  const quint8 options = in.Byte();
  const quint32 crc = Le32(in);
  const qint64 usize = Le32(in) & 0xFFFFF;  // an inflated entry stays small
  const QByteArray archive = in.Rest();
  TMemoryStream stream(archive);
  QString msg;
  const int skip = SkipZipLocalHeader(stream, 0, msg);
  if (skip != 0) {
    if (!Known(skip)) bvfuzz::Fail("an unknown result for a local header");
    return 0;
  }
  const qint64 dataAt = stream.Position();
  const qint64 length = archive.size() - dataAt;
  std::unique_ptr<TEncryption> aes;
  if (options & 2) aes = std::make_unique<TEncryption>(QByteArray("fuzz"), ((options >> 2) & 3) % 3 + 1, 4096);
  const bool deflated = options & 1;
  TZipVerifyThread t(aes.get(), crc, &stream, length, usize, deflated, false, 4096, tpNormal, nullptr);
  t.Start();
  WaitForWorker(t, 1, true);
  if (!t.Done()) bvfuzz::Fail("the verify worker did not end");
  if (!Known(t.ErrorCode())) bvfuzz::Fail("an unknown result of the verification");
  if (t.ErrorCode() == 0 && !aes) {
    // Passed: the data must be what the directory says it is.
    if (t.UncompressedTotal() != usize || t.Crc() != crc) bvfuzz::Fail("damaged data passed the verification");
    if (!deflated && ZipCrc32(archive.constData() + dataAt, length) != crc)
      bvfuzz::Fail("stored data with another CRC passed the verification");
  }
  return 0;
}
