// Writing what the user chose back into the task. What the user left alone
// is left as it was stored, so that editing changes only what was changed.
#include "sched/ui/TaskSchedDlgRun.h"

#include "ErrorCodes.h"
#include "ProgramIdentity.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "sched/TaskCommandLine.h"
#include "sched/ui/ScheduleUnits.h"
#include "ui/controls/CheckComboBox.h"
#include "ui/controls/RadioGroup.h"
#include "ui/controls/RangeEdit.h"
#include "ui/forms/ShowMessageDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimeEdit>

namespace {

constexpr int kSecsPerMinute = 60;
// Stored when no weekday is ticked. Bit 0 of the scheduler's day mask is Sunday, so Monday is 1 <<
// 1 = 2.
constexpr quint32 kMondayBit = 2;
constexpr quint32 kFirstBit = 1;
constexpr int kWeekdays = 7;
constexpr int kMonths = 12;

QString quoteIfBlank(const QString &Text) { return QuoteIfNeeded(Text, QStringLiteral(" ")); }

// The same minute: the pickers show no seconds, so a stored start with
// seconds is kept while its minute is not changed.
bool sameMinute(const QDateTime &A, const QDateTime &B) {
  // An invalid time equals nothing, so a trigger without a start gets one written. 08:30:45 and
  // 08:30:00 on the same day count as equal.
  return A.isValid() && B.isValid() && A.date() == B.date() && A.time().hour() == B.time().hour() &&
         A.time().minute() == B.time().minute();
}

// A delay kept as stored while the controls show what it was loaded as.
quint32 delayToStore(quint32 Stored, bool Enabled, int Value, int Unit) {
  // Stored is converted the same way as for display and compared with the controls. If both say
  // "off", value and unit do not matter; if both say "on", they must match as well. Otherwise the
  // controls are converted back into seconds.
  const TUnitRange shown = DelayFromSeconds(Stored);
  if (Enabled == (Stored > 0) && (!Enabled || (shown.Unit == Unit && shown.Value == Value))) return Stored;
  return DelaySeconds(Enabled, Value, Unit);
}

}  // namespace

// The monthly cycle stands for two trigger kinds, told apart by the special-day button. Whatever
// is not listed, no selection included, becomes a daily trigger.
TWinTaskTriggerType TTaskScheduleDialog::ChosenTriggerType() const {
  switch (rgCycle->ItemIndex()) {
    case cycleWeekly: return ttWeekly;
    case cycleMonthly: return rbSpecialday->isChecked() ? ttMonthlyDow : ttMonthly;
    case cycleOneTime: return ttTime;
    case cycleLogon: return ttLogon;
    case cycleWakeUp: return ttEvent;
    default: return ttDaily;
  }
}

// Needs Run.Task set and Run.ActionIndex naming an existing action. The trigger comes last and has
// its own error handling: when it fails with EBvError, the user is told and the settings and the
// action written before it stay in the task.
void TTaskScheduleDialog::StoreTask(TRun &Run, const QString &ATask) {
  TWinTask &task = *Run.Task;
  if (task.Description() != leDesc->text()) task.SetDescription(leDesc->text());
  // A task edited without its own name given keeps its user data.
  if (Run.IsNew || !ATask.isEmpty() || task.UserData().isEmpty()) task.SetUserData(BvTaskUserData(BvAction, ATask));
  const bool anyUser = rbAnyUser->isChecked();
  // Compared with the loaded state of the button, not with the logon type in the task, so a type
  // other than these two survives as long as the choice is not changed.
  if (Run.IsNew || anyUser != Run.LoadedAnyUser) task.SetLogonType(anyUser ? ltPassword : ltToken);
  if (task.HighestRunLevel() != cbRunLevel->isChecked()) task.SetHighestRunLevel(cbRunLevel->isChecked());
  TWinTaskSettings &settings = task.Settings();
  settings.SetRunIfMissed(AdvSet.ReRun);
  settings.SetDisallowOnBatteries(AdvSet.PowerOnly);
  settings.SetStopOnBatteries(AdvSet.StopBattery);
  settings.SetWakeToRun(AdvSet.WakeUp);
  settings.SetRunOnlyIfNetwork(AdvSet.NetworkOnly);

  TWinTaskAction &action = task.Actions(Run.ActionIndex);
  // The program may have moved since the task was made: start it where it is now.
  const QFileInfo program(action.ExecPath());
  // Only the folder is replaced; the stored file name stays. With this program in /opt/new, a
  // stored /opt/old/tool becomes /opt/new/tool. An empty path takes this program's own file name.
  if (action.ExecPath().isEmpty() || program.absolutePath() != QFileInfo(PrgFileName).absolutePath())
    action.SetExecPath(quoteIfBlank(QFileInfo(PrgFileName).absolutePath() + u'/' +
                                    (action.ExecPath().isEmpty() ? QFileInfo(PrgFileName).fileName()
                                                                 : program.fileName())));
  if (Run.IsNew || edWorkDir->text() != Run.LoadedWorkDir) action.SetExecWorkDir(quoteIfBlank(edWorkDir->text()));
  QString arguments;
  if (ShowProgPage) {
    arguments = StoredTaskArguments(ProgramOptions(), FPath);
    // When the options give the same line as LoadedBuilt, the text in LoadedArgs is kept, so
    // another order or spelling of the same options is not rewritten.
    if (!Run.IsNew && arguments == Run.LoadedBuilt) arguments = Run.LoadedArgs;
  } else {
    // Without the program page there is nothing to build from: stored arguments win, and
    // Run.Params only fills an empty line.
    arguments = action.ExecArguments();
    if (arguments.isEmpty()) arguments = Run.Params;
  }
  if (action.ExecArguments() != arguments) action.SetExecArguments(arguments);

  try {
    // The kind must be settled first, because that may delete the old trigger and create another;
    // only then is there a trigger to fill.
    if (TWinTaskTrigger *trigger = StoreTriggerKind(Run)) StoreTrigger(Run, *trigger);
  } catch (const EBvError &e) {
    ErrorDialog(Tr("Error setting trigger: ") + SystemErrorMessage(e.ErrorCode()) + QStringLiteral(" - ") +
                e.Message());
  }
}

// The trigger to write: the one shown, or a new one when there was none or
// its kind changed.
TWinTaskTrigger *TTaskScheduleDialog::StoreTriggerKind(TRun &Run) {
  TWinTask &task = *Run.Task;
  const TWinTaskTriggerType type = ChosenTriggerType();
  // A change of kind is a deletion followed by a creation: index -1 leads into the block below,
  // which also serves a task that had no trigger.
  if (Run.TrgIndex >= 0 && type != Run.PrevType) {
    if (task.DeleteTrigger(Run.TrgIndex)) {
      Run.TrgIndex = -1;
    } else {
      ErrorDialog(SafeFormat(Tr("Could not delete trigger (%u)\r\nTask: "), Run.TrgIndex) + Run.Name);
      // The old trigger still exists with its old kind, so it is the one handed on to be filled.
      return &task.Triggers(Run.TrgIndex);
    }
  }
  if (Run.TrgIndex < 0) {
    task.NewTrigger(type);
    // Relies on NewTrigger adding at the end of the list. PrevType follows the new kind, so that
    // storing again with the same choice does not delete the trigger just made.
    Run.TrgIndex = task.TriggerCount() - 1;
    Run.PrevType = type;
    Run.LoadedAdv = TAdvancedSettings();
    Run.LoadedAdv.MinutesLimit = -1;  // a new trigger takes every setting
  }
  return &task.Triggers(Run.TrgIndex);
}

void TTaskScheduleDialog::StoreTrigger(TRun &Run, TWinTaskTrigger &T) {
  if (T.Enabled() != cbEnabled->isChecked()) T.SetEnabled(cbEnabled->isChecked());
  // Goes by the trigger's own kind, not by the chosen one: after a failed deletion the two differ,
  // and the fields must fit the trigger that is there.
  switch (T.TriggerType()) {
    case ttEvent:
    case ttLogon:
      if (T.TriggerType() == ttEvent && T.Subscription() != wut) T.SetSubscription(wut);
      if (T.TriggerType() == ttLogon && T.LogonUserId() != laUser->text()) T.SetLogonUserId(laUser->text());
      if (cbActivate->isChecked())
        StoreStart(T, dpEventTime->date(), tpEventTime->time());
      else
        T.SetStartTime(QDateTime());
      // A logon or event trigger has a fixed delay, a one-time trigger a random one; both go
      // through delayToStore, so an untouched delay keeps its exact seconds.
      T.SetDelay(delayToStore(T.Delay(), cbDelay->isChecked(), int(reDelay->Value()), cbDelUnit->currentIndex()));
      break;
    case ttTime:
      StoreStart(T, dpOneTime->date(), tpOneTime->time());
      T.SetRandomDelay(
          delayToStore(T.RandomDelay(), cbRandom->isChecked(), int(reRandom->Value()), cbRndUnit->currentIndex()));
      break;
    case ttDaily:
      T.SetDaysInterval(rbEveryDay->isChecked() ? 1 : int(reDays->Value()));
      StoreStart(T, dpStartDaily->date(), tpStartDaily->time());
      break;
    case ttWeekly: {
      T.SetWeeksInterval(int(reWeeks->Value()));
      quint32 days = 0;
      // The box index is the bit number: boxes 1 and 5 ticked give 2 + 32 = 34.
      for (int bit = 0; bit < kWeekdays; ++bit)
        if (WeekdayBox(bit)->isChecked()) days |= 1u << bit;
      T.SetDaysOfWeek(days ? days : kMondayBit);
      StoreStart(T, dpStartWeekly->date(), tpStartWeekly->time());
      break;
    }
    default: {
      if (T.TriggerType() == ttMonthly) {
        const quint32 days = ccMonthDays->Selected();
        T.SetDaysOfMonth(days ? days : kFirstBit);
      } else {
        const quint32 weeks = ccMonthStart->Selected();
        T.SetWeeksOfMonth(weeks ? weeks : kFirstBit);
        // The list has its own day order, so its mask is converted before the test for an empty
        // one; kMondayBit is already in the scheduler's order.
        const quint32 days = DaysToSchedulerOrder(ccWeekdays->Selected());
        T.SetDaysOfWeek(days ? days : kMondayBit);
      }
      quint32 months = 0;
      for (int m = 0; m < kMonths; ++m)
        if (MonthBox(m)->isChecked()) months |= 1u << m;
      T.SetMonthsOfYear(months);
      StoreStart(T, dpStartMonthly->date(), tpStartMonthly->time());
      break;
    }
  }
  // Must follow the start written above, because the end time is checked against it.
  StoreAdvanced(Run, T);
}

void TTaskScheduleDialog::StoreStart(TWinTaskTrigger &T, const QDate &Date, const QTime &Time) {
  // Seconds are cut off, so a start that is written lies on the full minute.
  const QDateTime start(Date, QTime(Time.hour(), Time.minute()));
  if (!sameMinute(T.StartTime(), start)) T.SetStartTime(start);
}

void TTaskScheduleDialog::StoreAdvanced(TRun &Run, TWinTaskTrigger &T) {
  // The expiry follows the start too: a start after the end date moves it.
  if (AdvSet.UseEndDate) {
    const QDateTime start = T.StartTime();
    // An end at or before the start is moved to one minute after it: start 5 May 10:00 with end 1
    // May gives 5 May 10:01. AdvSet keeps the end the user chose.
    const QDateTime end = start.isValid() && start >= AdvSet.EndDate ? start.addSecs(kSecsPerMinute) : AdvSet.EndDate;
    if (T.EndTime() != end) T.SetEndTime(end);
  } else if (T.EndTime().isValid() || !T.TaskTrigger()->EndBoundary.isEmpty()) {
    // The raw boundary is tested too, so that a text which gives no valid time is also removed.
    T.SetEndTime(QDateTime());
  }
  // With nothing changed, the stored values stay as they are; the minutes below would lose odd
  // seconds, such as those of a limit of 90 seconds.
  if (AdvSet == Run.LoadedAdv) return;
  if (T.StopAtDurationEnd() != AdvSet.StopEndDuration) T.SetStopAtDurationEnd(AdvSet.StopEndDuration);
  // The dialog counts in minutes, the trigger in seconds: 90 minutes become 5400. Without
  // repetition both values are 0.
  const quint32 duration = AdvSet.RepeatTask ? quint32(AdvSet.MinutesDuration) * kSecsPerMinute : 0;
  const quint32 interval = AdvSet.RepeatTask ? quint32(AdvSet.MinutesInterval) * kSecsPerMinute : 0;
  if (T.Duration() != duration) T.SetDuration(duration);
  if (T.Interval() != interval) T.SetInterval(interval);
  const quint32 limit = AdvSet.UseLimit ? quint32(AdvSet.MinutesLimit) * kSecsPerMinute : 0;
  if (T.ExecutionTimeLimit() != limit) T.SetExecutionTimeLimit(limit);
}
