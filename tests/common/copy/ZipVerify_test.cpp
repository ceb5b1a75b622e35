// The zip writer's verification pass: a sound archive passes, and every kind
// of damage to what lies on the disk gives its error, never success.
#include "copy/ZipWrite.h"

#include "TestEnv.h"
#include "archive/ZipFormat.h"
#include "archive/ZipReader.h"
#include "copy/ZipThreads.h"
#include "files/CopyResults.h"
#include "files/Streams.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <set>

namespace {

QString inDir(const QString &dir, const QString &name) { return dir + QLatin1Char('/') + name; }

QByteArray someText(int size) {
  QByteArray b;
  int i = 0;
  while (b.size() < size) b += "verify line " + QByteArray::number(i++ % 313) + " with words to squeeze\n";
  b.truncate(size);
  return b;
}

// Where entry `index` of a finished archive keeps its data.
qint64 dataOffset(const QString &zip, int index) {
  TZipReader r;
  r.Open(zip);
  return r.ReadLocalHeader(index).DataOffset;
}

void flipByte(const QString &path, qint64 at) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.seek(at));
  char c = 0;
  ASSERT_TRUE(f.getChar(&c));
  ASSERT_TRUE(f.seek(at));
  ASSERT_TRUE(f.putChar(char(c ^ 0x5A)));
}

int verifyCode(TZipWrite &z, QString *sysMsg = nullptr) {
  try {
    z.Verify();
    return 0;
  } catch (const EZipError &e) {
    if (sysMsg) *sysMsg = e.SysErrorMsg;
    return e.ZipError;
  }
}

// An archive of a deflated text, a stored random file, a folder and an empty
// file, with or without a password, directory written and still open.
struct TSample {
  QString Src;
  QString Zip;
  std::unique_ptr<TZipWrite> Writer;
};

TSample makeSample(const QByteArray &password) {
  TSample s;
  s.Src = bvtest::newTempDir(QStringLiteral("src"));
  bvtest::writeFile(inDir(s.Src, "text.txt"), someText(300000));
  bvtest::writeFile(inDir(s.Src, "noise.bin"), bvtest::randomBytes(60000, 5));
  bvtest::writeFile(inDir(s.Src, "short.txt"), "under twenty");
  bvtest::writeFile(inDir(s.Src, "empty"), QByteArray());
  QDir().mkpath(inDir(s.Src, "folder"));
  s.Zip = inDir(bvtest::newTempDir(QStringLiteral("out")), "v.zip");
  s.Writer = std::make_unique<TZipWrite>(s.Zip, s.Src, password, 3, 64 * 1024);
  s.Writer->AddFile(inDir(s.Src, "text.txt"), true);
  s.Writer->AddFile(inDir(s.Src, "noise.bin"), false);
  s.Writer->AddFile(inDir(s.Src, "short.txt"), true);
  s.Writer->AddDir(inDir(s.Src, "folder"));
  s.Writer->AddFile(inDir(s.Src, "empty"), true);
  s.Writer->WriteDirectory();
  return s;
}

}  // namespace

TEST(ZipVerify, SoundArchivesPassWithAndWithoutPassword) {
  for (const QByteArray &pwd : {QByteArray(), QByteArray("secret")}) {
    SCOPED_TRACE(pwd.toStdString());
    TSample s = makeSample(pwd);
    std::vector<qint64> seen;
    s.Writer->SetOnVerifyProgress([&](TFileAction a, qint64 n, bool) {
      EXPECT_EQ(a, acZipVerify);
      seen.push_back(n);
    });
    EXPECT_EQ(verifyCode(*s.Writer), 0);
    EXPECT_EQ(seen, (std::vector<qint64>{-5, 0, 1, 2, 3, 4}));
  }
}

TEST(ZipVerify, DamageIsFoundNeverTakenForSuccess) {
  struct TCase {
    const char *what;
    QByteArray password;
    std::function<void(TSample &)> damage;
    std::set<int> expected;  // accepted result codes with the zip kind
  };
  const int crc = 0x4000 | CopyError(crVerify);      // 0x410C
  const int read = 0x4000 | CopyError(crReadFile);   // 0x4104
  const int sig = 0x4000 | CopyError(crZipSignature);
  const std::vector<TCase> cases = {
      {"flipped byte in stored data", {},
       [](TSample &s) { flipByte(s.Zip, dataOffset(s.Zip, 1) + 30000); }, {crc}},
      {"flipped byte in deflated data", {},
       [](TSample &s) { flipByte(s.Zip, dataOffset(s.Zip, 0) + 500); }, {crc, read}},
      {"CRC the data does not have", {}, [](TSample &s) { s.Writer->Directory()[1].Header->CRC ^= 0x10; }, {crc}},
      {"size the data does not have", {}, [](TSample &s) { s.Writer->Directory()[1].Header->USize += 1; }, {crc}},
      {"archive cut inside an entry", {},
       [](TSample &s) { ASSERT_TRUE(QFile::resize(s.Zip, dataOffset(s.Zip, 1) + 100)); }, {read}},
      {"local header overwritten", {},
       [](TSample &s) { flipByte(s.Zip, s.Writer->Directory()[2].Header->Offset + 1); }, {sig}},
      {"flipped byte in an AE-1 entry", "secret",
       [](TSample &s) { flipByte(s.Zip, dataOffset(s.Zip, 0) + 400); }, {crc}},
      {"flipped byte in an AE-1 entry of random data", "secret",
       [](TSample &s) { flipByte(s.Zip, dataOffset(s.Zip, 1) + 40000); }, {crc}},
      // CRC 0 in its headers: only the authentication code can tell.
      {"flipped byte in an AE-2 entry", "secret",
       [](TSample &s) { flipByte(s.Zip, dataOffset(s.Zip, 2) + 20); }, {crc}},
      {"authentication code damaged", "secret",
       [](TSample &s) {
         const auto &h = *s.Writer->Directory()[2].Header;
         flipByte(s.Zip, dataOffset(s.Zip, 2) + h.CSize - 1);
       },
       {crc}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.what);
    TSample s = makeSample(c.password);
    c.damage(s);
    QString msg;
    const int code = verifyCode(*s.Writer, &msg);
    EXPECT_TRUE(c.expected.count(code)) << std::hex << code;
    if (code == read) {
      EXPECT_FALSE(msg.isEmpty());
    }
  }
}

TEST(ZipVerify, InflateErrorsCarryZlibsText) {
  TSample s = makeSample({});
  // The first bytes of a deflate stream hold its block headers: garbage there
  // cannot inflate.
  const qint64 at = dataOffset(s.Zip, 0);
  QFile f(s.Zip);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.seek(at));
  f.write(QByteArray(8, '\xFF'));
  f.close();
  QString msg;
  EXPECT_EQ(verifyCode(*s.Writer, &msg), 0x4104);
  EXPECT_TRUE(msg.contains("invalid") || msg.contains("error")) << msg.toStdString();
}

TEST(ZipVerify, CancelStopsTheVerification) {
  TSample s = makeSample({});
  s.Writer->SetOnVerifyProgress([&](TFileAction, qint64 n, bool) {
    if (n == 1) s.Writer->Cancel();
  });
  // A cancelled verification is no proof of a sound archive: it says so.
  EXPECT_EQ(verifyCode(*s.Writer), 0x4000 | crUserBreak);
}

TEST(ZipVerify, WorkerReadsNothingBeyondItsEntryAndFreesItsStream) {
  // A stored entry followed by other bytes: only the packed size is read.
  const QByteArray data = someText(10000);
  TMemoryStream m(data + QByteArray("trailing bytes of the next entry"));
  TZipVerifyThread t(nullptr, ZipCrc32(data.constData(), data.size()), &m, data.size(), data.size(), false, false,
                     4096, tpNormal, nullptr);
  t.Start();
  WaitForWorker(t, 1, true);
  EXPECT_EQ(t.ErrorCode(), 0);
  EXPECT_EQ(m.Position(), data.size());
  EXPECT_EQ(t.UncompressedTotal(), data.size());

  // A write worker made from a stream frees it, also when it fails.
  struct TWatched : TMemoryStream {
    explicit TWatched(bool *gone) : FGone(gone) {}
    ~TWatched() override { *FGone = true; }
    qint64 Read(void *, qint64) override { return -1; }
    qint64 Size() override { return 100; }
    bool *FGone;
  };
  bool gone = false;
  TMemoryStream sink;
  TZipWriteThread w(std::make_unique<TWatched>(&gone), nullptr, &sink, true, false, 4096, tpNormal, nullptr);
  w.Start();
  WaitForWorker(w, 1, true);
  EXPECT_NE(w.ErrorCode(), 0);
  EXPECT_TRUE(gone);
}
