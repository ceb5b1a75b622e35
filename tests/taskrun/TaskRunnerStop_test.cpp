// bv-taskrun --stop, as real processes, at the moments a stop was once lost:
// while the runner that a --run started still starts up (before its own
// main function: the stop waits for it, and its program never starts), right
// after a --run, and at the same moment as one; and a --stop that finds
// nothing to stop, which says so and does not end with 0.
#include "StopAtStart.h"
#include "TaskRunFixture.h"
#include "taskrun/TaskRunner.h"
#include "taskrun/TaskSupervisor.h"

#include <QProcess>

#include <csignal>

namespace bvtest {
namespace {

const QString kStoppedLine =
    QStringLiteral("Task \"\\Long\": last result: The last run of the task was terminated by the user\n");
const QString kNothingToStopLine =
    QStringLiteral("bv-taskrun: Task \"\\Long\": it is not running, so nothing was stopped\n");

class TaskRunnerStop : public TaskRunFixture {
 protected:
  void SetUp() override {
    // The program runs until it is stopped: only a stop ends a run here.
    StandIn.setWaitForFile(newTempDir() + QStringLiteral("/never"));
    File = Save(QStringLiteral("Long"), Definition({QStringLiteral("long")}), 60);
  }
  RunResult StopTask() const { return run(Runner(), {QStringLiteral("--stop"), QStringLiteral("Long")}); }
  // The --run has ended, printing that it was stopped, and left nothing running.
  void ExpectStopped(QProcess &Run) const {
    ASSERT_TRUE(Run.waitForFinished(kWaitGuardMs)) << "the run was not stopped";
    EXPECT_EQ(Run.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(Run.readAllStandardOutput()), kStoppedLine);
    EXPECT_TRUE(State(File).Instances.isEmpty());
    for (const BorvaneStandIn::Call &c : StandIn.calls()) EXPECT_TRUE(waitForProcessGone(c.pid));
  }

  ScopedEnv Grace{kKillGraceEnv, "300"};
  QString File;
};

// The runner that watches the run is held before its main function, after
// --run recorded it: the stop reaches it there, and its program never starts.
TEST_F(TaskRunnerStop, AStopWhileTheRunnerStartsUpKeepsItsProgramFromStarting) {
  HoldBeforeMain hold(QStringLiteral("--supervise"));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  hold.AddTo(env);
  QProcess runProcess;
  runProcess.setProcessEnvironment(env);
  runProcess.start(Runner(), {QStringLiteral("--run"), QStringLiteral("Long")});
  ASSERT_TRUE(runProcess.waitForStarted(kWaitGuardMs));
  ASSERT_TRUE(hold.WaitUntilHeld());
  const TTaskRunState started = State(File);
  ASSERT_EQ(started.Instances.size(), 1);
  const qint64 runner = started.Instances.first().SupervisorPid;
  EXPECT_EQ(started.Instances.first().ProgramPid, 0);

  const RunResult stop = StopTask();
  EXPECT_EQ(stop.exitCode, 0) << stop.err.constData();
  EXPECT_TRUE(signalInMask(runner, "ShdPnd:", SIGTERM)) << "the stop does not wait for the runner that starts up";
  hold.Release();
  ExpectStopped(runProcess);
  EXPECT_TRUE(StandIn.calls().isEmpty()) << "a program started after its run was stopped";
}

// Given right after --run has recorded its start, each stop stops the run;
// given at the same moment as --run, it stops the run or says that it found
// none, and then the run goes on until a later stop. Never is a stop lost
// without a word.
TEST_F(TaskRunnerStop, EveryStopRightAfterARunStopsItOrSaysItFoundNone) {
  constexpr int kRounds = 6;
  for (int round = 0; round < kRounds; ++round) {
    const bool atOnce = round % 2 == 1;
    SCOPED_TRACE(atOnce ? "at the same moment" : "right after the start was recorded");
    QProcess runProcess;
    runProcess.start(Runner(), {QStringLiteral("--run"), QStringLiteral("Long")});
    ASSERT_TRUE(runProcess.waitForStarted(kWaitGuardMs));
    if (!atOnce) ASSERT_TRUE(WaitForState(File, [](const TTaskRunState &s) { return !s.Instances.isEmpty(); }));
    RunResult stop = StopTask();
    if (stop.exitCode == kNothingToStop) {
      EXPECT_TRUE(atOnce) << "a run whose start was recorded was not found";
      EXPECT_EQ(QString::fromUtf8(stop.err), kNothingToStopLine);
      ASSERT_TRUE(WaitForState(File, [](const TTaskRunState &s) { return !s.Instances.isEmpty(); }));
      EXPECT_FALSE(runProcess.waitForFinished(0)) << "the run ended without a stop";
      stop = StopTask();
    }
    EXPECT_EQ(stop.exitCode, 0) << stop.err.constData();
    ExpectStopped(runProcess);
  }
}

// Nothing runs: not yet, no longer, or there is no such task.
TEST_F(TaskRunnerStop, AStopThatFindsNothingToStopSaysSo) {
  RunResult stop = StopTask();
  EXPECT_EQ(stop.exitCode, kNothingToStop);
  EXPECT_EQ(QString::fromUtf8(stop.err), kNothingToStopLine);

  QProcess runProcess;
  runProcess.start(Runner(), {QStringLiteral("--run"), QStringLiteral("Long")});
  ASSERT_TRUE(StandIn.waitForCalls(1, false));
  EXPECT_EQ(StopTask().exitCode, 0);
  ExpectStopped(runProcess);
  stop = StopTask();
  EXPECT_EQ(stop.exitCode, kNothingToStop);
  EXPECT_EQ(QString::fromUtf8(stop.err), kNothingToStopLine);
  EXPECT_EQ(State(File).LastResult, SCHED_S_TASK_TERMINATED) << "a stop of nothing changed the last result";

  stop = run(Runner(), {QStringLiteral("--stop"), QStringLiteral("Missing")});
  EXPECT_EQ(stop.exitCode, 1);
  EXPECT_TRUE(stop.err.contains("Missing")) << stop.err.constData();
}

}  // namespace
}  // namespace bvtest
