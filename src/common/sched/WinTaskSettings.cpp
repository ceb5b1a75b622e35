/*
 * Converts between a task's stored settings and actions, where durations are texts and choices are
 * plain numbers, and the units and enumerations that callers use. The settings classes write
 * straight through a pointer they do not own, so the settings data must outlive them, while an
 * action wrapper shares ownership of its data. Getters replace numbers they do not know with a
 * fallback and leave the stored value alone. The action list pairs the definition's actions with
 * wrappers: creating, removing and clearing change both sides.
 */
#include "WinTaskSettings.h"

#include "GnuGetText.h"
#include "TaskCommandLine.h"
#include "TaskTimes.h"

namespace {

constexpr quint32 kSecondsPerHour = 3600;
constexpr quint32 kSecondsPerMinute = 60;

}  // namespace

TWinTaskCompatibility GetOsCompatibility() { return tcWin10; }

quint32 TWinTaskIdleSettings::IdleDuration() const { return DurationToSeconds(F->Duration); }
void TWinTaskIdleSettings::SetIdleDuration(quint32 Value) { F->Duration = SecondsToDuration(Value); }
quint32 TWinTaskIdleSettings::WaitTimeout() const { return DurationToSeconds(F->WaitTimeout); }
void TWinTaskIdleSettings::SetWaitTimeout(quint32 Value) { F->WaitTimeout = SecondsToDuration(Value); }

TWinTaskCompatibility TWinTaskSettings::Compatibility() const {
  // Stored numbers outside 0..3 read as tcWin10, so 4 and -1 give the same answer.
  return F->Compatibility >= 0 && F->Compatibility <= int(tcWin7) ? TWinTaskCompatibility(F->Compatibility) : tcWin10;
}

int TWinTaskSettings::DeleteExpiredTaskAfter() const {
  // The empty text needs its own test, since the unsigned seconds below could not express "never".
  if (F->DeleteExpiredTaskAfter.isEmpty()) return -1;
  // Whole hours only: 5400 seconds read as 1, and anything under an hour as 0.
  return int(DurationToSeconds(F->DeleteExpiredTaskAfter) / kSecondsPerHour);
}

void TWinTaskSettings::SetDeleteExpiredTaskAfter(int Hours) {
  // Zero gets an explicit text, because an empty one would read back as -1, never.
  if (Hours < 0) F->DeleteExpiredTaskAfter.clear();
  else if (Hours == 0) F->DeleteExpiredTaskAfter = QStringLiteral("PT0S");
  else F->DeleteExpiredTaskAfter = SecondsToDuration(quint32(Hours) * kSecondsPerHour);
}

quint32 TWinTaskSettings::ExecutionTimeLimit() const {
  return DurationToSeconds(F->ExecutionTimeLimit) / kSecondsPerHour;
}

void TWinTaskSettings::SetExecutionTimeLimit(quint32 Hours) {
  F->ExecutionTimeLimit = SecondsToDuration(Hours * kSecondsPerHour);
}

TMultipleInstances TWinTaskSettings::MultipleInstances() const {
  return F->MultipleInstances >= 0 && F->MultipleInstances <= int(miStopExisting) ? TMultipleInstances(F->MultipleInstances)
                                                                                    : miParallel;
}

TThreadPriority TWinTaskSettings::Priority() const {
  // The scale runs downwards, 0 being the most urgent. Numbers 4 to 6 and those outside 0..10 read
  // as tpNormal. Neighbours share a level, so a stored 8 that is read and set again becomes 7.
  switch (F->Priority) {
    case 0: return tpTimeCritical;
    case 1: return tpHighest;
    case 2:
    case 3: return tpHigher;
    case 7:
    case 8: return tpLower;
    case 9: return tpLowest;
    case 10: return tpIdle;
    default: return tpNormal;
  }
}

void TWinTaskSettings::SetPriority(TThreadPriority V) {
  // Each number here reads back through Priority as the same level, for example tpLower gives 7
  // and 7 gives tpLower.
  static const int values[] = {10, 9, 7, 5, 3, 1, 0};  // in the enumeration's order
  F->Priority = values[V];
}

quint32 TWinTaskSettings::RestartInterval() const { return DurationToSeconds(F->RestartInterval) / kSecondsPerMinute; }
void TWinTaskSettings::SetRestartInterval(quint32 Minutes) { F->RestartInterval = SecondsToDuration(Minutes * kSecondsPerMinute); }

TWinTaskActionType TWinTaskAction::ActionType() const {
  // A kind not listed counts as taExec, so RequireExec lets it pass too.
  switch (F->Kind) {
    case TASK_ACTION_COM_HANDLER: return taCom;
    case TASK_ACTION_SEND_EMAIL: return taMail;
    case TASK_ACTION_SHOW_MESSAGE: return taMessage;
    default: return taExec;
  }
}

QString TWinTaskAction::ActionTypeAsString() const {
  // Indexed by TWinTaskActionType, so the order must follow that enumeration.
  static const char *const texts[] = {"Start a program", "File handler", "Send an email", "Display a message"};
  return BvTrRes(texts[ActionType()]);
}

void TWinTaskAction::RequireExec() const {
  if (ActionType() != taExec)
    throw ETaskSchedError(BvTrRes("The action does not start a program"), E_INVALIDARG_CODE);
}

QString TWinTaskAction::ExecPath() const {
  RequireExec();
  // Only the returned copy loses its quotes; the stored path keeps them.
  return UnquotePath(F->Path);
}
void TWinTaskAction::SetExecPath(const QString &V) {
  RequireExec();
  F->Path = V;
}
QString TWinTaskAction::ExecArguments() const {
  RequireExec();
  return F->Arguments;
}
void TWinTaskAction::SetExecArguments(const QString &V) {
  RequireExec();
  F->Arguments = V;
}
QString TWinTaskAction::ExecWorkDir() const {
  RequireExec();
  return F->WorkingDirectory;
}
void TWinTaskAction::SetExecWorkDir(const QString &V) {
  RequireExec();
  F->WorkingDirectory = V;
}

TWinTaskAction &TWinTaskActions::New(TWinTaskActionType Type) {
  static const int kinds[] = {TASK_ACTION_EXEC, TASK_ACTION_COM_HANDLER, TASK_ACTION_SEND_EMAIL, TASK_ACTION_SHOW_MESSAGE};
  auto a = std::make_shared<TTaskActionData>();
  a->Kind = kinds[Type];
  // The definition and the wrapper share one data object, so edits through the returned wrapper
  // reach the definition.
  FDef->Actions.append(a);
  return Add(a);
}

// Leaves the definition's list untouched, so the action should already be in it. The returned
// reference survives later additions, as the vector holds pointers, but ends when the wrapper is
// removed or the list is cleared or reset.
TWinTaskAction &TWinTaskActions::Add(std::shared_ptr<TTaskActionData> Action) {
  FItems.push_back(std::make_unique<TWinTaskAction>(std::move(Action)));
  return *FItems.back();
}

void TWinTaskActions::ClearAll() {
  FDef->Actions.clear();
  FItems.clear();
}

void TWinTaskActions::Remove(int Index) {
  if (Index < 0 || Index >= Count()) return;
  // Matches by pointer, so another action with equal content stays. This must precede the erase,
  // which destroys the wrapper that supplies the pointer.
  FDef->Actions.removeAll(FItems.at(size_t(Index))->TaskAction());
  FItems.erase(FItems.begin() + Index);
}
