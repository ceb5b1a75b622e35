// Packs files into gzip files with the suite's gzip thread, one after the
// other, as BvWatchdog and Pocketsafe do.
//
//   bench_gzip OUTDIR < list      (one source path per line)
//
// Source N goes to OUTDIR/N.gz. Prints "files F in I out O" (bytes) at the
// end; exits 1 on the first failure.
#include "copy/GZipThread.h"
#include "files/CopyResults.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_gzip OUTDIR < list\n");
    return 2;
  }
  const QString outDir = QString::fromLocal8Bit(argv[1]);
  qint64 in = 0, out = 0;
  int n = 0;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    const QString src = QString::fromLocal8Bit(line.c_str());
    const QString dest = outDir + QStringLiteral("/%1.gz").arg(n++);
    TGZipThread t(src, dest, nullptr, 512 * 1024);  // the buffer the watchdog gives its copies
    t.SetOverwrite(true);
    t.Start();
    WaitForWorker(t, 1, false);
    if (t.ErrorCode() != 0) {
      std::fprintf(stderr, "%s: %s (%x) %s\n", line.c_str(), qPrintable(CopyResultCodeText(t.ErrorCode())),
                   t.ErrorCode(), qPrintable(t.SysErrorMsg()));
      return 1;
    }
    in += t.UncompressedTotal();
    out += QFileInfo(dest).size();
  }
  std::printf("files %d in %lld out %lld\n", n, static_cast<long long>(in), static_cast<long long>(out));
  return 0;
}
