/*
 * Checks property sets that are kept in one extended attribute of a file. WriteFileSummary merges
 * the sets it is given into those already stored and ReadFileSummary brings them back, while
 * EncodeFileSummary and DecodeFileSummary handle the bytes without a file. A set pairs an
 * identifier with a list of property ids and QVariant values. To avoid testing the code only
 * against itself, a Python script parses the stored bytes, and small helpers read, write or build
 * raw attributes, damaged ones included.
 */
#include "files/FileSummary.h"

#include "ScratchMount.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QtEndian>

#include <sys/xattr.h>

using namespace bvtest;

namespace {

const QUuid SetA = QUuid::fromString(QStringLiteral("{f29f85e0-4ff9-1068-ab91-08002b27b3d9}"));
const QUuid SetB = QUuid::fromString(QStringLiteral("{d5cdd502-2e9c-101b-9397-08002b2cf9ae}"));

TFileProperty prop(quint32 id, const QVariant &v) { return TFileProperty{id, v}; }

QByteArray attribute(const QString &path) {
  const QByteArray name = QFile::encodeName(path);
  // Linux limits the value of an extended attribute to 64 KiB, so this buffer holds the longest
  // one; getxattr returns the real length, to which it is cut.
  QByteArray data(65536, '\0');
  const ssize_t n = ::getxattr(name.constData(), FileSummaryXattrName, data.data(), size_t(data.size()));
  if (n < 0) return {};
  data.truncate(n);
  return data;
}

void setAttribute(const QString &path, const QByteArray &data) {
  ASSERT_EQ(::setxattr(QFile::encodeName(path).constData(), FileSummaryXattrName, data.constData(),
                       size_t(data.size()), 0),
            0);
}

// One set holding one property of the given type byte and raw value bytes.
QByteArray oneProperty(quint8 type, const QByteArray &value) {
  // In order: magic and version, a set count of 1, the 16 identifier bytes, a property count of 1,
  // the property id 7, then type and value. The explicit lengths are needed because the literals
  // contain zero bytes, at which a plain C string would end.
  QByteArray b("BVPS\x01", 5);
  b += QByteArray("\x01\0\0\0", 4);
  b += SetA.toRfc4122();
  b += QByteArray("\x01\0\0\0", 4);
  b += QByteArray("\x07\0\0\0", 4);
  b += char(type);
  b += value;
  return b;
}

QByteArray u64(quint64 v) {
  char b[8];
  // Writes the low byte first on any machine, as the layout demands.
  qToLittleEndian(v, b);
  return QByteArray(b, 8);
}

}  // namespace

TEST(FileSummary, EveryValueTypeSurvivesTheFileAndPythonReadsTheLayout) {
  const QString file = newTempDir() + "/doc.txt";
  writeFile(file, "x");
  const QDateTime when = QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15, 678), Qt::UTC);
  TFileSummary in;
  // The values are picked to break easily: the largest quint64 does not fit a signed number, the
  // byte array holds a zero and a byte that is not valid UTF-8, and the last property has no value
  // at all.
  in.append(TFilePropertySet{SetA,
                             {prop(2, QStringLiteral("Titel \u00e4\u20ac")), prop(3, QVariant(true)),
                              prop(4, QVariant(qint64(-5))), prop(5, QVariant(quint64(0xFFFFFFFFFFFFFFFFull))),
                              prop(6, QVariant(2.5)), prop(7, QVariant(QByteArray("\0\x01\xff", 3))),
                              prop(8, QVariant(when)), prop(9, QVariant())}});
  in.append(TFilePropertySet{SetB, {prop(1, QStringLiteral(""))}});
  ASSERT_EQ(WriteFileSummary(file, in), 0);

  TFileSummary out;
  ASSERT_EQ(ReadFileSummary(file, out), 0);
  ASSERT_EQ(out.size(), 2);
  EXPECT_EQ(out[0].FormatId, SetA);
  ASSERT_EQ(out[0].PropArray.size(), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(out[0].PropArray[i].PropId, in[0].PropArray[i].PropId);
    EXPECT_EQ(out[0].PropArray[i].PropVariant, in[0].PropArray[i].PropVariant) << i;
  }
  // Qt treats a null and an empty QString as equal, so this does not say which of the two comes
  // back.
  EXPECT_EQ(out[1].PropArray.value(0).PropVariant.toString(), QString());

  // The attribute follows the documented little-endian layout.
  const RunResult r = runPython(QStringLiteral(
      "import os, struct, sys, uuid\n"
      "b = os.getxattr(sys.argv[1], 'user.borvane.summary')\n"
      "assert b[:5] == b'BVPS\\x01'\n"
      "p = 5\n"
      "def take(n):\n"
      "    global p\n"
      "    p += n\n"
      "    return b[p - n:p]\n"
      "sets, = struct.unpack('<I', take(4))\n"
      "for _ in range(sets):\n"
      "    fmt = uuid.UUID(bytes=take(16))\n"
      "    n, = struct.unpack('<I', take(4))\n"
      "    for _ in range(n):\n"
      "        pid, t = struct.unpack('<IB', take(5))\n"
      "        v = {0: lambda: None, 1: lambda: take(1)[0], 2: lambda: struct.unpack('<q', take(8))[0],\n"
      "             3: lambda: struct.unpack('<Q', take(8))[0], 4: lambda: struct.unpack('<d', take(8))[0],\n"
      "             5: lambda: take(struct.unpack('<I', take(4))[0]).decode('utf-8'),\n"
      "             6: lambda: take(struct.unpack('<I', take(4))[0]).hex(),\n"
      "             7: lambda: struct.unpack('<Q', take(8))[0]}[t]()\n"
      "        print(fmt, pid, t, v)\n"
      "assert p == len(b)\n"),
      {file});
  // The script asserts the header and that no byte is left over, so a wrong layout already shows
  // in its exit code.
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // 2024-02-29 13:14:15.678 UTC in 100 ns ticks since 1601.
  const quint64 ticks = (quint64(when.toMSecsSinceEpoch()) + 11644473600000ull) * 10000ull;
  // Each line gives identifier, property id, type number and value. The bool prints as its byte 1,
  // the byte array as hex, and the empty text leaves a line that ends in a space.
  const QString expected = QStringLiteral(
                               "f29f85e0-4ff9-1068-ab91-08002b27b3d9 2 5 Titel \u00e4\u20ac\n"
                               "f29f85e0-4ff9-1068-ab91-08002b27b3d9 3 1 1\n"
                               "f29f85e0-4ff9-1068-ab91-08002b27b3d9 4 2 -5\n"
                               "f29f85e0-4ff9-1068-ab91-08002b27b3d9 5 3 18446744073709551615\n"
                               "f29f85e0-4ff9-1068-ab91-08002b27b3d9 6 4 2.5\n"
                               "f29f85e0-4ff9-1068-ab91-08002b27b3d9 7 6 0001ff\n"
                               "f29f85e0-4ff9-1068-ab91-08002b27b3d9 8 7 %1\n"
                               "f29f85e0-4ff9-1068-ab91-08002b27b3d9 9 0 None\n"
                               "d5cdd502-2e9c-101b-9397-08002b2cf9ae 1 5 \n")
                               .arg(ticks);
  EXPECT_EQ(QString::fromUtf8(r.out), expected);
}

TEST(FileSummary, DamagedAttributesAreRefusedWhole) {
  const QByteArray good = EncodeFileSummary({TFilePropertySet{SetA, {prop(7, QStringLiteral("ok"))}}});
  // The magic fills bytes 0 to 3, the version byte 4 and the set count bytes 5 to 8, which is why
  // mid(9) goes on after the count. In the UTF-8 case \xc3 announces a second byte that \x28
  // cannot be. 132000000000000001 is one tick past a whole millisecond, since a millisecond has
  // 10000 ticks.
  const struct {
    const char *what;
    QByteArray data;
  } cases[] = {
      {"other magic", "BVPX" + good.mid(4)},
      {"other version", good.left(4) + '\x02' + good.mid(5)},
      {"trailing byte", good + '\0'},
      {"cut short", good.left(good.size() - 1)},
      {"only the header", good.left(5)},
      {"set count beyond the data", good.left(5) + QByteArray("\xff\xff\xff\x7f", 4) + good.mid(9)},
      {"text that is not UTF-8", oneProperty(5, QByteArray("\x02\0\0\0\xc3\x28", 6))},
      {"text length beyond the data", oneProperty(5, QByteArray("\xff\xff\xff\xff", 4) + "abc")},
      {"bool that is neither 0 nor 1", oneProperty(1, QByteArray(1, '\x02'))},
      {"unknown type", oneProperty(8, QByteArray())},
      // A date the writer could not have written: it would read back as another value.
      {"date between milliseconds", oneProperty(7, u64(132000000000000001ull))},
      {"date past the file-time scale", oneProperty(7, u64(0x8000000000000000ull))},
  };
  for (const auto &c : cases) {
    // Starts with one set in it, so the empty result proves that a failed decode clears its
    // output.
    TFileSummary s{TFilePropertySet{SetB, {}}};
    EXPECT_FALSE(DecodeFileSummary(c.data, s)) << c.what;
    EXPECT_TRUE(s.isEmpty()) << c.what;
  }
  TFileSummary s;
  ASSERT_TRUE(DecodeFileSummary(good, s));
  // One tick less than the refused date is a whole millisecond and decodes. This also shows that
  // the hand-built frame is valid, so the cases above fail because of their type or value.
  EXPECT_TRUE(DecodeFileSummary(oneProperty(7, u64(132000000000000000ull)), s));

  // A damaged attribute on a file is reported, not taken for "no sets".
  const QString file = newTempDir() + "/f";
  writeFile(file, "x");
  setAttribute(file, good + '\0');
  TFileSummary read{TFilePropertySet{SetB, {}}};
  EXPECT_EQ(ReadFileSummary(file, read), STG_E_INVALIDHEADER);
  EXPECT_TRUE(read.isEmpty());
}

TEST(FileSummary, DatesBeyondTheScaleAreStoredSoTheAttributeStaysReadable) {
  const QDateTime early(QDate(1500, 6, 1), QTime(12, 0), Qt::UTC);
  const QDateTime late(QDate(40000, 1, 1), QTime(0, 0), Qt::UTC);
  const QDateTime fine(QDate(2020, 1, 2), QTime(3, 4, 5, 6), Qt::UTC);
  // The decoder refuses dates past the scale and ticks between milliseconds, and one refused value
  // loses the whole attribute. So the encoder has to move early and late to ends of the scale that
  // the decoder takes, or fine would be lost with them.
  const TFileSummary in{TFilePropertySet{SetA, {prop(1, early), prop(2, late), prop(3, fine)}}};
  TFileSummary out;
  ASSERT_TRUE(DecodeFileSummary(EncodeFileSummary(in), out));
  ASSERT_EQ(out.value(0).PropArray.size(), 3);
  // The ends of the scale: 1601 and the year 30828.
  EXPECT_EQ(out[0].PropArray[0].PropVariant.toDateTime(), QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC));
  EXPECT_EQ(out[0].PropArray[1].PropVariant.toDateTime().date().year(), 30828);
  EXPECT_EQ(out[0].PropArray[2].PropVariant.toDateTime(), fine);
  // Stored again, the clamped dates stay as they are.
  EXPECT_EQ(EncodeFileSummary(out), EncodeFileSummary(in));
}

TEST(FileSummary, WritingMergesIntoTheFilesSetsByIdentifier) {
  const QString file = newTempDir() + "/f";
  writeFile(file, "x");
  ASSERT_EQ(WriteFileSummary(file, {TFilePropertySet{SetA, {prop(1, QStringLiteral("old")), prop(2, 7)}},
                                    TFilePropertySet{SetB, {prop(1, QStringLiteral("kept"))}}}),
            0);
  // Only SetA with ids 1 and 3 is passed. Id 1 is replaced, id 2 stays, id 3 is added behind them,
  // and SetB, not mentioned, is kept.
  ASSERT_EQ(WriteFileSummary(file, {TFilePropertySet{SetA, {prop(1, QStringLiteral("new")), prop(3, true)}}}), 0);
  TFileSummary out;
  ASSERT_EQ(ReadFileSummary(file, out), 0);
  ASSERT_EQ(out.size(), 2);
  ASSERT_EQ(out[0].PropArray.size(), 3);
  EXPECT_EQ(out[0].PropArray[0].PropVariant, QVariant(QStringLiteral("new")));
  // The 7 went in as an int, but the layout has only 64-bit integers, so the number is compared
  // and not the QVariant.
  EXPECT_EQ(out[0].PropArray[1].PropVariant.toLongLong(), 7);
  EXPECT_EQ(out[0].PropArray[2].PropVariant, QVariant(true));
  EXPECT_EQ(out[1].PropArray.value(0).PropVariant, QVariant(QStringLiteral("kept")));

  // A damaged attribute is replaced by the sets written.
  setAttribute(file, "garbage");
  ASSERT_EQ(WriteFileSummary(file, {TFilePropertySet{SetB, {prop(4, 1.5)}}}), 0);
  ASSERT_EQ(ReadFileSummary(file, out), 0);
  ASSERT_EQ(out.size(), 1);
  EXPECT_EQ(out[0].PropArray.value(0).PropVariant, QVariant(1.5));

  // Nothing to write leaves a file without sets untouched.
  const QString bare = newTempDir() + "/bare";
  writeFile(bare, "x");
  EXPECT_EQ(WriteFileSummary(bare, {}), 0);
  // Looks at the raw attribute, because a stored header with a set count of 0 would also read back
  // as no sets.
  EXPECT_TRUE(attribute(bare).isEmpty());
  EXPECT_EQ(ReadFileSummary(bare, out), 0);
  EXPECT_TRUE(out.isEmpty());
}

TEST(FileSummary, MissingFileIsAnErrorAndAFileSystemWithoutAttributesHoldsNoSets) {
  TFileSummary out{TFilePropertySet{SetA, {}}};
  // out goes in with a set, so the next check shows that a failed read empties it.
  EXPECT_NE(ReadFileSummary(newTempDir() + "/gone", out), 0);
  EXPECT_TRUE(out.isEmpty());
  EXPECT_NE(WriteFileSummary(newTempDir() + "/gone", {TFilePropertySet{SetA, {prop(1, 1)}}}), 0);

  ScratchMount ramfs("ramfs");
  if (!ramfs.mounted()) GTEST_SKIP() << "mounting a ramfs needs root";
  const QString file = ramfs.dir() + "/f";
  writeFile(file, "x");
  // Writing returns 0 although nothing can be kept here, so a 0 does not prove that the sets were
  // stored; only reading them back does.
  EXPECT_EQ(WriteFileSummary(file, {TFilePropertySet{SetA, {prop(1, 1)}}}), 0);
  EXPECT_EQ(ReadFileSummary(file, out), 0);
  EXPECT_TRUE(out.isEmpty());
}
