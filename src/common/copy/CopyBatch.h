#pragma once
// Copies that are flushed to the disk together. A creator that copies many
// files makes each with SetDeferCommit (copy/CopyThread.h), hands the
// finished thread to the batch, and once the batch is full (or the files run
// out) flushes it with one call and then puts each copy in place, in order,
// with CompleteCopy. Flushing a thousand small files with one syncfs costs
// about what flushing one with fdatasync costs.
//
// The guarantee stays that of a single copy: nothing takes a destination's
// name before its data is on the disk. A batch that is freed, cleared or
// fails its flush removes the temporary files of every copy not yet put in
// place, so each destination stays as it was.
#include "copy/CopyThread.h"

#include <QString>

#include <memory>
#include <vector>

#include <sys/types.h>

class TCopyBatch {
 public:
  // What a batch holds at most before it is to be flushed.
  static constexpr int DefaultMaxFiles = 1000;
  static constexpr qint64 DefaultMaxBytes = 256LL * 1024 * 1024;

  explicit TCopyBatch(int MaxFiles = DefaultMaxFiles, qint64 MaxBytes = DefaultMaxBytes);
  ~TCopyBatch();
  TCopyBatch(const TCopyBatch &) = delete;
  TCopyBatch &operator=(const TCopyBatch &) = delete;

  // Takes a thread that is done; one whose copy waits for CompleteCopy
  // counts toward the limits. Returns its position in the batch.
  int Add(std::unique_ptr<TCopyThread> Copy);
  int Count() const { return int(FCopies.size()); }
  bool Empty() const { return FCopies.empty(); }
  // Whether the files or bytes of the pending copies reached a limit.
  bool Full() const { return FPending >= FMaxFiles || FBytes >= FMaxBytes; }
  TCopyThread &Copy(int Index) { return *FCopies[size_t(Index)].Thread; }

  // How the last Flush reached the disk.
  enum TFlushWay {
    fwNone,      // nothing was pending
    fwSyncFs,    // one syncfs of the file system that holds every copy
    fwEachFile,  // fdatasync of each copy: several file systems, or no syncfs
  };
  // Puts the data of every pending copy on the disk. A copy whose data
  // cannot be flushed is removed, with a write error (263 for a full disk)
  // and the system's text as its result, and is not put in place; returns
  // how many were. ErrorText holds the last such text.
  int Flush();
  TFlushWay FlushedBy() const { return FFlushedBy; }
  const QString &ErrorText() const { return FErrorText; }

  // Removes every pending copy with Code and SysText as its result.
  void Drop(int Code, const QString &SysText);
  // Frees every thread; pending copies are removed with them.
  void Clear();

  // Test seam: the syncfs call (an int (int fd) of the system's kind).
  using TSyncFsFunc = int (*)(int Fd);
  static TSyncFsFunc &SyncFsHook();

 private:
  struct TEntry {
    std::unique_ptr<TCopyThread> Thread;
    dev_t Device = 0;
  };
  int FlushEachFile();

  int FMaxFiles;
  qint64 FMaxBytes;
  std::vector<TEntry> FCopies;
  int FPending = 0;
  qint64 FBytes = 0;
  TFlushWay FFlushedBy = fwNone;
  QString FLastFolder;  // the folder of the last copy added, and its file system
  dev_t FLastDevice = 0;
  QString FErrorText;
};
