/*
 * Builds and parses gzip headers with an extra field for the sizes and the key mode. The builder
 * lays out fixed bytes, extra field and name in one array; the parser walks the same order, plus
 * the optional comment and header CRC, through small helpers that read from the stream. Damage
 * found on the way is thrown as TMalformed and becomes result 8, while a standard exception
 * becomes 4, so callers deal with codes alone. Missing sizes are looked up at the end of the
 * stream if the caller allows it.
 */
#include "archive/GZipHeader.h"

#include "FileNameCodec.h"
#include "archive/ArchiveHelpers.h"
#include "files/Streams.h"

#include <QtEndian>

#include <exception>
#include <limits>

namespace {

constexpr quint16 SizeFieldId = 0x0001;  // bytes 0x01 0x00
constexpr quint16 KeyFieldId = 0x584B;   // "KX"
constexpr int SizeFieldLen = 16;
constexpr int KeyFieldLen = 2;
// Longer names and comments than these are not what a gzip header holds; a
// reader that met such a run would otherwise read a damaged file to its end.
constexpr int MaxNameLength = 64 * 1024;
constexpr int MaxCommentLength = 1024 * 1024;

// A header that cannot be what it claims.
struct TMalformed {};

void put16(QByteArray &b, quint16 v) {
  char c[2];
  qToLittleEndian(v, c);
  b.append(c, 2);
}

quint16 read16(TStream &s) {
  uchar c[2];
  s.ReadBuffer(c, 2);
  return qFromLittleEndian<quint16>(c);
}

quint64 read64(TStream &s) {
  uchar c[8];
  s.ReadBuffer(c, 8);
  return qFromLittleEndian<quint64>(c);
}

// Reads instead of seeking, because the header may come from a stream that cannot seek, such as
// the TPrefixStream in GZipUnpack.cpp.
void skip(TStream &s, qint64 n) {
  char buf[512];
  while (n > 0) {
    const qint64 k = qMin<qint64>(n, sizeof buf);
    s.ReadBuffer(buf, k);
    n -= k;
  }
}

// The bytes up to a zero byte (not included).
QByteArray readZeroTerminated(TStream &s, int maxLen) {
  QByteArray r;
  for (;;) {
    char c;
    s.ReadBuffer(&c, 1);
    if (c == 0) return r;
    // A run of exactly maxLen bytes passes if the zero byte comes next; one more byte is refused.
    if (r.size() >= maxLen) throw TMalformed();
    r.append(c);
  }
}

}  // namespace

QByteArray BuildGzipHeader(const QString &AName, quint32 AModTime, int AKeyMode) {
  const bool latin1 = IsLatin1(AName);
  // A name that is not valid UTF-8 keeps its bytes (FileNameCodec.h).
  const QByteArray name = latin1 ? AName.toLatin1() : EncodeFileName(AName);
  quint8 flags = GZ_FEXTRA;
  if (!name.isEmpty()) flags |= GZ_FNAME;
  if (AKeyMode >= 0) flags |= GZ_FENCRYPTED;
  QByteArray h;
  h.reserve(40 + name.size());
  h.append(char(GZ_ID1)).append(char(GZ_ID2)).append(char(GZ_CM_DEFLATE)).append(char(flags));
  char t[4];
  qToLittleEndian(AModTime, t);
  h.append(t, 4);
  h.append(char(0));  // XFL
  h.append(char(latin1 ? GZ_OS_LATIN1 : GZ_OS_UTF8));
  // Length of the extra field: 4 bytes of id and length plus 16 of sizes make 20; the key subfield
  // adds 4 + 2, making 26.
  put16(h, AKeyMode >= 0 ? 26 : 20);
  put16(h, SizeFieldId);
  put16(h, SizeFieldLen);
  // The sizes start after 10 fixed bytes, 2 of extra length and 4 of subfield head, at offset 16,
  // which GzPackedSizeOffset relies on; this subfield must stay first.
  h.append(SizeFieldLen, char(0));
  if (AKeyMode >= 0) {
    put16(h, KeyFieldId);
    put16(h, KeyFieldLen);
    put16(h, quint16(AKeyMode));
  }
  if (!name.isEmpty()) h.append(name).append(char(0));
  return h;
}

int ReadGzipHeaderEx(TStream &Stream, TGzipHeader &Header, bool AtFileStart) {
  Header = TGzipHeader();
  try {
    uchar fixed[10];
    Stream.ReadBuffer(fixed, 10);
    if (fixed[0] != GZ_ID1 || fixed[1] != GZ_ID2) return 8;
    Header.Method = fixed[2];
    Header.Flags = fixed[3];
    Header.FileTime = qFromLittleEndian<quint32>(fixed + 4);
    Header.OS = fixed[9];
    // Bits 6 and 7 have no meaning in any gzip file; only deflate is known.
    if (Header.Method != GZ_CM_DEFLATE || (Header.Flags & 0xC0)) return 8;

    int keyValue = 0;
    bool haveKey = false;
    if (Header.Flags & GZ_FEXTRA) {
      int left = read16(Stream);
      // Up to two stray bytes at the end are tolerated and skipped below; three cannot hold a
      // subfield's 4-byte head and count as damage.
      while (left > 2) {
        if (left < 4) throw TMalformed();
        const quint16 id = read16(Stream);
        const int len = read16(Stream);
        left -= 4;
        if (len > left) throw TMalformed();
        if (id == SizeFieldId) {
          if (len < SizeFieldLen) throw TMalformed();
          const quint64 packed = read64(Stream);
          const quint64 size = read64(Stream);
          if (packed > quint64(std::numeric_limits<qint64>::max()) ||
              size > quint64(std::numeric_limits<qint64>::max()))
            throw TMalformed();
          Header.PackedSize = qint64(packed);
          Header.Size = qint64(size);
          Header.HasSizes = true;
          // A longer subfield is accepted, and its surplus is skipped so that the stream stays in
          // step with left.
          skip(Stream, len - SizeFieldLen);
        } else if (id == KeyFieldId) {
          if (len < KeyFieldLen) throw TMalformed();
          keyValue = read16(Stream);
          haveKey = true;
          skip(Stream, len - KeyFieldLen);
        } else {
          skip(Stream, len);
        }
        left -= len;
      }
      skip(Stream, left);
    }
    QByteArray name;
    if (Header.Flags & GZ_FNAME) name = readZeroTerminated(Stream, MaxNameLength);
    if (Header.Flags & GZ_FCOMMENT) readZeroTerminated(Stream, MaxCommentLength);
    if (Header.Flags & GZ_FHCRC) skip(Stream, 2);

    if (Header.Flags & GZ_FENCRYPTED) {
      // Encrypted data without a known key mode cannot be read.
      if (!haveKey || keyValue < 1 || keyValue > 3) return 8;
      Header.KeyMode = keyValue;
    }
    Header.FileName = Header.OS != GZ_OS_LATIN1 ? DecodeFileName(name) : QString::fromLatin1(name);

    const qint64 pos = Stream.Position();
    if (pos < 0) return 4;
    Header.DataStart = pos;
    // BuildGzipHeader leaves both sizes 0 until they are patched, so a recorded 0 is treated like
    // a missing size. With the data at 40 and the stream ending at 1000, PackedSize becomes 1000 -
    // 40 - 8 = 952.
    if (AtFileStart && (!Header.HasSizes || Header.PackedSize == 0 || Header.Size == 0)) {
      const qint64 end = Stream.Size();
      if (end < pos + GzTrailerSize) return 4;  // no room for a trailer
      if (!Header.HasSizes || Header.PackedSize == 0) Header.PackedSize = end - pos - GzTrailerSize;
      if (!Header.HasSizes || Header.Size == 0) {
        Stream.SetPosition(end - 4);
        uchar isize[4];
        Stream.ReadBuffer(isize, 4);
        Header.Size = qFromLittleEndian<quint32>(isize);
        Stream.SetPosition(pos);
      }
    }
    return 0;
  } catch (const TMalformed &) {
    return 8;
  } catch (const std::exception &) {
    return 4;
  }
}

int ReadGzipHeader(TStream &Stream, QString &FileName, quint32 &FileTime, int &KeyMode, qint64 &PackedSize,
                   qint64 &Size) {
  TGzipHeader h;
  const int rc = ReadGzipHeaderEx(Stream, h);
  FileName = h.FileName;
  FileTime = h.FileTime;
  KeyMode = h.KeyMode;
  PackedSize = h.PackedSize;
  Size = h.Size;
  return rc;
}
