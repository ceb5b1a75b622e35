#pragma once
// The system log in place of the Windows event log: one datagram per entry to
// the local syslog socket (/dev/log, read by journald or a syslog daemon), in
// the local form of RFC 3164 that the C library's syslog() writes:
//   <PRI>Mmm dd hh:mm:ss TAG[PID]: MESSAGE
// The socket can be pointed elsewhere with the environment variable
// BORVANE_SYSLOG_SOCKET (read anew on every call), which tests use.
#include <QDateTime>
#include <QString>

// Facilities and severities of the syslog protocol.
enum TSyslogFacility { sfUser = 1, sfDaemon = 3, sfAuth = 4, sfLocal0 = 16 };
enum TSyslogSeverity {
  ssEmergency = 0,
  ssAlert = 1,
  ssCritical = 2,
  ssError = 3,
  ssWarning = 4,
  ssNotice = 5,
  ssInfo = 6,
  ssDebug = 7,
};

// Longest datagram sent; longer messages are cut (at a character boundary), as
// syslog daemons drop or cut them anyway.
inline constexpr int SyslogMaxDatagram = 8192;

// The socket path: BORVANE_SYSLOG_SOCKET, else "/dev/log".
QString SyslogSocketPath();

// Whether the socket exists and a datagram socket can connect to it (someone
// listens). Nothing is sent.
bool SyslogAvailable();

// The datagram for one entry. Control characters of Tag and Message become
// blanks (an entry is one line for every reader of the log).
QByteArray FormatSyslogDatagram(TSyslogFacility Facility, TSyslogSeverity Severity, const QString &Tag,
                                qint64 Pid, const QDateTime &Time, const QString &Message);

enum TSyslogResult {
  srSent,           // the entry was handed to the log
  srNotAvailable,   // no socket, or nobody listens: nothing written
  srFailed,         // the socket is there but the entry could not be sent
};

// Sends one entry with this process's id and the current time. ErrorCode gets
// the error (suite code space) of srFailed, else 0. Never blocks longer than a
// second.
TSyslogResult SyslogWrite(TSyslogFacility Facility, TSyslogSeverity Severity, const QString &Tag,
                          const QString &Message, int *ErrorCode = nullptr);
