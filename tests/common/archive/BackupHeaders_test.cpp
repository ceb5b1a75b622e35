// The readers of the copies' headers against files written by real tools
// (gzip, python3's zlib and zipfile) and against damaged bytes.
#include "archive/BackupHeaders.h"

#include "TestEnv.h"
#include "archive/ZipFormat.h"
#include "files/ExtFileStream.h"
#include "files/Streams.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray hex(const char *h) { return QByteArray::fromHex(h); }

// A local header as the suite's zip writer builds it, followed by some data.
QByteArray localHeader(const QByteArray &name, quint16 flags, const QByteArray &extra, quint32 csize = 5,
                       quint32 usize = 7) {
  TLocalHeaderData d;
  d.Flags = flags;
  d.Method = zipfmt::MethodDeflated;
  d.DosTime = 0x5A8B6C21;
  d.Crc = 0xCAFEBABE;
  d.CSize = csize;
  d.USize = usize;
  d.Name = name;
  d.Extra = extra;
  return BuildLocalHeader(d) + QByteArray("DATA!");
}

}  // namespace

// ---------------------------------------------------------------------------
// gzip

TEST(BackupHeaders, GzipFileOfTheGzipTool) {
  const QString dir = bvtest::newTempDir();
  const QByteArray content = bvtest::randomBytes(5000, 7) + QByteArray(3000, 'a');
  bvtest::writeFile(dir + "/hello.txt", content);
  const auto r = bvtest::run("gzip", {"-k", "-N", dir + "/hello.txt"});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  const QString gz = dir + "/hello.txt.gz";
  const qint64 fileSize = QFileInfo(gz).size();

  TExtFileStream s(gz, fmOpenRead);
  QString name;
  quint32 time = 0;
  int keyMode = 0;
  qint64 packed = 0, size = 0;
  ASSERT_EQ(ReadGzipHeader(s, name, time, keyMode, packed, size), 0);
  EXPECT_EQ(name, QString("hello.txt"));
  EXPECT_EQ(keyMode, -1);
  EXPECT_EQ(time, quint32(QFileInfo(dir + "/hello.txt").lastModified().toSecsSinceEpoch()));
  const qint64 headerSize = 10 + qint64(sizeof "hello.txt");
  EXPECT_EQ(packed, fileSize - headerSize - 8);
  EXPECT_EQ(size, content.size());
  EXPECT_EQ(s.Position(), headerSize);
}

TEST(BackupHeaders, GzipHeaderWithCommentAndHeaderCrc) {
  const QString path = bvtest::newTempDir() + "/c.gz";
  // Written by hand because no common tool writes these fields; gzip -t
  // checks the header CRC, so the file is a valid one.
  const auto py = bvtest::runPython(R"(
import zlib, struct, sys
data = b'hello world\n' * 10
hdr = b'\x1f\x8b\x08' + bytes([0x08 | 0x10 | 0x02]) + struct.pack('<I', 1700000000) + b'\x00\x03'
hdr += 'näme.txt'.encode() + b'\x00' + b'a comment\x00'
hdr += struct.pack('<H', zlib.crc32(hdr) & 0xffff)
co = zlib.compressobj(9, zlib.DEFLATED, -15)
body = co.compress(data) + co.flush()
open(sys.argv[1], 'wb').write(hdr + body + struct.pack('<II', zlib.crc32(data), len(data)))
print(len(hdr), len(body), len(data))
)",
                                    {path});
  ASSERT_EQ(py.exitCode, 0) << py.err.constData();
  const QList<QByteArray> n = py.out.trimmed().split(' ');
  ASSERT_EQ(n.size(), 3);
  ASSERT_EQ(bvtest::run("gzip", {"-t", path}).exitCode, 0);

  TMemoryStream s(bvtest::readFile(path));
  TGzipHeader h;
  ASSERT_EQ(ReadGzipHeaderEx(s, h), 0);
  EXPECT_EQ(h.FileName, QString::fromUtf8("näme.txt"));  // OS 3: UTF-8
  EXPECT_EQ(h.FileTime, 1700000000u);
  EXPECT_EQ(s.Position(), n[0].toLongLong());
  EXPECT_EQ(h.PackedSize, n[1].toLongLong());
  EXPECT_EQ(h.Size, n[2].toLongLong());
}

TEST(BackupHeaders, GzipGarbageGivesAClearResult) {
  struct {
    const char *bytes;
    int result;
  } cases[] = {
      {"", 4},
      {"1f8b08", 4},                                  // cut inside the fixed part
      {"504b0304140000000800", 8},                    // a zip file
      {"1f8b0808000000000000616263", 4},              // the name never ends
      {"1f8b0804000000000000ff7f0100", 4},            // extra field longer than the file
      {"1f8b0804000000000003060001000200aabb", 8},    // size subfield too short for its sizes
      {"1f8b08000000000000030300", 4},                // no room for the trailer
      {"1f8b080000000000000303000000000000000000", 0},  // the smallest complete file
  };
  for (const auto &c : cases) {
    TMemoryStream s(hex(c.bytes));
    TGzipHeader h;
    EXPECT_EQ(ReadGzipHeaderEx(s, h), c.result) << c.bytes;
  }
}

// ---------------------------------------------------------------------------
// encrypted copies

TEST(BackupHeaders, CryptHeaderForms) {
  struct {
    const char *bytes;
    quint8 keyMode;
    quint32 magic;
    quint32 time;
    quint16 attributes;
    qint64 position;  // where the container starts
  } cases[] = {
      // Long form: time and attributes follow.
      {"4b58454b 785634122000 c0ffee", 1, 0x4B45584B, 0x12345678, 0x0020, 10},
      {"4b58455b 0100000001ff c0ffee", 3, 0x5B45584B, 1, 0xFF01, 10},
      {"4b584553 0000000000000000", 2, 0x5345584B, 0, 0, 10},
      // Short form: the container follows the four bytes.
      {"4b58454a 785634122000", 1, 0x4A45584B, 0, 0xFFFF, 4},
      {"4b584542", 0, 0x4245584B, 0, 0xFFFF, 4},
      // Long form cut short: what is missing keeps its cleared value.
      {"4b58454b 7856", 1, 0x4B45584B, 0x5678, 0xFFFF, 6},
      // No header: the whole file is the container.
      {"4b58454c 78563412", 0, 0, 0, 0xFFFF, 0},  // a flag bit that is no flag
      {"4b584f4b 78563412", 0, 0, 0, 0xFFFF, 0},
      {"00112233 4455", 0, 0, 0, 0xFFFF, 0},
      {"4b58", 0, 0, 0, 0xFFFF, 0},
      {"", 0, 0, 0, 0xFFFF, 0},
  };
  for (const auto &c : cases) {
    TMemoryStream s(QByteArray::fromHex(QByteArray(c.bytes).replace(' ', "")));
    quint8 keyMode = 99;
    TCryptFileHeader h;
    h.Time = 77;
    ASSERT_TRUE(ReadCryptHeader(s, keyMode, h)) << c.bytes;
    EXPECT_EQ(keyMode, c.keyMode) << c.bytes;
    EXPECT_EQ(h.Magic, c.magic) << c.bytes;
    EXPECT_EQ(h.Time, c.time) << c.bytes;
    EXPECT_EQ(h.Attributes, c.attributes) << c.bytes;
    EXPECT_EQ(s.Position(), c.position) << c.bytes;
  }
}

TEST(BackupHeaders, CryptHeaderBuiltAndReadBackInAFile) {
  const QByteArray built = BuildCryptFileHeader(3, 0x61234567, 0x0021);
  EXPECT_EQ(built.toHex(), QByteArray("4b58455b6745236121 00").replace(' ', ""));
  const QString path = bvtest::newTempDir() + "/copy.enc";
  // A bare container after some leading bytes: the reader goes back to where it began.
  bvtest::writeFile(path, QByteArray("lead") + built + "container");
  TExtFileStream s(path, fmOpenRead);
  s.SetPosition(4);
  quint8 keyMode = 0;
  TCryptFileHeader h;
  ASSERT_TRUE(ReadCryptHeader(s, keyMode, h));
  EXPECT_EQ(keyMode, 3);
  EXPECT_EQ(h.Time, 0x61234567u);
  EXPECT_EQ(h.Attributes, 0x0021);
  EXPECT_EQ(s.Position(), 14);

  s.SetPosition(14);
  ASSERT_TRUE(ReadCryptHeader(s, keyMode, h));
  EXPECT_EQ(keyMode, 0);
  EXPECT_EQ(h.Magic, 0u);
  EXPECT_EQ(s.Position(), 14);
}

TEST(BackupHeaders, ReadersReportAFailingStream) {
  // Reading a folder fails with EISDIR, for root too.
  const int fd = ::open(QFile::encodeName(bvtest::newTempDir()).constData(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  THandleStream s(fd, true);
  quint8 keyMode = 0;
  TCryptFileHeader ch;
  EXPECT_FALSE(ReadCryptHeader(s, keyMode, ch));
  TZipFileInfo info;
  EXPECT_FALSE(ReadZipLocalHeader(s, info));
  TGzipHeader gh;
  EXPECT_EQ(ReadGzipHeaderEx(s, gh), 4);
}

// ---------------------------------------------------------------------------
// zip local headers

TEST(BackupHeaders, ZipLocalHeadersOfPythonZipfile) {
  const QString path = bvtest::newTempDir() + "/a.zip";
  // Prints, per entry: the name, flags, method, DOS time, CRC, both sizes and
  // the data offset, as the archive's own directory records them.
  const auto py = bvtest::runPython(R"(
import zipfile, sys
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr(zipfile.ZipInfo('dir/sub/file.txt', (2024, 5, 17, 13, 45, 10)), b'hello ' * 300)
    z.writestr(zipfile.ZipInfo('Müller €.txt', (2020, 1, 2, 3, 4, 6)), b'x')
    with z.open('big.bin', 'w', force_zip64=True) as f:
        f.write(bytes(range(256)) * 40)
with zipfile.ZipFile(sys.argv[1]) as z, open(sys.argv[1], 'rb') as f:
    for i in z.infolist():
        f.seek(i.header_offset + 26)
        n = int.from_bytes(f.read(2), 'little'); m = int.from_bytes(f.read(2), 'little')
        d, t = i.date_time[:3], i.date_time[3:]
        dos = ((d[0] - 1980) << 25) | (d[1] << 21) | (d[2] << 16) | (t[0] << 11) | (t[1] << 5) | (t[2] // 2)
        print(i.header_offset, i.flag_bits, i.compress_type, dos, i.CRC, i.compress_size, i.file_size,
              i.header_offset + 30 + n + m, i.filename.encode().hex())
)",
                                    {path});
  ASSERT_EQ(py.exitCode, 0) << py.err.constData();
  const QList<QByteArray> lines = py.out.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 3);

  TExtFileStream s(path, fmOpenRead);
  for (const QByteArray &line : lines) {
    const QList<QByteArray> f = line.split(' ');
    ASSERT_EQ(f.size(), 9);
    s.SetPosition(f[0].toLongLong());
    TZipFileInfo info;
    ASSERT_TRUE(ReadZipLocalHeader(s, info)) << line.constData();
    EXPECT_EQ(info.Filename, QString::fromUtf8(QByteArray::fromHex(f[8])));
    EXPECT_EQ(info.Flag, f[1].toUInt());
    EXPECT_EQ(info.Method, f[2].toUInt());
    EXPECT_EQ(info.TimeStamp, f[3].toUInt());
    EXPECT_EQ(info.Crc, f[4].toUInt());
    EXPECT_EQ(info.CSize, f[5].toLongLong());
    EXPECT_EQ(info.USize, f[6].toLongLong());
    EXPECT_EQ(info.KeyMode, 0);
    EXPECT_EQ(s.Position(), f[7].toLongLong());
  }
}

TEST(BackupHeaders, ZipLocalHeaderOfAesArchivesBy7z) {
  const QString dir = bvtest::newTempDir();
  bvtest::writeFile(dir + "/notes.txt", QByteArray("Grüße aus dem Backup\n").repeated(30));
  struct {
    const char *method;
    int keyMode;
  } cases[] = {{"AES128", 1}, {"AES192", 2}, {"AES256", 3}};
  for (const auto &c : cases) {
    const QString zip = dir + "/" + c.method + ".zip";
    const auto r = bvtest::run("7z", {"a", "-tzip", QString("-mem=") + c.method, "-psecret", zip, "notes.txt"}, {},
                               60000, dir);
    ASSERT_EQ(r.exitCode, 0) << r.out.constData();
    TExtFileStream s(zip, fmOpenRead);
    TZipFileInfo info;
    ASSERT_TRUE(ReadZipLocalHeader(s, info)) << c.method;
    EXPECT_EQ(info.Filename, QString("notes.txt"));
    EXPECT_EQ(info.Method, zipfmt::MethodAes);
    EXPECT_TRUE(info.Flag & zipfmt::FlagEncrypted);
    EXPECT_EQ(info.KeyMode, c.keyMode) << c.method;
    EXPECT_EQ(info.USize, 30 * qint64(sizeof "Grüße aus dem Backup\n" - 1));
    EXPECT_EQ(s.Position(), 30 + 9 + 11);  // name and the AES field
  }
}

TEST(BackupHeaders, ZipLocalHeaderOfInfoZip) {
  // Info-ZIP on Linux stores the UTF-8 bytes of the name without the UTF-8 flag.
  const QString dir = bvtest::newTempDir();
  const QString name = QString::fromUtf8("Grüße €.txt");
  bvtest::writeFile(dir + "/" + name, QByteArray("hello hello hello\n").repeated(40));
  const auto r = bvtest::run("zip", {"-q", "iz.zip", name}, {}, 60000, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  TExtFileStream s(dir + "/iz.zip", fmOpenRead);
  TZipFileInfo info;
  ASSERT_TRUE(ReadZipLocalHeader(s, info));
  EXPECT_EQ(info.Flag & zipfmt::FlagUtf8, 0);
  EXPECT_EQ(info.Filename, name);
  EXPECT_EQ(info.USize, 18 * 40);
  EXPECT_EQ(info.Method, zipfmt::MethodDeflated);
}

TEST(BackupHeaders, ZipLocalHeaderFields) {
  // Zip64: both sizes from the field, unpacked first.
  QByteArray z64;
  TLeWriter(z64).U16(zipfmt::Zip64ExtraId).U16(16).U64(0x123456789ULL).U64(0x100000000ULL);
  // AES field with key mode 3, after another field that is skipped.
  TPKExtraEncField aes;
  aes.Mode = 3;
  QByteArray other;
  TLeWriter(other).U16(0x5455).U16(5).U8(1).U32(0x61000000);

  struct {
    QByteArray bytes;
    QString name;
    qint64 csize, usize;
    int keyMode;
  } cases[] = {
      {localHeader("\x81"
                   "ber.txt",
                   0, {}),
       QString::fromUtf8("über.txt"), 5, 7, 0},
      {localHeader("a\x14\x15\xb3\xc9.txt", 0, {}), QString::fromUtf8("a¶§¦×.txt"), 5, 7, 0},
      {localHeader("Grüße/x.txt", zipfmt::FlagUtf8, {}), QString::fromUtf8("Grüße/x.txt"), 5, 7, 0},
      {localHeader("big", 0, z64, 0xFFFFFFFF, 0xFFFFFFFF), "big", 0x100000000LL, 0x123456789LL, 0},
      {localHeader("enc", zipfmt::FlagEncrypted, other + aes.Bytes()), "enc", 5, 7, 3},
  };
  for (const auto &c : cases) {
    TMemoryStream s(c.bytes);
    TZipFileInfo info;
    ASSERT_TRUE(ReadZipLocalHeader(s, info)) << c.bytes.toHex().constData();
    EXPECT_EQ(info.Filename, c.name);
    EXPECT_EQ(info.CSize, c.csize);
    EXPECT_EQ(info.USize, c.usize);
    EXPECT_EQ(info.KeyMode, c.keyMode);
    EXPECT_EQ(info.Crc, 0xCAFEBABEu);
    EXPECT_EQ(info.TimeStamp, 0x5A8B6C21u);
    EXPECT_EQ(info.Method, zipfmt::MethodDeflated);
    EXPECT_EQ(s.Position(), c.bytes.size() - 5);
  }
}

TEST(BackupHeaders, ZipLocalHeaderGarbage) {
  const QByteArray good = localHeader("name.txt", 0, {});
  QByteArray longName = good.left(30);
  qToLittleEndian<quint16>(0xFFFF, longName.data() + 26);
  QByteArray badExtra = localHeader("n", 0, QByteArray::fromHex("0100ff00aabb"));
  QByteArray hugeZip64;
  TLeWriter(hugeZip64).U16(zipfmt::Zip64ExtraId).U16(16).U64(~0ULL).U64(~0ULL);
  const QByteArray cases[] = {
      {},
      good.left(3),
      good.left(29),                       // cut inside the fixed part
      good.left(34),                       // cut inside the name
      longName,                            // a name far longer than the file
      QByteArray("PK\x01\x02") + good.mid(4),  // a central record, not a local header
      localHeader("x", 0, hugeZip64, 0xFFFFFFFF, 0xFFFFFFFF),  // sizes no file can have
  };
  for (const QByteArray &bytes : cases) {
    TMemoryStream s(bytes);
    TZipFileInfo info;
    info.KeyMode = 9;
    EXPECT_FALSE(ReadZipLocalHeader(s, info)) << bytes.toHex().constData();
    EXPECT_EQ(info.KeyMode, 0);
    EXPECT_TRUE(info.Filename.isEmpty());
  }
  // Extra fields whose lengths overrun their total end the walk; the header itself is read.
  TMemoryStream s(badExtra);
  TZipFileInfo info;
  EXPECT_TRUE(ReadZipLocalHeader(s, info));
  EXPECT_EQ(info.Filename, QString("n"));
  EXPECT_EQ(s.Position(), badExtra.size() - 5);
}

TEST(BackupHeaders, ConvertFromOemTable) {
  const QByteArray in = hex("41 7a 14 15 80 81 8e 9a a6 a7 a8 ad b3 c9 e1 e6 f4 f5 f8 fd ff 9e 20");
  const QByteArray out = hex("41 7a b6 a7 c7 fc c4 dc aa ba bf a1 a6 d7 df b5 b6 a7 b0 b2 a0 d7 20");
  EXPECT_EQ(ConvertFromOem(in).toHex(' '), out.toHex(' '));
  // Every byte has its value; plain ASCII stays.
  QByteArray all;
  for (int b = 0; b < 256; ++b) all.append(char(b));
  const QByteArray conv = ConvertFromOem(all);
  ASSERT_EQ(conv.size(), 256);
  for (int b = 0x20; b < 0x7F; ++b) EXPECT_EQ(quint8(conv[b]), b);
}
