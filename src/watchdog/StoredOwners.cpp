#include "StoredOwners.h"

#include "ErrorCodes.h"
#include "FileNameCodec.h"
#include "archive/GZipHeader.h"
#include "archive/ZipNames.h"
#include "archive/ZipReader.h"
#include "files/Streams.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

namespace {

bool Exists(const QString &Path) {
  struct stat st {};
  return ::lstat(EncodeFileName(Path).constData(), &st) == 0;
}

// The name a gzip file of the suite or a zip archive holds, read from its
// header: a backup's own statement of whose copy it is.
struct TInnerName {
  bool Gzip = false;
  QString GzipName;
  bool Zip = false;
  QByteArray ZipName;  // as stored
};

TInnerName ReadInnerName(const QString &Path, int Compress) {
  TInnerName r;
  const int fd = ::open(EncodeFileName(Path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return r;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (Compress != 1 && Compress != 2)) {
    ::close(fd);
    return r;
  }
  if (Compress == 1) {
    THandleStream stream(fd, true);
    TGzipHeader h;
    // Only the suite's gzip files carry the size field: a gzip file of
    // another program (one stored as it is) names no backup of ours.
    if (ReadGzipHeaderEx(stream, h, false) == 0 && h.HasSizes && (h.Flags & GZ_FNAME)) {
      r.Gzip = true;
      r.GzipName = h.FileName;
    }
    return r;
  }
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return r;
  }
  try {
    r.ZipName = ReadZipLocalHeader(&file, 0, Path).RawName;
    r.Zip = true;
  } catch (const std::exception &) {
  }
  return r;
}

}  // namespace

TStoredOwners::TFolder &TStoredOwners::Folder(const TDestDir &Dest) {
  auto it = FFolders.find(Dest.Folder.Shown());
  if (it == FFolders.end()) {
    it = FFolders.insert(Dest.Folder.Shown(), TFolder());
    it->Root = Dest.Root;
    it->Below = Dest.Below;
    it->Unreadable = TOwnerRecord::Load(Dest.Folder.Path(), it->Owners) == TOwnerRecord::lrUnreadable;
  }
  return *it;
}

bool TStoredOwners::NeedsRecord(const QString &Name, int Version) const {
  return !FNames.Wrapped(Name) && FNames.ClaimsOf(FNames.Of(Name, Version)).size() > 1;
}

bool TStoredOwners::MayBeRecorded(const QString &Stored) const {
  const QList<TStoredNames::TClaim> claims = FNames.ClaimsOf(Stored);
  if (claims.size() < 2) return false;
  for (const TStoredNames::TClaim &c : claims)
    if (!FNames.Wrapped(c.Name)) return true;
  return false;
}

bool TStoredOwners::RecordUnreadable(const TDestDir &Dest) { return Folder(Dest).Unreadable; }

QString TStoredOwners::OwnerOf(const TDestDir &Dest, const QString &SourceFolder, const QString &Stored,
                               const TBackedUp &BackedUp) {
  TFolder &folder = Folder(Dest);
  const auto recorded = folder.Owners.constFind(Stored);
  if (recorded != folder.Owners.constEnd()) return *recorded;
  const QList<TStoredNames::TClaim> claims = FNames.ClaimsOf(Stored);
  // A gzip file or zip archive is the file's it names, and no other's.
  QList<TStoredNames::TClaim> plain;
  bool read = false;
  TInnerName inner;
  for (const TStoredNames::TClaim &c : claims) {
    if (!FNames.Wrapped(c.Name)) {
      plain << c;
      continue;
    }
    if (!read) {
      inner = ReadInnerName(Dest.Folder.Entry(Stored), FNames.Compress());
      read = true;
    }
    if ((inner.Gzip && inner.GzipName == c.Name) || (inner.Zip && inner.ZipName == EncodeZipEntryName(c.Name).Stored))
      return c.Name;
  }
  if (plain.isEmpty()) return QString();
  // What a record that cannot be read may have said is not guessed.
  if (folder.Unreadable && claims.size() > 1) return QString();
  // Nothing else would store anything as it is under this name.
  if (plain.size() == 1) return plain.first().Name;
  // Decided once for good: what comes later cannot change whose it was.
  const QString owner = Likely(plain, Dest, SourceFolder, BackedUp);
  folder.Owners.insert(Stored, owner);
  folder.Changes.insert(Stored, owner);
  return owner;
}

QString TStoredOwners::Likely(const QList<TStoredNames::TClaim> &Plain, const TDestDir &Dest,
                              const QString &SourceFolder, const TBackedUp &BackedUp) const {
  QString copyOf;
  QStringList versionOf;
  for (const TStoredNames::TClaim &c : Plain) {
    if (c.Version == 0)
      copyOf = c.Name;
    else if (struct stat st {}; Dest.Folder.StatEntry(FNames.Of(c.Name, 0), st))
      versionOf << c.Name;  // a version only ever comes beside its file's copy
  }
  if (versionOf.isEmpty()) return copyOf;
  if (versionOf.size() > 1) return QString();
  if (copyOf.isEmpty()) return versionOf.first();
  // A file of the version's own name that is there to be backed up may have
  // put it there as well.
  if (Exists(SourceFolder + u'/' + copyOf) && (!BackedUp || BackedUp(copyOf))) return QString();
  return versionOf.first();
}

void TStoredOwners::Claim(const TDestDir &Dest, const QString &Name, int Version) {
  if (!NeedsRecord(Name, Version)) return;
  TFolder &folder = Folder(Dest);
  const QString stored = FNames.Of(Name, Version);
  const auto it = folder.Owners.constFind(stored);
  if (it != folder.Owners.constEnd() && *it == Name) return;
  // Where the record cannot be read the line waits for Save to refuse it,
  // and tells nothing meanwhile.
  if (!folder.Unreadable) folder.Owners.insert(stored, Name);
  folder.Changes.insert(stored, Name);
}

QHash<QString, int> TStoredOwners::Save() {
  QHash<QString, int> failed;
  for (auto it = FFolders.begin(); it != FFolders.end(); ++it) {
    if (it->Changes.isEmpty()) continue;
    if (it->Unreadable) {
      failed.insert(it.key(), ErrnoToWinError(EBADMSG));
      continue;
    }
    // Reached as the run reached it: no link below the destination folder.
    TDestFolder dir;
    if (!dir.Open(it->Root, it->Below, false)) {
      failed.insert(it.key(), dir.ErrorCode());
      continue;
    }
    const int err = TOwnerRecord::Save(dir.Path(), it->Changes);
    if (err == 0)
      it->Changes.clear();
    else
      failed.insert(it.key(), ErrnoToWinError(err, dir.Entry(TOwnerRecord::FileName)));
  }
  return failed;
}
