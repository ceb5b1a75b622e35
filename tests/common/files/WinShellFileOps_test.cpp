// The shell's file operations: copies, moves (also across file systems, with
// named streams), deletes, and the trash below the test's private XDG_DATA_HOME.
#include "files/WinShellFileOps.h"

#include "ErrorCodes.h"
#include "ScratchMount.h"
#include "TestEnv.h"
#include "files/NamedStreams.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the variable's value as a path, decoded the way Qt decodes file names, so it can be
// compared with the other QString paths here. An unset variable gives an empty string.
QString env(const char *name) { return QFile::decodeName(qgetenv(name)); }

// Joins with exactly one slash and normalizes nothing. `name` may hold several parts, as in
// "sub/b.bin", but `dir` should come without a trailing slash.
QString path(const QString &dir, const QString &name) { return dir + QLatin1Char('/') + name; }

// Builds a small tree: a.txt, .hidden, sub/b.bin, sub/deeper/c.txt, link -> a.txt.
void makeTree(const QString &root) {
  // Nothing here creates root, sub or sub/deeper first: makeTree relies on writeFile for the
  // missing folders.
  bvtest::writeFile(path(root, QStringLiteral("a.txt")), QByteArray("alpha"));
  bvtest::writeFile(path(root, QStringLiteral(".hidden")), QByteArray("hidden"));
  // The array starts uninitialized, so the loop has to set every byte. The values wrap at 256:
  // index 36 gives 252, index 37 gives 259, stored as 3.
  QByteArray big(300000, Qt::Uninitialized);
  for (int i = 0; i < big.size(); ++i) big[i] = char(i * 7);
  bvtest::writeFile(path(root, QStringLiteral("sub/b.bin")), big);
  bvtest::writeFile(path(root, QStringLiteral("sub/deeper/c.txt")), QByteArray("charlie"));
  // The link target is relative on purpose. It then resolves inside whichever tree the link lies
  // in, which is what expectTree asks of a copy; an absolute target would go on leading to the
  // source.
  ASSERT_TRUE(QFile::link(QStringLiteral("a.txt"), path(root, QStringLiteral("link"))));
  // The execute bit is the mark by which expectTree sees that permissions travelled with the file.
  QFile::setPermissions(path(root, QStringLiteral("a.txt")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // The time is set last, after the data is written, because a later write would renew it. It lies
  // far in the past (2001), so a copy that merely got the current time cannot pass.
  QFile f(path(root, QStringLiteral("sub/b.bin")));
  // A failed ASSERT leaves only makeTree, not the test that called it, and it needs a function
  // that returns void.
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000), QFileDevice::FileModificationTime);
}

// Checks that `copy` holds the tree of makeTree with its data, link and times.
void expectTree(const QString &copy) {
  // EXPECT rather than ASSERT, so one run reports everything that differs in the tree.
  EXPECT_EQ(bvtest::readFile(path(copy, QStringLiteral("a.txt"))), QByteArray("alpha"));
  EXPECT_EQ(bvtest::readFile(path(copy, QStringLiteral(".hidden"))), QByteArray("hidden"));
  EXPECT_EQ(bvtest::readFile(path(copy, QStringLiteral("sub/b.bin"))).size(), 300000);
  EXPECT_EQ(bvtest::readFile(path(copy, QStringLiteral("sub/deeper/c.txt"))), QByteArray("charlie"));
  const QFileInfo link(path(copy, QStringLiteral("link")));
  EXPECT_TRUE(link.isSymLink());
  // symLinkTarget gives an absolute path, with a relative target resolved against the link's own
  // folder. For a copy in /t/dst the answer must be /t/dst/a.txt; a link still leading to
  // /t/src/a.txt fails here.
  EXPECT_EQ(QFile(link.filePath()).symLinkTarget(), path(copy, QStringLiteral("a.txt")));
  EXPECT_TRUE(QFileInfo(path(copy, QStringLiteral("a.txt"))).permissions() & QFileDevice::ExeOwner);
  EXPECT_EQ(QFileInfo(path(copy, QStringLiteral("sub/b.bin"))).lastModified().toSecsSinceEpoch(), 1000000000);
}

}  // namespace

TEST(WinShellFiles, CopyFilesAndFolders) {
  const QString dir = bvtest::newTempDir(QStringLiteral("ops"));
  const QString src = path(dir, QStringLiteral("src"));
  makeTree(src);
  // A folder copy into a folder that does not exist yet.
  EXPECT_EQ(ShellCopyItem(nullptr, src, path(dir, QStringLiteral("new/parent/copy")), true), 0);
  // Neither new nor new/parent existed, so the copy also had to make the folders above its
  // destination.
  expectTree(path(dir, QStringLiteral("new/parent/copy")));
  expectTree(src);  // the source is untouched
  // A file copy over an existing file.
  bvtest::writeFile(path(dir, QStringLiteral("old.txt")), QByteArray("old contents, longer than alpha"));
  // The old text has 31 bytes and the new one 5. A copy that wrote over the file without cutting
  // it would leave 26 old bytes behind "alpha".
  EXPECT_EQ(ShellCopyFiles(nullptr, path(src, QStringLiteral("a.txt")), path(dir, QStringLiteral("old.txt")),
                           QString(), false),
            0);
  EXPECT_EQ(bvtest::readFile(path(dir, QStringLiteral("old.txt"))), QByteArray("alpha"));
  // Onto itself, into itself, from nowhere.
  EXPECT_EQ(ShellCopyFiles(nullptr, src, src, QString(), true), ERROR_INVALID_PARAMETER_CODE);
  // With the destination inside the source, a recursive copy would meet its own output, so the
  // call is refused as it is for equal paths.
  EXPECT_EQ(ShellCopyFiles(nullptr, src, path(src, QStringLiteral("sub/inner")), QString(), true),
            ERROR_INVALID_PARAMETER_CODE);
  // ShellCopyFiles returns the plain error code, while ShellCopyItem below returns the same error
  // passed through HResultFromError. Success is 0 for both.
  EXPECT_EQ(ShellCopyFiles(nullptr, path(dir, QStringLiteral("none")), path(dir, QStringLiteral("x")),
                           QString(), true),
            ERROR_FILE_NOT_FOUND_CODE);
  EXPECT_EQ(ShellCopyItem(nullptr, path(dir, QStringLiteral("none")), path(dir, QStringLiteral("x")), true),
            HResultFromError(ERROR_FILE_NOT_FOUND_CODE));
  // A file where a folder is.
  EXPECT_EQ(ShellCopyFiles(nullptr, path(src, QStringLiteral("a.txt")), path(src, QStringLiteral("sub")),
                           QString(), true),
            ERROR_FILE_EXISTS_CODE);
}

TEST(WinShellFiles, MoveRenamesAndMerges) {
  const QString dir = bvtest::newTempDir(QStringLiteral("ops"));
  const QString src = path(dir, QStringLiteral("src"));
  makeTree(src);
  const QString dst = path(dir, QStringLiteral("moved/here"));
  // The source carries a trailing slash and the destination's parent "moved" does not exist yet;
  // neither may keep the folder from arriving under its new name.
  EXPECT_EQ(ShellMoveItem(nullptr, src + QLatin1Char('/'), dst, false), 0);
  EXPECT_FALSE(QFileInfo::exists(src));
  expectTree(dst);

  // Moving a folder onto an existing folder merges the two.
  const QString other = path(dir, QStringLiteral("other"));
  // The two trees overlap in three ways: sub exists in both but new.txt only here, a.txt exists in
  // both with different contents, and sub/deeper/c.txt exists only in the destination.
  bvtest::writeFile(path(other, QStringLiteral("sub/new.txt")), QByteArray("new"));
  bvtest::writeFile(path(other, QStringLiteral("a.txt")), QByteArray("replaced"));
  // Expected of the merge: new.txt joins the files already in sub, the incoming a.txt wins over
  // the old one, and c.txt stays although the source has no such file.
  EXPECT_EQ(ShellMoveFiles(nullptr, other, dst, QString(), true), 0);
  EXPECT_FALSE(QFileInfo::exists(other));
  EXPECT_EQ(bvtest::readFile(path(dst, QStringLiteral("sub/new.txt"))), QByteArray("new"));
  EXPECT_EQ(bvtest::readFile(path(dst, QStringLiteral("a.txt"))), QByteArray("replaced"));
  EXPECT_EQ(bvtest::readFile(path(dst, QStringLiteral("sub/deeper/c.txt"))), QByteArray("charlie"));

  EXPECT_EQ(ShellMoveFiles(nullptr, dst, path(dst, QStringLiteral("sub/x")), QString(), true),
            ERROR_INVALID_PARAMETER_CODE);
  // Unlike a copy onto itself, which is an invalid parameter, this counts as success. The folder
  // must still be there afterwards: copying and then deleting the source would lose it.
  EXPECT_EQ(ShellMoveFiles(nullptr, dst, dst, QString(), true), 0);  // onto itself: nothing to do
  EXPECT_TRUE(QFileInfo(dst).isDir());
  // A destination below a regular file cannot be made, for root too.
  EXPECT_NE(ShellMoveFiles(nullptr, path(dst, QStringLiteral("a.txt")),
                           path(dst, QStringLiteral("a.txt/sub/y")), QString(), true),
            0);
  // A move that fails must leave its source in place. Which code it fails with is left open above.
  EXPECT_TRUE(QFileInfo::exists(path(dst, QStringLiteral("a.txt"))));
}

// Fixture for tests that switch moves to the path used between file systems.
class WinShellCrossDevice : public ::testing::Test {
 protected:
  // The switch outlives a single test, so it is reset here. TearDown also runs when an ASSERT
  // ended the test early; without it later tests would inherit the setting.
  void TearDown() override { SetShellMoveAcrossDevices(false); }
};

TEST_F(WinShellCrossDevice, CopiesVerifiesThenDeletes) {
  // Source and destination share one temporary folder, where a rename would do. The switch makes
  // the move copy and delete instead, so no second mount is needed.
  SetShellMoveAcrossDevices(true);
  const QString dir = bvtest::newTempDir(QStringLiteral("xdev"));
  const QString src = path(dir, QStringLiteral("src"));
  makeTree(src);
  EXPECT_EQ(ShellMoveItem(nullptr, src, path(dir, QStringLiteral("dst")), true), 0);
  EXPECT_FALSE(QFileInfo::exists(src));
  expectTree(path(dir, QStringLiteral("dst")));
}

TEST_F(WinShellCrossDevice, FailedCopyKeepsSourceAndRemovesPartialCopy) {
  SetShellMoveAcrossDevices(true);
  const QString dir = bvtest::newTempDir(QStringLiteral("xdev"));
  const QString src = path(dir, QStringLiteral("src"));
  makeTree(src);
  // A named pipe cannot be copied; it sorts after the files that are copied first.
  ASSERT_EQ(::mkfifo(QFile::encodeName(path(src, QStringLiteral("zz-pipe"))).constData(), 0600), 0);
  const QString dst = path(dir, QStringLiteral("dst"));
  // Some files have been copied by the time the pipe stops the move. The source may be deleted
  // only after the whole copy succeeded, and what was already copied has to be taken back.
  EXPECT_EQ(ShellMoveFiles(nullptr, src, dst, QString(), true), ERROR_NOT_SUPPORTED_CODE);
  expectTree(src);
  EXPECT_FALSE(QFileInfo::exists(dst));
}

TEST_F(WinShellCrossDevice, NamedStreamsGoWithCopiesAndMoves) {
  const QString dir = bvtest::newTempDir(QStringLiteral("xdev-streams"));
  if (!AltStreamsSupported(dir))
    GTEST_SKIP() << "the test folder's file system keeps no user extended attributes";
  // The tool is optional: if it is missing the path is empty, and the loop below leaves out only
  // the check made with it.
  const QString getfattr = QStandardPaths::findExecutable(QStringLiteral("getfattr"));
  const QString src = path(dir, QStringLiteral("src"));
  makeTree(src);
  const QByteArray zone("[ZoneTransfer]\r\nZoneId=3\r\n");
  // The length is given because the data holds a zero byte: 6 + 1 + 4 = 11. Without it the
  // constructor would stop at the zero and keep just "folder", and the test would no longer cover
  // binary streams.
  const QByteArray note("folder\0note", 11);
  ASSERT_EQ(WriteAltStream(path(src, QStringLiteral("a.txt")), QStringLiteral("Zone.Identifier"), zone), 0u);
  // Folders can carry streams too, so this one is attached to sub, not to a file.
  ASSERT_EQ(WriteAltStream(path(src, QStringLiteral("sub")), QStringLiteral("Note"), note), 0u);
  // A file that is replaced takes the streams of its source, not its own old ones.
  const QString copy = path(dir, QStringLiteral("copy"));
  bvtest::writeFile(path(copy, QStringLiteral("a.txt")), QByteArray("old"));
  ASSERT_EQ(WriteAltStream(path(copy, QStringLiteral("a.txt")), QStringLiteral("Stale"), "x"), 0u);
  // The copy has to come before the move, which takes src away. Both results are then held against
  // the same expectations in the loop.
  EXPECT_EQ(ShellCopyItem(nullptr, src, copy, true), 0);
  SetShellMoveAcrossDevices(true);
  const QString moved = path(dir, QStringLiteral("moved"));
  EXPECT_EQ(ShellMoveFiles(nullptr, src, moved, QString(), true), 0);
  EXPECT_FALSE(QFileInfo::exists(src));
  for (const QString &root : {copy, moved}) {
    SCOPED_TRACE(root.toStdString());
    expectTree(root);
    QByteArray back;
    EXPECT_EQ(ReadAltStream(path(root, QStringLiteral("a.txt")), QStringLiteral("Zone.Identifier"), back), 0u);
    EXPECT_EQ(back, zone);
    EXPECT_EQ(ReadAltStream(path(root, QStringLiteral("sub")), QStringLiteral("Note"), back), 0u);
    EXPECT_EQ(back, note);
    // Reading must fail for Stale. This matters for the copy, whose a.txt had that stream before
    // it was replaced; in the moved tree it never existed.
    EXPECT_EQ(ReadAltStream(path(root, QStringLiteral("a.txt")), QStringLiteral("Stale"), back), 2u);
    if (getfattr.isEmpty()) continue;
    // Reads the attribute without the code under test, which shows the name and raw bytes other
    // programs see. With --only-values the output is the bare value, so it can be compared whole.
    const auto r = bvtest::run(getfattr, {QStringLiteral("--only-values"), QStringLiteral("-n"),
                                          QStringLiteral("user.Zone.Identifier"), path(root, QStringLiteral("a.txt"))});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, zone);
  }
}

TEST_F(WinShellCrossDevice, RealSecondFileSystem) {
  // /dev/shm is a file system of its own on most machines; the folder below is
  // this test's own and is removed at its end.
  struct stat a {
  }, b{};
  // The order of the tests matters: the device numbers are compared only once both stat calls have
  // filled their structures. Equal numbers mean one file system, where the move would prove
  // nothing new.
  if (::stat("/dev/shm", &b) != 0 || ::stat(QFile::encodeName(bvtest::tempRoot()).constData(), &a) != 0 ||
      a.st_dev == b.st_dev || ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second file system at hand";
  QTemporaryDir other(QStringLiteral("/dev/shm/bvtest-XXXXXX"));
  ASSERT_TRUE(other.isValid());
  const QString src = path(bvtest::newTempDir(QStringLiteral("xdev")), QStringLiteral("src"));
  makeTree(src);
  // The switch stays off here: the kernel itself refuses a rename between two file systems, so the
  // move has to find its way to copying unaided.
  EXPECT_EQ(ShellMoveItem(nullptr, src, path(other.path(), QStringLiteral("dst")), true), 0);
  EXPECT_FALSE(QFileInfo::exists(src));
  expectTree(path(other.path(), QStringLiteral("dst")));
  // And back, a single file.
  EXPECT_EQ(ShellMoveFiles(nullptr, path(other.path(), QStringLiteral("dst/sub/b.bin")),
                           src + QStringLiteral(".bin"), QString(), true),
            0);
  EXPECT_EQ(QFileInfo(src + QStringLiteral(".bin")).size(), 300000);
  EXPECT_FALSE(QFileInfo::exists(path(other.path(), QStringLiteral("dst/sub/b.bin"))));
}

TEST(WinShellFiles, DeletePermanentlyAndToTheTrash) {
  const QString dir = bvtest::newTempDir(QStringLiteral("del"));
  const QString trash = env("XDG_DATA_HOME") + QStringLiteral("/Trash");
  // An unset XDG_DATA_HOME would make the path "/Trash", which fails here. It has to be an ASSERT,
  // as going on would put files into a trash outside the test's folder.
  ASSERT_TRUE(trash.startsWith(bvtest::tempRoot()));  // never the real trash

  const QString gone = path(dir, QStringLiteral("gone"));
  makeTree(gone);
  // The third argument chooses the trash. With false the folder is gone for good, so nothing named
  // "gone" may appear under Trash/files.
  EXPECT_EQ(ShellDeleteItem(nullptr, gone + QLatin1Char('/'), false, true), 0);
  EXPECT_FALSE(QFileInfo::exists(gone));
  EXPECT_FALSE(QFileInfo::exists(path(trash, QStringLiteral("files/gone"))));

  const QString folder = path(dir, QStringLiteral("Trash me"));
  makeTree(folder);
  // Space and percent sign are escaped in the Path entry of an info file (% becomes %25), while
  // the file in the trash keeps its plain name.
  const QString file = path(dir, QStringLiteral("Datei 100%.txt"));
  bvtest::writeFile(file, QByteArray("to trash"));
  // The name in the trash comes from the last part of the path. With the trailing slash left on,
  // that part would be empty instead of "Trash me".
  EXPECT_EQ(ShellDeleteItem(nullptr, folder + QLatin1Char('/'), true, false), 0);
  EXPECT_EQ(ShellDeleteFiles(nullptr, file, QString(), true, true), 0);
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_FALSE(QFileInfo::exists(file));
  expectTree(path(trash, QStringLiteral("files/Trash me")));
  EXPECT_EQ(bvtest::readFile(path(trash, QStringLiteral("files/Datei 100%.txt"))), QByteArray("to trash"));

  // The info files as freedesktop trash readers expect them.
  const auto r = bvtest::runPython(QStringLiteral(R"(
import sys, configparser, urllib.parse, os, datetime
for name in sys.argv[2:]:
    c = configparser.RawConfigParser()
    c.optionxform = str
    c.read(os.path.join(sys.argv[1], 'info', name + '.trashinfo'), encoding='utf-8')
    datetime.datetime.strptime(c['Trash Info']['DeletionDate'], '%Y-%m-%dT%H:%M:%S')
    print(urllib.parse.unquote(c['Trash Info']['Path']))
)"),
                                   {trash, QStringLiteral("Trash me"), QStringLiteral("Datei 100%.txt")});
  // A missing entry or a date in another form raises an exception in the script, which then ends
  // with a nonzero code and its traceback in r.err.
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The output follows the order of the names passed in, folder first, and the folder's path comes
  // back without the slash it was deleted with.
  EXPECT_EQ(QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            (QStringList{folder, file}));

  // trash-cli finds both in the same trash, under the paths they had. It only
  // reads: besides the test's trash it looks into the trash folders of the mounts.
  const QString trashList = QStandardPaths::findExecutable(QStringLiteral("trash-list"));
  if (!trashList.isEmpty()) {
    const auto t = bvtest::run(trashList, {});
    ASSERT_EQ(t.exitCode, 0) << t.err.toStdString();
    QStringList listed;
    for (const QString &line : QString::fromUtf8(t.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      // "2024-03-09 07:05:03 /original/path"
      const QString original = line.mid(20);
      // Date, space, time and space take 10 + 1 + 8 + 1 = 20 characters, so mid(20) starts at the
      // path. Entries from other tests or other trash folders do not begin with dir and are
      // skipped.
      if (original.startsWith(dir + QLatin1Char('/'))) listed << original;
    }
    // Sorted so that the tool's own order does not matter. "Datei" comes before "Trash", hence
    // file before folder here.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{file, folder})) << t.out.toStdString();
  }

  EXPECT_EQ(ShellDeleteFiles(nullptr, file, QString(), true, true), ERROR_FILE_NOT_FOUND_CODE);
  // Here the parent folder is missing as well, which gives path not found; above, only the file
  // itself was gone.
  EXPECT_EQ(ShellDeleteItem(nullptr, path(dir, QStringLiteral("none/x")), false, true),
            HResultFromError(ERROR_PATH_NOT_FOUND_CODE));
  // The file no longer exists either, yet the unknown operation 42 is what gets reported.
  EXPECT_EQ(ShellItemOperation(nullptr, file, QString(), 42, 0),
            HResultFromError(ERROR_INVALID_PARAMETER_CODE));
}

// Deleting a folder removes links inside it as links and never enters a folder
// mounted into it: what they lead to stays whole, and the delete reports that
// it could not finish.
TEST(WinShellFiles, DeleteNeverLeavesTheTreeThroughLinksOrMounts) {
  const QString dir = bvtest::newTempDir(QStringLiteral("del-links"));
  const QString outside = path(dir, QStringLiteral("outside"));
  ASSERT_TRUE(QDir().mkpath(path(outside, QStringLiteral("inner"))));
  bvtest::writeFile(path(outside, QStringLiteral("inner/data.txt")), QByteArray("data"));

  const QString linked = path(dir, QStringLiteral("linked"));
  ASSERT_TRUE(QDir().mkpath(linked));
  // The target is absolute and leads to a full folder. A delete that followed it would take
  // inner/data.txt along.
  ASSERT_TRUE(QFile::link(outside, path(linked, QStringLiteral("to-outside"))));
  EXPECT_EQ(ShellDeleteItem(nullptr, linked, false, true), 0);
  EXPECT_FALSE(QFileInfo::exists(linked));
  EXPECT_EQ(bvtest::readFile(path(outside, QStringLiteral("inner/data.txt"))), QByteArray("data"));

  const QString mounted = path(dir, QStringLiteral("mounted"));
  ASSERT_TRUE(QDir().mkpath(path(mounted, QStringLiteral("mnt"))));
  // Both folders lie on one file system, so the bind mount shows the same device number as its
  // surroundings. Comparing st_dev alone would not reveal this boundary.
  const BindMount mount(outside, path(mounted, QStringLiteral("mnt")));
  // The skip comes after the link half, so that part is tested without root too.
  if (!mount.mounted()) GTEST_SKIP() << "bind mounts need root";
  EXPECT_NE(ShellDeleteItem(nullptr, mounted, false, true), 0);
  EXPECT_EQ(bvtest::readFile(path(outside, QStringLiteral("inner/data.txt"))), QByteArray("data"));
  EXPECT_TRUE(QFileInfo::exists(path(mounted, QStringLiteral("mnt"))));
}
