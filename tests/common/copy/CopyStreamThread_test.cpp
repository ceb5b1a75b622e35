/*
 * Runs a copy of a given length from one stream to another on a worker thread and checks the
 * bytes, the progress calls, the error codes and the pause. The tests use memory streams, real
 * files, /dev/full and a stream that fails on demand. Each builds its streams before the thread
 * object, which works on them by pointer, so they are destroyed after it. Progress calls are
 * expected on the creator's thread, so that thread has to deliver posted events while it waits.
 */
#include "copy/CopyStreamThread.h"

#include "TestEnv.h"
#include "files/CopyResults.h"
#include "ErrorCodes.h"
#include "files/WriteFileStream.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The size of one chunk in most tests; expected progress counts and failure points are multiples
// of it.
constexpr int kBuf = 4096;

// A destination that takes FailAfter bytes and then fails the way it is told.
class TFailingStream : public TStream {
 public:
  enum TMode { Raise112, Raise5, ShortCount };
  TFailingStream(qint64 failAfter, TMode mode) : FFailAfter(failAfter), FMode(mode) {}
  qint64 Read(void *, qint64) override { return -1; }
  qint64 Write(const void *Buffer, qint64 Count) override {
    // A write is taken whole or not at all: one that would pass the limit adds nothing. FData
    // therefore holds just the chunks that succeeded, and its size can be compared exactly.
    if (FData.size() + Count <= FFailAfter) {
      FData.append(static_cast<const char *>(Buffer), static_cast<int>(Count));
      return Count;
    }
    switch (FMode) {
      case Raise112: throw EWriteFileStreamError(ERROR_DISK_FULL_CODE);
      case Raise5: throw EWriteFileStreamError(ERROR_ACCESS_DENIED_CODE);
      // Reports failure without an exception, by a count smaller than asked for.
      case ShortCount: return 0;
    }
    return -1;
  }
  qint64 Seek(qint64, TSeekOrigin) override { return FData.size(); }
  QByteArray FData;

 private:
  qint64 FFailAfter;
  TMode FMode;
};

int run(TCopyStreamThread &t) {
  t.Start();
  WaitForWorker(t, 1);
  return t.ErrorCode();
}

TEST(CopyStreamThreadTest, CopiesTheLengthFromBothPositionsAndReportsOnTheCreatorsThread) {
  const QByteArray data = bvtest::randomBytes(5 * kBuf + 17, 3);
  TMemoryStream source(data);
  source.SetPosition(100);
  TMemoryStream dest(QByteArray("HEADER"));
  dest.SetPosition(6);
  // 12293 bytes, which is three full chunks and a rest of 5. Together with the start at 100 this
  // leaves source data behind the end that must not be copied.
  const qint64 length = 3 * kBuf + 5;
  TCopyStreamThread t(&source, &dest, length, true, kBuf);
  std::vector<qint64> counts;
  bool onCreator = true, speedLimit = true;
  QThread *const creator = QThread::currentThread();
  t.SetOnProgress([&](TFileAction a, qint64 n, bool s) {
    // The results are and-ed together, so one wrong call is remembered even if later ones are
    // right.
    onCreator = onCreator && QThread::currentThread() == creator && a == acCopy;
    speedLimit = speedLimit && s;
    counts.push_back(n);
  });
  EXPECT_EQ(run(t), 0) << t.SysErrorMsg().toStdString();
  EXPECT_EQ(dest.Data(), "HEADER" + data.mid(100, int(length)));
  EXPECT_EQ(source.Position(), 100 + length);
  EXPECT_EQ(t.Total(), length);
  // Progress gives the running total and not the size of each chunk: 4096, 8192, 12288 and then
  // 12293. The check also proves that the callback ran, as the two flags below would stay true
  // without any call.
  EXPECT_EQ(counts, (std::vector<qint64>{kBuf, 2 * kBuf, 3 * kBuf, length}));
  EXPECT_TRUE(onCreator);
  EXPECT_TRUE(speedLimit);
}

TEST(CopyStreamThreadTest, FileToFileMatchesWhatPythonReads) {
  const QString dir = bvtest::newTempDir(QStringLiteral("cst"));
  const QByteArray data = bvtest::randomBytes(300000, 8);
  bvtest::writeFile(dir + "/in.bin", data);
  const int fd = ::open(QFile::encodeName(dir + "/in.bin").constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  THandleStream source(fd, true);
  source.SetPosition(1000);
  TWriteFileStream dest(dir + "/out.bin", true);
  TCopyStreamThread t(&source, &dest, 250000, false, 65536);
  EXPECT_EQ(run(t), 0) << t.SysErrorMsg().toStdString();
  // The slice from 1000 to 251000 is the 250000 bytes copied. dest is still open at this point, so
  // the data must have reached the file without waiting for the stream to be closed.
  const auto py = bvtest::runPython(
      "import sys\n"
      "a=open(sys.argv[1],'rb').read()[1000:251000]\n"
      "sys.stdout.write('same' if a==open(sys.argv[2],'rb').read() else 'different')",
      {dir + "/in.bin", dir + "/out.bin"});
  EXPECT_EQ(py.out, "same") << py.err.toStdString();
}

TEST(CopyStreamThreadTest, FailuresGiveTheirCodesAndTexts) {
  const QByteArray data = bvtest::randomBytes(4 * kBuf, 5);
  struct Case {
    const char *what;
    qint64 length;
    // A function that makes the stream, so each case gets a fresh one of the type it needs.
    std::function<std::unique_ptr<TStream>()> dest;
    int code;
    qint64 written;
  } cases[] = {
      {"source ends early", 4 * kBuf + 1, [] { return std::make_unique<TMemoryStream>(); }, 0x1004, 4 * kBuf},
      {"full disk raised", 4 * kBuf,
       [] { return std::make_unique<TFailingStream>(2 * kBuf, TFailingStream::Raise112); }, 0x1007, 2 * kBuf},
      {"other write error", 4 * kBuf,
       [] { return std::make_unique<TFailingStream>(kBuf, TFailingStream::Raise5); }, 0x1005, kBuf},
      {"short write", 4 * kBuf, [] { return std::make_unique<TFailingStream>(0, TFailingStream::ShortCount); },
       0x1007, 0},
  };
  // The source holds 16384 bytes. The first case asks for one more, so everything is written
  // before the read comes up short. The others stop at the first chunk that does not fit: after
  // 8192, 4096 and 0 bytes. A short write gives the same code as a full disk.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream source(data);
    std::unique_ptr<TStream> dest = c.dest();
    TCopyStreamThread t(&source, dest.get(), c.length, false, kBuf);
    EXPECT_EQ(run(t), c.code);
    EXPECT_FALSE(t.SysErrorMsg().isEmpty());
    EXPECT_TRUE(t.SysErrorMsg().startsWith(QStringLiteral("System error: "))) << t.SysErrorMsg().toStdString();
    const qint64 size = dynamic_cast<TMemoryStream *>(dest.get())
                            ? static_cast<TMemoryStream *>(dest.get())->Data().size()
                            : static_cast<TFailingStream *>(dest.get())->FData.size();
    EXPECT_EQ(size, c.written);
  }
}

TEST(CopyStreamThreadTest, ARealFullDeviceIsLowDiskSpace) {
  // /dev/full refuses every write with "no space", for root too.
  if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full here";
  TMemoryStream source(bvtest::randomBytes(3 * kBuf, 6));
  TWriteFileStream dest(QStringLiteral("/dev/full"), true);
  TCopyStreamThread t(&source, &dest, 3 * kBuf, false, kBuf);
  EXPECT_EQ(run(t), 0x1007);
  EXPECT_TRUE(t.SysErrorMsg().contains(SystemErrorMessage(ERROR_DISK_FULL_CODE))) << t.SysErrorMsg().toStdString();
  EXPECT_EQ(CopyResultCodeText(t.ErrorCode()), QStringLiteral("Low disk space"));
}

TEST(CopyStreamThreadTest, PauseHoldsTheCopyUntilResumed) {
  const QByteArray data = bvtest::randomBytes(8 * kBuf, 9);
  TMemoryStream source(data);
  TMemoryStream dest;
  TCopyStreamThread t(&source, &dest, data.size(), false, kBuf);
  bool paused = false;
  t.SetOnProgress([&](TFileAction, qint64, bool) {
    if (!paused) {
      t.SetPaused(true);
      paused = true;
    }
  });
  // Started by hand and not through run, which would wait for the end of a copy that is meant to
  // stop halfway.
  t.Start();
  QElapsedTimer timer;
  timer.start();
  while (!paused && timer.elapsed() < bvtest::kWaitGuardMs) {
    // The progress call that sets the pause runs on this thread and only when posted calls are
    // delivered, so sleeping alone would never set paused.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QThread::msleep(1);
  }
  ASSERT_TRUE(paused);
  // At least 40 ms in which a copy that ignored the pause could go on; its further progress calls
  // are delivered as well, so it is not held up by them.
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QThread::msleep(2);
  }
  EXPECT_FALSE(t.Done());
  // At most 8192 of the 32768 bytes: the chunk whose progress set the pause and one that was
  // already under way.
  EXPECT_LE(dest.Data().size(), 2 * kBuf) << "a paused copy goes no further than the buffer in hand";
  // This has to come before the wait, as a paused copy does not finish. The full comparison below
  // shows that no chunk was lost or written twice around the pause.
  t.SetPaused(false);
  WaitForWorker(t, 1);
  EXPECT_EQ(t.ErrorCode(), 0);
  EXPECT_EQ(dest.Data(), data);
}

}  // namespace
