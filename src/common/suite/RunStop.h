#pragma once
// An unattended run stopped from outside (SIGTERM, SIGINT, SIGHUP; see
// platform/StopSignals.h) while the main backup program it started runs.
//
// The task runner's stop and time limit reach the program too (they signal
// the whole tree), but Ctrl-C reaches only the programs in the terminal's
// foreground, SIGHUP only those of the closed terminal, and a plain kill only
// the run itself; a program started under another account through su runs in
// a session of its own and hears of none of them. So the run passes the stop
// on: the program gets SIGTERM (su hands it on to the program it started) and
// a bounded time to end. Past that it is left running and the run says so:
// ending a backup program by force could leave its own archive half written,
// and whoever stopped the run has the last word (the task runner ends the
// rest with SIGKILL ten seconds after its SIGTERM). The time is shorter than
// that, so that the run still writes its log and ends with its "cancelled"
// code.
#include "platform/RunAsUser.h"
#include "platform/WinExecute.h"

#include <QList>
#include <QString>

// How long a program that was asked to stop gets to end.
inline constexpr int StopGraceMs = 5000;

// Waits until the started program ends, processing pending events every
// 100 ms like WaitForProcess(Handle, 0, ...). When a stop signal arrives (or
// has arrived), the program is asked to stop and waited for up to GraceMs.
// The result is WaitForProcess's; WAIT_TIMEOUT_CODE when the program still
// runs after GraceMs (the handle is closed then: it runs on untracked and is
// reaped once it ends).
int WaitUnlessStopped(TProcessHandle &Handle, int GraceMs = StopGraceMs);
int WaitUnlessStopped(TUserProcess &Handle, int GraceMs = StopGraceMs);

// Asks every open program of Handles to stop (SIGTERM) and waits up to
// GraceMs for them together. Every handle is closed afterwards; the result
// lists the process ids of those that still ran.
QList<qint64> StopPrograms(const QList<TUserProcess *> &Handles, int GraceMs = StopGraceMs);

// The line that ends the log of a stopped run: "The run was stopped (SIGTERM)."
QString StoppedRunText();
// The line for a program that did not end in time after it was asked to stop
// (its process id left out when not above 0).
QString StillRunningText(qint64 ProcessId);
