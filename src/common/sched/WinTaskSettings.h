#pragma once
// A task's settings and actions as the wizard and the task list use them:
// durations in hours, minutes or seconds, numbers as enumerations.
#include "TaskDefinition.h"
#include "TaskSchedError.h"

#include <QString>

#include <memory>
#include <vector>

enum TWinTaskCompatibility { tcAT, tcXP, tcVista, tcWin7, tcWin10 };
enum TMultipleInstances { miParallel, miQueue, miIgnoreNew, miStopExisting };
// Thread priorities as the settings' Priority maps them.
enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };
enum TWinTaskActionType { taExec, taCom, taMail, taMessage };

// The compatibility level new definitions get: the newest.
TWinTaskCompatibility GetOsCompatibility();

class TWinTaskIdleSettings {
 public:
  explicit TWinTaskIdleSettings(TTaskIdleData *Idle) : F(Idle) {}
  quint32 IdleDuration() const;  // seconds
  void SetIdleDuration(quint32 Value);
  quint32 WaitTimeout() const;  // seconds
  void SetWaitTimeout(quint32 Value);
  bool RestartOnIdle() const { return F->RestartOnIdle; }
  void SetRestartOnIdle(bool Value) { F->RestartOnIdle = Value; }
  bool StopOnIdleEnd() const { return F->StopOnIdleEnd; }
  void SetStopOnIdleEnd(bool Value) { F->StopOnIdleEnd = Value; }

 private:
  TTaskIdleData *F;
};

class TWinTaskSettings {
 public:
  explicit TWinTaskSettings(TTaskSettingsData *Settings) : F(Settings), FIdle(&Settings->Idle) {}

  bool AllowDemandStart() const { return F->AllowDemandStart; }
  void SetAllowDemandStart(bool V) { F->AllowDemandStart = V; }
  bool AllowHardTerminate() const { return F->AllowHardTerminate; }
  void SetAllowHardTerminate(bool V) { F->AllowHardTerminate = V; }
  TWinTaskCompatibility Compatibility() const;
  void SetCompatibility(TWinTaskCompatibility V) { F->Compatibility = int(V); }
  // Hours; -1: never (an empty text), 0: at once.
  int DeleteExpiredTaskAfter() const;
  void SetDeleteExpiredTaskAfter(int Hours);
  bool DisallowOnBatteries() const { return F->DisallowStartIfOnBatteries; }
  void SetDisallowOnBatteries(bool V) { F->DisallowStartIfOnBatteries = V; }
  bool StopOnBatteries() const { return F->StopIfGoingOnBatteries; }
  void SetStopOnBatteries(bool V) { F->StopIfGoingOnBatteries = V; }
  // Hours, the part below an hour cut off; 0: no limit.
  quint32 ExecutionTimeLimit() const;
  void SetExecutionTimeLimit(quint32 Hours);
  bool Hidden() const { return F->Hidden; }
  void SetHidden(bool V) { F->Hidden = V; }
  TWinTaskIdleSettings &IdleSettings() { return FIdle; }
  TMultipleInstances MultipleInstances() const;
  void SetMultipleInstances(TMultipleInstances V) { F->MultipleInstances = int(V); }
  TThreadPriority Priority() const;
  void SetPriority(TThreadPriority V);
  quint32 RestartCount() const { return quint32(qMax(0, F->RestartCount)); }
  void SetRestartCount(quint32 V) { F->RestartCount = int(V); }
  // Minutes.
  quint32 RestartInterval() const;
  void SetRestartInterval(quint32 Minutes);
  bool RunIfMissed() const { return F->StartWhenAvailable; }
  void SetRunIfMissed(bool V) { F->StartWhenAvailable = V; }
  bool RunOnlyIfIdle() const { return F->RunOnlyIfIdle; }
  void SetRunOnlyIfIdle(bool V) { F->RunOnlyIfIdle = V; }
  bool RunOnlyIfNetwork() const { return F->RunOnlyIfNetworkAvailable; }
  void SetRunOnlyIfNetwork(bool V) { F->RunOnlyIfNetworkAvailable = V; }
  bool WakeToRun() const { return F->WakeToRun; }
  void SetWakeToRun(bool V) { F->WakeToRun = V; }

 private:
  TTaskSettingsData *F;
  TWinTaskIdleSettings FIdle;
};

class TWinTaskAction {
 public:
  explicit TWinTaskAction(std::shared_ptr<TTaskActionData> Action) : F(std::move(Action)) {}
  std::shared_ptr<TTaskActionData> TaskAction() const { return F; }
  TWinTaskActionType ActionType() const;
  QString ActionTypeAsString() const;
  QString Id() const { return F->Id; }
  void SetId(const QString &V) { F->Id = V; }
  // Program actions only; on another kind these raise ETaskSchedError.
  // ExecPath comes without enclosing double quotes and is written as given.
  QString ExecPath() const;
  void SetExecPath(const QString &V);
  QString ExecArguments() const;
  void SetExecArguments(const QString &V);
  QString ExecWorkDir() const;
  void SetExecWorkDir(const QString &V);

 private:
  std::shared_ptr<TTaskActionData> F;
  void RequireExec() const;
};

// The actions of a definition, in stored order.
class TWinTaskActions {
 public:
  explicit TWinTaskActions(TTaskDefinition *Definition) : FDef(Definition) {}
  int Count() const { return int(FItems.size()); }
  TWinTaskAction &Items(int Index) { return *FItems.at(size_t(Index)); }
  TWinTaskAction &New(TWinTaskActionType Type);
  TWinTaskAction &Add(std::shared_ptr<TTaskActionData> Action);
  void ClearAll();
  void Remove(int Index);
  void Reset() { FItems.clear(); }

 private:
  TTaskDefinition *FDef;
  std::vector<std::unique_ptr<TWinTaskAction>> FItems;
};
