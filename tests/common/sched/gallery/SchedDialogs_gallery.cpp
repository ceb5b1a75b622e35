// The scheduled-task wizard page by page, its advanced and error-action
// dialogs, the task list with tasks in different states, and the desktop
// shortcut dialog. The task list reads a task store of its own below the
// gallery's private home, written directly: nothing is registered with the
// user's timer or crontab.
#include "Gallery.h"

#include "sched/TaskCommandLine.h"
#include "sched/TaskService.h"
#include "sched/TaskState.h"
#include "sched/TaskStore.h"
#include "sched/WinTask.h"
#include "sched/ui/AdvancedScheduleDlg.h"
#include "sched/ui/DesktopIconDlg.h"
#include "sched/ui/ErrorActionDlg.h"
#include "sched/ui/SelSchedTaskDlg.h"
#include "sched/ui/TaskSchedDlg.h"
#include "ui/controls/CheckComboBox.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/RadioGroup.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

namespace {

// One dialog object is carried through the whole sequence, so each picture shows the state the
// steps before it left behind. Execute is not called: pages are switched and handlers are run
// directly, and whatever the wizard's own flow would update has to be updated here. When steps are
// reordered, check what the later pictures take over from the earlier ones.
void snapWizard(TGallerySnap &s) {
  TTaskScheduleDialog w;
  w.BvAction = paBackup;
  w.SetActionTexts();
  w.edJobName->setText(QStringLiteral("Backup-Documents"));
  TTaskProgramOptions o;
  o.Action = paBackup;
  o.Tasks = QStringLiteral("Documents,\"Photos 2024\"");
  o.EndAction = 4;
  o.ActErr = eaTaskNotFound;
  o.LogMode = 1;
  o.UserOptions = QStringLiteral("/verify");
  w.ShowProgramOptions(o);
  w.edWorkDir->setText(QStringLiteral("/home/anna/Borvane"));
  // Set by hand because no Next click led here. It is enabled again below, once the schedule page
  // is put up in the same direct way.
  w.btnBack->setEnabled(false);
  w.show();
  s.snap(&w, QStringLiteral("sched-wizard-program"));

  w.pcMain->setCurrentWidget(w.tsSchedule);
  w.btnBack->setEnabled(true);
  const struct {
    int Cycle;
    const char *Name;
  } pages[] = {{cycleDaily, "daily"},      {cycleWeekly, "weekly"}, {cycleMonthly, "monthly"},
               {cycleOneTime, "one-time"}, {cycleLogon, "logon"},   {cycleWakeUp, "wake-up"}};
  w.rbSkipDays->setChecked(true);
  // QAbstractButton::setChecked does not emit clicked(), so the click handler is called directly
  // after the radio button is set. The same pairing is used for rbSpecialday below.
  w.rbEveryDayClick();
  w.cbTuesday->setChecked(true);
  // Sets bits 0, 14 and 31. The literals are unsigned because shifting a signed 1 by 31 would
  // overflow an int.
  w.ccMonthDays->SetSelected(1u | (1u << 14) | (1u << 31));
  w.EnableRandomDelay(true);
  w.EnableDelay(true);
  for (const auto &p : pages) {
    // The group's index picks the kind of schedule and ShowTriggerPage then brings up its page, so
    // the index has to be set first. The table's name completes the picture's name, for example
    // "sched-wizard-daily".
    w.rgCycle->SetItemIndex(p.Cycle);
    w.ShowTriggerPage();
    s.snap(&w, QStringLiteral("sched-wizard-") + QLatin1String(p.Name));
  }
  // The loop ended on the wake-up kind, so monthly is chosen again for its second form: months by
  // bits 1 and 4 (2 + 16), weekdays by bit 4.
  w.rgCycle->SetItemIndex(cycleMonthly);
  w.rbSpecialday->setChecked(true);
  w.rbDayOfMonthClick();
  w.ccMonthStart->SetSelected(2u | 16u);
  w.ccWeekdays->SetSelected(16u);
  w.ShowTriggerPage();
  s.snap(&w, QStringLiteral("sched-wizard-monthly-weekdays"));
  w.leDesc->setText(QStringLiteral("This task was created by Borvane"));
  w.btnNextClick();
  s.snap(&w, QStringLiteral("sched-wizard-user"));
  w.rbAnyUser->setChecked(true);
  // Brings the page in line with the radio button set from code, before the second picture of the
  // same page.
  w.UpdateUserControls();
  s.snap(&w, QStringLiteral("sched-wizard-user-any"));
}

void snapAdvanced(TGallerySnap &s) {
  TAdvancedScheduleDialog d;
  TAdvancedSettings a;
  // The minute values suit different units: 90 is no whole number of hours, 480 is eight hours,
  // and 4320 is three days (3 * 1440).
  a.RepeatTask = true;
  a.MinutesInterval = 90;
  a.MinutesDuration = 480;
  a.UseLimit = true;
  a.MinutesLimit = 4320;
  a.ReRun = true;
  // Execute returns only when the dialog has closed, so the picture has to be arranged before it
  // is called. The error-action and shortcut pictures keep to the same order.
  s.snapWhenShown(&d, QStringLiteral("sched-advanced"));
  d.Execute(a);
}

void snapErrorAction(TGallerySnap &s) {
  TErrorActionDialog d;
  // The two flags are 1 and 16, so the mask is 17 and two boxes are ticked.
  int mask = eaTaskNotFound | eaOtherErrors;
  s.snapWhenShown(&d, QStringLiteral("sched-error-action"));
  d.Execute(CenterOnScreen, QStringLiteral("Shutdown"), mask);
}

// Tasks of the gallery's program, as the runner would have left them.
void writeTasks() {
  const QString program = QCoreApplication::applicationFilePath();
  const QString dir = TaskFolderDir(QStringLiteral("\\"));
  QDir().mkpath(dir);
  const QDateTime now = QDateTime::currentDateTime();
  // AgoDays counts only for tasks that have run; the row with SCHED_S_TASK_HAS_NOT_RUN gets no
  // last run time, whatever stands there.
  const struct {
    const char *Name;
    int Kind;
    bool Enabled;
    int Result;   // SCHED_S_TASK_HAS_NOT_RUN: never ran
    int AgoDays;
    bool Running;
  } tasks[] = {
      {"Schedule-Week End", TASK_TRIGGER_WEEKLY, true, 0, 2, false},
      {"Schedule-Daily documents", TASK_TRIGGER_DAILY, true, 2, 1, false},
      {"Schedule-Monthly archive", TASK_TRIGGER_MONTHLY, false, 0, 20, false},
      {"Schedule-After resume", TASK_TRIGGER_EVENT, true, SCHED_S_TASK_HAS_NOT_RUN, 0, false},
      {"Schedule-Now", TASK_TRIGGER_DAILY, true, 0, 0, true},
  };
  for (const auto &t : tasks) {
    TTaskDefinition d;
    d.Registration.Author = QStringLiteral("anna");
    d.Registration.Description = QStringLiteral("This task was created by Borvane");
    d.Registration.Date = QStringLiteral("2024-02-03T04:05:06");
    d.Principal.UserId = QStringLiteral("HOST\\anna");
    d.Settings.Enabled = t.Enabled;
    auto a = std::make_shared<TTaskActionData>();
    a->Path = program;
    // Cuts the nine characters of "Schedule-" off the name, so "Schedule-Week End" passes "Week
    // End" as its first argument. A new name in the table needs the same prefix.
    a->Arguments = JoinTaskArguments({QString::fromUtf8(t.Name).mid(9), QStringLiteral("/hide")});
    d.Actions << a;
    auto trigger = std::make_shared<TTaskTriggerData>();
    // Only the kind differs between the triggers; the interval and mask fields are filled alike
    // for all of them. 0x41 is bits 0 and 6, Sunday and Saturday in the scheduler's order, and
    // 0xFFF has one bit for each of the twelve months.
    trigger->Kind = t.Kind;
    trigger->StartBoundary = QStringLiteral("2024-01-01T07:00:00");
    trigger->DaysInterval = 1;
    trigger->WeeksInterval = 1;
    trigger->DaysOfWeek = 0x41;
    trigger->DaysOfMonth = 1;
    trigger->MonthsOfYear = 0xFFF;
    d.Triggers << trigger;
    const QString file = dir + u'/' + QString::fromUtf8(t.Name) + QStringLiteral(".xml");
    SaveTaskFile(file, d);
    TTaskRunState state;
    state.LastResult = t.Result;
    // Goes back the given days and one more hour: 2 days ago means 49 hours, and 0 still gives a
    // time in the past. A task that never ran keeps the default value.
    if (t.Result != SCHED_S_TASK_HAS_NOT_RUN) state.LastRunTime = now.addDays(-t.AgoDays).addSecs(-3600);
    if (t.Running) {
      // This very process stands in for the run, so the list sees it alive.
      TTaskInstance i;
      // A pid can be given to another process later, so the start ticks and the boot id are stored
      // with it. Supervisor and program are both this process and get the same values.
      i.SupervisorPid = i.ProgramPid = ::getpid();
      i.SupervisorStart = i.ProgramStart = ProcessStartTicks(::getpid());
      i.BootId = CurrentBootId();
      i.StartedSecs = now.toSecsSinceEpoch();
      state.Instances << i;
    }
    WriteTaskState(TaskStateFile(file), state);
  }
}

void snapTaskList(TGallerySnap &s) {
  SetTaskRunnerProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/bv-taskrun"));
  writeTasks();
  std::unique_ptr<TWinTaskScheduler> sched;
  if (ConnectTaskScheduler(sched) < 0) return;
  TSelectSchedTaskDialog d;
  int task = -1, trigger = 0;
  // Execute blocks in an event loop of its own, so a timer does the work from inside it. It polls
  // until the dialog is visible, stops itself before the picture is taken so that it is not
  // entered twice, and ends Execute through the Cancel button. The lambda uses locals by
  // reference, which all outlive the call to Execute.
  auto *timer = new QTimer(&d);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, &d, [&] {
    if (!d.isVisible()) return;
    timer->stop();
    d.lvTasks->setCurrentItem(d.lvTasks->topLevelItem(1));
    s.snap(&d, QStringLiteral("sched-task-list"));
    d.btbCancel->click();
  });
  timer->start();
  // The file name handed over is that of the program writeTasks put into the action of each task.
  d.Execute(QStringLiteral("Alternating schedule"), sched.get(),
            QFileInfo(QCoreApplication::applicationFilePath()).fileName(), task, trigger);
  SetTaskRunnerProgram(QString());
}

void snapShortcut(TGallerySnap &s) {
  {
    TDesktopIconDialog d;
    QString name = QStringLiteral("BvSched-Week End"), desc = QStringLiteral("Week End"),
            options = QStringLiteral("/hide /logmode:1 /end:shutdown /erractions:3");
    int runAs = 0, autoTask = -1;
    s.snapWhenShown(&d, QStringLiteral("sched-shortcut"));
    d.Execute(QStringLiteral("Create desktop shortcut for alternating backup"), QStringLiteral("\"Week End\""),
              QStringLiteral("1:Documents,2:Pictures"), name, desc, options, runAs, autoTask);
  }
  {
    TDesktopIconDialog d;
    QString name = QStringLiteral("Backup groups"), desc, options = QStringLiteral("/prompt:error /parallel");
    int runAs = -1, autoTask = -1;
    s.snapWhenShown(&d, QStringLiteral("sched-shortcut-tasks"));
    d.Execute(QStringLiteral("Create desktop shortcut"), QStringLiteral("Daily \"Week End\" Archive"), QString(), name,
              desc, options, runAs, autoTask);
  }
}

}  // namespace

// Ties the name of each group to the function that takes its pictures. The pictures' own names
// begin with the name of their group.
BV_GALLERY_SHOTS({"sched-wizard", snapWizard}, {"sched-advanced", snapAdvanced},
                 {"sched-error-action", snapErrorAction}, {"sched-task-list", snapTaskList},
                 {"sched-shortcut", snapShortcut});
