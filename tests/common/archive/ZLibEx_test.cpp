#include "archive/ZLibEx.h"
#include "ErrorCodes.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <functional>

namespace {
QByteArray deflateAll(const QByteArray &data, int windowBits, TZCompressionLevel level = zcDefault,
                      qint64 piece = 1 << 20) {
  TMemoryStream out;
  {
    TZCompressionStream z(out, level, windowBits);
    for (qint64 off = 0; off < data.size(); off += piece) z.WriteBuffer(data.constData() + off, qMin(piece, data.size() - off));
    z.Finish();
  }
  return out.Data();
}

QByteArray inflateAll(TZDecompressionStream &z, int piece = 65536) {
  QByteArray out;
  QByteArray buf(piece, '\0');
  qint64 n;
  while ((n = z.Read(buf.data(), buf.size())) > 0) out += buf.left(int(n));
  return out;
}

// Runs python's zlib over stdin: "c" compresses (raw deflate), "d" decompresses.
QByteArray pythonZlib(const char *what, int wbits, const QByteArray &input) {
  const bvtest::RunResult r = bvtest::runPython(QStringLiteral(R"(
import sys, zlib
data = sys.stdin.buffer.read()
w = int(sys.argv[2])
if sys.argv[1] == 'c':
    c = zlib.compressobj(6, zlib.DEFLATED, w)
    out = c.compress(data) + c.flush()
else:
    d = zlib.decompressobj(w)
    out = d.decompress(data)
    if not d.eof or d.unused_data:
        sys.exit('not one complete deflate stream')
sys.stdout.buffer.write(out)
)"),
                                                QStringList{QString::fromLatin1(what), QString::number(wbits)}, input);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return r.out;
}

// Test data that compresses a little and is not trivial for deflate.
QByteArray mixedData(int size) {
  QByteArray d = bvtest::randomBytes(size, 11);
  for (int i = 0; i < size; i += 7) d[i] = 'a';
  return d;
}

// Counts the bytes handed out, to show that a limited reader never asks for more.
class CountingStream : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  qint64 Read(void *Buffer, qint64 Count) override {
    const qint64 n = TMemoryStream::Read(Buffer, Count);
    if (n > 0) handedOut += n;
    return n;
  }
  qint64 handedOut = 0;
};
}  // namespace

TEST(ZCompressionStream, EmptyRawDeflateIsTheTwoByteStream) {
  TMemoryStream out;
  { TZCompressionStream z(out, zcDefault, -15); }  // finished by the destructor
  EXPECT_EQ(out.Data(), QByteArray("\x03\x00", 2));
}

TEST(ZCompressionStream, RawDeflateInflatesWithPythonsZlib) {
  const QByteArray data = mixedData(1 << 20);
  for (const TZCompressionLevel level : {zcNone, zcFastest, zcDefault, zcMax}) {
    // Written in odd pieces to cross the 64 KiB exchange buffer at every offset.
    const QByteArray packed = deflateAll(data, -15, level, 10007);
    EXPECT_EQ(pythonZlib("d", -15, packed), data) << "level " << level;
  }
  // zlib format (window bits 15) with the short constructor.
  TMemoryStream out;
  {
    TZCompressionStream z(out);
    z.WriteBuffer(data.constData(), data.size());
  }
  EXPECT_EQ(pythonZlib("d", 15, out.Data()), data);
}

TEST(ZDecompressionStream, InflatesPythonsRawDeflate) {
  for (const int size : {0, 1, 65535, 65536, 300001}) {
    const QByteArray data = mixedData(size);
    TMemoryStream src(pythonZlib("c", -15, data));
    TZDecompressionStream z(src, 0, -15);
    EXPECT_EQ(inflateAll(z, 4096), data) << size;
    EXPECT_TRUE(z.StreamEnded());
    EXPECT_EQ(z.TotalOut(), quint64(size));
  }
}

TEST(ZDecompressionStream, LimitIsNeverReadPastAndSourceIsLeftAfterTheData) {
  const QByteArray data = mixedData(200000);
  const QByteArray packed = deflateAll(data, -15);
  const QByteArray trailer = bvtest::randomBytes(100000, 12);
  // The limit ends inside the data: nothing beyond it is read, and the result is short.
  {
    CountingStream src(QByteArray("HEAD") + packed + trailer);
    src.SetPosition(4);
    const qint64 limit = packed.size() / 2;
    TZDecompressionStream z(src, limit, -15);
    const QByteArray got = inflateAll(z);
    EXPECT_EQ(src.handedOut, limit);
    EXPECT_FALSE(z.StreamEnded());
    EXPECT_LT(got.size(), data.size());
    EXPECT_EQ(got, data.left(got.size()));
  }
  // The data ends before the limit: the source stands right after it.
  {
    CountingStream src(QByteArray("HEAD") + packed + trailer);
    src.SetPosition(4);
    TZDecompressionStream z(src, packed.size() + trailer.size(), -15);
    EXPECT_EQ(inflateAll(z), data);
    EXPECT_TRUE(z.StreamEnded());
    EXPECT_EQ(src.Position(), 4 + packed.size());
    EXPECT_EQ(z.TotalIn(), quint64(packed.size()));
  }
}

TEST(ZDecompressionStream, WithoutALimitTheWholeSourceSizeCountsAndReadingStopsWhenDry) {
  const QByteArray data = mixedData(100000);
  const QByteArray packed = deflateAll(data, -15);
  // Cut short: the source runs dry before the end of the deflate data.
  TMemoryStream src(QByteArray("0123456789") + packed.left(packed.size() - 20));
  src.SetPosition(10);
  TZDecompressionStream z(src, 0, -15);
  const QByteArray got = inflateAll(z);
  EXPECT_FALSE(z.StreamEnded());
  EXPECT_EQ(got, data.left(got.size()));
  EXPECT_EQ(z.Read(nullptr, 0), 0);
}

TEST(ZDecompressionStream, CorruptInputRaisesAndNeverHangs) {
  const QByteArray data = mixedData(50000);
  // zlib format: its checksum catches a change that raw deflate may take as valid data.
  QByteArray packed = deflateAll(data, 15);
  packed[packed.size() / 2] = char(packed[packed.size() / 2] ^ 0x55);
  packed[packed.size() / 2 + 1] = char(packed[packed.size() / 2 + 1] ^ 0xAA);
  struct Case {
    QByteArray input;
    int windowBits;
  } cases[] = {
      {QByteArray("\xff\xff\xff\xff\xff\xff", 6), -15},  // reserved block type
      {packed, 15},
      {QByteArray("\x78\xbb\x00\x00\x00\x01", 6), 15},  // zlib header asking for a preset dictionary
      {QByteArray("garbage!", 8), 15},
  };
  for (const Case &c : cases) {
    TMemoryStream src(c.input);
    TZDecompressionStream z(src, 0, c.windowBits);
    EXPECT_THROW(inflateAll(z), EZDecompressionError) << c.input.toHex().left(40).toStdString();
  }
  try {
    TMemoryStream src(QByteArray("\xff\xff", 2));
    TZDecompressionStream z(src, 0, -15);
    inflateAll(z);
  } catch (const EZDecompressionError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("data error"));
  }
}

TEST(ZStreams, MisuseRaisesInvalidOperation) {
  TMemoryStream out;
  TZCompressionStream c(out, zcDefault, -15);
  c.WriteBuffer("abc", 3);
  EXPECT_EQ(c.Position(), 3);  // offset 0 from here: the uncompressed count
  const std::function<void()> misuse[] = {
      [&] { c.Seek(1, soCurrent); },
      [&] { c.Seek(0, soBeginning); },
      [&] { char b; c.Read(&b, 1); },
  };
  for (const auto &f : misuse) {
    try {
      f();
      ADD_FAILURE() << "no exception";
    } catch (const EZCompressionError &e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Invalid ZStream operation!"));
    }
  }
  c.Finish();
  EXPECT_THROW(c.WriteBuffer("d", 1), EZCompressionError);

  TMemoryStream src(out.Data());
  TZDecompressionStream d(src, 0, -15);
  EXPECT_THROW(d.Write("x", 1), EZDecompressionError);
  EXPECT_THROW(d.Seek(-1, soCurrent), EZDecompressionError);
  EXPECT_THROW(d.Seek(5, soEnd), EZDecompressionError);
}

TEST(ZDecompressionStream, SeeksSkipForwardRestartAndFindTheSize) {
  const QByteArray data = mixedData(150000);
  TMemoryStream src(QByteArray("xx") + deflateAll(data, -15) + QByteArray("tail"));
  src.SetPosition(2);
  TZDecompressionStream z(src, 0, -15);
  EXPECT_EQ(z.Seek(100000, soCurrent), 100000);
  char buf[10];
  z.ReadBuffer(buf, 10);
  EXPECT_EQ(QByteArray(buf, 10), data.mid(100000, 10));
  EXPECT_EQ(z.Seek(0, soBeginning), 0);  // back to where the source stood at creation
  z.ReadBuffer(buf, 10);
  EXPECT_EQ(QByteArray(buf, 10), data.left(10));
  EXPECT_EQ(z.Seek(0, soEnd), data.size());
  EXPECT_EQ(z.Size(), data.size());
  EXPECT_EQ(z.Position(), data.size());
  // Copying the whole of it starts from the beginning again.
  TMemoryStream copy;
  copy.CopyFrom(z, 0);
  EXPECT_EQ(copy.Data(), data);
}

TEST(ZStreams, ProgressAfterEachBufferAndCompressionRate) {
  const QByteArray data(1 << 20, 'a');
  TMemoryStream out;
  int calls = 0;
  TZCompressionStream c(out, zcDefault, -15);
  c.SetOnProgress([&](TCustomZStream &) { ++calls; });
  EXPECT_EQ(c.CompressionRate(), 0.0f);
  c.WriteBuffer(data.constData(), data.size());
  c.Finish();
  EXPECT_GE(calls, 1);
  EXPECT_GT(c.CompressionRate(), 99.0f);

  // Incompressible data: every full 64 KiB output buffer is one report.
  const QByteArray noise = bvtest::randomBytes(1 << 20, 4);
  TMemoryStream packed;
  calls = 0;
  {
    TZCompressionStream n(packed, zcFastest, -15);
    n.SetOnProgress([&](TCustomZStream &) { ++calls; });
    n.WriteBuffer(noise.constData(), noise.size());
    n.Finish();
    EXPECT_LT(n.CompressionRate(), 0.0f);
  }
  EXPECT_EQ(calls, int((packed.Data().size() + 65535) / 65536));
  TMemoryStream src(packed.Data());
  TZDecompressionStream d(src, 0, -15);
  int reads = 0;
  d.SetOnProgress([&](TCustomZStream &) { ++reads; });
  EXPECT_EQ(inflateAll(d), noise);
  EXPECT_EQ(reads, int((packed.Data().size() + 65535) / 65536));
}

TEST(ZCompressionStream, AFullDiskRaisesWriteFileStreamErrorWith112) {
  // /dev/full refuses every write with ENOSPC, also for root.
  TExtFileStream full(QStringLiteral("/dev/full"), fmOpenWrite);
  const QByteArray noise = bvtest::randomBytes(300000, 6);
  TZCompressionStream z(full, zcDefault, -15);
  try {
    z.WriteBuffer(noise.constData(), noise.size());
    FAIL() << "no exception";
  } catch (const EWriteFileStreamError &e) {
    EXPECT_EQ(e.ErrorCode(), ERROR_DISK_FULL_CODE);
  }
  // The tail that the finish writes fails the same way, and is reported.
  TExtFileStream full2(QStringLiteral("/dev/full"), fmOpenWrite);
  TZCompressionStream small(full2, zcDefault, -15);
  small.WriteBuffer("abc", 3);
  try {
    small.Finish();
    FAIL() << "no exception";
  } catch (const EWriteFileStreamError &e) {
    EXPECT_EQ(e.ErrorCode(), ERROR_DISK_FULL_CODE);
    EXPECT_EQ(e.Message(), QStringLiteral("There is not enough space on the disk"));
  }
}

TEST(ZCompressionStream, WritesIntoAFileRoundTripThroughTheDescriptor) {
  const QString path = bvtest::newTempDir() + "/data.deflate";
  const QByteArray data = mixedData(500000);
  {
    TExtFileStream f(path, fmCreate);
    f.WriteBuffer("HDR", 3);
    TZCompressionStream z(f, zcMax, -15);
    z.WriteBuffer(data.constData(), data.size());
    z.Finish();
    // The file stream stands after the compressed data, ready for a trailer.
    f.WriteBuffer("END", 3);
  }
  const QByteArray file = bvtest::readFile(path);
  ASSERT_TRUE(file.startsWith("HDR") && file.endsWith("END"));
  EXPECT_EQ(pythonZlib("d", -15, file.mid(3, file.size() - 6)), data);

  TExtFileStream f(path, fmOpenRead);
  f.SetPosition(3);
  TZDecompressionStream z(f, file.size() - 3, -15);
  EXPECT_EQ(inflateAll(z), data);
  EXPECT_EQ(f.Position(), file.size() - 3);
}
