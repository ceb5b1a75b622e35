// The option-driven copy thread against the real tools: plain copies compare
// equal with cmp, gzip copies pass gzip -t, zip copies unzip -t (7z t for AES
// entries), encrypted copies decrypt to the original with an independent
// peer; verification catches a copy damaged on its way to the disk; a source
// written to during the copy is reported as such; cancel and pause; and the
// log text of a result.
#include "copy/WinCopyThread.h"

#include "TestEnv.h"
#include "crypto/AesLib.h"
#include "files/CopyResults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <functional>
#include <memory>

namespace {

constexpr int kBuf = 64 * 1024;
const QByteArray kPassword = "correct horse battery";
constexpr int kCryptHeaderSize = 10;  // "KXE", flags, time, attributes

QString tool(const char *name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }
QString peerScript() { return QStringLiteral(BV_SOURCE_DIR "/tests/common/crypto/aes_peer.py"); }

QStringList entries(const QString &dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Text that deflates well, with some random bytes so that it is not trivial.
QByteArray sample(int size) {
  QByteArray b;
  int i = 0;
  while (b.size() < size) {
    b += QByteArray("line ") + QByteArray::number(i) + " of the watched folder's report\n";
    if (i % 50 == 0) b += bvtest::randomBytes(64, quint32(i + 1));
    ++i;
  }
  b.truncate(size);
  return b;
}

void setMTime(const QString &path, time_t secs) {
  timespec ts[2] = {{secs, 0}, {secs, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), ts, 0), 0);
}

struct TRun {
  int Code = -1;
  QString SysMsg;
};

// Runs one copy to its end.
TRun copyFile(const QString &Source, const QString &Dest, TCopyOptions Options, TEncryption *Enc = nullptr,
              const std::function<void(TWinCopyThread &)> &Setup = {}) {
  TWinCopyThread t(Source, Dest, Enc, Options, true, kBuf);
  if (Setup) Setup(t);
  t.Start();
  WaitForWorker(t, 1);
  return {t.ErrorCode(), t.SysErrorMsg()};
}

// Flips one byte in the middle of a file (and one near its start for small files).
void damage(const QString &path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  const qint64 at = f.size() / 2;
  ASSERT_TRUE(f.seek(at));
  char c;
  ASSERT_EQ(f.read(&c, 1), 1);
  c = char(c ^ 0x5A);
  ASSERT_TRUE(f.seek(at));
  ASSERT_EQ(f.write(&c, 1), 1);
}

enum class Mode { Plain, Gzip, Zip, ZipStored, Encrypted, ZipAes, GzipAes };

struct TModeCase {
  const char *Name;
  Mode M;
  TCopyOptions Options;
  int Kind;
  const char *Suffix;
  bool Encrypt;
};

const TCopyOptions kBase = CopyOptions({coOverwrite, coAttributes, coTimeStamp});

const TModeCase kModes[] = {
    {"plain", Mode::Plain, kBase, ctCopy, "", false},
    {"gzip", Mode::Gzip, kBase | CopyOptions({coCompress}), ctGzip, ".gz", false},
    {"zip", Mode::Zip, kBase | CopyOptions({coCompress, coZipCompress}), ctZip, ".zip", false},
    {"zip stored", Mode::ZipStored, kBase | CopyOptions({coZipCompress}), ctZip, ".zip", false},
    {"encrypted", Mode::Encrypted, kBase, ctEncrypt, ".kxe", true},
    {"zip AES", Mode::ZipAes, kBase | CopyOptions({coCompress, coZipCompress}), ctZip, ".zip", true},
    {"gzip AES", Mode::GzipAes, kBase | CopyOptions({coCompress}), ctGzip, ".gz", true},
};

// Checks a finished copy with the peer that reads its format; Original is
// what it must hold.
void checkWithPeer(const TModeCase &c, const QString &Dest, const QByteArray &Original, const QString &Work) {
  SCOPED_TRACE(c.Name);
  switch (c.M) {
    case Mode::Plain: {
      const QString ref = Work + "/reference";
      bvtest::writeFile(ref, Original);
      EXPECT_EQ(bvtest::run(tool("cmp"), {ref, Dest}).exitCode, 0);
      break;
    }
    case Mode::Gzip: {
      const auto t = bvtest::run(tool("gzip"), {"-t", Dest});
      EXPECT_EQ(t.exitCode, 0) << t.err.toStdString();
      const auto d = bvtest::run(tool("gzip"), {"-dc", Dest});
      EXPECT_EQ(d.exitCode, 0);
      EXPECT_TRUE(d.out == Original);
      break;
    }
    case Mode::Zip:
    case Mode::ZipStored: {
      const auto t = bvtest::run(tool("unzip"), {"-t", Dest});
      EXPECT_EQ(t.exitCode, 0) << t.out.toStdString();
      const auto d = bvtest::run(tool("unzip"), {"-p", Dest});
      EXPECT_TRUE(d.out == Original);
      break;
    }
    case Mode::ZipAes: {
      const auto t = bvtest::run(tool("7z"), {"t", "-p" + QString::fromUtf8(kPassword), Dest});
      EXPECT_EQ(t.exitCode, 0) << t.out.toStdString();
      const auto d = bvtest::run(tool("7z"), {"x", "-so", "-p" + QString::fromUtf8(kPassword), Dest});
      EXPECT_TRUE(d.out == Original);
      break;
    }
    case Mode::Encrypted: {
      // The header, then one container that the independent peer opens.
      const QByteArray all = bvtest::readFile(Dest);
      ASSERT_GE(all.size(), kCryptHeaderSize);
      EXPECT_EQ(all.left(3), QByteArray("KXE"));
      const QString container = Work + "/container", plain = Work + "/plain";
      bvtest::writeFile(container, all.mid(kCryptHeaderSize));
      const int mode = (quint8(all[3]) >> 3) & 3;
      const auto r = bvtest::run(bvtest::python3(), {peerScript(), "decrypt", QString::fromLatin1(kPassword.toHex()),
                                                     QString::number(mode), container, plain});
      ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
      EXPECT_TRUE(bvtest::readFile(plain) == Original);
      break;
    }
    case Mode::GzipAes: {
      // The container sits between the header and the trailer; the peer
      // opens it and zlib inflates what it holds.
      const auto r = bvtest::runPython(QStringLiteral(R"(
import struct, sys, zlib
sys.path.insert(0, sys.argv[1])
import aes_peer
d = open(sys.argv[2], 'rb').read()
assert d[:2] == b'\x1f\x8b' and d[3] & 0x20, 'not an encrypted gzip file'
flg, pos, packed, mode = d[3], 10, None, None
if flg & 4:
    xlen = struct.unpack('<H', d[10:12])[0]
    x, pos, i = d[12:12 + xlen], 12 + xlen, 0
    while i + 4 <= len(x):
        sid, ln = x[i:i + 2], struct.unpack('<H', x[i + 2:i + 4])[0]
        body = x[i + 4:i + 4 + ln]
        if sid == b'\x01\x00': packed = struct.unpack('<Q', body[:8])[0]
        if sid == b'KX': mode = struct.unpack('<H', body[:2])[0]
        i += 4 + ln
for bit in (8, 16):
    if flg & bit: pos = d.index(b'\0', pos) + 1
if flg & 2: pos += 2
rc, raw = aes_peer.decrypt(bytes.fromhex(sys.argv[3]), mode, d[pos:pos + packed])
assert rc == 0, rc
sys.stdout.buffer.write(zlib.decompress(raw, -15))
)"),
                                       {QFileInfo(peerScript()).path(), Dest, QString::fromLatin1(kPassword.toHex())});
      ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
      EXPECT_TRUE(r.out == Original);
      break;
    }
  }
}

void PrintTo(const TModeCase &c, std::ostream *os) { *os << c.Name; }

class WinCopyThreadTest : public ::testing::TestWithParam<TModeCase> {};

// Every mode writes what its peer reads, with and without verification, and
// leaves nothing else in the folder.
TEST_P(WinCopyThreadTest, CopyReadsBackWithPeer) {
  const TModeCase &c = GetParam();
  for (const int size : {0, 1000, 300 * 1024 + 17}) {
    for (const bool verify : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.Name << " size " << size << " verify " << verify);
      const QString work = bvtest::newTempDir();
      const QString out = bvtest::newTempDir();
      const QString src = work + "/report.txt";
      const QByteArray data = sample(size);
      bvtest::writeFile(src, data);
      setMTime(src, 1700000000);
      TEncryption enc(kPassword, 3, kBuf);
      const QString dest = out + "/report.txt" + c.Suffix;
      const TCopyOptions opts = c.Options | (verify ? CopyOptions({coVerify}) : 0);
      const TRun r = copyFile(src, dest, opts, c.Encrypt ? &enc : nullptr);
      ASSERT_EQ(r.Code, 0) << r.SysMsg.toStdString();
      EXPECT_EQ(entries(out), QStringList{QFileInfo(dest).fileName()});
      EXPECT_EQ(QFileInfo(dest).lastModified().toSecsSinceEpoch(), 1700000000);
      checkWithPeer(c, dest, data, work);
    }
  }
}

// A copy damaged between writing and reading back fails verification: no
// destination under the final name, no temporary file, a previous
// destination untouched.
TEST_P(WinCopyThreadTest, VerificationCatchesDamage) {
  const TModeCase &c = GetParam();
  const QString work = bvtest::newTempDir();
  const QString out = bvtest::newTempDir();
  const QString src = work + "/data.bin";
  bvtest::writeFile(src, sample(200 * 1024));
  const QString dest = out + "/data.bin" + c.Suffix;
  bvtest::writeFile(dest, "previous copy");
  TEncryption enc(kPassword, 1, kBuf);
  QString seen;
  const TRun r = copyFile(src, dest, c.Options | CopyOptions({coVerify}), c.Encrypt ? &enc : nullptr,
                          [&](TWinCopyThread &t) {
                            t.SetOnBeforeVerify([&](const QString &f) {
                              seen = f;
                              damage(f);
                            });
                          });
  EXPECT_EQ(r.Code, CopyError(crVerify) | c.Kind) << c.Name;
  EXPECT_NE(QFileInfo(seen).fileName(), QFileInfo(dest).fileName()) << "verifies the temporary file";
  EXPECT_EQ(bvtest::readFile(dest), QByteArray("previous copy"));
  EXPECT_EQ(entries(out), QStringList{QFileInfo(dest).fileName()});
}

// A source written to while it is copied gives no copy and its own result,
// whichever way the write shows (more or fewer bytes than announced, or a
// changed time with the same size). Asked to keep such a copy (for a file
// that is never still), the thread finishes it as any other and ends with a
// warning: what was read is in it, and the peers read it.
TEST_P(WinCopyThreadTest, SourceWrittenDuringCopyIsReported) {
  const TModeCase &c = GetParam();
  enum Change { Grow, Rewrite, Shrink };
  for (const bool keep : {false, true})
    for (const Change change : {Grow, Rewrite, Shrink}) {
      SCOPED_TRACE(testing::Message() << c.Name << " change " << int(change) << " keep " << keep);
      const QString work = bvtest::newTempDir();
      const QString out = bvtest::newTempDir();
      const QString src = work + "/log.txt";
      const QByteArray original = sample(100 * 1024);
      bvtest::writeFile(src, original);
      setMTime(src, 1600000000);
      const QString dest = out + "/log.txt" + c.Suffix;
      TEncryption enc(kPassword, 2, kBuf);
      bool written = false;
      const TRun r = copyFile(src, dest, c.Options, c.Encrypt ? &enc : nullptr, [&](TWinCopyThread &t) {
        t.SetKeepChangedSource(keep);
        // The first report comes after the source is open and before its
        // first byte is read: the write lands in the middle of the copy.
        t.SetOnProgress([&](TFileAction, qint64, bool) {
          if (written) return;
          written = true;
          QFile f(src);
          ASSERT_TRUE(f.open(QIODevice::ReadWrite));
          if (change == Grow) {
            f.seek(f.size());
            f.write("appended while copying\n");
          } else if (change == Rewrite) {
            f.write("X");
          } else {
            f.resize(1000);
          }
        });
      });
      ASSERT_TRUE(written);
      EXPECT_EQ(IsSourceChangedResult(r.Code), !keep) << std::hex << r.Code;
      if (!keep) {
        EXPECT_EQ(r.Code, CopyError(crSourceChanged) | c.Kind) << std::hex << r.Code;
        EXPECT_TRUE(entries(out).isEmpty());
        continue;
      }
      EXPECT_EQ(r.Code, CopyWarning(crSourceChanged) | c.Kind) << std::hex << r.Code;
      EXPECT_EQ(entries(out), QStringList{QFileInfo(dest).fileName()});
      // A copy that is not deflated takes of a file that grew the size it
      // had when it was opened; the deflaters read on to its end.
      const QByteArray now = bvtest::readFile(src);
      const bool bySize = c.M == Mode::Plain || c.M == Mode::ZipStored;
      checkWithPeer(c, dest, change == Grow && bySize ? original : now, work);
    }
}

// A copy whose creator flushes and places it itself: when the thread is done
// the previous destination is untouched and the copy waits under a hidden
// name; only CompleteCopy reads it back (with coVerify) and puts it in place,
// and a copy damaged before that never takes the destination's name.
TEST_P(WinCopyThreadTest, DeferredCopyWaitsForItsCreator) {
  const TModeCase &c = GetParam();
  for (const bool verify : {false, true})
    for (const bool damaged : {false, true}) {
      if (damaged && !verify) continue;
      SCOPED_TRACE(testing::Message() << c.Name << " verify " << verify << " damaged " << damaged);
      const QString work = bvtest::newTempDir();
      const QString out = bvtest::newTempDir();
      const QString src = work + "/data.bin";
      const QByteArray data = sample(150 * 1024);
      bvtest::writeFile(src, data);
      setMTime(src, 1700000000);
      const QString dest = out + "/data.bin" + c.Suffix;
      bvtest::writeFile(dest, "previous copy");
      TEncryption enc(kPassword, 1, kBuf);
      TWinCopyThread t(src, dest, c.Encrypt ? &enc : nullptr, c.Options | (verify ? CopyOptions({coVerify}) : 0),
                       true, kBuf);
      t.SetDeferCommit(true);
      int verified = 0;
      t.SetOnBeforeVerify([&](const QString &f) {
        ++verified;
        if (damaged) damage(f);
      });
      t.Start();
      WaitForWorker(t, 1);
      ASSERT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
      ASSERT_TRUE(t.CommitPending());
      const QString pending = t.PendingName();
      EXPECT_TRUE(QFileInfo(pending).fileName().startsWith('.'));
      EXPECT_EQ(QFileInfo(pending).lastModified().toSecsSinceEpoch(), 1700000000);
      EXPECT_EQ(bvtest::readFile(dest), QByteArray("previous copy"));
      EXPECT_EQ(verified, 0);

      const int code = t.CompleteCopy();
      EXPECT_EQ(verified, verify ? 1 : 0);
      EXPECT_FALSE(t.CommitPending());
      EXPECT_EQ(entries(out), QStringList{QFileInfo(dest).fileName()});
      if (damaged) {
        EXPECT_EQ(code, CopyError(crVerify) | c.Kind);
        EXPECT_EQ(t.ErrorCode(), code);
        EXPECT_EQ(bvtest::readFile(dest), QByteArray("previous copy"));
      } else {
        ASSERT_EQ(code, 0) << t.SysErrorMsg().toStdString();
        checkWithPeer(c, dest, data, work);
      }
    }
}

// A deferred copy that is never completed, whether freed, dropped or refused
// by the creator's own placing step, leaves the destination as it was and
// no file behind.
TEST(WinCopyThread, DeferredCopyThatIsNotCompletedLeavesNothing) {
  enum End { Freed, Dropped, PlaceFails };
  for (const End end : {Freed, Dropped, PlaceFails}) {
    SCOPED_TRACE(int(end));
    const QString work = bvtest::newTempDir();
    const QString out = bvtest::newTempDir();
    bvtest::writeFile(work + "/a.txt", sample(5000));
    const QString dest = out + "/a.txt";
    bvtest::writeFile(dest, "previous copy");
    {
      TWinCopyThread t(work + "/a.txt", dest, nullptr, kBase, true, kBuf);
      t.SetDeferCommit(true);
      t.Start();
      WaitForWorker(t, 1);
      ASSERT_TRUE(t.CommitPending());
      if (end == Dropped) {
        t.DropCopy(CopyError(crWriteFile), "flush failed");
        EXPECT_EQ(t.ErrorCode(), CopyError(crWriteFile) | ctCopy);
        EXPECT_EQ(t.SysErrorMsg(), "flush failed");
        EXPECT_EQ(entries(out), QStringList{"a.txt"});
      } else if (end == PlaceFails) {
        QString offered;
        const int code = t.CompleteCopy([&](const QString &temp) {
          offered = temp;
          return CopyError(crRenameTemp);
        });
        EXPECT_EQ(code, CopyError(crRenameTemp) | ctCopy);
        EXPECT_TRUE(QFileInfo(offered).fileName().startsWith(".a.txt"));
        EXPECT_EQ(entries(out), QStringList{"a.txt"});
      }
    }
    EXPECT_EQ(entries(out), QStringList{"a.txt"});
    EXPECT_EQ(bvtest::readFile(dest), QByteArray("previous copy"));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, WinCopyThreadTest, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<TModeCase> &i) {
                           QString n = QString::fromLatin1(i.param.Name);
                           n.replace(u' ', u'_');
                           return n.toStdString();
                         });

// The kinds in the result code and the options that reach the thread.
TEST(WinCopyThread, KindAndOptions) {
  TEncryption enc(kPassword, 1, kBuf);
  struct {
    TCopyOptions Options;
    bool Enc;
    int Kind;
  } cases[] = {
      {0, false, ctCopy},
      {CopyOptions({coCompress}), false, ctGzip},
      {CopyOptions({coCompress}), true, ctGzip},
      {CopyOptions({coZipCompress}), true, ctZip},
      {CopyOptions({coZipCompress, coCompress}), false, ctZip},
      {0, true, ctEncrypt},
  };
  const QString out = bvtest::newTempDir();
  for (const auto &c : cases) {
    TWinCopyThread t(out + "/missing", out + "/dest", c.Enc ? &enc : nullptr, c.Options, true, kBuf);
    EXPECT_EQ(t.ErrorType(), c.Kind);
    EXPECT_EQ(t.ZipCompress(), HasCopyOption(c.Options, coZipCompress));
    t.Start();
    WaitForWorker(t, 1);
    EXPECT_EQ(t.ErrorCode(), CopyError(crFileNotFound) | c.Kind);
  }
  TWinCopyThread t(out + "/a", out + "/b", nullptr,
                   CopyOptions({coOverwrite, coAttributes, coTimeStamp, coCreationTime, coStorage}), true, kBuf);
  EXPECT_TRUE(t.Overwrite());
  EXPECT_TRUE(t.CopyAttr());
  EXPECT_TRUE(t.CopyTimeStamp());
  EXPECT_TRUE(t.CopyCreationTime());
  EXPECT_TRUE(t.CopyStorage());
  EXPECT_FALSE(t.CheckTime());
  EXPECT_FALSE(t.CopyPermissions());
  EXPECT_FALSE(t.CopyAltStreams());
  EXPECT_FALSE(t.ResetArchiveBit());
}

// Not suspended, the thread runs from its construction.
TEST(WinCopyThread, RunsAtOnceWhenNotSuspended) {
  const QString work = bvtest::newTempDir();
  bvtest::writeFile(work + "/a", "abc");
  TWinCopyThread t(work + "/a", work + "/b", nullptr, kBase, false, kBuf);
  EXPECT_TRUE(t.Started());
  WaitForWorker(t, 1);
  EXPECT_EQ(t.ErrorCode(), 0);
  EXPECT_EQ(bvtest::readFile(work + "/b"), QByteArray("abc"));
}

// Without coOverwrite an existing destination is kept and the copy refused.
TEST(WinCopyThread, NoOverwriteKeepsDestination) {
  const QString work = bvtest::newTempDir();
  bvtest::writeFile(work + "/a", "new");
  bvtest::writeFile(work + "/a.gz", "old");
  const TRun r = copyFile(work + "/a", work + "/a.gz", CopyOptions({coCompress}));
  EXPECT_EQ(r.Code, CopyError(crCreateFile) | ctGzip);
  EXPECT_EQ(bvtest::readFile(work + "/a.gz"), QByteArray("old"));
  EXPECT_EQ(entries(work), (QStringList{"a", "a.gz"}));
}

// The one entry of a zip copy as python's zipfile sees it: its name is the
// source's file name, flag 0x0080 is always set (0x0800 for a UTF-8 name,
// 0x0002 when deflated), a file of the no-compression kind is stored.
TEST(WinCopyThread, ZipEntryFields) {
  struct {
    const char *Name;
    TCopyOptions Options;
    int Method;
    int Flags;
  } cases[] = {
      {"photo.jpg", CopyOptions({coZipCompress}), 0, 0x0080},
      {"notes.txt", CopyOptions({coZipCompress, coCompress}), 8, 0x0082},
      {"Grüße €.txt", CopyOptions({coZipCompress, coCompress}), 8, 0x0882},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const QString work = bvtest::newTempDir();
    const QString src = work + "/sub/" + QString::fromUtf8(c.Name);
    QDir().mkpath(work + "/sub");
    bvtest::writeFile(src, sample(5000));
    ::chmod(QFile::encodeName(src).constData(), 0640);
    const QString dest = work + "/copy.zip";
    ASSERT_EQ(copyFile(src, dest, c.Options).Code, 0);
    const auto r = bvtest::runPython(QStringLiteral("import sys, zipfile\n"
                                                    "z = zipfile.ZipFile(sys.argv[1])\n"
                                                    "i = z.infolist()\n"
                                                    "assert len(i) == 1\n"
                                                    "e = i[0]\n"
                                                    "print(e.filename)\n"
                                                    "print(e.compress_type, e.flag_bits, oct(e.external_attr >> 16))\n"
                                                    "print(z.testzip())\n"),
                                     {dest});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = QString::fromUtf8(r.out).split(u'\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QString::fromUtf8(c.Name));
    EXPECT_EQ(lines[1], QStringLiteral("%1 %2 0o100640").arg(c.Method).arg(c.Flags));
    EXPECT_EQ(lines[2], QStringLiteral("None"));
  }
}

// A source above the Zip64 threshold (0xFF000000 bytes; lowered here) gets
// Zip64 sizes in its local header, which is written before the packed size
// is known; unzip, 7z and python's zipfile read the copy, and the header's
// field holds the real sizes, unpacked first.
TEST(WinCopyThread, ZipCopyWithZip64Sizes) {
  struct {
    const char *Name;
    bool Encrypt;
    int Version;
    int Flags;
    int Method;
  } cases[] = {
      {"deflated", false, 45, 0x82, 8},
      {"AES", true, 51, 0x81, 99},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const QString work = bvtest::newTempDir();
    const QString src = work + "/disk.img";
    const QByteArray data = sample(70000);
    bvtest::writeFile(src, data);
    const QString dest = work + "/disk.img.zip";
    TEncryption enc(kPassword, 3, kBuf);
    const TRun r = copyFile(src, dest, kBase | CopyOptions({coZipCompress, coCompress, coVerify}),
                            c.Encrypt ? &enc : nullptr, [](TWinCopyThread &t) { t.Zip64Threshold = 1000; });
    ASSERT_EQ(r.Code, 0) << r.SysMsg.toStdString();
    const auto py = bvtest::runPython(QStringLiteral(R"(
import struct, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
e, = z.infolist()
d = open(sys.argv[1], 'rb').read(128)
ver, flags, method = struct.unpack('<HHH', d[4:10])
crc, cs, us, nl, xl = struct.unpack('<IIIHH', d[14:30])
x = d[30 + nl:30 + nl + xl]
fid, flen, u64, c64 = struct.unpack('<HHQQ', x[:20])
print(ver, hex(flags), method, cs == us == 0xFFFFFFFF, fid, flen, u64 == e.file_size, c64 == e.compress_size)
print(e.file_size, e.CRC == crc)
)"),
                                     {dest});
    ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(py.out), QStringLiteral("%1 0x%2 %3 True 1 16 True True\n%4 True\n")
                                             .arg(c.Version)
                                             .arg(c.Flags, 0, 16)
                                             .arg(c.Method)
                                             .arg(data.size()));
    if (c.Encrypt) {
      const auto t = bvtest::run(tool("7z"), {"x", "-so", "-p" + QString::fromUtf8(kPassword), dest});
      EXPECT_EQ(t.exitCode, 0);
      EXPECT_TRUE(t.out == data);
    } else {
      const auto t = bvtest::run(tool("unzip"), {"-t", dest});
      EXPECT_EQ(t.exitCode, 0) << t.out.toStdString();
      EXPECT_TRUE(bvtest::run(tool("unzip"), {"-p", dest}).out == data);
    }
  }
}

// The encrypted copy's header: "KXE", 0x42 + mode * 8 + 1, the source's Unix
// time and its attributes (archive bit cleared on request).
TEST(WinCopyThread, EncryptedCopyHeader) {
  const QString work = bvtest::newTempDir();
  const QString src = work + "/a.doc";
  bvtest::writeFile(src, sample(3000));
  setMTime(src, 1234567890);
  for (const int mode : {1, 2, 3}) {
    for (const bool reset : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " reset " << reset);
      TEncryption enc(kPassword, mode, kBuf);
      const QString dest = work + "/a.doc.kxe";
      const TCopyOptions opts = kBase | (reset ? CopyOptions({coResetArchive}) : 0);
      ASSERT_EQ(copyFile(src, dest, opts, &enc).Code, 0);
      const QByteArray h = bvtest::readFile(dest).left(kCryptHeaderSize);
      EXPECT_EQ(h.left(3), QByteArray("KXE"));
      EXPECT_EQ(quint8(h[3]), 0x42 + mode * 8 + 1);
      EXPECT_EQ(qFromLittleEndian<quint32>(h.constData() + 4), 1234567890u);
      const quint16 attr = qFromLittleEndian<quint16>(h.constData() + 8);
      EXPECT_EQ(bool(attr & 0x20), !reset);
      EXPECT_EQ(qFromLittleEndian<quint32>(h.constData()) & 0xE6FFFFFFu, 0x4245584Bu);  // "KXEB" without flags
    }
  }
}

// A destination that cannot be opened for reading back is retried for
// VerifyDelay seconds, then 278 with the wait in the text.
TEST(WinCopyThread, VerifyOpenFailsAfterDelay) {
  const QString work = bvtest::newTempDir();
  const QString out = bvtest::newTempDir();
  bvtest::writeFile(work + "/a", sample(10000));
  const TRun r = copyFile(work + "/a", out + "/a", kBase | CopyOptions({coVerify}), nullptr, [](TWinCopyThread &t) {
    t.SetVerifyDelay(1);
    t.SetOnBeforeVerify([](const QString &f) { QFile::remove(f); });
  });
  EXPECT_EQ(r.Code, CopyError(crOpenVerify) | ctCopy);
  EXPECT_TRUE(r.SysMsg.endsWith(QStringLiteral(" (1000ms)"))) << r.SysMsg.toStdString();
  EXPECT_TRUE(entries(out).isEmpty());
}

// A paused thread holds before its next buffer and completes a good copy
// once resumed; one cancelled while paused leaves nothing behind.
TEST(WinCopyThread, PauseResumeAndCancel) {
  const QString work = bvtest::newTempDir();
  const QByteArray data = sample(2 * 1024 * 1024);
  bvtest::writeFile(work + "/big", data);
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancel" : "resume");
    const QString out = bvtest::newTempDir();
    const QString dest = out + "/big.gz";
    TWinCopyThread t(work + "/big", dest, nullptr, kBase | CopyOptions({coCompress, coVerify}), true, kBuf);
    t.SetPaused(true);
    t.Start();
    QThread::msleep(100);
    EXPECT_FALSE(t.Done());
    EXPECT_FALSE(QFileInfo::exists(dest));
    if (cancel) t.CancelThread();
    t.SetPaused(false);
    WaitForWorker(t, 1);
    if (cancel) {
      EXPECT_EQ(t.ErrorCode(), crUserBreak | ctGzip);
      EXPECT_TRUE(entries(out).isEmpty());
    } else {
      EXPECT_EQ(t.ErrorCode(), 0);
      EXPECT_EQ(bvtest::run(tool("gzip"), {"-dc", dest}).out, data);
    }
  }
}

// A thread freed while it runs is cancelled and leaves nothing behind.
TEST(WinCopyThread, FreedWhileRunningLeavesNothing) {
  const QString work = bvtest::newTempDir();
  bvtest::writeFile(work + "/big", sample(2 * 1024 * 1024));
  for (const TCopyOptions opts : {kBase, kBase | CopyOptions({coZipCompress, coCompress, coVerify})}) {
    const QString out = bvtest::newTempDir();
    {
      TWinCopyThread t(work + "/big", out + "/big.copy", nullptr, opts, true, kBuf);
      t.SetPaused(true);
      t.Start();
      QThread::msleep(50);
    }
    EXPECT_TRUE(entries(out).isEmpty()) << entries(out).join(u',').toStdString();
  }
}

// The log text of a result.
TEST(WinCopyThread, ResultText) {
  struct {
    int Code;
    const char *File;
    const char *Sys;
    const char *Text;
  } cases[] = {
      {0x2107, "", "", "Error - Low disk space (-> gzip)"},
      {0x1080, "", "", "Terminated by user (-> Copy)"},
      {0x4129, "", "", "Error - File changed while it was copied (-> Zip)"},
      {0x510A, "/home/u/a.txt", "Disk quota exceeded", "Error - Encryption failed: \"/home/u/a.txt\" (Disk quota exceeded) (-> Encrypt)"},
      {0x220F, "b", "", "Warning - Timestamp could not be set: \"b\" (-> gzip)"},
      {0x1101, "", "Read-only file system", "Error - Could not create file (Read-only file system) (-> Copy)"},
      {0x0123, "", "", "Error - Could not rename temporary file"},
      {0x0316, "", "", "Error(2) - Could not open destination file for verification"},
      {0x7008, "", "", "Illegal file header (-> Unzip)"},
      {0x0163, "", "", "Error - Unknown error code ($00000163)"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CopyResultText(c.Code, QString::fromUtf8(c.File), QString::fromUtf8(c.Sys)), QString::fromUtf8(c.Text))
        << std::hex << c.Code;
  // Code 0 gives the system's own text for success, without a kind.
  EXPECT_FALSE(CopyResultText(0).isEmpty());
  EXPECT_FALSE(CopyResultText(0).contains(QStringLiteral("(->")));
}

}  // namespace
