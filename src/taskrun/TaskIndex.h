#pragma once
// The runner's index of task files: what a tick needs to know to pass over a
// task without reading it. Kept in tasks/.taskrun/index, one line per task
// file; a missing or damaged index only means that every task is read once.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <limits>

struct stat;

// Size, modification and status-change time of a file (Size -1: missing):
// a change of its owner or permissions shows too.
struct TFileStamp {
  qint64 MtimeNs = 0;
  qint64 CtimeNs = 0;
  qint64 Size = -1;
  bool operator==(const TFileStamp &O) const { return MtimeNs == O.MtimeNs && CtimeNs == O.CtimeNs && Size == O.Size; }
  bool operator!=(const TFileStamp &O) const { return !(*this == O); }
};
TFileStamp StampOf(const QString &File);
TFileStamp StampOf(const struct stat &St);

enum TIndexFlag : quint32 {
  ifActive = 1,   // running, queued or a delayed start waiting: looked at every tick
  ifLogon = 2,    // has a logon trigger
  ifResume = 4,   // has a resume trigger
  ifBoot = 8,     // has a boot trigger
  ifBroken = 16,  // the task file could not be read (reported once per change)
  ifRefused = 32, // a task file or folder the runner does not read (reported once per change)
};

struct TIndexEntry {
  // The task file's stamp; for a refused task file or folder, its own.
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

// What a look through the store found, below its root (relative paths),
// hidden folders left out. Links are never followed.
struct TStoreScan {
  struct TFound {
    QString Rel;
    TFileStamp Stamp;
  };
  struct TRefused {
    QString Rel;
    bool Folder = false;
    QString Reason;  // RefusalOf's
    TFileStamp Stamp;
  };
  QVector<TFound> Files;  // task files the runner may read
  QVector<TRefused> Refused;
};
TStoreScan ScanTaskStore(const QString &Root);
// The index key of a refused folder ("A/B/"; task files end in ".xml").
QString FolderIndexKey(const QString &Rel);
