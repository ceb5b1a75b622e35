#pragma once
// Starting a program under another account and waiting for it.
//
// The program is started through su (`su --login -c COMMAND -- USER`), which
// reads the password only from a terminal: su runs on a pseudo-terminal of its
// own, and the password is typed into it once su has switched the echo off.
// The command su runs is a small /bin/sh script that checks the program, prints
// a marker line and then replaces itself with the program (standard streams on
// /dev/null). So a failure of su itself (wrong password, unknown account, a
// locked account) is told apart from the program's own exit code: su ending
// before the marker appeared is a failed start, reported as EProcessError; once
// the marker was seen, su's exit status is the program's.
//
// The results of the wait follow WaitForProcess (WinExecute.h): 0, the exit code
// marked with PROCESS_EXIT_CODE_FLAG, or WAIT_TIMEOUT_CODE.
//
// Test seam: when the environment variable BV_TEST_SU_PROGRAM names a program,
// it is called in place of su with the same arguments. It exists for the test
// suite only (a stand-in su that runs as the current user); nothing else sets it.
#include "WinExecute.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

enum : int {
  // su refused the account or the password (the suite's logon-failure code).
  ERROR_LOGON_FAILURE_CODE = 1326,
};

// The environment variable of the test seam above.
inline constexpr const char *SuProgramTestVariable = "BV_TEST_SU_PROGRAM";

// A program started under another account. Move-only. Closing the handle (or
// destroying it) while the program runs only stops the tracking: the program
// goes on, and su is reaped once it ends (ReapInBackground).
class TUserProcess {
 public:
  TUserProcess() = default;
  ~TUserProcess();
  TUserProcess(TUserProcess &&Other) noexcept;
  TUserProcess &operator=(TUserProcess &&Other) noexcept;
  TUserProcess(const TUserProcess &) = delete;
  TUserProcess &operator=(const TUserProcess &) = delete;

  bool IsOpen() const { return FPid > 0 || FDirect.IsOpen(); }
  // Process id of su (the program runs as its child), or of the program when
  // it was started directly; 0 when closed.
  qint64 ProcessId() const { return FDirect.IsOpen() ? FDirect.ProcessId() : FPid; }
  void Close();

 private:
  friend TUserProcess StartProcessAsUser(const QString &, const QString &, const QString &, const QStringList &,
                                         const QString &, bool);
  friend int WaitForUserProcess(TUserProcess &, unsigned, bool);
  // The password exchange with su while the program is started.
  friend class TSuConversation;
  // The program itself, started without su for this program's own account.
  TProcessHandle FDirect;
  pid_t FPid = 0;
  int FMaster = -1;  // the terminal su runs on
  int FPidFd = -1;   // wakes the wait when su ends; -1 where the system has none
  int FStatus = -1;  // su's wait status once it was reaped, else -1
};

// Splits an account at its first "\" into the domain (before) and the user name
// (after); an account without "\" has no domain.
void SplitAccount(const QString &Account, QString &User, QString &Domain);

// The login name handed to su: the user name alone when the domain is empty,
// "." or this computer's name (case ignored); otherwise "DOMAIN\user", the form
// in which directory-service accounts (winbind) are known on Linux.
QString AccountLoginName(const QString &User, const QString &Domain);

// True when the account is the one this program runs as (same user id): su
// would ask even for that account's own password, so it is not used for it.
bool IsOwnAccount(const QString &User, const QString &Domain);

// Starts CmdLine (the program, then its arguments) as the account, in CurDir
// (the account's home folder when empty). With FallBackToHome, a CurDir that
// the account cannot read or enter gives its home folder instead of an error.
// Waits until su has accepted the account and the program is about to run,
// processing pending events meanwhile; gives up after a minute. Raises
// EProcessError: su refused the logon (its own text, code
// ERROR_LOGON_FAILURE_CODE), the account cannot run the program (2 missing,
// 5 not executable, 267 bad working folder), su is missing, or the start timed
// out (1460). The account this program runs as (IsOwnAccount) gets the program
// started directly, without su and without its password, with this program's
// environment; an empty CurDir is then this program's current folder.
TUserProcess StartProcessAsUser(const QString &User, const QString &Domain, const QString &Password,
                                const QStringList &CmdLine, const QString &CurDir, bool FallBackToHome = false);

// Waits like WaitForProcess: Timeout > 0 one wait of up to Timeout ms
// (INFINITE_TIMEOUT: no limit) without processing events; Timeout = 0 until the
// end, processing pending events every 100 ms. The handle stays open after a
// time-out unless AlwaysClose is set; in every other case it is closed.
int WaitForUserProcess(TUserProcess &Handle, unsigned Timeout, bool AlwaysClose);

// ---- exposed for tests ------------------------------------------------------

// The program called as su: the test seam's program when set, else /bin/su.
QString SuProgram();
// S in single quotes for a POSIX shell ("'" becomes "'\''"); also read that way
// by the other common login shells.
QString ShellQuote(const QString &S);
// The arguments su is called with. Marker is the token of the start lines.
QStringList SuArguments(const QString &LoginName, const QStringList &CmdLine, const QString &CurDir,
                        const QString &Marker, bool FallBackToHome = false);
