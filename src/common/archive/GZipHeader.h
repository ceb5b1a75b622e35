#pragma once
// The suite's gzip files: one RFC 1952 member whose header carries an extra
// field with the 64-bit packed and unpacked sizes (subfield 0x0001, 16 bytes)
// and, for an encrypted file, the AES key mode (subfield "KX", 2 bytes); FLG
// bit 0x20 marks encrypted data, which is then one encryption container around
// the raw deflate data (the CRC field is 0). The name is stored in Latin-1
// (OS 0) or, when it needs more, in UTF-8 (OS 11). Other gzip tools skip the
// extra field and read the plain data as an ordinary gzip file.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

class TStream;

enum : quint8 {
  GZ_ID1 = 0x1F,
  GZ_ID2 = 0x8B,
  GZ_CM_DEFLATE = 8,
  GZ_FTEXT = 0x01,
  GZ_FHCRC = 0x02,
  GZ_FEXTRA = 0x04,
  GZ_FNAME = 0x08,
  GZ_FCOMMENT = 0x10,
  GZ_FENCRYPTED = 0x20,
  GZ_OS_LATIN1 = 0,
  GZ_OS_UTF8 = 11,
};

// Offsets of the 64-bit sizes in a header written by BuildGzipHeader.
inline constexpr qint64 GzPackedSizeOffset = 16;
inline constexpr qint64 GzUnpackedSizeOffset = 24;
// The 8-byte trailer: CRC-32 and the low 32 bits of the unpacked size.
inline constexpr int GzTrailerSize = 8;

// The header bytes for a file named AName (may be empty: no FNAME) with the
// Unix time AModTime; AKeyMode -1: not encrypted, else the key mode to record.
// Both sizes are 0, to be patched once the data is written.
QByteArray BuildGzipHeader(const QString &AName, quint32 AModTime, int AKeyMode);

// What a header holds.
struct TGzipHeader {
  quint8 Method = 0;
  quint8 Flags = 0;
  quint8 OS = 0;
  quint32 FileTime = 0;
  QString FileName;
  int KeyMode = -1;          // -1: not encrypted
  bool HasSizes = false;     // the size subfield was there
  qint64 PackedSize = 0;     // bytes between header and trailer
  qint64 Size = 0;           // unpacked size (from the subfield, else ISIZE)
  qint64 DataStart = 0;      // stream position of the first data byte
};

// Reads the header at the stream's position and leaves the stream at the first
// data byte. Without the size subfield PackedSize is what lies between header
// and trailer, and Size the trailer's ISIZE. Results: 0; 8 when the bytes are
// not a gzip header of a kind this reader knows (wrong magic, method or flags,
// a malformed extra field, an unending name); 4 when the stream fails or ends
// inside the header. Never raises. Without AtFileStart the member need not be
// the only one: missing sizes are left 0 instead of being taken from the end
// of the stream.
int ReadGzipHeaderEx(TStream &Stream, TGzipHeader &Header, bool AtFileStart = true);

// The same with the header's parts as separate results.
int ReadGzipHeader(TStream &Stream, QString &FileName, quint32 &FileTime, int &KeyMode, qint64 &PackedSize,
                   qint64 &Size);
