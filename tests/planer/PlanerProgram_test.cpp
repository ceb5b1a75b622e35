// BvPlaner without its window: start-up from the command line and the
// settings file, the editor's changes to the list, the marks of scheduled
// tasks, and the settings written anew without losing the steps that
// scheduled runs noted meanwhile.
#include "planer/PlanerProgram.h"

#include "BuConsts.h"
#include "Clock.h"
#include "IniFileUtils.h"
#include "ProgramIdentity.h"
#include "ScheduleRecorder.h"
#include "TestEnv.h"
#include "platform/IniPath.h"
#include "platform/LogonType.h"
#include "suite/PlaceHolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Cycles and Steps are the only counts set here; a test that needs FirstDay, NextCyc or Diff
// changes them on the returned copy before handing it on.
TSchedTask Sched(const QString &Name, const QString &Task, int Cycles = 2, int Steps = 7) {
  TSchedTask s;
  s.SName = Name;
  s.Task = Task;
  s.Cycles = Cycles;
  s.Steps = Steps;
  return s;
}

// Without "/ini:" the program looks for its settings in the shared settings folder, so the tests
// here work on the same file there. It is removed before and after each test, which lets a test
// decide by writing it, or not, whether the program finds a list.
class PlanerProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    SavedLocale = SuiteFormatSettings;
    // The row texts are compared with English day names such as "Wed", so the locale is pinned for
    // the test and put back in TearDown.
    SuiteFormatSettings = QLocale(QLocale::English, QLocale::UnitedStates);
    Dir = bvtest::newTempDir(QStringLiteral("planer"));
    Task = Dir + QStringLiteral("/Home.buj");
    bvtest::writeFile(Task, "x");
    Ini = InitIniDir(BvSettingsSubDir) + QStringLiteral("BvPlaner.ini");
    // A file left by an aborted run would otherwise fill the list of a test that expects an empty
    // start.
    QFile::remove(Ini);
  }
  void TearDown() override {
    QFile::remove(Ini);
    SuiteFormatSettings = SavedLocale;
  }

  // The place 77/33 and the job folder are fixed values that the start-up test expects to read
  // back; only the list and the target file vary.
  void WriteSettingsFile(const TSchedules &List, const QString &File) {
    TPlanerSettings st;
    st.Top = 77;
    st.Left = 33;
    st.JobDir = Dir + QStringLiteral("/jobs/");
    st.Schedules = List;
    WritePlanerSettings(File, st);
  }

  // The settings file is named after the program.
  bvtest::ScopedValue<QString> Name{PrgName, QStringLiteral("BvPlaner")};
  QLocale SavedLocale;
  QString Dir, Task, Ini;
  TRecorder Rec;
};

TEST_F(PlanerProgram, StartsFromTheSettingsFolderAndTheCommandLine) {
  WriteSettingsFile({Sched(QStringLiteral("Daily"), Task, 3, 5)}, Ini);
  TPlanerProgram p(&Rec);
  // The name differs in case from the stored "Daily", and SchedName keeps it as typed. "/delay"
  // and "/interactive" are used up by the runner, so just "/logmode:2" is left in OtherOptions.
  p.Create({QStringLiteral("daily"), QStringLiteral("/delay:10"), QStringLiteral("/logmode:2"),
            QStringLiteral("/interactive")});
  EXPECT_EQ(p.Runner.IniName, Ini);
  EXPECT_EQ(p.Runner.SchedName, QStringLiteral("daily"));
  EXPECT_EQ(p.Runner.Wait, 10);
  EXPECT_TRUE(p.Runner.IntAct);
  EXPECT_EQ(p.Runner.OtherOptions, QStringList{QStringLiteral("/logmode:2")});
  // The "/logmode:2" of this one start does not replace the "/logmode:1" in the default options.
  EXPECT_EQ(p.Runner.DefOptions, (QStringList{QStringLiteral("/hide"), QStringLiteral("/logmode:1")}));
  EXPECT_EQ(p.Runner.IsBatch, IsBatchSession());
  ASSERT_EQ(p.Count(), 1);
  EXPECT_EQ(p.Schedules().at(0).Cycles, 3);
  EXPECT_EQ(p.JobDir, Dir + QStringLiteral("/jobs/"));
  EXPECT_TRUE(p.HavePosition);
  EXPECT_EQ(p.Top, 77);
  EXPECT_EQ(p.Left, 33);
  EXPECT_TRUE(Rec.Log.isEmpty());
}

TEST_F(PlanerProgram, ASettingsFileGivenOnTheCommandLineGoesIntoTheDefaultOptions) {
  const QString other = Dir + QStringLiteral("/my plans/plan.ini");
  QDir().mkpath(QFileInfo(other).absolutePath());
  WriteSettingsFile({Sched(QStringLiteral("Weekly"), Task)}, other);
  TPlanerProgram p(&Rec);
  p.Create({QStringLiteral("/ini:") + other});
  EXPECT_TRUE(p.UseAltIni);
  EXPECT_EQ(p.Runner.IniName, other);
  EXPECT_EQ(p.Schedules().at(0).SName, QStringLiteral("Weekly"));
  // The folder "my plans" contains a blank, so the quotes enclose the whole argument, "/ini:"
  // included, and not the path alone.
  EXPECT_EQ(p.DefOptionsText(), QStringLiteral("/hide /logmode:1 \"/ini:") + other + QLatin1Char('"'));
  EXPECT_FALSE(QFileInfo::exists(Ini));
}

TEST_F(PlanerProgram, AFirstStartHasNoSchedulesAndNoPlace) {
  TPlanerProgram p(&Rec);
  p.Create({});
  EXPECT_EQ(p.Count(), 0);
  EXPECT_FALSE(p.HavePosition);
  QString app, user, prog;
  GetSuitePaths(app, user, prog);
  // With no stored job folder, the default is "Borvane/" below the second path that GetSuitePaths
  // fills in.
  EXPECT_EQ(p.JobDir, user + QStringLiteral("Borvane/"));
  // The window stays: nothing was named.
  EXPECT_FALSE(p.CheckSchedule() && !p.Runner.IsBatch);
  EXPECT_FALSE(QFileInfo::exists(Ini));
}

TEST_F(PlanerProgram, ASettingsFileThatCannotBeReadIsReportedAndLeftAlone) {
  // A named pipe is no settings file; reading it must not hang or pass.
  ASSERT_EQ(::mkfifo(QFile::encodeName(Ini).constData(), 0600), 0);
  // Nothing has the pipe open for writing, so an ordinary blocking open for reading would wait
  // here forever.
  TPlanerProgram p(&Rec);
  p.Create({});
  EXPECT_EQ(p.Count(), 0);
  ASSERT_EQ(Rec.Kinds(), QStringLiteral("error"));
  EXPECT_TRUE(Rec.Log.at(0).Text.contains(QStringLiteral("BvPlaner.ini"))) << Rec.Log.at(0).Text.toStdString();
}

TEST_F(PlanerProgram, EditsOfTheList) {
  TPlanerProgram p(&Rec);
  p.Create({});
  // A task belongs to a schedule when its name, without its folder and ignoring case, is
  // "Schedule-" plus the schedule's name: "\Sub\Schedule-DAILY" marks Daily. The list is handed
  // over while there are no schedules yet, and the marks still show on those added later.
  p.SetActiveTasks({QStringLiteral("Schedule-Weekly"), QStringLiteral("\\Sub\\Schedule-DAILY"),
                    QStringLiteral("Other")});
  QString message;
  EXPECT_EQ(p.AddSchedule(Sched(QStringLiteral("Daily"), Task, 3, 5), message), scValid);
  TSchedTask weekly = Sched(QStringLiteral("Weekly"), Task);
  weekly.FirstDay = 3;
  weekly.NextCyc = 4;  // an added schedule starts from its first step
  EXPECT_EQ(p.AddSchedule(weekly, message), scValid);
  // Names are unique regardless of case, so "weekly" collides with "Weekly" and the count stays at
  // two.
  EXPECT_EQ(p.AddSchedule(Sched(QStringLiteral("weekly"), Task), message), scName);
  EXPECT_EQ(message, QStringLiteral("Please select a unique name for this schedule!"));
  ASSERT_EQ(p.Count(), 2);
  EXPECT_EQ(p.Schedules().at(1).NextCyc, 0);

  // The job file appears without its folder, "A" marks the active task, and the day stays empty
  // because Daily has no FirstDay set.
  EXPECT_EQ(p.RowTexts(0), (QStringList{QStringLiteral("Daily"), QStringLiteral("Home.buj"), QStringLiteral("A"),
                                        QStringLiteral("3"), QStringLiteral("5"), QString(), QStringLiteral("Diff")}));
  EXPECT_EQ(p.RowTexts(1).at(5), QStringLiteral("Wed"));
  // A row past the end gives an empty list.
  EXPECT_EQ(p.RowTexts(2), QStringList());

  // Replaced under another name: no task runs it any more, and it starts anew.
  p.Schedules()[0].NextCyc = 7;
  TSchedTask renamed = Sched(QStringLiteral("Nightly"), Task, 3, 5);
  renamed.Diff = false;
  EXPECT_EQ(p.ReplaceSchedule(0, renamed, message), scValid);
  // An unmarked row holds one blank here, not an empty text.
  EXPECT_EQ(p.RowTexts(0).at(2), QStringLiteral(" "));
  EXPECT_EQ(p.RowTexts(0).at(6), QStringLiteral("Incr"));
  EXPECT_EQ(p.Schedules().at(0).NextCyc, 0);

  EXPECT_TRUE(p.RemoveSchedule(0));
  // The first removal moved Weekly up to row 0, so row 1 no longer exists and the call reports
  // false.
  EXPECT_FALSE(p.RemoveSchedule(1));
  ASSERT_EQ(p.Count(), 1);
  EXPECT_EQ(p.Schedules().at(0).SName, QStringLiteral("Weekly"));
  EXPECT_EQ(p.EditTaskArguments(0), (QStringList{Task, QStringLiteral("/startapp:bvplaner"), QStringLiteral("/edit")}));
}

TEST_F(PlanerProgram, ClosingKeepsTheStepsThatScheduledRunsNotedMeanwhile) {
  WriteSettingsFile({Sched(QStringLiteral("Daily"), Task, 3, 5), Sched(QStringLiteral("Weekly"), Task)}, Ini);
  // The window must load its list before the scheduled run notes its step; loaded later, it would
  // already hold the new values and the test would prove nothing.
  TPlanerProgram window(&Rec);
  window.Create({});
  // While the window is open, a scheduled run starts a step of Daily.
  TPlanerProgram scheduled(&Rec);
  scheduled.Create({QStringLiteral("Daily")});
  TSchedTask s = scheduled.Schedules().at(0);
  s.NextCyc = 2;
  s.LastDay = DayNumber(QDate(2024, 3, 4));
  // This changes Daily in the file alone; the window's copy still has the old step.
  ASSERT_TRUE(UpdateScheduleState(Ini, s));

  // The window resets Weekly and adds a schedule beyond the 99th place.
  QString message;
  ASSERT_EQ(window.ReplaceSchedule(1, Sched(QStringLiteral("Weekly"), Task), message), scValid);
  // Two schedules from the file plus these 100 make 102, so the last one, S99, sits at index 101.
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(window.AddSchedule(Sched(QStringLiteral("S%1").arg(i), Task, 2, 9), message), scValid);
  // Writing the window's own copy of Daily as it stands would set the step back; the 2 noted in
  // the file has to survive while the window's edits and its new place 10/20 are stored.
  window.WriteSettings(10, 20);

  TPlanerSettings back;
  ReadPlanerSettings(Ini, back);
  ASSERT_EQ(back.Schedules.size(), 102);
  EXPECT_EQ(back.Schedules.at(0).NextCyc, 2);
  EXPECT_EQ(back.Schedules.at(0).LastDay, DayNumber(QDate(2024, 3, 4)));
  EXPECT_EQ(back.Schedules.at(101).SName, QStringLiteral("S99"));
  EXPECT_EQ(back.Top, 10);
  EXPECT_EQ(back.Left, 20);
}

}  // namespace
