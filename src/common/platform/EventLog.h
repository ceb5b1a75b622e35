#pragma once
// The suite's reports to the system log in place of the Windows event log:
// entries under the suite's event source, with the event types a report names,
// written through platform/SysLog.h.
#include <QString>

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
