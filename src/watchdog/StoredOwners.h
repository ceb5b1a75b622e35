#pragma once
// Whose backup a stored file holds, for one backup run: a stored name that
// holds the copy or a version of one source file is never given to another,
// also when that file is gone, so that a deleted file's only backup is never
// overwritten and a version is never filed as another file's.
//
// What tells the owner of an existing stored file, in this order:
//   - the folder's kept record (watchdog/OwnerRecord.h);
//   - the content: a gzip file of the suite and a zip archive name the file
//     they hold (one that names no file that could have stored it there is
//     no backup of ours);
//   - the name, when only one file could have stored a copy as it is under it;
//   - for a copy stored as it is, under a name that also is a version of
//     another file's ("report.bak-1.docx"), what earlier runs will have done:
//     it is that file's version when the file's copy is there beside it and
//     no file of the version's name is there that the task backs up; it is
//     the copy of a file so named when the other file has no copy there;
//     otherwise it cannot be told. What this decides is entered into the
//     record at once, so that it never changes with what comes later.
// A stored file whose owner cannot be told counts as another file's.
//
// A record that exists but cannot be read tells nothing, and what it may have
// told is not guessed: every stored name that a record line may name (one
// that a copy stored as it is could hold while another file could hold it
// too, see NeedsRecord) has no owner that can be told, unless its own content
// names its file; the folder takes no new line, and the record stays as it is.
// A missing record is what it was before any was needed: the rules above
// stand without it.
//
// The run enters every stored name it gives a file that needs the record
// before the copy takes it (Claim, then Save).
#include "DestDir.h"
#include "OwnerRecord.h"
#include "StoredNames.h"

#include <QHash>
#include <QString>

#include <functional>

class TStoredOwners {
 public:
  explicit TStoredOwners(const TStoredNames &Names) : FNames(Names) {}

  // Whether the task backs up the file of a bare name in the source folder.
  using TBackedUp = std::function<bool(const QString &Name)>;
  // The source file whose backup the existing file Stored (a bare name in
  // Dest) holds; empty when that cannot be told. SourceFolder is the folder
  // that Dest mirrors; BackedUp (unset: every file) tells which of its files
  // the task backs up at all.
  QString OwnerOf(const TDestDir &Dest, const QString &SourceFolder, const QString &Stored,
                  const TBackedUp &BackedUp = {});
  // Enters Name's backup Version (0 the copy) in Dest as Name's, when it
  // needs the record.
  void Claim(const TDestDir &Dest, const QString &Name, int Version);
  // Whether Name's backup Version needs the record to tell whose it is.
  bool NeedsRecord(const QString &Name, int Version) const;
  // Whether a line of a record may name the stored name Stored: one that a
  // file's copy stored as it is, or its version, needs the record for.
  bool MayBeRecorded(const QString &Stored) const;
  // Whether Dest's record is there but cannot be read: no owner it may tell
  // of can be told, and no line can be entered.
  bool RecordUnreadable(const TDestDir &Dest);
  // Writes the entries not written yet (each folder opened again as Dest was);
  // the caller holds each such folder. The folders (as shown) whose record
  // could not be written, with the suite's error code.
  QHash<QString, int> Save();
  // Forgets what was read: a folder let go of may be written by another run
  // before it is held again, and is read anew then.
  void Forget() { FFolders.clear(); }

 private:
  struct TFolder {
    QString Root, Below;            // where it is (TDestDir)
    TOwnerRecord::TOwners Owners;   // as read, with the changes
    TOwnerRecord::TOwners Changes;  // not written yet
    bool Unreadable = false;        // a record is there that cannot be read
  };
  TFolder &Folder(const TDestDir &Dest);
  // Among the ways a copy stored as it is came to hold Stored, the one that
  // earlier runs will have taken (see above).
  QString Likely(const QList<TStoredNames::TClaim> &Plain, const TDestDir &Dest, const QString &SourceFolder,
                 const TBackedUp &BackedUp) const;

  TStoredNames FNames;
  QHash<QString, TFolder> FFolders;
};
