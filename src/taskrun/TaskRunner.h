#pragma once
// The runner's work, as an object that bv-taskrun's main and the tests drive.
// Every change of a task's state happens under the runner's lock, so two
// runners at the same moment never start a task twice.
//
// A tick reads only what changed: a small index in tasks/.taskrun remembers,
// per task file, the file's and its state's size and time, the next instant
// the task needs a look, and whether it waits for events; a task whose files
// are unchanged and whose next instant has not come is passed over unread.
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// A start whose time lies further back than this is a missed one (the
// computer was asleep or off); a nearer one is on time.
inline constexpr qint64 kOnTimeGraceSecs = 180;
// At most this many missed starts are counted per trigger and tick.
inline constexpr int kMaxCountedRuns = 10000;
// Time asleep (seconds) that counts as a resume.
inline constexpr qint64 kResumeMinSecs = 2;

// bv-taskrun's exit code when --stop finds the task neither running nor
// queued (1 stands for a task that cannot be found or read, 2 for a wrong
// command line).
inline constexpr int kNothingToStop = 3;

// Tests point the runner at a folder of their own in place of
// /sys/class/power_supply through this environment variable.
inline constexpr const char *kPowerSupplyDirEnv = "BV_TASKRUN_POWER_SUPPLY_DIR";

class TTaskRunner {
 public:
  TTaskRunner();

  // The program that supervises each run (given "--supervise FILE LIMIT");
  // this very program by default.
  QString SupervisorProgram;
  // Now, and the seconds this boot has spent asleep (seams for tests).
  std::function<QDateTime()> Now;
  std::function<qint64()> SuspendedSeconds;

  // Starts what fell due since the previous tick, records runs that ended
  // without their supervisor, makes up or counts missed runs, starts the
  // resume and boot triggers after those events. 0, or 1 when a task had an
  // error (the others were still handled).
  int Tick();
  // Starts a task now (its multiple-instances policy applies) and returns.
  int RunNow(const QString &TaskPath);
  // Runs a task now, waits for the run to end (with the starts queued
  // behind it) and prints its last result on standard output: 0 once the
  // result is recorded, 1 when the task could not be started. A start the
  // multiple-instances policy queues is waited for until it has run.
  int RunAndWait(const QString &TaskPath);
  // Stops a task's running instances, also one that is still starting up,
  // and drops its queued starts: 0; kNothingToStop (reported) when there is
  // none of them, 1 when the task cannot be found or its state not written.
  int Stop(const QString &TaskPath);
  // The user logged on: starts (or schedules, after their delay) the tasks
  // with a logon trigger for this user.
  int LogonEvent();

  // What went wrong in the last call, one line per task (also on stderr).
  const QStringList &Errors() const { return FErrors; }
  // What the last call did that the user should know, without an error (a
  // date ahead of now taken as now; also on stderr).
  const QStringList &Notes() const { return FNotes; }

 private:
  QStringList FErrors;
  QStringList FNotes;
  // RunAndWait keeps the supervisor it started as a child to wait for.
  bool FKeepChild = false;
  // What RunNow did, for RunAndWait to follow: the task's file, the
  // supervisor it started as a child, or that it queued the start behind a
  // running instance, and the run's time limit.
  struct TDemand {
    QString File;
    qint64 Child = 0;
    bool Queued = false;
    qint64 LimitSecs = 0;
  } FDemand;
  void Report(const QString &TaskFile, const QString &Text);
  void ReportFolder(const QString &Folder, const QString &Text);
  void Note(const QString &TaskFile, const QString &Text);
  // The refused files and folders of a scan, each told once per change.
  void ReportRefused(const struct TStoreScan &Scan, class TTaskIndex &Index, QSet<QString> &Present);
  // The task file a request names, once the lock is held; empty (and
  // reported) when the lock or the task is not there.
  QString RequestedFile(const class TRunnerLock &Lock, const QString &TaskPath);
  // RunAndWait's next step behind a queued start: Ahead, the running instance
  // to wait for, or Child, the queued start taken by this process when no
  // running instance is left to take it; neither once the queue has run.
  // False (reported) when the task or its start is gone.
  bool FollowQueue(const QString &TaskPath, qint64 &Child, struct TTaskInstance &Ahead);
  // Waits for the supervisor Pid (StartTicks 0: a child of this process) to
  // end. Tells once when its program outlives a stop that the task does not
  // allow forcing, so that a waiting --run never looks hung; MinAge: the age
  // a run must have before a stop at the time limit can be its own.
  void WaitForSupervisor(const QString &TaskFile, qint64 Pid, quint64 StartTicks, qint64 MinAge);
  // The note of WaitForSupervisor, once per program in Told.
  void TellRunningOn(const QString &TaskFile, qint64 Pid, qint64 MinAge, QSet<quint64> &Told);
  friend struct TTaskRunnerAccess;
};
