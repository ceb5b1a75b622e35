#pragma once
// A stop from outside: SIGTERM (the task runner's time limit and its --stop,
// the end of the session), SIGINT (Ctrl-C) and SIGHUP (the terminal closed).
// An unattended run that catches them stops as a cancel does: it removes its
// temporary files, writes its log with a line saying it was stopped, and
// ends with its "cancelled" code. The signal handler only records the signal
// and wakes a pipe; the run looks at StopRequested() wherever it looks at its
// cancel flag, or waits on StopSignalFd() beside what it waits for.
#include <QString>

// From now on SIGTERM, SIGINT and SIGHUP are recorded instead of ending the
// program. Safe to call more than once.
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
