// Split archives of the zip writer: 7-Zip reads them, Info-ZIP's zip joins
// them into one archive that unzip tests clean, the verification reads
// entries across segments, and failures leave the segments as they were.
#include "copy/ZipWrite.h"

#include "TestEnv.h"
#include "archive/ZipFormat.h"
#include "files/CopyResults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

#include <sys/mount.h>
#include <unistd.h>

namespace {

QString at(const QString &dir, const QString &name) { return dir + QLatin1Char('/') + name; }
QString tool(const char *name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

QByteArray wordsOf(int size) {
  QByteArray b;
  int i = 0;
  while (b.size() < size) b += "split segment text " + QByteArray::number(i++ % 1009) + "\n";
  b.truncate(size);
  return b;
}

quint32 le32(const QByteArray &b, int p) {
  return quint32(quint8(b[p])) | (quint32(quint8(b[p + 1])) << 8) | (quint32(quint8(b[p + 2])) << 16) |
         (quint32(quint8(b[p + 3])) << 24);
}

// 7-Zip tests the archive (it finds the .z01 ... segments beside it).
void expectSevenZipOk(const QString &zip) {
  const QString z7 = tool("7z");
  if (z7.isEmpty()) return;
  const auto t = bvtest::run(z7, {"t", zip});
  EXPECT_EQ(t.exitCode, 0) << t.out.toStdString();
  EXPECT_TRUE(t.out.contains("Everything is Ok")) << t.out.toStdString();
}

// Info-ZIP's zip joins the segments into one archive, which unzip tests.
// (zip 3.0 mangles entries that run over more than two segments while
// joining, its own archives' too: tests keep their entries below that.)
void expectJoinedArchiveOk(const QString &zip) {
  const QString joined = at(QFileInfo(zip).absolutePath(), "joined.zip");
  QFile::remove(joined);
  const auto j = bvtest::run(tool("zip"), {"-s", "0", zip, "--out", joined});
  ASSERT_EQ(j.exitCode, 0) << j.out.toStdString() << j.err.toStdString();
  const auto t = bvtest::run(tool("unzip"), {"-t", joined});
  EXPECT_EQ(t.exitCode, 0) << t.out.toStdString();
  EXPECT_TRUE(t.out.contains("No errors detected")) << t.out.toStdString();
}

int verifyResult(TZipWrite &z) {
  try {
    z.Verify();
    return 0;
  } catch (const EZipError &e) {
    return e.ZipError;
  }
}

}  // namespace

TEST(ZipSplit, StoredFileOverThreeSegmentsIsReadBySevenZip) {
  const QString src = bvtest::newTempDir(QStringLiteral("src"));
  const QByteArray data = bvtest::randomBytes(2621440, 21);  // 2.5 MiB
  bvtest::writeFile(at(src, "big.bin"), data);
  const QString out = bvtest::newTempDir(QStringLiteral("out"));
  const QString zip = at(out, "parts.zip");
  TZipWrite z(zip, src, 1048576, QByteArray(), 0, 0);
  z.AddFile(at(src, "big.bin"), false);
  z.WriteDirectory();
  EXPECT_EQ(z.NumberOfSegments(), 3);
  EXPECT_EQ(QDir(out).entryList(QDir::Files), (QStringList{"parts.z01", "parts.z02", "parts.zip"}));
  EXPECT_EQ(QFileInfo(at(out, "parts.z01")).size(), 1048576);
  EXPECT_EQ(QFileInfo(at(out, "parts.z02")).size(), 1048576);
  const QByteArray first = bvtest::readFile(at(out, "parts.z01"));
  EXPECT_EQ(le32(first, 0), zipfmt::SplitMarker);
  EXPECT_EQ(le32(first, 4), zipfmt::LocalHeaderSig);
  // The directory (and the end record naming its segment) is in the last one.
  const QByteArray last = bvtest::readFile(zip);
  const int end = last.size() - zipfmt::EndRecordSize;
  EXPECT_EQ(le32(last, end), zipfmt::EndRecordSig);
  EXPECT_EQ(quint8(last[end + 4]), 2);  // this segment
  EXPECT_EQ(quint8(last[end + 6]), 2);  // segment of the directory
  EXPECT_EQ(le32(last, le32(last, end + 16)), zipfmt::CentralHeaderSig);
  EXPECT_EQ(verifyResult(z), 0);

  expectSevenZipOk(zip);
  const QString z7 = tool("7z");
  if (!z7.isEmpty()) {
    const QString x = at(out, "x");
    ASSERT_EQ(bvtest::run(z7, {"x", "-o" + x, zip}).exitCode, 0);
    EXPECT_EQ(bvtest::readFile(at(x, "big.bin")), data);
  }
}

TEST(ZipSplit, MixedEntriesAreJoinedByZipAndVerified) {
  const QString src = bvtest::newTempDir(QStringLiteral("src"));
  bvtest::writeFile(at(src, "a.txt"), wordsOf(900000));
  bvtest::writeFile(at(src, "b.bin"), bvtest::randomBytes(180000, 4));
  bvtest::writeFile(at(src, "c.bin"), bvtest::randomBytes(100000, 8));
  bvtest::writeFile(at(src, "d.txt"), "small");
  // One entry ends exactly at the end of its segment: marker, header (30 + 5)
  // and data fill the first 256 KiB.
  bvtest::writeFile(at(src, "e.bin"), bvtest::randomBytes(262144 - 4 - 35, 9));
  for (const QByteArray &pwd : {QByteArray(), QByteArray("split secret")}) {
    SCOPED_TRACE(pwd.toStdString());
    const QString out = bvtest::newTempDir(QStringLiteral("out"));
    const QString zip = at(out, "mixed.zip");
    TZipWrite z(zip, src, 262144, pwd, 3, 16384);
    z.AddFile(at(src, "e.bin"), false);
    if (pwd.isEmpty()) {
      EXPECT_EQ(z.NumberOfSegments(), 1);  // full, but no empty segment yet
    }
    z.AddFile(at(src, "a.txt"), true);
    z.AddFile(at(src, "b.bin"), false);
    z.AddFile(at(src, "c.bin"), true);
    z.AddFile(at(src, "d.txt"), true);
    z.WriteDirectory();
    EXPECT_GE(z.NumberOfSegments(), 3);
    EXPECT_EQ(verifyResult(z), 0);
    if (pwd.isEmpty()) {
      expectSevenZipOk(zip);
      expectJoinedArchiveOk(zip);
    } else if (!tool("7z").isEmpty()) {
      const auto t = bvtest::run(tool("7z"), {"t", "-p" + QString::fromLatin1(pwd), zip});
      EXPECT_EQ(t.exitCode, 0) << t.out.toStdString();
    }
  }
}

TEST(ZipSplit, MissingOrShortSegmentsFailTheVerification) {
  const QString src = bvtest::newTempDir(QStringLiteral("src"));
  bvtest::writeFile(at(src, "big.bin"), bvtest::randomBytes(300000, 2));
  struct TCase {
    const char *what;
    const char *segment;
    bool remove;
    int expected;
  };
  for (const TCase &c : {TCase{"middle segment missing", "s.z02", true, 0x4000 | CopyError(crReadZipSegment)},
                         TCase{"first segment missing", "s.z01", true, 0x4000 | CopyError(crReadZipSegment)},
                         TCase{"middle segment cut short", "s.z02", false, 0}}) {
    SCOPED_TRACE(c.what);
    const QString out = bvtest::newTempDir(QStringLiteral("out"));
    const QString zip = at(out, "s.zip");
    TZipWrite z(zip, src, 100000, QByteArray(), 0, 0);
    z.AddFile(at(src, "big.bin"), false);
    z.WriteDirectory();
    ASSERT_EQ(z.NumberOfSegments(), 4);
    if (c.remove)
      ASSERT_TRUE(QFile::remove(at(out, c.segment)));
    else
      ASSERT_TRUE(QFile::resize(at(out, c.segment), 50000));
    const int code = verifyResult(z);
    if (c.expected)
      EXPECT_EQ(code, c.expected) << std::hex << code;
    else
      EXPECT_NE(code, 0);
  }
}

TEST(ZipSplit, SourceChangedWhileCopiedIsReadOnce) {
  // A stored entry of a split archive is read once: its CRC and its data come
  // from the same reading, whatever the source does afterwards.
  const QString src = bvtest::newTempDir(QStringLiteral("src"));
  const QByteArray original = bvtest::randomBytes(250000, 31);
  const QString file = at(src, "moving.bin");
  bvtest::writeFile(file, original);
  const QString zip = at(bvtest::newTempDir(QStringLiteral("out")), "once.zip");
  TZipWrite z(zip, src, 100000, QByteArray(), 0, 0);
  bool changed = false;
  z.SetOnProgress([&](TFileAction a, qint64, bool) {
    if ((a == acZipCopy || a == acSegmentCopy) && !changed) {
      changed = true;
      bvtest::writeFile(file, bvtest::randomBytes(original.size(), 32));
    }
  });
  z.AddFile(file, false);
  z.WriteDirectory();
  EXPECT_TRUE(changed);
  EXPECT_EQ(verifyResult(z), 0);
  expectSevenZipOk(zip);
  const QString z7 = tool("7z");
  if (!z7.isEmpty()) {
    const QString x = bvtest::newTempDir(QStringLiteral("x"));
    ASSERT_EQ(bvtest::run(z7, {"x", "-o" + x, zip}).exitCode, 0);
    EXPECT_EQ(bvtest::readFile(at(x, "moving.bin")), original);
  }
}

TEST(ZipSplit, FullDiskInALaterSegmentRestoresTheSegments) {
  const QString src = bvtest::newTempDir(QStringLiteral("src"));
  bvtest::writeFile(at(src, "first.txt"), wordsOf(30000));
  bvtest::writeFile(at(src, "big.bin"), bvtest::randomBytes(350000, 12));
  bvtest::writeFile(at(src, "last.txt"), wordsOf(20000));
  const QString out = bvtest::newTempDir(QStringLiteral("out"));
  const QString zip = at(out, "full.zip");
  TZipWrite z(zip, src, 100000, QByteArray(), 0, 0);
  z.AddFile(at(src, "first.txt"), true);
  const qint64 before = z.FilePosition();
  ASSERT_EQ(z.NumberOfSegments(), 1);

  // The disk fills up once the entry has started new segments.
  std::optional<bvtest::FileSizeLimit> full;
  z.SetOnProgress([&](TFileAction a, qint64, bool) {
    if (a == acSegmentCopy && z.NumberOfSegments() >= 3 && !full) full.emplace(20000);
  });
  try {
    z.AddFile(at(src, "big.bin"), false);
    ADD_FAILURE() << "an entry was added to a full disk";
  } catch (const EZipError &e) {
    EXPECT_TRUE((e.ZipError & 0xFF) == crWriteFile || (e.ZipError & 0xFF) == crLowDiskSpace)
        << std::hex << e.ZipError;
    EXPECT_FALSE(e.SysErrorMsg.isEmpty());
    EXPECT_TRUE(z.ErrorFlag());
  }
  EXPECT_TRUE(full.has_value());
  full.reset();
  z.SetOnProgress(nullptr);
  // Nothing claims to be a complete archive, and the segments the entry
  // began are gone: the header's segment is the archive file again.
  if (!tool("7z").isEmpty()) {
    EXPECT_NE(bvtest::run(tool("7z"), {"t", zip}).exitCode, 0);
  }
  EXPECT_EQ(z.NumberOfSegments(), 1);
  EXPECT_EQ(z.FilePosition(), before);
  EXPECT_EQ(QFileInfo(zip).size(), before);
  EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"full.zip"});

  // The writer goes on where it was.
  z.AddFile(at(src, "last.txt"), true);
  z.WriteDirectory();
  EXPECT_EQ(verifyResult(z), 0);
  expectSevenZipOk(zip);
  expectJoinedArchiveOk(zip);
}

TEST(ZipSplit, DeleteAndRenameTakeEverySegment) {
  const QString src = bvtest::newTempDir(QStringLiteral("src"));
  bvtest::writeFile(at(src, "big.bin"), bvtest::randomBytes(250000, 6));
  const QString out = bvtest::newTempDir(QStringLiteral("out"));
  {
    TZipWrite z(at(out, "old.zip"), src, 100000, QByteArray(), 0, 0);
    z.AddFile(at(src, "big.bin"), false);
    z.WriteDirectory();
    z.RenameZipFile(at(out, "new.zip"));
  }
  EXPECT_EQ(QDir(out).entryList(QDir::Files), (QStringList{"new.z01", "new.z02", "new.zip"}));
  expectSevenZipOk(at(out, "new.zip"));
  {
    TZipWrite z(at(out, "gone.zip"), src, 100000, QByteArray(), 0, 0);
    z.AddFile(at(src, "big.bin"), false);
    z.DeleteZipFile();
  }
  EXPECT_EQ(QDir(out).entryList(QDir::Files), (QStringList{"new.z01", "new.z02", "new.zip"}));
}

TEST(ZipSplit, StagingFileIsPrivateAndLeavesNothingBehind) {
  const QString src = bvtest::newTempDir(QStringLiteral("src"));
  bvtest::writeFile(at(src, "small.bin"), bvtest::randomBytes(50000, 41));
  bvtest::writeFile(at(src, "large.bin"), bvtest::randomBytes(300000, 42));
  // A name another user might have planted in a shared folder: neither
  // followed nor removed.
  const QString tmp = bvtest::newTempDir(QStringLiteral("tmp"));
  const QString victim = at(bvtest::newTempDir(QStringLiteral("victim")), "precious");
  bvtest::writeFile(victim, "keep me");
  ASSERT_TRUE(QFile::link(victim, at(tmp, "zip.tmp")));
  const QString out = bvtest::newTempDir(QStringLiteral("out"));
  const QString zip = at(out, "staged.zip");
  TZipWrite z(zip, src, 100000, QByteArray("pw"), 1, 0);
  z.SetTempDir(tmp);
  z.StageInMemoryLimit = 1000;  // stage through a file
  QStringList seenWhileStaging;
  bool cancelled = false;
  z.SetOnProgress([&](TFileAction a, qint64 n, bool) {
    if (a == acCompress && n > 0 && seenWhileStaging.isEmpty())
      seenWhileStaging = QDir(tmp).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    if (a == acSegmentCopy && !cancelled) {
      cancelled = true;
      z.Cancel();
    }
  });
  z.AddFile(at(src, "small.bin"), true);
  EXPECT_THROW(z.AddFile(at(src, "large.bin"), true), EZipError);
  EXPECT_TRUE(cancelled);
  // No name of the staging file is ever visible, during the work or after it.
  EXPECT_EQ(seenWhileStaging, QStringList{"zip.tmp"});
  EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList{"zip.tmp"});
  EXPECT_EQ(bvtest::readFile(victim), QByteArray("keep me"));
}

namespace {
// A small file system of its own (root only): the disk really fills up.
class TSmallDisk {
 public:
  explicit TSmallDisk(const QString &dir) : FDir(dir) {
    FMounted = ::geteuid() == 0 &&
               ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, "size=1m,mode=0700") == 0;
  }
  ~TSmallDisk() {
    if (FMounted) ::umount2(QFile::encodeName(FDir).constData(), MNT_DETACH);
  }
  bool Mounted() const { return FMounted; }

 private:
  QString FDir;
  bool FMounted = false;
};
}  // namespace

TEST(ZipSplit, FullDiskGivesAClearErrorAndNoArchiveThatClaimsToBeComplete) {
  const QString src = bvtest::newTempDir(QStringLiteral("src"));
  bvtest::writeFile(at(src, "fits.bin"), bvtest::randomBytes(100000, 51));
  bvtest::writeFile(at(src, "too-big.bin"), bvtest::randomBytes(1100000, 52));
  const QString mnt = bvtest::newTempDir(QStringLiteral("disk"));
  TSmallDisk disk(mnt);
  if (!disk.Mounted()) GTEST_SKIP() << "needs root to mount a small file system";
  const QString zip = at(mnt, "full.zip");

  {
    // Asked before a segment that may not fit: giving up is "low disk space".
    TZipWrite z(zip, src, 300000, QByteArray(), 0, 0);
    int asked = 0;
    z.SetOnFullDisk([&]() {
      ++asked;
      return true;
    });
    z.AddFile(at(src, "fits.bin"), false);
    const qint64 before = z.FilePosition();
    try {
      z.AddFile(at(src, "too-big.bin"), false);
      ADD_FAILURE() << "an entry larger than the disk was added";
    } catch (const EZipError &e) {
      EXPECT_EQ(e.ZipError, 0x4000 | CopyError(crLowDiskSpace)) << std::hex << e.ZipError;
      EXPECT_TRUE(z.ErrorFlag());
    }
    EXPECT_GE(asked, 1);
    EXPECT_EQ(z.NumberOfSegments(), 1);
    EXPECT_EQ(z.FilePosition(), before);
    z.DeleteZipFile();
  }
  EXPECT_TRUE(QDir(mnt).entryList(QDir::Files).isEmpty());

  {
    // Nobody asked: the write itself meets the full disk.
    TZipWrite z(zip, src, 300000, QByteArray(), 0, 0);
    z.AddFile(at(src, "fits.bin"), false);
    try {
      z.AddFile(at(src, "too-big.bin"), false);
      ADD_FAILURE() << "an entry larger than the disk was added";
    } catch (const EZipError &e) {
      EXPECT_EQ(e.ZipError & 0xFF, crLowDiskSpace) << std::hex << e.ZipError;
      EXPECT_TRUE(e.SysErrorMsg.contains(QStringLiteral("space"), Qt::CaseInsensitive) ||
                  e.SysErrorMsg.contains(QStringLiteral("full"), Qt::CaseInsensitive))
          << e.SysErrorMsg.toStdString();
      EXPECT_TRUE(z.ErrorFlag());
    }
    // No end record anywhere: nothing reads as a complete archive.
    if (!tool("7z").isEmpty()) {
      EXPECT_NE(bvtest::run(tool("7z"), {"t", zip}).exitCode, 0);
    }
    EXPECT_EQ(z.NumberOfSegments(), 1);
    z.DeleteZipFile();
  }
  EXPECT_TRUE(QDir(mnt).entryList(QDir::Files).isEmpty());
}
