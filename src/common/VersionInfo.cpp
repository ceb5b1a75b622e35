/*
 * Keeps the running program's version record, reads the same kind of record out of other ELF
 * files, and turns versions into display text. Both sources end in one parser: a program's blob
 * arrives through registration at static initialisation, another file's blob through a search of
 * its section headers. The registered record sits in a function-local holder, while PrgVersionInfo
 * is a separate global that stays empty until GetProgramInfoEx copies the record or the caller's
 * defaults into it. Call that function before relying on PrgVersionInfo; the display name and
 * version functions at the end have fallbacks for the time before.
 */
#include "VersionInfo.h"

#include "GnuGetText.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cstring>

TFileVersionInfo PrgVersionInfo;

namespace {

// The version record the library carries for every program that registers none.
TFileVersionInfo builtInVersionInfo() {
  // Description, InternalName and Comments stay empty here, which is why GetProgramInfoEx has to
  // supply a name.
  TFileVersionInfo info;
  info.Company = QStringLiteral(BV_COMPANY_NAME);
  info.Version = QStringLiteral(BV_VERSION);
  info.Copyright = QStringLiteral("© " BV_FIRST_YEAR " " BV_COMPANY_NAME);
  info.ProductName = QStringLiteral(BV_PRODUCT_NAME);
  info.ProductVersion = QStringLiteral(BV_VERSION);
  return info;
}

// A function-local holder: programs register their record from their own
// static initialisers, which may run before this unit's.
std::optional<TFileVersionInfo> &ownVersionResource() {
  // Built on the first call, whoever makes it, so the built-in record cannot later overwrite one
  // that a program has registered.
  static std::optional<TFileVersionInfo> info = builtInVersionInfo();
  return info;
}

// The file's version with its last part removed (4.8.1.27 gives 4.8.1), as the
// version of a program file is shown.
QString shortFileVersion(const QString &version) {
  const int p = version.lastIndexOf(QLatin1Char('.'));
  return p < 0 ? version : version.left(p);
}

}  // namespace

// ---------------------------------------------------------------------------
// Version record blobs.

bool ParseVersionInfoBlob(const char *Data, std::size_t Size, TFileVersionInfo &Info) {
  // Cleared before any check, so a rejected blob leaves an empty record and not the caller's old
  // values.
  Info = TFileVersionInfo();
  const std::size_t markerLen = std::strlen(BV_VERSION_INFO_MARKER);
  // Size must exceed the marker length because the byte after the marker is read too. That byte
  // has to be NUL, so a longer word that merely begins with the marker is refused.
  if (!Data || Size <= markerLen || std::memcmp(Data, BV_VERSION_INFO_MARKER, markerLen) != 0 ||
      Data[markerLen] != '\0')
    return false;
  std::size_t pos = markerLen + 1;
  // An empty entry ends the list, and so does the end of the data when the final NUL is absent.
  while (pos < Size && Data[pos] != '\0') {
    const char *entry = Data + pos;
    // The bound covers a last entry without its NUL: len is then all that remains and pos moves
    // past Size, which ends the loop.
    const std::size_t len = strnlen(entry, Size - pos);
    const QString text = QString::fromUtf8(entry, int(len));
    pos += len + 1;
    const int eq = text.indexOf(QLatin1Char('='));
    // Entries without "=" or with an empty key are skipped. The split is at the first "=", so a
    // value may contain more of them.
    if (eq <= 0) continue;
    const QString key = text.left(eq);
    // Trailing blanks are not part of a value, as with every version record.
    QString value = text.mid(eq + 1);
    while (value.endsWith(QLatin1Char(' '))) value.chop(1);
    // Keys match case-sensitively, unknown ones are ignored, and a repeated key keeps its last
    // value.
    if (key == QLatin1String("CompanyName")) Info.Company = value;
    else if (key == QLatin1String("FileDescription")) Info.Description = value;
    else if (key == QLatin1String("FileVersion")) Info.Version = value;
    else if (key == QLatin1String("InternalName")) Info.InternalName = value;
    else if (key == QLatin1String("LegalCopyright")) Info.Copyright = value;
    else if (key == QLatin1String("Comments")) Info.Comments = value;
    else if (key == QLatin1String("ProductName")) Info.ProductName = value;
    else if (key == QLatin1String("ProductVersion")) Info.ProductVersion = value;
  }
  return true;
}

bool RegisterProgramVersionBlob(const char *Data, std::size_t Size) {
  TFileVersionInfo info;
  // Parsed into a local record first, so a bad blob leaves the current one in place. A good one
  // replaces it whole: fields it lacks become empty and are not taken from the built-in record.
  if (!ParseVersionInfoBlob(Data, Size, info)) return false;
  ownVersionResource() = info;
  return true;
}

bool ReadProgramVersionResource(TFileVersionInfo &Info) {
  Info = TFileVersionInfo();
  if (!ownVersionResource()) return false;
  Info = *ownVersionResource();
  return true;
}

void SetProgramVersionResource(const std::optional<TFileVersionInfo> &Info) { ownVersionResource() = Info; }

// ---------------------------------------------------------------------------
// Version record of another program file.

namespace {

// Reads an unsigned number of `size` bytes at `pos`; false when out of range.
bool readUInt(const QByteArray &data, qint64 pos, int size, bool bigEndian, quint64 &value) {
  if (pos < 0 || pos + size > data.size()) return false;
  value = 0;
  for (int i = 0; i < size; ++i) {
    // Bytes are taken from the most significant down. Little-endian 34 12 (hex) is read as 12,
    // then 34, giving 0x1234.
    const quint64 byte = static_cast<uchar>(data.at(int(pos + (bigEndian ? i : size - 1 - i))));
    value = (value << 8) | byte;
  }
  return true;
}

// The section header fields needed here, widened to 64 bits so that both ELF classes share the
// code below.
struct TElfSection {
  quint64 NameOffset = 0;
  quint64 Type = 0;
  quint64 Offset = 0;
  quint64 Size = 0;
  quint64 Link = 0;
};

// The bytes of the named section of an ELF file (32 or 64 bit, either byte order).
bool findElfSection(QFile &file, const QByteArray &wanted, QByteArray &contents) {
  const QByteArray ident = file.read(64);
  // 52 bytes is the whole 32-bit ELF header; the 64-bit one needs 64, checked once the class is
  // known.
  if (ident.size() < 52 || !ident.startsWith("\x7f" "ELF")) return false;
  const int elfClass = ident.at(4);
  const int dataEncoding = ident.at(5);
  if ((elfClass != 1 && elfClass != 2) || (dataEncoding != 1 && dataEncoding != 2)) return false;
  const bool is64 = elfClass == 2;
  const bool big = dataEncoding == 2;
  if (is64 && ident.size() < 64) return false;
  quint64 shoff = 0, shentsize = 0, shnum = 0, shstrndx = 0;
  if (!readUInt(ident, is64 ? 0x28 : 0x20, is64 ? 8 : 4, big, shoff) ||
      !readUInt(ident, is64 ? 0x3A : 0x2E, 2, big, shentsize) || !readUInt(ident, is64 ? 0x3C : 0x30, 2, big, shnum) ||
      !readUInt(ident, is64 ? 0x3E : 0x32, 2, big, shstrndx))
    return false;
  const quint64 minEntry = is64 ? 64 : 40;
  // Larger entries are accepted, since the table is stepped by shentsize and only the known
  // leading part of each is read.
  if (shoff == 0 || shentsize < minEntry) return false;
  const quint64 fileSize = quint64(file.size());

  const auto readSection = [&](quint64 index, TElfSection &s) {
    // An index equal to the quotient still passes and fails on the short read below: with 1000
    // bytes, a table at 872 and entries of 64, index 2 seeks to 1000 and reads nothing.
    if (index > (fileSize - shoff) / shentsize) return false;
    if (!file.seek(qint64(shoff + index * shentsize))) return false;
    const QByteArray h = file.read(qint64(minEntry));
    if (quint64(h.size()) < minEntry) return false;
    if (is64) {
      return readUInt(h, 0, 4, big, s.NameOffset) && readUInt(h, 4, 4, big, s.Type) &&
             readUInt(h, 24, 8, big, s.Offset) && readUInt(h, 32, 8, big, s.Size) && readUInt(h, 40, 4, big, s.Link);
    }
    return readUInt(h, 0, 4, big, s.NameOffset) && readUInt(h, 4, 4, big, s.Type) &&
           readUInt(h, 16, 4, big, s.Offset) && readUInt(h, 20, 4, big, s.Size) && readUInt(h, 24, 4, big, s.Link);
  };
  const auto readBytes = [&](const TElfSection &s, quint64 limit, QByteArray &out) {
    constexpr quint64 kNoBits = 8;
    // A section of type 8 (SHT_NOBITS) occupies no bytes in the file. Offset is tested before the
    // subtraction, which would otherwise wrap around.
    if (s.Type == kNoBits || s.Offset > fileSize || s.Size > fileSize - s.Offset || s.Size > limit) return false;
    if (!file.seek(qint64(s.Offset))) return false;
    out = file.read(qint64(s.Size));
    return quint64(out.size()) == s.Size;
  };

  // Many sections: the counts live in the first section header.
  TElfSection first;
  if (shnum == 0 || shstrndx == 0xFFFF) {
    if (!readSection(0, first)) return false;
    // Each value is replaced only if its own escape is set: a zero count comes from Size, an index
    // of 0xFFFF from Link.
    if (shnum == 0) shnum = first.Size;
    if (shstrndx == 0xFFFF) shstrndx = first.Link;
  }
  if (shnum == 0 || shstrndx >= shnum) return false;
  TElfSection strtab;
  QByteArray names;
  if (!readSection(shstrndx, strtab) || !readBytes(strtab, 16 * 1024 * 1024, names)) return false;
  // Section 0 is the reserved null entry, so the search starts at 1.
  for (quint64 i = 1; i < shnum; ++i) {
    TElfSection s;
    if (!readSection(i, s)) return false;
    // A name offset outside the table skips just this section, whereas an unreadable header ends
    // the search.
    if (s.NameOffset >= quint64(names.size())) continue;
    const char *name = names.constData() + s.NameOffset;
    const qsizetype len = qstrnlen(name, size_t(names.size() - qsizetype(s.NameOffset)));
    if (QByteArray(name, len) != wanted) continue;
    // The first section of that name decides, even if its bytes cannot be read or exceed 1 MiB.
    return readBytes(s, 1024 * 1024, contents);
  }
  return false;
}

}  // namespace

bool ReadVersionInfo(const QString &FileName, TFileVersionInfo &Info) {
  Info = TFileVersionInfo();
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QByteArray section;
  if (!findElfSection(file, QByteArrayLiteral(BV_VERSION_INFO_SECTION), section)) return false;
  return ParseVersionInfoBlob(section.constData(), std::size_t(section.size()), Info);
}

QString GetFileVersion(const QString &FileName, const QString &Default) {
  TFileVersionInfo info;
  if (!ReadVersionInfo(FileName, info)) return Default;
  return shortFileVersion(info.Version);
}

// ---------------------------------------------------------------------------
// Version texts.

QString FormatVersionText(const QString &Version, int Components) {
  QString v = Version;
  const int dots = int(v.count(QLatin1Char('.')));
  if (dots >= Components) {
    for (int i = 0; i < dots - Components + 1; ++i) {
      const int p = v.lastIndexOf(QLatin1Char('.'));
      if (p < 0) break;  // a version keeps at least its first part
      v.truncate(p);
    }
  }
  return BvTrRes("Version") + QLatin1Char(' ') + v;
}

QString GetProgramVersionText(int Components, const QString &DefaultVersion) {
  QString version = PrgVersionInfo.Version;
  if (version.isEmpty()) {
    TFileVersionInfo info;
    // The program's own version as the windows show it everywhere else.
    version = ReadProgramVersionResource(info) ? info.Version : DefaultVersion;
  }
  return FormatVersionText(version, Components);
}

void GetProgramInfoEx(const QString &DefName, const QString &DefVersion, const QString &DefNotice,
                      int Components, QString &Name, QString &VersionPart, QString &FileDate) {
  TFileVersionInfo info;
  if (ReadProgramVersionResource(info)) {
    // With a record present only the name can come from the defaults; DefVersion and DefNotice go
    // unused.
    if (info.InternalName.isEmpty()) info.InternalName = DefName;
  } else {
    info = TFileVersionInfo();
    info.InternalName = DefName;
    info.Version = DefVersion;
    info.Copyright = DefNotice;
  }
  // Must precede the next line, because GetProgramVersionText reads PrgVersionInfo.Version. Any
  // Comments text from the record is then overwritten by the version text.
  PrgVersionInfo = info;
  PrgVersionInfo.Comments = GetProgramVersionText(Components, QStringLiteral("0.0.0.0"));
  Name = PrgVersionInfo.InternalName;
  VersionPart = QStringLiteral(" (") + PrgVersionInfo.Comments + QLatin1Char(')');
  const QFileInfo fi(PrgFileName);
  // The date is empty when the program file is not found.
  FileDate = fi.exists() ? QLocale().toString(fi.lastModified().date(), QLocale::ShortFormat) : QString();
}

void GetProgramInfo(const QString &DefName, const QString &DefVersion, const QString &DefNotice,
                    int Components, QString &Title, QString &FileDate) {
  QString name, versionPart;
  GetProgramInfoEx(DefName, DefVersion, DefNotice, Components, name, versionPart, FileDate);
  Title = name + versionPart;
}

QString ProgramDisplayName() {
  return PrgVersionInfo.InternalName.isEmpty() ? PrgName : PrgVersionInfo.InternalName;
}

QString ProgramVersionName() {
  return PrgVersionInfo.Version.isEmpty() ? QStringLiteral(BV_VERSION) : PrgVersionInfo.Version;
}
