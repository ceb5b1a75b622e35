#pragma once
// Document property sets of a file, carried over by the copy thread.
//
// Linux has no property-set storage; the sets live in one extended attribute,
// "user.borvane.summary", in a small format of our own (all numbers little-
// endian):
//   "BVPS" 01, set count (u32); per set: format id (16 bytes, RFC 4122 order),
//   property count (u32); per property: id (u32), type (u8), value:
//     0 empty | 1 bool (u8) | 2 int64 | 3 uint64 | 4 double (IEEE 754) |
//     5 text (u32 length + UTF-8) | 6 bytes (u32 length + data) |
//     7 date-time (u64 file time, UTC)
// The attribute is outside data: a damaged one is reported, never trusted.
//
// Results are HRESULTs: 0, HResultFromError (WinShell.h) of an error of the
// suite's code space, or STG_E_INVALIDHEADER for a damaged attribute. A file system
// without extended attributes holds no sets (reading gives an empty summary,
// writing keeps nothing) and is no error.
#include <QByteArray>
#include <QUuid>
#include <QVariant>
#include <QVector>
#include <QtGlobal>

using HRESULT = qint32;
inline constexpr HRESULT STG_E_INVALIDHEADER = HRESULT(0x800300FBu);

// The extended attribute that holds the property sets.
inline constexpr char FileSummaryXattrName[] = "user.borvane.summary";

// One property. Values are empty (invalid QVariant), bool, integers (kept
// as 64-bit), double, QString, QByteArray or QDateTime; others are written empty.
struct TFileProperty {
  quint32 PropId = 0;
  QVariant PropVariant;
};
using TFilePropertyArray = QVector<TFileProperty>;

struct TFilePropertySet {
  QUuid FormatId;
  TFilePropertyArray PropArray;
};
using TFileSummary = QVector<TFilePropertySet>;

// Reads every property set of the file; Summary is emptied first and stays
// empty on failure. 0 also for a file without sets.
HRESULT ReadFileSummary(const QString &FileName, TFileSummary &Summary);
// Writes the sets into the file: properties of a set the file already holds
// are replaced by identifier, others are added; the file's other sets stay.
// An empty Summary never touches the file.
HRESULT WriteFileSummary(const QString &FileName, const TFileSummary &Summary);

// The attribute's bytes and back. DecodeFileSummary is false for damaged data
// (Summary then empty); it never reads past Data and never allocates more than
// Data's size suggests.
QByteArray EncodeFileSummary(const TFileSummary &Summary);
bool DecodeFileSummary(const QByteArray &Data, TFileSummary &Summary);
