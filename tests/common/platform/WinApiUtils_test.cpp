/*
 * Checks the answers about account, host, folders and platform against a second source. Python,
 * run as a separate program, tells the login, host, full name and machine that the library calls
 * must match. The folder test instead sets TMPDIR and XDG_DATA_DIRS itself, then unsets them to
 * reach the built-in defaults.
 */
#include "platform/WinApiUtils.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {

QString pythonLine(const QString &script) {
  // A failing script is only recorded, so the caller goes on with whatever was printed, perhaps
  // nothing.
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
  // The full name is the first comma-separated part of the field: "Full Name,Room 12" gives "Full
  // Name".
  const QString gecos =
      pythonLine(QStringLiteral("import os, pwd; print(pwd.getpwuid(os.geteuid()).pw_gecos.split(',')[0].strip())"));
  EXPECT_EQ(GetLoginName(), login);
  EXPECT_EQ(GetComputerName(), host);
  EXPECT_FALSE(GetComputerName().contains(QLatin1Char('.')));
  QString name;
  ASSERT_TRUE(GetUserNameEx(NameSamCompatible, name));
  EXPECT_EQ(name, host + QLatin1Char('\\') + login);
  EXPECT_EQ(GetDomainUserName(), name);
  // Success depends on the account: without a full name the call must fail and also clear the
  // host\login left in name.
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

  // The relative entry is passed over, and the first absolute one is returned without its closing
  // slash.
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
  // "64" is found in x86_64 and aarch64; s390x is 64-bit without saying so.
  EXPECT_EQ(IsWindows64Bit(), machine.contains(QLatin1String("64")) || machine == QLatin1String("s390x"));
  EXPECT_EQ(IsNative64BitProcess(), IsWindows64Bit() && sizeof(void *) == 8);
  EXPECT_TRUE(IsNT6OrLater());
  EXPECT_FALSE(IsRunningOnWine());
  EXPECT_EQ(CancelNetConnection(), -1);
}
