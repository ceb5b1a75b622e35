// The runner's tick with many tasks, none due: writes Count task files (daily
// at a time far from now) into $XDG_DATA_HOME, runs one tick to build the
// runner's index, then Ticks more, each a separate bv-taskrun process as the
// timer starts it. Prints the median wall time of a tick and the largest
// resident set of a tick process.
//
//   bench_taskrun RUNNER COUNT TICKS
#include "sched/TaskStore.h"
#include "sched/TaskTimes.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

constexpr int kKiBPerMiB = 1024;

// Runs the runner's tick; its wall time in ms and its peak resident set in KiB.
bool tick(const QByteArray &Runner, double &Ms, long &MaxRssKiB) {
  char *argv[] = {const_cast<char *>(Runner.constData()), const_cast<char *>("--tick"), nullptr};
  QElapsedTimer timer;
  timer.start();
  pid_t pid = 0;
  if (posix_spawn(&pid, Runner.constData(), nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  Ms = double(timer.nsecsElapsed()) / 1e6;
  MaxRssKiB = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_taskrun RUNNER COUNT TICKS\n");
    return 2;
  }
  const QByteArray runner(argv[1]);
  const int count = QByteArray(argv[2]).toInt();
  const int ticks = QByteArray(argv[3]).toInt();
  // Twelve hours away: no task falls due while the ticks run.
  const QDateTime start = QDateTime::currentDateTime().addSecs(12 * 3600);
  const QString dir = TaskFolderDir(QStringLiteral("\\"));
  for (int i = 0; i < count; ++i) {
    TTaskDefinition d;
    d.Registration.Description = QStringLiteral("Benchmark task %1").arg(i);
    auto t = std::make_shared<TTaskTriggerData>();
    t->Kind = TASK_TRIGGER_DAILY;
    t->DaysInterval = 1;
    t->StartBoundary = DateTimeToIso(false, start.addSecs(i));
    d.Triggers << t;
    auto a = std::make_shared<TTaskActionData>();
    a->Path = QStringLiteral("/bin/true");
    a->Arguments = QStringLiteral("/force /prompt:delay /wait:3");
    d.Actions << a;
    SaveTaskFile(dir + QStringLiteral("/Backup-%1.xml").arg(i, 4, 10, QLatin1Char('0')), d);
  }
  double ms = 0;
  long rss = 0;
  if (!tick(runner, ms, rss)) {
    std::fprintf(stderr, "the first tick failed\n");
    return 1;
  }
  std::printf("first_tick_ms %.2f\n", ms);
  std::vector<double> times;
  long maxRss = rss;
  for (int i = 0; i < ticks; ++i) {
    if (!tick(runner, ms, rss)) {
      std::fprintf(stderr, "a tick failed\n");
      return 1;
    }
    times.push_back(ms);
    maxRss = std::max(maxRss, rss);
  }
  std::sort(times.begin(), times.end());
  std::printf("tick_ms %.2f\n", times[times.size() / 2]);
  std::printf("rss_mb %.1f\n", double(maxRss) / kKiBPerMiB);
  return 0;
}
