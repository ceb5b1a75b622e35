// WinZip AES archives of the zip writer, checked by 7-Zip: AE-1 and AE-2,
// every key length, and entry names that travel encrypted.
#include "copy/ZipWrite.h"

#include "TestEnv.h"
#include "archive/ZipFormat.h"
#include "archive/ZipReader.h"
#include "crypto/AesLib.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QStandardPaths>

namespace {

// Writes AES archives with TZipWrite and has 7z test and extract them, while TZipReader shows the
// header fields behind them. Both tests skip themselves when 7z is not on the PATH. Sources and
// archives lie in separate temporary folders, and WriteDirectory must have run before an archive
// is read. For encrypted names, extraField finds the field in an entry's extra data and
// decryptName opens it with TEncryption, so that the real name can be compared with the number
// shown in its place.
QString sevenZip() { return QStandardPaths::findExecutable(QStringLiteral("7z")); }

QString pathIn(const QString &dir, const QString &name) { return dir + QLatin1Char('/') + name; }

QByteArray repeatingText(int size) {
  QByteArray b;
  while (b.size() < size) b += "all work and no play makes a dull archive ";
  b.truncate(size);
  return b;
}

// The data of extra field `id` in a block of extra fields; empty when absent.
QByteArray extraField(const QByteArray &extra, quint16 id) {
  int p = 0;
  // Each field is a two-byte id and a two-byte length, both little-endian, then its data. Fewer
  // than four bytes left cannot hold another head and end the search; a field of length 0 still
  // moves p on by 4, so the loop ends.
  while (p + 4 <= extra.size()) {
    const quint16 fid = quint16(quint8(extra[p]) | (quint8(extra[p + 1]) << 8));
    const int len = quint8(extra[p + 2]) | (quint8(extra[p + 3]) << 8);
    if (fid == id) return extra.mid(p + 4, len);
    p += 4 + len;
  }
  return {};
}

// The real name held by the 0x9909 field, decrypted with the password.
QByteArray decryptName(const QByteArray &field, const QByteArray &pwd, int mode) {
  TEncryption enc(pwd, mode, 4096);
  QBuffer src;
  src.setData(field);
  src.open(QIODevice::ReadOnly);
  QBuffer dst;
  dst.open(QIODevice::WriteOnly);
  if (!enc.DecryptStream(&src, &dst, field.size(), false)) return QByteArray("<not decrypted>");
  const QByteArray rec = dst.data();
  // The record opens with the name's length, since filling may follow the name: for a.txt the
  // length is 5, and at least 26 more bytes stand behind it to make 2 + 31 = 33.
  const int len = quint8(rec[0]) | (quint8(rec[1]) << 8);
  EXPECT_GE(rec.size(), 33);  // short names are filled up to 31 bytes
  return rec.mid(2, len);
}

}  // namespace

TEST(ZipWriteAes, SevenZipTestsAndExtractsEveryKeyLengthAndAeVersion) {
  const QString z7 = sevenZip();
  if (z7.isEmpty()) GTEST_SKIP() << "7z not installed";
  const QString src = bvtest::newTempDir(QStringLiteral("src"));
  struct TCase {
    const char *name;
    QByteArray data;
    quint16 aeVersion;
  };
  // Lengths 19 and 20 lie on either side of the step from AE-2 to AE-1; the empty file also checks
  // the one case that is not deflated.
  const QList<TCase> files = {
      {"empty.txt", QByteArray(), 2},
      {"nineteen.txt", QByteArray("nineteen bytes long"), 2},
      {"twenty.txt", QByteArray("twenty bytes long!!!"), 1},
      {"text.txt", repeatingText(200000), 1},
      {"noise.bin", bvtest::randomBytes(150000, 11), 1},
  };
  for (const TCase &f : files) bvtest::writeFile(pathIn(src, f.name), f.data);
  const QByteArray pwd = "correct horse battery";
  for (int mode : {1, 2, 3}) {
    SCOPED_TRACE(mode);
    const QString out = bvtest::newTempDir(QStringLiteral("out"));
    const QString zip = pathIn(out, "aes.zip");
    {
      TZipWrite z(zip, src, pwd, mode, 0);
      for (const TCase &f : files) z.AddFile(pathIn(src, f.name), false);  // encrypted entries deflate anyway
      z.WriteDirectory();
    }
    const auto t = bvtest::run(z7, {"t", "-p" + QString::fromLatin1(pwd), zip});
    EXPECT_EQ(t.exitCode, 0) << t.out.toStdString();
    EXPECT_TRUE(t.out.contains("Everything is Ok")) << t.out.toStdString();
    // Proves that the data really depends on the password: an archive written in the clear would
    // pass the test above as well.
    const auto wrong = bvtest::run(z7, {"t", "-pwrong", zip});
    EXPECT_NE(wrong.exitCode, 0);

    const QString x = pathIn(out, "x");
    const auto e = bvtest::run(z7, {"x", "-p" + QString::fromLatin1(pwd), "-o" + x, zip});
    ASSERT_EQ(e.exitCode, 0) << e.out.toStdString();
    for (const TCase &f : files) EXPECT_EQ(bvtest::readFile(pathIn(x, f.name)), f.data) << f.name;

    TZipReader r;
    r.Open(zip);
    ASSERT_EQ(r.Count(), files.size());
    for (int i = 0; i < r.Count(); ++i) {
      SCOPED_TRACE(files[i].name);
      const TZipEntry &en = r.Entry(i);
      EXPECT_EQ(en.Method, zipfmt::MethodAes);
      EXPECT_EQ(en.VersionNeeded, 51);
      EXPECT_EQ(en.AesStrength, mode);
      EXPECT_EQ(en.AesVersion, files[i].aeVersion);
      // The method field only says AES, so the true method comes from the AES extra field: 0,
      // stored, for the empty file and 8, deflate, for the others, although AddFile was given
      // false.
      EXPECT_EQ(en.AesMethod, files[i].data.isEmpty() ? 0 : 8);
      const TZipLocalHeader lh = r.ReadLocalHeader(i);
      // AE-2 leaves the CRC at zero in both headers and relies on the authentication code; AE-1
      // must give the CRC of the plain data in both.
      if (files[i].aeVersion == 2) {
        EXPECT_EQ(en.Crc32, 0u);
        EXPECT_EQ(lh.Crc32, 0u);
      } else {
        EXPECT_EQ(en.Crc32, ZipCrc32(files[i].data.constData(), files[i].data.size()));
        EXPECT_EQ(lh.Crc32, en.Crc32);
      }
    }
  }
}

TEST(ZipWriteAes, EncryptedNamesHideTheNamesFromEveryoneButThePasswordHolder) {
  const QString z7 = sevenZip();
  if (z7.isEmpty()) GTEST_SKIP() << "7z not installed";
  const QString src = bvtest::newTempDir(QStringLiteral("src"));
  QDir().mkpath(pathIn(src, "secret plans"));
  const QString longName = QString::fromUtf8("secret plans/Übernahme des Nachbarn im März, λ.txt");
  bvtest::writeFile(pathIn(src, longName), repeatingText(5000));
  bvtest::writeFile(pathIn(src, "a.txt"), "short");
  const QString zip = pathIn(bvtest::newTempDir(QStringLiteral("out")), "names.zip");
  const QByteArray pwd = "names are data too";
  {
    TZipWrite z(zip, src, pwd, 3, 0);
    z.SetEncryptNames(true);
    EXPECT_TRUE(z.EncryptNames());
    z.AddDir(pathIn(src, "secret plans"));
    z.AddFile(pathIn(src, longName), true);
    z.AddFile(pathIn(src, "a.txt"), true);
    z.WriteDirectory();
  }
  const QByteArray raw = bvtest::readFile(zip);
  EXPECT_FALSE(raw.contains("secret"));
  EXPECT_FALSE(raw.contains("a.txt"));

  const auto t = bvtest::run(z7, {"t", "-p" + QString::fromLatin1(pwd), zip});
  EXPECT_EQ(t.exitCode, 0) << t.out.toStdString();

  TZipReader r;
  r.Open(zip);
  ASSERT_EQ(r.Count(), 3);
  const QList<QByteArray> expected = {"secret plans/", longName.toUtf8(), "a.txt"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const TZipEntry &en = r.Entry(i);
    // The name in the clear is the entry's one-based number on eight digits, so index 2, a.txt,
    // shows as 00000003, the name 7z extracts it under below.
    EXPECT_EQ(en.RawName, QByteArray::number(i + 1).rightJustified(8, '0'));
    EXPECT_EQ(en.Flags & zipfmt::FlagEncName, zipfmt::FlagEncName);
    // Folder entries keep the field in the central record as files do.
    const QByteArray central = extraField(en.Extra, zipfmt::EncNameExtraId);
    ASSERT_FALSE(central.isEmpty());
    EXPECT_EQ(decryptName(central, pwd, 3), expected[i]);
    EXPECT_EQ(extraField(r.ReadLocalHeader(i).Extra, zipfmt::EncNameExtraId), central);
  }
  // λ is missing from code page 437, so the hidden name is UTF-8 and the flag speaks for it, not
  // for the digits shown.
  EXPECT_EQ(r.Entry(1).Flags & zipfmt::FlagUtf8, zipfmt::FlagUtf8);
  EXPECT_EQ(r.Entry(2).Flags & zipfmt::FlagUtf8, 0);
  // The folder's data is not encrypted: only its name is.
  EXPECT_EQ(r.Entry(0).Flags & zipfmt::FlagEncrypted, 0);

  const QString x = bvtest::newTempDir(QStringLiteral("x"));
  const auto e = bvtest::run(z7, {"x", "-p" + QString::fromLatin1(pwd), "-o" + x, zip});
  ASSERT_EQ(e.exitCode, 0) << e.out.toStdString();
  EXPECT_EQ(bvtest::readFile(pathIn(x, "00000003")), QByteArray("short"));
}
