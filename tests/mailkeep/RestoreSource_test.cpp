// Where a profile's backup lies and what kind of copy it is.
#include "mailkeep/RestoreSource.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>

// Zip wins over gzip and gzip over plain: the row with all three names yields bkZip, the one with
// prefs.js and prefs.js.gze yields bkGzip. Other files, user.js included, do not make a folder a
// copy, and BackupCopyReadable must agree with the kind in each row.
TEST(RestoreSource, TheKindComesFromThePreferencesFileInTheOrderOfTheTable) {
  struct Case {
    QStringList files;
    int kind;
  } cases[] = {
      {{"prefs.js"}, bkPlain},
      {{"prefs.js.gz"}, bkGzip},
      {{"prefs.js.gze"}, bkGzip},
      {{"prefs.js.zip"}, bkZip},
      {{"prefs.js", "prefs.js.gz", "prefs.js.zip"}, bkZip},
      {{"prefs.js", "prefs.js.gze"}, bkGzip},
      {{"user.js", "Mail/Inbox"}, bkNone},
      {{}, bkNone},
  };
  for (const Case &c : cases) {
    const QString dir = bvtest::newTempDir(QStringLiteral("kind"));
    for (const QString &f : c.files) bvtest::writeFile(dir + QLatin1Char('/') + f, "user_pref();\n");
    SCOPED_TRACE(c.files.join(QLatin1Char(',')).toStdString());
    EXPECT_EQ(GetBackupKind(dir), c.kind);
    EXPECT_EQ(BackupCopyReadable(dir), c.kind != bkNone);
  }
  EXPECT_EQ(GetBackupKind(QString()), bkNone);
  // A folder of that name is no preferences file.
  const QString dir = bvtest::newTempDir(QStringLiteral("kind"));
  ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/prefs.js")));
  EXPECT_EQ(GetBackupKind(dir), bkNone);
  EXPECT_FALSE(BackupCopyReadable(dir));
}

// Dot parts are resolved inside the profile path: in /../../etc/./x/../y the two leading .. have
// nothing to go up from and vanish, the single dot is skipped and x/.. cancels out, which leaves
// etc/y below /media/b.
TEST(RestoreSource, TheCopyMirrorsTheProfilePathBelowTheBackupFolder) {
  // The drive id leaves no trace in these results, and a slash at the end of either path makes no
  // difference.
  EXPECT_EQ(ExpectedCopyFolder(QStringLiteral("/media/b/Set1/"), QStringLiteral("Drv?"),
                               QStringLiteral("/home/u/.thunderbird/cd34.default-release")),
            QStringLiteral("/media/b/Set1/home/u/.thunderbird/cd34.default-release"));
  EXPECT_EQ(ExpectedCopyFolder(QStringLiteral("/media/b"), QStringLiteral("Drv?"), QStringLiteral("/srv/tb/x/")),
            QStringLiteral("/media/b/srv/tb/x"));
  // A path from a backup folder's profile list never climbs out of it.
  EXPECT_EQ(ExpectedCopyFolder(QStringLiteral("/media/b"), QStringLiteral("Drv?"), QStringLiteral("/../../etc/./x/../y")),
            QStringLiteral("/media/b/etc/y"));
}
