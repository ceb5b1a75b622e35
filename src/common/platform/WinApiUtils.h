#pragma once
// System helpers the suite needs in many places: user and computer names,
// folders, processes, suspending the computer, and whether a screen reader is
// active. Named streams of files are files/NamedStreams.h.
//
// Every routine reports failure through its result (false, an empty text, an error
// code of the suite's code space); none raises.
#include "ProgramIdentity.h"  // IsWindows64Bit, IsNative64BitProcess

#include <QByteArray>
#include <QString>

#include <memory>

// ---------------------------------------------------------------------------
// Folders, names, system.

// The system's own folder: "/".
QString GetWindowsDir();
// The temporary folder with a trailing "/" ($TMPDIR, else /tmp).
QString GetTempDir();
// The name of the user this process runs as.
QString GetLoginName();

// Name formats of GetUserNameEx.
enum : int {
  NameSamCompatible = 2,  // computer (or NIS domain) "\" user
  NameDisplay = 3,        // the user's full name (first field of the account's comment)
};
// The user name in an extended format; false for other formats or when the
// account has no such name.
bool GetUserNameEx(int Format, QString &Name);
// Domain (the computer for a local account), "\" and the user name; the login
// name when that fails.
QString GetDomainUserName();
// The computer's name: the host name without its domain part.
QString GetComputerName();
// The folder shared by all users' programs: the first entry of $XDG_DATA_DIRS
// (default /usr/local/share).
QString GetAllUsersProfile();
// The user's folder for files shared with others (XDG "Public"); empty when unknown.
QString GetPublicDir();

// Version tests of the platform the suite was written for; always true here, so
// every branch for older systems is skipped.
inline bool IsNT4OrLater() { return true; }
inline bool IsNT5OrLater() { return true; }
inline bool IsNT6OrLater() { return true; }
// Never: the suite runs natively.
inline bool IsRunningOnWine() { return false; }

// Whether the desktop reports an active screen reader (the accessibility bus's
// ScreenReaderEnabled on the session bus). False when that cannot be asked; never
// waits more than a second.
bool IsScreenReaderActive();

// ---------------------------------------------------------------------------
// Processes.

// The full path of a process's program file; empty when the process does not exist
// or cannot be asked.
QString GetProcessImageName(qint64 ProcessId);
// The process that started a process (its parent); 0 when the process does
// not exist or has none (the system's first process).
qint64 GetParentProcessId(qint64 ProcessId);
// Whether a process runs whose program file name (without folder), or with FullPath
// its full path, is ExeName. Names are compared without regard to case, full paths
// exactly.
bool IsProcessRunning(const QString &ExeName, bool FullPath);

// ---------------------------------------------------------------------------
// Power.

// Suspends (standby) or hibernates the computer through the login manager. Without
// ForceCritical a blocking lock of another program stops it; DisableWakeEvent has
// no counterpart here. False when it fails (SessionErrorText tells why).
bool SuspendSystem(bool Hibernate, bool ForceCritical, bool DisableWakeEvent);
// Gives up this program's own locks against shutting down, so that it does not
// stand in the way of its own end action. Wnd is not needed here.
bool ClearShutdownBlockReason(quintptr Wnd = 0);

// ---------------------------------------------------------------------------
// Network connections.

struct TUserAccount {
  QString Username;
  QString Password;
};

// Cancels a network connection made by the suite; the suite makes none on this
// platform (shares are mounted by the system), so the result is always -1.
int CancelNetConnection();
