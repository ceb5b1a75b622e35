#include "archive/ArchiveHelpers.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <zlib.h>

TEST(ArchiveHelpers, OemTableAgreesWithPythonsCodePage437) {
  // Every byte the conversion maps must be the same character in code page 437.
  QByteArray latin1;
  for (int b = 0x80; b <= 0xFF; ++b) latin1.append(char(b));
  const QByteArray oem = ConvertToOem(latin1);
  const bvtest::RunResult r = bvtest::runPython(QStringLiteral(R"(
import sys
src = sys.stdin.buffer.read()
lat, oem = src[:128], src[128:]
bad = [hex(l) for l, o in zip(lat, oem) if o >= 0x20 and o != 0x20 and bytes([l]).decode('latin-1') != bytes([o]).decode('cp437')]
mapped = sum(1 for o in oem if o > 0x20)
control = ['%x=%x' % (l, o) for l, o in zip(lat, oem) if o < 0x20]
print(mapped, ' '.join(bad + control))
)"),
                                                {}, latin1 + oem);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // 48 name characters; § and ¶ keep the control codes that show them in DOS.
  EXPECT_EQ(r.out.trimmed(), QByteArray("48 a7=15 b6=14"));
}

TEST(ArchiveHelpers, OemCompatibilityAndConversion) {
  const struct {
    const char16_t *name;
    bool oem;
    bool latin1;
  } cases[] = {
      {u"", true, true},
      {u"plain name.txt", true, true},
      {u"na\u00efve \u00ab\u00bb.txt", true, true},
      {u"\u00a0nbsp", false, true},
      {u"para\u00a7", false, true},
      {u"pilcrow\u00b6", false, true},
      {u"\u00aa", false, true},
      {u"euro\u20ac", false, false},
  };
  for (const auto &c : cases) {
    const QString s = QString::fromUtf16(c.name);
    EXPECT_EQ(IsOemCompatible(s), c.oem) << s.toStdString();
    EXPECT_EQ(IsLatin1(s), c.latin1) << s.toStdString();
  }
  EXPECT_EQ(ConvertToOem(QByteArray("na\xefve \xab\xbb")), QByteArray("na\x8bve \xae\xaf"));
  // Without an entry a byte becomes a blank; § keeps its code page 437 code.
  EXPECT_EQ(ConvertToOem(QByteArray("a\xa0" "b\xaa" "c\xa7", 6)), QByteArray("a b c\x15", 6));
}

TEST(ArchiveHelpers, SegmentNames) {
  EXPECT_EQ(GetSegmentName(QStringLiteral("/backup/data.zip"), 0), QStringLiteral("/backup/data.z01"));
  EXPECT_EQ(GetSegmentName(QStringLiteral("/backup/data.zip"), 8), QStringLiteral("/backup/data.z09"));
  EXPECT_EQ(GetSegmentName(QStringLiteral("/backup/data.zip"), 99), QStringLiteral("/backup/data.z100"));
  EXPECT_EQ(GetSegmentName(QStringLiteral("/back.up/data"), 1), QStringLiteral("/back.up/data.z02"));
}

TEST(ArchiveHelpers, Crc32MatchesPythonAndContinuesAcrossPieces) {
  const QByteArray data = bvtest::randomBytes(1000003, 21);
  const bvtest::RunResult r =
      bvtest::runPython(QStringLiteral("import sys, zlib; print(zlib.crc32(sys.stdin.buffer.read()))"), {}, data);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const quint32 whole = UpdateCrc32(0, data.constData(), data.size());
  EXPECT_EQ(QByteArray::number(whole), r.out.trimmed());
  quint32 pieces = 0;
  for (int off = 0; off < data.size(); off += 65536)
    pieces = UpdateCrc32(pieces, data.constData() + off, qMin(65536, int(data.size() - off)));
  EXPECT_EQ(pieces, whole);
  // Pieces of every small size at odd offsets: the unaligned heads and tails
  // of a wide CRC loop are where a fault would hide.
  const int sizes[] = {1, 2, 3, 7, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 255, 256, 1000, 4097};
  quint32 odd = 0;
  qint64 off = 0;
  for (int i = 0; off < data.size(); ++i) {
    const qint64 n = qMin<qint64>(sizes[i % (sizeof sizes / sizeof *sizes)], data.size() - off);
    odd = UpdateCrc32(odd, data.constData() + off, n);
    off += n;
  }
  EXPECT_EQ(odd, whole);
  EXPECT_EQ(UpdateCrc32(0, nullptr, 0), 0u);
  EXPECT_EQ(UpdateCrc32(0, "123456789", 9), 0xCBF43926u);  // the CRC-32 check value
}
