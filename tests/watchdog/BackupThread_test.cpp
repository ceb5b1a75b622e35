#include "watchdog/BackupThread.h"

#include "Clock.h"
#include "TestEnv.h"
#include "ErrorCodes.h"
#include "copy/WinCopyThread.h"
#include "ScratchMount.h"
#include "watchdog/OwnerRecord.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <csignal>
#include <thread>

namespace {

struct RunOutput {
  QStringList Log;
  QStringList Retry;
};

struct Task {
  QString Source;  // monitored directory
  QString Dest;    // destination folder
  int Compress = 0;
  int Retain = 0;
  QString NoComp = QStringLiteral("jpg,zip,gz,7z");
};

TMatchList matchList(const QStringList &names) {
  TMatchList list;
  list.AddStrings(names);
  return list;
}

RunOutput runBackup(const Task &t, const QStringList &files,
                    const std::function<void(TBackupThread &)> &setup = {}) {
  RunOutput out;
  TBackupThread thread(4, "docs.buj", t.Dest, t.Source, "", t.NoComp, matchList(files), t.Compress, t.Retain,
                       [&out](const QString &s) { out.Log << s; });
  if (setup) setup(thread);
  thread.Start();
  WaitForWorker(thread, 1, true);
  out.Retry = thread.RetryList();
  return out;
}

// Where the copy of a file of the monitored directory lands: the whole source
// path below the destination.
QString mirrored(const Task &t, const QString &entry) { return t.Dest + t.Source + "/" + entry; }

// The names in a folder that a restore would take for files: everything but
// the hidden names the writers use while they work.
QStringList visibleNames(const QString &dir) {
  return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// Every file in a folder but the record of whose backups they are.
QStringList backupNames(const QString &dir) {
  QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  names.removeAll(TOwnerRecord::FileName);
  return names;
}

Task newTask(int compress, int retain) {
  Task t;
  t.Source = bvtest::newTempDir("src");
  t.Dest = bvtest::newTempDir("dest");
  t.Compress = compress;
  t.Retain = retain;
  return t;
}

QByteArray gunzip(const QString &file) {
  // Through standard input: gzip wants its own suffix on a file name.
  const bvtest::RunResult r = bvtest::run("gzip", {"-dc"}, bvtest::readFile(file));
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return r.out;
}

void expectGzipSound(const QString &file) {
  const bvtest::RunResult r = bvtest::run("gzip", {"-t"}, bvtest::readFile(file));
  EXPECT_EQ(r.exitCode, 0) << file.toStdString() << ": " << r.err.toStdString();
}

}  // namespace

TEST(BackupThread, FirstBackupWritesTheTargetWithoutTemporaryFileOrVersion) {
  Task t = newTask(0, 3);
  bvtest::writeFile(t.Source + "/sub/report.docx", "first");
  const RunOutput out = runBackup(t, {"sub/report.docx"});
  const QString target = mirrored(t, "sub/report.docx");
  EXPECT_EQ(bvtest::readFile(target), "first");
  EXPECT_EQ(visibleNames(QFileInfo(target).path()), QStringList{"report.docx"});
  ASSERT_EQ(out.Log.size(), 1);
  EXPECT_EQ(out.Log[0], "   => 04: " + t.Source + "/sub/report.docx => " + t.Dest + " (docs.buj)");
  EXPECT_TRUE(out.Retry.isEmpty());
}

TEST(BackupThread, CompressionModesGiveCopiesThatRealToolsRead) {
  struct Case {
    int compress;
    QString name;
    QString target;  // empty: the name itself
    int zipMethod;   // -1: no zip archive
  };
  const QList<Case> cases = {
      {0, "notes.txt", "", -1},          {1, "notes.txt", "notes.txt.gz", -1},
      {1, "photo.JPG", "", -1},          {2, "notes.txt", "notes.txt.zip", 8},
      {2, "photo.jpg", "photo.jpg.zip", 0}, {2, "Makefile", "Makefile.zip", 8},
  };
  const QByteArray text = QByteArray("line of text that compresses well\n").repeated(2000);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name.toStdString() + " mode " + std::to_string(c.compress));
    Task t = newTask(c.compress, 1);
    // Twice: the second run replaces the target through the temporary file.
    for (int run = 0; run < 2; ++run) {
      bvtest::writeFile(t.Source + "/" + c.name, run == 0 ? "the first edition\n" : text);
      const RunOutput out = runBackup(t, {c.name});
      ASSERT_EQ(out.Log.size(), 1);
      EXPECT_FALSE(out.Log[0].contains("***")) << out.Log[0].toStdString();
    }
    const QString target = mirrored(t, c.target.isEmpty() ? c.name : c.target);
    ASSERT_TRUE(QFileInfo::exists(target)) << target.toStdString();
    EXPECT_EQ(backupNames(QFileInfo(target).path()).size(), 2);  // and version 1
    if (target.endsWith(".gz")) {
      expectGzipSound(target);
      EXPECT_EQ(gunzip(target), text);
    } else if (target.endsWith(".zip")) {
      const bvtest::RunResult u = bvtest::run("unzip", {"-t", target});
      EXPECT_EQ(u.exitCode, 0) << u.out.toStdString();
      const bvtest::RunResult z = bvtest::run("7z", {"t", target});
      EXPECT_EQ(z.exitCode, 0) << z.out.toStdString();
      const bvtest::RunResult p = bvtest::runPython(
          "import sys, zipfile\n"
          "z = zipfile.ZipFile(sys.argv[1])\n"
          "[i] = z.infolist()\n"
          "sys.stdout.write('%s|%d|' % (i.filename, i.compress_type))\n"
          "sys.stdout.buffer.write(z.read(i))\n",
          {target});
      ASSERT_EQ(p.exitCode, 0) << p.err.toStdString();
      EXPECT_EQ(p.out, c.name.toUtf8() + "|" + QByteArray::number(c.zipMethod) + "|" + text);
    } else {
      EXPECT_EQ(bvtest::readFile(target), text);
    }
  }
}

TEST(BackupThread, RepeatedRunsKeepNumberedVersionsNewestFirst) {
  Task t = newTask(1, 3);
  const QString dir = QFileInfo(mirrored(t, "report.docx")).path();
  const QStringList expectedCounts = {"", " (+1)", " (+2)", " (+3)", " (+3)"};
  for (int run = 0; run < 5; ++run) {
    bvtest::writeFile(t.Source + "/report.docx", "version " + QByteArray::number(run));
    const RunOutput out = runBackup(t, {"report.docx"});
    ASSERT_EQ(out.Log.size(), 1);
    EXPECT_EQ(out.Log[0], "   => 04: " + t.Source + "/report.docx => " + t.Dest + expectedCounts[run] + " (docs.buj)");
    // The newest copy under the target's name, then older ones by number.
    EXPECT_EQ(gunzip(dir + "/report.docx.gz"), "version " + QByteArray::number(run));
    for (int k = 1; k <= 3; ++k) {
      const QString v = dir + "/report.bak-" + QString::number(k) + ".docx.gz";
      if (run - k < 0) {
        EXPECT_FALSE(QFileInfo::exists(v)) << v.toStdString();
        continue;
      }
      expectGzipSound(v);
      EXPECT_EQ(gunzip(v), "version " + QByteArray::number(run - k)) << "run " << run << " version " << k;
    }
  }
  EXPECT_EQ(visibleNames(dir), QStringList({"report.bak-1.docx.gz", "report.bak-2.docx.gz",
                                            "report.bak-3.docx.gz", "report.docx.gz"}));
  // Nothing else was left behind, not even a hidden file.
  EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 4);
}

TEST(BackupThread, WithoutVersionsTheTargetIsReplacedAndNoVersionMade) {
  Task t = newTask(0, 0);
  bvtest::writeFile(t.Source + "/Makefile", "old");
  runBackup(t, {"Makefile"});
  bvtest::writeFile(t.Source + "/Makefile", "new");
  const RunOutput out = runBackup(t, {"Makefile"});
  EXPECT_EQ(out.Log, QStringList{"   => 04: " + t.Source + "/Makefile => " + t.Dest + " (docs.buj)"});
  EXPECT_EQ(bvtest::readFile(mirrored(t, "Makefile")), "new");
  EXPECT_EQ(visibleNames(QFileInfo(mirrored(t, "Makefile")).path()), QStringList{"Makefile"});
}

TEST(BackupThread, FailedRotationKeepsTargetAndVersionsAndTriesAgainNextRun) {
  // A folder at a version's name stops the rotation before anything moves.
  Task t = newTask(1, 2);
  const QString dir = QFileInfo(mirrored(t, "a.txt")).path();
  bvtest::writeFile(t.Source + "/a.txt", "one");
  runBackup(t, {"a.txt"});
  bvtest::writeFile(t.Source + "/a.txt", "two");
  runBackup(t, {"a.txt"});
  ASSERT_TRUE(QDir().mkpath(dir + "/a.bak-2.txt.gz/blocker"));
  bvtest::writeFile(t.Source + "/a.txt", "three");
  const RunOutput out = runBackup(t, {"a.txt"});

  EXPECT_EQ(gunzip(dir + "/a.txt.gz"), "two");
  EXPECT_EQ(gunzip(dir + "/a.bak-1.txt.gz"), "one");
  // The new copy does not stay behind under a name of its own.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList({"a.bak-1.txt.gz", "a.txt.gz"}));
  ASSERT_EQ(out.Log.size(), 1);
  const QStringList lines = out.Log[0].split("\r\n");
  ASSERT_EQ(lines.size(), 2) << out.Log[0].toStdString();
  EXPECT_EQ(lines[1], "  *** Error - File already exists (-> Copy): \"" + dir +
                          "/a.bak-2.txt.gz\" is a folder where a backup of this file goes; nothing there is moved, "
                          "and this file is not copied until the folder is moved away");
  EXPECT_EQ(out.Retry, QStringList{"a.txt"});

  // Once the obstacle is gone the next run puts everything in place.
  ASSERT_TRUE(QDir(dir + "/a.bak-2.txt.gz").removeRecursively());
  const RunOutput again = runBackup(t, {"a.txt"});
  EXPECT_FALSE(again.Log[0].contains("***")) << again.Log[0].toStdString();
  EXPECT_TRUE(again.Retry.isEmpty());
  EXPECT_EQ(gunzip(dir + "/a.txt.gz"), "three");
  EXPECT_EQ(gunzip(dir + "/a.bak-1.txt.gz"), "two");
  EXPECT_EQ(gunzip(dir + "/a.bak-2.txt.gz"), "one");
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(BackupThread, AFailedFinalRenameLeavesTargetAndVersionsAndReportsTheSystemText) {
  struct Case {
    int retain;
    int failOnCall;  // the rename that fails, counted from 1
  };
  // Retain 0: the only rename. Retain 2 with one version: version 1 moves up,
  // the target's second name becomes version 1, then the new copy's rename.
  for (const Case &c : {Case{0, 1}, Case{2, 1}, Case{2, 2}, Case{2, 3}}) {
    SCOPED_TRACE("retain " + std::to_string(c.retain) + " call " + std::to_string(c.failOnCall));
    Task t = newTask(0, c.retain);
    const QString target = mirrored(t, "f.dat");
    bvtest::writeFile(t.Source + "/f.dat", "one");
    runBackup(t, {"f.dat"});
    bvtest::writeFile(t.Source + "/f.dat", "two");
    runBackup(t, {"f.dat"});
    bvtest::writeFile(t.Source + "/f.dat", "three");

    int calls = 0;
    bvtest::ScopedValue<TBackupThread::TRenameFunc> seam(
        TBackupThread::RenameHook(), [&](const QByteArray &from, const QByteArray &to) -> int {
          if (++calls == c.failOnCall) return EIO;
          return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
        });
    const RunOutput out = runBackup(t, {"f.dat"});
    seam.Restore();

    EXPECT_EQ(bvtest::readFile(target), "two");
    // The new copy is gone again, hidden name and all.
    for (const QString &name : backupNames(QFileInfo(target).path()))
      EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
    ASSERT_EQ(out.Log.size(), 1);
    const QString expectedTail =
        "\r\n  *** " + CopyResultText(0x123) + " (" + SystemErrorMessage(ErrnoToWinError(EIO)) + ")";
    EXPECT_TRUE(out.Log[0].endsWith(expectedTail)) << out.Log[0].toStdString();
    EXPECT_EQ(out.Retry, QStringList{"f.dat"});
    // Every name a restore would take holds a complete copy, and no older
    // copy was lost.
    QList<QByteArray> kept;
    for (const QString &name : visibleNames(QFileInfo(target).path()))
      kept << bvtest::readFile(QFileInfo(target).path() + "/" + name);
    for (const QByteArray &data : kept) EXPECT_TRUE(data == "one" || data == "two" || data == "three") << data.toStdString();
    if (c.retain > 0) {
      EXPECT_TRUE(kept.contains("one"));
    }
  }
}

// A rotation cut off after any of its renames (here by a rename that fails
// there, which leaves what a kill at that moment leaves) is finished by the
// next run, not begun again: versions move up only as far as the gap the cut
// left, every version kept holds the edition it should, none is lost or kept
// twice, and "(+n)" counts what that run moved.
TEST(BackupThread, ARotationCutOffAtAnyStepIsFinishedByTheNextRun) {
  constexpr int kRetain = 4;
  const auto edition = [](int E) { return "edition " + QByteArray::number(E); };
  // A full rotation renames kRetain - 1 versions, the target's second name
  // to version 1, then the new copy: cut after 0 to kRetain of them.
  for (const int compress : {0, 1}) {
    for (int cut = 0; cut <= kRetain; ++cut) {
      SCOPED_TRACE("compress " + std::to_string(compress) + ", cut after rename " + std::to_string(cut));
      const Task t = newTask(compress, kRetain);
      const QString suffix = compress == 1 ? ".gz" : "";
      const QString dir = QFileInfo(mirrored(t, "a.txt")).path();
      const auto holds = [&](const QString &Name) {
        return compress == 1 ? gunzip(dir + "/" + Name + suffix) : bvtest::readFile(dir + "/" + Name + suffix);
      };
      for (int e = 0; e <= kRetain; ++e) {
        bvtest::writeFile(t.Source + "/a.txt", edition(e));
        ASSERT_FALSE(runBackup(t, {"a.txt"}).Log.join("").contains("***"));
      }
      bvtest::writeFile(t.Source + "/a.txt", edition(kRetain + 1));
      int calls = 0;
      bvtest::ScopedValue<TBackupThread::TRenameFunc> seam(
          TBackupThread::RenameHook(), [&](const QByteArray &from, const QByteArray &to) -> int {
            if (++calls > cut) return EIO;
            return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
          });
      const RunOutput cutOff = runBackup(t, {"a.txt"});
      seam.Restore();
      ASSERT_EQ(cutOff.Retry, QStringList{"a.txt"});

      const RunOutput out = runBackup(t, {"a.txt"});
      ASSERT_EQ(out.Log.size(), 1);
      const int moved = kRetain - cut;
      EXPECT_EQ(out.Log[0], "   => 04: " + t.Source + "/a.txt => " + t.Dest +
                                (moved > 0 ? " (+" + QString::number(moved) + ")" : QString()) + " (docs.buj)");
      EXPECT_EQ(holds("a.txt"), edition(kRetain + 1));
      for (int k = 1; k <= kRetain; ++k) EXPECT_EQ(holds("a.bak-" + QString::number(k) + ".txt"), edition(kRetain + 1 - k)) << "version " << k;
      EXPECT_EQ(visibleNames(dir).size(), kRetain + 1);
    }
  }
}

TEST(BackupThread, AFailedFileIsLoggedWithItsResultAndTheNextFileIsStillCopied) {
  Task t = newTask(0, 1);
  bvtest::writeFile(t.Source + "/gone.txt", "kept");
  runBackup(t, {"gone.txt"});
  ASSERT_TRUE(QFile::remove(t.Source + "/gone.txt"));
  // A file where the copy's folder should be.
  bvtest::writeFile(t.Source + "/blocked/x.txt", "x");
  bvtest::writeFile(t.Dest + t.Source + "/blocked", "in the way");
  bvtest::writeFile(t.Source + "/ok.txt", "ok");

  const RunOutput out = runBackup(t, {"gone.txt", "blocked/x.txt", "ok.txt"});
  ASSERT_EQ(out.Log.size(), 3);
  const QString head = "   => 04: " + t.Source;
  // The folder that is none is named.
  EXPECT_EQ(out.Log[0], head + "/blocked/x.txt => " + t.Dest + " (docs.buj)\r\n  *** " +
                            CopyResultText(CopyError(crCreateDir) | ctCopy) + ": Destination folder \"" + t.Dest +
                            t.Source + "/blocked\": it is not a folder");
  EXPECT_EQ(out.Log[1], head + "/gone.txt => " + t.Dest + " (docs.buj)\r\n  *** " +
                            CopyResultText(CopyError(crFileNotFound) | ctCopy));
  EXPECT_EQ(out.Log[2], head + "/ok.txt => " + t.Dest + " (docs.buj)");
  // The blocked file is tried again in the next run; a source that is gone
  // is not, and its last copy stays.
  EXPECT_EQ(out.Retry, QStringList{"blocked/x.txt"});
  EXPECT_EQ(bvtest::readFile(mirrored(t, "gone.txt")), "kept");
  EXPECT_EQ(bvtest::readFile(mirrored(t, "ok.txt")), "ok");
}

TEST(BackupThread, FilesThatDifferOnlyInCaseAreTwoFilesAndEachIsCopied) {
  Task t = newTask(0, 1);
  bvtest::writeFile(t.Source + "/a.txt", "lower");
  bvtest::writeFile(t.Source + "/A.txt", "upper");
  bvtest::writeFile(t.Source + "/b.txt", "b");
  TBackupThread order(1, "x", t.Dest, t.Source, "", "", matchList({"b.txt", "a.txt", "A.txt", "a.txt"}), 0, 0, {});
  EXPECT_EQ(order.FileList().Count(), 3);
  EXPECT_EQ(order.FileList()[2], "b.txt");
  const RunOutput out = runBackup(t, {"b.txt", "a.txt", "A.txt"});
  EXPECT_EQ(out.Log.size(), 3);
  EXPECT_EQ(bvtest::readFile(mirrored(t, "a.txt")), "lower");
  EXPECT_EQ(bvtest::readFile(mirrored(t, "A.txt")), "upper");
}

TEST(BackupThread, NamesLeadingOutOfTheMonitoredDirectoryAreRefused) {
  Task t = newTask(0, 0);
  const QString outside = QFileInfo(t.Source).path() + "/outside.txt";
  bvtest::writeFile(outside, "secret");
  bvtest::writeFile(t.Source + "/ok.txt", "ok");
  const RunOutput out = runBackup(t, {"../outside.txt", "ok.txt", "./ok.txt", "a//b"});
  ASSERT_EQ(out.Log.size(), 4);
  int failed = 0;
  for (const QString &line : out.Log) failed += line.contains("\r\n  *** ") ? 1 : 0;
  EXPECT_EQ(failed, 3);
  EXPECT_EQ(bvtest::readFile(mirrored(t, "ok.txt")), "ok");
  // Nothing was written anywhere but below the mirrored source folder.
  QDirIterator it(t.Dest, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  QStringList written;
  while (it.hasNext()) written << it.next();
  EXPECT_EQ(written, QStringList{mirrored(t, "ok.txt")});
}

TEST(BackupThread, HourPlaceholderInTheDestinationTakesTheCurrentHour) {
  Task t = newTask(0, 0);
  const QString base = t.Dest;
  t.Dest = base + "/%Hour%";
  bvtest::writeFile(t.Source + "/x.txt", "x");
  Clock::SetNow(QDateTime(QDate(2026, 3, 1), QTime(14, 5)));
  const RunOutput out = runBackup(t, {"x.txt"});
  Clock::Reset();
  EXPECT_EQ(bvtest::readFile(base + "/14" + t.Source + "/x.txt"), "x");
  ASSERT_EQ(out.Log.size(), 1);
  EXPECT_TRUE(out.Log[0].contains(" => " + base + "/%Hour% (docs.buj)")) << out.Log[0].toStdString();
}

TEST(BackupThread, AFileWrittenWhileItIsCopiedStaysWaitingAndTheOthersAreCopied) {
  Task t = newTask(1, 2);
  const QString busy = t.Source + "/busy.log";
  bvtest::writeFile(busy, bvtest::randomBytes(4 << 20));
  bvtest::writeFile(t.Source + "/calm.txt", "calm");
  runBackup(t, {"busy.log"});
  const QByteArray before = gunzip(mirrored(t, "busy.log.gz"));

  // A writer that keeps appending for as long as the backup runs.
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    QFile f(busy);
    if (!f.open(QIODevice::Append)) return;
    while (!stop.load()) {
      f.write("more\n");
      f.flush();
      ::usleep(200);
    }
  });
  // The file is no longer what its copy holds.
  while (QFileInfo(busy).size() == 4 << 20) ::usleep(100);
  const RunOutput out = runBackup(t, {"busy.log", "calm.txt"});
  stop = true;
  writer.join();

  EXPECT_EQ(out.Retry, QStringList{"busy.log"});
  ASSERT_EQ(out.Log.size(), 2);
  EXPECT_TRUE(out.Log[0].contains("\r\n  *** ")) << out.Log[0].toStdString();
  EXPECT_FALSE(out.Log[1].contains("***"));
  EXPECT_EQ(gunzip(mirrored(t, "busy.log.gz")), before);
  EXPECT_EQ(QDir(QFileInfo(mirrored(t, "busy.log")).path()).entryList(QDir::Files | QDir::Hidden),
            QStringList({"busy.log.gz", "calm.txt.gz"}));
  EXPECT_FALSE(QFileInfo::exists(t.Dest + t.Source + "/busy.bak-1.log.gz"));
  EXPECT_EQ(gunzip(mirrored(t, "calm.txt.gz")), "calm");
}

TEST(BackupThread, StoppingCancelsTheCopyAndLeavesTheRestWaiting) {
  Task t = newTask(1, 1);
  bvtest::writeFile(t.Source + "/big.bin", bvtest::randomBytes(24 << 20));
  bvtest::writeFile(t.Source + "/small.txt", "s");
  QStringList log;
  auto thread = std::make_unique<TBackupThread>(1, "x", t.Dest, t.Source, "", "", matchList({"big.bin", "small.txt"}),
                                                1, 1, [&](const QString &s) { log << s; });
  thread->Start();
  thread->CancelThread();
  WaitForWorker(*thread, 1, true);
  const QStringList retry = thread->RetryList();
  thread.reset();
  // Whether the stop came before the first copy or during it: nothing was
  // copied, nothing logged, and both files wait for the next run.
  EXPECT_EQ(retry, QStringList({"big.bin", "small.txt"}));
  EXPECT_TRUE(log.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(mirrored(t, "big.bin.gz")));
  EXPECT_EQ(QDir(QFileInfo(mirrored(t, "big.bin")).path()).entryList(QDir::Files | QDir::Hidden), QStringList());
  EXPECT_FALSE(QFileInfo::exists(mirrored(t, "small.txt.gz")));
}

TEST(BackupThread, FreeingARunningThreadStopsAndJoinsIt) {
  Task t = newTask(1, 0);
  bvtest::writeFile(t.Source + "/big.bin", bvtest::randomBytes(24 << 20));
  {
    TBackupThread thread(1, "x", t.Dest, t.Source, "", "", matchList({"big.bin"}), 1, 0, {});
    thread.Start();
  }
  // Whatever moment the stop hit, no partial copy carries the final name.
  const QString target = mirrored(t, "big.bin.gz");
  if (QFileInfo::exists(target)) expectGzipSound(target);
}

namespace {

// A test whose backup is killed runs again as a fresh run of this program
// (the death test's child), which finds the task's folders in the
// environment. The task (gzip, two versions) of either run.
struct KilledRun {
  const char *SrcVar;
  const char *DestVar;
  bool Child() const { return !qEnvironmentVariableIsEmpty(SrcVar); }
  Task task() const {
    Task t = Child() ? Task() : newTask(1, 2);
    if (Child()) {
      t.Source = qEnvironmentVariable(SrcVar);
      t.Dest = qEnvironmentVariable(DestVar);
    }
    t.Compress = 1;
    t.Retain = 2;
    return t;
  }
  // Runs Body in the child, which it must end by SIGKILL.
  void expectKilled(const Task &t, const std::function<void()> &Body) const {
    bvtest::ScopedEnv src(SrcVar, t.Source);
    bvtest::ScopedEnv dest(DestVar, t.Dest);
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
          Body();
          ::_exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    GTEST_FLAG_SET(death_test_style, style);
  }
};

}  // namespace

// The backup is killed (SIGKILL) in the middle of writing the new copy.
TEST(BackupThread, AKilledRunLeavesThePreviousCopyIntactAndNoPartialFileUnderAFinalName) {
  const KilledRun run{"BV_TEST_KILLED_BACKUP_SRC", "BV_TEST_KILLED_BACKUP_DEST"};
  const bool childRun = run.Child();
  const Task t = run.task();
  const QString target = mirrored(t, "data.bin.gz");
  const QString dir = QFileInfo(target).path();
  const QByteArray old = "the previous copy\n";
  if (!childRun) {
    bvtest::writeFile(t.Source + "/data.bin", old);
    runBackup(t, {"data.bin"});
    bvtest::writeFile(t.Source + "/data.bin", bvtest::randomBytes(16 << 20));
  }
  run.expectKilled(t, [&] {
    // Kills this process as soon as the copy's hidden file holds data.
    std::thread killer([dir] {
      for (;;) {
        const QFileInfoList hidden = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo &fi : hidden)
          if (fi.fileName().startsWith('.') && fi.size() > 0) ::kill(::getpid(), SIGKILL);
        ::usleep(100);
      }
    });
    killer.detach();
    runBackup(t, {"data.bin"});
  });
  EXPECT_EQ(visibleNames(dir), QStringList{"data.bin.gz"});
  expectGzipSound(target);
  EXPECT_EQ(gunzip(target), old);

  // The next run makes the copy and keeps the previous one as version 1.
  const RunOutput out = runBackup(t, {"data.bin"});
  ASSERT_EQ(out.Log.size(), 1);
  EXPECT_FALSE(out.Log[0].contains("***")) << out.Log[0].toStdString();
  EXPECT_EQ(gunzip(target), bvtest::readFile(t.Source + "/data.bin"));
  EXPECT_EQ(gunzip(dir + "/data.bak-1.bin.gz"), old);
  EXPECT_EQ(visibleNames(dir), QStringList({"data.bak-1.bin.gz", "data.bin.gz"}));
}

namespace {

// Installs a batch seam for one run and takes it away again.
struct BatchSeam {
  explicit BatchSeam(TBackupThread::TBatchHook Hook) { TBackupThread::BatchHook() = std::move(Hook); }
  ~BatchSeam() { TBackupThread::BatchHook() = nullptr; }
};

QStringList hiddenNames(const QString &dir) {
  QStringList hidden;
  for (const QString &n : QDir(dir).entryList(QDir::Files | QDir::Hidden))
    if (n.startsWith('.')) hidden << n;
  return hidden;
}

}  // namespace

// The files of a run are copied in batches: every file of every batch is in
// place, in order, each with its log line.
TEST(BackupThread, FilesAreCopiedInBatchesAndEachIsReported) {
  Task t = newTask(1, 1);
  QStringList files;
  for (int i = 0; i < 5; ++i) {
    files << QStringLiteral("f%1.txt").arg(i);
    bvtest::writeFile(t.Source + "/" + files.last(), "content " + QByteArray::number(i));
  }
  int flushes = 0;
  BatchSeam seam([&](TBackupThread::TBatchStage stage, int) { flushes += stage == TBackupThread::bsFlushed; });
  const RunOutput out = runBackup(t, files, [](TBackupThread &b) { b.SetBatchLimits(2, 1 << 30); });
  EXPECT_EQ(flushes, 3);
  ASSERT_EQ(out.Log.size(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(out.Log[i].contains("/" + files[i] + " => ")) << out.Log[i].toStdString();
    EXPECT_FALSE(out.Log[i].contains("***")) << out.Log[i].toStdString();
    EXPECT_EQ(gunzip(mirrored(t, files[i] + ".gz")), "content " + QByteArray::number(i));
  }
  EXPECT_TRUE(out.Retry.isEmpty());
  EXPECT_TRUE(hiddenNames(QFileInfo(mirrored(t, "x")).path()).isEmpty());
}

// A stop that comes while a batch is written: its copies are removed, every
// target and version stays as it was, and every file waits for the next run.
TEST(BackupThread, AStopBeforeTheFlushLeavesEveryTargetAsItWas) {
  Task t = newTask(1, 2);
  const QStringList files{"a.txt", "b.txt", "c.txt"};
  for (const QString &f : files) bvtest::writeFile(t.Source + "/" + f, "old " + f.toUtf8());
  runBackup(t, files);
  for (const QString &f : files) bvtest::writeFile(t.Source + "/" + f, "new " + f.toUtf8());
  TBackupThread *running = nullptr;
  BatchSeam seam([&](TBackupThread::TBatchStage stage, int) {
    if (stage == TBackupThread::bsWritten) running->CancelThread();
  });
  const RunOutput out = runBackup(t, files, [&](TBackupThread &b) { running = &b; });
  EXPECT_TRUE(out.Log.isEmpty());
  EXPECT_EQ(out.Retry, files);
  const QString dir = QFileInfo(mirrored(t, "a.txt")).path();
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList({"a.txt.gz", "b.txt.gz", "c.txt.gz"}));
  for (const QString &f : files) EXPECT_EQ(gunzip(mirrored(t, f + ".gz")), "old " + f.toUtf8());
}

// The disk runs full in the middle of a batch: the copies that fit are put
// in place, each file that did not fit keeps its target as it was and gets
// a log line that says why, and waits for the next run.
TEST(BackupThread, AFullDiskInTheMiddleOfABatchKeepsEachTargetItCouldNotReplace) {
  ScratchMount scratch("tmpfs", 640);
  if (!scratch.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  Task t;
  t.Source = bvtest::newTempDir("src");
  t.Dest = scratch.dir();
  const QStringList files{"a.bin", "b.bin", "c.bin", "d.bin", "e.bin"};
  for (const QString &f : files) bvtest::writeFile(t.Source + "/" + f, "old " + f.toUtf8());
  ASSERT_TRUE(runBackup(t, files).Retry.isEmpty());
  for (int i = 0; i < files.size(); ++i)
    bvtest::writeFile(t.Source + "/" + files[i], bvtest::randomBytes(200 * 1024, quint32(i + 7)));

  const RunOutput out = runBackup(t, files);
  ASSERT_EQ(out.Log.size(), files.size());
  int replaced = 0, kept = 0;
  for (int i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].toStdString());
    const QByteArray now = bvtest::readFile(mirrored(t, files[i]));
    if (now == bvtest::readFile(t.Source + "/" + files[i])) {
      ++replaced;
      EXPECT_FALSE(out.Log[i].contains("***")) << out.Log[i].toStdString();
      EXPECT_FALSE(out.Retry.contains(files[i]));
    } else {
      ++kept;
      EXPECT_EQ(now, "old " + files[i].toUtf8());
      EXPECT_TRUE(out.Log[i].contains("\r\n  *** ")) << out.Log[i].toStdString();
      EXPECT_TRUE(out.Log[i].contains(CopyResultCodeText(crLowDiskSpace)) ||
                  out.Log[i].contains(CopyResultCodeText(crCreateFile)))
          << out.Log[i].toStdString();
      EXPECT_TRUE(out.Retry.contains(files[i]));
    }
  }
  EXPECT_GT(replaced, 0);
  EXPECT_GT(kept, 0);
  EXPECT_TRUE(hiddenNames(QFileInfo(mirrored(t, "a.bin")).path()).isEmpty());
}

// The backup is killed (SIGKILL) at each stage of a batch's end, in a fresh
// run of this program: before the flush, after it, and when the first copy
// of the batch is in place. No target holds anything but a whole copy, no
// partial file carries a final name, and the next run completes the batch.
class KilledBatch : public ::testing::TestWithParam<TBackupThread::TBatchStage> {};

TEST_P(KilledBatch, LeavesWholeCopiesOnlyAndTheNextRunCompletesIt) {
  const KilledRun run{"BV_TEST_KILLED_BATCH_SRC", "BV_TEST_KILLED_BATCH_DEST"};
  const bool childRun = run.Child();
  const Task t = run.task();
  const QStringList files{"a.txt", "b.txt", "c.txt"};
  const auto oldOf = [](const QString &f) { return "the previous copy of " + f.toUtf8(); };
  if (!childRun) {
    for (const QString &f : files) bvtest::writeFile(t.Source + "/" + f, oldOf(f));
    runBackup(t, files);
    for (int i = 0; i < files.size(); ++i)
      bvtest::writeFile(t.Source + "/" + files[i], bvtest::randomBytes(256 * 1024, quint32(i + 1)));
  }
  const TBackupThread::TBatchStage killAt = GetParam();
  run.expectKilled(t, [&] {
    TBackupThread::BatchHook() = [killAt](TBackupThread::TBatchStage stage, int) {
      if (stage == killAt) ::kill(::getpid(), SIGKILL);
    };
    runBackup(t, files);
  });
  const QString dir = QFileInfo(mirrored(t, "a.txt")).path();
  int placed = 0;
  for (const QString &f : files) {
    SCOPED_TRACE(f.toStdString());
    const QString target = mirrored(t, f + ".gz");
    expectGzipSound(target);
    const QByteArray now = gunzip(target);
    if (now == oldOf(f)) continue;
    EXPECT_EQ(now, bvtest::readFile(t.Source + "/" + f));
    EXPECT_EQ(gunzip(dir + "/" + QFileInfo(f).completeBaseName() + ".bak-1.txt.gz"), oldOf(f));
    ++placed;
  }
  EXPECT_EQ(placed, killAt == TBackupThread::bsPlaced ? 1 : 0);
  for (const QString &n : visibleNames(dir)) EXPECT_TRUE(n.endsWith(".txt.gz")) << n.toStdString();
  EXPECT_EQ(visibleNames(dir).size(), 3 + placed);

  // The next run puts every copy in place, the previous ones as version 1;
  // a copy already in place is not made again, so no version is made twice.
  const RunOutput out = runBackup(t, files);
  ASSERT_EQ(out.Log.size(), 3);
  for (const QString &line : out.Log) EXPECT_FALSE(line.contains("***")) << line.toStdString();
  for (const QString &f : files) {
    SCOPED_TRACE(f.toStdString());
    EXPECT_EQ(gunzip(mirrored(t, f + ".gz")), bvtest::readFile(t.Source + "/" + f));
    const QString base = dir + "/" + QFileInfo(f).completeBaseName();
    EXPECT_EQ(gunzip(base + ".bak-1.txt.gz"), oldOf(f));
    EXPECT_FALSE(QFileInfo::exists(base + ".bak-2.txt.gz"));
  }
}

std::string stageName(const ::testing::TestParamInfo<TBackupThread::TBatchStage> &i) {
  static const char *const names[] = {"BeforeTheFlush", "AfterTheFlush", "FirstCopyPlaced"};
  return names[i.param];
}

INSTANTIATE_TEST_SUITE_P(Stages, KilledBatch,
                         ::testing::Values(TBackupThread::bsWritten, TBackupThread::bsFlushed, TBackupThread::bsPlaced),
                         stageName);
