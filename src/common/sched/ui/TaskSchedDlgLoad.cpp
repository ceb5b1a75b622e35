// Filling the wizard from a task and one of its triggers.
#include "sched/ui/TaskSchedDlgRun.h"

#include "Clock.h"
#include "platform/WinApiUtils.h"
#include "sched/TaskCommandLine.h"
#include "sched/ui/ScheduleUnits.h"
#include "suite/BvUtils.h"
#include "ui/controls/CheckComboBox.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/RadioGroup.h"
#include "ui/controls/RangeEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimeEdit>

namespace {

// Starting value for the wait. LoadTask puts it into the options before ParseOptions runs and
// ShowProgramOptions then writes the outcome to reWait, so it takes the place of the value the
// page was built with.
constexpr int kWaitAfterLoad = 3;
constexpr int kPromptDelay = 1;
constexpr int kSecsPerMinute = 60;
// The proposed end of a schedule: a year after the task was made, less a second.
constexpr int kProposedEndDays = 366;
constexpr int kWeekdays = 7;
constexpr int kMonths = 12;

}  // namespace

// Takes over what belongs to the task as a whole; LoadTrigger follows and adds what belongs to one
// trigger. With Controls false the fields keep what the previous run left in them, and only the
// Loaded values of Run are taken.
void TTaskScheduleDialog::LoadTask(TRun &Run, bool Controls) {
  TWinTask &task = *Run.Task;
  Run.ActionIndex = task.IndexOfNextExecAction(0);
  // A task need not have a program action. One is then appended, so its index is the new count
  // less one, and the reference below always has an action to refer to.
  if (Run.ActionIndex < 0) {
    task.NewAction(taExec);
    Run.ActionIndex = task.ActionCount() - 1;
  }
  TWinTaskAction &action = task.Actions(Run.ActionIndex);
  if (task.Settings().Compatibility() < tcVista) task.Settings().SetCompatibility(GetOsCompatibility());
  Run.LoadedArgs = action.ExecArguments();
  if (!Controls) {
    // The arguments as the controls would write them now, kept beside LoadedArgs, the text as
    // stored. Without a program page no control holds them, so both are the same text.
    Run.LoadedBuilt = ShowProgPage ? StoredTaskArguments(ProgramOptions(), FPath) : Run.LoadedArgs;
    Run.LoadedWorkDir = UnquotePath(action.ExecWorkDir());
    Run.LoadedAdv = AdvSet;
    Run.LoadedAnyUser = task.LogonType() != ltToken;
    Run.Loaded = true;
    return;
  }

  // Defaults come first because the lines below overwrite only part of the controls; the rest
  // would otherwise show values of an earlier run.
  SetDefaults(Clock::Now());
  edIniFile->clear();
  edJobName->setText(Run.Name);
  leDesc->setText(task.Description());
  (task.LogonType() == ltToken ? rbLoggedUser : rbAnyUser)->setChecked(true);
  UpdateUserControls();
  cbRunLevel->setChecked(task.HighestRunLevel());
  edTasks->clear();
  edUserOptions->clear();
  Run.LoadedWorkDir = UnquotePath(action.ExecWorkDir());
  edWorkDir->setText(Run.LoadedWorkDir);

  TTaskProgramOptions options;
  options.Action = BvAction;
  options.Prompt = kPromptDelay;
  options.Wait = kWaitAfterLoad;
  // A stored task shows the splash screen unless its arguments hide it.
  if (!Run.IsNew) options.Hide = false;
  if (ShowProgPage) {
    ParseOptions(Run.LoadedArgs, FPath, options);
  } else {
    // Without the program page the arguments are not taken apart. PrepareNewTask has filled Params
    // for a new task already, and that text wins.
    if (Run.Params.isEmpty()) Run.Params = Run.LoadedArgs;
    // ShowProgramOptions assigns options.Tasks to FTasks, so an empty list here would wipe the
    // current one.
    options.Tasks = FTasks;
  }
  ShowProgramOptions(options);
  // Has to follow ShowProgramOptions, since ProgramOptions reads the controls back.
  Run.LoadedBuilt = ShowProgPage ? StoredTaskArguments(ProgramOptions(), FPath) : Run.LoadedArgs;
  if (!task.UserId().isEmpty()) edUser->setText(task.UserId());
  laUser->setText(edUser->text());

  TWinTaskSettings &settings = task.Settings();
  // These switches belong to the task; LoadTrigger fills the remaining fields of AdvSet and takes
  // the LoadedAdv copy once both parts are in.
  AdvSet.ReRun = settings.RunIfMissed();
  AdvSet.PowerOnly = settings.DisallowOnBatteries();
  AdvSet.StopBattery = settings.StopOnBatteries();
  AdvSet.WakeUp = settings.WakeToRun();
  AdvSet.NetworkOnly = settings.RunOnlyIfNetwork();
  Run.LoadedAnyUser = rbAnyUser->isChecked();
}

// Returns false for a trigger the wizard cannot show; Execute then reports its type and never
// opens the form. LoadTask has to run first, as AdvSet and edUser are used here.
bool TTaskScheduleDialog::LoadTrigger(TRun &Run, bool Controls) {
  TWinTask &task = *Run.Task;
  // A negative index means the task has no trigger to edit, so the wizard proposes a daily one.
  if (Run.TrgIndex < 0) {
    Run.PrevType = ttDaily;
    if (Controls) {
      laTrigger->setText(Tr("New schedule"));
      rgCycle->SetItemIndex(cycleDaily);
      UpdateConditions();
      Run.LoadedAdv = AdvSet;
    }
    Run.Loaded = true;
    return true;
  }
  TWinTaskTrigger &t = task.Triggers(Run.TrgIndex);
  Run.PrevType = t.TriggerType();
  // A logon trigger counts as supported only if it names a user; one for the logon of any user is
  // refused.
  const bool supported = Run.PrevType == ttEvent || Run.PrevType == ttTime || Run.PrevType == ttDaily ||
                         Run.PrevType == ttWeekly || Run.PrevType == ttMonthly || Run.PrevType == ttMonthlyDow ||
                         (Run.PrevType == ttLogon && !t.LogonUserId().isEmpty());
  if (!supported) return false;
  if (!Controls) {
    Run.Loaded = true;
    return true;
  }
  laTrigger->setText(OrdinalText(Run.TrgIndex + 1).trimmed() + u' ' + Tr("Schedule"));
  cbEnabled->setChecked(t.Enabled());
  const QDateTime now = Clock::Now();
  QDateTime start = t.StartTime();
  // Seconds are dropped from a proposed start: 14:37:52 becomes 14:37:00.
  if (!start.isValid()) start = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()));
  EnableActivation(true);
  // Every picker gets the start, whichever cycle is chosen, so switching to another cycle keeps
  // date and time.
  for (QDateEdit *d : DatePickers()) d->setDate(start.date());
  for (QTimeEdit *tp : TimePickers()) tp->setTime(start.time());

  const QDateTime end = t.EndTime();
  // An end that has passed counts as none, and the proposed end takes its place.
  AdvSet.UseEndDate = end.isValid() && end > now;
  if (AdvSet.UseEndDate) {
    AdvSet.EndDate = end;
  } else {
    // Without a date of its making the task's year starts today.
    const QDateTime made = task.Date().isValid() ? task.Date() : QDateTime(now.date(), QTime(0, 0));
    // From midnight today, 366 days less one second gives 23:59:59 on the day 365 days ahead, so
    // that last day is included in full.
    AdvSet.EndDate = made.addDays(kProposedEndDays).addSecs(-1);
  }
  // An interval of 0 means no repetition, and the minutes in AdvSet then stay as they were.
  // Triggers count in seconds, the wizard in minutes: 3600 becomes 60.
  AdvSet.RepeatTask = t.Interval() != 0;
  if (AdvSet.RepeatTask) {
    AdvSet.MinutesInterval = int(t.Interval() / kSecsPerMinute);
    AdvSet.MinutesDuration = int(t.Duration() / kSecsPerMinute);
  }
  AdvSet.StopEndDuration = t.StopAtDurationEnd();
  AdvSet.UseLimit = t.ExecutionTimeLimit() != 0;
  if (AdvSet.UseLimit) AdvSet.MinutesLimit = int(t.ExecutionTimeLimit() / kSecsPerMinute);
  laUser->setVisible(false);

  switch (Run.PrevType) {
    case ttEvent:
      wut = t.Subscription();
      rgCycle->SetItemIndex(cycleWakeUp);
      laEvent->setText(Tr("On waking up the computer:"));
      // For event and logon triggers the start is optional. The pickers already hold the current
      // time as a proposal, but activation is switched on only if the trigger has a start of its
      // own.
      EnableActivation(t.StartTime().isValid());
      ShowDelay(t.Delay(), reDelay, udDelay, cbDelUnit);
      EnableDelay(t.Delay() > 0);
      break;
    case ttLogon:
      rgCycle->SetItemIndex(cycleLogon);
      laEvent->setText(Tr("On logon of:"));
      EnableActivation(t.StartTime().isValid());
      ShowDelay(t.Delay(), reDelay, udDelay, cbDelUnit);
      EnableDelay(t.Delay() > 0);
      laUser->setText(t.LogonUserId().isEmpty() ? edUser->text() : t.LogonUserId());
      laUser->setVisible(true);
      break;
    case ttTime:
      rgCycle->SetItemIndex(cycleOneTime);
      ShowDelay(t.RandomDelay(), reRandom, udRandom, cbRndUnit);
      EnableRandomDelay(t.RandomDelay() > 0);
      break;
    default:
      LoadCalendarTrigger(t);
      break;
  }
  UpdateConditions();
  // Taken last, so that the copy includes the end, repetition and limit set above.
  Run.LoadedAdv = AdvSet;
  Run.Loaded = true;
  return true;
}

// Handles the four calendar types that LoadTrigger leaves to its default case. Each picks the
// cycle first and then fills the fields of that cycle.
void TTaskScheduleDialog::LoadCalendarTrigger(TWinTaskTrigger &Trigger) {
  switch (Trigger.TriggerType()) {
    case ttDaily: {
      rgCycle->SetItemIndex(cycleDaily);
      const int interval = Trigger.DaysInterval();
      (interval == 1 ? rbEveryDay : rbSkipDays)->setChecked(true);
      if (interval != 1) reDays->SetValue(interval);
      // setChecked emits no clicked signal, so the handler is called by hand; the same holds for
      // rbDayOfMonthClick below.
      rbEveryDayClick();
      break;
    }
    case ttWeekly:
      rgCycle->SetItemIndex(cycleWeekly);
      reWeeks->SetValue(Trigger.WeeksInterval());
      // One bit for each day: a mask of 34 has bits 1 and 5 set, so boxes 1 and 5 are checked and
      // the other five cleared.
      for (int bit = 0; bit < kWeekdays; ++bit) WeekdayBox(bit)->setChecked(Trigger.DaysOfWeek() & (1u << bit));
      break;
    case ttMonthly:
      rgCycle->SetItemIndex(cycleMonthly);
      rbDayOfMonth->setChecked(true);
      rbDayOfMonthClick();
      ccMonthDays->SetSelected(Trigger.DaysOfMonth());
      break;
    case ttMonthlyDow:
      rgCycle->SetItemIndex(cycleMonthly);
      rbSpecialday->setChecked(true);
      rbDayOfMonthClick();
      ccMonthStart->SetSelected(Trigger.WeeksOfMonth());
      // The drop-down list has its own order of days, so the mask is converted first; the weekly
      // boxes above take the bits as they are.
      ccWeekdays->SetSelected(DaysToWizardOrder(Trigger.DaysOfWeek()));
      break;
    default:
      return;
  }
  // Both monthly types share the month boxes, with bit 0 for the first box and bit 11 for the
  // twelfth. Daily and weekly triggers have no month mask to show.
  if (Trigger.TriggerType() == ttMonthly || Trigger.TriggerType() == ttMonthlyDow)
    for (int m = 0; m < kMonths; ++m) MonthBox(m)->setChecked(Trigger.MonthsOfYear() & (1u << m));
}
