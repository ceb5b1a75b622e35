// The suite's task identity and the command lines it stores and parses.
#include "SchedFixture.h"
#include "sched/TaskCommandLine.h"
#include "sched/TaskIdentity.h"
#include "sched/WinTask.h"

namespace bvtest {
namespace {

// Checks the text forms of a scheduled task: options written out and parsed back, task files and
// schedule names kept whole through quoting, and the names and labels derived from the task's
// kind. Most tests go through TTaskProgramOptions, filled by ParseOptions() and written by
// BuildOptions() or StoredTaskArguments(), and split the result into arguments again to compare
// what a program would receive. The last test registers tasks in a scheduler that SchedFixture
// keeps apart from the user's own and looks them up.
TEST(TaskIdentity, BuildsTheOptionsOfANewBackupTaskInOrder) {
  TTaskProgramOptions o;
  o.Action = paBackup;
  EXPECT_EQ(BuildOptions(o, false), QStringLiteral(" /force /startapp:scheduler /hide /prompt:delay /wait:3"));
  // The blank in the path makes the quotes necessary; they enclose the whole argument, /ini:
  // included.
  o.IniFile = QStringLiteral("/home/u/my settings.ini");
  o.EndAction = 4;
  o.Priority = 1;
  EXPECT_EQ(BuildOptions(o, true), QStringLiteral(" /force /startapp:scheduler /hide /prompt:delay /wait:3 /speed:slow "
                                                  "\"/ini:/home/u/my settings.ini\" /end:shutdown"));
  o.Action = paSchedule;
  EXPECT_TRUE(BuildOptions(o, false).startsWith(QStringLiteral("  /hide")));
}

TEST(TaskIdentity, ParsesAbbreviatedOptionsAndKeepsUnknownOnes) {
  TTaskProgramOptions o;
  // Default options write /hide, so the flag is cleared first; otherwise the check below would
  // prove nothing about "/hi".
  o.Hide = false;
  // A dash works like a slash, and "po" gives the same 4 that is written as /end:shutdown. Known
  // options, /startapp and /sched among them, must not turn up in UserOptions, or they would be
  // stored twice.
  ParseOptions(QStringLiteral("/hi /p /wait:10 /prompt:e /speed:f /startapp:scheduler /sched /xyz -end:po"), QString(), o);
  EXPECT_TRUE(o.Hide);
  EXPECT_TRUE(o.Parallel);
  EXPECT_EQ(o.Wait, 10);
  EXPECT_EQ(o.Prompt, 3);
  EXPECT_EQ(o.Priority, 2);
  EXPECT_EQ(o.EndAction, 4);
  EXPECT_EQ(o.UserOptions, QStringLiteral("/xyz"));
}

// Options the wizard does not know go back into the task as they came: one
// holding a blank stays one argument, one whose name holds a slash stays an
// option (after a "/" the program would take it for a task file).
TEST(TaskIdentity, UnknownOptionsStayWholeOptions) {
  TTaskProgramOptions o;
  ParseOptions(QStringLiteral("-out/dir:x \"/label:my disk\" /xyz"), QString(), o);
  const QStringList kept{QStringLiteral("-out/dir:x"), QStringLiteral("/label:my disk"), QStringLiteral("/xyz")};
  EXPECT_EQ(SplitTaskArguments(o.UserOptions), kept);
  EXPECT_TRUE(o.Tasks.isEmpty());
  TTaskProgramOptions again;
  // Parsing the kept text again must give the same text, so quotes do not pile up each time a task
  // is edited.
  ParseOptions(o.UserOptions, QString(), again);
  EXPECT_EQ(again.UserOptions, o.UserOptions);
  EXPECT_TRUE(again.Tasks.isEmpty());
}

TEST(TaskIdentity, TaskFilesAreShownRelativeAndStoredAbsolute) {
  TTaskProgramOptions o;
  o.Action = paBackup;
  ParseOptions(QStringLiteral("/home/u/Borvane/a.buj \"/home/u/Borvane/b c.buj\" /other/d.buj /force"),
               QStringLiteral("/home/u/Borvane/"), o);
  // The comma separates the tasks, a name with a blank is quoted, and a file outside the base
  // folder keeps its full path.
  EXPECT_EQ(o.Tasks, QStringLiteral("a.buj,\"b c.buj\",/other/d.buj"));
  const QStringList stored = SplitTaskArguments(StoredTaskArguments(o, QStringLiteral("/home/u/Borvane/")));
  // Task files come before the options.
  EXPECT_EQ(stored.mid(0, 4), (QStringList{QStringLiteral("/home/u/Borvane/a.buj"), QStringLiteral("/home/u/Borvane/b c.buj"),
                                           QStringLiteral("/other/d.buj"), QStringLiteral("/force")}));
}

TEST(TaskIdentity, ScheduleNamesWithCommasAndBlanksStayWhole) {
  // The name holds both the list separator and a blank, so it would fall into several tasks if it
  // were not quoted at each step.
  const QString args = NewTaskArguments(paSchedule, QStringLiteral("/home/u"), QStringLiteral("Daily, big one"),
                                        QStringLiteral("/prompt:delay"));
  EXPECT_EQ(SplitTaskArguments(args).value(0), QStringLiteral("Daily, big one"));
  TTaskProgramOptions o;
  o.Action = paSchedule;
  ParseOptions(args, QStringLiteral("/home/u"), o);
  const QStringList stored = SplitTaskArguments(StoredTaskArguments(o, QStringLiteral("/home/u")));
  EXPECT_EQ(stored.value(0), QStringLiteral("Daily, big one"));
  EXPECT_EQ(NewTaskName(paSchedule, QStringLiteral("Daily, big one")), QStringLiteral("Schedule-Daily, big one"));
}

TEST(TaskIdentity, NamesUserDataAndCaptionsByKind) {
  // Only the first file of the list gives the name, without its folder and extension.
  EXPECT_EQ(NewTaskName(paBackup, QStringLiteral("\"/home/u/My Docs.buj\",/x/y.buj")), QStringLiteral("Backup-My Docs"));
  EXPECT_EQ(NewTaskName(paVerify, QStringLiteral("/x/check.vfj")), QStringLiteral("Verify-check"));
  EXPECT_EQ(NewTaskName(paMailkeep, QStringLiteral("default")), QStringLiteral("Mailkeep-default"));
  // For paMailkeep the user data includes the given name, which lets GetUserTask() tell such tasks
  // apart; for paBackup the name is ignored.
  EXPECT_EQ(BvTaskUserData(paMailkeep, QStringLiteral("default")), QStringLiteral("Mailkeep-default"));
  EXPECT_EQ(BvTaskUserData(paBackup, QStringLiteral("x")), QStringLiteral("Backup"));
  EXPECT_EQ(BvTaskFilter(paRestore), QStringLiteral("Restore tasks|*.rsj"));
  EXPECT_EQ(BvTaskFilter(paSchedule), QStringLiteral("Backup tasks|*"));
  EXPECT_EQ(BvTasksLabel(paVerify), QStringLiteral("Tasks (Verify):"));
  EXPECT_EQ(BvWizardCaption(paSchedule), QStringLiteral("Scheduled Task Wizard (Alternating schedule)"));
  EXPECT_FALSE(BvHasProgramPage(paStarter));
}

using TaskLookups = SchedFixture;

TEST_F(TaskLookups, FindUserTasksActiveTasksAndStatus) {
  std::unique_ptr<TWinTaskScheduler> sched;
  ASSERT_EQ(ConnectTaskScheduler(sched), 0);
  TWinTaskFolder &folder = *sched->TaskFolder();
  const auto add = [&](const QString &Name, const QString &Data, const QString &Program) {
    auto t = sched->NewTask();
    t->SetUserData(Data);
    t->NewAction(taExec).SetExecPath(Program);
    // A failed ASSERT leaves only this lambda, so the test goes on to the lookups below.
    ASSERT_GE(folder.RegisterTask(Name, *t, QString(), QString()), 0) << folder.ErrorMessage().toStdString();
  };
  add(QStringLiteral("A-Backup"), QStringLiteral("Backup"), QStringLiteral("/opt/b/Mailkeep"));
  add(QStringLiteral("B-Mail"), QStringLiteral("mailkeep-DEFAULT"), QStringLiteral("/opt/b/Mailkeep"));
  add(QStringLiteral("C-Other"), QStringLiteral("Mailkeep-x"), QStringLiteral("/opt/b/MyMailkeep"));
  // The result counts from 1, and 0 means none found. The match ignores case: "mailkeep-DEFAULT"
  // is found for "default".
  EXPECT_EQ(GetUserTask(folder, paMailkeep, QStringLiteral("default")), 2);
  EXPECT_EQ(GetUserTask(folder, paBackup, QString()), 0);
  QStringList names;
  QVector<int> positions;
  // Unlike GetUserTask(), the positions count from 0. The program's whole file name must match, so
  // MyMailkeep is left out.
  EXPECT_EQ(GetActiveTasks(folder, QStringLiteral("Mailkeep"), names, positions), 0);
  EXPECT_EQ(names, (QStringList{QStringLiteral("A-Backup"), QStringLiteral("B-Mail")}));
  EXPECT_EQ(positions, (QVector<int>{0, 1}));
  // A task that has never run and has no trigger keeps both labels with nothing after them; a
  // position past the three tasks gives an empty text.
  EXPECT_EQ(GetTaskStatusText(folder, 2), QStringLiteral("Status: Ready\r\nLast run time: \r\nNext run time: "));
  EXPECT_EQ(GetTaskStatusText(folder, 4), QString());
}

}  // namespace
}  // namespace bvtest
