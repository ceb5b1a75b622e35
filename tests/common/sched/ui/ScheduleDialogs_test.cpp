// The numbers behind the schedule controls, the advanced schedule options and
// the error-action dialog, and the rules of the wizard's controls that hold
// on every page.
#include "SchedUiTest.h"

#include "FocusChain.h"
#include "sched/ui/AdvancedScheduleDlg.h"
#include "sched/ui/ErrorActionDlg.h"
#include "sched/ui/ScheduleUnits.h"
#include "ui/controls/CheckComboBox.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/NumUpDown.h"
#include "ui/controls/RadioGroup.h"
#include "ui/controls/RangeEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimeEdit>

namespace bvtest {
namespace {

// A value is shown in a larger unit when it divides evenly or has outgrown the smaller one. 90 s
// is no whole minute and stays in seconds, 1800 s becomes 30 minutes. 45000 s would be 750
// minutes, above the 719 allowed, so it becomes 12 hours and the half hour is lost. In the same
// way 11000 minutes is more than 167 hours and becomes 7 days. The rows named "unit" give the
// values used when a unit is picked by hand.
TEST(ScheduleUnits, DelaysRepetitionsAndLimitsPickTheirUnit) {
  const struct {
    const char *What;
    TUnitRange Got, Want;
  } cases[] = {
      {"delay 90 s", DelayFromSeconds(90), {duSeconds, 599, 90, 10}},
      {"delay 1800 s", DelayFromSeconds(1800), {duMinutes, 719, 30, 10}},
      {"delay 7200 s", DelayFromSeconds(7200), {duHours, 24, 2, 1}},
      {"delay 45000 s", DelayFromSeconds(45000), {duHours, 24, 12, 1}},
      {"delay unit hours", DelayUnitRange(duHours), {duHours, 24, 1, 1}},
      {"delay unit minutes", DelayUnitRange(duMinutes), {duMinutes, 719, 1, 10}},
      {"limit 4320 min", LimitFromMinutes(4320), {luDays, 365, 3, 1}},
      {"limit 90 min", LimitFromMinutes(90), {luMinutes, 1439, 90, 10}},
      {"limit 1500 min", LimitFromMinutes(1500), {luHours, 167, 25, 1}},
      {"limit 10080 min", LimitFromMinutes(10080), {luDays, 365, 7, 1}},
      {"limit 11000 min", LimitFromMinutes(11000), {luDays, 365, 7, 1}},
      {"limit unit days", LimitUnitRange(luDays), {luDays, 3650, 3, 1}},
      {"repeat 90 min", RepeatFromMinutes(90), {ruMinutes, 1439, 90, 10}},
      {"repeat 120 min", RepeatFromMinutes(120), {ruHours, 167, 2, 1}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.Got.Unit, c.Want.Unit) << c.What;
    EXPECT_EQ(c.Got.Max, c.Want.Max) << c.What;
    EXPECT_EQ(c.Got.Value, c.Want.Value) << c.What;
    EXPECT_EQ(c.Got.Step, c.Want.Step) << c.What;
  }
  EXPECT_EQ(DelaySeconds(true, 2, duMinutes), 120u);
  // A delay that is switched off counts as 0 seconds, whatever number and unit still stand in the
  // controls.
  EXPECT_EQ(DelaySeconds(false, 2, duMinutes), 0u);
  EXPECT_EQ(LimitMinutes(3, luDays), 4320);
  // The two orders place the days at different bits: the wizard's bit 6 (64) is the scheduler's
  // bit 0 (1). A full week is the same in both, so the single days and the way there and back of
  // 0x15 are what would show a wrong shift.
  EXPECT_EQ(DaysToSchedulerOrder(127), 127u);
  EXPECT_EQ(DaysToSchedulerOrder(64), 1u);
  EXPECT_EQ(DaysToWizardOrder(1), 64u);
  EXPECT_EQ(DaysToWizardOrder(DaysToSchedulerOrder(0x15)), 0x15u);
}

class ScheduleDialogs : public TModalTest {};

TEST_F(ScheduleDialogs, ErrorActionsAsBits) {
  // Each row has the mask going in, the work done in the dialog, and the answer and mask expected.
  // 1 and 16 ticked give 17. The 32 has no box, so nothing is ticked and OK returns 0 without it.
  // In the last row kind 8 is ticked as well, but Escape has to leave the 6 as it was and not make
  // it 14.
  const struct {
    int Mask;
    std::function<void(TErrorActionDialog &)> Act;
    bool Ok;
    int Want;
  } cases[] = {
      {0,
       [](TErrorActionDialog &d) {
         for (int bit = 0; bit < ErrorActionBitCount; ++bit) EXPECT_FALSE(d.Box(bit)->isChecked());
         ClickBox(d.cbErr1);
         ClickBox(d.cbErr16);
         QTest::mouseClick(d.OKBtn, Qt::LeftButton);
       },
       true, 17},
      {32,
       [](TErrorActionDialog &d) {
         for (int bit = 0; bit < ErrorActionBitCount; ++bit) EXPECT_FALSE(d.Box(bit)->isChecked());
         QTest::keyClick(&d, Qt::Key_Return);
       },
       true, 0},
      {6,
       [](TErrorActionDialog &d) {
         EXPECT_TRUE(d.cbErr2->isChecked());
         EXPECT_TRUE(d.cbErr4->isChecked());
         ClickBox(d.cbErr8);
         QTest::keyClick(&d, Qt::Key_Escape);
       },
       false, 6},
  };
  for (const auto &c : cases) {
    // The dialog changes the mask it is given, so each row works on a copy, and the constant table
    // keeps its starting value for the failure text.
    int mask = c.Mask;
    TDialogDriver<TErrorActionDialog> drive(c.Act);
    EXPECT_EQ(ShowErrorActionDialog(QPoint(100, 100), QStringLiteral("Restart"), mask), c.Ok) << c.Mask;
    EXPECT_EQ(mask, c.Want) << c.Mask;
  }
}

TEST_F(ScheduleDialogs, AdvancedOptionsShowAndGiveBackTheRecord) {
  // The dialog proposes an end date one year from now, so the clock is fixed to make that date
  // known.
  Clock::SetNow(QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
  TAdvancedSettings s;
  s.MinutesLimit = 1500;
  s.UseLimit = true;
  // Repetition is left off although interval and duration are set: the dialog still shows the
  // numbers, but with the field disabled.
  s.MinutesInterval = 90;
  s.MinutesDuration = 120;
  // Kept to compare the whole record after Escape, not only the fields the first part touches.
  const TAdvancedSettings before = s;
  TDialogDriver<TAdvancedScheduleDialog> look([](TAdvancedScheduleDialog &d) {
    // 1500 minutes are shown as 25 hours and the 120 minutes of duration as 2, while 90 minutes is
    // no whole number of hours and stays in minutes.
    EXPECT_EQ(d.edLimit->Value(), 25);
    EXPECT_EQ(d.cbLimitUnit->currentIndex(), luHours);
    EXPECT_EQ(d.edInterval->Value(), 90);
    EXPECT_EQ(d.cbRepUnit->currentIndex(), ruMinutes);
    EXPECT_EQ(d.edDuration->Value(), 2);
    EXPECT_FALSE(d.edInterval->isEnabled());
    EXPECT_FALSE(d.dpExpire->isEnabled());
    // No end yet: a year ahead (2024 is a leap year) at 23:59.
    EXPECT_EQ(d.dpExpire->date(), QDate(2025, 3, 5));
    EXPECT_EQ(d.dtExpire->time(), QTime(23, 59, 59));
    EXPECT_TRUE(d.cbOnBatteries->isChecked());
    // Switching the box off clears and disables the one that depends on it; switching it on again
    // brings back the tick it had before.
    ClickBox(d.cbPower);
    EXPECT_FALSE(d.cbOnBatteries->isEnabled());
    EXPECT_FALSE(d.cbOnBatteries->isChecked());
    ClickBox(d.cbPower);
    EXPECT_TRUE(d.cbOnBatteries->isChecked());
    // Makes a change just before Escape, so that the unchanged record below proves it was thrown
    // away.
    ClickBox(d.cbRepeat);
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  EXPECT_FALSE(ShowAdvancedScheduleDialog(s));
  EXPECT_EQ(s, before);

  TDialogDriver<TAdvancedScheduleDialog> change([](TAdvancedScheduleDialog &d) {
    ClickBox(d.cbExpire);
    EXPECT_TRUE(d.dpExpire->isEnabled());
    d.dtExpire->setTime(QTime(18, 30, 45));
    ClickBox(d.cbRepeat);
    EXPECT_TRUE(d.edInterval->isEnabled());
    d.cbLimitUnit->setCurrentIndex(luDays);
    // setCurrentIndex does not emit activated, which QComboBox sends only for a choice by the
    // user, so the signal is emitted by hand to run the handler of the unit.
    d.cbLimitUnit->activated(luDays);
    // A new unit starts with its own value and step; the 25 hours are not converted to days. For
    // the same reason the interval goes from 90 minutes to 1 hour below.
    EXPECT_EQ(d.edLimit->Value(), 3);
    EXPECT_EQ(d.udLimit->Increment(), 1);
    EXPECT_EQ(d.edLimit->toolTip(), QStringLiteral("Number of day(s)"));
    d.cbRepUnit->setCurrentIndex(ruHours);
    d.cbRepUnit->activated(ruHours);
    EXPECT_EQ(d.edInterval->Value(), 1);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  ASSERT_TRUE(ShowAdvancedScheduleDialog(s));
  EXPECT_TRUE(s.UseEndDate);
  // The seconds set in the dialog are cut off: 18:30:45 is stored as 18:30. The date is the one
  // proposed, since only the time was changed.
  EXPECT_EQ(s.EndDate, QDateTime(QDate(2025, 3, 5), QTime(18, 30)));
  EXPECT_TRUE(s.RepeatTask);
  // One hour comes back as 60 minutes. The duration was not touched and keeps its 120, and the
  // limit is the 3 days the unit started with.
  EXPECT_EQ(s.MinutesInterval, 60);
  EXPECT_EQ(s.MinutesDuration, 120);
  EXPECT_EQ(s.MinutesLimit, 3 * 1440);
  Clock::Reset();
}

// The rules of the schedule controls, worked as a user works them.
class WizardControls : public SchedUiTest {
 protected:
  // Opens the wizard for a new task on a fresh folder with one task file, lets Action work the
  // form and then rejects it, so these tests look at the controls and register nothing. The task
  // file has to exist because Next on the program page checks for it. The ini option is quoted for
  // the blank in its path.
  void Show(TBvAction Kind, const std::function<void(TTaskScheduleDialog &)> &Action) {
    const QString jobs = newTempDir(QStringLiteral("jobs"));
    writeFile(jobs + QStringLiteral("/Daily.buj"), "[Global]\n");
    RunWizard(-1, Kind, jobs, jobs + QStringLiteral("/Daily.buj"), QStringLiteral("\"/ini:/home/u/my settings/b.ini\""),
              [&](TTaskScheduleDialog &w) {
                Action(w);
                w.reject();
              });
  }
  static void ToSchedule(TTaskScheduleDialog &W) {
    // Does nothing when the wizard is already past the program page. The letter works through a
    // click that follows a moment later, hence the condition to wait for. A failed assertion here
    // leaves only this helper, not the test that called it.
    if (W.pcMain->currentWidget() == W.tsProgram)
      ASSERT_TRUE(PressMnemonic(&W, 'n', [&] { return W.pcMain->currentWidget() == W.tsSchedule; }));
  }
  // Checks the page now shown and hands back the chain for checks on its order. The duplicate
  // letters are looked for twice because the chain holds only tab stops, while SharedMnemonics
  // also sees the unchecked buttons of a radio group and the labels of fields. EXPECT is used
  // throughout, since a fatal assertion cannot stand in a function that returns a value.
  static TFocusChain CheckedChain(TTaskScheduleDialog &W, const char *Page) {
    const TFocusChain chain = FocusChain(&W);
    EXPECT_TRUE(chain.Unnamed().isEmpty()) << Page << "\n" << chain.Describe().toStdString();
    EXPECT_TRUE(chain.DuplicateMnemonics().isEmpty())
        << Page << ": " << chain.DuplicateMnemonics().join(u' ').toStdString();
    EXPECT_TRUE(SharedMnemonics(&W).isEmpty()) << Page << ": " << SharedMnemonics(&W).join(u' ').toStdString();
    return chain;
  }
};

TEST_F(WizardControls, TheBackupPageChecksItsTaskFilesAndBuildsTheOptions) {
  QueueMessageAnswer(mrOk);  // the name of the new task as proposed
  Show(paBackup, [](TTaskScheduleDialog &w) {
    EXPECT_EQ(w.edTasks->text(), QStringLiteral("Daily.buj"));
    // "/force" and the rest are the wizard's own starting options; the ini file passed in is shown
    // in a field of its own and not in this text.
    EXPECT_EQ(w.edOptions->text(),
              QStringLiteral("/force /startapp:scheduler /hide /prompt:delay /wait:3"));
    EXPECT_EQ(w.edIniFile->text(), QStringLiteral("/home/u/my settings/b.ini"));
    EXPECT_TRUE(w.bbErrorAction->isVisible());
    EXPECT_FALSE(w.bbErrorAction->isEnabled());
    // Button 4 is Shutdown, as the tooltip shows. The error button is visible from the start but
    // has nothing to apply to until such an action is chosen.
    ClickBox(w.rgEnd->Buttons(4));
    EXPECT_TRUE(w.bbErrorAction->isEnabled());
    EXPECT_EQ(w.bbErrorAction->toolTip(), QStringLiteral("Disable Shutdown on errors"));
    TDialogDriver<TErrorActionDialog> errors([](TErrorActionDialog &e) {
      ClickBox(e.cbErr4);
      QTest::mouseClick(e.OKBtn, Qt::LeftButton);
    });
    QTest::mouseClick(w.bbErrorAction, Qt::LeftButton);
    EXPECT_EQ(w.edOptions->text(),
              QStringLiteral("/force /startapp:scheduler /hide /prompt:delay /wait:3 /erractions:4 /end:shutdown"));
    // "Close after" counts only while the window closes by itself.
    w.cbxPrompt->setCurrentIndex(0);
    // The signal is emitted by hand for the handler. The first entry is "wait", so "/wait:3"
    // leaves the options while the error mask and the action stay.
    w.cbxPrompt->activated(0);
    EXPECT_FALSE(w.reWait->isEnabled());
    EXPECT_EQ(w.edOptions->text(),
              QStringLiteral("/force /startapp:scheduler /hide /prompt:wait /erractions:4 /end:shutdown"));
    CheckedChain(w, "program page");
    // A task file that is gone keeps the wizard on the page.
    w.FTasks = QStringLiteral("Gone");
    QueueMessageAnswer(mrOk);
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    EXPECT_EQ(w.pcMain->currentWidget(), w.tsProgram);
    EXPECT_TRUE(TakeMessageLog().last().Message.startsWith(QStringLiteral("File not found:\r\n")));
    w.FTasks.clear();
    QueueMessageAnswer(mrOk);
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    EXPECT_EQ(TakeMessageLog().last().Message, QStringLiteral("No tasks specified!"));
  });
}

TEST_F(WizardControls, EveryPageIsReachedByTabNamedAndHasItsOwnLetters) {
  Show(paSchedule, [](TTaskScheduleDialog &w) {
    CheckedChain(w, "program page");
    ToSchedule(w);
    const char *const pages[] = {"daily", "weekly", "monthly", "one time", "logon", "wake up"};
    // The cycle is used as index into the names above, so these have to stand in the order of the
    // cycle constants, beginning at 0.
    for (int cycle = cycleDaily; cycle <= cycleWakeUp; ++cycle) {
      ClickBox(w.rgCycle->Buttons(cycle));
      const TFocusChain chain = CheckedChain(w, pages[cycle]);
      // The kind of schedule comes before its page, the buttons last.
      const QList<QWidget *> stops = chain.Widgets();
      EXPECT_LT(stops.indexOf(w.rgCycle->Buttons(cycle)), stops.indexOf(w.cbEnabled)) << pages[cycle];
      EXPECT_EQ(stops.last(), w.btnCancel) << pages[cycle];
    }
    // The user page lies in pcSteps, not in pcMain as the program and schedule pages do, so that
    // is the one to watch after Next.
    ASSERT_TRUE(PressMnemonic(&w, 'n', [&] { return w.pcSteps->currentWidget() == w.tsUser; }));
    CheckedChain(w, "user page");
    // This choice changes the controls on the page, so letters and names are checked a second
    // time.
    ClickBox(w.rbAnyUser);
    CheckedChain(w, "user page, any user");
  });
}

TEST_F(WizardControls, WeekdaysMonthsAndDelaysKeepToTheirRules) {
  Show(paSchedule, [](TTaskScheduleDialog &w) {
    ToSchedule(w);
    ClickBox(w.rgCycle->Buttons(cycleWeekly));
    ClickBox(w.cbMonday);
    EXPECT_TRUE(w.cbMonday->isChecked()) << "the last weekday stays";
    ClickBox(w.rgCycle->Buttons(cycleMonthly));
    // Clicks each of the twelve boxes once. January was clicked too and yet is the one left
    // ticked, so the task still has a month to run in.
    for (int m = 0; m < 12; ++m) ClickBox(w.MonthBox(m));
    EXPECT_TRUE(w.cbJan->isChecked()) << "a month stays";
    for (int m = 1; m < 12; ++m) EXPECT_FALSE(w.MonthBox(m)->isChecked());

    ClickBox(w.rgCycle->Buttons(cycleOneTime));
    EXPECT_FALSE(w.reRandom->isEnabled());
    ClickBox(w.cbRandom);
    EXPECT_TRUE(w.reRandom->isEnabled());
    w.cbRndUnit->setCurrentIndex(duMinutes);
    w.cbRndUnit->activated(duMinutes);
    // The minutes start at 1 with a step of 10 and end at 719, the same numbers the unit tests
    // expect from DelayUnitRange.
    EXPECT_EQ(w.reRandom->Value(), 1);
    EXPECT_EQ(w.reRandom->MaxValue(), 719);
    EXPECT_EQ(w.udRandom->Increment(), 10);
    w.cbRndUnit->setCurrentIndex(duHours);
    w.cbRndUnit->activated(duHours);
    EXPECT_EQ(w.reRandom->MaxValue(), 24);

    // One start for all kinds.
    w.tpOneTime->setTime(QTime(5, 45));
    // The time is set on the one-time page and read on the daily one; the date goes from the
    // weekly page to the event page. A handler added for one page therefore reaches the others as
    // well.
    EXPECT_EQ(w.tpStartDaily->time(), QTime(5, 45));
    w.dpStartWeekly->setDate(QDate(2031, 1, 2));
    EXPECT_EQ(w.dpEventTime->date(), QDate(2031, 1, 2));

    // F11 explains the focused control: a kind of schedule by its group.
    w.rgCycle->Buttons(cycleOneTime)->setFocus();
    QueueMessageAnswer(mrOk);
    QTest::keyClick(w.rgCycle->Buttons(cycleOneTime), Qt::Key_F11);
    EXPECT_EQ(TakeMessageLog().last().Message, QStringLiteral("Perform this task:"));
  });
}

}  // namespace
}  // namespace bvtest
