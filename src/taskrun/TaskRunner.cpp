#include "taskrun/TaskRunner.h"

#include "taskrun/TaskIndex.h"
#include "taskrun/TaskLaunch.h"
#include "taskrun/TaskTrust.h"
#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "platform/WinExecute.h"
#include "ErrorCodes.h"
#include "ProgramIdentity.h"
#include "FileCopy.h"
#include "sched/NextRun.h"
#include "sched/TaskState.h"
#include "sched/TaskStore.h"
#include "sched/TaskResult.h"
#include "sched/TaskTimes.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <limits>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kNever = std::numeric_limits<qint64>::max();
constexpr qint64 kNsPerSecond = 1000000000;

qint64 suspendedSecondsOfThisBoot() {
  timespec boot{}, mono{};
  ::clock_gettime(CLOCK_BOOTTIME, &boot);
  ::clock_gettime(CLOCK_MONOTONIC, &mono);
  return qint64(boot.tv_sec) - qint64(mono.tv_sec);
}

// The random delay of one start: the same for every tick that looks at it.
qint64 randomDelayOf(const QString &TaskFile, int Trigger, const QDateTime &Start, qint64 Max) {
  if (Max <= 0) return 0;
  const QByteArray key = TaskFile.toUtf8() + '#' + QByteArray::number(Trigger) + '#' +
                         QByteArray::number(Start.toSecsSinceEpoch());
  const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
  quint64 v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | quint8(hash.at(i));
  return qint64(v % quint64(Max + 1));
}

// The user names a logon trigger's user may take: "name", "DOMAIN\name", ".\name".
bool isThisUser(const QString &UserId) {
  if (UserId.isEmpty()) return true;
  const QString name = UserId.mid(UserId.lastIndexOf(u'\\') + 1);
  // The account's name from the password database (what GetLoginName gives,
  // without the session layer that unit brings into every tick).
  const passwd *pw = ::getpwuid(::getuid());
  return pw && name.compare(QString::fromLocal8Bit(pw->pw_name), Qt::CaseInsensitive) == 0;
}

// The trigger's window (start and end boundary) holds Now.
bool isActiveAt(const TTaskTriggerData &T, const QDateTime &Now) {
  TTaskTime start, end;
  if (ParseTaskTime(T.StartBoundary, start) && start.Instant() > Now) return false;
  if (ParseTaskTime(T.EndBoundary, end) && end.Instant() <= Now) return false;
  return true;
}

// Running on battery: a mains supply is there but offline, or there is none
// and a battery discharges. The folder is the kernel's, or the one that
// kPowerSupplyDirEnv names (tests).
bool onBatteryPower() {
  const QByteArray env = qgetenv(kPowerSupplyDirEnv);
  const QString dir = env.isEmpty() ? QStringLiteral("/sys/class/power_supply") : QFile::decodeName(env);
  bool mains = false, mainsOnline = false, discharging = false;
  const auto read = [](const QString &File) {
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
  };
  for (const QString &supply : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
    const QString base = dir + u'/' + supply + u'/';
    const QByteArray type = read(base + QStringLiteral("type"));
    if (type == "Mains") {
      mains = true;
      mainsOnline |= read(base + QStringLiteral("online")) == "1";
    } else if (type == "Battery") {
      discharging |= read(base + QStringLiteral("status")) == "Discharging";
    }
  }
  return mains ? !mainsOnline : discharging;
}

// Boot and resume as this tick sees them, from what the previous one noted.
struct TEvents {
  bool Booted = false;
  bool Resumed = false;
};

TEvents detectEvents(qint64 Suspended) {
  TEvents ev;
  const QString file = RunnerDataDir() + QStringLiteral("/events");
  QByteArray bootId, suspended;
  QFile f(file);
  const bool known = f.open(QIODevice::ReadOnly);
  if (known) {
    for (const QByteArray &line : f.readAll().split('\n')) {
      if (line.startsWith("BootId=")) bootId = line.mid(7);
      else if (line.startsWith("Suspended=")) suspended = line.mid(10);
    }
    f.close();
  }
  const QByteArray nowBoot = CurrentBootId().toLatin1();
  if (known && !bootId.isEmpty()) {
    ev.Booted = bootId != nowBoot;
    ev.Resumed = !ev.Booted && Suspended - suspended.toLongLong() >= kResumeMinSecs;
  }
  if (!known || ev.Booted || ev.Resumed || suspended.toLongLong() != Suspended)
    WriteFileAtomic(file, "BootId=" + nowBoot + "\nSuspended=" + QByteArray::number(Suspended) + '\n');
  return ev;
}

// What a start did, as the multiple-instances policy and the power decide.
enum class TStart { Started, Queued, Ignored, OnBattery };

// How often a waiting --run looks at the task's state.
constexpr int kRunWaitLookMs = 1000;
// Where the system gives no process descriptor, how often it looks for the process.
constexpr int kProcessPollMs = 100;

// A process --run waits for: its own child (reaped at its end), or another's
// supervisor, told from a later process with its pid by its start time. The
// kernel's descriptor of the process wakes the wait at its end.
class TProcessWait {
 public:
  TProcessWait(qint64 Pid, quint64 StartTicks) : FPid(Pid), FStart(StartTicks), FFd(OpenProcessFd(Pid)) {}
  ~TProcessWait() { CloseDescriptor(FFd); }
  TProcessWait(const TProcessWait &) = delete;
  TProcessWait &operator=(const TProcessWait &) = delete;

  // Waits up to TimeoutMs; true once the process has ended.
  bool Wait(int TimeoutMs) {
    const QDeadlineTimer deadline(TimeoutMs);
    while (!Ended()) {
      if (deadline.hasExpired()) return false;
      if (FFd >= 0) {
        pollfd p{FFd, POLLIN, 0};
        if (::poll(&p, 1, int(deadline.remainingTime())) < 0 && errno != EINTR) CloseDescriptor(FFd);
      } else {
        QThread::msleep(qMin<qint64>(kProcessPollMs, deadline.remainingTime()));
      }
    }
    return true;
  }

 private:
  qint64 FPid;
  quint64 FStart;  // 0: a child of this process
  int FFd;
  bool Ended() const { return FStart == 0 ? TryReapChild(FPid) != -1 : ProcessStartTicks(FPid) != FStart; }
};

}  // namespace

// The work on one task within a tick or a request, under the lock.
struct TTaskRunnerAccess {
  TTaskRunner &R;
  QString File;
  TTaskDefinition Def;
  TTaskRunState State;
  bool StateChanged = false;

  QString StateFile() const { return TaskStateFile(File); }

  bool LoadDefinition() {
    try {
      Def = LoadRunnableTaskFile(File);
      return true;
    } catch (const ETaskSchedError &e) {
      R.Report(File, e.Message());
      return false;
    }
  }

  void LoadState() {
    try {
      ReadTaskState(StateFile(), State);
    } catch (const ETaskSchedError &e) {
      // The damaged file is kept aside for a look; the task goes on afresh.
      R.Report(File, e.Message());
      QFile::remove(StateFile() + QStringLiteral(".damaged"));
      QFile::rename(StateFile(), StateFile() + QStringLiteral(".damaged"));
      State = TTaskRunState();
      StateChanged = true;
    }
  }

  bool SaveState() {
    if (!StateChanged) return true;
    try {
      WriteTaskState(StateFile(), State);
      StateChanged = false;
      return true;
    } catch (const ETaskSchedError &e) {
      R.Report(File, e.Message());
      return false;
    }
  }

  // Instances whose supervisor is gone ended without recording their end.
  void PruneInstances() {
    for (int i = State.Instances.size() - 1; i >= 0; --i) {
      const TTaskInstance &inst = State.Instances.at(i);
      if (IsInstanceAlive(inst)) continue;
      if (IsInstanceProgramAlive(inst)) ::kill(-pid_t(inst.ProgramPid), SIGTERM);
      if (State.LastResult == SCHED_S_TASK_RUNNING) State.LastResult = SCHED_S_TASK_TERMINATED;
      State.Instances.removeAt(i);
      StateChanged = true;
    }
  }

  void Spawn(qint64 LimitSecs, const QDateTime &Now) {
    int error = 0;
    const pid_t pid = SpawnDetached(R.SupervisorProgram,
                                    {QStringLiteral("--supervise"), File, QString::number(LimitSecs)}, error);
    State.LastRunTime = Now;
    StateChanged = true;
    if (pid < 0) {
      R.Report(File, R.SupervisorProgram + QStringLiteral(": ") + SystemErrorMessage(error));
      State.LastResult = HResultFromError(error);
      return;
    }
    TTaskInstance inst;
    inst.SupervisorPid = pid;
    inst.SupervisorStart = ProcessStartTicks(pid);
    inst.BootId = CurrentBootId();
    inst.StartedSecs = Now.toSecsSinceEpoch();
    State.Instances.append(inst);
    State.LastResult = SCHED_S_TASK_RUNNING;
    if (R.FKeepChild)
      R.FDemand.Child = pid;
    else
      ReapInBackground(pid);
  }

  // A start as the multiple-instances policy wants it.
  TStart Start(qint64 LimitSecs, const QDateTime &Now) {
    if (Def.Settings.DisallowStartIfOnBatteries && onBatteryPower()) {
      R.Note(File, BvTrRes("not started on battery power"));
      return TStart::OnBattery;
    }
    if (!State.Instances.isEmpty()) {
      switch (Def.Settings.MultipleInstances) {
        case TASK_INSTANCES_QUEUE:
          ++State.Queued;
          StateChanged = true;
          return TStart::Queued;
        case TASK_INSTANCES_IGNORE_NEW: return TStart::Ignored;
        case TASK_INSTANCES_STOP_EXISTING:
          for (const TTaskInstance &i : State.Instances) ::kill(pid_t(i.SupervisorPid), SIGTERM);
          break;
        default: break;
      }
    }
    Spawn(LimitSecs, Now);
    return TStart::Started;
  }

  // A task file or state dated ahead of now (a clock that ran ahead once, a
  // file copied with its time) would keep the task silent until that date:
  // both are taken as now, the file's time set to now. Written: the file's
  // time in seconds; the time to count from.
  qint64 ClampToNow(qint64 Written, const QDateTime &Now) {
    const qint64 now = Now.toSecsSinceEpoch();
    if (Written > now) {
      R.Note(File, SafeFormat(BvTrRes("the task file is dated ahead of now (%s): taken as written now"),
                              DateTimeToIso(false, QDateTime::fromSecsSinceEpoch(Written))));
      const timespec times[2] = {{0, UTIME_OMIT}, {time_t(now), 0}};
      ::utimensat(AT_FDCWD, QFile::encodeName(File).constData(), times, AT_SYMLINK_NOFOLLOW);
      Written = now;
    }
    const qint64 stateTime = qMax(State.HandledUntil, State.LastRunTime.isValid() ? State.LastRunTime.toSecsSinceEpoch() : 0);
    if (stateTime > now) {
      R.Note(File, SafeFormat(BvTrRes("the task's run state is dated ahead of now (%s): taken as now"),
                              DateTimeToIso(false, QDateTime::fromSecsSinceEpoch(stateTime))));
      State.HandledUntil = qMin(State.HandledUntil, now);
      if (State.LastRunTime > Now) State.LastRunTime = Now;
      StateChanged = true;
    }
    return Written;
  }

  qint64 SettingsLimit() const { return DurationToSeconds(Def.Settings.ExecutionTimeLimit); }
  qint64 LimitOf(const TTaskTriggerData &T) const {
    return T.ExecutionTimeLimit.isEmpty() ? SettingsLimit() : DurationToSeconds(T.ExecutionTimeLimit);
  }

  // Starts, makes up or counts what fell due in (Base, Now].
  void HandleSchedule(qint64 Base, const QDateTime &Now) {
    const qint64 now = Now.toSecsSinceEpoch();
    int late = 0;
    bool onTime = false;
    qint64 limit = SettingsLimit();
    for (int ti = 0; ti < Def.Triggers.size(); ++ti) {
      const TTaskTriggerData &t = *Def.Triggers.at(ti);
      if (!IsTimeTrigger(t) || !t.Enabled) continue;
      const qint64 maxDelay = DurationToSeconds(t.RandomDelay);
      const QDateTime from = QDateTime::fromSecsSinceEpoch(Base - maxDelay);
      for (const QDateTime &start : TriggerTimesBetween(t, from, Now, kMaxCountedRuns)) {
        const qint64 due = start.toSecsSinceEpoch() + randomDelayOf(File, ti, start, maxDelay);
        if (due <= Base || due > now) continue;
        if (now - due <= kOnTimeGraceSecs) {
          onTime = true;
          limit = LimitOf(t);
        } else {
          ++late;
        }
      }
    }
    if (!onTime && late == 0) return;
    State.HandledUntil = now;
    StateChanged = true;
    // Runs missed while the computer was off or asleep are made up once, or counted.
    if (late > 0 && !Def.Settings.StartWhenAvailable) State.MissedRuns += late;
    if (onTime || Def.Settings.StartWhenAvailable) Start(limit, Now);
  }

  // Starts whose delay has passed, and event triggers.
  void HandlePending(const QDateTime &Now) {
    const qint64 now = Now.toSecsSinceEpoch();
    for (int i = State.Pending.size() - 1; i >= 0; --i) {
      if (State.Pending.at(i) > now) continue;
      State.Pending.removeAt(i);
      StateChanged = true;
      Start(SettingsLimit(), Now);
    }
  }

  // Starts the triggers Picks chooses, at once or after their delay.
  template <class P>
  void StartOnEvent(const QDateTime &Now, P Picks) {
    for (const auto &t : Def.Triggers) {
      if (!t->Enabled || !Picks(*t) || !isActiveAt(*t, Now)) continue;
      const qint64 delay = DurationToSeconds(t->Delay);
      if (delay > 0) {
        State.Pending.append(Now.toSecsSinceEpoch() + delay);
        StateChanged = true;
      } else {
        Start(LimitOf(*t), Now);
      }
    }
  }

  quint32 EventFlags() const {
    quint32 flags = 0;
    if (!Def.Settings.Enabled) return 0;
    for (const auto &t : Def.Triggers) {
      if (!t->Enabled) continue;
      if (t->Kind == TASK_TRIGGER_LOGON) flags |= ifLogon;
      if (t->Kind == TASK_TRIGGER_BOOT) flags |= ifBoot;
      if (IsResumeTrigger(*t)) flags |= ifResume;
    }
    return flags;
  }

  // One tick's work on the task; what the index keeps of it. Task and
  // StateStamp: the files' stamps as the tick found them.
  TIndexEntry TickTask(const TFileStamp &Task, const TFileStamp &StateStamp, const TEvents &Events,
                       const QDateTime &Now) {
    TIndexEntry entry;
    entry.Task = Task;
    if (!LoadDefinition()) {
      entry.Flags = ifBroken;
      entry.State = StateStamp;
      return entry;
    }
    LoadState();
    PruneInstances();
    const qint64 written = ClampToNow(Task.MtimeNs / kNsPerSecond, Now);
    if (written != Task.MtimeNs / kNsPerSecond) entry.Task = StampOf(File);  // its time was set to now
    if (Def.Settings.Enabled) {
      HandleSchedule(qMax(written, State.HandledUntil), Now);
      HandlePending(Now);
      if (Events.Booted) StartOnEvent(Now, [](const TTaskTriggerData &t) { return t.Kind == TASK_TRIGGER_BOOT; });
      if (Events.Resumed) StartOnEvent(Now, IsResumeTrigger);
    }
    // A queued start whose running instance vanished without taking it.
    if (State.Queued > 0 && State.Instances.isEmpty()) {
      --State.Queued;
      Spawn(SettingsLimit(), Now);
    }
    SaveState();
    entry.State = StampOf(StateFile());
    entry.NextCheck = NextCheck(Now);
    entry.Flags = EventFlags();
    if (!State.Instances.isEmpty() || State.Queued > 0 || !State.Pending.isEmpty()) entry.Flags |= ifActive;
    return entry;
  }

  qint64 NextCheck(const QDateTime &Now) const {
    qint64 next = kNever;
    const QDateTime run = NextRunTime(Def, Now);
    if (run.isValid()) next = run.toSecsSinceEpoch();
    for (qint64 p : State.Pending) next = qMin(next, p);
    return next;
  }
};

TTaskRunner::TTaskRunner()
    : SupervisorProgram(PrgFileName),
      Now([] { return QDateTime::currentDateTime(); }),
      SuspendedSeconds(suspendedSecondsOfThisBoot) {}

void TTaskRunner::Report(const QString &TaskFile, const QString &Text) {
  const QString line = SafeFormat(BvTrRes("Task \"%s\": %s"), TaskPathOfFile(TaskFile), Text);
  FErrors << line;
  std::fprintf(stderr, "bv-taskrun: %s\n", qPrintable(line));
}

void TTaskRunner::ReportFolder(const QString &Folder, const QString &Text) {
  const QString line = SafeFormat(BvTrRes("Task folder \"%s\": %s"), TaskPathOfFile(Folder), Text);
  FErrors << line;
  std::fprintf(stderr, "bv-taskrun: %s\n", qPrintable(line));
}

void TTaskRunner::Note(const QString &TaskFile, const QString &Text) {
  const QString line = SafeFormat(BvTrRes("Task \"%s\": %s"), TaskPathOfFile(TaskFile), Text);
  FNotes << line;
  std::fprintf(stderr, "bv-taskrun: %s\n", qPrintable(line));
}

void TTaskRunner::ReportRefused(const TStoreScan &Scan, TTaskIndex &Index, QSet<QString> &Present) {
  const QString root = TaskStoreRoot();
  for (const TStoreScan::TRefused &r : Scan.Refused) {
    const QString key = r.Folder ? FolderIndexKey(r.Rel) : r.Rel;
    Present.insert(key);
    const auto it = Index.Entries.constFind(key);
    if (it != Index.Entries.cend() && (it->Flags & ifRefused) && it->Task == r.Stamp) continue;
    const QString path = root + u'/' + r.Rel;
    if (r.Folder)
      ReportFolder(path, RefusalText(path, r.Reason));
    else
      Report(path, RefusalText(path, r.Reason));
    TIndexEntry entry;
    entry.Task = r.Stamp;
    entry.Flags = ifRefused;
    Index.Entries.insert(key, entry);
    Index.Changed = true;
  }
}

int TTaskRunner::Tick() {
  FErrors.clear();
  FNotes.clear();
  TRunnerLock lock(kRunnerLockTimeoutMs);
  if (!lock.Locked()) {
    Report(QString(), lock.ErrorText());
    return 1;
  }
  const QDateTime now = Now();
  const qint64 nowSecs = now.toSecsSinceEpoch();
  const TEvents events = detectEvents(SuspendedSeconds());
  const QString root = TaskStoreRoot();
  // A root that others may change holds nothing the runner may trust, its index neither.
  const QString rootRefusal = RefusalOfRoot(root);
  if (!rootRefusal.isEmpty()) {
    ReportFolder(root, RefusalText(root, rootRefusal));
    return 1;
  }
  TTaskIndex index;
  index.Load();
  const TStoreScan scan = ScanTaskStore(root);
  QSet<QString> present;
  ReportRefused(scan, index, present);
  for (const TStoreScan::TFound &found : scan.Files) {
    const QString &rel = found.Rel;
    present.insert(rel);
    const QString file = root + u'/' + rel;
    const TFileStamp task = found.Stamp;
    const TFileStamp state = StampOf(TaskStateFile(file));
    const auto it = index.Entries.constFind(rel);
    if (it != index.Entries.cend()) {
      const TIndexEntry &e = it.value();
      const bool unchanged = e.Task == task && e.State == state;
      const bool event = (events.Booted && (e.Flags & ifBoot)) || (events.Resumed && (e.Flags & ifResume));
      if (unchanged && !(e.Flags & ifActive) && nowSecs < e.NextCheck && !event) continue;
      if (unchanged && (e.Flags & ifBroken)) continue;  // reported when it changed
    }
    TTaskRunnerAccess a{*this, file, {}, {}, false};
    index.Entries.insert(rel, a.TickTask(task, state, events, now));
    index.Changed = true;
  }
  // Tasks that were deleted (and refusals that went) leave the index.
  for (auto it = index.Entries.begin(); it != index.Entries.end();) {
    if (present.contains(it.key())) {
      ++it;
    } else {
      it = index.Entries.erase(it);
      index.Changed = true;
    }
  }
  index.Save();
  return FErrors.isEmpty() ? 0 : 1;
}

QString TTaskRunner::RequestedFile(const TRunnerLock &Lock, const QString &TaskPath) {
  if (!Lock.Locked()) {
    Report(QString(), Lock.ErrorText());
    return QString();
  }
  QString file;
  try {
    file = FindTaskFileByPath(TaskPath);
  } catch (const ETaskSchedError &e) {
    Report(TaskPath, e.Message());
    return QString();
  }
  if (file.isEmpty()) Report(TaskPath, SystemErrorMessage(ERROR_FILE_NOT_FOUND_CODE));
  return file;
}

int TTaskRunner::RunNow(const QString &TaskPath) {
  FErrors.clear();
  FNotes.clear();
  FDemand = TDemand();
  TRunnerLock lock(kRunnerLockTimeoutMs);
  const QString file = RequestedFile(lock, TaskPath);
  if (file.isEmpty()) return 1;
  FDemand.File = file;
  TTaskRunnerAccess a{*this, file, {}, {}, false};
  if (!a.LoadDefinition()) return 1;
  if (!a.Def.Settings.Enabled) {
    Report(file, BvTrRes("The task is disabled"));
    return 1;
  }
  if (!a.Def.Settings.AllowDemandStart) {
    Report(file, BvTrRes("The task may not be started on demand"));
    return 1;
  }
  a.LoadState();
  a.PruneInstances();
  FDemand.LimitSecs = a.SettingsLimit();
  switch (a.Start(FDemand.LimitSecs, Now())) {
    case TStart::Queued:
      FDemand.Queued = true;
      Note(file, BvTrRes("queued: it starts when its running instance ends"));
      break;
    case TStart::Ignored:
      if (FKeepChild) Report(file, SystemErrorMessage(SCHED_E_ALREADY_RUNNING));
      break;
    case TStart::OnBattery:
      if (FKeepChild) FErrors << FNotes.takeLast();
      break;
    case TStart::Started: break;
  }
  return a.SaveState() && FErrors.isEmpty() ? 0 : 1;
}

bool TTaskRunner::FollowQueue(const QString &TaskPath, qint64 &Child, TTaskInstance &Ahead) {
  Child = 0;
  Ahead = TTaskInstance();
  TRunnerLock lock(kRunnerLockTimeoutMs);
  const QString file = RequestedFile(lock, TaskPath);
  if (file.isEmpty()) return false;
  TTaskRunnerAccess a{*this, file, {}, {}, false};
  if (!a.LoadDefinition()) return false;
  a.LoadState();
  a.PruneInstances();
  if (!a.State.Instances.isEmpty()) {
    Ahead = a.State.Instances.first();
  } else if (a.State.Queued > 0) {
    // A run stopped at its time limit leaves its queue to the next tick: this
    // one need not wait for it.
    --a.State.Queued;
    a.StateChanged = true;
    FKeepChild = true;
    FDemand.Child = 0;
    a.Spawn(a.SettingsLimit(), Now());
    FKeepChild = false;
    Child = FDemand.Child;
    if (Child <= 0) {
      a.SaveState();
      return false;
    }
  }
  return a.SaveState();
}

void TTaskRunner::TellRunningOn(const QString &TaskFile, qint64 Pid, qint64 MinAge, QSet<quint64> &Told) {
  TTaskRunState s;
  try {
    ReadTaskState(TaskStateFile(TaskFile), s);
  } catch (const ETaskSchedError &) {
    return;
  }
  // The supervisor records the stop's result at once when the program outlives it.
  const bool timeLimit = s.LastResult == SCHED_S_TASK_TIME_LIMIT;
  if (!timeLimit && s.LastResult != SCHED_S_TASK_TERMINATED) return;
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  for (const TTaskInstance &i : s.Instances) {
    if (i.SupervisorPid != Pid || Told.contains(i.ProgramStart) || !IsInstanceProgramAlive(i)) continue;
    if (timeLimit && now - i.StartedSecs < MinAge) continue;
    try {
      if (LoadRunnableTaskFile(TaskFile).Settings.AllowHardTerminate) continue;
    } catch (const ETaskSchedError &) {
      continue;
    }
    Told.insert(i.ProgramStart);
    Note(TaskFile, SafeFormat(BvTrRes(timeLimit ? "its run went past its time limit, and its program (process %d) "
                                                  "did not end when asked to; the task does not allow ending it by "
                                                  "force: waiting for its end"
                                                : "its run was stopped, but its program (process %d) did not end when "
                                                  "asked to; the task does not allow ending it by force: waiting "
                                                  "for its end"),
                              i.ProgramPid));
  }
}

void TTaskRunner::WaitForSupervisor(const QString &TaskFile, qint64 Pid, quint64 StartTicks, qint64 MinAge) {
  TProcessWait process(Pid, StartTicks);
  QSet<quint64> told;
  while (!process.Wait(kRunWaitLookMs)) TellRunningOn(TaskFile, Pid, MinAge, told);
}

int TTaskRunner::RunAndWait(const QString &TaskPath) {
  FKeepChild = true;
  const int started = RunNow(TaskPath);
  FKeepChild = false;
  const TDemand demand = FDemand;
  if (started != 0 || (demand.Child <= 0 && !demand.Queued)) return started;
  // Stops at the time limit that cannot be this run's own are not told as such.
  const qint64 minAge = demand.Queued ? 0 : demand.LimitSecs > 0 ? demand.LimitSecs : kNever;
  qint64 child = demand.Child;
  for (;;) {
    if (child > 0) {
      // The supervisor records the run's end (under the lock, which RunNow let go).
      WaitForSupervisor(demand.File, child, 0, minAge);
      child = 0;
      if (!demand.Queued) break;
    }
    // A queued start runs after the running instance, in its supervisor, or
    // is taken here: the queue is followed until it has run.
    TTaskInstance ahead;
    if (!FollowQueue(TaskPath, child, ahead)) return 1;
    if (child > 0) continue;
    if (ahead.SupervisorPid <= 0) break;
    WaitForSupervisor(demand.File, ahead.SupervisorPid, ahead.SupervisorStart, minAge);
  }
  TRunnerLock lock(kRunnerLockTimeoutMs);
  const QString file = RequestedFile(lock, TaskPath);
  if (file.isEmpty()) return 1;
  TTaskRunState state;
  try {
    ReadTaskState(TaskStateFile(file), state);
  } catch (const ETaskSchedError &e) {
    Report(file, e.Message());
    return 1;
  }
  const QString line = SafeFormat(BvTrRes("Task \"%s\": last result: %s"), TaskPathOfFile(file),
                                  TaskResultText(state.LastResult));
  std::printf("%s\n", qPrintable(line));
  return 0;
}

int TTaskRunner::Stop(const QString &TaskPath) {
  FErrors.clear();
  FNotes.clear();
  TRunnerLock lock(kRunnerLockTimeoutMs);
  const QString file = RequestedFile(lock, TaskPath);
  if (file.isEmpty()) return 1;
  // A state in a place others may change could name any process of the user.
  const QString refusal = RefusalOfTaskFile(file);
  if (!refusal.isEmpty()) {
    Report(file, refusal);
    return 1;
  }
  TTaskRunnerAccess a{*this, file, {}, {}, false};
  a.LoadState();
  a.PruneInstances();
  if (a.State.Instances.isEmpty() && a.State.Queued == 0) {
    // A stop must not pass for done: whoever gave it learns that it found
    // nothing (a run asked for at the same moment may not have begun yet).
    a.SaveState();
    Report(file, BvTrRes("it is not running, so nothing was stopped"));
    return kNothingToStop;
  }
  // Each supervisor stops its program's group (SIGTERM, later SIGKILL) and
  // records the end. One that is still starting up holds the signal until it
  // is set up, and then starts no program.
  for (const TTaskInstance &i : a.State.Instances) ::kill(pid_t(i.SupervisorPid), SIGTERM);
  if (a.State.Queued > 0) {
    a.State.Queued = 0;
    a.StateChanged = true;
  }
  return a.SaveState() ? 0 : 1;
}

int TTaskRunner::LogonEvent() {
  FErrors.clear();
  FNotes.clear();
  TRunnerLock lock(kRunnerLockTimeoutMs);
  if (!lock.Locked()) {
    Report(QString(), lock.ErrorText());
    return 1;
  }
  const QDateTime now = Now();
  const QString root = TaskStoreRoot();
  if (!RefusalOfRoot(root).isEmpty()) return 1;  // the tick reports it
  for (const TStoreScan::TFound &found : ScanTaskStore(root).Files) {
    TTaskRunnerAccess a{*this, root + u'/' + found.Rel, {}, {}, false};
    if (!a.LoadDefinition() || !a.Def.Settings.Enabled) continue;
    a.LoadState();
    a.PruneInstances();
    a.StartOnEvent(now, [](const TTaskTriggerData &t) { return t.Kind == TASK_TRIGGER_LOGON && isThisUser(t.UserId); });
    a.SaveState();
  }
  return FErrors.isEmpty() ? 0 : 1;
}
