/*
 * Decides whether one file may be backed up into its destination folder, and answers with a
 * translated note for the log, or an empty string when nothing stands in the way. The checks go
 * from names alone, through the files of the source folder, to what the destination holds, and the
 * first note found ends the search. Stored names come from the naming rules handed in, and whose
 * backup an entry is comes from the owners object. Folder listings are cached per run, so the
 * answers for files of one folder rest on the same picture until the destination listings are
 * forgotten.
 */
#include "StoredClashes.h"

#include "FileNameCodec.h"
#include "GnuGetText.h"
#include "PathUtils.h"
#include "StringFormat.h"
#include "files/TempNames.h"

#include <sys/stat.h>

#include <algorithm>

namespace {

// Both listings are keyed by this form, so every lookup in them must fold its name too.
QString Folded(const QString &Name) { return Name.toCaseFolded(); }

// Callers come here only with a mode that is no regular file. What is neither a folder nor a link,
// such as a socket or a FIFO, gets the last wording.
QString NoFileNote(const QString &Shown, mode_t Mode) {
  if (S_ISDIR(Mode))
    return SafeFormat(BvTr("\"%s\" is a folder where a backup of this file goes; nothing there is moved, and this "
                           "file is not copied until the folder is moved away"),
                      EscapedFileName(Shown));
  if (S_ISLNK(Mode))
    return SafeFormat(BvTr("\"%s\" is a link where a backup of this file goes; it is not followed, and this file is "
                           "not copied until the link is moved away"),
                      EscapedFileName(Shown));
  return SafeFormat(BvTr("\"%s\" is no file, but stands where a backup of this file goes; nothing there is moved, "
                         "and this file is not copied until it is moved away"),
                    EscapedFileName(Shown));
}

}  // namespace

// FBase ends in a slash and a Folder is empty or ends in one, so FBase + Folder + name is a path
// as it stands. Names and Owners are kept by reference and must outlive this object.
TStoredClashes::TStoredClashes(const TStoredNames &Names, TStoredOwners &Owners, const QString &Base)
    : FNames(Names), FOwners(Owners), FBase(RemoveTrailingDelimiters(Base) + u'/') {}

QString TStoredClashes::Why(const QString &Entry, const TDestDir &Dest) {
  // Without a slash lastIndexOf gives -1, so the folder is empty and the name is the whole entry;
  // "docs/a.txt" gives "docs/" and "a.txt".
  const int slash = Entry.lastIndexOf(u'/');
  const QString folder = Entry.left(slash + 1);
  const QString name = Entry.mid(slash + 1);
  QString note = SameName(folder, name, Dest.Folder.Shown());
  // Asked before InTheWay, which knows nothing of twins and would refuse a name held in another
  // case without saying which file shares it.
  if (note.isEmpty() && Dest.IgnoresCase) note = CaseTwin(folder, name, Dest);
  if (note.isEmpty()) note = InTheWay(folder, name, Dest);
  return note;
}

QString TStoredClashes::SameName(const QString &Folder, const QString &Name, const QString &DestShown) {
  // Version 0 is the copy itself and the upper bound is included: with 3 versions kept, four names
  // are tested.
  for (int v = 0; v <= FNames.Versions(); ++v) {
    const QString stored = FNames.Of(Name, v);
    if (stored == TOwnerRecord::FileName)
      return SafeFormat(BvTr("its backup would take the name of the record \"%s\"; nothing is copied until the file "
                             "is renamed"),
                        EscapedFileName(JoinPath(DestShown, stored)));
    // A later run would remove it as a copy that a killed program left.
    if (IsTempName(EncodeFileName(stored)))
      return SafeFormat(BvTr("its backup \"%s\" would have the name of a temporary file; nothing is copied until "
                             "the file is renamed"),
                        EscapedFileName(JoinPath(DestShown, stored)));
    // The candidates follow from the name alone. For "report.bak-1.docx" at version 0,
    // "report.docx" is one, as its version 1 has that name; when "report.docx" is checked, version
    // 1 leads back the same way, so both are held back.
    for (const QString &owner : FNames.OwnersOf(stored)) {
      if (owner == Name) continue;
      // Only a file that is there and that the task backs up at all.
      struct stat st {};
      // lstat does not follow links, so a link counts as there even when its target is gone.
      if (::lstat(EncodeFileName(FBase + Folder + owner).constData(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
      if (!BackedUp(Folder + owner)) continue;
      return SafeFormat(BvTr("\"%s\" is stored under the same name \"%s\"; the backup there is kept, and neither "
                             "file is copied until one of them is renamed"),
                        EscapedFileName(FBase + Folder + owner), EscapedFileName(JoinPath(DestShown, stored)));
    }
  }
  return QString();
}

QString TStoredClashes::CaseTwin(const QString &Folder, const QString &Name, const TDestDir &Dest) {
  for (int v = 0; v <= FNames.Versions(); ++v) {
    const QString stored = FNames.Of(Name, v);
    // The exact spelling was turned away by SameName; this catches the others, such as
    // ".bvwatchdog.OWNERS".
    if (Folded(stored) == Folded(TOwnerRecord::FileName))
      return SafeFormat(BvTr("its backup would take the name of the record \"%s\" on this disk, which ignores case; "
                             "nothing is copied until the file is renamed"),
                        EscapedFileName(JoinPath(Dest.Folder.Shown(), stored)));
  }
  // The source folder is listed once and Forget leaves that listing alone, so a file that appears
  // later in the run is not seen as a twin.
  auto listed = FSourceNames.find(Folder);
  if (listed == FSourceNames.end()) {
    QMultiHash<QString, TStoredNames::TClaim> names;
    QVector<TDestEntry> entries;
    ListDestFolder(FBase + Folder, entries);
    for (const TDestEntry &e : entries) {
      if (e.Kind == dkFolder || !BackedUp(Folder + e.Name)) continue;
      // Each file is entered under all its stored names, so a copy can meet another file's
      // version: "Report.docx" is also found under "report.bak-1.docx".
      for (int v = 0; v <= FNames.Versions(); ++v) names.insert(Folded(FNames.Of(e.Name, v)), {e.Name, v});
    }
    listed = FSourceNames.insert(Folder, names);
  }
  for (int v = 0; v <= FNames.Versions(); ++v) {
    const QString stored = FNames.Of(Name, v);
    QList<TStoredNames::TClaim> twins = listed->values(Folded(stored));
    // In order, so that the log names the same twin at every run.
    std::sort(twins.begin(), twins.end(),
              [](const auto &A, const auto &B) { return A.Name != B.Name ? A.Name < B.Name : A.Version < B.Version; });
    for (const TStoredNames::TClaim &twin : twins) {
      // The file's own claims are in the listing as well.
      if (twin.Name == Name) continue;
      // An empty note only means that Name wins against this twin for this name; it must win
      // against each twin at each version.
      const QString note = TwinNote(Folder, Name, stored, twin, Dest);
      if (!note.isEmpty()) return note;
    }
  }
  return QString();
}

// The two files of a pair come here separately, with the parts swapped. The rules must mirror each
// other, so that at most one of them gets an empty answer; otherwise both would write to one name.
QString TStoredClashes::TwinNote(const QString &Folder, const QString &Name, const QString &Stored,
                                 const TStoredNames::TClaim &Twin, const TDestDir &Dest) {
  const QString shown = Dest.Folder.Shown();
  const QString twinStored = FNames.Of(Twin.Name, Twin.Version);
  const QString twin = EscapedFileName(FBase + Folder + Twin.Name);
  const QString at = EscapedFileName(JoinPath(shown, twinStored));
  const QStringList held = HeldNames(Dest, Stored);
  if (!held.isEmpty()) {
    // The name is the backup's that holds it, in its own file's case.
    const QString heldShown = JoinPath(shown, held.first());
    struct stat st {};
    if (Dest.Folder.StatEntry(held.first(), st) && !S_ISREG(st.st_mode)) return NoFileNote(heldShown, st.st_mode);
    // Several spellings held at once leave the owner untold, so neither file is given the name.
    const QString owner = held.size() == 1 ? OwnerOf(Folder, Dest, held.first()) : QString();
    // Spelling and owner must both fit: a backup of Name held in another case does not give it the
    // name.
    if (held.first() == Stored && owner == Name) return QString();
    if (held.first() == twinStored && owner == Twin.Name)
      return SafeFormat(BvTr("\"%s\" is stored under the same name \"%s\" on this disk, which ignores case, and the "
                             "backup there is that file's; the name stays that file's, and this file is not copied "
                             "until it is renamed"),
                        twin, at);
    // An owner that is one of the two files gets here only with a spelling that is not its own, so
    // it is treated like an unknown one.
    if (owner.isEmpty() || owner == Name || owner == Twin.Name)
      return SafeFormat(BvTr("\"%s\" holds the backup of another file, which is kept; on this disk, which ignores "
                             "case, that is the name of a backup of this file and of \"%s\", and neither is copied "
                             "while it is there"),
                        EscapedFileName(heldShown), twin);
    return SafeFormat(BvTr("\"%s\" holds the backup of \"%s\", which is kept; on this disk, which ignores case, that "
                           "is the name of a backup of this file and of \"%s\", and neither is copied while it is "
                           "there"),
                      EscapedFileName(heldShown), EscapedFileName(FBase + Folder + owner), twin);
  }
  // The name is free: a file that has backups there keeps its names from
  // one that has none, which would otherwise take its next version's.
  const bool mine = HasBackup(Folder, Name, Dest), theirs = HasBackup(Folder, Twin.Name, Dest);
  if (mine && !theirs) return QString();
  if (theirs && !mine)
    return SafeFormat(BvTr("\"%s\" would be stored under the same name \"%s\" on this disk, which ignores case, and "
                           "has backups there already; the name stays that file's, and this file is not copied until "
                           "it is renamed"),
                      twin, at);
  // Here mine implies theirs, as the two cases before took out the rest.
  if (mine)
    return SafeFormat(BvTr("\"%s\" would be stored under the same name \"%s\" on this disk, which ignores case, and "
                           "both files have backups there; whose the name is cannot be told, and neither file is "
                           "copied until one of them is renamed"),
                      twin, at);
  // Both new: the same file at every run, whichever changed first.
  if (EncodeFileName(Name) < EncodeFileName(Twin.Name)) return QString();
  // "N" is 0x4E and "n" is 0x6E, so "Notes.txt" keeps the name and "notes.txt" gets this note. The
  // files' names are compared, not the stored ones, so the same file wins at every version.
  return SafeFormat(BvTr("\"%s\" is stored under the same name \"%s\" on this disk, which ignores case, and comes "
                         "first in byte order; the name is that file's, and this file is not copied until it is "
                         "renamed"),
                    twin, at);
}

bool TStoredClashes::HasBackup(const QString &Folder, const QString &Name, const TDestDir &Dest) {
  for (int v = 0; v <= FNames.Versions(); ++v) {
    const QString stored = FNames.Of(Name, v);
    // The exact spelling is required, since a name held in another case counts as another file's.
    if (HeldNames(Dest, stored).contains(stored) && OwnerOf(Folder, Dest, stored) == Name) return true;
  }
  return false;
}

QStringList TStoredClashes::HeldNames(const TDestDir &Dest, const QString &Stored) {
  const QString key = Dest.Folder.Shown();
  // The listing is taken at first use and stays until Forget, so names stored in between are not
  // in it.
  auto listed = FDestNames.find(key);
  if (listed == FDestNames.end()) {
    QMultiHash<QString, QString> names;
    QVector<TDestEntry> entries;
    ListDestFolder(Dest.Folder.Path(), entries);
    for (const TDestEntry &e : entries) names.insert(Folded(e.Name), e.Name);
    listed = FDestNames.insert(key, names);
  }
  QStringList held = listed->values(Folded(Stored));
  // A hash returns its values in no useful order, and callers take the first one.
  held.sort();
  return held;
}

// The caller compares the result with what it asked for: if the folder holds "NOTES.txt", asking
// for "notes.txt" gives "NOTES.txt", and the difference marks it as another file's.
QString TStoredClashes::ActualName(const TDestDir &Dest, const QString &Stored) {
  const QStringList held = HeldNames(Dest, Stored);
  return held.isEmpty() || held.contains(Stored) ? Stored : held.first();
}

QString TStoredClashes::OwnerOf(const QString &Folder, const TDestDir &Dest, const QString &Stored) {
  // The filter wants names relative to the base, while the owners object passes bare ones, so the
  // folder is put in front.
  return FOwners.OwnerOf(Dest, RemoveTrailingDelimiters(FBase + Folder), Stored,
                         [&](const QString &Other) { return BackedUp(Folder + Other); });
}

QString TStoredClashes::InTheWay(const QString &Folder, const QString &Name, const TDestDir &Dest) {
  // What earlier runs stored stays with its file, also when the file is gone.
  const QString shown = Dest.Folder.Shown();
  for (int v = 0; v <= FNames.Versions(); ++v) {
    const QString own = FNames.Of(Name, v);
    struct stat st {};
    // A name that is free cannot be in the way.
    if (!Dest.Folder.StatEntry(own, st)) continue;
    // Where case is ignored, a name the folder holds in another case is
    // another file's.
    const QString held = Dest.IgnoresCase ? ActualName(Dest, own) : own;
    const QString at = JoinPath(shown, held);
    // Never moved, replaced or followed: the rotation moves files only.
    if (!S_ISREG(st.st_mode)) return NoFileNote(at, st.st_mode);
    const QString owner = OwnerOf(Folder, Dest, held);
    if (held == own && owner == Name) continue;
    // An owner may be unknown just because the record cannot be read; that case needs a repair,
    // not a renaming, and so its own note.
    if (owner.isEmpty() && FOwners.RecordUnreadable(Dest) && FOwners.MayBeRecorded(held))
      return UnreadableRecordNote(Dest, held);
    // An owner equal to Name gets here only when the name is held in another case.
    if (owner.isEmpty() || owner == Name)
      return SafeFormat(BvTr("\"%s\" holds the backup of another file, which is kept; this file is not copied until "
                             "it is renamed or that backup is moved away"),
                        EscapedFileName(at));
    return SafeFormat(BvTr("\"%s\" holds the backup of \"%s\", which is kept; this file is not copied until it is "
                           "renamed or that backup is moved away"),
                      EscapedFileName(at), EscapedFileName(FBase + Folder + owner));
  }
  // A name that only the record could give this file cannot be entered there:
  // the copy, and once it is there, the versions to come.
  if (FOwners.RecordUnreadable(Dest)) {
    struct stat st {};
    // With 3 versions kept and no copy there yet, only version 0 is tested; once the copy exists,
    // 0 to 3 are, because the next backup starts moving it along.
    const int last = Dest.Folder.StatEntry(FNames.Of(Name, 0), st) ? FNames.Versions() : 0;
    for (int v = 0; v <= last; ++v)
      if (FOwners.NeedsRecord(Name, v)) return UnreadableRecordNote(Dest, FNames.Of(Name, v));
  }
  return QString();
}

QString TStoredClashes::UnreadableRecordNote(const TDestDir &Dest, const QString &Stored) const {
  const QString shown = Dest.Folder.Shown();
  return SafeFormat(BvTr("the record \"%s\" of whose backups lie there cannot be read, and only the record can tell "
                         "whose backup \"%s\" is; both stay as they are, and this file is not copied until the "
                         "record is repaired"),
                    EscapedFileName(JoinPath(shown, TOwnerRecord::FileName)), EscapedFileName(JoinPath(shown, Stored)));
}

// Walks down from the root one part at a time, as a difference in case may lie at any level: for
// "a/b" it looks for "a" in the root, then for "b" in "a".
QString TStoredClashes::FolderCase(const TDestDir &Dest) {
  if (Dest.Below.isEmpty() || FFoldersInCase.contains(Dest.Folder.Shown())) return QString();
  const QStringList parts = Dest.Below.split(u'/', Qt::SkipEmptyParts);
  QString below;
  for (const QString &part : parts) {
    const QString parent = below;
    below = parent.isEmpty() ? part : parent + u'/' + part;
    const QString shown = JoinPath(RemoveTrailingDelimiters(Dest.Root), below);
    if (FFoldersInCase.contains(shown)) continue;
    TDestFolder dir;
    if (!dir.Open(Dest.Root, parent, false)) return dir.ErrorText();
    // Asked of each parent anew, since another disk may be mounted at any level.
    if (MayIgnoreCase(dir.Handle())) {
      QVector<TDestEntry> entries;
      ListDestFolder(dir.Path(), entries);
      QString actual;
      for (const TDestEntry &e : entries) {
        // An exact match outweighs a near one found earlier, as a folder that does tell case apart
        // may hold both "Docs" and "docs".
        if (e.Name == part) {
          actual.clear();
          break;
        }
        if (actual.isEmpty() && Folded(e.Name) == Folded(part)) actual = e.Name;
      }
      if (!actual.isEmpty())
        return SafeFormat(BvTr("the folder \"%s\" is \"%s\" on this disk, which ignores case, and holds another "
                               "folder's backups; no file of this folder is copied until one of the two is renamed"),
                          EscapedFileName(shown), EscapedFileName(JoinPath(GetParentDir(shown), actual)));
    }
    // Only folders that passed are remembered, so a refused one is looked at again next time,
    // while after "a/b" a check of "a/c" skips "a".
    FFoldersInCase.insert(shown);
  }
  return QString();
}
