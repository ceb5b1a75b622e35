#pragma once
// Helpers of the backup planner: reports to the system log under the suite's
// event source, whether this run is a batch run (no person at a screen), the
// window's place in the work area, and weekday names.
#include <QRect>
#include <QString>
#include <QStringList>

// ---------------------------------------------------------------------------
// Event log (the system log; see platform/SysLog.h)

// The suite's event source, also the tag of its entries in the system log.
inline const QString BvEventSource = QStringLiteral("Borvane");

// Entry types.
enum : unsigned short {
  EVENTLOG_SUCCESS = 0,
  EVENTLOG_ERROR_TYPE = 1,
  EVENTLOG_WARNING_TYPE = 2,
  EVENTLOG_INFORMATION_TYPE = 4,
  EVENTLOG_AUDIT_SUCCESS = 8,
  EVENTLOG_AUDIT_FAILURE = 16,
};

// Writes one entry: Source as tag, the type as severity (error, warning,
// information, notice for audit success), and the message as the user would
// read it in a message box, on one line after the program's name:
//   "BvPlaner: Backup program started for schedule: Daily | Backup task: /home/u/t.buj | ..."
// Without a system log (no socket, nobody listening), or when the log does
// not take the entry, the same line goes to standard error, so that a report
// is never lost. Result 0 when the log took it or there is none; otherwise
// the error code (suite code space). Never raises.
unsigned ReportEvent(const QString &Source, unsigned short EventType, const QString &Message);

// The text of such an entry (what ReportEvent writes after the tag): the
// program's name, ": ", and the message's lines joined by " | ", other
// control characters made blanks.
QString EventMessageText(const QString &Message);

// ---------------------------------------------------------------------------
// Logon type

enum : int { LOGON_TYPE_UNKNOWN = 0, LOGON_TYPE_INTERACTIVE = 2, LOGON_TYPE_BATCH = 4 };

// The logon type of this run, decided by this process's own session only (never
// by another session of the same user):
//   batch when neither DISPLAY nor WAYLAND_DISPLAY is set;
//   else, when the login manager knows this process's session (the session of
//   its process id, else the kernel's session id of the process, else
//   XDG_SESSION_ID), interactive for a session of class "user" and batch for
//   any other class ("background", "greeter", ...);
//   else (no session found, or no login manager) interactive, as the display
//   says.
int GetLogonSessionType();
bool IsBatchSession();

// ---------------------------------------------------------------------------
// Window and weekdays

// Rect moved into WorkArea: when it reaches beyond the right (bottom) edge its
// left (top) is placed Margin before that edge; a left (top) at or before the
// work area's own is then placed Margin inside it. Width and height are kept.
QRect FitRectToWorkArea(const QRect &WorkArea, const QRect &Rect, int Margin = 50);

// The locale's short weekday name for ISO day 1 (Monday) to 7 (Sunday); empty
// for 0 (not a weekly schedule) and for any other value.
QString ShortDayName(int Day);
// The long (Long false: short) weekday name of day (Day mod 7), 0 being Sunday:
// ISO day 7 and 0 both give Sunday, 1 Monday.
QString LongDayName(int Day, bool Long);
