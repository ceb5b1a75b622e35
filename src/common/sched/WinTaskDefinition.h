#pragma once
// A task definition as the wizard and the task list use it: registration
// data, principal, user data, settings, actions and triggers. It owns its
// definition; the action, trigger and settings wrappers it hands out stay
// valid while it lives (an action or trigger wrapper until it is removed).
#include "TaskDefinition.h"
#include "WinTaskSettings.h"
#include "WinTaskTrigger.h"

#include <QDateTime>
#include <QString>

// Logon types in the Task Scheduler's order (0 to 6).
enum TLogonType { ltNone, ltPassword, ltS4U, ltToken, ltGroup, ltService, ltTokenPassword };

class TWinTask {
 public:
  // An empty definition (settings at the Task Scheduler's defaults).
  TWinTask();
  explicit TWinTask(const TTaskDefinition &Definition);
  TWinTask(const TWinTask &) = delete;
  TWinTask &operator=(const TWinTask &) = delete;

  const TTaskDefinition &Definition() const { return *FDef; }

  QString Description() const { return FDef->Registration.Description; }
  void SetDescription(const QString &V) { FDef->Registration.Description = V; }
  QString Author() const { return FDef->Registration.Author; }
  void SetAuthor(const QString &V) { FDef->Registration.Author = V; }
  QString Documentation() const { return FDef->Registration.Documentation; }
  void SetDocumentation(const QString &V) { FDef->Registration.Documentation = V; }
  // The registration date, written without time zone.
  QDateTime Date() const;
  void SetDate(const QDateTime &V);
  QString DateAsString() const;

  QString Id() const { return FDef->Principal.Id; }
  void SetId(const QString &V) { FDef->Principal.Id = V; }
  QString DisplayName() const { return FDef->Principal.DisplayName; }
  void SetDisplayName(const QString &V) { FDef->Principal.DisplayName = V; }
  QString UserId() const { return FDef->Principal.UserId; }
  void SetUserId(const QString &V) { FDef->Principal.UserId = V; }
  QString GroupId() const { return FDef->Principal.GroupId; }
  void SetGroupId(const QString &V) { FDef->Principal.GroupId = V; }
  TLogonType LogonType() const;
  void SetLogonType(TLogonType V) { FDef->Principal.LogonType = int(V); }
  bool HighestRunLevel() const { return FDef->Principal.HighestRunLevel; }
  void SetHighestRunLevel(bool V) { FDef->Principal.HighestRunLevel = V; }
  QString UserData() const { return FDef->Data; }
  void SetUserData(const QString &V) { FDef->Data = V; }

  // The definition as a task file's XML; setting it replaces the definition
  // (raises ETaskSchedError for a document that cannot be read) and rebuilds
  // the action and trigger wrappers.
  QString XmlText() const;
  void SetXmlText(const QString &Xml);

  TWinTaskSettings &Settings() { return FSettings; }
  QString CompatibilityAsString() const;

  int ActionCount() const { return FActions.Count(); }
  int TriggerCount() const { return FTriggers.Count(); }
  TWinTaskAction &Actions(int Index) { return FActions.Items(Index); }
  TWinTaskTrigger &Triggers(int Index) { return FTriggers.Items(Index); }
  int SelectedAction() const { return FSelectedAction; }

  // Rebuilds the action and trigger wrappers from the definition.
  void Refresh();
  TWinTaskAction &NewAction(TWinTaskActionType Type);
  // True without change for an index outside the list.
  bool DeleteAction(int Index);
  // A new trigger at its defaults (start now; logon trigger for UserId).
  TWinTaskTrigger &NewTrigger(TWinTaskTriggerType Type);
  bool DeleteTrigger(int Index);
  // The first program action whose program's file name is AppFilter (or
  // whose path is it); -1 when none. Becomes SelectedAction.
  int IndexOfApp(const QString &AppFilter);
  // The first program action at or after FromIndex; -1 when none.
  int IndexOfNextExecAction(int FromIndex);

 private:
  std::unique_ptr<TTaskDefinition> FDef;
  TWinTaskSettings FSettings;
  TWinTaskActions FActions;
  TWinTaskTriggers FTriggers;
  int FSelectedAction = -1;
};

// True when the program path (without enclosing quotes) names the program
// AppFilter: the whole file name is compared, so "MyBvPlaner" is no "BvPlaner".
bool IsTaskProgram(const QString &ExecPath, const QString &AppFilter);
