// Which folders may take a profile's data, and the steps of the move: one
// rename on one file system; across file systems a checked copy, with the old
// folder emptied only at the end.
#include "mailkeep/MoveMailData.h"

#include "files/WinShellFileOps.h"
#include "MailkeepFixture.h"
#include "ScratchMount.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

class MoveMailDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tb = mkfix::thunderbirdCopy();
    profile = tb + QStringLiteral("/cd34ef56.default-release");
    before = mkfix::treeListing(profile);
    target = bvtest::newTempDir(QStringLiteral("newmail")) + QStringLiteral("/Mail");
    ASSERT_TRUE(QDir().mkpath(target));
  }
  void TearDown() override { SetShellMoveAcrossDevices(false); }
  QString tb, profile, target;
  QStringList before;
};

}  // namespace

TEST_F(MoveMailDataTest, TargetsThatCannotTakeTheData) {
  const QString link = bvtest::newTempDir(QStringLiteral("links")) + QStringLiteral("/to-profile");
  ASSERT_TRUE(QFile::link(profile, link));
  const QString full = bvtest::newTempDir(QStringLiteral("full"));
  bvtest::writeFile(full + QStringLiteral("/.hidden"), "x");
  const QString fsRoot = bvtest::newTempDir(QStringLiteral("fsroot"));
  ASSERT_TRUE(QDir().mkpath(fsRoot + QStringLiteral("/lost+found")));
  const QString lostFile = bvtest::newTempDir(QStringLiteral("lostfile"));
  bvtest::writeFile(lostFile + QStringLiteral("/lost+found"), "x");
  struct Case {
    QString dir;
    int check;
  } cases[] = {
      {profile, mtSameFolder},
      {profile + QLatin1Char('/'), mtSameFolder},
      {link, mtSameFolder},
      {profile + QStringLiteral("/Mail"), mtInsideSource},
      {link + QStringLiteral("/ImapMail"), mtInsideSource},
      {full, mtNotEmpty},
      {fsRoot, mtFileSystemRoot},
      {lostFile, mtNotEmpty},
      {QDir::homePath(), mtNoProfile},
      {QStringLiteral("/"), mtNoProfile},
      {target, mtOk},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dir.toStdString());
    EXPECT_EQ(CheckMoveTarget(profile, c.dir), c.check);
    EXPECT_EQ(MoveTargetText(c.check, c.dir).isEmpty(), c.check == mtOk);
  }
}

TEST_F(MoveMailDataTest, OnOneFileSystemTheFolderIsRenamedWhole) {
  struct stat old {};
  ASSERT_EQ(::stat(QFile::encodeName(profile).constData(), &old), 0);
  TProfileMove move;
  EXPECT_EQ(PlaceProfileFolder(profile, target, move), 0);
  EXPECT_TRUE(move.Renamed);
  EXPECT_FALSE(QFileInfo::exists(profile));
  EXPECT_EQ(mkfix::treeListing(target), before);
  // The same folder, not a copy of it.
  struct stat now {};
  ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &now), 0);
  EXPECT_EQ(now.st_ino, old.st_ino);
  // Thunderbird's lock link stays a link.
  EXPECT_TRUE(QFileInfo(target + QStringLiteral("/lock")).isSymLink());
  // Thunderbird finds the old folder as it left it, only empty.
  EXPECT_TRUE(EmptyOldProfileFolder(move));
  EXPECT_TRUE(QFileInfo(profile).isDir());
  EXPECT_TRUE(mkfix::treeListing(profile).isEmpty());
}

TEST_F(MoveMailDataTest, AcrossFileSystemsTheOldFolderStaysWholeUntilItIsEmptied) {
  SetShellMoveAcrossDevices(true);
  TProfileMove move;
  EXPECT_EQ(PlaceProfileFolder(profile, target, move), 0);
  EXPECT_FALSE(move.Renamed);
  // Both are whole until the profile list names the new one.
  EXPECT_EQ(mkfix::treeListing(profile), before);
  EXPECT_EQ(mkfix::treeListing(target), before);
  EXPECT_EQ(bvtest::readFile(target + QStringLiteral("/prefs.js")),
            bvtest::readFile(mkfix::dataDir() + QStringLiteral("/thunderbird/cd34ef56.default-release/prefs.js")));
  EXPECT_TRUE(QFileInfo(target + QStringLiteral("/lock")).isSymLink());
  EXPECT_TRUE(EmptyOldProfileFolder(move));
  EXPECT_TRUE(QFileInfo(profile).isDir());
  EXPECT_TRUE(mkfix::treeListing(profile).isEmpty());
  EXPECT_EQ(mkfix::treeListing(target), before);
}

TEST_F(MoveMailDataTest, TakingAMoveBackLeavesTheProfileAndAnEmptyTarget) {
  for (const bool across : {false, true}) {
    SCOPED_TRACE(across);
    SetShellMoveAcrossDevices(across);
    TProfileMove move;
    ASSERT_EQ(PlaceProfileFolder(profile, target, move), 0);
    EXPECT_EQ(TakeBackProfileFolder(move), 0);
    EXPECT_EQ(mkfix::treeListing(profile), before);
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_TRUE(mkfix::treeListing(target).isEmpty());
  }
}

TEST_F(MoveMailDataTest, AProfileFolderThatIsALinkMovesAsTheFolderItLeadsTo) {
  // The profile's data live elsewhere; Thunderbird's folder holds a relative link.
  const QString store = bvtest::newTempDir(QStringLiteral("store")) + QStringLiteral("/cd34ef56.default-release");
  ASSERT_TRUE(QDir().rename(profile, store));
  ASSERT_EQ(::symlink(QFile::encodeName(QDir(tb).relativeFilePath(store)).constData(),
                      QFile::encodeName(profile).constData()),
            0);
  const QString real = QFileInfo(store).canonicalFilePath();
  for (const bool across : {false, true}) {
    SCOPED_TRACE(across);
    SetShellMoveAcrossDevices(across);
    TProfileMove move;
    ASSERT_EQ(PlaceProfileFolder(profile, target, move), 0);
    EXPECT_EQ(move.Source, real);
    EXPECT_TRUE(EmptyOldProfileFolder(move));
    // The data moved, not the link: the new folder is a folder, the link
    // still leads to a folder, now empty.
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(mkfix::treeListing(target), before);
    EXPECT_TRUE(QFileInfo(profile).isSymLink());
    EXPECT_TRUE(QFileInfo(profile).isDir());
    EXPECT_TRUE(mkfix::treeListing(store).isEmpty());
    // Back for the second round.
    ASSERT_TRUE(QDir().rmdir(store));
    ASSERT_TRUE(QDir().rename(target, store));
    ASSERT_TRUE(QDir().mkpath(target));
  }
}

TEST_F(MoveMailDataTest, ACopyThatFailsLeavesTheProfileWhereItWas) {
  SetShellMoveAcrossDevices(true);
  // A named pipe cannot be copied: the copy stops half way.
  ASSERT_EQ(::mkfifo(QFile::encodeName(profile + QStringLiteral("/zz-fifo")).constData(), 0600), 0);
  const QStringList withFifo = mkfix::treeListing(profile);
  TProfileMove move;
  EXPECT_NE(PlaceProfileFolder(profile, target, move), 0);
  EXPECT_EQ(mkfix::treeListing(profile), withFifo);
  // The target is the empty folder it was.
  EXPECT_TRUE(QFileInfo(target).isDir());
  EXPECT_TRUE(mkfix::treeListing(target).isEmpty());
}

// A mount point cannot be removed to make room: it stays, takes a checked
// copy, and is empty (and still mounted) again when the move is taken back.
TEST_F(MoveMailDataTest, AnEmptyMountPointTakesACopyAndStaysInPlace) {
  const ScratchMount disk("tmpfs", 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a file system needs root";
  ASSERT_EQ(CheckMoveTarget(profile, disk.dir()), mtOk);
  TProfileMove move;
  EXPECT_EQ(PlaceProfileFolder(profile, disk.dir(), move), 0);
  EXPECT_FALSE(move.Renamed);
  EXPECT_EQ(mkfix::treeListing(profile), before);
  EXPECT_EQ(mkfix::treeListing(disk.dir()), before);
  EXPECT_EQ(TakeBackProfileFolder(move), 0);
  EXPECT_TRUE(mkfix::treeListing(disk.dir()).isEmpty());
  EXPECT_EQ(mkfix::treeListing(profile), before);
  struct stat mount {
  }, parent{};
  ASSERT_EQ(::stat(QFile::encodeName(disk.dir()).constData(), &mount), 0);
  ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(disk.dir()).absolutePath()).constData(), &parent), 0);
  EXPECT_NE(mount.st_dev, parent.st_dev);
}
