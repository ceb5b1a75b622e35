/*
 * Checks how Windows file attributes are read from and kept in Linux files: read-only lies in the
 * mode, hidden in a leading dot, folder and link in the file type, and system and archive in an
 * extended attribute. The tests prepare files with chmod, symlink and setfattr, call the functions
 * that read or change attributes, and compare with what stat and getfattr print. Without the
 * extended attribute a file counts as archive, which explains many expected values. The rest
 * covers a file system that cannot hold such attributes and the record filled by ReadFileData.
 */
#include "files/FileData.h"
#include "files/FileUtils.h"
#include "files/LongPaths.h"

#include "ErrorCodes.h"

#include "ScratchMount.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace bvtest;

namespace {

QByteArray enc(const QString &s) { return QFile::encodeName(s); }

// stat does not follow links here, so the path of a link gives the link's own values. A failed run
// is recorded and the test goes on with the text it got.
QString statField(const char *format, const QString &path) {
  const RunResult r = run(QStringLiteral("stat"), {QStringLiteral("-c"), QString::fromLatin1(format), path});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return QString::fromUtf8(r.out).trimmed();
}

// The value of one extended attribute as getfattr prints it; empty when the file has none.
QString xattr(const QString &path, const char *name) {
  const RunResult r = run(QStringLiteral("getfattr"), {QStringLiteral("--absolute-names"), QStringLiteral("--only-values"),
                                                       QStringLiteral("-n"), QString::fromLatin1(name), path});
  return r.exitCode == 0 ? QString::fromUtf8(r.out) : QString();
}

void setXattr(const QString &path, const char *name, const char *value) {
  const RunResult r = run(QStringLiteral("setfattr"), {QStringLiteral("-n"), QString::fromLatin1(name),
                                                       QStringLiteral("-v"), QString::fromLatin1(value), path});
  // ASSERT leaves only this helper; the calling test goes on with the failure recorded.
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
}

constexpr quint32 A = FILE_ATTRIBUTE_ARCHIVE, R = FILE_ATTRIBUTE_READONLY, H = FILE_ATTRIBUTE_HIDDEN,
                  S = FILE_ATTRIBUTE_SYSTEM, D = FILE_ATTRIBUTE_DIRECTORY, L = FILE_ATTRIBUTE_REPARSE_POINT;

}  // namespace

TEST(FileAttributes, ComeFromModeNameAndTheExtendedAttribute) {
  const QString dir = newTempDir();
  writeFile(dir + "/plain", "12345");
  writeFile(dir + "/.hidden", "x");
  writeFile(dir + "/ro", "x");
  ASSERT_EQ(::chmod(enc(dir + "/ro").constData(), 0444), 0);
  writeFile(dir + "/sys", "x");
  // The stored 4 is the system bit alone. It replaces the archive default, so the table expects S
  // and not A | S.
  setXattr(dir + "/sys", "user.borvane.attributes", "4");
  writeFile(dir + "/garbled", "x");
  setXattr(dir + "/garbled", "user.borvane.attributes", "not a number");
  QDir().mkpath(dir + "/folder");
  ASSERT_EQ(::symlink("plain", enc(dir + "/link").constData()), 0);
  ASSERT_EQ(::symlink("gone", enc(dir + "/dangling").constData()), 0);

  // A followed link gives the attributes and the 5 bytes of plain; unfollowed it gives L and size
  // 0. The dangling link is missing only when followed, so a path can exist or not depending on
  // that flag.
  struct Case {
    const char *name;
    bool follow;
    int attr;  // -1: missing
    qint64 size;
  } cases[] = {
      {"plain", true, int(A), 5},
      {".hidden", true, int(A | H), 1},
      {"ro", true, int(A | R), 1},
      {"sys", true, int(S), 1},
      {"garbled", true, int(A), 1},  // an attribute we cannot read counts as missing
      {"folder", true, int(D | A), 0},
      {"link", true, int(A), 5},
      {"link", false, int(L), 0},
      {"dangling", true, -1, 0},
      {"dangling", false, int(L), 0},
      {"none", true, -1, 0},
  };
  for (const Case &c : cases) {
    const QString path = dir + "/" + c.name;
    EXPECT_EQ(XlFileGetAttr(path, c.follow), c.attr) << c.name << " follow " << c.follow;
    TFileAttrData data;
    const quint32 rc = GetFileAttrData(path, data, c.follow);
    EXPECT_EQ(rc, c.attr < 0 ? 2u : 0u) << c.name;
    if (c.attr >= 0) {
      EXPECT_EQ(data.FileSize, c.size) << c.name;
    }
  }
  TFileAttrData data;
  // Here the folder none is missing, which gives 3, while a missing name directly in dir gave 2 in
  // the loop.
  EXPECT_EQ(GetFileAttrData(dir + "/none/x", data, true), 3u);
  EXPECT_EQ(GetFileAttrData(dir + "/" + QString(300, 'n'), data, true), 206u);

  EXPECT_TRUE(XlFileExists(dir + "/link", true));
  EXPECT_FALSE(XlFileExists(dir + "/dangling", true));
  EXPECT_TRUE(XlFileExists(dir + "/dangling", false));
  // Both functions answer for the type as well as for presence: a folder is no file, and a link to
  // a folder is no folder unless it is followed.
  EXPECT_FALSE(XlFileExists(dir + "/folder", true));
  EXPECT_TRUE(XlDirectoryExists(dir + "/folder", false));
  ASSERT_EQ(::symlink("folder", enc(dir + "/flink").constData()), 0);
  EXPECT_TRUE(XlDirectoryExists(dir + "/flink", true));
  EXPECT_FALSE(XlDirectoryExists(dir + "/flink", false));
  EXPECT_TRUE(XlFindFile(dir + "/plain", data));
  EXPECT_EQ(FindDataSize(data), 5);
  EXPECT_FALSE(XlFindFile(dir + "/folder", data));
}

TEST(FileAttributes, ChangeFileAttrWritesOnlyWhatChanges) {
  const QString dir = newTempDir();
  const QString f = dir + "/f";
  writeFile(f, "x");
  // Each step starts from the state the one before left. The default is archive (32); adding
  // system (4) stores 36, and read-only changes the mode alone. Clearing archive leaves 4, and
  // clearing system leaves 0, which has to be stored because no attribute at all would mean
  // archive. Clearing read-only gives back the owner's write bit only: 444 becomes 644.
  struct Step {
    const char *what;
    quint32 bits;
    bool clear;
    QString mode, stored;  // expected mode and extended attribute afterwards
  } steps[] = {
      {"add system", S, false, "644", "36"},
      {"add read-only", R, false, "444", "36"},
      {"clear archive on a read-only file", A, true, "444", "4"},
      {"clear read-only and system", R | S, true, "644", "0"},
      {"add archive again: the default keeps nothing extra", A, false, "644", ""},
  };
  // Fixes the starting mode, so the expected modes do not depend on the umask.
  ASSERT_EQ(::chmod(enc(f).constData(), 0644), 0);
  for (const Step &s : steps) {
    EXPECT_EQ(ChangeFileAttr(f, int(s.bits), s.clear, true), 0) << s.what;
    EXPECT_EQ(statField("%a", f), s.mode) << s.what;
    EXPECT_EQ(xattr(f, "user.borvane.attributes"), s.stored) << s.what;
  }
  // Nothing to change: the file is not touched (its status-change time stays).
  ASSERT_EQ(run("touch", {"-d", "2001-01-01", f}).exitCode, 0);
  ::usleep(20000);
  // The pause after touch lets the clock move on, so a needless chmod or attribute write would
  // give a different status-change time.
  const QString ctime = statField("%.9Z", f);
  EXPECT_EQ(ChangeFileAttr(f, int(R), true, true), 0);
  EXPECT_EQ(ChangeFileAttr(f, int(A), false, true), 0);
  EXPECT_EQ(statField("%.9Z", f), ctime);

  // Bits a Linux file cannot keep are ignored; a link itself keeps none.
  EXPECT_EQ(ChangeFileAttr(f, int(H | D), false, true), 0);
  EXPECT_EQ(XlFileGetAttr(f, true), int(A));
  ASSERT_EQ(::symlink("f", enc(dir + "/link").constData()), 0);
  EXPECT_EQ(ChangeFileAttr(dir + "/link", int(R), false, false), 0);
  EXPECT_EQ(statField("%a", f), QStringLiteral("644"));
  EXPECT_EQ(ChangeFileAttr(dir + "/link", int(R), false, true), 0);
  EXPECT_EQ(statField("%a", f), QStringLiteral("444"));

  EXPECT_EQ(ChangeFileAttr(dir + "/none", int(R), true, true), 2);
}

// A file system without extended attributes keeps the mode-based bits and
// never fails for the others.
TEST(FileAttributes, AFileSystemWithoutExtendedAttributesNeverFails) {
  ScratchMount fs("ramfs");
  if (!fs.mounted()) GTEST_SKIP() << "needs root to mount a ramfs";
  const QString f = fs.dir() + "/f";
  writeFile(f, "x");
  // The system bit has nowhere to go, yet the call returns 0. Read-only goes into the mode, and
  // archive comes back as the default, hence A | R below.
  EXPECT_EQ(ChangeFileAttr(f, int(S | R), false, true), 0);
  EXPECT_EQ(XlFileGetAttr(f, true), int(A | R));
  // FileSetAttr takes the whole set instead of adding to it: S comes without R, so the file
  // becomes writable again and reads as plain A.
  EXPECT_EQ(FileSetAttr(f, S, true), 0u);
  EXPECT_EQ(XlFileGetAttr(f, true), int(A));

  // A copy onto it keeps data and time and drops the system bit quietly.
  const QString src = newTempDir() + "/src";
  writeFile(src, "data");
  setXattr(src, "user.borvane.attributes", "4");
  CopyFileWithAttr(src, fs.dir() + "/copy", -1, 4096);
  EXPECT_EQ(readFile(fs.dir() + "/copy"), QByteArray("data"));
  EXPECT_EQ(statField("%Y", fs.dir() + "/copy"), statField("%Y", src));
  EXPECT_EQ(CopyAltStreams(src, fs.dir() + "/copy"), 0u);
}

TEST(FileData, ReadFileDataFillsTheRecordOrLeavesItInitialised) {
  const QString dir = newTempDir();
  writeFile(dir + "/.f", "abc");
  ASSERT_EQ(run("touch", {"-m", "-d", "@1500000000.25", dir + "/.f"}).exitCode, 0);
  TFileData d;
  // Leftovers put in on purpose: the checks below show that ReadFileData resets fields it has no
  // value for.
  d.FullPath = QStringLiteral("stale");
  d.StreamData.BufferSize = 99;
  ASSERT_TRUE(ReadFileData(dir + "/.f", d));
  EXPECT_EQ(d.FileName, QStringLiteral(".f"));
  EXPECT_TRUE(d.FullPath.isEmpty());
  EXPECT_EQ(d.StreamData.BufferSize, 0u);
  EXPECT_EQ(d.FileSize, 3);
  EXPECT_EQ(d.FileAttr, A | H);
  EXPECT_TRUE(d.TimeStamps.Valid);
  // File times count 100 ns ticks since 1601. 11644473600 seconds lie between 1601 and 1970, a
  // second has 10000000 ticks, and the .25 given to touch adds 2500000.
  EXPECT_EQ(d.TimeStamps.LastWriteTime.Value, (1500000000ULL + 11644473600ULL) * 10000000ULL + 2500000ULL);

  // The record still holds the values of .f, so a failed read has to replace them with the name
  // asked for and defaults.
  EXPECT_FALSE(ReadFileData(dir + "/missing.txt", d));
  EXPECT_EQ(d.FileName, QStringLiteral("missing.txt"));
  EXPECT_EQ(d.FileAttr, A);
  EXPECT_EQ(d.FileSize, 0);
  EXPECT_FALSE(d.TimeStamps.Valid);
  EXPECT_TRUE(d.TimeStamps.LastWriteTime.IsZero());
}
