// The gzip thread against the real tools: gzip -t and -l and python3's gzip
// read what it writes (our extra field skipped), the header holds what it
// must, encrypted files decrypt to the original, and a run that fails leaves
// neither a gzip file nor a temporary file behind.
#include "copy/GZipThread.h"

#include "TestEnv.h"
#include "archive/GZipHeader.h"
#include "archive/GZipUnpack.h"
#include "crypto/AesLib.h"
#include "files/CopyResults.h"
#include "ErrorCodes.h"
#include "files/Streams.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QThread>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>

#include <sys/stat.h>
#include <fcntl.h>
#include <time.h>

#include <zlib.h>

namespace {

// Every thread in these tests gets this value, and the larger inputs are many times its size, so a
// run over them takes more than one block.
constexpr int kBuf = 64 * 1024;

// Repeatable text that deflates well: the numbers run 0, 31337, 62674, 28490 (94011 - 65521) and
// so on. The product is widened to qint64 because the 4 MiB input needs about 100,000 lines, and
// 100,000 * 31337 is past the range of a 32-bit int.
QByteArray textBytes(int size) {
  QByteArray b;
  int i = 0;
  while (b.size() < size)
    b += QByteArray("entry ") + QByteArray::number(qint64(i) * 31337 % 65521) + " of the mail folder, flags " +
         QByteArray::number(i % 17) + "\n", ++i;
  // The loop stops part of a line past size; the cut gives the exact byte count that the size
  // checks rely on.
  b.truncate(size);
  return b;
}

// Hidden and system entries are included so that a temporary file left under a dot name shows up
// in the comparisons. Sorting by name makes the list comparable with a fixed one.
QStringList entries(const QString &dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString tool(const char *name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

// The ASSERT leaves only this helper when it fails; the calling test is marked as failed but goes
// on.
void setMTime(const QString &path, time_t secs) {
  timespec ts[2] = {{secs, 0}, {secs, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), ts, 0), 0);
}

quint32 crcOf(const QByteArray &b) {
  return quint32(crc32(0, reinterpret_cast<const Bytef *>(b.constData()), uInt(b.size())));
}

// What remains of a run after pack has destroyed its thread. Code starts at -1 so that an unfilled
// result cannot pass for success, which is 0.
struct TPacked {
  int Code = -1;
  QByteArray File;
  quint32 Crc = 0;
  qint64 CTotal = 0, UTotal = 0;
};

// Packs Source into Dest and waits for it.
TPacked pack(const QString &Source, const QString &Dest, TEncryption *Enc = nullptr, qint64 ParallelMin = -1,
             const std::function<void(TGZipThread &)> &Setup = {}) {
  TGZipThread t(Source, Dest, Enc, kBuf);
  // Needed by the cancel test, which packs onto a destination that already exists.
  t.SetOverwrite(true);
  // A negative ParallelMin keeps the class's own threshold; 1 puts it below every non-empty
  // source, which selects the parallel path.
  if (ParallelMin >= 0) t.SetParallelMinSize(ParallelMin);
  // Setup comes last before Start, so its handlers and folders are in place before the worker
  // runs.
  if (Setup) Setup(t);
  t.Start();
  // The results below are read only once the worker has ended.
  WaitForWorker(t, 1);
  TPacked r;
  r.Code = t.ErrorCode();
  r.Crc = t.Crc();
  r.CTotal = t.CompressedTotal();
  r.UTotal = t.UncompressedTotal();
  // Read after failed runs too: File is then empty if no destination exists, or holds the earlier
  // file if that was left in place.
  if (QFileInfo::exists(Dest)) r.File = bvtest::readFile(Dest);
  return r;
}

// Our own reader over the bytes of a gzip file.
int unpack(const QByteArray &File, QByteArray &Out, TEncryption *Enc, TGzipHeader &Header, QString &Msg) {
  TMemoryStream src(File);
  TMemoryStream dst;
  const int rc = UnpackGzip(src, &dst, Enc, Header, Msg);
  Out = dst.Data();
  return rc;
}

// python3's gzip: the data it reads from the file, after its own CRC and length check.
QByteArray pythonGunzip(const QString &gz) {
  // The script writes to sys.stdout.buffer because the data may be binary; the text layer of
  // stdout would try to encode it.
  const auto r = bvtest::runPython(QStringLiteral(R"(
import gzip, sys
sys.stdout.buffer.write(gzip.open(sys.argv[1], 'rb').read())
)"),
                                   {gz});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return r.out;
}

// gzip -l: "compressed uncompressed ratio name" of the file.
QStringList gzipList(const QString &gz) {
  // -q drops the title line, so the first two words are the sizes; simplified() folds the column
  // padding, which would otherwise give empty entries in the split.
  const auto r = bvtest::run(tool("gzip"), {"-l", "-q", gz});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return QString::fromUtf8(r.out).simplified().split(u' ');
}

// These three readers do no range check: at plus the width must lie within b. gzip stores its
// numbers in little-endian order.
quint16 le16(const QByteArray &b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 le32(const QByteArray &b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
qint64 le64(const QByteArray &b, int at) { return qFromLittleEndian<qint64>(b.constData() + at); }

TEST(GZipThread, RealToolsReadWhatItWritesAndTheHeaderHoldsTheSizes) {
  struct Case {
    const char *what;
    QString name;
    QByteArray data;
    qint64 parallelMin;  // -1: default (one thread for these sizes)
    quint8 os;
  } cases[] = {
      {"empty", QStringLiteral("empty.txt"), QByteArray(), -1, GZ_OS_LATIN1},
      {"text", QStringLiteral("notes.txt"), textBytes(200 * 1000), -1, GZ_OS_LATIN1},
      {"latin-1 name", QString::fromUtf8("Gr\u00fc\u00dfe.txt"), textBytes(5000), -1, GZ_OS_LATIN1},
      {"greek name", QString::fromUtf8("\u0391\u03c1\u03c7\u03b5\u03af\u03bf.txt"), textBytes(5000), -1, GZ_OS_UTF8},
      {"incompressible", QStringLiteral("random.bin"), bvtest::randomBytes(300 * 1000, 3), -1, GZ_OS_LATIN1},
      {"parallel text", QStringLiteral("big.log"), textBytes(3 * 1024 * 1024 + 11), 1, GZ_OS_LATIN1},
      {"parallel incompressible", QStringLiteral("big.bin"), bvtest::randomBytes(1024 * 1024 + 3, 4), 1,
       GZ_OS_LATIN1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const QString dir = bvtest::newTempDir();
    const QString src = dir + "/" + c.name;
    const QString gz = dir + "/out.gz";
    bvtest::writeFile(src, c.data);
    // A fixed time lets the header's time field be compared with a constant.
    setMTime(src, 1600000000);
    const TPacked p = pack(src, gz, nullptr, c.parallelMin);
    ASSERT_EQ(p.Code, 0);
    // Sorted because the source's name may fall on either side of the other one: big.log comes
    // before out.gz, random.bin after it.
    QStringList expected{c.name, "out.gz"};
    expected.sort();
    EXPECT_EQ(entries(dir), expected);
    const QByteArray &f = p.File;

    // The header as laid out: FEXTRA and FNAME, the sizes patched in.
    ASSERT_GT(f.size(), 40);
    EXPECT_EQ(quint8(f[0]), 0x1F);
    EXPECT_EQ(quint8(f[1]), 0x8B);
    EXPECT_EQ(quint8(f[2]), 8);
    // 0x04 (extra field) + 0x08 (file name).
    EXPECT_EQ(quint8(f[3]), 0x0C);
    EXPECT_EQ(le32(f, 4), 1600000000u);
    EXPECT_EQ(quint8(f[9]), c.os);
    // The extra field is one subfield of 2 bytes id, 2 bytes length and 16 bytes body, 20 in all.
    // The body is two 64-bit sizes, packed at offset 16 and unpacked at 24.
    EXPECT_EQ(le16(f, 10), 20);
    EXPECT_EQ(le16(f, 12), 1);
    EXPECT_EQ(le16(f, 14), 16);
    // The system byte tells how the name is encoded. Greek letters have no Latin-1 form, so that
    // case must be stored as UTF-8.
    const QByteArray nameBytes = c.os == GZ_OS_UTF8 ? c.name.toUtf8() : c.name.toLatin1();
    EXPECT_EQ(f.mid(32, nameBytes.size() + 1), nameBytes + '\0');
    // 10 bytes fixed header + 2 bytes extra length + 20 bytes extra field = 32, then the name and
    // its zero byte.
    const int dataStart = 32 + nameBytes.size() + 1;
    // Only the deflated bytes count, without header and trailer. For empty.txt the data starts at
    // 42 and the file has 52 bytes, so the field holds 52 - 42 - 8 = 2.
    EXPECT_EQ(le64(f, 16), f.size() - dataStart - 8);
    EXPECT_EQ(le64(f, 24), c.data.size());
    EXPECT_EQ(le32(f, f.size() - 8), crcOf(c.data));
    EXPECT_EQ(le32(f, f.size() - 4), quint32(c.data.size()));
    EXPECT_EQ(p.Crc, crcOf(c.data));
    EXPECT_EQ(p.CTotal, f.size() - dataStart - 8);
    if (c.data.isEmpty()) {
      // An empty source still needs a valid deflate stream; these two bytes are one final block
      // that holds nothing but its end mark. The explicit length keeps the zero byte in the
      // literal.
      EXPECT_EQ(f.mid(dataStart, 2), QByteArray("\x03\x00", 2));
    }

    // The real tools.
    const auto t = bvtest::run(tool("gzip"), {"-t", gz});
    EXPECT_EQ(t.exitCode, 0) << t.err.toStdString();
    const QStringList l = gzipList(gz);
    ASSERT_GE(l.size(), 2);
    EXPECT_EQ(l[0], QString::number(f.size()));
    EXPECT_EQ(l[1], QString::number(c.data.size()));
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of data.
    EXPECT_TRUE(pythonGunzip(gz) == c.data);

    // And our own reader.
    QByteArray out;
    TGzipHeader h;
    QString msg;
    EXPECT_EQ(unpack(f, out, nullptr, h, msg), 0) << msg.toStdString();
    EXPECT_TRUE(out == c.data);
    EXPECT_EQ(h.FileName, c.name);
    // -1 stands for a file without encryption; an encrypted one gives its mode here.
    EXPECT_EQ(h.KeyMode, -1);
  }
}

// Packs one source through both paths. The parallel file may be larger, but by no more than 1%,
// and the CRC must not depend on how the work was divided.
TEST(GZipThread, ParallelPathStaysWithinOnePercentOfOneThread) {
  const QString dir = bvtest::newTempDir();
  const QString src = dir + "/data.txt";
  bvtest::writeFile(src, textBytes(4 * 1024 * 1024));
  const TPacked one = pack(src, dir + "/one.gz");
  const TPacked many = pack(src, dir + "/many.gz", nullptr, 1);
  ASSERT_EQ(one.Code, 0);
  ASSERT_EQ(many.Code, 0);
  EXPECT_LE(double(many.File.size()), double(one.File.size()) * 1.01);
  EXPECT_EQ(one.Crc, many.Crc);
}

TEST(GZipThread, EncryptedFilesCarryTheKeyModeAndDecryptToTheOriginal) {
  struct Case {
    const char *what;
    QByteArray data;
    int mode;
    qint64 parallelMin;
  } cases[] = {
      {"empty", QByteArray(), 1, -1},
      {"text, AES-256", textBytes(300 * 1000), 3, -1},
      {"text, AES-128, parallel", textBytes(2 * 1024 * 1024 + 1), 1, 1},
      {"incompressible, AES-192", bvtest::randomBytes(100 * 1000, 9), 2, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const QString dir = bvtest::newTempDir();
    const QString tmp = bvtest::newTempDir(QStringLiteral("tmp"));
    const QString src = dir + "/secret.doc";
    bvtest::writeFile(src, c.data);
    TEncryption enc("correct horse", c.mode, 0);
    const TPacked p = pack(src, dir + "/secret.gz", &enc, c.parallelMin, [&](TGZipThread &t) { t.SetTempDir(tmp); });
    ASSERT_EQ(p.Code, 0);
    const QByteArray &f = p.File;
    // 0x0C as in a plain file, plus 0x20 for encrypted.
    EXPECT_EQ(quint8(f[3]), 0x2C);
    // The 20 bytes of a plain file plus a second subfield of 6: the id KX, its length 2 and the
    // 16-bit key mode.
    EXPECT_EQ(le16(f, 10), 26);
    EXPECT_EQ(f.mid(32, 2), QByteArray("KX"));
    EXPECT_EQ(le16(f, 34), 2);
    EXPECT_EQ(le16(f, 36), c.mode);
    EXPECT_EQ(f.mid(38, 11), QByteArray("secret.doc\0", 11));
    // The trailer of an encrypted file carries zero in place of the CRC, while the thread still
    // reports the real CRC of the source through Crc().
    EXPECT_EQ(le32(f, f.size() - 8), 0u);
    EXPECT_EQ(le32(f, f.size() - 4), quint32(c.data.size()));
    // 49 is the start of the data: 12 + 26 bytes up to the name, then secret.doc with its zero
    // byte, 11.
    EXPECT_EQ(le64(f, 16), f.size() - 49 - 8);
    EXPECT_EQ(p.Crc, crcOf(c.data));
    // Nothing is staged in the temporary folder or beside the file.
    EXPECT_EQ(entries(tmp), QStringList());
    EXPECT_EQ(entries(dir), QStringList({"secret.doc", "secret.gz"}));

    QByteArray out;
    TGzipHeader h;
    QString msg;
    // Built with mode 0 rather than the case's mode, so the reader has to take the mode from the
    // KX subfield.
    TEncryption right("correct horse", 0, 0);
    EXPECT_EQ(unpack(f, out, &right, h, msg), 0) << msg.toStdString();
    EXPECT_TRUE(out == c.data);
    EXPECT_EQ(h.KeyMode, c.mode);
    TEncryption wrong("wrong horse", 0, 0);
    EXPECT_EQ(unpack(f, out, &wrong, h, msg), CopyError(crDecrypt));
    EXPECT_EQ(unpack(f, out, nullptr, h, msg), CopyError(crDecrypt));
    EXPECT_FALSE(msg.isEmpty());
    // A changed byte of the encrypted data fails the authentication.
    if (!c.data.isEmpty()) {
      QByteArray bad = f;
      // Offset 60 lies past the header, which ends at 49, so the change hits the encrypted part
      // and not a header field.
      bad[60] = char(bad[60] ^ 0x01);
      EXPECT_NE(unpack(bad, out, &right, h, msg), 0);
    }
  }
}

// The field is an unsigned 32-bit number in which 0 means no time. A time before 1970 becomes 0,
// while 4000000000, too large for a signed 32-bit number, must come through unchanged.
TEST(GZipThread, TimesGzipCannotHoldAreRecordedAsNone) {
  struct Case {
    time_t mtime;
    quint32 stored;
  } cases[] = {{-315619200 /* 1960 */, 0u}, {0, 0u}, {1, 1u}, {4000000000LL, 4000000000u}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mtime);
    const QString dir = bvtest::newTempDir();
    bvtest::writeFile(dir + "/a.txt", "abc");
    setMTime(dir + "/a.txt", c.mtime);
    const TPacked p = pack(dir + "/a.txt", dir + "/a.gz");
    ASSERT_EQ(p.Code, 0);
    EXPECT_EQ(le32(p.File, 4), c.stored);
  }
}

TEST(GZipThread, AFailedOrCancelledRunLeavesNoGzipFile) {
  // Stands at the destination before the run and must still be there, byte for byte, after the
  // cancel.
  const QByteArray before("the previous backup\n");
  struct Case {
    const char *what;
    qint64 parallelMin;
    bool encrypted;
  } cases[] = {{"one thread", -1, false}, {"parallel", 1, false}, {"encrypted parallel", 1, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const QString dir = bvtest::newTempDir();
    const QString tmp = bvtest::newTempDir(QStringLiteral("tmp"));
    bvtest::writeFile(dir + "/big.txt", textBytes(2 * 1024 * 1024));
    bvtest::writeFile(dir + "/big.gz", before);
    TEncryption enc("pw", 1, 0);
    // Cancelled at the first progress report after the data began.
    TGZipThread *self = nullptr;
    const TPacked p = pack(dir + "/big.txt", dir + "/big.gz", c.encrypted ? &enc : nullptr, c.parallelMin,
                           [&](TGZipThread &t) {
                             // The progress handler outlives this call of Setup, so it reaches the
                             // thread through self, which lives in the test's scope.
                             self = &t;
                             t.SetTempDir(tmp);
                             t.SetOnProgress([&](TFileAction, qint64 n, bool) {
                               // Reports with n at 0 are passed over, so the cancel falls after
                               // some data has been handled.
                               if (n > 0) self->CancelThread();
                             });
                           });
    EXPECT_EQ(p.Code, crUserBreak | ctGzip);
    EXPECT_EQ(p.File, before);
    EXPECT_EQ(entries(dir), QStringList({"big.gz", "big.txt"}));
    EXPECT_EQ(entries(tmp), QStringList());
  }
}

TEST(GZipThread, AWriteFailureLeavesNoGzipFile) {
  // Random data does not shrink, so 3 MiB of it must run into the 1 MiB limit on both paths. The
  // source is written before the limit is set, as it would exceed it itself, and the inner block
  // lifts the limit before the checks.
  for (qint64 parallelMin : {qint64(-1), qint64(1)}) {
    SCOPED_TRACE(parallelMin);
    const QString dir = bvtest::newTempDir();
    bvtest::writeFile(dir + "/rnd.bin", bvtest::randomBytes(3 * 1024 * 1024, 5));
    TPacked p;
    {
      // Writes beyond 1 MiB fail, for root too.
      bvtest::FileSizeLimit limit(1024 * 1024);
      p = pack(dir + "/rnd.bin", dir + "/rnd.gz", nullptr, parallelMin);
    }
    // Only kind and severity are fixed here; which error within them is reported is left open.
    EXPECT_EQ(p.Code & crKindMask, ctGzip);
    EXPECT_EQ(p.Code & crSeverityMask, crsError);
    EXPECT_TRUE(p.File.isEmpty());
    EXPECT_EQ(entries(dir), QStringList({"rnd.bin"}));
  }
}

TEST(GZipThread, AMissingSourceIsReportedAsSuch) {
  const QString dir = bvtest::newTempDir();
  const TPacked p = pack(dir + "/nothing.txt", dir + "/nothing.gz");
  EXPECT_EQ(p.Code, CopyError(crFileNotFound) | ctGzip);
  EXPECT_EQ(entries(dir), QStringList());
}

// Runs PackStream on a memory destination, as the zip writer's entry
// workers do; the bytes written are kept before the thread releases them.
class TStreamPacker : public TGZipThread {
 public:
  // The paths stay empty because Execute below works on memory streams and calls PackStream
  // directly.
  TStreamPacker(const QByteArray &Data, TEncryption *Enc, bool Compress, qint64 ParallelMin)
      : TGZipThread(QString(), QString(), Enc, kBuf), FData(Data), FCompressIt(Compress) {
    SetParallelMinSize(ParallelMin);
  }
  // The worker must be stopped here, while FData and Out still exist; by the time the base
  // destructor runs, these members are gone.
  ~TStreamPacker() override { StopWorker(); }
  QByteArray Out;
  int Code = -1;

 protected:
  void Execute() override {
    auto *dest = new TMemoryStream;
    dest->Write("lead", 4);  // the entry's data starts where the stream stands
    // sDest takes ownership; dest stays usable as a plain pointer until the thread releases the
    // stream.
    sDest.reset(dest);
    TMemoryStream src(FData);
    Code = PackStream(&src, FCompressIt);
    // Leaves out the four lead bytes, so that Out holds just what PackStream wrote.
    Out = dest->Data().mid(4);
    Finish(Code);
  }

 private:
  QByteArray FData;
  bool FCompressIt;
};

QByteArray inflateRaw(const QByteArray &in) {
  z_stream z{};
  // Negative window bits select raw deflate, with no zlib or gzip header expected; 15 is the
  // largest window, 32 KiB.
  inflateInit2(&z, -15);
  // 4 MiB, above the largest input here (1 MiB + 7). Z_FINISH in a single call reaches
  // Z_STREAM_END only if the whole output fits.
  QByteArray out(1 << 22, '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
  z.avail_in = uInt(in.size());
  z.next_out = reinterpret_cast<Bytef *>(out.data());
  z.avail_out = uInt(out.size());
  const int rc = inflate(&z, Z_FINISH);
  EXPECT_EQ(rc, Z_STREAM_END);
  // Input left over would mean that something follows the deflate stream.
  EXPECT_EQ(z.avail_in, 0u);
  out.truncate(int(z.total_out));
  inflateEnd(&z);
  return out;
}

TEST(GZipThread, PackStreamWritesTheEntryDataOnly) {
  const QByteArray text = textBytes(1024 * 1024 + 7);
  struct Case {
    const char *what;
    QByteArray data;
    bool compress, encrypt;
    qint64 parallelMin;
  } cases[] = {
      {"deflated", text, true, false, TGZipThread::DefaultParallelMinSize},
      {"deflated in parallel", text, true, false, 1},
      {"stored", text.left(5000), false, false, TGZipThread::DefaultParallelMinSize},
      {"empty, asked to deflate", QByteArray(), true, false, TGZipThread::DefaultParallelMinSize},
      {"deflated and encrypted", text, true, true, 1},
      {"stored and encrypted", text.left(5000), false, true, TGZipThread::DefaultParallelMinSize},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TEncryption enc("entry password", 3, 0);
    TStreamPacker t(c.data, c.encrypt ? &enc : nullptr, c.compress, c.parallelMin);
    t.Start();
    WaitForWorker(t, 1);
    ASSERT_EQ(t.ErrorCode(), 0);
    // The count excludes the lead bytes and, for an encrypted entry, is the size of the encrypted
    // data.
    EXPECT_EQ(t.CompressedTotal(), t.Out.size());
    EXPECT_EQ(t.UncompressedTotal(), c.data.size());
    // The CRC is that of the source data, also when the entry is encrypted.
    EXPECT_EQ(t.Crc(), crcOf(c.data));
    QByteArray payload = t.Out;
    if (c.encrypt) {
      QBuffer in(&payload);
      in.open(QIODevice::ReadOnly);
      QByteArray plain;
      QBuffer out(&plain);
      out.open(QIODevice::WriteOnly);
      // Entry data has no gzip header to carry the mode, so the decrypting side is given 3 as
      // well.
      TEncryption dec("entry password", 3, 0);
      ASSERT_EQ(dec.DecryptStreamEx(&in, &out, payload.size(), false, nullptr), orOk);
      payload = plain;
    }
    // Empty data is not deflated even when asked for, so nothing is written; an empty gzip file,
    // by contrast, holds a two-byte stream.
    const bool deflated = c.compress && !c.data.isEmpty();
    EXPECT_TRUE((deflated ? inflateRaw(payload) : payload) == c.data);
  }
}

TEST(GZipThread, PauseHoldsTheRunBetweenBlocksAndResumeCompletesIt) {
  for (qint64 parallelMin : {qint64(-1), qint64(1)}) {
    SCOPED_TRACE(parallelMin);
    const QString dir = bvtest::newTempDir();
    const QByteArray data = textBytes(3 * 1024 * 1024);
    bvtest::writeFile(dir + "/a.txt", data);
    TGZipThread t(dir + "/a.txt", dir + "/a.gz", nullptr, kBuf);
    if (parallelMin >= 0) t.SetParallelMinSize(parallelMin);
    int reports = 0, reportsAtPause = -1;
    t.SetOnProgress([&](TFileAction, qint64 n, bool) {
      ++reports;
      // The second condition makes the pause happen once; without it the first report after
      // resuming would pause the thread again and the wait below would not end.
      if (n > 0 && reportsAtPause < 0) {
        t.SetPaused(true);
        reportsAtPause = reports;
      }
    });
    t.Start();
    // Deliver the worker's calls for a while: once paused, none may come.
    for (int i = 0; i < 100 && !t.Done(); ++i) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
      QThread::msleep(1);
    }
    EXPECT_FALSE(t.Done());
    // Also fails if no report with data came at all, since reportsAtPause is then still -1; this
    // proves that the pause took place.
    EXPECT_EQ(reports, reportsAtPause);
    t.SetPaused(false);
    WaitForWorker(t, 1);
    ASSERT_EQ(t.ErrorCode(), 0);
    EXPECT_GT(reports, reportsAtPause);
    QByteArray out;
    TGzipHeader h;
    QString msg;
    EXPECT_EQ(unpack(bvtest::readFile(dir + "/a.gz"), out, nullptr, h, msg), 0) << msg.toStdString();
    EXPECT_TRUE(out == data);
  }
}

// Calls WriteTrailer with sizes past 4 GiB on a header in memory.
class TTrailerWriter : public TGZipThread {
 public:
  TTrailerWriter() : TGZipThread(QString(), QString(), nullptr, kBuf) {}
  // Stopped here for the same reason as in TStreamPacker: Out must outlive the worker.
  ~TTrailerWriter() override { StopWorker(); }
  QByteArray Out;

 protected:
  void Execute() override {
    auto *dest = new TMemoryStream;
    sDest.reset(dest);
    int code = WriteHeader(dest, QStringLiteral("huge.img"), 0, -1);
    // The totals are set by hand, after the header is written, so no source of 5 GiB is needed and
    // WriteTrailer has to patch them into the header already in the stream.
    UTotal = (5LL << 30) + 3;
    CTotal = (1LL << 32) + 9;
    if (code == 0) code = WriteTrailer(dest, 0xCAFEF00Du);
    Out = dest->Data();
    Finish(code);
  }
};

TEST(GZipThread, SizesPast4GiBKeepTheirHighBitsInTheHeaderOnly) {
  TTrailerWriter t;
  t.Start();
  WaitForWorker(t, 1);
  ASSERT_EQ(t.ErrorCode(), 0);
  const QByteArray &f = t.Out;
  // 32 bytes up to the name, huge.img with its zero byte (9), and the trailer (8). No data lies
  // between, so the trailer starts at 41.
  ASSERT_EQ(f.size(), 32 + 9 + 8);
  EXPECT_EQ(le64(f, 16), (1LL << 32) + 9);
  EXPECT_EQ(le64(f, 24), (5LL << 30) + 3);
  EXPECT_EQ(le32(f, 41), 0xCAFEF00Du);
  // The trailer's size field has 32 bits and keeps the size modulo 4 GiB: 5368709123 - 4294967296
  // = 1073741827.
  EXPECT_EQ(le32(f, 45), quint32(((5LL << 30) + 3) & 0xFFFFFFFF));
}

}  // namespace
