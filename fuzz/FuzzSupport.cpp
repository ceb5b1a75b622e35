#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace bvfuzz {
namespace {

QString &Root() {
  static QString root;
  return root;
}

void RemoveRoot() {
  if (!Root().isEmpty()) QDir(Root()).removeRecursively();
}

}  // namespace

QString ScratchDir() { return Root() + QStringLiteral("/scratch"); }

void ResetScratch() {
  QDir(ScratchDir()).removeRecursively();
  QDir().mkpath(ScratchDir());
}

QString WriteScratchFile(const QString &Name, const QByteArray &Data) {
  const QString path = ScratchDir() + QLatin1Char('/') + Name;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(Data) != Data.size())
    Fail("cannot write a scratch file");
  return path;
}

QByteArray ReadScratchFile(const QString &Name) {
  QFile f(ScratchDir() + QLatin1Char('/') + Name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Fail(const char *What) {
  std::fprintf(stderr, "property violated: %s\n", What);
  std::fflush(stderr);
  std::abort();
}

quint8 TInput::Byte() { return AtEnd() ? 0 : quint8(FData.at(FPos++)); }

QByteArray TInput::Until(char Sep) {
  if (AtEnd()) return {};
  int end = FData.indexOf(Sep, FPos);
  if (end < 0) end = FData.size();
  const QByteArray part = FData.mid(FPos, end - FPos);
  FPos = end + 1;
  return part;
}

QByteArray TInput::Rest() {
  if (AtEnd()) return {};
  const QByteArray part = FData.mid(FPos);
  FPos = FData.size();
  return part;
}

}  // namespace bvfuzz

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  // A private tree below the temporary folder: HOME, the XDG folders and the
  // scratch folder, removed again when the process ends normally.
  // BV_FUZZ_ROOT names the tree instead: a run with a fixed seed then sees
  // the same paths every time, and takes the same way through the code.
  QByteArray templ = qgetenv("BV_FUZZ_ROOT");
  if (!templ.isEmpty()) {
    QDir(QFile::decodeName(templ)).removeRecursively();
    if (!QDir().mkpath(QFile::decodeName(templ))) {
      std::fprintf(stderr, "cannot make %s\n", templ.constData());
      std::exit(2);
    }
  } else {
    QByteArray tmp = qgetenv("TMPDIR");
    if (tmp.isEmpty()) tmp = "/tmp";
    templ = tmp + "/bvfuzz-XXXXXX";
    if (!mkdtemp(templ.data())) {
      std::perror("mkdtemp");
      std::exit(2);
    }
  }
  bvfuzz::Root() = QFile::decodeName(templ);
  std::atexit(bvfuzz::RemoveRoot);
  const auto setDir = [&](const char *var, const char *sub) {
    const QByteArray path = templ + "/" + sub;
    QDir().mkpath(QFile::decodeName(path));
    qputenv(var, path);
  };
  setDir("HOME", "home");
  setDir("XDG_CONFIG_HOME", "home/.config");
  setDir("XDG_DATA_HOME", "home/.local/share");
  setDir("XDG_CACHE_HOME", "home/.cache");
  setDir("XDG_STATE_HOME", "home/.local/state");
  setDir("XDG_CONFIG_DIRS", "etc/xdg");
  setDir("XDG_DATA_DIRS", "usr/share");
  setDir("XDG_RUNTIME_DIR", "run");
  QFile::setPermissions(QFile::decodeName(templ + "/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + templ + "/run/no-session-bus");
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + templ + "/run/no-system-bus");
  qputenv("BORVANE_SYSLOG_SOCKET", templ + "/run/no-syslog");
  qunsetenv("DISPLAY");
  qunsetenv("WAYLAND_DISPLAY");
  bvfuzz::ResetScratch();
  // Kept for the life of the process; the code under test may ask for it.
  static int appArgc = 1;
  static char appName[] = "bvfuzz";
  static char *appArgv[] = {appName, nullptr};
  static QCoreApplication *app = new QCoreApplication(appArgc, appArgv);
  (void)app;
  (void)argc;
  (void)argv;
  return 0;
}
