#pragma once
// What the tests of the monitoring run share: task files written as the main
// backup program writes them, a recorder of what the run tells the window, and
// a fixture with a source and a destination folder and a run that the test
// ticks itself.
#include "watchdog/MonitorRun.h"

#include "Clock.h"
#include "FileNameCodec.h"
#include "IniFileUtils.h"
#include "TestEnv.h"
#include "watchdog/BackupThread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>

namespace wdtest {

// Runs the event loop until Cond holds; the time-out is generous, so a slow
// machine only waits longer.
inline bool WaitFor(const std::function<bool()> &Cond, int TimeoutMs = bvtest::kWaitGuardMs) {
  QElapsedTimer t;
  t.start();
  while (!Cond()) {
    if (t.elapsed() > TimeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

// What a backup task file says about one source directory.
struct TaskSpec {
  QString Dest;
  int Compress = 0;            // 0 none, 1 gzip, 2 zip
  QString NoComp = "jpg,zip";  // extensions never compressed
  bool IncludeExts = false;
  QString Exts;  // comma list for "Include" or "Exclude"
  bool IncludeDirs = false;
  QStringList SubDirs;
  QString DirFilter;
};

inline void WriteTask(const QString &file, const QString &source, const TaskSpec &s) {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(file, true);
  ini.WriteString("Global", "Destination", s.Dest);
  ini.WriteInteger("Global", "DestMode", 1);
  ini.WriteBool("Global", "Compress", s.Compress > 0);
  ini.WriteBool("Global", "CompressAsZip", s.Compress == 2);
  ini.WriteString("Global", "NoCompTypes", s.NoComp);
  ini.WriteInteger("Global", "DirCount", 1);
  ini.WriteString("Dir000", "Source", source);
  ini.WriteInteger("Dir000", "BackupMode", s.IncludeExts ? 0 : 1);
  ini.WriteString("Dir000", s.IncludeExts ? "Include" : "Exclude", s.Exts);
  ini.WriteBool("Dir000", "IncludeDirs", s.IncludeDirs);
  ini.WriteInteger("Dir000", "SubCount", s.SubDirs.size());
  for (int i = 0; i < s.SubDirs.size(); ++i)
    ini.WriteString("Dir000", QString("SubDir%1").arg(i, 3, 10, QChar('0')), "\"" + s.SubDirs[i] + "\"");
  if (!s.DirFilter.isEmpty()) ini.WriteString("Dir000", "DirFilter", s.DirFilter);
  ini.UpdateFile();
}

// A run that records what it tells the window.
class Recorder : public QObject {
 public:
  explicit Recorder(TMonitorRun &run) {
    QObject::connect(&run, &TMonitorRun::LogLine, this, [this](const QString &s) { Log << s; });
    QObject::connect(&run, &TMonitorRun::UnavailableWarning, this, [this](const QString &s) { Warnings << s; });
    QObject::connect(&run, &TMonitorRun::SettingsMustBeWritten, this, [this] { ++SettingsWritten; });
    QObject::connect(&run, &TMonitorRun::MonitoringChanged, this, [this](bool on) { Monitoring << on; });
    QObject::connect(&run, &TMonitorRun::StatusChanged, this, [this](TTaskBarStatus s) { Status << s; });
  }
  bool LogHas(const QString &part) const {
    for (const QString &l : Log)
      if (l.contains(part)) return true;
    return false;
  }
  QStringList Log;
  QStringList Warnings;
  int SettingsWritten = 0;
  QList<bool> Monitoring;
  QList<TTaskBarStatus> Status;
};

// Where the copy of a file of the monitored directory lands: the whole
// source path below the destination.
inline QString Mirrored(const QString &dest, const QString &source, const QString &entry) {
  return QDir::cleanPath(dest + "/" + source + "/" + entry);
}

// Holds every rename of the backup threads until released; a rename may fail.
struct RenameGate {
  RenameGate()
      : Seam(TBackupThread::RenameHook(), [this](const QByteArray &from, const QByteArray &to) -> int {
          ++Calls;
          // Bounded, so that a fault that frees a held thread fails instead of hanging.
          QElapsedTimer held;
          held.start();
          while (Hold.load() && held.elapsed() < 20000) QThread::msleep(1);
          if (Fail.load()) return EIO;
          return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
        }) {}
  ~RenameGate() { Hold = false; }
  std::atomic<bool> Hold{false};
  std::atomic<bool> Fail{false};
  std::atomic<int> Calls{0};
  bvtest::ScopedValue<TBackupThread::TRenameFunc> Seam;
};

class MonitorRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FBase = bvtest::newTempDir("monrun");
    FSrc = FBase + "/src";
    FDest = FBase + "/dest/";
    FLogDir = FBase + "/logs";
    ASSERT_TRUE(QDir().mkpath(FSrc));
    ASSERT_TRUE(QDir().mkpath(FDest));
    ASSERT_TRUE(QDir().mkpath(FLogDir));
    FRun.SetTimerDriven(false);
    FRun.SetLogDir(FLogDir);
  }
  void TearDown() override {
    // A held run is let go before the stop waits for it.
    if (FGate) FGate->Hold = FGate->Fail = false;
    TDirWatchTestHooks::HoldReads = false;
    FRun.StopMonitoring();
    FGate.reset();
    TDirWatchTestHooks::WatchLimit = -1;
    Clock::Reset();
  }

  // A task for Source (a folder below the base) bound to a task file.
  TMonTask *AddTask(const QString &source, TaskSpec spec = {}, const QString &name = "docs.buj") {
    if (spec.Dest.isEmpty()) spec.Dest = FDest;
    const QString file = FBase + "/" + name;
    WriteTask(file, source, spec);
    return FRun.AddTask(std::make_unique<TMonTask>(file, source));
  }

  void Start() {
    QString reason;
    ASSERT_TRUE(FRun.StartMonitoring(&reason)) << reason.toStdString() << "\n" << FRec.Log.join("\n").toStdString();
    for (int i = 0; i < FRun.TaskCount(); ++i) {
      TMonTask *t = FRun.Task(i);
      if (t->DirWatch) {
        ASSERT_TRUE(WaitFor([&] { return t->DirWatch->Ready(); }));
      }
    }
  }

  // Makes a file and waits until it waits: every change made before it has
  // been handled by then.
  void Marker(TMonTask *t, const QString &name = "zz-marker.txt") {
    bvtest::writeFile(t->Dir + "/" + name, "m");
    ASSERT_TRUE(WaitFor([&] { return t->FileList.Contains(name); })) << name.toStdString();
  }

  // Puts a file in place in one step: written beside the monitored folder,
  // then renamed in. The watch sees one change, so nothing about the file
  // arrives after it waits (a file written in place may still report its
  // closing after a run has taken it).
  void Put(const QString &Path, const QByteArray &Data) { PutRaw(EncodeFileName(Path), Data); }
  void PutRaw(const QByteArray &Path, const QByteArray &Data) {
    const QByteArray staged = EncodeFileName(FBase) + "/staged-" + QByteArray::number(++FStaged);
    const int fd = ::open(staged.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << staged.toStdString();
    ASSERT_EQ(::write(fd, Data.constData(), size_t(Data.size())), Data.size());
    ::close(fd);
    ASSERT_EQ(::rename(staged.constData(), Path.constData()), 0) << Path.toHex().toStdString();
  }

  // Waits until every one of Names waits.
  void WaitWaiting(TMonTask *t, const QStringList &Names) {
    ASSERT_TRUE(WaitFor([&] {
      for (const QString &n : Names)
        if (!t->FileList.Contains(n)) return false;
      return true;
    })) << "waiting: "
        << t->FileList.Items().join(",").toStdString();
  }

  // An immediate backup run, waited for.
  void BackupNow() {
    FRun.SetInstantBackup(true);
    FRun.Tick();
    FinishRun();
  }

  // Ticks until every backup thread is done and freed.
  void FinishRun() {
    ASSERT_TRUE(WaitFor([&] {
      FRun.Tick();
      for (int i = 0; i < FRun.TaskCount(); ++i)
        if (FRun.Task(i)->BuThread) return false;
      return true;
    }));
  }

  // The renames of the backup threads, held or failed by the test; made on
  // first use.
  RenameGate &Gate() {
    if (!FGate) FGate = std::make_unique<RenameGate>();
    return *FGate;
  }

  // A task of the source folder backed up only when asked, with an old copy
  // of a.txt at FTarget: a new one replaces it through a rename.
  TMonTask *AddTaskWithOldCopy() {
    TMonTask *t = AddTask(FSrc);
    FRun.SetBuInterval(-1);
    FTarget = Mirrored(FDest, FSrc, "a.txt");
    bvtest::writeFile(FTarget, "old");
    return t;
  }

  // Monitoring started and a new a.txt backed up at once, the run held at
  // its rename: on return the backup thread is in the middle of its work.
  void StartHeldBackup(TMonTask *t) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Gate().Hold = true;
    Put(FSrc + "/a.txt", "new");
    ASSERT_TRUE(WaitFor([&] { return t->FileList.Contains("a.txt"); }));
    FRun.SetInstantBackup(true);
    FRun.Tick();
    ASSERT_TRUE(WaitFor([&] { return Gate().Calls.load() > 0; }));
  }

  QString FBase, FSrc, FDest, FLogDir;
  QString FTarget;  // the copy of a.txt, see AddTaskWithOldCopy
  int FStaged = 0;
  TMonitorRun FRun;
  Recorder FRec{FRun};
  std::unique_ptr<RenameGate> FGate;
};

inline QByteArray Gunzip(const QString &file) {
  const bvtest::RunResult test = bvtest::run("gzip", {"-t"}, bvtest::readFile(file));
  EXPECT_EQ(test.exitCode, 0) << test.err.toStdString();
  const bvtest::RunResult r = bvtest::run("gzip", {"-dc"}, bvtest::readFile(file));
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return r.out;
}

inline QByteArray Unzip(const QString &file, const QString &name) {
  const bvtest::RunResult r = bvtest::runPython(
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "sys.stdout.buffer.write(z.read(sys.argv[2]))\n",
      {file, name});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return r.out;
}

// cmp's verdict: Copy holds the same bytes as Original.
inline void ExpectSameFile(const QString &Copy, const QString &Original) {
  const bvtest::RunResult r = bvtest::run("cmp", {Copy, Original});
  EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
}

// gzip -dc of Copy, compared by cmp with Original.
inline void ExpectGzipOf(const QString &Copy, const QString &Original) {
  const bvtest::RunResult z = bvtest::run("gzip", {"-dc"}, bvtest::readFile(Copy));
  ASSERT_EQ(z.exitCode, 0) << Copy.toStdString() << ": " << z.err.toStdString();
  const bvtest::RunResult r = bvtest::run("cmp", {"-", Original}, z.out);
  EXPECT_EQ(r.exitCode, 0) << Copy.toStdString() << ": " << r.out.toStdString() << r.err.toStdString();
}

// unzip -p of the one entry of Copy, compared by cmp with Original.
inline void ExpectZipOf(const QString &Copy, const QString &Original) {
  const bvtest::RunResult z = bvtest::run("unzip", {"-p", Copy});
  ASSERT_EQ(z.exitCode, 0) << Copy.toStdString() << ": " << z.err.toStdString();
  const bvtest::RunResult r = bvtest::run("cmp", {"-", Original}, z.out);
  EXPECT_EQ(r.exitCode, 0) << Copy.toStdString() << ": " << r.out.toStdString() << r.err.toStdString();
}

// The names in a folder, hidden ones too.
inline QStringList AllNames(const QString &Dir) {
  return QDir(Dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace wdtest
