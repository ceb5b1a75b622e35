/*
 * Gives callers one editable view of the definition held in FDef. Simple properties go straight to
 * it, while the settings, action and trigger wrappers are built on pointers into it, so FDef must
 * keep the same object for the life of the task. Refresh rebuilds the wrapper lists after the
 * content has been replaced. NewAction and the two searches share FSelectedAction, so each of them
 * moves the selection.
 */
#include "WinTaskDefinition.h"

#include "GnuGetText.h"
#include "TaskCommandLine.h"
#include "TaskTexts.h"
#include "TaskTimes.h"
#include "TaskXml.h"

TWinTask::TWinTask() : TWinTask(TTaskDefinition()) {}

TWinTask::TWinTask(const TTaskDefinition &Definition)
    : FDef(std::make_unique<TTaskDefinition>(Definition.Clone())),
      FSettings(&FDef->Settings),
      FActions(FDef.get()),
      FTriggers(FDef.get()) {
  Refresh();
}

QDateTime TWinTask::Date() const { return IsoToDateTime(FDef->Registration.Date); }
void TWinTask::SetDate(const QDateTime &V) { FDef->Registration.Date = DateTimeToIso(false, V); }
QString TWinTask::DateAsString() const { return TaskTimeToText(Date()); }

TLogonType TWinTask::LogonType() const {
  // A stored number outside 1 to 6, such as 7, reads as ltNone instead of an invalid enum value.
  const int t = FDef->Principal.LogonType;
  return t >= int(ltPassword) && t <= int(ltTokenPassword) ? TLogonType(t) : ltNone;
}

QString TWinTask::XmlText() const { return WriteTaskXml(*FDef); }

// ReadTaskXml raises before the assignment, so a bad document leaves the old definition and its
// wrappers as they were. Assigning into the existing object keeps the wrappers' pointers to it
// good.
void TWinTask::SetXmlText(const QString &Xml) {
  *FDef = ReadTaskXml(Xml);
  Refresh();
}

QString TWinTask::CompatibilityAsString() const {
  static const char *const texts[] = {"deprecated", "Windows XP", "Windows Vista", "Windows 7", "Windows 10"};
  return BvTrRes(texts[TWinTaskSettings(&FDef->Settings).Compatibility()]);
}

void TWinTask::Refresh() {
  FActions.Reset();
  FTriggers.Reset();
  for (const auto &t : FDef->Triggers) FTriggers.Add(t);
  for (const auto &a : FDef->Actions) FActions.Add(a);
}

TWinTaskAction &TWinTask::NewAction(TWinTaskActionType Type) {
  TWinTaskAction &a = FActions.New(Type);
  FSelectedAction = FActions.Count() - 1;
  return a;
}

bool TWinTask::DeleteAction(int Index) {
  if (Index < 0 || Index >= FActions.Count()) return true;
  FActions.Remove(Index);
  return true;
}

TWinTaskTrigger &TWinTask::NewTrigger(TWinTaskTriggerType Type) {
  TWinTaskTrigger &t = FTriggers.New(Type);
  t.SetToDefault(UserId());
  return t;
}

bool TWinTask::DeleteTrigger(int Index) {
  if (Index < 0 || Index >= FTriggers.Count()) return true;
  FTriggers.Remove(Index);
  return true;
}

int TWinTask::IndexOfApp(const QString &AppFilter) {
  FSelectedAction = -1;
  for (int i = 0; i < FActions.Count(); ++i) {
    TWinTaskAction &a = FActions.Items(i);
    if (a.ActionType() == taExec && IsTaskProgram(a.ExecPath(), AppFilter)) {
      FSelectedAction = i;
      break;
    }
  }
  return FSelectedAction;
}

int TWinTask::IndexOfNextExecAction(int FromIndex) {
  FSelectedAction = -1;
  // To walk through the program actions, pass the last result plus 1; a negative FromIndex starts
  // at 0.
  for (int i = qMax(0, FromIndex); i < FActions.Count(); ++i)
    if (FActions.Items(i).ActionType() == taExec) {
      FSelectedAction = i;
      break;
    }
  return FSelectedAction;
}

bool IsTaskProgram(const QString &ExecPath, const QString &AppFilter) {
  // Case counts here, and a filter may carry folders: "bin/BvPlaner" fits "/opt/bin/BvPlaner" but
  // not "/opt/sbin/BvPlaner".
  if (AppFilter.isEmpty()) return false;
  const QString path = UnquotePath(ExecPath);
  if (path == AppFilter) return true;
  // A filter with folders names a path's end at a folder boundary.
  return path.endsWith(u'/' + (AppFilter.startsWith(u'/') ? AppFilter.mid(1) : AppFilter));
}
