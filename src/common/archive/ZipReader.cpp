/*
 * Reads zip archives from a seekable device: it finds the end record, loads the whole directory
 * into memory and extracts stored or deflated entries with checks. Opening runs ReadDirectory,
 * which fills the entry list, the two name indexes and FBias, the shift that later turns recorded
 * offsets into device positions. Extraction then goes from the directory entry to its local
 * header, through the data and on to the size and CRC checks. Errors leave as EZipReadError, and a
 * failure while the directory is read closes the reader again.
 */
#include "archive/ZipReader.h"

#include "ErrorCodes.h"
#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QStringDecoder>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Codes of the suite's error space used here beyond those of ErrorCodes.h.
constexpr int kInvalidDataCode = 13;  // a record of the archive is damaged

constexpr qint64 kChunk = 256 * 1024;
// The largest value of a 16 or 32 bit field doubles as a marker: the real value did not fit and
// stands in the Zip64 extra field.
constexpr quint32 k32Max = 0xFFFFFFFFu;
constexpr quint16 k16Max = 0xFFFFu;
// The end record may be followed by a comment of at most 65535 bytes.
constexpr qint64 kMaxEndSearch = zipfmt::EndRecordSize + 65535;
// A directory larger than this is not read into memory.
constexpr quint64 kMaxDirectorySize = quint64(1) << 30;

quint16 le16(const char *p) {
  // Plain char may be signed, so a byte such as 0xFF would turn into -1 and spoil the higher bits.
  // Reading byte by byte also works at odd addresses and on any byte order.
  const auto *u = reinterpret_cast<const unsigned char *>(p);
  return quint16(u[0] | (u[1] << 8));
}
quint32 le32(const char *p) {
  const auto *u = reinterpret_cast<const unsigned char *>(p);
  return quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24);
}
quint64 le64(const char *p) { return quint64(le32(p)) | (quint64(le32(p + 4)) << 32); }

// Local and central headers hold the same fields in the same layout from
// "version needed to extract" to the length of the extra field; p points there.
struct THeaderSizes {
  // The sizes are returned instead of stored in the header, because callers must compare the raw
  // 32-bit values with k32Max before they know whether a Zip64 field replaces them.
  quint32 Compressed, Uncompressed;
  quint16 NameLength, ExtraLength;
};
template <class Header>
THeaderSizes readSharedHeaderFields(const char *p, Header &h) {
  // The caller passes the position of the version field, which is byte 4 of a local header and
  // byte 6 of a central one, and must have made sure that 26 bytes are readable from there.
  h.VersionNeeded = le16(p);
  h.Flags = le16(p + 2);
  h.Method = le16(p + 4);
  h.DosDateTime = le32(p + 6);
  h.Crc32 = le32(p + 10);
  return {le32(p + 14), le32(p + 18), le16(p + 22), le16(p + 24)};
}

[[noreturn]] void Fail(TZipReadFault fault, const QString &message, int code) {
  throw EZipReadError(fault, message, code);
}

// The name is empty when the archive was opened from a device, so messages then use a general
// term.
QString Where(const QString &archive) {
  return archive.isEmpty() ? BvTrRes("zip archive") : QStringLiteral("\"%1\"").arg(archive);
}

[[noreturn]] void Damaged(const QString &archive, const QString &what) {
  Fail(zrfDamaged, SafeFormat(BvTrRes("Damaged zip archive %s: %s"), Where(archive), what), kInvalidDataCode);
}

// Finds the extra field `id` in a block of extra fields; empty when absent.
// A malformed tail (a length that runs past the block) ends the search.
bool FindExtra(const QByteArray &extra, quint16 id, QByteArray &data) {
  qint64 p = 0;
  // Each field has a 4-byte head (id, length) before its data, so a field with 9 data bytes moves
  // p on by 13. The first match wins. Without a match data stays as it was, which is why callers
  // pass an empty array.
  while (p + 4 <= extra.size()) {
    const quint16 fid = le16(extra.constData() + p);
    const quint16 len = le16(extra.constData() + p + 2);
    if (p + 4 + len > extra.size()) return false;
    if (fid == id) {
      data = extra.mid(p + 4, len);
      return true;
    }
    p += 4 + len;
  }
  return false;
}

QString EntryText(const TZipEntry &e) { return QStringLiteral("\"%1\"").arg(e.Name); }

// The device's state as an error: a short read is a cut archive, a failure a read fault.
[[noreturn]] void ReadFailed(QIODevice *device, qint64 pos, qint64 got, const QString &archive) {
  // A negative got means that the device reported an error. Zero or more is the number of bytes
  // that did arrive, so the message names the offset where the data stopped. ReadExact also passes
  // 0 when the seek is refused.
  if (got < 0)
    Fail(zrfRead,
         SafeFormat(BvTrRes("Error reading %s at offset %d: %s"), Where(archive), pos, device->errorString()),
         ERROR_READ_FAULT_CODE);
  Fail(zrfRead, SafeFormat(BvTrRes("Unexpected end of %s at offset %d"), Where(archive), pos + got),
       ERROR_HANDLE_EOF_CODE);
}

void ReadExact(QIODevice *device, qint64 pos, char *buf, qint64 len, const QString &archive) {
  if (pos < 0 || !device->seek(pos)) ReadFailed(device, pos, 0, archive);
  qint64 done = 0;
  // A device may deliver less than asked for, so reading goes on until len bytes are there. A
  // result of 0 has to end the loop as an error, or a cut archive would keep it running forever.
  while (done < len) {
    const qint64 n = device->read(buf + done, len - done);
    if (n < 0) ReadFailed(device, pos, -1, archive);
    if (n == 0) ReadFailed(device, pos, done, archive);
    done += n;
  }
}

// Unicode values of the code page 437 bytes 0x80 to 0xFF, indexed by the byte minus 0x80.
const char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Only A to Z are folded, so "README" and "readme" meet while "Ä" and "ä" stay different. The
// index and the lookup must both use this function, or names would no longer be found.
QString FoldAscii(const QString &s) {
  QString r = s;
  for (QChar &c : r)
    if (c.unicode() >= 'A' && c.unicode() <= 'Z') c = QChar(c.unicode() + 32);
  return r;
}

}  // namespace

bool FindZipExtraField(const QByteArray &extra, quint16 id, QByteArray &data) {
  return FindExtra(extra, id, data);
}

QString DecodeCp437(const QByteArray &bytes) {
  QString s;
  s.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    // Byte 0x81 takes table element 1 and becomes U+00FC. The unsigned value above matters here,
    // since a negative char would pass the comparison and never reach the table.
    s.append(b < 0x80 ? QChar(b) : QChar(kCp437High[b - 0x80]));
  }
  return s;
}

// Tries the most explicit statement about the encoding first: the UTF-8 flag, then the Unicode
// path field, then a test for UTF-8 on certain hosts, and code page 437 when nothing else applies.
// The last step accepts every byte, so decoding always gives a name.
QString DecodeZipName(const QByteArray &raw, quint16 flags, const QByteArray &extra, quint16 versionMadeBy) {
  if (flags & zipfmt::FlagUtf8) return QString::fromUtf8(raw);
  // Info-ZIP keeps a UTF-8 copy of a code-page name in the Unicode path field;
  // it counts only while its CRC still matches the stored name.
  QByteArray up;
  // The field needs at least 5 bytes, one for the version and four for the CRC, before the name
  // begins. The size test must come before the accesses to up.
  if (FindExtra(extra, zipfmt::UnicodePathExtraId, up) && up.size() >= 5 && up[0] == 1 &&
      le32(up.constData() + 1) == ZipCrc32(raw.constData(), raw.size()))
    return QString::fromUtf8(up.mid(5));
  // Unix zip tools store the bytes of the file name as they are, which today
  // means UTF-8, without saying so; a code-page name is almost never valid UTF-8.
  const int host = versionMadeBy >> 8;
  if (host == 3 || host == 19) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The result must be a QString, not auto: decode() returns an object that converts only when
    // it is assigned, and hasError() has nothing to report before that. Stateless makes a sequence
    // cut off at the end count as an error too.
    const QString s = utf8.decode(raw);
    if (!utf8.hasError()) return s;
  }
  return DecodeCp437(raw);
}

quint32 ZipCrc32(const char *data, qint64 size, quint32 crc) {
  uLong c = crc;
  while (size > 0) {
    // zlib takes the length as a 32-bit number, so larger blocks are fed in pieces of 1 GiB.
    // Passing the result of one call as crc of the next continues the sum over data that comes in
    // parts.
    const uInt n = uInt(std::min<qint64>(size, 1 << 30));
    c = crc32(c, reinterpret_cast<const Bytef *>(data), n);
    data += n;
    size -= n;
  }
  return quint32(c);
}

QDateTime TZipEntry::ModificationTime() const {
  // The upper half holds the date and the lower half the time, in steps of two seconds. 0x5A216000
  // splits into 0x5A21, which is 1 January 2025 (45 years after 1980), and 0x6000, which is
  // 12:00:00. Zero has month 0 and day 0 and so gives an invalid QDateTime.
  const quint32 t = DosDateTime & 0xFFFF;
  const quint32 d = DosDateTime >> 16;
  const QDate date(int(1980 + (d >> 9)), int((d >> 5) & 15), int(d & 31));
  const QTime time(int(t >> 11), int((t >> 5) & 63), int((t & 31) * 2));
  if (!date.isValid() || !time.isValid()) return {};
  return QDateTime(date, time, Qt::LocalTime);
}

// Checks in widening steps: the fixed part must fit, then the signature must match, and only then
// are the name and extra lengths believed and tested against the device size. The buffer for them
// is therefore allocated only for bytes that exist.
TZipLocalHeader ReadZipLocalHeader(QIODevice *device, qint64 offset, const QString &archive) {
  const qint64 size = device->size();
  if (offset < 0 || offset + zipfmt::LocalHeaderSize > size)
    Damaged(archive, SafeFormat(BvTrRes("local header at offset %d lies outside the archive"), offset));
  char h[zipfmt::LocalHeaderSize];
  ReadExact(device, offset, h, sizeof h, archive);
  if (le32(h) != zipfmt::LocalHeaderSig)
    Damaged(archive, SafeFormat(BvTrRes("no local header at offset %d"), offset));
  TZipLocalHeader lh;
  lh.HeaderOffset = offset;
  const auto [csize, usize, nameLen, extraLen] = readSharedHeaderFields(h + 4, lh);
  // With a header at 0, a 5-byte name and no extra field the data starts at 35, after the fixed 30
  // bytes.
  lh.DataOffset = offset + zipfmt::LocalHeaderSize + nameLen + extraLen;
  if (lh.DataOffset > size)
    Damaged(archive, SafeFormat(BvTrRes("local header at offset %d runs past the end"), offset));
  QByteArray ne(nameLen + extraLen, Qt::Uninitialized);
  if (!ne.isEmpty()) ReadExact(device, offset + zipfmt::LocalHeaderSize, ne.data(), ne.size(), archive);
  lh.RawName = ne.left(nameLen);
  lh.Extra = ne.mid(nameLen);
  lh.CompressedSize = csize;
  lh.UncompressedSize = usize;
  if (csize == k32Max || usize == k32Max) {
    QByteArray z;
    if (FindExtra(lh.Extra, zipfmt::Zip64ExtraId, z)) {
      // The local Zip64 field holds both sizes; only writers that break the
      // rule store just the one that overflowed.
      if (z.size() >= 16) {
        lh.UncompressedSize = le64(z.constData());
        lh.CompressedSize = le64(z.constData() + 8);
      } else {
        // Here p moves only past values that were taken. If just the uncompressed size is marked,
        // an 8-byte field fills that one and the compressed size keeps its 32-bit value.
        int p = 0;
        if (usize == k32Max && p + 8 <= z.size()) {
          lh.UncompressedSize = le64(z.constData() + p);
          p += 8;
        }
        if (csize == k32Max && p + 8 <= z.size()) {
          lh.CompressedSize = le64(z.constData() + p);
          p += 8;
        }
      }
    }
  }
  return lh;
}

TZipReader::~TZipReader() { Close(); }

// Also the first step of both Open methods, so no entry, index or offset of an earlier archive
// survives. FDevice is cleared together with FOwned because it points at that file after opening
// by name.
void TZipReader::Close() {
  FDevice = nullptr;
  FOwned.reset();
  FEntries.clear();
  FExact.clear();
  FFolded.clear();
  FComment.clear();
  FSize = FBias = 0;
  FZip64 = false;
  FDiskNumber = 0;
  FDirOffset = FDirSize = 0;
}

void TZipReader::Open(const QString &fileName) {
  Close();
  auto file = std::make_unique<QFile>(fileName);
  // A value left by an earlier call would otherwise be reported as the reason. If errno is still 0
  // after the failure, the file counts as not found.
  errno = 0;
  if (!file->open(QIODevice::ReadOnly)) {
    const int code = errno ? ErrnoToWinError(errno, fileName) : ERROR_FILE_NOT_FOUND_CODE;
    Fail(zrfOpen,
         SafeFormat(BvTrRes("Cannot open zip archive \"%s\": %s"), fileName, SystemErrorMessage(code)), code);
  }
  // Unix systems let a directory be opened for reading, and the failure would show up later as a
  // confusing read error.
  if (QFileInfo(fileName).isDir())
    Fail(zrfOpen,
         SafeFormat(BvTrRes("Cannot open zip archive \"%s\": %s"), fileName,
                    SystemErrorMessage(ERROR_DIRECTORY_CODE)),
         ERROR_DIRECTORY_CODE);
  FOwned = std::move(file);
  OpenDevice(FOwned.get(), fileName);
}

// The device stays the caller's: only its address is kept, so it must remain open and alive as
// long as entries are read.
void TZipReader::Open(QIODevice *device) {
  Close();
  OpenDevice(device, QString());
}

void TZipReader::OpenDevice(QIODevice *device, const QString &name) {
  FName = name;
  // Sequential devices are refused because the directory sits at the end and every read here
  // starts with a seek.
  if (!device || !device->isOpen() || !device->isReadable() || device->isSequential())
    Fail(zrfOpen, BvTrRes("The zip archive is not open for reading"), ERROR_INVALID_HANDLE_CODE);
  FDevice = device;
  FSize = device->size();
  try {
    ReadDirectory();
  } catch (...) {
    // A half-read directory must not stay visible, so everything is dropped before the same
    // exception goes on to the caller.
    Close();
    throw;
  }
}

void TZipReader::ReadBytes(qint64 pos, char *buf, qint64 len) { ReadExact(FDevice, pos, buf, len, FName); }

QByteArray TZipReader::ReadBytes(qint64 pos, qint64 len) {
  QByteArray b(len, Qt::Uninitialized);
  if (len > 0) ReadBytes(pos, b.data(), len);
  return b;
}

// Works backwards from the end of the file: end record, Zip64 records if present, plausibility
// checks, then the directory itself. The numbers are tested before they are used for casts,
// allocations or reads, so the order of the checks matters.
void TZipReader::ReadDirectory() {
  if (FSize < zipfmt::EndRecordSize)
    Fail(zrfNotZip, SafeFormat(BvTrRes("%s is not a zip archive (too short)"), Where(FName)),
         kInvalidDataCode);

  // The end record is the last record; a comment of up to 64 KiB may follow it.
  const qint64 tailLen = std::min<qint64>(FSize, kMaxEndSearch);
  const QByteArray tail = ReadBytes(FSize - tailLen, tailLen);
  qint64 found = -1, loose = -1;
  // Searches from the end, since the signature may also occur by chance in data or in a comment. A
  // hit counts at once when its comment ends exactly at the end of the file. Otherwise the hit
  // nearest the end whose comment stops earlier is kept as second choice, and one whose comment
  // would run past the end is ignored.
  for (qint64 p = tailLen - zipfmt::EndRecordSize; p >= 0; --p) {
    if (le32(tail.constData() + p) != zipfmt::EndRecordSig) continue;
    const qint64 end = p + zipfmt::EndRecordSize + le16(tail.constData() + p + 20);
    if (end == tailLen) {
      found = p;
      break;
    }
    if (end < tailLen && loose < 0) loose = p;  // something was appended after the archive
  }
  if (found < 0) found = loose;
  if (found < 0)
    Fail(zrfNotZip,
         SafeFormat(BvTrRes("%s is not a zip archive or is incomplete (no end record)"), Where(FName)),
         kInvalidDataCode);

  const char *er = tail.constData() + found;
  const qint64 endPos = FSize - tailLen + found;
  // The variables are wider than the fields read here because the Zip64 record may replace them
  // with 32 and 64 bit values.
  quint32 diskNo = le16(er + 4);
  quint32 dirDisk = le16(er + 6);
  quint64 entriesHere = le16(er + 8);
  quint64 entries = le16(er + 10);
  quint64 dirSize = le32(er + 12);
  quint64 dirOffset = le32(er + 16);
  FComment = tail.mid(found + zipfmt::EndRecordSize, le16(er + 20));

  // Zip64: the locator sits right before the end record and points at the Zip64 end record.
  qint64 dirEnd = endPos;  // the directory ends where the end records begin
  if (endPos >= zipfmt::Zip64LocatorSize) {
    char loc[zipfmt::Zip64LocatorSize];
    ReadBytes(endPos - zipfmt::Zip64LocatorSize, loc, sizeof loc);
    if (le32(loc) == zipfmt::Zip64LocatorSig) {
      const quint64 recOffset = le64(loc + 8);
      // Where the record must be when nothing stands in front of the archive.
      const qint64 expected = endPos - zipfmt::Zip64LocatorSize - zipfmt::Zip64EndRecordSize;
      qint64 recPos = -1;
      char rec[zipfmt::Zip64EndRecordSize];
      // An offset beyond the file becomes -1, which the loop skips; cast directly, a huge value
      // could turn negative or point anywhere. The stated place is tried first, the expected one
      // helps when bytes in front of the archive have moved the record.
      const qint64 stated = recOffset > quint64(FSize) ? -1 : qint64(recOffset);
      for (const qint64 candidate : {stated, expected}) {
        if (candidate < 0 || candidate + zipfmt::Zip64EndRecordSize > endPos) continue;
        ReadBytes(candidate, rec, sizeof rec);
        if (le32(rec) == zipfmt::Zip64EndRecordSig) {
          recPos = candidate;
          break;
        }
      }
      if (recPos < 0) Damaged(FName, BvTrRes("the Zip64 end record is missing"));
      FZip64 = true;
      diskNo = le32(rec + 16);
      dirDisk = le32(rec + 20);
      entriesHere = le64(rec + 24);
      entries = le64(rec + 32);
      dirSize = le64(rec + 40);
      dirOffset = le64(rec + 48);
      // The Zip64 records now stand between the directory and the end record, so the directory has
      // to end before them.
      dirEnd = recPos;
    }
  }
  // Kept for ReadLocalHeader, which can only reach entries in the same segment as the directory.
  FDiskNumber = diskNo;
  if (dirDisk != diskNo || entriesHere != entries)
    Fail(
        zrfSplit,
        SafeFormat(BvTrRes("The directory of the split zip archive %s lies in other segments"), Where(FName)),
        ERROR_NOT_SUPPORTED_CODE);
  // These limits keep dirStart from going negative and make the later casts to signed types and
  // the sums with dirOffset harmless.
  if (dirSize > quint64(dirEnd) || dirOffset > quint64(FSize))
    Damaged(FName, BvTrRes("the directory lies outside the archive"));
  // Dividing instead of multiplying avoids an overflow with a huge count. Together with the size
  // limit below it also keeps the count within int, as 1 GiB holds at most about 23 million
  // headers of 46 bytes.
  if (entries > dirSize / zipfmt::CentralHeaderSize)
    Damaged(FName, BvTrRes("the end record counts more entries than the directory can hold"));
  if (dirSize > kMaxDirectorySize)
    Fail(zrfUnsupported, SafeFormat(BvTrRes("The directory of %s is too large"), Where(FName)),
         ERROR_NOT_SUPPORTED_CODE);

  // Bytes in front of the archive (a self-extractor) shift every offset; the
  // directory's real place is right before the end records.
  const qint64 dirStart = dirEnd - qint64(dirSize);
  FBias = 0;
  if (entries > 0) {
    char sig[4];
    bool atOffset = false;
    if (dirOffset + 4 <= quint64(FSize)) {
      ReadBytes(qint64(dirOffset), sig, 4);
      atOffset = le32(sig) == zipfmt::CentralHeaderSig;
    }
    // Example: 1000 bytes stand before an archive whose directory is recorded at 5000 with 300
    // bytes, and the end records begin at 6300. No header is found at 5000, dirStart is 6000, and
    // FBias becomes 1000. A negative shift is refused, since it would mean that bytes are missing.
    // An empty archive has no header to look for and keeps a shift of 0.
    if (!atOffset) {
      ReadBytes(dirStart, sig, 4);
      if (le32(sig) != zipfmt::CentralHeaderSig || dirStart < qint64(dirOffset))
        Damaged(FName, SafeFormat(BvTrRes("no central directory at offset %d"), dirOffset));
      FBias = dirStart - qint64(dirOffset);
    }
  }
  // A gap between the directory and the end records is accepted, an overlap is not.
  if (qint64(dirOffset) + FBias + qint64(dirSize) > dirEnd)
    Damaged(FName, BvTrRes("the directory overlaps the end records"));
  FDirOffset = dirOffset;
  FDirSize = dirSize;

  const QByteArray dir = ReadBytes(qint64(dirOffset) + FBias, qint64(dirSize));
  FEntries.reserve(int(entries));
  qint64 pos = 0;
  for (quint64 i = 0; i < entries; ++i) {
    TZipEntry e;
    // The record is parsed before it is appended, because ParseCentralRecord takes the number for
    // its messages from the current length of the list.
    ParseCentralRecord(dir, pos, e);
    FEntries.append(std::move(e));
  }
  // The first entry of a name wins, as in the directory's order.
  for (int i = FEntries.size() - 1; i >= 0; --i) {
    FExact.insert(FEntries[i].Name, i);
    FFolded.insert(FoldAscii(FEntries[i].Name), i);
  }
}

// Reads the record at pos and moves pos to the next one. The fixed part is checked before its
// lengths are read, and the whole record before the variable parts are copied.
void TZipReader::ParseCentralRecord(const QByteArray &dir, qint64 &pos, TZipEntry &e) {
  const int number = FEntries.size() + 1;
  if (pos + zipfmt::CentralHeaderSize > dir.size())
    Damaged(FName, SafeFormat(BvTrRes("the directory ends inside entry %d"), number));
  const char *r = dir.constData() + pos;
  if (le32(r) != zipfmt::CentralHeaderSig)
    Damaged(FName, SafeFormat(BvTrRes("directory record %d has no valid signature"), number));
  e.VersionMadeBy = le16(r + 4);
  const auto [csize, usize, nameLen, extraLen] = readSharedHeaderFields(r + 6, e);
  const quint16 commentLen = le16(r + 32);
  const quint16 disk = le16(r + 34);
  e.InternalAttributes = le16(r + 36);
  e.ExternalAttributes = le32(r + 38);
  const quint32 offset = le32(r + 42);
  const qint64 total = zipfmt::CentralHeaderSize + nameLen + extraLen + commentLen;
  if (pos + total > dir.size())
    Damaged(FName, SafeFormat(BvTrRes("directory record %d runs past the directory"), number));
  e.RawName = dir.mid(pos + zipfmt::CentralHeaderSize, nameLen);
  e.Extra = dir.mid(pos + zipfmt::CentralHeaderSize + nameLen, extraLen);
  e.Comment = dir.mid(pos + zipfmt::CentralHeaderSize + nameLen + extraLen, commentLen);
  pos += total;

  e.CompressedSize = csize;
  e.UncompressedSize = usize;
  e.LocalHeaderOffset = offset;
  e.DiskNumber = disk;
  if (csize == k32Max || usize == k32Max || offset == k32Max || disk == k16Max) {
    // Only the values that overflowed are in the Zip64 field, in this order.
    QByteArray z;
    const bool has = FindExtra(e.Extra, zipfmt::Zip64ExtraId, z);
    int p = 0;
    // Takes the next 8 bytes of the field, so the calls below must keep their order. If the
    // uncompressed size and the offset are marked but the compressed size is 100, the size comes
    // from byte 0 and the offset from byte 8, and 100 stays. A marked value without its 8 bytes is
    // an error.
    const auto take64 = [&](quint64 &v) {
      if (!has || p + 8 > z.size())
        Damaged(FName, SafeFormat(BvTrRes("entry %d lacks its Zip64 sizes"), number));
      v = le64(z.constData() + p);
      p += 8;
      e.Zip64 = true;
    };
    if (usize == k32Max) take64(e.UncompressedSize);
    if (csize == k32Max) take64(e.CompressedSize);
    if (offset == k32Max) take64(e.LocalHeaderOffset);
    // The segment number takes only 4 bytes and comes last. Unlike the sizes it may be absent, and
    // then the 16-bit value stays.
    if (disk == k16Max && has && p + 4 <= z.size()) e.DiskNumber = le32(z.constData() + p);
  }
  QByteArray aes;
  if (FindExtra(e.Extra, zipfmt::AesExtraId, aes) && aes.size() >= 7) {
    e.AesVersion = le16(aes.constData());
    e.AesStrength = quint8(aes[4]);
    e.AesMethod = le16(aes.constData() + 5);
  }
  // Must come after the flags, the extra fields and the version are set, since all of them decide
  // the encoding.
  e.Name = DecodeZipName(e.RawName, e.Flags, e.Extra, e.VersionMadeBy);
}

// The index counts from 0. The reference points into the entry list and is void once the reader is
// closed or opened again.
const TZipEntry &TZipReader::Entry(int index) const {
  if (index < 0 || index >= FEntries.size())
    Fail(zrfNotFound, SafeFormat(BvTrRes("The zip archive has no entry number %d"), index),
         ERROR_FILE_NOT_FOUND_CODE);
  return FEntries[index];
}

// Returns -1 for an unknown name. The insensitive search finds the first entry that matches after
// folding, even if a later one has the exact spelling.
int TZipReader::IndexOf(const QString &name, Qt::CaseSensitivity cs) const {
  if (cs == Qt::CaseSensitive) return FExact.value(name, -1);
  return FFolded.value(FoldAscii(name), -1);
}

// Compares the local header with the directory entry, so a wrong offset or a mixed-up archive is
// noticed before any data is used.
TZipLocalHeader TZipReader::ReadLocalHeader(int index) {
  const TZipEntry &e = Entry(index);
  if (!FDevice) Fail(zrfOpen, BvTrRes("The zip archive is not open"), ERROR_INVALID_HANDLE_CODE);
  if (e.DiskNumber != FDiskNumber)
    Fail(zrfSplit,
         SafeFormat(BvTrRes("Entry %s lies in another segment of the split archive %s"), EntryText(e),
                    Where(FName)),
         ERROR_NOT_SUPPORTED_CODE);
  const qint64 offset = qint64(e.LocalHeaderOffset) + FBias;
  const TZipLocalHeader lh = ReadZipLocalHeader(FDevice, offset, FName);
  if (lh.RawName != e.RawName)
    Damaged(FName, SafeFormat(BvTrRes("entry %s: the name in the local header differs"), EntryText(e)));
  if (lh.Method != e.Method)
    Damaged(FName, SafeFormat(BvTrRes("entry %s: the method in the local header differs"), EntryText(e)));
  // With a data descriptor the writer did not know CRC and sizes when it wrote the local header,
  // so they cannot be compared here. Without one the CRC must agree, while a local size of 0 is
  // accepted as not filled in.
  if (!(lh.Flags & zipfmt::FlagDataDescriptor) && !e.HasDataDescriptor()) {
    if (lh.Crc32 != e.Crc32)
      Damaged(FName, SafeFormat(BvTrRes("entry %s: the CRC in the local header differs"), EntryText(e)));
    if ((lh.CompressedSize != 0 && lh.CompressedSize != e.CompressedSize) ||
        (lh.UncompressedSize != 0 && lh.UncompressedSize != e.UncompressedSize))
      Damaged(FName, SafeFormat(BvTrRes("entry %s: the sizes in the local header differ"), EntryText(e)));
  }
  // The data must end before the directory begins.
  const qint64 dirStart = qint64(FDirOffset) + FBias;
  // The first comparison limits the size to that of the file, so the cast and the sum in the
  // second cannot overflow.
  if (e.CompressedSize > quint64(FSize) || lh.DataOffset + qint64(e.CompressedSize) > dirStart)
    Damaged(FName,
            SafeFormat(BvTrRes("entry %s: its data runs past the start of the directory"), EntryText(e)));
  return lh;
}

// Refuses what it cannot decode before it reads or writes a byte. After that, data reaches out
// block by block while the CRC is still being summed, so an exception can leave partial output
// that the caller must discard. Progress gets the total written so far and cancels by returning
// false.
void TZipReader::Extract(int index, QIODevice *out, const std::function<bool(qint64)> &progress) {
  const TZipEntry &e = Entry(index);
  if (e.IsAes())
    Fail(zrfUnsupported,
         SafeFormat(BvTrRes("Entry %s is AES-encrypted; it cannot be read without decryption"), EntryText(e)),
         ERROR_NOT_SUPPORTED_CODE);
  if (e.IsEncrypted())
    Fail(zrfUnsupported,
         SafeFormat(BvTrRes("Entry %s is encrypted with a method that is not supported"), EntryText(e)),
         ERROR_NOT_SUPPORTED_CODE);
  if (e.Method != zipfmt::MethodStored && e.Method != zipfmt::MethodDeflated)
    Fail(zrfUnsupported,
         SafeFormat(BvTrRes("Entry %s uses the compression method %d, which is not supported"), EntryText(e),
                    e.Method),
         ERROR_NOT_SUPPORTED_CODE);
  if (e.Method == zipfmt::MethodStored && e.CompressedSize != e.UncompressedSize)
    Damaged(FName, SafeFormat(BvTrRes("entry %s: stored entry with different sizes"), EntryText(e)));

  const TZipLocalHeader lh = ReadLocalHeader(index);
  quint32 crc = 0;
  quint64 written = 0;
  const auto put = [&](const char *data, qint64 len) {
    if (len <= 0) return;
    // Tested before writing, so out never gets more than the recorded size, however far the
    // compressed data would expand.
    if (written + quint64(len) > e.UncompressedSize)
      Fail(zrfCrcMismatch, SafeFormat(BvTrRes("Entry %s holds more data than recorded"), EntryText(e)),
           ERROR_CRC_CODE);
    const qint64 n = out->write(data, len);
    if (n != len)
      Fail(zrfWrite,
           SafeFormat(BvTrRes("Error writing the data of entry %s: %s"), EntryText(e), out->errorString()),
           ERROR_WRITE_FAULT_CODE);
    crc = ZipCrc32(data, len, crc);
    written += quint64(len);
    if (progress && !progress(qint64(written)))
      Fail(zrfWrite, SafeFormat(BvTrRes("Extraction of entry %s was cancelled"), EntryText(e)),
           ERROR_CANCELLED_CODE);
  };

  // At most one chunk, less for small entries, but at least 1 byte so that the buffer is never
  // empty.
  QByteArray in(int(std::min<quint64>(kChunk, std::max<quint64>(e.CompressedSize, 1))), Qt::Uninitialized);
  qint64 pos = lh.DataOffset;
  quint64 left = e.CompressedSize;
  if (e.Method == zipfmt::MethodStored) {
    while (left > 0) {
      const qint64 n = qint64(std::min<quint64>(left, quint64(in.size())));
      ReadBytes(pos, in.data(), n);
      put(in.constData(), n);
      pos += n;
      left -= quint64(n);
    }
  } else {
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    // The negative window size selects raw deflate data, as zip entries carry no zlib header or
    // checksum.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
      Fail(zrfDataError, BvTrRes("Cannot start decompression"), ERROR_NOT_ENOUGH_MEMORY_CODE);
    // ReadBytes, put and Fail leave by exception, so the zlib state is released by a destructor
    // and not at the end of the loop.
    struct Guard {
      z_stream *z;
      ~Guard() { inflateEnd(z); }
    } guard{&zs};
    QByteArray outBuf(int(kChunk), Qt::Uninitialized);
    int ret = Z_OK;
    while (ret != Z_STREAM_END) {
      // New input is read only when zlib has used up the old, because one input block can fill the
      // output buffer several times.
      if (zs.avail_in == 0) {
        if (left == 0)
          Fail(zrfDataError, SafeFormat(BvTrRes("The compressed data of entry %s ends early"), EntryText(e)),
               ERROR_CRC_CODE);
        const qint64 n = qint64(std::min<quint64>(left, quint64(in.size())));
        ReadBytes(pos, in.data(), n);
        pos += n;
        left -= quint64(n);
        zs.next_in = reinterpret_cast<Bytef *>(in.data());
        zs.avail_in = uInt(n);
      }
      zs.next_out = reinterpret_cast<Bytef *>(outBuf.data());
      zs.avail_out = uInt(outBuf.size());
      ret = inflate(&zs, Z_NO_FLUSH);
      if (ret != Z_OK && ret != Z_STREAM_END) {
        const QString why = zs.msg ? QString::fromLatin1(zs.msg) : QString::number(ret);
        Fail(zrfDataError,
             SafeFormat(BvTrRes("The compressed data of entry %s is damaged (%s)"), EntryText(e), why),
             ERROR_CRC_CODE);
      }
      // The difference is what this call produced. It may be 0, which put ignores.
      put(outBuf.constData(), outBuf.size() - qint64(zs.avail_out));
    }
  }
  // The only place where the total size and the CRC are judged, for both methods.
  CheckData(e, lh, crc, written);
}

// Compares the size first, so that missing data is reported as such and not as a CRC error. Data
// beyond the recorded size has already been stopped in Extract.
void TZipReader::CheckData(const TZipEntry &e, const TZipLocalHeader &lh, quint32 crc, quint64 written) {
  if (written != e.UncompressedSize)
    Fail(zrfCrcMismatch,
         SafeFormat(BvTrRes("Entry %s holds %d bytes instead of %d"), EntryText(e), written,
                    e.UncompressedSize),
         ERROR_CRC_CODE);
  if (crc != e.Crc32)
    Fail(zrfCrcMismatch, SafeFormat(BvTrRes("CRC error in entry %s"), EntryText(e)), ERROR_CRC_CODE);
  if (lh.Flags & zipfmt::FlagDataDescriptor) {
    // The descriptor after the data repeats the CRC, with or without its signature.
    const qint64 at = lh.DataOffset + qint64(e.CompressedSize);
    char d[8];
    // Eight bytes cover both forms: the CRC in the first four, or the signature there and the CRC
    // in the next four. The shorter form has them as well, since the sizes follow its CRC.
    if (at + 8 <= FSize) {
      ReadBytes(at, d, 8);
      const bool ok = le32(d) == e.Crc32 || (le32(d) == zipfmt::DataDescriptorSig && le32(d + 4) == e.Crc32);
      if (!ok)
        Damaged(FName, SafeFormat(BvTrRes("entry %s: the data descriptor does not match"), EntryText(e)));
    } else {
      Damaged(FName, SafeFormat(BvTrRes("entry %s: the data descriptor is missing"), EntryText(e)));
    }
  }
}

QByteArray TZipReader::Read(int index, qint64 maxSize) {
  const TZipEntry &e = Entry(index);
  // The recorded size can serve as the limit because Extract fails as soon as an entry yields
  // more. A negative maxSize counts as 0 and lets only empty entries through.
  if (e.UncompressedSize > quint64(std::max<qint64>(maxSize, 0)))
    Fail(zrfTooLarge, SafeFormat(BvTrRes("Entry %s is too large to be read into memory"), EntryText(e)),
         ERROR_NOT_ENOUGH_MEMORY_CODE);
  QByteArray data;
  data.reserve(qsizetype(e.UncompressedSize));
  // Lets Extract write straight into the byte array. The sink holds a reference, so data must
  // outlive it, and it opens itself because QIODevice refuses writes while closed.
  struct Sink : QIODevice {
    QByteArray &d;
    explicit Sink(QByteArray &a) : d(a) { open(QIODevice::WriteOnly); }
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *p, qint64 n) override {
      d.append(p, qsizetype(n));
      return n;
    }
  } sink(data);
  Extract(index, &sink);
  return data;
}

// With several entries of the same name this reads the first one, as IndexOf returns it.
QByteArray TZipReader::Read(const QString &name, Qt::CaseSensitivity cs, qint64 maxSize) {
  const int i = IndexOf(name, cs);
  if (i < 0)
    Fail(zrfNotFound, SafeFormat(BvTrRes("The zip archive %s has no entry \"%s\""), Where(FName), name),
         ERROR_FILE_NOT_FOUND_CODE);
  return Read(i, maxSize);
}
