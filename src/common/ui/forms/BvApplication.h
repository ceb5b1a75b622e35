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
