// The device backup run over a device in memory: what it copies and how,
// the overwrite rules, what a fault leaves behind, and its refusals while it
// runs. Archives are checked with gzip, unzip and 7z.
#include "Clock.h"
#include "pocketsafe/DeviceNames.h"
#include "PocketsafeFixture.h"
#include "pocketsafe/devices/DeviceTimes.h"
#include "files/FileTimes.h"

#include <QDir>
#include <QFileInfo>

using namespace bvtest;

namespace {

TDateTime at(int y, int m, int d, int h = 12, int mi = 0, int s = 0) {
  return DateTimeOfDate(QDate(y, m, d)) + (h * 3600 + mi * 60 + s) / 86400.0;
}

QDateTime mtimeOf(const QString &path) { return QFileInfo(path).lastModified(); }

class DeviceRun : public DeviceRunFixture {
 protected:
  // Internal storage/DCIM with three files and a sub-folder.
  void fillCamera() {
    state->Add("s1", DeviceObjectId, "Internal storage", ctFunctionalObject);
    state->Add("f1", "s1", "DCIM", ctFolder);
    state->Add("p1", "f1", "photo.jpg", ctImage, randomBytes(70000, 1), at(2026, 1, 10));
    state->Add("p2", "f1", "notes.txt", ctDocument, QByteArray(50000, 'n'), at(2026, 2, 10));
    state->Add("p3", "f1", "README", ctGenericFile, "readme", at(2026, 3, 10));
    state->Add("f2", "f1", "Sub", ctFolder);
    state->Add("p4", "f2", "deep.txt", ctDocument, "deep", at(2026, 3, 10));
    state->Add("f3", "s1", "Empty", ctFolder);
  }
  QString camera() const { return dest + QStringLiteral("/Internal storage/DCIM"); }
};

TEST_F(DeviceRun, PlainCopiesKeepTheDeviceTimesAndMirrorTheDevicePath) {
  ScopedZone zone("Europe/Berlin");
  fillCamera();
  open();
  runFolders({"s1"});
  EXPECT_EQ(destFiles(), (QStringList{"Internal storage/DCIM/README", "Internal storage/DCIM/Sub/deep.txt",
                                     "Internal storage/DCIM/notes.txt", "Internal storage/DCIM/photo.jpg"}));
  EXPECT_TRUE(QFileInfo(dest + QStringLiteral("/Internal storage/Empty")).isDir());  // visited, nothing in it
  EXPECT_EQ(readFile(camera() + QStringLiteral("/photo.jpg")), randomBytes(70000, 1));
  // The device's local 12:00 is 11:00 UTC in winter.
  EXPECT_EQ(mtimeOf(camera() + QStringLiteral("/photo.jpg")).toUTC(),
            QDateTime(QDate(2026, 1, 10), QTime(11, 0), Qt::UTC));
  const QString l = log();
  // The deepest folders come first.
  EXPECT_LT(l.indexOf(QStringLiteral("Subdirectory: Internal storage\\DCIM\\Sub")),
            l.indexOf(QStringLiteral("Subdirectory: Internal storage\\DCIM\n")));
  EXPECT_TRUE(l.contains(QStringLiteral("    + Copied: photo.jpg")));
  EXPECT_TRUE(l.endsWith(QStringLiteral("  4 files copied"))) << l.toStdString();
}

TEST_F(DeviceRun, EachFileIsCompressedByItselfAsGzipOrZipAsRealToolsRead) {
  fillCamera();
  open();
  options.Compress = true;
  runFolders({"f1"});
  EXPECT_EQ(destFiles(), (QStringList{"Internal storage/DCIM/README.gz", "Internal storage/DCIM/Sub/deep.txt.gz",
                                     "Internal storage/DCIM/notes.txt.gz", "Internal storage/DCIM/photo.jpg"}));
  const QString gz = camera() + QStringLiteral("/notes.txt.gz");
  EXPECT_EQ(run(QStringLiteral("gzip"), {QStringLiteral("-t"), gz}).exitCode, 0);
  EXPECT_EQ(run(QStringLiteral("gzip"), {QStringLiteral("-dc"), gz}).out, QByteArray(50000, 'n'));
  // The member is named after the object, not after a path.
  const RunResult name = runPython(QStringLiteral(
      "import sys,struct\nd=open(sys.argv[1],'rb').read();f=d[3];p=10\n"
      "if f&4: p+=2+struct.unpack('<H',d[p:p+2])[0]\nif f&8: print(d[p:d.index(b'\\0',p)].decode('latin1'))\n"),
      {gz});
  EXPECT_EQ(name.out.trimmed(), QByteArray("notes.txt"));

  options.ZipCompress = true;
  QDir(dest).removeRecursively();
  QDir().mkpath(dest);
  runFolders({"f1"});
  EXPECT_EQ(destFiles(), (QStringList{"Internal storage/DCIM/README.zip", "Internal storage/DCIM/Sub/deep.txt.zip",
                                     "Internal storage/DCIM/notes.txt.zip", "Internal storage/DCIM/photo.jpg.zip"}));
  for (const char *f : {"/photo.jpg.zip", "/notes.txt.zip"}) {
    const QString zip = camera() + QString::fromUtf8(f);
    EXPECT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}).exitCode, 0) << f;
    EXPECT_EQ(run(QStringLiteral("7z"), {QStringLiteral("t"), zip}).exitCode, 0) << f;
  }
  EXPECT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-p"), camera() + QStringLiteral("/photo.jpg.zip")}).out,
            randomBytes(70000, 1));
  // jpg is on the no-compression list: stored; text is deflated.
  EXPECT_TRUE(run(QStringLiteral("unzip"), {QStringLiteral("-v"), camera() + QStringLiteral("/photo.jpg.zip")})
                  .out.contains("Stored"));
  EXPECT_TRUE(run(QStringLiteral("unzip"), {QStringLiteral("-v"), camera() + QStringLiteral("/notes.txt.zip")})
                  .out.contains("Defl"));
}

TEST_F(DeviceRun, FilterAndTimeSlotChooseTheFilesAndSkippedOnesLeaveNoLine) {
  fillCamera();
  open();
  options.Filter.SetMode(fmInclude);
  options.Filter.SetFilter(QStringLiteral("*.txt"));
  options.TimePeriod.Mode = tmNewer;
  options.TimePeriod.Dat1 = at(2026, 3, 1, 0);
  runFolders({"f1"});
  EXPECT_EQ(destFiles(), QStringList{"Internal storage/DCIM/Sub/deep.txt"});
  EXPECT_FALSE(log().contains(QStringLiteral("notes.txt")));
}

TEST_F(DeviceRun, SelectionsAreCopiedOncePerSelectionAndTheDeviceNodeCopiesNothing) {
  fillCamera();
  open();
  runFolders({"DEVICE"});
  EXPECT_TRUE(destFiles().isEmpty());
  EXPECT_TRUE(log().contains(QStringLiteral("No files copied")));
  options.Overwrite = owAll;
  runFolders({"f1", "f2"});
  EXPECT_EQ(log().count(QStringLiteral("+ Copied: deep.txt")), 1);
  EXPECT_EQ(log().count(QStringLiteral("+ Updated: deep.txt")), 1);
  EXPECT_TRUE(log().contains(QStringLiteral("  4 files copied\n")));
  EXPECT_TRUE(log().endsWith(QStringLiteral("  1 file copied")));
}

struct OverwriteCase {
  int rule;
  int targetAgeDays;  // the existing target is this much older than the device file (negative: newer; 0: same)
  bool copied;
};

class DeviceRunOverwrite : public DeviceRun, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(DeviceRunOverwrite, TheRuleDecides) {
  const OverwriteCase c = GetParam();
  state->Add("s1", DeviceObjectId, "S", ctFunctionalObject);
  state->Add("p1", "s1", "a.txt", ctDocument, "new", at(2026, 2, 10));
  open();
  writeFile(dest + QStringLiteral("/S/a.txt"), "old");
  TFileTime t;
  ASSERT_TRUE(DeviceTimeToUtc(at(2026, 2, 10 - c.targetAgeDays), t));
  ASSERT_EQ(SetFileLastWriteTime(dest + QStringLiteral("/S/a.txt"), t, false), 0u);
  options.Overwrite = c.rule;
  runFolders({"s1"});
  EXPECT_EQ(readFile(dest + QStringLiteral("/S/a.txt")), c.copied ? QByteArray("new") : QByteArray("old"));
  EXPECT_TRUE(log().contains(c.copied ? QStringLiteral("+ Updated: a.txt") : QStringLiteral("- Skipped: a.txt")));
}

INSTANTIATE_TEST_SUITE_P(Rules, DeviceRunOverwrite,
                         ::testing::Values(OverwriteCase{owOlder, 1, true}, OverwriteCase{owOlder, 0, false},
                                           OverwriteCase{owOlder, -1, false}, OverwriteCase{owAll, -1, true},
                                           OverwriteCase{owNone, 1, false}));

TEST_F(DeviceRun, AFailedUpdateLeavesTheOldCopyAndItsTimeAlone) {
  state->Add("s1", DeviceObjectId, "S", ctFunctionalObject);
  state->Add("p1", "s1", "a.txt", ctDocument, QByteArray(10000, 'n'), at(2026, 2, 10)).FailAfter = 5000;
  open();
  const QString target = dest + QStringLiteral("/S/a.txt");
  writeFile(target, "old");
  ASSERT_EQ(SetFileLastWriteTime(target, UnixTimeToFileTime(1000000000), false), 0u);
  for (int rule : {owOlder, owAll}) {
    options.Overwrite = rule;
    runFolders({"s1"});
    EXPECT_EQ(readFile(target), QByteArray("old"));
    EXPECT_EQ(mtimeOf(target).toSecsSinceEpoch(), 1000000000);  // never stamped as if copied
    EXPECT_EQ(destFiles(), QStringList{"S/a.txt"});              // no temporary file left
    EXPECT_TRUE(log().contains(QStringLiteral("  *** "))) << log().toStdString();
  }
}

struct StreamCase {
  const char *name;
  qint64 announced;
  int actual;
  bool ok;
};

class DeviceRunStreams : public DeviceRun, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(DeviceRunStreams, TheStreamIsReadToItsEndAndMustMatchTheAnnouncedSize) {
  const StreamCase c = GetParam();
  state->Add("s1", DeviceObjectId, "S", ctFunctionalObject);
  state->Add("p1", "s1", "a.txt", ctDocument, QByteArray(c.actual, 'x')).Info.Size = c.announced;
  open();
  for (int mode = 0; mode < 3; ++mode) {  // plain, gzip, zip
    options.Compress = mode > 0;
    options.ZipCompress = mode == 2;
    QDir(dest).removeRecursively();
    runFolders({"s1"});
    const QString suffix = mode == 0 ? QString() : mode == 1 ? QStringLiteral(".gz") : QStringLiteral(".zip");
    EXPECT_EQ(QFileInfo::exists(dest + QStringLiteral("/S/a.txt") + suffix), c.ok) << c.name << mode;
    EXPECT_EQ(log().contains(QStringLiteral("Size mismatch")), !c.ok) << c.name << mode << log().toStdString();
    if (c.ok && mode == 0) EXPECT_EQ(readFile(dest + QStringLiteral("/S/a.txt")), QByteArray(c.actual, 'x'));
    if (c.ok && mode == 1)
      EXPECT_EQ(run(QStringLiteral("gzip"), {QStringLiteral("-dc"), dest + QStringLiteral("/S/a.txt.gz")}).out,
                QByteArray(c.actual, 'x'));
    if (c.ok && mode == 2)
      EXPECT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-p"), dest + QStringLiteral("/S/a.txt.zip")}).out,
                QByteArray(c.actual, 'x'));
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DeviceRunStreams,
                         ::testing::Values(StreamCase{"short", 70000, 50000, false},
                                           StreamCase{"long", 50000, 70000, false},
                                           StreamCase{"unknown", -1, 70000, true},
                                           StreamCase{"empty", 0, 0, true}, StreamCase{"exact", 70000, 70000, true}),
                         [](const auto &i) { return std::string(i.param.name); });

TEST_F(DeviceRun, AnObjectThatCannotBeOpenedIsLogged) {
  state->Add("s1", DeviceObjectId, "S", ctFunctionalObject);
  state->Add("p1", "s1", "locked.txt", ctDocument, "x").OpenFails = true;
  state->Add("p2", "s1", "fine.txt", ctDocument, "y");
  open();
  runFolders({"s1"});
  EXPECT_TRUE(log().contains(QStringLiteral("  *** Could not open \"locked.txt\" on the device: Access is denied")))
      << log().toStdString();
  EXPECT_EQ(destFiles(), QStringList{"S/fine.txt"});
}

TEST_F(DeviceRun, ADeviceThatVanishesMidRunEndsWithAClearErrorAndNoPartialFile) {
  state->Add("s1", DeviceObjectId, "S", ctFunctionalObject);
  state->Add("p1", "s1", "first.bin", ctGenericFile, randomBytes(20000, 2));
  state->Add("p2", "s1", "second.bin", ctGenericFile, randomBytes(200000, 3));
  state->Add("p3", "s1", "third.bin", ctGenericFile, randomBytes(20000, 4));
  open();
  state->OnRead = [this](qint64 done) {
    if (done > 100000) state->Gone = true;  // unplugged half way through the second file
  };
  runFolders({"s1"});
  EXPECT_EQ(destFiles(), QStringList{"S/first.bin"});
  EXPECT_EQ(readFile(dest + QStringLiteral("/S/first.bin")), randomBytes(20000, 2));
  EXPECT_TRUE(log().contains(QStringLiteral("The device is not connected"))) << log().toStdString();
}

TEST_F(DeviceRun, NamesFromTheDeviceNeverPlaceAFileOutsideTheDestination) {
  state->Name = QStringLiteral("../../evil-device");
  state->Add("s1", DeviceObjectId, "../../storage", ctFunctionalObject);
  state->Add("f1", "s1", "..", ctFolder);
  state->Add("f2", "f1", "../up/..", ctFolder);
  const QStringList names = {QStringLiteral(".."), QStringLiteral("../../evil.txt"), QStringLiteral("/etc/evil"),
                             QStringLiteral("c\\..\\d.txt"), QStringLiteral("ctl\x01\x1f\x7f.txt"),
                             QString(300, QChar(0xE9)) + QStringLiteral(".txt"), QStringLiteral("a/../b")};
  for (int i = 0; i < names.size(); ++i)
    state->Add(QStringLiteral("p%1").arg(i), "f2", names[i], ctDocument, QByteArray::number(i));
  open();
  const QString outer = newTempDir(QStringLiteral("outer"));
  dest = outer + QStringLiteral("/inner/dest");
  options.DestDir = dest + QStringLiteral("/%device%");
  runFolders({"s1"});
  EXPECT_EQ(backup->FileCount(), names.size()) << log().toStdString();
  QDirIterator it(outer, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  int files = 0;
  while (it.hasNext()) {
    const QString p = it.next();
    if (dest.startsWith(p + u'/') || p == dest) continue;
    EXPECT_TRUE(p.startsWith(dest + u'/')) << p.toStdString();
    EXPECT_LE(QFileInfo(p).fileName().toUtf8().size(), MaxNameBytes) << p.toStdString();
    files += QFileInfo(p).isFile();
  }
  EXPECT_EQ(files, names.size());
}

TEST_F(DeviceRun, TheTimeSlotComparesLocalTimesWithLocalDays) {
  ScopedZone zone("Europe/Berlin");
  state->Add("s1", DeviceObjectId, "S", ctFunctionalObject);
  state->Add("p1", "s1", "before.txt", ctDocument, "x", at(2026, 2, 28, 23, 59, 59));
  state->Add("p2", "s1", "first-minute.txt", ctDocument, "x", at(2026, 3, 1, 0, 0, 30));
  state->Add("p3", "s1", "last-minute.txt", ctDocument, "x", at(2026, 3, 1, 23, 59, 30));
  state->Add("p4", "s1", "after.txt", ctDocument, "x", at(2026, 3, 2, 0, 0, 1));
  open();
  options.TimePeriod.Mode = tmSpan;
  options.TimePeriod.Dat1 = options.TimePeriod.Dat2 = at(2026, 3, 1, 0);
  runFolders({"s1"});
  EXPECT_EQ(destFiles(), (QStringList{"S/first-minute.txt", "S/last-minute.txt"}));
}

TEST_F(DeviceRun, ATimeTheClockNeverShowsSkipsThatFileOnly) {
  ScopedZone zone("Europe/Berlin");
  state->Add("s1", DeviceObjectId, "S", ctFunctionalObject);
  state->Add("p1", "s1", "gap.jpg", ctImage, "x", at(2026, 3, 29, 2, 30));
  state->Add("p2", "s1", "fine.jpg", ctImage, "y", at(2026, 3, 29, 3, 30));
  open();
  runFolders({"s1"});
  EXPECT_EQ(destFiles(), QStringList{"S/fine.jpg"});
  EXPECT_TRUE(log().contains(QStringLiteral("  *** Invalid time stamp, file skipped: gap.jpg"))) << log().toStdString();
}

TEST_F(DeviceRun, WhileRunningItRefusesAStartAndARefreshAndACloseCancelsIt) {
  state->Add("s1", DeviceObjectId, "S", ctFunctionalObject);
  state->Add("p1", "s1", "big.bin", ctGenericFile, randomBytes(3000000, 5));
  state->Add("p2", "s1", "next.bin", ctGenericFile, "n");
  open();
  bool refusedStart = false, refusedRefresh = false, closeNow = true, finishedCancelled = false;
  QObject::connect(backup.get(), &TDeviceBackupRun::Finished, [&](bool c) { finishedCancelled = c; });
  // The copy starts held, so the close request always finds it running.
  backup->SetPaused(true);
  backup->OnCopyStarted = [&] {
    refusedStart = !backup->RunSelectedFolders({indexOf("s1")});
    refusedRefresh = !manager->Refresh();
    closeNow = backup->RequestClose();
  };
  runFolders({"s1"});
  EXPECT_TRUE(refusedStart);
  EXPECT_TRUE(refusedRefresh);
  EXPECT_FALSE(closeNow);
  EXPECT_TRUE(finishedCancelled);
  EXPECT_TRUE(destFiles().isEmpty());  // the cancelled copy left nothing, the next file was not started
  EXPECT_TRUE(backup->RequestClose());     // ended: the window may close
  EXPECT_TRUE(manager->Refresh());
}

TEST_F(DeviceRun, AnUnattendedRunFramesItsLinesAndSavesItsLog) {
  state->Add("s1", DeviceObjectId, "S", ctFunctionalObject);
  open();
  Clock::SetNow(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
  backup->SetOptions(options);
  ASSERT_TRUE(backup->RunTask({indexOf("s1")}, QStringLiteral("/tasks/Phone.dbj")));
  Clock::Reset();
  const QStringList &lines = backup->LogLines();
  EXPECT_EQ(lines.first(), QString(25, u'='));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("==> Start: "))) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" - Backup task: Phone.dbj")));
  EXPECT_TRUE(lines.last().startsWith(QStringLiteral("==> Backup finished: ")));
  EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" (00:00:00)")));
  const QString file = dest + QStringLiteral("/db-Phone.log");
  ASSERT_TRUE(backup->SaveRunLog(file));
  EXPECT_TRUE(readFile(file).startsWith("\xEF\xBB\xBF=========================\r\n"));
}

}  // namespace
