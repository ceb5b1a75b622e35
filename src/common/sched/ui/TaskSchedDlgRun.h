#pragma once
// The task a run of the wizard works on, shared by the parts of its Execute
// (choosing, loading, storing). An existing task is edited as a copy of its
// definition, so that nothing the wizard holds points into the folder list,
// which the programs may read again at any time.
#include "sched/ui/TaskSchedDlg.h"

struct TTaskScheduleDialog::TRun {
  QString Name;                      // the name the task is registered under
  QString OriginalName;              // an existing task's name when it was chosen
  std::unique_ptr<TWinTask> Task;    // the definition being edited
  bool IsNew = true;
  int Position = 0;                  // the folder position the task list gave
  int TrgIndex = -1;                 // the trigger shown; -1: a new one
  TWinTaskTriggerType PrevType = ttDaily;
  int ActionIndex = -1;              // the program action
  QString Params;                    // arguments of a new task
  // What the form showed when it was loaded, so that what the user left
  // alone is written back as it was stored.
  QString LoadedArgs, LoadedBuilt, LoadedWorkDir;
  TAdvancedSettings LoadedAdv;
  bool LoadedAnyUser = false;
  bool Loaded = false;
};
