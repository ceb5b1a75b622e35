// Drives the copy thread for bench/copy.sh.
//
//   bench_copy file SOURCE DEST [verify]   one file; "verify" reads the copy
//                                          back from the disk, as a verifying
//                                          backup does
//   bench_copy tree SOURCEDIR DESTDIR      every file of a flat folder as the
//                                          watchdog's backup thread copies
//                                          them: one copy thread per file run
//                                          on the calling thread, the flush
//                                          left to the caller, batches flushed
//                                          at once and then renamed in order
//
// Prints "seconds N" (wall time of the copies alone) and, for a tree,
// "files N". Exits non-zero when a copy fails.
#include "copy/CopyBatch.h"
#include "copy/CopyThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int kBufSize = 512 * 1024;  // what the suite passes

// A copy that is read back from the disk when it is complete.
class TVerifiedCopy : public TCopyThread {
 public:
  using TCopyThread::TCopyThread;
  ~TVerifiedCopy() override { StopWorker(); }

 protected:
  void Execute() override {
    FVerify = true;
    SetNoWriteCache(true);
    int r = CopyByStreams();
    if (r == 0) r = VerifyCopy();
    Finish(r);
  }
};

bool RunOne(TCopyThread &t, const QString &source) {
  t.SetOverwrite(true);
  t.Start();
  WaitForWorker(t, 1, false);
  if (t.ErrorCode() != 0) {
    std::fprintf(stderr, "copy of %s failed: 0x%x %s\n", qPrintable(source), t.ErrorCode(),
                 qPrintable(t.SysErrorMsg()));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s file SOURCE DEST [verify] | tree SOURCEDIR DESTDIR\n", argv[0]);
    return 2;
  }
  const QString mode = QString::fromLocal8Bit(argv[1]);
  const QString source = QString::fromLocal8Bit(argv[2]);
  const QString dest = QString::fromLocal8Bit(argv[3]);
  QElapsedTimer timer;
  if (mode == QLatin1String("file")) {
    const bool verify = argc > 4 && std::strcmp(argv[4], "verify") == 0;
    timer.start();
    bool ok;
    if (verify) {
      TVerifiedCopy t(source, dest, kBufSize);
      ok = RunOne(t, source);
    } else {
      TCopyThread t(source, dest, kBufSize);
      ok = RunOne(t, source);
    }
    if (!ok) return 1;
  } else if (mode == QLatin1String("tree")) {
    const QStringList names = QDir(source).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QDir().mkpath(dest);
    timer.start();
    TCopyBatch batch;
    const auto finishBatch = [&batch] {
      batch.Flush();
      for (int i = 0; i < batch.Count(); ++i) {
        TCopyThread &t = batch.Copy(i);
        if (t.CompleteCopy() != 0) {
          std::fprintf(stderr, "copy failed: 0x%x %s\n", t.ErrorCode(), qPrintable(t.SysErrorMsg()));
          return false;
        }
      }
      batch.Clear();
      return true;
    };
    for (const QString &name : names) {
      auto t = std::make_unique<TCopyThread>(source + QLatin1Char('/') + name, dest + QLatin1Char('/') + name,
                                             kBufSize);
      t->SetOverwrite(true);
      t->SetDeferCommit(true);
      t->RunHere();
      if (!t->CommitPending()) {
        std::fprintf(stderr, "copy of %s failed: 0x%x %s\n", qPrintable(name), t->ErrorCode(),
                     qPrintable(t->SysErrorMsg()));
        return 1;
      }
      batch.Add(std::move(t));
      if (batch.Full() && !finishBatch()) return 1;
    }
    if (!finishBatch()) return 1;
    std::printf("files %lld\n", static_cast<long long>(names.size()));
  } else {
    std::fprintf(stderr, "unknown mode %s\n", argv[1]);
    return 2;
  }
  std::printf("seconds %.6f\n", timer.nsecsElapsed() / 1e9);
  return 0;
}
