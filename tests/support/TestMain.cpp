// Shared main of all test executables: a private HOME and XDG tree, the
// offscreen platform, and an application object for code that needs one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

int main(int argc, char **argv) {
  QTemporaryDir root(QDir::tempPath() + QStringLiteral("/bvtest-XXXXXX"));
  if (!root.isValid()) return 2;
  const QByteArray base = QFile::encodeName(root.path());
  const auto setDir = [&](const char *var, const char *sub) {
    const QByteArray path = base + "/" + sub;
    QDir().mkpath(QFile::decodeName(path));
    qputenv(var, path);
  };
  qputenv("BV_TEST_ROOT", base);
  setDir("HOME", "home");
  setDir("XDG_CONFIG_HOME", "home/.config");
  setDir("XDG_DATA_HOME", "home/.local/share");
  setDir("XDG_CACHE_HOME", "home/.cache");
  setDir("XDG_STATE_HOME", "home/.local/state");
  setDir("XDG_CONFIG_DIRS", "etc/xdg");
  setDir("XDG_DATA_DIRS", "usr/share");
  setDir("XDG_RUNTIME_DIR", "run");
  QFile::setPermissions(QFile::decodeName(base + "/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qunsetenv("DISPLAY");
  qunsetenv("WAYLAND_DISPLAY");
  // The session bus of the developer's desktop must never be reached.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + base + "/run/no-session-bus");
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + base + "/run/no-system-bus");
  qputenv("BORVANE_SYSLOG_SOCKET", base + "/run/no-syslog");

  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
