#pragma once
// The end of the session as a program with a window hears of it: systemd or
// the session manager sends SIGTERM. The signal handler only records it and
// wakes the event loop through a pipe (StopSignals.h); the program then
// writes its settings and quits there, where that is safe.
#include <functional>

class QObject;

// From now on the first SIGTERM calls Handler in the event loop of Context's
// thread; the handler lives as long as Context.
void CatchSessionEnd(QObject *Context, const std::function<void()> &Handler);
// SIGTERM ends the program again as it does by default.
void ReleaseSessionEnd();
