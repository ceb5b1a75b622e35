// The one tree delete of the suite: links are removed as links and never
// followed, a folder mounted inside is never entered.
#include "files/DeleteTree.h"

#include "ScratchMount.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

using bvtest::newTempDir;
using bvtest::writeFile;

namespace {

// ASSERT_TRUE leaves only this helper, not the test that called it. Missing parents are created
// too, so "a/b" also makes "a".
void mkdirs(const QString &base, const QStringList &subs) {
  for (const QString &s : subs) ASSERT_TRUE(QDir().mkpath(base + QLatin1Char('/') + s)) << s.toStdString();
}

// Lists folders as well as files, as paths relative to dir. The iterator isn't told to follow
// symbolic links, so a link shows up as one entry; System also brings in dangling ones. Sorting is
// needed because the iterator promises no order and the lists are compared whole.
QStringList treeFiles(const QString &dir) {
  QStringList out;
  QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(dir).relativeFilePath(it.next());
  out.sort();
  return out;
}

}  // namespace

TEST(DeleteTree, RemovesLinksButNeverWhatTheyPointTo) {
  const QString t = newTempDir(QStringLiteral("deltree"));
  const QString outside = t + QStringLiteral("/outside");
  mkdirs(outside, {QStringLiteral("keep/deep")});
  writeFile(outside + QStringLiteral("/keep/deep/precious.txt"), "precious");
  writeFile(outside + QStringLiteral("/lone.txt"), "lone");

  const QString tree = t + QStringLiteral("/tree");
  mkdirs(tree, {QStringLiteral("a/b"), QStringLiteral("ro")});
  writeFile(tree + QStringLiteral("/a/b/one.txt"), "1");
  writeFile(tree + QStringLiteral("/a/two.txt"), "2");
  writeFile(tree + QStringLiteral("/ro/locked.txt"), "3");
  QFile::setPermissions(tree + QStringLiteral("/ro/locked.txt"), QFile::ReadOwner);
  // Removing a file needs write permission on its folder, not on the file. With ro readable and
  // enterable only, a normal user can't delete locked.txt until the folder's permissions are
  // changed. The file has to be written before this line for the same reason.
  QFile::setPermissions(tree + QStringLiteral("/ro"), QFile::ReadOwner | QFile::ExeOwner);
  ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep"), tree + QStringLiteral("/a/dirlink")));
  ASSERT_TRUE(QFile::link(outside + QStringLiteral("/lone.txt"), tree + QStringLiteral("/filelink")));
  ASSERT_TRUE(QFile::link(t + QStringLiteral("/nowhere"), tree + QStringLiteral("/dangling")));
  // Taken after the links are made and before the delete, so that anything removed through a link
  // shows as a difference.
  const QStringList outsideBefore = treeFiles(outside);

  TDeleteTreeCounts counts;
  DeleteDirTree(tree, QString(), true, counts);
  EXPECT_EQ(counts.Errors, 0);
  // The three links are dirlink, filelink and dangling. A link to a folder counts as a file, and
  // one without a target is no error.
  EXPECT_EQ(counts.Files, 6);    // three files, three links
  EXPECT_EQ(counts.Folders, 4);  // a/b, a, ro and the tree itself
  EXPECT_FALSE(QFileInfo::exists(tree));
  EXPECT_EQ(treeFiles(outside), outsideBefore);
  EXPECT_EQ(bvtest::readFile(outside + QStringLiteral("/keep/deep/precious.txt")), "precious");

  // A link chosen as the folder itself: the link goes, its target stays.
  ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep"), t + QStringLiteral("/chosen")));
  TDeleteTreeCounts linkCounts;
  DeleteDirTree(t + QStringLiteral("/chosen"), QString(), true, linkCounts);
  // Asks about the link itself. QFileInfo::exists would follow it and so tell about the target
  // instead.
  EXPECT_FALSE(QFileInfo(t + QStringLiteral("/chosen")).isSymLink());
  EXPECT_EQ(linkCounts.Files, 1);
  EXPECT_EQ(linkCounts.Folders, 0);
  EXPECT_EQ(treeFiles(outside), outsideBefore);
}

// The folder count shows what went: s alone gives 1, s and the base give 2. The file f.txt goes in
// each case, so Files is always 1.
TEST(DeleteTree, BaseAndSubFolder) {
  struct Case {
    const char *sub;
    bool deleteBase;
    bool baseStays, subStays;
    int folders;
  } cases[] = {
      {"", false, true, false, 1},    // only the contents: base stays
      {"", true, false, false, 2},    // everything
      {"s", false, true, false, 1},   // the sub folder goes even without DeleteBase
  };
  for (const Case &c : cases) {
    // Each case needs a fresh tree, since the call before has deleted at least the sub folder s.
    const QString base = newTempDir(QStringLiteral("base"));
    mkdirs(base, {QStringLiteral("s")});
    writeFile(base + QStringLiteral("/s/f.txt"), "x");
    TDeleteTreeCounts counts;
    DeleteDirTree(base, QString::fromLatin1(c.sub), c.deleteBase, counts);
    EXPECT_EQ(QFileInfo::exists(base), c.baseStays) << c.sub << c.deleteBase;
    EXPECT_EQ(QFileInfo::exists(base + QStringLiteral("/s")), c.subStays) << c.sub << c.deleteBase;
    EXPECT_EQ(counts.Folders, c.folders) << c.sub << c.deleteBase;
    EXPECT_EQ(counts.Files, 1);
    EXPECT_EQ(counts.Errors, 0);
  }
}

// A folder mounted into the tree (a bind mount of a folder outside) is never
// entered: it stays with everything in it, and so do the folders above it.
TEST(DeleteTree, NeverEntersAMountInside) {
  // The mount sits at the deepest point, a/b/mnt, with a file beside it and the folder c on
  // another branch. So one run shows both sides: what is next to the mount still goes, what leads
  // to it stays.
  const QString t = newTempDir(QStringLiteral("keep"));
  const QString tree = t + QStringLiteral("/tree");
  mkdirs(tree, {QStringLiteral("a/b"), QStringLiteral("c")});
  writeFile(tree + QStringLiteral("/c/gone.txt"), "x");
  writeFile(tree + QStringLiteral("/a/b/gone.txt"), "x");
  const QString outside = t + QStringLiteral("/outside");
  mkdirs(outside, {QStringLiteral("inner")});
  writeFile(outside + QStringLiteral("/inner/data.txt"), "data");
  mkdirs(tree, {QStringLiteral("a/b/mnt")});
  // A bind mount shows the same files under a second path, so a delete that entered mnt would
  // remove the data in outside. The object is a named local and lives until the checks below are
  // done.
  const BindMount mount(outside, tree + QStringLiteral("/a/b/mnt"));
  // Without the mount mnt would be an ordinary empty folder: all five folders would go, and the
  // counts below would be wrong.
  if (!mount.mounted()) GTEST_SKIP() << "bind mounts need root";

  TDeleteTreeCounts counts;
  DeleteDirTree(tree, QString(), true, counts);
  // Only a lower bound, as the folders above the mount can't be removed either and may be counted
  // as errors too.
  EXPECT_GE(counts.Errors, 1);
  EXPECT_EQ(counts.Files, 2);
  // The folders b, a and the tree itself aren't empty as long as mnt is there, so they stay
  // although the base was to be deleted.
  EXPECT_EQ(counts.Folders, 1);  // only c
  EXPECT_TRUE(QFileInfo::exists(tree + QStringLiteral("/a/b/mnt")));
  EXPECT_FALSE(QFileInfo::exists(tree + QStringLiteral("/c")));
  EXPECT_EQ(bvtest::readFile(outside + QStringLiteral("/inner/data.txt")), "data");
  EXPECT_EQ(treeFiles(outside), (QStringList{QStringLiteral("inner"), QStringLiteral("inner/data.txt")}));
}
