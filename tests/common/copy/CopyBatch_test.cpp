// Deferred copies flushed together: one syncfs where every copy lies on one
// file system, each file's own flush where they span two or where syncfs
// fails or is missing; the limits; and a batch given up removes every copy
// it holds and leaves the destinations as they were.
#include "copy/CopyBatch.h"

#include "ScratchMount.h"
#include "TestEnv.h"
#include "copy/WinCopyThread.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace {

const TCopyOptions kOptions = CopyOptions({coOverwrite, coAttributes, coTimeStamp});

QStringList entries(const QString &dir) {
  return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A finished deferred copy of Source to Dest.
std::unique_ptr<TCopyThread> deferredCopy(const QString &Source, const QString &Dest) {
  auto t = std::make_unique<TWinCopyThread>(Source, Dest, nullptr, kOptions, true, 64 * 1024);
  t->SetDeferCommit(true);
  t->Start();
  WaitForWorker(*t, 1);
  EXPECT_TRUE(t->CommitPending()) << t->SysErrorMsg().toStdString();
  return t;
}

// Restores the syncfs seam when a test is done with it.
struct SyncFsSeam {
  explicit SyncFsSeam(TCopyBatch::TSyncFsFunc F) : Saved(TCopyBatch::SyncFsHook()) { TCopyBatch::SyncFsHook() = F; }
  ~SyncFsSeam() { TCopyBatch::SyncFsHook() = Saved; }
  TCopyBatch::TSyncFsFunc Saved;
};

int missingSyncFs(int) {
  errno = ENOSYS;
  return -1;
}
int failingSyncFs(int) {
  errno = EIO;
  return -1;
}

// Fills a batch with a copy of each name of Dirs (one file per folder),
// flushes it and puts every copy in place; returns how it was flushed.
TCopyBatch::TFlushWay flushAndPlace(const QStringList &Dirs) {
  const QString src = bvtest::newTempDir("src");
  TCopyBatch batch;
  for (int i = 0; i < Dirs.size(); ++i) {
    const QString name = QStringLiteral("f%1.txt").arg(i);
    bvtest::writeFile(src + "/" + name, "data of " + name.toUtf8());
    bvtest::writeFile(Dirs[i] + "/" + name, "previous");
    batch.Add(deferredCopy(src + "/" + name, Dirs[i] + "/" + name));
  }
  EXPECT_EQ(batch.Flush(), 0);
  for (int i = 0; i < Dirs.size(); ++i) {
    const QString name = QStringLiteral("f%1.txt").arg(i);
    // Nothing is in place before its turn.
    EXPECT_EQ(bvtest::readFile(Dirs[i] + "/" + name), QByteArray("previous"));
    EXPECT_EQ(batch.Copy(i).CompleteCopy(), 0);
    EXPECT_EQ(bvtest::readFile(Dirs[i] + "/" + name), "data of " + name.toUtf8());
  }
  // No copy is left behind under its hidden name.
  for (const QString &dir : Dirs)
    for (const QString &n : entries(dir)) EXPECT_FALSE(n.startsWith('.')) << n.toStdString();
  return batch.FlushedBy();
}

}  // namespace

TEST(CopyBatch, CopiesOnOneFileSystemAreFlushedWithOneSyncfs) {
  const QString out = bvtest::newTempDir("out");
  EXPECT_EQ(flushAndPlace({out, out, out}), TCopyBatch::fwSyncFs);
}

TEST(CopyBatch, WithoutAWorkingSyncfsEachFileIsFlushedOnItsOwn) {
  for (const TCopyBatch::TSyncFsFunc f : {&missingSyncFs, &failingSyncFs}) {
    SyncFsSeam seam(f);
    const QString out = bvtest::newTempDir("out");
    EXPECT_EQ(flushAndPlace({out, out}), TCopyBatch::fwEachFile);
  }
}

TEST(CopyBatch, ABatchAcrossTwoFileSystemsFlushesEachFile) {
  ScratchMount scratch("tmpfs", 1024);
  if (!scratch.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  EXPECT_EQ(flushAndPlace({bvtest::newTempDir("out"), scratch.dir()}), TCopyBatch::fwEachFile);
}

TEST(CopyBatch, IsFullAtItsFileOrByteLimit) {
  const QString src = bvtest::newTempDir("src");
  const QString out = bvtest::newTempDir("out");
  bvtest::writeFile(src + "/a", QByteArray(3000, 'a'));
  bvtest::writeFile(src + "/b", QByteArray(3000, 'b'));
  {
    TCopyBatch byFiles(2, 1 << 30);
    byFiles.Add(deferredCopy(src + "/a", out + "/a"));
    EXPECT_FALSE(byFiles.Full());
    byFiles.Add(deferredCopy(src + "/b", out + "/b"));
    EXPECT_TRUE(byFiles.Full());
  }
  TCopyBatch byBytes(100, 5000);
  byBytes.Add(deferredCopy(src + "/a", out + "/a"));
  EXPECT_FALSE(byBytes.Full());
  byBytes.Add(deferredCopy(src + "/b", out + "/b"));
  EXPECT_TRUE(byBytes.Full());
}

// Given up before or after its flush, a batch takes its copies with it.
TEST(CopyBatch, ABatchGivenUpLeavesEveryDestinationAsItWas) {
  enum End { Cleared, Dropped, DroppedAfterFlush };
  for (const End end : {Cleared, Dropped, DroppedAfterFlush}) {
    SCOPED_TRACE(int(end));
    const QString src = bvtest::newTempDir("src");
    const QString out = bvtest::newTempDir("out");
    TCopyBatch batch;
    for (const char *name : {"a", "b", "c"}) {
      bvtest::writeFile(src + "/" + name, "new");
      bvtest::writeFile(out + "/" + name, "old");
      batch.Add(deferredCopy(src + "/" + name, out + "/" + name));
    }
    EXPECT_EQ(entries(out).size(), 6);
    if (end == DroppedAfterFlush) EXPECT_EQ(batch.Flush(), 0);
    if (end == Cleared) {
      batch.Clear();
    } else {
      batch.Drop(crUserBreak, QString());
      for (int i = 0; i < batch.Count(); ++i) {
        EXPECT_EQ(batch.Copy(i).ErrorCode() & 0xFF, crUserBreak);
        EXPECT_EQ(batch.Copy(i).CompleteCopy() & 0xFF, crUserBreak);
      }
    }
    EXPECT_EQ(entries(out), QStringList({"a", "b", "c"}));
    for (const char *name : {"a", "b", "c"}) EXPECT_EQ(bvtest::readFile(out + "/" + name), QByteArray("old"));
  }
}
