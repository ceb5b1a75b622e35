/*
 * Tests TDirectoryWatch on a real folder tree: the tests change files with plain system and Qt
 * calls and compare what the watch reports with what they did. The fixture collects the callbacks
 * of the watch in two lists, and the tests run the event loop until an expected entry turns up
 * there. That something is not reported is shown by a later change whose report has already come.
 * Lost events, a low watch limit and a failing set-up are brought about through the static
 * switches of TDirWatchTestHooks, which outlive a test and are therefore put back after it.
 */
#include "watchdog/DirectoryWatch.h"

#include "Exceptions.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

// One OnNotify call. Name is the path below the watched folder with forward slashes, such as
// "sub/deep/c.txt", never the absolute path the test used.
struct TReport {
  TWatchAction Action;
  QString Name;
};

// Runs the event loop until Cond holds; the time-out is generous, so a slow
// machine only waits longer.
bool WaitFor(const std::function<bool()> &Cond, int TimeoutMs = bvtest::kWaitGuardMs) {
  // Cond is tested before the clock, so a condition that already holds succeeds without running
  // any events, and one that comes true in the last pass still counts.
  QElapsedTimer t;
  t.start();
  while (!Cond()) {
    if (t.elapsed() > TimeoutMs) return false;
    // The tests read FReports and FErrors without a lock, which holds only as long as the
    // callbacks run on this thread, out of its event loop.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // processEvents returns at once when nothing is pending; the pause keeps the loop from taking
    // a whole processor while it waits.
    QThread::msleep(1);
  }
  return true;
}

void Touch(const QString &path, const QByteArray &data = "x") { bvtest::writeFile(path, data); }

// Returns -1 when the file cannot be opened and 0 when its text is no number; the callers demand a
// value above 0, so both stop the test.
int ReadProcInt(const char *path) {
  QFile f(QString::fromLatin1(path));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  return f.readAll().trimmed().toInt();
}

// FRoot is the watched tree and FOutside a folder beside it. Both lie under FBase, so rename() can
// move things between them; across two file systems it would fail instead of moving.
class DirectoryWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FBase = bvtest::newTempDir(QStringLiteral("watch"));
    FRoot = FBase + QStringLiteral("/tree");
    FOutside = FBase + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(FRoot));
    ASSERT_TRUE(QDir().mkpath(FOutside));
  }
  void TearDown() override {
    // A failed ASSERT leaves a test early, with its switches still set. Resetting them here keeps
    // the next test from starting with held reads or a low limit.
    TDirWatchTestHooks::HoldReads = false;
    TDirWatchTestHooks::WatchLimit = -1;
    TDirWatchTestHooks::FailInit = false;
  }

  // Gives back a watch that is already running. The settings and both callbacks are in place
  // before Start, so an error raised while starting is collected too. What comes in during the
  // wait for Ready is already in the lists when the test goes on.
  std::unique_ptr<TDirectoryWatch> StartWatch(bool subTree = true, int scanIntervalMs = 1000,
                                              const QDateTime &lastRun = {}) {
    auto w = std::make_unique<TDirectoryWatch>(7);
    // The default argument is an invalid QDateTime, so without a time from the test the watch
    // keeps its own initial state.
    if (lastRun.isValid()) w->SetLastRun(lastRun);
    w->SetDirectory(FRoot);
    w->SetWatchSubTree(subTree);
    w->SetScanInterval(scanIntervalMs);
    // The callback holds a pointer to the fixture, so the watch must not outlive it; the tests
    // keep it in a local variable, which ends before the fixture does.
    w->OnNotify = [this](TDirectoryWatch *, int id, TWatchAction a, const QString &name) {
      EXPECT_EQ(id, 7);
      FReports.push_back({a, name});
    };
    w->OnError = [this](TDirectoryWatch *, int code, const QString &text) { FErrors.emplace_back(code, text); };
    w->Start();
    // EXPECT and not ASSERT: an ASSERT returns without a value, which does not compile in a
    // function that returns one.
    EXPECT_TRUE(WaitFor([&] { return w->Ready(); }));
    return w;
  }

  // Searches all reports since the list was last cleared, without regard to order or number. A
  // second change with the same action and name would be satisfied by the first report.
  bool Has(TWatchAction a, const QString &name) const {
    for (const auto &r : FReports)
      if (r.Action == a && r.Name == name) return true;
    return false;
  }
  bool HasName(const QString &name) const {
    for (const auto &r : FReports)
      if (r.Name == name) return true;
    return false;
  }
  bool WaitReport(TWatchAction a, const QString &name) { return WaitFor([&] { return Has(a, name); }); }
  // Makes a file in the tree and waits for it: every change made before it has
  // been read by then, so what is missing was not reported at all.
  void Marker(const QString &name) {
    // An ASSERT that fails in here ends this helper alone; the test that called it goes on, though
    // it is marked as failed.
    Touch(FRoot + QLatin1Char('/') + name);
    ASSERT_TRUE(WaitReport(waAdded, name)) << name.toStdString();
  }

  QString FBase, FRoot, FOutside;
  std::vector<TReport> FReports;
  std::vector<std::pair<int, QString>> FErrors;
};

TEST_F(DirectoryWatchTest, ReportsCreateWriteRenameDeleteRelativeToTheFolder) {
  // These folders exist before the start, while "new" below is made under the running watch, so
  // both ways for a folder to get watched are used.
  ASSERT_TRUE(QDir().mkpath(FRoot + "/sub/deep"));
  auto w = StartWatch();
  struct Step {
    std::function<void()> Do;
    TWatchAction Action;
    const char *Name;
  };
  const std::vector<Step> steps = {
      {[&] { Touch(FRoot + "/a.txt"); }, waAdded, "a.txt"},
      {[&] {
         // The file is closed when the lambda returns, which also writes out what QFile still
         // buffers.
         QFile f(FRoot + "/a.txt");
         ASSERT_TRUE(f.open(QIODevice::Append));
         f.write("more");
       },
       waModified, "a.txt"},
      {[&] { ASSERT_EQ(::rename(qPrintable(FRoot + "/a.txt"), qPrintable(FRoot + "/b.txt")), 0); }, waRenamedNew,
       "b.txt"},
      {[&] { ASSERT_TRUE(QFile::remove(FRoot + "/b.txt")); }, waRemoved, "b.txt"},
      {[&] { Touch(FRoot + "/sub/deep/c.txt"); }, waAdded, "sub/deep/c.txt"},
      {[&] { ASSERT_TRUE(QDir().mkdir(FRoot + "/new")); }, waAdded, "new"},
      {[&] { Touch(FRoot + "/new/d.txt"); }, waAdded, "new/d.txt"},
      {[&] { ASSERT_TRUE(QFile::remove(FRoot + "/new/d.txt")); }, waRemoved, "new/d.txt"},
      {[&] { ASSERT_TRUE(QDir().rmdir(FRoot + "/new")); }, waRemoved, "new"},
  };
  // The next step runs after the report of the one before, so the changes reach the watch one at a
  // time and "new/d.txt" is made when "new" is already known.
  for (const Step &s : steps) {
    s.Do();
    EXPECT_TRUE(WaitReport(s.Action, QString::fromLatin1(s.Name))) << s.Name;
  }
  // A rename is the old name, then the new one, next to each other.
  for (size_t i = 0; i < FReports.size(); ++i) {
    // Checks the neighbour of an old name: with a.txt at index i, b.txt has to be at i + 1, with
    // no other report between the two.
    if (FReports[i].Action != waRenamedOld) continue;
    EXPECT_EQ(FReports[i].Name, "a.txt");
    ASSERT_LT(i + 1, FReports.size());
    EXPECT_EQ(FReports[i + 1].Action, waRenamedNew);
    EXPECT_EQ(FReports[i + 1].Name, "b.txt");
  }
  // The loop above also passes when it meets no old name at all; this line demands one.
  EXPECT_TRUE(Has(waRenamedOld, "a.txt"));
  EXPECT_TRUE(FErrors.empty());
}

TEST_F(DirectoryWatchTest, RenamedFolderKeepsItsWatchesUnderTheNewName) {
  ASSERT_TRUE(QDir().mkpath(FRoot + "/sub/deep"));
  auto w = StartWatch();
  // An inotify watch belongs to the folder itself and not to its path, so it survives the rename.
  // What has to change is the path the watch puts before the names, for "deep" as well as for
  // "moved".
  ASSERT_EQ(::rename(qPrintable(FRoot + "/sub"), qPrintable(FRoot + "/moved")), 0);
  ASSERT_TRUE(WaitReport(waRenamedNew, "moved"));
  EXPECT_TRUE(Has(waRenamedOld, "sub"));
  Touch(FRoot + "/moved/deep/f.txt");
  ASSERT_TRUE(WaitReport(waAdded, "moved/deep/f.txt"));
  // And again one level down, into another folder of the tree.
  ASSERT_TRUE(QDir().mkdir(FRoot + "/other"));
  // The file is made without waiting for the report of this rename, so the new path has to be
  // right even if both events are read in one go.
  ASSERT_EQ(::rename(qPrintable(FRoot + "/moved/deep"), qPrintable(FRoot + "/other/deeper")), 0);
  Touch(FRoot + "/other/deeper/g.txt");
  ASSERT_TRUE(WaitReport(waAdded, "other/deeper/g.txt"));
  // The old prefix here would mean that events were still being named after the folder's former
  // place.
  EXPECT_FALSE(HasName("moved/deep/g.txt"));
}

TEST_F(DirectoryWatchTest, FolderMovedInHasItsFilesReportedAndWatched) {
  ASSERT_TRUE(QDir().mkpath(FOutside + "/in/d"));
  Touch(FOutside + "/in/a.txt");
  Touch(FOutside + "/in/d/b.txt");
  auto w = StartWatch();
  // The kernel tells of a moved folder with one event for the folder itself. The files and folders
  // in it make no events, so they can be reported only if the watch looks inside.
  ASSERT_EQ(::rename(qPrintable(FOutside + "/in"), qPrintable(FRoot + "/in")), 0);
  for (const char *name : {"in", "in/a.txt", "in/d", "in/d/b.txt"})
    EXPECT_TRUE(WaitReport(waAdded, QString::fromLatin1(name))) << name;
  // inotify does not reach into subfolders, so this report needs a watch of its own on "in/d", one
  // level below the folder that was moved.
  Touch(FRoot + "/in/d/c.txt");
  EXPECT_TRUE(WaitReport(waAdded, "in/d/c.txt"));
}

TEST_F(DirectoryWatchTest, FolderMadeAndFilledAtOnceHasEveryFileReported) {
  auto w = StartWatch();
  // Files that come before the new folder's watch are found by its scan.
  ASSERT_TRUE(QDir().mkpath(FRoot + "/x/y/z"));
  // Nothing is waited for between the folders and the files, so a file may come before, during or
  // after the scan of "z"; whichever it is, its name has to turn up.
  for (int i = 0; i < 50; ++i) Touch(FRoot + QStringLiteral("/x/y/z/f%1").arg(i));
  for (int i = 0; i < 50; ++i)
    ASSERT_TRUE(WaitReport(waAdded, QStringLiteral("x/y/z/f%1").arg(i))) << i;
  // mkpath makes x, y and z in quick succession, so y may exist before x has a watch that could
  // tell of it.
  EXPECT_TRUE(Has(waAdded, "x/y"));
}

TEST_F(DirectoryWatchTest, MovedOutFolderAndOutsideSymlinkAreNotFollowed) {
  ASSERT_TRUE(QDir().mkpath(FRoot + "/leaving"));
  ASSERT_TRUE(QDir().mkpath(FOutside + "/target"));
  // One link is there before the start and one is made later, which covers both the first walk
  // through the tree and the handling of events.
  ASSERT_EQ(::symlink(qPrintable(FOutside + "/target"), qPrintable(FRoot + "/link-before")), 0);
  auto w = StartWatch();
  ASSERT_EQ(::symlink(qPrintable(FOutside + "/target"), qPrintable(FRoot + "/link-after")), 0);
  ASSERT_TRUE(WaitReport(waAdded, "link-after"));
  // The kernel goes on reporting for a folder that has moved away, so its watch has to be given
  // up, or files made elsewhere would be named as part of the tree.
  ASSERT_EQ(::rename(qPrintable(FRoot + "/leaving"), qPrintable(FOutside + "/left")), 0);
  // Waiting here makes sure that the move has been dealt with before a file is put into the folder
  // at its new place.
  ASSERT_TRUE(WaitReport(waRemoved, "leaving"));
  Touch(FOutside + "/target/through-link.txt");
  Touch(FOutside + "/left/after-leaving.txt");
  Marker("marker");
  // A wrong report could carry any prefix, such as "leaving/" or "link-after/", so the file's own
  // name is searched for within the reported one.
  for (const auto &r : FReports) {
    EXPECT_FALSE(r.Name.contains("through-link")) << r.Name.toStdString();
    EXPECT_FALSE(r.Name.contains("after-leaving")) << r.Name.toStdString();
  }
}

TEST_F(DirectoryWatchTest, WithoutSubTreeOnlyTheFolderItselfIsReported) {
  ASSERT_TRUE(QDir().mkpath(FRoot + "/sub"));
  auto w = StartWatch(false);
  // Made before the marker, so once "top.txt" has been reported a report of this file would have
  // come too.
  Touch(FRoot + "/sub/hidden.txt");
  Marker("top.txt");
  EXPECT_FALSE(HasName("sub/hidden.txt"));
}

TEST_F(DirectoryWatchTest, ActionsAndOptionsLimitWhatIsReported) {
  struct Case {
    TWatchActions Actions;
    TWatchOptions Options;
    // Removal is in the action set of all the cases, because it is what the loop waits for before
    // it looks at the other two.
    bool Added, Modified;  // expected besides the removal that ends each case
  };
  const Case cases[] = {
      {AllWatchActions, AllWatchOptions, true, true},
      {WatchActionBit(waRemoved), AllWatchOptions, false, false},
      {WatchActionBit(waRemoved) | WatchActionBit(waModified), AllWatchOptions, false, true},
      {AllWatchActions, woFileName, true, false},
  };
  int n = 0;
  for (const Case &c : cases) {
    // Each round has its own watch, which ends with the round, and starts with an empty list, so
    // one case is not judged by reports of another.
    FReports.clear();
    TDirectoryWatch w(7);
    w.SetDirectory(FRoot);
    w.SetWatchActions(c.Actions);
    w.SetWatchOptions(c.Options);
    w.OnNotify = [this](TDirectoryWatch *, int, TWatchAction a, const QString &name) { FReports.push_back({a, name}); };
    w.Start();
    ASSERT_TRUE(WaitFor([&] { return w.Ready(); }));
    // A name of its own for each round: the file of the first case is case0.txt. The messages
    // below print n after the increment and so show 1 for it.
    const QString name = QStringLiteral("case%1.txt").arg(n++);
    Touch(FRoot + "/" + name, "some bytes");
    // Creating, writing and removing follow one another without a pause. The removal is the last,
    // so once it is reported, a missing waAdded or waModified was filtered out and is not merely
    // late.
    ASSERT_TRUE(QFile::remove(FRoot + "/" + name));
    ASSERT_TRUE(WaitReport(waRemoved, name)) << n;
    EXPECT_EQ(Has(waAdded, name), c.Added) << n;
    EXPECT_EQ(Has(waModified, name), c.Modified) << n;
  }
}

TEST_F(DirectoryWatchTest, OverflowIsReportedAndTheRescanFindsEveryFileOnce) {
  const int queue = ReadProcInt("/proc/sys/fs/inotify/max_queued_events");
  ASSERT_GT(queue, 0);
  if (queue > 200000) GTEST_SKIP() << "the kernel's queue holds " << queue << " events: too many to fill quickly";
  // More files than the queue has room for: with 16384 places, 18384 files are moved, one event
  // each, so the queue overflows although merged events and a few already read are not counted on.
  const int count = queue + 2000;
  // Made outside and moved in: one event per file, and the move sets the
  // file's change time, so a rescan counts it as changed.
  const QByteArray out = QFile::encodeName(FOutside), in = QFile::encodeName(FRoot);
  for (int i = 0; i < count; ++i) {
    const QByteArray p = out + "/f" + QByteArray::number(i);
    const int fd = ::open(p.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  auto w = StartWatch();
  // With reads held, the events stay in the kernel's queue until it is full and further ones are
  // dropped.
  TDirWatchTestHooks::HoldReads = true;
  QThread::msleep(50);  // let the thread reach its held state; harmless if it has
  for (int i = 0; i < count; ++i) {
    const QByteArray n = "/f" + QByteArray::number(i);
    ASSERT_EQ(::rename((out + n).constData(), (in + n).constData()), 0);
  }
  // Folders moved in and made while changes are lost get their watches in the rescan.
  ASSERT_TRUE(QDir().mkpath(FBase + "/movedin/sub"));
  Touch(FBase + "/movedin/sub/inner.txt");
  // By now the queue is full, so the events of this folder and of "made" are lost; they can be
  // found only by the rescan.
  ASSERT_EQ(::rename(qPrintable(FBase + "/movedin"), qPrintable(FRoot + "/movedin")), 0);
  ASSERT_TRUE(QDir().mkpath(FRoot + "/made/sub"));
  TDirWatchTestHooks::HoldReads = false;
  // Number of reports per name, whatever their action. Folder names are counted here as well.
  std::map<QString, int> seen;
  // Moves the reports from FReports into seen, last one first, so their order is lost and Has no
  // longer finds them. The size also includes folders, so reaching count does not yet prove that
  // all the f files have come; the last loop checks them one by one.
  auto allSeen = [&] {
    for (; !FReports.empty(); FReports.pop_back()) ++seen[FReports.back().Name];
    return int(seen.size()) >= count;
  };
  ASSERT_TRUE(WaitFor(allSeen)) << seen.size() << " of " << count;
  bool lost = false;
  for (const auto &e : FErrors) lost = lost || e.first == ERROR_NOTIFY_ENUM_DIR_CODE;
  EXPECT_TRUE(lost);
  // The comma takes in the new reports first and then looks the name up.
  ASSERT_TRUE(WaitFor([&] { return allSeen(), seen.count("movedin/sub/inner.txt") > 0; }));
  // Being found by the rescan is not enough: these two files show that both folders are watched
  // from then on.
  Touch(FRoot + "/movedin/sub/after.txt");
  Touch(FRoot + "/made/sub/after.txt");
  ASSERT_TRUE(WaitFor([&] {
    allSeen();
    return seen.count("movedin/sub/after.txt") && seen.count("made/sub/after.txt");
  }));
  // Marker looks in FReports, which nothing empties while it waits. The call after it then moves
  // the remaining reports into seen.
  Marker("marker");
  allSeen();
  for (int i = 0; i < count; ++i) {
    const QString name = QStringLiteral("f%1").arg(i);
    // A lost file gives 0 here, since looking up an absent name makes an entry of 0, and one
    // reported both by its event and by the rescan gives 2.
    ASSERT_EQ(seen[name], 1) << name.toStdString();
  }
}

TEST_F(DirectoryWatchTest, ARenamedFolderReportsItsFilesUnderTheNewName) {
  ASSERT_TRUE(QDir().mkpath(FRoot + "/old/deep"));
  Touch(FRoot + "/old/a.txt");
  Touch(FRoot + "/old/deep/b.txt");
  auto w = StartWatch();
  // The rename makes events for the folder alone. A reader of the reports who goes by file names
  // would never hear of the new paths, so the files below are expected as added.
  ASSERT_EQ(::rename(qPrintable(FRoot + "/old"), qPrintable(FRoot + "/new")), 0);
  for (const char *name : {"new/a.txt", "new/deep/b.txt"})
    EXPECT_TRUE(WaitReport(waAdded, QString::fromLatin1(name))) << name;
  EXPECT_TRUE(Has(waRenamedOld, "old"));
  EXPECT_TRUE(Has(waRenamedNew, "new"));
}

TEST_F(DirectoryWatchTest, StartedWithALastRunItReportsWhatChangedSinceThen) {
  ASSERT_TRUE(QDir().mkpath(FRoot + "/sub/deeper"));
  Touch(FRoot + "/old.txt");
  Touch(FRoot + "/sub/deeper/old.txt");
  // File times are a tick coarse, hence the pauses.
  QThread::msleep(30);
  const QDateTime lastRun = QDateTime::currentDateTime();
  QThread::msleep(30);
  // Both files are made before the watch starts, so no event tells of them; they can be found only
  // by comparing their times with lastRun.
  Touch(FRoot + "/new.txt");
  Touch(FRoot + "/sub/deeper/new.txt");
  auto w = StartWatch(true, 1000, lastRun);
  Marker("marker");
  // The file is new, yet it is expected as waModified, because nobody was watching when it was
  // made.
  EXPECT_TRUE(Has(waModified, "new.txt"));
  EXPECT_TRUE(Has(waModified, "sub/deeper/new.txt"));
  EXPECT_FALSE(HasName("old.txt"));
  EXPECT_FALSE(HasName("sub/deeper/old.txt"));
  EXPECT_FALSE(HasName("sub"));  // a folder that was there is no news
}

TEST_F(DirectoryWatchTest, ARunBetweenTheLossAndTheRescanDoesNotNarrowTheRescan) {
  const int queue = ReadProcInt("/proc/sys/fs/inotify/max_queued_events");
  ASSERT_GT(queue, 0);
  if (queue > 1000000) GTEST_SKIP() << "the kernel's queue holds " << queue << " events: too many to fill quickly";
  auto w = StartWatch();
  // Held until the noise and the lost files are written, so the watch learns of the overflow only
  // after SetLastRun below.
  TDirWatchTestHooks::HoldReads = true;
  // Two files written in turn: events the kernel cannot merge, until the
  // queue overflows; the events of the files made then are lost.
  {
    QFile a(FRoot + "/noise-a"), b(FRoot + "/noise-b");
    ASSERT_TRUE(a.open(QIODevice::Append | QIODevice::Unbuffered));
    ASSERT_TRUE(b.open(QIODevice::Append | QIODevice::Unbuffered));
    // Two writes per round make at least 200 events more than the queue holds: for 16384 places,
    // 8292 rounds and 16584 writes. The kernel merges an event only with an equal one just before
    // it, which alternating files prevent, and unbuffered files turn each write into a system
    // call.
    for (int i = 0; i < queue / 2 + 100; ++i) {
      ASSERT_EQ(a.write("a", 1), 1);
      ASSERT_EQ(b.write("b", 1), 1);
    }
  }
  for (int i = 0; i < 5; ++i) Touch(FRoot + QStringLiteral("/lost%1.txt").arg(i));
  // A backup run moves the time before the watch has seen the loss; it is
  // stamped a while after the lost files were made, so a rescan from its
  // time would find none of them.
  w->SetLastRun(QDateTime::currentDateTime().addSecs(10));
  TDirWatchTestHooks::HoldReads = false;
  // The files are older than the new last run, so they turn up only if the rescan goes by the
  // earlier time.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(WaitFor([&] { return HasName(QStringLiteral("lost%1.txt").arg(i)); })) << i;
  bool lost = false;
  for (const auto &e : FErrors) lost = lost || e.first == ERROR_NOTIFY_ENUM_DIR_CODE;
  EXPECT_TRUE(lost);
}

TEST_F(DirectoryWatchTest, WatchLimitFallsBackToScansAtEveryInterval) {
  // With the root this makes seven folders: the root, a, b, b/c, d, d/e and d/e/f. A limit of 3
  // leaves four of them without a watch.
  for (const char *d : {"a", "b/c", "d/e/f"}) ASSERT_TRUE(QDir().mkpath(FRoot + "/" + d));
  Touch(FRoot + "/d/e/f/old.txt");
  // Older than the last run: not a change.
  Touch(FRoot + "/d/e/old-untouched.txt");
  const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  // Sets the file's modification time far back, so the write further down is what makes it count
  // as changed.
  ASSERT_EQ(::utimensat(AT_FDCWD, qPrintable(FRoot + "/d/e/f/old.txt"), old, 0), 0);
  // The last run comes after those; timestamps may be a tick coarse, hence the pauses.
  QThread::msleep(30);
  const QDateTime lastRun = QDateTime::currentDateTime();
  QThread::msleep(30);
  TDirWatchTestHooks::WatchLimit = 3;
  auto w = StartWatch(true, 100, lastRun);
  ASSERT_TRUE(WaitFor([&] { return !FErrors.empty(); }));
  EXPECT_EQ(FErrors[0].first, ERROR_NOT_ENOUGH_QUOTA_CODE);
  EXPECT_TRUE(FErrors[0].second.contains("fs.inotify.max_user_watches")) << FErrors[0].second.toStdString();
  // Drops what the start itself reported, so the checks below see only the changes made from here
  // on.
  FReports.clear();
  // One file for each of the seven folders, so watched and unwatched ones are both covered
  // whichever three get the watches.
  const QStringList made = {"top.txt", "a/1.txt", "b/2.txt", "b/c/3.txt", "d/4.txt", "d/e/5.txt", "d/e/f/6.txt"};
  for (const QString &m : made) Touch(FRoot + "/" + m);
  {
    QFile f(FRoot + "/d/e/f/old.txt");
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("changed");
  }
  for (const QString &m : made) EXPECT_TRUE(WaitFor([&] { return HasName(m); })) << m.toStdString();
  EXPECT_TRUE(WaitFor([&] { return HasName("d/e/f/old.txt"); }));
  // Further scans report nothing that is unchanged.
  QThread::msleep(350);
  QCoreApplication::processEvents();
  // (Files of watched folders come as events: added, then written.)
  std::map<QString, int> scanned;
  // A file that was also reported as added came through events, where several modifications are
  // normal. The names that remain came as modified alone, as a scan reports them.
  for (const auto &r : FReports)
    if (r.Action == waModified && !Has(waAdded, r.Name)) ++scanned[r.Name];
  // Without an entry the loop after this would check nothing.
  EXPECT_FALSE(scanned.empty());
  for (const auto &s : scanned) EXPECT_EQ(s.second, 1) << s.first.toStdString();
  EXPECT_FALSE(HasName("d/e/old-untouched.txt"));
  EXPECT_EQ(FErrors.size(), 1u);  // told once
}

TEST_F(DirectoryWatchTest, FolderMovedIntoAnUnwatchedFolderHasItsOldFilesReported) {
  ASSERT_TRUE(QDir().mkpath(FRoot + "/a/b"));
  ASSERT_TRUE(QDir().mkpath(FOutside + "/in/deeper"));
  Touch(FOutside + "/in/old.txt");
  Touch(FOutside + "/in/deeper/older.txt");
  Touch(FRoot + "/a/b/stays.txt");
  QThread::msleep(30);
  const QDateTime lastRun = QDateTime::currentDateTime();
  QThread::msleep(30);
  TDirWatchTestHooks::WatchLimit = 1;  // the folder itself only
  auto w = StartWatch(true, 100, lastRun);
  // Moving a folder leaves the times of the files in it as they were, here before the last run.
  // Going by file times alone would miss them, so they have to be reported because their folder is
  // new.
  ASSERT_EQ(::rename(qPrintable(FOutside + "/in"), qPrintable(FRoot + "/a/b/in")), 0);
  EXPECT_TRUE(WaitFor([&] { return HasName("a/b/in/old.txt") && HasName("a/b/in/deeper/older.txt"); }));
  // This file is as old as the moved ones but was there from the start, so the change in its
  // folder must not bring it up.
  EXPECT_FALSE(HasName("a/b/stays.txt"));
}

TEST_F(DirectoryWatchTest, NoInotifyInstanceScansTheWholeTree) {
  ASSERT_TRUE(QDir().mkpath(FRoot + "/sub"));
  TDirWatchTestHooks::FailInit = true;
  auto w = StartWatch(true, 100);
  ASSERT_TRUE(WaitFor([&] { return !FErrors.empty(); }));
  // Another kernel setting than in the test of the watch limit: here not even one instance could
  // be opened, and the user has to know which value to raise.
  EXPECT_TRUE(FErrors[0].second.contains("fs.inotify.max_user_instances")) << FErrors[0].second.toStdString();
  Touch(FRoot + "/sub/new.txt");
  // The action is left open, since a scan and not an event finds the file.
  EXPECT_TRUE(WaitFor([&] { return HasName("sub/new.txt"); }));
}

TEST_F(DirectoryWatchTest, DirectorySetterComparesExactlyAndStartChecksTheFolder) {
  TDirectoryWatch w(1);
  int changes = 0;
  w.OnChange = [&](TDirectoryWatch *) { ++changes; };
  // No folder is set yet, so Start has to throw. FAIL is reached only if it returns.
  try {
    w.Start();
    FAIL() << "no exception";
  } catch (const EBvError &e) {
    EXPECT_EQ(e.Message(), "Please specify a directory to watch");
  }
  w.SetDirectory(FRoot);
  EXPECT_EQ(changes, 1);
  // Blanks around the path are cut off before it is compared, so this is the same folder and
  // OnChange stays silent.
  w.SetDirectory("  " + FRoot + " ");
  EXPECT_EQ(changes, 1);
  // The paths differ in case alone, which on Linux names another folder, so it counts as a change.
  w.SetDirectory(FRoot.toUpper());
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(w.Directory(), FRoot.toUpper());
  w.SetDirectory(FBase + "/missing");
  try {
    w.Start();
    FAIL() << "no exception";
  } catch (const EBvError &e) {
    EXPECT_TRUE(e.Message().startsWith("Error trying to create file handle for \"" + FBase + "/missing\""))
        << e.Message().toStdString();
    // 2 is ENOENT, the system's code for a path that does not exist.
    EXPECT_EQ(e.ErrorCode(), 2);
  }
  EXPECT_FALSE(w.Running());
  // A running watch restarts on a change and stops through its stop event.
  w.SetDirectory(FRoot);
  w.Start();
  EXPECT_TRUE(w.Running());
  // Running is true straight after the setter, so a caller does not have to start the watch again
  // after changing an option.
  w.SetWatchSubTree(false);
  EXPECT_TRUE(w.Running());
  w.Stop();
  EXPECT_FALSE(w.Running());
}

}  // namespace
