// Whether Thunderbird has a profile open: a held lock counts, lock files left
// behind by a crash do not.
#include "mailkeep/ThunderbirdLock.h"

#include "MailkeepFixture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <unistd.h>

namespace {

class ThunderbirdLockTest : public ::testing::Test {
 protected:
  void SetUp() override { profile = mkfix::thunderbirdCopy() + QStringLiteral("/cd34ef56.default-release"); }
  QString profile;
};

}  // namespace

TEST_F(ThunderbirdLockTest, LockFilesLeftBehindMeanNothing) {
  // The fixture holds ".parentlock" and a "lock" link naming process 4242, as a crash leaves them.
  ASSERT_TRUE(QFileInfo::exists(profile + QStringLiteral("/.parentlock")));
  ASSERT_TRUE(QFileInfo(profile + QStringLiteral("/lock")).isSymLink());
  EXPECT_FALSE(IsThunderbirdRunning(profile));
  EXPECT_FALSE(IsThunderbirdRunning(QString()));
  EXPECT_FALSE(IsThunderbirdRunning(profile + QStringLiteral("/missing")));
}

TEST_F(ThunderbirdLockTest, AHeldParentLockMeansRunningUntilItIsReleased) {
  mkfix::ParentLockHolder holder(profile);
  EXPECT_TRUE(IsThunderbirdRunning(profile));
  holder.release();
  EXPECT_FALSE(IsThunderbirdRunning(profile));
}

TEST_F(ThunderbirdLockTest, TheLockLinkCountsWhileItsProcessIsAThunderbird) {
  // Our own process is alive but no Thunderbird: a number that was reused.
  mkfix::pointLockAt(profile, ::getpid());
  EXPECT_FALSE(IsThunderbirdRunning(profile));
  {
    mkfix::ThunderbirdProcess thunderbird;
    mkfix::pointLockAt(profile, thunderbird.pid());
    EXPECT_TRUE(IsThunderbirdRunning(profile));
  }
  EXPECT_FALSE(IsThunderbirdRunning(profile));
  // Garbage in the link is no lock.
  for (const char *text : {"", "127.0.1.1:+", "127.0.1.1:+-5", "host:+99999999999", "no colon"}) {
    const QByteArray link = QFile::encodeName(profile + QStringLiteral("/lock"));
    ::unlink(link.constData());
    if (*text) ASSERT_EQ(::symlink(text, link.constData()), 0);
    EXPECT_FALSE(IsThunderbirdRunning(profile)) << text;
  }
}
