// Editing existing tasks with the wizard: what the user leaves alone stays
// as stored, byte for byte; a changed kind of schedule replaces its trigger;
// positions that went stale are looked up again by name; the end proposed for
// a task without a date of its making; names that are taken; accounts.
#include "SchedUiTest.h"

#include "platform/WinApiUtils.h"
#include "sched/TaskCommandLine.h"
#include "sched/TaskTimes.h"
#include "sched/TaskXml.h"
#include "sched/ui/SelSchedTaskDlg.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/RadioGroup.h"
#include "ui/controls/RangeEdit.h"
#include "ui/input/InpText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>

namespace bvtest {
namespace {

// Runs the schedule wizard on stored tasks and checks what it writes back. StoredTask builds a
// definition, Register stores it and returns the position as the wizard counts it, and RunWizard
// opens the wizard with a lambda that works its pages through Next and Done. Messages are answered
// from a queue that must be filled before the step that raises them, and TakeMessageLog then tells
// which ones came. Some tests call a wizard object directly, where a message is expected in place
// of the pages.
class WizardEdit : public SchedUiTest {
 protected:
  QString JobDir = newTempDir(QStringLiteral("jobs"));

  // A task as another program or an older version might have stored it:
  // its forms are valid, though not the ones the wizard would write.
  std::unique_ptr<TWinTask> StoredTask(const QString &Program) {
    auto task = Sched->NewTask();
    task->SetDescription(QStringLiteral("Daily backup of the documents"));
    task->SetAuthor(QStringLiteral("someone"));
    task->SetDate(QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6)));
    task->SetUserData(QStringLiteral("Schedule-Daily"));
    task->SetLogonType(ltToken);
    task->Settings().SetDisallowOnBatteries(false);
    TWinTaskAction &a = task->NewAction(taExec);
    a.SetExecPath(Program);
    // Of these arguments the wizard shows only /xyz as the user's own options; the name, /logmode
    // and /hide do not appear in that field.
    a.SetExecArguments(QStringLiteral("Daily /logmode:1 /hide /xyz"));
    a.SetExecWorkDir(QStringLiteral("/tmp"));
    // The trigger is filled as raw data so that its strings are stored exactly as written. PT72H
    // could as well be P3D: the same time, but other bytes, which the byte comparison would
    // notice.
    std::shared_ptr<TTaskTriggerData> daily = std::make_shared<TTaskTriggerData>();
    daily->Kind = TASK_TRIGGER_DAILY;
    // An interval of 2 makes the wizard open with the choice of skipping days, and leaves room for
    // one step up to 3.
    daily->DaysInterval = 2;
    daily->StartBoundary = QStringLiteral("2024-05-06T07:00:30");
    // The end lies two years after Now, because an end that has passed is not loaded as one in
    // use.
    daily->EndBoundary = DateTimeToIso(true, Now.addYears(2));
    daily->ExecutionTimeLimit = QStringLiteral("PT72H");
    daily->RandomDelay = QStringLiteral("PT12H30M");
    daily->RepetitionInterval = QStringLiteral("PT1H30M");
    // The triggers are added to a clone, and the returned task is built from that. The order
    // matters to the tests: daily is trigger 0, logon is trigger 1.
    TTaskDefinition def = task->Definition().Clone();
    def.Triggers << daily;
    auto logon = std::make_shared<TTaskTriggerData>();
    logon->Kind = TASK_TRIGGER_LOGON;
    // The logon trigger is bound to the current user; one without a user id would count as "any
    // user", which the wizard refuses to edit.
    logon->UserId = GetDomainUserName();
    def.Triggers << logon;
    return std::make_unique<TWinTask>(def);
  }
  int Register(const QString &Name, TWinTask &Task) {
    // The folder counts from 0, the wizard from 1, so the first task registered gives 1. Since a
    // value is returned, the check has to be an EXPECT: ASSERT compiles only in functions
    // returning void.
    const int position = Folder().RegisterTask(Name, Task, QString(), QString());
    EXPECT_GE(position, 0) << Folder().ErrorMessage().toStdString();
    return position + 1;
  }
  static void Next(TTaskScheduleDialog &W, QWidget *Page) {
    // The pages sit in two stacks, program and schedule in pcMain, the steps of a schedule in
    // pcSteps, so the target may come to the front in either one.
    ASSERT_TRUE(PressMnemonic(&W, 'n', [&] { return W.pcSteps->currentWidget() == Page || W.pcMain->currentWidget() == Page; }));
  }
  static void Done(TTaskScheduleDialog &W) {
    // Works from any page the wizard opens on: the program page is left first if it is showing,
    // then the account page is brought up unless it is already there. Finishing counts as done
    // when the window is gone, whether or not the task could be stored.
    if (W.pcMain->currentWidget() == W.tsProgram) Next(W, W.tsSchedule);
    if (W.pcSteps->currentWidget() != W.tsUser) Next(W, W.tsUser);
    EXPECT_TRUE(PressMnemonic(&W, 'd', [&] { return !W.isVisible(); }));
  }
  // The bytes are decoded before splitting, as the file's encoding may use more than one byte for
  // a line break.
  static QStringList Lines(const QByteArray &File) { return DecodeTaskFileBytes(File).split(u'\n'); }
};

TEST_F(WizardEdit, WhatTheUserLeavesAloneStaysByteForByte) {
  auto task = StoredTask(PrgFileName);
  const int index = Register(QStringLiteral("Schedule-Daily"), *task);
  // Taken before the wizard runs, as the reference for both comparisons below.
  const QByteArray before = TaskBytes(QStringLiteral("Schedule-Daily"));
  int taskNr = -1, trgNr = -1;
  ASSERT_EQ(RunWizard(index, paSchedule, JobDir, QStringLiteral("Daily"), QStringLiteral("/hide"),
                      [](TTaskScheduleDialog &w) {
                        EXPECT_EQ(w.edJobName->text(), QStringLiteral("Schedule-Daily"));
                        EXPECT_EQ(w.edUserOptions->text(), QStringLiteral("/xyz"));
                        EXPECT_EQ(w.laTrigger->text(), QStringLiteral("1st Schedule"));
                        // Follows from the stored interval of 2 days.
                        EXPECT_TRUE(w.rbSkipDays->isChecked());
                        EXPECT_FALSE(w.AdvSet.PowerOnly);
                        EXPECT_TRUE(w.AdvSet.UseEndDate);
                        Done(w);
                      },
                      &taskNr, &trgNr),
            mrOk);
  // The position goes in counted from 1 and comes back counted from 0, as does the trigger.
  EXPECT_EQ(taskNr, index - 1);
  EXPECT_EQ(trgNr, 0);
  // Equal bytes mean that even PT72H and the seconds in the start time were kept in the form they
  // were stored in.
  EXPECT_EQ(TaskBytes(QStringLiteral("Schedule-Daily")), before);

  // One change changes one line.
  ASSERT_EQ(RunWizard(index, paSchedule, JobDir, QStringLiteral("Daily"), QString(),
                      [](TTaskScheduleDialog &w) {
                        Next(w, w.tsSchedule);
                        w.reDays->setFocus();
                        // One key press raises the interval from 2 to 3.
                        QTest::keyClick(w.reDays, Qt::Key_Up);
                        Done(w);
                      }),
            mrOk);
  const QStringList a = Lines(before), b = Lines(TaskBytes(QStringLiteral("Schedule-Daily")));
  // With equal line counts, line i of one file can be held against line i of the other; an added
  // or lost line would shift all that follow.
  ASSERT_EQ(a.size(), b.size());
  QStringList changed;
  for (int i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) changed << b[i].trimmed();
  EXPECT_EQ(changed, QStringList{QStringLiteral("<DaysInterval>3</DaysInterval>")});
}

TEST_F(WizardEdit, AnotherKindOfScheduleReplacesTheTriggerAndAMovedProgramIsFollowed) {
  // The task starts a program at another path than the current one. Saving has to put PrgFileName
  // in its place, which the last check confirms.
  auto task = StoredTask(QStringLiteral("/opt/old place/Borvane"));
  const int index = Register(QStringLiteral("Schedule-Daily"), *task);
  int trgNr = -1;
  ASSERT_EQ(RunWizard(index, paSchedule, JobDir, QStringLiteral("Daily"), QString(),
                      [](TTaskScheduleDialog &w) {
                        Next(w, w.tsSchedule);
                        // W chooses the weekly schedule, recognised by its page coming to the
                        // front.
                        ASSERT_TRUE(PressMnemonic(&w, 'w', [&] { return w.pcSteps->currentWidget() == w.tsWeekly; }));
                        Done(w);
                      },
                      nullptr, &trgNr),
            mrOk);
  // The daily trigger is taken out and the weekly one added at the end. Logon thereby moves from 1
  // to 0, and the edited schedule is now trigger 1, not 0 as before.
  EXPECT_EQ(trgNr, 1);
  // Rereads the folder, so that the checks look at what was stored.
  Folder().Refresh();
  TWinTask &def = Folder().Tasks(0).Definition();
  ASSERT_EQ(def.TriggerCount(), 2);
  EXPECT_EQ(def.Triggers(0).TriggerType(), ttLogon);
  EXPECT_EQ(def.Triggers(1).TriggerType(), ttWeekly);
  EXPECT_EQ(def.Actions(0).ExecPath(), PrgFileName);
}

// A position taken before another program deleted a task: the wizard looks
// the task up again by its name, edits the right one and never a neighbour.
TEST_F(WizardEdit, AStalePositionIsLookedUpAgainByName) {
  auto task = StoredTask(PrgFileName);
  Register(QStringLiteral("A-first"), *task);
  const int second = Register(QStringLiteral("B-second"), *task);
  ASSERT_EQ(second, 2);
  {
    // A second connection deletes the task, so the folder held by Sched does not take part in the
    // change and its positions go stale.
    std::unique_ptr<TWinTaskScheduler> other;
    ASSERT_EQ(ConnectTaskScheduler(other), 0);
    ASSERT_TRUE(other->TaskFolder()->DeleteTask(QStringLiteral("A-first")));
  }
  QString edited;
  // Position 2 is passed although only one task is left. Used as it stands it would point past the
  // end; the name leads to B-second.
  ASSERT_EQ(RunWizard(second, paSchedule, JobDir, QStringLiteral("Daily"), QString(),
                      [&](TTaskScheduleDialog &w) {
                        edited = w.edJobName->text();
                        Done(w);
                      }),
            mrOk);
  EXPECT_EQ(edited, QStringLiteral("B-second"));

  // Gone altogether: said so, nothing registered, nothing shown.
  TTaskScheduleDialog wizard;
  // The scheduler is handed over while B-second still exists; by the time Execute uses position 1,
  // the task behind it is gone.
  wizard.InitTaskScheduler(Sched.get());
  {
    std::unique_ptr<TWinTaskScheduler> other;
    ASSERT_EQ(ConnectTaskScheduler(other), 0);
    ASSERT_TRUE(other->TaskFolder()->DeleteTask(QStringLiteral("B-second")));
  }
  QueueMessageAnswer(mrOk);
  // No driver is set up here, because Execute is to end with the message and not open the wizard.
  EXPECT_EQ(wizard.Execute(1, paSchedule, JobDir, QStringLiteral("Daily"), QString(), false), mrCancel);
  QList<TMessageRequest> log = TakeMessageLog();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].Message.contains(QStringLiteral("\"B-second\" does not exist any more"))) << log[0].Message.toStdString();
  EXPECT_EQ(Folder().TaskCount(), 0);
  QueueMessageAnswer(mrOk);
  // Deleting a schedule of the missing task ends the same way: one message and mrCancel.
  EXPECT_EQ(wizard.DeleteTrigger(1, 0), mrCancel);
  EXPECT_EQ(TakeMessageLog().size(), 1);
}

TEST_F(WizardEdit, ASchedulePastTheTaskIsReportedAndDeletingOneAsksNoPassword) {
  auto task = StoredTask(PrgFileName);
  const int index = Register(QStringLiteral("Two"), *task);
  TTaskScheduleDialog wizard;
  wizard.InitTaskScheduler(Sched.get());
  int taskNr = 0, trgNr = 0;
  QueueMessageAnswer(mrOk);
  // Schedules are counted from 0 in the call and from 1 in messages, so 5 is reported as "schedule
  // 6". The task has only two.
  EXPECT_EQ(wizard.Execute(index, 5, paSchedule, JobDir, QStringLiteral("Daily"), QString(), taskNr, trgNr, false),
            mrCancel);
  EXPECT_TRUE(TakeMessageLog().at(0).Message.contains(QStringLiteral("schedule 6"), Qt::CaseInsensitive));

  EXPECT_EQ(wizard.DeleteTrigger(index, 0), mrOk);
  // No answer was queued and none was needed: an empty log means that neither a question nor a
  // request for a password came up.
  EXPECT_TRUE(TakeMessageLog().isEmpty());
  Folder().Refresh();
  ASSERT_EQ(Folder().Tasks(0).Definition().TriggerCount(), 1);
  // With the daily trigger gone, the logon trigger moves up from 1 to 0.
  EXPECT_EQ(Folder().Tasks(0).Definition().Triggers(0).TriggerType(), ttLogon);
  QueueMessageAnswer(mrOk);
  // One schedule is left, so 3 is out of range; the message counts from 1 and says 4.
  EXPECT_EQ(wizard.DeleteTrigger(index, 3), mrCancel);
  EXPECT_EQ(TakeMessageLog().at(0).Message, QStringLiteral("Error deleting schedule 4"));
}

// A task without a date of its making whose end has passed: the end proposed
// lies a year after today, not a year after 30 December 1899.
TEST_F(WizardEdit, TheProposedEndOfATaskWithoutADateStartsToday) {
  auto task = StoredTask(PrgFileName);
  TTaskDefinition def = task->Definition().Clone();
  // Both conditions are needed for the case: no date to count from, and an end that has passed and
  // so cannot be proposed again.
  def.Registration.Date.clear();
  def.Triggers[0]->EndBoundary = QStringLiteral("2020-01-01T00:00:00");
  TWinTask undated(def);
  const int index = Register(QStringLiteral("Undated"), undated);
  TAdvancedSettings loaded;
  ASSERT_EQ(RunWizard(index, paSchedule, JobDir, QStringLiteral("Daily"), QString(),
                      [&](TTaskScheduleDialog &w) {
                        loaded = w.AdvSet;
                        w.reject();
                      }),
            mrCancel);
  EXPECT_FALSE(loaded.UseEndDate);
  // The last second of the day 365 days from now: with Now on 10 March 2025, 366 days on is
  // midnight of 11 March 2026, less one second 10 March 2026, 23:59:59.
  EXPECT_EQ(loaded.EndDate, QDateTime(Now.date().addDays(366), QTime(0, 0)).addSecs(-1));

  def.Registration.Date = QStringLiteral("2024-02-03T04:05:06");
  TWinTask dated(def);
  // The same name replaces the undated task, so index still points to it.
  Register(QStringLiteral("Undated"), dated);
  ASSERT_EQ(RunWizard(index, paSchedule, JobDir, QStringLiteral("Daily"), QString(),
                      [&](TTaskScheduleDialog &w) {
                        loaded = w.AdvSet;
                        w.reject();
                      }),
            mrCancel);
  // With a date, the proposal is a year after it less one second, and the time of day is kept:
  // 04:05:06 on 3 February 2024 gives 04:05:05 on 3 February 2025.
  EXPECT_EQ(loaded.EndDate, QDateTime(QDate(2025, 2, 3), QTime(4, 5, 5)));
}

// Mailkeep asks for the name of a new task; a name that is taken is never
// replaced unasked, one with characters no file name may hold is refused.
TEST_F(WizardEdit, ANewTaskNameIsAskedForAndATakenOneIsOfferedForEditing) {
  auto task = StoredTask(PrgFileName);
  Register(QStringLiteral("Mailkeep-work"), *task);
  // Two names typed one after the other: the second dialog is driven once
  // the first has closed.
  int asked = 0;
  // Each driver must outlive the function that creates it, since its dialog opens later. Holding
  // them by pointer also keeps the running one in place when its own lambda adds the next and the
  // vector grows.
  std::vector<std::unique_ptr<TDialogDriver<TInputTextDialog>>> typed;
  // A std::function, because the lambda calls itself by name. The inner lambda holds its own copy
  // of the names and is mutable so that it can take the first one out.
  std::function<void(QStringList)> typeNames = [&](QStringList names) {
    typed.push_back(std::make_unique<TDialogDriver<TInputTextDialog>>([&, names](TInputTextDialog &d) mutable {
      ++asked;
      EXPECT_EQ(d.Descriptor->text(), QStringLiteral("Name of new scheduled task:"));
      // After "bad:name" is taken one name remains, so the refusal is answered and the next driver
      // set up; after the second none remains, so the offer to edit is accepted. Both must be
      // ready before OK is clicked.
      d.TextFeld->setEditText(names.takeFirst());
      if (!names.isEmpty()) {
        QueueMessageAnswer(mrOk);  // the invalid characters
        typeNames(names);
      } else {
        QueueMessageAnswer(mrYes);  // "... already exists - edit?"
      }
      d.OKBtn->click();
    }));
  };
  typeNames({QStringLiteral("bad:name"), QStringLiteral("MAILKEEP-WORK")});
  QString shown;
  // Position -1 asks for a new task, which for Mailkeep begins with the question for its name.
  const int result = RunWizard(-1, paMailkeep, QString(), QStringLiteral("default"),
                               QStringLiteral("default /prompt:delay /wait:5 /status:normal /hide /force"),
                               [&](TTaskScheduleDialog &w) {
                                 shown = w.edJobName->text();
                                 // Mailkeep tasks open on the schedule page, so Done has no
                                 // program page to leave.
                                 EXPECT_EQ(w.pcMain->currentWidget(), w.tsSchedule);
                                 Done(w);
                               });
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(asked, 2);
  // The name was typed in capitals, but the existing task is matched regardless of case and keeps
  // its stored spelling.
  EXPECT_EQ(shown, QStringLiteral("Mailkeep-work"));
  const QList<TMessageRequest> log = TakeMessageLog();
  ASSERT_EQ(log.size(), 2);
  EXPECT_EQ(log[0].Title, QStringLiteral("Task Scheduler"));
  EXPECT_EQ(log[0].Message, QStringLiteral("\"bad:name\" contains invalid characters (* ? < > : \" / \\ |)!"));
  EXPECT_EQ(log[1].Message, QStringLiteral("Task \"MAILKEEP-WORK\" already exists - edit?"));
  // The arguments passed to the wizard are for a new task; agreeing to edit turns them down in
  // favour of those already stored.
  EXPECT_EQ(Folder().TaskCount(), 1);
  // Editing keeps Mailkeep's stored arguments.
  EXPECT_EQ(Folder().Tasks(0).Definition().Actions(0).ExecArguments(), QStringLiteral("Daily /logmode:1 /hide /xyz"));
}

TEST_F(WizardEdit, ANewMailkeepTaskRunsMailkeepWithItsArguments) {
  QueueMessageAnswer(mrOk);  // the name as proposed
  const QString arguments = QStringLiteral("\"Work Mail\" /prompt:delay /wait:5 /status:normal /hide /force");
  ASSERT_EQ(RunWizard(-1, paMailkeep, QString(), QStringLiteral("Work Mail"), arguments,
                      [&](TTaskScheduleDialog &w) {
                        EXPECT_EQ(w.windowTitle(),
                                  QStringLiteral("Scheduled Task Wizard (Thunderbird mail backup)"));
                        // The schedule page is the first one here, so there is nothing to go back
                        // to.
                        EXPECT_FALSE(w.btnBack->isEnabled());
                        Done(w);
                      }),
            mrOk);
  TTaskScheduleDialog wizard;
  wizard.InitTaskScheduler(Sched.get());
  Folder().Refresh();
  // Found in spite of the capitals, as position 1 counted from 1. GetStatus, RunTask and
  // DeleteTask take the same kind of position.
  const int index = wizard.GetUserTask(paMailkeep, QStringLiteral("WORK MAIL"));
  ASSERT_EQ(index, 1);
  TWinRegisteredTask &t = Folder().Tasks(0);
  EXPECT_EQ(t.TaskName(), QStringLiteral("Mailkeep-Work Mail"));
  EXPECT_EQ(t.Definition().UserData(), QStringLiteral("Mailkeep-Work Mail"));
  EXPECT_EQ(t.Definition().Actions(0).ExecArguments(), arguments);
  // The last run is blank, as the task has not run yet. The text is checked only up to the next
  // run, whose time depends on the clock.
  EXPECT_TRUE(wizard.GetStatus(index).startsWith(QStringLiteral("Status: Ready\r\nLast run time: \r\nNext run time: ")));
  wizard.RunTask(index);
  // The run is awaited, because the program's call may be recorded only after RunTask has
  // returned.
  ASSERT_TRUE(StandIn.waitForCalls(1));
  // Compared argument by argument, so that the quoted name with its space has to arrive as one
  // argument.
  EXPECT_EQ(StandIn.calls().at(0).args, SplitTaskArguments(arguments));
  QStringList names;
  QVector<int> positions;
  wizard.GetActiveTasks(TTaskScheduleDialog::ProgramFilter(), names, &positions);
  EXPECT_EQ(names, QStringList{QStringLiteral("Mailkeep-Work Mail")});
  // GetActiveTasks gives positions counted from 0, unlike GetUserTask, which gave 1 for the same
  // task.
  EXPECT_EQ(positions, QVector<int>{0});
  wizard.DeleteTask(index);
  Folder().Refresh();
  EXPECT_EQ(Folder().TaskCount(), 0);
}

// Tasks run with the user's own account: the page says so and asks for no
// password; another account is refused and the wizard is to be shown again.
TEST_F(WizardEdit, AnotherAccountIsRefusedAndNoPasswordIsAskedFor) {
  // A new task of this kind starts on the program page, so two steps lead to the account page.
  const int result = RunWizard(-1, paSchedule, JobDir, QStringLiteral("Other"), QString(), [](TTaskScheduleDialog &w) {
    Next(w, w.tsSchedule);
    Next(w, w.tsUser);
    EXPECT_FALSE(w.edPwd->isVisible());
    EXPECT_FALSE(w.edUser->isEnabled());
    EXPECT_TRUE(w.laAccount->text().contains(QStringLiteral("own account"))) << w.laAccount->text().toStdString();
    // P picks the choice of another account. That opens the name field, while the password field
    // stays hidden in both cases.
    ASSERT_TRUE(PressMnemonic(&w, 'p', [&] { return w.rbAnyUser->isChecked(); }));
    EXPECT_TRUE(w.edUser->isEnabled());
    EXPECT_FALSE(w.edPwd->isVisible());
    EXPECT_TRUE(w.laAccount->text().contains(QStringLiteral("none is stored"))) << w.laAccount->text().toStdString();
    w.edUser->setText(QStringLiteral("HOST\\somebody-else"));
    QueueMessageAnswer(mrOk);
    // The window closes although storing fails; the failure shows only in the result mrRetry,
    // which asks the caller to open the wizard again.
    EXPECT_TRUE(PressMnemonic(&w, 'd', [&] { return !w.isVisible(); }));
  });
  EXPECT_EQ(result, mrRetry);
  const QList<TMessageRequest> log = TakeMessageLog();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].Message.startsWith(QStringLiteral("Could not create or modify scheduled task!"))) << log[0].Message.toStdString();
  EXPECT_TRUE(log[0].Message.contains(QStringLiteral("your own account"))) << log[0].Message.toStdString();
  EXPECT_EQ(Folder().TaskCount(), 0);
}

TEST_F(WizardEdit, ALogonScheduleForAnyUserIsNotEditedHere) {
  auto task = StoredTask(PrgFileName);
  TTaskDefinition def = task->Definition().Clone();
  // Trigger 1 is the logon trigger of StoredTask. Without a user id it applies to any user, the
  // one form the wizard does not take.
  def.Triggers[1]->UserId.clear();
  TWinTask anyUser(def);
  const int index = Register(QStringLiteral("Any"), anyUser);
  TTaskScheduleDialog wizard;
  wizard.InitTaskScheduler(Sched.get());
  int taskNr = 0, trgNr = 0;
  QueueMessageAnswer(mrOk);
  // The overload with a trigger position picks the logon schedule directly. It is refused before
  // any page appears, so no driver is needed.
  EXPECT_EQ(wizard.Execute(index, 1, paSchedule, JobDir, QStringLiteral("Daily"), QString(), taskNr, trgNr, false),
            mrCancel);
  const QList<TMessageRequest> log = TakeMessageLog();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].Message.startsWith(QStringLiteral("The trigger mode \"At log on\" is not supported"))) << log[0].Message.toStdString();
}

// BvStarter edits a chosen task in its own group dialog; a new name there
// renames the task instead of leaving a second one behind.
TEST_F(WizardEdit, TheStarterRenamesAChosenTaskInItsOwnDialog) {
  auto task = StoredTask(PrgFileName);
  task->Actions(0).SetExecArguments(QStringLiteral("Daily /force"));
  Register(QStringLiteral("Starter-Daily"), *task);
  QString offered;
  // The editor is set for the class, not for one wizard, and the lambda refers to a local of this
  // test. It must be taken out again before the test ends, or a later wizard would call into a
  // dead variable.
  TTaskScheduleDialog::SetStarterCommandLineEditor(
      [&](const QString &, const QString &, QString &Name, QString &CmdLine, const QString &Configs, const QString &) {
        offered = Configs;
        // Name and CmdLine arrive with the stored values and carry the new ones back; returning
        // true accepts them.
        EXPECT_EQ(Name, QStringLiteral("Starter-Daily"));
        EXPECT_EQ(CmdLine, QStringLiteral("Daily /force"));
        Name = QStringLiteral("Starter-Nightly");
        CmdLine = QStringLiteral("Nightly /force /logmode:1");
        return true;
      });
  // Position 0 lets the user choose from the task list first. That list opens inside RunWizard, so
  // its driver has to be waiting beforehand.
  TDialogDriver<TSelectSchedTaskDialog> pick([](TSelectSchedTaskDialog &d) {
    ASSERT_EQ(d.lvTasks->topLevelItemCount(), 1);
    d.btbEdit->click();
  });
  const int result = RunWizard(0, paStarter, JobDir, QString(), QStringLiteral("Daily,Nightly"),
                               [](TTaskScheduleDialog &w) { Done(w); });
  TTaskScheduleDialog::SetStarterCommandLineEditor({});
  EXPECT_TRUE(pick.Ran());
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(offered, QStringLiteral("Daily,Nightly"));
  Folder().Refresh();
  // A single task proves that the old name was removed and not left beside the new one.
  ASSERT_EQ(Folder().TaskCount(), 1);
  EXPECT_EQ(Folder().Tasks(0).TaskName(), QStringLiteral("Starter-Nightly"));
  EXPECT_EQ(Folder().Tasks(0).Definition().Actions(0).ExecArguments(), QStringLiteral("Nightly /force /logmode:1"));
  // Renaming changes the name and the arguments but leaves the user data as it was stored.
  EXPECT_EQ(Folder().Tasks(0).Definition().UserData(), QStringLiteral("Schedule-Daily"));

  Folder().DeleteTask(QStringLiteral("Starter-Nightly"));
  QueueMessageAnswer(mrOk);
  // With no task left there is nothing to choose from: a message takes the place of the list, and
  // the result is mrNo.
  EXPECT_EQ(RunWizard(0, paStarter, JobDir, QString(), QString(), [](TTaskScheduleDialog &) {}), mrNo);
  EXPECT_EQ(TakeMessageLog().at(0).Message, QStringLiteral("No scheduled tasks using BvStarter found!"));
}

}  // namespace
}  // namespace bvtest
