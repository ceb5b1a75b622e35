#pragma once
// BvWatchdog's monitoring run, without any window: the monitored tasks, a
// directory watch per ticked task, the waiting lists fed by the watches, the
// one-second tick with the countdown, the backup runs that hand each task's
// waiting files to a backup thread, the warning about unreachable
// destinations and the day's log file. The main window drives it and shows
// what its signals tell; the tests drive it the same way and call Tick()
// themselves.
//
// Everything runs on the thread that made the object. The backup threads
// hand their log lines over to it; a task never has two backup threads at
// once: a task whose thread still runs when the next run reaches it keeps
// its files waiting for the run after.
#include "DailyLog.h"
#include "DirectoryWatch.h"
#include "MonTask.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

// State of the notification-area icon: "MICOFF", "MICWAIT", "MICRUN".
enum TTaskBarStatus { tbsOff, tbsWait, tbsRun };

class TMonitorRun : public QObject {
  Q_OBJECT
 public:
  explicit TMonitorRun(QObject *parent = nullptr);
  // Stops the watches and waits for running backup threads (their files that
  // must be copied again go back to the waiting lists).
  ~TMonitorRun() override;

  // ------------------------------------------------------------ the tasks
  // The run owns the tasks, in list order; the task number of the log, of
  // the watch ids and of "NN: " is the position from 1. The list may only be
  // changed while monitoring is off.
  int TaskCount() const { return int(FTasks.size()); }
  TMonTask *Task(int Index) const { return FTasks.at(size_t(Index)).get(); }
  TMonTask *AddTask(std::unique_ptr<TMonTask> ATask);
  std::unique_ptr<TMonTask> TakeTask(int Index);
  void ClearTasks();
  // "NN: " + Dir, as the list shows the task at Index.
  QString ListText(int Index) const;

  // ------------------------------------------------------------ settings
  // Seconds between periodic backups; below 1 none (kept as -1). Taken by
  // StartMonitoring.
  int BuInterval() const { return FBuInterval; }
  void SetBuInterval(int Value) { FBuInterval = Value < 1 ? -1 : Value; }
  // "Write log to file".
  bool WriteLog() const { return FWriteLog; }
  void SetWriteLog(bool Value) { FWriteLog = Value; }
  // Folder of the day's log file.
  QString LogDir() const { return FLogDir; }
  void SetLogDir(const QString &Value) { FLogDir = Value; }
  // The fall-backs of the task files (drive pattern, no-compress list).
  const TTaskDefaults &Defaults() const { return FDefaults; }
  void SetDefaults(const TTaskDefaults &Value) { FDefaults = Value; }
  // Title of the tooltip.
  QString ProgVersName() const { return FProgVersName; }
  void SetProgVersName(const QString &Value) { FProgVersName = Value; }
  // Off: StartMonitoring does not start the one-second timer, the caller
  // calls Tick() (the tests). On by default.
  bool TimerDriven() const { return FTimerDriven; }
  void SetTimerDriven(bool Value) { FTimerDriven = Value; }

  // ------------------------------------------------------------ the run
  // Checks the ticked tasks again (an invalid one is logged and unticked),
  // then starts a watch for every ticked task whose directory exists, and the
  // timer. False with the reason when no task is ticked, or when a step
  // failed: then everything already started is stopped again and the run is
  // off as before.
  bool StartMonitoring(QString *Reason = nullptr);
  // Stops the watches, backs up the waiting files and waits for every backup
  // thread (their log lines still arrive), then turns the run off.
  void StopMonitoring();
  bool Monitoring() const { return FMonitoring; }
  bool TimerActive() const { return FTimer.isActive(); }

  // The change handler of every watch: FileName is relative to the task's
  // directory, ChgNotId the task number.
  void OnFileChange(TDirectoryWatch *Sender, int ChgNotId, TWatchAction Action, const QString &FileName);
  // The one-second step: countdown, freeing finished backup threads, the
  // periodic or requested backup run, the icon state.
  void Tick();
  // A backup run: every ticked task with waiting files gets a backup thread
  // (or a "not ready" line when its destination is not there). With Wait, the
  // threads are waited for while events are processed.
  void StartBackups(bool Wait);
  // Emits UnavailableWarning when a ticked task's destination was missing in
  // more than Threshold runs in a row.
  void ReportUnavailable(int Threshold);
  // A line for the log: LogLine, and the day's log file while it is open.
  void AddLog(const QString &Text);

  // ------------------------------------------------------------ state
  int FileCount() const { return FFileCount; }
  // Seconds left to the next periodic backup; -1 without periodic backup.
  int TimeCount() const { return FTimeCount; }
  // An immediate backup is asked for; the next tick runs it.
  bool InstantBackup() const { return FInstantBackup; }
  void SetInstantBackup(bool Value) { FInstantBackup = Value; }
  TTaskBarStatus TbStatus() const { return FTbStatus; }
  // The day's log file is open.
  bool LogOpen() const { return FLog.IsOpen(); }
  QString LogFileName() const { return FLog.FileName(); }
  // "Next backup" as shown: "on demand" without periodic backup, else
  // "2 h 59 m", "12 m", "5 m 3 s" or "42 s".
  QString CountdownText() const;
  // "No files", "1 file", "%u files" for FileCount.
  QString CountText() const { return CountText(FFileCount); }
  static QString CountText(int Count);
  // ProgVersName, "Next backup: " + countdown, count + " recognized as changed".
  QString TrayTipText() const;
  // The waiting files, each as task number (two digits) + ": " + name; "No
  // files" when none. EnabledOnly: only ticked tasks ("Show files"), else all
  // (the information box).
  QStringList GetChangedFiles(bool EnabledOnly = false) const;

 Q_SIGNALS:
  // A line for the log memo.
  void LogLine(const QString &Text);
  // Monitoring was turned on or off (also by a start that was rolled back).
  void MonitoringChanged(bool On);
  // The notification icon is to show another state.
  void StatusChanged(TTaskBarStatus Status);
  // After every tick: count and countdown texts, FileCount, TimeCount.
  void Ticked(const QString &CountText, const QString &Countdown);
  void TrayTipChanged(const QString &Tip);
  // A periodic backup run started: the countdown clock starts again.
  void CountdownReset();
  // The list's icons and ticks are to be drawn again (status or run status changed).
  void TasksChanged();
  // The text of the timed hint window about an unreachable destination.
  void UnavailableWarning(const QString &Message);
  // A backup run started or its threads finished: the settings are to be
  // written (the files of a run still going are saved with the waiting ones,
  // see MonitorEntryOf).
  void SettingsMustBeWritten();

 protected:
  // Starts one task's watch; a test may let it fail.
  virtual void StartWatch(TDirectoryWatch &Watch);

 private:
  void DoStart();
  void RollBack(int OldFileCount);
  void OnWatchError(TMonTask &Task, int Id, int ErrorCode, const QString &Message);
  bool Passes(const TMonTask &Task, const QString &FileName) const;
  // Frees the task's finished backup thread; its files to copy again wait again.
  void ReapThread(TMonTask &Task);
  bool AnyThreadRunning() const;
  void WaitForThread(TMonTask &Task);
  void StartTaskBackup(TMonTask &Task, int Id);
  void SetStatus(TTaskBarStatus Status);

  std::vector<std::unique_ptr<TMonTask>> FTasks;
  int FBuInterval = -1;
  int FTimeCount = 0;
  int FFileCount = 0;
  bool FInstantBackup = false;
  bool FMonitoring = false;
  bool FWriteLog = false;
  bool FTimerDriven = true;
  TTaskBarStatus FTbStatus = tbsOff;
  QString FLogDir;
  QString FProgVersName;
  TTaskDefaults FDefaults;
  TDailyLog FLog;
  QTimer FTimer;
};
