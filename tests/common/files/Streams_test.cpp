#include "ErrorCodes.h"
#include "files/Streams.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <thread>

namespace {
// Both ends of a pipe, closed at the end of the test.
struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe2(fd, O_CLOEXEC), 0); }
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  void closeWriter() {
    ::close(fd[1]);
    fd[1] = -1;
  }
};
}  // namespace

TEST(HandleStream, ReadFillsTheCountFromAPipeSoAShortCountMeansTheEnd) {
  // A pipe hands out data in the pieces the writer made; copy loops take a
  // short count for the end, so Read must gather until the count is full.
  Pipe p;
  const QByteArray data = bvtest::randomBytes(3 * 65536 + 17, 5);
  std::thread writer([&] {
    for (int off = 0; off < data.size(); off += 1000) {
      const int n = qMin(1000, int(data.size() - off));
      ASSERT_EQ(::write(p.fd[1], data.constData() + off, n), n);
      std::this_thread::yield();
    }
    p.closeWriter();
  });
  THandleStream s(p.fd[0]);
  QByteArray got;
  QByteArray buf(65536, '\0');
  qint64 n;
  int fullReads = 0;
  while ((n = s.Read(buf.data(), buf.size())) == buf.size()) {
    got += buf;
    ++fullReads;
  }
  writer.join();
  ASSERT_GE(n, 0);
  got += buf.left(int(n));
  EXPECT_EQ(fullReads, 3);
  EXPECT_EQ(n, 17);
  EXPECT_EQ(got, data);
}

TEST(HandleStream, FailedCallsReportMinusOneAndTheSuiteCode) {
  THandleStream bad(-1);
  char c = 0;
  EXPECT_EQ(bad.Read(&c, 1), -1);
  EXPECT_EQ(bad.LastError(), ERROR_INVALID_HANDLE_CODE);
  EXPECT_EQ(bad.Write(&c, 1), -1);
  EXPECT_EQ(bad.LastErrno(), EBADF);
  EXPECT_EQ(bad.Seek(0, soBeginning), -1);

  // /dev/full refuses every write with ENOSPC, for root too: the code of a full disk.
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  THandleStream full(fd, true);
  const QByteArray data(4096, 'x');
  EXPECT_EQ(full.Write(data.constData(), data.size()), -1);
  EXPECT_EQ(full.LastError(), ERROR_DISK_FULL_CODE);
  try {
    full.WriteBuffer(data.constData(), data.size());
    FAIL() << "no exception";
  } catch (const EWriteError &e) {
    EXPECT_EQ(e.ErrorCode(), ERROR_DISK_FULL_CODE);
  }
}

TEST(HandleStream, SeekSizeAndSetSizeWorkOnTheFile) {
  const QString path = bvtest::newTempDir() + "/f.bin";
  bvtest::writeFile(path, QByteArray("0123456789"));
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    THandleStream s(fd, true);
    EXPECT_EQ(s.Size(), 10);
    s.SetPosition(8);
    char buf[4] = {};
    EXPECT_EQ(s.Read(buf, 4), 2);
    EXPECT_EQ(QByteArray(buf, 2), "89");
    s.SetSize(4);
    EXPECT_EQ(s.Position(), 4);  // a position past the new end moves back to it
    s.WriteBuffer("AB", 2);
    EXPECT_EQ(s.Seek(-1, soEnd), 5);
    EXPECT_THROW(s.SetPosition(-5), EStreamError);
  }
  EXPECT_EQ(bvtest::readFile(path), QByteArray("0123AB"));
  // An owned descriptor is closed with the stream.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

TEST(MemoryStream, SeekPastTheEndThenWriteFillsTheGapWithZeros) {
  TMemoryStream m(QByteArray("abc"));
  EXPECT_EQ(m.Seek(5, soBeginning), 5);
  m.WriteBuffer("Z", 1);
  EXPECT_EQ(m.Data(), QByteArray("abc\0\0Z", 6));
  m.SetSize(8);
  EXPECT_EQ(m.Data(), QByteArray("abc\0\0Z\0\0", 8));
  m.SetSize(2);
  EXPECT_EQ(m.Position(), 2);
  EXPECT_EQ(m.Seek(-3, soCurrent), -1);
  EXPECT_EQ(m.LastError(), ERROR_INVALID_PARAMETER_CODE);
}

TEST(MemoryStream, ReadBufferRaisesAtTheEndWithTheEndOfFileCode) {
  TMemoryStream m(QByteArray("abcd"));
  char buf[8];
  m.ReadBuffer(buf, 3);
  EXPECT_EQ(QByteArray(buf, 3), "abc");
  try {
    m.ReadBuffer(buf, 2);
    FAIL() << "no exception";
  } catch (const EReadError &e) {
    EXPECT_EQ(e.ErrorCode(), ERROR_HANDLE_EOF_CODE);
  }
}

TEST(Stream, CopyFromCopiesACountOrTheWholeSource) {
  const QByteArray data = bvtest::randomBytes(200000, 9);
  TMemoryStream src(data);
  TMemoryStream dst;
  src.SetPosition(1000);
  EXPECT_EQ(dst.CopyFrom(src, 70000), 70000);
  EXPECT_EQ(dst.Data(), data.mid(1000, 70000));
  // Count 0: everything from the beginning, wherever the source stood.
  TMemoryStream all;
  EXPECT_EQ(all.CopyFrom(src, 0), data.size());
  EXPECT_EQ(all.Data(), data);
  // More than the source holds raises instead of copying a short file silently.
  src.SetPosition(data.size() - 10);
  TMemoryStream rest;
  EXPECT_THROW(rest.CopyFrom(src, 20), EReadError);
}
