#pragma once
// Watches one folder (and, as asked, its subfolders) for changes of names, sizes,
// times and attributes, and reports every change with the name relative to the
// folder. The watching runs on a worker thread over inotify; its results reach
// the thread that made the watch as queued signals, where OnNotify and OnError
// run.
#include "DirWatchCodes.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class TDirWatchThread;

class TDirectoryWatch : public QObject {
  Q_OBJECT
 public:
  using TFileChangeNotifyEvent =
      std::function<void(TDirectoryWatch *Sender, int ChgNotId, TWatchAction Action, const QString &FileName)>;
  using TOnError = std::function<void(TDirectoryWatch *Sender, int ErrorCode, const QString &ErrorMessage)>;
  using TNotifyEvent = std::function<void(TDirectoryWatch *Sender)>;

  explicit TDirectoryWatch(int AId, QObject *parent = nullptr);
  ~TDirectoryWatch() override;

  void Start();
  void Stop();
  bool Running() const { return FWatchThread != nullptr; }
  // True once every folder that could be watched has its watch.
  bool Ready() const;

  QString Directory() const { return FDirectory; }
  void SetDirectory(const QString &Value);
  bool WatchSubTree() const { return FWatchSubTree; }
  void SetWatchSubTree(bool Value);
  TWatchOptions WatchOptions() const { return FWatchOptions; }
  void SetWatchOptions(TWatchOptions Value);
  TWatchActions WatchActions() const { return FWatchActions; }
  void SetWatchActions(TWatchActions Value);
  int BufferSize() const { return FBufferSize; }
  void SetBufferSize(int Value) { FBufferSize = Value; }
  int Id() const { return FId; }

  // Files changed at or after this time count as changed when the folder has to
  // be scanned (after lost changes, and for folders that could not be watched).
  // By default the time the watch was started. Set before Start, the start
  // scans the folder for the files changed since then (made while nothing
  // watched it) and reports them as modified.
  QDateTime LastRun() const;
  void SetLastRun(const QDateTime &Value);
  // How often the folders that could not be watched are scanned (ms).
  int ScanInterval() const { return FScanInterval; }
  void SetScanInterval(int Value) { FScanInterval = Value; }

  TFileChangeNotifyEvent OnNotify;
  TNotifyEvent OnChange;
  TOnError OnError;

 Q_SIGNALS:
  // Emitted on the owner's thread when the watch has set its watches.
  void WatchReady();

 protected:
  virtual void DoChange();
  virtual void DoNotify(int ActionCode, const QString &FileName);

 private Q_SLOTS:
  void ThreadNotify(int ActionCode, const QString &FileName);
  void ThreadError(int ErrorCode, const QString &Message);
  void ThreadReady();

 private:
  friend class TDirWatchThread;
  TWatchOptions FWatchOptions = AllWatchOptions;
  TWatchActions FWatchActions = AllWatchActions;
  bool FWatchSubTree = true;
  TDirWatchThread *FWatchThread = nullptr;
  int FId;
  int FBufferSize = 32;
  QString FDirectory;
  int FScanInterval = 1000;
  qint64 FLastRunNs = -1;  // -1: the start time
  std::shared_ptr<std::atomic<qint64>> FSince;
};
