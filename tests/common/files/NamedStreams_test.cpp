// Named streams as "user." extended attributes, checked against getfattr and
// setfattr where they are installed.
#include "files/NamedStreams.h"

#include "ErrorCodes.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// Gives an empty string when the program is not on the PATH; the tests use that to skip or to
// leave out the comparison with the tool.
QString tool(const char *name) { return QStandardPaths::findExecutable(QLatin1String(name)); }

}  // namespace

// Gives each test a new folder holding a file of 12 bytes. A skip in SetUp returns at once and
// keeps the test body from running, so the bodies can rely on stream support and on the tool paths
// having been looked up.
class NamedStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = bvtest::newTempDir(QStringLiteral("streams"));
    file = dir + QStringLiteral("/data.txt");
    bvtest::writeFile(file, "twelve bytes");
    if (!AltStreamsSupported(dir))
      GTEST_SKIP() << "the test folder's file system keeps no user extended attributes (tmpfs before Linux 6.6?)";
    setfattr = tool("setfattr");
    getfattr = tool("getfattr");
  }
  QString dir, file, setfattr, getfattr;
};

TEST_F(NamedStreams, ListsDataStreamThenNamedStreams) {
  if (setfattr.isEmpty()) GTEST_SKIP() << "setfattr (package attr) is not installed";
  // The attribute is written by the tool, so the listing is checked against a writer other than
  // WriteAltStream. The stream name is the attribute name without "user.", put between ":" and
  // ":$DATA".
  ASSERT_EQ(bvtest::run(setfattr, {QStringLiteral("-n"), QStringLiteral("user.Zone.Identifier"), QStringLiteral("-v"),
                                   QStringLiteral("[ZoneTransfer]"), file})
                .exitCode,
            0);
  // Setting a "trusted." attribute needs the CAP_SYS_ADMIN capability, so this step passes only
  // with that privilege.
  ASSERT_EQ(bvtest::run(setfattr, {QStringLiteral("-n"), QStringLiteral("trusted.hidden"), QStringLiteral("-v"),
                                   QStringLiteral("x"), file})
                .exitCode,
            0);
  TWin32FindStream s;
  ASSERT_EQ(FindFirstStream(file, s), 0u);
  EXPECT_TRUE(s.FindHandle);
  EXPECT_EQ(s.Name, QStringLiteral("::$DATA"));
  EXPECT_EQ(s.Size, 12);
  ASSERT_EQ(FindNextStream(s), 0u);
  EXPECT_EQ(s.Name, QStringLiteral(":Zone.Identifier:$DATA"));
  // The 14 characters of "[ZoneTransfer]", brackets included.
  EXPECT_EQ(s.Size, 14);
  // Attributes outside "user." are no streams.
  EXPECT_EQ(FindNextStream(s), 38u);
  // Reaching the end with 38 also gives up the handle, so a further call finds none and returns 6
  // instead of 38 again.
  EXPECT_FALSE(s.FindHandle);
  EXPECT_EQ(FindNextStream(s), 6u);
}

TEST_F(NamedStreams, WriteReadDeleteAgreeWithGetfattr) {
  // The length is given because the value holds a zero byte: 6 letters, the zero, 5 letters and
  // 0xff make 13. Without it the array would end after "binary".
  const QByteArray value("binary\0value\xff", 13);
  ASSERT_EQ(WriteAltStream(file, QStringLiteral("Thumbnail"), value), 0u);
  QByteArray back;
  ASSERT_EQ(ReadAltStream(file, QStringLiteral("Thumbnail"), back), 0u);
  EXPECT_EQ(back, value);
  if (!getfattr.isEmpty()) {
    const bvtest::RunResult r = bvtest::run(
        getfattr, {QStringLiteral("--only-values"), QStringLiteral("-n"), QStringLiteral("user.Thumbnail"), file});
    EXPECT_EQ(r.exitCode, 0);
    // With --only-values getfattr prints the raw bytes and adds no line end, so the output can be
    // compared directly.
    EXPECT_EQ(r.out, value);
  }
  // An empty stream exists and reads empty.
  ASSERT_EQ(WriteAltStream(file, QStringLiteral("Empty"), QByteArray()), 0u);
  // Filled first, so the check below shows that reading an empty stream clears what the caller's
  // buffer held.
  back = "junk";
  EXPECT_EQ(ReadAltStream(file, QStringLiteral("Empty"), back), 0u);
  EXPECT_TRUE(back.isEmpty());

  ASSERT_EQ(DeleteAltStream(file, QStringLiteral("Thumbnail")), 0u);
  EXPECT_EQ(ReadAltStream(file, QStringLiteral("Thumbnail"), back), 2u);
  EXPECT_TRUE(back.isEmpty());
  EXPECT_EQ(DeleteAltStream(file, QStringLiteral("Thumbnail")), 2u);
  if (!getfattr.isEmpty()) {
    // The pattern "-" makes getfattr list attributes of every namespace. The deleted one must be
    // gone and its neighbour still there.
    const bvtest::RunResult r = bvtest::run(getfattr, {QStringLiteral("-d"), QStringLiteral("-m"), QStringLiteral("-"), file});
    EXPECT_FALSE(r.out.contains("Thumbnail"));
    EXPECT_TRUE(r.out.contains("user.Empty"));
  }
}

TEST_F(NamedStreams, ErrorsOfTheSuiteCodeSpace) {
  QByteArray data;
  TWin32FindStream s;
  EXPECT_EQ(FindFirstStream(dir + QStringLiteral("/missing.txt"), s), 2u);
  EXPECT_FALSE(s.FindHandle);
  EXPECT_EQ(FindFirstStream(dir + QStringLiteral("/nofolder/missing.txt"), s), 3u);
  // An empty path counts as a missing file, code 2, while an empty stream name below is a bad
  // parameter, code 87.
  EXPECT_EQ(FindFirstStream(QString(), s), 2u);
  EXPECT_EQ(ReadAltStream(dir + QStringLiteral("/missing.txt"), QStringLiteral("x"), data), 2u);
  EXPECT_EQ(WriteAltStream(dir + QStringLiteral("/missing.txt"), QStringLiteral("x"), "1"), 2u);
  EXPECT_EQ(WriteAltStream(file, QString(), "1"), 87u);
  EXPECT_EQ(ReadAltStream(file, QString(), data), 87u);
  // Larger than any file system keeps in one attribute.
  EXPECT_EQ(WriteAltStream(file, QStringLiteral("big"), QByteArray(1024 * 1024, 'x')), 112u);
  // Linux allows 255 bytes for an attribute name, prefix included; here "user." and 300 letters
  // make 305.
  EXPECT_EQ(WriteAltStream(file, QString(300, QLatin1Char('n')), "1"), 206u);
  // A path below a regular file fails for root too.
  EXPECT_EQ(FindFirstStream(file + QStringLiteral("/below"), s), 3u);
}

TEST_F(NamedStreams, FolderHasNoDataStream) {
  const QString sub = dir + QStringLiteral("/sub");
  ASSERT_TRUE(QDir().mkpath(sub));
  TWin32FindStream s;
  // With neither a data stream nor attributes the very first call already gives the end code 38,
  // and no handle stays open. Once a stream is written, it comes first in the listing.
  EXPECT_EQ(FindFirstStream(sub, s), 38u);
  EXPECT_FALSE(s.FindHandle);
  ASSERT_EQ(WriteAltStream(sub, QStringLiteral("Note"), "abc"), 0u);
  ASSERT_EQ(FindFirstStream(sub, s), 0u);
  EXPECT_EQ(s.Name, QStringLiteral(":Note:$DATA"));
  EXPECT_EQ(s.Size, 3);
  EXPECT_EQ(FindNextStream(s), 38u);
}

TEST_F(NamedStreams, CopyAltStreamsCarriesEveryStream) {
  const QByteArray value("binary\0value\xff", 13);
  ASSERT_EQ(WriteAltStream(file, QStringLiteral("Zone.Identifier"), "[ZoneTransfer]"), 0u);
  ASSERT_EQ(WriteAltStream(file, QStringLiteral("Thumbnail"), value), 0u);
  ASSERT_EQ(WriteAltStream(file, QStringLiteral("Empty"), QByteArray()), 0u);
  const QString copy = dir + QStringLiteral("/copy.txt");
  bvtest::writeFile(copy, "other");
  // The destination starts with one stream that the source has too and one that it lacks. After
  // the copy the first must hold the source's value instead of "old", and the second must be
  // unchanged.
  ASSERT_EQ(WriteAltStream(copy, QStringLiteral("Thumbnail"), "old"), 0u);
  ASSERT_EQ(WriteAltStream(copy, QStringLiteral("Own"), "kept"), 0u);
  ASSERT_EQ(CopyAltStreams(file, copy), 0u);
  const struct {
    const char *name;
    QByteArray value;
  } expected[] = {{"Zone.Identifier", "[ZoneTransfer]"}, {"Thumbnail", value}, {"Empty", QByteArray()}, {"Own", "kept"}};
  for (const auto &e : expected) {
    SCOPED_TRACE(e.name);
    // Junk again, so that "Empty" passes only if the read really empties the buffer.
    QByteArray back = "junk";
    EXPECT_EQ(ReadAltStream(copy, QLatin1String(e.name), back), 0u);
    EXPECT_EQ(back, e.value);
    if (!getfattr.isEmpty()) {
      const bvtest::RunResult r = bvtest::run(
          getfattr, {QStringLiteral("--only-values"), QStringLiteral("-n"), QStringLiteral("user.") + QLatin1String(e.name), copy});
      EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
      EXPECT_EQ(r.out, e.value);
    }
  }
  // Nothing to copy from, or nowhere to keep it: no error.
  EXPECT_EQ(CopyAltStreams(file, QStringLiteral("/proc/self/status")), 0u);
  EXPECT_EQ(CopyAltStreams(QStringLiteral("/proc/self/status"), copy), 0u);
  // Unlike a source that cannot keep streams, a missing source is an error.
  EXPECT_EQ(CopyAltStreams(dir + QStringLiteral("/missing.txt"), copy), 2u);
  // A destination below a regular file fails for root too.
  EXPECT_EQ(CopyAltStreams(file, file + QStringLiteral("/below")), 3u);
}

// A plain TEST without the fixture, so it also runs where SetUp would skip.
TEST(NamedStreamsUnsupported, ReportedCleanly) {
  // /proc keeps no user attributes, for root neither.
  const QString status = QStringLiteral("/proc/self/status");
  EXPECT_FALSE(AltStreamsSupported(status));
  // Direct reads and writes report the lack of support as 50, whereas CopyAltStreams returns 0 for
  // the same path.
  EXPECT_EQ(WriteAltStream(status, QStringLiteral("x"), "1"), 50u);
  QByteArray data;
  EXPECT_EQ(ReadAltStream(status, QStringLiteral("x"), data), 50u);
  // Listing works: the file has just its data stream.
  TWin32FindStream s;
  ASSERT_EQ(FindFirstStream(status, s), 0u);
  EXPECT_EQ(s.Name, QStringLiteral("::$DATA"));
  EXPECT_EQ(FindNextStream(s), 38u);
  // Device nodes cannot carry them either.
  EXPECT_EQ(WriteAltStream(QStringLiteral("/dev/null"), QStringLiteral("x"), "1"), 50u);
}
