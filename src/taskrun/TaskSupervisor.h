#pragma once
// One run of a task, watched from start to end by a runner process of its
// own (started by a tick with --supervise): it starts the task's programs one
// after the other, records the program's process in the task's state, waits
// for it, stops it at the time limit or on request (SIGTERM to the program's
// whole tree of processes, also those that left its group, SIGKILL after
// kKillGraceMs unless the task does not allow ending it by force: then what
// ignores SIGTERM runs on and is waited for), records the exit code or why it
// was stopped, and runs a queued start when one is waiting. A stop that comes
// before a program started (while this process still starts up) keeps the
// program from starting: the run is recorded as stopped.
#include <QString>

// The time a stopped program's group gets between SIGTERM and SIGKILL.
inline constexpr int kKillGraceMs = 10000;
// Tests shorten that time through this environment variable (milliseconds);
// nothing else sets it.
inline constexpr const char *kKillGraceEnv = "BV_TASKRUN_KILL_GRACE_MS";

// Runs the task of TaskFile (its instance was recorded by the tick that
// started this process). A program's exit code (128 + signal for a death by
// signal) becomes the task's result. LimitSecs: 0 for none. Returns the process's exit
// code (0 when the run was recorded).
int SuperviseTask(const QString &TaskFile, qint64 LimitSecs);
