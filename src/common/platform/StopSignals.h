#pragma once
// A stop from outside: SIGTERM (the task runner's time limit and its --stop,
// the end of the session), SIGINT (Ctrl-C) and SIGHUP (the terminal closed).
// An unattended run that catches them stops as a cancel does: it removes its
// temporary files, writes its log with a line saying it was stopped, and
// ends with its "cancelled" code. The signal handler only records the signal
// and wakes a pipe; the run looks at StopRequested() wherever it looks at its
// cancel flag, or waits on StopSignalFd() beside what it waits for.
//
// A program with unattended runs holds the three signals back from its
// first code on (BV_HOLD_STOP_SIGNALS_FROM_START in its main.cpp): the loader
// has mapped the program and its libraries then, but none of them has run
// any code of its own yet. A signal that comes between then and main stays
// pending and reaches the handler that CatchStopSignals, the first line of
// main, puts in place. Only one that comes while the system still loads the
// program (in the sanitized test build also while the sanitizer, whose
// first code comes before ours, sets itself up) ends the program at once
// (143), before it has done anything.
#include <QString>

// Blocks SIGTERM, SIGINT and SIGHUP with one system call and nothing else:
// it runs before the C++ runtime, the libraries and the sanitizers are set
// up. The arguments are those the loader hands the program's first code.
void HoldStopSignals(int, char **, char **);

// Makes HoldStopSignals the program's first code: an entry of the
// executable's .preinit_array, which the loader calls before the libraries'
// initialisation. Put it once into the main.cpp of a program that calls
// CatchStopSignals first in main.
#define BV_HOLD_STOP_SIGNALS_FROM_START                                                       \
  __attribute__((used, section(".preinit_array"))) static void (*const BvHoldStopSignalsAtStart)( \
      int, char **, char **) = HoldStopSignals;

// From now on SIGTERM, SIGINT and SIGHUP are recorded instead of ending the
// program; one that was held back since the start (or by the parent) is
// recorded now. Safe to call more than once.
void CatchStopSignals();
// The default actions of the three signals again; the record is cleared.
void ReleaseStopSignals();
// For a program that turns out to need no stop handling of its own (a start
// with a window): the default actions again, SIGTERM's left caught with
// KeepTerm (for the session-end handling, SessionEnd.h), unless a stop
// signal has arrived meanwhile: then all three stay caught, the record
// stays, and the result is true. Unlike a check followed by
// ReleaseStopSignals, no signal that arrives in between is lost.
bool ReleaseStopSignalsUnlessStopped(bool KeepTerm = false);

// A stop signal arrived since CatchStopSignals.
bool StopRequested();
// The first stop signal that arrived (SIGTERM, ...), 0 while none did.
int StopSignalNumber();
// Its name for a log line ("SIGTERM"); empty while none arrived.
QString StopSignalName();
// Readable once a stop signal arrived, and then for good (nobody drains it):
// for poll() beside a child's pidfd, or a QSocketNotifier. -1 before
// CatchStopSignals.
int StopSignalFd();

// Used by the session-end handling of the window programs (SessionEnd.h):
// SIGTERM alone goes to the same record and pipe.
void CatchTermSignal();
void ReleaseTermSignal();
