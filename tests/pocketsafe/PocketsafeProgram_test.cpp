// The built Pocketsafe started as a desktop shortcut or a schedule starts it,
// without a display: "Pocketsafe Phone /f /c" with Phone.dbj in the task
// folder and the device "Phone" a folder named in Pocketsafe.ini. What it
// copies is compared byte for byte and checked with gzip; its run log line by
// line; its exit code for a run that could not be made.
#include "ProgramRunFixture.h"
#include "StopAtStart.h"

#include "suite/RunExit.h"

using namespace bvtest;

namespace {

TEST_F(ProgramRun, RunsTheTaskUnattendedWritesItsLogAndEnds) {
  WriteDeviceTask(tasks + QStringLiteral("/Phone.dbj"), Task(QStringLiteral("Phone")));
  const RunResult r = Start({QStringLiteral("Phone"), QStringLiteral("/f"), QStringLiteral("/c")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();

  const QString base = dest + QStringLiteral("/Phone/");
  EXPECT_EQ(FilesBelow(dest), (QStringList{"Phone/Internal storage/DCIM/Camera/IMG_0001.JPG",
                                          "Phone/Internal storage/DCIM/notes.txt.gz",
                                          "Phone/SD card/Music/Lied über.mp3"}));
  EXPECT_EQ(run(QStringLiteral("cmp"), {phone + QStringLiteral("/Internal storage/DCIM/Camera/IMG_0001.JPG"),
                                        base + QStringLiteral("Internal storage/DCIM/Camera/IMG_0001.JPG")})
                .exitCode,
            0);
  const RunResult unzip = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), base + QStringLiteral("Internal storage/DCIM/notes.txt.gz")});
  EXPECT_EQ(unzip.exitCode, 0);
  EXPECT_EQ(unzip.out, QByteArray(30000, 'n'));
  EXPECT_EQ(QFileInfo(base + QStringLiteral("SD card/Music/Lied über.mp3")).lastModified().toSecsSinceEpoch(), FileTime);

  const QStringList lines = RunLog(QStringLiteral("Phone")).split(QStringLiteral("\r\n"));
  ASSERT_GE(lines.size(), 4);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Pocketsafe"))) << lines[0].toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("  Selected: Phone")));
  EXPECT_TRUE(lines.contains(QStringLiteral("=========================")));
  EXPECT_TRUE(lines.filter(QStringLiteral("==> Start: ")).first().endsWith(QStringLiteral(" - Backup task: Phone.dbj")));
  EXPECT_TRUE(lines.contains(QStringLiteral("    + Copied: IMG_0001.JPG")));
  EXPECT_TRUE(lines.contains(QStringLiteral("  2 files copied")));  // DCIM with its camera folder
  EXPECT_TRUE(lines.filter(QStringLiteral("==> Backup finished: ")).size() == 1);
  EXPECT_TRUE(lines.filter(QStringLiteral("***")).isEmpty()) << lines.join(u'\n').toStdString();
}

// The window was last set to take nothing (only *.mp3, only files older than
// 9999 days, nothing protected from compression, another destination); the
// task, written by hand, leaves those keys out and skips a folder number. The
// run takes the task alone, with the defaults for what it leaves out, and
// Pocketsafe.ini stays as it was, byte for byte.
TEST_F(ProgramRun, AnUnattendedRunTakesItsTaskAloneAndLeavesTheWindowsSettings) {
  const QString ini = settings + QStringLiteral("/Pocketsafe.ini");
  writeFile(ini, QStringLiteral("[Devices]\nPhone=%1\n[Config]\nTop=40\nLeft=60\nOverwrite=2\nCompress=0\n"
                                "NoCompTypes=#\n[FileFilter]\nFilterMode=1\nFilter=*.mp3\n[TimeSlot]\n"
                                "TimeMode=6\nDays=9999\n[Destination]\nHistory0=/media/window\n")
                     .arg(phone)
                     .toUtf8());
  const QByteArray before = readFile(ini);
  writeFile(tasks + QStringLiteral("/Hand.dbj"),
            QStringLiteral("[Config]\nDeviceName=Phone\nDestination=%1\nCompress=1\nDirCount=3\n"
                           "[Directories]\nDir00=Internal storage\\DCIM\nDir02=SD card\\Music\n")
                .arg(dest)
                .toUtf8());
  const RunResult r = Start({QStringLiteral("Hand"), QStringLiteral("/f"), QStringLiteral("/c")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();

  // The default types are not compressed (the photo, the song); the rest is.
  EXPECT_EQ(FilesBelow(dest), (QStringList{"Internal storage/DCIM/Camera/IMG_0001.JPG",
                                          "Internal storage/DCIM/Camera/thumbs.tmp.gz",
                                          "Internal storage/DCIM/notes.txt.gz", "SD card/Music/Lied über.mp3"}));
  EXPECT_EQ(readFile(dest + QStringLiteral("/Internal storage/DCIM/Camera/IMG_0001.JPG")), randomBytes(200000, 1));
  EXPECT_EQ(readFile(dest + QStringLiteral("/SD card/Music/Lied über.mp3")), randomBytes(5000, 2));
  const RunResult thumb = run(QStringLiteral("gzip"), {QStringLiteral("-dc"),
                                                      dest + QStringLiteral("/Internal storage/DCIM/Camera/thumbs.tmp.gz")});
  EXPECT_EQ(thumb.exitCode, 0);
  EXPECT_EQ(thumb.out, QByteArray("thumb"));
  EXPECT_EQ(readFile(ini), before);
  EXPECT_TRUE(RunLog(QStringLiteral("Hand")).contains(QStringLiteral("==> Backup finished: ")));
}

TEST_F(ProgramRun, ADeviceThatIsNotConnectedEndsTheRunWithAReasonAndExitCodeOne) {
  WriteDeviceTask(tasks + QStringLiteral("/Camera.dbj"), Task(QStringLiteral("Old Camera")));
  const RunResult r = Start({QStringLiteral("Camera"), QStringLiteral("/f"), QStringLiteral("/c")});
  EXPECT_EQ(r.exitCode, 1);
  const QString reason = QStringLiteral("Portable device \"Old Camera\" is not connected");
  EXPECT_TRUE(QString::fromUtf8(r.err).contains(reason)) << r.err.toStdString();
  EXPECT_TRUE(RunLog(QStringLiteral("Camera")).contains(QStringLiteral("  *** ") + reason));
  EXPECT_FALSE(QFileInfo::exists(dest));
}

// Nobody can close a window without a display: "force" alone ends too.
TEST_F(ProgramRun, WithoutADisplayForceAloneEndsAfterTheRun) {
  WriteDeviceTask(tasks + QStringLiteral("/Phone.dbj"), Task(QStringLiteral("Phone")));
  const RunResult r = Start({QStringLiteral("Phone"), QStringLiteral("-force")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("/Phone/SD card/Music/Lied über.mp3")));
}

// Without "force" there is nothing to do without a display: it says so and
// ends instead of showing a window nobody sees.
TEST_F(ProgramRun, WithoutADisplayAndWithoutForceItEndsAtOnce) {
  WriteDeviceTask(tasks + QStringLiteral("/Phone.dbj"), Task(QStringLiteral("Phone")));
  const RunResult r = Start({QStringLiteral("Phone"), QStringLiteral("/c")});
  EXPECT_EQ(r.exitCode, reNoDisplay);
  EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("/force"))) << r.err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(dest));
}

// Nobody watches the run: an option it would pass over is refused before
// anything is copied, and the message names it.
TEST_F(ProgramRun, AMistypedOptionIsRefusedBeforeAnythingRuns) {
  WriteDeviceTask(tasks + QStringLiteral("/Phone.dbj"), Task(QStringLiteral("Phone")));
  for (const char *arg : {"/close:1", "/shutdown", "--close=yes", "/"}) {
    const QString option = QString::fromLatin1(arg);
    const RunResult r = Start({QStringLiteral("Phone"), QStringLiteral("/f"), option});
    EXPECT_EQ(r.exitCode, reNotRun) << arg;
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("Unknown option \"") + option + u'"'))
        << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dest)) << arg;
    EXPECT_FALSE(QFileInfo::exists(settings + QStringLiteral("/db-Phone.log"))) << arg;
  }
  const RunResult r = Start({QStringLiteral("Phone"), QStringLiteral("/FO"), QStringLiteral("/cl")});
  EXPECT_EQ(r.exitCode, reDone) << r.err.toStdString();
  EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("/Phone/SD card/Music/Lied über.mp3")));
}

// Stopped while it starts up: nothing is copied, no log is written yet, and
// standard error says why it ends as cancelled.
TEST_F(ProgramRun, AStopWhileItStartsIsNotLost) {
  WriteDeviceTask(tasks + QStringLiteral("/Phone.dbj"), Task(QStringLiteral("Phone")));
  HoldBeforeMain hold;
  hold.HoldProgramsStartedHere();
  const RunResult r = Start({QStringLiteral("Phone"), QStringLiteral("/f"), QStringLiteral("/c")},
                            [&hold](QProcess &p) { EXPECT_TRUE(stopWhileHeld(hold, p.processId(), SIGTERM)); });
  EXPECT_EQ(r.exitCode, reCancelled) << r.err.toStdString();
  EXPECT_EQ(QString::fromUtf8(r.err), QStringLiteral("Pocketsafe: The run was stopped (SIGTERM).\n"));
  EXPECT_FALSE(QFileInfo::exists(dest));
  EXPECT_FALSE(QFileInfo::exists(settings + QStringLiteral("/db-Phone.log"))) << "stopped before its run began";
}

TEST_F(ProgramRun, AMissingTaskAndFailedCopiesAreNoSuccess) {
  RunResult r = Start({QStringLiteral("Nothing"), QStringLiteral("/f"), QStringLiteral("/c")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("Backup task not found"))) << r.err.toStdString();

  // A destination below a file cannot be made, for root too.
  writeFile(home + QStringLiteral("/plain-file"), "x");
  TDeviceTask t = Task(QStringLiteral("Phone"));
  t.Options.DestDir = home + QStringLiteral("/plain-file/backup");
  WriteDeviceTask(tasks + QStringLiteral("/Broken.dbj"), t);
  r = Start({QStringLiteral("Broken"), QStringLiteral("/f"), QStringLiteral("/c")});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(RunLog(QStringLiteral("Broken")).contains(QStringLiteral("  *** ")));
}

// Names the destination cannot tell apart, names that are not UTF-8 or hold
// a line break, and entries that are no files: every file keeps a copy of
// its own, every line of the log stays one line, and a second run takes the
// same names.
TEST_F(ProgramRun, EveryFileKeepsACopyOfItsOwnWhateverItsName) {
  const QByteArray odd = QFile::encodeName(phone + QStringLiteral("/Internal storage/Odd/"));
  QList<QByteArray> names = {"a:b.txt", "a?b.txt", "a_b.txt", "caf\xe9.txt", "two\nlines.txt", "ok.txt"};
  // Three names of 253 bytes that differ at their end only.
  for (const char c : {'1', '2', '3'}) names += QByteArray(248, 'x') + c + ".txt";
  for (const QByteArray &n : names) PutRaw(odd + n, "data of " + n);
  ASSERT_EQ(::symlink("nowhere", (odd + "dangling.txt").constData()), 0);
  ASSERT_EQ(::symlink("loop.jpg", (odd + "loop.jpg").constData()), 0);
  ASSERT_EQ(::mkfifo((odd + "pipe").constData(), 0600), 0);
  TDeviceTask t = Task(QStringLiteral("Phone"));
  t.Options.Filter = DeviceNameFilter();
  t.Dirs = {QStringLiteral("Internal storage\\Odd")};
  WriteDeviceTask(tasks + QStringLiteral("/Odd.dbj"), t);

  const RunResult r = Start({QStringLiteral("Odd"), QStringLiteral("/f"), QStringLiteral("/c")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QString out = dest + QStringLiteral("/Phone/Internal storage/Odd");
  const QStringList files = FilesBelow(out);
  EXPECT_EQ(files.size(), names.size()) << files.join(u' ').toStdString();
  const QSet<QByteArray> found = ContentsBelow(out);
  for (const QByteArray &n : names) EXPECT_TRUE(found.contains("data of " + n)) << n.toStdString();
  for (const QString &f : files) EXPECT_LE(f.toUtf8().size(), 255);

  const QStringList lines = RunLogLines(QStringLiteral("Odd"));
  for (const QString &line : lines) EXPECT_FALSE(line.contains(u'\n') || line.contains(u'\r')) << line.toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("    + Copied: caf\\xE9.txt"))) << lines.join(u'\n').toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("    + Copied: two\\nlines.txt")));
  EXPECT_TRUE(lines.contains(
      QStringLiteral("    ! \"a:b.txt\" is stored as \"a_b (2).txt.gz\" because \"a_b.txt\" is stored as \"a_b.txt.gz\"")))
      << lines.join(u'\n').toStdString();
  EXPECT_EQ(lines.filter(QStringLiteral("    ! ")).size(), 4);  // a?b.txt and two of the long names too
  EXPECT_TRUE(lines.contains(QStringLiteral("    - Skipped: dangling.txt (a link whose target is missing)")));
  EXPECT_TRUE(lines.contains(QStringLiteral("    - Skipped: loop.jpg (a link that leads back into itself)")));
  EXPECT_TRUE(lines.contains(QStringLiteral("    - Skipped: pipe (not a regular file)")));
  EXPECT_TRUE(lines.filter(QStringLiteral("***")).isEmpty()) << lines.join(u'\n').toStdString();

  // The same names again: nothing added, nothing copied anew.
  const RunResult again = Start({QStringLiteral("Odd"), QStringLiteral("/f"), QStringLiteral("/c")});
  EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
  EXPECT_EQ(FilesBelow(out), files);
  EXPECT_EQ(RunLogLines(QStringLiteral("Odd")).filter(QStringLiteral("- Skipped: ")).size(), names.size() + 3);
  // Qt's own removal of the test folder would stumble over the name.
  ::unlink((odd + "caf\xe9.txt").constData());
}

TEST_F(ProgramRun, AFolderOfTheTaskThatIsMissingIsAnError) {
  TDeviceTask t = Task(QStringLiteral("Phone"));
  t.Dirs += QStringLiteral("Internal storage\\Gone");
  WriteDeviceTask(tasks + QStringLiteral("/Phone.dbj"), t);
  const RunResult r = Start({QStringLiteral("Phone"), QStringLiteral("/f"), QStringLiteral("/c")});
  EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
  EXPECT_TRUE(RunLogLines(QStringLiteral("Phone"))
                  .contains(QStringLiteral("  *** Directory not found on the device: Internal storage\\Gone")));
  // What is there is copied all the same.
  EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("/Phone/SD card/Music/Lied über.mp3")));
}

// A folder its user may not read: run as an account that is not root.
TEST_F(ProgramRun, AFolderThatCannotBeReadIsAnErrorNotAnEmptyFolder) {
  const QString locked = phone + QStringLiteral("/Internal storage/DCIM/Locked");
  Put(locked + QStringLiteral("/hidden.jpg"), "hidden");
  ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
  WriteDeviceTask(tasks + QStringLiteral("/Phone.dbj"), Task(QStringLiteral("Phone")));
  const RunResult r = Start({QStringLiteral("Phone"), QStringLiteral("/f"), QStringLiteral("/c")}, {}, true);
  ::chmod(QFile::encodeName(locked).constData(), 0755);
  EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
  const QStringList lines = RunLogLines(QStringLiteral("Phone"));
  EXPECT_TRUE(lines.contains(
      QStringLiteral("  *** Could not read the directory \"Internal storage\\DCIM\\Locked\": Access is denied")))
      << lines.join(u'\n').toStdString();
  EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("Locked"))) << r.err.toStdString();
  // The rest is copied.
  EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("/Phone/Internal storage/DCIM/Camera/IMG_0001.JPG")));
}

// The device goes away while a large file is copied: that file, read whole
// by then, is kept; the run ends at the next file with one line and exit 2.
TEST_F(ProgramRun, ADeviceThatGoesAwayEndsTheRunWithOneLine) {
  const QString storage = phone + QStringLiteral("/Internal storage");
  Put(storage + QStringLiteral("/A/Deep/big.bin"), randomBytes(24 * 1024 * 1024, 7));
  for (int i = 0; i < 20; ++i) Put(storage + QStringLiteral("/A/f%1.txt").arg(i), QByteArray::number(i));
  for (int i = 0; i < 5; ++i) Put(storage + QStringLiteral("/B/g%1.txt").arg(i), QByteArray::number(i));
  TDeviceTask t = Task(QStringLiteral("Phone"));
  t.Options.NoCompTypes.clear();  // big.bin is packed: it takes a while
  t.Dirs = {QStringLiteral("Internal storage\\A"), QStringLiteral("Internal storage\\B")};
  WriteDeviceTask(tasks + QStringLiteral("/Phone.dbj"), t);
  const QString deep = dest + QStringLiteral("/Phone/Internal storage/A/Deep");
  bool unplugged = false;
  const RunResult r = Start({QStringLiteral("Phone"), QStringLiteral("/f"), QStringLiteral("/c")}, [&](QProcess &) {
    // Pulled as soon as the copy of big.bin has begun.
    unplugged = AwaitCopy(deep) && QDir().rename(phone, phone + QStringLiteral("-gone"));
  });
  ASSERT_TRUE(unplugged);
  EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
  const QStringList lines = RunLogLines(QStringLiteral("Phone"));
  EXPECT_EQ(lines.filter(QStringLiteral("***")),
            QStringList{QStringLiteral("  *** The device is no longer connected: the backup ends with 1 file copied "
                                       "and 25 files not copied")})
      << lines.join(u'\n').toStdString();
  EXPECT_EQ(FilesBelow(dest), QStringList{"Phone/Internal storage/A/Deep/big.bin.gz"});
  EXPECT_EQ(run(QStringLiteral("gzip"), {QStringLiteral("-dc"), deep + QStringLiteral("/big.bin.gz")}).out,
            randomBytes(24 * 1024 * 1024, 7));
  EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("no longer connected"))) << r.err.toStdString();
}

}  // namespace
