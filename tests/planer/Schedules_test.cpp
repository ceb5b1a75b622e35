// BvPlaner.ini: reading, writing anew, noting a step by schedule name, and
// the checks of the schedule editor.
#include "planer/Schedules.h"

#include "Exceptions.h"
#include "IniFileUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Drives the schedule functions against ini files on disk and against lists in memory. The file
// cases write settings or raw text, call the code under test, then look at the result by reading
// it back, by a dump from Python or by comparing raw bytes. Cases about noted steps share a
// fixture that writes two schedules before each of them, so the order of the cases does not
// matter. This helper supplies schedules that differ from a default one only in name and task,
// which is why expected values such as 2 cycles and 7 steps appear without being set.
TSchedTask Sched(const QString &Name, const QString &Task = QString()) {
  TSchedTask s;
  s.SName = Name;
  s.Task = Task;
  return s;
}

// Writes an ini text as the UTF-16LE file with byte-order mark the suite uses.
void WriteUtf16(const QString &Path, const QString &Text) {
  // The explicit length keeps these two bytes as raw data. FF FE announces little-endian order, so
  // the code units appended below must have that order in memory too.
  QByteArray data("\xFF\xFE", 2);
  // Callers pass bare line feeds; text that already held CR LF would end up with a doubled CR. The
  // converted string needs a name because the pointer from utf16() is valid only while it lives.
  const QString crlf = QString(Text).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  // The size counts UTF-16 code units, hence two bytes for each; the terminating zero is left out.
  data.append(reinterpret_cast<const char *>(crlf.utf16()), crlf.size() * 2);
  bvtest::writeFile(Path, data);
}

// Dumps sections and keys through python's configparser, one "section.key=value" a line.
QString PythonDump(const QString &Path) {
  // Python's utf-16 codec takes the byte order from the mark and drops it. Its configparser lowers
  // the case of keys but not of sections, so NextCycle in Sched00 is dumped as
  // "Sched00.nextcycle". Switching interpolation off keeps a percent sign literal, and a duplicate
  // section or key raises an error, which shows as a non-zero exit code.
  const bvtest::RunResult r = bvtest::runPython(QStringLiteral(R"(
import configparser, sys
c = configparser.ConfigParser(interpolation=None)
with open(sys.argv[1], encoding='utf-16') as f:
    c.read_file(f)
for s in c.sections():
    for k, v in c.items(s):
        print(f'{s}.{k}={v}')
)"),
                                                 {Path});
  // An ASSERT macro returns without a value and so cannot be used in a function that returns a
  // string; after a failure the caller still gets whatever was printed.
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  return QString::fromUtf8(r.out);
}

TEST(PlanerSettings, WrittenFileReadByPython) {
  const QString ini = bvtest::newTempDir() + QStringLiteral("/BvPlaner.ini");
  TPlanerSettings st;
  st.Top = 120;
  st.Left = 40;
  st.JobDir = QStringLiteral("/home/u/Documents/Borvane/");
  st.ProgramName = QStringLiteral("BvPlaner");
  st.Version = QStringLiteral("6.0.0.1");
  // The name carries a non-ASCII letter and the path a space, so both encoding and quoting
  // mistakes would show in the dump. Cycles, Steps, FirstDay, Diff and Silent stay at their
  // defaults here, while the second schedule changes all five.
  TSchedTask a = Sched(QStringLiteral("Weekly Ü"), QStringLiteral("/home/u/tasks/a b.buj"));
  a.NextCyc = 3;
  a.LastFull = 1;
  a.LastDay = 45292;
  TSchedTask b = Sched(QStringLiteral("Daily"), QStringLiteral("/t/d.buj"));
  b.Cycles = 3;
  b.Steps = 5;
  b.FirstDay = 0;
  b.Diff = false;
  b.Silent = true;
  st.Schedules = {a, b};
  WritePlanerSettings(ini, st);

  // An independent parser looks at the file first: a mistake made alike by the writer and the
  // reader would pass the round trip below unnoticed.
  const QString dump = PythonDump(ini);
  for (const char *line :
       {"Unicode.program=BvPlaner", "Unicode.version=6.0.0.1", "Config.top=120", "Config.left=40",
        "Config.jobdir=/home/u/Documents/Borvane/", "Config.count=2", "Sched00.name=Weekly Ü",
        "Sched00.task=/home/u/tasks/a b.buj", "Sched00.cycles=2", "Sched00.steps=7", "Sched00.firstday=1",
        "Sched00.differential=1", "Sched00.nextcycle=3", "Sched00.lastfull=1", "Sched00.lastday=45292",
        "Sched00.silent=0", "Sched01.name=Daily", "Sched01.cycles=3", "Sched01.steps=5", "Sched01.firstday=0",
        "Sched01.differential=0", "Sched01.silent=1"})
    EXPECT_TRUE(dump.contains(QString::fromUtf8(line) + QLatin1Char('\n'))) << line << "\n" << dump.toStdString();

  TPlanerSettings back;
  ReadPlanerSettings(ini, back);
  EXPECT_EQ(back.Top, 120);
  EXPECT_EQ(back.JobDir, st.JobDir);
  // The size is asserted, not just expected, because the at() calls that follow must not run past
  // a shorter list.
  ASSERT_EQ(back.Schedules.size(), 2);
  const TSchedTask &r = back.Schedules.at(1);
  EXPECT_EQ(back.Schedules.at(0).SName, a.SName);
  EXPECT_EQ(back.Schedules.at(0).NextCyc, 3);
  EXPECT_EQ(back.Schedules.at(0).LastDay, 45292);
  EXPECT_EQ(r.Task, b.Task);
  EXPECT_EQ(r.Cycles, 3);
  EXPECT_EQ(r.Steps, 5);
  EXPECT_EQ(r.FirstDay, 0);
  EXPECT_FALSE(r.Diff);
  EXPECT_TRUE(r.Silent);
  EXPECT_FALSE(r.Active);
}

TEST(PlanerSettings, DefaultsOfMissingKeysAndFile) {
  const QString dir = bvtest::newTempDir();
  TPlanerSettings st;
  st.Top = 7;
  st.JobDir = QStringLiteral("/preset/");
  // Values set beforehand serve as the defaults: a missing file leaves them alone and raises
  // nothing.
  ReadPlanerSettings(dir + QStringLiteral("/missing.ini"), st);
  EXPECT_EQ(st.Top, 7);
  EXPECT_EQ(st.JobDir, QStringLiteral("/preset/"));
  EXPECT_TRUE(st.Schedules.isEmpty());

  const QString ini = dir + QStringLiteral("/BvPlaner.ini");
  // Count alone says how many sections are read. The first lacks a name and the second a task, yet
  // both must yield an entry.
  WriteUtf16(ini, QStringLiteral("[Config]\nCount=2\n[Sched00]\nTask=/t/x.buj\n[Sched01]\nName=Two\n"));
  ReadPlanerSettings(ini, st);
  ASSERT_EQ(st.Schedules.size(), 2);
  const TSchedTask &s = st.Schedules.at(0);
  EXPECT_EQ(s.SName, QStringLiteral("Sched00"));  // the section's own name
  EXPECT_EQ(s.Task, QStringLiteral("/t/x.buj"));
  EXPECT_EQ(s.Cycles, 2);
  EXPECT_EQ(s.Steps, 7);
  EXPECT_EQ(s.FirstDay, 1);
  EXPECT_TRUE(s.Diff);
  EXPECT_EQ(s.NextCyc, 0);
  EXPECT_EQ(s.LastFull, 0);
  EXPECT_EQ(s.LastDay, 0);
  EXPECT_FALSE(s.Silent);
  EXPECT_EQ(st.Schedules.at(1).SName, QStringLiteral("Two"));
  EXPECT_TRUE(st.Schedules.at(1).Task.isEmpty());
}

TEST(PlanerSettings, DamagedValuesAreBroughtIntoRange) {
  const QString ini = bvtest::newTempDir() + QStringLiteral("/BvPlaner.ini");
  // Each number is outside what a schedule may hold. Cycles 0 becomes 1 and Steps -3 becomes 2,
  // which leaves a rotation of 1 x 2 = 2 steps; a next step of 77 then comes back as 0, not as the
  // nearest step. The negative values fall back to 0 as well.
  WriteUtf16(ini, QStringLiteral("[Config]\nCount=1\n[Sched00]\nName=X\nCycles=0\nSteps=-3\n"
                                 "NextCycle=77\nLastFull=-1\nLastDay=-5\n"));
  TPlanerSettings st;
  ReadPlanerSettings(ini, st);
  ASSERT_EQ(st.Schedules.size(), 1);
  const TSchedTask &s = st.Schedules.at(0);
  EXPECT_EQ(s.Cycles, 1);
  EXPECT_EQ(s.Steps, 2);
  EXPECT_EQ(s.NextCyc, 0);
  EXPECT_EQ(s.LastFull, 0);
  EXPECT_EQ(s.LastDay, 0);
}

TEST(PlanerSettings, EverySchedulePastTheNinetyNinthIsWrittenAndReadBack) {
  const QString ini = bvtest::newTempDir() + QStringLiteral("/BvPlaner.ini");
  // The old file claims more schedules than will be written and holds a foreign section. If the
  // writer only updated keys in place, Old and Sched140 would survive next to the 120 new entries.
  WriteUtf16(ini, QStringLiteral("[Old]\nKey=1\n[Config]\nCount=150\n[Sched140]\nName=gone\n"));
  TPlanerSettings st;
  // 120 entries cross the point where section numbers grow from two digits to three: S99 belongs
  // in Sched99 and S119 in Sched119.
  for (int i = 0; i < 120; ++i) st.Schedules << Sched(QStringLiteral("S%1").arg(i));
  WritePlanerSettings(ini, st);

  const QString dump = PythonDump(ini);
  EXPECT_TRUE(dump.contains(QStringLiteral("Config.count=120\n")));
  EXPECT_TRUE(dump.contains(QStringLiteral("Sched98.name=S98\n")));
  EXPECT_TRUE(dump.contains(QStringLiteral("Sched99.name=S99\n")));
  EXPECT_TRUE(dump.contains(QStringLiteral("Sched119.name=S119\n")));
  EXPECT_FALSE(dump.contains(QStringLiteral("Old.")));
  EXPECT_FALSE(dump.contains(QStringLiteral("Sched140.")));

  TPlanerSettings back;
  ReadPlanerSettings(ini, back);
  ASSERT_EQ(back.Schedules.size(), 120);
  EXPECT_EQ(back.Schedules.at(99).SName, QStringLiteral("S99"));
  EXPECT_EQ(back.Schedules.at(119).SName, QStringLiteral("S119"));
}

TEST(PlanerSettings, WriteFailureRaises) {
  const QString dir = bvtest::newTempDir();
  bvtest::writeFile(dir + QStringLiteral("/plain"), "x");
  TPlanerSettings st;
  st.Schedules << Sched(QStringLiteral("A"));
  // A folder below a regular file cannot exist, not even for root.
  EXPECT_THROW(WritePlanerSettings(dir + QStringLiteral("/plain/BvPlaner.ini"), st), EBvError);
}

// Gives each case its own file with Alpha in Sched00 at step 5 and Beta in Sched01 at step 9, both
// in the default rotation of 2 x 7. Cases rely on these numbers to tell an untouched entry from an
// updated one.
class ScheduleState : public ::testing::Test {
 protected:
  void SetUp() override {
    ini = bvtest::newTempDir() + QStringLiteral("/BvPlaner.ini");
    TPlanerSettings st;
    TSchedTask a = Sched(QStringLiteral("Alpha"));
    a.NextCyc = 5;
    TSchedTask b = Sched(QStringLiteral("Beta"));
    b.NextCyc = 9;
    st.Schedules = {a, b};
    WritePlanerSettings(ini, st);
  }
  // Path of the settings file, set before each case and handed to the functions under test, which
  // open the file themselves.
  QString ini;
};

TEST_F(ScheduleState, FoundByNameNotByPosition) {
  // The window removed Alpha from its list since the file was written, so
  // Beta is now first there; the file still holds it in its second section.
  TSchedTask beta = Sched(QStringLiteral("BETA"));
  beta.NextCyc = 10;
  beta.LastFull = 8;
  beta.LastDay = 45300;
  // The name matches regardless of case, but only the step state is stored: the file keeps the
  // spelling "Beta", as the last check shows.
  EXPECT_TRUE(UpdateScheduleState(ini, beta));

  TPlanerSettings back;
  ReadPlanerSettings(ini, back);
  ASSERT_EQ(back.Schedules.size(), 2);
  // Alpha still at 5 proves that the step did not land in the first section.
  EXPECT_EQ(back.Schedules.at(0).NextCyc, 5);
  EXPECT_EQ(back.Schedules.at(0).LastDay, 0);
  EXPECT_EQ(back.Schedules.at(1).NextCyc, 10);
  EXPECT_EQ(back.Schedules.at(1).LastFull, 8);
  EXPECT_EQ(back.Schedules.at(1).LastDay, 45300);
  EXPECT_EQ(back.Schedules.at(1).SName, QStringLiteral("Beta"));
}

TEST_F(ScheduleState, UnknownNameOrMissingFileWritesNothing) {
  // Comparing raw bytes also catches a rewrite that would keep the same values but change the
  // layout.
  const QByteArray before = bvtest::readFile(ini);
  EXPECT_FALSE(UpdateScheduleState(ini, Sched(QStringLiteral("Gamma"))));
  EXPECT_EQ(bvtest::readFile(ini), before);

  const QString missing = QFileInfo(ini).absolutePath() + QStringLiteral("/none.ini");
  EXPECT_FALSE(UpdateScheduleState(missing, Sched(QStringLiteral("Alpha"))));
  // Opening the ini for an update must not create it as a side effect.
  EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(ScheduleState, FailedWriteKeepsTheOldFile) {
  const QByteArray before = bvtest::readFile(ini);
  TSchedTask a = Sched(QStringLiteral("Alpha"));
  a.NextCyc = 6;
  {
    // Sixteen bytes hold the byte-order mark and seven characters, less than the first section
    // needs. The inner block ends the limit's lifetime before the file is read again.
    bvtest::FileSizeLimit limit(16);
    EXPECT_THROW(UpdateScheduleState(ini, a), EBvError);
  }
  EXPECT_EQ(bvtest::readFile(ini), before);
  // The folder may list nothing but the settings file, so a partly written helper file must not
  // stay behind.
  EXPECT_EQ(QDir(QFileInfo(ini).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("BvPlaner.ini")});
}

// A window that has the list open while scheduled runs note their steps.
TEST_F(ScheduleState, StepsNotedMeanwhileAreTakenBeforeTheFileIsWrittenAnew) {
  // This copy is read before the run below and goes stale: it keeps Alpha at 5 and Beta at 9 while
  // the file moves on to 12.
  TPlanerSettings window;
  ReadPlanerSettings(ini, window);
  // A scheduled run advances Alpha and Beta in the file.
  for (const char *name : {"Alpha", "Beta"}) {
    TSchedTask s = Sched(QString::fromLatin1(name));
    s.NextCyc = 12;
    s.LastFull = 8;
    s.LastDay = 45400;
    ASSERT_TRUE(UpdateScheduleState(ini, s));
  }
  // Meanwhile the window reset Beta (its own state counts) and added Gamma;
  // a schedule of another rotation under an old name is not matched.
  window.Schedules[1].NextCyc = 0;
  window.Schedules << Sched(QStringLiteral("Gamma"));
  // Each call gets a fresh copy of the window's list, so that one merge cannot influence the next.
  TSchedules list = window.Schedules;
  // The last argument names schedules whose state in the list outranks the file, again without
  // regard to case. Alpha is not named and takes 12 from the file; Beta is named and keeps its
  // reset 0.
  TakeStoredStepState(list, ini, {QStringLiteral("BETA"), QStringLiteral("Gamma")});
  EXPECT_EQ(list.at(0).NextCyc, 12);
  EXPECT_EQ(list.at(0).LastFull, 8);
  EXPECT_EQ(list.at(0).LastDay, 45400);
  EXPECT_EQ(list.at(1).NextCyc, 0);
  EXPECT_EQ(list.at(1).LastDay, 0);
  EXPECT_EQ(list.at(2).NextCyc, 0);

  TSchedules other = window.Schedules;
  // Alpha now has 4 cycles against 2 in the file, so its stored step would count in a different
  // rotation and it stays at 5. With no names excluded, Beta takes 12 over its reset 0.
  other[0].Cycles = 4;
  TakeStoredStepState(other, ini, {});
  EXPECT_EQ(other.at(0).NextCyc, 5);
  EXPECT_EQ(other.at(1).NextCyc, 12);

  // A missing file changes nothing.
  TSchedules none = window.Schedules;
  TakeStoredStepState(none, ini + QStringLiteral(".gone"), {});
  EXPECT_EQ(none.at(0).NextCyc, 5);
}

// The note of a failed full backup is a key of its own, there only while the
// full backup is still to be made again: files of schedules whose backups go
// well keep the keys they always had.
TEST_F(ScheduleState, AFailedFullBackupIsNotedWhileItIsToBeMadeAgain) {
  // Opens the file anew at each call and so reports what is on disk at that moment. Section 0 is
  // Alpha's. It asks for the key's presence, not its value, because a stored 0 would also count as
  // a change to the file.
  const auto noted = [this] {
    return TUnicodeIniFile::CreateForRead(ini).ValueExists(SchedSectionName(0), QStringLiteral("FullFailed"));
  };
  EXPECT_FALSE(noted());
  TSchedTask a = Sched(QStringLiteral("Alpha"));
  a.NextCyc = 10;
  a.LastFull = 8;
  a.FullFailed = true;
  ASSERT_TRUE(UpdateScheduleState(ini, a));
  EXPECT_TRUE(noted());
  TPlanerSettings back;
  ReadPlanerSettings(ini, back);
  EXPECT_TRUE(back.Schedules.at(0).FullFailed);
  EXPECT_FALSE(back.Schedules.at(1).FullFailed);
  // A window that writes the file anew keeps it.
  TSchedules list = back.Schedules;
  // Plays a window that read its list before the failure was noted; the merge has to bring the
  // flag back, or writing the list would erase it.
  list[0].FullFailed = false;
  TakeStoredStepState(list, ini, {});
  EXPECT_TRUE(list.at(0).FullFailed);
  back.Schedules = list;
  WritePlanerSettings(ini, back);
  EXPECT_TRUE(noted());

  a.FullFailed = false;
  // Clearing the flag must remove the key altogether.
  ASSERT_TRUE(UpdateScheduleState(ini, a));
  EXPECT_FALSE(noted());
  // Only a weekly schedule with a full backup can have one to make again.
  for (const int steps : {5, 7}) {
    TSchedTask s = Sched(QStringLiteral("S"));
    s.Steps = steps;
    // Each pass breaks one condition: 5 steps with a full backup at step 1 is not weekly, and 7
    // steps with LastFull 0 has no full backup yet. The flag must be dropped in both.
    s.LastFull = steps == 7 ? 0 : 1;
    s.FullFailed = true;
    NormalizeSchedule(s);
    EXPECT_FALSE(s.FullFailed) << steps;
  }
}

TEST(ScheduleList, FindIgnoresCase) {
  // Two entries differ only in case, which pins down that the first match wins.
  const TSchedules list{Sched(QStringLiteral("Daily")), Sched(QStringLiteral("Weekly")),
                        Sched(QStringLiteral("daily"))};
  EXPECT_EQ(FindSchedule(list, QStringLiteral("DAILY")), 0);
  EXPECT_EQ(FindSchedule(list, QStringLiteral("weekly")), 1);
  EXPECT_EQ(FindSchedule(list, QStringLiteral("Monthly")), -1);
  EXPECT_EQ(FindSchedule(list, QString()), -1);
  EXPECT_EQ(SchedSectionName(0), QStringLiteral("Sched00"));
  EXPECT_EQ(SchedSectionName(98), QStringLiteral("Sched98"));
  // Two digits are a minimum width, not a limit: 0 is padded to 00, while 100 keeps all its
  // digits.
  EXPECT_EQ(SchedSectionName(100), QStringLiteral("Sched100"));
}

TEST(ScheduleList, DayNumbersCountFromTheEndOf1899) {
  // Day 0 is 30 December 1899, so 31 December is 1 and New Year 1900 is 2.
  EXPECT_EQ(DayNumber(QDate(1899, 12, 30)), 0);
  EXPECT_EQ(DayNumber(QDate(1900, 1, 1)), 2);
  EXPECT_EQ(DayNumber(QDate(2024, 1, 1)), 45292);
  EXPECT_EQ(DateOfDayNumber(45292), QDate(2024, 1, 1));
}

TEST(ScheduleList, ValidateSchedule) {
  const QString dir = bvtest::newTempDir();
  const QString task = dir + QStringLiteral("/a.buj");
  bvtest::writeFile(task, "x");
  const TSchedules list{Sched(QStringLiteral("Daily"), task), Sched(QStringLiteral("Weekly"), task)};

  // One call to the check and its expected outcome. The row is the index of the entry being
  // replaced, or -1 for a new one.
  struct Case {
    const char *name;
    QString task;
    int cycles, steps, row;
    TScheduleCheck result;
    const char *message;
  };
  const QString missing = dir + QStringLiteral("/missing.buj");
  // A name may repeat only the entry it replaces: "daily" passes for row 0 but not for row 1. A
  // folder is refused as a task although it exists. With 7 steps the limit is 99 x 7 = 693, so 100
  // cycles fail and the cycles are blamed; for other step counts it is 999, so 111 x 9 = 999
  // passes and 125 x 8 = 1000 fails on the steps.
  const Case cases[] = {
      {"", task, 2, 7, -1, scName, "Please specify a name for this schedule!"},
      {"  ", task, 2, 7, -1, scName, "Please specify a name for this schedule!"},
      {"DAILY", task, 2, 7, -1, scName, "Please select a unique name for this schedule!"},
      {"daily", task, 2, 7, 1, scName, "Please select a unique name for this schedule!"},
      {"daily", task, 2, 7, 0, scValid, ""},  // replacing itself
      {"New", missing, 2, 7, -1, scTask, "Please select a valid backup task!"},
      {"New", dir, 2, 7, -1, scTask, "Please select a valid backup task!"},
      {"New", QString(), 2, 7, -1, scTask, "Please select a valid backup task!"},
      {"New", task, 99, 7, -1, scValid, ""},
      {"New", task, 100, 7, -1, scCycles, "The total number of steps exceeds the maximum of 693!"},
      {"New", task, 111, 9, -1, scValid, ""},
      {"New", task, 125, 8, -1, scSteps, "The total number of steps exceeds the maximum of 999!"},
  };
  for (const Case &c : cases) {
    TSchedTask s = Sched(QString::fromUtf8(c.name), c.task);
    s.Cycles = c.cycles;
    s.Steps = c.steps;
    QString message;
    EXPECT_EQ(ValidateSchedule(list, s, c.row, message), c.result) << c.name << " " << c.cycles << "x" << c.steps;
    EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.name;
  }
}

TEST(ScheduleList, AFullListTakesNoNewScheduleButStillReplaces) {
  const QString task = bvtest::newTempDir() + QStringLiteral("/a.buj");
  bvtest::writeFile(task, "x");
  TSchedules list;
  for (int i = 0; i < MaxSchedules; ++i) list << Sched(QStringLiteral("S%1").arg(i), task);
  QString message;
  EXPECT_EQ(ValidateSchedule(list, Sched(QStringLiteral("One more"), task), -1, message), scFull);
  EXPECT_EQ(message, QStringLiteral("The list of schedules is full: it holds at most 9999 schedules!"));
  // Replacing row 5 does not lengthen the list, so a full one accepts it even under a new name.
  EXPECT_EQ(ValidateSchedule(list, Sched(QStringLiteral("Other"), task), 5, message), scValid);
  // With one entry gone there is room for exactly one more, which fixes the limit at the maximum
  // itself and not one below it.
  list.removeLast();
  EXPECT_EQ(ValidateSchedule(list, Sched(QStringLiteral("One more"), task), -1, message), scValid);
}

}  // namespace
