#pragma once
// The connection to the scheduled tasks that every scheduling program makes
// once at start-up (ConnectTaskScheduler) and hands to its wizard and task
// list. It shows one task folder at a time (the root "\" at first).
//
// Typical use (the wizard and the task list build on these classes):
//   std::unique_ptr<TWinTaskScheduler> sched;
//   const int status = ConnectTaskScheduler(sched);   // keep it
//   if (status < 0) ShowError(GetTaskSchedulerErrorText(status));
//   TWinTaskFolder *folder = sched->TaskFolder();       // tasks as last read
//   std::unique_ptr<TWinTask> task = sched->NewTask();  // a new definition
//   ... fill it: TWinTask (WinTaskDefinition.h), triggers (WinTaskTrigger.h),
//       settings and actions (WinTaskSettings.h); the suite's identity and
//       stored command lines in TaskIdentity.h ...
//   folder->RegisterTask(name, *task, user, password); // -1: ErrorMessage()
//   folder->Tasks(i).Status(), .NextRunTime(), .Run(), .Stop(), .SetEnabled()
#include "WinTaskFolder.h"

#include <QString>

#include <memory>

class TWinTaskScheduler {
 public:
  TWinTaskScheduler();
  TWinTaskScheduler(const TWinTaskScheduler &) = delete;
  TWinTaskScheduler &operator=(const TWinTaskScheduler &) = delete;

  // Connects and reads the folder: the result of Refresh, or the reason there
  // is no connection (SCHED_E_SERVICE_NOT_RUNNING without a runner).
  int Init();
  // Reads the folder Path anew; 0, or its error code (the folder is then empty).
  int Refresh();
  QString Path() const { return FFolder; }
  // Shows another folder and reads it; the result of Refresh.
  int SetPath(const QString &Value);
  // The folder as last read; nullptr before the first read and after a failed one.
  TWinTaskFolder *TaskFolder() { return FTaskFolder.get(); }
  // A new, empty definition with this system's compatibility level.
  std::unique_ptr<TWinTask> NewTask() const;
  // The task runner is installed.
  static bool IsRunning();

 private:
  QString FFolder = QStringLiteral("\\");
  std::unique_ptr<TWinTaskFolder> FTaskFolder;
  int FResult = 0;
};

// Connects the program to its scheduled tasks: SCHED_E_SERVICE_NOT_RUNNING
// (nothing created) when the task runner is not installed, else the
// connection's Init result (the connection exists also when that failed).
int ConnectTaskScheduler(std::unique_ptr<TWinTaskScheduler> &Scheduler);

// The state of a service: 4 (running) for "schedule" while the task runner is
// installed, 1 (stopped) when not; 0 for any other service.
quint8 GetServiceState(const QString &MachineName, const QString &ServiceName);

// The text for a failed connection: "Error on connecting to Windows Task
// Scheduler:" and a line with the reason.
QString GetTaskSchedulerErrorText(int Code);
