// bv-taskrun: starts the suite's scheduled tasks on time. A per-user systemd
// timer (or a crontab line) runs "--tick" every minute; the programs run
// "--start" and "--stop", people "--run"; the desktop's autostart runs
// "--event logon".
#include "taskrun/TaskRunner.h"
#include "taskrun/TaskSupervisor.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kUsageError = 2;

int usage() {
  std::fputs(
      "usage: bv-taskrun --tick | --run TASK | --start TASK | --stop TASK | --event logon\n"
      "  --tick        start the scheduled tasks that fell due (run every minute)\n"
      "  --run TASK    run a task now, wait for its end and print its last result\n"
      "                (TASK: \\Folder\\Name, or Name)\n"
      "  --start TASK  start a task now and return at once\n"
      "  --stop TASK   stop a task's running instances (exit code 3: none was running)\n"
      "  --event logon start the tasks that wait for this user's logon\n",
      stderr);
  return kUsageError;
}

}  // namespace

int main(int argc, char **argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  if (args.isEmpty()) return usage();
  const QString cmd = args.at(0);
  TTaskRunner runner;
  if (cmd == QLatin1String("--tick") && args.size() == 1) return runner.Tick();
  if (cmd == QLatin1String("--run") && args.size() == 2) return runner.RunAndWait(args.at(1));
  if (cmd == QLatin1String("--start") && args.size() == 2) return runner.RunNow(args.at(1));
  if (cmd == QLatin1String("--stop") && args.size() == 2) return runner.Stop(args.at(1));
  if (cmd == QLatin1String("--event") && args.size() == 2 && args.at(1) == QLatin1String("logon"))
    return runner.LogonEvent();
  // A run that a tick (or --run) started: not for people.
  if (cmd == QLatin1String("--supervise") && args.size() == 3) {
    bool ok = false;
    const qint64 limit = args.at(2).toLongLong(&ok);
    if (!ok) return usage();
    return SuperviseTask(args.at(1), limit);
  }
  return usage();
}
