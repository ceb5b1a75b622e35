// What a backup run leaves at the destination, end to end: real files, a real
// watch, the run ticked by the test, the copies checked with cmp, gzip and
// unzip.
#include "MonitorRunFixture.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace wdtest;

namespace {

class BackupRunTest : public MonitorRunTest {
 protected:
  void SetUp() override {
    MonitorRunTest::SetUp();
    FRun.SetBuInterval(-1);
  }
  // The copy of a file of the monitored folder.
  QString Copy(const QString &Entry) const { return Mirrored(FDest, FSrc, Entry); }
  QString Source(const QString &Entry) const { return FSrc + "/" + Entry; }
  void ExpectNoErrorLogged() const {
    for (const QString &l : FRec.Log) EXPECT_FALSE(l.contains("***")) << l.toStdString();
  }
};

TEST_F(BackupRunTest, AFileNamedLikeAnotherOnesReplacementKeepsItsOwnBackup) {
  TMonTask *t = AddTask(FSrc);
  t->RetainBak = 1;
  Start();
  bvtest::writeFile(Source("notes"), "notes, first");
  bvtest::writeFile(Source("notes.tmp"), "a file of its own");
  WaitWaiting(t, {"notes", "notes.tmp"});
  BackupNow();
  ExpectSameFile(Copy("notes.tmp"), Source("notes.tmp"));

  // The backup of "notes" is replaced; that of "notes.tmp" stays as it is.
  bvtest::writeFile(Source("notes"), "notes, second");
  WaitWaiting(t, {"notes"});
  BackupNow();
  ExpectSameFile(Copy("notes"), Source("notes"));
  EXPECT_EQ(bvtest::readFile(Copy("notes.bak-1")), "notes, first");
  ExpectSameFile(Copy("notes.tmp"), Source("notes.tmp"));

  // The first backup of "draft" leaves the backup of "draft.tmp" alone.
  bvtest::writeFile(Source("draft.tmp"), "another file of its own");
  WaitWaiting(t, {"draft.tmp"});
  BackupNow();
  bvtest::writeFile(Source("draft"), "draft");
  WaitWaiting(t, {"draft"});
  BackupNow();
  ExpectSameFile(Copy("draft"), Source("draft"));
  ExpectSameFile(Copy("draft.tmp"), Source("draft.tmp"));

  ExpectNoErrorLogged();
  // Nothing else is left at the destination, not even a hidden file.
  EXPECT_EQ(AllNames(QFileInfo(Copy("notes")).path()),
            QStringList({"draft", "draft.tmp", "notes", "notes.bak-1", "notes.tmp"}));
}

TEST_F(BackupRunTest, AFailedCopyWaitsAndIsTriedAtEveryRunUntilItIsMade) {
  TMonTask *t = AddTask(FSrc);
  Start();
  // A file where the copy's folder should be: the copy fails, root or not.
  const QString blocker = Copy("sub");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(blocker).path()));
  bvtest::writeFile(blocker, "in the way");
  ASSERT_TRUE(QDir().mkpath(Source("sub")));
  bvtest::writeFile(Source("sub/a.txt"), "the file");
  bvtest::writeFile(Source("b.txt"), "another");
  WaitWaiting(t, {"sub/a.txt", "b.txt"});

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    FRec.Log.clear();
    BackupNow();
    EXPECT_EQ(t->FileList.Items(), QStringList{"sub/a.txt"});
    EXPECT_EQ(FRun.FileCount(), 1);
    EXPECT_EQ(t->FailedFiles, 1);
    // Each run says again what went wrong.
    const QString line = FRec.Log.filter("sub/a.txt").value(0);
    EXPECT_TRUE(line.contains("\r\n  *** Error - Could not create directory")) << line.toStdString();
  }
  ExpectSameFile(Copy("b.txt"), Source("b.txt"));

  // Repaired: the next run makes the copy, and nothing waits any more.
  ASSERT_TRUE(QFile::remove(blocker));
  FRec.Log.clear();
  BackupNow();
  ExpectSameFile(Copy("sub/a.txt"), Source("sub/a.txt"));
  EXPECT_TRUE(t->FileList.IsEmpty());
  EXPECT_EQ(FRun.FileCount(), 0);
  EXPECT_EQ(t->FailedFiles, 0);
  ExpectNoErrorLogged();
}

}  // namespace
