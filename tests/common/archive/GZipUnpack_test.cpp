// The gzip reader on files of the real tools (gzip, pigz, python3's gzip) and
// on damaged and cut-off files, which must give a clear error, never success.
#include "archive/GZipUnpack.h"

#include "TestEnv.h"
#include "archive/GZipHeader.h"
#include "files/CopyResults.h"
#include "files/Streams.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QtEndian>

#include <zlib.h>

namespace {

QString tool(const char *name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

QByteArray textBytes(int size) {
  QByteArray b;
  // The number wraps at 1013, so the text repeats after 19150 bytes, which is within deflate's 32
  // KiB window.
  int i = 0;
  while (b.size() < size) b += QByteArray("line ") + QByteArray::number(i++ % 1013) + " of a text\n";
  b.truncate(size);
  return b;
}

// What a tool writes for Data (the file is named "data.txt").
QByteArray toolOutput(const QString &program, const QStringList &args, const QByteArray &data) {
  const QString dir = bvtest::newTempDir();
  bvtest::writeFile(dir + "/data.txt", data);
  const auto r = bvtest::run(program, QStringList(args) << (dir + "/data.txt"));
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return bvtest::readFile(dir + "/data.txt.gz");
}

// Runs UnpackGzip from memory to memory and returns its code. Out may be null when only the error
// counts; otherwise it receives whatever was written, even after a failure.
int unpack(const QByteArray &File, QByteArray *Out, TGzipHeader &Header, QString &Msg) {
  TMemoryStream src(File);
  TMemoryStream dst;
  const int rc = UnpackGzip(src, &dst, nullptr, Header, Msg);
  if (Out) *Out = dst.Data();
  return rc;
}

TEST(GZipUnpack, ReadsTheFilesOfTheRealTools) {
  const QByteArray text = textBytes(700 * 1000);
  const QByteArray rnd = bvtest::randomBytes(200 * 1000, 11);
  struct Case {
    const char *what;
    QByteArray file;
    QByteArray data;
    QString name;
  } cases[] = {
      {"gzip -6 with name", toolOutput(tool("gzip"), {"-6", "-k"}, text), text, "data.txt"},
      {"gzip -n without name", toolOutput(tool("gzip"), {"-n", "-k"}, text), text, ""},
      {"gzip -1 incompressible", toolOutput(tool("gzip"), {"-1", "-k"}, rnd), rnd, "data.txt"},
      {"gzip of nothing", toolOutput(tool("gzip"), {"-k"}, QByteArray()), QByteArray(), "data.txt"},
      {"pigz", toolOutput(tool("pigz"), {"-k", "-p", "4", "-b", "32"}, text), text, "data.txt"},
      // Two members one after the other are one file to gzip.
      {"two members", toolOutput(tool("gzip"), {"-k"}, text.left(1000)) + toolOutput(tool("gzip"), {"-k"}, rnd),
       text.left(1000) + rnd, "data.txt"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QByteArray out;
    TGzipHeader h;
    QString msg;
    EXPECT_EQ(unpack(c.file, &out, h, msg), 0) << msg.toStdString();
    EXPECT_TRUE(out == c.data) << out.size() << " vs " << c.data.size();
    EXPECT_EQ(h.FileName, c.name);
    // Files of the standard tools carry no key mode, which is reported as -1, and no recorded
    // sizes.
    EXPECT_EQ(h.KeyMode, -1);
    EXPECT_FALSE(h.HasSizes);
  }
}

TEST(GZipUnpack, DamagedOrCutOffFilesGiveAClearError) {
  const QByteArray text = textBytes(100 * 1000);
  const QByteArray good = toolOutput(tool("gzip"), {"-k"}, text);
  const int n = good.size();
  // Works on a copy, so a flipped case has exactly one damaged byte. XOR with a non-zero value
  // always changes that byte.
  const auto flip = [&](int at) {
    QByteArray b = good;
    b[at] = char(b[at] ^ 0x55);
    return b;
  };
  // The cut points follow the gzip layout: 10 fixed bytes, then "data.txt" with its zero byte, so
  // 14 bytes end inside the name and 19 end right after it. The last 8 bytes are the CRC and the
  // length, 4 bytes each and little-endian. Byte n - 7 is therefore in the CRC, and n - 2 is the
  // third length byte, which turns from 0x01 to 0x54 for 100000 bytes of text.
  struct Case {
    const char *what;
    QByteArray file;
    int code;
  } cases[] = {
      {"not gzip at all", QByteArray("PK\x03\x04 something else"), CopyError(crIllegalHeader)},
      {"empty file", QByteArray(), CopyError(crCorruptFile)},
      {"header cut inside the name", good.left(14), CopyError(crCorruptFile)},
      {"cut after the header", good.left(19), CopyError(crCorruptFile)},
      {"cut inside the data", good.left(n / 2), CopyError(crCorruptFile)},
      {"cut inside the trailer", good.left(n - 3), CopyError(crCorruptFile)},
      {"damaged data", flip(n / 2), CopyError(crCorruptFile)},
      {"damaged CRC", flip(n - 7), CopyError(crCorruptFile)},
      {"damaged length", flip(n - 2), CopyError(crCorruptFile)},
      {"unknown method", [&] { QByteArray b = good; b[2] = 7; return b; }(), CopyError(crIllegalHeader)},
      {"garbage after the end", good + "garbage", CopyError(crCorruptFile)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TGzipHeader h;
    QString msg;
    EXPECT_EQ(unpack(c.file, nullptr, h, msg), c.code);
    EXPECT_FALSE(msg.isEmpty());
  }
  // gzip agrees that the damaged ones are damaged.
  const QString dir = bvtest::newTempDir();
  bvtest::writeFile(dir + "/bad.gz", flip(n - 7));
  EXPECT_NE(bvtest::run(tool("gzip"), {"-t", dir + "/bad.gz"}).exitCode, 0);
}

TEST(GZipUnpack, OurSizesMustMatchTheData) {
  // A file of ours whose recorded sizes disagree with its data is damaged,
  // even when the deflate data and the CRC are fine.
  const QByteArray data = textBytes(5000);
  QByteArray f = BuildGzipHeader(QStringLiteral("a.txt"), 0, -1);
  const int start = f.size();
  // compressBound gives the worst-case size, so a single deflate call with Z_FINISH can reach
  // Z_STREAM_END.
  QByteArray raw(int(compressBound(uLong(data.size()))) + 16, '\0');
  z_stream z{};
  ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef *>(raw.data());
  z.avail_out = uInt(raw.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  raw.truncate(int(z.total_out));
  deflateEnd(&z);
  f += raw;
  // The gzip trailer holds the CRC-32 of the unpacked data, then its length modulo 2^32, both
  // little-endian.
  char t[8];
  qToLittleEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()))), t);
  qToLittleEndian(quint32(data.size()), t + 4);
  f.append(t, 8);
  // Overwrites the two 64-bit size fields in a copy of the finished file. Data and trailer stay
  // valid, so a refusal comes from the sizes alone.
  const auto withSizes = [&](qint64 packed, qint64 size) {
    QByteArray b = f;
    qToLittleEndian(packed, b.data() + GzPackedSizeOffset);
    qToLittleEndian(size, b.data() + GzUnpackedSizeOffset);
    return b;
  };
  TGzipHeader h;
  QString msg;
  QByteArray out;
  EXPECT_EQ(unpack(withSizes(raw.size(), data.size()), &out, h, msg), 0) << msg.toStdString();
  EXPECT_TRUE(out == data);
  EXPECT_EQ(h.DataStart, start);
  EXPECT_EQ(unpack(withSizes(raw.size() + 1, data.size()), nullptr, h, msg), CopyError(crCorruptFile));
  // Adding 2^32 leaves the low 32 bits at 5000, so the size still agrees with the trailer's 32-bit
  // length. Only a comparison in 64 bits finds the difference.
  EXPECT_EQ(unpack(withSizes(raw.size(), data.size() + (1LL << 32)), nullptr, h, msg), CopyError(crCorruptFile));
}

TEST(GZipHeader, StandardFilesGetTheirSizesFromTheFile) {
  const QByteArray text = textBytes(30000);
  const QByteArray gz = toolOutput(tool("gzip"), {"-k"}, text);
  TMemoryStream s(gz);
  QString name;
  quint32 time = 1;
  // Starts away from the expected -1, so the check below proves that the reader set it.
  int key = 0;
  qint64 packed = 0, size = 0;
  ASSERT_EQ(ReadGzipHeader(s, name, time, key, packed, size), 0);
  EXPECT_EQ(name, "data.txt");
  EXPECT_EQ(key, -1);
  // The packed size is what remains of the file after the 10 fixed header bytes, the 9 bytes of
  // the name with its zero, and the 8-byte trailer.
  EXPECT_EQ(packed, gz.size() - 10 - 9 - 8);
  EXPECT_EQ(size, text.size());
  // The stream must be left on the first deflate byte, 10 + 9, even though the sizes depend on the
  // end of the file.
  EXPECT_EQ(s.Position(), 19);
}

TEST(GZipHeader, SkipsCommentAndHeaderCrcAndUnknownSubfields) {
  // FEXTRA with a foreign subfield, FNAME, FCOMMENT and FHCRC, then data.
  QByteArray h("\x1f\x8b\x08\x1e\x00\x00\x00\x00\x00\x03", 10);
  // The field length 10 covers the subfield's 2-byte id, 2-byte length and 6 data bytes. The
  // literal is split before "AB" because A and B are hex digits and would otherwise be read as
  // part of the \x00 escape.
  h += QByteArray("\x0a\x00" "AB\x06\x00xxxxxx", 12);
  h += QByteArray("name.txt\0", 9);
  h += QByteArray("a comment\0", 10);
  h += QByteArray("\x12\x34", 2);
  const int dataStart = h.size();
  // An empty deflate stream is the two bytes 03 00. The eight zeros are its trailer, since both
  // the CRC and the length of no data are 0; hence the packed size 2 and size 0 below.
  h += QByteArray("\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00", 10);
  TMemoryStream s(h);
  TGzipHeader g;
  ASSERT_EQ(ReadGzipHeaderEx(s, g), 0);
  EXPECT_EQ(s.Position(), dataStart);
  EXPECT_EQ(g.FileName, "name.txt");
  EXPECT_EQ(g.PackedSize, 2);
  EXPECT_EQ(g.Size, 0);
  EXPECT_EQ(g.KeyMode, -1);
  QByteArray out;
  QString msg;
  EXPECT_EQ(unpack(h, &out, g, msg), 0) << msg.toStdString();
}

TEST(GZipHeader, MalformedExtraFieldsAndEndlessNamesAreRejected) {
  // Code 4 stands for bytes that run out, 8 for bytes that are present but make no sense. In the
  // first case the extra field has 6 bytes, 4 of them the subfield's id and length, so 2 are left
  // where the subfield claims 9. A name that never ends gives 8, not the 4 of a cut file.
  struct Case {
    const char *what;
    QByteArray bytes;
    int code;
  } cases[] = {
      {"subfield longer than the field", QByteArray("\x1f\x8b\x08\x04\0\0\0\0\0\0\x06\x00" "AB\x09\x00xx", 18), 8},
      {"size subfield too short", QByteArray("\x1f\x8b\x08\x04\0\0\0\0\0\0\x08\x00\x01\x00\x04\x00xxxx", 20), 8},
      {"encrypted without key mode", QByteArray("\x1f\x8b\x08\x20\0\0\0\0\0\0", 10) + QByteArray(20, '\0'), 8},
      {"reserved flag bits", QByteArray("\x1f\x8b\x08\x80\0\0\0\0\0\0", 10) + QByteArray(20, '\0'), 8},
      {"name without end", QByteArray("\x1f\x8b\x08\x08\0\0\0\0\0\0", 10) + QByteArray(100000, 'n'), 8},
      {"cut inside the extra field", QByteArray("\x1f\x8b\x08\x04\0\0\0\0\0\0\x14\x00\x01\x00", 14), 4},
      {"cut inside the fixed part", QByteArray("\x1f\x8b\x08", 3), 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream s(c.bytes);
    TGzipHeader g;
    EXPECT_EQ(ReadGzipHeaderEx(s, g), c.code);
  }
}

}  // namespace
