// Copy threads whose source is the data stream of a device object: read to
// the end, checked against the announced size, finished like every copy.
#include "files/DeviceStream.h"
#include "copy/WinCopyThread.h"

#include "TestEnv.h"

#include <QBuffer>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace bvtest;

namespace {

// Whether the test streams lend their data (as the MTP streams do) or are
// only read; every case runs both ways.
bool Lending = false;

// Delivers Data, then fails with Code after FailAfter bytes (-1: never).
class TestStream : public TDeviceStream {
 public:
  // FLends keeps the mode that was set when the stream was made, so later changes of the global do
  // not affect it. Unbuffered stops QIODevice from reading ahead, which would bring on the failure
  // earlier than the copy asked for it.
  TestStream(QByteArray Data, qint64 FailAfter = -1, int Code = 1167)
      : FData(std::move(Data)), FFailAfter(FailAfter), FCode(Code), FLends(Lending) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return true; }
  // Stays 0 until a read has actually reached the failing point, so a stream that merely ended is
  // not taken for a broken one.
  int ErrorCode() const override { return FFailed ? FCode : 0; }
  bool CanLend() const override { return FLends; }
  // Next has already moved FPos past the block, so its start is FPos - n: after the first 1000
  // bytes the pointer is at offset 0. The data stays owned by the stream, and at the end or on
  // failure the pointer is null.
  qint64 Lend(const char *&Data, qint64 MaxSize) override {
    const qint64 n = Next(MaxSize);
    Data = n > 0 ? FData.constData() + FPos - n : nullptr;
    return n;
  }

 protected:
  qint64 readData(char *data, qint64 max) override {
    const qint64 n = Next(max);
    if (n > 0) memcpy(data, FData.constData() + FPos - n, size_t(n));
    return n;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

 private:
  // Takes the next at most Max bytes: short blocks, as devices give them.
  qint64 Next(qint64 Max) {
    // With FailAfter at 70000, seventy blocks of 1000 bytes succeed and the next call returns -1.
    // At the end of the data the result is 0 instead.
    if (FFailAfter >= 0 && FPos >= FFailAfter) {
      FFailed = true;
      return -1;
    }
    qint64 n = std::min<qint64>({Max, FData.size() - FPos, 1000});
    // Cuts the block so that it ends exactly at the failing point: for 1500 the blocks are 1000
    // and 500.
    if (FFailAfter >= 0) n = std::min(n, FFailAfter - FPos);
    FPos += n;
    return n;
  }

  QByteArray FData;
  qint64 FFailAfter, FPos = 0;
  int FCode;
  bool FFailed = false;
  const bool FLends;
};

class DeviceStreamCopy : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { Lending = GetParam(); }
  // Put back because the plain test below makes its stream without this fixture and would
  // otherwise depend on which case ran before it.
  void TearDown() override { Lending = false; }
};

// The announced size is independent of the data's real length, which lets a test make the two
// disagree; -1 means unknown. A stream passed in takes the place of data.
TFileData record(const QByteArray &data, qint64 announced, std::shared_ptr<QIODevice> stream = nullptr) {
  TFileData f;
  InitFileData(f);
  f.FileName = QStringLiteral("IMG_0001.jpg");
  f.FileSize = announced;
  f.StreamData.FileStream = stream ? stream : std::make_shared<TestStream>(data);
  f.StreamData.BufferSize = 65536;
  f.TimeStamps.Valid = true;
  f.TimeStamps.LastWriteTime = f.TimeStamps.LastAccessTime = UnixTimeToFileTime(1700000000);
  return f;
}

int copy(const TFileData &f, const QString &dest, TCopyOptions options, QString *text = nullptr) {
  // The time stamp option is always added, so each copy also has to apply the record's fixed time.
  TWinCopyThread t(f, dest, nullptr, options | CopyOptions({coTimeStamp}), true);
  t.Start();
  WaitForWorker(t, 1, false);
  if (text) *text = t.SysErrorMsg();
  return t.ErrorCode();
}

TEST_P(DeviceStreamCopy, AShortOrLongStreamIs260AndLeavesNoFile) {
  const QString dir = newTempDir();
  // The stream holds 100000 bytes, so the first announcement is 50000 too many and the second
  // 50000 too few. All six runs use the same name without overwriting, which works only because
  // each leaves nothing there.
  for (qint64 announced : {qint64(150000), qint64(50000)}) {
    for (TCopyOptions o : {CopyOptions({}), CopyOptions({coCompress}), CopyOptions({coZipCompress, coCompress})}) {
      QString text;
      const int code = copy(record(QByteArray(100000, 'd'), announced), dir + QStringLiteral("/x"), o, &text);
      // Only the low twelve bits are compared: 0x104 is the 260 of the test's name.
      EXPECT_EQ(code & 0xFFF, 0x104) << announced << " " << o;
      EXPECT_TRUE(text.contains(QString::number(announced))) << text.toStdString();
      EXPECT_TRUE(QDir(dir).isEmpty());
    }
  }
}

TEST_P(DeviceStreamCopy, AnUnknownSizeIsReadWholeAndAnEmptyObjectGivesAnEmptyCopy) {
  const QString dir = newTempDir();
  const QByteArray data = randomBytes(300000, 9);
  EXPECT_EQ(copy(record(data, -1), dir + QStringLiteral("/plain"), 0), 0);
  EXPECT_EQ(readFile(dir + QStringLiteral("/plain")), data);
  EXPECT_EQ(QFileInfo(dir + QStringLiteral("/plain")).lastModified().toSecsSinceEpoch(), 1700000000);
  EXPECT_EQ(copy(record(data, -1), dir + QStringLiteral("/z.zip"), CopyOptions({coZipCompress, coCompress})), 0);
  // unzip -p writes the unpacked contents to its output, which is compared byte for byte with the
  // original data.
  EXPECT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-p"), dir + QStringLiteral("/z.zip")}).out, data);
  EXPECT_EQ(copy(record({}, 0), dir + QStringLiteral("/empty"), 0), 0);
  EXPECT_EQ(QFileInfo(dir + QStringLiteral("/empty")).size(), 0);
  // Even without any data the result has to be a complete gzip file that gzip -t accepts.
  EXPECT_EQ(copy(record({}, 0), dir + QStringLiteral("/empty.gz"), CopyOptions({coCompress})), 0);
  EXPECT_EQ(run(QStringLiteral("gzip"), {QStringLiteral("-t"), dir + QStringLiteral("/empty.gz")}).exitCode, 0);
}

TEST_P(DeviceStreamCopy, AFailingStreamGivesTheDevicesErrorAndKeepsTheOldTarget) {
  const QString dir = newTempDir();
  writeFile(dir + QStringLiteral("/x"), "old");
  QString text;
  // The stream breaks after 70000 of 200000 bytes. The code 0x1104 carries the same number as a
  // short stream, so the message has to show that the device's own error, 1167 by default, was
  // passed on.
  const int code = copy(record({}, 200000, std::make_shared<TestStream>(QByteArray(200000, 'd'), 70000)),
                        dir + QStringLiteral("/x"), CopyOptions({coOverwrite}), &text);
  EXPECT_EQ(code, 0x1104);
  EXPECT_TRUE(text.contains(QStringLiteral("The device is not connected"))) << text.toStdString();
  EXPECT_EQ(readFile(dir + QStringLiteral("/x")), QByteArray("old"));
}

// The thread is only constructed, never started: the options are already sorted out by then.
// Overwrite is among those given and must survive.
TEST(DeviceStreamCopyOptions, OptionsWithoutMeaningForADeviceObjectAreDropped) {
  const TFileData f = record("abc", 3);
  TWinCopyThread t(f, newTempDir() + QStringLiteral("/x"), nullptr,
                   CopyOptions({coVerify, coAttributes, coPermissions, coOverwrite}), true);
  EXPECT_FALSE(t.Verify());
  EXPECT_FALSE(t.CopyAttr());
  EXPECT_FALSE(t.CopyPermissions());
  EXPECT_TRUE(t.Overwrite());
  EXPECT_TRUE(t.IStreamSource());
}

// Runs each parameterised case twice and ends its name with Read or Lent, so a failure shows which
// way of handing over data was in use.
INSTANTIATE_TEST_SUITE_P(ReadOrLent, DeviceStreamCopy, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "Lent" : "Read"; });

}  // namespace
