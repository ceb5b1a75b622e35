#pragma once
// The built Pocketsafe started as a desktop shortcut or a schedule starts it,
// without a display, in a home of its own: the device "Phone" a folder named
// in Pocketsafe.ini, tasks in the task folder, what it copies and its run log
// looked at afterwards.
#include "pocketsafe/DeviceTask.h"
#include "pocketsafe/NameRecord.h"

#include "IniFileUtils.h"
#include "TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <functional>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace bvtest {


// Generous: the test build is sanitized and starts slowly.
inline constexpr int RunDeadlineMs = 120000;
inline constexpr qint64 FileTime = 1767268800;  // 2026-01-01

inline QString ProgramPath() { return QStringLiteral(BV_BIN_DIR "/Pocketsafe"); }

// A file at Path (bytes, which need not be UTF-8), dated FileTime.
inline void PutRaw(const QByteArray &Path, const QByteArray &Data) {
  QDir().mkpath(QFile::decodeName(Path.left(Path.lastIndexOf('/'))));
  const int fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << Path.toStdString();
  ASSERT_EQ(::write(fd, Data.constData(), size_t(Data.size())), Data.size());
  ::close(fd);
  const utimbuf t{time_t(FileTime), time_t(FileTime)};
  ::utime(Path.constData(), &t);
}

inline void Put(const QString &Path, const QByteArray &Data) { PutRaw(QFile::encodeName(Path), Data); }

// Sets the times of the file at Path (not following a link).
inline void SetTime(const QString &Path, qint64 Sec, long Nsec = 0) {
  const timespec t[2] = {{time_t(Sec), Nsec}, {time_t(Sec), Nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), t, AT_SYMLINK_NOFOLLOW), 0)
      << Path.toStdString();
}

// A file at Path dated Sec seconds (and Nsec nanoseconds) after 1970.
inline void PutAt(const QString &Path, const QByteArray &Data, qint64 Sec, long Nsec = 0) {
  Put(Path, Data);
  SetTime(Path, Sec, Nsec);
}

// The data of every file below Dir, gzip files and zip archives unpacked by
// gzip and unzip themselves (the records of the names given there left out).
inline QSet<QByteArray> ContentsBelow(const QString &Dir) {
  QSet<QByteArray> found;
  QDirIterator it(Dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    if (it.fileName() == QLatin1String(StoredNamesFileName)) continue;
    if (f.endsWith(QStringLiteral(".gz")))
      found.insert(run(QStringLiteral("gzip"), {QStringLiteral("-dc"), f}).out);
    else if (f.endsWith(QStringLiteral(".zip")))
      found.insert(run(QStringLiteral("unzip"), {QStringLiteral("-p"), f}).out);
    else
      found.insert(readFile(f));
  }
  return found;
}

// Whether a copy into Dir has begun: its temporary file is there.
inline bool CopyBegun(const QString &Dir) {
  return !QDir(Dir).entryList({QStringLiteral("*.bvtmp*")}, QDir::Files | QDir::Hidden).isEmpty();
}

// Waits (at most RunDeadlineMs) until a copy into Dir has begun; whether it did.
inline bool AwaitCopy(const QString &Dir) {
  QElapsedTimer guard;
  guard.start();
  while (!CopyBegun(Dir)) {
    if (guard.hasExpired(RunDeadlineMs)) return false;
    QThread::msleep(1);
  }
  return true;
}

inline QStringList FilesBelow(const QString &Dir) {
  QStringList files;
  QDirIterator it(Dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    if (const QString f = it.next(); it.fileName() != QLatin1String(StoredNamesFileName))
      files += QDir(Dir).relativeFilePath(f);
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

  // Runs the program; WhileRunning, when given, is called once it has
  // started. AsNobody runs it as the account "nobody" where the test may
  // (as root, which CI is): a folder of mode 000 stops it as it would stop
  // a user.
  RunResult Start(const QStringList &Args, const std::function<void(QProcess &)> &WhileRunning = {},
                  bool AsNobody = false) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (!TimeZone.isEmpty()) env.insert(QStringLiteral("TZ"), TimeZone);
    for (auto it = Environment.constBegin(); it != Environment.constEnd(); ++it) env.insert(it.key(), it.value());
    if (WithDisplay) {
      // A display it believes in; its window goes to Qt's offscreen platform.
      env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    p.setProcessEnvironment(env);
    if (AsNobody && ::geteuid() == 0) {
      // Its home is its own, and the folders above it let it through.
      const QString runtime = home + QStringLiteral("/.run");
      QDir().mkpath(runtime);
      ::chmod(QFile::encodeName(runtime).constData(), 0700);
      env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
      p.setProcessEnvironment(env);
      EXPECT_EQ(run(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody:nogroup"), home}).exitCode, 0);
      ::chmod(QFile::encodeName(tempRoot()).constData(), 0711);
      p.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                                     QStringLiteral("--clear-groups"), QStringLiteral("--"),
                                                     ProgramPath()} +
                                             Args);
    } else {
      p.start(ProgramPath(), Args);
    }
    RunResult r;
    if (!p.waitForStarted(RunDeadlineMs)) {
      ADD_FAILURE() << "cannot start " << ProgramPath().toStdString();
      return r;
    }
    if (WhileRunning) WhileRunning(p);
    // WhileRunning may have seen it end already.
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(RunDeadlineMs)) {
      p.kill();
      p.waitForFinished();
      ADD_FAILURE() << "Pocketsafe did not end: it waits for somebody";
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
  }

  // The lines of a run log.
  QStringList RunLogLines(const QString &Name) const { return RunLog(Name).split(QStringLiteral("\r\n")); }

  QString RunLog(const QString &Name) const {
    const QByteArray bytes = readFile(settings + QStringLiteral("/db-") + Name + QStringLiteral(".log"));
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    return QString::fromUtf8(bytes.mid(3));
  }

  QString home, settings, tasks, phone, dest;
  // Start runs the program as if there were a display (its window offscreen).
  bool WithDisplay = false;
  // The program's time zone (TZ); empty: the test's own.
  QString TimeZone;
  // More variables for the program's environment, taken when it starts.
  QHash<QString, QString> Environment;
};

}  // namespace bvtest
