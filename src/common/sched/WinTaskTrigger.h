#pragma once
// A task's triggers as the wizard and the task list use them: each property
// in the unit the dialogs show (seconds, bit sets, clock times), read from
// and written to the trigger's stored texts. A property that the trigger's
// kind does not have reads as 0, empty or false, and writing it is ignored.
#include "TaskDefinition.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

enum TWinTaskTriggerType {
  ttEvent,
  ttTime,
  ttDaily,
  ttWeekly,
  ttMonthly,
  ttMonthlyDow,
  ttIdle,
  ttRegistration,
  ttBoot,
  ttLogon,
  ttSessionStateChange,
  ttCustom
};

// The stored kind of a trigger type, and back (unknown kinds give ttCustom).
int TriggerKindOf(TWinTaskTriggerType Type);
TWinTaskTriggerType TriggerTypeOf(int Kind);

class TWinTaskTrigger {
 public:
  explicit TWinTaskTrigger(std::shared_ptr<TTaskTriggerData> Trigger);

  // Start and end are written with the local zone's offset (valid at that
  // time) when set; a stored boundary with a designator sets it.
  bool UseTimeZone = false;

  std::shared_ptr<TTaskTriggerData> TaskTrigger() const { return F; }
  TWinTaskTriggerType TriggerType() const { return TriggerTypeOf(F->Kind); }
  QString TriggerTypeAsString() const;
  // The one-line description of the task list (see TriggerDescription).
  QString TriggerString() const;

  // Clock times as written (an invalid value: none).
  QDateTime StartTime() const;
  void SetStartTime(const QDateTime &Value);
  QString StartTimeBoundary() const { return F->StartBoundary; }
  QDateTime EndTime() const;
  void SetEndTime(const QDateTime &Value);
  bool Enabled() const { return F->Enabled; }
  void SetEnabled(bool Value) { F->Enabled = Value; }
  QString Id() const { return F->Id; }
  void SetId(const QString &Value) { F->Id = Value; }

  // Seconds.
  quint32 ExecutionTimeLimit() const;
  void SetExecutionTimeLimit(quint32 Value);
  quint32 Interval() const;
  void SetInterval(quint32 Value);
  quint32 Duration() const;
  void SetDuration(quint32 Value);
  bool StopAtDurationEnd() const { return F->StopAtDurationEnd; }
  void SetStopAtDurationEnd(bool Value) { F->StopAtDurationEnd = Value; }
  quint32 Delay() const;  // event, boot and logon triggers
  void SetDelay(quint32 Value);
  quint32 RandomDelay() const;  // time and calendar triggers
  void SetRandomDelay(quint32 Value);

  // Calendar: written only within their ranges.
  int DaysInterval() const;  // daily; written when above 0
  void SetDaysInterval(int Value);
  int WeeksInterval() const;  // weekly; written when above 0
  void SetWeeksInterval(int Value);
  quint32 DaysOfWeek() const;  // weekly and monthly on weekdays: bit 0 Sunday; written for 1..127
  void SetDaysOfWeek(quint32 Value);
  quint32 DaysOfMonth() const;  // monthly: bit n-1 day n, bit 31 the last day; written when above 0
  void SetDaysOfMonth(quint32 Value);
  quint32 MonthsOfYear() const;  // monthly kinds: bit 0 January; written for 1..4095
  void SetMonthsOfYear(quint32 Value);
  quint32 WeeksOfMonth() const;  // monthly on weekdays: bits 0..3 first to fourth, bit 4 last; written for 1..31
  void SetWeeksOfMonth(quint32 Value);
  bool RunOnLastDayOfMonth() const;
  void SetRunOnLastDayOfMonth(bool Value);
  bool RunOnLastWeekOfMonth() const;
  void SetRunOnLastWeekOfMonth(bool Value);
  QString LogonUserId() const;  // logon
  void SetLogonUserId(const QString &Value);
  QString Subscription() const;  // event
  void SetSubscription(const QString &Value);

  // A new trigger's defaults: starts now; a logon trigger for AUserId.
  void SetToDefault(const QString &AUserId);

 private:
  std::shared_ptr<TTaskTriggerData> F;
  bool Is(std::initializer_list<int> Kinds) const;
};

// The triggers of a definition, in stored order.
class TWinTaskTriggers {
 public:
  explicit TWinTaskTriggers(TTaskDefinition *Definition) : FDef(Definition) {}
  int Count() const { return int(FItems.size()); }
  TWinTaskTrigger &Items(int Index) { return *FItems.at(size_t(Index)); }
  // A new trigger appended to the definition.
  TWinTaskTrigger &New(TWinTaskTriggerType Type);
  // A wrapper on a trigger of the definition.
  TWinTaskTrigger &Add(std::shared_ptr<TTaskTriggerData> Trigger);
  // Removes every trigger from the definition and the list.
  void ClearAll();
  // Removes the trigger at Index from the definition and the list.
  void Remove(int Index);
  // Drops the wrappers only (the definition keeps its triggers).
  void Reset() { FItems.clear(); }

 private:
  TTaskDefinition *FDef;
  std::vector<std::unique_ptr<TWinTaskTrigger>> FItems;
};
