/*
 * Checks how the settings folder is chosen, from a stored registry string to a folder on disk.
 * GetIniPath yields the stored text or the caller's default, and ResolveSettingsDir turns that
 * into an absolute folder with a trailing slash. InitIniDir also creates the folder and publishes
 * it through the globals IniDir and MainIniName, while InitIniDirOrProgramFolder can choose the
 * folder in PrgPath instead. The tests share the registry store files and these globals, so what
 * one changes has to be reset before the next runs.
 */
#include "platform/IniPath.h"

#include "BuConsts.h"
#include "TestEnv.h"
#include "platform/Registry.h"
#include "platform/Volumes.h"
#include "PathUtils.h"
#include "ProgramIdentity.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace bvtest;

namespace {

// XDG_CONFIG_HOME has to be set before the tests run, because SetUp deletes a folder below it.
QString configHome() { return QFile::decodeName(qgetenv("XDG_CONFIG_HOME")); }

// Each test starts with an empty user registry and settings folder.
class IniPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile::remove(TRegistry::StoreFileName(HKEY_CURRENT_USER));
    QDir(configHome() + "/Borvane6").removeRecursively();
  }
  // InitIniDir leaves its result in process-wide state, which would otherwise carry over into the
  // next test.
  void TearDown() override { SetIniDir(QString()); }
  // SetUp deleted the store, so the key may have to be created here. A failed ASSERT_TRUE leaves
  // only this helper; the calling test carries on.
  static void setIniPath(const QString &value) {
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(BvRegistryKey, true));
    reg.WriteString(BvIniPathValue, value);
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Settings folder

TEST_F(IniPathTest, IniPathMissingGivesTheDefault) {
  EXPECT_EQ(GetIniPath("Borvane6/"), "Borvane6/");
  EXPECT_EQ(ResolveSettingsDir(GetIniPath("Borvane6/")), configHome() + "/Borvane6/");
  // The key exists, the value does not.
  TRegistry reg(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey(BvRegistryKey, true));
  reg.WriteString("Other", "x");
  EXPECT_EQ(GetIniPath("Borvane6/"), "Borvane6/");
}

TEST_F(IniPathTest, IniPathValues) {
  struct Case {
    const char *stored;
    const char *iniPath;   // what GetIniPath returns
    QString resolved;      // the settings folder
  };
  // Only a leading slash makes a value absolute. "Sub/Dir" lands below the configuration folder,
  // and so does "  /with blanks  ", because its first character is a blank. An empty string counts
  // as missing and gives the default.
  const Case cases[] = {
      {"/srv/settings", "/srv/settings", "/srv/settings/"},
      {"/srv/settings/", "/srv/settings/", "/srv/settings/"},
      {"Sub/Dir/", "Sub/Dir/", configHome() + "/Sub/Dir/"},
      {"Sub/Dir", "Sub/Dir", configHome() + "/Sub/Dir/"},
      {"$HOME/x", "$HOME/x", configHome() + "/$HOME/x/"},  // returned as stored, nothing expanded
      {"", "Borvane6/", configHome() + "/Borvane6/"},
      {"  /with blanks  ", "  /with blanks  ", configHome() + "/  /with blanks  /"},
  };
  for (const Case &c : cases) {
    setIniPath(c.stored);
    EXPECT_EQ(GetIniPath("Borvane6/"), c.iniPath) << c.stored;
    EXPECT_EQ(ResolveSettingsDir(GetIniPath("Borvane6/")), c.resolved) << c.stored;
  }
}

TEST_F(IniPathTest, IniPathOfAnotherTypeCountsAsMissing) {
  TRegistry reg(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey(BvRegistryKey, true));
  reg.WriteInteger(BvIniPathValue, 5);
  EXPECT_EQ(GetIniPath("Default/"), "Default/");
  // Written by hand: a broken number is no string either.
  writeFile(TRegistry::StoreFileName(HKEY_CURRENT_USER), "[Software\\Borvane6]\nIniPath=dword:x\n");
  EXPECT_EQ(GetIniPath("Default/"), "Default/");
  // The machine store is not asked.
  writeFile(TRegistry::StoreFileName(HKEY_LOCAL_MACHINE), "[Software\\Borvane6]\nIniPath=/machine\n");
  // With the user store gone, the machine store holds the only IniPath, so getting the default
  // shows that it is not consulted.
  QFile::remove(TRegistry::StoreFileName(HKEY_CURRENT_USER));
  EXPECT_EQ(GetIniPath("Default/"), "Default/");
  // SetUp clears only the user store; this one would stay behind for later tests.
  QFile::remove(TRegistry::StoreFileName(HKEY_LOCAL_MACHINE));
}

TEST_F(IniPathTest, IniPathFromAHandWrittenStore) {
  // Section names match regardless of case, and blanks around a hand-written value are dropped,
  // unlike those written through TRegistry.
  writeFile(TRegistry::StoreFileName(HKEY_CURRENT_USER),
            "; written by hand\n[software\\BORVANE6]\n  IniPath =  /data/bv  \n");
  EXPECT_EQ(GetIniPath("Borvane6/"), "/data/bv");
}

TEST_F(IniPathTest, InitIniDirCreatesTheFolder) {
  // None of a, b and settings exists yet, so the missing parents have to be created too.
  const QString target = newTempDir() + "/a/b/settings";
  setIniPath(target);
  EXPECT_EQ(InitIniDir(configHome() + "/Borvane6/"), target + "/");
  EXPECT_EQ(IniDir, target + "/");
  EXPECT_EQ(MainIniName, target + "/Borvane.ini");
  EXPECT_TRUE(QFileInfo(target).isDir());
}

TEST_F(IniPathTest, InitIniDirFallsBackWhenTheFolderCannotBeMade) {
  const QString base = newTempDir();
  // A regular file stands where a parent folder is needed, so creating the folder fails whatever
  // rights the test runs with.
  writeFile(base + "/file", "x");
  setIniPath(base + "/file/settings");
  const QString appPath = configHome() + "/Borvane6/";
  EXPECT_EQ(InitIniDir(appPath), appPath);
  EXPECT_EQ(MainIniName, appPath + "Borvane.ini");
}

// Without an application-data folder the settings lie beside the program, so
// that a program on a stick takes them along; else the usual folder.
TEST_F(IniPathTest, InitIniDirOrProgramFolder) {
  const QString oldPrgPath = PrgPath;
  PrgPath = newTempDir() + "/prog/";
  EXPECT_EQ(InitIniDirOrProgramFolder(QString()), PrgPath);
  EXPECT_EQ(MainIniName, PrgPath + "Borvane.ini");
  const QString appPath = configHome() + "/Borvane6/";
  EXPECT_EQ(InitIniDirOrProgramFolder(appPath), appPath);
  // SetUp removed this folder, so its presence shows that the call above created it.
  EXPECT_TRUE(QFileInfo(appPath).isDir());
  PrgPath = oldPrgPath;
}

TEST_F(IniPathTest, SettingsFolderFromTheRegistryOrBesideAProgramOnAUsbDrive) {
  const QString appPath = GetUserAppDataDir() + QStringLiteral("/Borvane6/");
  const QString custom = bvtest::newTempDir(QStringLiteral("custom")) + QStringLiteral("/settings");
  {
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(BvRegistryKey, true));
    reg.WriteString(BvIniPathValue, custom);
  }
  EXPECT_EQ(InitIniDirOrProgramFolder(appPath), custom + QLatin1Char('/'));
  EXPECT_TRUE(QFileInfo(custom).isDir());
  EXPECT_EQ(MainIniName, custom + QStringLiteral("/Borvane.ini"));

  // A settings folder that cannot be created gives way to the application-data folder.
  const QString file = bvtest::newTempDir() + QStringLiteral("/plain");
  bvtest::writeFile(file, "x");
  {
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(BvRegistryKey, true));
    reg.WriteString(BvIniPathValue, file + QStringLiteral("/settings"));
  }
  EXPECT_EQ(InitIniDirOrProgramFolder(appPath), appPath);

  // The program on a USB stick keeps its settings beside itself.
  const QString savedPrgPath = PrgPath;
  // Volume lookups now read a prepared desktop description instead of the real machine.
  SetVolumeSystemRoot(QStringLiteral(BV_SOURCE_DIR) + QStringLiteral("/tests/common/data/volumes/desktop"));
  // IniPath still names the folder that cannot be created, so the two results below differ only
  // through the drive PrgPath lies on.
  PrgPath = QStringLiteral("/media/anna/BACKUP STICK/Borvane/");
  const QString usb = InitIniDirOrProgramFolder(appPath);
  // Copied now, because the next call overwrites MainIniName.
  const QString usbMain = MainIniName;
  PrgPath = QStringLiteral("/data/Borvane/");
  const QString disk = InitIniDirOrProgramFolder(appPath);
  // Both globals are restored before the results are compared.
  PrgPath = savedPrgPath;
  SetVolumeSystemRoot(QString());
  EXPECT_EQ(usb, QStringLiteral("/media/anna/BACKUP STICK/Borvane/"));
  EXPECT_EQ(usbMain, QStringLiteral("/media/anna/BACKUP STICK/Borvane/Borvane.ini"));
  EXPECT_EQ(disk, appPath);
  // Without an application-data folder the program folder serves.
  EXPECT_EQ(InitIniDirOrProgramFolder(QString()), AddTrailingDelimiter(PrgPath));
}
