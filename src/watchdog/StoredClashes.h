#pragma once
// What stands in the way of a file's backup in the destination folder that
// mirrors its folder, for one backup run. A file is not copied (and the log
// says why, at every run) when one of its stored names (its copy and the
// versions kept):
//   - is one that another file of its folder, there and backed up by the
//     task, would be stored under too (neither is copied until one of them
//     is renamed);
//   - holds the backup of another file, from an earlier run, also of a file
//     that is gone (watchdog/StoredOwners.h);
//   - is taken by anything that is no file (a folder, a link, ...): nothing
//     there is moved or followed;
//   - is the record's name, or has the form of a temporary file's.
// Where the destination may ignore case (a FAT or exFAT disk, a network
// share), names that differ in case only are one name: a file whose stored
// name another file of its folder has in another case, or under which the
// folder holds a backup in another case, is not copied; a mirrored folder
// that the disk has in another case (another source folder's) holds none of
// this folder's backups. The backup there stays.
#include "DestDir.h"
#include "StoredNames.h"
#include "StoredOwners.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class TStoredClashes {
 public:
  // Base: the monitored directory.
  TStoredClashes(const TStoredNames &Names, TStoredOwners &Owners, const QString &Base);

  // Which files of the monitored directory the task backs up at all (names
  // relative to it); unset: all.
  void SetTaskFilter(std::function<bool(const QString &Entry)> Filter) { FTaskFilter = std::move(Filter); }

  // Why Entry (relative to Base) may not be stored in Dest, the open folder
  // of its copy; empty when nothing stands in the way.
  QString Why(const QString &Entry, const TDestDir &Dest);
  // Why no backup may go into Dest, just opened: on a disk that may ignore
  // case, a folder on the way there that the disk holds in another case.
  QString FolderCase(const TDestDir &Dest);

 private:
  bool BackedUp(const QString &Entry) const { return !FTaskFilter || FTaskFilter(Entry); }
  // Another file of the folder that is stored under one of Name's names.
  QString SameName(const QString &Folder, const QString &Name, const QString &DestShown);
  // The same where case is ignored: from a listing of the source folder.
  QString SameNameIgnoringCase(const QString &Folder, const QString &Name, const TDestDir &Dest);
  // What the destination folder holds under Name's names.
  QString InTheWay(const QString &Folder, const QString &Name, const TDestDir &Dest);
  // The name that the folder holds for Stored, in its own case (Stored when
  // it holds it so, or cannot tell).
  QString ActualName(const TDestDir &Dest, const QString &Stored);

  const TStoredNames &FNames;
  TStoredOwners &FOwners;
  QString FBase;  // with a trailing "/"
  std::function<bool(const QString &)> FTaskFilter;
  // Listings of this run, where case is ignored: per source folder the files'
  // stored names (case-folded) and whose they are; per destination folder its
  // names (case-folded) as it holds them; the destination folders found in
  // their own case.
  QHash<QString, QMultiHash<QString, QString>> FSourceNames;
  QHash<QString, QMultiHash<QString, QString>> FDestNames;
  QSet<QString> FFoldersInCase;
};
