#include "MonitorRun.h"

#include "BuConsts.h"
#include "Clock.h"
#include "platform/DriveUtils.h"
#include "Exceptions.h"
#include "FileNameCodec.h"
#include "GnuGetText.h"
#include "NumberUtils.h"
#include "PathUtils.h"
#include "suite/PlaceHolders.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "suite/TaskLogs.h"
#include "files/LongPaths.h"
#include "files/WorkerThread.h"

#include <QDir>
#include <QFileInfo>

#include <exception>
#include <vector>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString TaskNo(int Id) { return FormatIntDigits(Id, 2); }

// The number that picks the plural form of a text holding the count text:
// none counts as many ("No files need ...").
unsigned long PluralCount(int Count) { return static_cast<unsigned long>(qMax(Count, 0)); }

// The date and time at the head of the log's run lines.
QString NowText() {
  return SuiteFormatSettings.toString(Clock::Now(), SuiteDateFormat + QLatin1Char(' ') + SuiteTimeFormat);
}

bool MaskMatches(const QString &Text, const QString &Mask) {
  try {
    return MatchesMask(Text, Mask, Qt::CaseInsensitive);
  } catch (const EFilterError &) {
    return false;  // a malformed mask matches nothing
  }
}

}  // namespace

TMonitorRun::TMonitorRun(QObject *parent) : QObject(parent) {
  FTimer.setInterval(1000);
  connect(&FTimer, &QTimer::timeout, this, &TMonitorRun::Tick);
}

TMonitorRun::~TMonitorRun() {
  FTimer.stop();
  for (auto &t : FTasks) t->DirWatch.reset();
  // A thread cut off would lose its remaining files: let every one finish,
  // all at once, so that one holding a destination folder that another waits
  // for still gets its log lines through.
  std::vector<const TWorkerThread *> running;
  for (auto &t : FTasks)
    if (t->BuThread) running.push_back(t->BuThread.get());
  WaitForWorkers(running, 10, false);
  for (auto &t : FTasks) ReapThread(*t);
  FLog.Close();
}

// ---------------------------------------------------------------- tasks

TMonTask *TMonitorRun::AddTask(std::unique_ptr<TMonTask> ATask) {
  if (FMonitoring) throw EBvError(QStringLiteral("The list of monitored directories cannot change while monitoring"));
  FTasks.push_back(std::move(ATask));
  return FTasks.back().get();
}

std::unique_ptr<TMonTask> TMonitorRun::TakeTask(int Index) {
  if (FMonitoring) throw EBvError(QStringLiteral("The list of monitored directories cannot change while monitoring"));
  std::unique_ptr<TMonTask> t = std::move(FTasks.at(size_t(Index)));
  FTasks.erase(FTasks.begin() + Index);
  if (t->BuThread) {
    WaitForWorker(*t->BuThread, 10, true);
    t->BuThread.reset();
  }
  return t;
}

void TMonitorRun::ClearTasks() {
  while (!FTasks.empty()) TakeTask(TaskCount() - 1);
}

QString TMonitorRun::ListText(int Index) const { return TaskNo(Index + 1) + QStringLiteral(": ") + Task(Index)->Dir; }

// ---------------------------------------------------------------- starting and stopping

bool TMonitorRun::StartMonitoring(QString *Reason) {
  if (FMonitoring) return true;
  const int oldFileCount = FFileCount;
  try {
    // Tasks whose file became unusable (or reachable again) since the last check.
    bool any = false;
    for (auto &t : FTasks) {
      const bool check = t->MonStatus == mtEnabled || (t->Unavailable && t->EnabledWhenAvailable);
      if (check) CheckMonTask(*t, FDefaults, [this](const QString &s) { AddLog(s); });
      if (t->MonStatus == mtEnabled) any = true;
    }
    Q_EMIT TasksChanged();
    if (!any) {
      if (Reason) *Reason = BvTr("Please specify at least one directory to be monitored!");
      return false;
    }
    DoStart();
  } catch (const std::exception &e) {
    RollBack(oldFileCount);
    const QString why = SafeFormat(BvTr("Monitoring could not be started: %s"), ExceptionMessage(e));
    AddLog(why);
    if (Reason) *Reason = why;
    return false;
  }
  return true;
}

void TMonitorRun::DoStart() {
  FFileCount = 0;
  FTimeCount = FBuInterval;
  FMonitoring = true;
  for (int i = 0; i < TaskCount(); ++i) {
    TMonTask &t = *FTasks[size_t(i)];
    if (t.MonStatus != mtEnabled || !IsDirectory(t.Dir)) continue;
    FFileCount += t.FileList.Count();
    const int id = i + 1;
    auto w = std::make_unique<TDirectoryWatch>(id);
    w->SetDirectory(t.Dir);
    w->SetWatchSubTree(true);
    w->SetWatchActions(AllWatchActions);
    w->SetWatchOptions(t.Watches);
    // Files changed while nothing watched (since the task's last run) are
    // found by the watch's first scan and wait for the first run.
    if (t.LastRun.isValid()) w->SetLastRun(t.LastRun);
    w->OnNotify = [this](TDirectoryWatch *Sender, int ChgNotId, TWatchAction Action, const QString &FileName) {
      OnFileChange(Sender, ChgNotId, Action, FileName);
    };
    TMonTask *task = &t;
    w->OnError = [this, task, id](TDirectoryWatch *, int Code, const QString &Message) {
      OnWatchError(*task, id, Code, Message);
    };
    // Kept by the task before it starts, so that a failing start is stopped with the others.
    t.DirWatch = std::move(w);
    StartWatch(*t.DirWatch);
    if (!t.LastRun.isValid()) t.LastRun = t.DirWatch->LastRun();
  }
  if (FTimerDriven) FTimer.start();
  Q_EMIT MonitoringChanged(true);
  Q_EMIT TasksChanged();
}

void TMonitorRun::StartWatch(TDirectoryWatch &Watch) { Watch.Start(); }

void TMonitorRun::RollBack(int OldFileCount) {
  for (auto &t : FTasks) t->DirWatch.reset();
  FTimer.stop();
  FMonitoring = false;
  FFileCount = OldFileCount;
  FTimeCount = 0;
  SetStatus(tbsOff);
  Q_EMIT MonitoringChanged(false);
  Q_EMIT TasksChanged();
}

void TMonitorRun::StopMonitoring() {
  if (!FMonitoring) return;
  // No tick may start another run while the last one is waited for.
  FTimer.stop();
  for (auto &t : FTasks)
    if (t->DirWatch) t->DirWatch->Stop();
  // Also without waiting files: a run still going must end before the run is off.
  if (FFileCount > 0 || AnyThreadRunning()) StartBackups(true);
  for (auto &t : FTasks) t->DirWatch.reset();
  FTimer.stop();
  FMonitoring = false;
  FInstantBackup = false;
  SetStatus(tbsOff);
  Q_EMIT MonitoringChanged(false);
  Q_EMIT TasksChanged();
}

// ---------------------------------------------------------------- changes

void TMonitorRun::OnFileChange(TDirectoryWatch *, int ChgNotId, TWatchAction Action, const QString &FileName) {
  if (ChgNotId < 1 || ChgNotId > TaskCount()) return;
  TMonTask &t = *FTasks[size_t(ChgNotId - 1)];
  if (Action == waRemoved || Action == waRenamedOld) {
    if (t.FileList.Remove(FileName)) {
      --FFileCount;
      return;
    }
    // A folder removed or renamed takes its waiting files along: under their
    // old names they could only be logged as failed copies. (The watch
    // reports every file of a renamed folder under its new name.)
    const QString prefix = FileName + QLatin1Char('/');
    QStringList below;
    for (const QString &f : t.FileList)
      if (f.startsWith(prefix)) below << f;
    for (const QString &f : below) t.FileList.Remove(f);
    FFileCount -= below.size();
    return;
  }
  if (IsDirectory(JoinPath(t.Dir, FileName))) return;
  if (t.FileList.Contains(FileName) || !Passes(t, FileName)) return;
  t.FileList.Add(FileName);
  ++FFileCount;
}

bool TMonitorRun::Passes(const TMonTask &Task, const QString &FileName) const {
  const TMonFilter &f = Task.MonFilter;
  const int slash = FileName.lastIndexOf(QLatin1Char('/'));
  const QString folder = slash < 0 ? QString() : FileName.left(slash + 1);
  const QString name = FileName.mid(slash + 1);
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  const QString ext = dot < 0 ? QString() : name.mid(dot + 1);

  bool listed = false;
  for (const QString &e : f.ExtList)
    if (e.compare(ext, Qt::CaseInsensitive) == 0) {
      listed = true;
      break;
    }
  if (listed != f.IncludeExts) return false;
  if (!f.FileFilter.MatchesFilter(name)) return false;
  if (!f.SubDirList.IsEmpty()) {
    bool in = false;
    for (const QString &d : f.SubDirList)
      if (MaskMatches(folder, d + QLatin1Char('*'))) {
        in = true;
        break;
      }
    if (in != f.IncludeSubDirs) return false;
  }
  if (f.SubDirFilter.Mode() != fmOff) {
    bool in = false;
    for (const QString &part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts))
      if (f.SubDirFilter.MatchesFilter(part)) {
        in = true;
        break;
      }
    if (in != f.IncludeSubDirs) return false;
  }
  return true;
}

void TMonitorRun::OnWatchError(TMonTask &Task, int Id, int ErrorCode, const QString &Message) {
  QString text = QStringLiteral(" *** ") + NowText() + QStringLiteral(" - ") + TaskNo(Id) + QStringLiteral(": ") +
                 Message;
  if (ErrorCode == ERROR_NOT_ENOUGH_QUOTA_CODE)
    text += kCrLf + QStringLiteral("  *** ") +
            BvTr("To watch them all, raise the limit as root, e.g. \"sysctl fs.inotify.max_user_watches=524288\", "
                 "and keep it in a file below /etc/sysctl.d.");
  (void)Task;
  AddLog(text);
}

// ---------------------------------------------------------------- the timer

void TMonitorRun::Tick() {
  if (!FMonitoring) return;
  const TTaskBarStatus newStatus = FFileCount > 0 ? tbsRun : tbsWait;
  if (FTimeCount > 0) --FTimeCount;

  bool freed = false;
  bool reaped = false;
  for (auto &t : FTasks)
    if (t->BuThread && t->BuThread->Done()) {
      ReapThread(*t);
      freed = reaped = true;
    }
  if (FLog.IsOpen() && !AnyThreadRunning()) FLog.Close();

  if (FTimeCount == 0 || FInstantBackup) {
    const bool periodic = FTimeCount == 0;
    if (periodic) {
      FTimeCount = FBuInterval;
      Q_EMIT CountdownReset();
    }
    StartBackups(false);
    FTbStatus = tbsWait;
    FInstantBackup = false;
    ReportUnavailable(periodic ? 3 : 0);
    freed = true;
    reaped = false;  // the run has had the settings written
  }
  if (newStatus != FTbStatus) SetStatus(newStatus);
  Q_EMIT Ticked(CountText(), CountdownText());
  Q_EMIT TrayTipChanged(TrayTipText());
  if (freed) Q_EMIT TasksChanged();
  // The files of a finished run are no longer pending: the settings say so.
  if (reaped) Q_EMIT SettingsMustBeWritten();
}

void TMonitorRun::SetStatus(TTaskBarStatus Status) {
  if (Status == FTbStatus) return;
  FTbStatus = Status;
  Q_EMIT StatusChanged(Status);
}

QString TMonitorRun::CountdownText() const {
  if (FBuInterval < 1) return BvTr("on demand");
  const int t = qMax(FTimeCount, 0);
  if (t >= 3600)
    return QString::number(t / 3600) + BvTr(" h") + QString::number((t / 60) % 60) + BvTr(" m");
  if (t >= 600) return QString::number(t / 60) + BvTr(" m");
  if (t >= 60) return QString::number(t / 60) + BvTr(" m ") + QString::number(t % 60) + BvTr(" s");
  return QString::number(t) + BvTr(" s");
}

QString TMonitorRun::CountText(int Count) {
  if (Count <= 0) return BvTr("No files");
  // The catalogue's form for the count (a language may have more than two).
  const QString format = BvTrN("%u file", "%u files", static_cast<unsigned long>(Count));
  return Count == 1 ? SafeFormat(format, Count) : FormatCount(QString(), QString(), format, Count, true);
}

QString TMonitorRun::TrayTipText() const {
  return FProgVersName + kCrLf + BvTr("Next backup: ") + CountdownText() + kCrLf + CountText() +
         QLatin1Char(' ') + BvTr("recognized as changed");
}

QStringList TMonitorRun::GetChangedFiles(bool EnabledOnly) const {
  QStringList list;
  for (int i = 0; i < TaskCount(); ++i) {
    const TMonTask &t = *FTasks[size_t(i)];
    if (EnabledOnly && t.MonStatus != mtEnabled) continue;
    for (const QString &f : t.FileList) list << TaskNo(i + 1) + QStringLiteral(": ") + EscapedFileName(f);
  }
  if (list.isEmpty()) list << BvTr("No files");
  return list;
}

// ---------------------------------------------------------------- backup runs

bool TMonitorRun::AnyThreadRunning() const {
  for (const auto &t : FTasks)
    if (t->BuThread && !t->BuThread->Done()) return true;
  return false;
}

void TMonitorRun::ReapThread(TMonTask &Task) {
  if (!Task.BuThread || !Task.BuThread->Done()) return;
  for (const QString &f : Task.BuThread->RetryList())
    if (!Task.FileList.Contains(f)) {
      Task.FileList.Add(f);
      if (Task.DirWatch) ++FFileCount;  // FileCount counts the watched tasks' files
    }
  Task.FailedFiles = Task.BuThread->FailedCount();
  Task.ChangedCounts = Task.BuThread->ChangedCounts();
  Task.BuThread.reset();
}

void TMonitorRun::WaitForThread(TMonTask &Task) {
  if (!Task.BuThread) return;
  WaitForWorker(*Task.BuThread, 100, true);
  ReapThread(Task);
}

void TMonitorRun::StartTaskBackup(TMonTask &Task, int Id) {
  QString dest = Task.DestDir;
  QString label;
  const int resolved = ResolveVolumePath(dest, label, false);
  if (resolved != vpNotFound && GetDriveKind(dest) != 0) {
    // Files changed from now on are found by a rescan after lost changes,
    // and by the scan at the next start of monitoring.
    Task.LastRun = Clock::Now();
    if (Task.DirWatch) Task.DirWatch->SetLastRun(Task.LastRun);
    Task.BuThread = std::make_unique<TBackupThread>(Id, QFileInfo(Task.BuTask).fileName(), dest, Task.Dir, Task.DrvId,
                                                    Task.NoCompCommaText, Task.FileList, Task.Compress,
                                                    Task.RetainBak, [this](const QString &s) { AddLog(s); });
    Task.BuThread->SetChangedCounts(Task.ChangedCounts);
    // Read on the worker: the filters do not change while monitoring runs.
    const TMonTask *task = &Task;
    Task.BuThread->SetTaskFilter([this, task](const QString &Entry) { return Passes(*task, Entry); });
    if (Task.DirWatch) FFileCount -= Task.FileList.Count();
    Task.FileList.Clear();
    Task.ErrCount = 0;
    Task.BuThread->Start();
    return;
  }
  QString drive = ExtractVolumeLabel(Task.DestDir);
  if (drive.isEmpty()) drive = Task.DestDir;
  AddLog(QStringLiteral(" *** ") + NowText() + QStringLiteral(" - ") + TaskNo(Id) + QStringLiteral(": ") +
         SafeFormat(BvTr("Drive \"%s\" not ready!"), drive));
  ++Task.ErrCount;
}

void TMonitorRun::StartBackups(bool Wait) {
  bool waiting = false;
  for (const auto &t : FTasks)
    if (!t->FileList.IsEmpty()) waiting = true;
  if (waiting) {
    // A file still open from yesterday's last run gives way to today's.
    if (FLog.IsOpen() && FLog.FileName() != TDailyLog::FileNameOf(FLogDir, Clock::Today()) && !AnyThreadRunning())
      FLog.Close();
    if (FWriteLog) FLog.Open(FLogDir);
    AddLog(NowText() + QStringLiteral("  ==> ") +
           SafeFormat(BvTrN("%s needs to be backed up", "%s need to be backed up", PluralCount(FFileCount)),
                      CountText()));
    for (int i = 0; i < TaskCount(); ++i) {
      TMonTask &t = *FTasks[size_t(i)];
      if (t.MonStatus != mtEnabled || t.FileList.IsEmpty()) continue;
      ReapThread(t);
      if (t.BuThread) {
        if (!Wait) {
          // Never two threads on one task: its files wait for the next run.
          AddLog(QStringLiteral("   => ") + TaskNo(i + 1) + QStringLiteral(": ") +
                 SafeFormat(BvTrN("The previous backup of \"%s\" is still running; %s waits for the next run",
                                  "The previous backup of \"%s\" is still running; %s wait for the next run",
                                  PluralCount(t.FileList.Count())),
                            EscapedFileName(t.Dir), CountText(t.FileList.Count())));
          continue;
        }
        WaitForThread(t);
      }
      StartTaskBackup(t, i + 1);
    }
    Q_EMIT TasksChanged();
  }
  if (Wait) {
    for (auto &t : FTasks) WaitForThread(*t);
    FLog.Close();
    Q_EMIT TasksChanged();
  }
  Q_EMIT SettingsMustBeWritten();
}

void TMonitorRun::ReportUnavailable(int Threshold) {
  int max = 0;
  int at = -1;
  for (int i = 0; i < TaskCount(); ++i) {
    const TMonTask &t = *FTasks[size_t(i)];
    if (t.MonStatus == mtEnabled && t.ErrCount > max) {
      max = t.ErrCount;
      at = i;
    }
  }
  if (at < 0 || Threshold >= max) return;
  QStringList lines;
  lines << SafeFormat(BvTr("Backup destination \"%s\" not available!"), Task(at)->DestDir)
        << SafeFormat(BvTr("Monitored directory \"%s\""), ListText(at));
  if (Threshold > 0) lines << SafeFormat(BvTr("This was the case with the last %u backups."), max);
  lines << BvTr("Please check that the backup medium is connected correctly!");
  Q_EMIT UnavailableWarning(lines.join(kCrLf));
}

void TMonitorRun::AddLog(const QString &Text) {
  Q_EMIT LogLine(Text);
  FLog.WriteLine(Text);
}
