#pragma once
// The runner's index of task files: what a tick needs to know to pass over a
// task without reading it. Kept in tasks/.taskrun/index, one line per task
// file; a missing or damaged index only means that every task is read once.
#include <QHash>
#include <QString>
#include <QStringList>

#include <limits>

// Size and modification time of a file (Size -1: missing).
struct TFileStamp {
  qint64 MtimeNs = 0;
  qint64 Size = -1;
  bool operator==(const TFileStamp &O) const { return MtimeNs == O.MtimeNs && Size == O.Size; }
  bool operator!=(const TFileStamp &O) const { return !(*this == O); }
};
TFileStamp StampOf(const QString &File);

enum TIndexFlag : quint32 {
  ifActive = 1,   // running, queued or a delayed start waiting: looked at every tick
  ifLogon = 2,    // has a logon trigger
  ifResume = 4,   // has a resume trigger
  ifBoot = 8,     // has a boot trigger
  ifBroken = 16,  // the task file could not be read (reported once per change)
};

struct TIndexEntry {
  TFileStamp Task;
  TFileStamp State;
  qint64 NextCheck = std::numeric_limits<qint64>::max();  // seconds since the epoch
  quint32 Flags = 0;
};

class TTaskIndex {
 public:
  // Keys are the task files' paths relative to the store's root.
  QHash<QString, TIndexEntry> Entries;
  bool Changed = false;

  void Load();
  // Writes it when it changed.
  void Save();
};

// The task files below the store's root (relative paths), hidden folders left out.
QStringList CollectTaskFiles(const QString &Root);
