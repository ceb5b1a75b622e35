#include "taskrun/TaskSupervisor.h"

#include "taskrun/TaskLaunch.h"
#include "taskrun/TaskTree.h"
#include "taskrun/TaskTrust.h"
#include "ErrorCodes.h"
#include "platform/WinExecute.h"
#include "sched/TaskCommandLine.h"
#include "sched/TaskState.h"
#include "sched/TaskStore.h"
#include "sched/TaskTimes.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>
#include <unistd.h>

namespace {

// How often a stopping run looks whether the program's group has emptied.
constexpr qint64 kGroupPollMs = 50;
// The longest single wait for a signal (so a missed wake-up costs little).
constexpr qint64 kMaxWaitMs = 1000;

qint64 monotonicMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int killGraceMs() {
  bool ok = false;
  const int ms = qEnvironmentVariableIntValue(kKillGraceEnv, &ok);
  return ok && ms >= 0 ? ms : kKillGraceMs;
}

void report(const QString &TaskFile, const QString &Text) {
  std::fprintf(stderr, "bv-taskrun: task \"%s\": %s\n", qPrintable(TaskPathOfFile(TaskFile)), qPrintable(Text));
}

bool isOwn(const TTaskInstance &I) { return I.SupervisorPid == ::getpid(); }

// Changes the task's state under the runner's lock.
template <class F>
bool editState(const QString &TaskFile, F Change) {
  TRunnerLock lock(kRunnerLockTimeoutMs);
  if (!lock.Locked()) {
    report(TaskFile, lock.ErrorText());
    return false;
  }
  // A task deleted while it ran leaves no state behind.
  if (!QFile::exists(TaskFile)) return false;
  const QString file = TaskStateFile(TaskFile);
  TTaskRunState state;
  try {
    ReadTaskState(file, state);
  } catch (const ETaskSchedError &e) {
    report(TaskFile, e.Message());
    state = TTaskRunState();
  }
  Change(state);
  try {
    WriteTaskState(file, state);
  } catch (const ETaskSchedError &e) {
    report(TaskFile, e.Message());
    return false;
  }
  return true;
}

TTaskInstance *ownInstance(TTaskRunState &S) {
  for (TTaskInstance &i : S.Instances)
    if (isOwn(i)) return &i;
  TTaskInstance i;
  i.SupervisorPid = ::getpid();
  i.SupervisorStart = ProcessStartTicks(i.SupervisorPid);
  i.BootId = CurrentBootId();
  i.StartedSecs = QDateTime::currentSecsSinceEpoch();
  S.Instances.append(i);
  return &S.Instances.last();
}

// Why a run was stopped.
enum class TStop { None, TimeLimit, Request };

int stopResult(TStop Stop) { return Stop == TStop::TimeLimit ? SCHED_S_TASK_TIME_LIMIT : SCHED_S_TASK_TERMINATED; }

// Waits for the program Pid and stops its whole tree (its process group,
// and descendants that left it) at Deadline (monotonic ms, 0: none) or when
// this process is asked to stop: SIGTERM, and SIGKILL after the grace time
// when the task allows ending it by force. Where it does not, a program that
// outlives the grace time runs on and is waited for; RunsOn is called then.
// Returns its wait status; Stop tells whether and why it was stopped.
int waitForProgram(pid_t Pid, qint64 Deadline, bool HardTerminate, TStop &Stop, const std::function<void()> &RunsOn) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, sig);
  const qint64 grace = killGraceMs();
  qint64 killAt = 0;
  bool graceOver = false;
  int status = 0;
  bool exited = false;
  Stop = TStop::None;
  const auto signalTree = [Pid](int Signal) {
    ::kill(-Pid, Signal);
    SignalDescendants(Signal);
  };
  const auto stop = [&](TStop Why) {
    if (Stop != TStop::None) return;
    Stop = Why;
    signalTree(SIGTERM);
    killAt = monotonicMs() + grace;
  };
  for (;;) {
    ReapChildren(Pid, status, exited);
    const bool stopped = Stop != TStop::None;
    if (exited && !stopped) return status;
    // After a stop, the end of the whole tree is waited for too.
    if (stopped && exited && (graceOver || DescendantsOf(::getpid()).isEmpty())) return status;
    const qint64 now = monotonicMs();
    if (Deadline > 0 && now >= Deadline) stop(TStop::TimeLimit);
    if (Stop != TStop::None && !graceOver && monotonicMs() >= killAt) {
      graceOver = true;
      if (HardTerminate)
        signalTree(SIGKILL);
      else if (!exited)
        RunsOn();
      if (exited) return status;
    }
    // What forked since the SIGKILL goes too.
    if (graceOver && HardTerminate) signalTree(SIGKILL);
    qint64 wait = kMaxWaitMs;
    if (Deadline > 0 && Stop == TStop::None) wait = qMin(wait, Deadline - now);
    if (Stop != TStop::None && !graceOver) wait = qMin(wait, qMax<qint64>(0, killAt - now));
    // A group being ended is looked at often; one that may not be ended by
    // force wakes this process when it ends (SIGCHLD).
    if (Stop != TStop::None && (!graceOver || HardTerminate)) wait = qMin(wait, kGroupPollMs);
    const timespec ts{time_t(qMax<qint64>(0, wait) / 1000), long(qMax<qint64>(0, wait) % 1000) * 1000000};
    siginfo_t info;
    const int sig = ::sigtimedwait(&set, &info, &ts);
    if (sig == SIGTERM || sig == SIGINT) stop(TStop::Request);
  }
}

// A stop that came while this run started up, or between two of its
// programs: the signals wait for it from its first moment (SpawnDetached),
// and the one that waits is taken here.
bool takeWaitingStop() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGTERM, SIGINT}) sigaddset(&set, sig);
  const timespec now{0, 0};
  siginfo_t info;
  return ::sigtimedwait(&set, &info, &now) > 0;
}

// Runs the program of one action; the task's result for it.
int runAction(const QString &TaskFile, const TTaskActionData &A, const TTaskDefinition &D, qint64 Deadline,
              bool &Stopped) {
  // Stopped before its program started: it is not started at all.
  if (takeWaitingStop()) {
    Stopped = true;
    return stopResult(TStop::Request);
  }
  TLaunchRequest r;
  r.Program = UnquotePath(A.Path);
  r.Arguments = SplitTaskArguments(A.Arguments);
  r.WorkDir = UnquotePath(A.WorkingDirectory);
  r.Nice = NiceForTaskPriority(D.Settings.Priority);
  int error = 0;
  const pid_t pid = LaunchTaskProgram(r, error);
  if (pid < 0) {
    report(TaskFile, r.Program + QStringLiteral(": ") + SystemErrorMessage(error));
    return HResultFromError(error);
  }
  const quint64 start = ProcessStartTicks(pid);
  editState(TaskFile, [&](TTaskRunState &S) {
    TTaskInstance *own = ownInstance(S);
    own->ProgramPid = pid;
    own->ProgramStart = start;
  });
  TStop stop = TStop::None;
  // A program that may not be ended by force and outlives its stop has its
  // result already: the task list and a waiting --run tell it while it runs on.
  const auto runsOn = [&] { editState(TaskFile, [&](TTaskRunState &S) { S.LastResult = stopResult(stop); }); };
  const int status = waitForProgram(pid, Deadline, D.Settings.AllowHardTerminate, stop, runsOn);
  Stopped = stop != TStop::None;
  return Stopped ? stopResult(stop) : ExitCodeOfStatus(status);
}

}  // namespace

int SuperviseTask(const QString &TaskFile, qint64 LimitSecs) {
  // The signals are taken with sigtimedwait, never by handlers.
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, sig);
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  // Descendants that leave the program's group stay in reach.
  BecomeSubreaper();
  qint64 limit = LimitSecs;
  for (;;) {
    int result = 0;
    bool stopped = false;
    TTaskDefinition def;
    try {
      def = LoadRunnableTaskFile(TaskFile);
    } catch (const ETaskSchedError &e) {
      report(TaskFile, e.Message());
      result = e.ErrorCode();
    }
    const qint64 deadline = limit > 0 ? monotonicMs() + limit * 1000 : 0;
    if (result == 0) {
      for (const auto &a : def.Actions) {
        if (a->Kind != TASK_ACTION_EXEC) continue;
        result = runAction(TaskFile, *a, def, deadline, stopped);
        if (stopped || result < 0) break;
      }
    }
    bool again = false;
    editState(TaskFile, [&](TTaskRunState &S) {
      S.Instances.erase(std::remove_if(S.Instances.begin(), S.Instances.end(), isOwn), S.Instances.end());
      S.LastResult = result;
      // A start that waited for this run comes next, in this same process.
      if (!stopped && S.Queued > 0 && def.Settings.Enabled && def.Settings.MultipleInstances == TASK_INSTANCES_QUEUE) {
        --S.Queued;
        ownInstance(S);
        S.LastRunTime = QDateTime::currentDateTime();
        S.LastResult = SCHED_S_TASK_RUNNING;
        again = true;
      }
    });
    if (!again) return 0;
    limit = DurationToSeconds(def.Settings.ExecutionTimeLimit);
  }
}
