// The zip reader against archives made by real tools: python3's zipfile,
// Info-ZIP zip and 7-Zip; and against damaged archives, which must give
// EZipReadError and never a crash or wrong data.
#include "archive/ZipReader.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <functional>

namespace {

QString tmpPath(const QString &dir, const QString &name) { return dir + QLatin1Char('/') + name; }

// Runs a python3 script that gets the output path as sys.argv[1].
void makeWithPython(const QString &zipPath, const QString &script) {
  // A non-zero exit is recorded as a failure by the ASSERT below, but that leaves only this
  // helper: the calling test goes on, so a broken script shows up first here and then again in the
  // caller's own checks.
  const auto r = bvtest::runPython(script, {zipPath});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
}

// Every entry's name and content as python's zipfile reads them, one
// "name\tlength\tsha1" line per entry (directories with length -1). Names
// that a Unix tool stored as UTF-8 without the flag python reads as code page
// 437; they are decoded again as its documentation suggests.
QStringList pythonListing(const QString &zipPath) {
  // Bit 0x800 of the flags marks a UTF-8 name and create_system 3 means a Unix host. For such a
  // host without the flag, encoding the name back to cp437 restores the stored bytes, since every
  // byte has a character in that code page. Bytes that are not valid UTF-8 keep the cp437 reading,
  // the same rule that DecodeZipName is tested for below.
  const auto r = bvtest::runPython(QStringLiteral(R"(
import sys, zipfile, hashlib
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        name = i.filename
        if not i.flag_bits & 0x800 and i.create_system == 3:
            try:
                name = name.encode('cp437').decode('utf-8')
            except UnicodeError:
                pass
        if i.is_dir():
            print('%s\t-1\t' % name)
        else:
            d = z.read(i)
            print('%s\t%d\t%s' % (name, len(d), hashlib.sha1(d).hexdigest()))
)"),
                                   {zipPath});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // print ends each line with a newline, so the empty piece after the last one must go, or the
  // list would be one longer than that of ourListing.
  return QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Builds the same lines as pythonListing, in index order, so that comparing the two lists checks
// order, names, lengths and contents at once. Contents are read by index and not by name, so
// entries with equal names would each give their own data. A read error is not caught here and
// fails the calling test.
QStringList ourListing(TZipReader &z) {
  QStringList out;
  for (int i = 0; i < z.Count(); ++i) {
    const TZipEntry &e = z.Entry(i);
    if (e.IsDirectory()) {
      // Both tabs are needed although the hash is empty, because the python side prints them for a
      // folder too.
      out << QStringLiteral("%1\t-1\t").arg(e.Name);
    } else {
      const QByteArray d = z.Read(i);
      out << QStringLiteral("%1\t%2\t%3")
                 .arg(e.Name)
                 .arg(d.size())
                 .arg(QString::fromLatin1(QCryptographicHash::hash(d, QCryptographicHash::Sha1).toHex()));
    }
  }
  return out;
}

}  // namespace

TEST(ZipReader, ReadsPythonArchiveWithStoredDeflatedFoldersAndUtf8Names) {
  const QString dir = bvtest::newTempDir(QStringLiteral("zr"));
  const QString zip = tmpPath(dir, QStringLiteral("py.zip"));
  makeWithPython(zip, QStringLiteral(R"(
import sys, zipfile, os
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr(zipfile.ZipInfo('docs/'), b'')
    z.writestr('docs/plain.txt', b'stored text\n' * 10, compress_type=zipfile.ZIP_STORED)
    z.writestr('docs/packed.txt', b'deflated text ' * 5000, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('Grüße – ελληνικά.txt', 'unicode name'.encode(), compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('empty.bin', b'', compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('random.bin', os.urandom(200000), compress_type=zipfile.ZIP_DEFLATED)
    z.comment = b'archive comment'
)"));
  TZipReader z;
  z.Open(zip);
  // The folder counts as an entry of its own: one folder and five files.
  EXPECT_EQ(z.Count(), 6);
  EXPECT_EQ(z.Comment(), QByteArray("archive comment"));
  EXPECT_FALSE(z.IsZip64());
  EXPECT_EQ(ourListing(z), pythonListing(zip));

  const TZipEntry &folder = z.Entry(z.IndexOf(QStringLiteral("docs/")));
  EXPECT_TRUE(folder.IsDirectory());
  const TZipEntry &uni = z.Entry(z.IndexOf(QStringLiteral("Grüße – ελληνικά.txt")));
  // The name does not fit in ASCII, so python's zipfile stores it as UTF-8 and sets the flag.
  EXPECT_TRUE(uni.Flags & zipfmt::FlagUtf8);
  const TZipEntry &stored = z.Entry(z.IndexOf(QStringLiteral("docs/plain.txt")));
  EXPECT_EQ(stored.Method, zipfmt::MethodStored);
  // "stored text\n" is 12 bytes, written 10 times.
  EXPECT_EQ(stored.UncompressedSize, 120u);
  EXPECT_EQ(z.Entry(z.IndexOf(QStringLiteral("docs/packed.txt"))).Method, zipfmt::MethodDeflated);
  // A null and an empty QByteArray compare equal, so this asks only that an entry without data
  // reads as no bytes and raises no error.
  EXPECT_EQ(z.Read(QStringLiteral("empty.bin")), QByteArray());
}

TEST(ZipReader, MatchesNamesIgnoringAsciiCaseOnly) {
  const QString dir = bvtest::newTempDir(QStringLiteral("zr"));
  const QString zip = tmpPath(dir, QStringLiteral("case.zip"));
  makeWithPython(zip, QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('Close.svg', b'first')
    z.writestr('close.svg', b'second')
    z.writestr('ärger.svg', b'umlaut')
)"));
  TZipReader z;
  z.Open(zip);
  // The entries have the indexes 0 for Close.svg, 1 for close.svg and 2 for ärger.svg. An exact
  // search must pass over index 0, while the upper-case spelling on the next line matches neither.
  EXPECT_EQ(z.IndexOf(QStringLiteral("close.svg")), 1);
  EXPECT_EQ(z.IndexOf(QStringLiteral("CLOSE.SVG")), -1);
  // The first of the names that differ only in case wins.
  EXPECT_EQ(z.IndexOf(QStringLiteral("CLOSE.SVG"), Qt::CaseInsensitive), 0);
  // Reading by name follows the same rule as IndexOf: although close.svg is also a match, the data
  // comes from entry 0.
  EXPECT_EQ(z.Read(QStringLiteral("cLoSe.SvG"), Qt::CaseInsensitive), QByteArray("first"));
  // Only A to Z are folded. Ä and ä therefore stay different and nothing is found, while on the
  // next line ä is the same on both sides and just "rger" differs in case.
  EXPECT_EQ(z.IndexOf(QStringLiteral("ÄRGER.svg"), Qt::CaseInsensitive), -1);
  EXPECT_EQ(z.IndexOf(QStringLiteral("äRGER.svg"), Qt::CaseInsensitive), 2);
  try {
    z.Read(QStringLiteral("missing.svg"));
    // FAIL records the failure and returns from the test; it throws nothing, so the handler below
    // cannot take it for the expected error. The other tests of errors rely on this too.
    FAIL() << "no error for a missing entry";
  } catch (const EZipReadError &e) {
    EXPECT_EQ(e.Fault(), zrfNotFound);
    EXPECT_EQ(e.ErrorCode(), 2);
  }
}

TEST(ZipReader, DecodesCodePage437AndUnicodePathFields) {
  // python's own cp437 codec is the reference for the whole upper half.
  const auto r = bvtest::runPython(QStringLiteral(
      "import sys; sys.stdout.buffer.write(bytes(range(256)).decode('cp437').encode('utf-8'))"));
  ASSERT_EQ(r.exitCode, 0);
  QByteArray all;
  // Every byte value once, in order, so position i of the decoded text belongs to byte i. The
  // array holds a zero byte at the front, which is why it is built by appending and not from a C
  // string.
  for (int i = 0; i < 256; ++i) all.append(char(i));
  // The lower half is compared as well: python's codec leaves the bytes below 32 as control
  // characters, so DecodeCp437 must not turn them into the graphic symbols of that code page.
  EXPECT_EQ(DecodeCp437(all), QString::fromUtf8(r.out));

  const QString dir = bvtest::newTempDir(QStringLiteral("zr"));
  const QString zip = tmpPath(dir, QStringLiteral("cp437.zip"));
  // A Windows-made archive: code page 437 name, no UTF-8 flag, host MS-DOS.
  makeWithPython(zip, QStringLiteral(R"(
import sys, zipfile
class Cp437Info(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return self.filename.encode('cp437'), self.flag_bits
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    i = Cp437Info('Übersicht ½ ß.txt'); i.create_system = 0
    z.writestr(i, b'x')
)"));
  TZipReader z;
  z.Open(zip);
  ASSERT_EQ(z.Count(), 1);
  // With host 0 and no flag, nothing hints at UTF-8, so the name comes out right only when its
  // bytes are read as code page 437.
  EXPECT_EQ(z.Entry(0).Name, QStringLiteral("Übersicht ½ ß.txt"));
  EXPECT_FALSE(z.Entry(0).Flags & zipfmt::FlagUtf8);

  // Unicode path field (0x7075) next to a code-page name; it counts only
  // while its CRC matches the stored name.
  QByteArray raw = QByteArray("M\x81ller.txt");  // "Müller" in code page 437
  const QByteArray utf8 = QStringLiteral("Müller.txt").toUtf8();
  QByteArray field;
  // The checksum covers the stored name bytes, not the UTF-8 name. It ties the field to one name,
  // so that a tool which renames the entry but keeps the old field does not bring the old name
  // back.
  const quint32 crc = ZipCrc32(raw.constData(), raw.size());
  // The field id 0x7075 is little-endian, so 0x75 comes first.
  field.append(char(0x75)).append(char(0x70));
  // The content is one version byte, four CRC bytes and the name. "Müller.txt" takes 11 bytes in
  // UTF-8, as ü needs two, so the length is 16.
  const int len = 5 + utf8.size();
  // Length, low byte first, then version 1.
  field.append(char(len & 0xFF)).append(char(len >> 8)).append(char(1));
  // CRC, lowest byte first, as zip stores all its numbers.
  for (int i = 0; i < 4; ++i) field.append(char((crc >> (8 * i)) & 0xFF));
  field.append(utf8);
  EXPECT_EQ(DecodeZipName(raw, 0, field), QStringLiteral("Müller.txt"));
  QByteArray stale = QByteArray("Mueller.txt");
  // The field still carries the CRC of the other name, so it is ignored and the stored ASCII name
  // stands.
  EXPECT_EQ(DecodeZipName(stale, 0, field), QStringLiteral("Mueller.txt"));
  // Unix hosts store UTF-8 without the flag; invalid UTF-8 falls back to code page 437.
  EXPECT_EQ(DecodeZipName(utf8, 0, {}, 3 << 8 | 30), QStringLiteral("Müller.txt"));
  // 0x81 is a UTF-8 continuation byte without a lead byte, so the name fails as UTF-8 and is read
  // as code page 437, where 0x81 is ü.
  EXPECT_EQ(DecodeZipName(raw, 0, {}, 3 << 8 | 30), QStringLiteral("Müller.txt"));
  // The same UTF-8 bytes from host 0 are not guessed to be UTF-8: ü, stored as C3 BC, becomes the
  // two characters that code page 437 has for those bytes.
  EXPECT_EQ(DecodeZipName(utf8, 0, {}, 0), DecodeCp437(utf8));
}

TEST(ZipReader, ReadsInfoZipArchivesIncludingZip64AndStreamedEntries) {
  const QString dir = bvtest::newTempDir(QStringLiteral("zr"));
  const QString src = tmpPath(dir, QStringLiteral("src"));
  bvtest::writeFile(tmpPath(src, QStringLiteral("a.txt")), QByteArray("alpha\n").repeated(1000));
  bvtest::writeFile(tmpPath(src, QStringLiteral("sub/b.bin")), bvtest::randomBytes(70000, 7));
  bvtest::writeFile(tmpPath(src, QStringLiteral("Straße.txt")), QByteArray("utf-8 name"));
  struct Case {
    const char *name;
    QStringList args;
  };
  const QList<Case> cases = {
      {"deflated", {QStringLiteral("-r"), QStringLiteral("-q")}},
      {"stored", {QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-0")}},
      {"zip64", {QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-fz")}},
  };
  // zip runs inside src and packs ".", so the stored names are relative, such as "a.txt" and
  // "sub/b.bin". The archive itself lies one level up, where zip does not pick it up as input.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString zip = tmpPath(dir, QString::fromLatin1(c.name) + QStringLiteral(".zip"));
    const auto r =
        bvtest::run(QStringLiteral("zip"), c.args + QStringList{zip, QStringLiteral(".")}, {}, 60000, src);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    TZipReader z;
    z.Open(zip);
    EXPECT_EQ(ourListing(z), pythonListing(zip));
    EXPECT_GE(z.IndexOf(QStringLiteral("Straße.txt")), 0);
    // Wrapped in a QByteArray to compare the text; == on the bare pointers would compare
    // addresses.
    if (QByteArray(c.name) == "zip64") {
      // Two separate facts: the archive has the Zip64 end record, and this entry has its own Zip64
      // field, although its 6000 bytes would fit in 32 bits. The option -fz forces both.
      EXPECT_TRUE(z.IsZip64());
      EXPECT_TRUE(z.Entry(z.IndexOf(QStringLiteral("a.txt"))).Zip64);
    }
  }

  // Streamed from a pipe: sizes and CRC follow the data in a data descriptor.
  const QString piped = tmpPath(dir, QStringLiteral("piped.zip"));
  // zip reads from one pipe and writes into another. It cannot seek back to fill in the local
  // header, so it has to put the sizes and CRC after the data. Writing straight to a file would
  // allow the seek and miss this case.
  const auto r =
      bvtest::run(QStringLiteral("sh"),
                  {QStringLiteral("-c"),
                   QStringLiteral("head -c 300000 /dev/zero | zip -q - - | cat > '%1'").arg(piped)});
  // A pipeline's exit code is that of its last command, here cat. If zip itself failed, it is Open
  // or the entry count below that shows it.
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  TZipReader z;
  z.Open(piped);
  ASSERT_EQ(z.Count(), 1);
  EXPECT_TRUE(z.Entry(0).HasDataDescriptor());
  EXPECT_EQ(z.Read(0), QByteArray(300000, '\0'));
}

TEST(ZipReader, ReadsSevenZipArchives) {
  const QString dir = bvtest::newTempDir(QStringLiteral("zr"));
  const QString src = tmpPath(dir, QStringLiteral("src"));
  bvtest::writeFile(tmpPath(src, QStringLiteral("Ωmega.txt")), QByteArray("seven zip\n").repeated(3000));
  bvtest::writeFile(tmpPath(src, QStringLiteral("raw.bin")), bvtest::randomBytes(50000, 3));
  // Level 0 stores the files and level 9 compresses them, so both ways of 7-Zip are read.
  for (const QString &level : {QStringLiteral("-mx=0"), QStringLiteral("-mx=9")}) {
    SCOPED_TRACE(level.toStdString());
    // The digit of the level gives 7z0.zip and 7z9.zip. Each needs its own file, because "7z a"
    // adds to an archive that already exists.
    const QString zip = tmpPath(dir, QStringLiteral("7z%1.zip").arg(level.right(1)));
    const auto r = bvtest::run(QStringLiteral("7z"),
                               {QStringLiteral("a"), QStringLiteral("-tzip"), level, zip,
                                QStringLiteral("Ωmega.txt"), QStringLiteral("raw.bin")},
                               {}, 60000, src);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    TZipReader z;
    z.Open(zip);
    EXPECT_EQ(ourListing(z), pythonListing(zip));
    EXPECT_GE(z.IndexOf(QStringLiteral("Ωmega.txt")), 0);
  }
}

TEST(ZipReader, ReadsZip64RecordsFromPython) {
  const QString dir = bvtest::newTempDir(QStringLiteral("zr"));
  // More than 65535 entries force the Zip64 end record and locator; one entry
  // written with force_zip64 carries the Zip64 field in its local header.
  const QString zip = tmpPath(dir, QStringLiteral("many.zip"));
  makeWithPython(zip, QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:
    with z.open('forced.bin', 'w', force_zip64=True) as f:
        f.write(b'zip64 data' * 100)
    for i in range(65600):
        z.writestr('e%05d' % i, b'')
    z.writestr('last.txt', b'the end', compress_type=zipfile.ZIP_DEFLATED)
)"));
  TZipReader z;
  z.Open(zip);
  EXPECT_TRUE(z.IsZip64());
  // One forced entry, 65600 small ones and the last make 65602, more than the 16-bit count of the
  // ordinary end record can hold. The true count must come from the Zip64 record.
  EXPECT_EQ(z.Count(), 65602);
  EXPECT_EQ(z.Read(QStringLiteral("forced.bin")), QByteArray("zip64 data").repeated(100));
  EXPECT_EQ(z.Read(QStringLiteral("last.txt")), QByteArray("the end"));
  // forced.bin was written first, so it has index 0. Its 32-bit size fields hold only the marker
  // 0xFFFFFFFF, and the real sizes are in the Zip64 field of the local header. The data is stored,
  // so both are 10 * 100 = 1000 bytes. Without that field being read, the marker would show up
  // here.
  const TZipLocalHeader lh = z.ReadLocalHeader(0);
  EXPECT_EQ(lh.CompressedSize, 1000u);
  EXPECT_EQ(lh.UncompressedSize, 1000u);
}

TEST(ZipReader, ReadsFromMemoryAndSkipsBytesInFront) {
  const QString dir = bvtest::newTempDir(QStringLiteral("zr"));
  const QString zip = tmpPath(dir, QStringLiteral("m.zip"));
  makeWithPython(zip, QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('one.txt', b'1' * 5000)
    z.writestr('two.txt', b'2' * 10)
)"));
  QByteArray data = bvtest::readFile(zip);
  // A self-extractor stub in front shifts every offset.
  data.prepend(QByteArray(4096, 'S'));
  // The buffer works on data itself and makes no copy, so data has to outlive buf and stay
  // unchanged while the reader uses it.
  QBuffer buf(&data);
  buf.open(QIODevice::ReadOnly);
  TZipReader z;
  z.Open(&buf);
  // The offsets inside the archive still count from its old start, so the records really lie 4096
  // bytes further on than they say. The reader has to work out that difference and add it to each
  // offset; the two reads below fail if it is applied to the directory but not to the entries.
  EXPECT_EQ(z.PrefixLength(), 4096);
  EXPECT_EQ(z.Read(QStringLiteral("one.txt")), QByteArray(5000, '1'));
  EXPECT_EQ(z.Read(QStringLiteral("two.txt")), QByteArray(10, '2'));
}

TEST(ZipReader, RefusesWhatItCannotReadWithClearErrors) {
  const QString dir = bvtest::newTempDir(QStringLiteral("zr"));
  const QString src = tmpPath(dir, QStringLiteral("src"));
  bvtest::writeFile(tmpPath(src, QStringLiteral("f.txt")), QByteArray("secret\n").repeated(100));
  struct Case {
    const char *name;
    QString program;
    QStringList args;
    TZipReadFault fault;
  };
  const QList<Case> cases = {
      {"aes",
       QStringLiteral("7z"),
       {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-pSecret"),
        QStringLiteral("-mem=AES256")},
       zrfUnsupported},
      {"zipcrypto",
       QStringLiteral("zip"),
       {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pw")},
       zrfUnsupported},
  };
  // Both tools take their options first, then the archive and then the file. They run in src, so
  // the entry is plainly "f.txt".
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString zip = tmpPath(dir, QString::fromLatin1(c.name) + QStringLiteral(".zip"));
    const auto r = bvtest::run(c.program, c.args + QStringList{zip, QStringLiteral("f.txt")}, {}, 60000, src);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    TZipReader z;
    // Opening must succeed although the entry is encrypted: its name, sizes and flags are in clear
    // text in the directory. Only reading the content is refused, so a caller can still list such
    // an archive.
    z.Open(zip);
    ASSERT_EQ(z.Count(), 1);
    EXPECT_TRUE(z.Entry(0).IsEncrypted());
    if (QByteArray(c.name) == "aes") {
      EXPECT_TRUE(z.Entry(0).IsAes());
      // Strength 3 is AES with a 256-bit key. The method field of an AES entry holds just a marker
      // for AES, so the real compression method comes from the AES extra field and is checked
      // apart from it.
      EXPECT_EQ(z.Entry(0).AesStrength, 3);
      EXPECT_EQ(z.Entry(0).AesMethod, zipfmt::MethodDeflated);
    }
    try {
      z.Read(0);
      FAIL() << "no error";
    } catch (const EZipReadError &e) {
      EXPECT_EQ(e.Fault(), c.fault);
      EXPECT_EQ(e.ErrorCode(), 50);
    }
  }

  const QString bz = tmpPath(dir, QStringLiteral("bz.zip"));
  makeWithPython(bz, QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_BZIP2) as z:
    z.writestr('b.txt', b'bzip2' * 100)
    z.writestr('big.txt', b'x' * 100000, compress_type=zipfile.ZIP_DEFLATED)
)"));
  // One reader serves all the checks from here on, which also shows that it stays usable after a
  // read that threw.
  TZipReader z;
  z.Open(bz);
  try {
    z.Read(QStringLiteral("b.txt"));
    FAIL() << "no error for bzip2";
  } catch (const EZipReadError &e) {
    EXPECT_EQ(e.Fault(), zrfUnsupported);
    // 12 is the zip method number of bzip2; the message has to name the method it cannot read.
    EXPECT_TRUE(e.Message().contains(QStringLiteral("12")));
  }
  try {
    // The entry has 100000 bytes, one more than the limit given, so this tests the exact edge and
    // not just a much too large entry.
    z.Read(QStringLiteral("big.txt"), Qt::CaseSensitive, 99999);
    FAIL() << "no error for a too large entry";
  } catch (const EZipReadError &e) {
    EXPECT_EQ(e.Fault(), zrfTooLarge);
  }
  // A progress callback can stop the extraction.
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  try {
    // The callback gives false on its first call. The extraction must then end with an error and
    // not return as if the output were complete.
    z.Extract(z.IndexOf(QStringLiteral("big.txt")), &out, [](qint64) { return false; });
    FAIL() << "no error for a cancelled extraction";
  } catch (const EZipReadError &e) {
    EXPECT_EQ(e.ErrorCode(), 1223);
  }
}

TEST(ZipReader, ReportsMissingAndForeignFiles) {
  const QString dir = bvtest::newTempDir(QStringLiteral("zr"));
  struct Case {
    const char *name;
    QByteArray content;  // null: do not create
    TZipReadFault fault;
  };
  // QByteArray() is null but QByteArray("") is only empty. The loop uses this to tell a file that
  // does not exist from one of zero bytes: the first cannot be opened, the second opens but is no
  // zip archive.
  const QList<Case> cases = {
      {"missing.zip", QByteArray(), zrfOpen},
      {"empty.zip", QByteArray(""), zrfNotZip},
      {"text.zip", QByteArray("this is not a zip archive at all, just some text\n"), zrfNotZip},
      {"random.zip", bvtest::randomBytes(100000, 11), zrfNotZip},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = tmpPath(dir, QString::fromLatin1(c.name));
    if (!c.content.isNull()) bvtest::writeFile(path, c.content);
    TZipReader z;
    try {
      z.Open(path);
      FAIL() << "opened";
    } catch (const EZipReadError &e) {
      EXPECT_EQ(e.Fault(), c.fault) << e.Message().toStdString();
      EXPECT_FALSE(e.Message().isEmpty());
    }
    // A failed Open must not leave the reader half open, whichever step failed.
    EXPECT_FALSE(z.IsOpen());
  }
  TZipReader z;
  try {
    // A folder exists but is no file to read, so it counts as a failure to open and not as a
    // foreign format.
    z.Open(dir);
    FAIL() << "opened a folder";
  } catch (const EZipReadError &e) {
    EXPECT_EQ(e.Fault(), zrfOpen);
  }
  // An empty archive is valid.
  const QString empty = tmpPath(dir, QStringLiteral("valid-empty.zip"));
  makeWithPython(empty, QStringLiteral("import sys, zipfile\nzipfile.ZipFile(sys.argv[1], 'w').close()"));
  // The reader that has just failed on the folder is used again, so a failed Open must leave
  // nothing behind that disturbs the next one. This archive is no more than an end record.
  z.Open(empty);
  EXPECT_EQ(z.Count(), 0);
}

// A reader must never crash on a damaged archive, and whatever it returns
// without an error must be the original data.
class ZipReaderDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = bvtest::newTempDir(QStringLiteral("zd"));
    const QString zip = tmpPath(dir, QStringLiteral("good.zip"));
    makeWithPython(zip, QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('stored.txt', b'stored data 0123456789', compress_type=zipfile.ZIP_STORED)
    z.writestr('deflated.txt', b'deflated data, deflated data, deflated data', compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('dir/', b'')
)"));
    good = bvtest::readFile(zip);
    TZipReader z;
    QBuffer b(&good);
    b.open(QIODevice::ReadOnly);
    z.Open(&b);
    // The reference contents come from the reader itself, on the undamaged archive; the tests
    // above compare it with python. The folder is in the map too, with empty data.
    for (int i = 0; i < z.Count(); ++i) original.insert(z.Entry(i).Name, z.Read(i));
  }

  // Opens and reads every entry; true when everything read without error.
  bool readAll(QByteArray data, QString *error) {
    // data was passed by value, so each call reads its own copy. Only EZipReadError counts as an
    // expected refusal; any other exception leaves this function and fails the test.
    QBuffer b(&data);
    b.open(QIODevice::ReadOnly);
    TZipReader z;
    try {
      z.Open(&b);
      for (int i = 0; i < z.Count(); ++i) {
        const TZipEntry &e = z.Entry(i);
        const QByteArray d = z.Read(i);
        // Undetected damage may change names or times, never the data of a name.
        if (original.contains(e.Name)) {
          // A mismatch is recorded as a test failure but does not change the result: the function
          // still returns true when nothing threw.
          EXPECT_EQ(d, original.value(e.Name)) << e.Name.toStdString();
        }
      }
      return true;
    } catch (const EZipReadError &e) {
      *error = e.Message();
      EXPECT_FALSE(error->isEmpty());
      return false;
    }
  }

  QString dir;
  QByteArray good;
  QHash<QString, QByteArray> original;
};

TEST_F(ZipReaderDamage, TruncatedArchivesGiveErrors) {
  // The archive has no comment, so its end record is the very last thing in it. Each cut, even of
  // a single byte, leaves that record incomplete, and length 0 covers the empty file.
  for (int len = 0; len < good.size(); ++len) {
    QString error;
    EXPECT_FALSE(readAll(good.left(len), &error)) << "cut to " << len;
  }
}

TEST_F(ZipReaderDamage, FlippedBytesNeverGiveWrongData) {
  int detected = 0;
  for (int pos = 0; pos < good.size(); ++pos) {
    // 0xFF turns over the whole byte, and 0x01 gives the smallest change, such as a size or offset
    // that is off by one.
    for (const char mask : {char(0xFF), char(0x01)}) {
      QByteArray bad = good;
      bad[pos] = char(bad[pos] ^ mask);
      QString error;
      if (!readAll(bad, &error)) ++detected;
    }
  }
  // Each position is tried twice, so the count could reach 2 * good.size() and more than half must
  // be refused. It cannot be all of them: a changed time, for instance, is protected by no
  // checksum.
  EXPECT_GT(detected, good.size());  // most flips are caught, none crashes
}

TEST_F(ZipReaderDamage, DataLongerThanRecordedIsRefused) {
  // Both headers claim 5 bytes for the deflated entry; the data inflates to more.
  QByteArray bad = good;
  const QByteArray name("deflated.txt");
  // The name stands once in the local header and once in the central directory. Both are changed
  // alike, so that the headers agree and the only contradiction left is with the data itself.
  for (int p = bad.indexOf(name); p >= 0; p = bad.indexOf(name, p + 1)) {
    // In the central directory 46 fixed bytes come before the name, in a local header 30. The
    // signature 46 bytes back tells which of the two this is.
    const bool central = bad.mid(p - 46, 4) == QByteArray("PK\x01\x02", 4);
    // The uncompressed size is at offset 24 of a central record and at offset 22 of a local
    // header.
    const int sizeAt = central ? p - 46 + 24 : p - 30 + 22;
    bad[sizeAt] = 5;
    // The size is little-endian in four bytes, so the upper three have to be zero for the value to
    // be 5. The entry really inflates to 43 bytes.
    bad[sizeAt + 1] = bad[sizeAt + 2] = bad[sizeAt + 3] = 0;
  }
  QBuffer b(&bad);
  b.open(QIODevice::ReadOnly);
  TZipReader z;
  // Opening is outside the try block because the directory is consistent; the false size can show
  // only when the data is inflated.
  z.Open(&b);
  try {
    z.Read(QStringLiteral("deflated.txt"));
    FAIL() << "read beyond the recorded size";
  } catch (const EZipReadError &e) {
    EXPECT_EQ(e.Fault(), zrfCrcMismatch);
    EXPECT_EQ(e.ErrorCode(), 23);
  }
}
