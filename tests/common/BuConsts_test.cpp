/*
 * Checks which folders the suite uses for its settings and how settings files are carried over
 * from the app-data folder or from the previous version's folder. The tests work on real files
 * below XDG_CONFIG_HOME and change that variable and HOME to reach the fallbacks. Program
 * identity, version data and settings paths are globals, so the fixture puts them back or clears
 * them after each test.
 */
#include "BuConsts.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

using namespace bvtest;

namespace {

// Reads the variable at each call, so inside a ScopedEnv block it gives the changed value. Tests
// that need the original path there take it into a local first.
QString configHome() { return QFile::decodeName(qgetenv("XDG_CONFIG_HOME")); }

// Each test starts with an empty settings folder and ends with the identity
// and version state it found.
class StartupTest : public ::testing::Test {
 protected:
  // Both version folders go, because a file left by an earlier test would count as a source for
  // the import tests.
  void SetUp() override {
    QDir(configHome() + "/Borvane6").removeRecursively();
    QDir(configHome() + "/Borvane5").removeRecursively();
    FPrgFile = PrgFileName;
    ReadProgramVersionResource(FResource);
    PrgVersionInfo = TFileVersionInfo();
  }
  void TearDown() override {
    // SuitePaths leaves the identity on a made-up path; without this, PrgPath would be wrong for
    // the tests after it.
    InitProgramIdentity(FPrgFile);
    SetProgramVersionResource(FResource);
    PrgVersionInfo = TFileVersionInfo();
    IniDir.clear();
    MainIniName.clear();
  }

  QString FPrgFile;
  TFileVersionInfo FResource;
};

}  // namespace

// ---------------------------------------------------------------------------
// Folders

TEST_F(StartupTest, AppDataFolder) {
  const QString config = configHome();
  EXPECT_EQ(GetUserAppDataDir(), config);
  {
    ScopedEnv e("XDG_CONFIG_HOME", config + "//");
    // Trailing slashes are dropped, so callers can append "/" and a name.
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
    // With neither variable the answer is empty, not a guess; the fallbacks to the program folder
    // tested below start from this state.
    EXPECT_EQ(GetUserAppDataDir(), "");
  }
}

TEST_F(StartupTest, AppDataSubDir) {
  const QString sub = "Deep/Er/";
  // The second argument only decides whether the folder is created; the path returned is the same.
  EXPECT_EQ(GetAppDataSubDir(sub, false), configHome() + "/Deep/Er/");
  EXPECT_FALSE(QFileInfo::exists(configHome() + "/Deep"));
  EXPECT_EQ(GetAppDataSubDir(sub, true), configHome() + "/Deep/Er/");
  EXPECT_TRUE(QFileInfo(configHome() + "/Deep/Er").isDir());
  // SetUp clears only the two Borvane folders, so this one is removed here.
  QDir(configHome() + "/Deep").removeRecursively();
}

TEST_F(StartupTest, AppDataSubDirFallsBackToTheProgramFolder) {
  {
    ScopedEnv e1("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv e2("HOME", std::nullopt);
    // The fallback is the program folder itself: "Borvane6/" is not appended to it.
    EXPECT_EQ(GetAppDataSubDir("Borvane6/", false), PrgPath);
    EXPECT_EQ(GetAppDataSubDir("Borvane6/", true), PrgPath);
  }
  // A regular file where the folder must go: creating it fails, for root too.
  const QString blocked = newTempDir() + "/config";
  writeFile(blocked + "/Borvane6", "not a folder");
  ScopedEnv e("XDG_CONFIG_HOME", blocked);
  // Without creation nothing is tried, so the unusable path comes back as it is. Only the creating
  // call notices the regular file and falls back.
  EXPECT_EQ(GetAppDataSubDir("Borvane6/", false), blocked + "/Borvane6/");
  EXPECT_EQ(GetAppDataSubDir("Borvane6/", true), PrgPath);
  // The obstacle may also be a parent of the wanted folder; the result is still PrgPath without
  // any part of the sub folder.
  EXPECT_EQ(GetAppDataSubDir("Borvane6/Sub/", true), PrgPath);
}

TEST_F(StartupTest, SuitePaths) {
  QString app, user, prog;
  GetSuitePaths(app, user, prog);
  EXPECT_EQ(app, configHome() + "/Borvane6/");
  EXPECT_FALSE(QFileInfo::exists(app));  // not created
  // Documents below HOME is the default while no user-dirs.dirs names another folder.
  EXPECT_EQ(user, QFile::decodeName(qgetenv("HOME")) + "/Documents/");

  // A user-dirs file moves the Documents folder.
  writeFile(configHome() + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n");
  GetSuitePaths(app, user, prog);
  EXPECT_EQ(user, QFile::decodeName(qgetenv("HOME")) + "/Papiere/");
  QString app2, user2;
  GetAppAndUserPath(app2, user2);
  EXPECT_EQ(app2, app);
  EXPECT_EQ(user2, user);
  // The file lies outside the folders SetUp clears and would move the Documents folder for later
  // tests too.
  QFile::remove(configHome() + "/user-dirs.dirs");

  InitProgramIdentity("/usr/local/bin/Mailkeep");
  GetSuitePaths(app, user, prog);
  // A program in a "bin" folder gets the folder above it, so /usr/local/bin/Mailkeep gives
  // /usr/local/; one elsewhere gets its own folder, as the portable path shows.
  EXPECT_EQ(prog, "/usr/local/");
  InitProgramIdentity("/home/u/portable/Mailkeep");
  GetSuitePaths(app, user, prog);
  EXPECT_EQ(prog, "/home/u/portable/");

  ScopedEnv e1("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv e2("HOME", std::nullopt);
  GetSuitePaths(app, user, prog);
  EXPECT_EQ(app, PrgPath);
}

TEST_F(StartupTest, RelativeSettingsFolderWithoutAppDataGoesBelowTheProgramFolder) {
  ScopedEnv e1("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv e2("HOME", std::nullopt);
  // Unlike GetAppDataSubDir, which gives PrgPath alone here, this keeps the relative name below
  // it. An absolute folder is taken as it is, with the delimiter added.
  EXPECT_EQ(ResolveSettingsDir("Borvane6/"), PrgPath + "Borvane6/");
  EXPECT_EQ(ResolveSettingsDir(""), PrgPath);
  EXPECT_EQ(ResolveSettingsDir("/abs"), "/abs/");
}

// ---------------------------------------------------------------------------
// Carrying settings files over

namespace {


// Hidden entries count, so that a leftover temporary file with a leading dot is noticed; sorting
// by name keeps comparisons stable.
QStringList entries(const QString &dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

TEST_F(StartupTest, ImportAppDataSettingsCopiesWhenOnlyTheAppDataFileExists) {
  const QString appFile = configHome() + "/Borvane6/Mailkeep.ini";
  writeFile(appFile, "[Settings]\r\nX=1\r\n");
  const QString iniDir = newTempDir("ini");
  const QString target = iniDir + "/Mailkeep.ini";
  // The source is found by the target's file name: Mailkeep.ini is looked for in Borvane6 below
  // the app-data folder.
  EXPECT_TRUE(ImportAppDataSettings(target));
  EXPECT_EQ(readFile(target), "[Settings]\r\nX=1\r\n");
  EXPECT_EQ(QFileInfo(target).lastModified(), QFileInfo(appFile).lastModified());
}

TEST_F(StartupTest, ImportAppDataSettingsCopiesNothingWhenBothExist) {
  writeFile(configHome() + "/Borvane6/Mailkeep.ini", "app data");
  const QString target = newTempDir("ini") + "/Mailkeep.ini";
  writeFile(target, "own");
  // False means that nothing came from the app-data file. The caller then tries ImportOldSettings,
  // which leaves an existing target alone as well.
  EXPECT_FALSE(ImportAppDataSettings(target));
  EXPECT_EQ(readFile(target), "own");
  // Neither exists: nothing to carry over.
  EXPECT_FALSE(ImportAppDataSettings(newTempDir("ini") + "/Other.ini"));
}

TEST_F(StartupTest, ImportAppDataSettingsOnTheAppDataFileItself) {
  const QString appFile = configHome() + "/Borvane6/BvStarter.ini";
  // True here means that the target already is the app-data file, so there is nothing to copy and
  // no older version to ask.
  EXPECT_TRUE(ImportAppDataSettings(appFile));  // even while it does not exist
  EXPECT_FALSE(QFileInfo::exists(appFile));
  // Spelled differently, still the same file.
  QDir().mkpath(configHome() + "/Borvane6");
  writeFile(appFile, "x");
  // Comparing the two paths as text would miss this and the linked folder below, and the file
  // could be copied onto itself; the last check shows its contents intact.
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
    // The file has 1 MiB and the limit is 64 KiB, so the copy fails with part of the data written.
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
    // The failed copy answers true, which keeps the second import from running. Otherwise version
    // 5 settings would take the place of the newer ones.
    if (!ImportAppDataSettings(target)) ImportOldSettings(GetUserAppDataDir(), target);
  }
  // With no target left behind, a later call finds only the app-data file again and can repeat the
  // copy.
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
  // An empty folder is what GetUserAppDataDir gives without XDG_CONFIG_HOME and HOME; it brings
  // nothing.
  EXPECT_FALSE(ImportOldSettings("", iniDir + "/Other.ini"));
}

TEST_F(StartupTest, ImportOldSettingsFailedCopyLeavesNoPartialFile) {
  writeFile(configHome() + "/Borvane5/Mailkeep.ini", QByteArray(1 << 20, 'y'));
  const QString iniDir = newTempDir("ini");
  {
    FileSizeLimit limit(64 * 1024);
    // Here a failed copy answers false, unlike in ImportAppDataSettings, where true also holds
    // back the older settings.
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
  // Needs a fresh folder: the first target exists by now, and neither import replaces an existing
  // file. Borvane5 still holds its file, so this shows that version 6 wins when both are there.
  const QString target2 = newTempDir("ini") + "/Mailkeep.ini";
  if (!ImportAppDataSettings(target2)) ImportOldSettings(GetUserAppDataDir(), target2);
  EXPECT_EQ(readFile(target2), "version 6");
}
