#pragma once
// The built BvWatchdog as its tests start it: started as its autostart entry
// starts it ("/hide /force", no display), with backup-task files and its
// settings written for it, and what it copied and logged read back with real
// tools.
#include "IniFileUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QThread>

#include <sys/stat.h>

#include <unistd.h>

#include <csignal>
#include <functional>

namespace wdprog {

using bvtest::newTempDir;
using bvtest::readFile;
using bvtest::writeFile;

// Deadlines are generous: the program of the test build is sanitized and
// starts slowly; a fast machine never waits for them.
inline constexpr int StartDeadlineMs = bvtest::kWaitGuardMs;
inline constexpr int RunDeadlineMs = bvtest::kWaitGuardMs;

inline QString ProgramPath() { return QStringLiteral(BV_BIN_DIR "/BvWatchdog"); }

inline bool WaitUntil(const std::function<bool()> &Cond, int TimeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!Cond()) {
    if (t.elapsed() > TimeoutMs) return Cond();
    QThread::msleep(20);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Fixtures: backup-task files and the settings file, both in the suite's
// UTF-16 settings format, written by the ini engine.

enum Compression { Plain = 0, GZip = 1, Zip = 2 };

inline void WriteTaskFile(const QString &File, const QString &Source, const QString &Dest, Compression Compress) {
  QDir().mkpath(QFileInfo(File).path());
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(File, true);
  ini.WriteString("Global", "Destination", Dest);
  ini.WriteInteger("Global", "DestMode", 1);
  ini.WriteBool("Global", "Compress", Compress != Plain);
  ini.WriteBool("Global", "CompressAsZip", Compress == Zip);
  ini.WriteInteger("Global", "DirCount", 1);
  ini.WriteString("Dir000", "Source", Source);
  // Every extension: none is excluded.
  ini.WriteInteger("Dir000", "BackupMode", 1);
  ini.WriteString("Dir000", "Exclude", "");
  ini.UpdateFile();
}

struct Monitor {
  QString Task;
  QString Dir;
  int RetainBak = 0;
  QStringList Waiting;  // files waiting from an earlier session
};

inline void WriteSettings(const QString &IniName, int Interval, const QList<Monitor> &Monitors) {
  QDir().mkpath(QFileInfo(IniName).path());
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName, true);
  ini.WriteInteger("Config", "Interval", Interval);
  ini.WriteBool("Config", "SysTray", true);
  ini.WriteBool("Config", "WriteLog", true);
  ini.WriteInteger("Config", "Count", Monitors.size());
  for (int i = 0; i < Monitors.size(); ++i) {
    const Monitor &m = Monitors[i];
    const QString sec = QStringLiteral("Monitor%1").arg(i, 2, 10, QLatin1Char('0'));
    ini.WriteString(sec, "BackupTask", m.Task);
    ini.WriteString(sec, "Directory", m.Dir);
    ini.WriteInteger(sec, "RetainBak", m.RetainBak);
    ini.WriteBool(sec, "Enabled", true);
    ini.WriteInteger(sec, "Count", m.Waiting.size());
    for (int k = 0; k < m.Waiting.size(); ++k)
      ini.WriteString(sec, QStringLiteral("File%1").arg(k, 3, 10, QLatin1Char('0')), m.Waiting[k]);
  }
  ini.UpdateFile();
}

// ---------------------------------------------------------------------------
// The running program: ended with SIGKILL when the test leaves on any path.

class Watchdog {
 public:
  Watchdog(const QProcessEnvironment &Env, const QString &OutFile) {
    FProc.setProcessEnvironment(Env);
    FProc.setStandardOutputFile(OutFile, QIODevice::Append);
    FProc.setStandardErrorFile(OutFile, QIODevice::Append);
  }
  ~Watchdog() { Kill(); }
  Watchdog(const Watchdog &) = delete;
  Watchdog &operator=(const Watchdog &) = delete;

  bool Start(const QStringList &Args, const QString &Program = ProgramPath()) {
    FProc.start(Program, Args);
    return FProc.waitForStarted(StartDeadlineMs);
  }
  qint64 Pid() const { return FProc.processId(); }
  bool Running() { return FProc.state() != QProcess::NotRunning && !FProc.waitForFinished(0); }
  void Kill() {
    if (FProc.state() == QProcess::NotRunning) return;
    FProc.kill();
    FProc.waitForFinished(StartDeadlineMs);
  }
  // SIGTERM, as at the end of the session; the exit code, -1 when it did not end.
  int Terminate() {
    ::kill(pid_t(FProc.processId()), SIGTERM);
    if (!FProc.waitForFinished(StartDeadlineMs)) return -1;
    return FProc.exitStatus() == QProcess::NormalExit ? FProc.exitCode() : -1;
  }

 private:
  QProcess FProc;
};

// The inodes of the folders the process watches through inotify, from its
// descriptors' information in /proc.
inline QSet<quint64> WatchedInodes(qint64 Pid) {
  QSet<quint64> inodes;
  static const QRegularExpression re(QStringLiteral("^inotify wd:\\S+ ino:([0-9a-fA-F]+)"),
                                     QRegularExpression::MultilineOption);
  const QString dir = QStringLiteral("/proc/%1/fdinfo").arg(Pid);
  for (const QString &fd : QDir(dir).entryList(QDir::Files)) {
    QFile f(dir + u'/' + fd);
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromLatin1(f.readAll());
    for (auto it = re.globalMatch(text); it.hasNext();) inodes.insert(it.next().captured(1).toULongLong(nullptr, 16));
  }
  return inodes;
}

inline quint64 InodeOf(const QString &Path) {
  struct stat st {};
  return ::stat(QFile::encodeName(Path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

// The program has put its watches on every one of Dirs.
inline bool WaitWatching(Watchdog &W, const QStringList &Dirs) {
  return WaitUntil(
      [&] {
        const QSet<quint64> watched = WatchedInodes(W.Pid());
        for (const QString &d : Dirs)
          if (!watched.contains(InodeOf(d))) return false;
        return true;
      },
      StartDeadlineMs);
}

struct ToolResult {
  int ExitCode = -1;
  QByteArray Out;
};

inline ToolResult RunTool(const QString &Program, const QStringList &Args) {
  QProcess p;
  p.start(Program, Args);
  ToolResult r;
  if (!p.waitForStarted(bvtest::kWaitGuardMs)) return r;
  p.closeWriteChannel();
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.Out = p.readAllStandardOutput();
  r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return r;
}

// Where a source file's copy lies: the whole source path below the
// destination folder.
inline QString CopyOf(const QString &Dest, const QString &Source) { return Dest + Source; }

// The files under final names below Dir (relative names); hidden files are
// temporary ones and are left out.
inline QSet<QString> FinalFiles(const QString &Dir) {
  QSet<QString> names;
  QDirIterator it(Dir, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (QFileInfo(path).fileName().startsWith(u'.')) continue;
    names.insert(QDir(Dir).relativeFilePath(path));
  }
  return names;
}

inline QStringList AllFiles(const QString &Dir) {
  QStringList names;
  QDirIterator it(Dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) names << QDir(Dir).relativeFilePath(it.next());
  return names;
}

inline QByteArray TextOfLines(const QString &Prefix, int Lines) {
  QByteArray b;
  for (int i = 0; i < Lines; ++i) b += QStringLiteral("%1 line %2 of the document\n").arg(Prefix).arg(i).toUtf8();
  return b;
}

class WatchdogProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QFileInfo(ProgramPath()).isExecutable()) << ProgramPath().toStdString();
    FRoot = QDir(newTempDir(QStringLiteral("wdprog"))).canonicalPath();
    const QString home = FRoot + QStringLiteral("/home");
    const QString runtime = FRoot + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Documents")));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    FEnv = QProcessEnvironment::systemEnvironment();
    // As the autostart entry starts it before any display exists: the
    // program itself must choose to run without one.
    for (const char *var : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) FEnv.remove(QString::fromLatin1(var));
    FEnv.insert("HOME", home);
    FEnv.insert("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    FEnv.insert("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    FEnv.insert("XDG_CACHE_HOME", home + QStringLiteral("/.cache"));
    FEnv.insert("XDG_STATE_HOME", home + QStringLiteral("/.local/state"));
    FEnv.insert("XDG_RUNTIME_DIR", runtime);
    FSettingsDir = home + QStringLiteral("/.config/Borvane6");
    FIniName = FSettingsDir + QStringLiteral("/BvWatchdog.ini");
    FTaskDir = home + QStringLiteral("/Documents/Borvane");
    FAutostart = home + QStringLiteral("/.config/autostart/BvWatchdog.desktop");
    FOutFile = FRoot + QStringLiteral("/program-output.txt");
    FStartDay = QDate::currentDate();
  }

  void TearDown() override {
    // The program of the sanitized build reports what it finds on its
    // standard error (and ends there).
    const QString said = ProgramOutput();
    for (const char *report : {"Sanitizer", "runtime error:"})
      EXPECT_FALSE(said.contains(QLatin1String(report))) << "BvWatchdog reported: " << report;
    if (HasFailure()) {
      std::fprintf(stderr, "--- BvWatchdog said:\n%s\n--- daily log:\n%s\n", qPrintable(ProgramOutput()),
                   qPrintable(QString::fromUtf8(LogText())));
    }
  }

  QString Dir(const QString &Name) {
    const QString d = FRoot + u'/' + Name;
    QDir().mkpath(d);
    return d;
  }

  QString ProgramOutput() const {
    QFile f(FOutFile);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
  }

  // A second start with Args (in Env, else the test's environment): it hands
  // its request to the running program and ends; its exit code, -1 when it
  // did not end.
  int SecondStart(const QStringList &Args, const QProcessEnvironment *Env = nullptr) {
    QProcess p;
    p.setProcessEnvironment(Env ? *Env : FEnv);
    p.setStandardOutputFile(FOutFile, QIODevice::Append);
    p.setStandardErrorFile(FOutFile, QIODevice::Append);
    p.start(ProgramPath(), Args);
    if (!p.waitForStarted(StartDeadlineMs) || !p.waitForFinished(StartDeadlineMs)) {
      p.kill();
      p.waitForFinished();
      return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }

  // The day's log in the settings folder (no Borvane.ini names another).
  QString LogName() const {
    for (const QDate &d : {QDate::currentDate(), FStartDay}) {
      const QString name = FSettingsDir + QStringLiteral("/BvWatchdog ") + d.toString(QStringLiteral("yyyy-MM-dd")) +
                           QStringLiteral(".log");
      if (QFileInfo::exists(name)) return name;
    }
    return QString();
  }
  QByteArray LogText() const {
    const QString name = LogName();
    if (name.isEmpty()) return QByteArray();
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QStringList LogLines() const {
    QByteArray text = LogText();
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
    QStringList lines;
    for (const QByteArray &l : text.split('\n')) lines << QString::fromUtf8(l).remove(u'\r');
    return lines;
  }
  int CountLog(const QString &Line) const { return int(LogLines().count(Line)); }
  // How many log lines start with the line of Source in task TaskNr.
  int LinesOf(int TaskNr, const QString &Source) const {
    const QString head = QStringLiteral("   => %1: %2 => ").arg(TaskNr, 2, 10, QLatin1Char('0')).arg(Source);
    int n = 0;
    for (const QString &l : LogLines()) n += l.startsWith(head);
    return n;
  }
  int CountLogContaining(const QString &Text) const {
    int n = 0;
    for (const QString &l : LogLines()) n += l.contains(Text);
    return n;
  }
  // Asks the running program for a backup until Done holds.
  bool RequestUntil(const std::function<bool()> &Done) {
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < RunDeadlineMs) {
      if (SecondStart({"/force"}) != 0) return false;
      WaitUntil(Done, 2000);
    }
    return Done();
  }

  // The log line of a copied file.
  static QString CopyLine(int TaskNr, const QString &Source, const QString &Dest, const QString &TaskFile,
                          int Moved = 0) {
    QString l = QStringLiteral("   => %1: %2 => %3/").arg(TaskNr, 2, 10, QLatin1Char('0')).arg(Source, Dest);
    if (Moved > 0) l += QStringLiteral(" (+%1)").arg(Moved);
    return l + QStringLiteral(" (") + QFileInfo(TaskFile).fileName() + u')';
  }

  QString FRoot, FSettingsDir, FIniName, FTaskDir, FOutFile, FAutostart;
  QProcessEnvironment FEnv;
  QDate FStartDay;
};

// What a stored backup holds, as gzip and unzip read it (nothing while it is
// not there).
inline QByteArray Holds(Compression Mode, const QString &Path) {
  if (Mode == GZip) return RunTool("gzip", {"-dc", Path}).Out;
  if (Mode == Zip) return RunTool("unzip", {"-p", Path}).Out;
  QFile file(Path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString StoredName(Compression Mode, const QString &Name) {
  return Mode == GZip ? Name + ".gz" : Mode == Zip ? Name + ".zip" : Name;
}

inline void ExpectGzipHolds(const QString &File, const QByteArray &Content) {
  EXPECT_EQ(RunTool("gzip", {"-t", File}).ExitCode, 0) << File.toStdString();
  const ToolResult out = RunTool("gzip", {"-dc", File});
  EXPECT_EQ(out.ExitCode, 0) << File.toStdString();
  EXPECT_TRUE(out.Out == Content) << File.toStdString();
  EXPECT_EQ(RunTool("7z", {"t", File}).ExitCode, 0) << File.toStdString();
}

inline void ExpectZipHolds(const QString &File, const QByteArray &Content) {
  EXPECT_EQ(RunTool("unzip", {"-t", File}).ExitCode, 0) << File.toStdString();
  const ToolResult out = RunTool("unzip", {"-p", File});
  EXPECT_EQ(out.ExitCode, 0) << File.toStdString();
  EXPECT_TRUE(out.Out == Content) << File.toStdString();
  EXPECT_EQ(RunTool("7z", {"t", File}).ExitCode, 0) << File.toStdString();
}

}  // namespace wdprog
