#pragma once
// Starting a program and waiting for it while the window stays responsive.
//
// A program is started from an argument list (never from one command-line text
// that would have to be split again), with its standard streams on /dev/null so
// that it can never block on a pipe nobody reads, and tracked by a handle that
// belongs to the caller. The wait hands back the program's own exit code marked
// with bit 29, so a caller can tell it from an error code of the suite.
#include "Exceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// A program could not be started: Message() is the system's text for the error,
// ErrorCode() the error in the suite's code space (2 program not found, 3 path
// not found, 5 not executable, 267 working folder missing, ...).
BV_DECLARE_ERROR(EProcessError, EBvError)

enum : int {
  // WaitForProcess: the time limit passed while the program was still running.
  WAIT_TIMEOUT_CODE = 258,
  // WaitForProcess: marks a non-zero exit code of the program itself; the low
  // byte carries the code (a death by signal counts as 128 + signal).
  PROCESS_EXIT_CODE_FLAG = 0x20000000,
};

// A time limit meaning "no limit" for a single wait.
inline constexpr unsigned INFINITE_TIMEOUT = 0xFFFFFFFFu;

// A started program. Move-only; closing it (or destroying it) only stops the
// tracking: a program still running goes on running on its own and is reaped
// as soon as it ends (ReapInBackground), so it never lingers as a zombie and
// nothing of it is left behind in this program.
class TProcessHandle {
 public:
  TProcessHandle() = default;
  ~TProcessHandle();
  TProcessHandle(TProcessHandle &&Other) noexcept;
  TProcessHandle &operator=(TProcessHandle &&Other) noexcept;
  TProcessHandle(const TProcessHandle &) = delete;
  TProcessHandle &operator=(const TProcessHandle &) = delete;

  bool IsOpen() const { return FPid > 0; }
  // The process id; 0 when the handle is closed.
  qint64 ProcessId() const { return FPid; }
  void Close();

 private:
  friend TProcessHandle StartProcess(const QString &, const QStringList &, const QString &);
  friend int WaitForProcess(TProcessHandle &, unsigned, bool);
  qint64 FPid = 0;
  int FPidFd = -1;   // wakes a wait when the program ends; -1 where the system has none
  int FStatus = -1;  // the wait status once the program was reaped, else -1
};

// Starts Program with Arguments in WorkDir (the caller's current folder when
// empty), with the caller's environment and the standard streams on /dev/null.
// A Program without "/" is looked up in PATH only; a relative path with "/" is
// taken from the caller's current folder. Raises EProcessError when the program
// cannot be started; nothing is left open then.
TProcessHandle StartProcess(const QString &Program, const QStringList &Arguments,
                            const QString &WorkDir = QString());

// Waits for a started program:
//   Timeout > 0: one wait of up to Timeout milliseconds (INFINITE_TIMEOUT: no
//     limit), during which no events are processed;
//   Timeout = 0: waits until the program ends, processing the GUI's pending
//     events every 100 ms, so timers and buttons keep working (a caller must not
//     start a second wait from such a handler).
// Results: 0 the program ended with exit code 0; exit code | 0x20000000 for a
// non-zero exit code; WAIT_TIMEOUT_CODE when the time limit passed; 6 (invalid
// handle) for a closed handle.
// After a time-out the handle stays open (the caller may wait again) unless
// AlwaysClose is set; in that case the program runs on untracked and the result
// is still WAIT_TIMEOUT_CODE, never an exit code. In every other case the
// handle is closed.
int WaitForProcess(TProcessHandle &Handle, unsigned Timeout, bool AlwaysClose);

// True when a result of WaitForProcess carries the program's own exit code.
inline bool IsProgramExitCode(int WaitResult) { return (WaitResult & PROCESS_EXIT_CODE_FLAG) != 0; }
// The program's exit code in a result of WaitForProcess (its low byte).
inline int ProgramExitCode(int WaitResult) { return WaitResult & 0xFF; }

// Reaps a child process of this program once it ends, on a thread of its own,
// so that a program nobody waits for any more leaves no zombie behind. With
// DrainFd >= 0 (a terminal the child writes to) what arrives there is read and
// dropped meanwhile, so the child never blocks on it; the descriptor is closed
// once the child has ended. The child's exit status is lost.
void ReapInBackground(qint64 Pid, int DrainFd = -1);

// A descriptor that becomes readable when the child Pid ends (pidfd_open),
// close-on-exec; -1 where the system has none.
int OpenProcessFd(qint64 Pid);

// ---- for the units that drive their own children (run-as, the task runner) ---

// The argument or environment list of an exec, prepared before a fork (the
// child may only make async-signal-safe calls): the texts stay alive as long
// as this object, and Pointers() ends the list with a null pointer.
class TExecStrings {
 public:
  TExecStrings() = default;
  // Program (as a file name) followed by Arguments.
  TExecStrings(const QString &Program, const QStringList &Arguments);
  void Add(const QByteArray &Text) { FTexts.push_back(Text); }
  char **Pointers();

 private:
  std::vector<QByteArray> FTexts;
  std::vector<char *> FPointers;
};

// The wait status of the child Pid when it has ended (reaped now), else -1;
// -2 when it is not (or no longer) a child of this program. Never blocks.
int TryReapChild(qint64 Pid);
// Waits for the child Pid to end, however long that takes; its wait status,
// -1 when it is not a child of this program.
int ReapChild(qint64 Pid);
// The errno a child reported through the pipe Fd when its exec failed; 0 when
// the exec succeeded (the close-on-exec pipe closed with nothing written).
// Closes Fd.
int ReadExecError(int &Fd);

// The exit code of a wait status as the suite counts it: a death by signal
// gives 128 + signal.
int ExitCodeOfStatus(int WaitStatus);
// Closes Fd when it is open and marks it closed (-1).
void CloseDescriptor(int &Fd);
// Reads what is there on a non-blocking descriptor without waiting: dropped,
// or appended to Keep, of which only the last MaxKeep bytes are kept. False
// once the other side is closed (end of file, or a terminal that hung up) or
// the read failed; true when nothing more is there for now.
bool DrainDescriptor(int Fd, QByteArray *Keep = nullptr, qsizetype MaxKeep = 0);
