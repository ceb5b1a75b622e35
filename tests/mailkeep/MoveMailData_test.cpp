// Which folders may take a profile's data, and the move itself: one rename on
// one file system, copy, check and delete across file systems.
#include "mailkeep/MoveMailData.h"

#include "files/WinShellFileOps.h"
#include "MailkeepFixture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>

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
  bool left = true;
  EXPECT_EQ(MoveProfileFolder(profile, target, left), 0);
  EXPECT_FALSE(left);
  EXPECT_FALSE(QFileInfo::exists(profile));
  EXPECT_EQ(mkfix::treeListing(target), before);
  // The same folder, not a copy of it.
  struct stat now {};
  ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &now), 0);
  EXPECT_EQ(now.st_ino, old.st_ino);
  // Thunderbird's lock link stays a link.
  EXPECT_TRUE(QFileInfo(target + QStringLiteral("/lock")).isSymLink());
}

TEST_F(MoveMailDataTest, AcrossFileSystemsTheCopyIsCheckedBeforeTheSourceGoes) {
  SetShellMoveAcrossDevices(true);
  bool left = true;
  EXPECT_EQ(MoveProfileFolder(profile, target, left), 0);
  EXPECT_FALSE(left);
  EXPECT_FALSE(QFileInfo::exists(profile));
  EXPECT_EQ(mkfix::treeListing(target), before);
  EXPECT_EQ(bvtest::readFile(target + QStringLiteral("/prefs.js")),
            bvtest::readFile(mkfix::dataDir() + QStringLiteral("/thunderbird/cd34ef56.default-release/prefs.js")));
  EXPECT_TRUE(QFileInfo(target + QStringLiteral("/lock")).isSymLink());
}

TEST_F(MoveMailDataTest, ACopyThatFailsLeavesTheProfileWhereItWas) {
  SetShellMoveAcrossDevices(true);
  // A named pipe cannot be copied: the copy stops half way.
  ASSERT_EQ(::mkfifo(QFile::encodeName(profile + QStringLiteral("/zz-fifo")).constData(), 0600), 0);
  const QStringList withFifo = mkfix::treeListing(profile);
  bool left = true;
  EXPECT_NE(MoveProfileFolder(profile, target, left), 0);
  EXPECT_FALSE(left);
  EXPECT_EQ(mkfix::treeListing(profile), withFifo);
  // The target is the empty folder it was.
  EXPECT_TRUE(QFileInfo(target).isDir());
  EXPECT_TRUE(mkfix::treeListing(target).isEmpty());
}
