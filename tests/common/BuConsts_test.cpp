#include "BuConsts.h"
#include "TestEnv.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

// This test program carries a version record like every program of the suite.
BV_PROGRAM_VERSION_INFO("BuConsts test", "Start-up tests");

using namespace bvtest;

namespace {

QString configHome() { return QFile::decodeName(qgetenv("XDG_CONFIG_HOME")); }

// Each test starts with an empty user registry and settings folder and ends
// with the identity and version state it found.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile::remove(TRegistry::StoreFileName(HKEY_CURRENT_USER));
    QDir(configHome() + "/Borvane6").removeRecursively();
    QDir(configHome() + "/Borvane5").removeRecursively();
    FPrgFile = PrgFileName;
    ReadProgramVersionResource(FResource);
    PrgVersionInfo = TFileVersionInfo();
  }
  void TearDown() override {
    InitProgramIdentity(FPrgFile);
    SetProgramVersionResource(FResource);
    PrgVersionInfo = TFileVersionInfo();
    IniDir.clear();
    MainIniName.clear();
  }
  static void setIniPath(const QString &value) {
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(BvRegistryKey, true));
    reg.WriteString(BvIniPathValue, value);
  }

  QString FPrgFile;
  TFileVersionInfo FResource;
};

}  // namespace

// ---------------------------------------------------------------------------
// Program identity

TEST_F(StartupTest, IdentityIsTheRunningProgram) {
  const QFileInfo exe(QCoreApplication::applicationFilePath());
  EXPECT_EQ(PrgPath, exe.absolutePath() + "/");
  EXPECT_EQ(PrgName, "test_common");
  EXPECT_TRUE(CfgFileName.isEmpty());

  InitProgramIdentity("/opt/borvane/bin/Mailkeep.bin");
  EXPECT_EQ(PrgPath, "/opt/borvane/bin/");
  EXPECT_EQ(PrgName, "Mailkeep");
  EXPECT_EQ(PrgFileName, "/opt/borvane/bin/Mailkeep.bin");
}

TEST_F(StartupTest, StartupFlags) {
  EXPECT_EQ(Is64BitProcess, sizeof(void *) == 8);
  if (Is64BitProcess) {
    EXPECT_TRUE(IsWin64);
  }
  EXPECT_EQ(RightsYears, QStringLiteral(BV_FIRST_YEAR "-%1 ").arg(QDate::currentDate().year()));
  EXPECT_FALSE(ScreenReaderActive);
}

// ---------------------------------------------------------------------------
// Version texts

TEST(FormatVersionText, CutsToTheAskedComponents) {
  struct Case {
    const char *version;
    int components;
    const char *expected;
  };
  const Case cases[] = {
      {"4.8.1.27", 3, "4.8.1"}, {"4.8.1.27", 2, "4.8"},   {"4.8.1.27", 4, "4.8.1.27"},
      {"4.8.1.27", 9, "4.8.1.27"}, {"4.8", 3, "4.8"},      {"4.8", 2, "4.8"},
      {"4.8", 1, "4"},          {"4", 1, "4"},            {"4.8.1.27", 1, "4"},
      {"4.8.1.27", 0, "4"},     {"", 3, ""},              {"6.0.0.1", 3, "6.0.0"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FormatVersionText(c.version, c.components), QString("Version ") + c.expected)
        << c.version << " / " << c.components;
}

TEST_F(StartupTest, ProgramInfoFromTheEmbeddedRecord) {
  QString name, versionPart, fileDate, title;
  GetProgramInfoEx("DefName", "1.2.3.4", "Notice", 3, name, versionPart, fileDate);
  EXPECT_EQ(name, "BuConsts test");
  EXPECT_EQ(versionPart, QStringLiteral(" (Version %1)").arg(FormatVersionText(BV_VERSION, 3).mid(8)));
  EXPECT_EQ(PrgVersionInfo.Version, BV_VERSION);
  EXPECT_EQ(PrgVersionInfo.Description, "Start-up tests");
  EXPECT_EQ(PrgVersionInfo.Company, BV_COMPANY_NAME);
  EXPECT_EQ(PrgVersionInfo.Comments, FormatVersionText(BV_VERSION, 3));
  EXPECT_EQ(fileDate, QLocale().toString(QFileInfo(PrgFileName).lastModified().date(), QLocale::ShortFormat));
  EXPECT_FALSE(fileDate.isEmpty());

  GetProgramInfo("DefName", "1.2.3.4", "Notice", 2, title, fileDate);
  EXPECT_EQ(title, "BuConsts test (" + FormatVersionText(BV_VERSION, 2) + ")");
}

TEST_F(StartupTest, ProgramInfoWithoutInternalNameTakesTheDefaultName) {
  TFileVersionInfo info;
  info.Version = "2.5.7.9";
  SetProgramVersionResource(info);
  QString name, versionPart, fileDate;
  GetProgramInfoEx("Mailkeep", "1.0", "n", 3, name, versionPart, fileDate);
  EXPECT_EQ(name, "Mailkeep");
  EXPECT_EQ(versionPart, " (Version 2.5.7)");
}

TEST_F(StartupTest, ProgramWithoutVersionRecordUsesTheDefaults) {
  SetProgramVersionResource(std::nullopt);
  QString name, versionPart, fileDate;
  GetProgramInfoEx("Pocketsafe", "3.1.4.1", "(c) someone", 3, name, versionPart, fileDate);
  EXPECT_EQ(name, "Pocketsafe");
  EXPECT_EQ(versionPart, " (Version 3.1.4)");
  EXPECT_EQ(PrgVersionInfo.Version, "3.1.4.1");
  EXPECT_EQ(PrgVersionInfo.Copyright, "(c) someone");
  EXPECT_TRUE(PrgVersionInfo.Company.isEmpty());
}

TEST_F(StartupTest, ProgramVersionTextBeforeProgramInfo) {
  // Before GetProgramInfo the program file's own version counts, without its last part.
  TFileVersionInfo info;
  info.Version = "7.1.2.3";
  SetProgramVersionResource(info);
  EXPECT_EQ(GetProgramVersionText(4, "0.0.0.0"), "Version 7.1.2");
  SetProgramVersionResource(std::nullopt);
  EXPECT_EQ(GetProgramVersionText(4, "0.0.0.0"), "Version 0.0.0.0");
  PrgVersionInfo.Version = "5.4.3.2";
  EXPECT_EQ(GetProgramVersionText(2, "0.0.0.0"), "Version 5.4");
}

TEST(VersionInfoBlob, ParsesAndRejects) {
  static const char blob[] = BV_VERSION_INFO_MARKER "\0InternalName=X  \0FileVersion=1.2\0Bogus\0Comments=a=b\0";
  TFileVersionInfo info;
  ASSERT_TRUE(ParseVersionInfoBlob(blob, sizeof blob, info));
  EXPECT_EQ(info.InternalName, "X");
  EXPECT_EQ(info.Version, "1.2");
  EXPECT_EQ(info.Comments, "a=b");
  static const char other[] = "SOMETHING\0InternalName=X\0";
  EXPECT_FALSE(ParseVersionInfoBlob(other, sizeof other, info));
  EXPECT_FALSE(ParseVersionInfoBlob(blob, 5, info));
}

// The record sits in its own ELF section, where readers of other program files
// find it; objcopy (binutils) extracts it as an outside reader would.
TEST(VersionInfoBlob, ProgramFileCarriesItsRecord) {
  const QString out = newTempDir() + "/section.bin";
  const RunResult r = run("objcopy", {"-O", "binary", "--only-section=" BV_VERSION_INFO_SECTION,
                                      QCoreApplication::applicationFilePath(), out});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QByteArray data = readFile(out);
  TFileVersionInfo info;
  ASSERT_TRUE(ParseVersionInfoBlob(data.constData(), size_t(data.size()), info));
  EXPECT_EQ(info.InternalName, "BuConsts test");
  EXPECT_EQ(info.Version, BV_VERSION);
  EXPECT_EQ(info.ProductName, "Borvane");
  EXPECT_EQ(info.Copyright, "© " BV_FIRST_YEAR " " BV_COMPANY_NAME);
}

// ---------------------------------------------------------------------------
// Folders

TEST_F(StartupTest, AppDataFolder) {
  const QString config = configHome();
  EXPECT_EQ(GetUserAppDataDir(), config);
  {
    ScopedEnv e("XDG_CONFIG_HOME", config + "//");
    EXPECT_EQ(GetUserAppDataDir(), config);
  }
  {
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    ScopedEnv e("XDG_CONFIG_HOME", QString("relative/config"));
    EXPECT_EQ(GetUserAppDataDir(), QFile::decodeName(qgetenv("HOME")) + "/.config");
  }
  {
    ScopedEnv e1("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv e2("HOME", std::nullopt);
    EXPECT_EQ(GetUserAppDataDir(), "");
  }
}

TEST_F(StartupTest, AppDataSubDir) {
  const QString sub = "Deep/Er/";
  EXPECT_EQ(GetAppDataSubDir(sub, false), configHome() + "/Deep/Er/");
  EXPECT_FALSE(QFileInfo::exists(configHome() + "/Deep"));
  EXPECT_EQ(GetAppDataSubDir(sub, true), configHome() + "/Deep/Er/");
  EXPECT_TRUE(QFileInfo(configHome() + "/Deep/Er").isDir());
  QDir(configHome() + "/Deep").removeRecursively();
}

TEST_F(StartupTest, AppDataSubDirFallsBackToTheProgramFolder) {
  {
    ScopedEnv e1("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv e2("HOME", std::nullopt);
    EXPECT_EQ(GetAppDataSubDir("Borvane6/", false), PrgPath);
    EXPECT_EQ(GetAppDataSubDir("Borvane6/", true), PrgPath);
  }
  // A regular file where the folder must go: creating it fails, for root too.
  const QString blocked = newTempDir() + "/config";
  writeFile(blocked + "/Borvane6", "not a folder");
  ScopedEnv e("XDG_CONFIG_HOME", blocked);
  EXPECT_EQ(GetAppDataSubDir("Borvane6/", false), blocked + "/Borvane6/");
  EXPECT_EQ(GetAppDataSubDir("Borvane6/", true), PrgPath);
  EXPECT_EQ(GetAppDataSubDir("Borvane6/Sub/", true), PrgPath);
}

TEST_F(StartupTest, SuitePaths) {
  QString app, user, prog;
  GetSuitePaths(app, user, prog);
  EXPECT_EQ(app, configHome() + "/Borvane6/");
  EXPECT_FALSE(QFileInfo::exists(app));  // not created
  EXPECT_EQ(user, QFile::decodeName(qgetenv("HOME")) + "/Documents/");

  // A user-dirs file moves the Documents folder.
  writeFile(configHome() + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n");
  GetSuitePaths(app, user, prog);
  EXPECT_EQ(user, QFile::decodeName(qgetenv("HOME")) + "/Papiere/");
  QString app2, user2;
  GetAppAndUserPath(app2, user2);
  EXPECT_EQ(app2, app);
  EXPECT_EQ(user2, user);
  QFile::remove(configHome() + "/user-dirs.dirs");

  InitProgramIdentity("/usr/local/bin/Mailkeep");
  GetSuitePaths(app, user, prog);
  EXPECT_EQ(prog, "/usr/local/");
  InitProgramIdentity("/home/u/portable/Mailkeep");
  GetSuitePaths(app, user, prog);
  EXPECT_EQ(prog, "/home/u/portable/");

  ScopedEnv e1("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv e2("HOME", std::nullopt);
  GetSuitePaths(app, user, prog);
  EXPECT_EQ(app, PrgPath);
}

// ---------------------------------------------------------------------------
// Settings folder

TEST_F(StartupTest, IniPathMissingGivesTheDefault) {
  EXPECT_EQ(GetIniPath("Borvane6/"), "Borvane6/");
  EXPECT_EQ(ResolveSettingsDir(GetIniPath("Borvane6/")), configHome() + "/Borvane6/");
  // The key exists, the value does not.
  TRegistry reg(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey(BvRegistryKey, true));
  reg.WriteString("Other", "x");
  EXPECT_EQ(GetIniPath("Borvane6/"), "Borvane6/");
}

TEST_F(StartupTest, IniPathValues) {
  struct Case {
    const char *stored;
    const char *iniPath;   // what GetIniPath returns
    QString resolved;      // the settings folder
  };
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

TEST_F(StartupTest, IniPathOfAnotherTypeCountsAsMissing) {
  TRegistry reg(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey(BvRegistryKey, true));
  reg.WriteInteger(BvIniPathValue, 5);
  EXPECT_EQ(GetIniPath("Default/"), "Default/");
  // Written by hand: a broken number is no string either.
  writeFile(TRegistry::StoreFileName(HKEY_CURRENT_USER), "[Software\\Borvane6]\nIniPath=dword:x\n");
  EXPECT_EQ(GetIniPath("Default/"), "Default/");
  // The machine store is not asked.
  writeFile(TRegistry::StoreFileName(HKEY_LOCAL_MACHINE), "[Software\\Borvane6]\nIniPath=/machine\n");
  QFile::remove(TRegistry::StoreFileName(HKEY_CURRENT_USER));
  EXPECT_EQ(GetIniPath("Default/"), "Default/");
  QFile::remove(TRegistry::StoreFileName(HKEY_LOCAL_MACHINE));
}

TEST_F(StartupTest, IniPathFromAHandWrittenStore) {
  writeFile(TRegistry::StoreFileName(HKEY_CURRENT_USER),
            "; written by hand\n[software\\BORVANE6]\n  IniPath =  /data/bv  \n");
  EXPECT_EQ(GetIniPath("Borvane6/"), "/data/bv");
}

TEST_F(StartupTest, RelativeSettingsFolderWithoutAppDataGoesBelowTheProgramFolder) {
  ScopedEnv e1("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv e2("HOME", std::nullopt);
  EXPECT_EQ(ResolveSettingsDir("Borvane6/"), PrgPath + "Borvane6/");
  EXPECT_EQ(ResolveSettingsDir(""), PrgPath);
  EXPECT_EQ(ResolveSettingsDir("/abs"), "/abs/");
}

TEST_F(StartupTest, InitIniDirCreatesTheFolder) {
  const QString target = newTempDir() + "/a/b/settings";
  setIniPath(target);
  EXPECT_EQ(InitIniDir(configHome() + "/Borvane6/"), target + "/");
  EXPECT_EQ(IniDir, target + "/");
  EXPECT_EQ(MainIniName, target + "/Borvane.ini");
  EXPECT_TRUE(QFileInfo(target).isDir());
}

TEST_F(StartupTest, InitIniDirFallsBackWhenTheFolderCannotBeMade) {
  const QString base = newTempDir();
  writeFile(base + "/file", "x");
  setIniPath(base + "/file/settings");
  const QString appPath = configHome() + "/Borvane6/";
  EXPECT_EQ(InitIniDir(appPath), appPath);
  EXPECT_EQ(MainIniName, appPath + "Borvane.ini");
}

// ---------------------------------------------------------------------------
// Carrying settings files over

namespace {


QStringList entries(const QString &dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

TEST_F(StartupTest, ImportAppDataSettingsCopiesWhenOnlyTheAppDataFileExists) {
  const QString appFile = configHome() + "/Borvane6/Mailkeep.ini";
  writeFile(appFile, "[Settings]\r\nX=1\r\n");
  const QString iniDir = newTempDir("ini");
  const QString target = iniDir + "/Mailkeep.ini";
  EXPECT_TRUE(ImportAppDataSettings(target));
  EXPECT_EQ(readFile(target), "[Settings]\r\nX=1\r\n");
  EXPECT_EQ(QFileInfo(target).lastModified(), QFileInfo(appFile).lastModified());
}

TEST_F(StartupTest, ImportAppDataSettingsCopiesNothingWhenBothExist) {
  writeFile(configHome() + "/Borvane6/Mailkeep.ini", "app data");
  const QString target = newTempDir("ini") + "/Mailkeep.ini";
  writeFile(target, "own");
  EXPECT_FALSE(ImportAppDataSettings(target));
  EXPECT_EQ(readFile(target), "own");
  // Neither exists: nothing to carry over.
  EXPECT_FALSE(ImportAppDataSettings(newTempDir("ini") + "/Other.ini"));
}

TEST_F(StartupTest, ImportAppDataSettingsOnTheAppDataFileItself) {
  const QString appFile = configHome() + "/Borvane6/BvStarter.ini";
  EXPECT_TRUE(ImportAppDataSettings(appFile));  // even while it does not exist
  EXPECT_FALSE(QFileInfo::exists(appFile));
  // Spelled differently, still the same file.
  QDir().mkpath(configHome() + "/Borvane6");
  writeFile(appFile, "x");
  EXPECT_TRUE(ImportAppDataSettings(configHome() + "/./Borvane6//BvStarter.ini"));
  const QString link = newTempDir() + "/linked";
  ASSERT_TRUE(QFile::link(configHome() + "/Borvane6", link));
  EXPECT_TRUE(ImportAppDataSettings(link + "/BvStarter.ini"));
  EXPECT_EQ(readFile(appFile), "x");
}

// Current settings exist, so a failed copy still answers true: the caller must
// not fall back to the previous version's settings.
TEST_F(StartupTest, ImportAppDataSettingsFailedCopyLeavesNoPartialFile) {
  QByteArray big(1 << 20, 'x');
  writeFile(configHome() + "/Borvane6/Mailkeep.ini", big);
  const QString iniDir = newTempDir("ini");
  {
    FileSizeLimit limit(64 * 1024);
    EXPECT_TRUE(ImportAppDataSettings(iniDir + "/Mailkeep.ini"));
  }
  EXPECT_TRUE(entries(iniDir).isEmpty());
  // The settings folder itself cannot be written to.
  writeFile(iniDir + "/blocked", "file");
  EXPECT_TRUE(ImportAppDataSettings(iniDir + "/blocked/Mailkeep.ini"));
  EXPECT_TRUE(entries(iniDir) == QStringList{"blocked"});
}

TEST_F(StartupTest, FailedCopyOfCurrentSettingsNeverImportsThePreviousVersion) {
  writeFile(configHome() + "/Borvane5/Mailkeep.ini", "version 5");
  writeFile(configHome() + "/Borvane6/Mailkeep.ini", QByteArray(1 << 20, '6'));
  const QString iniDir = newTempDir("ini");
  const QString target = iniDir + "/Mailkeep.ini";
  {
    FileSizeLimit limit(64 * 1024);
    if (!ImportAppDataSettings(target)) ImportOldSettings(GetUserAppDataDir(), target);
  }
  EXPECT_FALSE(QFileInfo::exists(target));
  EXPECT_TRUE(entries(iniDir).isEmpty());
}

TEST_F(StartupTest, ImportOldSettings) {
  const QString appData = configHome();
  const QString oldFile = appData + "/Borvane5/BvStarter.ini";
  writeFile(oldFile, "old settings");
  const QString iniDir = newTempDir("ini");

  // Both exist: nothing is copied.
  writeFile(iniDir + "/BvStarter.ini", "current");
  EXPECT_FALSE(ImportOldSettings(appData, iniDir + "/BvStarter.ini"));
  EXPECT_EQ(readFile(iniDir + "/BvStarter.ini"), "current");

  QFile::remove(iniDir + "/BvStarter.ini");
  EXPECT_TRUE(ImportOldSettings(appData, iniDir + "/BvStarter.ini"));
  EXPECT_EQ(readFile(iniDir + "/BvStarter.ini"), "old settings");
  // AppDataDir with trailing delimiter names the same place.
  QFile::remove(iniDir + "/BvStarter.ini");
  EXPECT_TRUE(ImportOldSettings(appData + "/", iniDir + "/BvStarter.ini"));

  EXPECT_FALSE(ImportOldSettings(appData, iniDir + "/Missing.ini"));
  EXPECT_FALSE(ImportOldSettings("", iniDir + "/Other.ini"));
}

TEST_F(StartupTest, ImportOldSettingsFailedCopyLeavesNoPartialFile) {
  writeFile(configHome() + "/Borvane5/Mailkeep.ini", QByteArray(1 << 20, 'y'));
  const QString iniDir = newTempDir("ini");
  {
    FileSizeLimit limit(64 * 1024);
    EXPECT_FALSE(ImportOldSettings(configHome(), iniDir + "/Mailkeep.ini"));
  }
  EXPECT_TRUE(entries(iniDir).isEmpty());
}

// The main windows' sequence: the app-data file first, the older version only
// when that brought nothing.
TEST_F(StartupTest, MigrationOrderOfTheMainWindows) {
  writeFile(configHome() + "/Borvane5/Mailkeep.ini", "version 5");
  const QString target = newTempDir("ini") + "/Mailkeep.ini";
  if (!ImportAppDataSettings(target)) ImportOldSettings(GetUserAppDataDir(), target);
  EXPECT_EQ(readFile(target), "version 5");

  writeFile(configHome() + "/Borvane6/Mailkeep.ini", "version 6");
  const QString target2 = newTempDir("ini") + "/Mailkeep.ini";
  if (!ImportAppDataSettings(target2)) ImportOldSettings(GetUserAppDataDir(), target2);
  EXPECT_EQ(readFile(target2), "version 6");
}
