// The wizard's Execute: finding or creating the task, showing the form,
// registering what the user chose; and DeleteTrigger.
#include "sched/ui/TaskSchedDlgRun.h"

#include "Clock.h"
#include "ErrorCodes.h"
#include "PathUtils.h"
#include "ProgramIdentity.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "platform/WinApiUtils.h"
#include "sched/TaskService.h"
#include "sched/TaskXml.h"
#include "sched/ui/SelSchedTaskDlg.h"
#include "suite/UnattendedOptions.h"
#include "ui/controls/KxButtons.h"
#include "ui/input/InpText.h"
#include "ui/forms/ShowMessageDlg.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>

namespace {

// Results of the account check of a registration (low 16 bits of the code):
// the logon failures, and a wrong parameter.
constexpr int kLogonFailureFirst = 1326;
constexpr int kLogonFailureLast = 1332;
constexpr int kInvalidParameter = 87;
constexpr int kLowWordMask = 0xFFFF;

QString quoteIfBlank(const QString &Path) { return QuoteIfNeeded(Path, QStringLiteral(" ")); }

// "No scheduled tasks using %s found!" names the program by kind.
QString programOfKind(TBvAction Action) {
  switch (Action) {
    case paSchedule: return QStringLiteral("BvPlaner");
    case paMailkeep: return QStringLiteral("Mailkeep");
    case paStarter: return QStringLiteral("BvStarter");
    default: return QStringLiteral("Borvane");
  }
}

// Letters the program page and the wizard's buttons use already.
const QString kProgramPageLetters = QStringLiteral("BNPIFSAGYODHLURECK");

// Label with an underlined letter that no other control of the page has:
// the first letter of a word that is free, else the first free letter.
QString WithFreeMnemonic(const QString &Label, const QString &Used) {
  int pick = -1;
  for (int i = 0; i < Label.size() && pick < 0; ++i)
    if (Label[i].isLetter() && (i == 0 || Label[i - 1] == u' ') && !Used.contains(Label[i].toUpper())) pick = i;
  for (int i = 0; i < Label.size() && pick < 0; ++i)
    if (Label[i].isLetter() && !Used.contains(Label[i].toUpper())) pick = i;
  QString text = Label;
  if (pick >= 0) text.insert(pick, u'&');
  return text;
}

bool refusedAccount(int Code) {
  const int low = Code & kLowWordMask;
  return (low >= kLogonFailureFirst && low <= kLogonFailureLast) || low == kInvalidParameter;
}

}  // namespace

void TTaskScheduleDialog::SetActionTexts() {
  ActionText = BvActionText(BvAction);
  setWindowTitle(BvWizardCaption(BvAction));
  laTasks->setText(WithFreeMnemonic(BvTasksLabel(BvAction), kProgramPageLetters));
  bbErrorAction->setVisible(BvAction == paBackup);
  btnEditTaskList->setVisible(BvAction != paSchedule && BvAction != paStarter && BvAction != paMailkeep);
  // The task list changes through its button only: typing would not reach it.
  edTasks->setReadOnly(true);
}

int TTaskScheduleDialog::Execute(int AIndex, TBvAction ABvAction, const QString &APath, const QString &ATask,
                                 const QString &AOptions, int &ATaskNr, int &ATrgNr, bool Retry) {
  return Execute(AIndex, 0, ABvAction, APath, ATask, AOptions, ATaskNr, ATrgNr, Retry);
}

int TTaskScheduleDialog::Execute(int AIndex, TBvAction ABvAction, const QString &APath, const QString &ATask,
                                 const QString &AOptions, bool Retry) {
  int taskNr = 0, trgNr = 0;
  return Execute(AIndex, 0, ABvAction, APath, ATask, AOptions, taskNr, trgNr, Retry);
}

int TTaskScheduleDialog::Execute(int AIndex, int ATrgIndex, TBvAction ABvAction, const QString &APath,
                                 const QString &ATask, const QString &AOptions, int &ATaskNr, int &ATrgNr,
                                 bool Retry) {
  ATaskNr = 0;
  if (!IsAvailable() || NoFolder()) {
    if (!IsAvailable()) ErrorDialog(Tr("Scheduled tasks are not available on this computer!"));
    return mrCancel;
  }
  FPath = APath.isEmpty() ? QString() : AddTrailingDelimiter(APath);
  btnBack->setEnabled(false);
  pcSteps->setCurrentIndex(0);
  ActErr = 0;
  BvAction = ABvAction;
  ShowProgPage = BvHasProgramPage(ABvAction);
  pcMain->setCurrentWidget(ShowProgPage ? tsProgram : tsSchedule);
  SetActionTexts();

  auto run = std::make_unique<TRun>();
  int result = AIndex >= 0 ? ChooseTask(*run, AIndex, ATrgIndex, AOptions) : int(mrOk);
  if (result == mrOk && !run->Task) result = PrepareNewTask(*run, AIndex, APath, ATask, AOptions);
  if (result != mrOk) {
    ATaskNr = run->Position;
    ATrgNr = 0;
    return result;
  }
  ATaskNr = run->IsNew ? 0 : TaskSchedule->TaskFolder()->IndexOfTask(run->Name);
  // Retry shows an existing task with the controls of the previous run.
  const bool keepControls = Retry && !run->IsNew && FRun;
  LoadTask(*run, !keepControls);
  if (!LoadTrigger(*run, !keepControls)) {
    ErrorDialog(SafeFormat(Tr("The trigger mode \"%s\" is not supported by Borvane.\r\nPlease use the Windows Task "
                              "Scheduler for editing!"),
                           run->Task->Triggers(run->TrgIndex).TriggerTypeAsString()));
    return mrCancel;
  }
  ATrgNr = run->TrgIndex;
  if (pcMain->currentWidget() == tsSchedule) ShowTriggerPage();
  SetNextCaption(false);
  FRun = std::move(run);
  if (ShowModalAt(CenterOnMainForm) != mrOk) return mrCancel;
  return StoreAndRegister(*FRun, ATask, ATaskNr, ATrgNr);
}

// AIndex 0: the user picks one of the program's tasks; above 0: that task.
int TTaskScheduleDialog::ChooseTask(TRun &Run, int AIndex, int ATrgIndex, const QString &AOptions) {
  if (AIndex > 0) {
    const QString name = TaskNameAt(AIndex);
    if (name.isEmpty() || !TakeExistingTask(Run, name, ATrgIndex)) {
      if (name.isEmpty()) ErrorDialog(SafeFormat(Tr("The scheduled task %u does not exist!"), AIndex));
      return mrCancel;
    }
    return mrOk;
  }
  int position = -1, trigger = 0;
  const int chosen = ShowSelectSchedTaskDialog(ActionText, TaskSchedule, ProgramFilter(), position, trigger);
  if (chosen == mrNo) {
    const QString text = SafeFormat(Tr("No scheduled tasks using %s found!"), programOfKind(BvAction));
    if (BvAction == paStarter) {
      ErrorDialog(text);
      return mrNo;
    }
    return ConfirmDialog(text + QStringLiteral("\r\n") + Tr("Create new task?")) ? mrOk : mrCancel;
  }
  if (chosen == mrYes) return mrYes;
  Run.Position = qMax(0, position);
  TWinTaskFolder *folder = TaskSchedule->TaskFolder();
  const QString name =
      folder && position >= 0 && position < folder->TaskCount() ? folder->Tasks(position).TaskName() : QString();
  if (chosen != mrOk || name.isEmpty()) return mrCancel;
  if (!TakeExistingTask(Run, name, trigger)) return mrCancel;
  if (BvAction == paStarter && StarterEditor()) {
    const int action = Run.Task->IndexOfNextExecAction(0);
    if (action >= 0) {
      QString taskName = Run.Name;
      QString cmdLine = Run.Task->Actions(action).ExecArguments();
      if (!StarterEditor()(Tr("Edit Scheduled Task"), Tr("N&ame of task:"), taskName, cmdLine, AOptions,
                           Tr("Next")))
        return mrCancel;
      Run.Task->Actions(action).SetExecArguments(cmdLine);
      Run.Name = taskName;
    }
  }
  return mrOk;
}

// The task of this name as the folder shows it now, as a copy to edit.
bool TTaskScheduleDialog::TakeExistingTask(TRun &Run, const QString &Name, int ATrgIndex) {
  TaskSchedule->Refresh();
  TWinTaskFolder *folder = TaskSchedule->TaskFolder();
  const int index = folder ? folder->IndexOfTask(Name) : -1;
  if (index < 0) {
    ErrorDialog(SafeFormat(Tr("The scheduled task \"%s\" does not exist any more!"), Name));
    return false;
  }
  TWinRegisteredTask &registered = folder->Tasks(index);
  auto task = std::make_unique<TWinTask>(registered.Definition().Definition());
  const int triggers = task->TriggerCount();
  if (ATrgIndex >= triggers && triggers > 0) {
    ErrorDialog(SafeFormat(Tr("The schedule %u of the scheduled task \"%s\" does not exist any more!"), ATrgIndex + 1,
                           registered.TaskName()));
    return false;
  }
  Run.Name = registered.TaskName();
  Run.OriginalName = Run.Name;
  Run.Task = std::move(task);
  Run.IsNew = false;
  Run.TrgIndex = triggers > 0 ? qMax(-1, ATrgIndex) : -1;
  return true;
}

int TTaskScheduleDialog::PrepareNewTask(TRun &Run, int AIndex, const QString &APath, const QString &ATask,
                                        const QString &AOptions) {
  // A schedule or profile that the task would hand over as an option is
  // reached by no run of it.
  if (BvAction == paSchedule || BvAction == paMailkeep) {
    const QString error = OptionLikeNameError(ATask);
    if (!error.isEmpty()) {
      ErrorDialog(error);
      return mrCancel;
    }
  }
  QString name = NewTaskName(BvAction, ATask);
  Run.Params = NewTaskArguments(BvAction, APath, ATask, AOptions);
  TaskSchedule->Refresh();
  if (NoFolder()) return mrCancel;
  bool present = TaskSchedule->TaskFolder()->IndexOfTask(name) >= 0;
  if (!present && BvAction != paStarter && BvAction != paSchedule) {
    if (!AskNewTaskName(name)) return mrCancel;
    // A name the user typed may be taken: never replace that task unasked.
    present = TaskSchedule->TaskFolder()->IndexOfTask(name) >= 0;
  }
  if (present) {
    if (!ConfirmDialog(SafeFormat(Tr("Task \"%s\" already exists - edit?"), name))) return mrCancel;
    return TakeExistingTask(Run, name, 0) ? mrOk : mrCancel;
  }
  try {
    Run.Task = TaskSchedule->NewTask();
    if (AIndex == -2) {
      QFile file(ATask);
      if (!file.open(QIODevice::ReadOnly))
        throw ETaskSchedError(SafeFormat(Tr("Could not read \"%s\""), ATask), E_INVALIDARG_CODE);
      Run.Task->SetXmlText(DecodeTaskFileBytes(file.readAll()));
      Run.TrgIndex = Run.Task->TriggerCount() > 0 ? 0 : -1;
    } else {
      Run.Task->SetDescription(Tr("This task was created by Borvane"));
      Run.Task->SetAuthor(GetLoginName());
      Run.Task->SetUserId(GetDomainUserName());
      Run.Task->SetDate(Clock::Now());
      TWinTaskAction &action = Run.Task->NewAction(taExec);
      action.SetExecPath(quoteIfBlank(PrgFileName));
      action.SetExecWorkDir(QString());
      action.SetExecArguments(Run.Params);
      Run.TrgIndex = -1;
    }
  } catch (const EBvError &e) {
    Run.Task.reset();
    ErrorDialog(Tr("Error creating new scheduled task!") + QStringLiteral("\r\n- ") + e.Message());
    return mrCancel;
  }
  Run.Name = name;
  Run.IsNew = true;
  return mrOk;
}

bool TTaskScheduleDialog::AskNewTaskName(QString &Name) {
  for (;;) {
    if (!InputText(CenterOnMainForm, ActionText, Tr("Name of new scheduled task:"), false, Name)) return false;
    Name = Name.trimmed();
    if (!Name.isEmpty() && IsValidFileName(Name) && Name != QStringLiteral(".") && Name != QStringLiteral(".."))
      return true;
    // "Task Scheduler" is the message's title, so that the "|" of the list stays in the text.
    ErrorDialog(Tr("Task Scheduler") + u'|' +
                SafeFormat(Tr("\"%s\" contains invalid characters (%s)!"), Name, InvalidFileNameCharsText()));
  }
}

int TTaskScheduleDialog::StoreAndRegister(TRun &Run, const QString &ATask, int &ATaskNr, int &ATrgNr) {
  StoreTask(Run, ATask);
  ATrgNr = Run.TrgIndex;
  TWinTaskFolder *folder = TaskSchedule->TaskFolder();
  if (!folder && TaskSchedule->Refresh() == 0) folder = TaskSchedule->TaskFolder();
  if (!folder) {
    ErrorDialog(Tr("Could not create or modify scheduled task!"));
    return mrCancel;
  }
  // The account is the user's own: no password is needed, none is kept.
  const int position = folder->RegisterTask(Run.Name, *Run.Task, edUser->text(), QString());
  if (position < 0) {
    const int code = folder->ErrorCode();
    // The task service's own texts say all, what is missing and how to get it.
    const bool service = code == kNoTaskServiceCode || code == SCHED_E_SERVICE_NOT_RUNNING;
    ErrorDialog(Tr("Could not create or modify scheduled task!") + QStringLiteral("\r\n") +
                (service ? QString() : SystemErrorMessage(code) + QStringLiteral(" - ")) + folder->ErrorMessage());
    if (!Run.IsNew) TaskSchedule->Refresh();
    return refusedAccount(code) ? mrRetry : mrCancel;
  }
  // A task given another name is the same task: the old one goes.
  if (!Run.IsNew && Run.OriginalName.compare(Run.Name, Qt::CaseInsensitive) != 0 &&
      !folder->DeleteTask(Run.OriginalName))
    ErrorDialog(folder->ErrorMessage());
  ATaskNr = folder->IndexOfTask(Run.Name);
  if (!folder->RegisterNotice().isEmpty()) ShowTypedMessage(folder->RegisterNotice(), mdtWarning);
  return mrOk;
}

int TTaskScheduleDialog::DeleteTrigger(int AIndex, int ATrgIndex) {
  if (!IsAvailable()) return mrCancel;
  const QString name = TaskNameAt(AIndex);
  TRun run;
  if (name.isEmpty() || !TakeExistingTask(run, name, 0)) {
    if (name.isEmpty()) ErrorDialog(SafeFormat(Tr("The scheduled task %u does not exist!"), AIndex));
    return mrCancel;
  }
  if (ATrgIndex < 0 || ATrgIndex >= run.Task->TriggerCount() || !run.Task->DeleteTrigger(ATrgIndex)) {
    ErrorDialog(SafeFormat(Tr("Error deleting schedule %u"), ATrgIndex + 1));
    return mrCancel;
  }
  // The task runs with the user's own account: no password is asked for.
  TWinTaskFolder *folder = TaskSchedule->TaskFolder();
  if (folder->RegisterTask(run.Name, *run.Task, run.Task->UserId(), QString()) >= 0) return mrOk;
  const int code = folder->ErrorCode();
  const bool refused = refusedAccount(code) && (code & kLowWordMask) != kInvalidParameter;
  if (refused)
    ErrorDialog(SystemErrorMessage(code) + QStringLiteral("\r\n") + Tr("Could not create or modify scheduled task!"));
  else
    ErrorDialog(SystemErrorMessage(code) + QStringLiteral(" - \"") + folder->ErrorMessage() + u'"');
  TaskSchedule->Refresh();
  return refused ? mrRetry : mrCancel;
}
