#include "starter/StarterSettings.h"

#include "BuConsts.h"
#include "crypto/Crypt.h"
#include "IniFileUtils.h"
#include "platform/Registry.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

mode_t modeBits(const QString &path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 07777;
  return st.st_mode & 07777;
}

QString touch(const QString &path) {
  bvtest::writeFile(path, "[Global]\r\n");
  return path;
}

// The file as python3's configparser sees it (UTF-16 with byte-order mark).
QString pythonDump(const QString &ini) {
  const auto r = bvtest::runPython(QStringLiteral("import configparser,sys\n"
                                                  "c=configparser.ConfigParser(interpolation=None)\n"
                                                  "c.optionxform=str\n"
                                                  "c.read(sys.argv[1], encoding='utf-16')\n"
                                                  "for s in c.sections():\n"
                                                  "    for k,v in c[s].items():\n"
                                                  "        print(f'{s}/{k}={v}')\n"),
                                   {ini});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  return QString::fromUtf8(r.out);
}

class StarterSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = bvtest::newTempDir(QStringLiteral("starter"));
    iniName = dir + "/BvStarter.ini";
    taskA = touch(dir + "/jobs/Daily.buj");
    taskB = touch(dir + "/jobs/Wöchentlich.buj");
    taskC = touch(dir + "/jobs/Pipe|Name.buj");
  }

  TStarterSettings read(bool groupFromCommandLine = false) {
    TStarterSettings s;
    ReadStarterSettings(iniName, s, groupFromCommandLine);
    return s;
  }

  QString dir, iniName, taskA, taskB, taskC;
};

}  // namespace

TEST(TTaskProperties, DefaultsAndTaskList) {
  TTaskProperties g(QStringLiteral("Nightly"));
  EXPECT_EQ(g.Desc, QStringLiteral("Nightly"));
  EXPECT_TRUE(g.PwdPrompt);
  EXPECT_FALSE(g.PlaySound);
  EXPECT_EQ(g.Delay, 5);
  EXPECT_EQ(g.StartDelay, 0);
  EXPECT_EQ(g.Status, 1);
  EXPECT_EQ(g.AddTask(QStringLiteral("/a.buj"), true), 0);
  EXPECT_EQ(g.AddTask(QStringLiteral("/b.buj"), false), 1);
  EXPECT_TRUE(g.IsChecked(0));
  EXPECT_FALSE(g.IsChecked(1));
  EXPECT_FALSE(g.IsChecked(5));
  g.RemoveTask(0);
  ASSERT_EQ(g.Tasks.size(), 1);
  EXPECT_EQ(g.Tasks[0].FileName, QStringLiteral("/b.buj"));
  g.User = QStringLiteral("backup");
  g.Reset();
  EXPECT_TRUE(g.User.isEmpty());
  EXPECT_TRUE(g.Tasks.isEmpty());
}

TEST(TTaskGroups, NamesMatchWithoutCaseAndIndexFollowsPosition) {
  TTaskGroups groups;
  groups.Add(QStringLiteral("Daily"));
  groups.Add(QStringLiteral("Weekly"));
  groups.Add(QStringLiteral("Monthly"));
  EXPECT_EQ(groups.IndexOf(QStringLiteral("WEEKLY")), 1);
  EXPECT_EQ(groups.IndexOf(QStringLiteral("yearly")), -1);
  groups.Remove(0);
  EXPECT_EQ(groups.Count(), 2);
  EXPECT_EQ(groups.At(0)->Desc, QStringLiteral("Weekly"));
  EXPECT_EQ(groups.At(0)->Index, 0);
  EXPECT_EQ(groups.At(1)->Index, 1);
  EXPECT_EQ(groups.At(2), nullptr);

  // The list editor's result: reordered, one left out, a position twice or
  // out of range taken once or not at all.
  groups.Add(QStringLiteral("Yearly"));
  groups.Rearrange({2, 0, 0, 7});
  ASSERT_EQ(groups.Count(), 2);
  EXPECT_EQ(groups.At(0)->Desc, QStringLiteral("Yearly"));
  EXPECT_EQ(groups.At(1)->Desc, QStringLiteral("Weekly"));
  EXPECT_EQ(groups.At(0)->Index, 0);
  EXPECT_EQ(groups.At(1)->Index, 1);
}

TEST_F(StarterSettingsTest, RoundTripThroughTheFile) {
  TStarterSettings s;
  s.Top = 120;
  s.Left = 240;
  s.Height = 500;
  s.Width = 700;
  s.LastTask = QStringLiteral("Wöchentlich");
  s.LastDir = dir + "/jobs/";
  s.MailData.SMTP = QStringLiteral("mail.example.org");
  s.MailData.Port = 587;
  s.MailData.Username = QStringLiteral("ops");
  s.MailData.Password = QStringLiteral("m@il pässword");
  s.MailData.Recipients = QStringLiteral("a@example.org,b@example.org");
  s.MailData.SecureMode = 2;
  s.MailData.Enabled = true;
  TTaskProperties *g = s.Groups.Add(QStringLiteral("Daily"));
  g->User = QStringLiteral("backup");
  g->Pwd = QStringLiteral("s3cr3t=;[x]");
  g->PwdPrompt = false;
  g->AltLogDir = dir + "/logs";
  g->ParProc = true;
  g->StartDelay = 30;
  g->Status = 3;
  g->Delay = 12;
  g->AddTask(taskA, true);
  g->AddTask(taskB, false);
  g->AddTask(taskC, true);
  TTaskProperties *w = s.Groups.Add(QStringLiteral("Wöchentlich"));
  w->NoSplash = true;
  w->RunAs = true;
  w->PlaySound = true;
  SaveToIni(iniName, s);

  const QByteArray raw = bvtest::readFile(iniName);
  EXPECT_TRUE(raw.startsWith("\xff\xfe")) << "UTF-16LE with byte-order mark";
  EXPECT_FALSE(QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData() + 2), (raw.size() - 2) / 2)
                   .contains(QStringLiteral("s3cr3t")));

  const TStarterSettings r = read();
  EXPECT_EQ(r.Top, 120);
  EXPECT_EQ(r.Left, 240);
  EXPECT_EQ(r.LastTask, s.LastTask);
  EXPECT_EQ(r.LastDir, s.LastDir);
  EXPECT_EQ(r.MailData.SMTP, s.MailData.SMTP);
  EXPECT_EQ(r.MailData.Port, 587);
  EXPECT_EQ(r.MailData.Password, s.MailData.Password);
  EXPECT_EQ(r.MailData.Recipients, s.MailData.Recipients);
  EXPECT_EQ(r.MailData.SecureMode, 2);
  EXPECT_TRUE(r.MailData.Enabled);
  ASSERT_EQ(r.Groups.Count(), 2);
  const TTaskProperties *rg = r.Groups.At(0);
  EXPECT_EQ(rg->Desc, QStringLiteral("Daily"));
  EXPECT_EQ(rg->User, QStringLiteral("backup"));
  EXPECT_EQ(rg->Pwd, g->Pwd);
  EXPECT_FALSE(rg->PwdPrompt);
  EXPECT_EQ(rg->AltLogDir, g->AltLogDir);
  EXPECT_TRUE(rg->ParProc);
  EXPECT_EQ(rg->StartDelay, 30);
  EXPECT_EQ(rg->Status, 3);
  EXPECT_EQ(rg->Delay, 12);
  ASSERT_EQ(rg->Tasks.size(), 3);
  EXPECT_EQ(rg->Tasks[0].FileName, taskA);
  EXPECT_EQ(rg->Tasks[1].FileName, taskB);
  EXPECT_FALSE(rg->Tasks[1].Enabled);
  EXPECT_EQ(rg->Tasks[2].FileName, taskC);
  const TTaskProperties *rw = r.Groups.At(1);
  EXPECT_EQ(rw->Index, 1);
  EXPECT_TRUE(rw->NoSplash && rw->RunAs && rw->PlaySound);
  EXPECT_TRUE(rw->Pwd.isEmpty());

  // What another ini reader finds in the file.
  const QString dump = pythonDump(iniName);
  EXPECT_TRUE(dump.contains(QStringLiteral("Unicode/Encoding=UTF-16LE\n")));
  EXPECT_TRUE(dump.contains(QStringLiteral("Config/TaskCount=2\n")));
  EXPECT_TRUE(dump.contains(QStringLiteral("Task00/TaskFile01=#") + taskB + "\n")) << dump.toStdString();
  EXPECT_TRUE(dump.contains(QStringLiteral("Task01/Description=Wöchentlich\n")));
  EXPECT_TRUE(dump.contains(QStringLiteral("Task00/Count=3\n")));
  EXPECT_TRUE(dump.contains(QStringLiteral("Mail/UseTLS=2\n")));
}

TEST_F(StarterSettingsTest, ReadingFollowsTheFileRules) {
  const QString missing = dir + "/jobs/gone.buj";
  TMemIniFile f(iniName, TIniEncoding::Utf16LE);
  f.WriteString("Config", "TaskCount", "4");
  f.WriteString("Config", "LastTask", "Task03");
  f.WriteString("Mail", "SMTP", "mail.example.org");
  f.WriteString("Mail", "Enabled", "1");
  f.WriteString("Task00", "Description", "First");
  f.WriteString("Task00", "Count", "5");
  f.WriteString("Task00", "TaskFile00", "#" + taskA);
  f.WriteString("Task00", "TaskFile01", "");
  f.WriteString("Task00", "TaskFile02", missing);
  f.WriteString("Task00", "TaskFile03", taskB);
  f.WriteString("Task00", "TaskFile04", dir + "/jobs");  // a folder is no task file
  f.WriteString("Task03", "Username", "nightly");
  f.WriteString("Task07", "Description", "beyond TaskCount");
  f.UpdateFile();

  TStarterSettings r = read();
  // Server without recipients: mail stays off. Defaults for the rest.
  EXPECT_FALSE(r.MailData.Enabled);
  EXPECT_EQ(r.MailData.Sender, QStringLiteral("BvStarter"));
  EXPECT_EQ(r.MailData.Subject, QStringLiteral("BvStarter error report"));
  EXPECT_EQ(r.MailData.Port, 25);
  EXPECT_EQ(r.LastTask, QStringLiteral("Task03"));
  ASSERT_EQ(r.Groups.Count(), 4);
  const TTaskProperties *g = r.Groups.At(0);
  ASSERT_EQ(g->Tasks.size(), 2);
  EXPECT_EQ(g->Tasks[0].FileName, taskA);
  EXPECT_FALSE(g->Tasks[0].Enabled);
  EXPECT_EQ(g->Tasks[1].FileName, taskB);
  EXPECT_TRUE(g->Tasks[1].Enabled);
  // Sections without a Description are named after themselves; defaults as read.
  EXPECT_EQ(r.Groups.At(1)->Desc, QStringLiteral("Task01"));
  EXPECT_EQ(r.Groups.At(3)->Desc, QStringLiteral("Task03"));
  EXPECT_EQ(r.Groups.At(3)->User, QStringLiteral("nightly"));
  EXPECT_TRUE(r.Groups.At(3)->PlaySound);
  EXPECT_TRUE(r.Groups.At(3)->PwdPrompt);
  EXPECT_EQ(r.Groups.At(3)->Delay, 5);
  EXPECT_EQ(r.Groups.At(3)->Index, 3);

  // A group named on the command line wins over LastTask.
  TStarterSettings c;
  c.LastTask = QStringLiteral("Nightly");
  ReadStarterSettings(iniName, c, true);
  EXPECT_EQ(c.LastTask, QStringLiteral("Nightly"));

  // The disabled file is written back with its "#".
  SaveToIni(iniName, r);
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(iniName).ReadString("Task00", "TaskFile00", ""), "#" + taskA);
}

TEST_F(StarterSettingsTest, MissingFileGivesDefaultsAndPresetPosition) {
  TStarterSettings s;
  s.Top = 77;
  s.Left = 88;
  ReadStarterSettings(dir + "/none.ini", s, false);
  EXPECT_EQ(s.Top, 77);
  EXPECT_EQ(s.Left, 88);
  EXPECT_EQ(s.Groups.Count(), 0);
  EXPECT_FALSE(s.MailData.Enabled);
}

TEST_F(StarterSettingsTest, DamagedCountsDoNotStallReading) {
  TMemIniFile f(iniName, TIniEncoding::Utf16LE);
  f.WriteString("Config", "TaskCount", "2000000000");
  f.WriteString("Task00", "Count", "2000000000");
  f.WriteString("Task00", "TaskFile00", taskA);
  f.UpdateFile();
  const TStarterSettings r = read();
  EXPECT_LE(r.Groups.Count(), 10000);
  EXPECT_EQ(r.Groups.At(0)->Tasks.size(), 1);
}

// A file of half a megabyte whose every group claims the most task files:
// reading stays in proportion to the file (a minute's work otherwise), and a
// task file numbered beyond the ones before it is still found.
TEST_F(StarterSettingsTest, CountsOfEveryGroupBeyondItsTaskFilesDoNotStallReading) {
  QString text = "[Config]\r\nTaskCount=10000\r\n";
  for (int i = 0; i < 10000; ++i) text += QString("[Task%1]\r\nCount=10000\r\n").arg(i, 2, 10, QLatin1Char('0'));
  text += "[Task00]\r\n";  // a second section of a name: reading ignores it
  bvtest::writeFile(iniName, text.toUtf8());
  {
    TMemIniFile f(iniName);
    f.WriteString("Task01", "TaskFile00", taskA);
    f.WriteString("Task01", "TaskFile37", taskB);
    f.WriteString("Task01", "TaskFile5", taskC);  // not a name the count leads to
    f.UpdateFile();
  }
  const TStarterSettings r = read();
  ASSERT_EQ(r.Groups.Count(), 10000);
  EXPECT_TRUE(r.Groups.At(0)->Tasks.isEmpty());
  ASSERT_EQ(r.Groups.At(1)->Tasks.size(), 2);
  EXPECT_EQ(r.Groups.At(1)->Tasks.at(0).FileName, taskA);
  EXPECT_EQ(r.Groups.At(1)->Tasks.at(1).FileName, taskB);
  EXPECT_TRUE(r.Groups.At(9999)->Tasks.isEmpty());
}

// Removing a group must not leave its section, and so its stored password,
// in the file.
TEST_F(StarterSettingsTest, RemovedGroupLeavesNothingBehind) {
  TStarterSettings s;
  for (const char *name : {"One", "Two", "Three"}) {
    TTaskProperties *g = s.Groups.Add(QString::fromLatin1(name));
    g->Pwd = QStringLiteral("pw-") + name;
    g->User = QStringLiteral("user-") + name;
  }
  SaveToIni(iniName, s);
  s.Groups.Remove(1);
  SaveToIni(iniName, s);

  const TUnicodeIniFile f = TUnicodeIniFile::CreateForRead(iniName);
  EXPECT_EQ(f.ReadInteger("Config", "TaskCount", -1), 2);
  EXPECT_FALSE(f.SectionExists("Task02"));
  EXPECT_EQ(f.ReadString("Task01", "Description", ""), QStringLiteral("Three"));
  EXPECT_EQ(DecodePassword(f.ReadString("Task01", "Password", "")), QStringLiteral("pw-Three"));
  for (const QString &sec : f.ReadSections()) {
    const QString pwd = DecodePassword(f.ReadString(sec, "Password", ""));
    EXPECT_NE(pwd, QStringLiteral("pw-Two")) << sec.toStdString();
  }
  EXPECT_FALSE(pythonDump(iniName).contains(QStringLiteral("user-Two")));

  const TStarterSettings r = read();
  ASSERT_EQ(r.Groups.Count(), 2);
  EXPECT_EQ(r.Groups.At(1)->Desc, QStringLiteral("Three"));
}

TEST_F(StarterSettingsTest, SaveKeepsForeignSectionsAndDropsOldOnes) {
  TMemIniFile f(iniName, TIniEncoding::Utf16LE);
  f.WriteString("Global", "Old", "1");
  f.WriteString("Applications", "FileManager", "/usr/bin/nautilus");
  f.WriteString("Mail", "Stale", "x");
  f.WriteString("Task00", "TaskFile05", "/stale.buj");
  f.UpdateFile();

  TStarterSettings s;
  s.ProgramName = QStringLiteral("BvStarter");
  s.Version = QStringLiteral("6.0.0.1");
  TTaskProperties *g = s.Groups.Add(QString());
  g->AddTask(taskA, true);
  SaveToIni(iniName, s);
  EXPECT_EQ(g->Desc, QStringLiteral("Task00"));  // an unnamed group takes its section's name

  const TUnicodeIniFile r = TUnicodeIniFile::CreateForRead(iniName);
  EXPECT_FALSE(r.SectionExists("Global"));
  EXPECT_EQ(r.ReadString("Applications", "FileManager", ""), QStringLiteral("/usr/bin/nautilus"));
  EXPECT_FALSE(r.ValueExists("Mail", "Stale"));
  EXPECT_FALSE(r.ValueExists("Task00", "TaskFile05"));
  EXPECT_EQ(r.ReadString("Unicode", "Program", ""), QStringLiteral("BvStarter"));
  EXPECT_EQ(r.ReadString("Unicode", "Version", ""), QStringLiteral("6.0.0.1"));
  EXPECT_EQ(r.ReadString("Task00", "Password", "x"), QString());
}

// Settings files that hold passwords are readable by their owner only.
TEST_F(StarterSettingsTest, FileIsOwnerOnly) {
  TStarterSettings s;
  s.Groups.Add(QStringLiteral("G"))->Pwd = QStringLiteral("pw");
  SaveToIni(iniName, s);
  EXPECT_EQ(modeBits(iniName), mode_t(0600));

  const QString older = dir + "/older.ini";
  bvtest::writeFile(older, QByteArray());
  ::chmod(QFile::encodeName(older).constData(), 0644);
  SaveToIni(older, s);
  EXPECT_EQ(modeBits(older), mode_t(0600));
  EXPECT_EQ(read().Groups.At(0)->Pwd, QStringLiteral("pw"));
}

// The process's umask for one test.
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : FOld(::umask(mask)) {}
  ~UmaskGuard() { ::umask(FOld); }

 private:
  mode_t FOld;
};

// The first save is owner-only whatever the umask allows, also when the name
// is a link to a file that does not exist yet (a settings folder kept as links
// elsewhere).
TEST_F(StarterSettingsTest, FirstSaveIsOwnerOnlyWhateverTheUmask) {
  const UmaskGuard open(0);
  const QString elsewhere = bvtest::newTempDir(QStringLiteral("linked"));
  struct Case {
    QString name;      // the name saved to
    QString linkTo;    // when set, name is a link to this (missing) file
  };
  const Case cases[] = {
      {dir + "/first.ini", QString()},
      {dir + "/linked.ini", elsewhere + "/BvStarter.ini"},
  };
  for (const Case &c : cases) {
    if (!c.linkTo.isEmpty()) {
      ASSERT_TRUE(QFile::link(c.linkTo, c.name));
    }
    TStarterSettings s;
    s.Groups.Add(QStringLiteral("G"))->Pwd = QStringLiteral("pw");
    SaveToIni(c.name, s);
    const QString file = c.linkTo.isEmpty() ? c.name : c.linkTo;
    EXPECT_EQ(modeBits(file), mode_t(0600)) << file.toStdString();
    TStarterSettings back;
    ReadStarterSettings(c.name, back, false);
    ASSERT_EQ(back.Groups.Count(), 1) << file.toStdString();
    EXPECT_EQ(back.Groups.At(0)->Pwd, QStringLiteral("pw"));
  }
}

// A failed save leaves nothing anyone else may read: no new file, no
// temporary one, and an old file that was open to others is closed to them.
TEST_F(StarterSettingsTest, FailedSaveLeavesNothingReadableByOthers) {
  const UmaskGuard open(0);
  TStarterSettings s;
  s.Groups.Add(QStringLiteral("G"))->Pwd = QStringLiteral("pw");
  const QString sub = dir + "/failing";
  ASSERT_TRUE(QDir().mkpath(sub));
  // Room for the name itself but not for the temporary file beside it: fails for root too.
  const QString longName = sub + "/" + QString(245, 'n') + ".ini";
  EXPECT_THROW(SaveToIni(longName, s), EWriteError);
  EXPECT_EQ(QDir(sub).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList());

  bvtest::writeFile(longName, "[Task00]\r\nPassword=x\r\n");
  ::chmod(QFile::encodeName(longName).constData(), 0644);
  EXPECT_THROW(SaveToIni(longName, s), EWriteError);
  EXPECT_EQ(bvtest::readFile(longName), QByteArray("[Task00]\r\nPassword=x\r\n"));
  EXPECT_EQ(modeBits(longName), mode_t(0600));
  EXPECT_EQ(QDir(sub).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(StarterSettingsTest, UnwritableFileRaisesWriteError) {
  TStarterSettings s;
  s.Groups.Add(QStringLiteral("G"));
  EXPECT_THROW(SaveToIni(taskA + "/below-a-file.ini", s), EWriteError);
}

// A save that fails leaves no empty owner-only file behind, which the next
// start would read as settings without groups. The file name leaves room for
// the file itself but not for the temporary one beside it, so the save fails
// for root too.
TEST_F(StarterSettingsTest, FailedFirstSaveLeavesNoFile) {
  TStarterSettings s;
  s.Groups.Add(QStringLiteral("G"))->Pwd = QStringLiteral("pw");
  const QString longName = dir + "/" + QString(245, 'n') + ".ini";
  EXPECT_THROW(SaveToIni(longName, s), EWriteError);
  EXPECT_FALSE(QFileInfo::exists(longName));

  // An existing file stays as it was.
  bvtest::writeFile(longName, "[Config]\r\nTaskCount=0\r\n");
  EXPECT_THROW(SaveToIni(longName, s), EWriteError);
  EXPECT_EQ(bvtest::readFile(longName), QByteArray("[Config]\r\nTaskCount=0\r\n"));
}

// A settings file carried over from the application-data folder holds the
// old passwords: it is owner-only from the start, not only after a save.
TEST(GetStarterPaths, CarriedOverSettingsAreOwnerOnly) {
  const QString config = QDir::fromNativeSeparators(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")));
  const QString appPath = config + "/Borvane6/";
  const QString elsewhere = bvtest::newTempDir(QStringLiteral("iniPath")) + "/";
  ASSERT_TRUE(QDir().mkpath(appPath));
  const QString source = appPath + "BvStarterCarried.ini";
  bvtest::writeFile(source, "[Task00]\r\nPassword=x\r\n");
  ::chmod(QFile::encodeName(source).constData(), 0644);
  {
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(BvRegistryKey, true));
    reg.WriteString(BvIniPathValue, elsewhere);
  }
  const TStarterPaths p = GetStarterPaths(appPath, QString(), QStringLiteral("BvStarterCarried"));
  {
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(BvRegistryKey, true));
    reg.DeleteValue(BvIniPathValue);
  }
  EXPECT_EQ(p.IniName, elsewhere + "BvStarterCarried.ini");
  EXPECT_EQ(bvtest::readFile(p.IniName), QByteArray("[Task00]\r\nPassword=x\r\n"));
  EXPECT_EQ(modeBits(p.IniName), mode_t(0600));
  QFile::remove(source);
}

TEST(GetStarterPaths, SettingsFolderAndOptionIni) {
  const QString config = QDir::fromNativeSeparators(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")));
  const QString appPath = config + "/Borvane6/";

  TStarterPaths p = GetStarterPaths(appPath, QString(), QStringLiteral("BvStarter"));
  EXPECT_EQ(p.IniDir, appPath);
  EXPECT_TRUE(QFileInfo(appPath).isDir());
  EXPECT_EQ(p.IniName, appPath + "BvStarter.ini");
  EXPECT_EQ(p.MainIniName, appPath + "Borvane.ini");
  EXPECT_EQ(p.LogName, appPath + "BvStarter.log");
  EXPECT_TRUE(p.AIniPath.isEmpty());

  // A portable folder takes the settings file, Borvane.ini and the run log.
  const QString portable = bvtest::newTempDir(QStringLiteral("portable"));
  for (const QString &given : {portable + "/", portable + "/sub/../"}) {
    p = GetStarterPaths(appPath, given, QStringLiteral("BvStarter"));
    EXPECT_EQ(p.IniName, portable + "/BvStarter.ini");
    EXPECT_EQ(p.AIniPath, portable + "/");
    EXPECT_EQ(p.IniDir, portable + "/");
    EXPECT_EQ(p.MainIniName, portable + "/Borvane.ini");
    EXPECT_EQ(p.LogName, portable + "/BvStarter.log");
    EXPECT_EQ(MainIniName, portable + "/Borvane.ini");
  }

  // No extension: a folder. With an extension: the file itself.
  p = GetStarterPaths(appPath, portable + "/Stick", QStringLiteral("BvStarter"));
  EXPECT_EQ(p.IniName, portable + "/Stick/BvStarter.ini");
  p = GetStarterPaths(appPath, portable + "/mine.conf", QStringLiteral("BvStarter"));
  EXPECT_EQ(p.IniName, portable + "/mine.conf");
  EXPECT_EQ(p.LogName, portable + "/BvStarter.log");

  // Folder placeholders are expanded.
  p = GetStarterPaths(appPath, QStringLiteral("%appdata%/Elsewhere/"), QStringLiteral("BvStarter"));
  EXPECT_EQ(p.IniName, config + "/Elsewhere/BvStarter.ini");

  // A relative value names a file in the application-data folder.
  p = GetStarterPaths(appPath, QStringLiteral("Other"), QStringLiteral("BvStarter"));
  EXPECT_EQ(p.IniName, appPath + "Other.ini");
  EXPECT_TRUE(p.AIniPath.isEmpty());
  EXPECT_EQ(p.IniDir, appPath);
  EXPECT_EQ(p.LogName, appPath + "BvStarter.log");
}
