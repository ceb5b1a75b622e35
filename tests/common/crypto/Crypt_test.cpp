#include "crypto/Crypt.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

namespace {

const QByteArray Key = DecodeKeyString(CryptKeyString);

}  // namespace

TEST(DecodeKeyString, BuildsTheUnitKey) {
  EXPECT_EQ(Key.size(), 11);
  EXPECT_TRUE(DecodeKeyString({}).isEmpty());
  // A length byte beyond the data, or beyond 11, is no key: change the nibble
  // that carries the high half of the length.
  QByteArray bad = CryptKeyString;
  bad[3] = bad[3] == '0' ? '1' : '0';
  EXPECT_TRUE(DecodeKeyString(bad).isEmpty());
  EXPECT_TRUE(DecodeKeyString(QByteArray(CryptKeyString).left(10)).isEmpty());
  EXPECT_TRUE(DecodeKeyString("xyz").isEmpty());
}

TEST(EncodeString, PlainRecordInHexWithoutKey) {
  const QString text = EncodeString({}, QStringLiteral("abc"), 4, true);
  EXPECT_EQ(text, QStringLiteral("24616263"));
  EXPECT_EQ(DecodeString({}, text, true), QStringLiteral("abc"));
  EXPECT_EQ(DecodeString({}, text.toLower(), true), QStringLiteral("abc"));
}

TEST(EncodeString, FillsUpToLenMinusOne) {
  const QByteArray rec = DecryptFromText({}, EncodeString({}, QStringLiteral("pw"), 64, true).toLatin1(), true);
  EXPECT_EQ(rec, QByteArray("pw"));
  const QByteArray raw = QByteArray::fromHex(EncodeString({}, QStringLiteral("pw"), 64, true).toLatin1());
  ASSERT_EQ(raw.size(), 64);
  EXPECT_EQ(raw[0], char(2 + 33));
  for (int i = 3; i < raw.size(); ++i) {
    EXPECT_GE(quint8(raw[i]), 33);
    EXPECT_LE(quint8(raw[i]), 96);
  }
  // 63 characters get no fill.
  EXPECT_EQ(QByteArray::fromHex(EncodeString({}, QString(63, 'x'), 64, true).toLatin1()).size(), 64);
}

TEST(EncodeString, RoundTripsWithTheKey) {
  const QString pw = QStringLiteral("S3cret p\u00e4ss \u20ac");
  const QString a = EncodePassword(pw), b = EncodePassword(pw);
  EXPECT_NE(a, b);  // random fill and salt
  EXPECT_EQ(DecodePassword(a), pw);
  EXPECT_EQ(DecodePassword(b), pw);
  for (QChar c : a) EXPECT_TRUE(c >= '!' && c <= 'z') << a.toStdString();
  EXPECT_TRUE(EncodePassword({}).isEmpty());
  EXPECT_TRUE(DecodePassword({}).isEmpty());
  for (bool hex : {true, false}) {
    const QString t = EncodeString(Key, pw, 64, hex);
    EXPECT_EQ(DecodeString(Key, t, hex), pw);
  }
}

TEST(EncodeString, CutsToLenWithoutSplittingCharacters) {
  const struct {
    QString in;
    int len;
    QString out;
  } cases[] = {
      {QString(70, 'a'), 64, QString(64, 'a')},
      {QString(63, 'a') + QStringLiteral("\U0001F511x"), 64, QString(63, 'a')},
      {QString(62, 'a') + QStringLiteral("\U0001F511x"), 64, QString(62, 'a') + QStringLiteral("\U0001F511")},
      {QStringLiteral("\u00e4\u00f6\u00fc\u00df"), 3, QStringLiteral("\u00e4\u00f6\u00fc")},
      {QString(300, QChar(0x20AC)), 300, QString(300, QChar(0x20AC))},  // 900 UTF-8 bytes: two-byte prefix
      // The two-byte prefix holds 8191 bytes at most: longer texts are cut
      // there, again on a character boundary, and without stalling.
      {QString(100000, QChar(0x20AC)), 100000, QString(2730, QChar(0x20AC))},
      {QStringLiteral("a") + QStringLiteral("\U0001F511").repeated(5000), 20000,
       QStringLiteral("a") + QStringLiteral("\U0001F511").repeated(2047)},
  };
  for (const auto &c : cases) {
    for (bool hex : {true, false}) {
      EXPECT_EQ(DecodeString(Key, EncodeString(Key, c.in, c.len, hex), hex), c.out) << c.len;
      EXPECT_EQ(DecodeString({}, EncodeString({}, c.in, c.len, hex), hex), c.out) << c.len;
    }
  }
}

TEST(EncodeString, LongTextUsesTwoBytePrefix) {
  const QString text(300, 'q');
  const QByteArray raw = QByteArray::fromHex(EncodeString({}, text, 400, true).toLatin1());
  EXPECT_EQ(raw.left(2), QByteArray("\x01\x2c", 2));
  EXPECT_EQ(raw.size(), 2 + 399);
  EXPECT_EQ(DecodeString({}, QString::fromLatin1(raw.toHex()), true), text);
}

TEST(Base85, GroupsRoundTripExactly) {
  const quint32 values[] = {0, 1, 0xFFFFFFFF, 0x01000000, 0xFF000000, 0x12345678, 0x80808080, 0xFFFF0000};
  for (quint32 v : values) {
    for (int n = 1; n <= 4; ++n) {
      const QByteArray g = EncodeBase85Group(v, n);
      const quint32 mask = n == 4 ? 0xFFFFFFFF : ~(0xFFFFFFFFu >> (8 * n));
      if (n == 4 && v == 0) {
        EXPECT_EQ(g, QByteArray("z"));
        continue;
      }
      ASSERT_EQ(g.size(), n + 1);
      bool ok = false;
      EXPECT_EQ(DecodeBase85Group(g, &ok) & mask, v & mask) << std::hex << v << " " << n;
      EXPECT_TRUE(ok);
    }
  }
  bool ok = true;
  DecodeBase85Group("uuuuu", &ok);  // beyond 32 bits
  EXPECT_FALSE(ok);
  DecodeBase85Group("ab~", &ok);
  EXPECT_FALSE(ok);
}

// A 64-character password makes a record of 65 bytes; sealed with the
// 11-character key (mode 1) that is 85 bytes: the last base-85 group holds one
// byte and is written as two characters.
TEST(Base85, SixtyFourCharactersEndInAOneByteGroup) {
  const QString pw(64, 'k');
  const QString t = EncodePassword(pw);
  int bytes = 0, lastGroup = 0;
  for (int i = 0; i < t.size();) {
    if (t[i] == 'z') {
      bytes += 4;
      lastGroup = 1;
      ++i;
      continue;
    }
    lastGroup = int(qMin<qsizetype>(5, t.size() - i));
    bytes += lastGroup - 1;
    i += lastGroup;
  }
  EXPECT_EQ(bytes, 65 + 8 + 12);
  EXPECT_EQ(lastGroup, 2);
  EXPECT_EQ(DecodePassword(t), pw);
}

// python3's base-85 decoder (pads with "u") and hex decoder read our forms.
TEST(Base85, PythonReadsOurForms) {
  QStringList texts;
  QList<QByteArray> raws;
  for (int n = 0; n <= 13; ++n) {
    QByteArray raw = bvtest::randomBytes(n, quint32(n) + 5);
    if (n == 8) raw.fill('\0');
    if (n == 9) raw = QByteArray(4, '\0') + bvtest::randomBytes(5, 9);
    raws << raw;
    // Our base-85 form of the raw bytes: the record without its prefix.
    texts << QString::fromLatin1(EncryptToText({}, raw, 0, false));
  }
  const auto r = bvtest::runPython(QStringLiteral("import base64,sys\n"
                                                  "for t in sys.argv[1:]:\n"
                                                  "    print(base64.a85decode(t).hex())\n"),
                                   texts);
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  const QList<QByteArray> lines = r.out.split('\n');
  for (int i = 0; i < raws.size(); ++i) {
    ASSERT_LT(i, lines.size());
    EXPECT_EQ(QByteArray::fromHex(lines[i]), QByteArray(1, char(33)) + raws[i]) << i;
    EXPECT_EQ(DecryptFromText({}, texts[i].toLatin1(), false), QByteArray()) << i;  // length 0
  }
}

// The stored form read by an independent implementation: base 85, the
// container, the record.
TEST(EncodeString, IndependentPeerReadsStoredPasswords) {
  const QString pw = QStringLiteral("peer-check \u00fc");
  const QString text = EncodePassword(pw);
  const auto r = bvtest::runPython(
      QStringLiteral("import base64,sys\n"
                     "sys.path.insert(0, sys.argv[1])\n"
                     "import aes_peer\n"
                     "key = bytes.fromhex(sys.argv[2])\n"
                     "rc, rec = aes_peer.decrypt(key, 1, base64.a85decode(sys.argv[3]))\n"
                     "assert rc == 0, rc\n"
                     "n = rec[0] - 33\n"
                     "print(rec[1:1 + n].decode('utf-8'), end='')\n"),
      {QStringLiteral(BV_SOURCE_DIR "/tests/common/crypto"), QString::fromLatin1(Key.toHex()), text});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(QString::fromUtf8(r.out), pw);
}

TEST(DecodeString, DamagedTextGivesEmptyResult) {
  const QString good = EncodePassword(QStringLiteral("secret"));
  QString flipped = good;
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
  const QString cases[] = {
      good.left(good.size() - 1),
      good.left(15),
      flipped,
      good + "!!",
      QStringLiteral("~~~~~~~~~~"),
      QStringLiteral("uuuuu"),
      QStringLiteral("zzzzzzzzzzzzzzzzzzzzzzzzzzzz"),
      QStringLiteral("!!z!!"),
      QStringLiteral("a"),
      QStringLiteral("\u20ac\u20ac\u20ac\u20ac\u20ac"),
      QString(5000, 's'),
  };
  for (const QString &c : cases) EXPECT_TRUE(DecodePassword(c).isEmpty()) << c.left(40).toStdString();
  // Characters outside ASCII never read as digits, also without a key.
  EXPECT_TRUE(DecodeString({}, QStringLiteral("24616263\u00e4"), true).isEmpty());
  EXPECT_TRUE(DecodeString({}, EncodeString({}, "abc", 4, false) + QStringLiteral("\u20ac"), false).isEmpty());
  // Another key.
  EXPECT_TRUE(DecodeString("other key", good, false).isEmpty());
  // Hex: bad pairs count as 0; with a key that fails authentication.
  EXPECT_TRUE(DecodeString(Key, QStringLiteral("ZZZZ") + EncodeString(Key, "pw", 64, true).mid(4), true).isEmpty());
}

TEST(DecodeString, RecordShorterThanItsPrefixGivesWhatIsThere) {
  // Without a key there is nothing to authenticate: a prefix claiming more
  // gives the bytes present, never more.
  EXPECT_EQ(DecodeString({}, QStringLiteral("2D6162"), true), QStringLiteral("ab"));
  EXPECT_EQ(DecodeString({}, QStringLiteral("01"), true), QString());
  EXPECT_EQ(DecodeString({}, QStringLiteral("2"), true), QString());
  // Bytes that are not UTF-8 come from older files in Windows-1252.
  EXPECT_EQ(DecodeString({}, QStringLiteral("2480E4FC"), true), QStringLiteral("\u20ac\u00e4\u00fc"));
}

TEST(DecodeString, TellsALostPasswordFromNone) {
  // Callers must never store a damaged password as "no password" or run with
  // part of it: ok is false whenever the text no longer decodes whole.
  const QString good = EncodePassword(QStringLiteral("secret"));
  // Encoded without fill, so that a cut takes bytes of the text itself.
  const QString plainHex = EncodeString({}, QStringLiteral("abc"), 3, true);
  const QString plain85 = EncodeString({}, QStringLiteral("abc"), 3, false);
  const struct {
    QByteArray key;
    QString text;
    bool hex;
    QString result;
    bool ok;
  } cases[] = {
      {Key, {}, false, {}, true},
      {Key, good, false, QStringLiteral("secret"), true},
      {{}, plainHex, true, QStringLiteral("abc"), true},
      {{}, plain85, false, QStringLiteral("abc"), true},
      {Key, good.left(good.size() - 1), false, {}, false},
      {Key, QStringLiteral("~~~~~"), false, {}, false},
      {Key, QStringLiteral("\u00e4"), false, {}, false},
      {"other key", good, false, {}, false},
      // An empty record: the encoder never writes one.
      {{}, QStringLiteral("21"), true, {}, false},
      {{}, QStringLiteral("01"), true, {}, false},
      // Records cut short keep what they hold, but are not sound.
      {{}, plainHex.left(plainHex.size() - 2), true, QStringLiteral("ab"), false},
      {{}, QStringLiteral("2D6162"), true, QStringLiteral("ab"), false},
      {{}, plain85.left(plain85.size() - 1), false, QStringLiteral("ab"), false},
  };
  for (const auto &c : cases) {
    bool ok = !c.ok;
    EXPECT_EQ(DecodeString(c.key, c.text, c.hex, &ok), c.result) << c.text.toStdString();
    EXPECT_EQ(ok, c.ok) << c.text.toStdString();
  }
  bool ok = false;
  EXPECT_EQ(DecodePassword(good, &ok), QStringLiteral("secret"));
  EXPECT_TRUE(ok);
  EXPECT_TRUE(DecodePassword(good.left(20), &ok).isEmpty());
  EXPECT_FALSE(ok);
}

TEST(MakeOwnerOnlyFile, CreatesAndTightens) {
  const QString dir = bvtest::newTempDir();
  const QString fresh = dir + "/fresh.ini";
  EXPECT_TRUE(MakeOwnerOnlyFile(fresh));
  EXPECT_EQ(QFileInfo(fresh).size(), 0);
  EXPECT_EQ(QFile::permissions(fresh) & 0x0077, QFileDevice::Permissions());
  EXPECT_TRUE(QFile::permissions(fresh) & QFileDevice::ReadOwner);
  EXPECT_FALSE(MakeOwnerOnlyFile(fresh));  // exists now

  const QString open = dir + "/open.ini";
  bvtest::writeFile(open, "[S]\r\nX=1\r\n");
  QFile::setPermissions(open, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                  QFileDevice::ReadOther);
  EXPECT_FALSE(MakeOwnerOnlyFile(open));
  EXPECT_EQ(QFile::permissions(open) & 0x0077, QFileDevice::Permissions());
  EXPECT_EQ(bvtest::readFile(open), QByteArray("[S]\r\nX=1\r\n"));

  EXPECT_FALSE(MakeOwnerOnlyFile(open + "/below-a-file.ini"));
}
