// The block-parallel deflate engine: one valid raw deflate stream whatever the
// cut of the blocks, the CRC of the whole input, stops that end the run cleanly,
// and a size close to that of one deflate stream.
#include "archive/ParallelDeflate.h"

#include "TestEnv.h"
#include "archive/ZLibEx.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <zlib.h>

#include <stdexcept>

namespace {

QByteArray textBytes(int size) {
  QByteArray b;
  int i = 0;
  // Multiplying by 7919 modulo the prime 10007 scatters the record numbers (0, 7919, 5831, ...)
  // without a repeat for 10007 lines. The comma operator raises i only after the whole line has
  // been built from it.
  while (b.size() < size)
    b += QByteArray("record ") + QByteArray::number(qint64(i) * 7919 % 10007) + " of the log, state " +
         QByteArray::number(i % 13) + (i % 5 ? " ok\n" : " retry\n"), ++i;
  b.truncate(size);
  return b;
}

// Raw inflate; fails the test on any error or on data after the end.
QByteArray inflateRaw(const QByteArray &in) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  QByteArray out;
  char buf[65536];
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
  z.avail_in = uInt(in.size());
  int rc;
  // Cut-off input cannot loop forever: once inflate can make no more progress it returns
  // Z_BUF_ERROR, which ends the loop and fails the check for Z_STREAM_END.
  do {
    z.next_out = reinterpret_cast<Bytef *>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, int(sizeof buf - z.avail_out));
  } while (rc == Z_OK);
  EXPECT_EQ(rc, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the deflate data";
  inflateEnd(&z);
  return out;
}

// One run over Input, read in pieces of ReadPiece bytes.
struct TRun {
  TParallelDeflate::TResult Result;
  QByteArray Out;
  quint32 Crc;
  qint64 In;
};

// Feeds Input to the engine and collects what it writes. A ReadPiece below the requested count
// makes the reader return short reads, which the engine must not take for the end of the input.
// Crc, TotalIn and TotalOut are read after Run has returned.
TRun runEngine(TParallelDeflate &Engine, const QByteArray &Input, qint64 ReadPiece = 1 << 20,
               const TParallelDeflate::TGate &Gate = {}) {
  qint64 pos = 0;
  TRun r{};
  r.Result = Engine.Run(
      [&](char *Buffer, qint64 Count) {
        // Once the input is used up this is 0, which tells the engine that the input has ended; a
        // negative count would mean a read error.
        const qint64 n = std::min({Count, ReadPiece, qint64(Input.size()) - pos});
        memcpy(Buffer, Input.constData() + pos, size_t(n));
        pos += n;
        return n;
      },
      [&](const char *Data, qint64 Count) { r.Out.append(Data, int(Count)); }, Gate);
  r.Crc = Engine.Crc();
  r.In = Engine.TotalIn();
  EXPECT_EQ(Engine.TotalOut(), r.Out.size());
  return r;
}

quint32 crcOf(const QByteArray &b) {
  return quint32(crc32(0, reinterpret_cast<const Bytef *>(b.constData()), uInt(b.size())));
}

TEST(ParallelDeflate, AnyCutOfTheInputGivesOneStreamOfTheWholeInput) {
  constexpr int block = 32 * 1024;
  const QByteArray random = bvtest::randomBytes(5 * block + 17, 7);
  // The sizes sit on and just beside the block borders, and pieces such as 777 bytes do not divide
  // a block evenly. The repeated text has a period of 16 KiB, within deflate's 32 KiB window, so
  // its matches reach back over the cuts between blocks.
  struct Case {
    const char *name;
    QByteArray data;
    qint64 readPiece;
  } cases[] = {
      {"empty", QByteArray(), 4096},
      {"one byte", QByteArray("x"), 4096},
      {"exactly one block", textBytes(block), 4096},
      {"one block and a byte", textBytes(block + 1), 4096},
      {"exactly four blocks", textBytes(4 * block), 1000},
      {"many blocks of text", textBytes(40 * block + 123), 1 << 20},
      {"incompressible", random, 777},
      {"zeros", QByteArray(9 * block, '\0'), 1 << 20},
      // A match that spans a cut must come out right through the dictionary.
      {"repeat across cuts", textBytes(block / 2).repeated(11), 1 << 20},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TParallelDeflate engine(6, 3, block);
    const TRun r = runEngine(engine, c.data, c.readPiece);
    EXPECT_EQ(r.Result, TParallelDeflate::pdOk);
    EXPECT_EQ(inflateRaw(r.Out), c.data);
    EXPECT_EQ(r.Crc, crcOf(c.data));
    EXPECT_EQ(r.In, c.data.size());
  }
}

TEST(ParallelDeflate, PythonsZlibReadsTheStream) {
  // With 64 KiB blocks this makes 48 full blocks and a last one of only 5 bytes.
  const QByteArray data = textBytes(3 * 1024 * 1024 + 5);
  TParallelDeflate engine(6, 4, 64 * 1024);
  const TRun r = runEngine(engine, data);
  ASSERT_EQ(r.Result, TParallelDeflate::pdOk);
  const QString dir = bvtest::newTempDir();
  bvtest::writeFile(dir + "/raw", r.Out);
  const auto py = bvtest::runPython(QStringLiteral(R"(
import sys, zlib
d = zlib.decompressobj(-15)
out = d.decompress(open(sys.argv[1], 'rb').read())
assert d.eof and not d.unused_data, 'stream does not end where the data ends'
print(len(out), '%08x' % zlib.crc32(out))
)"),
                                    {dir + "/raw"});
  ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
  EXPECT_EQ(QString::fromUtf8(py.out).trimmed(),
            QString::number(data.size()) + " " + QString::asprintf("%08x", crcOf(data)));
}

TEST(ParallelDeflate, SizeStaysWithinOnePercentOfOneStream) {
  const QByteArray data = textBytes(6 * 1024 * 1024);
  // Level -1 is zlib's default, which equals level 6, so the comparison with compress2 at level 6
  // below is like for like.
  TParallelDeflate engine(-1, 4);
  const TRun r = runEngine(engine, data);
  ASSERT_EQ(r.Result, TParallelDeflate::pdOk);
  // compress2 uses this variable both ways: it passes in the capacity of the buffer and comes back
  // as the compressed size.
  uLongf single = compressBound(uLong(data.size()));
  QByteArray one(int(single), '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef *>(one.data()), &single,
                      reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()), 6),
            Z_OK);
  // compress2 adds a 2-byte header and a 4-byte Adler-32 to the raw data.
  const double oneStream = double(single) - 6;
  EXPECT_LE(double(r.Out.size()), oneStream * 1.01) << r.Out.size() << " vs " << oneStream;
}

TEST(ParallelDeflate, GateStopsTheRunBetweenBlocks) {
  const QByteArray data = textBytes(20 * 32 * 1024);
  TParallelDeflate engine(6, 2, 32 * 1024);
  int asked = 0;
  // The gate agrees three times and refuses the fourth. The count of 4 shows that it is not asked
  // again after a refusal, and the input taken is at most the three permitted blocks, 98304 of the
  // 655360 bytes.
  const TRun r = runEngine(engine, data, 1 << 20, [&] { return ++asked <= 3; });
  EXPECT_EQ(r.Result, TParallelDeflate::pdCancelled);
  EXPECT_EQ(asked, 4);
  EXPECT_LE(r.In, 3 * 32 * 1024);
}

TEST(ParallelDeflate, ReadFailureEndsTheRun) {
  TParallelDeflate engine(6, 2, 32 * 1024);
  int calls = 0;
  const auto res = engine.Run(
      [&](char *Buffer, qint64 Count) -> qint64 {
        // The reader otherwise fills every request and never reports an end, so only the -1 on the
        // sixth call can finish this run.
        if (++calls > 5) return -1;
        memset(Buffer, 'a', size_t(Count));
        return Count;
      },
      [](const char *, qint64) {});
  EXPECT_EQ(res, TParallelDeflate::pdReadError);
}

TEST(ParallelDeflate, WriterFailureReachesTheCaller) {
  const QByteArray data = textBytes(10 * 32 * 1024);
  TParallelDeflate engine(6, 4, 32 * 1024);
  qint64 pos = 0;
  int writes = 0;
  // The exception starts inside the writer callback, and Run has to pass it on to its caller
  // instead of turning it into a result code. It comes on the second write, when some output has
  // already been delivered.
  EXPECT_THROW(engine.Run(
                   [&](char *Buffer, qint64 Count) {
                     const qint64 n = std::min(Count, qint64(data.size()) - pos);
                     memcpy(Buffer, data.constData() + pos, size_t(n));
                     pos += n;
                     return n;
                   },
                   [&](const char *, qint64) {
                     if (++writes == 2) throw std::runtime_error("disk full");
                   }),
               std::runtime_error);
}

}  // namespace
