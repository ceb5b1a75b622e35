// The wrapper classes over the task store: connecting, registering, listing,
// running and stopping through the runner, enabling, deleting, and the
// conversions the dialogs rely on.
#include "BorvaneStandIn.h"
#include "MockLogind.h"
#include "SchedFixture.h"
#include "sched/TaskCommandLine.h"
#include "sched/TaskStore.h"
#include "sched/TaskTexts.h"
#include "sched/WinTask.h"
#include "platform/WinApiUtils.h"

#include <QDeadlineTimer>
#include <QThread>

namespace bvtest {
namespace {

// Drives the wrapper classes from connection to deletion against a task store on disk. Before each
// test the fixture connects and keeps the scheduler, whose current folder the tests reach through
// one accessor. A helper builds a daily task in memory; only registering it with the folder puts
// it into the store, and the tests then check the folder's list, the files or the program started.
// The folder reports most failures by a return value plus an error code and message, while running
// a disabled task or loading bad XML throws.
class WinTask : public SchedFixture {
 protected:
  std::unique_ptr<TWinTaskScheduler> Sched;

  // The base class goes first, as it prepares the surroundings in which the connection is made. A
  // failed assertion here keeps the test body from running, so the tests need not check Sched
  // again.
  void SetUp() override {
    SchedFixture::SetUp();
    ASSERT_EQ(ConnectTaskScheduler(Sched), 0);
    ASSERT_NE(Sched->TaskFolder(), nullptr);
  }
  // The pointer is not checked: after a SetPath that failed the folder is null, and this may be
  // called again only once another SetPath has succeeded.
  TWinTaskFolder &Folder() { return *Sched->TaskFolder(); }

  // A task that starts Program daily at 07:00.
  std::unique_ptr<::TWinTask> NewTask(const QString &Program, const QStringList &Args = {}) {
    // The result is not registered yet. It already has one action and one trigger at index 0, so
    // whatever a test adds starts at index 1.
    auto task = Sched->NewTask();
    task->SetDescription(QStringLiteral("This task was created by Borvane"));
    task->SetLogonType(ltToken);
    TWinTaskAction &a = task->NewAction(taExec);
    a.SetExecPath(Program);
    // The list becomes a single argument text, and an argument with blanks must come out of it
    // whole, as the run test checks with "run now".
    a.SetExecArguments(JoinTaskArguments(Args));
    TWinTaskTrigger &t = task->NewTrigger(ttDaily);
    t.SetStartTime(QDateTime(QDate(2024, 1, 1), QTime(7, 0)));
    t.SetDaysInterval(1);
    return task;
  }
};

TEST_F(WinTask, WithoutTheRunnerThereIsNoConnectionAndAClearText) {
  // The new folder is empty, so the path names no file. The connection made in SetUp is left
  // alone; a second one is tried.
  SetTaskRunnerProgram(newTempDir() + QStringLiteral("/bv-taskrun"));
  std::unique_ptr<TWinTaskScheduler> none;
  EXPECT_EQ(ConnectTaskScheduler(none), SCHED_E_SERVICE_NOT_RUNNING);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(GetTaskSchedulerErrorText(SCHED_E_SERVICE_NOT_RUNNING),
            QStringLiteral("Error on connecting to Windows Task Scheduler:\r\nThe task runner bv-taskrun is not "
                           "installed beside the programs"));
  // 1 is the Windows service state "stopped".
  EXPECT_EQ(GetServiceState(QString(), QStringLiteral("schedule")), 1);
}

TEST_F(WinTask, RegisteredTasksAreListedFoundWithoutCaseAndReplaced) {
  auto task = NewTask(QStringLiteral("/opt/borvane/BvPlaner"), {QStringLiteral("Täglich")});
  EXPECT_EQ(Folder().RegisterTask(QStringLiteral("Schedule-Täglich"), *task, QString(), QString()), 0)
      << Folder().ErrorMessage().toStdString();
  // The same name in other letter case, umlaut included, replaces the first task: the count stays
  // 1 and the first spelling is kept.
  EXPECT_EQ(Folder().RegisterTask(QStringLiteral("schedule-TÄGLICH"), *task, QString(), QString()), 0);
  ASSERT_EQ(Folder().TaskCount(), 1);
  TWinRegisteredTask &t = Folder().Tasks(0);
  EXPECT_EQ(t.TaskName(), QStringLiteral("Schedule-Täglich"));
  EXPECT_EQ(t.Path(), QStringLiteral("\\Schedule-Täglich"));
  EXPECT_EQ(Folder().IndexOfTask(QStringLiteral("SCHEDULE-täglich")), 0);
  EXPECT_EQ(t.Status(), tsReady);
  EXPECT_EQ(t.LastResult(), SCHED_S_TASK_HAS_NOT_RUN);
  EXPECT_FALSE(t.LastRunTime().isValid());
  // Only the time is compared, since the date depends on the day the test runs.
  EXPECT_EQ(t.NextRunTime().time(), QTime(7, 0));
  EXPECT_TRUE(readFile(t.File()).startsWith("\xFF\xFE<\0?\0x\0m\0l\0"));
  EXPECT_TRUE(t.Xml().contains(QStringLiteral("<Command>/opt/borvane/BvPlaner</Command>")));
  EXPECT_EQ(Folder().FolderName(), QString());
  // The timer was enabled once, the first time.
  EXPECT_EQ(Calls().count(QStringLiteral("systemctl --user enable --now bv-taskrun.timer")), 1);
}

TEST_F(WinTask, NamesThatAreNoFileNamesAreRefused) {
  auto task = NewTask(QStringLiteral("/bin/true"));
  for (const QString &name : {QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral("..\\x"),
                              QStringLiteral("a:b"), QString(), QStringLiteral("tab\t")}) {
    EXPECT_EQ(Folder().RegisterTask(name, *task, QString(), QString()), -1) << name.toStdString();
    // The low word 0x7B is 123, the Windows error for an invalid name.
    EXPECT_EQ(Folder().ErrorCode(), int(0x8007007Bu)) << name.toStdString();
  }
  EXPECT_TRUE(QDir(TaskStoreRoot()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  // The parent folder is searched too, because a name such as "..\x" could have put its file
  // there.
  EXPECT_TRUE(QDir(TaskStoreRoot() + QStringLiteral("/..")).entryList({QStringLiteral("*.xml")}).isEmpty());
}

TEST_F(WinTask, ProgramsAreRecognisedByTheirWholeFileName) {
  auto task = NewTask(QStringLiteral("/opt/other/MyBvPlaner"));
  task->NewAction(taExec).SetExecPath(QStringLiteral("\"/opt/bor vane/BvPlaner\""));
  // Action 0 ends in the same letters but has another file name, so the search must pass it and
  // find the quoted path at index 1.
  EXPECT_EQ(task->IndexOfApp(QStringLiteral("BvPlaner")), 1);
  EXPECT_EQ(task->Actions(1).ExecPath(), QStringLiteral("/opt/bor vane/BvPlaner"));
  EXPECT_EQ(task->IndexOfApp(QStringLiteral("Planer")), -1);
  EXPECT_FALSE(IsTaskProgram(QStringLiteral("/opt/MyBvPlaner"), QStringLiteral("BvPlaner")));
}

TEST_F(WinTask, RunStopAndEnableGoThroughTheRunner) {
  BorvaneStandIn standIn;
  const QString release = newTempDir() + QStringLiteral("/release");
  standIn.setWaitForFile(release);
  auto task = NewTask(BorvaneStandIn::program(), {QStringLiteral("run now")});
  // Otherwise the start could depend on whether the machine runs on battery.
  task->Settings().SetDisallowOnBatteries(false);
  ASSERT_EQ(Folder().RegisterTask(QStringLiteral("Now"), *task, QString(), QString()), 0);
  TWinRegisteredTask &t = Folder().Tasks(0);
  t.Run();
  ASSERT_TRUE(standIn.waitForCalls(1, false));
  EXPECT_EQ(standIn.calls().at(0).args, QStringList{QStringLiteral("run now")});
  EXPECT_EQ(t.Status(), tsRunning);
  EXPECT_EQ(t.LastResult(), SCHED_S_TASK_RUNNING);
  t.Stop();
  // Stop may return before the program has ended, so the status is polled until it changes or the
  // time limit is reached.
  QDeadlineTimer deadline(bvtest::kWaitGuardMs);
  while (t.Status() == tsRunning && !deadline.hasExpired()) QThread::msleep(20);
  EXPECT_EQ(t.Status(), tsReady);
  EXPECT_EQ(t.LastResult(), SCHED_S_TASK_TERMINATED);
  EXPECT_TRUE(t.LastRunTime().isValid());
  t.SetEnabled(false);
  EXPECT_EQ(t.Status(), tsDisabled);
  // Reads the store again, so the next line sees what was saved and not just the object that was
  // changed.
  ASSERT_EQ(Folder().Refresh(), 0);
  EXPECT_FALSE(Folder().Tasks(0).Enabled());
  try {
    Folder().Tasks(0).Run();
    ADD_FAILURE() << "a disabled task ran";
  } catch (const ETaskSchedError &e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("disabled"))) << e.Message().toStdString();
  }
}

TEST_F(WinTask, AccountsOtherThanTheUsersOwnAskForAnotherTry) {
  auto task = NewTask(QStringLiteral("/bin/true"));
  task->SetLogonType(ltPassword);
  EXPECT_EQ(Folder().RegisterTask(QStringLiteral("Other"), *task, QStringLiteral("HOST\\somebody-else"), QStringLiteral("pw")), -1);
  // The low 16 bits hold the Windows error 1332, no mapping between account names and security
  // IDs.
  EXPECT_EQ(Folder().ErrorCode() & 0xFFFF, 1332);
  // The user's own account needs linger, which a missing login manager cannot give.
  EXPECT_EQ(Folder().RegisterTask(QStringLiteral("Own"), *task, GetLoginName(), QStringLiteral("pw")), -1);
  EXPECT_TRUE(Folder().ErrorMessage().contains(QStringLiteral("login manager"))) << Folder().ErrorMessage().toStdString();
  // Created only now, because the try before it needs a system without a login manager.
  MockLogind logind;
  ASSERT_TRUE(logind.isRunning());
  // The mock is told of the user before linger is asked for in that user's name.
  logind.bus().call(QStringLiteral("org.freedesktop.login1"), MockLogind::managerPath(),
                    QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddUser"),
                    {quint32(::getuid()), GetLoginName(), true});
  ASSERT_TRUE(logind.allowLinger());
  EXPECT_EQ(Folder().RegisterTask(QStringLiteral("Own"), *task, GetLoginName(), QStringLiteral("pw")), 0)
      << Folder().ErrorMessage().toStdString();
  // The password given at registration must not reach the task file's text.
  EXPECT_FALSE(Folder().Tasks(0).Xml().contains(QStringLiteral("pw")));
}

TEST_F(WinTask, DeletingRemovesTheTaskAndItsStateAndDamagedFilesStayApart) {
  auto task = NewTask(QStringLiteral("/bin/true"));
  ASSERT_EQ(Folder().RegisterTask(QStringLiteral("Gone"), *task, QString(), QString()), 0);
  // The path is copied now, because the registered task is gone from the list after the deletion.
  const QString file = Folder().Tasks(0).File();
  // The task never ran, so its state file is written by hand to give the deletion something to
  // remove.
  writeFile(TaskStateFile(file), "LastResult=0\n");
  writeFile(TaskStoreRoot() + QStringLiteral("/Broken.xml"), "<Task><Broken");
  // Both files were written behind the folder's back; it learns of the broken one only by reading
  // the store again.
  ASSERT_EQ(Folder().Refresh(), 0);
  EXPECT_EQ(Folder().TaskCount(), 1);
  ASSERT_EQ(Folder().DamagedTasks().size(), 1);
  EXPECT_EQ(Folder().DamagedTasks()[0].Name, QStringLiteral("Broken"));
  EXPECT_TRUE(Folder().DeleteTask(QStringLiteral("GONE")));
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_FALSE(QFile::exists(TaskStateFile(file)));
  EXPECT_EQ(Folder().TaskCount(), 0);
  EXPECT_FALSE(Folder().DeleteTask(QStringLiteral("Gone")));
  // The low word 2 is the Windows error for a file not found.
  EXPECT_EQ(Folder().ErrorCode(), int(0x80070002u));
}

TEST_F(WinTask, FoldersAreCreatedShownAndDeletedWhenEmpty) {
  EXPECT_EQ(Folder().CreateFolder(QStringLiteral("Borvane")), 0);
  EXPECT_EQ(Folder().CreateFolder(QStringLiteral(".hidden")), -1);
  EXPECT_EQ(Sched->SetPath(QStringLiteral("\\borvane")), 0);
  // The folder name comes back as it was asked for, while the path of a task inside carries the
  // spelling the folder was created with.
  EXPECT_EQ(Folder().FolderName(), QStringLiteral("borvane"));
  auto task = NewTask(QStringLiteral("/bin/true"));
  ASSERT_EQ(Folder().RegisterTask(QStringLiteral("Inner"), *task, QString(), QString()), 0);
  EXPECT_EQ(Folder().Tasks(0).Path(), QStringLiteral("\\Borvane\\Inner"));
  EXPECT_NE(Sched->SetPath(QStringLiteral("\\Missing")), 0);
  EXPECT_EQ(Sched->TaskFolder(), nullptr);
  // Back to the root before Folder() is used again, since the failed call above left no current
  // folder.
  EXPECT_EQ(Sched->SetPath(QStringLiteral("\\")), 0);
  // The folder still holds the task "Inner", so it must stay.
  EXPECT_FALSE(Folder().DeleteFolder(QStringLiteral("Borvane")));
}

TEST_F(WinTask, SettingsAndTriggersConvertAsTheDialogsExpect) {
  auto task = NewTask(QStringLiteral("/bin/true"));
  TWinTaskSettings &s = task->Settings();
  s.SetExecutionTimeLimit(30);
  // 30 hours are one day and 6 hours.
  EXPECT_EQ(task->Definition().Settings.ExecutionTimeLimit, QStringLiteral("P1DT6H"));
  EXPECT_EQ(s.ExecutionTimeLimit(), 30u);
  s.SetExecutionTimeLimit(72);
  EXPECT_EQ(task->Definition().Settings.ExecutionTimeLimit, QStringLiteral("P3D"));
  // Zero and -1 differ: 0 is written as an empty duration, PT0S, while -1 stands for no deletion
  // time.
  s.SetDeleteExpiredTaskAfter(0);
  EXPECT_EQ(task->Definition().Settings.DeleteExpiredTaskAfter, QStringLiteral("PT0S"));
  s.SetDeleteExpiredTaskAfter(-1);
  EXPECT_EQ(s.DeleteExpiredTaskAfter(), -1);
  s.SetDeleteExpiredTaskAfter(2);
  EXPECT_EQ(task->Definition().Settings.DeleteExpiredTaskAfter, QStringLiteral("PT2H"));
  for (int p : {4, 5, 6}) {
    // Written straight into the definition, because the setter stores only 5 for normal; a file
    // that was read may hold 4 or 6, and these must show as normal too.
    const_cast<TTaskDefinition &>(task->Definition()).Settings.Priority = p;
    EXPECT_EQ(s.Priority(), tpNormal);
  }
  s.SetPriority(tpNormal);
  EXPECT_EQ(task->Definition().Settings.Priority, 5);

  TWinTaskTrigger &daily = task->Triggers(0);
  daily.SetDaysInterval(3);
  EXPECT_EQ(daily.TriggerString(), QStringLiteral("At 07:00 every 3 days"));
  daily.SetWeeksInterval(2);  // not a weekly trigger: ignored
  EXPECT_EQ(daily.WeeksInterval(), 0);
  TWinTaskTrigger &weekly = task->NewTrigger(ttWeekly);
  weekly.SetDaysOfWeek(2);
  // Seven days use the bits up to 64, so 128 is no day and the earlier value stays.
  weekly.SetDaysOfWeek(128);
  EXPECT_EQ(weekly.DaysOfWeek(), 2u);
  TWinTaskTrigger &monthly = task->NewTrigger(ttMonthly);
  monthly.SetMonthsOfYear(5);
  // Twelve months use the bits up to 2048, so 4096 is refused and 5, January and March, stays.
  monthly.SetMonthsOfYear(4096);
  EXPECT_EQ(monthly.MonthsOfYear(), 5u);
  monthly.SetRunOnLastDayOfMonth(true);
  EXPECT_EQ(monthly.DaysOfMonth(), kLastDayOfMonthBit);
  EXPECT_EQ(DaysOfMonthText(1 | (1u << 14) | kLastDayOfMonthBit), QStringLiteral("1, 15, Last"));
  // An index past the end still returns true, but removes nothing.
  EXPECT_TRUE(task->DeleteTrigger(5));
  EXPECT_EQ(task->TriggerCount(), 3);
  EXPECT_TRUE(task->DeleteTrigger(0));
  EXPECT_EQ(task->TriggerCount(), 2);
  // The definition and the wrappers are two lists that must shrink together; the weekly trigger
  // moves to index 0 in both.
  EXPECT_EQ(task->Definition().Triggers.size(), 2);
  EXPECT_EQ(task->Triggers(0).TriggerType(), ttWeekly);
  TWinTaskTrigger &logon = task->NewTrigger(ttLogon);
  // Only the first 21 characters are compared, the length of the expected text.
  EXPECT_EQ(logon.TriggerString().left(21), QStringLiteral("At logon of any user,"));
  // A definition set from XML rebuilds its wrappers.
  ::TWinTask copy;
  copy.SetXmlText(task->XmlText());
  // The weekly, monthly and logon triggers; the daily one was deleted before the XML was made.
  EXPECT_EQ(copy.TriggerCount(), 3);
  EXPECT_EQ(copy.ActionCount(), 1);
  EXPECT_THROW(copy.SetXmlText(QStringLiteral("<Task><")), ETaskSchedError);
}

}  // namespace
}  // namespace bvtest
