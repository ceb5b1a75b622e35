#include "archive/ArchiveHelpers.h"

#include "PathUtils.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "archive/Crc32Fold.h"

#include <zlib.h>

#include <array>

namespace {
// Latin-1 byte -> code page 437 byte of the same character, 0 where the zip
// names keep none. Deliberately not the full code page: names written by
// earlier versions of the suite must come out the same.
constexpr std::array<quint8, 128> makeOemTable() {
  std::array<quint8, 128> t{};
  constexpr quint8 pairs[][2] = {
      {0xA1, 0xAD}, {0xA2, 0x9B}, {0xA3, 0x9C}, {0xA5, 0x9D}, {0xA7, 0x15}, {0xAB, 0xAE}, {0xAC, 0xAA},
      {0xB0, 0xF8}, {0xB1, 0xF1}, {0xB2, 0xFD}, {0xB5, 0xE6}, {0xB6, 0x14}, {0xBB, 0xAF}, {0xBC, 0xAC},
      {0xBD, 0xAB}, {0xBF, 0xA8}, {0xC4, 0x8E}, {0xC5, 0x8F}, {0xC6, 0x92}, {0xC7, 0x80}, {0xC9, 0x90},
      {0xD1, 0xA5}, {0xD6, 0x99}, {0xDC, 0x9A}, {0xDF, 0xE1}, {0xE0, 0x85}, {0xE2, 0x83}, {0xE4, 0x84},
      {0xE5, 0x86}, {0xE6, 0x91}, {0xE7, 0x87}, {0xE8, 0x8A}, {0xE9, 0x82}, {0xEA, 0x88}, {0xEB, 0x89},
      {0xEC, 0x8D}, {0xED, 0xA1}, {0xEE, 0x8C}, {0xEF, 0x8B}, {0xF1, 0xA4}, {0xF2, 0x95}, {0xF3, 0xA2},
      {0xF4, 0x93}, {0xF6, 0x94}, {0xF7, 0xF6}, {0xF9, 0x97}, {0xFA, 0xA3}, {0xFB, 0x96}, {0xFC, 0x81},
      {0xFF, 0x98}};
  for (const auto &p : pairs) t[p[0] - 0x80] = p[1];
  return t;
}
constexpr std::array<quint8, 128> kLatin1ToOem = makeOemTable();
}  // namespace

bool IsOemCompatible(const QString &S) {
  for (const QChar c : S) {
    const char16_t u = c.unicode();
    if (u >= 0x100) return false;
    if (u >= 0x80 && kLatin1ToOem[u - 0x80] < 33) return false;  // none, or a control code (§, ¶)
  }
  return true;
}

QByteArray ConvertToOem(const QByteArray &S) {
  QByteArray out(S);
  for (char &ch : out) {
    const quint8 b = static_cast<quint8>(ch);
    if (b >= 0x80) {
      const quint8 e = kLatin1ToOem[b - 0x80];
      ch = static_cast<char>(e ? e : 0x20);
    }
  }
  return out;
}

bool IsLatin1(const QString &S) {
  for (const QChar c : S)
    if (c.unicode() >= 0x100) return false;
  return true;
}

QString GetSegmentName(const QString &ZipName, int N) {
  // Long paths need no prefix on Linux: the name is used as it stands.
  return ChangeExt(ZipName, SafeFormat(QStringLiteral("z%.2d"), N + 1));
}

quint32 UpdateCrc32(quint32 Crc, const void *Buffer, qint64 Length) { return Crc32Fold(Crc, Buffer, Length); }
