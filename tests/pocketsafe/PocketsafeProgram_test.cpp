// The built Pocketsafe started as a desktop shortcut or a schedule starts it,
// without a display: "Pocketsafe Phone /f /c" with Phone.dbj in the task
// folder and the device "Phone" a folder named in Pocketsafe.ini. What it
// copies is compared byte for byte and checked with gzip; its run log line by
// line; its exit code for a run that could not be made.
#include "pocketsafe/DeviceTask.h"
#include "suite/RunExit.h"

#include "IniFileUtils.h"
#include "TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

using namespace bvtest;

namespace {

// Generous: the test build is sanitized and starts slowly.
constexpr int RunDeadlineMs = 120000;
constexpr qint64 FileTime = 1767268800;  // 2026-01-01

QString ProgramPath() { return QStringLiteral(BV_BIN_DIR "/Pocketsafe"); }

void Put(const QString &Path, const QByteArray &Data) {
  writeFile(Path, Data);
  const utimbuf t{time_t(FileTime), time_t(FileTime)};
  ::utime(QFile::encodeName(Path).constData(), &t);
}

QStringList FilesBelow(const QString &Dir) {
  QStringList files;
  QDirIterator it(Dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) files += QDir(Dir).relativeFilePath(it.next());
  files.sort();
  return files;
}

// A home of its own per run: settings, documents and the device folder.
class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    home = newTempDir(QStringLiteral("home"));
    settings = home + QStringLiteral("/.config/Borvane6");
    tasks = home + QStringLiteral("/Documents/Borvane");
    phone = home + QStringLiteral("/phone-dump");
    dest = home + QStringLiteral("/Backup");
    QDir().mkpath(settings);
    QDir().mkpath(tasks);
    Put(phone + QStringLiteral("/Internal storage/DCIM/Camera/IMG_0001.JPG"), randomBytes(200000, 1));
    Put(phone + QStringLiteral("/Internal storage/DCIM/Camera/thumbs.tmp"), "thumb");
    Put(phone + QStringLiteral("/Internal storage/DCIM/notes.txt"), QByteArray(30000, 'n'));
    Put(phone + QStringLiteral("/Internal storage/Documents/secret.txt"), "not chosen");
    Put(phone + QStringLiteral("/SD card/Music/Lied über.mp3"), randomBytes(5000, 2));
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(settings + QStringLiteral("/Pocketsafe.ini"), true);
    ini.WriteString(QStringLiteral("Devices"), QStringLiteral("Phone"), phone);
    ini.UpdateFile();
  }

  TDeviceTask Task(const QString &Device) const {
    TDeviceTask t;
    t.DeviceName = Device;
    t.Options.DestDir = dest + QStringLiteral("/%device%");
    t.Options.Compress = true;
    t.Options.Filter.SetMode(fmExclude);
    t.Options.Filter.SetFilter(QStringLiteral("*.TMP"));
    t.Dirs = {QStringLiteral("Internal storage\\DCIM"), QStringLiteral("SD card\\Music")};
    return t;
  }

  RunResult Start(const QStringList &Args) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(ProgramPath(), Args);
    RunResult r;
    if (!p.waitForStarted(RunDeadlineMs)) {
      ADD_FAILURE() << "cannot start " << ProgramPath().toStdString();
      return r;
    }
    if (!p.waitForFinished(RunDeadlineMs)) {
      p.kill();
      p.waitForFinished();
      ADD_FAILURE() << "Pocketsafe did not end: it waits for somebody";
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
  }

  QString RunLog(const QString &Name) const {
    const QByteArray bytes = readFile(settings + QStringLiteral("/db-") + Name + QStringLiteral(".log"));
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    return QString::fromUtf8(bytes.mid(3));
  }

  QString home, settings, tasks, phone, dest;
};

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

}  // namespace
