// bv-taskrun --run follows its run to the end, as real processes: past the
// time limit or through --stop, with a task that allows ending it by force
// and one that does not (the program ignores SIGTERM: it runs on, and --run
// says what it waits for instead of hanging silently), and behind a running
// instance where the queue policy holds the start back.
#include "TaskRunFixture.h"
#include "taskrun/TaskSupervisor.h"

#include <QFileInfo>
#include <QProcess>

#include <csignal>

namespace bvtest {
namespace {

// A --run in the background; what it says on standard error lands in a file,
// so that the test can wait for a line while it runs.
class BackgroundRun {
 public:
  BackgroundRun(const QString &Runner, const QString &Task) : FErrFile(newTempDir() + QStringLiteral("/run.err")) {
    FProcess.setStandardErrorFile(FErrFile);
    FProcess.start(Runner, {QStringLiteral("--run"), Task});
  }
  bool Started() { return FProcess.waitForStarted(kWaitGuardMs); }
  QByteArray Err() const { return readFile(FErrFile); }
  bool WaitForErr(const QByteArray &Text) const {
    QDeadlineTimer deadline(kWaitGuardMs);
    while (!Err().contains(Text) && !deadline.hasExpired()) QThread::msleep(20);
    return Err().contains(Text);
  }
  bool Running() const { return FProcess.state() != QProcess::NotRunning; }
  bool Finished() { return FProcess.waitForFinished(kWaitGuardMs); }
  int ExitCode() const { return FProcess.exitCode(); }
  QByteArray Out() { return FProcess.readAllStandardOutput(); }

 private:
  QString FErrFile;
  QProcess FProcess;
};

// A program that ignores SIGTERM and writes its process id to PidFile.
TTaskDefinition stubborn(const QString &PidFile) {
  TTaskDefinition d;
  auto a = std::make_shared<TTaskActionData>();
  a->Path = QStringLiteral("/bin/sh");
  a->Arguments = JoinTaskArguments(
      {QStringLiteral("-c"), QStringLiteral("trap '' TERM; echo $$ > \"$1.new\"; mv \"$1.new\" \"$1\"; exec sleep 1000"),
       QStringLiteral("sh"), PidFile});
  d.Actions << a;
  d.Settings.DisallowStartIfOnBatteries = false;
  return d;
}

qint64 waitForPid(const QString &PidFile) {
  QDeadlineTimer deadline(kWaitGuardMs);
  while (!QFileInfo::exists(PidFile) && !deadline.hasExpired()) QThread::msleep(20);
  return readFile(PidFile).trimmed().toLongLong();
}

const char *const kTimeLimitText = "The last run of the task was stopped at its time limit";

// A stop at the time limit or by --stop, of a task that allows ending it by
// force or not; what --run then says and prints.
struct StopCase {
  const char *Name;
  bool ByStop;
  bool HardTerminate;
  const char *Told;     // on standard error while the program runs on
  int Result;
  const char *Printed;  // the last result as --run prints it
};

void PrintTo(const StopCase &Case, std::ostream *Os) { *Os << Case.Name; }

class TaskRunnerStubborn : public TaskRunFixture, public ::testing::WithParamInterface<StopCase> {};

TEST_P(TaskRunnerStubborn, RunEndsOrSaysWhatItWaitsForAndWhyItWasStopped) {
  const StopCase &c = GetParam();
  const QString pidFile = newTempDir() + QStringLiteral("/program.pid");
  TTaskDefinition d = stubborn(pidFile);
  if (!c.ByStop) d.Settings.ExecutionTimeLimit = QStringLiteral("PT1S");
  d.Settings.AllowHardTerminate = c.HardTerminate;
  const QString file = Save(QStringLiteral("Stubborn"), d, 60);
  const ScopedEnv grace(kKillGraceEnv, "300");
  BackgroundRun run(Runner(), QStringLiteral("Stubborn"));
  ASSERT_TRUE(run.Started());
  const qint64 program = waitForPid(pidFile);
  ASSERT_GT(program, 0);
  if (c.ByStop) {
    const RunResult stop = bvtest::run(Runner(), {QStringLiteral("--stop"), QStringLiteral("Stubborn")});
    EXPECT_EQ(stop.exitCode, 0) << stop.err.constData();
  }
  if (c.HardTerminate) {
    EXPECT_TRUE(waitForProcessGone(program)) << "SIGKILL after the grace time";
  } else {
    // Asked to end and never forced: the program runs on, the task list
    // already shows why, and --run says that it waits.
    ASSERT_TRUE(run.WaitForErr("waiting for its end")) << run.Err().constData();
    EXPECT_TRUE(run.Err().contains(QByteArray("Task \"\\Stubborn\": ") + c.Told)) << run.Err().constData();
    EXPECT_TRUE(run.Err().contains("(process " + QByteArray::number(program) + ")")) << run.Err().constData();
    EXPECT_NE(ProcessStartTicks(program), 0u) << "a task that may not be ended by force was killed";
    const TTaskRunState s = State(file);
    EXPECT_EQ(s.Instances.size(), 1);
    EXPECT_EQ(s.LastResult, c.Result);
    EXPECT_TRUE(run.Running());
    ::kill(pid_t(program), SIGKILL);
  }
  ASSERT_TRUE(run.Finished());
  EXPECT_EQ(run.ExitCode(), 0) << run.Err().constData();
  EXPECT_EQ(run.Out(), QByteArray("Task \"\\Stubborn\": last result: ") + c.Printed + '\n');
  EXPECT_TRUE(State(file).Instances.isEmpty());
  if (ProcessStartTicks(program) != 0) ::kill(pid_t(program), SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, TaskRunnerStubborn,
    ::testing::Values(StopCase{"TimeLimitForced", false, true, "", SCHED_S_TASK_TIME_LIMIT, kTimeLimitText},
                      StopCase{"TimeLimitNotForced", false, false, "its run went past its time limit",
                               SCHED_S_TASK_TIME_LIMIT, kTimeLimitText},
                      StopCase{"StopNotForced", true, false, "its run was stopped", SCHED_S_TASK_TERMINATED,
                               "The last run of the task was terminated by the user"}),
    [](const ::testing::TestParamInfo<StopCase> &I) { return std::string(I.param.Name); });

// The run ahead ends by itself (its supervisor runs the queued start next),
// or at its time limit (which leaves the queued start to the next tick: --run
// takes it itself).
struct QueueCase {
  const char *Name;
  bool AheadStoppedAtLimit;
};

void PrintTo(const QueueCase &Case, std::ostream *Os) { *Os << Case.Name; }

class TaskRunnerQueued : public TaskRunFixture, public ::testing::WithParamInterface<QueueCase> {};

TEST_P(TaskRunnerQueued, RunWaitsForItsQueuedStartAndPrintsItsResult) {
  const QString release = newTempDir() + QStringLiteral("/release");
  StandIn.setWaitForFile(release);
  TTaskDefinition d = Definition({QStringLiteral("queued")});
  d.Settings.MultipleInstances = TASK_INSTANCES_QUEUE;
  auto t = Once(10);
  if (GetParam().AheadStoppedAtLimit) t->ExecutionTimeLimit = QStringLiteral("PT1S");
  d.Triggers << t;
  const QString file = Save(QStringLiteral("Queue"), d, 60);
  const ScopedEnv grace(kKillGraceEnv, "300");
  EXPECT_EQ(Tick().exitCode, 0);
  ASSERT_TRUE(StandIn.waitForCalls(1, false));

  BackgroundRun run(Runner(), QStringLiteral("Queue"));
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForErr("queued")) << run.Err().constData();
  if (GetParam().AheadStoppedAtLimit) {
    // No tick comes: the queued start runs all the same.
    ASSERT_TRUE(StandIn.waitForCalls(2, false));
    EXPECT_EQ(State(file).Queued, 0);
  } else {
    EXPECT_TRUE(WaitForState(file, [](const TTaskRunState &s) { return s.Queued == 1; }));
  }
  EXPECT_TRUE(run.Running()) << "--run ended before its queued start ran";
  writeFile(release, QByteArray());
  ASSERT_TRUE(run.Finished());
  EXPECT_EQ(run.ExitCode(), 0) << run.Err().constData();
  EXPECT_EQ(run.Out(), "Task \"\\Queue\": last result: Exit code 0: done\n") << run.Err().constData();
  EXPECT_EQ(StandIn.calls().size(), 2);
  const TTaskRunState s = State(file);
  EXPECT_TRUE(s.Instances.isEmpty());
  EXPECT_EQ(s.Queued, 0);
}

INSTANTIATE_TEST_SUITE_P(Ahead, TaskRunnerQueued,
                         ::testing::Values(QueueCase{"EndsByItself", false}, QueueCase{"StoppedAtItsLimit", true}),
                         [](const ::testing::TestParamInfo<QueueCase> &I) { return std::string(I.param.Name); });

}  // namespace
}  // namespace bvtest
