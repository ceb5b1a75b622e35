// Zip64 from the zip writer, read by python's zipfile and unzip: an entry
// over 4 GiB (zeros, which deflate fast and take no disk space) and more
// entries than the classic end record can count.
#include "copy/ZipWrite.h"

#include "TestEnv.h"
#include "ZeroStream.h"
#include "archive/ZipFormat.h"
#include "copy/ZipThreads.h"
#include "files/Streams.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString under(const QString &dir, const QString &name) { return dir + QLatin1Char('/') + name; }

}  // namespace

TEST(ZipLarge, EntryOverFourGigabytesGetsZip64Fields) {
  const qint64 size = 0x100000000LL + 1234567;  // 4 GiB and a bit
  const QString zip = under(bvtest::newTempDir(QStringLiteral("out")), "big.zip");
  {
    TZipWrite z(zip, QString(), QByteArray(), 0, 4 * 1024 * 1024);
    z.AddStream(std::make_unique<bvtest::TZeroStream>(size), QStringLiteral("zeros.bin"), true);
    z.AddStream(std::make_unique<TMemoryStream>(QByteArray("after the big one")), QStringLiteral("after.txt"), true);
    z.WriteDirectory();
  }
  EXPECT_LT(QFileInfo(zip).size(), 10 * 1024 * 1024);
  // python reads the sizes from the Zip64 fields and checks the local header;
  // reading the small entry behind the big one checks its offset.
  const auto r = bvtest::runPython(QStringLiteral(R"(
import sys, zipfile, struct
with zipfile.ZipFile(sys.argv[1]) as z:
    big, small = z.infolist()
    print(big.file_size, big.extract_version, small.header_offset > 0)
    print(z.read('after.txt').decode())
    with open(sys.argv[1], 'rb') as f:
        h = f.read(30 + len('zeros.bin') + 20)
    ver, = struct.unpack('<H', h[4:6])
    csz, usz = struct.unpack('<II', h[18:26])
    eid, esz, eu, ec = struct.unpack('<HHQQ', h[39:59])
    print(ver, hex(csz), hex(usz), eid, esz, eu, ec == big.compress_size)
)"),
                                   {zip});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QList<QByteArray> lines = r.out.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
  EXPECT_EQ(lines[0].trimmed(), QByteArray::number(size) + " 45 True");
  EXPECT_EQ(lines[1].trimmed(), QByteArray("after the big one"));
  EXPECT_EQ(lines[2].trimmed(), "45 0xffffffff 0xffffffff 1 16 " + QByteArray::number(size) + " True");

  // The whole of it, CRC included, when asked for: it inflates 4 GiB.
  if (qEnvironmentVariableIsSet("BV_SLOW_TESTS")) {
    const auto t = bvtest::run(QStandardPaths::findExecutable(QStringLiteral("unzip")), {"-t", zip});
    EXPECT_EQ(t.exitCode, 0) << t.out.toStdString();
  }
}

TEST(ZipLarge, LargeFilesAreDeflatedOnAllCoresIntoOneEntry) {
  const QString src = bvtest::newTempDir(QStringLiteral("src"));
  const QString file = under(src, "large.dat");
  {
    // Text with runs of random bytes, past the size that is deflated in parallel.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray text = QByteArray("a line of a large log file, number ").repeated(3000);
    for (int i = 0; f.size() < TZipWriteThread::ParallelDeflateMinSize + 3000000; ++i) {
      f.write(text);
      f.write(bvtest::randomBytes(20000, quint32(i)));
    }
  }
  const qint64 size = QFileInfo(file).size();
  const QString zip = under(bvtest::newTempDir(QStringLiteral("out")), "large.zip");
  TZipWrite z(zip, src, QByteArray(), 0, 0);
  int ratio = 0;
  z.AddFile(file, ratio, true);
  EXPECT_GT(ratio, 0);
  EXPECT_LT(ratio, 500);

  z.WriteDirectory();
  EXPECT_NO_THROW(z.Verify());

  {
    // Cancelled between blocks: an error, and the archive as it was.
    TZipWrite c(zip + ".cancelled", src, QByteArray(), 0, 0);
    c.SetOnProgress([&](TFileAction, qint64 n, bool) {
      if (n > 8 * 1024 * 1024) c.Cancel();
    });
    try {
      c.AddFile(file, true);
      ADD_FAILURE() << "a cancelled entry was added";
    } catch (const EZipError &e) {
      EXPECT_EQ(e.ZipError & 0xFF, 128);
    }
    EXPECT_EQ(c.FilePosition(), 0);
  }

  const auto t = bvtest::run(QStandardPaths::findExecutable(QStringLiteral("unzip")), {"-t", zip});
  EXPECT_TRUE(t.out.contains("No errors detected")) << t.out.toStdString();
  const auto r = bvtest::runPython(QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(z.testzip(), [(i.filename, i.file_size, i.compress_type) for i in z.infolist()])
)"),
                                   {zip});
  EXPECT_EQ(r.out.trimmed(), "None [('large.dat', " + QByteArray::number(size) + ", 8)]");
}

TEST(ZipLarge, EntriesBeyondFourGigabytesGetZip64Offsets) {
  // The archive begins with a 4 GiB hole (a sparse file takes no room): the
  // entries behind it need Zip64 offsets, the directory the Zip64 end record.
  const QString zip = under(bvtest::newTempDir(QStringLiteral("out")), "far.zip");
  const qint64 hole = 0x100000000LL;
  const QByteArray text = QByteArray("far away from the start\n").repeated(400);
  {
    TZipWrite z(zip, QString(), QByteArray(), 0, 0);
    z.SetFilePosition(hole);
    z.AddStream(std::make_unique<TMemoryStream>(text), QStringLiteral("far.txt"), true);
    z.AddStream(std::make_unique<TMemoryStream>(QByteArray("second")), QStringLiteral("second.txt"), false);
    z.WriteDirectory();
  }
  const auto r = bvtest::runPython(QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    print(bad, [(i.filename, i.header_offset, i.file_size) for i in z.infolist()])
)"),
                                   {zip});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(
      r.out.startsWith("None [('far.txt', 4294967296, " + QByteArray::number(text.size()) + "), ('second.txt', "))
      << r.out.toStdString();
  const auto t = bvtest::run(QStandardPaths::findExecutable(QStringLiteral("unzip")), {"-t", zip});
  EXPECT_TRUE(t.out.contains("No errors detected")) << t.out.toStdString();
}

TEST(ZipLarge, MoreEntriesThanTheEndRecordCounts) {
  // Folder entries need no worker, which keeps 65,536 entries quick.
  const int count = 65536;
  const QString src = bvtest::newTempDir(QStringLiteral("src"));
  QDir().mkpath(under(src, "d"));
  const QString zip = under(bvtest::newTempDir(QStringLiteral("out")), "many.zip");
  {
    TZipWrite z(zip, src, QByteArray(), 0, 4096);
    z.AddStream(std::make_unique<TMemoryStream>(QByteArray("first")), QStringLiteral("first.txt"), false);
    for (int i = 2; i < count; ++i) z.AddDir(under(src, "d"));
    z.AddStream(std::make_unique<TMemoryStream>(QByteArray("last")), QStringLiteral("last.txt"), true);
    z.WriteDirectory();
  }
  const auto r = bvtest::runPython(QStringLiteral(R"(
import sys, zipfile, struct
with zipfile.ZipFile(sys.argv[1]) as z:
    names = z.namelist()
    print(len(names), names[1], z.read(names[0]).decode(), z.read(names[-1]).decode())
with open(sys.argv[1], 'rb') as f:
    data = f.read()
end = data[-22:]
here, total = struct.unpack('<HH', end[8:12])
z64 = data.rfind(b'PK\x06\x06')
print(hex(here), hex(total), z64 > 0, struct.unpack('<QQ', data[z64 + 24:z64 + 40]))
)"),
                                   {zip});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, QByteArray("65536 d/ first last\n0xffff 0xffff True (65536, 65536)\n"));
  const auto l = bvtest::run(QStandardPaths::findExecutable(QStringLiteral("unzip")), {"-tq", zip});
  EXPECT_EQ(l.exitCode, 0) << l.out.right(500).toStdString();
}
