/*
 * Keeps a file's property sets in one extended attribute, packed as a little-endian record.
 * Encoding and decoding work on bytes alone. ReadFileSummary fetches the attribute and decodes it,
 * while WriteFileSummary decodes the sets already there, merges the new ones in and stores the
 * whole again. The decoder refuses text and dates that would be written back differently, so
 * putValue and readProperty have to change together.
 */
#include "files/FileSummary.h"

#include "FileNameCodec.h"
#include "ErrorCodes.h"  // HResultFromError
#include "ErrorCodes.h"
#include "files/FileTimes.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

const char Magic[4] = {'B', 'V', 'P', 'S'};
constexpr quint8 FormatVersion = 1;

// These numbers are stored in the attribute: renumbering one would make existing records
// unreadable or give their values another type.
enum : quint8 { vtEmpty = 0, vtBool = 1, vtInt64 = 2, vtUInt64 = 3, vtDouble = 4, vtText = 5, vtBytes = 6, vtDate = 7 };

// The smallest encoded set and property: what a count may claim per byte left.
constexpr int MinSetSize = 16 + 4;
// The property id and the type byte; an empty value adds nothing to them.
constexpr int MinPropSize = 4 + 1;

bool noXattrSupport(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

// The byte order is fixed, so an attribute written on one machine reads the same on another.
void putU32(QByteArray &out, quint32 v) {
  char b[4];
  qToLittleEndian(v, b);
  out.append(b, 4);
}
void putU64(QByteArray &out, quint64 v) {
  char b[8];
  qToLittleEndian(v, b);
  out.append(b, 8);
}

// The file time a date is stored as: whole milliseconds that read back as the
// same value, since the reader refuses any other. Dates beyond the file-time
// scale are clamped to its ends (the last second of the scale does not convert
// back, so the one before it is taken).
quint64 storableFileTime(const QDateTime &dt) {
  constexpr quint64 TicksPerMSec = 10000, TicksPerSec = 10000000;
  quint64 v = QDateTimeToFileTime(dt).Value;
  v -= v % TicksPerMSec;
  // Each round steps to a whole second at least one below: 123456789 is first cut to 123450000,
  // and if that does not read back as itself, (12 - 1) * 10000000 gives 110000000.
  for (int i = 0; i < 3 && QDateTimeToFileTime(FileTimeToQDateTime(TFileTime(v))).Value != v; ++i)
    v = (v / TicksPerSec - 1) * TicksPerSec;
  return v;
}

// A type without a tag of its own, or an invalid date, ends at vtEmpty: the property keeps its id
// but reads back with an empty QVariant.
void putValue(QByteArray &out, const QVariant &v) {
  switch (v.typeId()) {
    case QMetaType::Bool:
      out.append(char(vtBool));
      out.append(char(v.toBool() ? 1 : 0));
      return;
    // Signed integers of every width here are widened to 64 bits, so an int reads back as a qint64
    // variant.
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
      out.append(char(vtInt64));
      putU64(out, quint64(v.toLongLong()));
      return;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
      out.append(char(vtUInt64));
      putU64(out, v.toULongLong());
      return;
    case QMetaType::Double:
    case QMetaType::Float: {
      out.append(char(vtDouble));
      const double d = v.toDouble();
      quint64 bits;
      // The bit pattern is copied, not converted, so infinities, NaN and negative zero survive.
      std::memcpy(&bits, &d, sizeof bits);
      putU64(out, bits);
      return;
    }
    case QMetaType::QString: {
      const QByteArray text = v.toString().toUtf8();
      out.append(char(vtText));
      // The length counts UTF-8 bytes, not characters: a single "é" is stored with length 2.
      putU32(out, quint32(text.size()));
      out.append(text);
      return;
    }
    case QMetaType::QByteArray: {
      const QByteArray bytes = v.toByteArray();
      out.append(char(vtBytes));
      putU32(out, quint32(bytes.size()));
      out.append(bytes);
      return;
    }
    case QMetaType::QDateTime: {
      const QDateTime dt = v.toDateTime();
      if (dt.isValid()) {
        out.append(char(vtDate));
        putU64(out, storableFileTime(dt));
        return;
      }
      break;
    }
    default:
      break;
  }
  out.append(char(vtEmpty));
}

// A bounds-checked reader over the attribute's bytes.
class TReader {
 public:
  // Only a reference is kept, so the byte array must outlive the reader and stay unchanged while
  // pointers from Take are in use.
  explicit TReader(const QByteArray &data) : FData(data) {}
  bool Fail() const { return FFail; }
  qsizetype Left() const { return FData.size() - FPos; }
  const char *Take(qsizetype n) {
    // A failure sticks: each later Take gives null and the number readers give 0. Callers may thus
    // read several fields and test Fail() once, but must not trust a 0 before that test.
    if (FFail || n < 0 || n > Left()) {
      FFail = true;
      return nullptr;
    }
    const char *p = FData.constData() + FPos;
    FPos += n;
    return p;
  }
  quint8 U8() {
    const char *p = Take(1);
    return p ? quint8(*p) : 0;
  }
  quint32 U32() {
    const char *p = Take(4);
    return p ? qFromLittleEndian<quint32>(p) : 0;
  }
  quint64 U64() {
    const char *p = Take(8);
    return p ? qFromLittleEndian<quint64>(p) : 0;
  }

 private:
  const QByteArray &FData;
  qsizetype FPos = 0;
  bool FFail = false;
};

// Reads one property. Lengths are checked against what is left before
// anything is allocated.
bool readProperty(TReader &r, TFileProperty &prop) {
  prop.PropId = r.U32();
  const quint8 type = r.U8();
  if (r.Fail()) return false;
  switch (type) {
    case vtEmpty: prop.PropVariant = QVariant(); break;
    case vtBool: {
      const quint8 b = r.U8();
      if (b > 1) return false;
      prop.PropVariant = QVariant(b == 1);
      break;
    }
    case vtInt64: prop.PropVariant = QVariant(qint64(r.U64())); break;
    case vtUInt64: prop.PropVariant = QVariant(quint64(r.U64())); break;
    case vtDouble: {
      const quint64 bits = r.U64();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      prop.PropVariant = QVariant(d);
      break;
    }
    case vtText:
    case vtBytes: {
      const quint32 len = r.U32();
      // A length of 0 is valid even at the very end, where Take still gives a non-null pointer;
      // null means that the length exceeds what is left.
      const char *p = r.Take(qsizetype(len));
      if (!p) return false;
      const QByteArray bytes(p, qsizetype(len));
      if (type == vtBytes) {
        prop.PropVariant = QVariant(bytes);
        break;
      }
      const QString text = QString::fromUtf8(bytes);
      // Only valid UTF-8 is accepted, so nothing is changed silently.
      if (text.toUtf8() != bytes) return false;
      prop.PropVariant = QVariant(text);
      break;
    }
    case vtDate: {
      // Only what the writer stores for a date is one; anything else would
      // be written back as another value.
      const quint64 raw = r.U64();
      const QDateTime dt = FileTimeToQDateTime(TFileTime(raw));
      if (!dt.isValid() || storableFileTime(dt) != raw) return false;
      prop.PropVariant = QVariant(dt);
      break;
    }
    // An unknown type has no known length, so the start of the next property cannot be found and
    // the whole record is refused.
    default: return false;
  }
  // Catches fixed-size values cut short, whose missing bytes were read as 0 above.
  return !r.Fail();
}

// The attribute's bytes; 0 and an empty result when the file has none.
quint32 readAttribute(const QString &FileName, QByteArray &data) {
  data.clear();
  const QByteArray file = EncodeFileName(FileName);
  if (FileName.isEmpty()) return ERROR_FILE_NOT_FOUND_CODE;
  // The size and the bytes come from two calls, and the attribute may change between them. One
  // that grew is measured again, up to eight times, before a general failure is returned.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = ::getxattr(file.constData(), FileSummaryXattrName, nullptr, 0);
    if (size < 0) {
      const int err = errno;
      if (err == ENODATA || noXattrSupport(err)) {
        // No sets; but a missing file is an error of its own.
        struct stat st {};
        // Follows links as getxattr does, so both calls ask about the same file.
        if (::stat(file.constData(), &st) != 0) return quint32(ErrnoToWinError(errno, FileName));
        return 0;
      }
      return quint32(ErrnoToWinError(err, FileName));
    }
    data.resize(qsizetype(size));
    if (size == 0) return 0;
    const ssize_t got = ::getxattr(file.constData(), FileSummaryXattrName, data.data(), size_t(data.size()));
    if (got < 0 && errno == ERANGE) continue;  // grew in between
    if (got < 0) {
      data.clear();
      return quint32(ErrnoToWinError(errno, FileName));
    }
    // It may also have shrunk since it was measured; the unfilled tail would make the decoder
    // refuse the record.
    data.truncate(qsizetype(got));
    return 0;
  }
  data.clear();
  return ERROR_GEN_FAILURE_CODE;
}

}  // namespace

// The header takes 9 bytes (magic, version, set count), each set 20 (id, property count) and each
// property 5 plus its value. One set with one bool property thus takes 9 + 20 + 6 = 35 bytes.
QByteArray EncodeFileSummary(const TFileSummary &Summary) {
  QByteArray out;
  out.append(Magic, 4);
  out.append(char(FormatVersion));
  putU32(out, quint32(Summary.size()));
  for (const TFilePropertySet &set : Summary) {
    out.append(set.FormatId.toRfc4122());
    putU32(out, quint32(set.PropArray.size()));
    for (const TFileProperty &prop : set.PropArray) {
      putU32(out, prop.PropId);
      putValue(out, prop.PropVariant);
    }
  }
  return out;
}

// Works on a local result and hands it over only at the end, so after a failure Summary is empty,
// never half filled. WriteFileSummary relies on this.
bool DecodeFileSummary(const QByteArray &Data, TFileSummary &Summary) {
  Summary.clear();
  TReader r(Data);
  const char *magic = r.Take(4);
  if (!magic || std::memcmp(magic, Magic, 4) != 0 || r.U8() != FormatVersion) return false;
  const quint32 sets = r.U32();
  if (r.Fail() || sets > quint32(r.Left() / MinSetSize)) return false;
  TFileSummary result;
  result.reserve(qsizetype(sets));
  for (quint32 i = 0; i < sets; ++i) {
    TFilePropertySet set;
    const char *id = r.Take(16);
    if (!id) return false;
    set.FormatId = QUuid::fromRfc4122(QByteArrayView(id, 16));
    const quint32 props = r.U32();
    // With 50 bytes left, at most 50 / 5 = 10 properties can follow. A larger count is refused
    // here, before reserve would allocate memory for it.
    if (r.Fail() || props > quint32(r.Left() / MinPropSize)) return false;
    set.PropArray.reserve(qsizetype(props));
    for (quint32 j = 0; j < props; ++j) {
      TFileProperty prop;
      if (!readProperty(r, prop)) return false;
      set.PropArray.append(prop);
    }
    result.append(set);
  }
  if (r.Left() != 0) return false;  // trailing bytes: not what we wrote
  Summary = result;
  return true;
}

// A file without the attribute, or on a file system that keeps none, gives success with an empty
// Summary; only bytes that do not decode give STG_E_INVALIDHEADER.
HRESULT ReadFileSummary(const QString &FileName, TFileSummary &Summary) {
  Summary.clear();
  QByteArray data;
  if (const quint32 err = readAttribute(FileName, data)) return HResultFromError(int(err));
  if (data.isEmpty()) return 0;
  if (!DecodeFileSummary(data, Summary)) return STG_E_INVALIDHEADER;
  return 0;
}

// Adds and replaces, but never removes: a file holding properties 1 and 2 of a set, given 2 and 3
// of the same set, ends with its old 1 and the new 2 and 3. An empty Summary therefore leaves the
// file as it is. If Summary names a property twice, the later value wins.
HRESULT WriteFileSummary(const QString &FileName, const TFileSummary &Summary) {
  if (Summary.isEmpty()) return 0;
  // The file's own sets are kept; a damaged attribute is ours to replace.
  QByteArray data;
  if (const quint32 err = readAttribute(FileName, data)) return HResultFromError(int(err));
  TFileSummary merged;
  // The result can be ignored, since a failed decode leaves merged empty and the new sets then
  // stand alone.
  if (!data.isEmpty()) DecodeFileSummary(data, merged);
  for (const TFilePropertySet &set : Summary) {
    auto target = std::find_if(merged.begin(), merged.end(),
                               [&](const TFilePropertySet &s) { return s.FormatId == set.FormatId; });
    if (target == merged.end()) {
      merged.append(TFilePropertySet{set.FormatId, {}});
      // Appending may move the array's storage, which invalidates the iterator that find_if gave,
      // so it is taken anew.
      target = merged.end() - 1;
    }
    for (const TFileProperty &prop : set.PropArray) {
      auto p = std::find_if(target->PropArray.begin(), target->PropArray.end(),
                            [&](const TFileProperty &q) { return q.PropId == prop.PropId; });
      if (p == target->PropArray.end())
        target->PropArray.append(prop);
      else
        p->PropVariant = prop.PropVariant;
    }
  }
  const QByteArray encoded = EncodeFileSummary(merged);
  const QByteArray file = EncodeFileName(FileName);
  // The flags value 0 creates the attribute or replaces its whole value, which is why the merged
  // sets are written and not just the new ones.
  if (::setxattr(file.constData(), FileSummaryXattrName, encoded.constData(), size_t(encoded.size()), 0) != 0) {
    const int err = errno;
    // Success is returned although nothing was stored, so callers cannot tell from the result that
    // the sets were dropped.
    if (noXattrSupport(err)) return 0;  // the file system keeps no sets
    // Both errors mean that the value does not fit into the room for attributes, which can happen
    // while the disk still has space for data.
    if (err == E2BIG || err == ENOSPC) return HResultFromError(ERROR_DISK_FULL_CODE);
    return HResultFromError(ErrnoToWinError(err, FileName));
  }
  return 0;
}
