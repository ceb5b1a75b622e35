#pragma once
// Watches one folder (and, as asked, its subfolders) for changes of names, sizes,
// times and attributes, and reports every change with the name relative to the
// folder. The watching runs on a worker thread over inotify; its results reach
// the thread that made the watch as queued signals, where OnNotify and OnError
// run.
#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

enum TWatchOption {
  woFileName = 0x1,
  woDirName = 0x2,
  woAttributes = 0x4,
  woSize = 0x8,
  woLastWrite = 0x10,
  woLastAccess = 0x20,
  woCreation = 0x40,
  woSecurity = 0x100,
};
using TWatchOptions = int;  // a set of TWatchOption bits
inline constexpr TWatchOptions AllWatchOptions =
    woFileName | woDirName | woAttributes | woSize | woLastWrite | woLastAccess | woCreation | woSecurity;

enum TWatchAction { waAdded, waRemoved, waModified, waRenamedOld, waRenamedNew };
using TWatchActions = int;  // bit (1 << TWatchAction) per action
inline constexpr TWatchActions WatchActionBit(TWatchAction a) { return 1 << int(a); }
inline constexpr TWatchActions AllWatchActions = 0x1F;

// The action codes of the change messages: the action + 1.
enum : int {
  FILE_ACTION_ADDED_CODE = 1,
  FILE_ACTION_REMOVED_CODE = 2,
  FILE_ACTION_MODIFIED_CODE = 3,
  FILE_ACTION_RENAMED_OLD_NAME_CODE = 4,
  FILE_ACTION_RENAMED_NEW_NAME_CODE = 5,
};

// Error codes of OnError besides the system's own.
enum : int {
  ERROR_NOTIFY_ENUM_DIR_CODE = 1022,  // changes were lost; the folder was scanned again
  ERROR_NOT_ENOUGH_QUOTA_CODE = 1816,  // the system's limit of watches is reached
};

class TDirectoryWatch;

// Test seams: hold the reading of changes (so that the kernel's queue overflows)
// and let adding a watch fail with ENOSPC after a number of watches.
struct TDirWatchTestHooks {
  static std::atomic<bool> HoldReads;
  static std::atomic<int> WatchLimit;  // watches one watch may add; -1: no limit
  static std::atomic<bool> FailInit;   // creating the inotify instance fails with EMFILE
};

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
