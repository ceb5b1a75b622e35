#pragma once
// The main block every program of the suite shares.
#include <QApplication>

#include <functional>

// Picks the offscreen platform when there is no display, creates the
// application object, records the program's identity (InitProgramIdentity)
// and whether a screen reader is active, runs Run and shows an error that
// escapes it in the suite's message dialog. Always returns 0: results are reported by messages,
// logs and mail, never by the exit code, so that a scheduler does not take a
// failed backup for a broken task.
int RunSuiteProgram(int argc, char **argv, const std::function<void(QApplication &)> &Run);

// The programs with unattended runs catch SIGTERM, SIGINT and SIGHUP as the
// first thing in main (CatchStopSignals, platform/StopSignals.h), so that a
// stop while they start up is not lost. Once a program knows what it runs,
// one of these two says whether a stop came meanwhile: on standard error
// ("BvStarter: The run was stopped (SIGTERM).", no log is open yet), and the
// program then ends with reCancelled (suite/RunExit.h) without running
// anything.
// For an unattended run, which goes on catching stops as a cancel:
bool StoppedAtStart();
// For a start with a window: otherwise the signals get their default actions
// back, SIGTERM's left caught with KeepTerm for a session-end handler that
// follows (platform/SessionEnd.h).
bool StoppedBeforeWindow(bool KeepTerm = false);
