/*
 * Runs the delete, move, folder and attribute calls on real files and checks two things: the
 * number they return and what is then on disk. The delete, move and set-attribute calls return 0
 * for success and an error code otherwise. Each test works in a folder of its own from newTempDir,
 * so none depends on another's leftovers. Modes and times are read back through the external stat
 * tool, so the result does not rest on the code under test alone.
 */
#include "files/LongPaths.h"

#include "ErrorCodes.h"
#include "files/FileUtils.h"

#include "ScratchMount.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace bvtest;

namespace {
QByteArray enc(const QString &s) { return QFile::encodeName(s); }

// Runs stat without -L, so a link would be described itself and not its target. A failing stat is
// recorded but does not stop the test. The trim removes the line end, so "%a" gives just "444".
QString statField(const char *format, const QString &path) {
  const RunResult r = run(QStringLiteral("stat"), {QStringLiteral("-c"), QString::fromLatin1(format), path});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return QString::fromUtf8(r.out).trimmed();
}
}  // namespace

// Linux has no extended-length form: paths pass unchanged, and a name the file
// system cannot hold fails in the operation with 206 and its text.
TEST(LongPaths, PathsPassUnchangedAndTooLongNamesGive206) {
  const QString dir = newTempDir();
  // 300 letters exceed the 255 bytes that common Linux file systems allow for one name.
  const QString longPath = dir + "/" + QString(300, QLatin1Char('n'));
  for (const QString &p : {QString(), QStringLiteral("rel/x"), dir, longPath, QStringLiteral("/") + QString(5000, 'd')})
    EXPECT_EQ(XlPathName(p), p);
  EXPECT_EQ(XlDeleteFile(longPath, false), 206u);
  // The source exists, so the code can only come from the name of the destination.
  EXPECT_EQ(XlMoveFile(dir, longPath), 206u);
  EXPECT_EQ(XlFileGetAttr(longPath, true), -1);
  EXPECT_EQ(SystemErrorMessage(206), QStringLiteral("The filename or extension is too long"));
  // A long path whose every name is short is fine.
  QString deep = dir;
  while (deep.size() < 600) deep += QStringLiteral("/abcdefghij");
  // Each turn adds 11 characters, so the path ends at 600 or a little more while no single name is
  // longer than 10 letters.
  ASSERT_TRUE(QDir().mkpath(deep));
  writeFile(deep + "/f", "x");
  EXPECT_TRUE(XlFileExists(XlPathName(deep + "/f"), true));
  EXPECT_EQ(XlDeleteFile(deep + "/f", true), 0u);
}

TEST(LongPaths, DeleteClearsReadOnlyFirstAndReportsMissingFiles) {
  const QString dir = newTempDir();
  writeFile(dir + "/ro", "x");
  ASSERT_EQ(::chmod(enc(dir + "/ro").constData(), 0444), 0);
  EXPECT_EQ(XlDeleteFile(dir + "/ro", true), 0u);
  EXPECT_FALSE(QFile::exists(dir + "/ro"));
  // Code 2 means the folder is there but the file is not; code 3, two lines on, means the folder
  // itself is missing. XlDeleteExistingFile counts a missing file as success.
  EXPECT_EQ(XlDeleteFile(dir + "/ro", true), 2u);
  EXPECT_EQ(XlDeleteFile(dir + "/ro", false), 2u);
  EXPECT_EQ(XlDeleteFile(dir + "/no/ro", false), 3u);
  EXPECT_EQ(XlDeleteExistingFile(dir + "/ro", true), 0u);

  // A link is deleted itself, never its target.
  writeFile(dir + "/t", "x");
  // chmod follows links, so clearing read-only through the link would change this mode. The check
  // for 444 after the delete would show it.
  ASSERT_EQ(::chmod(enc(dir + "/t").constData(), 0444), 0);
  ASSERT_EQ(::symlink("t", enc(dir + "/l").constData()), 0);
  EXPECT_EQ(XlDeleteFile(dir + "/l", true), 0u);
  EXPECT_TRUE(QFile::exists(dir + "/t"));
  EXPECT_EQ(statField("%a", dir + "/t"), QStringLiteral("444"));
  // A folder is no file.
  QDir().mkpath(dir + "/d");
  EXPECT_NE(XlDeleteFile(dir + "/d", false), 0u);
  EXPECT_TRUE(QFileInfo(dir + "/d").isDir());
}

TEST(LongPaths, MoveNeverReplaces) {
  const QString dir = newTempDir();
  writeFile(dir + "/a", "A");
  writeFile(dir + "/b", "B");
  // A plain rename on Linux replaces the destination silently. Both contents are read back to show
  // that the refusal touched neither file.
  EXPECT_EQ(XlMoveFile(dir + "/a", dir + "/b"), 183u);
  EXPECT_EQ(readFile(dir + "/a"), QByteArray("A"));
  EXPECT_EQ(readFile(dir + "/b"), QByteArray("B"));
  EXPECT_EQ(XlMoveFile(dir + "/a", dir + "/c"), 0u);
  EXPECT_EQ(readFile(dir + "/c"), QByteArray("A"));
  EXPECT_FALSE(QFile::exists(dir + "/a"));
  // The file now lives at /c, so /a is a missing source and gives 2. A present source with a
  // missing destination folder gives 3.
  EXPECT_EQ(XlMoveFile(dir + "/a", dir + "/d"), 2u);
  EXPECT_EQ(XlMoveFile(dir + "/c", dir + "/no/d"), 3u);
  QDir().mkpath(dir + "/f1");
  EXPECT_EQ(XlMoveFile(dir + "/f1", dir + "/f2"), 0u);
  EXPECT_TRUE(QFileInfo(dir + "/f2").isDir());
}

// Across file systems a file is copied with what a move keeps, then the source removed.
TEST(LongPaths, MoveToAnotherFileSystemKeepsContentsModeTimesAndStreams) {
  ScratchMount fs("tmpfs", 1024);
  if (!fs.mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
  const QString dir = newTempDir();
  const QByteArray data = randomBytes(300000, 9);
  writeFile(dir + "/f", data);
  ASSERT_EQ(run("setfattr", {"-n", "user.note", "-v", "kept", dir + "/f"}).exitCode, 0);
  ASSERT_EQ(::chmod(enc(dir + "/f").constData(), 0440), 0);
  // Set after the contents are written, because writing sets the modification time anew. The
  // fraction .789 would be lost by a copy that keeps whole seconds only.
  ASSERT_EQ(run("touch", {"-d", "2019-02-03 04:05:06.789", dir + "/f"}).exitCode, 0);
  const QString mtime = statField("%.9Y", dir + "/f");

  // A rename cannot cross file systems, so this has to take the copying way.
  ASSERT_EQ(XlMoveFile(dir + "/f", fs.dir() + "/f"), 0u);
  EXPECT_FALSE(QFile::exists(dir + "/f"));
  EXPECT_EQ(readFile(fs.dir() + "/f"), data);
  EXPECT_EQ(statField("%a", fs.dir() + "/f"), QStringLiteral("440"));
  EXPECT_EQ(statField("%.9Y", fs.dir() + "/f"), mtime);
  const RunResult attr = run("getfattr", {"--only-values", "-n", "user.note", fs.dir() + "/f"});
  EXPECT_EQ(attr.out, QByteArray("kept"));

  // An existing name there is not replaced, and folders stay where they are.
  writeFile(dir + "/g", "new");
  EXPECT_EQ(XlMoveFile(dir + "/g", fs.dir() + "/f"), 183u);
  EXPECT_EQ(readFile(dir + "/g"), QByteArray("new"));
  QDir().mkpath(dir + "/folder");
  // The same kind of move gives 0 inside one file system, as MoveNeverReplaces checks; between two
  // it is refused with 17.
  EXPECT_EQ(XlMoveFile(dir + "/folder", fs.dir() + "/folder"), 17u);
  EXPECT_TRUE(QFileInfo(dir + "/folder").isDir());
}

TEST(LongPaths, ForceDirectoriesAndIsDirectory) {
  const QString dir = newTempDir();
  const QString deep = dir + "/a/b/c d/e";
  EXPECT_FALSE(IsDirectory(deep));
  EXPECT_TRUE(XlForceDirectories(deep));
  EXPECT_TRUE(IsDirectory(deep));
  EXPECT_TRUE(XlForceDirectories(deep)) << "a folder that is there already";
  // A file in the way fails, for root too.
  writeFile(dir + "/file", "x");
  EXPECT_FALSE(IsDirectory(dir + "/file"));
  EXPECT_FALSE(XlForceDirectories(dir + "/file/sub"));
  EXPECT_FALSE(XlForceDirectories(QString()));
  // A link counts by its target.
  ASSERT_EQ(::symlink(enc(dir + "/a").constData(), enc(dir + "/link").constData()), 0);
  EXPECT_TRUE(IsDirectory(dir + "/link"));
  EXPECT_FALSE(IsDirectory(dir + "/missing"));
}

TEST(LongPaths, SetFileAttrKeepsOnlyTheBitsACopyCarries) {
  const QString dir = newTempDir();
  const QString f = dir + "/f.txt";
  writeFile(f, "x");
  // The directory bit (0x10) is masked away; read-only is set.
  EXPECT_EQ(XlSetFileAttr(f, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY, true), 0u);
  // The failure value -1 has this bit set as well, so the owner's write permission is checked
  // separately on the next line.
  EXPECT_TRUE(XlFileGetAttr(f, true) & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(QFileInfo(f).permissions() & QFileDevice::WriteOwner);
  EXPECT_EQ(XlSetFileAttr(f, FILE_ATTRIBUTE_NORMAL, true), 0u);
  EXPECT_FALSE(XlFileGetAttr(f, true) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(XlSetFileAttr(dir + "/missing", FILE_ATTRIBUTE_NORMAL, true), 2u);
}
