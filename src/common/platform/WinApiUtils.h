#pragma once
// System helpers the suite needs in many places: user and computer names,
// folders, the platform's version tests and network connections. Other
// programs' processes are Processes.h; suspending the computer and whether a
// screen reader is active are Session.h; named streams of files are
// files/NamedStreams.h.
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

// ---------------------------------------------------------------------------
// Network connections.

struct TUserAccount {
  QString Username;
  QString Password;
};

// Cancels a network connection made by the suite; the suite makes none on this
// platform (shares are mounted by the system), so the result is always -1.
int CancelNetConnection();
