// BvWatchdog's settings file, the keys taken from Borvane.ini and the display
// of the backup interval.
#include "watchdog/WatchdogSettings.h"

#include "Exceptions.h"
#include "FileNameCodec.h"
#include "IniFileUtils.h"
#include "watchdog/MonTask.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// Every field follows from the index i, so a test can work out any entry without reading it back.
// For i = 29 that gives RetainBak 9, Enabled true (29 % 3 is 2) and one file (29 % 4 is 1); for i
// = 3 Enabled is false. The milliseconds are 345 + i, which makes a valid QTime only up to i =
// 654, so much larger counts would yield entries with no usable LastRun.
TWatchdogSettings manyFolders(int count) {
  TWatchdogSettings s;
  s.Top = 120, s.Left = -30, s.Height = 480, s.Width = 640;
  s.JobDir = "/home/u/Documents/Borvane/";
  s.Interval = 7200;
  s.SysTray = true;
  s.WriteLog = true;
  s.ProgramName = "BvWatchdog";
  s.Version = "1.1.0";
  for (int i = 0; i < count; ++i) {
    TMonitorEntry e;
    e.BackupTask = QStringLiteral("/home/u/tasks/task %1.buj").arg(i);
    e.Directory = QStringLiteral("/home/u/data/dir%1").arg(i);
    e.RetainBak = i % 10;
    e.Enabled = i % 3 != 0;
    // The first arg() fills %1 and the second %2, so i = 29, k = 0 becomes "sub/file 29-0.txt".
    // Every fourth entry, starting with the first, has no files at all.
    for (int k = 0; k < i % 4; ++k) e.Files << QStringLiteral("sub/file %1-%2.txt").arg(i).arg(k);
    // Some were never watched; the others give their last run in any time zone.
    if (i % 2 == 0)
      e.LastRun = QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12, 345 + i), Qt::OffsetFromUTC, 3600 * (i % 5));
    s.Monitors << e;
  }
  return s;
}

// Must return void, because ASSERT_EQ leaves the function on failure. It leaves only this helper:
// the calling test goes on, but the loop never indexes past the shorter list. The streamed i names
// the entry that differs.
void expectSameEntries(const QList<TMonitorEntry> &a, const QList<TMonitorEntry> &b) {
  ASSERT_EQ(a.size(), b.size());
  for (int i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].BackupTask, b[i].BackupTask) << i;
    EXPECT_EQ(a[i].Directory, b[i].Directory) << i;
    EXPECT_EQ(a[i].RetainBak, b[i].RetainBak) << i;
    EXPECT_EQ(a[i].Enabled, b[i].Enabled) << i;
    EXPECT_EQ(a[i].Files, b[i].Files) << i;
    // QDateTime compares moments, not offsets: 10:11:12 at +02:00 equals 08:11:12 in UTC. The file
    // holds UTC, so the original offset is not expected to come back.
    EXPECT_EQ(a[i].LastRun, b[i].LastRun) << i;
    // Validity is compared on its own, so that a folder that was never watched cannot come back
    // with a date, nor a watched one without.
    EXPECT_EQ(a[i].LastRun.isValid(), b[i].LastRun.isValid()) << i;
  }
}

}  // namespace

// Checks the file from two sides: through Load into a fresh object, and through a Python reader
// that knows nothing of TWatchdogSettings. Load alone would not notice a wrong encoding or key
// name that Save and Load happen to share.
TEST(WatchdogSettings, ThirtyFoldersWithTheirWaitingFilesRoundTrip) {
  const QString dir = bvtest::newTempDir("wdini");
  const QString ini = dir + "/BvWatchdog.ini";
  const TWatchdogSettings saved = manyFolders(30);
  saved.Save(ini);

  TWatchdogSettings loaded;
  loaded.Load(ini);
  EXPECT_EQ(loaded.Top, 120);
  // A negative position is a legal value and has to survive the trip with its sign.
  EXPECT_EQ(loaded.Left, -30);
  EXPECT_EQ(loaded.Height, 480);
  EXPECT_EQ(loaded.Width, 640);
  EXPECT_EQ(loaded.JobDir, saved.JobDir);
  EXPECT_EQ(loaded.Interval, 7200);
  EXPECT_TRUE(loaded.SysTray);
  EXPECT_TRUE(loaded.WriteLog);
  expectSameEntries(loaded.Monitors, saved.Monitors);

  // What another reader sees: a UTF-16 file with mark, every folder in its own section.
  const bvtest::RunResult r = bvtest::runPython(
      "import configparser, sys\n"
      "raw = open(sys.argv[1], 'rb').read()\n"
      "assert raw[:2] == b'\\xff\\xfe', raw[:4]\n"
      "c = configparser.ConfigParser(interpolation=None, strict=False)\n"
      "c.optionxform = str\n"
      "c.read_string(raw.decode('utf-16'))\n"
      "print(c['Config']['Count'], c['Unicode']['Program'], c['Monitor29']['Directory'],"
      " c['Monitor29']['Count'], c['Monitor29']['File000'], c['Monitor03']['Enabled'],"
      " c['Monitor02']['LastRun'], 'LastRun' in c['Monitor03'])\n",
      {ini});
  // The script's own assert on the two mark bytes, or a key it cannot find, ends it with a nonzero
  // code; its error text then becomes the message here.
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // Traced from manyFolders: entry 29 has one waiting file, entry 3 is disabled and so stores 0,
  // and entry 2 ran at 10:11:12.347 with an offset of 3600 * 2 seconds, hence 08:11:12.347Z. Entry
  // 3 has an odd index and never ran, so its LastRun key is absent altogether, not stored as some
  // empty date.
  EXPECT_EQ(r.out.trimmed(),
            QByteArray("30 BvWatchdog /home/u/data/dir29 1 sub/file 29-0.txt 0 2026-03-04T08:11:12.347Z False"));
}

// A name goes under EscapedFileNNN when it cannot be written as plain text, otherwise under
// FileNNN. Both kinds share one numbering and one Count, which is how the order of the list
// survives.
TEST(WatchdogSettings, WaitingNamesThatCannotStandAsTextAreKeptEscaped) {
  const QString ini = bvtest::newTempDir("wdini") + "/BvWatchdog.ini";
  // The byte E9 followed by a dot is not valid UTF-8, and a raw line break would split the ini
  // line, so the first two names need escaping. The backslash is the trap: it is the escape sign
  // too, yet this name stays under a plain File key and must not be unescaped on loading.
  const QStringList names = {DecodeFileName(QByteArray("caf\xE9.txt")), "two\nlines.txt", "back\\slash.txt",
                             "plain.txt"};
  // Entry 0 has no files of its own (0 % 4), so the list holds just the names set here.
  TWatchdogSettings saved = manyFolders(1);
  saved.Monitors[0].Files = names;
  saved.Save(ini);
  TWatchdogSettings loaded;
  loaded.Load(ini);
  ASSERT_EQ(loaded.Monitors.size(), 1);
  EXPECT_EQ(loaded.Monitors[0].Files, names);
  // What another reader of the file sees: one line per name, printable.
  const bvtest::RunResult r = bvtest::runPython(
      "import configparser, sys\n"
      "c = configparser.ConfigParser(interpolation=None, strict=False)\n"
      "c.optionxform = str\n"
      "c.read_string(open(sys.argv[1], 'rb').read().decode('utf-16'))\n"
      "m = c['Monitor00']\n"
      "print(m['Count'], m['EscapedFile000'], m['EscapedFile001'], m['File002'], m['File003'], 'File000' in m)\n",
      {ini});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // Here \\n is a backslash and the letter n, so each name stays on one line. Names 0 and 1 appear
  // as EscapedFile000 and EscapedFile001, names 2 and 3 as File002 and File003, and File000 must
  // not exist beside its escaped form.
  EXPECT_EQ(r.out.trimmed(), QByteArray("4 caf\\xE9.txt two\\nlines.txt back\\slash.txt plain.txt False"));
}

TEST(WatchdogSettings, ALastRunThatCannotBeReadCountsAsNone) {
  const QString ini = bvtest::newTempDir("wdini") + "/BvWatchdog.ini";
  TWatchdogSettings saved = manyFolders(3);
  saved.Save(ini);
  // With false the file's present content is kept; the check for three monitors after loading
  // depends on it.
  TUnicodeIniFile edit = TUnicodeIniFile::CreateForWrite(ini, false);
  // Entries 0 and 2 are the ones manyFolders gives a LastRun, so real values are overwritten here.
  edit.WriteString("Monitor00", "LastRun", "yesterday");
  // The shape is right but neither the day nor the hour exists, so a reader that only looks at the
  // pattern would let it through.
  edit.WriteString("Monitor02", "LastRun", "2026-02-30T25:00:00.000Z");
  edit.UpdateFile();
  TWatchdogSettings loaded;
  loaded.Load(ini);
  ASSERT_EQ(loaded.Monitors.size(), 3);
  EXPECT_FALSE(loaded.Monitors[0].LastRun.isValid());
  EXPECT_FALSE(loaded.Monitors[2].LastRun.isValid());
  // A bad date costs only that one value; the neighbouring entry is read as before.
  EXPECT_EQ(loaded.Monitors[1].Directory, saved.Monitors[1].Directory);
}

TEST(WatchdogSettings, SavingFewerFoldersRemovesTheOthersAndKeepsForeignEntries) {
  const QString dir = bvtest::newTempDir("wdini");
  const QString ini = dir + "/BvWatchdog.ini";
  {
    // Three kinds of old content are planted: a Global section that Save drops, a Printer section
    // that it leaves alone, and an extra key inside Config, a section Save itself writes to.
    TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, true);
    f.WriteString("Global", "Old", "x");
    f.WriteString("Printer", "Orientation", "1");
    f.WriteString("Config", "Extra", "kept");
    f.UpdateFile();
  }
  manyFolders(30).Save(ini);
  // Entry 2 had two waiting files (2 % 4) in the save of thirty, so File000 and File001 stand in
  // Monitor02 until this save. Clearing the list shows that a section that stays in use is also
  // rid of its old file keys.
  TWatchdogSettings three = manyFolders(3);
  three.Monitors[2].Files.clear();
  three.Save(ini);

  const TUnicodeIniFile f = TUnicodeIniFile::CreateForRead(ini);
  // The default of -1 can be told from any real count, so a missing key fails the check instead of
  // passing as a number.
  EXPECT_EQ(f.ReadInteger("Config", "Count", -1), 3);
  EXPECT_FALSE(f.SectionExists("Global"));
  EXPECT_EQ(f.ReadString("Printer", "Orientation", ""), "1");
  EXPECT_EQ(f.ReadString("Config", "Extra", ""), "kept");
  EXPECT_TRUE(f.SectionExists("Monitor02"));
  // Monitor03 is the first section beyond the new count and Monitor29 the last, so both ends of
  // the range to be removed are covered.
  EXPECT_FALSE(f.SectionExists("Monitor03"));
  EXPECT_FALSE(f.SectionExists("Monitor29"));
  // The waiting files of the earlier save are gone with them.
  EXPECT_FALSE(f.ValueExists("Monitor02", "File000"));
  EXPECT_EQ(f.ReadInteger("Monitor02", "Count", -1), 0);

  TWatchdogSettings loaded;
  loaded.Load(ini);
  expectSameEntries(loaded.Monitors, three.Monitors);
}

// The four announced entries shrink to two: Monitor01 has no task and Monitor03 has no section.
// The list closes up, so Monitors[1] below is the section Monitor02. A task path that cannot be
// reached is no reason to drop an entry.
TEST(WatchdogSettings, LoadingKeepsEntriesWhoseTaskIsNotThere) {
  const QString dir = bvtest::newTempDir("wdini");
  const QString ini = dir + "/BvWatchdog.ini";
  {
    TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, true);
    f.WriteInteger("Config", "Count", 4);
    f.WriteString("Monitor00", "BackupTask", "/mnt/share/not mounted.buj");
    f.WriteString("Monitor00", "Directory", "/mnt/share/data");
    f.WriteInteger("Monitor00", "Count", 2);
    f.WriteString("Monitor00", "File000", "a.txt");
    f.WriteString("Monitor00", "File001", "");
    // An entry without a task file says nothing and is dropped.
    f.WriteString("Monitor01", "Directory", "/x");
    f.WriteString("Monitor02", "BackupTask", "/t.buj");
    // Above the largest accepted value; it is expected to come back as 9, not to be rejected.
    f.WriteInteger("Monitor02", "RetainBak", 15);
    f.WriteInteger("Monitor02", "Enabled", 0);
    // The count is the largest int while only one name follows, so loading has to end with the
    // names present and must not trust the number for a loop or an allocation.
    f.WriteInteger("Monitor02", "Count", 2147483647);
    f.WriteString("Monitor02", "File000", "only.txt");
    // Monitor03 is missing.
    f.UpdateFile();
  }
  TWatchdogSettings s;
  s.Top = 7;
  s.JobDir = "/preset/";
  // An entry already in the list shows that Load replaces the list instead of appending to it;
  // otherwise the size below would be 3.
  s.Monitors << TMonitorEntry{};
  s.Load(ini);
  EXPECT_EQ(s.Top, 7) << "a missing key keeps the preset";
  EXPECT_EQ(s.JobDir, "/preset/");
  EXPECT_EQ(s.Interval, DefaultBuInterval);
  ASSERT_EQ(s.Monitors.size(), 2);
  EXPECT_EQ(s.Monitors[0].BackupTask, "/mnt/share/not mounted.buj");
  // Monitor00 has no Enabled key, and a missing key counts as enabled.
  EXPECT_TRUE(s.Monitors[0].Enabled);
  EXPECT_EQ(s.Monitors[0].Files, QStringList({"a.txt"}));
  EXPECT_EQ(s.Monitors[1].RetainBak, 9);
  EXPECT_FALSE(s.Monitors[1].Enabled);
  EXPECT_EQ(s.Monitors[1].Files, QStringList({"only.txt"}));

  // A missing file changes nothing but the list.
  TWatchdogSettings none;
  none.Interval = 99;
  none.Load(dir + "/missing.ini");
  EXPECT_EQ(none.Interval, 99);
  EXPECT_TRUE(none.Monitors.isEmpty());
}

TEST(WatchdogSettings, AnUnavailableTaskIsSavedAsTickedAsItWas) {
  TMonitorEntry e;
  e.BackupTask = "/mnt/share/t.buj";
  e.Directory = "/mnt/share/d";
  e.RetainBak = 3;
  // Out of order and with a duplicate: FileList sorts the names and keeps each once, so the entry
  // made from the task differs from the one put in.
  e.Files = QStringList({"b.txt", "a.txt", "a.txt"});
  for (const bool enabled : {true, false}) {
    e.Enabled = enabled;
    const std::unique_ptr<TMonTask> t = MonTaskOf(e);
    EXPECT_EQ(t->MonStatus, enabled ? mtEnabled : mtDisabled);
    EXPECT_EQ(t->RetainBak, 3);
    EXPECT_EQ(t->FileList.Items(), QStringList({"a.txt", "b.txt"}));
    // The task file does not exist, so the check fails and the status turns to mtInvalid. That
    // overwrites mtEnabled or mtDisabled, yet MonitorEntryOf must still give the earlier tick, so
    // a share that is not mounted for a while does not lose the user's choice.
    EXPECT_FALSE(CheckMonTask(*t, {}, {}));
    EXPECT_EQ(t->MonStatus, mtInvalid);
    const TMonitorEntry back = MonitorEntryOf(*t);
    EXPECT_EQ(back.Enabled, enabled);
    EXPECT_EQ(back.BackupTask, e.BackupTask);
    EXPECT_EQ(back.Directory, e.Directory);
    EXPECT_EQ(back.Files, QStringList({"a.txt", "b.txt"}));
  }
  // A task invalid for its settings is saved unticked.
  TMonTask t("/t.buj", "/d");
  t.SetInvalid("bad");
  EXPECT_FALSE(MonitorEntryOf(t).Enabled);
}

TEST(WatchdogSettings, AFailedSaveRaisesAndLeavesTheOldFile) {
  const QString dir = bvtest::newTempDir("wdini");
  // A file where the folder should be fails for root too.
  bvtest::writeFile(dir + "/nofolder", "x");
  EXPECT_THROW(manyFolders(2).Save(dir + "/nofolder/BvWatchdog.ini"), EWriteError);

  // A save that breaks off half way (the disk full) leaves the previous settings.
  const QString ini = dir + "/BvWatchdog.ini";
  manyFolders(1).Save(ini);
  const QByteArray before = bvtest::readFile(ini);
  {
    // The file is UTF-16, so 4096 bytes hold the mark and 2047 characters. Thirty sections with
    // two paths each need more, so writing starts and then fails part of the way.
    bvtest::FileSizeLimit limit(4096);
    EXPECT_THROW(manyFolders(30).Save(ini), EWriteError);
  }
  EXPECT_EQ(bvtest::readFile(ini), before);
  // The two files are "nofolder" and BvWatchdog.ini. QDir::Hidden is needed so that a leftover
  // with a leading dot is counted as well.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left";
}

// The display can be coarser than the stored seconds, and the last column is what remains after
// rounding and clamping. 7199 shows as 119 minutes, which is 7140; 299 is cut to the seconds limit
// of 295, while 300 already changes to 5 minutes; 3 is raised to 5; 86400 would be 24 hours and is
// held at 12, which is 43200. Zero and negative values are unticked and give -1.
TEST(WatchdogSettings, IntervalDisplay) {
  const struct {
    int stored;
    bool ticked;
    int value;
    TIntervalUnit unit;
    int min, max, step, seconds;
  } cases[] = {
      {7300, true, 2, iuHours, 1, 12, 1, 7200},
      {1800, true, 30, iuMinutes, 1, 360, 1, 1800},
      {90, true, 90, iuSeconds, 5, 295, 5, 90},
      {0, false, 10, iuMinutes, 1, 360, 1, -1},
      {-1, false, 10, iuMinutes, 1, 360, 1, -1},
      {3600, true, 1, iuHours, 1, 12, 1, 3600},
      {7199, true, 119, iuMinutes, 1, 360, 1, 7140},
      {299, true, 295, iuSeconds, 5, 295, 5, 295},
      {300, true, 5, iuMinutes, 1, 360, 1, 300},
      {301, true, 5, iuMinutes, 1, 360, 1, 300},
      {3, true, 5, iuSeconds, 5, 295, 5, 5},
      {86400, true, 12, iuHours, 1, 12, 1, 43200},
  };
  for (const auto &c : cases) {
    const TIntervalDisplay d = IntervalDisplay(c.stored);
    EXPECT_EQ(d.Ticked, c.ticked) << c.stored;
    EXPECT_EQ(d.Value, c.value) << c.stored;
    EXPECT_EQ(d.Unit, c.unit) << c.stored;
    EXPECT_EQ(d.Min, c.min) << c.stored;
    EXPECT_EQ(d.Max, c.max) << c.stored;
    EXPECT_EQ(d.Step, c.step) << c.stored;
    EXPECT_EQ(d.Interval, c.seconds) << c.stored;
    // The way back from the three shown values must give the same seconds as d.Interval, so what
    // the user sees is what a later save would store.
    EXPECT_EQ(IntervalSeconds(d.Ticked, d.Value, d.Unit), c.seconds) << c.stored;
  }
  const struct {
    TIntervalUnit unit;
    int value, min, max, step, seconds;
  } units[] = {
      {iuSeconds, 30, 5, 295, 5, 30},
      {iuMinutes, 10, 1, 360, 1, 600},
      {iuHours, 1, 1, 12, 1, 3600},
  };
  // Each unit brings its own starting value and range, and Interval is that value in seconds: 10
  // minutes give 600.
  for (const auto &u : units) {
    const TIntervalDisplay d = IntervalUnitDefaults(u.unit);
    EXPECT_EQ(d.Value, u.value);
    EXPECT_EQ(d.Min, u.min);
    EXPECT_EQ(d.Max, u.max);
    EXPECT_EQ(d.Step, u.step);
    EXPECT_EQ(d.Interval, u.seconds);
  }
}

TEST(WatchdogSettings, KeysOfTheMainProgramsSettings) {
  const QString iniDir = bvtest::newTempDir("bvini");
  const QString ownList = WatchdogNoCompress;

  // No Borvane.ini exists yet, so each key shows its fallback: the drive id passed in, the
  // watchdog's own list and the settings folder with a slash added.
  TBorvaneKeys k = ReadBorvaneKeys(iniDir, "Drv?");
  EXPECT_EQ(k.DriveId, "Drv?");
  EXPECT_EQ(k.NoCompress, ownList);
  EXPECT_EQ(k.LogDir, iniDir + "/");
  EXPECT_TRUE(k.ShowNotifications);

  const QString logs = iniDir + "/logs";
  ASSERT_TRUE(QDir().mkpath(logs));
  {
    TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(iniDir + "/Borvane.ini", true);
    f.WriteString("Config", "DriveId", "Lw?");
    // Two of the three are already in the watchdog's own list, ZIP in another case. Only "abc" is
    // new, which is why the merged list grows by exactly one below.
    f.WriteString("Config", "NoCompress", "ZIP,abc,mp3");
    f.WriteString("Config", "ProtDir", logs);
    f.WriteBool("Config", "ShowNotifications", false);
    f.UpdateFile();
  }
  // This time the folder is passed with its slash; both spellings must find the same file.
  k = ReadBorvaneKeys(iniDir + "/", "Drv?");
  EXPECT_EQ(k.DriveId, "Lw?");
  const QStringList list = k.NoCompress.split(',');
  // The watchdog's own entries stay in front and the additions follow.
  EXPECT_EQ(list.first(), "7z");
  EXPECT_TRUE(list.contains("abc"));
  EXPECT_EQ(list.count("mp3"), 1);
  EXPECT_EQ(list.filter(QRegularExpression("^zip$", QRegularExpression::CaseInsensitiveOption)).size(), 1);
  EXPECT_EQ(list.size(), ownList.split(',').size() + 1);
  EXPECT_EQ(k.LogDir, logs + "/");
  EXPECT_FALSE(k.ShowNotifications);

  // A log folder that is not there falls back to the settings folder.
  {
    TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(iniDir + "/Borvane.ini", false);
    // No UpdateFile follows in this block, so the values have to reach the file by the time f goes
    // out of scope; the read after the block relies on that.
    f.WriteString("Config", "ProtDir", iniDir + "/gone");
    f.WriteString("Config", "NoCompress", "");
  }
  k = ReadBorvaneKeys(iniDir, "Drv?");
  EXPECT_EQ(k.LogDir, iniDir + "/");
  EXPECT_EQ(k.NoCompress, ownList);
}
