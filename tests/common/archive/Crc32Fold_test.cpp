/*
 * Compares UpdateCrc32 with two outside references: zlib's crc32_z in memory, and Python's zlib
 * over a file on disk. The first test covers short runs of one random buffer, while the second
 * carries the result of one call into the next.
 */
#include "archive/ArchiveHelpers.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// Every length around the folding steps (64-byte lanes, 16-byte tail, the
// bytes left to the table), at every alignment, continued from other values.
TEST(Crc32FoldTest, MatchesZlibForEveryLengthAlignmentAndStartValue) {
  const QByteArray data = bvtest::randomBytes(4096 + 64, 17);
  const auto *p = reinterpret_cast<const Bytef *>(data.constData());
  int mismatches = 0;
  for (int len = 0; len <= 400; ++len)
    for (int offset = 0; offset < 16; ++offset) {
      // Lengths divisible by 3 begin a new CRC at 0; the rest continue from a value that varies
      // with length and offset, such as 0x9E3779B9 for length 1 at offset 0.
      const quint32 start = len % 3 == 0 ? 0u : 0x9E3779B9u * static_cast<quint32>(len + offset);
      const quint32 want = static_cast<quint32>(crc32_z(start, p + offset, static_cast<z_size_t>(len)));
      if (UpdateCrc32(start, p + offset, len) != want) ++mismatches;
    }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(UpdateCrc32(0x12345678u, p, 0), 0x12345678u);
  EXPECT_EQ(UpdateCrc32(0x12345678u, p, -5), 0x12345678u);
}

TEST(Crc32FoldTest, PiecesGiveTheCrcPythonComputesForTheWhole) {
  const QString dir = bvtest::newTempDir(QStringLiteral("crc"));
  const QByteArray data = bvtest::randomBytes(3 * 1024 * 1024 + 77, 4);
  bvtest::writeFile(dir + "/data.bin", data);
  quint32 crc = 0;
  // The pieces grow as 1, 8, 29, 92 bytes and so on, so the cuts fall at uneven offsets; qMin
  // shortens the last one.
  for (qint64 pos = 0, piece = 1; pos < data.size(); pos += piece, piece = piece * 3 + 5)
    crc = UpdateCrc32(crc, data.constData() + pos, qMin<qint64>(piece, data.size() - pos));
  const auto py = bvtest::runPython("import sys,zlib;print(zlib.crc32(open(sys.argv[1],'rb').read()))",
                                    {dir + "/data.bin"});
  EXPECT_EQ(QString::fromUtf8(py.out).trimmed().toUInt(), crc) << py.err.toStdString();
}

}  // namespace
