/*
 * Checks the file helpers against real files: copying data, times, permissions and access lists,
 * testing and naming folders and links, and creating a text file with a byte order mark. Each test
 * builds its files in a new temporary folder, calls the helper, and looks at the result through
 * outside programs such as stat, getfattr and getfacl or by reading it back. Two styles of failure
 * appear: most helpers return an error code or false, while CopyFileWithAttr throws ECopyError,
 * which copyError catches for comparison. Tests that need a special file system mount one and are
 * skipped when the mount fails.
 */
#include "files/FileUtils.h"

#include "files/ExtFileStream.h"
#include "ErrorCodes.h"
#include "files/LongPaths.h"

#include "ScratchMount.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

using namespace bvtest;

namespace {

// Path bytes for the system calls. The array is a temporary, so constData() on it is valid only
// within the same full expression; do not store the pointer.
QByteArray enc(const QString &s) { return QFile::encodeName(s); }

// One field of `stat -c FORMAT` (links followed).
QString statField(const char *format, const QString &path) {
  const RunResult r = run(QStringLiteral("stat"), {QStringLiteral("-L"), QStringLiteral("-c"), QString::fromLatin1(format), path});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return QString::fromUtf8(r.out).trimmed();
}

// The user attributes of a file as getfattr prints them (name="value" lines, sorted).
QString userAttributes(const QString &path) {
  // The pattern limits the dump to the user namespace, and a file without such attributes gives an
  // empty text.
  const RunResult r = run(QStringLiteral("getfattr"), {QStringLiteral("--absolute-names"), QStringLiteral("-d"),
                                                       QStringLiteral("-m"), QStringLiteral("^user\\."), path});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  QStringList lines;
  // Drops blank lines and the "# file:" heading, which names the path and would differ between
  // files.
  for (const QString &l : QString::fromUtf8(r.out).split(QLatin1Char('\n')))
    if (!l.isEmpty() && !l.startsWith(QLatin1Char('#'))) lines << l;
  lines.sort();
  return lines.join(QLatin1Char('\n'));
}

// The entries of a folder, hidden ones included.
QStringList entries(const QString &dir) {
  // QDir::System is what makes fifos and broken links show up, and Hidden catches a temporary file
  // whose name starts with a dot. Sorting by name lets the tests compare with fixed lists.
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The exception CopyFileWithAttr raises, or a failure when it raises none.
ECopyError copyError(const QString &src, const QString &dst, int attr = -1) {
  // Only ECopyError is caught; another exception type goes on to the test framework and fails the
  // test there. Without an exception the failure is recorded and an empty error with code 0 is
  // returned, so the caller's comparisons can still run.
  try {
    CopyFileWithAttr(src, dst, attr, 4096);
  } catch (const ECopyError &e) {
    return e;
  }
  ADD_FAILURE() << "no exception copying " << src.toStdString() << " to " << dst.toStdString();
  return ECopyError(QString(), 0);
}

}  // namespace

TEST(CopyFileData, CopiesEveryBlockAndReportsTheFirstError) {
  const QString dir = newTempDir();
  // Sizes around the block size: a last block that is full, short, or empty.
  for (int size : {0, 1, 4095, 4096, 4097, 3 * 4096, 100000}) {
    // The size doubles as the seed, so each size gets its own data and a lost or repeated block
    // shows up in the comparison.
    const QByteArray data = randomBytes(size, quint32(size));
    writeFile(dir + "/src", data);
    // The old text is longer than the copies of 0 and 1 bytes, so a destination that was not
    // shortened would keep its tail.
    writeFile(dir + "/dst", "old contents that are longer than some of the copies");
    ASSERT_EQ(CopyFileData(dir + "/src", dir + "/dst", 4096), 0) << size;
    EXPECT_EQ(readFile(dir + "/dst"), data) << size;
  }
  struct Case {
    const char *what;
    QString src, dst;
    int code;
  } cases[] = {
      {"missing source", dir + "/none", dir + "/x", ERROR_FILE_NOT_FOUND_CODE},
      {"missing destination folder", dir + "/src", dir + "/no/x", ERROR_PATH_NOT_FOUND_CODE},
      {"full disk", dir + "/src", QStringLiteral("/dev/full"), ERROR_DISK_FULL_CODE},
      {"source is a folder", dir, dir + "/y", ERROR_DIRECTORY_CODE},
  };
  // Opening /dev/full succeeds and writing to it fails with "no space left", so that case reaches
  // the write path and not the open path.
  for (const Case &c : cases) EXPECT_EQ(CopyFileData(c.src, c.dst, 4096), c.code) << c.what;
  // The missing source must be noticed before a destination is created, or an empty file would be
  // left behind.
  EXPECT_FALSE(QFile::exists(dir + "/x"));
}

// Opening the destination for writing would empty the source if both are one file. The hard link
// and the symbolic link have different paths, so comparing path texts would not be enough; the
// call returns success and leaves the data in place.
TEST(CopyFileData, TheSameFileUnderAnotherNameIsLeftAlone) {
  const QString dir = newTempDir();
  const QByteArray data = randomBytes(10000, 2);
  writeFile(dir + "/src", data);
  ASSERT_EQ(::link(enc(dir + "/src").constData(), enc(dir + "/hard").constData()), 0);
  ASSERT_EQ(::symlink("src", enc(dir + "/soft").constData()), 0);
  for (const QString &other : {dir + "/src", dir + "/hard", dir + "/soft", dir + "/./src"}) {
    EXPECT_EQ(CopyFileData(dir + "/src", other, 4096), 0) << other.toStdString();
    EXPECT_EQ(readFile(dir + "/src"), data) << other.toStdString();
  }
}

TEST(CopyFileWithAttr, CopiesDataTimeAndPermissionsAndLeavesNoTemporaryFile) {
  const QString dir = newTempDir();
  const QByteArray data = randomBytes(50000, 3);
  writeFile(dir + "/src.bin", data);
  ASSERT_EQ(::chmod(enc(dir + "/src.bin").constData(), 0640), 0);
  // Seven decimals are exactly what a file time can hold, so the two times can be compared digit
  // by digit below.
  ASSERT_EQ(run("touch", {"-m", "-d", "2020-05-06 07:08:09.1234567", dir + "/src.bin"}).exitCode, 0);

  // With -1 for the attributes the copy takes over the source's permissions, here 640.
  CopyFileWithAttr(dir + "/src.bin", dir + "/dst.bin", -1, 4096);
  EXPECT_EQ(readFile(dir + "/dst.bin"), data);
  EXPECT_EQ(statField("%a", dir + "/dst.bin"), QStringLiteral("640"));
  EXPECT_EQ(statField("%.9Y", dir + "/dst.bin"), statField("%.9Y", dir + "/src.bin"));
  // The copy is built under another name in the same folder, so a leftover would appear in this
  // list.
  EXPECT_EQ(entries(dir), (QStringList{"dst.bin", "src.bin"}));

  // Over a read-only copy, with other attributes: the copy gets them.
  ASSERT_EQ(::chmod(enc(dir + "/dst.bin").constData(), 0444), 0);
  writeFile(dir + "/src.bin", "new");
  CopyFileWithAttr(dir + "/src.bin", dir + "/dst.bin", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM, 4096);
  EXPECT_EQ(readFile(dir + "/dst.bin"), QByteArray("new"));
  // Read-only takes the write bits away from the source's 640, which leaves 440.
  EXPECT_EQ(statField("%a", dir + "/dst.bin"), QStringLiteral("440"));
  // Only the system attribute, value 4, needs the extended attribute. Read-only is expressed by
  // the permission bits, and XlFileGetAttr puts the two together again.
  EXPECT_EQ(userAttributes(dir + "/dst.bin"), QStringLiteral("user.borvane.attributes=\"4\""));
  EXPECT_EQ(XlFileGetAttr(dir + "/dst.bin", true), int(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));

  // And back to a plain writable file.
  CopyFileWithAttr(dir + "/src.bin", dir + "/dst.bin", FILE_ATTRIBUTE_ARCHIVE, 4096);
  EXPECT_EQ(statField("%a", dir + "/dst.bin"), QStringLiteral("640"));
  // The earlier "4" must be gone: a plain archive file carries no extended attribute at all.
  EXPECT_EQ(userAttributes(dir + "/dst.bin"), QString());
  EXPECT_EQ(entries(dir), (QStringList{"dst.bin", "src.bin"}));

  // The same file under another name is not touched.
  ASSERT_EQ(::symlink("src.bin", enc(dir + "/link").constData()), 0);
  CopyFileWithAttr(dir + "/src.bin", dir + "/link", -1, 4096);
  EXPECT_EQ(readFile(dir + "/src.bin"), QByteArray("new"));
}

TEST(CopyFileWithAttr, AFutureTimeBecomesNow) {
  const QString dir = newTempDir();
  writeFile(dir + "/src", "x");
  ASSERT_EQ(run("touch", {"-m", "-d", "+10 years", dir + "/src"}).exitCode, 0);
  // Taken before the copy, so the new stamp must lie between this moment and the one after it. A
  // second of slack on both sides allows for rounding to whole seconds.
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  CopyFileWithAttr(dir + "/src", dir + "/dst", -1, 4096);
  const qint64 stamped = statField("%Y", dir + "/dst").toLongLong();
  EXPECT_GE(stamped, before - 1);
  EXPECT_LE(stamped, QDateTime::currentSecsSinceEpoch() + 1);
}

// Each case gives the message and the code of the exception. The path in the message is the
// caller's own, not that of a temporary file, and an empty destination is reported with the
// source's path.
TEST(CopyFileWithAttr, FailuresRaiseTheSharedTextsAndKeepTheOldDestination) {
  const QString dir = newTempDir();
  writeFile(dir + "/src", "data");
  writeFile(dir + "/dst", "previous");
  QDir().mkpath(dir + "/folder");
  struct Case {
    const char *what;
    QString src, dst;
    QString text;
    int code;
  } cases[] = {
      {"missing source", dir + "/none", dir + "/dst", "File not found: \"" + dir + "/none\"", 2},
      {"empty destination", dir + "/src", QString(), "File not found: \"" + dir + "/src\"", 2},
      {"folder as source", dir + "/folder", dir + "/dst", "File not found: \"" + dir + "/folder\"", 2},
      {"folder in the destination's place", dir + "/src", dir + "/folder", "Error creating \"" + dir + "/folder\"", 5},
      {"missing destination folder", dir + "/src", dir + "/no/dst", "Error creating \"" + dir + "/no/dst\"", 3},
      // The kernel refuses to read /proc/self/mem at offset 0 (EIO), also for root.
      {"read error", QStringLiteral("/proc/self/mem"), dir + "/dst", "Error reading from \"/proc/self/mem\"", 31},
  };
  for (const Case &c : cases) {
    const ECopyError e = copyError(c.src, c.dst);
    EXPECT_EQ(e.Message(), c.text) << c.what;
    EXPECT_EQ(e.ErrorCode(), c.code) << c.what;
  }
  // Several cases aim at this file, and the read error strikes after the copy has begun. The old
  // contents survive because the data goes to a temporary file first.
  EXPECT_EQ(readFile(dir + "/dst"), QByteArray("previous"));
  EXPECT_EQ(entries(dir), (QStringList{"dst", "folder", "src"}));
}

TEST(CopyFileWithAttr, AFullDiskIs112AndLeavesNeitherAPartialFileNorATemporaryOne) {
  ScratchMount fs("tmpfs", 128);
  if (!fs.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
  const QString src = newTempDir() + "/big.bin";
  // 400 KiB do not fit on the small mount, so the copy fails while writing rather than while
  // creating its file.
  writeFile(src, randomBytes(400 * 1024, 4));
  writeFile(fs.dir() + "/dst.bin", "previous");
  const ECopyError e = copyError(src, fs.dir() + "/dst.bin");
  EXPECT_EQ(e.ErrorCode(), ERROR_DISK_FULL_CODE);
  EXPECT_EQ(e.Message(), "Error writing to \"" + fs.dir() + "/dst.bin\"");
  EXPECT_EQ(readFile(fs.dir() + "/dst.bin"), QByteArray("previous"));
  // The temporary file has to be removed on failure too, or it would go on filling the disk.
  EXPECT_EQ(entries(fs.dir()), QStringList{"dst.bin"});
}

// The temporary file of a copy is private while the data goes in.
TEST(CopyFileWithAttr, TheCopyInProgressIsOwnerOnlyUnderAUniqueName) {
  const QString dir = newTempDir();
  // A fifo as source blocks the copy half-way, so the temporary file can be looked at.
  const QString fifo = dir + "/fifo";
  ASSERT_EQ(::mkfifo(enc(fifo).constData(), 0644), 0);
  QString tempMode;
  QStringList seen;
  // Opened for both directions, so that it never waits for a reader.
  const int fd = ::open(enc(fifo).constData(), O_RDWR);
  ASSERT_GE(fd, 0);
  // The copy reads these three bytes and then waits, because the fifo still has an open writing
  // end.
  ASSERT_EQ(::write(fd, "abc", 3), 3);
  // The copy blocks the test's own thread, so a second thread does the looking. It polls until the
  // folder holds the fifo and the temporary file, or until the guard time runs out.
  std::thread writer([&] {
    // The copy has opened its temporary file by now or does so soon.
    for (QDeadlineTimer deadline(bvtest::kWaitGuardMs); seen.size() < 2 && !deadline.hasExpired();) {
      seen = entries(dir);
      if (seen.size() < 2) ::usleep(2000);
    }
    // The mode must be read before the descriptor is closed. Closing gives the copy its end of
    // file, after which it renames or removes the temporary file. The close is also reached when
    // the wait timed out, so the copy does not hang.
    for (const QString &name : seen)
      if (name != QLatin1String("fifo")) tempMode = statField("%a", dir + "/" + name);
    ::close(fd);
  });
  CopyFileWithAttr(fifo, dir + "/dst", FILE_ATTRIBUTE_ARCHIVE, 4096);
  // seen and tempMode are written by the other thread without a lock, so they may be read only
  // after the join.
  writer.join();
  ASSERT_EQ(seen.size(), 2) << seen.join(' ').toStdString();
  // The fifo itself was created with 0644, so 600 shows that the temporary file does not start
  // with the source's permissions.
  EXPECT_EQ(tempMode, QStringLiteral("600"));
  EXPECT_EQ(readFile(dir + "/dst"), QByteArray("abc"));
  EXPECT_EQ(entries(dir), (QStringList{"dst", "fifo"}));
}

TEST(CopyFileAcl, TheAccessListAndAFoldersDefaultListReachTheCopy) {
  const QString dir = newTempDir();
  writeFile(dir + "/src", "x");
  writeFile(dir + "/dst", "x");
  ASSERT_EQ(run("setfacl", {"-m", "u:nobody:r,g:daemon:rw", dir + "/src"}).exitCode, 0);
  ASSERT_EQ(CopyFileAcl(dir + "/src", dir + "/dst"), 0u);
  // The header names the file and its owner; leaving it out lets the lists of two files be
  // compared as whole texts.
  const auto acl = [](const QString &p) {
    const RunResult r = run("getfacl", {"--omit-header", "--absolute-names", p});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out);
  };
  EXPECT_TRUE(acl(dir + "/dst").contains(QStringLiteral("user:nobody:r--"))) << acl(dir + "/dst").toStdString();
  EXPECT_EQ(acl(dir + "/dst"), acl(dir + "/src"));

  QDir().mkpath(dir + "/sdir");
  QDir().mkpath(dir + "/ddir");
  // -d sets the default list of a folder, which new entries inherit. It is separate from the
  // folder's own access list, and both must be copied.
  ASSERT_EQ(run("setfacl", {"-d", "-m", "u:nobody:rx", dir + "/sdir"}).exitCode, 0);
  ASSERT_EQ(CopyFileAcl(dir + "/sdir", dir + "/ddir"), 0u);
  EXPECT_TRUE(acl(dir + "/ddir").contains(QStringLiteral("default:user:nobody:r-x")));
  EXPECT_EQ(acl(dir + "/ddir"), acl(dir + "/sdir"));
  // A source without a default list takes the copy's away.
  QDir().mkpath(dir + "/plain");
  ASSERT_EQ(CopyFileAcl(dir + "/plain", dir + "/ddir"), 0u);
  EXPECT_FALSE(acl(dir + "/ddir").contains(QStringLiteral("default:")));

  EXPECT_EQ(CopyFileAcl(dir + "/none", dir + "/dst"), 2u);
  EXPECT_EQ(CopyFileAcl(dir + "/src", dir + "/none"), 2u);
}

TEST(CopyFileAcl, AFileSystemWithoutListsIsNoError) {
  ScratchMount fs("ramfs");
  if (!fs.mounted()) GTEST_SKIP() << "needs root to mount a ramfs";
  const QString src = newTempDir() + "/src";
  writeFile(src, "x");
  // Gives the source a list that the ramfs cannot store, so the call has something to drop and
  // must still return 0.
  ASSERT_EQ(run("setfacl", {"-m", "u:nobody:r", src}).exitCode, 0);
  writeFile(fs.dir() + "/dst", "x");
  EXPECT_EQ(CopyFileAcl(src, fs.dir() + "/dst"), 0u);
}

// The modes include set-group-id (02750) and set-user-id (04711), which a copy limited to the nine
// permission bits would lose.
TEST(CopyFileMode, PermissionBitsAndSetIdBitsCarryOver) {
  const QString dir = newTempDir();
  writeFile(dir + "/src", "x");
  writeFile(dir + "/dst", "x");
  for (mode_t mode : {mode_t(0600), mode_t(0755), mode_t(02750), mode_t(04711), mode_t(0444)}) {
    ASSERT_EQ(::chmod(enc(dir + "/src").constData(), mode), 0);
    ASSERT_EQ(CopyFileMode(dir + "/src", dir + "/dst"), 0u);
    // stat prints the mode in octal digits, hence the base 8.
    EXPECT_EQ(statField("%a", dir + "/dst").toUInt(nullptr, 8), uint(mode));
  }
  EXPECT_EQ(CopyFileMode(dir + "/none", dir + "/dst"), 2u);
}

TEST(FileUtils, FolderTestsAndNames) {
  const QString dir = newTempDir();
  EXPECT_TRUE(IsEmptyDir(dir));
  // A missing folder counts as empty, whereas a single hidden file makes a folder not empty.
  EXPECT_TRUE(IsEmptyDir(dir + "/none"));
  writeFile(dir + "/.hidden", "x");
  EXPECT_FALSE(IsEmptyDir(dir));

  // Done after the hidden file was written, since adding an entry changes the folder's own time.
  ASSERT_EQ(run("touch", {"-m", "-d", "2021-03-04 05:06:08", dir}).exitCode, 0);
  TDateTime dt = 0;
  ASSERT_TRUE(GetDirDateTime(dir, dt));
  TFileAttrData data;
  ASSERT_EQ(GetFileAttrData(dir, data, true), 0u);
  // DirAge returns the local DOS time as a signed number, so it is compared as unsigned. -1 is
  // kept for a path that is not a folder.
  EXPECT_EQ(quint32(DirAge(dir)), FileTimeToDosTime(data.LastWriteTime));
  EXPECT_EQ(DirAge(dir + "/.hidden"), -1);
  EXPECT_FALSE(GetDirDateTime(dir + "/.hidden", dt));

  // True means that no such file is left, so a file that was never there counts as success.
  EXPECT_TRUE(DeleteFileIfExists(dir + "/none"));
  EXPECT_TRUE(DeleteFileIfExists(dir + "/.hidden"));
  EXPECT_FALSE(QFile::exists(dir + "/.hidden"));
  EXPECT_FALSE(DeleteFileIfExists(dir));  // a folder is no file

  // Links: the fully resolved target, relative targets against the link's folder.
  QDir().mkpath(dir + "/sub");
  writeFile(dir + "/sub/t", "x");
  ASSERT_EQ(::symlink("sub/t", enc(dir + "/l1").constData()), 0);
  ASSERT_EQ(::symlink("l1", enc(dir + "/l2").constData()), 0);
  ASSERT_EQ(::symlink("gone", enc(dir + "/dangling").constData()), 0);
  QString target;
  EXPECT_TRUE(GetLinkTarget(dir + "/l2", target));
  // The expected path is canonical as well, because the temporary folder may itself be reached
  // through a link.
  EXPECT_EQ(target, QFileInfo(dir + "/sub/t").canonicalFilePath());
  EXPECT_FALSE(GetLinkTarget(dir + "/dangling", target));
  EXPECT_FALSE(GetLinkTarget(dir + "/sub/t", target));
  // target still held the path from the successful call, so a failure must clear it.
  EXPECT_TRUE(target.isEmpty());

  {
    // Opened through two links, yet the name found from the handle is that of the real file.
    TExtFileStream f(dir + "/l2", fmOpenRead);
    QString name;
    ASSERT_TRUE(GetFileNameFromHandle(f.Handle(), name));
    EXPECT_EQ(name, QFileInfo(dir + "/sub/t").canonicalFilePath());
    // The descriptor stays valid after the unlink, but the file no longer has a name, so the
    // lookup must fail rather than return the old path.
    ASSERT_EQ(::unlink(enc(dir + "/sub/t").constData()), 0);
    EXPECT_FALSE(GetFileNameFromHandle(f.Handle(), name));
  }
  QString name;
  EXPECT_FALSE(GetFileNameFromHandle(-1, name));
  // Two spellings of one folder count as the same, and a missing path is not the same as anything.
  EXPECT_TRUE(IsSameFile(dir + "/sub", dir + "/sub/../sub"));
  EXPECT_FALSE(IsSameFile(dir + "/sub", dir + "/none"));
}

TEST(CreateUtf8TextFile, WritesTheMarkAndEmptiesAnOldFile) {
  const QString dir = bvtest::newTempDir();
  const QString log = dir + "/BvWatchdog 2026-12-12.log";
  EXPECT_EQ(CreateUtf8TextFile(log), 0u);
  // These three bytes are the UTF-8 byte order mark, and the file holds nothing else.
  EXPECT_EQ(bvtest::readFile(log), QByteArray("\xEF\xBB\xBF"));
  bvtest::writeFile(log, "old contents");
  // A second call must replace the old text, not put the mark in front of it or after it.
  EXPECT_EQ(CreateUtf8TextFile(log), 0u);
  EXPECT_EQ(bvtest::readFile(log), QByteArray("\xEF\xBB\xBF"));
  // python3 reads it as an empty UTF-8 text with mark.
  const bvtest::RunResult r = bvtest::run(
      "/usr/bin/python3", {"-c", "import sys; print(repr(open(sys.argv[1], encoding='utf-8-sig').read()))", log});
  // The utf-8-sig decoder removes the mark, so python sees an empty string, whose repr is two
  // quotes.
  EXPECT_EQ(r.out.trimmed(), QByteArray("''"));
  // Failures that hold for root too: a missing folder, a file in the way, a folder.
  EXPECT_EQ(CreateUtf8TextFile(dir + "/missing/x.log"), 3u);
  // Here the log file stands where a folder is needed. Only a nonzero code is expected, as its
  // exact value is not fixed by this test.
  EXPECT_NE(CreateUtf8TextFile(log + "/x.log"), 0u);
  EXPECT_NE(CreateUtf8TextFile(dir), 0u);
  EXPECT_EQ(CreateUtf8TextFile(QString()), 2u);
}
