/*
 * Checks that files are written whole or not at all, using real files in a fresh folder for each
 * test. CopyFileAtomic answers with a bool and an optional code, WriteFileAtomic with the code
 * itself, where 0 is success. FileSizeLimit makes a write fail half way. Afterwards the tests
 * compare contents, permission bits and mostly the folder's complete listing, which would show a
 * forgotten temporary file.
 */
#include "ErrorCodes.h"
#include "FileCopy.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace bvtest;

namespace {

// Includes hidden entries, since a temporary file may have a leading dot.
QStringList entries(const QString &dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

TEST(CopyFileAtomic, CopiesDataPermissionsAndLastWriteTime) {
  const QString dir = newTempDir();
  const QString src = dir + "/src.ini", dst = dir + "/dst.ini";
  // Larger than one buffer and not a multiple of it.
  const QByteArray data = randomBytes(262144 * 2 + 123);
  // 524411 bytes: two full buffers of 262144 and a rest of 123, so the last, partly filled buffer
  // is covered too.
  writeFile(src, data);
  // This is 0640, which differs from the 0644 a new file usually gets, so a copy that ignored the
  // source's bits would be noticed.
  QFile::setPermissions(src, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
  // A whole second, long past: it needs no fine time resolution and cannot be mistaken for the
  // time of copying.
  const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1500000000);
  {
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
  }
  // Starts at -1 to show that success sets the code to 0 and does not leave it untouched.
  int code = -1;
  ASSERT_TRUE(CopyFileAtomic(src, dst, &code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(readFile(dst), data);
  EXPECT_EQ(QFileInfo(dst).lastModified(), stamp);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(dst).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(entries(dir), (QStringList{"dst.ini", "src.ini"}));
}

TEST(CopyFileAtomic, ReplacesAnExistingFileWhole) {
  const QString dir = newTempDir();
  writeFile(dir + "/a", "new contents");
  // Longer than the new text, so overwriting in place without truncating would leave a tail.
  writeFile(dir + "/b", "old contents that are longer than the new ones");
  ASSERT_TRUE(CopyFileAtomic(dir + "/a", dir + "/b"));
  EXPECT_EQ(readFile(dir + "/b"), "new contents");
}

TEST(CopyFileAtomic, FailureHalfWayLeavesNoPartialFile) {
  const QString dir = newTempDir();
  const QString src = dir + "/big", dst = dir + "/copy";
  writeFile(src, randomBytes(1 << 20));
  int code = 0;
  {
    // 64 KiB of the 1 MiB fit, so the failure comes after writing has begun and not on opening.
    FileSizeLimit limit(64 * 1024);
    EXPECT_FALSE(CopyFileAtomic(src, dst, &code));
  }
  EXPECT_NE(code, 0);
  EXPECT_FALSE(QFileInfo::exists(dst));
  EXPECT_EQ(entries(dir), QStringList{"big"});  // no temporary file either
}

TEST(CopyFileAtomic, FailureKeepsTheOldDestination) {
  const QString dir = newTempDir();
  writeFile(dir + "/big", randomBytes(1 << 20));
  writeFile(dir + "/copy", "keep me");
  {
    FileSizeLimit limit(64 * 1024);
    EXPECT_FALSE(CopyFileAtomic(dir + "/big", dir + "/copy"));
  }
  // The incomplete copy must never reach the destination's name, or the old contents would be
  // lost.
  EXPECT_EQ(readFile(dir + "/copy"), "keep me");
  EXPECT_EQ(entries(dir), (QStringList{"big", "copy"}));
}

TEST(CopyFileAtomic, ReportsMissingSourceAndUnusableDestination) {
  const QString dir = newTempDir();
  int code = 0;
  EXPECT_FALSE(CopyFileAtomic(dir + "/missing", dir + "/x", &code));
  EXPECT_EQ(code, ERROR_FILE_NOT_FOUND_CODE);

  writeFile(dir + "/src", "data");
  writeFile(dir + "/file", "a regular file where a folder must be");
  EXPECT_FALSE(CopyFileAtomic(dir + "/src", dir + "/file/x", &code));
  // The source exists this time; "file" is no folder, so the path is reported and not the file.
  EXPECT_EQ(code, ERROR_PATH_NOT_FOUND_CODE);

  // A folder is no file to copy.
  QDir().mkpath(dir + "/folder");
  EXPECT_FALSE(CopyFileAtomic(dir + "/folder", dir + "/y", &code));
  EXPECT_FALSE(QFileInfo::exists(dir + "/y"));
}

TEST(WriteFileAtomic, ModeOfNewAndReplacedFiles) {
  const QString dir = newTempDir();
  // The mask 07777 also covers the set-id and sticky bits. A lambda that returns a value cannot
  // use ASSERT, hence EXPECT.
  const auto modeOf = [](const QString &path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
  };
  // A new file follows the umask; a replaced one keeps its bits.
  EXPECT_EQ(WriteFileAtomic(dir + "/new", "one"), 0);
  // The umask can only be read by setting it, so it is cleared and put back at once. With 022, the
  // new file has 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(modeOf(dir + "/new"), 0666u & ~mask);
  ASSERT_TRUE(QFile::setPermissions(dir + "/new", QFile::ReadOwner | QFile::WriteOwner));
  EXPECT_EQ(WriteFileAtomic(dir + "/new", "two"), 0);
  EXPECT_EQ(readFile(dir + "/new"), "two");
  EXPECT_EQ(modeOf(dir + "/new"), 0600u);
  // A fixed mode wins over both.
  TAtomicWriteOptions exec;
  // The file has 0600 at this point, so bits kept from it would show.
  exec.Mode = 0755;
  EXPECT_EQ(WriteFileAtomic(dir + "/new", "three", exec), 0);
  EXPECT_EQ(modeOf(dir + "/new"), 0755u);
  EXPECT_EQ(entries(dir), QStringList{"new"});
}

TEST(WriteFileAtomic, LinksFollowedOrReplaced) {
  const QString dir = newTempDir();
  writeFile(dir + "/real", "old");
  ASSERT_TRUE(QFile::link(dir + "/real", dir + "/link"));
  // By default the link stays and the file it points to gets the data.
  EXPECT_EQ(WriteFileAtomic(dir + "/link", "through the link"), 0);
  EXPECT_TRUE(QFileInfo(dir + "/link").isSymLink());
  EXPECT_EQ(readFile(dir + "/real"), "through the link");

  TAtomicWriteOptions replace;
  // Now the link itself gives way to a regular file, and "real" keeps its earlier text.
  replace.FollowLink = false;
  EXPECT_EQ(WriteFileAtomic(dir + "/link", "instead of the link", replace), 0);
  EXPECT_FALSE(QFileInfo(dir + "/link").isSymLink());
  EXPECT_EQ(readFile(dir + "/link"), "instead of the link");
  EXPECT_EQ(readFile(dir + "/real"), "through the link");

  // A copy replaces a link too, as the shell's copy expects.
  ASSERT_TRUE(QFile::remove(dir + "/link"));
  // A link cannot be created over an existing name, so the regular file left by the last write had
  // to go first.
  ASSERT_TRUE(QFile::link(dir + "/real", dir + "/link"));
  writeFile(dir + "/src", "copied");
  ASSERT_TRUE(CopyFileAtomic(dir + "/src", dir + "/link"));
  EXPECT_FALSE(QFileInfo(dir + "/link").isSymLink());
  EXPECT_EQ(readFile(dir + "/real"), "through the link");
}

TEST(WriteFileAtomic, FailuresGiveCodesAndLeaveNothingBehind) {
  const QString dir = newTempDir();
  writeFile(dir + "/file", "keep me");
  QDir().mkpath(dir + "/folder");
  // A missing folder is an error and is not created. An empty path counts as a missing file, not
  // as a missing folder.
  const struct {
    const char *name;
    QString path;
    int code;
  } cases[] = {
      {"below a regular file", dir + "/file/x", ERROR_PATH_NOT_FOUND_CODE},
      {"folder missing", dir + "/missing/x", ERROR_PATH_NOT_FOUND_CODE},
      {"a folder", dir + "/folder", ERROR_DIRECTORY_CODE},
      {"no name", QString(), ERROR_FILE_NOT_FOUND_CODE},
  };
  for (const auto &c : cases) EXPECT_EQ(WriteFileAtomic(c.path, "data"), c.code) << c.name;
  {
    // The 4096 bytes exceed the limit, so this write fails although the path is usable.
    FileSizeLimit limit(1024);
    EXPECT_NE(WriteFileAtomic(dir + "/file", QByteArray(4096, 'x')), 0);
  }
  EXPECT_EQ(readFile(dir + "/file"), "keep me");
  EXPECT_EQ(entries(dir), (QStringList{"file", "folder"}));
  // A temporary file could also have been left inside the folder that was given as the target.
  EXPECT_TRUE(entries(dir + "/folder").isEmpty());
}
