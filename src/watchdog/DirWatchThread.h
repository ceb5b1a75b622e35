#pragma once
// The worker of TDirectoryWatch: one inotify instance, a watch per folder of the
// tree, an eventfd that stops it. Changes leave as queued signals.
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <sys/stat.h>

class TDirWatchThread : public QThread {
  Q_OBJECT
 public:
  // Directory, number of 532-byte records for the read buffer, filter bits,
  // subtree flag; Since holds the time (ns since the epoch) from which a file
  // counts as changed when folders are scanned (the owner moves it at every
  // backup run); ScanIntervalMs paces the scans of folders that could not be
  // watched; ScanAtStart: the first setup reports the files changed since
  // Since (the changes made while nothing watched).
  TDirWatchThread(const QString &Directory, int BufferSize, int Filter, bool WatchSubTree,
                  std::shared_ptr<std::atomic<qint64>> Since, int ScanIntervalMs, bool ScanAtStart);
  ~TDirWatchThread() override;

  // Sets the stop event and waits for the thread to end.
  void StopAndWait();
  bool IsReady() const { return FReady.load(); }
  // Forgets which states were reported (the owner has backed them up).
  void ForgetReported() { FForget.store(true); }

 Q_SIGNALS:
  void Notify(int ActionCode, const QString &FileName);
  void Error(int ErrorCode, const QString &Message);
  void Ready();

 protected:
  void run() override;

 private:
  struct TNode {
    int Parent = -1;
    std::string Name;
    std::unordered_map<std::string, int> Children;
    unsigned Seen = 0;
  };
  struct TFileState {
    int64_t MTime = 0, CTime = 0, Size = 0;
    uint64_t Ino = 0;
    bool operator==(const TFileState &o) const {
      return MTime == o.MTime && CTime == o.CTime && Size == o.Size && Ino == o.Ino;
    }
  };
  enum TScanMode { smNone, smAll, smSince, smStart };
  struct TPendingMove {
    bool Valid = false;
    uint32_t Cookie = 0;
    int Wd = -1;
    std::string Name, Rel;
    bool IsDir = false;
  };

  bool Stopping() const { return FStop.load(std::memory_order_relaxed); }
  std::string RelPath(int wd) const;
  std::string Full(const std::string &rel) const;
  static std::string Join(const std::string &rel, const std::string &name);
  int AddWatch(const std::string &full);
  void SyncDir(const std::string &rel, int parentWd, const std::string &name, TScanMode mode);
  void ScanFiles(const std::string &rel, TScanMode mode, bool recurse);
  void ReportScanned(int code, const std::string &rel, const TFileState &st);
  // Reports a file a scan found: as added (smAll), or as modified when it
  // changed since the last run and was not reported in this state yet.
  void ReportScannedFile(TScanMode mode, const std::string &rel, const struct stat &s, int64_t since);
  void Post(int code, const std::string &rel, bool isDir);
  bool StatOf(const std::string &rel, TFileState &st) const;
  void RemoveNode(int wd, bool rmWatch);
  void MoveNode(int fromWd, const std::string &fromName, int toWd, const std::string &toName);
  void FlushPendingMove();
  bool ScannedAlready(const std::string &rel);
  void Process(const char *buf, ssize_t len);
  void ReadAll();
  // Changes were lost (overflow, failed read): a rescan is due.
  void ChangesLost();
  void Rescan();
  void ScanUnwatched();
  void WarnLimit(int err);
  void PostError(int code, const QString &text);

  std::string FRoot;
  QString FDirectory;
  int FBufferSize;
  int FFilter;
  bool FWatchSubTree;
  std::shared_ptr<std::atomic<qint64>> FSince;
  int FScanInterval;
  bool FScanAtStart;
  // Scan times (ns since the epoch, as Since): the owner's time when the
  // queue was last read empty; the one a pending rescan covers from (taken
  // when the loss is seen); the one the scan under way compares with; the
  // one at the start of the last pass over the unwatched folders.
  int64_t FDrainedSince = 0;
  int64_t FRescanSince = 0;
  int64_t FScanSince = 0;
  int64_t FPassSince = 0;
  int FInotify = -1;
  int FStopFd = -1;
  uint32_t FMask = 0;
  std::atomic<bool> FStop{false};
  std::atomic<bool> FReady{false};
  std::atomic<bool> FForget{false};
  int FRootWd = -1;
  int FWatchCount = 0;
  unsigned FGeneration = 0;
  bool FOverflow = false;
  bool FLimitTold = false;
  std::unordered_map<int, TNode> FNodes;
  std::vector<std::string> FUnwatched;  // folders without a watch; their subtrees are scanned
  std::unordered_set<std::string> FKnownDirs;  // folders below unwatched ones at the last scan
  std::unordered_set<std::string> FSeenDirs;
  bool FScanPass = false;
  std::unordered_map<std::string, TFileState> FReported;
  std::unordered_map<std::string, TFileState> FScanned;  // reported by a scan, until the queue is read empty
  TPendingMove FPending;
  std::vector<char> FBuffer;
};
