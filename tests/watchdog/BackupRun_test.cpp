// What a backup run leaves at the destination, end to end: real files, a real
// watch, the run ticked by the test, the copies checked with cmp, gzip and
// unzip.
#include "MonitorRunFixture.h"

#include "Clock.h"
#include "FileNameCodec.h"
#include "TestEnv.h"
#include "watchdog/OwnerRecord.h"
#include "watchdog/WatchdogSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace wdtest;

namespace {

// The kernel's limit of queued events of one watch; -1 when unknown.
int QueueLimit() {
  QFile f(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  return f.readAll().trimmed().toInt();
}

// Makes Events change events on two files of Dir, in turn, so that the
// kernel cannot merge them: with the reads held, the queue overflows.
void FloodQueue(const QString &Dir, int Events) {
  QFile a(Dir + "/noise-a"), b(Dir + "/noise-b");
  ASSERT_TRUE(a.open(QIODevice::Append | QIODevice::Unbuffered));
  ASSERT_TRUE(b.open(QIODevice::Append | QIODevice::Unbuffered));
  for (int i = 0; i < Events / 2 + 1; ++i) {
    ASSERT_EQ(a.write("a", 1), 1);
    ASSERT_EQ(b.write("b", 1), 1);
  }
}

QByteArray ReadRaw(const QByteArray &Path) {
  QByteArray data;
  const int fd = ::open(Path.constData(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << Path.toHex().toStdString();
  if (fd < 0) return data;
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) data.append(buf, int(n));
  ::close(fd);
  return data;
}

class BackupRunTest : public MonitorRunTest {
 protected:
  void SetUp() override {
    MonitorRunTest::SetUp();
    FRun.SetBuInterval(-1);
  }
  // The copy of a file of the monitored folder.
  QString Copy(const QString &Entry) const { return Mirrored(FDest, FSrc, Entry); }
  QString Source(const QString &Entry) const { return FSrc + "/" + Entry; }
  static int KeepAttempt() { return TBackupThread::KeepChangedAttempt; }
  void ExpectNoErrorLogged() const {
    for (const QString &l : FRec.Log) EXPECT_FALSE(l.contains("***")) << l.toStdString();
  }
};

TEST_F(BackupRunTest, AFileNamedLikeAnotherOnesReplacementKeepsItsOwnBackup) {
  TMonTask *t = AddTask(FSrc);
  t->RetainBak = 1;
  Start();
  Put(Source("notes"), "notes, first");
  Put(Source("notes.tmp"), "a file of its own");
  WaitWaiting(t, {"notes", "notes.tmp"});
  BackupNow();
  ExpectSameFile(Copy("notes.tmp"), Source("notes.tmp"));

  // The backup of "notes" is replaced; that of "notes.tmp" stays as it is.
  Put(Source("notes"), "notes, second");
  WaitWaiting(t, {"notes"});
  BackupNow();
  ExpectSameFile(Copy("notes"), Source("notes"));
  EXPECT_EQ(bvtest::readFile(Copy("notes.bak-1")), "notes, first");
  ExpectSameFile(Copy("notes.tmp"), Source("notes.tmp"));

  // The first backup of "draft" leaves the backup of "draft.tmp" alone.
  Put(Source("draft.tmp"), "another file of its own");
  WaitWaiting(t, {"draft.tmp"});
  BackupNow();
  Put(Source("draft"), "draft");
  WaitWaiting(t, {"draft"});
  BackupNow();
  ExpectSameFile(Copy("draft"), Source("draft"));
  ExpectSameFile(Copy("draft.tmp"), Source("draft.tmp"));

  ExpectNoErrorLogged();
  // Nothing else is left at the destination, not even a temporary file: only
  // the record that "notes.bak-1" is the version of "notes", which its name
  // alone does not tell.
  EXPECT_EQ(AllNames(QFileInfo(Copy("notes")).path()),
            QStringList({TOwnerRecord::FileName, "draft", "draft.tmp", "notes", "notes.bak-1", "notes.tmp"}));
}

TEST_F(BackupRunTest, AFailedCopyWaitsAndIsTriedAtEveryRunUntilItIsMade) {
  TMonTask *t = AddTask(FSrc);
  Start();
  // A file where the copy's folder should be: the copy fails, root or not.
  const QString blocker = Copy("sub");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(blocker).path()));
  bvtest::writeFile(blocker, "in the way");
  ASSERT_TRUE(QDir().mkpath(Source("sub")));
  Put(Source("sub/a.txt"), "the file");
  Put(Source("b.txt"), "another");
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

TEST_F(BackupRunTest, AFileThatIsAlwaysBeingWrittenIsKeptAtTheThirdCopyInARowWithAWarning) {
  TaskSpec spec;
  spec.Compress = 1;
  TMonTask *t = AddTask(FSrc, spec);
  Start();
  const QString busy = Source("busy.log");
  bvtest::writeFile(busy, bvtest::randomBytes(4 << 20));
  // A log that grows for as long as the runs go on.
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    QFile f(busy);
    if (!f.open(QIODevice::Append)) return;
    while (!stop.load()) {
      f.write("another line\n");
      f.flush();
      ::usleep(200);
    }
  });
  // It grows before the first run looks at it.
  while (QFileInfo(busy).size() == 4 << 20) ::usleep(100);
  QStringList lines;
  for (int run = 1; run <= BackupRunTest::KeepAttempt(); ++run) {
    WaitWaiting(t, {"busy.log"});
    FRec.Log.clear();
    BackupNow();
    lines << FRec.Log.filter("busy.log").value(0);
    if (run < BackupRunTest::KeepAttempt()) EXPECT_FALSE(QFileInfo::exists(Copy("busy.log.gz"))) << run;
  }
  stop = true;
  writer.join();
  ASSERT_EQ(lines.size(), 3);
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(lines[i].endsWith("\r\n  *** Error - File changed while it was copied (-> gzip)"))
        << lines[i].toStdString();
  EXPECT_TRUE(lines[2].endsWith("\r\n  *** Warning - File changed while it was copied (-> gzip): it changed during "
                                "each of the last 3 copies; this copy is kept, but it may be inconsistent"))
      << lines[2].toStdString();
  // What was kept is the file as far as it was read: the start of it, all of
  // what was there before the runs.
  const bvtest::RunResult z = bvtest::run("gzip", {"-dc"}, bvtest::readFile(Copy("busy.log.gz")));
  ASSERT_EQ(z.exitCode, 0) << z.err.toStdString();
  EXPECT_GE(z.out.size(), 4 << 20);
  EXPECT_TRUE(bvtest::readFile(busy).startsWith(z.out));
}

TEST_F(BackupRunTest, TwoFilesThatShareABackupNameKeepWhatIsThereAndAreNamedInTheLog) {
  TaskSpec spec;
  spec.Compress = 1;
  spec.NoComp = "gz,docx";
  TMonTask *t = AddTask(FSrc, spec);
  t->RetainBak = 1;
  Start();
  // A real gzip file, stored as it is, and a report with its backup.
  const QByteArray gz = bvtest::run("gzip", {"-c"}, "the real gzip file\n").out;
  Put(Source("data.gz"), gz);
  Put(Source("report.docx"), "report, first");
  WaitWaiting(t, {"data.gz", "report.docx"});
  BackupNow();
  ExpectSameFile(Copy("data.gz"), Source("data.gz"));
  ExpectNoErrorLogged();

  // "data" would be stored as "data.gz", "report.bak-1.docx" as version 1 of
  // "report.docx": neither is copied, and the report's next copy is not made
  // either, since it would move its backup to version 1.
  Put(Source("data"), "plain text called data");
  Put(Source("report.bak-1.docx"), "a file of its own");
  Put(Source("report.docx"), "report, second");
  WaitWaiting(t, {"data", "report.bak-1.docx", "report.docx"});
  FRec.Log.clear();
  BackupNow();
  ExpectSameFile(Copy("data.gz"), Source("data.gz"));
  EXPECT_EQ(bvtest::readFile(Copy("report.docx")), "report, first");
  EXPECT_FALSE(QFileInfo::exists(Copy("report.bak-1.docx")));
  const struct {
    const char *File, *Other, *Shared;
  } clashes[] = {{"data", "data.gz", "data.gz"},
                 {"report.bak-1.docx", "report.docx", "report.bak-1.docx"},
                 {"report.docx", "report.bak-1.docx", "report.bak-1.docx"}};
  for (const auto &c : clashes) {
    const QString line = FRec.Log.filter(" => ").filter(Source(c.File) + " => ").value(0);
    const QString said = "  *** Error - File already exists (-> Copy): \"" + Source(c.Other) +
                         "\" is stored under the same name \"" + Copy(c.Shared) + "\"";
    EXPECT_TRUE(line.contains("\r\n" + said)) << line.toStdString();
  }
  EXPECT_EQ(t->FileList.Items(), QStringList({"data", "report.bak-1.docx", "report.docx"}));
  EXPECT_EQ(t->FailedFiles, 3);

  // Renamed, each has its own backup.
  ASSERT_TRUE(QFile::rename(Source("data"), Source("data.txt")));
  ASSERT_TRUE(QFile::rename(Source("report.bak-1.docx"), Source("report-old.docx")));
  WaitWaiting(t, {"data.txt", "report-old.docx"});
  FRec.Log.clear();
  BackupNow();
  ExpectNoErrorLogged();
  EXPECT_TRUE(t->FileList.IsEmpty());
  ExpectGzipOf(Copy("data.txt.gz"), Source("data.txt"));
  ExpectSameFile(Copy("report-old.docx"), Source("report-old.docx"));
  ExpectSameFile(Copy("report.docx"), Source("report.docx"));
  EXPECT_EQ(bvtest::readFile(Copy("report.bak-1.docx")), "report, first");
  ExpectSameFile(Copy("data.gz"), Source("data.gz"));
}

TEST_F(BackupRunTest, AFolderRenamedInsideTheTreeIsBackedUpUnderItsNewName) {
  TMonTask *t = AddTask(FSrc);
  Start();
  ASSERT_TRUE(QDir().mkpath(Source("d/deep")));
  Put(Source("d/x.txt"), "x");
  Put(Source("d/deep/y.txt"), "y");
  WaitWaiting(t, {"d/x.txt", "d/deep/y.txt"});
  BackupNow();

  // Nothing in it changes: the rename alone makes its files wait.
  ASSERT_TRUE(QDir().rename(Source("d"), Source("e")));
  WaitWaiting(t, {"e/x.txt", "e/deep/y.txt"});
  BackupNow();
  ExpectSameFile(Copy("e/x.txt"), Source("e/x.txt"));
  ExpectSameFile(Copy("e/deep/y.txt"), Source("e/deep/y.txt"));
  ExpectNoErrorLogged();
  EXPECT_TRUE(t->FileList.IsEmpty());
}

TEST_F(BackupRunTest, FilesChangedWhileNothingWatchedWaitForTheFirstRun) {
  Put(Source("old.txt"), "untouched since before the first start");
  TMonTask *t = AddTask(FSrc);
  Start();
  Put(Source("a.txt"), "a, first");
  WaitWaiting(t, {"a.txt"});
  BackupNow();
  FRun.StopMonitoring();
  // Saved as the program saves them, and read back at its next start.
  const QString ini = FBase + "/BvWatchdog.ini";
  TWatchdogSettings saved;
  saved.Monitors = {MonitorEntryOf(*t)};
  saved.Save(ini);
  FRun.ClearTasks();

  // File times are a tick coarse (and a file's change time cannot be set):
  // the changes come clearly after the run.
  QThread::msleep(30);
  Put(Source("a.txt"), "a, changed while nothing watched");
  Put(Source("new.txt"), "made while nothing watched");
  ASSERT_TRUE(QDir().mkpath(Source("sub")));
  Put(Source("sub/deep.txt"), "deeper");

  TWatchdogSettings loaded;
  loaded.Load(ini);
  ASSERT_EQ(loaded.Monitors.size(), 1);
  TMonTask *again = FRun.AddTask(MonTaskOf(loaded.Monitors[0]));
  Start();
  WaitWaiting(again, {"a.txt", "new.txt", "sub/deep.txt"});
  Marker(again);
  EXPECT_EQ(again->FileList.Items(), QStringList({"a.txt", "new.txt", "sub/deep.txt", "zz-marker.txt"}));
  BackupNow();
  for (const char *f : {"a.txt", "new.txt", "sub/deep.txt"}) ExpectSameFile(Copy(f), Source(f));
  EXPECT_FALSE(QFileInfo::exists(Copy("old.txt")));
  ExpectNoErrorLogged();
}

TEST_F(BackupRunTest, ChangesLostInAnOverflowAreBackedUpThoughARunCameBeforeTheRescan) {
  const int queue = QueueLimit();
  ASSERT_GT(queue, 0);
  if (queue > 1000000) GTEST_SKIP() << "the kernel's queue holds " << queue << " events: too many to fill quickly";
  TMonTask *t = AddTask(FSrc);
  Start();
  Put(Source("waiting.txt"), "waits for the run");
  WaitWaiting(t, {"waiting.txt"});

  // The watch stops reading; the queue overflows, and the events of the
  // files made then are lost.
  TDirWatchTestHooks::HoldReads = true;
  FloodQueue(FSrc, queue + 100);
  for (int i = 0; i < 5; ++i) Put(Source(QStringLiteral("lost%1.txt").arg(i)), "made after the overflow");
  // A run starts before the watch has seen the loss; it is stamped a while
  // after the lost files were made, so a rescan from its time would find none.
  Clock::SetNow(QDateTime::currentDateTime().addSecs(10));
  BackupNow();
  Clock::Reset();
  ExpectSameFile(Copy("waiting.txt"), Source("waiting.txt"));
  TDirWatchTestHooks::HoldReads = false;

  const QStringList lost = {"lost0.txt", "lost1.txt", "lost2.txt", "lost3.txt", "lost4.txt"};
  WaitWaiting(t, lost);
  EXPECT_TRUE(FRec.LogHas("were lost")) << FRec.Log.join("\n").toStdString();
  BackupNow();
  for (const QString &f : lost) ExpectSameFile(Copy(f), Source(f));
}

TEST_F(BackupRunTest, NamesThatAreNotUtf8OrHoldALineBreakAreBackedUpByTheirBytes) {
  const QList<QByteArray> names = {"caf\xE9.txt", "two\nlines.txt", "K\xC3\xA4se \xFF\xFE"};
  const QByteArray src = EncodeFileName(FSrc);
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    FRun.StopMonitoring();
    FRun.ClearTasks();
    FRec.Log.clear();
    TaskSpec spec;
    spec.Compress = mode;
    spec.Dest = FBase + "/dest" + QString::number(mode) + "/";
    TMonTask *t = AddTask(FSrc, spec, "names" + QString::number(mode) + ".buj");
    Start();
    QStringList waiting;
    for (const QByteArray &n : names) {
      PutRaw(src + "/" + n, "the contents of " + n.toHex() + "\n");
      waiting << DecodeFileName(n);
    }
    WaitWaiting(t, waiting);
    // The waiting list survives the settings file.
    TWatchdogSettings saved;
    saved.Monitors = {MonitorEntryOf(*t)};
    saved.Save(FBase + "/names.ini");
    TWatchdogSettings loaded;
    loaded.Load(FBase + "/names.ini");
    ASSERT_EQ(loaded.Monitors.size(), 1);
    for (const QString &w : waiting) EXPECT_TRUE(loaded.Monitors[0].Files.contains(w)) << EscapedFileName(w).toStdString();

    BackupNow();
    const QByteArray destDir = EncodeFileName(Mirrored(spec.Dest, FSrc, QString()));
    for (const QByteArray &n : names) {
      SCOPED_TRACE(n.toHex().toStdString());
      const QByteArray original = ReadRaw(src + "/" + n);
      const QByteArray suffix = mode == 1 ? ".gz" : mode == 2 ? ".zip" : "";
      const QByteArray copy = destDir + "/" + n + suffix;
      if (mode == 0) {
        // cmp by the names' bytes, through python's bytes paths.
        const bvtest::RunResult r = bvtest::runPython(
            "import filecmp, sys\n"
            "sys.exit(0 if filecmp.cmp(bytes.fromhex(sys.argv[1]), bytes.fromhex(sys.argv[2]), shallow=False) else 1)\n",
            {QString::fromLatin1(copy.toHex()), QString::fromLatin1((src + "/" + n).toHex())});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
      } else if (mode == 1) {
        const bvtest::RunResult z = bvtest::run("gzip", {"-dc"}, ReadRaw(copy));
        EXPECT_EQ(z.exitCode, 0) << z.err.toStdString();
        EXPECT_EQ(z.out, original);
      } else {
        // unzip by a plain name of the archive; the entry keeps the bytes.
        const QString link = FBase + "/archive.zip";
        QFile::remove(link);
        ASSERT_EQ(::symlink(copy.constData(), EncodeFileName(link).constData()), 0);
        const bvtest::RunResult p = bvtest::run("unzip", {"-p", link});
        EXPECT_EQ(p.exitCode, 0) << p.err.toStdString();
        EXPECT_EQ(p.out, original);
        // The entry's name as stored: UTF-8 when flagged so, else its bytes.
        const bvtest::RunResult l = bvtest::runPython(
            "import sys, zipfile\n"
            "[i] = zipfile.ZipFile(sys.argv[1]).infolist()\n"
            "sys.stdout.write(i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437').hex())\n",
            {link});
        EXPECT_EQ(l.exitCode, 0) << l.err.toStdString();
        EXPECT_EQ(l.out, n.toHex());
      }
    }
    // One file, one line, the name in escaped form.
    for (const QByteArray &n : names) {
      const QString line = FRec.Log.filter(" => ").filter(EscapedFileName(DecodeFileName(src + "/" + n))).value(0);
      EXPECT_FALSE(line.isEmpty()) << FRec.Log.join("|").toStdString();
      EXPECT_FALSE(line.contains(u'\n')) << line.toStdString();
      EXPECT_FALSE(line.contains("***")) << line.toStdString();
    }
    EXPECT_TRUE(t->FileList.IsEmpty());
  }
}

}  // namespace
