// The built Pocketsafe against what others do while it runs and between its
// runs: a file written to while it is read, links planted in the
// destination, a record of names that gives one name twice, folders whose
// names differ in case only or hold ":", a change in the hour that autumn
// repeats, times before 1970, a file bound into the device's folder from
// another file system, the temporary files a killed run left behind, and
// another run that writes into the same destination folder.
#include "ProgramRunFixture.h"

#include "files/TempNames.h"
#include "platform/Processes.h"

#include <QScopeGuard>

#include <csignal>

#include <sys/file.h>

using namespace bvtest;

namespace {

// 2024-01-01 and 2025-01-01, 12:00 UTC; 1961-01-01, 00:00 UTC.
constexpr qint64 Y2024 = 1704110400;
constexpr qint64 Y2025 = 1735732800;
constexpr qint64 Before1970 = -283996800;
constexpr qint64 Day = 86400;
// 2025-10-26 00:30 and 01:15 UTC: 02:30 of Berlin's summer time, and 02:15
// of the hour its winter time repeats, which reads as the earlier of the two.
constexpr qint64 SummerHalfPastTwo = 1761438600;
constexpr qint64 WinterQuarterPastTwo = 1761441300;

timespec MTimeOf(const QString &Path) {
  struct stat st {};
  EXPECT_EQ(::lstat(QFile::encodeName(Path).constData(), &st), 0) << Path.toStdString();
  return st.st_mtim;
}

bool IsLink(const QString &Path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(Path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Whether every thread of process Pid is stopped (Ended: it has ended).
bool AllStopped(pid_t Pid, bool &Ended) {
  Ended = false;
  const QString tasks = QStringLiteral("/proc/%1/task").arg(Pid);
  const QStringList ids = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  if (ids.isEmpty()) Ended = true;
  bool stopped = true;
  for (const QString &id : ids) {
    // A thread that ended since the folder was listed has no state to read.
    QFile file(tasks + u'/' + id + QStringLiteral("/stat"));
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QByteArray stat = file.readAll();
    const int close = stat.lastIndexOf(')');
    if (close < 0 || close + 2 >= stat.size()) continue;  // a thread that ended meanwhile
    const char state = stat[close + 2];
    if (state == 'Z' || state == 'X') Ended = true;
    stopped = stopped && (state == 't' || state == 'T');
  }
  return stopped && !Ended;
}

// Where process Pid reads File: the position of its descriptor (-1: it holds none).
qint64 ReadPosition(pid_t Pid, const QString &File) {
  const QByteArray want = QFile::encodeName(QFileInfo(File).canonicalFilePath());
  const QString fds = QStringLiteral("/proc/%1/fd").arg(Pid);
  for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    char target[4096];
    const ssize_t n = ::readlink(QFile::encodeName(fds + u'/' + fd).constData(), target, sizeof target);
    if (n <= 0 || QByteArray(target, int(n)) != want) continue;
    for (const QByteArray &line : readFile(QStringLiteral("/proc/%1/fdinfo/").arg(Pid) + fd).split('\n'))
      if (line.startsWith("pos:")) return line.mid(4).trimmed().toLongLong();
  }
  return -1;
}

// Waits until the running program Pid reads File (of Size bytes), holds it
// (SIGSTOP) where it has read some of it and not all, calls Patch while it
// stands still and lets it go on. False when its read was over before that.
bool PatchWhileRead(pid_t Pid, const QString &File, qint64 Size, const std::function<void()> &Patch) {
  // Between two looks the program runs on for a moment of its own.
  constexpr unsigned long LookIntervalUs = 200;
  QElapsedTimer guard;
  guard.start();
  bool opened = false;
  while (!guard.hasExpired(RunDeadlineMs)) {
    bool ended = false;
    (void)AllStopped(Pid, ended);
    const qint64 running = ended ? -1 : ReadPosition(Pid, File);
    if (ended || running >= Size || (opened && running < 0)) return false;
    opened = running >= 0;
    if (running <= 0) {
      QThread::usleep(LookIntervalUs);
      continue;
    }
    if (::kill(Pid, SIGSTOP) != 0) return false;
    while (!AllStopped(Pid, ended) && !ended && !guard.hasExpired(RunDeadlineMs)) QThread::usleep(20);
    const qint64 at = ended ? -1 : ReadPosition(Pid, File);
    const bool inside = at > 0 && at < Size;
    if (inside) Patch();
    ::kill(Pid, SIGCONT);
    if (inside) return true;
    QThread::usleep(LookIntervalUs);
  }
  return false;
}

// Waits until the running program P has stopped itself (every thread
// stopped); false when it ended first.
bool AwaitStopped(QProcess &P) {
  const pid_t pid = pid_t(P.processId());
  QElapsedTimer guard;
  guard.start();
  while (!guard.hasExpired(RunDeadlineMs)) {
    bool ended = false;
    if (AllStopped(pid, ended)) return true;
    if (ended || P.state() == QProcess::NotRunning) return false;
    P.waitForFinished(1);
  }
  return false;
}

// Lets the program P go on whenever it stops itself, until it ends.
void ContinueToEnd(QProcess &P) {
  const pid_t pid = pid_t(P.processId());
  QElapsedTimer guard;
  guard.start();
  while (P.state() != QProcess::NotRunning && !guard.hasExpired(RunDeadlineMs)) {
    bool ended = false;
    if (AllStopped(pid, ended)) ::kill(pid, SIGCONT);
    P.waitForFinished(1);
  }
}

class ProgramSafety : public ProgramRun {
 protected:
  RunResult RunTask(const TDeviceTask &T) {
    WriteDeviceTask(tasks + QStringLiteral("/Phone.dbj"), T);
    return Start({QStringLiteral("Phone"), QStringLiteral("/f"), QStringLiteral("/c")});
  }
  QStringList Errors() const { return RunLogLines(QStringLiteral("Phone")).filter(QStringLiteral("***")); }
  QString Log() const { return RunLog(QStringLiteral("Phone")); }
  // The task of these folders, every file, plainly.
  TDeviceTask PlainTask(const QStringList &Dirs) const {
    TDeviceTask t = Task(QStringLiteral("Phone"));
    t.Options.Compress = false;
    t.Options.Filter = DeviceNameFilter();
    t.Dirs = Dirs;
    return t;
  }
  // The task of the folder Dir in one form of copy (0 plain, 1 gzip, 2 zip,
  // every type compressed), into a destination of its own named Name.
  TDeviceTask FormTask(const QString &Dir, int Mode, const char *Name) const {
    TDeviceTask t = PlainTask({Dir});
    t.Options.NoCompTypes.clear();
    t.Options.Compress = Mode > 0;
    t.Options.ZipCompress = Mode == 2;
    t.Options.DestDir = dest + u'/' + QString::fromLatin1(Name);
    return t;
  }
  QString Out(const QString &Below) const { return dest + QStringLiteral("/Phone/Internal storage/") + Below; }
  QString Storage(const QString &Below) const { return phone + QStringLiteral("/Internal storage/") + Below; }
};

// A file written to while it is read (in place, its size and even its date
// kept) is neither stored nor counted as copied: the log says why, nothing
// takes its copy's name, and the next run copies it whole.
TEST_F(ProgramSafety, AFileChangedWhileItIsReadIsNotKeptAndCopiedNextRun) {
  constexpr int Size = 8 * 1024 * 1024;
  const struct {
    const char *name;
    int mode;  // 0 plain, 1 gzip, 2 zip
    const char *suffix;
  } modes[] = {{"plain", 0, ""}, {"gzip", 1, ".gz"}, {"zip", 2, ".zip"}};
  for (const auto &m : modes) {
    SCOPED_TRACE(m.name);
    const TDeviceTask t = FormTask(QStringLiteral("Internal storage\\Big"), m.mode, m.name);
    const QString out = t.Options.DestDir + QStringLiteral("/Internal storage/Big/");
    QByteArray patched;
    QString name;
    bool caught = false;
    // A machine quick enough to read it all between two looks gets another file.
    for (int attempt = 0; attempt < 4 && !caught; ++attempt) {
      name = QStringLiteral("big%1.bin").arg(attempt);
      const QString file = Storage(QStringLiteral("Big/") + name);
      const QByteArray data = randomBytes(Size, quint32(attempt + 10 * m.mode));
      PutAt(file, data, Y2024);
      // Bytes read already and bytes still to come, the file's date put back.
      patched = data;
      patched.replace(0, 6, "early!");
      patched.replace(Size - 5, 5, "late!");
      WriteDeviceTask(tasks + QStringLiteral("/Phone.dbj"), t);
      const RunResult r = Start({QStringLiteral("Phone"), QStringLiteral("/f"), QStringLiteral("/c")}, [&](QProcess &p) {
        caught = PatchWhileRead(pid_t(p.processId()), file, Size, [&] {
          QFile f(file);
          ASSERT_TRUE(f.open(QIODevice::ReadWrite));
          ASSERT_EQ(f.write(patched.left(6)), 6);
          ASSERT_TRUE(f.seek(Size - 5));
          ASSERT_EQ(f.write(patched.right(5)), 5);
          f.close();
          SetTime(file, Y2024, 0);
        });
      });
      if (!caught) continue;
      EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
      const QStringList errors = Errors();
      ASSERT_EQ(errors.size(), 1) << Log().toStdString();
      EXPECT_TRUE(errors[0].contains(QStringLiteral("File changed while it was copied"))) << errors[0].toStdString();
      EXPECT_TRUE(errors[0].contains(name)) << errors[0].toStdString();
      EXPECT_FALSE(Log().contains(QStringLiteral("+ Copied: ") + name));
      EXPECT_FALSE(QFileInfo::exists(out + name + QString::fromLatin1(m.suffix)));
      EXPECT_TRUE(QDir(out).entryList({QStringLiteral("*.bvtmp*")}, QDir::Files | QDir::Hidden).isEmpty());
    }
    ASSERT_TRUE(caught) << "the program read the file before it could be caught reading it";
    const RunResult again = RunTask(t);
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString() << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("+ Copied: ") + name)) << Log().toStdString();
    const QString copy = out + name + QString::fromLatin1(m.suffix);
    const QByteArray stored = m.mode == 0   ? readFile(copy)
                              : m.mode == 1 ? run(QStringLiteral("gzip"), {QStringLiteral("-dc"), copy}).out
                                            : run(QStringLiteral("unzip"), {QStringLiteral("-p"), copy}).out;
    EXPECT_TRUE(stored == patched) << "the copy is not the file as it is now";
  }
}

// Below the destination nothing is followed: a link put where a recorded
// folder or a recorded copy was is an error for what would go there, named
// in the log, and nothing it leads to changes; the rest is backed up. The
// destination folder itself may be a link the user made.
TEST_F(ProgramSafety, ALinkPlantedInTheDestinationIsNeverFollowed) {
  PutAt(Storage(QStringLiteral("Photos/a.jpg")), "a first", Y2024);
  PutAt(Storage(QStringLiteral("Photos/Sub/b.jpg")), "b first", Y2024);
  PutAt(Storage(QStringLiteral("Notes/n.txt")), "n first", Y2024);
  QDir().mkpath(dest);
  const QString chosen = home + QStringLiteral("/Chosen");
  ASSERT_EQ(::symlink(QFile::encodeName(dest).constData(), QFile::encodeName(chosen).constData()), 0);
  TDeviceTask t = PlainTask({QStringLiteral("Internal storage\\Photos"), QStringLiteral("Internal storage\\Notes")});
  t.Options.DestDir = chosen + QStringLiteral("/%device%");
  const RunResult first = RunTask(t);
  ASSERT_EQ(first.exitCode, 0) << first.err.toStdString() << Log().toStdString();
  ASSERT_EQ(readFile(Out(QStringLiteral("Photos/Sub/b.jpg"))), QByteArray("b first"));

  // Outside: a folder and a file of another's, the file dated far ahead.
  const QString outside = home + QStringLiteral("/outside");
  PutAt(outside + QStringLiteral("/b.jpg"), "outside's b", Y2024);
  PutAt(outside + QStringLiteral("/n.txt"), "outside's n", Y2025 + 365 * Day);
  const auto listing = [&] {
    return run(QStringLiteral("ls"), {QStringLiteral("-laR"), QStringLiteral("--time-style=full-iso"), outside}).out;
  };
  const QByteArray before = listing();
  ASSERT_TRUE(QDir().rename(Out(QStringLiteral("Photos/Sub")), Out(QStringLiteral("Photos/Sub.moved"))));
  ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(Out(QStringLiteral("Photos/Sub"))).constData()),
            0);
  ASSERT_TRUE(QFile::remove(Out(QStringLiteral("Notes/n.txt"))));
  ASSERT_EQ(::symlink(QFile::encodeName(outside + QStringLiteral("/n.txt")).constData(),
                      QFile::encodeName(Out(QStringLiteral("Notes/n.txt"))).constData()),
            0);
  // Every file of the device is due.
  PutAt(Storage(QStringLiteral("Photos/a.jpg")), "a later", Y2025);
  PutAt(Storage(QStringLiteral("Photos/Sub/b.jpg")), "b later", Y2025);
  PutAt(Storage(QStringLiteral("Notes/n.txt")), "n later", Y2025);

  const RunResult r = RunTask(t);
  EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
  const QStringList errors = Errors();
  ASSERT_EQ(errors.size(), 2) << Log().toStdString();
  EXPECT_TRUE(errors.filter(QStringLiteral("Internal storage/Photos/Sub\"")).size() == 1) << Log().toStdString();
  EXPECT_TRUE(errors.filter(QStringLiteral("symbolic link")).size() == 1) << Log().toStdString();
  EXPECT_TRUE(errors.filter(QStringLiteral("Internal storage/Notes/n.txt\"")).size() == 1) << Log().toStdString();
  EXPECT_TRUE(errors.filter(QStringLiteral("\"n.txt\" is not copied")).size() == 1) << Log().toStdString();
  EXPECT_EQ(listing(), before);
  EXPECT_TRUE(IsLink(Out(QStringLiteral("Notes/n.txt"))));
  EXPECT_TRUE(IsLink(Out(QStringLiteral("Photos/Sub"))));
  EXPECT_EQ(readFile(Out(QStringLiteral("Photos/Sub.moved/b.jpg"))), QByteArray("b first"));
  EXPECT_EQ(readFile(Out(QStringLiteral("Photos/a.jpg"))), QByteArray("a later"));
}

// A record of names that gives one stored name to two files (damaged, or
// written by hand) gives it to neither: the copy there stays as it is, and
// both files get names of their own, also when the first line was the
// planted one and its true owner is gone from the device.
TEST_F(ProgramSafety, ANameTheRecordGivesTwiceIsNeithersFile) {
  PutAt(Storage(QStringLiteral("Names/a.txt")), "a's last copy", Y2024);
  const TDeviceTask t = PlainTask({QStringLiteral("Internal storage\\Names")});
  ASSERT_EQ(RunTask(t).exitCode, 0) << Log().toStdString();
  const QString record = Out(QStringLiteral("Names/.pocketsafe-names"));
  const QByteArray doubled = "# Pocketsafe stored names 1\nfile\t\tb.txt\ta.txt\nfile\t\ta.txt\ta.txt\n";
  writeFile(record, doubled);
  ASSERT_TRUE(QFile::remove(Storage(QStringLiteral("Names/a.txt"))));
  PutAt(Storage(QStringLiteral("Names/b.txt")), "b", Y2025);

  const RunResult r = RunTask(t);
  EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
  const QStringList errors = Errors();
  ASSERT_EQ(errors.size(), 1) << Log().toStdString();
  EXPECT_TRUE(errors[0].contains(QStringLiteral("is damaged (line 3 cannot be read)"))) << errors[0].toStdString();
  EXPECT_EQ(readFile(record + QStringLiteral(".damaged")), doubled);
  EXPECT_EQ(readFile(Out(QStringLiteral("Names/a.txt"))), QByteArray("a's last copy"));
  EXPECT_EQ(readFile(Out(QStringLiteral("Names/b.txt"))), QByteArray("b"));

  // The file back on the device gets a name beside its old copy.
  PutAt(Storage(QStringLiteral("Names/a.txt")), "a again", Y2025);
  const RunResult back = RunTask(t);
  EXPECT_EQ(back.exitCode, 0) << back.err.toStdString() << Log().toStdString();
  EXPECT_EQ(readFile(Out(QStringLiteral("Names/a.txt"))), QByteArray("a's last copy"));
  EXPECT_EQ(readFile(Out(QStringLiteral("Names/a (2).txt"))), QByteArray("a again"));
  EXPECT_EQ(FilesBelow(Out(QStringLiteral("Names"))),
            (QStringList{".pocketsafe-names.damaged", "a (2).txt", "a.txt", "b.txt"}));
}

// A task's folder is the one of exactly its name; a name that differs in
// case only is taken where one folder alone has it. A ":" is part of a name.
TEST_F(ProgramSafety, TaskFoldersAreFoundByTheirExactNames) {
  PutAt(Storage(QStringLiteral("SUB/x.txt")), "in SUB", Y2024);
  PutAt(Storage(QStringLiteral("sub/y.txt")), "in sub", Y2024);
  PutAt(Storage(QStringLiteral("Mixed/z.txt")), "in Mixed", Y2024);
  PutAt(Storage(QStringLiteral("12:30/c.txt")), "in 12:30", Y2024);
  const struct {
    const char *dir;
    int exitCode;
    QSet<QByteArray> copied;
  } cases[] = {
      {"Internal storage\\sub", 0, {"in sub"}},
      {"Internal storage\\SUB", 0, {"in SUB"}},
      {"Internal storage\\Sub", 1, {}},  // either of two
      {"internal storage\\mixed", 0, {"in Mixed"}},
      {"Internal storage\\12:30", 0, {"in 12:30"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.dir);
    QDir(dest).removeRecursively();
    const RunResult r = RunTask(PlainTask({QString::fromUtf8(c.dir)}));
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString() << Log().toStdString();
    EXPECT_EQ(ContentsBelow(dest), c.copied);
  }
}

// With a time zone that puts its clocks back in autumn, a file changed in
// the repeated hour (whose local times read earlier than those an hour
// before) is copied, and every copy gets its file's time as it is, to the
// nanosecond: a change within the same millisecond is seen too.
TEST_F(ProgramSafety, TimesAreTakenAsTheyAreWhateverTheLocalClockSays) {
  if (!QFileInfo::exists(QStringLiteral("/usr/share/zoneinfo/Europe/Berlin"))) GTEST_SKIP() << "no time zone data";
  TimeZone = QStringLiteral("Europe/Berlin");
  const QString file = Storage(QStringLiteral("Clock/t.txt"));
  const QString copy = Out(QStringLiteral("Clock/t.txt"));
  const TDeviceTask t = PlainTask({QStringLiteral("Internal storage\\Clock")});
  const struct {
    const char *step;
    const char *data;
    qint64 sec;
    long nsec;
    const char *line;
  } steps[] = {
      {"summer time", "summer", SummerHalfPastTwo, 0, "+ Copied: t.txt"},
      {"the repeated hour", "winter", WinterQuarterPastTwo, 250000000, "+ Updated: t.txt"},
      {"the same millisecond", "a moment later", WinterQuarterPastTwo, 250000400, "+ Updated: t.txt"},
      {"unchanged", "a moment later", WinterQuarterPastTwo, 250000400, "- Skipped: t.txt"},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.step);
    PutAt(file, s.data, s.sec, s.nsec);
    const RunResult r = RunTask(t);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString() << Log().toStdString();
    EXPECT_TRUE(RunLogLines(QStringLiteral("Phone")).contains(QStringLiteral("    ") + QString::fromLatin1(s.line)))
        << Log().toStdString();
    EXPECT_EQ(readFile(copy), QByteArray(s.data));
    const timespec m = MTimeOf(copy);
    EXPECT_EQ(m.tv_sec, s.sec);
    EXPECT_EQ(m.tv_nsec, s.nsec);
  }
}

// A file dated before 1970 whose time is no whole multiple of 100 ns: its
// copy, of every form, gets that time to the nanosecond, and the next run
// leaves it as it is.
TEST_F(ProgramSafety, AFileDatedBefore1970IsCopiedOnceWithItsExactTime) {
  const struct {
    const char *name;
    int mode;  // 0 plain, 1 gzip, 2 zip
    const char *suffix;
    qint64 sec;
    long nsec;
  } cases[] = {
      {"plain", 0, "", -1, 123456789},                  // 1969-12-31 23:59:59.123456789
      {"gzip", 1, ".gz", Before1970 - Day, 987654321},  // 1960-12-31
      {"zip", 2, ".zip", Before1970, 1},                // 1961-01-01, and a nanosecond
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const TDeviceTask t = FormTask(QStringLiteral("Internal storage\\Old"), c.mode, c.name);
    PutAt(Storage(QStringLiteral("Old/old.txt")), "from long ago", c.sec, c.nsec);
    const QString copy =
        t.Options.DestDir + QStringLiteral("/Internal storage/Old/old.txt") + QString::fromLatin1(c.suffix);
    for (const char *line : {"+ Copied: old.txt", "- Skipped: old.txt"}) {
      SCOPED_TRACE(line);
      const RunResult r = RunTask(t);
      EXPECT_EQ(r.exitCode, 0) << r.err.toStdString() << Log().toStdString();
      EXPECT_TRUE(RunLogLines(QStringLiteral("Phone")).contains(QStringLiteral("    ") + QString::fromLatin1(line)))
          << Log().toStdString();
      const timespec m = MTimeOf(copy);
      EXPECT_EQ(m.tv_sec, c.sec);
      EXPECT_EQ(m.tv_nsec, c.nsec);
    }
    EXPECT_EQ(ContentsBelow(t.Options.DestDir), QSet<QByteArray>{"from long ago"});
  }
}

// A file bound into the device's folder from another file system is a file
// like any other: the device has not gone. Mounting needs root (CI runs as root).
TEST_F(ProgramSafety, AFileBoundIntoTheDeviceFolderIsCopied) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
  const QString other = home + QStringLiteral("/other");
  QDir().mkpath(other);
  if (run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("none"), other})
          .exitCode != 0)
    GTEST_SKIP() << "tmpfs cannot be mounted here";
  const auto unmountOther = qScopeGuard([&] { run(QStringLiteral("umount"), {QStringLiteral("-l"), other}); });
  PutAt(other + QStringLiteral("/bound.txt"), "from elsewhere", Y2024);
  PutAt(Storage(QStringLiteral("Mixed/bound.txt")), "", Y2024);
  PutAt(Storage(QStringLiteral("Mixed/own.txt")), "its own", Y2024);
  ASSERT_EQ(run(QStringLiteral("mount"), {QStringLiteral("--bind"), other + QStringLiteral("/bound.txt"),
                                          Storage(QStringLiteral("Mixed/bound.txt"))})
                .exitCode,
            0);
  const auto unbind = qScopeGuard([&] { run(QStringLiteral("umount"), {Storage(QStringLiteral("Mixed/bound.txt"))}); });
  const RunResult r = RunTask(PlainTask({QStringLiteral("Internal storage\\Mixed")}));
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString() << Log().toStdString();
  EXPECT_EQ(ContentsBelow(dest), (QSet<QByteArray>{"from elsewhere", "its own"}));
}

// What a killed run left in a destination folder (a copy, a record of names
// being rewritten, also in a folder that holds folders only) goes with the
// next run; what a writer that still runs writes stays, and so does a file
// named only like them.
TEST_F(ProgramSafety, TheTemporaryFilesOfAKilledRunGo) {
  const TDeviceTask t = PlainTask({QStringLiteral("Internal storage\\DCIM")});
  ASSERT_EQ(RunTask(t).exitCode, 0) << Log().toStdString();
  const quint64 start = ProcessStartTicks(::getpid());
  ASSERT_NE(start, 0u);
  const QString folder = Out(QStringLiteral("DCIM/Camera/"));
  const QString ended = folder + QStringLiteral(".IMG_0001.JPG.bvtmp-") +
                        QString::fromLatin1(TempWriterTag(::getpid(), start + 1)) + QStringLiteral("-aaaaaa");
  const QString running = folder + QStringLiteral(".IMG_0001.JPG.bvtmp-") +
                          QString::fromLatin1(TempWriterTag(::getpid(), start)) + QStringLiteral("-bbbbbb");
  writeFile(ended, "left by a killed run");
  writeFile(running, "still written");
  // A pid above any the kernel gives has ended; this test's own runs.
  const QString own = QString::number(::getpid());
  const struct {
    QString name;
    bool goes;
  } records[] = {
      {QStringLiteral("..pocketsafe-names.999999999.0badf00d.tmp"), true},
      {QStringLiteral("DCIM/Camera/..pocketsafe-names.999999999.12345678.tmp"), true},
      {QStringLiteral("DCIM/..pocketsafe-names.") + own + QStringLiteral(".0badf00d.tmp"), false},
      {QStringLiteral("DCIM/..pocketsafe-names.999999998.0badf00d.tmp"), false},  // locked below
      {QStringLiteral("DCIM/..pocketsafe-names.999999999.0BADF00D.tmp"), false},
      {QStringLiteral("DCIM/..pocketsafe-names.999999999.tmp"), false},
      {QStringLiteral("DCIM/..pocketsafe-names.999999999.0badf00d.tmp.txt"), false},
      {QStringLiteral("DCIM/.pocketsafe-names.999999999.0badf00d.tmp"), false},
      {QStringLiteral("DCIM/..notes.txt.999999999.0badf00d.tmp"), false},
  };
  for (const auto &f : records) writeFile(Out(f.name), "a record on its way");
  // Held by a writer that the pid does not name (one on another machine).
  const int locked = ::open(QFile::encodeName(Out(records[3].name)).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(locked, 0);
  ASSERT_EQ(::flock(locked, LOCK_EX | LOCK_NB), 0);
  const auto unlock = qScopeGuard([locked] { ::close(locked); });

  const RunResult r = RunTask(t);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString() << Log().toStdString();
  EXPECT_FALSE(QFileInfo::exists(ended));
  EXPECT_EQ(readFile(running), QByteArray("still written"));
  for (const auto &f : records) EXPECT_EQ(QFileInfo::exists(Out(f.name)), !f.goes) << f.name.toStdString();
}

// Two devices whose folders share the names of one destination folder,
// started together, each with a file that wants the same name there
// ("a:b.txt" and "a?b.txt" both become "a_b.txt"). The phone's run is held
// just before it writes the names it gave, the other's run gets as far as it
// can: it waits for the folder, says so, and gives its file a name of its
// own; each copy holds its own file's bytes and the record keeps both names.
TEST_F(ProgramSafety, TwoRunsIntoOneFolderNeverMixTheirCopies) {
#ifndef BV_TEST_SEAMS
  GTEST_SKIP() << "the program of this build has no test seams";
#else
  const QString other = home + QStringLiteral("/other-phone");
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(settings + QStringLiteral("/Pocketsafe.ini"), false);
  ini.WriteString(QStringLiteral("Devices"), QStringLiteral("Other"), other);
  ini.UpdateFile();
  for (const QString &device : {QStringLiteral("Phone"), QStringLiteral("Other")}) {
    TDeviceTask t = PlainTask({QStringLiteral("Internal storage\\DCIM")});
    t.DeviceName = device;
    t.Options.DestDir = dest;
    WriteDeviceTask(tasks + u'/' + device + QStringLiteral(".dbj"), t);
  }
  const QStringList phoneRun{QStringLiteral("Phone"), QStringLiteral("/f"), QStringLiteral("/c")};
  const QStringList otherRun{QStringLiteral("Other"), QStringLiteral("/f"), QStringLiteral("/c")};
  // Both were backed up before; now each has a file for the same name.
  PutAt(other + QStringLiteral("/Internal storage/DCIM/own.txt"), "the other's own", Y2024);
  ASSERT_EQ(Start(phoneRun).exitCode, 0) << RunLog(QStringLiteral("Phone")).toStdString();
  ASSERT_EQ(Start(otherRun).exitCode, 0) << RunLog(QStringLiteral("Other")).toStdString();
  PutAt(Storage(QStringLiteral("DCIM/a:b.txt")), "the phone's a:b", Y2025);
  PutAt(other + QStringLiteral("/Internal storage/DCIM/a?b.txt"), "the other's a?b", Y2025);

  Environment.insert(QStringLiteral("BV_TEST_POCKETSAFE_STOP_AT"), QStringLiteral("names wait"));
  bool phoneHeld = false, otherHeld = false;
  RunResult second;
  const RunResult first = Start(phoneRun, [&](QProcess &phoneProcess) {
    phoneHeld = AwaitStopped(phoneProcess);
    if (!phoneHeld) return;
    second = Start(otherRun, [&](QProcess &otherProcess) {
      otherHeld = AwaitStopped(otherProcess);
      ContinueToEnd(phoneProcess);
      ContinueToEnd(otherProcess);
    });
  });
  ASSERT_TRUE(phoneHeld) << RunLog(QStringLiteral("Phone")).toStdString();
  ASSERT_TRUE(otherHeld) << RunLog(QStringLiteral("Other")).toStdString();
  const QString phoneLog = RunLog(QStringLiteral("Phone"));
  const QString otherLog = RunLog(QStringLiteral("Other"));
  EXPECT_EQ(first.exitCode, 0) << first.err.toStdString() << phoneLog.toStdString();
  EXPECT_EQ(second.exitCode, 0) << second.err.toStdString() << otherLog.toStdString();
  const QString dcim = dest + QStringLiteral("/Internal storage/DCIM/");
  EXPECT_EQ(readFile(dcim + QStringLiteral("a_b.txt")), QByteArray("the phone's a:b"));
  EXPECT_EQ(readFile(dcim + QStringLiteral("a_b (2).txt")), QByteArray("the other's a?b"));
  EXPECT_EQ(readFile(dcim + QStringLiteral("own.txt")), QByteArray("the other's own"));
  QVector<TStoredName> names;
  int bad = 0;
  EXPECT_TRUE(ParseStoredNames(readFile(dcim + QLatin1String(StoredNamesFileName)), names, bad)) << bad;
  EXPECT_TRUE(names.contains({false, QString(), QStringLiteral("a:b.txt"), QStringLiteral("a_b.txt")}));
  EXPECT_TRUE(names.contains({false, QString(), QStringLiteral("a?b.txt"), QStringLiteral("a_b (2).txt")}));
  EXPECT_TRUE(names.contains({true, QString(), QStringLiteral("Camera"), QStringLiteral("Camera")}));
  EXPECT_TRUE(otherLog.contains(QStringLiteral("Waiting for another backup that writes to \"") + dest + u'"'))
      << otherLog.toStdString();
  EXPECT_FALSE(phoneLog.contains(QStringLiteral("Waiting"))) << phoneLog.toStdString();
#endif
}

// A destination folder that another backup holds is waited for: up to the
// wait's limit, after which it and its sub-folders are not backed up this
// time (exit code 2) and the next run backs them up; or until a stop, which
// ends the run as a cancel does (exit code 3).
TEST_F(ProgramSafety, AFolderAnotherBackupHoldsIsWaitedForUpToALimit) {
#ifndef BV_TEST_SEAMS
  GTEST_SKIP() << "the program of this build has no test seams";
#else
  const TDeviceTask t = PlainTask({QStringLiteral("Internal storage\\DCIM")});
  WriteDeviceTask(tasks + QStringLiteral("/Phone.dbj"), t);
  const QString dcim = Out(QStringLiteral("DCIM"));
  QDir().mkpath(dcim);
  // Another backup's hold, as every run of the suite takes it.
  const int held = ::open(QFile::encodeName(dcim).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  auto letGo = qScopeGuard([held] { ::close(held); });
  const QString waiting = QStringLiteral("  Waiting for another backup that writes to \"") + dcim + u'"';
  const struct {
    const char *name;
    const char *waitMs;  // empty: the program's own limit
    bool stop;
    int exitCode;
    const char *error;
  } cases[] = {
      {"the limit passes", "1000", false, 2, "is not backed up: another backup still writes to it"},
      {"a stop", "", true, 3, "Stopped by"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Environment.clear();
    if (*c.waitMs) Environment.insert(QStringLiteral("BV_TEST_POCKETSAFE_FOLDER_WAIT_MS"), QString::fromLatin1(c.waitMs));
    if (c.stop) Environment.insert(QStringLiteral("BV_TEST_POCKETSAFE_STOP_AT"), QStringLiteral("wait"));
    bool stopped = false;
    const RunResult r = Start({QStringLiteral("Phone"), QStringLiteral("/f"), QStringLiteral("/c")}, [&](QProcess &p) {
      if (!c.stop || !(stopped = AwaitStopped(p))) return;
      ::kill(pid_t(p.processId()), SIGTERM);
      ::kill(pid_t(p.processId()), SIGCONT);
    });
    EXPECT_EQ(stopped, c.stop);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString() << Log().toStdString();
    EXPECT_TRUE(RunLogLines(QStringLiteral("Phone")).contains(waiting)) << Log().toStdString();
    const QStringList errors = Errors();
    ASSERT_EQ(errors.size(), 1) << Log().toStdString();
    EXPECT_TRUE(errors[0].contains(QString::fromLatin1(c.error))) << errors[0].toStdString();
    EXPECT_TRUE(FilesBelow(dcim).isEmpty()) << FilesBelow(dcim).join(u' ').toStdString();
  }
  letGo.dismiss();
  ::close(held);
  Environment.clear();
  const RunResult r = RunTask(t);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString() << Log().toStdString();
  EXPECT_FALSE(Log().contains(QStringLiteral("Waiting"))) << Log().toStdString();
  EXPECT_EQ(FilesBelow(dcim), (QStringList{"Camera/IMG_0001.JPG", "Camera/thumbs.tmp", "notes.txt"}));
#endif
}

}  // namespace
