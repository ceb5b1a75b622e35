#pragma once
// Starting a task's program the way the runner does it: no shell (the stored
// arguments are split into a list), the task's priority as nice value, a new
// process group (so a stop reaches the program's children too), standard
// streams on /dev/null, and no display in its environment, which marks the
// run as a batch run: the suite's programs then take their unattended path.
#include <QString>
#include <QStringList>

#include <sys/types.h>

// The nice value for a task priority (0 highest .. 10 lowest): 7 and 8 (the
// default of new tasks) run below normal, 9 and 10 at idle; higher priorities
// run at normal, since an unprivileged user cannot raise one.
int NiceForTaskPriority(int Priority);

struct TLaunchRequest {
  QString Program;  // an absolute path, or a name looked up in PATH
  QStringList Arguments;
  QString WorkDir;  // empty: the home folder
  int Nice = 0;
};

// Starts the program; returns its process id (also its process-group id), or
// -1 with Error set to the failure in the suite's code space (2 not found, 5
// not executable, 267 working folder missing, ...).
pid_t LaunchTaskProgram(const TLaunchRequest &Request, int &Error);

// Starts this runner again as a detached process (a session of its own,
// standard streams on /dev/null, SIGTERM, SIGINT and SIGHUP blocked) with the
// given arguments; -1 and Error as above on failure.
pid_t SpawnDetached(const QString &Program, const QStringList &Arguments, int &Error);
