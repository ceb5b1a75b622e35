/*
 * Presents a stored trigger as clock times, seconds and bit sets, and writes changes back to the
 * same shared data. Properties tied to certain kinds go through one kind test, so for other kinds
 * a read gives 0, empty or false and a write is silently dropped. Whether boundaries are written
 * with a zone offset is decided once from the stored start, then held in a flag that callers may
 * change. The trigger list keeps the definition's triggers and their wrappers in step when one is
 * created or removed.
 */
#include "WinTaskTrigger.h"

#include "Clock.h"
#include "GnuGetText.h"
#include "TaskTexts.h"
#include "TaskTimes.h"

namespace {

// Each maximum is its set with every bit on: seven weekdays, twelve months, five weeks of the
// month. A larger value would carry a bit without a meaning.
constexpr int kMaxDaysOfWeek = 127;
constexpr quint32 kMaxMonths = 4095;
constexpr quint32 kMaxWeeks = 31;
constexpr int kSessionStateType = 11;

const int kCalendar[] = {TASK_TRIGGER_DAILY, TASK_TRIGGER_WEEKLY, TASK_TRIGGER_MONTHLY, TASK_TRIGGER_MONTHLYDOW};

}  // namespace

int TriggerKindOf(TWinTaskTriggerType Type) {
  // Up to ttLogon a type and its stored kind share one number, so the enumeration's order must not
  // change there.
  if (Type <= ttLogon) return int(Type);
  return Type == ttSessionStateChange ? TASK_TRIGGER_SESSION_STATE_CHANGE : TASK_TRIGGER_CUSTOM;
}

TWinTaskTriggerType TriggerTypeOf(int Kind) {
  if (Kind >= TASK_TRIGGER_EVENT && Kind <= TASK_TRIGGER_LOGON) return TWinTaskTriggerType(Kind);
  // Session state needs its own case because the numbering parts here: the stored kind is 11,
  // while ttSessionStateChange is 10 and a plain cast of 11 would give ttCustom.
  return Kind == kSessionStateType ? ttSessionStateChange : ttCustom;
}

TWinTaskTrigger::TWinTaskTrigger(std::shared_ptr<TTaskTriggerData> Trigger) : F(std::move(Trigger)) {
  bool hasZone = false;
  // Only the zone flag is wanted, the parsed time is dropped. A start stored with a designator
  // thus keeps one when it is rewritten. The end boundary is not consulted, although the flag
  // governs how it is written as well.
  IsoToDateTime(F->StartBoundary, hasZone);
  UseTimeZone = hasZone;
}

bool TWinTaskTrigger::Is(std::initializer_list<int> Kinds) const {
  for (int k : Kinds)
    if (F->Kind == k) return true;
  return false;
}

QString TWinTaskTrigger::TriggerTypeAsString() const {
  // Indexed by TWinTaskTriggerType; "Monthly" stands twice because both monthly types show the
  // same text.
  static const char *const texts[] = {"On an event", "One time", "Daily", "Weekly", "Monthly", "Monthly",
                                      "On idle", "On task creation/modification", "At startup", "At log on",
                                      "On session state change", "Custom trigger"};
  return BvTrRes(texts[TriggerType()]);
}

QString TWinTaskTrigger::TriggerString() const { return TriggerDescription(*F); }

QDateTime TWinTaskTrigger::StartTime() const { return IsoToDateTime(F->StartBoundary); }
// UseTimeZone is read at this moment, so set it before the times; changing it later does not
// rewrite a stored boundary.
void TWinTaskTrigger::SetStartTime(const QDateTime &Value) { F->StartBoundary = DateTimeToIso(UseTimeZone, Value); }
QDateTime TWinTaskTrigger::EndTime() const { return IsoToDateTime(F->EndBoundary); }
void TWinTaskTrigger::SetEndTime(const QDateTime &Value) { F->EndBoundary = DateTimeToIso(UseTimeZone, Value); }

// The limit and the repetition values below are not tied to a kind, so they are read and written
// for any trigger.
quint32 TWinTaskTrigger::ExecutionTimeLimit() const { return DurationToSeconds(F->ExecutionTimeLimit); }
void TWinTaskTrigger::SetExecutionTimeLimit(quint32 Value) { F->ExecutionTimeLimit = SecondsToDuration(Value); }
quint32 TWinTaskTrigger::Interval() const { return DurationToSeconds(F->RepetitionInterval); }
void TWinTaskTrigger::SetInterval(quint32 Value) { F->RepetitionInterval = SecondsToDuration(Value); }
quint32 TWinTaskTrigger::Duration() const { return DurationToSeconds(F->RepetitionDuration); }
void TWinTaskTrigger::SetDuration(quint32 Value) { F->RepetitionDuration = SecondsToDuration(Value); }

quint32 TWinTaskTrigger::Delay() const {
  // A delay stored in a trigger of another kind stays in the data but reads as 0.
  return Is({TASK_TRIGGER_EVENT, TASK_TRIGGER_BOOT, TASK_TRIGGER_LOGON}) ? DurationToSeconds(F->Delay) : 0;
}
void TWinTaskTrigger::SetDelay(quint32 Value) {
  if (Is({TASK_TRIGGER_EVENT, TASK_TRIGGER_BOOT, TASK_TRIGGER_LOGON})) F->Delay = SecondsToDuration(Value);
}
quint32 TWinTaskTrigger::RandomDelay() const {
  return Is({TASK_TRIGGER_TIME, kCalendar[0], kCalendar[1], kCalendar[2], kCalendar[3]}) ? DurationToSeconds(F->RandomDelay) : 0;
}
void TWinTaskTrigger::SetRandomDelay(quint32 Value) {
  if (Is({TASK_TRIGGER_TIME, kCalendar[0], kCalendar[1], kCalendar[2], kCalendar[3]}))
    F->RandomDelay = SecondsToDuration(Value);
}

int TWinTaskTrigger::DaysInterval() const { return Is({TASK_TRIGGER_DAILY}) ? F->DaysInterval : 0; }
void TWinTaskTrigger::SetDaysInterval(int Value) {
  // A refused value leaves the earlier interval in place and gives no sign, so a caller can only
  // notice by reading it back.
  if (Is({TASK_TRIGGER_DAILY}) && Value > 0) F->DaysInterval = Value;
}
int TWinTaskTrigger::WeeksInterval() const { return Is({TASK_TRIGGER_WEEKLY}) ? F->WeeksInterval : 0; }
void TWinTaskTrigger::SetWeeksInterval(int Value) {
  if (Is({TASK_TRIGGER_WEEKLY}) && Value > 0) F->WeeksInterval = Value;
}
quint32 TWinTaskTrigger::DaysOfWeek() const {
  return Is({TASK_TRIGGER_WEEKLY, TASK_TRIGGER_MONTHLYDOW}) ? F->DaysOfWeek : 0;
}
void TWinTaskTrigger::SetDaysOfWeek(quint32 Value) {
  // Monday and Friday are bits 1 and 5, thus 2 + 32 = 34. 0 is refused, so the last remaining
  // weekday cannot be cleared here.
  if (Is({TASK_TRIGGER_WEEKLY, TASK_TRIGGER_MONTHLYDOW}) && Value >= 1 && Value <= kMaxDaysOfWeek) F->DaysOfWeek = Value;
}
quint32 TWinTaskTrigger::DaysOfMonth() const { return Is({TASK_TRIGGER_MONTHLY}) ? F->DaysOfMonth : 0; }
void TWinTaskTrigger::SetDaysOfMonth(quint32 Value) {
  // No upper limit is needed, as all 32 bits have a meaning: days 1 and 15 give 1 + 16384 = 16385.
  // The whole set is replaced, including the last-day bit, so call SetRunOnLastDayOfMonth after
  // this.
  if (Is({TASK_TRIGGER_MONTHLY}) && Value > 0) F->DaysOfMonth = Value;
}
quint32 TWinTaskTrigger::MonthsOfYear() const {
  return Is({TASK_TRIGGER_MONTHLY, TASK_TRIGGER_MONTHLYDOW}) ? F->MonthsOfYear : 0;
}
void TWinTaskTrigger::SetMonthsOfYear(quint32 Value) {
  // January and December give 1 + 2048 = 2049; all twelve months give 4095.
  if (Is({TASK_TRIGGER_MONTHLY, TASK_TRIGGER_MONTHLYDOW}) && Value >= 1 && Value <= kMaxMonths) F->MonthsOfYear = Value;
}
quint32 TWinTaskTrigger::WeeksOfMonth() const { return Is({TASK_TRIGGER_MONTHLYDOW}) ? F->WeeksOfMonth : 0; }
void TWinTaskTrigger::SetWeeksOfMonth(quint32 Value) {
  // First and last week give 1 + 16 = 17. This replaces the last-week bit too, so
  // SetRunOnLastWeekOfMonth belongs after it.
  if (Is({TASK_TRIGGER_MONTHLYDOW}) && Value >= 1 && Value <= kMaxWeeks) F->WeeksOfMonth = Value;
}
bool TWinTaskTrigger::RunOnLastDayOfMonth() const {
  return Is({TASK_TRIGGER_MONTHLY}) && (F->DaysOfMonth & kLastDayOfMonthBit);
}
void TWinTaskTrigger::SetRunOnLastDayOfMonth(bool Value) {
  if (!Is({TASK_TRIGGER_MONTHLY})) return;
  // Changes the one bit and keeps the chosen days. Unlike SetDaysOfMonth, it can leave 0, when the
  // last day was the only one set.
  F->DaysOfMonth = Value ? (F->DaysOfMonth | kLastDayOfMonthBit) : (F->DaysOfMonth & ~kLastDayOfMonthBit);
}
bool TWinTaskTrigger::RunOnLastWeekOfMonth() const {
  return Is({TASK_TRIGGER_MONTHLYDOW}) && (F->WeeksOfMonth & kLastWeekOfMonthBit);
}
void TWinTaskTrigger::SetRunOnLastWeekOfMonth(bool Value) {
  if (!Is({TASK_TRIGGER_MONTHLYDOW})) return;
  F->WeeksOfMonth = Value ? (F->WeeksOfMonth | kLastWeekOfMonthBit) : (F->WeeksOfMonth & ~kLastWeekOfMonthBit);
}
QString TWinTaskTrigger::LogonUserId() const { return Is({TASK_TRIGGER_LOGON}) ? F->UserId : QString(); }
void TWinTaskTrigger::SetLogonUserId(const QString &Value) {
  if (Is({TASK_TRIGGER_LOGON})) F->UserId = Value;
}
QString TWinTaskTrigger::Subscription() const { return Is({TASK_TRIGGER_EVENT}) ? F->Subscription : QString(); }
void TWinTaskTrigger::SetSubscription(const QString &Value) {
  if (Is({TASK_TRIGGER_EVENT})) F->Subscription = Value;
}

void TWinTaskTrigger::SetToDefault(const QString &AUserId) {
  SetStartTime(Clock::Now());
  // Needs no kind test here, since the setter ignores the user for anything but a logon trigger.
  SetLogonUserId(AUserId);
}

TWinTaskTrigger &TWinTaskTriggers::New(TWinTaskTriggerType Type) {
  auto t = std::make_shared<TTaskTriggerData>();
  // The kind comes before the trigger is handed out, because the setters accept or drop values by
  // it.
  t->Kind = TriggerKindOf(Type);
  FDef->Triggers.append(t);
  return Add(t);
}

// Does not append to the definition. The wrapper's constructor reads the start boundary, so fill
// that in beforehand if its zone form is to be kept.
TWinTaskTrigger &TWinTaskTriggers::Add(std::shared_ptr<TTaskTriggerData> Trigger) {
  FItems.push_back(std::make_unique<TWinTaskTrigger>(std::move(Trigger)));
  return *FItems.back();
}

void TWinTaskTriggers::ClearAll() {
  FDef->Triggers.clear();
  FItems.clear();
}

void TWinTaskTriggers::Remove(int Index) {
  if (Index < 0 || Index >= Count()) return;
  // Compares pointers, so a trigger with equal content stays. It runs before the erase because the
  // wrapper supplies the pointer.
  FDef->Triggers.removeAll(FItems.at(size_t(Index))->TaskTrigger());
  FItems.erase(FItems.begin() + Index);
}
