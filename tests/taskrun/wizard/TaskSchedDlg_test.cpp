// The wizard driven as a user would, by keyboard and mouse, for each kind of
// schedule: the task file it registers read back by xmllint and by the
// layer, the next run as the runner computes it, and the runner starting the
// program with the chosen options.
#include "SchedUiTest.h"

#include "FocusChain.h"
#include "platform/WinApiUtils.h"
#include "sched/TaskCommandLine.h"
#include "ui/controls/CheckComboBox.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/RadioGroup.h"
#include "sched/ui/ScheduleUnits.h"
#include "taskrun/TaskRunner.h"
#include "ui/controls/RangeEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimeEdit>

namespace bvtest {
namespace {

// Replaces what a box shows by typed text. A date or time takes it part by
// part, each part chosen first as a double click on it does (typing a
// separator after a part that filled itself would skip the next one).
void TypeInto(QWidget *Box, const QString &Text) {
  Box->setFocus();
  auto *parts = qobject_cast<QDateTimeEdit *>(Box);
  // Any other box is one piece of text: select all of it, then type over the selection.
  if (!parts) {
    QTest::keyClick(Box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Box, Text);
    return;
  }
  // Only the digits are kept, so "24.12.2030" becomes 24, 12 and 2030 for three sections. A format
  // with a part in letters, such as AM/PM, fails the count check below. That check leaves only
  // this function; TypeStart compares the pickers afterwards.
  const QStringList values = Text.split(QRegularExpression(QStringLiteral("\\D+")), Qt::SkipEmptyParts);
  ASSERT_EQ(values.size(), parts->sectionCount()) << Text.toStdString();
  for (int i = 0; i < values.size(); ++i) {
    parts->setSelectedSection(parts->sectionAt(i));
    QTest::keyClicks(Box, values.at(i));
  }
}

// Fills in the dialog as a user would, then lets a runner inside the test's own process work on
// the task file it registered. The runner's time, the computer's sleep and its power supply are
// all values the tests set, so hours and days pass without waiting; the started programs are real
// processes.
class Wizard : public SchedUiTest {
 protected:
  QString JobDir = newTempDir(QStringLiteral("jobs"));
  TTaskRunner Runner;
  // The time the runner believes in. It is not valid until TickAt or a test sets it, so set it
  // before calling the runner directly.
  QDateTime RunnerClock;
  // Seconds the computer has spent suspended. Raise it between two ticks to imitate a sleep.
  qint64 Asleep = 0;
  // Has to be declared before PowerEnv, which is initialised from it.
  QString Power = newTempDir(QStringLiteral("power"));
  ScopedEnv PowerEnv{kPowerSupplyDirEnv, Power};

  void SetUp() override {
    SchedUiTest::SetUp();
    // The runner is part of the test binary here, so it has to be told which program supervises
    // its runs.
    Runner.SupervisorProgram = binDir() + QStringLiteral("/bv-taskrun");
    Runner.Now = [this] { return RunnerClock; };
    Runner.SuspendedSeconds = [this] { return Asleep; };
    // The wizard's tasks start only on mains power by default, so the tests begin with it switched
    // on.
    SetMains(true);
  }
  // The computer's mains supply as the runner reads it.
  void SetMains(bool Online) {
    QDir().mkpath(Power + QStringLiteral("/AC"));
    writeFile(Power + QStringLiteral("/AC/type"), "Mains\n");
    writeFile(Power + QStringLiteral("/AC/online"), Online ? "1\n" : "0\n");
  }
  // The start the tests choose: a few minutes ahead, on the minute.
  QDateTime Start(int Minutes = 3) const { return Now.addSecs(60 * Minutes); }

  // Sets the start pickers of the shown kind by keyboard.
  static void TypeStart(QDateEdit *Date, QTimeEdit *Time, const QDateTime &At) {
    // The picker's own display format decides the order of the parts, so the typed text fits
    // whatever the locale shows.
    TypeInto(Date, At.date().toString(Date->displayFormat()));
    TypeInto(Time, At.time().toString(Time->displayFormat()));
    // Compared at once, so that a mistyped start fails here and not later as a puzzling next run
    // time.
    ASSERT_EQ(Date->date(), At.date());
    ASSERT_EQ(Time->time(), At.time());
  }
  // Next, next, done: from the schedule page over the user page.
  static void Finish(TTaskScheduleDialog &W) {
    ASSERT_TRUE(PressMnemonic(&W, 'n', [&] { return W.pcSteps->currentWidget() == W.tsUser; }));
    // The same button finishes the wizard on the last page. Its text and letter change with it,
    // hence 'd' and no longer 'n'.
    EXPECT_EQ(W.btnNext->text(), QStringLiteral("&Done"));
    EXPECT_TRUE(PressMnemonic(&W, 'd', [&] { return !W.isVisible(); }));
  }
  // Chooses the kind of schedule by its letter.
  static void Choose(TTaskScheduleDialog &W, char Letter, QWidget *Page) {
    ASSERT_TRUE(PressMnemonic(&W, Letter, [&] { return W.pcSteps->currentWidget() == Page; }));
  }

  // A new BvPlaner schedule task; Action chooses its schedule.
  int NewSchedule(const QString &Name, const std::function<void(TTaskScheduleDialog &)> &Action) {
    // Action runs while the dialog is open and has to close it, by Finish or by Escape. The
    // dialog's result comes back to the test: mrOk after Done, mrCancel after Cancel.
    return RunWizard(-1, paSchedule, JobDir, Name, QStringLiteral("/hide /logmode:1"),
                     [&](TTaskScheduleDialog &w) {
                       EXPECT_EQ(w.pcMain->currentWidget(), w.tsProgram);
                       EXPECT_FALSE(w.btnBack->isEnabled());
                       // If the schedule page is not reached, this leaves only the lambda, and
                       // Action is not called on the wrong page.
                       ASSERT_TRUE(PressMnemonic(&w, 'n', [&] { return w.pcMain->currentWidget() == w.tsSchedule; }));
                       ASSERT_EQ(w.pcMain->currentWidget(), w.tsSchedule);
                       Action(w);
                     });
  }
  QString File(const QString &Name) {
    // Read again first, so that a task registered a moment ago is found. Without such a task the
    // result is an empty string, which the tests use as their check.
    Folder().Refresh();
    const int i = Folder().IndexOfTask(Name);
    return i < 0 ? QString() : Folder().Tasks(i).File();
  }
  TWinRegisteredTask &Task(const QString &Name) {
    // Unlike File, this does not look at the index: the task has to exist. Check the wizard's
    // result or File first.
    Folder().Refresh();
    return Folder().Tasks(Folder().IndexOfTask(Name));
  }
  static void ExpectWellFormed(const QString &File) {
    // With --noout xmllint only parses, and its exit code tells whether the file is well-formed
    // XML. Whether the content is right is checked by the tests themselves.
    const RunResult r = run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), File});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  }
  // One tick of the runner at the given time.
  void TickAt(const QDateTime &At) {
    // The clock is set before the tick, since the runner asks for the time through its Now
    // function.
    RunnerClock = At;
    EXPECT_EQ(Runner.Tick(), 0) << Runner.Errors().join(u'\n').toStdString();
  }
};

// Neither a systemd user manager nor cron: Done says what is missing and how
// to get it, and the wizard stays open with what the user typed; nothing of
// the timer is left behind. Once the way is there, Done registers the task.
TEST_F(Wizard, DoneWithoutAWayToStartTasksKeepsTheWizardAndItsInput) {
  // Both ways have to be closed: with either one left, Done could register the task and no message
  // would come.
  NoUserManager();
  NoCron();
  const QString description = QStringLiteral("Nightly step, typed by the user");
  const int result = NewSchedule(QStringLiteral("Kept"), [&](TTaskScheduleDialog &w) {
    Choose(w, 'w', w.tsWeekly);
    Choose(w, 'i', w.tsDaily);
    ASSERT_TRUE(PressMnemonic(&w, 'n', [&] { return w.pcSteps->currentWidget() == w.tsUser; }));
    TypeInto(w.leDesc, description);
    // The answer is queued before the click because the message comes up while the click is still
    // being handled.
    QueueMessageAnswer(mrOk);
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    const QList<TMessageRequest> log = TakeMessageLog();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].Message.contains(QStringLiteral("cron is not installed")) &&
                log[0].Message.contains(QStringLiteral("sudo apt install cron")))
        << log[0].Message.toStdString();
    EXPECT_FALSE(log[0].Message.contains(QStringLiteral("beside the programs"))) << log[0].Message.toStdString();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.pcSteps->currentWidget(), w.tsUser);
    EXPECT_EQ(w.leDesc->text(), description);
    // The timer was tried first, so what it wrote has to be gone again after the failure.
    EXPECT_FALSE(QFileInfo::exists(UserUnitDir())) << "the timer's unit files were left behind";
    // Cron is there now (its daemon perhaps not): Done goes through.
    const QString crontab = Fakes + QStringLiteral("/crontab");
    writeFile(crontab, "#!/bin/sh\n[ \"$1\" = - ] || exit 1\n"
                       "while IFS= read -r l; do printf '%s\\n' \"$l\"; done > \"$BV_FAKE_DIR/crontab.table\"\n");
    // Without the execute permission the script could not be run, and cron would still count as
    // missing.
    QFile::setPermissions(crontab, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Whether a cron daemon runs depends on the machine. Without one the task is registered all
    // the same, but a notice comes up that needs an answer; with one, no notice is expected and
    // none may be queued.
    if (!CronDaemonRuns()) QueueMessageAnswer(mrOk);
    EXPECT_TRUE(PressMnemonic(&w, 'd', [&] { return !w.isVisible(); }));
  });
  EXPECT_EQ(result, mrOk);
  ASSERT_FALSE(File(QStringLiteral("Schedule-Kept")).isEmpty());
  EXPECT_EQ(Task(QStringLiteral("Schedule-Kept")).Definition().Description(), description);
  if (!CronDaemonRuns()) {
    const QList<TMessageRequest> log = TakeMessageLog();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].Message.contains(QStringLiteral("no cron daemon runs"))) << log[0].Message.toStdString();
  }
  // The marker in the table shows that the entry really went through the crontab command.
  EXPECT_TRUE(CrontabText().contains(kCrontabMarker.toUtf8()));
}

TEST_F(Wizard, ADailyScheduleRunsTheProgramWithItsOptions) {
  const QDateTime start = Start();
  const int result = NewSchedule(QStringLiteral("Week End"), [&](TTaskScheduleDialog &w) {
    EXPECT_EQ(w.rgCycle->ItemIndex(), cycleDaily);
    EXPECT_EQ(w.laTrigger->text(), QStringLiteral("New schedule"));
    EXPECT_TRUE(w.laConditions->text().contains(QStringLiteral("AC power"))) << w.laConditions->text().toStdString();
    // The number of days can be typed only once the choice that uses it is made, which the next
    // step does.
    EXPECT_FALSE(w.reDays->isEnabled());
    ASSERT_TRUE(PressMnemonic(&w, 'v', [&] { return w.rbSkipDays->isChecked(); }));
    TypeInto(w.reDays, QStringLiteral("3"));
    TypeStart(w.dpStartDaily, w.tpStartDaily, start);
    Finish(w);
  });
  ASSERT_EQ(result, mrOk);
  const QString file = File(QStringLiteral("Schedule-Week End"));
  ASSERT_FALSE(file.isEmpty());
  ExpectWellFormed(file);
  EXPECT_EQ(Element(file, QStringLiteral("DaysInterval")), QStringLiteral("3"));
  EXPECT_EQ(Element(file, QStringLiteral("StartBoundary")), start.toString(Qt::ISODate));
  EXPECT_EQ(Element(file, QStringLiteral("Command")), BorvaneStandIn::program());
  EXPECT_EQ(Element(file, QStringLiteral("DisallowStartIfOnBatteries")), QStringLiteral("true"));
  EXPECT_EQ(Element(file, QStringLiteral("LogonType")), QStringLiteral("InteractiveToken"));
  EXPECT_EQ(Element(file, QStringLiteral("Data")), QStringLiteral("Schedule-Week End"));
  // The task runs in the user's own session, so no password belongs in its file.
  EXPECT_TRUE(XPath(file, QStringLiteral("//*[local-name()='Password']")).isEmpty());

  TWinRegisteredTask &task = Task(QStringLiteral("Schedule-Week End"));
  ASSERT_EQ(task.Definition().TriggerCount(), 1);
  EXPECT_EQ(task.Definition().Triggers(0).DaysInterval(), 3);
  // The start is still ahead of the wizard's clock, so the first run is the start itself and not
  // one interval later.
  EXPECT_EQ(task.NextRunTime(), start);
  // NewSchedule passed in only /hide and /logmode:1. The options for the prompt and the waiting
  // time are added between them, and the schedule's name comes first, unquoted again after
  // splitting.
  EXPECT_EQ(SplitTaskArguments(task.Definition().Actions(0).ExecArguments()),
            (QStringList{QStringLiteral("Week End"), QStringLiteral("/hide"), QStringLiteral("/prompt:delay"),
                         QStringLiteral("/wait:3"), QStringLiteral("/logmode:1")}));

  // One tick before the start and one after it, 70 seconds apart, so that the start falls between
  // the two.
  TickAt(start.addSecs(-60));
  TickAt(start.addSecs(10));
  ASSERT_TRUE(StandIn.waitForCalls(1));
  EXPECT_EQ(StandIn.calls().at(0).args,
            (QStringList{QStringLiteral("Week End"), QStringLiteral("/hide"), QStringLiteral("/prompt:delay"),
                         QStringLiteral("/wait:3"), QStringLiteral("/logmode:1")}));
  // This is the clock of the task layer, not the runner's. Once it has passed the start, the next
  // run is one interval of three days after the start.
  Clock::SetNow(start.addSecs(20));
  EXPECT_EQ(Task(QStringLiteral("Schedule-Week End")).NextRunTime(), start.addDays(3));
}

// The runner keeps to "only on AC power", the default the page names; taken
// off in the advanced settings, the task starts on battery too.
TEST_F(Wizard, AOneTimeScheduleStartsOnlyOnMainsPowerUnlessToldOtherwise) {
  // The supply stays listed but is offline, before either task is registered, and remains so for
  // the whole test.
  SetMains(false);
  const QDateTime start = Start(5);
  // Registers one task with the given start. With AcOnly the advanced settings are left alone, so
  // the two tasks differ only in their power condition.
  auto oneTime = [&](const QString &Name, bool AcOnly) {
    return NewSchedule(Name, [&](TTaskScheduleDialog &w) {
      Choose(w, 't', w.tsOneTime);
      TypeStart(w.dpOneTime, w.tpOneTime, start);
      ClickBox(w.cbRandom);
      EXPECT_TRUE(w.reRandom->isEnabled());
      if (!AcOnly) {
        // Set up before the click: the advanced dialog opens from within it, and the click returns
        // only when that dialog has closed. Ran() then shows that it was really there.
        TDialogDriver<TAdvancedScheduleDialog> advanced([](TAdvancedScheduleDialog &a) {
          EXPECT_TRUE(a.cbPower->isChecked());
          EXPECT_TRUE(a.cbOnBatteries->isChecked());
          ClickBox(a.cbPower);
          // The second box depends on the first: without the mains condition it is cleared and
          // cannot be chosen.
          EXPECT_FALSE(a.cbOnBatteries->isEnabled());
          EXPECT_FALSE(a.cbOnBatteries->isChecked());
          QTest::mouseClick(a.OKBtn, Qt::LeftButton);
        });
        QTest::mouseClick(w.btAdvOneTime, Qt::LeftButton);
        EXPECT_TRUE(advanced.Ran());
        EXPECT_TRUE(w.laConditions->text().contains(QStringLiteral("battery"))) << w.laConditions->text().toStdString();
      }
      Finish(w);
    });
  };
  ASSERT_EQ(oneTime(QStringLiteral("Mains"), true), mrOk);
  ASSERT_EQ(oneTime(QStringLiteral("Battery"), false), mrOk);
  const QString file = File(QStringLiteral("Schedule-Battery"));
  ExpectWellFormed(file);
  // The start may be put off by up to 30 seconds, which is why the tick that expects the program
  // comes 45 seconds after the start.
  EXPECT_EQ(Element(file, QStringLiteral("RandomDelay")), QStringLiteral("PT30S"));
  EXPECT_EQ(Element(file, QStringLiteral("DisallowStartIfOnBatteries")), QStringLiteral("false"));
  EXPECT_EQ(Task(QStringLiteral("Schedule-Mains")).Definition().Triggers(0).TriggerType(), ttTime);
  EXPECT_EQ(Task(QStringLiteral("Schedule-Mains")).NextRunTime(), start);

  TickAt(start.addSecs(-60));
  TickAt(start.addSecs(45));
  ASSERT_TRUE(StandIn.waitForCalls(1));
  // Both tasks are due by now, so the name in the first argument tells which of them was started.
  EXPECT_EQ(StandIn.calls().at(0).args.at(0), QStringLiteral("Battery"));
  // One more tick, well past the largest random delay, gives the task for mains power another
  // chance to start wrongly.
  TickAt(start.addSecs(70));
  EXPECT_EQ(StandIn.calls().size(), 1) << "on battery a task for mains power stays";
}

TEST_F(Wizard, AWeeklyScheduleOnTheChosenDaysOfEveryOtherWeek) {
  const QDateTime start = Start();
  ASSERT_EQ(NewSchedule(QStringLiteral("Weekly"),
                        [&](TTaskScheduleDialog &w) {
                          Choose(w, 'w', w.tsWeekly);
                          // Monday is ticked from the outset. It is taken off only after two other
                          // days are ticked, so there is no moment without a chosen day.
                          EXPECT_TRUE(w.cbMonday->isChecked());
                          TypeStart(w.dpStartWeekly, w.tpStartWeekly, start);
                          TypeInto(w.reWeeks, QStringLiteral("2"));
                          ClickBox(w.cbTuesday);
                          ClickBox(w.cbThursday);
                          ClickBox(w.cbMonday);
                          EXPECT_FALSE(w.cbMonday->isChecked());
                          Finish(w);
                        }),
            mrOk);
  const QString file = File(QStringLiteral("Schedule-Weekly"));
  ExpectWellFormed(file);
  EXPECT_EQ(Element(file, QStringLiteral("WeeksInterval")), QStringLiteral("2"));
  // Exactly two day elements: the preset Monday must not have stayed in the file.
  EXPECT_EQ(XPath(file, QStringLiteral("count(//*[local-name()='DaysOfWeek']/*)")), QStringLiteral("2"));
  EXPECT_EQ(XPath(file, QStringLiteral("local-name(//*[local-name()='DaysOfWeek']/*[1])")), QStringLiteral("Tuesday"));
  TWinRegisteredTask &task = Task(QStringLiteral("Schedule-Weekly"));
  // The bits count from Sunday as 1, so Tuesday is 4 and Thursday is 16.
  EXPECT_EQ(task.Definition().Triggers(0).DaysOfWeek(), 4u | 16u);
  // Weeks run Sunday to Saturday, counted from the start's week.
  QDateTime expected;
  // Qt numbers the days from Monday as 1 to Sunday as 7, and the remainder turns Sunday into 0. A
  // start on a Wednesday goes back three days to its Sunday; a start on a Sunday stays where it
  // is.
  const QDate weekStart = start.date().addDays(-(start.date().dayOfWeek() % 7));
  // The expected run is found day by day, independently of the code under test. Four weeks hold
  // two full rounds of the two-week interval, so a match is certain.
  for (int d = 0; d < 28 && !expected.isValid(); ++d) {
    const QDateTime at(start.date().addDays(d), start.time());
    // Days 0 to 6 from the week's Sunday give 0 and are chosen, 7 to 13 give 1 and are skipped, 14
    // to 20 give 2 and are chosen again. After a start on a Friday the next run is therefore the
    // Tuesday 11 days later.
    const bool chosenWeek = (weekStart.daysTo(at.date()) / 7) % 2 == 0;
    const int dow = at.date().dayOfWeek();
    if (chosenWeek && (dow == Qt::Tuesday || dow == Qt::Thursday) && at >= start) expected = at;
  }
  EXPECT_EQ(task.NextRunTime(), expected);
}

TEST_F(Wizard, AMonthlyScheduleOnDaysOrOnWeekdays) {
  const QDateTime start = Start();
  ASSERT_EQ(NewSchedule(QStringLiteral("Days"),
                        [&](TTaskScheduleDialog &w) {
                          Choose(w, 'm', w.tsMonthly);
                          EXPECT_TRUE(w.ccMonthDays->isEnabled());
                          EXPECT_FALSE(w.ccWeekdays->isEnabled());
                          TypeStart(w.dpStartMonthly, w.tpStartMonthly, start);
                          // The list counts from 0: entry 14 is the 15th, and entry 31, after the
                          // 31 days, is the last day of the month. The first of the month is
                          // ticked already, so three days come out.
                          w.ccMonthDays->SetChecked(14, true);
                          w.ccMonthDays->SetChecked(31, true);
                          // All twelve months are ticked at first. These clicks take off the
                          // second half of the year and leave six.
                          for (QCheckBox *m : {w.cbJul, w.cbAug, w.cbSep, w.cbOct, w.cbNov, w.cbDec}) ClickBox(m);
                          Finish(w);
                        }),
            mrOk);
  QString file = File(QStringLiteral("Schedule-Days"));
  ExpectWellFormed(file);
  EXPECT_EQ(XPath(file, QStringLiteral("string(//*[local-name()='DaysOfMonth'])")).simplified(),
            QStringLiteral("1 15 Last"));
  EXPECT_EQ(XPath(file, QStringLiteral("count(//*[local-name()='Months']/*)")), QStringLiteral("6"));
  TWinTaskTrigger &days = Task(QStringLiteral("Schedule-Days")).Definition().Triggers(0);
  // Bit 0 is the first of the month and bit 14 the 15th. The last day has a bit of its own,
  // because its number differs from month to month.
  EXPECT_EQ(days.DaysOfMonth(), 1u | (1u << 14) | kLastDayOfMonthBit);
  // The lowest six bits, January to June.
  EXPECT_EQ(days.MonthsOfYear(), 0x3Fu);

  ASSERT_EQ(NewSchedule(QStringLiteral("Fridays"),
                        [&](TTaskScheduleDialog &w) {
                          Choose(w, 'm', w.tsMonthly);
                          // Days and weekdays exclude each other: this choice enables the weekday
                          // lists and disables the list of days.
                          ASSERT_TRUE(PressMnemonic(&w, 'o', [&] { return w.rbSpecialday->isChecked(); }));
                          EXPECT_FALSE(w.ccMonthDays->isEnabled());
                          EXPECT_TRUE(w.ccWeekdays->isEnabled());
                          // One bit for each position in the month: 2 is the second and 16 the
                          // last, as the Weeks element below confirms.
                          w.ccMonthStart->SetSelected(2u | 16u);
                          w.ccWeekdays->SetSelected(16u);  // Friday, counted from Monday
                          Finish(w);
                        }),
            mrOk);
  file = File(QStringLiteral("Schedule-Fridays"));
  ExpectWellFormed(file);
  EXPECT_EQ(XPath(file, QStringLiteral("string(//*[local-name()='ScheduleByMonthDayOfWeek']/*[local-name()='Weeks'])"))
                .simplified(),
            QStringLiteral("2 Last"));
  EXPECT_EQ(XPath(file, QStringLiteral("local-name(//*[local-name()='ScheduleByMonthDayOfWeek']/*[local-name()="
                                       "'DaysOfWeek']/*)")),
            QStringLiteral("Friday"));
  TWinRegisteredTask &fridays = Task(QStringLiteral("Schedule-Fridays"));
  EXPECT_EQ(fridays.Definition().Triggers(0).TriggerType(), ttMonthlyDow);
  // The task counts weekdays from Sunday, the wizard's list from Monday. Friday is therefore 16 in
  // the list and 32 here, one bit higher.
  EXPECT_EQ(fridays.Definition().Triggers(0).DaysOfWeek(), 32u);
  const QDateTime next = fridays.NextRunTime();
  ASSERT_TRUE(next.isValid());
  EXPECT_EQ(next.date().dayOfWeek(), Qt::Friday);
  // The second Friday always falls on the 8th to the 14th, and the last one within the final seven
  // days: the 24th to the 30th in a month of 30 days. Which comes next depends on today's date, so
  // either is accepted.
  const bool second = next.date().day() >= 8 && next.date().day() <= 14;
  const bool last = next.date().day() > next.date().daysInMonth() - 7;
  EXPECT_TRUE(second || last) << next.toString().toStdString();
}

TEST_F(Wizard, ALogonScheduleStartsAfterItsDelay) {
  ASSERT_EQ(NewSchedule(QStringLiteral("Logon"),
                        [&](TTaskScheduleDialog &w) {
                          // Logon and wake-up share one page. The letter decides its caption and
                          // which of its controls are shown, so both are checked here.
                          Choose(w, 'l', w.tsEvent);
                          EXPECT_EQ(w.laEvent->text(), QStringLiteral("On logon of:"));
                          EXPECT_TRUE(w.laUser->isVisible());
                          EXPECT_FALSE(w.btEventEdit->isVisible());
                          // Takes the activation time off, which is why the trigger has no
                          // StartBoundary further down.
                          ClickBox(w.cbActivate);
                          EXPECT_FALSE(w.dpEventTime->isEnabled());
                          ClickBox(w.cbDelay);
                          w.cbDelUnit->setFocus();
                          // One step up from the preset unit leads to minutes.
                          QTest::keyClick(w.cbDelUnit, Qt::Key_Up);
                          w.cbDelUnit->activated(w.cbDelUnit->currentIndex());
                          EXPECT_EQ(w.cbDelUnit->currentIndex(), duMinutes);
                          TypeInto(w.reDelay, QStringLiteral("2"));
                          Finish(w);
                        }),
            mrOk);
  const QString file = File(QStringLiteral("Schedule-Logon"));
  ExpectWellFormed(file);
  EXPECT_EQ(Element(file, QStringLiteral("Delay")), QStringLiteral("PT2M"));
  EXPECT_EQ(XPath(file, QStringLiteral("string(//*[local-name()='LogonTrigger']/*[local-name()='UserId'])")),
            GetDomainUserName());
  EXPECT_TRUE(Element(file, QStringLiteral("StartBoundary")).isEmpty());
  // Nobody can tell when the next logon will be, so there is no next run time to show.
  EXPECT_FALSE(Task(QStringLiteral("Schedule-Logon")).NextRunTime().isValid());
  // Set by hand because a logon is not a tick: the delay of two minutes counts from this time.
  RunnerClock = Now;
  EXPECT_EQ(Runner.LogonEvent(), 0);
  // 60 seconds after the logon the delay of 120 is not over, and nothing may start. The tick at
  // 130 seconds is the first one past it.
  TickAt(Now.addSecs(60));
  EXPECT_TRUE(StandIn.calls().isEmpty());
  TickAt(Now.addSecs(130));
  ASSERT_TRUE(StandIn.waitForCalls(1));
}

TEST_F(Wizard, AWakeUpScheduleStartsAfterAResume) {
  ASSERT_EQ(NewSchedule(QStringLiteral("Resume"),
                        [&](TTaskScheduleDialog &w) {
                          Choose(w, 'k', w.tsEvent);
                          EXPECT_EQ(w.laEvent->text(), QStringLiteral("On waking up the computer:"));
                          EXPECT_TRUE(w.btEventEdit->isVisible());
                          EXPECT_FALSE(w.laUser->isVisible());
                          Finish(w);
                        }),
            mrOk);
  const QString file = File(QStringLiteral("Schedule-Resume"));
  ExpectWellFormed(file);
  // The event query is left as the page offers it, so the file has to carry the default unchanged.
  EXPECT_EQ(XPath(file, QStringLiteral("string(//*[local-name()='Subscription'])")), DefaultWakeUpQuery);
  // Two ticks with the same suspended time: the clock moving on by a minute must not be taken for
  // a resume.
  TickAt(Now);
  TickAt(Now.addSecs(60));
  EXPECT_TRUE(StandIn.calls().isEmpty());
  // An hour of sleep. The clock of the next tick moves along with it: 60 seconds until the last
  // tick, 3600 asleep and 60 more awake make 3720.
  Asleep += 3600;
  TickAt(Now.addSecs(3720));
  ASSERT_TRUE(StandIn.waitForCalls(1));
}

// Back from the user page goes to the schedule's own page, and from there to
// the program page; Cancel on any page registers nothing.
TEST_F(Wizard, BackAndCancelAsTheUserGoes) {
  const int result = NewSchedule(QStringLiteral("Nothing"), [&](TTaskScheduleDialog &w) {
    Choose(w, 'k', w.tsEvent);
    ASSERT_TRUE(PressMnemonic(&w, 'n', [&] { return w.pcSteps->currentWidget() == w.tsUser; }));
    // Back has to return to the page of the chosen kind, not to the daily page the wizard opens
    // with.
    ASSERT_TRUE(PressMnemonic(&w, 'b', [&] { return w.pcSteps->currentWidget() == w.tsEvent; }));
    // On the way back the button has to lose its "Done" again, or the letter 'n' would no longer
    // work.
    EXPECT_EQ(w.btnNext->text(), QStringLiteral("&Next"));
    // The schedule pages lie inside one page of the outer control. Back from any of them changes
    // the outer page, not the inner one.
    ASSERT_TRUE(PressMnemonic(&w, 'b', [&] { return w.pcMain->currentWidget() == w.tsProgram; }));
    EXPECT_FALSE(w.btnBack->isEnabled());
    // Escape stands for Cancel here, pressed after the user has already been as far as the last
    // page.
    QTest::keyClick(&w, Qt::Key_Escape);
  });
  EXPECT_EQ(result, mrCancel);
  EXPECT_EQ(Folder().TaskCount(), 0);
}

}  // namespace
}  // namespace bvtest
