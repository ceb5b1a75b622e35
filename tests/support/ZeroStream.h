#pragma once
// A stream of zeros of any length, without memory behind it: large entries
// for the archive writers' tests that deflate fast and take no disk space.
#include "files/Streams.h"

#include <algorithm>
#include <cstring>

namespace bvtest {

class TZeroStream : public TStream {
 public:
  explicit TZeroStream(qint64 size) : FSize(size) {}
  qint64 Read(void *Buffer, qint64 Count) override {
    const qint64 n = std::max<qint64>(0, std::min(Count, FSize - FPos));
    std::memset(Buffer, 0, size_t(n));
    FPos += n;
    return n;
  }
  qint64 Write(const void *, qint64) override { return -1; }
  qint64 Seek(qint64 Offset, TSeekOrigin Origin) override {
    FPos = Origin == soBeginning ? Offset : Origin == soCurrent ? FPos + Offset : FSize + Offset;
    return FPos;
  }
  qint64 Size() override { return FSize; }

 private:
  qint64 FSize;
  qint64 FPos = 0;
};

}  // namespace bvtest
