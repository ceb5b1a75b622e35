// The scheduled-task list: the program's tasks with state, last and next run
// as the runner keeps them, current while the list is open; switching,
// running, deleting and sorting as the user does them.
#include "SchedUiTest.h"

#include "FocusChain.h"
#include "TestEnv.h"
#include "sched/TaskCommandLine.h"
#include "sched/TaskState.h"
#include "sched/TaskResult.h"
#include "sched/ui/SelSchedTaskDlg.h"
#include "suite/BvUtils.h"
#include "ui/controls/KxButtons.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

namespace bvtest {
namespace {

// Drives the modal task list against a scheduler folder that each test fills itself. Register
// stores a task, Ran plants the state of a past run, and Show opens the list with a lambda that
// acts on its live widgets, then hands back the modal result and the picked positions. Tasks and
// states must be in place before Show is called, since it returns only once the list has closed.
// Checks inside the lambda see the open dialog, checks after it what the caller gets.
class TaskList : public SchedUiTest {
 protected:
  // A task that starts Program daily at 07:00, registered under Name.
  void Register(const QString &Name, const QString &Program = PrgFileName) {
    auto task = Sched->NewTask();
    task->SetLogonType(ltToken);
    task->SetUserId(QStringLiteral("HOST\\u"));
    task->Settings().SetDisallowOnBatteries(false);
    TWinTaskAction &a = task->NewAction(taExec);
    a.SetExecPath(Program);
    a.SetExecArguments(JoinTaskArguments({Name}));
    TWinTaskTrigger &t = task->NewTrigger(ttDaily);
    // 07:00 on the day of Now with an interval of one day is what the trigger list later prints as
    // "1: At 07:00 every day".
    t.SetStartTime(QDateTime(Now.date(), QTime(7, 0)));
    t.SetDaysInterval(1);
    // RegisterTask gives the task's position, or a negative number on failure. A failed ASSERT
    // leaves this helper only, not the test that called it.
    ASSERT_GE(Folder().RegisterTask(Name, *task, QString(), QString()), 0) << Folder().ErrorMessage().toStdString();
  }
  // The state the runner would have left after a run at When with Result.
  void Ran(const QString &Name, const QDateTime &When, int Result) {
    // The folder is reread first so that the index and the file belong to the tasks as stored now.
    // Name must already be registered, as the index is used unchecked.
    Folder().Refresh();
    TTaskRunState s;
    s.LastRunTime = When;
    s.LastResult = Result;
    WriteTaskState(TaskStateFile(Folder().Tasks(Folder().IndexOfTask(Name)).File()), s);
  }
  int Show(const std::function<void(TSelectSchedTaskDialog &)> &Action, int *Task = nullptr, int *Trigger = nullptr) {
    // No position is ever -5, so a test can tell a value the dialog set from one it left alone:
    // deleting the last task must turn it into -1.
    int task = -5, trigger = -5;
    // The driver has to exist before the next call, which blocks until the list is closed. If no
    // list opens, Action does not run.
    TDialogDriver<TSelectSchedTaskDialog> drive(Action);
    const int result = ShowSelectSchedTaskDialog(QStringLiteral("Alternating schedule"), Sched.get(),
                                                 TTaskScheduleDialog::ProgramFilter(), task, trigger);
    if (Task) *Task = task;
    if (Trigger) *Trigger = trigger;
    return result;
  }
  static QString Cell(TSelectSchedTaskDialog &D, int Row, int Column) {
    // topLevelItem gives null for a row past the end; the empty text then makes a comparison fail
    // instead of crashing the test.
    QTreeWidgetItem *item = D.lvTasks->topLevelItem(Row);
    return item ? item->text(Column) : QString();
  }
  static QStringList Names(TSelectSchedTaskDialog &D) {
    QStringList names;
    // The rows are read from top to bottom as displayed, so the result shows the current sorting.
    for (int r = 0; r < D.lvTasks->topLevelItemCount(); ++r) names << Cell(D, r, TSelectSchedTaskDialog::colName);
    return names;
  }
};

TEST_F(TaskList, WithoutATaskOfTheProgramNothingIsShown) {
  Register(QStringLiteral("Other"), QStringLiteral("/usr/bin/BvStarter"));
  bool shown = false;
  // A task is registered, but for another program, so the filter leaves no row. The flag tells "no
  // dialog at all" from a dialog that opened empty.
  EXPECT_EQ(Show([&](TSelectSchedTaskDialog &) { shown = true; }), mrNo);
  EXPECT_FALSE(shown);
}

// A run started from outside shows as running within a second, and its end
// with its result, while the list stays open.
TEST_F(TaskList, ARunStartedOutsideShowsAsRunningAndThenItsResult) {
  Register(QStringLiteral("Nightly"));
  const QString release = newTempDir() + QStringLiteral("/release");
  // The file does not exist yet, so the started program hangs on it and the task stays in the
  // Running state for as long as the checks need.
  StandIn.setWaitForFile(release);
  const int result = Show([&](TSelectSchedTaskDialog &d) {
    using C = TSelectSchedTaskDialog;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Select Scheduled Task (Alternating schedule)"));
    EXPECT_EQ(Cell(d, 0, C::colStatus), QStringLiteral("Ready"));
    EXPECT_EQ(Cell(d, 0, C::colLastRun), QStringLiteral("Not yet run"));
    EXPECT_FALSE(Cell(d, 0, C::colNextRun).isEmpty());
    EXPECT_EQ(d.gbDetails->title(), QStringLiteral("Properties of task: Nightly"));
    // A path too long for the field is shortened and stands in full in the tool tip; a path that
    // fits has no tool tip. Whichever holds the full text is compared.
    EXPECT_EQ(d.edApplication->toolTip().isEmpty() ? d.edApplication->text() : d.edApplication->toolTip(),
              PrgFileName);
    EXPECT_TRUE(d.lbTriggers->item(0)->text().startsWith(QStringLiteral("1: At 07:00 every day")));

    // A separate process starts the task, so the open list can learn of it only by watching the
    // stored state.
    const RunResult started = run(binDir() + QStringLiteral("/bv-taskrun"), {QStringLiteral("--start"), QStringLiteral("Nightly")});
    EXPECT_EQ(started.exitCode, 0) << started.err.toStdString();
    // qWaitFor keeps processing events, which the dialog needs to update itself; a plain sleep
    // would freeze it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Cell(d, 0, C::colStatus) == QStringLiteral("Running"); }, bvtest::kWaitGuardMs));
    EXPECT_EQ(d.btbRun->toolTip(), QStringLiteral("Stop task"));
    EXPECT_FALSE(d.tsStatus->isEnabled());
    // Creating the file ends the wait of the started program and with it the run.
    writeFile(release, "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Cell(d, 0, C::colStatus) == QStringLiteral("Ready"); }, bvtest::kWaitGuardMs));
    EXPECT_NE(Cell(d, 0, C::colLastRun), QStringLiteral("Not yet run"));
    EXPECT_EQ(d.lvTasks->topLevelItem(0)->toolTip(C::colName), QStringLiteral("Last run ended without error"));
    EXPECT_EQ(d.btbRun->toolTip(), QStringLiteral("Run task"));

    // A failed run: the error's text on the row and in the details.
    StandIn.setExitCode(5);
    // The release file is still there, so this run does not hang. The runner itself exits with 0
    // although the program ended with 5: the program's result is reported in the output only.
    const RunResult failed = run(binDir() + QStringLiteral("/bv-taskrun"), {QStringLiteral("--run"), QStringLiteral("Nightly")});
    EXPECT_EQ(failed.exitCode, 0) << failed.err.toStdString();
    EXPECT_TRUE(failed.out.contains("last result: Exit code 5: the run needs a display")) << failed.out.constData();
    // The tool tip may be broken into lines, so the breaks become spaces before the comparison.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return d.lvTasks->topLevelItem(0)->toolTip(C::colName).replace(u'\n', u' ') == TaskResultText(5); },
        bvtest::kWaitGuardMs));
    // The details are waited for separately, as the row being current does not prove that they
    // are. The text may again be in the field or in its tool tip.
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.edLastResult->text() == TaskResultText(5) ||
                                             d.edLastResult->toolTip() == TaskResultText(5); },
                                bvtest::kWaitGuardMs));
    d.btbCancel->click();
  });
  EXPECT_EQ(result, mrCancel);
}

// Each detail is shortened to its field as the user sees it (not before the
// dialog is laid out, when the fields are narrow), and again on a resize.
TEST_F(TaskList, DetailsAreShortenedToTheirFieldsAsShownAndResized) {
  Register(QStringLiteral("Long"));
  const QString description = QStringLiteral(
      "This task was created by Borvane to start the alternating backups of every working day, one step a night");
  {
    Folder().Refresh();
    TWinRegisteredTask &registered = Folder().Tasks(Folder().IndexOfTask(QStringLiteral("Long")));
    TWinTask task(registered.Definition().Definition());
    task.SetDescription(description);
    // Registering under the same name replaces the task, now with the long description.
    ASSERT_GE(Folder().RegisterTask(QStringLiteral("Long"), task, QString(), QString()), 0);
  }
  Show([&](TSelectSchedTaskDialog &d) {
    // The fields have their final width only once the window is on screen; text read earlier could
    // be shortened to a narrower field.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    const QString shown = d.edComment->text();
    EXPECT_EQ(d.edComment->toolTip(), description);
    // The description has 104 characters, so at least 35 must be visible. A field measured before
    // the layout would show fewer.
    EXPECT_GT(shown.size(), description.size() / 3) << shown.toStdString();
    EXPECT_EQ(d.edUserAccount->text(), QStringLiteral("HOST\\u"));
    // An empty tool tip marks a text that fits and was not shortened.
    EXPECT_TRUE(d.edUserAccount->toolTip().isEmpty());
    d.resize(d.width() + 400, d.height());
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.edComment->text().size() > shown.size(); }, bvtest::kWaitGuardMs))
        << d.edComment->text().toStdString();
    EXPECT_EQ(d.edLastResult->text(), QStringLiteral("The task has not yet run"));
    d.reject();
  });
}

TEST_F(TaskList, TheUserSwitchesRunsAndPicksATaskAndItsSchedule) {
  Register(QStringLiteral("Only"));
  int task = -1, trigger = -1;
  const int result = Show(
      [&](TSelectSchedTaskDialog &d) {
        using C = TSelectSchedTaskDialog;
        ASSERT_TRUE(d.tsStatus->isEnabled());
        EXPECT_EQ(d.tsStatus->text(), QStringLiteral("Yes"));
        ClickBox(d.tsStatus);
        // Switching off shows on the row at once, without a wait, and also blocks running the
        // task.
        EXPECT_EQ(Cell(d, 0, C::colStatus), QStringLiteral("Disabled"));
        EXPECT_FALSE(d.btbRun->isEnabled());
        EXPECT_EQ(d.tsStatus->text(), QStringLiteral("No"));
        ClickBox(d.tsStatus);
        EXPECT_EQ(Cell(d, 0, C::colStatus), QStringLiteral("Ready"));
        // The answer is queued before the click, because the click opens the question and does not
        // return until it is answered.
        QueueMessageAnswer(mrYes);  // "Run selected task?"
        QTest::mouseClick(d.btbRun, Qt::LeftButton);
        EXPECT_EQ(TakeMessageLog().at(0).Message, QStringLiteral("Run selected task?"));
        EXPECT_TRUE(StandIn.waitForCalls(1));
        // The selected schedule is what comes back as trigger 0 when the double click accepts the
        // dialog.
        d.lbTriggers->setCurrentRow(0);
        // As the platform delivers it: a click, then the double click.
        const QPoint at = d.lvTasks->visualItemRect(d.lvTasks->topLevelItem(0)).center();
        // visualItemRect is in viewport coordinates, so the clicks go to the viewport and not to
        // the tree widget itself.
        QTest::mouseClick(d.lvTasks->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(d.lvTasks->viewport(), Qt::LeftButton, Qt::NoModifier, at);
      },
      &task, &trigger);
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(task, 0);
  EXPECT_EQ(trigger, 0);
  // The box was clicked twice, so the stored task must be enabled again.
  EXPECT_TRUE(Folder().Tasks(0).Enabled());
}

TEST_F(TaskList, SortedByTimeTheNewestRunComesFirstAndNeverRunLast) {
  Register(QStringLiteral("b-never"));
  Register(QStringLiteral("a-old"));
  Register(QStringLiteral("c-new"));
  // Three cases for the sorting: a run three days ago with result 0, one a day ago with result 1,
  // and b-never without any state.
  Ran(QStringLiteral("a-old"), Now.addDays(-3), 0);
  Ran(QStringLiteral("c-new"), Now.addDays(-1), 1);
  Show([&](TSelectSchedTaskDialog &d) {
    using C = TSelectSchedTaskDialog;
    QHeaderView *header = d.lvTasks->header();
    const auto click = [&](int column) {
      // Five pixels past the left edge of the section and at half height lies inside the header
      // cell of that column.
      QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                        QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    // The first click on the time column sorts downwards, the second turns the whole order round,
    // which puts the task that never ran on top. The name column starts upwards.
    click(C::colLastRun);
    EXPECT_EQ(Names(d), (QStringList{QStringLiteral("c-new"), QStringLiteral("a-old"), QStringLiteral("b-never")}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    click(C::colLastRun);
    EXPECT_EQ(Names(d), (QStringList{QStringLiteral("b-never"), QStringLiteral("a-old"), QStringLiteral("c-new")}));
    click(C::colName);
    EXPECT_EQ(Names(d), (QStringList{QStringLiteral("a-old"), QStringLiteral("b-never"), QStringLiteral("c-new")}));
    // Sorted by name, row 2 is c-new, whose result 1 gives it an icon and a text, and row 1 is
    // b-never.
    EXPECT_FALSE(d.lvTasks->topLevelItem(2)->icon(C::colName).isNull());
    EXPECT_EQ(d.lvTasks->topLevelItem(2)->toolTip(C::colName), TaskResultText(1));
    EXPECT_TRUE(d.lvTasks->topLevelItem(1)->icon(C::colName).isNull()) << "a task that never ran has no result";
    d.reject();
  });
}

TEST_F(TaskList, DeletingTheLastTaskClosesTheList) {
  Register(QStringLiteral("Gone"));
  int task = 5;
  const int result = Show(
      [&](TSelectSchedTaskDialog &d) {
        QueueMessageAnswer(mrYes);  // "Delete selected task?"
        QTest::mouseClick(d.btnDelete, Qt::LeftButton);
      },
      &task);
  // mrYes sets this apart from mrNo, which is returned when there was nothing to list in the first
  // place.
  EXPECT_EQ(result, mrYes);
  EXPECT_EQ(task, -1);
  EXPECT_EQ(Folder().TaskCount(), 0);
}

TEST_F(TaskList, EveryControlIsReachedByTabAndNamed) {
  Register(QStringLiteral("One"));
  Show([&](TSelectSchedTaskDialog &d) {
    const TFocusChain chain = FocusChain(&d);
    EXPECT_TRUE(chain.Unnamed().isEmpty()) << chain.Describe().toStdString();
    EXPECT_TRUE(chain.DuplicateMnemonics().isEmpty()) << chain.Describe().toStdString();
    EXPECT_TRUE(SharedMnemonics(&d).isEmpty()) << SharedMnemonics(&d).join(u' ').toStdString();
    const QList<QWidget *> stops = chain.Widgets();
    EXPECT_EQ(stops.first(), d.lvTasks) << chain.Describe().toStdString();
    // Only the relative order is checked, so other controls may lie between these stops.
    EXPECT_LT(stops.indexOf(d.lbTriggers), stops.indexOf(d.tsStatus));
    EXPECT_LT(stops.indexOf(d.tsStatus), stops.indexOf(d.btbRun));
    EXPECT_LT(stops.indexOf(d.btbRun), stops.indexOf(d.btbCancel));
    d.reject();
  });
}

}  // namespace
}  // namespace bvtest
