// bv-taskrun end to end, as real processes: due tasks start the stand-in
// program with their arguments exactly, results and times are recorded (and
// printed by --run),
// missed runs are made up once, time limits stop a program and its children,
// disabled tasks and triggers never start, two ticks at once start a task
// once, and damaged files stop only their own task.
#include "TaskRunFixture.h"
#include "taskrun/TaskRunner.h"
#include "taskrun/TaskSupervisor.h"

#include <QProcess>

#include <csignal>

namespace bvtest {
namespace {

using TaskRunner = TaskRunFixture;

TEST_F(TaskRunner, DueTaskStartsTheProgramWithItsArgumentsExactlyAndRecordsTheResult) {
  // Each argument breaks under a different careless way of joining and splitting a command line:
  // umlauts and a comma with a space, embedded quotes, a path with a blank, a bare comma, an empty
  // string that would simply vanish, and a tab.
  const QStringList args = {QStringLiteral("Wöchentlich, groß"), QStringLiteral("a \"quoted\" word"),
                            QStringLiteral("/ini:/home/u/my file.ini"), QStringLiteral("x,y"), QString(),
                            QStringLiteral("tab\there")};
  // Not 0, so that the recorded last result can only match if the program's own exit code was
  // carried over.
  StandIn.setExitCode(7);
  StandIn.setRecordedEnvironment({QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY")});
  TTaskDefinition d = Definition(args);
  d.Triggers << Once(30);
  const QString file = Save(QStringLiteral("Due"), d, 60);
  // Set on purpose, so that its absence from the recorded call shows it was taken out. On a
  // machine without a display the check below would otherwise prove nothing.
  const ScopedEnv display("DISPLAY", ":97");
  // One second back leaves room for a recorded time without fractions: a start at 12:00:05.300
  // stored as 12:00:05 still counts as later than 12:00:04.300.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  const RunResult r = Tick();
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  ASSERT_TRUE(StandIn.waitForCalls(1));
  const auto calls = StandIn.calls();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].args, args);
  // A batch run: no display.
  EXPECT_FALSE(calls[0].env.contains(QStringLiteral("DISPLAY")));
  ASSERT_TRUE(WaitForState(file, [](const TTaskRunState &s) { return s.Instances.isEmpty() && s.LastResult == 7; }));
  EXPECT_GE(State(file).LastRunTime, before);
  // A second tick starts nothing more.
  EXPECT_EQ(Tick().exitCode, 0);
  EXPECT_TRUE(State(file).Instances.isEmpty());
  EXPECT_EQ(StandIn.calls().size(), 1);
}

// --run waits for the run and prints the program's exit code as recorded;
// --start (the programs' "Run" button) returns while the run goes on.
TEST_F(TaskRunner, RunPrintsTheRecordedExitCodeAndStartReturnsAtOnce) {
  StandIn.setExitCode(2);
  const QString file = Save(QStringLiteral("Nightly"), Definition({QStringLiteral("now")}), 60);
  // The name is given in lower case, while the task was saved as "Nightly": it is found all the
  // same, and the output shows the saved spelling.
  const RunResult r = run(Runner(), {QStringLiteral("--run"), QStringLiteral("nightly")});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(r.out, "Task \"\\Nightly\": last result: Exit code 2: it ran, but not all went well\n");
  const TTaskRunState s = State(file);
  EXPECT_EQ(s.LastResult, 2);
  EXPECT_TRUE(s.Instances.isEmpty());
  ASSERT_EQ(StandIn.calls().size(), 1);

  // The program is held until this file exists. An instance still recorded after --start has
  // returned therefore shows that --start did not wait for the end.
  const QString release = newTempDir() + QStringLiteral("/release");
  StandIn.setWaitForFile(release);
  // Differs from the 2 of the first run, so the wait for LastResult == 0 cannot be met by the
  // older result.
  StandIn.setExitCode(0);
  const RunResult started = run(Runner(), {QStringLiteral("--start"), QStringLiteral("Nightly")});
  EXPECT_EQ(started.exitCode, 0) << started.err.constData();
  EXPECT_TRUE(started.out.isEmpty());
  EXPECT_EQ(State(file).Instances.size(), 1);
  writeFile(release, QByteArray());
  ASSERT_TRUE(WaitForState(file, [](const TTaskRunState &s) { return s.Instances.isEmpty() && s.LastResult == 0; }));
  EXPECT_EQ(run(Runner(), {QStringLiteral("--run"), QStringLiteral("Missing")}).exitCode, 1);
}

// The trigger began two hours ago and repeated every minute for one hour, so all its starts lie in
// the past, from 120 to 61 minutes ago: 60 of them. The start exactly at the end of the hour is
// not counted. Only StartWhenAvailable differs between the two tasks: one run makes up for all of
// them, or they are just counted.
TEST_F(TaskRunner, MissedRunsAreMadeUpOnceOrCounted) {
  const auto everyMinute = [] {
    auto t = Once(2 * 3600);
    t->RepetitionInterval = QStringLiteral("PT1M");
    t->RepetitionDuration = QStringLiteral("PT1H");
    return t;
  };
  TTaskDefinition makeUp = Definition({QStringLiteral("makeup")});
  makeUp.Settings.StartWhenAvailable = true;
  makeUp.Triggers << everyMinute();
  TTaskDefinition count = Definition({QStringLiteral("count")});
  count.Triggers << everyMinute();
  // Both were written before the computer went off for two hours.
  const QString madeUp = Save(QStringLiteral("MakeUp"), makeUp, 3 * 3600);
  const QString counted = Save(QStringLiteral("Count"), count, 3 * 3600);
  EXPECT_EQ(Tick().exitCode, 0);
  ASSERT_TRUE(StandIn.waitForCalls(1));
  // The made-up run has to be over before the next tick: only then does that tick show that it is
  // not made up again, rather than held back by a running instance.
  ASSERT_TRUE(WaitForState(madeUp, [](const TTaskRunState &s) { return s.Instances.isEmpty() && s.LastResult == 0; }));
  EXPECT_EQ(Tick().exitCode, 0);
  const auto calls = StandIn.calls();
  ASSERT_EQ(calls.size(), 1) << "made up once, not once per missed minute";
  EXPECT_EQ(calls[0].args, QStringList{QStringLiteral("makeup")});
  EXPECT_EQ(State(madeUp).MissedRuns, 0);
  const TTaskRunState c = State(counted);
  EXPECT_EQ(c.MissedRuns, 60);
  // Counting missed runs is not a run: the last result stays as it was.
  EXPECT_EQ(c.LastResult, SCHED_S_TASK_HAS_NOT_RUN);
}

TEST_F(TaskRunner, TimeLimitStopsTheProgramAndItsChildren) {
  const QString dir = newTempDir();
  const QString childPid = dir + QStringLiteral("/child.pid");
  TTaskDefinition d;
  auto a = std::make_shared<TTaskActionData>();
  a->Path = QStringLiteral("/bin/sh");
  // Program and child both ignore SIGTERM: only the SIGKILL after the grace time ends them.
  a->Arguments = JoinTaskArguments({QStringLiteral("-c"), QStringLiteral("trap '' TERM; sleep 1000 & echo $! > \"$1\"; wait"),
                                    QStringLiteral("sh"), childPid});
  d.Actions << a;
  // Set here because this definition is not built by Definition(). With true, a machine on battery
  // would hold the start back and the test would wait in vain.
  d.Settings.DisallowStartIfOnBatteries = false;
  auto t = Once(10);
  t->ExecutionTimeLimit = QStringLiteral("PT1S");
  d.Triggers << t;
  const QString file = Save(QStringLiteral("Limited"), d, 60);
  // Has to be in place before the tick, because the processes started from there inherit it.
  const ScopedEnv grace(kKillGraceEnv, "300");
  EXPECT_EQ(Tick().exitCode, 0);
  ASSERT_TRUE(WaitForState(file, [](const TTaskRunState &s) {
    return s.Instances.isEmpty() && s.LastResult == SCHED_S_TASK_TIME_LIMIT;
  }));
  const qint64 child = readFile(childPid).trimmed().toLongLong();
  // A missing or empty file reads as 0, and kill(0, 0) would ask about the test's own process
  // group instead of the child.
  ASSERT_GT(child, 0);
  // The child belongs to the shell and not to the test, so it cannot be waited for with waitpid.
  // It is polled until either check finds it gone or the time is up.
  QDeadlineTimer deadline(bvtest::kWaitGuardMs);
  while (::kill(pid_t(child), 0) == 0 && ProcessStartTicks(child) != 0 && !deadline.hasExpired()) QThread::msleep(20);
  EXPECT_EQ(ProcessStartTicks(child), 0u) << "the program's child still runs";
}

TEST_F(TaskRunner, DisabledTasksAndTriggersNeverStart) {
  TTaskDefinition off = Definition({QStringLiteral("off")});
  off.Settings.Enabled = false;
  off.Triggers << Once(30);
  TTaskDefinition triggerOff = Definition({QStringLiteral("trigger-off")});
  triggerOff.Triggers << Once(30);
  triggerOff.Triggers[0]->Enabled = false;
  // The control: its start proves that the tick did its work, so the silence of the other two
  // means something.
  TTaskDefinition on = Definition({QStringLiteral("on")});
  on.Triggers << Once(30);
  Save(QStringLiteral("Off"), off, 60);
  Save(QStringLiteral("TriggerOff"), triggerOff, 60);
  const QString onFile = Save(QStringLiteral("On"), on, 60);
  EXPECT_EQ(Tick().exitCode, 0);
  ASSERT_TRUE(StandIn.waitForCalls(1));
  ASSERT_TRUE(WaitForState(onFile, [](const TTaskRunState &s) { return s.Instances.isEmpty(); }));
  const auto calls = StandIn.calls();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].args, QStringList{QStringLiteral("on")});
}

TEST_F(TaskRunner, TwoTicksAtTheSameMomentStartATaskOnce) {
  TTaskDefinition d = Definition({QStringLiteral("once")});
  // With this policy a second instance would be allowed beside the first, so the policy cannot
  // hide a double start. Only the two ticks' dealings with each other keep it at one.
  d.Settings.MultipleInstances = TASK_INSTANCES_PARALLEL;
  d.Triggers << Once(30);
  const QString file = Save(QStringLiteral("Once"), d, 60);
  QProcess first, second;
  // Both are started before either is waited for, so that they overlap.
  first.start(Runner(), {QStringLiteral("--tick")});
  second.start(Runner(), {QStringLiteral("--tick")});
  ASSERT_TRUE(first.waitForFinished(bvtest::kWaitGuardMs));
  ASSERT_TRUE(second.waitForFinished(bvtest::kWaitGuardMs));
  EXPECT_EQ(first.exitCode(), 0);
  EXPECT_EQ(second.exitCode(), 0);
  ASSERT_TRUE(StandIn.waitForCalls(1));
  ASSERT_TRUE(WaitForState(file, [](const TTaskRunState &s) { return s.Instances.isEmpty(); }));
  EXPECT_EQ(StandIn.calls().size(), 1);
}

TEST_F(TaskRunner, DamagedFilesStopOnlyTheirOwnTask) {
  const QString dir = TaskFolderDir(QStringLiteral("\\"));
  QDir().mkpath(dir);
  writeFile(dir + QStringLiteral("/Broken.xml"), "<Task><Settings><Enabled>perhaps</Enabled></Settings></Task>");
  TTaskDefinition withBadState = Definition({QStringLiteral("bad-state")});
  withBadState.Triggers << Once(30);
  const QString badState = Save(QStringLiteral("BadState"), withBadState, 60);
  // Not a number, so the state cannot be read, while the task's definition is in order.
  writeFile(TaskStateFile(badState), "LastResult=twelve\n");
  TTaskDefinition fine = Definition({QStringLiteral("fine")});
  fine.Triggers << Once(30);
  Save(QStringLiteral("Fine"), fine, 60);
  const RunResult r = Tick();
  // Damage anywhere makes the tick end with 1, even though the other tasks were started.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("\\Broken") && r.err.contains("damaged")) << r.err.constData();
  EXPECT_TRUE(r.err.contains("\\BadState")) << r.err.constData();
  ASSERT_TRUE(StandIn.waitForCalls(2));
  EXPECT_EQ(StartedArgs(), (QStringList{QStringLiteral("bad-state"), QStringLiteral("fine")}));
  // The task with the bad state still runs. Its unreadable state file is set aside under another
  // name instead of being lost.
  EXPECT_TRUE(QFile::exists(TaskStateFile(badState) + QStringLiteral(".damaged")));
  // The damaged task is reported once, not at every tick.
  EXPECT_FALSE(Tick().err.contains("\\Broken"));
}

}  // namespace
}  // namespace bvtest

namespace bvtest {
namespace {

using TaskRunnerPower = TaskRunFixture;

TEST_F(TaskRunnerPower, TasksForMainsPowerWaitOnBattery) {
  // An imitation of the system's power supply directory: mains unplugged and a battery
  // discharging. The result does not depend on the machine the test runs on.
  const QString supplies = newTempDir(QStringLiteral("power"));
  writeFile(supplies + QStringLiteral("/AC/type"), "Mains\n");
  writeFile(supplies + QStringLiteral("/AC/online"), "0\n");
  writeFile(supplies + QStringLiteral("/BAT0/type"), "Battery\n");
  writeFile(supplies + QStringLiteral("/BAT0/status"), "Discharging\n");
  const ScopedEnv power(kPowerSupplyDirEnv, supplies);
  TTaskDefinition mainsOnly = Definition({QStringLiteral("mains")});
  mainsOnly.Settings.DisallowStartIfOnBatteries = true;
  mainsOnly.Triggers << Once(30);
  const QString file = Save(QStringLiteral("Mains"), mainsOnly, 60);
  TTaskDefinition any = Definition({QStringLiteral("any")});
  any.Triggers << Once(30);
  Save(QStringLiteral("Any"), any, 60);
  const RunResult r = Tick();
  // A start held back for lack of mains power is no error: the tick says so on standard error and
  // still ends with 0.
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.err.contains("battery")) << r.err.constData();
  ASSERT_TRUE(StandIn.waitForCalls(1));
  EXPECT_EQ(StandIn.calls().at(0).args, QStringList{QStringLiteral("any")});
  // Holding the start back leaves no trace of a run in the state.
  EXPECT_EQ(State(file).LastResult, SCHED_S_TASK_HAS_NOT_RUN);
}

}  // namespace
}  // namespace bvtest
