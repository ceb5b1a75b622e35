// The arithmetic of schedule steps: which folder and mode each run of a
// schedule gets, day after day, and what is stored afterwards.
#include "planer/ScheduleRun.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>

#include <random>

namespace {

// 1 January 2024 is a Monday.
const QDate Monday(2024, 1, 1);

TSchedTask Schedule(int Cycles, int Steps, bool Diff, int FirstDay = 1) {
  TSchedTask s;
  s.SName = QStringLiteral("S");
  s.Task = QStringLiteral("/tasks/s.buj");
  s.Cycles = Cycles;
  s.Steps = Steps;
  s.Diff = Diff;
  s.FirstDay = FirstDay;
  return s;
}

// Runs the schedule on the given days (offsets from Monday) and describes
// each run: "wait", or the folder, preceded by "+" and the folder of a
// waited full backup when one runs first.
QStringList Runs(TSchedTask S, const QList<int> &Days) {
  QStringList out;
  for (int d : Days) {
    const TScheduleStep step = PlanScheduleStep(S, Monday.addDays(d), false);
    if (step.Waiting) {
      out << QStringLiteral("wait");
    } else {
      out << (step.FullFirst ? QStringLiteral("+") + step.FullFolder + QLatin1Char(' ') : QString()) + step.Folder;
    }
    S = step.Next;
  }
  return out;
}

QList<int> Daily(int From, int Count) {
  QList<int> d;
  for (int i = 0; i < Count; ++i) d << From + i;
  return d;
}

struct SequenceCase {
  const char *name;
  TSchedTask schedule;
  QList<int> days;
  QStringList expected;
};
void PrintTo(const SequenceCase &c, std::ostream *os) { *os << c.name; }

class ScheduleSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(ScheduleSequence, FoldersDayAfterDay) {
  const SequenceCase &c = GetParam();
  EXPECT_EQ(Runs(c.schedule, c.days).join(QLatin1Char(',')), c.expected.join(QLatin1Char(',')));
}

QStringList Split(const char *text) { return QString::fromLatin1(text).split(QLatin1Char(',')); }

INSTANTIATE_TEST_SUITE_P(
    Tables, ScheduleSequence,
    ::testing::Values(
        // Weekly, two cycles, started on its first day and run daily: the
        // rotation begins again after 14 steps, with one full backup per cycle.
        SequenceCase{"WeeklyDailyDifferential", Schedule(2, 7, true), Daily(0, 16),
                     Split("BuMo1F,BuTu1D,BuWe1D,BuTh1D,BuFr1D,BuSa1D,BuSu1D,"
                           "BuMo2F,BuTu2D,BuWe2D,BuTh2D,BuFr2D,BuSa2D,BuSu2D,BuMo1F,BuTu1D")},
        SequenceCase{"WeeklyIncremental", Schedule(1, 7, false), Daily(0, 9),
                     Split("BuMo1F,BuTu1I,BuWe1I,BuTh1I,BuFr1I,BuSa1I,BuSu1I,BuMo1F,BuTu1I")},
        // First started on a Wednesday, full backups on Mondays: it waits.
        SequenceCase{"WeeklyWaitsForFirstDay", Schedule(2, 7, true), Daily(2, 7),
                     Split("wait,wait,wait,wait,wait,BuMo1F,BuTu1D")},
        SequenceCase{"WeeklyFirstDaySunday", Schedule(2, 7, true, 7), Daily(5, 3),
                     Split("wait,BuSu1F,BuMo1D")},
        // A new cycle reached on a Tuesday (Monday was missed): the cycle's full
        // backup goes first, then the day's own step.
        SequenceCase{"NewCycleOnOtherDay", Schedule(2, 7, true), QList<int>{0, 1, 2, 3, 4, 5, 6, 8, 9},
                     Split("BuMo1F,BuTu1D,BuWe1D,BuTh1D,BuFr1D,BuSa1D,BuSu1D,+BuMo2F BuTu2D,BuWe2D")},
        // A missed day leaves its folder alone: the next run takes its own
        // weekday's folder, and the next first day begins the next cycle.
        SequenceCase{"WeeklyMissedWednesday", Schedule(2, 7, true), QList<int>{0, 1, 3, 4, 5, 6, 7, 8},
                     Split("BuMo1F,BuTu1D,BuTh1D,BuFr1D,BuSa1D,BuSu1D,BuMo2F,BuTu2D")},
        // Full backups on Sundays, a Wednesday missed, over a fortnight and
        // more: each Sunday's full backup goes into the next cycle's folder,
        // never into the one the week's incremental backups stand on.
        SequenceCase{"WeeklySundayOneDayMissed", Schedule(2, 7, false, 7),
                     QList<int>{6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21},
                     Split("BuSu1F,BuMo1I,BuTu1I,BuTh1I,BuFr1I,BuSa1I,BuSu2F,BuMo2I,BuTu2I,BuWe2I,BuTh2I,BuFr2I,"
                           "BuSa2I,BuSu1F,BuMo1I")},
        SequenceCase{"WeeklySeveralMissedDays", Schedule(2, 7, true), QList<int>{0, 2, 5, 7, 8, 11, 13, 14},
                     Split("BuMo1F,BuWe1D,BuSa1D,BuMo2F,BuTu2D,BuFr2D,BuSu2D,BuMo1F")},
        // Weeks without a run: the cycle after the last one follows, with its
        // full backup first.
        SequenceCase{"WeeklyMissedWeeks", Schedule(3, 7, true), QList<int>{0, 1, 16, 17, 40},
                     Split("BuMo1F,BuTu1D,+BuMo2F BuWe2D,BuTh2D,+BuMo3F BuSa3D")},
        // A clock set back to a day before the last run: a new cycle, so that
        // nothing the last run's cycle stands on is written again.
        SequenceCase{"WeeklyClockSetBack", Schedule(2, 7, true), QList<int>{0, 1, 2, 1},
                     Split("BuMo1F,BuTu1D,BuWe1D,+BuMo2F BuTu2D")},
        // Three cycles of five steps.
        SequenceCase{"FiveStepsDifferential", Schedule(3, 5, true), Daily(0, 16),
                     Split("Bu01F,Bu02D,Bu03D,Bu04D,Bu05D,Bu06F,Bu07D,Bu08D,Bu09D,Bu10D,"
                           "Bu11F,Bu12D,Bu13D,Bu14D,Bu15D,Bu01F")},
        SequenceCase{"TwoStepsIncremental", Schedule(2, 2, false), Daily(0, 5),
                     Split("Bu01F,Bu02I,Bu03F,Bu04I,Bu01F")},
        // Not weekly: any day starts it, and days may be skipped.
        SequenceCase{"OtherScheduleStartsAtOnce", Schedule(1, 3, true), QList<int>{2, 9, 30, 31},
                     Split("Bu01F,Bu02D,Bu03D,Bu01F")},
        // 99 steps still fit two digits.
        SequenceCase{"NinetyNineStepsTwoDigits", Schedule(9, 11, true), Daily(0, 2), Split("Bu01F,Bu02D")}),
    [](const ::testing::TestParamInfo<SequenceCase> &info) { return std::string(info.param.name); });

TEST(ScheduleStep, HundredTwentyStepsUseThreeDigits) {
  TSchedTask s = Schedule(12, 10, true);
  QStringList folders;
  for (int i = 0; i < 121; ++i) {
    const TScheduleStep step = PlanScheduleStep(s, Monday.addDays(i), false);
    folders << step.Folder;
    s = step.Next;
  }
  EXPECT_EQ(folders.first(), QStringLiteral("Bu001F"));
  EXPECT_EQ(folders.at(1), QStringLiteral("Bu002D"));
  EXPECT_EQ(folders.at(10), QStringLiteral("Bu011F"));
  EXPECT_EQ(folders.at(119), QStringLiteral("Bu120D"));
  EXPECT_EQ(folders.at(120), QStringLiteral("Bu001F"));
}

TEST(ScheduleStep, StoredStateAfterSteps) {
  // Weekly: LastFull follows the full backups, LastDay the day of the run.
  TSchedTask s = Schedule(2, 7, true);
  TScheduleStep step = PlanScheduleStep(s, Monday, false);
  EXPECT_EQ(step.Step, 1);
  EXPECT_EQ(step.Mode, bmFull);
  EXPECT_EQ(step.Next.NextCyc, 2);
  EXPECT_EQ(step.Next.LastFull, 1);
  EXPECT_EQ(step.Next.LastDay, DayNumber(Monday));
  EXPECT_EQ(DayNumber(Monday), 45292);  // whole days since 30 December 1899

  step = PlanScheduleStep(step.Next, Monday.addDays(1), false);
  EXPECT_EQ(step.Step, 2);
  EXPECT_EQ(step.Mode, bmDifferential);
  EXPECT_EQ(step.Next.LastFull, 1);

  // The waited full backup of a new cycle marks the cycle's first step; the
  // day's own step is Thursday's place in that cycle.
  s.NextCyc = 8;
  s.LastFull = 1;
  step = PlanScheduleStep(s, Monday.addDays(3), false);  // a Thursday
  EXPECT_TRUE(step.FullFirst);
  EXPECT_EQ(step.FullFolder, QStringLiteral("BuMo2F"));
  EXPECT_EQ(step.FullStep, 8);
  EXPECT_EQ(step.Folder, QStringLiteral("BuTh2D"));
  EXPECT_EQ(step.Step, 11);
  EXPECT_EQ(step.Next.LastFull, 8);
  EXPECT_EQ(step.Next.NextCyc, 12);

  // Other schedules leave LastFull alone.
  s = Schedule(3, 5, true);
  s.NextCyc = 6;
  step = PlanScheduleStep(s, Monday, false);
  EXPECT_EQ(step.Folder, QStringLiteral("Bu06F"));
  EXPECT_EQ(step.Next.LastFull, 0);
  EXPECT_EQ(step.Next.NextCyc, 7);
}

TEST(ScheduleStep, NewCycleOnItsFirstDayRunsOneFullBackup) {
  TSchedTask s = Schedule(2, 7, true);
  s.NextCyc = 8;
  s.LastFull = 1;
  const TScheduleStep step = PlanScheduleStep(s, Monday.addDays(7), false);
  EXPECT_FALSE(step.FullFirst);
  EXPECT_EQ(step.Folder, QStringLiteral("BuMo2F"));
  EXPECT_EQ(step.Next.LastFull, 8);
}

TEST(ScheduleStep, RunAgainRepeatsThePreviousStep) {
  TSchedTask s = Schedule(3, 5, true);
  s.NextCyc = 7;
  TScheduleStep step = PlanScheduleStep(s, Monday, true);
  EXPECT_EQ(step.Step, 6);
  EXPECT_EQ(step.Folder, QStringLiteral("Bu06F"));
  EXPECT_EQ(step.Next.NextCyc, 7);

  // Step 1 repeats the last step of the rotation.
  s.NextCyc = 1;
  step = PlanScheduleStep(s, Monday, true);
  EXPECT_EQ(step.Step, 15);
  EXPECT_EQ(step.Folder, QStringLiteral("Bu15D"));
  EXPECT_EQ(step.Next.NextCyc, 1);

  // A schedule that never ran has nothing to repeat.
  s.NextCyc = 0;
  step = PlanScheduleStep(s, Monday, true);
  EXPECT_EQ(step.Step, 1);
  EXPECT_EQ(step.Folder, QStringLiteral("Bu01F"));
}

// Whatever days are missed, the full backup that a cycle's steps stand on is
// not written again while they do: every step names its own weekday and
// writes into the cycle of the last full backup, no folder is written twice
// in one cycle, and the next full backup goes into another cycle's folder.
TEST(ScheduleStep, MissedDaysNeverReuseTheFullBackupOfTheCycle) {
  std::mt19937 random(20240101);
  QList<QList<int>> patterns;
  QList<int> everyThird, everyOther, randomDays;
  for (int d = 0; d < 70; ++d) {
    if (d % 3 != 2) everyThird << d;
    if (d % 2 == 0) everyOther << d;
    if (random() % 4 != 0) randomDays << d;
  }
  patterns << everyThird << everyOther << randomDays;
  for (int firstDay = 1; firstDay <= 7; ++firstDay) {
    // The first day of every week missed.
    QList<int> noFirstDays;
    for (int d = 0; d < 70; ++d)
      if (d < 7 || Monday.addDays(d).dayOfWeek() != firstDay) noFirstDays << d;
    QList<QList<int>> cases = patterns;
    cases << noFirstDays;
    for (const QList<int> &days : cases) {
      for (int cycles : {2, 3}) {
        TSchedTask s = Schedule(cycles, 7, false, firstDay);
        QString lastFull;
        QStringList written;  // since the last full backup
        const auto write = [&](const QString &Folder, TBackupMode Mode, int Day) {
          const std::string where = Folder.toStdString() + " on day " + std::to_string(Day) + ", first day " +
                                    std::to_string(firstDay) + ", " + std::to_string(cycles) + " cycles";
          EXPECT_FALSE(written.contains(Folder)) << where;
          if (Mode == bmFull) {
            EXPECT_NE(Folder, lastFull) << where;
            lastFull = Folder;
            written.clear();
          } else {
            ASSERT_FALSE(lastFull.isEmpty()) << where;
            EXPECT_EQ(Folder.at(4), lastFull.at(4)) << where;  // the cycle's digit
          }
          written << Folder;
        };
        for (int d : days) {
          const QDate day = Monday.addDays(d);
          const TScheduleStep step = PlanScheduleStep(s, day, false);
          s = step.Next;
          if (step.Waiting) continue;
          if (step.FullFirst) {
            EXPECT_TRUE(step.FullFolder.startsWith(QStringLiteral("Bu") + WeekdayAbbreviation(firstDay)));
            write(step.FullFolder, bmFull, d);
          }
          EXPECT_TRUE(step.Folder.startsWith(QStringLiteral("Bu") + WeekdayAbbreviation(day.dayOfWeek())));
          EXPECT_EQ(step.Mode == bmFull, day.dayOfWeek() == firstDay);
          EXPECT_EQ((step.Step - 1) % 7, (day.dayOfWeek() - firstDay + 7) % 7);
          write(step.Folder, step.Mode, d);
        }
      }
    }
  }
}

TEST(ScheduleStep, WaitingChangesNothing) {
  const TSchedTask s = Schedule(2, 7, true);
  const TScheduleStep step = PlanScheduleStep(s, Monday.addDays(2), false);
  EXPECT_TRUE(step.Waiting);
  EXPECT_EQ(step.Next.NextCyc, 0);
  EXPECT_EQ(step.Next.LastDay, 0);
}

TEST(ScheduleStep, DamagedValuesStayInsideTheRotation) {
  // Values no editor produces, as a hand-edited file may hold them.
  struct Case {
    int cycles, steps, firstDay, nextCyc;
    const char *folder;
    int next;
  };
  const Case cases[] = {
      {2, 0, 1, 1, "Bu01F", 2},    // no steps: two steps per cycle
      {0, 5, 1, 3, "Bu03D", 4},    // no cycles: one cycle
      {2, 5, 1, 99, "Bu01F", 2},   // step beyond the rotation: it starts anew
      {2, 5, 1, -4, "Bu01F", 2},   // negative step: likewise
      {2, 7, 0, 0, "BuMo1F", 2},   // weekly without first day: Monday
      {2, 7, 9, 0, "BuMo1F", 2},
  };
  for (const Case &c : cases) {
    TSchedTask s = Schedule(c.cycles, c.steps, true, c.firstDay);
    s.NextCyc = c.nextCyc;
    const TScheduleStep step = PlanScheduleStep(s, Monday, false);
    EXPECT_FALSE(step.Waiting) << c.cycles << "x" << c.steps;
    EXPECT_EQ(step.Folder, QString::fromLatin1(c.folder)) << c.cycles << "x" << c.steps << " at " << c.nextCyc;
    EXPECT_EQ(step.Next.NextCyc, c.next) << c.cycles << "x" << c.steps << " at " << c.nextCyc;
  }
}

TEST(ScheduleStep, ArgumentsOfTheMainBackupProgram) {
  EXPECT_EQ(BuildStepArguments(QStringLiteral("/home/u/My Tasks/a.buj"), bmDifferential, QStringLiteral("Bu02D"),
                               {QStringLiteral("/hide"), QStringLiteral("/logmode:1")}),
            (QStringList{QStringLiteral("/home/u/My Tasks/a.buj"), QStringLiteral("/startapp:bvplaner"),
                         QStringLiteral("/mode:differential"), QStringLiteral("/backupdir:Bu02D"),
                         QStringLiteral("/force"), QStringLiteral("/hide"), QStringLiteral("/logmode:1")}));
  EXPECT_EQ(BackupModeWord(bmFull), QStringLiteral("full"));
  EXPECT_EQ(BackupModeWord(bmIncremental), QStringLiteral("incremental"));
  EXPECT_EQ(WeekdayAbbreviation(1), QStringLiteral("Mo"));
  EXPECT_EQ(WeekdayAbbreviation(7), QStringLiteral("Su"));
  EXPECT_EQ(WeekdayAbbreviation(0), QString());
}

}  // namespace
