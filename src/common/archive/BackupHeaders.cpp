#include "archive/BackupHeaders.h"

#include "StringUtils.h"
#include "archive/ZipFormat.h"
#include "archive/ZipReader.h"
#include "files/Streams.h"

#include <QBuffer>
#include <QtEndian>

#include <array>
#include <exception>
#include <limits>

namespace {

constexpr int CryptHeaderSize = 10;
constexpr quint32 CryptMagic = 0x4245584Bu;      // "KXEB" read little-endian
constexpr quint32 CryptMagicMask = 0xE6FFFFFFu;  // key mode and the long-form bit masked out
constexpr quint8 CryptFlagBase = 0x42;           // "B"
constexpr quint8 CryptLongForm = 0x01;           // time and attributes follow

std::array<quint8, 256> MakeOemToLatin1() {
  std::array<quint8, 256> t{};
  for (int b = 0; b < 0x80; ++b) t[b] = quint8(b);
  for (int b = 0x80; b < 0x100; ++b) {
    const char16_t u = DecodeCp437(QByteArray(1, char(b))).at(0).unicode();
    t[b] = u <= 0xFF ? quint8(u) : 0xD7;
  }
  t[0x14] = 0xB6;
  t[0x15] = 0xA7;
  // 0xA6 and 0xA7 are ª and º, which Latin-1 has too (the loop above keeps
  // them): a name from another zip tool must not lose them to a cross.
  t[0xB3] = 0xA6;
  t[0xF4] = 0xB6;
  t[0xF5] = 0xA7;
  return t;
}

}  // namespace

QByteArray ConvertFromOem(const QByteArray &S) {
  static const std::array<quint8, 256> table = MakeOemToLatin1();
  QByteArray r(S);
  for (char &c : r) c = char(table[quint8(c)]);
  return r;
}

QByteArray BuildCryptFileHeader(int KeyMode, quint32 UnixTime, quint16 Attributes) {
  uchar h[CryptHeaderSize] = {'K', 'X', 'E', quint8(CryptFlagBase + (KeyMode & 3) * 8 + CryptLongForm)};
  qToLittleEndian(UnixTime, h + 4);
  qToLittleEndian(Attributes, h + 8);
  return QByteArray(reinterpret_cast<const char *>(h), CryptHeaderSize);
}

bool ReadCryptHeader(TStream &Stream, quint8 &KeyMode, TCryptFileHeader &Header) {
  Header = TCryptFileHeader();
  KeyMode = 0;
  try {
    const qint64 start = Stream.Position();
    if (start < 0) return false;
    // What a short file does not hold keeps the cleared values.
    uchar h[CryptHeaderSize] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    const qint64 got = Stream.Read(h, 4);
    if (got < 0) return false;
    const quint32 magic = qFromLittleEndian<quint32>(h);
    if (got < 4 || (magic & CryptMagicMask) != CryptMagic) {
      // No header: the whole file is one encryption container.
      return Stream.Seek(start, soBeginning) == start;
    }
    Header.Magic = magic;
    KeyMode = (h[3] >> 3) & 3;
    if (h[3] & CryptLongForm) {
      if (Stream.Read(h + 4, CryptHeaderSize - 4) < 0) return false;
      Header.Time = qFromLittleEndian<quint32>(h + 4);
      Header.Attributes = qFromLittleEndian<quint16>(h + 8);
    }
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

bool ReadZipLocalHeader(TStream &Stream, TZipFileInfo &Info) {
  Info = TZipFileInfo();
  try {
    QByteArray bytes(zipfmt::LocalHeaderSize, Qt::Uninitialized);
    if (Stream.Read(bytes.data(), bytes.size()) != bytes.size()) return false;
    const auto *h = reinterpret_cast<const uchar *>(bytes.constData());
    if (qFromLittleEndian<quint32>(h) != zipfmt::LocalHeaderSig) return false;
    const int more = qFromLittleEndian<quint16>(h + zipfmt::LocalNameLengthOffset) +
                     qFromLittleEndian<quint16>(h + zipfmt::LocalNameLengthOffset + 2);
    bytes.resize(zipfmt::LocalHeaderSize + more);
    if (more > 0 && Stream.Read(bytes.data() + zipfmt::LocalHeaderSize, more) != more) return false;

    // The zip reader's own parser, on the header held in memory.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const TZipLocalHeader lh = ReadZipLocalHeader(&buffer, 0);
    constexpr quint64 maxSize = quint64(std::numeric_limits<qint64>::max());
    if (lh.CompressedSize > maxSize || lh.UncompressedSize > maxSize) return false;

    TZipFileInfo r;
    r.Flag = lh.Flags;
    r.Method = lh.Method;
    r.TimeStamp = lh.DosDateTime;
    r.Crc = lh.Crc32;
    r.CSize = qint64(lh.CompressedSize);
    r.USize = qint64(lh.UncompressedSize);
    // "/" is the delimiter of Linux paths too, so the name keeps it. Zip tools
    // on Linux store UTF-8 names without the flag; code page 437 names with
    // letters beyond ASCII are almost never valid UTF-8.
    r.Filename = (lh.Flags & zipfmt::FlagUtf8) || IsValidUtf8(lh.RawName)
                     ? QString::fromUtf8(lh.RawName)
                     : QString::fromLatin1(ConvertFromOem(lh.RawName));
    QByteArray aes;
    if (FindZipExtraField(lh.Extra, zipfmt::AesExtraId, aes) && aes.size() >= 5) r.KeyMode = quint8(aes.at(4));
    Info = r;
    return true;
  } catch (const std::exception &) {
    Info = TZipFileInfo();
    return false;
  }
}
