#pragma once
// A scheduled task's definition as plain data: what one task file holds
// (registration info, triggers, principal, settings, user data, actions).
// Texts keep the stored form (boundaries and durations as ISO 8601 texts), so
// a definition read and written again is the same document. TaskXml reads and
// writes it; the wrapper classes (WinTask*.h) and the runner work on it.
#include <QString>
#include <QVector>

#include <memory>

// Trigger kinds, numbered as the Task Scheduler numbers them.
enum TTaskTriggerKind : int {
  TASK_TRIGGER_EVENT = 0,
  TASK_TRIGGER_TIME = 1,
  TASK_TRIGGER_DAILY = 2,
  TASK_TRIGGER_WEEKLY = 3,
  TASK_TRIGGER_MONTHLY = 4,
  TASK_TRIGGER_MONTHLYDOW = 5,
  TASK_TRIGGER_IDLE = 6,
  TASK_TRIGGER_REGISTRATION = 7,
  TASK_TRIGGER_BOOT = 8,
  TASK_TRIGGER_LOGON = 9,
  TASK_TRIGGER_SESSION_STATE_CHANGE = 11,
  TASK_TRIGGER_CUSTOM = 12,
};

// Action kinds, numbered as the Task Scheduler numbers them.
enum TTaskActionKind : int {
  TASK_ACTION_EXEC = 0,
  TASK_ACTION_COM_HANDLER = 5,
  TASK_ACTION_SEND_EMAIL = 6,
  TASK_ACTION_SHOW_MESSAGE = 7,
};

// Logon types of the principal, numbered as the Task Scheduler numbers them.
enum TTaskLogonKind : int {
  TASK_LOGON_NONE = 0,
  TASK_LOGON_PASSWORD = 1,
  TASK_LOGON_S4U = 2,
  TASK_LOGON_INTERACTIVE_TOKEN = 3,
  TASK_LOGON_GROUP = 4,
  TASK_LOGON_SERVICE_ACCOUNT = 5,
  TASK_LOGON_INTERACTIVE_TOKEN_OR_PASSWORD = 6,
};

// Multiple-instances policies, numbered as the Task Scheduler numbers them.
enum TTaskInstancesPolicy : int {
  TASK_INSTANCES_PARALLEL = 0,
  TASK_INSTANCES_QUEUE = 1,
  TASK_INSTANCES_IGNORE_NEW = 2,
  TASK_INSTANCES_STOP_EXISTING = 3,
};

// Bit sets of calendar triggers.
inline constexpr quint32 kAllDaysOfWeek = 0x7F;      // bit 0 Sunday .. bit 6 Saturday
inline constexpr quint32 kAllMonths = 0xFFF;         // bit 0 January .. bit 11 December
inline constexpr quint32 kLastDayOfMonthBit = 1u << 31;  // in DaysOfMonth: the month's last day
inline constexpr quint32 kLastWeekOfMonthBit = 1u << 4;  // in WeeksOfMonth: the month's last week
inline constexpr quint32 kAllDaysOfMonth = 0x7FFFFFFF;   // days 1 to 31
inline constexpr quint32 kAllWeeksOfMonth = 0x1F;         // first to fourth and last

// Priority values of the settings (0 highest .. 10 lowest); a new task gets 7.
inline constexpr int kDefaultTaskPriority = 7;
inline constexpr int kLowestTaskPriority = 10;
// The execution time limit of a new task: three days.
inline const QString kDefaultExecutionTimeLimit = QStringLiteral("PT72H");

struct TTaskTriggerData {
  int Kind = TASK_TRIGGER_TIME;
  QString Id;
  bool Enabled = true;
  QString StartBoundary;       // empty: none
  QString EndBoundary;         // empty: none
  QString ExecutionTimeLimit;  // empty: the task's own limit
  QString RepetitionInterval;  // empty: no repetition
  QString RepetitionDuration;  // empty with an interval: indefinitely
  bool StopAtDurationEnd = false;
  QString Delay;        // event, boot, logon, registration, session-state triggers
  QString RandomDelay;  // time and calendar triggers
  int DaysInterval = 0;      // daily
  int WeeksInterval = 0;     // weekly
  quint32 DaysOfWeek = 0;    // weekly and monthly on weekdays
  quint32 DaysOfMonth = 0;   // monthly; kLastDayOfMonthBit for the last day
  quint32 MonthsOfYear = 0;  // monthly and monthly on weekdays
  quint32 WeeksOfMonth = 0;  // monthly on weekdays; kLastWeekOfMonthBit for the last week
  QString UserId;        // logon and session-state triggers
  QString Subscription;  // event trigger: the event query
  QString StateChange;   // session-state trigger
};

struct TTaskActionData {
  int Kind = TASK_ACTION_EXEC;
  QString Id;
  QString Path;  // Exec: the program (as stored, possibly in double quotes)
  QString Arguments;
  QString WorkingDirectory;
};

struct TTaskIdleData {
  QString Duration = QStringLiteral("PT10M");
  QString WaitTimeout = QStringLiteral("PT1H");
  bool StopOnIdleEnd = true;
  bool RestartOnIdle = false;
};

struct TTaskSettingsData {
  int Compatibility = 4;  // 0 AT .. 4 Windows 10 (TWinTaskCompatibility order)
  int MultipleInstances = TASK_INSTANCES_IGNORE_NEW;
  bool DisallowStartIfOnBatteries = true;
  bool StopIfGoingOnBatteries = true;
  bool AllowHardTerminate = true;
  bool StartWhenAvailable = false;
  bool RunOnlyIfNetworkAvailable = false;
  TTaskIdleData Idle;
  bool AllowDemandStart = true;
  bool Enabled = true;
  bool Hidden = false;
  bool RunOnlyIfIdle = false;
  bool WakeToRun = false;
  QString ExecutionTimeLimit = kDefaultExecutionTimeLimit;  // "PT0S": no limit
  int Priority = kDefaultTaskPriority;
  QString DeleteExpiredTaskAfter;  // empty: never
  QString RestartInterval;         // empty: no restart after a failure
  int RestartCount = 0;
};

struct TTaskPrincipalData {
  QString Id = QStringLiteral("Author");
  QString UserId;
  QString GroupId;
  QString DisplayName;
  int LogonType = TASK_LOGON_INTERACTIVE_TOKEN;
  bool HighestRunLevel = false;
};

struct TTaskRegistrationData {
  QString Date;  // as stored
  QString Author;
  QString Description;
  QString Documentation;
  QString Uri;
  QString Version;
  QString Source;
};

// Triggers and actions are shared pointers so that a wrapper keeps its item
// while others are added or removed.
struct TTaskDefinition {
  TTaskRegistrationData Registration;
  QVector<std::shared_ptr<TTaskTriggerData>> Triggers;
  TTaskPrincipalData Principal;
  TTaskSettingsData Settings;
  QString Data;
  QVector<std::shared_ptr<TTaskActionData>> Actions;

  TTaskDefinition() = default;
  // A deep copy: the copy's triggers and actions are its own.
  TTaskDefinition Clone() const;
};
