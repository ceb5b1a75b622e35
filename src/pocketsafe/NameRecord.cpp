#include "NameRecord.h"

#include "ErrorCodes.h"
#include "FileCopy.h"
#include "FileNameCodec.h"
#include "GnuGetText.h"
#include "StringFormat.h"

#include <QMultiHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char RecordHeader[] = "# Pocketsafe stored names 1";
constexpr char RecordExplanation[] =
    "# kind, suffix, device name, stored name: a name once given stays with its file or folder";
constexpr char KindFile[] = "file";
constexpr char KindFolder[] = "folder";
constexpr char DamagedSuffix[] = ".damaged";
constexpr char FieldSeparator = '\t';
constexpr int RecordFields = 4;
// The suffixes a file's copy may carry; a folder's never has one.
const QString FileSuffixes[] = {QString(), QStringLiteral(".gz"), QStringLiteral(".zip")};
// The first number a name that is held gets: "a (2).txt".
constexpr int FirstCopyNumber = 2;
// A record holds a line per name: one far beyond what a folder could hold is
// not read into memory.
constexpr qint64 MaxRecordBytes = qint64(256) * 1024 * 1024;

int Utf8Size(const QString &S) { return S.toUtf8().size(); }
QString Folded(const QString &S) { return S.toCaseFolded(); }

// S as a field of the record: escaped as FileNameCodec.h shows names (tabs
// and line breaks included), and lone surrogates, which UTF-8 cannot carry,
// as "\uXXXX".
QString Field(const QString &S) {
  const QString e = EscapedFileName(S);
  QString out;
  out.reserve(e.size());
  for (int i = 0; i < e.size(); ++i) {
    const QChar c = e.at(i);
    if (c.isHighSurrogate() && i + 1 < e.size() && e.at(i + 1).isLowSurrogate()) {
      out += c;
      out += e.at(++i);
    } else if (c.isSurrogate()) {
      out += QStringLiteral("\\u") + QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    } else {
      out += c;
    }
  }
  return out;
}

// A field read back; false when it is not exactly what Field writes.
bool ReadField(const QByteArray &Raw, QString &Value) {
  const QString text = QString::fromUtf8(Raw);
  if (text.toUtf8() != Raw) return false;
  Value = UnescapeFileName(text);
  return Field(Value) == text;
}

// Whether a case-folded name is the record's own or its damaged copy's.
bool IsFoldedRecordName(const QString &Folded) {
  static const QString record = QString::fromLatin1(StoredNamesFileName).toCaseFolded();
  static const QString damaged = (QLatin1String(StoredNamesFileName) + QLatin1String(DamagedSuffix)).toCaseFolded();
  return Folded == record || Folded == damaged;
}

bool IsRecordName(const QString &Name) { return IsFoldedRecordName(Folded(Name)); }

// Whether Line is a name of the record; Name gets it.
bool ParseLine(const QByteArray &Line, TStoredName &Name) {
  const QList<QByteArray> parts = Line.split(FieldSeparator);
  if (parts.size() != RecordFields) return false;
  if (parts[0] == KindFolder)
    Name.Folder = true;
  else if (parts[0] == KindFile)
    Name.Folder = false;
  else
    return false;
  if (!ReadField(parts[1], Name.Suffix) || !ReadField(parts[2], Name.DeviceName) ||
      !ReadField(parts[3], Name.Stored))
    return false;
  const bool suffixKnown = std::find(std::begin(FileSuffixes), std::end(FileSuffixes), Name.Suffix) !=
                           std::end(FileSuffixes);
  if (!suffixKnown || (Name.Folder && !Name.Suffix.isEmpty()) || Name.DeviceName.isEmpty()) return false;
  // Only a single name that the run could have given: nothing that leads
  // elsewhere, and never the record itself.
  return Name.Stored.size() > Name.Suffix.size() && Name.Stored.endsWith(Name.Suffix) &&
         SafeDeviceName(Name.Stored) == Name.Stored && !IsRecordName(Name.Stored);
}

// Request's safe name with Tag before its extension, and its suffix.
QString TargetCandidate(const TTargetRequest &Request, const QString &Tag) {
  QString s = SafeDeviceName(Request.Name, Request.ReserveBytes + Utf8Size(Tag));
  s.insert(DeviceNameExtensionStart(s), Tag);
  return s + Request.Suffix;
}

QString KeyOf(bool Folder, const QString &Suffix, const QString &DeviceName) {
  return (Folder ? QStringLiteral("d") : QStringLiteral("f")) + Suffix + u'\t' + DeviceName;
}

int SuffixCount(const TTargetRequest &Request) { return Request.Folder ? 1 : int(std::size(FileSuffixes)); }

}  // namespace

// ---------------------------------------------------------------------------
// The record as text

QByteArray StoredNamesText(const QVector<TStoredName> &Names) {
  QByteArray text = QByteArray(RecordHeader) + '\n' + RecordExplanation + '\n';
  for (const TStoredName &n : Names) {
    text += n.Folder ? KindFolder : KindFile;
    text += FieldSeparator + Field(n.Suffix).toUtf8() + FieldSeparator + Field(n.DeviceName).toUtf8() +
            FieldSeparator + Field(n.Stored).toUtf8() + '\n';
  }
  return text;
}

bool ParseStoredNames(const QByteArray &Text, QVector<TStoredName> &Names, int &BadLine, QStringList *Disputed) {
  Names.clear();
  if (Disputed) Disputed->clear();
  BadLine = 0;
  const auto bad = [&BadLine](int Line) {
    if (BadLine == 0 || Line < BadLine) BadLine = Line;
  };
  QList<QByteArray> lines = Text.split('\n');
  // Every line ends with its line break: a record cut short shows.
  if (!lines.last().isEmpty()) bad(lines.size());
  lines.removeLast();
  if (lines.isEmpty() || lines.first() != RecordHeader) bad(1);
  // Per case-folded stored name the line that claims it (-1: claimed again).
  QHash<QString, int> claimOf;
  QVector<TStoredName> read;
  for (int i = lines.isEmpty() || lines.first() != RecordHeader ? 0 : 1; i < lines.size(); ++i) {
    if (lines[i].startsWith('#')) continue;
    TStoredName n;
    if (!ParseLine(lines[i], n)) {
      bad(i + 1);
      continue;
    }
    // A name claimed twice cannot be told to be either's: it is neither's.
    const auto claim = claimOf.find(Folded(n.Stored));
    if (claim != claimOf.end()) {
      bad(i + 1);
      if (*claim >= 0 && Disputed) *Disputed += read[*claim].Stored;
      *claim = -1;
      continue;
    }
    claimOf.insert(Folded(n.Stored), read.size());
    read += n;
  }
  for (const TStoredName &n : read)
    if (claimOf.value(Folded(n.Stored)) >= 0) Names += n;
  return BadLine == 0;
}

// ---------------------------------------------------------------------------
// The destination folder

// ---------------------------------------------------------------------------
// TNameRecord

struct TNameRecord::THolder {
  bool Found = false;
  QString DeviceName;  // empty: not given by a backup
  QString Name;
};

// The names the entries of one device folder could have had from a backup
// that kept no record: per number tag length (0: none), the case-folded names
// with the tag taken out, and the entries that could have had them.
struct TNameRecord::TOldNames {
  const QVector<TTargetRequest> &Entries;
  QHash<int, QMultiHash<QString, int>> ByTag;

  const QMultiHash<QString, int> &Of(int TagBytes) {
    auto it = ByTag.find(TagBytes);
    if (it != ByTag.end()) return *it;
    QMultiHash<QString, int> names;
    for (int j = 0; j < Entries.size(); ++j) {
      const QString safe = SafeDeviceName(Entries[j].Name, Entries[j].ReserveBytes + TagBytes);
      for (int s = 0; s < SuffixCount(Entries[j]); ++s) names.insert(Folded(safe + FileSuffixes[s]), j);
    }
    return *ByTag.insert(TagBytes, names);
  }
  // Whether an entry other than Entry could have had Name (tag taken out).
  bool Other(int TagBytes, const QString &Name, int Entry) {
    const QMultiHash<QString, int> &names = Of(TagBytes);
    for (auto it = names.constFind(Folded(Name)); it != names.constEnd() && it.key() == Folded(Name); ++it)
      if (*it != Entry) return true;
    return false;
  }
};

TNameRecord::TNameRecord(const TDestFolder &Folder) : FDir(Folder.Shown()) {
  // Read in the open folder itself, never through a link in its place.
  const QString path = Folder.Entry(QLatin1String(StoredNamesFileName));
  int fd;
  do fd = ::open(EncodeFileName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) return;
    // A link in its place is nothing this program wrote.
    FState = err == ELOOP ? nsDamaged : nsUnreadable;
    FError = err == ELOOP ? BvTr("it is a link") : SystemErrorMessage(ErrnoToWinError(err, path));
    FChanged = FState == nsDamaged;
    return;
  }
  struct stat st;
  QByteArray text;
  bool readable = ::fstat(fd, &st) == 0;
  if (readable && (!S_ISREG(st.st_mode) || st.st_size > MaxRecordBytes)) {
    ::close(fd);
    FState = nsDamaged;
    FError = BvTr("it is no record of names");
    FChanged = true;
    return;
  }
  char buffer[65536];
  while (readable) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      readable = got == 0;
      break;
    }
    text.append(buffer, int(got));
    if (text.size() > MaxRecordBytes) break;
  }
  const int err = errno;
  ::close(fd);
  if (!readable) {
    FState = nsUnreadable;
    FError = SystemErrorMessage(ErrnoToWinError(err, path));
    return;
  }
  int badLine = 0;
  QStringList disputed;
  FState = ParseStoredNames(text, FRecord, badLine, &disputed) ? nsRead : nsDamaged;
  for (const QString &n : disputed) FDisputed.insert(Folded(n));
  // A damaged record is replaced by what could be read of it.
  if (FState == nsDamaged) FError = SafeFormat(BvTr("line %d cannot be read"), badLine);
  FChanged = FState == nsDamaged;
  for (int i = 0; i < FRecord.size(); ++i) Index(i);
}

TNameRecord::TNameRecord(const QVector<TStoredName> &Record, TState State, const QVector<TDestEntry> &Existing)
    : FState(State), FListed(true), FRecord(Record), FExisting(Existing) {
  for (int i = 0; i < FRecord.size(); ++i) Index(i);
  for (int i = FExisting.size() - 1; i >= 0; --i) FExistingOf.insert(Folded(FExisting[i].Name), i);
}

void TNameRecord::Index(int Claim) {
  const TStoredName &n = FRecord[Claim];
  FClaimOf.insert(Folded(n.Stored), Claim);
  FClaimsOfKey[KeyOf(n.Folder, n.Suffix, n.DeviceName)] += Claim;
}

bool TNameRecord::EnsureListed(const TDestFolder &Folder) {
  if (FListed) return true;
  if (!ListDestFolder(Folder.Path(), FExisting)) {
    FError = SystemErrorMessage(ErrnoToWinError(errno));
    return false;
  }
  FListed = true;
  // The first of names that differ in case only holds them all.
  for (int i = FExisting.size() - 1; i >= 0; --i) FExistingOf.insert(Folded(FExisting[i].Name), i);
  return true;
}

TNameRecord::THolder TNameRecord::HolderOf(const QString &Name) const {
  THolder h;
  const QString f = Folded(Name);
  if (const auto c = FClaimOf.constFind(f); c != FClaimOf.constEnd()) {
    h = {true, FRecord[*c].DeviceName, FRecord[*c].Stored};
  } else if (const auto e = FExistingOf.constFind(f); e != FExistingOf.constEnd()) {
    h = {true, QString(), FExisting[*e].Name};
  } else if (IsRecordName(Name) || FDisputed.contains(f)) {
    h = {true, QString(), Name};
  }
  return h;
}

bool TNameRecord::IsHeld(const QString &Name) const {
  const QString f = Folded(Name);
  return FClaimOf.contains(f) || FExistingOf.contains(f) || IsFoldedRecordName(f) || FDisputed.contains(f);
}

void TNameRecord::Claim(const TTargetRequest &Entry, const QString &Name) {
  FRecord.append({Entry.Folder, Entry.Suffix, Entry.Name, Name});
  Index(FRecord.size() - 1);
  FChanged = true;
}

bool TNameRecord::MayTakeOver(const QVector<TTargetRequest> &Entries, int Entry, const QString &Name,
                               TOldNames &Old) const {
  const TTargetRequest &e = Entries[Entry];
  // A plain copy of "x.gz" could as well be the compressed copy of a file "x"
  // that is gone.
  if (!e.Folder && e.Suffix.isEmpty() &&
      (Name.endsWith(FileSuffixes[1], Qt::CaseInsensitive) || Name.endsWith(FileSuffixes[2], Qt::CaseInsensitive)))
    return false;
  if (Old.Other(0, Name, Entry)) return false;
  // A numbered name: another entry's numbered form, its suffix and number
  // taken out, is what that entry would have had before.
  static const QRegularExpression numbered(QStringLiteral(" \\(\\d+\\)$"));
  for (const QString &suffix : FileSuffixes) {
    if (!Name.endsWith(suffix, Qt::CaseInsensitive)) continue;
    const QString bare = Name.left(Name.size() - suffix.size());
    const int ext = DeviceNameExtensionStart(bare);
    const QRegularExpressionMatch m = numbered.match(bare.left(ext));
    if (!m.hasMatch()) continue;
    const QString tag = m.captured(0);
    const QString untagged = bare.left(ext - tag.size()) + bare.mid(ext) + suffix;
    if (Old.Other(Utf8Size(tag), untagged, Entry)) return false;
  }
  return true;
}

bool TNameRecord::Give(const TDestFolder &Folder, const QVector<TTargetRequest> &Entries,
                       QVector<TTargetName> &Names) {
  Names.clear();
  if (FState == nsUnreadable) return false;
  Names.resize(Entries.size());
  QVector<bool> unchanged(Entries.size());
  QVector<int> fresh;
  for (int i = 0; i < Entries.size(); ++i) {
    const TTargetRequest &e = Entries[i];
    Names[i].Wanted = TargetCandidate(e, QString());
    unchanged[i] = Names[i].Wanted == e.Name + e.Suffix;
    const QString key = KeyOf(e.Folder, e.Suffix, e.Name);
    const int occurrence = FUsed[key]++;
    const QVector<int> claims = FClaimsOfKey.value(key);
    if (occurrence < claims.size())
      Names[i].Name = FRecord[claims[occurrence]].Stored;
    else
      fresh += i;
  }
  if (!fresh.isEmpty() && !EnsureListed(Folder)) {
    Names.clear();
    return false;
  }
  std::stable_sort(fresh.begin(), fresh.end(), [&](int A, int B) {
    if (Entries[A].Last != Entries[B].Last) return Entries[B].Last;
    if (unchanged[A] != unchanged[B]) return bool(unchanged[A]);
    if (Entries[A].Name != Entries[B].Name) return Entries[A].Name < Entries[B].Name;
    return Entries[A].Folder && !Entries[B].Folder;
  });
  TOldNames old{Entries, {}};
  for (const int i : fresh) {
    const TTargetRequest &e = Entries[i];
    const QString &wanted = Names[i].Wanted;
    bool takeOver = false;
    if (FState == nsNone && unchanged[i] && !FClaimOf.contains(Folded(wanted))) {
      const auto there = FExistingOf.constFind(Folded(wanted));
      takeOver = there != FExistingOf.constEnd() && FExisting[*there].Name == wanted &&
                 FExisting[*there].Kind == (e.Folder ? dkFolder : dkFile) && MayTakeOver(Entries, i, wanted, old);
    }
    QString name = wanted;
    // At most as many names are held as the record and the folder hold:
    // one of as many numbers is free.
    for (int k = FirstCopyNumber; !takeOver && IsHeld(name); ++k)
      name = TargetCandidate(e, QStringLiteral(" (%1)").arg(k));
    Claim(e, name);
    Names[i].Name = name;
  }
  for (TTargetName &n : Names) {
    if (n.Name == n.Wanted || Folded(n.Name) == Folded(n.Wanted)) continue;
    n.Taken = true;
    const THolder h = HolderOf(n.Wanted);
    n.HeldBy = h.DeviceName;
    n.HeldAs = h.Name;
  }
  return true;
}

bool TNameRecord::Save(const TDestFolder &Folder) {
  if (!FChanged) return true;
  const QString path = Folder.Entry(QLatin1String(StoredNamesFileName));
  // What could not be read is kept for whoever wants to look at it.
  if (FState == nsDamaged &&
      ::rename(EncodeFileName(path).constData(), EncodeFileName(path + QLatin1String(DamagedSuffix)).constData()) !=
          0 &&
      errno != ENOENT) {
    FError = SystemErrorMessage(ErrnoToWinError(errno));
    return false;
  }
  TAtomicWriteOptions options;
  options.FollowLink = false;
  // The copies that take names given here are flushed with their file system
  // (CopyBatch.h) before they take them: the record goes to the disk with them.
  options.Flush = false;
  if (const int r = WriteFileAtomic(path, StoredNamesText(FRecord), options); r != 0) {
    FError = SystemErrorMessage(r);
    return false;
  }
  FChanged = false;
  FState = nsRead;
  return true;
}
