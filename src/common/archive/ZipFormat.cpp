/*
 * Builds zip headers, extra fields and end records as byte arrays, appending field by field in the
 * order of the format. TLeWriter does the appending through the PutLe functions, which can also
 * patch numbers into a finished record. The order of the calls is the layout, so moving one shifts
 * every field behind it. Values too large for a classic field are replaced by a marker there and
 * carried in full by the Zip64 structures.
 */
#include "archive/ZipFormat.h"

QByteArray TPKExtraEncField::Bytes() const {
  QByteArray b;
  // ESize leaves out the tag and itself: version 2, vendor 2, mode 1 and method 2 make 7, and the
  // whole field 11 bytes.
  TLeWriter(b).U16(Tag).U16(ESize).U16(Version).U8(quint8(Vendor[0])).U8(quint8(Vendor[1])).U8(Mode).U16(Method);
  return b;
}

TLeWriter &TLeWriter::U8(quint8 v) {
  FTarget.append(char(v));
  return *this;
}
TLeWriter &TLeWriter::U16(quint16 v) {
  char b[2];
  PutLe16(b, v);
  FTarget.append(b, 2);
  return *this;
}
TLeWriter &TLeWriter::U32(quint32 v) {
  char b[4];
  PutLe32(b, v);
  FTarget.append(b, 4);
  return *this;
}
TLeWriter &TLeWriter::U64(quint64 v) {
  char b[8];
  PutLe64(b, v);
  FTarget.append(b, 8);
  return *this;
}
TLeWriter &TLeWriter::Bytes(const QByteArray &b) {
  FTarget.append(b);
  return *this;
}

// Low byte first: 0x1234 is stored as 34 12. The caller provides the room.
void PutLe16(char *p, quint16 v) {
  p[0] = char(v & 0xFF);
  p[1] = char(v >> 8);
}
void PutLe32(char *p, quint32 v) {
  PutLe16(p, quint16(v & 0xFFFF));
  PutLe16(p + 2, quint16(v >> 16));
}
void PutLe64(char *p, quint64 v) {
  PutLe32(p, quint32(v & 0xFFFFFFFFu));
  PutLe32(p + 4, quint32(v >> 32));
}

// The fixed part is 30 bytes, with the CRC at 14 and the packed size at 18; LocalCrcOffset and
// LocalCSizeOffset depend on this order.
QByteArray BuildLocalHeader(const TLocalHeaderData &h) {
  QByteArray b;
  b.reserve(zipfmt::LocalHeaderSize + h.Name.size() + h.Extra.size());
  TLeWriter(b)
      .U32(zipfmt::LocalHeaderSig)
      .U16(h.Version)
      .U16(h.Flags)
      .U16(h.Method)
      .U32(h.DosTime)
      .U32(h.Crc)
      .U32(h.CSize)
      .U32(h.USize)
      .U16(quint16(h.Name.size()))
      .U16(quint16(h.Extra.size()))
      .Bytes(h.Name)
      .Bytes(h.Extra);
  return b;
}

QByteArray LocalZip64Field() {
  QByteArray b;
  // Both sizes are reserved at full width, so they can be patched in place without moving the data
  // behind them.
  TLeWriter(b).U16(zipfmt::Zip64ExtraId).U16(16).U64(0).U64(0);
  return b;
}

QByteArray CentralZip64Field(quint64 usize, quint64 csize, quint64 offset) {
  QByteArray data;
  TLeWriter w(data);
  if (zipfmt::NeedsZip64(usize)) w.U64(usize);
  if (zipfmt::NeedsZip64(csize)) w.U64(csize);
  if (zipfmt::NeedsZip64(offset)) w.U64(offset);
  // No field at all rather than an empty one. If just the unpacked size is too large, the data is
  // 8 bytes and the field 12.
  if (data.isEmpty()) return {};
  QByteArray b;
  TLeWriter(b).U16(zipfmt::Zip64ExtraId).U16(quint16(data.size())).Bytes(data);
  return b;
}

QByteArray EncNameField(const QByteArray &encryptedRecord) {
  QByteArray b;
  TLeWriter(b).U16(zipfmt::EncNameExtraId).U16(quint16(encryptedRecord.size())).Bytes(encryptedRecord);
  return b;
}

bool EndNeedsZip64(const TEndData &e, quint64 dirEndPosition) {
  // Counts of exactly 0xFFFF and offsets of exactly 0xFFFFFFFF are markers for
  // readers, so they escape to Zip64 as well.
  return dirEndPosition >= zipfmt::Max32 || e.Entries >= zipfmt::Max16 || e.EntriesHere >= zipfmt::Max16 ||
         zipfmt::NeedsZip64(e.DirSize) || zipfmt::NeedsZip64(e.DirOffset) || e.ThisSegment >= zipfmt::Max16 ||
         e.DirSegment >= zipfmt::Max16;
}

QByteArray BuildZip64EndRecord(const TEndData &e) {
  QByteArray b;
  TLeWriter(b)
      .U32(zipfmt::Zip64EndRecordSig)
      .U64(zipfmt::Zip64EndRecordSize - 12)
      .U16(zipfmt::VersionZip64 | (zipfmt::HostUnix << 8))
      .U16(zipfmt::VersionZip64)
      .U32(e.ThisSegment)
      .U32(e.DirSegment)
      .U64(e.EntriesHere)
      .U64(e.Entries)
      .U64(e.DirSize)
      .U64(e.DirOffset);
  return b;
}

QByteArray BuildZip64Locator(quint32 recordSegment, quint64 recordOffset, quint32 segments) {
  QByteArray b;
  TLeWriter(b).U32(zipfmt::Zip64LocatorSig).U32(recordSegment).U64(recordOffset).U32(segments);
  return b;
}

// With zip64 the segment numbers and the directory offset become markers even if they would fit.
// Counts and directory size become markers by their own value: 10 entries stay 10, 70000 become
// 0xFFFF.
QByteArray BuildEndRecord(const TEndData &e, bool zip64) {
  auto fit16 = [](quint64 v) { return v >= zipfmt::Max16 ? zipfmt::Max16 : quint16(v); };
  auto fit32 = [](quint64 v) { return zipfmt::NeedsZip64(v) ? zipfmt::Max32 : quint32(v); };
  QByteArray b;
  TLeWriter(b)
      .U32(zipfmt::EndRecordSig)
      .U16(zip64 ? zipfmt::Max16 : fit16(e.ThisSegment))
      .U16(zip64 ? zipfmt::Max16 : fit16(e.DirSegment))
      .U16(fit16(e.EntriesHere))
      .U16(fit16(e.Entries))
      .U32(fit32(e.DirSize))
      .U32(zip64 ? zipfmt::Max32 : fit32(e.DirOffset))
      .U16(0);
  return b;
}
