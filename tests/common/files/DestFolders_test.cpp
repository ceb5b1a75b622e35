/*
 * Checks that TDestFolder opens or makes a folder path below a root, and that names it hands out
 * stay tied to the folder that was opened. The fixture gives a test two temporary folders: dest
 * serves as the root, and outside is a target for links that must stay empty. Files are written
 * through the names Entry returns and read back by ordinary paths, so a write that landed
 * elsewhere is noticed. The FAT test needs a mount and skips its second half without one.
 */
#include "files/DestFolders.h"

#include "ErrorCodes.h"
#include "FatMount.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using bvtest::newTempDir;
using bvtest::readFile;
using bvtest::writeFile;

namespace {

// QFileInfo::exists follows links and is false for a dangling one, so the link test is needed to
// notice a link that points nowhere.
bool Exists(const QString &Path) { return QFileInfo::exists(Path) || QFileInfo(Path).isSymLink(); }

class DestFoldersTest : public ::testing::Test {
 protected:
  QString dest = newTempDir(QStringLiteral("dest"));
  QString outside = newTempDir(QStringLiteral("outside"));
};

}  // namespace

TEST_F(DestFoldersTest, MakesTheFoldersAndWritesInThem) {
  TDestFolder f;
  ASSERT_TRUE(f.Open(dest, QStringLiteral("home/u/Notes"), true)) << f.ErrorText().toStdString();
  EXPECT_EQ(f.ErrorCode(), 0);
  EXPECT_EQ(f.Shown(), dest + QStringLiteral("/home/u/Notes"));
  writeFile(f.Entry(QStringLiteral("a.txt")), "a");
  EXPECT_EQ(readFile(dest + QStringLiteral("/home/u/Notes/a.txt")), "a");
  struct stat st {};
  EXPECT_TRUE(f.StatEntry(QStringLiteral("a.txt"), st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_FALSE(f.StatEntry(QStringLiteral("b.txt"), st));

  // Without Create nothing is made.
  TDestFolder g;
  // home/u is there from the first Open, so only the last part is missing and the failure comes
  // from Other alone.
  EXPECT_FALSE(g.Open(dest, QStringLiteral("home/u/Other"), false));
  EXPECT_FALSE(Exists(dest + QStringLiteral("/home/u/Other")));
  EXPECT_FALSE(g.IsOpen());
}

// The destination folder itself is the user's choice: a link there is followed.
TEST_F(DestFoldersTest, TheRootMayBeALinkTheUserMade) {
  const QString link = newTempDir(QStringLiteral("links")) + QStringLiteral("/backup");
  ASSERT_TRUE(QFile::link(dest, link));
  TDestFolder f;
  ASSERT_TRUE(f.Open(link, QStringLiteral("x"), true)) << f.ErrorText().toStdString();
  writeFile(f.Entry(QStringLiteral("a")), "a");
  EXPECT_EQ(readFile(dest + QStringLiteral("/x/a")), "a");
}

// Below the root nothing is followed, whatever stands in a folder's place,
// and nothing is made where it points.
TEST_F(DestFoldersTest, ALinkOrAFileWhereAFolderGoesIsAnErrorNamingIt) {
  QDir().mkpath(dest + QStringLiteral("/home"));
  ASSERT_TRUE(QFile::link(outside, dest + QStringLiteral("/home/u")));
  writeFile(dest + QStringLiteral("/file"), "f");
  // Nothing ever makes nowhere, so this link dangles. If Open followed it with create set, the
  // folder would turn up there, which the check after the loop looks for.
  ASSERT_TRUE(QFile::link(dest + QStringLiteral("/nowhere"), dest + QStringLiteral("/dangling")));
  struct Case {
    const char *Below;
    int Code;
    const char *Named;
  };
  // Named is the part at which Open stops, not the whole path asked for: home/u/Notes stops at
  // /home/u and file/x at /file. The second case has the link as its last part, so that part is
  // held to the same rule.
  const Case cases[] = {
      {"home/u/Notes", ERROR_STOPPED_ON_SYMLINK_CODE, "/home/u"},
      {"home/u", ERROR_STOPPED_ON_SYMLINK_CODE, "/home/u"},
      {"file/x", ERROR_DIRECTORY_CODE, "/file"},
      {"dangling/x", ERROR_STOPPED_ON_SYMLINK_CODE, "/dangling"},
      {"home/../x", ERROR_INVALID_NAME_CODE, "/home/.."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Below);
    for (bool create : {false, true}) {
      TDestFolder f;
      EXPECT_FALSE(f.Open(dest, QString::fromUtf8(c.Below), create));
      EXPECT_FALSE(f.IsOpen());
      EXPECT_EQ(f.ErrorCode(), c.Code);
      // The closing quote pins the end of the name: for home/u/Notes, a text naming the longer
      // path would not match.
      EXPECT_TRUE(f.ErrorText().contains(QLatin1Char('"') + dest + QLatin1String(c.Named) + QLatin1Char('"')))
          << f.ErrorText().toStdString();
    }
  }
  EXPECT_TRUE(QDir(outside).isEmpty());
  EXPECT_FALSE(Exists(dest + QStringLiteral("/nowhere")));
  EXPECT_FALSE(Exists(dest + QStringLiteral("/x")));
}

// A folder swapped for a link after it was opened does not carry a write
// away: the name resolves in the folder that was opened.
TEST_F(DestFoldersTest, AFolderSwappedForALinkAfterOpeningKeepsItsWrites) {
  TDestFolder f;
  ASSERT_TRUE(f.Open(dest, QStringLiteral("home/u"), true));
  // The open folder moves away and a link to outside takes its old name. An entry name built from
  // the path text would now lead through that link.
  ASSERT_TRUE(QDir().rename(dest + QStringLiteral("/home/u"), dest + QStringLiteral("/home/moved")));
  ASSERT_TRUE(QFile::link(outside, dest + QStringLiteral("/home/u")));
  writeFile(f.Entry(QStringLiteral("a.txt")), "a");
  ASSERT_EQ(::rename(QFile::encodeName(f.Entry(QStringLiteral("a.txt"))).constData(),
                     QFile::encodeName(f.Entry(QStringLiteral("b.txt"))).constData()),
            0);
  EXPECT_EQ(readFile(dest + QStringLiteral("/home/moved/b.txt")), "a");
  EXPECT_TRUE(QDir(outside).isEmpty());
}

TEST_F(DestFoldersTest, AMissingRootIsMadeOnlyWhenAsked) {
  const QString root = dest + QStringLiteral("/new/root");
  TDestFolder f;
  EXPECT_FALSE(f.Open(root, QString(), false));
  EXPECT_EQ(f.ErrorCode(), ERROR_PATH_NOT_FOUND_CODE);
  EXPECT_TRUE(f.ErrorText().contains(root));
  // The object whose Open just failed is used again, so a failure must leave it fit for another
  // try. Two levels are missing here, new and then root.
  ASSERT_TRUE(f.Open(root, QString(), true)) << f.ErrorText().toStdString();
  EXPECT_TRUE(QFileInfo(root).isDir());
}

TEST_F(DestFoldersTest, CaseIsTakenAsFoldedOnFat) {
  TDestFolder local;
  // An empty path below the root opens the root itself.
  ASSERT_TRUE(local.Open(dest, QString(), false));
  // The test's own folders lie on a file system that keeps case (tmpfs or ext4
  // without case folding).
  EXPECT_FALSE(local.MayIgnoreCase());
  FatMount fat;
  if (!fat.mounted()) GTEST_SKIP() << fat.why().toStdString();
  TDestFolder f;
  ASSERT_TRUE(f.Open(fat.dir(), QStringLiteral("Sub"), true)) << f.ErrorText().toStdString();
  EXPECT_TRUE(f.MayIgnoreCase());
  EXPECT_TRUE(MayIgnoreCase(f.Handle()));
}
