/*
 * Gives tests private folders, child processes, repeatable data and process-wide settings that are
 * put back when a guard ends. tempRoot() reads BV_TEST_ROOT, which the test main sets before any
 * test runs, and newTempDir() builds below it; makeZip() goes through runPython(), which goes
 * through run(). File and process errors are non-fatal GoogleTest failures, so the caller goes on
 * with an empty or default result. The limit, signal and environment guards change the whole
 * process, so guards of the same setting must end in the reverse order of their making.
 */
#include "TestEnv.h"

#include <ctime>

#include <gtest/gtest.h>

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

#include <sys/types.h>

namespace bvtest {

QString tempRoot() { return QString::fromLocal8Bit(qgetenv("BV_TEST_ROOT")); }

QString newTempDir(const QString &hint) {
  static QAtomicInt counter;
  // One counter serves every hint: "hold" and then "t" as the first two calls give hold-0 and t-1.
  const QString path = tempRoot() + QStringLiteral("/%1-%2").arg(hint).arg(counter.fetchAndAddOrdered(1));
  QDir().mkpath(path);
  return path;
}

QByteArray readFile(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read " << path.toStdString();
    return {};
  }
  return f.readAll();
}

void writeFile(const QString &path, const QByteArray &data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
    ADD_FAILURE() << "cannot write " << path.toStdString();
}

RunResult run(const QString &program, const QStringList &args, const QByteArray &input, int timeoutMs,
              const QString &workDir) {
  RunResult r;
  QProcess p;
  if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
  p.start(program, args);
  if (!p.waitForStarted(kWaitGuardMs)) {
    ADD_FAILURE() << "cannot start " << program.toStdString();
    return r;
  }
  if (!input.isEmpty()) p.write(input);
  // A program that reads its input to the end would otherwise wait until the timeout.
  p.closeWriteChannel();
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    ADD_FAILURE() << program.toStdString() << " did not finish in time";
  }
  // A crash or the kill above gives -1, as does a program that never started; output written
  // before the end is still returned.
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

// Signal 0 delivers nothing and only asks whether the pid exists. A zombie still exists, so a
// child must be reaped by its parent before this turns true.
bool waitForProcessGone(qint64 pid, int guardMs) {
  const QDeadlineTimer deadline(guardMs);
  while (::kill(pid_t(pid), 0) == 0 && !deadline.hasExpired()) QThread::msleep(10);
  return ::kill(pid_t(pid), 0) != 0;
}

QProcessEnvironment scheduledRunEnvironment(const QString &root, const QString &home, const QString &runtime,
                                            const QString &systemBus) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // LC_ALL, LC_MESSAGES and LANGUAGE would outrank the LANG set below.
  for (const char *name :
       {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_ID", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
    env.remove(QString::fromLatin1(name));
  env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
  env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
  env.insert(QStringLiteral("XDG_CONFIG_DIRS"), root + QStringLiteral("/etc/xdg"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  // A socket where no bus listens.
  const QString noBus = QStringLiteral("unix:path=") + runtime + QStringLiteral("/no-bus");
  // An explicit address keeps D-Bus libraries from falling back to their default bus.
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), noBus);
  env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus.isEmpty() ? noBus : systemBus);
  return env;
}

QString python3() { return QStringLiteral("/usr/bin/python3"); }

// With -c, Python puts "-c" in sys.argv[0], so args start at sys.argv[1].
RunResult runPython(const QString &script, const QStringList &args, const QByteArray &input) {
  return run(python3(), QStringList{QStringLiteral("-c"), script} + args, input);
}

QString binDir() { return QStringLiteral(BV_SUPPORT_BIN_DIR); }

QByteArray randomBytes(int size, quint32 seed) {
  QRandomGenerator g(seed);
  QByteArray b(size, Qt::Uninitialized);
  for (char &c : b) c = char(g.bounded(256));
  return b;
}

void makeZip(const QString &path, const QStringList &nameContentPairs, ZipEntries entries) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  // argv holds the path, the method and then the pairs from index 3; an odd list makes the script
  // fail on the missing content.
  const RunResult r = runPython(
      QStringLiteral(R"(
import sys, zipfile
method = zipfile.ZIP_STORED if sys.argv[2] == 'stored' else zipfile.ZIP_DEFLATED
with zipfile.ZipFile(sys.argv[1], 'w', method) as z:
    for i in range(3, len(sys.argv), 2):
        z.writestr(sys.argv[i], sys.argv[i + 1])
)"),
      QStringList{path, entries == ZipEntries::Stored ? QStringLiteral("stored") : QStringLiteral("deflated")} +
          nameContentPairs);
  if (r.exitCode != 0)
    ADD_FAILURE() << "cannot write the zip archive " << path.toStdString() << ": " << r.err.toStdString();
}

// The signal is ignored before the limit drops, and the destructor undoes both in reverse. Only
// the soft limit changes, so raising it again needs no privilege.
FileSizeLimit::FileSizeLimit(rlim_t limitBytes) {
  getrlimit(RLIMIT_FSIZE, &FOld);
  FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit l = FOld;
  l.rlim_cur = limitBytes;
  setrlimit(RLIMIT_FSIZE, &l);
}

FileSizeLimit::~FileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &FOld);
  std::signal(SIGXFSZ, FOldHandler);
}

ScopedEnv::ScopedEnv(const char *name) : FName(name) {
  // The test for being set keeps an empty value apart from no value. The other constructors
  // delegate here first, so the old value is saved before they change it.
  if (qEnvironmentVariableIsSet(name)) FOld = qgetenv(name);
}

ScopedEnv::ScopedEnv(const char *name, const char *value) : ScopedEnv(name) { set(value); }

ScopedEnv::ScopedEnv(const char *name, const QString &value) : ScopedEnv(name) { set(value); }

ScopedEnv::ScopedEnv(const char *name, const QByteArray &value) : ScopedEnv(name) { set(value); }

ScopedEnv::ScopedEnv(const char *name, std::nullopt_t) : ScopedEnv(name) { unset(); }

ScopedEnv::~ScopedEnv() {
  if (FOld) qputenv(FName.constData(), *FOld);
  else qunsetenv(FName.constData());
}

void ScopedEnv::set(const char *value) {
  if (value) qputenv(FName.constData(), QByteArray(value));
  else unset();
}

void ScopedEnv::set(const QString &value) { qputenv(FName.constData(), QFile::encodeName(value)); }

void ScopedEnv::set(const QByteArray &value) { qputenv(FName.constData(), value); }

void ScopedEnv::unset() { qunsetenv(FName.constData()); }

ScopedZone::ScopedZone(const char *zone) : FEnv(new ScopedEnv("TZ", zone)) { ::tzset(); }

ScopedZone::~ScopedZone() {
  // The variable must be back before tzset() reads it; left to the member's own destructor, that
  // would happen only after this body.
  FEnv.reset();
  ::tzset();
}

}  // namespace bvtest
