// The runner driven in this process, with its seams: a resume noticed from
// the time spent asleep, a logon with and without delay, the queue policy,
// task files and states dated ahead of the clock.
#include "TaskRunFixture.h"
#include "taskrun/TaskRunner.h"
#include "platform/WinApiUtils.h"

namespace bvtest {
namespace {

class TaskRunnerEvents : public TaskRunFixture {
 protected:
  TTaskRunner Runner;
  qint64 Asleep = 100;
  // Stands still unless a test moves it, whereas the fixture dates files and triggers by the real
  // clock.
  QDateTime Clock = QDateTime::currentDateTime();

  void SetUp() override {
    // The qualification is needed because the member Runner hides the fixture's static function of
    // that name.
    Runner.SupervisorProgram = TaskRunFixture::Runner();
    // Capturing this rather than a value lets the next tick see a later change of the field.
    Runner.SuspendedSeconds = [this] { return Asleep; };
    Runner.Now = [this] { return Clock; };
  }
};

TEST_F(TaskRunnerEvents, AResumeStartsTheWakeUpTriggers) {
  TTaskDefinition d = Definition({QStringLiteral("woke")});
  auto t = std::make_shared<TTaskTriggerData>();
  t->Kind = TASK_TRIGGER_EVENT;
  t->Subscription = QStringLiteral("<QueryList><Query Id=\"0\" Path=\"System\"><Select Path=\"System\">*[System["
                                   "Provider[@Name='Microsoft-Windows-Kernel-Power'] and (EventID=107)]]</Select>"
                                   "</Query></QueryList>");
  d.Triggers << t;
  const QString file = Save(QStringLiteral("Wake"), d, 60);
  EXPECT_EQ(Runner.Tick(), 0);
  // The counter stands at 100 in both ticks: a nonzero sleep time alone must not count as a
  // resume, only its growth.
  EXPECT_EQ(Runner.Tick(), 0);
  EXPECT_TRUE(State(file).Instances.isEmpty()) << "no resume yet";
  Asleep += 3600;
  EXPECT_EQ(Runner.Tick(), 0);
  ASSERT_TRUE(StandIn.waitForCalls(1));
  // The instance must be over before the next tick, so that the single call shows the resume was
  // used up, not that a running instance blocked a second start.
  ASSERT_TRUE(WaitForState(file, [](const TTaskRunState &s) { return s.Instances.isEmpty(); }));
  EXPECT_EQ(Runner.Tick(), 0);
  EXPECT_EQ(StandIn.calls().size(), 1);
}

TEST_F(TaskRunnerEvents, ALogonStartsAtOnceOrAfterTheDelay) {
  TTaskDefinition now = Definition({QStringLiteral("now")});
  auto logon = std::make_shared<TTaskTriggerData>();
  logon->Kind = TASK_TRIGGER_LOGON;
  logon->UserId = QStringLiteral("HOST\\") + GetLoginName();
  now.Triggers << logon;
  TTaskDefinition later = Definition({QStringLiteral("later")});
  // A copy of the trigger's data, so clearing the user here leaves the first task's trigger as it
  // was.
  auto delayed = std::make_shared<TTaskTriggerData>(*logon);
  delayed->UserId.clear();
  delayed->Delay = QStringLiteral("PT2M");
  later.Triggers << delayed;
  TTaskDefinition other = Definition({QStringLiteral("other")});
  auto someoneElse = std::make_shared<TTaskTriggerData>(*logon);
  someoneElse->UserId = QStringLiteral("somebody-else");
  other.Triggers << someoneElse;
  Save(QStringLiteral("Now"), now, 60);
  const QString laterFile = Save(QStringLiteral("Later"), later, 60);
  Save(QStringLiteral("Other"), other, 60);
  EXPECT_EQ(Runner.LogonEvent(), 0);
  ASSERT_TRUE(StandIn.waitForCalls(1));
  EXPECT_EQ(State(laterFile).Pending.size(), 1);
  EXPECT_EQ(Runner.Tick(), 0);
  EXPECT_EQ(StandIn.calls().size(), 1) << "the delay has not passed";
  // 150 seconds pass the delay of PT2M, which is 120, without any real waiting.
  Clock = Clock.addSecs(150);
  EXPECT_EQ(Runner.Tick(), 0);
  ASSERT_TRUE(StandIn.waitForCalls(2));
  // The list is sorted by text, not by start time, so "later" comes first; it also shows that the
  // other user's task stayed out.
  EXPECT_EQ(StartedArgs(), (QStringList{QStringLiteral("later"), QStringLiteral("now")}));
}

// A clock that ran ahead once, or a file copied with its time: the task
// would stay silent until that date. Both are taken as now, and told once.
TEST_F(TaskRunnerEvents, AFileOrStateDatedAheadIsTakenAsNowAndTold) {
  const auto everyMinute = [] {
    auto t = std::make_shared<TTaskTriggerData>();
    t->Kind = TASK_TRIGGER_TIME;
    t->StartBoundary = DateTimeToIso(false, QDateTime::currentDateTime().addSecs(-2 * 3600));
    t->RepetitionInterval = QStringLiteral("PT1M");
    t->RepetitionDuration = QStringLiteral("P1D");
    return t;
  };
  TTaskDefinition fileAhead = Definition({QStringLiteral("file-ahead")});
  fileAhead.Triggers << everyMinute();
  // Save subtracts the age from the present, so a negative one puts the file's time 604800 seconds
  // ahead.
  Save(QStringLiteral("FileAhead"), fileAhead, -7 * 86400);
  TTaskDefinition stateAhead = Definition({QStringLiteral("state-ahead")});
  stateAhead.Triggers << everyMinute();
  const QString stateFile = Save(QStringLiteral("StateAhead"), stateAhead, 60);
  TTaskRunState ahead;
  ahead.HandledUntil = Clock.addDays(7).toSecsSinceEpoch();
  ahead.LastRunTime = Clock.addDays(7);
  WriteTaskState(TaskStateFile(stateFile), ahead);

  EXPECT_EQ(Runner.Tick(), 0);
  const QString notes = Runner.Notes().join(u'\n');
  EXPECT_TRUE(notes.contains(QStringLiteral("Task \"\\FileAhead\": the task file is dated ahead of now"))) << notes.toStdString();
  EXPECT_TRUE(notes.contains(QStringLiteral("Task \"\\StateAhead\": the task's run state is dated ahead of now")))
      << notes.toStdString();
  EXPECT_LE(State(stateFile).HandledUntil, Clock.toSecsSinceEpoch());
  // With a repetition every 60 seconds, a step of 90 crosses at least one due time wherever the
  // clock stood within the minute.
  Clock = Clock.addSecs(90);
  EXPECT_EQ(Runner.Tick(), 0);
  ASSERT_TRUE(StandIn.waitForCalls(2));
  EXPECT_EQ(StartedArgs(), (QStringList{QStringLiteral("file-ahead"), QStringLiteral("state-ahead")}));
  EXPECT_TRUE(Runner.Notes().isEmpty()) << Runner.Notes().join(u'\n').toStdString();
}

TEST_F(TaskRunnerEvents, QueuedStartsFollowTheRunningOne) {
  const QString release = newTempDir() + QStringLiteral("/release");
  // The file does not exist yet, which keeps the first instance running while the second start is
  // requested.
  StandIn.setWaitForFile(release);
  TTaskDefinition d = Definition({QStringLiteral("queued")});
  d.Settings.MultipleInstances = TASK_INSTANCES_QUEUE;
  const QString file = Save(QStringLiteral("Queue"), d, 60);
  EXPECT_EQ(Runner.RunNow(QStringLiteral("queue")), 0);
  ASSERT_TRUE(StandIn.waitForCalls(1, false));
  // The name is found in another case and with the leading backslash too, and a start that is
  // merely queued still returns 0.
  EXPECT_EQ(Runner.RunNow(QStringLiteral("\\QUEUE")), 0);
  EXPECT_EQ(State(file).Queued, 1);
  EXPECT_EQ(StandIn.calls().size(), 1);
  writeFile(release, QByteArray());
  ASSERT_TRUE(StandIn.waitForCalls(2));
  // Both conditions are needed: no instance alone could also be true between the first one's end
  // and the queued one's start.
  ASSERT_TRUE(WaitForState(file, [](const TTaskRunState &s) { return s.Instances.isEmpty() && s.Queued == 0; }));
  EXPECT_EQ(StandIn.calls().size(), 2);
  EXPECT_NE(Runner.RunNow(QStringLiteral("missing")), 0);
  // value(0) yields an empty string for an empty list, so a missing error fails the check instead
  // of reading out of range.
  EXPECT_TRUE(Runner.Errors().value(0).contains(QStringLiteral("missing")));
}

}  // namespace
}  // namespace bvtest
