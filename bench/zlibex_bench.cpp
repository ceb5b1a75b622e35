// Deflates or inflates one file through the suite's compression streams, as
// the copy and zip threads do: raw deflate at the default level into a file
// stream, read in 512 KiB blocks.
//
//   bench_zlibex c SOURCE DEST     (DEST: raw deflate)
//   bench_zlibex d SOURCE DEST     (SOURCE: raw deflate)
//
// Prints "in I out O" (bytes); exits 1 on a failure.
#include "archive/ZLibEx.h"
#include "files/ExtFileStream.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 4 || (std::strcmp(argv[1], "c") != 0 && std::strcmp(argv[1], "d") != 0)) {
    std::fprintf(stderr, "usage: bench_zlibex c|d SOURCE DEST\n");
    return 2;
  }
  const bool compress = argv[1][0] == 'c';
  try {
    TExtFileStream src(QString::fromLocal8Bit(argv[2]), fmOpenRead | fmShareDenyNone);
    TExtFileStream dst(QString::fromLocal8Bit(argv[3]), fmCreate);
    std::vector<char> buf(512 * 1024);
    qint64 in = 0, out = 0;
    if (compress) {
      TZCompressionStream z(dst, zcDefault, -15);
      for (qint64 n; (n = src.THandleStream::Read(buf.data(), qint64(buf.size()))) > 0;) {
        z.WriteBuffer(buf.data(), n);
        in += n;
      }
      z.Finish();
      out = dst.Size();
    } else {
      TZDecompressionStream z(src, 0, -15);
      for (qint64 n; (n = z.Read(buf.data(), qint64(buf.size()))) > 0;) {
        dst.WriteBuffer(buf.data(), n);
        out += n;
      }
      in = src.Size();
    }
    std::printf("in %lld out %lld\n", static_cast<long long>(in), static_cast<long long>(out));
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
