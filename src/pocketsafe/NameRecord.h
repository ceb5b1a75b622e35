#pragma once
// The names a backup gives in one destination folder, and the record of them
// that the folder keeps (".pocketsafe-names"): for every name given there,
// the device file or folder it was given to. A name once given stays with
// its file or folder for good, also when that is gone from the device, so a
// stored name only ever receives the bytes of its own file, a file is only
// ever compared with its own copy, and files added, removed or re-dated
// beside it cannot move names around.
//
// A name is given per device name, kind (file or folder) and suffix (".gz",
// ".zip" or none: a file backed up plainly and later compressed gets a name
// of each). A new entry gets its safe name (DeviceNames.h) when nothing holds
// it, without regard to case (a medium that ignores case would merge them):
// no name of the record, nothing of that name in the folder, no other new
// entry of the run. Else it gets " (2)", " (3)", ... before its extension,
// the first number nothing holds. New entries of one device folder take
// their turns in an order of their names alone: those whose name needs no
// change first, then by name, a folder before a file of the same name, and
// a "Last" entry after all the others. Two entries of one device name (a
// device may have them) take the names of that name in the device's order.
//
// A folder without a record (written by an earlier version, or by hand)
// holds names nobody was recorded for. Those are taken over only where that
// is safe: by an entry whose name needs no change and is exactly that name,
// of the same kind, when no other entry of the device folder could have had
// it (by a name made safe, cut short or numbered, or a plain copy of a name
// ending in ".gz" or ".zip", which a compressed copy of another file could
// have had). Everything else there is left as it is, and the entries it
// would have suited get names of their own.
//
// The record is UTF-8 text, one name a line:
//   kind <TAB> suffix <TAB> device name <TAB> stored name
// (kind "file" or "folder"; names escaped as FileNameCodec.h shows them, lone
// surrogates as "\uXXXX", so that every device name comes back exactly). It
// is replaced through a temporary file; one that cannot be read properly is
// set aside as ".pocketsafe-names.damaged", its readable lines kept, and
// nothing of the folder is taken over. A stored name that two lines give is
// neither's: whatever lies there stays as it is, no entry gets that name,
// and the entries of both lines get names of their own.
#include "DeviceNames.h"
#include "files/DestFolders.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QString>
#include <QVector>


inline constexpr char StoredNamesFileName[] = ".pocketsafe-names";

// One name of the record.
struct TStoredName {
  bool Folder = false;
  QString Suffix;  // files: ".gz", ".zip" or empty
  QString DeviceName;
  QString Stored;  // the name in the destination folder, Suffix included
  bool operator==(const TStoredName &O) const {
    return Folder == O.Folder && Suffix == O.Suffix && DeviceName == O.DeviceName && Stored == O.Stored;
  }
};

// The record as text.
QByteArray StoredNamesText(const QVector<TStoredName> &Names);
// The names of a record's text. False when something could not be read
// (BadLine: the first such line, counted from 1): the names that could are
// in Names all the same. A name that is no single safe name of a folder
// counts as unreadable. A stored name that two lines give (without regard to
// case) is neither's: no line of it is in Names, the name goes to Disputed
// (when given), and its second line counts as unreadable.
bool ParseStoredNames(const QByteArray &Text, QVector<TStoredName> &Names, int &BadLine,
                      QStringList *Disputed = nullptr);

// The names of one destination folder during a run.
class TNameRecord {
 public:
  enum TState {
    nsNone,        // no record: what the folder holds may be taken over
    nsRead,        // the record was read
    nsDamaged,     // read in part (see ParseStoredNames); nothing is taken over
    nsUnreadable,  // could not be read at all: no name can be given here
  };

  // Reads the record of the open destination folder Folder (a link in its
  // place counts as damaged); Error says why when the state is nsDamaged or
  // nsUnreadable.
  explicit TNameRecord(const TDestFolder &Folder);
  // A record of these names for a folder that holds Existing, for tests: no
  // file is read or written.
  TNameRecord(const QVector<TStoredName> &Record, TState State, const QVector<TDestEntry> &Existing);

  TState State() const { return FState; }
  const QString &Error() const { return FError; }
  const QString &Dir() const { return FDir; }
  const QVector<TStoredName> &Record() const { return FRecord; }

  // Names for the entries of one device folder, in their order; Folder (the
  // record's folder, open) is listed when new names are to be given. A
  // second call for the same destination folder goes on where the first
  // ended (another device folder whose names land here). False, with Error
  // set, when the folder could not be listed or its record not read.
  bool Give(const TDestFolder &Folder, const QVector<TTargetRequest> &Entries, QVector<TTargetName> &Names);
  // Goes on where Earlier (this folder's record as this run read it before)
  // ended: a device name's next entry gets the name after those that this
  // run's entries took there.
  void TakeTurns(const TNameRecord &Earlier) { FUsed = Earlier.FUsed; }
  // Whether names were given that the record does not hold yet.
  bool Changed() const { return FChanged; }
  // Writes the record into Folder (the record's folder, open) when it
  // changed: a damaged one is set aside first. False, with Error set, when
  // that fails.
  bool Save(const TDestFolder &Folder);

 private:
  struct THolder;
  struct TOldNames;
  void Index(int Claim);
  bool EnsureListed(const TDestFolder &Folder);
  THolder HolderOf(const QString &Name) const;
  bool IsHeld(const QString &Name) const;
  void Claim(const TTargetRequest &Entry, const QString &Name);
  bool MayTakeOver(const QVector<TTargetRequest> &Entries, int Entry, const QString &Name, TOldNames &Old) const;

  QString FDir;
  TState FState = nsNone;
  QString FError;
  bool FChanged = false;
  bool FListed = false;
  QVector<TStoredName> FRecord;
  // Case-folded stored name -> its position in FRecord.
  QHash<QString, int> FClaimOf;
  // "kind/suffix/device name" -> its positions in FRecord, in order, and
  // how many of them entries of this run took.
  QHash<QString, QVector<int>> FClaimsOfKey;
  QHash<QString, int> FUsed;
  // Case-folded stored names that a damaged record gave twice: held by
  // neither claimant, whatever lies there stays, and no entry gets them.
  QSet<QString> FDisputed;
  // What the folder holds, case-folded -> its position in FExisting.
  QVector<TDestEntry> FExisting;
  QHash<QString, int> FExistingOf;
};
