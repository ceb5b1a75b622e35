#pragma once
// What stands in the way of a file's backup in the destination folder that
// mirrors its folder, for one backup run. A file is not copied (and the log
// says why, at every run) when one of its stored names (its copy and the
// versions kept):
//   - is one that another file of its folder, there and backed up by the
//     task, would be stored under too, name for name (neither is copied
//     until one of them is renamed);
//   - holds the backup of another file, from an earlier run, also of a file
//     that is gone (watchdog/StoredOwners.h);
//   - is taken by anything that is no file (a folder, a link, ...): nothing
//     there is moved or followed;
//   - is the record's name, or has the form of a temporary file's;
//   - is one whose owner only the folder's record can tell, when that record
//     is there but cannot be read (watchdog/OwnerRecord.h).
// Where the destination may ignore case (a FAT or exFAT disk, a network
// share), names that differ in case only are one name. Of two files of a
// folder (there and backed up by the task) whose copies or versions would be
// stored under one name so ("Notes.txt" and "notes.txt"; "Report.docx",
// whose first version is "Report.bak-1.docx", and "report.bak-1.docx"), one
// keeps the name and goes on being backed up, and the other is not copied:
//   - the file whose backup the folder holds under that name, in that file's
//     own case (its owner told as watchdog/StoredOwners.h tells it);
//   - when the folder holds nothing under the name, the file that has
//     backups there already;
//   - when neither has, the file whose name comes first in byte order
//     ("Notes.txt" before "notes.txt"); from then on its backup holds the name.
// Where that cannot be told (the folder holds the name in a case that is
// neither file's, or another file's backup under it, or both files have
// backups there and the name is free), neither is copied. A name held in
// another case is another file's also when no such twin is there, and a
// mirrored folder that the disk has in another case (another source
// folder's) holds none of this folder's backups. The backup there stays.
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
  // Forgets the listings of destination folders: a folder let go of may be
  // written by another run before it is held again.
  void Forget() { FDestNames.clear(); }

 private:
  bool BackedUp(const QString &Entry) const { return !FTaskFilter || FTaskFilter(Entry); }
  // Another file of the folder that is stored under one of Name's names.
  QString SameName(const QString &Folder, const QString &Name, const QString &DestShown);
  // The same where case is ignored (from a listing of the source folder):
  // why Name does not keep the names it shares with its case twins.
  QString CaseTwin(const QString &Folder, const QString &Name, const TDestDir &Dest);
  // Why Name, stored as Stored, does not keep that name from Twin, which is
  // stored under a name that differs in case only.
  QString TwinNote(const QString &Folder, const QString &Name, const QString &Stored, const TStoredNames::TClaim &Twin,
                   const TDestDir &Dest);
  // Whether Dest holds a backup of Name under one of its names, as it is.
  bool HasBackup(const QString &Folder, const QString &Name, const TDestDir &Dest);
  // What the destination folder holds under Name's names.
  QString InTheWay(const QString &Folder, const QString &Name, const TDestDir &Dest);
  // Why the name Stored of Dest cannot be told or given while its record
  // cannot be read.
  QString UnreadableRecordNote(const TDestDir &Dest, const QString &Stored) const;
  // The name that the folder holds for Stored, in its own case (Stored when
  // it holds it so, or cannot tell).
  QString ActualName(const TDestDir &Dest, const QString &Stored);
  // The names that the folder holds for Stored in any case, in order.
  QStringList HeldNames(const TDestDir &Dest, const QString &Stored);
  // Whose backup the existing Stored of Dest holds (TStoredOwners::OwnerOf).
  QString OwnerOf(const QString &Folder, const TDestDir &Dest, const QString &Stored);

  const TStoredNames &FNames;
  TStoredOwners &FOwners;
  QString FBase;  // with a trailing "/"
  std::function<bool(const QString &)> FTaskFilter;
  // Listings of this run, where case is ignored: per source folder the files'
  // stored names (case-folded) and whose backups they are; per destination
  // folder its names (case-folded) as it holds them; the destination folders
  // found in their own case.
  QHash<QString, QMultiHash<QString, TStoredNames::TClaim>> FSourceNames;
  QHash<QString, QMultiHash<QString, QString>> FDestNames;
  QSet<QString> FFoldersInCase;
};
