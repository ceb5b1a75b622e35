// The built Pocketsafe over several runs and against what can happen to a
// run: each file's copy stays its own while files are added, removed and
// re-dated (plain, gzip and zip, read back by gzip and unzip), a destination
// written before names were recorded loses nothing, folders nest deeper than
// any fixed limit, a file system goes away under its mount point, a stop
// signal arrives, a task file is junk.
#include "ProgramRunFixture.h"

#include <QHash>
#include <QScopeGuard>

#include <csignal>

using namespace bvtest;

namespace {

// 2023-01-01, 2024-01-01, 2024-02-01 and 2025-01-01, 12:00 UTC.
constexpr qint64 Y2023 = 1672574400;
constexpr qint64 Y2024 = 1704110400;
constexpr qint64 Feb2024 = 1706788800;
constexpr qint64 Y2025 = 1735732800;

// A tree of Depth folders named Name below Dir, made a step at a time (the
// whole path may be longer than the system takes at once), with Leaf at its
// bottom.
void MakeDeep(const QString &Dir, int Depth, const QByteArray &Name, const QByteArray &Leaf) {
  QDir().mkpath(Dir);
  int fd = ::open(QFile::encodeName(Dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < Depth; ++i) {
    ASSERT_EQ(::mkdirat(fd, Name.constData(), 0755), 0);
    const int next = ::openat(fd, Name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  const int file = ::openat(fd, "deep.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, Leaf.constData(), size_t(Leaf.size())), Leaf.size());
  ::close(file);
  ::close(fd);
}

class ProgramRuns : public ProgramRun {
 protected:
  RunResult RunTask(const TDeviceTask &T, const QString &Name = QStringLiteral("Phone")) {
    WriteDeviceTask(tasks + u'/' + Name + QStringLiteral(".dbj"), T);
    return Start({Name, QStringLiteral("/f"), QStringLiteral("/c")});
  }
  QStringList Errors(const QString &Name = QStringLiteral("Phone")) const {
    return RunLogLines(Name).filter(QStringLiteral("***"));
  }
  // The task of the folder "Internal storage\Names", plain, as gzip or as zip.
  TDeviceTask NamesTask(int Mode) const {
    TDeviceTask t = Task(QStringLiteral("Phone"));
    t.Options.DestDir = dest + QStringLiteral("/mode%1").arg(Mode);
    t.Options.Compress = Mode > 0;
    t.Options.ZipCompress = Mode == 2;
    t.Options.Filter = DeviceNameFilter();
    t.Dirs = {QStringLiteral("Internal storage\\Names")};
    return t;
  }
};

// The faults of naming by the folder's names of the moment: a file added
// that sorts first and is older must not be skipped against another's copy,
// one that is newer must not take another's name, and a file deleted on the
// device must not lose its only copy to a neighbour.
TEST_F(ProgramRuns, EachFilesCopyStaysItsOwnFromRunToRun) {
  const QString names = phone + QStringLiteral("/Internal storage/Names/");
  // Device path -> the bytes its copy must hold; files deleted keep theirs.
  QHash<QString, QByteArray> expected;
  const auto put = [&](const QString &Name, const QByteArray &Data, qint64 Time) {
    PutAt(names + Name, Data, Time);
    expected.insert(Name, Data);
  };
  put(QStringLiteral("b:.txt"), "b colon", Y2024);
  put(QStringLiteral("b?.txt"), "b question", Y2024);
  put(QStringLiteral("p?.jpg"), "p question", Y2024);
  put(QStringLiteral("c:.txt"), "c colon", Y2024);
  put(QStringLiteral("c?.txt"), "c question", Feb2024);
  put(QStringLiteral("d:/in.txt"), "in d colon", Y2024);
  put(QStringLiteral("d?/in.txt"), "in d question", Y2024);
  // 253 bytes: cut to fit with room for ".gz", so two of them differ in their number only.
  const QString longName = QString(248, u'x');
  put(longName + QStringLiteral("1.txt"), "long one", Y2024);
  const auto runAll = [&](const char *Step) {
    for (int mode = 0; mode < 3; ++mode) {
      SCOPED_TRACE(std::string(Step) + " mode " + std::to_string(mode));
      const RunResult r = RunTask(NamesTask(mode));
      EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
      EXPECT_TRUE(Errors().isEmpty()) << RunLog(QStringLiteral("Phone")).toStdString();
      const QString out = dest + QStringLiteral("/mode%1").arg(mode);
      // Every file's bytes, no more: one copy per file, none overwritten by another's.
      QSet<QByteArray> want;
      for (const QByteArray &d : expected) want.insert(d);
      EXPECT_EQ(ContentsBelow(out), want);
      EXPECT_EQ(FilesBelow(out).size(), expected.size()) << FilesBelow(out).join(u' ').toStdString();
    }
  };
  runAll("first");
  put(QStringLiteral("b*.txt"), "b star", Y2023);
  put(QStringLiteral("p<.jpg"), "p less", Y2025);
  put(QStringLiteral("d*/in.txt"), "in d star", Y2024);
  put(longName + QStringLiteral("0.txt"), "long zero", Y2023);
  runAll("added");
  EXPECT_TRUE(RunLogLines(QStringLiteral("Phone")).contains(QStringLiteral("    + Copied: ") + longName +
                                                               QStringLiteral("0.txt")));
  ASSERT_TRUE(QFile::remove(names + QStringLiteral("c:.txt")));
  ASSERT_TRUE(QDir(names + QStringLiteral("d:")).removeRecursively());
  runAll("removed");
  // Re-dated with new bytes: its own copy takes them.
  put(QStringLiteral("c?.txt"), "c question, later", Y2025);
  put(QStringLiteral("c_.txt"), "c underscore", Y2025);
  runAll("re-dated");
  EXPECT_TRUE(RunLogLines(QStringLiteral("Phone")).contains(QStringLiteral("    + Updated: c?.txt")));
}

// A destination on FAT, which ignores case: a file whose name differs from
// another's in case only never takes that one's copy, whichever comes first
// or goes. The FAT image is mounted through FUSE, as root (CI runs as root).
TEST_F(ProgramRuns, OnADestinationThatIgnoresCaseEachCopyStaysItsOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
  const QString image = home + QStringLiteral("/fat.img");
  const QString fat = home + QStringLiteral("/fat");
  QDir().mkpath(fat);
  ASSERT_EQ(run(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("32M"), image}).exitCode, 0);
  if (run(QStringLiteral("mkfs.vfat"), {image}).exitCode != 0 ||
      run(QStringLiteral("fusefat"), {QStringLiteral("-o"), QStringLiteral("rw+"), image, fat}).exitCode != 0)
    GTEST_SKIP() << "no FAT file system through FUSE here (dosfstools, fusefat, /dev/fuse)";
  const auto unmount = qScopeGuard([&] { run(QStringLiteral("umount"), {fat}); });
  const QString names = phone + QStringLiteral("/Internal storage/Names/");
  QHash<QString, QByteArray> expected;
  const auto put = [&](const QString &Name, const QByteArray &Data, qint64 Time) {
    PutAt(names + Name, Data, Time);
    expected.insert(Name, Data);
  };
  TDeviceTask t = NamesTask(0);
  t.Options.DestDir = fat;
  const auto runOnce = [&](const char *Step) {
    SCOPED_TRACE(Step);
    const RunResult r = RunTask(t);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(Errors().isEmpty()) << RunLog(QStringLiteral("Phone")).toStdString();
    QSet<QByteArray> want;
    for (const QByteArray &d : expected) want.insert(d);
    EXPECT_EQ(ContentsBelow(fat), want);
    EXPECT_EQ(FilesBelow(fat).size(), expected.size()) << FilesBelow(fat).join(u' ').toStdString();
  };
  put(QStringLiteral("photo.jpg"), "photo lower", Y2024);
  put(QStringLiteral("a:b.txt"), "a colon b", Y2024);
  runOnce("first");
  // Sorting first and newer: the old rule gave them the others' names.
  put(QStringLiteral("Photo.JPG"), "photo upper", Y2025);
  put(QStringLiteral("A?B.TXT"), "a question b", Y2025);
  runOnce("added");
  ASSERT_TRUE(QFile::remove(names + QStringLiteral("photo.jpg")));
  put(QStringLiteral("PHOTO.jpg"), "photo capitals", Y2025);
  runOnce("removed and added");
}

// A destination of the version that kept no record of names: copies there
// are never overwritten with another file's bytes; those the run cannot
// tell for a file's own stay as they are, and the files get names of their
// own beside them. A file that is plainly its own copy is taken over.
TEST_F(ProgramRuns, ADestinationWrittenWithoutRecordLosesNothingOnItsFirstRun) {
  const QString names = phone + QStringLiteral("/Internal storage/Names/");
  const QString out = dest + QStringLiteral("/mode0/Internal storage/Names/");
  // Before: c:.txt (as c_.txt) and c?.txt (as c_ (2).txt), and a photo.
  PutAt(out + QStringLiteral("c_.txt"), "c colon", Y2024);
  PutAt(out + QStringLiteral("c_ (2).txt"), "c question", Feb2024);
  PutAt(out + QStringLiteral("IMG_0001.jpg"), "photo", Y2024);
  // Now: c:.txt deleted, c?.txt re-dated, c_.txt new, the photo as it was.
  PutAt(names + QStringLiteral("c?.txt"), "c question, later", Y2025);
  PutAt(names + QStringLiteral("c_.txt"), "c underscore", Y2025);
  PutAt(names + QStringLiteral("IMG_0001.jpg"), "photo", Y2024);
  const RunResult r = RunTask(NamesTask(0));
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(readFile(out + QStringLiteral("c_.txt")), QByteArray("c colon"));
  EXPECT_EQ(readFile(out + QStringLiteral("c_ (2).txt")), QByteArray("c question"));
  EXPECT_EQ(ContentsBelow(out),
            (QSet<QByteArray>{"c colon", "c question", "c question, later", "c underscore", "photo"}));
  EXPECT_EQ(FilesBelow(out).size(), 5) << FilesBelow(out).join(u' ').toStdString();
  EXPECT_TRUE(RunLogLines(QStringLiteral("Phone")).contains(QStringLiteral("    - Skipped: IMG_0001.jpg")));
  // The names are kept from now on: a second run changes nothing.
  const QStringList before = FilesBelow(out);
  EXPECT_EQ(RunTask(NamesTask(0)).exitCode, 0);
  EXPECT_EQ(FilesBelow(out), before);
  EXPECT_EQ(RunLogLines(QStringLiteral("Phone")).filter(QStringLiteral("- Skipped: ")).size(), 3);
}

// Folders below folders, 600 deep, are copied; one deeper than the system
// can name in one path is an error that names it, not a silent gap.
TEST_F(ProgramRuns, DeepFoldersAreCopiedAndOnesBeyondThePathLimitAreAnError) {
  MakeDeep(phone + QStringLiteral("/Internal storage/Deep"), 600, "d", "600 folders down");
  // 30 folders of 200 bytes: 6000 bytes below the storage.
  const QByteArray longName(200, 'x');
  MakeDeep(phone + QStringLiteral("/Internal storage/Deeper"), 30, longName, "beyond the limit");
  TDeviceTask t = Task(QStringLiteral("Phone"));
  t.Options.Compress = false;
  t.Dirs = {QStringLiteral("Internal storage\\Deep"), QStringLiteral("Internal storage\\Deeper")};
  const RunResult r = RunTask(t);
  EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
  const QString bottom = dest + QStringLiteral("/Phone/Internal storage/Deep") + QStringLiteral("/d").repeated(600) +
                         QStringLiteral("/deep.txt");
  EXPECT_EQ(readFile(bottom), QByteArray("600 folders down"));
  const QStringList errors = Errors();
  ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').left(2000).toStdString();
  const QString x = QString::fromLatin1(longName);
  EXPECT_TRUE(errors[0].contains(u'\\' + x + u'\\' + x) || errors[0].contains(u'/' + x + u'/' + x))
      << errors[0].left(300).toStdString();
  EXPECT_TRUE(errors[0].endsWith(QStringLiteral("The filename or extension is too long")))
      << errors[0].right(200).toStdString();
  // A tree deeper than one path: removed by a tool that walks it.
  run(QStringLiteral("rm"), {QStringLiteral("-rf"), phone + QStringLiteral("/Internal storage/Deeper"),
                             dest + QStringLiteral("/Phone/Internal storage/Deeper")});
}

// A file system unmounted lazily under the device's folder: the folder is
// still there, but no longer the device's. The run ends as for an unplug,
// at once, with one line that counts. Mounting needs root (CI runs as root).
TEST_F(ProgramRuns, AFileSystemGoneFromUnderTheDeviceEndsTheRunAsAnUnplug) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
  const QString card = home + QStringLiteral("/card");
  QDir().mkpath(card);
  if (run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("none"), card})
          .exitCode != 0)
    GTEST_SKIP() << "tmpfs cannot be mounted here";
  Put(card + QStringLiteral("/Card/A/Deep/big.bin"), randomBytes(24 * 1024 * 1024, 7));
  for (int i = 0; i < 200; ++i) Put(card + QStringLiteral("/Card/A/f%1.txt").arg(i), QByteArray::number(i));
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(settings + QStringLiteral("/Pocketsafe.ini"), true);
  ini.WriteString(QStringLiteral("Devices"), QStringLiteral("Card"), card);
  ini.UpdateFile();
  TDeviceTask t = Task(QStringLiteral("Card"));
  t.Options.NoCompTypes.clear();  // big.bin is packed: it takes a while
  t.Dirs = {QStringLiteral("Card\\A")};
  WriteDeviceTask(tasks + QStringLiteral("/Card.dbj"), t);
  const QString deep = dest + QStringLiteral("/Card/Card/A/Deep");
  bool unmounted = false;
  const RunResult r = Start({QStringLiteral("Card"), QStringLiteral("/f"), QStringLiteral("/c")}, [&](QProcess &) {
    unmounted = AwaitCopy(deep) && run(QStringLiteral("umount"), {QStringLiteral("-l"), card}).exitCode == 0;
  });
  if (!unmounted) run(QStringLiteral("umount"), {QStringLiteral("-l"), card});
  ASSERT_TRUE(unmounted);
  EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
  const QStringList lines = RunLogLines(QStringLiteral("Card"));
  EXPECT_EQ(lines.filter(QStringLiteral("***")),
            QStringList{QStringLiteral("  *** The device is no longer connected: the backup ends with 1 file copied "
                                       "and 200 files not copied")})
      << lines.join(u'\n').toStdString();
  EXPECT_EQ(FilesBelow(dest), QStringList{"Card/Card/A/Deep/big.bin.gz"});
  EXPECT_EQ(run(QStringLiteral("gzip"), {QStringLiteral("-dc"), deep + QStringLiteral("/big.bin.gz")}).out,
            randomBytes(24 * 1024 * 1024, 7));
}

// SIGTERM (the task runner's time limit and its --stop), SIGINT and SIGHUP
// stop the run as a cancel does: the copy under way leaves nothing behind,
// the log is written with a line that says so and counts, the exit code is 3.
TEST_F(ProgramRuns, AStopSignalEndsTheRunAsACancelWithItsLog) {
  const QString storage = phone + QStringLiteral("/Internal storage");
  Put(storage + QStringLiteral("/A/Deep/big.bin"), randomBytes(24 * 1024 * 1024, 7));
  for (int i = 0; i < 20; ++i) Put(storage + QStringLiteral("/A/f%1.txt").arg(i), QByteArray::number(i));
  TDeviceTask t = Task(QStringLiteral("Phone"));
  t.Options.NoCompTypes.clear();
  t.Dirs = {QStringLiteral("Internal storage\\A")};
  WriteDeviceTask(tasks + QStringLiteral("/Phone.dbj"), t);
  const QString deep = dest + QStringLiteral("/Phone/Internal storage/A/Deep");
  const struct {
    int number;
    const char *name;
  } signals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const auto &s : signals) {
    SCOPED_TRACE(s.name);
    writeFile(settings + QStringLiteral("/db-Phone.log"), "\xEF\xBB\xBF==> Backup finished: the run before\r\n");
    bool sent = false;
    const RunResult r = Start({QStringLiteral("Phone"), QStringLiteral("/f"), QStringLiteral("/c")}, [&](QProcess &p) {
      sent = AwaitCopy(deep) && ::kill(pid_t(p.processId()), s.number) == 0;
    });
    ASSERT_TRUE(sent);
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    const QString stopped = QStringLiteral("  *** Stopped by %1: the backup ends with no file copied and 21 files not "
                                           "copied")
                                .arg(QString::fromLatin1(s.name));
    const QStringList lines = RunLogLines(QStringLiteral("Phone"));
    EXPECT_EQ(lines.filter(QStringLiteral("***")), QStringList{stopped}) << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("==> Backup finished: the run before")));
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(stopped.trimmed())) << r.err.toStdString();
    // Nothing half written stays: no temporary file, no copy.
    EXPECT_TRUE(FilesBelow(dest).isEmpty()) << FilesBelow(dest).join(u' ').toStdString();
  }
}

// With a display and "force" alone the window shows the run; a stop ends
// the run as a cancel and closes the window.
TEST_F(ProgramRuns, AStopInViewOfTheWindowEndsTheRunAndClosesIt) {
  Put(phone + QStringLiteral("/Internal storage/A/Deep/big.bin"), randomBytes(24 * 1024 * 1024, 7));
  TDeviceTask t = Task(QStringLiteral("Phone"));
  t.Options.NoCompTypes.clear();
  t.Dirs = {QStringLiteral("Internal storage\\A")};
  WriteDeviceTask(tasks + QStringLiteral("/Phone.dbj"), t);
  const QString deep = dest + QStringLiteral("/Phone/Internal storage/A/Deep");
  WithDisplay = true;
  bool sent = false;
  const RunResult r = Start({QStringLiteral("Phone"), QStringLiteral("/f")}, [&](QProcess &p) {
    sent = AwaitCopy(deep) && ::kill(pid_t(p.processId()), SIGTERM) == 0;
  });
  ASSERT_TRUE(sent);
  EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
  EXPECT_TRUE(FilesBelow(dest).isEmpty()) << FilesBelow(dest).join(u' ').toStdString();
}

// Binary junk in place of a task file is a damaged task, not a device that
// is missing.
TEST_F(ProgramRuns, ATaskFileOfJunkIsSaidToBeDamaged) {
  writeFile(tasks + QStringLiteral("/Junk.dbj"), randomBytes(4000, 3));
  const RunResult r = Start({QStringLiteral("Junk"), QStringLiteral("/f"), QStringLiteral("/c")});
  EXPECT_EQ(r.exitCode, 1);
  const QString err = QString::fromUtf8(r.err);
  EXPECT_TRUE(err.contains(QStringLiteral("Junk.dbj\" is damaged: it names no portable device"))) << r.err.toStdString();
  EXPECT_FALSE(err.contains(QStringLiteral("is not connected"))) << r.err.toStdString();
  EXPECT_TRUE(RunLog(QStringLiteral("Junk")).contains(QStringLiteral("is damaged")));
}

}  // namespace
