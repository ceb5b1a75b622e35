/*
 * Connects a program to its scheduled tasks, with the presence of the task runner program standing
 * for a running service. The constructor makes that check once, Init stops on its stored result or
 * goes on to Refresh, and Refresh builds a new folder object for FFolder and keeps it only when it
 * could be read.
 */
#include "WinTask.h"

#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "TaskService.h"
#include "TaskStore.h"
#include "ErrorCodes.h"

namespace {

constexpr quint8 kServiceStopped = 1;
constexpr quint8 kServiceRunning = 4;

}  // namespace

TWinTaskScheduler::TWinTaskScheduler() : FResult(IsRunning() ? 0 : SCHED_E_SERVICE_NOT_RUNNING) {}

int TWinTaskScheduler::Init() {
  if (FResult < 0) return FResult;
  return Refresh();
}

int TWinTaskScheduler::Refresh() {
  // The old folder goes first, and its tasks with it, so pointers taken from TaskFolder() must not
  // be used after Refresh or SetPath.
  FTaskFolder.reset();
  auto folder = std::make_unique<TWinTaskFolder>(FFolder);
  const int result = folder->Refresh();
  if (result == 0) FTaskFolder = std::move(folder);
  return result;
}

int TWinTaskScheduler::SetPath(const QString &Value) {
  FFolder = Value;
  return Refresh();
}

std::unique_ptr<TWinTask> TWinTaskScheduler::NewTask() const {
  auto task = std::make_unique<TWinTask>();
  task->Settings().SetCompatibility(GetOsCompatibility());
  return task;
}

bool TWinTaskScheduler::IsRunning() { return !TaskRunnerProgram().isEmpty(); }

int ConnectTaskScheduler(std::unique_ptr<TWinTaskScheduler> &Scheduler) {
  if (!TWinTaskScheduler::IsRunning()) return SCHED_E_SERVICE_NOT_RUNNING;
  Scheduler = std::make_unique<TWinTaskScheduler>();
  return Scheduler->Init();
}

quint8 GetServiceState(const QString &MachineName, const QString &ServiceName) {
  // Only an empty machine name is answered for: any other, even this computer's own, gives 0.
  if (!MachineName.isEmpty() || ServiceName.compare(QLatin1String("schedule"), Qt::CaseInsensitive) != 0) return 0;
  return TWinTaskScheduler::IsRunning() ? kServiceRunning : kServiceStopped;
}

QString GetTaskSchedulerErrorText(int Code) {
  if (Code == SCHED_E_OLD_WINDOWS) return BvTrRes("Windows Task Scheduler 2.0 is not available on Windows XP");
  return SafeFormatStr(BvTrRes("Error on connecting to Windows Task Scheduler:\r\n%s"), SystemErrorMessage(Code));
}
