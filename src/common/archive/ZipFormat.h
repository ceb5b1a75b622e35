#pragma once
// The zip records as the suite writes and reads them: signatures, sizes, flag
// bits, the Zip64 and WinZip AES extra fields, the suite's own field that
// carries an encrypted entry name, and little-endian builders for the local
// header, the central record and the end records. All numbers are
// little-endian; no record is written through a packed struct, so the layout
// does not depend on the compiler.
#include <QByteArray>
#include <QtGlobal>

namespace zipfmt {
inline constexpr quint32 LocalHeaderSig = 0x04034b50;
inline constexpr quint32 CentralHeaderSig = 0x02014b50;
inline constexpr quint32 EndRecordSig = 0x06054b50;
inline constexpr quint32 Zip64EndRecordSig = 0x06064b50;
inline constexpr quint32 Zip64LocatorSig = 0x07064b50;
inline constexpr quint32 DataDescriptorSig = 0x08074b50;  // also the marker of split archives
inline constexpr quint32 SplitMarker = DataDescriptorSig;
inline constexpr int LocalHeaderSize = 30;
inline constexpr int CentralHeaderSize = 46;
inline constexpr int EndRecordSize = 22;
inline constexpr int Zip64EndRecordSize = 56;
inline constexpr int Zip64LocatorSize = 20;
inline constexpr int LocalZip64FieldSize = 20;  // id, size 16, two 8-byte sizes
inline constexpr int AesFieldSize = 11;         // id, size 7, version, vendor, mode, method
inline constexpr quint16 Zip64ExtraId = 0x0001;
inline constexpr quint16 AesExtraId = 0x9901;
inline constexpr quint16 EncNameExtraId = 0x9909;  // the suite's field: the real name, encrypted
inline constexpr quint16 UnicodePathExtraId = 0x7075;
inline constexpr quint16 FlagEncrypted = 0x0001;
inline constexpr quint16 FlagDeflateNormal = 0x0002;  // set for unencrypted deflated entries
inline constexpr quint16 FlagDataDescriptor = 0x0008;
inline constexpr quint16 FlagEncName = 0x0100;  // the real name travels in the 0x9909 field
inline constexpr quint16 FlagUtf8 = 0x0800;
inline constexpr quint16 MethodStored = 0;
inline constexpr quint16 MethodDeflated = 8;
inline constexpr quint16 MethodAes = 99;
inline constexpr quint16 VersionDefault = 20;
inline constexpr quint16 VersionZip64 = 45;
inline constexpr quint16 VersionAes = 51;
// Host byte of "version made by": Unix, so that unzip restores the mode bits
// kept in the upper half of the external attributes.
inline constexpr quint16 HostUnix = 3;
// External attributes: the DOS attribute bits in the lower half, the Unix
// mode (with its file type) in the upper half.
inline constexpr int UnixModeShift = 16;
inline constexpr quint32 UnixModeMask = 0xFFFFu;
// Vendor versions of the AES field: AE-1 keeps the CRC, AE-2 stores 0.
inline constexpr quint16 AesVersion1 = 1;
inline constexpr quint16 AesVersion2 = 2;
inline constexpr quint32 Max32 = 0xFFFFFFFFu;
inline constexpr quint16 Max16 = 0xFFFFu;
// An entry whose source is larger than this gets Zip64 sizes in its local
// header: headroom for data that deflate or encryption makes a little larger.
inline constexpr qint64 Zip64EntryThreshold = 0xFF000000LL;
// AES entries below this size are AE-2 (no CRC): the CRC of a short text
// would give away too much of it.
inline constexpr qint64 Ae2SizeLimit = 20;

// A value that needs the Zip64 field in the central record. 0xFFFFFFFF itself
// escapes too: readers take it as the marker, not as a size.
inline bool NeedsZip64(quint64 v) { return v >= Max32; }
}  // namespace zipfmt

// The WinZip AES extra field of an encrypted entry.
struct TPKExtraEncField {
  quint16 Tag = zipfmt::AesExtraId;
  quint16 ESize = 7;
  quint16 Version = zipfmt::AesVersion2;
  char Vendor[2] = {'A', 'E'};
  quint8 Mode = 1;  // key mode: 1 AES-128, 2 AES-192, 3 AES-256
  quint16 Method = zipfmt::MethodDeflated;  // the real compression method

  QByteArray Bytes() const;
};

// Appends little-endian numbers to a record under construction.
class TLeWriter {
 public:
  explicit TLeWriter(QByteArray &target) : FTarget(target) {}
  TLeWriter &U8(quint8 v);
  TLeWriter &U16(quint16 v);
  TLeWriter &U32(quint32 v);
  TLeWriter &U64(quint64 v);
  TLeWriter &Bytes(const QByteArray &b);

 private:
  QByteArray &FTarget;
};

// Writes little-endian numbers into a record at a given offset.
void PutLe16(char *p, quint16 v);
void PutLe32(char *p, quint32 v);
void PutLe64(char *p, quint64 v);

// The fields of a local header before its data; sizes and CRC are patched
// into the written header afterwards.
struct TLocalHeaderData {
  quint16 Version = zipfmt::VersionDefault;
  quint16 Flags = 0;
  quint16 Method = zipfmt::MethodStored;
  quint32 DosTime = 0;
  quint32 Crc = 0;
  quint32 CSize = 0;
  quint32 USize = 0;
  QByteArray Name;   // the stored name
  QByteArray Extra;  // the extra fields in their order
};
QByteArray BuildLocalHeader(const TLocalHeaderData &h);

// Offsets inside a local header, for the patches after the data.
namespace zipfmt {
inline constexpr int LocalCrcOffset = 14;
inline constexpr int LocalCSizeOffset = 18;
inline constexpr int LocalNameLengthOffset = 26;
// The sizes inside the Zip64 field of a local header that starts right after the name.
inline int LocalZip64SizesOffset(int nameLength) { return LocalHeaderSize + nameLength + 4; }
}  // namespace zipfmt

// The Zip64 field of a local header with both sizes zero (patched later).
QByteArray LocalZip64Field();
// The Zip64 field of a central record: each value only when it needs Zip64, in
// the order unpacked size, packed size, offset; empty when none needs it.
QByteArray CentralZip64Field(quint64 usize, quint64 csize, quint64 offset);
// The suite's field with an entry's encrypted name record.
QByteArray EncNameField(const QByteArray &encryptedRecord);

// The end of the archive: directory position and counts.
struct TEndData {
  quint32 ThisSegment = 0;
  quint32 DirSegment = 0;
  quint64 EntriesHere = 0;
  quint64 Entries = 0;
  quint64 DirSize = 0;
  quint64 DirOffset = 0;  // within its first segment
};
// True when the end needs the Zip64 end record and locator.
bool EndNeedsZip64(const TEndData &e, quint64 dirEndPosition);
QByteArray BuildZip64EndRecord(const TEndData &e);
QByteArray BuildZip64Locator(quint32 recordSegment, quint64 recordOffset, quint32 segments);
// The classic end record; with `zip64` the fields that the Zip64 end record
// carries are set to their markers.
QByteArray BuildEndRecord(const TEndData &e, bool zip64);
