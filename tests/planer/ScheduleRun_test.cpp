// Running schedule steps against the stand-in of the main backup program:
// what it is started with, what is reported where, and what is stored.
#include "planer/ScheduleRun.h"
#include "suite/BvUtils.h"

#include "BorvaneStandIn.h"
#include "BuConsts.h"
#include "Clock.h"
#include "ErrorCodes.h"
#include "IniFileUtils.h"
#include "planer/PlanerOptions.h"
#include "ScheduleRecorder.h"
#include "TestEnv.h"
#include "platform/WinExecute.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using bvtest::BorvaneStandIn;

namespace {

// 1 January 2024 is a Monday.
const QDate Monday(2024, 1, 1);

class PlanerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The format settings are shared by the whole process. They are kept here, fixed to English
    // for the expected texts, and put back in TearDown.
    SavedLocale = SuiteFormatSettings;
    SuiteFormatSettings = QLocale(QLocale::English, QLocale::UnitedStates);
    Dir = bvtest::newTempDir(QStringLiteral("planer"));
    Task = Dir + QStringLiteral("/tasks/Home backup.buj");
    QDir().mkpath(Dir + QStringLiteral("/tasks"));
    {
      // The block ends the life of the file object before a run looks at the task file.
      TUnicodeIniFile t = TUnicodeIniFile::CreateForWrite(Task, true);
      t.WriteString(QStringLiteral("Global"), QStringLiteral("Name"), QStringLiteral("Home backup"));
      t.UpdateFile();
    }
    Ini = Dir + QStringLiteral("/BvPlaner.ini");
    Runner.BvPath = StandIn.install(Dir + QStringLiteral("/bin"));
    Runner.IniName = Ini;
    // These defaults supply "/hide" and "/logmode:1" in the expected calls. "/force" is not one of
    // them: it is still there when a run brings options of its own.
    Runner.DefOptions = BuildDefOptions(Ini, false);
    // The value turns up again as the Delay of the info boxes, which is how the tests see that it
    // is passed on.
    Runner.Wait = 7;
    // A step that is not waited for runs on its own; the next one is started
    // only once the stand-in has noted it, so the calls keep their order.
    Runner.StartProgram = [this](const QString &Prog, const QStringList &Params, bool Wait) {
      return StartAndSettle(Prog, Params, Wait);
    };
    // Monday is the first day of the weekly schedules here unless a test sets another, so a new
    // one starts at once instead of waiting.
    SetDay(Monday);
  }
  // The clock and the format settings outlive the fixture; left changed, they would affect
  // whichever test runs next in the process.
  void TearDown() override {
    Clock::Reset();
    SuiteFormatSettings = SavedLocale;
  }

  // Starts the program as usual and returns its result unchanged. The extra wait applies only to a
  // start that succeeded and was not waited for: a failed start adds no call to wait for, and a
  // waited one has ended by the time StartBackupProgram returns.
  int StartAndSettle(const QString &Prog, const QStringList &Params, bool Wait) const {
    const int before = int(StandIn.calls().size());
    const int r = StartBackupProgram(Prog, Params, Wait);
    if (r == 0 && !Wait) {
      EXPECT_TRUE(StandIn.waitForCalls(before + 1, false));
    }
    return r;
  }

  // The time of day is the same in all runs; the tests tell runs apart by date, which is what
  // LastDay records.
  static void SetDay(const QDate &Day) { Clock::SetNow(QDateTime(Day, QTime(9, 30))); }

  // NextCyc, LastFull and LastDay keep their initial values, so the result is a schedule that has
  // never run. Tests that need a rotation in progress set them before calling Store. All schedules
  // share the one task file and differ by name.
  TSchedTask Schedule(const QString &Name, int Cycles, int Steps, bool Diff = true) const {
    TSchedTask s;
    s.SName = Name;
    s.Task = Task;
    s.Cycles = Cycles;
    s.Steps = Steps;
    s.Diff = Diff;
    return s;
  }

  // Writes the schedules into the settings file and gives them to the run.
  void Store(const TSchedules &List) {
    TPlanerSettings st;
    st.Schedules = List;
    // File and list start out equal. Tests that need them to differ change Runner.Schedules after
    // this call.
    WritePlanerSettings(Ini, st);
    Runner.Schedules = List;
  }

  // Reads the file anew each time, so it shows what was really written and not what Runner holds
  // in memory. Index is the place in the file, which can differ from the place in
  // Runner.Schedules. Past the end it gives a schedule with initial values, so a comparison fails
  // instead of reading outside the list.
  TSchedTask Stored(int Index) const {
    TPlanerSettings st;
    ReadPlanerSettings(Ini, st);
    return Index < st.Schedules.size() ? st.Schedules.at(Index) : TSchedTask();
  }

  // Mode and folder of every call so far: "full:BuMo1F".
  QStringList CallSteps(int Expected) const {
    // Steps run on their own after the start, so the list is complete only after this wait. Calls
    // beyond Expected are copied as well and make the comparison fail.
    EXPECT_TRUE(StandIn.waitForCalls(Expected));
    QStringList out;
    for (const BorvaneStandIn::Call &c : StandIn.calls())
      out << c.optionValue(QStringLiteral("mode")) + QLatin1Char(':') + c.optionValue(QStringLiteral("backupdir"));
    return out;
  }

  // A file that exists but cannot be executed, not even by root.
  QString NotExecutable() const {
    const QString f = Dir + QStringLiteral("/bin/NotAProgram");
    bvtest::writeFile(f, "#!/bin/sh\n");
    // With no execute bit set for anyone, the system refuses the start to root too, so the tests
    // give the same result under either kind of user.
    QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
    return f;
  }

  QLocale SavedLocale;
  BorvaneStandIn StandIn;
  QString Dir, Task, Ini;
  TRecorder Rec;
  // Declared after Rec because it is given Rec's address: members are destroyed in reverse order,
  // so the recorder outlives the runner that reports to it.
  TScheduleRunner Runner{&Rec};
};

// ---------------------------------------------------------------- sequences

struct RunCase {
  const char *name;
  int cycles, steps;
  bool diff;
  QList<int> days;  // offsets from Monday
  // Comma-separated, in the form CallSteps gives: mode, colon, folder.
  const char *calls;
  // Last and with an initial value, so that rows starting their week on Monday can leave it out.
  int firstDay = 1;
};
// Found by the test framework through the argument's type; failure messages then show the row's
// name instead of the bytes of the structure.
void PrintTo(const RunCase &c, std::ostream *os) { *os << c.name; }

class PlanerSequence : public PlanerRun, public ::testing::WithParamInterface<RunCase> {};

// Runs one schedule once on each listed day and compares all calls at the end. Nothing is reset
// between the days: each run starts from the state the run before it left in Runner.Schedules.
TEST_P(PlanerSequence, CallsOfTheMainBackupProgram) {
  const RunCase &c = GetParam();
  TSchedTask sched = Schedule(QStringLiteral("Sched"), c.cycles, c.steps, c.diff);
  sched.FirstDay = c.firstDay;
  // The schedule under test stands second, so a state written to the wrong place would show up in
  // the first one, which is checked at the end.
  Store({Schedule(QStringLiteral("Other"), 2, 2), sched});
  for (int d : c.days) {
    SetDay(Monday.addDays(d));
    EXPECT_EQ(Runner.RunScheduleStep(1, Runner.DefOptions), soStarted) << "day " << d;
  }
  const QStringList expected = QString::fromLatin1(c.calls).split(QLatin1Char(','));
  // Compared as one string each, so a failure prints both sequences whole.
  EXPECT_EQ(CallSteps(int(expected.size())).join(QLatin1Char(',')), expected.join(QLatin1Char(',')));

  // Every call names the task file first, then the fixed options, then the
  // options of the run.
  for (const BorvaneStandIn::Call &call : StandIn.calls()) {
    EXPECT_EQ(call.positional, QStringList{Task});
    // Stops the test before the fixed positions below are read. The seven are the task file, three
    // options with fixed places, and the three compared through mid(4).
    ASSERT_EQ(call.args.size(), 7);
    EXPECT_EQ(call.args.at(0), Task);
    EXPECT_EQ(call.args.at(1), QStringLiteral("/startapp:bvplaner"));
    EXPECT_TRUE(call.args.at(2).startsWith(QStringLiteral("/mode:")));
    EXPECT_TRUE(call.args.at(3).startsWith(QStringLiteral("/backupdir:Bu")));
    EXPECT_EQ(call.args.mid(4), (QStringList{QStringLiteral("/force"), QStringLiteral("/hide"),
                                            QStringLiteral("/logmode:1")}));
  }

  // What the file holds is what the run holds, and the other schedule is untouched.
  const TSchedTask stored = Stored(1);
  EXPECT_EQ(stored.NextCyc, Runner.Schedules.at(1).NextCyc);
  EXPECT_EQ(stored.LastFull, Runner.Schedules.at(1).LastFull);
  // Only the last run's day is kept, not the day of the last full backup.
  EXPECT_EQ(stored.LastDay, DayNumber(Monday.addDays(c.days.last())));
  EXPECT_EQ(Stored(0).NextCyc, 0);
  EXPECT_EQ(Stored(0).LastDay, 0);
}

// A row may have more calls than days, since a run that finds its cycle's full backup missing
// makes two. "WeeklyMissedFirstDay" has 8 days and 9 calls: day 8 is a Tuesday and gives both
// BuMo2F and BuTu2I. Schedules that are not weekly count runs and not days: "TwelveCyclesOfTen"
// runs on days 0, 3 and 10 and still takes steps 1, 2 and 3, with three digits because its
// rotation has 120 steps.
INSTANTIATE_TEST_SUITE_P(
    Tables, PlanerSequence,
    ::testing::Values(
        RunCase{"WeeklyDaily", 2, 7, true, {0, 1, 2, 3, 4, 5, 6, 7, 8},
                "full:BuMo1F,differential:BuTu1D,differential:BuWe1D,differential:BuTh1D,differential:BuFr1D,"
                "differential:BuSa1D,differential:BuSu1D,full:BuMo2F,differential:BuTu2D"},
        // Monday of the second week is missed: its full backup is made up first.
        RunCase{"WeeklyMissedFirstDay", 2, 7, false, {0, 1, 2, 3, 4, 5, 6, 8},
                "full:BuMo1F,incremental:BuTu1I,incremental:BuWe1I,incremental:BuTh1I,incremental:BuFr1I,"
                "incremental:BuSa1I,incremental:BuSu1I,full:BuMo2F,incremental:BuTu2I"},
        // Full backups on Sundays over a fortnight and more, with a Wednesday
        // missed: each Sunday's full backup goes into the next cycle.
        RunCase{"WeeklySundayOneDayMissed", 2, 7, false, {6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21},
                "full:BuSu1F,incremental:BuMo1I,incremental:BuTu1I,incremental:BuTh1I,incremental:BuFr1I,"
                "incremental:BuSa1I,full:BuSu2F,incremental:BuMo2I,incremental:BuTu2I,incremental:BuWe2I,"
                "incremental:BuTh2I,incremental:BuFr2I,incremental:BuSa2I,full:BuSu1F,incremental:BuMo1I",
                7},
        // Several days missed, the first day of the third week among them.
        RunCase{"WeeklySeveralMissedDays", 2, 7, true, {0, 2, 3, 6, 7, 9, 12, 15, 20, 21},
                "full:BuMo1F,differential:BuWe1D,differential:BuTh1D,differential:BuSu1D,full:BuMo2F,"
                "differential:BuWe2D,differential:BuSa2D,full:BuMo1F,differential:BuTu1D,differential:BuSu1D,"
                "full:BuMo2F"},
        RunCase{"ThreeCyclesOfTwo", 3, 2, true, {0, 1, 2, 3, 4, 5, 6},
                "full:Bu01F,differential:Bu02D,full:Bu03F,differential:Bu04D,full:Bu05F,differential:Bu06D,"
                "full:Bu01F"},
        RunCase{"TwelveCyclesOfTen", 12, 10, false, {0, 3, 10}, "full:Bu001F,incremental:Bu002I,incremental:Bu003I"}),
    [](const ::testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

TEST_F(PlanerRun, StartedStepIsReported) {
  Store({Schedule(QStringLiteral("Daily"), 3, 5)});
  EXPECT_EQ(Runner.RunScheduleStep(0, Runner.DefOptions), soStarted);
  // A mismatch ends the test here, so the entry read next is known to exist.
  ASSERT_EQ(Rec.Kinds(), QStringLiteral("info"));
  // The program was started; what the backup does is in its own log.
  EXPECT_EQ(Rec.Log.at(0).Text, QStringLiteral("Backup program started for schedule: Daily\r\nBackup task: ") + Task +
                                    QStringLiteral("\r\nMode: Full / Step: 1"));
  EXPECT_EQ(Rec.Log.at(0).Delay, 7);

  // Silent: the same text as an event entry.
  Rec.Log.clear();
  // Changed in the list alone, not in the file: the run takes the setting from the list it was
  // given.
  Runner.Schedules[0].Silent = true;
  // A second run on the same day would be turned away as already done.
  SetDay(Monday.addDays(1));
  EXPECT_EQ(Runner.RunScheduleStep(0, Runner.DefOptions), soStarted);
  ASSERT_EQ(Rec.Kinds(), QStringLiteral("event:0x40000017"));
  EXPECT_EQ(Rec.Log.at(0).Type, 4);
  EXPECT_EQ(Rec.Log.at(0).Text, QStringLiteral("Backup program started for schedule: Daily\r\nBackup task: ") + Task +
                                    QStringLiteral("\r\nMode: Differential / Step: 2"));
  EXPECT_EQ(CallSteps(2), (QStringList{QStringLiteral("full:Bu01F"), QStringLiteral("differential:Bu02D")}));
}

// ---------------------------------------------------------------- the waited full backup

struct WaitedCase {
  const char *name;
  bool silent;
  int exitCode;
  const char *kinds;
};
void PrintTo(const WaitedCase &c, std::ostream *os) { *os << c.name; }

class PlanerWaitedFull : public PlanerRun, public ::testing::WithParamInterface<WaitedCase> {};

// The test makes two runs on successive days. The first finds a new cycle whose full backup is
// missing, makes it and waits for it, then starts the day's own step. The second shows what the
// stored result of that full backup leads to.
TEST_P(PlanerWaitedFull, FailureDoesNotStopTheStepAndIsMadeAgainNextTime) {
  const WaitedCase &c = GetParam();
  StandIn.setExitCode(c.exitCode);
  TSchedTask s = Schedule(QStringLiteral("Weekly"), 2, 7);
  s.NextCyc = 8;  // second cycle, its Monday missed
  s.LastFull = 1;
  // The Sunday of the first week, the last day of the cycle before.
  s.LastDay = DayNumber(Monday.addDays(6));
  s.Silent = c.silent;
  Store({s});
  // The second cycle begins at step 8 on its Monday. Thursday is three days later, so the day's
  // own step is 8 + 3 = 11 and the next one stored is 12.
  SetDay(Monday.addDays(10));  // Thursday
  // The step runs either way; a failed full backup makes the run a failure.
  const TStepOutcome outcome = Runner.RunScheduleStep(0, {});
  EXPECT_EQ(outcome, c.exitCode == 0 ? soStarted : soFullFailed);
  EXPECT_EQ(StepOutcomeExit(outcome), c.exitCode == 0 ? reDone : reFailed);
  EXPECT_EQ(Rec.Kinds(), QString::fromLatin1(c.kinds));
  EXPECT_EQ(CallSteps(2), (QStringList{QStringLiteral("full:BuMo2F"), QStringLiteral("differential:BuTh2D")}));
  // The waited call had ended before the step was started.
  const QList<BorvaneStandIn::Call> calls = StandIn.calls();
  // Equal times are accepted, as the second call may start within the same tick of the clock.
  EXPECT_LE(calls.at(0).end, calls.at(1).start);

  const TRecorder::Entry &e = Rec.Log.at(0);
  if (c.exitCode != 0) {
    // A failed backup is an error, in the log too.
    if (c.silent) EXPECT_EQ(e.Type, 1);
    // The task's path is added after the placeholders are filled, so a percent sign in the path
    // cannot be taken for one.
    EXPECT_EQ(e.Text, QStringLiteral("\"%1\" returned exit code: %2\r\nSchedule: Weekly\r\nBackup task: ")
                              .arg(BvBackupProgramText)
                              .arg(c.exitCode) +
                          Task + QStringLiteral("\r\nThe next run of this cycle makes the full backup again."));
  } else {
    EXPECT_TRUE(e.Text.endsWith(QStringLiteral("Mode: Full / Step: 8"))) << e.Text.toStdString();
  }
  EXPECT_TRUE(Rec.Log.at(1).Text.endsWith(QStringLiteral("Mode: Differential / Step: 11")))
      << Rec.Log.at(1).Text.toStdString();

  const TSchedTask stored = Stored(0);
  EXPECT_EQ(stored.NextCyc, 12);
  // LastFull moves to the new cycle even when the full backup failed. The failure is kept apart in
  // FullFailed, and that flag, not LastFull, makes the next run repeat the full backup.
  EXPECT_EQ(stored.LastFull, 8);
  EXPECT_EQ(stored.LastDay, DayNumber(Monday.addDays(10)));
  EXPECT_EQ(stored.FullFailed, c.exitCode != 0);

  // The next day: a failed full backup is made again before the step that
  // stands on it, and the run says so; one that went well is not repeated.
  StandIn.setExitCode(0);
  Rec.Log.clear();
  // Continues from what was read back from the file, as a newly started program would. This way
  // the test also shows that FullFailed survives being written and read.
  Runner.Schedules[0] = stored;
  SetDay(Monday.addDays(11));
  EXPECT_EQ(Runner.RunScheduleStep(0, {}), soStarted);
  QStringList expected{QStringLiteral("full:BuMo2F"), QStringLiteral("differential:BuTh2D")};
  if (c.exitCode != 0) {
    expected << QStringLiteral("full:BuMo2F");
    // value() gives an empty entry if nothing was reported, so the comparison fails without
    // reading past the list.
    EXPECT_EQ(Rec.Log.value(0).Text,
              QStringLiteral("The full backup of this cycle failed on its last run: it is made again before the "
                             "backups that depend on it.\r\nSchedule: Weekly\r\nBackup task: ") +
                  Task);
  }
  expected << QStringLiteral("differential:BuFr2D");
  EXPECT_EQ(CallSteps(int(expected.size())), expected);
  // Three reports are the notice about the repeat, the full backup and the step; one is the step
  // alone.
  EXPECT_EQ(Rec.Log.size(), c.exitCode != 0 ? 3 : 1);
  // A repeat that succeeds clears the flag. LastFull stays at 8 because the full backup was made
  // again for the same cycle.
  EXPECT_FALSE(Stored(0).FullFailed);
  EXPECT_EQ(Stored(0).LastFull, 8);
}

// Exit codes 4 and 5 are both treated as failures. In each failing row the second report is still
// that of a started step.
INSTANTIATE_TEST_SUITE_P(Tables, PlanerWaitedFull,
                         ::testing::Values(WaitedCase{"Success", false, 0, "info,info"},
                                           WaitedCase{"ErrorsBox", false, 4, "error,info"},
                                           WaitedCase{"AbortedBox", false, 5, "error,info"},
                                           WaitedCase{"ErrorsSilent", true, 4, "event:0xc0000015,event:0x40000017"},
                                           WaitedCase{"SuccessSilent", true, 0, "event:0x40000017,event:0x40000017"}),
                         [](const ::testing::TestParamInfo<WaitedCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- failures

// A task file that is gone: nothing is started, the rotation stays where it
// was, and the run fails with "nothing ran" (also from the window's button).
TEST_F(PlanerRun, AMissingTaskFileStartsNothingAndKeepsTheRotation) {
  TSchedTask s = Schedule(QStringLiteral("Daily"), 3, 5);
  s.NextCyc = 4;
  // The day before, so that the run is not turned away as already done before it gets to the task
  // file.
  s.LastDay = DayNumber(Monday.addDays(-1));
  Store({s});
  ASSERT_TRUE(QFile::remove(Task));
  // The whole content is kept, so a change to any setting would be noticed, not just one to the
  // schedule's state.
  const QByteArray before = bvtest::readFile(Ini);
  const TStepOutcome outcome = Runner.RunScheduleStep(0, Runner.DefOptions);
  EXPECT_EQ(outcome, soTaskMissing);
  EXPECT_EQ(StepOutcomeExit(outcome), reNotRun);
  ASSERT_EQ(Rec.Kinds(), QStringLiteral("error"));
  EXPECT_EQ(Rec.Log.at(0).Text, QStringLiteral("Backup task not found!\r\nSchedule: Daily\r\nBackup task: ") + Task +
                                    QStringLiteral("\r\nNothing was started; the schedule stays at its step."));
  EXPECT_TRUE(StandIn.calls().isEmpty());
  EXPECT_EQ(bvtest::readFile(Ini), before);
  EXPECT_EQ(Runner.Schedules.at(0).NextCyc, 4);
}

// Two starts fail in different ways, then the third succeeds. NextCyc stays at 4 until then, so
// the third run makes step 4 and nothing in the rotation is left out.
TEST_F(PlanerRun, FailedStartStoresNothingAndSkipsNoStep) {
  TSchedTask s = Schedule(QStringLiteral("Daily"), 3, 5);
  s.NextCyc = 4;
  s.LastDay = DayNumber(Monday.addDays(-1));
  Store({s});
  const QByteArray before = bvtest::readFile(Ini);
  const QString good = Runner.BvPath;

  Runner.BvPath = NotExecutable();
  EXPECT_EQ(Runner.RunScheduleStep(0, Runner.DefOptions), soStartFailed);
  ASSERT_EQ(Rec.Kinds(), QStringLiteral("error"));
  // The system's text is asked for rather than written out here, since its wording is not the
  // planner's.
  EXPECT_EQ(Rec.Log.at(0).Text, QStringLiteral("Error ") + SystemErrorMessage(ERROR_ACCESS_DENIED_CODE) +
                                    QStringLiteral(" on starting \"Borvane\"!\r\nSchedule: Daily\r\nBackup task: ") +
                                    Task);
  EXPECT_EQ(bvtest::readFile(Ini), before);
  EXPECT_EQ(Runner.Schedules.at(0).NextCyc, 4);
  EXPECT_EQ(Runner.Schedules.at(0).LastDay, s.LastDay);

  // Silent: an error entry with the system's text.
  Rec.Log.clear();
  Runner.Schedules[0].Silent = true;
  // Here the folder itself does not exist, which gives another error than a file that may not be
  // executed.
  Runner.BvPath = Dir + QStringLiteral("/missing/Borvane");
  EXPECT_EQ(Runner.RunScheduleStep(0, Runner.DefOptions), soStartFailed);
  ASSERT_EQ(Rec.Kinds(), QStringLiteral("event:0xc0000015"));
  EXPECT_EQ(Rec.Log.at(0).Type, 1);
  EXPECT_TRUE(Rec.Log.at(0).Text.startsWith(QStringLiteral("Error ") + SystemErrorMessage(ERROR_PATH_NOT_FOUND_CODE)))
      << Rec.Log.at(0).Text.toStdString();
  EXPECT_EQ(bvtest::readFile(Ini), before);

  // Once the program can be started, the same step runs.
  Runner.BvPath = good;
  // LastDay is still the day before, because failed starts do not count as runs; otherwise this
  // one would be refused as already done.
  EXPECT_EQ(Runner.RunScheduleStep(0, Runner.DefOptions), soStarted);
  EXPECT_EQ(CallSteps(1), QStringList{QStringLiteral("differential:Bu04D")});
  EXPECT_EQ(Stored(0).NextCyc, 5);
}

// The step runs once the program was started, even when its state cannot be
// written afterwards: the failure is shown and the file is left as it was.
TEST_F(PlanerRun, StateThatCannotBeWrittenIsReportedAfterTheStart) {
  Store({Schedule(QStringLiteral("Daily"), 3, 5)});
  // Room for the settings file's name, not for the temporary file beside it.
  const QString longIni = Dir + QStringLiteral("/") + QString(245, QLatin1Char('p')) + QStringLiteral(".ini");
  ASSERT_TRUE(QFile::copy(Ini, longIni));
  const QByteArray before = bvtest::readFile(longIni);
  Runner.IniName = longIni;
  EXPECT_EQ(Runner.RunScheduleStep(0, Runner.DefOptions), soNotStored);
  // The order matters: the start is reported first, and the failed write is a second report that
  // does not replace it.
  ASSERT_EQ(Rec.Kinds(), QStringLiteral("info,error"));
  EXPECT_TRUE(Rec.Log.at(1).Text.contains(longIni)) << Rec.Log.at(1).Text.toStdString();
  EXPECT_EQ(bvtest::readFile(longIni), before);
  // The list in memory moves on although the file could not, so the same Runner would go on to
  // step 2.
  EXPECT_EQ(Runner.Schedules.at(0).NextCyc, 2);
  EXPECT_EQ(CallSteps(1), QStringList{QStringLiteral("full:Bu01F")});
}

TEST_F(PlanerRun, ProgramNotFound) {
  Store({Schedule(QStringLiteral("Daily"), 3, 5)});
  const QByteArray before = bvtest::readFile(Ini);
  // An empty path is an outcome of its own, separate from a path that fails to start: it gets a
  // fixed text without a system error.
  Runner.BvPath.clear();
  EXPECT_EQ(Runner.RunScheduleStep(0, Runner.DefOptions), soProgramNotFound);
  ASSERT_EQ(Rec.Kinds(), QStringLiteral("error"));
  EXPECT_EQ(Rec.Log.at(0).Text, BackupProgramNotFoundText());

  Rec.Log.clear();
  Runner.Schedules[0].Silent = true;
  EXPECT_EQ(Runner.RunScheduleStep(0, Runner.DefOptions), soProgramNotFound);
  EXPECT_EQ(Rec.Kinds(), QStringLiteral("event:0xc0000016"));
  EXPECT_EQ(Rec.Log.at(0).Text, BackupProgramNotFoundText());
  EXPECT_EQ(bvtest::readFile(Ini), before);
  // The list has a single schedule, so index 5 is outside it. BvPath is still empty here, which
  // shows that the index is judged before the program's path.
  EXPECT_EQ(Runner.RunScheduleStep(5, Runner.DefOptions), soNoSchedule);
  EXPECT_TRUE(StandIn.calls().isEmpty());
}

// ---------------------------------------------------------------- the same day again

struct AgainCase {
  const char *name;
  // answer is put in the recorder's queue in every row, but is taken out only where a question is
  // asked.
  bool silent, intAct, answer;
  const char *kinds;
  const char *call;  // empty: nothing is started
};
void PrintTo(const AgainCase &c, std::ostream *os) { *os << c.name; }

class PlanerSameDay : public PlanerRun, public ::testing::WithParamInterface<AgainCase> {};

// All rows start from the same state and differ in how the run may react: log it, show a timed
// box, or ask. Only a yes to the question starts anything. It then repeats the step before
// NextCyc, and as NextCyc is 1 in a rotation of 3 x 5 steps, that is step 15, folder Bu15D.
TEST_P(PlanerSameDay, SecondRunOfTheDay) {
  const AgainCase &c = GetParam();
  TSchedTask s = Schedule(QStringLiteral("Daily"), 3, 5);
  s.NextCyc = 1;  // the rotation has just wrapped: step 15 ran today
  s.LastDay = DayNumber(Monday);
  s.Silent = c.silent;
  Store({s});
  const QByteArray before = bvtest::readFile(Ini);
  Runner.IntAct = c.intAct;
  Rec.Answers = {c.answer};

  // Looks at the first character: an empty string has only its terminating zero there.
  const bool runs = *c.call != 0;
  EXPECT_EQ(Runner.RunScheduleStep(0, Runner.DefOptions), runs ? soStarted : soAlreadyDone);
  EXPECT_EQ(Rec.Kinds(), QString::fromLatin1(c.kinds));
  const QString text = QStringLiteral("Backup already done for this day!\r\nSchedule: Daily\r\nBackup task: ") + Task;
  // An empty entry if nothing was reported; its Kind then matches none of the branches below, and
  // the comparison of Kinds has already failed.
  const TRecorder::Entry first = Rec.Log.value(0);
  if (first.Kind == QLatin1String("event")) {
    EXPECT_EQ(first.Type, 4);
    EXPECT_EQ(first.Text, text);
  } else if (first.Kind == QLatin1String("confirm")) {
    EXPECT_EQ(first.Text, text + QStringLiteral("\r\nRun again?"));
  } else if (first.Kind == QLatin1String("info")) {
    EXPECT_EQ(first.Text, text);
    EXPECT_EQ(first.Delay, 7);
  }
  if (runs) {
    EXPECT_EQ(CallSteps(1), QStringList{QString::fromLatin1(c.call)});
    // Repeating a step does not advance the rotation, so NextCyc is the same as before the run.
    EXPECT_EQ(Stored(0).NextCyc, 1);
  } else {
    EXPECT_TRUE(StandIn.calls().isEmpty());
    EXPECT_EQ(bvtest::readFile(Ini), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, PlanerSameDay,
    ::testing::Values(AgainCase{"SilentLogsOnly", true, false, false, "event:0x40000018", ""},
                      // Silent wins over the question.
                      AgainCase{"SilentInteractive", true, true, true, "event:0x40000018", ""},
                      AgainCase{"TimedBox", false, false, false, "info", ""},
                      AgainCase{"AskedNo", false, true, false, "confirm", ""},
                      AgainCase{"AskedYes", false, true, true, "confirm,info", "differential:Bu15D"}),
    [](const ::testing::TestParamInfo<AgainCase> &info) { return std::string(info.param.name); });

// Both runs fall on the same Wednesday. The second one waits again and is not refused as already
// done, because waiting stores no day.
TEST_F(PlanerRun, WeeklyScheduleWaitsForItsFirstDay) {
  Store({Schedule(QStringLiteral("Weekly"), 2, 7)});
  const QByteArray before = bvtest::readFile(Ini);
  SetDay(Monday.addDays(2));  // Wednesday
  EXPECT_EQ(Runner.RunScheduleStep(0, Runner.DefOptions), soWaitFirstDay);
  ASSERT_EQ(Rec.Kinds(), QStringLiteral("info"));
  EXPECT_EQ(Rec.Log.at(0).Text,
            QStringLiteral("First full backup on next \"Monday\"!\r\nSchedule: Weekly\r\nBackup task: ") + Task);

  Rec.Log.clear();
  // In a batch run the same text goes to the event log, although the schedule itself is not
  // silent.
  Runner.IsBatch = true;
  EXPECT_EQ(Runner.RunScheduleStep(0, Runner.DefOptions), soWaitFirstDay);
  // Waiting for the first day is not a failure: the program ends as if the work were done.
  EXPECT_EQ(StepOutcomeExit(soWaitFirstDay), reDone);
  ASSERT_EQ(Rec.Kinds(), QStringLiteral("event:0x40000019"));
  EXPECT_EQ(Rec.Log.at(0).Text,
            QStringLiteral("First full backup on next \"Monday\"!\r\nSchedule: Weekly\r\nBackup task: ") + Task);
  EXPECT_EQ(bvtest::readFile(Ini), before);
  EXPECT_TRUE(StandIn.calls().isEmpty());
}

// ---------------------------------------------------------------- found again by name

TEST_F(PlanerRun, ScheduleRemovedInTheWindowBeforeTheStart) {
  TSchedTask alpha = Schedule(QStringLiteral("Alpha"), 2, 2);
  // A value other than the initial 0, so that overwriting this entry with its initial state would
  // be noticed as well.
  alpha.NextCyc = 2;
  Store({alpha, Schedule(QStringLiteral("Beta"), 3, 5)});
  // Alpha was removed from the window's list; the file still holds both.
  Runner.Schedules.removeFirst();
  // Index 0 is now Beta in the list but Alpha in the file. Writing the state back by index would
  // change the wrong schedule, so it has to be found by name.
  EXPECT_EQ(Runner.RunScheduleStep(0, Runner.DefOptions), soStarted);
  EXPECT_EQ(Stored(0).SName, QStringLiteral("Alpha"));
  EXPECT_EQ(Stored(0).NextCyc, 2);
  // After the run both schedules have NextCyc 2, so it is LastDay that tells which of them was
  // written.
  EXPECT_EQ(Stored(0).LastDay, 0);
  EXPECT_EQ(Stored(1).NextCyc, 2);
  EXPECT_EQ(Stored(1).LastDay, DayNumber(Monday));
  EXPECT_EQ(Runner.Schedules.at(0).NextCyc, 2);
}

// The run is given index 1, but by the time the full backup returns, the list holds one entry and
// Weekly is at 0. An index or reference kept across the waited call would no longer be valid, so
// the schedule has to be looked up again before its state is stored.
TEST_F(PlanerRun, ScheduleListChangesDuringTheWaitedBackup) {
  TSchedTask weekly = Schedule(QStringLiteral("Weekly"), 2, 7);
  weekly.NextCyc = 8;
  weekly.LastFull = 1;
  Store({Schedule(QStringLiteral("First"), 2, 2), weekly});
  // While the full backup is waited for, the window removes the first schedule.
  Runner.StartProgram = [this](const QString &Prog, const QStringList &Params, bool Wait) {
    // Only the full backup is waited for, so the removal happens once, in the middle of the run.
    if (Wait) Runner.Schedules.removeFirst();
    return StartAndSettle(Prog, Params, Wait);
  };
  SetDay(Monday.addDays(8));  // Tuesday of the second week
  EXPECT_EQ(Runner.RunScheduleStep(1, Runner.DefOptions), soStarted);
  EXPECT_EQ(CallSteps(2), (QStringList{QStringLiteral("full:BuMo2F"), QStringLiteral("differential:BuTu2D")}));
  ASSERT_EQ(Runner.Schedules.size(), 1);
  EXPECT_EQ(Runner.Schedules.at(0).SName, QStringLiteral("Weekly"));
  // Tuesday is the second day of the cycle that begins at step 8, so step 9 ran and 10 is next.
  EXPECT_EQ(Runner.Schedules.at(0).NextCyc, 10);
  EXPECT_EQ(Runner.Schedules.at(0).LastFull, 8);
  EXPECT_EQ(Stored(0).NextCyc, 0);
  EXPECT_EQ(Stored(1).NextCyc, 10);
}

// ---------------------------------------------------------------- command line check

struct CheckCase {
  const char *name;
  bool batch, haveIni, haveProgram;
  const char *sched;
  // True when the program is to end after the check, false when the window is to open.
  bool result;
  const char *kinds;
  int calls;
  TRunExit exit;
};
void PrintTo(const CheckCase &c, std::ostream *os) { *os << c.name; }

class PlanerCheck : public PlanerRun, public ::testing::WithParamInterface<CheckCase> {};

// Runs the check the way a program start does, with the fixture's parts taken away as the row
// says: without haveIni no settings file is written, and without haveProgram the path is empty.
TEST_P(PlanerCheck, CheckSchedule) {
  const CheckCase &c = GetParam();
  if (c.haveIni) Store({Schedule(QStringLiteral("Daily"), 3, 5)});
  Runner.IsBatch = c.batch;
  Runner.SchedName = QString::fromUtf8(c.sched);
  if (!c.haveProgram) Runner.BvPath.clear();
  EXPECT_EQ(Runner.CheckSchedule(), c.result);
  EXPECT_EQ(Rec.Kinds(), QString::fromLatin1(c.kinds));
  EXPECT_EQ(Runner.ExitCode, c.exit);
  if (c.calls) {
    EXPECT_TRUE(StandIn.waitForCalls(c.calls));
  }
  // Compared exactly, also for 0, so an unexpected start fails the row.
  EXPECT_EQ(StandIn.calls().size(), c.calls);
  for (const TRecorder::Entry &e : Rec.Log) {
    // Boxes are recorded with Id 0, so this and the next condition apply to event entries only.
    // One event number serves two texts: a named schedule that is missing, and a batch start
    // without a name.
    if (e.Id == PlanerEvent::ScheduleNotFound && !Runner.SchedName.isEmpty()) {
      EXPECT_EQ(e.Text, QStringLiteral("Schedule \"%1\" not found!\r\nSettings file: %2").arg(Runner.SchedName, Ini));
    }
    if (e.Id == PlanerEvent::ScheduleNotFound && Runner.SchedName.isEmpty()) {
      EXPECT_TRUE(e.Text.startsWith(QStringLiteral("BvPlaner needs a display"))) << e.Text.toStdString();
    }
    if (e.Kind == QLatin1String("error") && !c.haveIni) {
      EXPECT_EQ(e.Text, QStringLiteral("Borvane\r\nFile\r\n\"") + Ini + QStringLiteral("\"\r\nnot found!"));
    }
    // Of the rows with an error box, only "NamedNotFound" has both settings and program, which is
    // why the name can be written out here.
    if (e.Kind == QLatin1String("error") && c.haveIni && c.haveProgram) {
      EXPECT_EQ(e.Text, QStringLiteral("Schedule \"Weekly\" not found!"));
    }
  }
}

// The exit code depends on what was asked for. Without the program, a named schedule ends with
// reNoBackupProgram, while a start for the window alone shows the error and still ends with
// reDone. A missing settings file is reported only if a name was given or the run is a batch.
INSTANTIATE_TEST_SUITE_P(
    Tables, PlanerCheck,
    ::testing::Values(
        // Interactive starts without a schedule to run open the window.
        CheckCase{"WindowNoName", false, true, true, "", false, "", 0, reDone},
        CheckCase{"WindowFirstStart", false, false, true, "", false, "", 0, reDone},
        // A named schedule that is not there: the window opens, and the
        // program ends with "nothing ran" once it closes.
        CheckCase{"NamedWithoutSettings", false, false, true, "Daily", false, "error", 0, reNotRun},
        CheckCase{"NamedNotFound", false, true, true, "Weekly", false, "error", 0, reNotRun},
        // Runs without a person end, and say why in the event log.
        CheckCase{"BatchWithoutSettings", true, false, true, "Daily", true, "event:0xc000001a", 0, reNotRun},
        CheckCase{"BatchWithoutName", true, true, true, "", true, "event:0xc000001a", 0, reNoDisplay},
        CheckCase{"BatchNotFound", true, true, true, "Weekly", true, "event:0xc000001a", 0, reNotRun},
        // A schedule found (the name's case does not matter) is run.
        CheckCase{"Found", false, true, true, "DAILY", true, "info", 1, reDone},
        CheckCase{"FoundBatch", true, true, true, "daily", true, "event:0x40000017", 1, reDone},
        // Without the main backup program nothing is started.
        CheckCase{"NoProgram", false, true, false, "Daily", true, "error", 0, reNoBackupProgram},
        CheckCase{"NoProgramBatch", true, true, false, "Daily", true, "event:0xc0000016", 0, reNoBackupProgram},
        CheckCase{"NoProgramWindow", false, true, false, "", false, "error", 0, reDone}),
    [](const ::testing::TestParamInfo<CheckCase> &info) { return std::string(info.param.name); });

TEST_F(PlanerRun, CommandLineDelayAndOptions) {
  Store({Schedule(QStringLiteral("Daily"), 3, 5)});
  TPlanerCommandLine cmd;
  ParsePlanerCommandLine({QStringLiteral("/delay:10"), QStringLiteral("Daily")}, Dir, cmd);
  Runner.SchedName = cmd.SchedName;
  // Replaces the fixture's 7, so the 10 seen in the report can only come from the command line.
  Runner.Wait = cmd.Wait;
  Runner.OtherOptions = cmd.OtherOptions;
  EXPECT_TRUE(Runner.CheckSchedule());
  ASSERT_EQ(Rec.Kinds(), QStringLiteral("info"));
  EXPECT_EQ(Rec.Log.at(0).Delay, 10);
  // The started program runs on its own; its call has to be in before it is read and, further
  // down, cleared.
  ASSERT_TRUE(StandIn.waitForCalls(1));
  EXPECT_EQ(StandIn.calls().at(0).args.mid(4),
            (QStringList{QStringLiteral("/force"), QStringLiteral("/hide"), QStringLiteral("/logmode:1")}));

  // Options of its own replace the default ones.
  StandIn.clearCalls();
  TPlanerCommandLine cmd2;
  ParsePlanerCommandLine({QStringLiteral("Daily"), QStringLiteral("/logmode:2")}, Dir, cmd2);
  Runner.OtherOptions = cmd2.OtherOptions;
  // The schedule has already run on Monday, so the second check needs a new day to start anything.
  SetDay(Monday.addDays(1));
  EXPECT_TRUE(Runner.CheckSchedule());
  ASSERT_TRUE(StandIn.waitForCalls(1));
  // The defaults are replaced as a whole, not merged: "/hide" is gone although only "/logmode" was
  // given. "/force" stays because it belongs to each step's arguments.
  EXPECT_EQ(StandIn.calls().at(0).args.mid(4), (QStringList{QStringLiteral("/force"), QStringLiteral("/logmode:2")}));
}

// ---------------------------------------------------------------- program start

TEST_F(PlanerRun, StartBackupProgramResults) {
  // Calls the start function directly, without Runner or StartAndSettle, to check its results
  // alone.
  const QString prog = Runner.BvPath;
  const QString ok = Dir + QStringLiteral("/tasks/ok.buj");
  const QString bad = Dir + QStringLiteral("/tasks/bad.buj");
  bvtest::writeFile(ok, "");
  bvtest::writeFile(bad, "");
  // Limits the exit code to calls that match "bad"; the one for ok.buj still ends with 0.
  StandIn.setExitCode(4, QStringLiteral("bad"));
  EXPECT_EQ(StartBackupProgram(prog, {ok}, true), 0);
  // The flag keeps an exit code of the program apart from a system error number, which is returned
  // without it when the start fails.
  EXPECT_EQ(StartBackupProgram(prog, {bad}, true), PROCESS_EXIT_CODE_FLAG | 4);
  // Without waiting the result speaks only for the start, so the exit code 4 is not seen.
  EXPECT_EQ(StartBackupProgram(prog, {bad}, false), 0);
  EXPECT_TRUE(StandIn.waitForCalls(3));

  // An ordinary file, used below as if it were a folder in a path.
  bvtest::writeFile(Dir + QStringLiteral("/plain"), "x");
  struct Case {
    QString prog;
    int result;
  };
  const Case cases[] = {
      {QString(), ERROR_FILE_NOT_FOUND_CODE},
      {Dir + QStringLiteral("/bin/NoSuchProgram"), ERROR_FILE_NOT_FOUND_CODE},
      {Dir + QStringLiteral("/nofolder/Borvane"), ERROR_PATH_NOT_FOUND_CODE},
      {Dir + QStringLiteral("/plain/Borvane"), ERROR_PATH_NOT_FOUND_CODE},
      {NotExecutable(), ERROR_ACCESS_DENIED_CODE},
      {Dir + QStringLiteral("/bin"), ERROR_ACCESS_DENIED_CODE},
  };
  // Each failure must give the same result with and without waiting, as it happens before there is
  // anything to wait for.
  for (const Case &c : cases) {
    EXPECT_EQ(StartBackupProgram(c.prog, {ok}, false), c.result) << c.prog.toStdString();
    EXPECT_EQ(StartBackupProgram(c.prog, {ok}, true), c.result) << c.prog.toStdString();
  }
  EXPECT_EQ(StandIn.calls().size(), 3);
}

}  // namespace
