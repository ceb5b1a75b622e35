#include "platform/WinApiUtils.h"

#include "MockLogind.h"
#include "TestEnv.h"
#include "platform/Session.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>


namespace {

QString pythonLine(const QString &script) {
  const bvtest::RunResult r = bvtest::runPython(script);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return QString::fromUtf8(r.out).trimmed();
}

}  // namespace

// ---------------------------------------------------------------------------
// Names and folders.

TEST(SystemNames, UserAndComputerAgreeWithTheSystem) {
  const QString login = pythonLine(QStringLiteral("import os, pwd; print(pwd.getpwuid(os.geteuid()).pw_name)"));
  const QString host = pythonLine(QStringLiteral("import socket; print(socket.gethostname().split('.')[0])"));
  const QString gecos =
      pythonLine(QStringLiteral("import os, pwd; print(pwd.getpwuid(os.geteuid()).pw_gecos.split(',')[0].strip())"));
  EXPECT_EQ(GetLoginName(), login);
  EXPECT_EQ(GetComputerName(), host);
  EXPECT_FALSE(GetComputerName().contains(QLatin1Char('.')));
  QString name;
  ASSERT_TRUE(GetUserNameEx(NameSamCompatible, name));
  EXPECT_EQ(name, host + QLatin1Char('\\') + login);
  EXPECT_EQ(GetDomainUserName(), name);
  EXPECT_EQ(GetUserNameEx(NameDisplay, name), !gecos.isEmpty());
  EXPECT_EQ(name, gecos);
  // Formats without a counterpart fail and leave no name.
  name = QStringLiteral("junk");
  EXPECT_FALSE(GetUserNameEx(8, name));
  EXPECT_EQ(name, QString());
}

TEST(SystemFolders, TempAllUsersAndPublic) {
  const QString dir = bvtest::newTempDir(QStringLiteral("tmpdir"));
  bvtest::ScopedEnv tmp("TMPDIR", dir);
  EXPECT_EQ(GetTempDir(), dir + QLatin1Char('/'));
  tmp.unset();
  EXPECT_EQ(GetTempDir(), QStringLiteral("/tmp/"));

  bvtest::ScopedEnv dataDirs("XDG_DATA_DIRS", "relative/share:/opt/share/:/usr/share");
  EXPECT_EQ(GetAllUsersProfile(), QStringLiteral("/opt/share"));
  dataDirs.unset();
  EXPECT_EQ(GetAllUsersProfile(), QStringLiteral("/usr/local/share"));

  // Below the test's private HOME.
  EXPECT_TRUE(GetPublicDir().startsWith(QDir::homePath() + QLatin1Char('/'))) << GetPublicDir().toStdString();
  EXPECT_EQ(GetWindowsDir(), QStringLiteral("/"));
}

TEST(SystemVersion, BitnessAndPlatformTests) {
  const QString machine = pythonLine(QStringLiteral("import platform; print(platform.machine())"));
  EXPECT_EQ(IsWindows64Bit(), machine.contains(QLatin1String("64")) || machine == QLatin1String("s390x"));
  EXPECT_EQ(IsNative64BitProcess(), IsWindows64Bit() && sizeof(void *) == 8);
  EXPECT_TRUE(IsNT6OrLater());
  EXPECT_FALSE(IsRunningOnWine());
  EXPECT_EQ(CancelNetConnection(), -1);
}

// ---------------------------------------------------------------------------
// Screen reader.

TEST(ScreenReader, NoSessionBusMeansNone) {
  // The test main points the session bus at a socket that does not exist.
  EXPECT_FALSE(IsScreenReaderActive());
  // No address at all, and no bus below XDG_RUNTIME_DIR.
  bvtest::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  EXPECT_FALSE(IsScreenReaderActive());
}

TEST(ScreenReader, FollowsTheAccessibilityBus) {
  bvtest::PrivateBus bus("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
  // A session bus without accessibility service.
  EXPECT_FALSE(IsScreenReaderActive());
  const QString service = QStringLiteral("org.a11y.Bus");
  const QString path = QStringLiteral("/org/a11y/bus");
  const QString iface = QStringLiteral("org.a11y.Status");
  ASSERT_TRUE(bus.startMock({QStringLiteral("--session"), service, path, iface}, service)) << bus.error().toStdString();
  // The service without the property.
  EXPECT_FALSE(IsScreenReaderActive());
  QDBusMessage r = bus.call(service, path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddProperty"),
                            {iface, QStringLiteral("ScreenReaderEnabled"), QVariant::fromValue(QDBusVariant(true))});
  ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
  EXPECT_TRUE(IsScreenReaderActive());
  r = bus.call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
               {iface, QStringLiteral("ScreenReaderEnabled"), QVariant::fromValue(QDBusVariant(false))});
  ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
  EXPECT_FALSE(IsScreenReaderActive());
}

// ---------------------------------------------------------------------------
// Processes.

TEST(Processes, FindsARunningProgramByNameAndPath) {
  const QString dir = bvtest::newTempDir(QStringLiteral("proc"));
  const QString exe = QFileInfo(dir).canonicalFilePath() + QStringLiteral("/BvProbeSleeper");
  ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), exe));
  EXPECT_FALSE(IsProcessRunning(QStringLiteral("BvProbeSleeper"), false));

  QProcess p;
  p.start(exe, {QStringLiteral("300")});
  ASSERT_TRUE(p.waitForStarted());
  EXPECT_TRUE(IsProcessRunning(QStringLiteral("BvProbeSleeper"), false));
  EXPECT_TRUE(IsProcessRunning(QStringLiteral("bvprobesleeper"), false));
  EXPECT_FALSE(IsProcessRunning(QStringLiteral("BvProbeSleepe"), false));
  EXPECT_FALSE(IsProcessRunning(QStringLiteral("BvProbeSleeper"), true));  // not a path
  EXPECT_TRUE(IsProcessRunning(exe, true));
  EXPECT_FALSE(IsProcessRunning(exe.toUpper(), true));
  EXPECT_FALSE(IsProcessRunning(QString(), false));
  EXPECT_EQ(GetProcessImageName(p.processId()), exe);
  // Removing the program file while it runs does not change its name.
  ASSERT_TRUE(QFile::remove(exe));
  EXPECT_EQ(GetProcessImageName(p.processId()), exe);
  EXPECT_TRUE(IsProcessRunning(QStringLiteral("BvProbeSleeper"), false));

  p.kill();
  ASSERT_TRUE(p.waitForFinished());
  EXPECT_FALSE(IsProcessRunning(QStringLiteral("BvProbeSleeper"), false));
}

TEST(Processes, ImageNameOfOwnAndMissingProcesses) {
  EXPECT_EQ(GetProcessImageName(getpid()), QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
  EXPECT_EQ(GetProcessImageName(0), QString());
  EXPECT_EQ(GetProcessImageName(-1), QString());
  EXPECT_EQ(GetProcessImageName(4194304 + 17), QString());  // above the largest process id
}

// ---------------------------------------------------------------------------
// Power.

TEST(Power, SuspendSystemAsksLogind) {
  EXPECT_FALSE(SuspendSystem(false, false, false));  // no system bus
  EXPECT_FALSE(SessionErrorText().isEmpty());
  bvtest::MockLogind logind;
  ASSERT_TRUE(logind.isRunning()) << logind.error().toStdString();
  EXPECT_TRUE(SuspendSystem(true, false, true)) << SessionErrorText().toStdString();
  EXPECT_TRUE(SuspendSystem(false, true, false)) << SessionErrorText().toStdString();
  QStringList actions;
  for (const bvtest::MockCall &c : logind.managerCalls())
    if (c.method == QLatin1String("Suspend") || c.method == QLatin1String("Hibernate")) actions << c.method;
  EXPECT_EQ(actions, (QStringList{QStringLiteral("Hibernate"), QStringLiteral("Suspend")}));
  EXPECT_FALSE(logind.managerCallNames().contains(QStringLiteral("PowerOff")));
}

TEST(Power, ClearShutdownBlockReasonReleasesOwnLocks) {
  bvtest::MockLogind logind;
  ASSERT_TRUE(logind.isRunning()) << logind.error().toStdString();
  ASSERT_TRUE(TakeShutdownInhibitor(QStringLiteral("Mailkeep"), QStringLiteral("Backup")));
  QList<TInhibitor> list;
  ASSERT_TRUE(ListInhibitors(list));
  EXPECT_EQ(list.size(), 1);
  EXPECT_TRUE(ClearShutdownBlockReason());
  // Nothing held: still a success.
  EXPECT_TRUE(ClearShutdownBlockReason(42));
}
