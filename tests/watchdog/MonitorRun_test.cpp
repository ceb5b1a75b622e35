/*
 * Runs monitoring on real folders, with real watches and backup threads, and checks what waits,
 * what gets copied and what the window and the log are told. A change in a source folder reaches
 * its task's FileList while the event loop runs; a tick that ends the interval or finds an
 * immediate request hands that list to a backup thread, and later ticks free the finished thread.
 * So a test has to go through WaitFor or Marker before it looks at a list, and through FinishRun
 * or a stop before it reads a copy. Most tests tick the fixture's run themselves, so elapsed
 * seconds are counted in ticks and not in real time.
 */
#include "MonitorRunFixture.h"

#include "Clock.h"
#include "IniFileUtils.h"
#include "TestEnv.h"
#include "watchdog/WatchdogSettings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

using namespace wdtest;

namespace {

// No tick happens here, so nothing takes files off the list and it shows purely what the watch
// made of the changes. The markers cut the changes into batches, each handled before the next
// begins.
TEST_F(MonitorRunTest, ChangesBecomeWaitingFilesRelativeToTheFolder) {
  bvtest::writeFile(FSrc + "/old.txt", "old");
  bvtest::writeFile(FSrc + "/from.txt", "f");
  ASSERT_TRUE(QDir().mkpath(FSrc + "/sub"));
  TMonTask *t = AddTask(FSrc);
  FRun.SetBuInterval(-1);
  Start();

  bvtest::writeFile(FSrc + "/new.txt", "n");                         // created
  bvtest::writeFile(FSrc + "/old.txt", "changed");                   // modified
  ASSERT_TRUE(QFile::rename(FSrc + "/from.txt", FSrc + "/to.txt"));  // renamed
  bvtest::writeFile(FSrc + "/brief.txt", "b");                       // created and deleted again
  // brief.txt has to be on the list before it is deleted. Without the marker in between, both
  // changes could be handled together and the removal of a waiting file would go untested.
  Marker(t, "m1");
  ASSERT_TRUE(QFile::remove(FSrc + "/brief.txt"));
  bvtest::writeFile(FSrc + "/a.txt", "a");  // created as a, then renamed to b
  Marker(t, "m2");
  ASSERT_TRUE(QFile::rename(FSrc + "/a.txt", FSrc + "/b.txt"));
  ASSERT_TRUE(QDir().mkpath(FSrc + "/sub/deeper"));  // a folder is no file
  bvtest::writeFile(FSrc + "/sub/deeper/x.txt", "x");
  Marker(t, "m3");

  // from.txt, brief.txt and a.txt must be gone: two were renamed and one was deleted. The folder
  // sub/deeper shows up only as part of the path of x.txt.
  const QStringList expected = {"b.txt", "m1", "m2", "m3", "new.txt", "old.txt", "sub/deeper/x.txt", "to.txt"};
  EXPECT_EQ(t->FileList.Items(), expected);
  EXPECT_EQ(FRun.FileCount(), expected.size());
  // The number in front is the task's place in the list, counted from one and padded to two
  // digits; a second task's files start with "02: ".
  EXPECT_EQ(FRun.GetChangedFiles(true).first(), "01: b.txt");
}

// Every case gets its own source folder and task file, so files left by an earlier case cannot
// turn up in a later list.
TEST_F(MonitorRunTest, TheFolderListFolderFilterAndExtensionsDecideWhatWaits) {
  struct Case {
    const char *Name;
    TaskSpec Spec;
    QStringList Waits;
    QStringList Ignored;
  };
  std::vector<Case> cases;
  {
    TaskSpec s;
    // IncludeDirs is off here, so SubDirs names what is left out, and the exclusion covers the
    // whole subtree: skip/deep/d.txt is ignored as well.
    s.SubDirs = {"skip"};
    cases.push_back({"excluded folder list", s, {"top.txt", "keep/k.txt"}, {"skip/s.txt", "skip/deep/d.txt"}});
  }
  {
    TaskSpec s;
    // With IncludeDirs on, only the named subtrees count. A file directly in the monitored folder
    // belongs to none of them, which is why top.txt is ignored.
    s.IncludeDirs = true;
    s.SubDirs = {"keep"};
    cases.push_back({"included folder list", s, {"keep/k.txt", "keep/deep/d.txt"}, {"other/o.txt", "top.txt"}});
  }
  {
    TaskSpec s;
    // The filter is compared with folder names at any depth: "tmp*" catches a/tmp1 although tmp1
    // is not at the top.
    s.DirFilter = "tmp*,cache";
    cases.push_back({"excluding folder filter", s, {"top.txt", "keep/k.txt"}, {"a/tmp1/x.txt", "cache/c.txt"}});
  }
  {
    TaskSpec s;
    s.IncludeExts = true;
    // Extensions match without regard to case, in both directions: "txt" accepts a.TXT and "DOC"
    // accepts b.doc. A file without an extension matches no entry and is ignored; under an
    // exclusion list it waits instead.
    s.Exts = "txt,DOC";
    cases.push_back({"included extensions", s, {"a.TXT", "b.doc"}, {"c.pdf", "noext"}});
  }
  {
    TaskSpec s;
    s.Exts = "tmp";
    cases.push_back({"excluded extension", s, {"a.txt", "noext"}, {"x.tmp", "sub/y.TMP"}});
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(c.Name);
    // The tasks are cleared only after the stop has ended their watches and threads. The pointer t
    // of the previous round is not used again after this.
    FRun.StopMonitoring();
    FRun.ClearTasks();
    const QString src = FBase + "/case" + QString::number(i);
    ASSERT_TRUE(QDir().mkpath(src));
    TMonTask *t = AddTask(src, c.Spec, "case" + QString::number(i) + ".buj");
    Start();
    // The ignored files are written first. When the last accepted file has arrived, a wrongly
    // accepted one would already be on the list and would break the comparison.
    for (const QString &f : c.Ignored + c.Waits) {
      ASSERT_TRUE(QDir().mkpath(QFileInfo(src + "/" + f).path()));
      bvtest::writeFile(src + "/" + f, "x");
    }
    // The last of the files that wait is the marker: the others were handled before it.
    ASSERT_TRUE(WaitFor([&] { return t->FileList.Contains(c.Waits.last()); }));
    QStringList expected = c.Waits;
    // The list hands out its names sorted without regard to case, not in order of arrival, so the
    // expected names are sorted the same way: top.txt, keep/k.txt becomes keep/k.txt, top.txt.
    std::sort(expected.begin(), expected.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(t->FileList.Items(), expected);
    EXPECT_EQ(FRun.FileCount(), c.Waits.size());
  }
}

// Each tick takes one second off. 10800 after 1 tick is 10799 s, or 2 h 59 min 59 s, shown as "2
// h59 m"; after 61 ticks 10739 s are left, giving "2 h58 m". Seconds are dropped for 700 s (11 min
// 40 s) but shown for 599 s. An interval of -1 has no countdown, however many ticks pass.
TEST_F(MonitorRunTest, CountdownTexts) {
  struct Case {
    int Interval;
    int Ticks;
    const char *Text;
  };
  const Case cases[] = {
      {10800, 1, "2 h59 m"}, {10800, 61, "2 h58 m"}, {3600, 0, "1 h0 m"}, {700, 0, "11 m"},
      {600, 1, "9 m 59 s"},  {125, 0, "2 m 5 s"},    {42, 0, "42 s"},     {-1, 3, "on demand"},
  };
  AddTask(FSrc);
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.Interval) + " after " + std::to_string(c.Ticks));
    // Only a fresh start loads the new interval into the countdown with certainty, so each case
    // stops first and starts again with the same task.
    FRun.StopMonitoring();
    FRun.SetBuInterval(c.Interval);
    Start();
    for (int i = 0; i < c.Ticks; ++i) FRun.Tick();
    EXPECT_EQ(FRun.CountdownText(), c.Text);
  }
}

TEST_F(MonitorRunTest, AnIntervalEndingWithoutWaitingFilesOnlyWritesTheSettings) {
  TMonTask *t = AddTask(FSrc);
  FRun.SetBuInterval(2);
  // The log is switched on so that the empty log folder checked below means something: no file is
  // made when there is nothing to back up.
  FRun.SetWriteLog(true);
  Start();
  FRun.Tick();
  EXPECT_EQ(FRun.TimeCount(), 1);
  EXPECT_EQ(FRec.SettingsWritten, 0);
  FRun.Tick();
  EXPECT_EQ(FRec.SettingsWritten, 1);
  EXPECT_EQ(FRun.TimeCount(), 2);  // the countdown starts again
  EXPECT_EQ(t->BuThread, nullptr);
  EXPECT_TRUE(FRec.Log.isEmpty()) << FRec.Log.join("\n").toStdString();
  EXPECT_TRUE(QDir(FLogDir).isEmpty());
  EXPECT_EQ(FRun.TbStatus(), tbsWait);
}

// Goes through the three ways of storing a copy, with separate source, destination and log folders
// for each, so that neither copies nor log lines of one round can satisfy the checks of the next.
TEST_F(MonitorRunTest, ABackupRunCopiesTheWaitingFilesAndWritesTheDailyLog) {
  struct Case {
    int Compress;
    const char *Suffix;
  };
  for (const Case &c : {Case{0, ""}, Case{1, ".gz"}, Case{2, ".zip"}}) {
    SCOPED_TRACE(c.Compress);
    FRun.StopMonitoring();
    FRun.ClearTasks();
    const QString src = FBase + "/run" + QString::number(c.Compress);
    const QString dest = FBase + "/out" + QString::number(c.Compress) + "/";
    const QString logDir = FBase + "/log" + QString::number(c.Compress);
    ASSERT_TRUE(QDir().mkpath(src + "/sub"));
    ASSERT_TRUE(QDir().mkpath(logDir));
    FRun.SetLogDir(logDir);
    FRun.SetWriteLog(true);
    FRun.SetBuInterval(-1);
    TaskSpec spec;
    spec.Dest = dest;
    spec.Compress = c.Compress;
    TMonTask *t = AddTask(src, spec, "task" + QString::number(c.Compress) + ".buj");
    // A fixed clock makes both the time stamp of the head line and the day in the log file's name
    // predictable. It is set before the start, so nothing of the run is logged under the real
    // time.
    Clock::SetNow(QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12)));
    FRec.Log.clear();
    Start();

    const QByteArray big = bvtest::randomBytes(300000, 7);
    Put(src + "/a.txt", "alpha");
    Put(src + "/sub/big.bin", big);
    ASSERT_TRUE(WaitFor([&] { return t->FileList.Count() == 2; }));
    EXPECT_EQ(FRun.FileCount(), 2);

    FRun.SetInstantBackup(true);
    FRun.Tick();
    // These checks come before FinishRun on purpose: the single tick already uses up the request
    // and empties the list, while the copying itself may still be going on in the thread.
    EXPECT_FALSE(FRun.InstantBackup());
    EXPECT_EQ(FRun.FileCount(), 0);
    EXPECT_TRUE(t->FileList.IsEmpty());
    FinishRun();
    EXPECT_FALSE(FRun.LogOpen());

    // The suffix is added to the full name, so a.txt becomes a.txt.gz or a.txt.zip. Inside a zip
    // the entry has the bare file name: sub/big.bin is stored as big.bin.
    const QString a = Mirrored(dest, src, "a.txt") + c.Suffix;
    const QString b = Mirrored(dest, src, "sub/big.bin") + c.Suffix;
    switch (c.Compress) {
      case 0:
        EXPECT_EQ(bvtest::readFile(a), "alpha");
        EXPECT_EQ(bvtest::readFile(b), big);
        break;
      case 1:
        EXPECT_EQ(Gunzip(a), "alpha");
        EXPECT_EQ(Gunzip(b), big);
        break;
      default: EXPECT_EQ(Unzip(a, "a.txt"), "alpha"); EXPECT_EQ(Unzip(b, "big.bin"), big);
    }

    // The lines of the run, in the window and in the day's log file.
    const QString head = FRec.Log.value(0);
    EXPECT_TRUE(head.endsWith("  ==> 2 files need to be backed up")) << head.toStdString();
    EXPECT_TRUE(head.startsWith("2026-03-04 10:11:12")) << head.toStdString();
    QStringList fileLines = FRec.Log.mid(1);
    // Sorted so that the check does not depend on the order in which the files were logged.
    fileLines.sort();
    const QStringList expected = {
        "   => 01: " + src + "/a.txt => " + dest + " (task" + QString::number(c.Compress) + ".buj)",
        "   => 01: " + src + "/sub/big.bin => " + dest + " (task" + QString::number(c.Compress) + ".buj)",
    };
    EXPECT_EQ(fileLines, expected);
    const QString logFile = logDir + "/BvWatchdog 2026-03-04.log";
    const QByteArray text = bvtest::readFile(logFile);
    // The log file starts with the three bytes of the UTF-8 byte order mark, skipped by mid(3).
    // After it come exactly the window's lines, each ended by CR LF, the last one too.
    ASSERT_TRUE(text.startsWith("\xEF\xBB\xBF")) << text.toStdString();
    EXPECT_EQ(QString::fromUtf8(text.mid(3)), FRec.Log.join("\r\n") + "\r\n");
    EXPECT_GE(FRec.SettingsWritten, 1);
    Clock::Reset();
  }
}

// A run that finds no destination starts no thread and leaves the list and the count untouched, so
// the files are tried again at the next interval. Only the fourth failure in a row brings up a
// warning.
TEST_F(MonitorRunTest, AMissingDestinationKeepsTheFilesAndWarnsAfterTheFourthPeriodicRun) {
  TaskSpec spec;
  spec.Dest = ":NoSuchVolume-7c1e:/backup/";
  TMonTask *t = AddTask(FSrc, spec);
  FRun.SetBuInterval(1);
  Start();
  bvtest::writeFile(FSrc + "/a.txt", "a");
  ASSERT_TRUE(WaitFor([&] { return t->FileList.Contains("a.txt"); }));

  for (int run = 1; run <= 4; ++run) {
    SCOPED_TRACE(run);
    FRun.Tick();  // every tick ends an interval of one second
    EXPECT_EQ(t->ErrCount, run);
    EXPECT_EQ(t->BuThread, nullptr);
    EXPECT_EQ(t->FileList.Items(), QStringList{"a.txt"});
    EXPECT_EQ(FRun.FileCount(), 1);
    EXPECT_EQ(FRec.Warnings.size(), run < 4 ? 0 : 1);
  }
  ASSERT_EQ(FRec.Warnings.size(), 1);
  EXPECT_EQ(FRec.Warnings[0],
            "Backup destination \":NoSuchVolume-7c1e:/backup/\" not available!\r\n"
            "Monitored directory \"01: " +
                FSrc +
                "\"\r\n"
                "This was the case with the last 4 backups.\r\n"
                "Please check that the backup medium is connected correctly!");
  EXPECT_TRUE(FRec.LogHas(" - 01: Drive \"NoSuchVolume-7c1e\" not ready!")) << FRec.Log.join("\n").toStdString();
  EXPECT_TRUE(FRec.Log.last().startsWith(" *** ")) << FRec.Log.last().toStdString();
  FRun.Tick();
  EXPECT_EQ(FRec.Warnings.size(), 2);  // and after every further failed run
}

TEST_F(MonitorRunTest, AMissingDestinationIsReportedAtOnceAfterAnImmediateBackup) {
  TaskSpec spec;
  spec.Dest = ":NoSuchVolume-7c1e:/backup/";
  TMonTask *t = AddTask(FSrc, spec);
  FRun.SetBuInterval(-1);
  Start();
  bvtest::writeFile(FSrc + "/a.txt", "a");
  ASSERT_TRUE(WaitFor([&] { return t->FileList.Contains("a.txt"); }));
  // With an interval of -1 a plain tick starts no backup, so the missing destination goes
  // unnoticed until one is requested.
  FRun.Tick();
  EXPECT_TRUE(FRec.Warnings.isEmpty());
  FRun.SetInstantBackup(true);
  FRun.Tick();
  ASSERT_EQ(FRec.Warnings.size(), 1);
  // The sentence about repeated failures belongs to periodic runs; here the very first failure is
  // reported, without waiting for a fourth.
  EXPECT_FALSE(FRec.Warnings[0].contains("This was the case")) << FRec.Warnings[0].toStdString();
  EXPECT_TRUE(FRec.Warnings[0].startsWith("Backup destination \":NoSuchVolume-7c1e:/backup/\" not available!"));
  EXPECT_EQ(t->FileList.Items(), QStringList{"a.txt"});
}

TEST_F(MonitorRunTest, FilesThatMustBeCopiedAgainWaitAgain) {
  // A copy already there: the new one is put in place by a rename, which fails.
  TMonTask *t = AddTaskWithOldCopy();
  Start();
  RenameGate &gate = Gate();
  // Only a.txt is hit by this: it has an old copy to replace. b.txt has none and gets copied
  // although every hooked rename fails, so one run yields both a success and a failure.
  gate.Fail = true;
  Put(FSrc + "/a.txt", "new");
  Put(FSrc + "/b.txt", "b");
  ASSERT_TRUE(WaitFor([&] { return t->FileList.Count() == 2; }));
  FRun.SetInstantBackup(true);
  FRun.Tick();
  EXPECT_EQ(FRun.FileCount(), 0);
  FinishRun();
  // The run emptied the list at its start; once the thread is finished, the file that failed is
  // put back and counted again. The old copy must have survived the attempt.
  EXPECT_EQ(t->FileList.Items(), QStringList{"a.txt"});
  EXPECT_EQ(FRun.FileCount(), 1);
  EXPECT_EQ(bvtest::readFile(FTarget), "old");
  EXPECT_EQ(bvtest::readFile(Mirrored(FDest, FSrc, "b.txt")), "b");

  gate.Fail = false;
  FRun.SetInstantBackup(true);
  FRun.Tick();
  FinishRun();
  EXPECT_TRUE(t->FileList.IsEmpty());
  EXPECT_EQ(FRun.FileCount(), 0);
  EXPECT_EQ(bvtest::readFile(FTarget), "new");
}

TEST_F(MonitorRunTest, ATaskNeverHasTwoBackupThreads) {
  TMonTask *t = AddTaskWithOldCopy();
  ASSERT_NO_FATAL_FAILURE(StartHeldBackup(t));
  RenameGate &gate = Gate();
  ASSERT_NE(t->BuThread, nullptr);
  // Kept only for comparing addresses: if the second request replaced the thread, the pointer in
  // the task would differ.
  const TBackupThread *first = t->BuThread.get();

  Put(FSrc + "/b.txt", "b");
  ASSERT_TRUE(WaitFor([&] { return t->FileList.Contains("b.txt"); }));
  // The request meets a thread still held at its rename. b.txt has to stay on the list, since
  // taking it off without a thread to copy it would lose it.
  FRun.SetInstantBackup(true);
  FRun.Tick();
  EXPECT_EQ(t->BuThread.get(), first);
  EXPECT_EQ(t->FileList.Items(), QStringList{"b.txt"});
  EXPECT_EQ(FRun.FileCount(), 1);
  EXPECT_TRUE(FRec.LogHas("still running")) << FRec.Log.join("\n").toStdString();

  gate.Hold = false;
  FinishRun();
  EXPECT_EQ(bvtest::readFile(FTarget), "new");
  // The refused request is not made up for later, and an interval of -1 brings no periodic run, so
  // b.txt needs a new request.
  FRun.SetInstantBackup(true);
  FRun.Tick();
  FinishRun();
  EXPECT_TRUE(t->FileList.IsEmpty());
  EXPECT_EQ(bvtest::readFile(Mirrored(FDest, FSrc, "b.txt")), "b");
}

// A run whose second watch cannot be started.
class FailingRun : public TMonitorRun {
 public:
  // The id of the watch that refuses to start; -1 matches none, which lets every watch start.
  int FailId = 2;

 protected:
  void StartWatch(TDirectoryWatch &Watch) override {
    // Thrown before the base class is called, so the first watch is already running when the
    // second fails. StartMonitoring must turn the exception into a false result with its text as
    // the reason.
    if (Watch.Id() == FailId) throw EBvError("the watch could not be set");
    TMonitorRun::StartWatch(Watch);
  }
};

TEST_F(MonitorRunTest, AStartThatFailsHalfWayLeavesEverythingOff) {
  const QString src2 = FBase + "/src2";
  ASSERT_TRUE(QDir().mkpath(src2));
  // A run of its own, because FRun cannot be given the override. The fixture's
  // SetTimerDriven(false) does not apply to it, so TimerActive can be checked, and TearDown does
  // not stop it, so the test does.
  FailingRun run;
  Recorder rec(run);
  run.SetBuInterval(60);
  for (const QString &src : {FSrc, src2}) {
    const QString file = FBase + "/" + QFileInfo(src).fileName() + ".buj";
    TaskSpec spec;
    spec.Dest = FDest;
    WriteTask(file, src, spec);
    auto task = std::make_unique<TMonTask>(file, src);
    // A file that waits before monitoring begins, as after a restart. One in each task gives the
    // FileCount of 2 once the start succeeds.
    task->FileList.Add("waiting.txt");
    run.AddTask(std::move(task));
  }
  QString reason;
  EXPECT_FALSE(run.StartMonitoring(&reason));
  EXPECT_TRUE(reason.contains("the watch could not be set")) << reason.toStdString();
  EXPECT_TRUE(rec.LogHas("the watch could not be set"));
  EXPECT_FALSE(run.Monitoring());
  EXPECT_FALSE(run.TimerActive());
  EXPECT_EQ(run.TbStatus(), tbsOff);
  EXPECT_EQ(run.Task(0)->DirWatch, nullptr);
  EXPECT_EQ(run.Task(1)->DirWatch, nullptr);
  EXPECT_EQ(rec.Monitoring, QList<bool>({false}));

  // Nothing of the failed start is left over: the next start works.
  run.FailId = -1;
  ASSERT_TRUE(run.StartMonitoring(&reason)) << reason.toStdString();
  EXPECT_TRUE(run.TimerActive());
  EXPECT_EQ(run.FileCount(), 2);
  ASSERT_NE(run.Task(0)->DirWatch, nullptr);
  ASSERT_NE(run.Task(1)->DirWatch, nullptr);
  EXPECT_TRUE(run.Task(0)->DirWatch->Running());
  run.StopMonitoring();
  EXPECT_FALSE(run.TimerActive());
}

// A disabled task and an invalid one count as no task at all, so all three attempts end with the
// same reason. The invalid one is found out by the start itself, which sets mtInvalid and logs
// something about it.
TEST_F(MonitorRunTest, NothingTickedOrNothingUsableIsNoStart) {
  QString reason;
  EXPECT_FALSE(FRun.StartMonitoring(&reason));
  EXPECT_EQ(reason, "Please specify at least one directory to be monitored!");

  TMonTask *off = AddTask(FSrc);
  off->MonStatus = mtDisabled;
  EXPECT_FALSE(FRun.StartMonitoring(&reason));
  EXPECT_EQ(reason, "Please specify at least one directory to be monitored!");

  // A task whose destination lies inside its own monitored folder would copy its copies.
  const QString inner = FBase + "/inner";
  ASSERT_TRUE(QDir().mkpath(inner));
  TaskSpec spec;
  spec.Dest = inner + "/backup/";
  TMonTask *self = AddTask(inner, spec, "self.buj");
  EXPECT_FALSE(FRun.StartMonitoring(&reason));
  EXPECT_EQ(reason, "Please specify at least one directory to be monitored!");
  EXPECT_EQ(self->MonStatus, mtInvalid);
  EXPECT_EQ(self->DirWatch, nullptr);
  EXPECT_FALSE(FRun.Monitoring());
  EXPECT_FALSE(FRec.Log.isEmpty());
}

TEST_F(MonitorRunTest, StoppingBacksUpTheWaitingFilesAndWaitsForThem) {
  TMonTask *t = AddTask(FSrc);
  FRun.SetBuInterval(3600);
  FRun.SetWriteLog(true);
  Start();
  FRun.Tick();
  EXPECT_EQ(FRun.TbStatus(), tbsWait);
  Put(FSrc + "/a.txt", "a");
  Put(FSrc + "/b.txt", "b");
  ASSERT_TRUE(WaitFor([&] { return FRun.FileCount() == 2; }));
  // The status follows at a tick, not when the files arrive. tbsRun here means that files are
  // waiting; no backup has begun, as the hour is far from over.
  FRun.Tick();
  EXPECT_EQ(FRun.TbStatus(), tbsRun);

  // The stop makes a last backup and returns only when its thread is freed, so the copies can be
  // read straight away. The three log lines are the head line and one for each file.
  FRun.StopMonitoring();
  EXPECT_FALSE(FRun.Monitoring());
  EXPECT_EQ(t->BuThread, nullptr);
  EXPECT_EQ(t->DirWatch, nullptr);
  EXPECT_EQ(FRun.FileCount(), 0);
  EXPECT_EQ(bvtest::readFile(Mirrored(FDest, FSrc, "a.txt")), "a");
  EXPECT_EQ(bvtest::readFile(Mirrored(FDest, FSrc, "b.txt")), "b");
  EXPECT_EQ(FRec.Log.size(), 3) << FRec.Log.join("\n").toStdString();
  EXPECT_FALSE(FRun.LogOpen());
  EXPECT_EQ(FRun.TbStatus(), tbsOff);
  EXPECT_EQ(FRec.Status, QList<TTaskBarStatus>({tbsWait, tbsRun, tbsOff}));
  EXPECT_GE(FRec.SettingsWritten, 1);
}

TEST_F(MonitorRunTest, TheWatchLimitIsLoggedWithWhatTheUserCanDo) {
  ASSERT_TRUE(QDir().mkpath(FSrc + "/a/b"));
  // Set before the start, since the watches are placed from then on. The tree has three folders,
  // the source, a and a/b, so a limit of 1 is exceeded.
  TDirWatchTestHooks::WatchLimit = 1;
  AddTask(FSrc);
  Start();
  ASSERT_TRUE(WaitFor([&] { return FRec.LogHas("max_user_watches"); })) << FRec.Log.join("\n").toStdString();
  EXPECT_TRUE(FRec.LogHas("sysctl")) << FRec.Log.join("\n").toStdString();
}

}  // namespace

namespace {

// The second task is disabled but has a file on its list, which separates the two forms of
// GetChangedFiles: true lists only watched tasks, false lists all of them. The numbers stay those
// of the task list, hence "02: kept.txt".
TEST_F(MonitorRunTest, TheIconTooltipAndFileListsFollowTheWaitingFiles) {
  const QString src2 = FBase + "/src2";
  ASSERT_TRUE(QDir().mkpath(src2));
  TMonTask *t = AddTask(FSrc);
  TMonTask *off = AddTask(src2, {}, "off.buj");
  off->MonStatus = mtDisabled;
  off->FileList.Add("kept.txt");
  FRun.SetBuInterval(3600);
  FRun.SetProgVersName("BvWatchdog - Vers. 6");
  QStringList tips;
  QObject::connect(&FRun, &TMonitorRun::TrayTipChanged, &FRun, [&](const QString &s) { tips << s; });
  Start();
  EXPECT_EQ(FRun.FileCount(), 0);  // the files of a task not watched are not counted
  EXPECT_EQ(FRun.GetChangedFiles(true), QStringList{"No files"});
  EXPECT_EQ(FRun.GetChangedFiles(false), QStringList{"02: kept.txt"});

  FRun.Tick();
  Put(FSrc + "/a.txt", "a");
  ASSERT_TRUE(WaitFor([&] { return t->FileList.Contains("a.txt"); }));
  FRun.Tick();
  // Two ticks have passed: 3598 s are 59 min 58 s, shown without the seconds.
  EXPECT_EQ(tips.last(), "BvWatchdog - Vers. 6\r\nNext backup: 59 m\r\n1 file recognized as changed");
  EXPECT_EQ(FRun.GetChangedFiles(true), QStringList{"01: a.txt"});
  EXPECT_EQ(FRun.GetChangedFiles(false), QStringList({"01: a.txt", "02: kept.txt"}));

  FRun.SetInstantBackup(true);
  FRun.Tick();                            // the run: the icon shows the files of before the run once more
  EXPECT_EQ(FRun.TimeCount(), 3600 - 3);  // an immediate backup leaves the countdown alone
  FinishRun();                            // the next tick finds none
  EXPECT_EQ(FRec.Status, QList<TTaskBarStatus>({tbsWait, tbsRun, tbsRun, tbsWait}));
  // One file takes the verb's singular.
  EXPECT_TRUE(FRec.LogHas("  ==> 1 file needs to be backed up")) << FRec.Log.join("\n").toStdString();
  EXPECT_TRUE(tips.last().endsWith("\r\nNo files recognized as changed")) << tips.last().toStdString();
}

}  // namespace

namespace {

TEST_F(MonitorRunTest, ATaskFileOutOfReachIsCheckedAgainAtTheNextStart) {
  const QString share = FBase + "/share";  // stands for a network share not mounted yet
  const QString file = share + "/late.buj";
  // Added directly and not through the fixture's AddTask, which would write the task file; here
  // the file and its folder must not exist yet.
  TMonTask *late = FRun.AddTask(std::make_unique<TMonTask>(file, FSrc));
  QString reason;
  EXPECT_FALSE(FRun.StartMonitoring(&reason));
  EXPECT_EQ(reason, "Please specify at least one directory to be monitored!");
  // mtInvalid alone would not tell a file out of reach from one with bad settings. Unavailable
  // marks the first kind, and the next start looks at the file again and can enable the task.
  EXPECT_TRUE(late->Unavailable);
  EXPECT_EQ(late->MonStatus, mtInvalid);
  EXPECT_TRUE(FRec.LogHas("Task not found: " + file)) << FRec.Log.join("\n").toStdString();

  ASSERT_TRUE(QDir().mkpath(share));
  TaskSpec spec;
  spec.Dest = FDest;
  WriteTask(file, FSrc, spec);
  Start();
  EXPECT_EQ(late->MonStatus, mtEnabled);
  ASSERT_NE(late->DirWatch, nullptr);
  bvtest::writeFile(FSrc + "/a.txt", "a");
  EXPECT_TRUE(WaitFor([&] { return late->FileList.Contains("a.txt"); }));
}

TEST_F(MonitorRunTest, ATaskThatBecameUnusableIsLeftOutAndTheOthersStart) {
  const QString src2 = FBase + "/src2";
  ASSERT_TRUE(QDir().mkpath(src2));
  TMonTask *good = AddTask(FSrc);
  TMonTask *bad = AddTask(src2, {}, "bad.buj");
  // The file is changed after the task was added, so only a check made by the start can notice it.
  // The good task must still get its watch.
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FBase + "/bad.buj", false);
  ini.WriteInteger("Global", "Encrypt", 1);  // no longer a task the watchdog can serve
  ini.UpdateFile();
  Start();
  EXPECT_EQ(bad->MonStatus, mtInvalid);
  EXPECT_EQ(bad->DirWatch, nullptr);
  EXPECT_NE(good->DirWatch, nullptr);
  EXPECT_TRUE(FRec.LogHas("The backup task \"" + FBase + "/bad.buj\" has invalid settings!"))
      << FRec.Log.join("\n").toStdString();
}

}  // namespace

namespace {

TEST_F(MonitorRunTest, AFolderRenamedOrRemovedTakesItsWaitingFilesAlong) {
  TMonTask *t = AddTask(FSrc);
  Start();
  for (const char *d : {"d/deep", "f"}) ASSERT_TRUE(QDir().mkpath(FSrc + "/" + d));
  bvtest::writeFile(FSrc + "/d/x.txt", "x");
  bvtest::writeFile(FSrc + "/d/deep/y.txt", "y");
  bvtest::writeFile(FSrc + "/f/z.txt", "z");
  // Starts with the letter of folder d without lying in it. A rename that compared only the
  // beginning of the names, without the slash, would wrongly move this file along.
  bvtest::writeFile(FSrc + "/dx.txt", "not below d");
  // All four must wait under their old names first; otherwise the renamed folder could simply be
  // read afresh and the list would never have to be adjusted.
  ASSERT_TRUE(WaitFor([&] { return t->FileList.Count() == 4; }));

  ASSERT_TRUE(QDir().rename(FSrc + "/d", FSrc + "/e"));
  ASSERT_TRUE(QDir(FSrc + "/f").removeRecursively());
  Marker(t);
  EXPECT_EQ(t->FileList.Items(), QStringList({"dx.txt", "e/deep/y.txt", "e/x.txt", "zz-marker.txt"}));
  // Four files waited, z.txt went with its folder and the marker was added: 4 - 1 + 1 = 4. After
  // the move out below, two go and one marker comes: 4 - 2 + 1 = 3.
  EXPECT_EQ(FRun.FileCount(), 4);

  // Moved out of the monitored folder: nothing of it is left to copy.
  const QString outside = FBase + "/outside";
  ASSERT_TRUE(QDir().rename(FSrc + "/e", outside));
  Marker(t, "zz2");
  EXPECT_EQ(t->FileList.Items(), QStringList({"dx.txt", "zz-marker.txt", "zz2"}));
  EXPECT_EQ(FRun.FileCount(), 3);
}

}  // namespace

namespace {

TEST_F(MonitorRunTest, StoppingWaitsForARunStillGoingWithoutWaitingFiles) {
  TMonTask *t = AddTaskWithOldCopy();
  ASSERT_NO_FATAL_FAILURE(StartHeldBackup(t));
  RenameGate &gate = Gate();
  // The thread has taken a.txt over, so nothing waits any more. A stop that looked only at the
  // waiting files would return while the copy is still unfinished.
  ASSERT_EQ(FRun.FileCount(), 0);

  // Released only from inside the stop's wait, where events are handled.
  QTimer::singleShot(0, &FRun, [&] { gate.Hold = false; });
  FRun.StopMonitoring();
  EXPECT_EQ(t->BuThread, nullptr);
  EXPECT_EQ(bvtest::readFile(FTarget), "new");
  // The thread's log line must have reached the recorder by the time the stop returns, not just
  // the copy its place on disk.
  EXPECT_TRUE(FRec.LogHas("   => 01: " + FSrc + "/a.txt => ")) << FRec.Log.join("\n").toStdString();
}

TEST_F(MonitorRunTest, TheTimerTicksWhileMonitoring) {
  AddTask(FSrc);
  // The fixture switches the timer off so that tests can tick by hand. Here it is on, and WaitFor
  // runs the event loop in which it fires.
  FRun.SetTimerDriven(true);
  FRun.SetBuInterval(60);
  Start();
  EXPECT_TRUE(FRun.TimerActive());
  EXPECT_TRUE(WaitFor([&] { return FRun.TimeCount() < 60; }));
  FRun.StopMonitoring();
  EXPECT_FALSE(FRun.TimerActive());
}

}  // namespace

namespace {

TEST_F(MonitorRunTest, TheSettingsKeepTheFilesOfARunUntilItHasCopiedThem) {
  TMonTask *t = AddTaskWithOldCopy();
  // What the window writes whenever it is told to.
  QList<QStringList> saved;
  // Connected before the backup starts, so that the write made at its beginning is caught. Each
  // write stores the file list that the settings entry would hold at that moment.
  QObject::connect(&FRun, &TMonitorRun::SettingsMustBeWritten, &FRun, [&] { saved << MonitorEntryOf(*t).Files; });
  ASSERT_NO_FATAL_FAILURE(StartHeldBackup(t));
  RenameGate &gate = Gate();
  // Ended now, a restart would find a.txt still waiting.
  EXPECT_TRUE(t->FileList.IsEmpty());
  // The task's list is empty, yet the entry still names a.txt: it must include what the running
  // thread has taken over.
  EXPECT_EQ(saved, QList<QStringList>{QStringList{"a.txt"}});

  gate.Hold = false;
  FinishRun();
  EXPECT_EQ(bvtest::readFile(FTarget), "new");
  // The second write follows the finished copy and drops the file, so that a restart does not copy
  // it again.
  ASSERT_EQ(saved.size(), 2);
  EXPECT_TRUE(saved[1].isEmpty()) << saved[1].join(",").toStdString();
}

}  // namespace
