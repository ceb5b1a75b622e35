#pragma once
// What the runner knows about a task besides its definition: last run time
// and result, missed runs, how far its schedule was handled, delayed and
// queued starts, and its running instances. Kept in "<name>.state" beside the
// task file, written only by the runner (under the runner's lock, see
// TRunnerLock) and replaced whole, so that a reader never sees half of it.
#include "TaskSchedError.h"
// An instance is alive by its boot and its processes' start times.
#include "platform/Processes.h"

#include <QDateTime>
#include <QString>
#include <QVector>

// One running instance: the supervising runner process and the program it
// started, each with its start time in clock ticks since boot (a recycled
// process id never passes for it) and the boot it belongs to.
struct TTaskInstance {
  qint64 SupervisorPid = 0;
  quint64 SupervisorStart = 0;
  qint64 ProgramPid = 0;  // 0 until the program runs
  quint64 ProgramStart = 0;
  QString BootId;
  qint64 StartedSecs = 0;  // when the run began (seconds since the epoch)
};

struct TTaskRunState {
  QDateTime LastRunTime;  // invalid: never ran
  int LastResult = SCHED_S_TASK_HAS_NOT_RUN;
  int MissedRuns = 0;
  // The schedule was handled up to this instant (seconds since the epoch; 0:
  // since the task file was written).
  qint64 HandledUntil = 0;
  int Queued = 0;            // starts waiting for a running instance to end
  QVector<qint64> Pending;   // delayed starts (logon delay), seconds since the epoch
  QVector<TTaskInstance> Instances;
};

// The state file of a task file ("x.xml" gives "x.state").
QString TaskStateFile(const QString &TaskFile);

// Reads a state file: false when there is none (State is then the state of a
// task that never ran); raises ETaskSchedError (SCHED_E_MALFORMEDXML) for a
// file that is damaged.
bool ReadTaskState(const QString &File, TTaskRunState &State);
// Replaces the state file; raises ETaskSchedError when it cannot be written.
void WriteTaskState(const QString &File, const TTaskRunState &State);
// The text of a state, and a state from its text (raises as ReadTaskState).
QByteArray TaskStateText(const TTaskRunState &State);
TTaskRunState ParseTaskState(const QByteArray &Text);

// The instance's supervisor still runs (same boot, same process).
bool IsInstanceAlive(const TTaskInstance &Instance);
// Its program still runs.
bool IsInstanceProgramAlive(const TTaskInstance &Instance);

// The runner's own folder inside the task store (lock, index, resume check).
QString RunnerDataDir();

// The runner's lock: whoever changes state files holds it. Waits up to
// TimeoutMs for another holder; Locked() tells whether it was taken.
class TRunnerLock {
 public:
  explicit TRunnerLock(int TimeoutMs);
  ~TRunnerLock();
  TRunnerLock(const TRunnerLock &) = delete;
  TRunnerLock &operator=(const TRunnerLock &) = delete;
  bool Locked() const { return FFd >= 0; }
  // Why it was not taken.
  QString ErrorText() const { return FError; }

 private:
  int FFd = -1;
  QString FError;
};

// How long a program of the suite waits for the runner's lock.
inline constexpr int kRunnerLockTimeoutMs = 30000;
