/*
 * Checks TCrypt's choice of key mode and the containers TEncryption writes and reads: a salt, a
 * two-byte verifier, the encrypted data and a ten-byte authentication code. The helpers encrypt
 * and decrypt build a new TEncryption on each call, so only password, mode and container bytes
 * pass from one to the other. Tests that reuse an object, write block by block, cancel or pass an
 * odd length drive TEncryption directly. Block-wise writing has a fixed order: header, blocks,
 * trailer. The last tests leave our own code and compare with a Python peer and with 7z.
 */
#include "crypto/AesLib.h"

#include "platform/SyncObjs.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QStandardPaths>

#include <vector>

namespace {

using bvtest::randomBytes;

// Runs op from a buffer holding input to an empty one and gives what op wrote.
template <class Op>
QByteArray throughBuffers(const QByteArray &input, Op op) {
  QBuffer src;
  src.setData(input);
  src.open(QIODevice::ReadOnly);
  QBuffer dst;
  dst.open(QIODevice::WriteOnly);
  // The buffers are passed by pointer and stay open during the call, so op may read and write them
  // in pieces of its own choosing. What it returns is dropped here; a caller that needs the result
  // takes it out through a captured variable, as decrypt does.
  op(&src, &dst);
  return dst.data();
}

// A failed encryption is only recorded as a test failure and the bytes written so far are still
// returned, so a later check on them may fail as well.
QByteArray encrypt(const QByteArray &pwd, int mode, const QByteArray &plain, int bufSize = 4096) {
  TEncryption enc(pwd, mode, bufSize);
  return throughBuffers(plain, [&](QBuffer *src, QBuffer *dst) { EXPECT_TRUE(enc.EncryptStream(src, dst, false)); });
}

struct DecryptResult {
  TOpResult result;
  QByteArray plain;
};

// A negative length stands for the whole container. This helper therefore can't hand a negative
// length on to DecryptStreamEx; the damaged-input test calls that method itself for its -5 case.
DecryptResult decrypt(const QByteArray &pwd, int mode, const QByteArray &container,
                      qint64 length = -1, int bufSize = 4096) {
  TEncryption enc(pwd, mode, bufSize);
  DecryptResult r{orError, {}};
  r.plain = throughBuffers(container, [&](QBuffer *src, QBuffer *dst) {
    r.result = enc.DecryptStreamEx(src, dst, length < 0 ? container.size() : length, false, TStatusEvent());
  });
  return r;
}

QString peerScript() { return QStringLiteral(BV_SOURCE_DIR "/tests/common/crypto/aes_peer.py"); }

}  // namespace

TEST(TCrypt, HeaderSizeFollowsTheKeyMode) {
  for (int mode : {1, 2, 3}) {
    TCrypt c("pw", mode, 4096);
    EXPECT_EQ(c.KeyMode(), mode);
    EXPECT_TRUE(c.FixedKey());
    // The salt takes 4 + 4 * mode bytes and the verifier two more, which gives headers of 10, 14
    // and 18 bytes for modes 1, 2 and 3. The trailer doesn't depend on the mode.
    EXPECT_EQ(c.GetHeaderSize(), 4 + 4 * mode + 2);
    EXPECT_EQ(c.GetTrailerSize(), 10);
  }
}

// The lengths sit on both sides of each limit: 31 still gives mode 1 and 32 gives mode 2, 47 still
// gives mode 2 and 48 gives mode 3. Length 0 is accepted too, and beyond 48 the mode stays at 3.
TEST(TCrypt, FreeKeyModeIsChosenByPasswordLength) {
  const struct {
    int length;
    int mode;
  } cases[] = {{0, 1}, {31, 1}, {32, 2}, {47, 2}, {48, 3}, {128, 3}, {200, 3}};
  for (const auto &c : cases) {
    // Values outside 1 to 3, on either side, all mean that no mode was fixed. FixedKey must then
    // be false even where the chosen mode equals one that could have been asked for.
    for (int given : {0, -1, 4}) {
      TCrypt crypt(QByteArray(c.length, 'x'), given, 4096);
      EXPECT_EQ(crypt.KeyMode(), c.mode) << "length " << c.length << ", mode " << given;
      EXPECT_FALSE(crypt.FixedKey());
    }
  }
}

TEST(TEncryption, EmptyStreamGivesHeaderAndTrailerOnly) {
  for (int mode : {1, 2, 3}) {
    const QByteArray c = encrypt("secret", mode, {});
    // With no data the container is 20, 24 or 28 bytes long, for example 8 + 2 + 10 in mode 1.
    // Such a container is complete and must decrypt with orOk, not be taken for a cut one.
    EXPECT_EQ(c.size(), 4 + 4 * mode + 12);
    const auto d = decrypt("secret", mode, c);
    EXPECT_EQ(d.result, orOk);
    EXPECT_TRUE(d.plain.isEmpty());
  }
}

TEST(TEncryption, LongPasswordIsUsedAsItsFirst128Characters) {
  const QByteArray longPwd = randomBytes(200).toHex().left(200);
  const QByteArray c = encrypt(longPwd, 3, "data");
  EXPECT_EQ(decrypt(longPwd.left(128), 3, c).result, orOk);
  // The 127-character prefix must fail, which proves that the cut lies at 128 and not somewhere
  // below it. The 128-character prefix alone would also pass with a shorter cut.
  EXPECT_EQ(decrypt(longPwd.left(127), 3, c).result, orError);
}

// Writes two containers with one object into one stream, so state left from the first entry would
// show in the second. The mode 2 header has 14 bytes, so the first container is 11 + 14 + 10 = 35
// bytes and the second one starts at offset 35.
TEST(TEncryption, EachContainerHasItsOwnSalt) {
  TEncryption enc("one object", 2, 64);
  QBuffer dst;
  dst.open(QIODevice::WriteOnly);
  const QByteArray a = "first entry", b = randomBytes(300);
  for (const QByteArray &plain : {a, b}) {
    QBuffer src;
    src.setData(plain);
    src.open(QIODevice::ReadOnly);
    ASSERT_TRUE(enc.EncryptStream(&src, &dst, false));
  }
  const QByteArray all = dst.data();
  const int lenA = a.size() + enc.GetHeaderSize() + 10;
  // In mode 2 the salt is the first 12 bytes of a container. Comparing just these keeps the check
  // apart from the data, which differs anyway.
  EXPECT_NE(all.left(12), all.mid(lenA, 12));

  // Both containers read back one after the other from the same stream.
  QBuffer src;
  src.setData(all);
  src.open(QIODevice::ReadOnly);
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  // The first call must consume exactly lenA bytes of src. One byte more or less and the second
  // call would take its salt from the wrong place and fail.
  EXPECT_TRUE(enc.DecryptStream(&src, &out, lenA, false));
  EXPECT_TRUE(enc.DecryptStream(&src, &out, all.size() - lenA, false));
  EXPECT_EQ(out.data(), a + b);
}

TEST(TEncryption, BlocksOfAnySizeFormOneContainer) {
  // The zip writer encrypts names and data blocks of arbitrary length; the
  // key stream must carry on across calls.
  const QByteArray plain = randomBytes(5000, 3);
  TEncryption enc("blocks", 1, 4096);
  QBuffer dst;
  dst.open(QIODevice::WriteOnly);
  // The header must come first: without it EncryptBlock throws, as BlockOperationsNeedAHeader
  // checks.
  ASSERT_TRUE(enc.WriteHeader(&dst));
  QByteArray work = plain;
  int pos = 0;
  // The steps end before, on and past the 16-byte AES block limits: 1 + 15 fills one block, 16 is
  // a whole one, 17 runs one byte over. The first six add up to 4244, so min cuts the last step
  // from 5000 to the 756 bytes left.
  for (int step : {1, 15, 16, 17, 100, 4095, 5000}) {
    const int n = std::min(step, int(work.size()) - pos);
    // Encryption happens in place. The non-const data() call detaches work from plain, with which
    // it shares its bytes until then, so plain stays intact for the final comparison.
    enc.EncryptBlock(work.data() + pos, quint32(n));
    pos += n;
  }
  ASSERT_EQ(pos, plain.size());
  dst.write(work);
  ASSERT_TRUE(enc.WriteTrailer(&dst));
  // Reading back with a buffer size of 333, no multiple of 16 and unlike any step above, shows
  // that the piece sizes leave no trace in the container.
  const auto d = decrypt("blocks", 1, dst.data(), -1, 333);
  EXPECT_EQ(d.result, orOk);
  EXPECT_EQ(d.plain, plain);
}

// The two ways of failing differ: the block calls have no return value to report with and throw,
// while WriteTrailer returns false.
TEST(TEncryption, BlockOperationsNeedAHeader) {
  TEncryption enc("pw", 1, 4096);
  char buf[4] = {};
  EXPECT_THROW(enc.EncryptBlock(buf, 4), ECryptError);
  EXPECT_THROW(enc.DecryptBlock(buf, 4), ECryptError);
  QBuffer dst;
  dst.open(QIODevice::WriteOnly);
  EXPECT_FALSE(enc.WriteTrailer(&dst));
}

TEST(TEncryption, KnownAnswerContainers) {
  // Written once by the independent peer with fixed salts.
  QByteArray plain(1000, Qt::Uninitialized);
  // The formula must give the very bytes the stored containers were made from, so a change here
  // needs new data files. The mask wraps the value at 256: i = 36 gives 255 and i = 37 gives 262,
  // stored as 6.
  for (int i = 0; i < plain.size(); ++i) plain[i] = char((i * 7 + 3) & 0xFF);
  for (int mode : {1, 2, 3}) {
    const QByteArray c =
        bvtest::readFile(QStringLiteral(BV_TEST_DATA_DIR "/crypto/kat-mode%1.bin").arg(mode));
    const auto d = decrypt("Borvane test", mode, c, -1, 100);
    EXPECT_EQ(d.result, orOk) << "mode " << mode;
    EXPECT_EQ(d.plain, plain) << "mode " << mode;
  }
}

TEST(TEncryption, DecryptWithoutDestinationOnlyAuthenticates) {
  const QByteArray c = encrypt("pw", 2, randomBytes(1000));
  TEncryption enc("pw", 2, 128);
  QBuffer src;
  src.setData(c);
  src.open(QIODevice::ReadOnly);
  // With no destination the return value is the only outcome, so it must cover the whole container
  // up to the authentication code.
  EXPECT_TRUE(enc.DecryptStream(&src, nullptr, c.size(), false));
  QByteArray bad = c;
  // Offset 100 lies behind the 14-byte header of mode 2, so salt and verifier are still right and
  // only the authentication code can reveal the change.
  bad[100] = char(bad[100] ^ 1);
  QBuffer src2;
  src2.setData(bad);
  src2.open(QIODevice::ReadOnly);
  EXPECT_FALSE(enc.DecryptStream(&src2, nullptr, bad.size(), false));
}

TEST(TEncryption, ProgressAndCancel) {
  const QByteArray plain = randomBytes(1000);
  TEncryption enc("pw", 1, 256);
  std::vector<std::pair<TFileAction, qint64>> reports;
  enc.SetOnProgress([&](TFileAction a, qint64 n, bool limit) {
    // The limit flag is the third argument of the stream call, handed through to the callback.
    // Both calls that report here pass true, and so does the last one.
    EXPECT_TRUE(limit);
    reports.emplace_back(a, n);
  });
  QBuffer src;
  src.setData(plain);
  src.open(QIODevice::ReadOnly);
  QBuffer dst;
  dst.open(QIODevice::WriteOnly);
  ASSERT_EQ(enc.EncryptStreamEx(&src, &dst, true, TStatusEvent()), orOk);
  // The reports are running totals of data bytes, one for each buffer of 256, and the last one is
  // the short rest: 1000, not 1024. Header and trailer aren't counted.
  const std::vector<std::pair<TFileAction, qint64>> expected = {
      {acEncrypt, 256}, {acEncrypt, 512}, {acEncrypt, 768}, {acEncrypt, 1000}};
  EXPECT_EQ(reports, expected);

  reports.clear();
  QBuffer csrc;
  csrc.setData(dst.data());
  csrc.open(QIODevice::ReadOnly);
  int asked = 0;
  // The status callback answers true on its second call. Two reports with the second at 512 show
  // that a block is reported before the cancel takes effect, and that nothing follows it.
  EXPECT_EQ(enc.DecryptStreamEx(&csrc, nullptr, dst.data().size(), true, [&] { return ++asked == 2; }),
            orUserBreak);
  EXPECT_EQ(asked, 2);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1], std::make_pair(acDecrypt, qint64(512)));

  // The first encryption read src to its end; without the seek this run would have no data to be
  // cancelled in.
  src.seek(0);
  QBuffer dst2;
  dst2.open(QIODevice::WriteOnly);
  EXPECT_EQ(enc.EncryptStreamEx(&src, &dst2, true, [] { return true; }), orUserBreak);
}

TEST(TEncryption, OpenPauseGateLetsTheStreamPass) {
  // SetEvent gets a pointer, so the gate is declared before enc and is destroyed after it. No call
  // is made on the gate, so the test relies on a newly built TEvent being open.
  TEvent gate;
  TEncryption enc("pw", 1, 64);
  enc.SetEvent(&gate);
  const QByteArray plain = randomBytes(300);
  QBuffer src;
  src.setData(plain);
  src.open(QIODevice::ReadOnly);
  QBuffer dst;
  dst.open(QIODevice::WriteOnly);
  EXPECT_TRUE(enc.EncryptStream(&src, &dst, false));
  EXPECT_EQ(decrypt("pw", 1, dst.data()).plain, plain);
}

TEST(TEncryption, WriteFailureIsAnError) {
  // On Linux each write to /dev/full fails for lack of space. Unbuffered is needed, since QFile
  // would otherwise take the bytes into its own buffer and report success.
  QFile full(QStringLiteral("/dev/full"));
  ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
  TEncryption enc("pw", 1, 64);
  QBuffer src;
  src.setData(randomBytes(300));
  src.open(QIODevice::ReadOnly);
  EXPECT_EQ(enc.EncryptStreamEx(&src, &full, false, TStatusEvent()), orError);

  // This container is sound and was written to memory, so the orError below can only come from the
  // failing destination.
  const QByteArray c = encrypt("pw", 1, randomBytes(300));
  QBuffer csrc;
  csrc.setData(c);
  csrc.open(QIODevice::ReadOnly);
  EXPECT_EQ(enc.DecryptStreamEx(&csrc, &full, c.size(), false, TStatusEvent()), orError);
}

// Damaged input must end in orError: no crash, no hang, and no data at all
// when the verifier already rejects it.
TEST(TEncryption, DamagedInputGivesAnError) {
  // 5000 bytes don't fit into the 4096-byte buffer used below, so part of the output may already
  // be written when the damage shows at the end. That is why many cases don't ask for an empty
  // output.
  const QByteArray plain = randomBytes(5000, 9);
  for (int mode : {1, 2, 3}) {
    const QByteArray good = encrypt("right", mode, plain);
    const int header = 4 + 4 * mode + 2;
    const auto flip = [&](int pos) {
      QByteArray b = good;
      b[pos] = char(b[pos] ^ 0x10);
      return b;
    };
    // The offsets follow the layout. The trailer has ten bytes, so good.size() - 11 is the last
    // data byte: 5009 of 5020 in mode 1. The expression mode % 3 + 1 turns 1, 2, 3 into 2, 3, 1,
    // which is always another mode. A length off by one shifts where the trailer is looked for, so
    // the code no longer matches.
    const struct {
      const char *what;
      QByteArray password;
      int mode;
      QByteArray data;
      qint64 length;
      bool nothingWritten;
    } cases[] = {
        {"wrong password", "wrong", mode, good, good.size(), true},
        {"wrong key mode", "right", mode % 3 + 1, good, good.size(), true},
        {"flipped bit in salt", "right", mode, flip(0), good.size(), false},
        {"flipped bit in verifier", "right", mode, flip(header - 1), good.size(), true},
        {"flipped bit in data", "right", mode, flip(header + 2500), good.size(), false},
        {"flipped bit in last data byte", "right", mode, flip(good.size() - 11), good.size(), false},
        {"flipped bit in trailer", "right", mode, flip(good.size() - 1), good.size(), false},
        {"empty stream", "right", mode, {}, 0, true},
        {"shorter than header and trailer", "right", mode, good.left(header + 9), header + 9, true},
        {"only the header", "right", mode, good.left(header), header, true},
        {"cut short, full length claimed", "right", mode, good.left(good.size() - 100), good.size(), false},
        {"cut inside the trailer", "right", mode, good.left(good.size() - 4), good.size(), false},
        {"length one byte short", "right", mode, good, good.size() - 1, false},
        {"length one byte long", "right", mode, good + "x", good.size() + 1, false},
        {"negative length", "right", mode, good, -5, true},
    };
    for (const auto &c : cases) {
      TEncryption enc(c.password, c.mode, 4096);
      QBuffer src;
      src.setData(c.data);
      src.open(QIODevice::ReadOnly);
      QBuffer dst;
      dst.open(QIODevice::WriteOnly);
      EXPECT_EQ(enc.DecryptStreamEx(&src, &dst, c.length, false, TStatusEvent()), orError)
          << c.what << ", mode " << mode;
      if (c.nothingWritten) {
        EXPECT_TRUE(dst.data().isEmpty()) << c.what << ", mode " << mode;
      }
      // This matters most for the flipped trailer bit, where all data would decrypt correctly: the
      // output can only differ from plain if its last part is held back until the code was
      // checked.
      EXPECT_NE(dst.data(), plain) << c.what << ", mode " << mode;
    }
  }

  // A container that fits into the block buffer gives no byte at all when its
  // data or its authentication code was changed.
  const QByteArray small = encrypt("right", 1, "short secret text");
  // The 17-byte text makes a container of 10 + 17 + 10 = 37 bytes. Offsets 10 and 15 hit the data,
  // 36 the last byte of the code.
  for (int pos : {10, 15, int(small.size()) - 1}) {
    QByteArray bad = small;
    bad[pos] = char(bad[pos] ^ 0x01);
    const auto d = decrypt("right", 1, bad);
    EXPECT_EQ(d.result, orError) << "byte " << pos;
    EXPECT_TRUE(d.plain.isEmpty()) << "byte " << pos;
  }
}

// The container checked both ways against an independent implementation on
// python3-cryptography, for every key mode and lengths that wrap the low byte
// of the block counter (more than 256 blocks) and end inside a block.
TEST(TEncryption, MatchesIndependentPeer) {
  const QString dir = bvtest::newTempDir(QStringLiteral("aes"));
  const QByteArray pwd = "peer P\xc3\xa4ssword";
  for (int mode : {1, 2, 3}) {
    // 4096 + 33 bytes are 258 full blocks and one byte, just past the wrap at 256; 70001 are 4375
    // blocks and one byte.
    for (int size : {0, 1, 4096 + 33, 70001}) {
      const QByteArray plain = randomBytes(size, mode * 100 + size);
      const QString tag = QStringLiteral("%1/m%2-%3").arg(dir).arg(mode).arg(size);

      // Ours → peer.
      bvtest::writeFile(tag + ".ours", encrypt(pwd, mode, plain, 1000));
      // The password goes over as hex, so its two-byte UTF-8 character reaches the script
      // unchanged whatever the locale does to command-line arguments.
      auto r = bvtest::run(bvtest::python3(), {peerScript(), "decrypt", QString::fromLatin1(pwd.toHex()),
                                               QString::number(mode), tag + ".ours", tag + ".ours.plain"});
      ASSERT_EQ(r.exitCode, 0) << r.err.constData();
      EXPECT_EQ(bvtest::readFile(tag + ".ours.plain"), plain) << "mode " << mode << ", size " << size;

      // Peer → ours.
      bvtest::writeFile(tag + ".plain", plain);
      r = bvtest::run(bvtest::python3(), {peerScript(), "encrypt", QString::fromLatin1(pwd.toHex()),
                                          QString::number(mode), tag + ".plain", tag + ".peer"});
      ASSERT_EQ(r.exitCode, 0) << r.err.constData();
      const auto d = decrypt(pwd, mode, bvtest::readFile(tag + ".peer"), -1, 4096);
      EXPECT_EQ(d.result, orOk) << "mode " << mode << ", size " << size;
      EXPECT_EQ(d.plain, plain) << "mode " << mode << ", size " << size;
    }
  }
}

// 7-Zip writes AES zip entries in the same scheme: a stored entry's data is
// one container.
TEST(TEncryption, ReadsSevenZipAesEntries) {
  const QString sevenZip = QStandardPaths::findExecutable(QStringLiteral("7z"));
  if (sevenZip.isEmpty()) GTEST_SKIP() << "7z not installed";
  const QString dir = bvtest::newTempDir(QStringLiteral("7z"));
  const QByteArray plain = randomBytes(9000, 77);
  bvtest::writeFile(dir + "/f.bin", plain);
  const struct {
    const char *method;
    int mode;
  } cases[] = {{"AES128", 1}, {"AES192", 2}, {"AES256", 3}};
  for (const auto &c : cases) {
    const QString zip = dir + "/" + c.method + ".zip";
    // The -mx0 switch stores the file without compression, so the decrypted bytes are the file
    // itself. 7z runs inside dir, which is where the relative name f.bin is found.
    auto r = bvtest::run(sevenZip, {"a", "-tzip", "-mx0", QStringLiteral("-mem=") + c.method, "-psecret",
                                    zip, "f.bin"},
                         {}, 60000, dir);
    ASSERT_EQ(r.exitCode, 0) << r.out.constData();
    // The data start must come from the local header: 30 fixed bytes, then the name and the extra
    // field, whose lengths stand at offsets 26 and 28. With f.bin as the name that is 35 plus the
    // extra field. The compressed size covers the whole container, so mode 1 gives 9000 + 20 =
    // 9020.
    r = bvtest::runPython(QStringLiteral("import zipfile,struct,sys\n"
                                         "z=zipfile.ZipFile(sys.argv[1]); i=z.infolist()[0]\n"
                                         "raw=open(sys.argv[1],'rb').read(); h=i.header_offset\n"
                                         "n,e=struct.unpack('<HH',raw[h+26:h+30])\n"
                                         "print(h+30+n+e, i.compress_size)\n"),
                          {zip});
    const QList<QByteArray> parts = r.out.trimmed().split(' ');
    ASSERT_EQ(parts.size(), 2) << r.err.constData();
    const QByteArray container = bvtest::readFile(zip).mid(parts[0].toInt(), parts[1].toInt());
    const auto d = decrypt("secret", c.mode, container);
    EXPECT_EQ(d.result, orOk) << c.method;
    EXPECT_EQ(d.plain, plain) << c.method;
  }
}
