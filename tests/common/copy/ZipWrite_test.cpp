// The zip writer against the real tools: unzip, zipinfo, 7z, zip and
// python3's zipfile read what it writes; failures leave the archive as it was.
#include "copy/ZipWrite.h"

#include "TestEnv.h"
#include "archive/ZipFormat.h"
#include "archive/ZipReader.h"
#include "crypto/AesLib.h"
#include "files/CopyResults.h"
#include "files/Streams.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Packs small sources with TZipWrite and lets independent programs read the result: unzip, zipinfo
// and Python's zipfile, whose printed lines pythonEntries and pythonDosAttributes turn into lists.
// Details a tool does not show are read from the raw bytes with le16At and le32At or through
// TZipReader. Some tests steer a running AddFile from its progress and time-out callbacks, to
// cancel it, hold it or change its source. Tests of failure compare FilePosition before and after,
// since a failed entry must leave no bytes behind, and an archive is handed to the tools only
// after WriteDirectory.
QString joinP(const QString &dir, const QString &name) { return dir + QLatin1Char('/') + name; }

// Sets the mode with chmod after writing, because the mode of a newly created file is cut by the
// umask and that of chmod is not. A failed ASSERT_EQ leaves only this helper, not the calling
// test.
void writeWithMode(const QString &path, const QByteArray &data, mode_t mode) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  bvtest::writeFile(path, data);
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

QString tool(const char *name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

// Text that deflates well.
QByteArray textBytes(int size) {
  // The number wraps at 97, so a block of 2997 bytes comes round again and again, well inside
  // deflate's 32 KB window. The last line is cut off to hit the size exactly.
  QByteArray b;
  int i = 0;
  while (b.size() < size) b += QByteArray("line ") + QByteArray::number(i++ % 97) + " of a text that repeats\n";
  b.truncate(size);
  return b;
}

// Each entry as python's zipfile sees it: "name|size|crc|compress_type|create_system|mode"
// per line, after testzip found no bad CRC.
QStringList pythonEntries(const QString &zip) {
  // testzip reads all entries and gives the name of the first bad one; sys.exit with a text prints
  // it to stderr and ends with status 1, which the exit code check below reports. The upper 16
  // bits of external_attr hold the Unix mode, printed in octal.
  const auto r = bvtest::runPython(QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    if bad: sys.exit('bad entry ' + bad)
    for i in z.infolist():
        print('%s|%d|%08x|%d|%d|%o' % (i.filename, i.file_size, i.CRC, i.compress_type, i.create_system,
                                       i.external_attr >> 16))
)"),
                                   {zip});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
}

// The DOS attribute byte of each entry's external attributes, as python's zipfile reads it.
QList<quint32> pythonDosAttributes(const QString &zip) {
  const auto r = bvtest::runPython(QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        print(i.external_attr & 0xFF)
)"),
                                   {zip});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  QList<quint32> attrs;
  for (const QByteArray &line : r.out.split('\n'))
    if (!line.isEmpty()) attrs << line.toUInt();
  return attrs;
}

bvtest::RunResult unzipTest(const QString &zip) { return bvtest::run(tool("unzip"), {"-t", zip}); }

std::unique_ptr<TStream> memStream(const QByteArray &data) { return std::make_unique<TMemoryStream>(data); }

// The bytes go through quint8 first, since char may be signed: a byte 0x99 taken as it is would
// fill the upper bits with ones. The caller must keep p and p + 1 inside the array.
quint16 le16At(const QByteArray &b, qint64 p) { return quint16(quint8(b[p]) | (quint8(b[p + 1]) << 8)); }
quint32 le32At(const QByteArray &b, qint64 p) { return quint32(le16At(b, p)) | (quint32(le16At(b, p + 2)) << 16); }

}  // namespace

TEST(ZipWrite, PlainArchiveIsReadByUnzipZipinfoAndPython) {
  const QString src = bvtest::newTempDir(QStringLiteral("src"));
  const QString out = bvtest::newTempDir(QStringLiteral("out"));
  const QByteArray text = textBytes(300000);
  const QByteArray noise = bvtest::randomBytes(70000, 7);
  writeWithMode(joinP(src, "docs/text.txt"), text, 0640);
  writeWithMode(joinP(src, "docs/noise.bin"), noise, 0600);
  writeWithMode(joinP(src, "run.sh"), "#!/bin/sh\necho hi\n", 0755);
  writeWithMode(joinP(src, "empty"), QByteArray(), 0644);
  const QString zip = joinP(out, "plain.zip");
  int ratioText = 0, ratioNoise = 0, ratioStored = 0;
  {
    TZipWrite z(zip, src, QByteArray(), 0, 0);
    z.AddDir(joinP(src, "docs"));
    z.AddFile(joinP(src, "docs/text.txt"), ratioText, true);
    z.AddFile(joinP(src, "docs/noise.bin"), ratioNoise, true);
    z.AddFile(joinP(src, "run.sh"), ratioStored, false);
    z.AddFile(joinP(src, "empty"), true);
    z.WriteDirectory();
  }
  EXPECT_GT(ratioText, 0);
  EXPECT_LT(ratioText, 200);
  EXPECT_EQ(ratioNoise, -1);  // random data does not get smaller
  EXPECT_EQ(ratioStored, -1);

  const auto t = unzipTest(zip);
  EXPECT_EQ(t.exitCode, 0) << t.out.toStdString();
  EXPECT_TRUE(t.out.contains("No errors detected")) << t.out.toStdString();

  const QStringList entries = pythonEntries(zip);
  ASSERT_EQ(entries.size(), 5) << entries.join(u'\n').toStdString();
  // Stored, size and CRC zero, host system 3 for Unix; the mode starts with octal 4 because a
  // folder's type bits are 040000, while regular files show 100000 plus their permissions, as in
  // 100640 below.
  EXPECT_TRUE(entries[0].startsWith("docs/|0|00000000|0|3|4")) << entries[0].toStdString();
  EXPECT_TRUE(entries[1].startsWith("docs/text.txt|300000|")) << entries[1].toStdString();
  EXPECT_TRUE(entries[1].endsWith("|8|3|100640")) << entries[1].toStdString();
  EXPECT_TRUE(entries[2].endsWith("|3|100600")) << entries[2].toStdString();
  EXPECT_TRUE(entries[3].startsWith("run.sh|18|")) << entries[3].toStdString();
  EXPECT_TRUE(entries[3].endsWith("|0|3|100755")) << entries[3].toStdString();
  EXPECT_TRUE(entries[4].startsWith("empty|0|00000000|0|3|100644")) << entries[4].toStdString();
  // The folder carries DOS's directory bit, the files do not.
  const QList<quint32> dos = pythonDosAttributes(zip);
  ASSERT_EQ(dos.size(), 5);
  EXPECT_TRUE(dos[0] & FILE_ATTRIBUTE_DIRECTORY) << dos[0];
  for (int i = 1; i < dos.size(); ++i) EXPECT_FALSE(dos[i] & FILE_ATTRIBUTE_DIRECTORY) << i << ": " << dos[i];

  // zipinfo names the Unix host and the permissions it will restore.
  const auto zi = bvtest::run(tool("zipinfo"), {zip});
  EXPECT_EQ(zi.exitCode, 0);
  EXPECT_TRUE(zi.out.contains("-rwxr-xr-x  2.0 unx")) << zi.out.toStdString();
  EXPECT_TRUE(zi.out.contains("drwx")) << zi.out.toStdString();

  // unzip restores the contents and the mode bits.
  const QString x = bvtest::newTempDir(QStringLiteral("x"));
  const auto ux = bvtest::run(tool("unzip"), {"-q", zip, "-d", x});
  ASSERT_EQ(ux.exitCode, 0) << ux.err.toStdString();
  EXPECT_EQ(bvtest::readFile(joinP(x, "docs/text.txt")), text);
  EXPECT_EQ(bvtest::readFile(joinP(x, "docs/noise.bin")), noise);
  EXPECT_TRUE(QFileInfo(joinP(x, "run.sh")).isExecutable());
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(joinP(x, "docs/noise.bin")).constData(), &st), 0);
  // 0600 is not what a new file gets under a common umask such as 022, so these bits can only have
  // come from the archive. The mask 07777 drops the file type from st_mode.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(ZipWrite, NamesInCodePage437AndUtf8ShowRightInUnzip) {
  const QString src = bvtest::newTempDir(QStringLiteral("src"));
  // Each character of this name exists in code page 437, while the Greek one has letters that do
  // not, so the two files take the writer down both of its ways to store a name.
  const QString oem = QString::fromUtf8("Öl und Käse.txt");
  const QString greek = QString::fromUtf8("λόγος.txt");
  bvtest::writeFile(joinP(src, oem), "oem");
  bvtest::writeFile(joinP(src, greek), "utf8");
  const QString zip = joinP(bvtest::newTempDir(QStringLiteral("out")), "names.zip");
  {
    TZipWrite z(zip, src, QByteArray(), 0, 0);
    z.AddFile(joinP(src, oem), true);
    z.AddFile(joinP(src, greek), true);
    z.WriteDirectory();
  }
  const QByteArray raw = bvtest::readFile(zip);
  // First local header: code page 437 bytes (Ö = 0x99, ä = 0x84), no UTF-8 flag.
  EXPECT_EQ(le16At(raw, 6) & zipfmt::FlagUtf8, 0);
  // The fixed part of a local header is 30 bytes long and keeps the name's length at offset 26.
  // The hex escapes end in time because l and s are no hex digits.
  EXPECT_EQ(raw.mid(30, le16At(raw, 26)), QByteArray("\x99l und K\x84se.txt"));
  TZipReader reader;
  reader.Open(zip);
  ASSERT_EQ(reader.Count(), 2);
  EXPECT_EQ(reader.Entry(1).Flags & zipfmt::FlagUtf8, zipfmt::FlagUtf8);
  EXPECT_EQ(reader.Entry(1).RawName, greek.toUtf8());

  const auto l = bvtest::run(tool("unzip"), {"-l", zip});
  EXPECT_EQ(l.exitCode, 0);
  EXPECT_TRUE(QString::fromUtf8(l.out).contains(oem)) << l.out.toStdString();
  EXPECT_TRUE(QString::fromUtf8(l.out).contains(greek)) << l.out.toStdString();
  const QStringList py = pythonEntries(zip);
  ASSERT_EQ(py.size(), 2);
  EXPECT_TRUE(py[0].startsWith(oem + "|3|"));
  EXPECT_TRUE(py[1].startsWith(greek + "|4|"));
}

TEST(ZipWrite, StreamEntriesAndFolderMarks) {
  const QString src = bvtest::newTempDir(QStringLiteral("src"));
  QDir().mkpath(joinP(src, "sub"));
  bvtest::writeFile(joinP(src, "empty.txt"), QByteArray());
  const QString zip = joinP(bvtest::newTempDir(QStringLiteral("out")), "s.zip");
  TZipWrite z(zip, src, QByteArray(), 0, 0);
  const QByteArray data = textBytes(100000);
  z.AddStream(memStream(data), QStringLiteral("from/stream.txt"), true);
  const qint64 afterStream = z.FilePosition();
  z.AddDir(joinP(src, "sub"));
  EXPECT_GT(z.FilePosition(), afterStream);
  // The folder entry is taken back, and the archive with it.
  EXPECT_EQ(z.RemLastDir(), QStringLiteral("sub/"));
  EXPECT_EQ(z.FilePosition(), afterStream);
  // An empty file is no folder entry: it stays.
  z.AddFile(joinP(src, "empty.txt"), true);
  // The last entry is now an empty file, which has no data either, so size alone must not decide;
  // the empty string says that nothing was removed.
  EXPECT_EQ(z.RemLastDir(), QString());
  EXPECT_EQ(z.Directory().size(), 2u);
  z.WriteDirectory();
  const QStringList py = pythonEntries(zip);
  ASSERT_EQ(py.size(), 2);
  EXPECT_TRUE(py[0].startsWith("from/stream.txt|100000|")) << py[0].toStdString();
  EXPECT_TRUE(py[0].endsWith("|100644")) << py[0].toStdString();
  // A stream has no attributes of its own: it is a file to be archived.
  EXPECT_EQ(pythonDosAttributes(zip).value(0), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_TRUE(py[1].startsWith("empty.txt|0|"));
  EXPECT_EQ(unzipTest(zip).exitCode, 0);
}

TEST(ZipWrite, FailedAddLeavesTheArchiveAsItWas) {
  const QString src = bvtest::newTempDir(QStringLiteral("src"));
  bvtest::writeFile(joinP(src, "a.txt"), textBytes(5000));
  bvtest::writeFile(joinP(src, "big.bin"), bvtest::randomBytes(400000, 3));
  const QString zip = joinP(bvtest::newTempDir(QStringLiteral("out")), "f.zip");
  TZipWrite z(zip, src, QByteArray(), 0, 0);
  z.AddFile(joinP(src, "a.txt"), true);
  const qint64 before = z.FilePosition();

  try {
    z.AddFile(joinP(src, "missing.txt"), true);
    ADD_FAILURE() << "a missing file was added";
  } catch (const EZipError &e) {
    EXPECT_EQ(e.ZipError, 0x4000 | CopyError(crFileNotFound));
    // A source that cannot be found concerns this one entry and leaves ErrorFlag clear; the failed
    // write to the archive below sets it.
    EXPECT_FALSE(z.ErrorFlag());
  }
  EXPECT_EQ(z.FilePosition(), before);

  {
    // Writes beyond this size fail, for root too: the disk is "full" half way.
    bvtest::FileSizeLimit limit(before + 100000);
    try {
      // Passing false stores the data, so all 400000 bytes have to go out and cannot fit into the
      // 100000 that the limit leaves.
      z.AddFile(joinP(src, "big.bin"), false);
      ADD_FAILURE() << "a write beyond the size limit succeeded";
    } catch (const EZipError &e) {
      // The low byte is the bare result code: masking removes the 0x4000 of the zip kind and what
      // CopyError adds above the low byte.
      EXPECT_EQ(e.ZipError & 0xFF, crWriteFile) << e.Message().toStdString();
      EXPECT_TRUE(z.ErrorFlag());
      EXPECT_FALSE(e.SysErrorMsg.isEmpty());
    }
  }
  EXPECT_EQ(z.FilePosition(), before);
  // The position alone could be set back while half an entry stayed on the disk, so the size of
  // the file is checked too.
  EXPECT_EQ(QFileInfo(zip).size(), before);
  z.WriteDirectory();
  const QStringList py = pythonEntries(zip);
  ASSERT_EQ(py.size(), 1);
  EXPECT_TRUE(py[0].startsWith("a.txt|5000|"));
}

TEST(ZipWrite, CancelAndChangedSourceAreFailuresNotEntries) {
  const QString src = bvtest::newTempDir(QStringLiteral("src"));
  const QString big = joinP(src, "big.txt");
  bvtest::writeFile(big, textBytes(3 * 1024 * 1024));
  const QString zip = joinP(bvtest::newTempDir(QStringLiteral("out")), "c.zip");
  TZipWrite z(zip, src, QByteArray(), 0, 64 * 1024);

  // A source that grows while it is read must not become an entry whose CRC
  // and size describe data it does not hold.
  bool appended = false;
  z.SetOnProgress([&](TFileAction, qint64 count, bool) {
    // Waits for a report with bytes behind it, so the change falls in the middle of the reading.
    // The flag lets it happen once; growing the file at each report would feed the reader new data
    // again and again.
    if (count > 0 && !appended) {
      appended = true;
      QFile f(big);
      ASSERT_TRUE(f.open(QIODevice::Append));
      f.write(textBytes(200000));
    }
  });
  try {
    z.AddFile(big, true);
    ADD_FAILURE() << "a source that changed was added";
  } catch (const EZipError &e) {
    EXPECT_EQ(e.ZipError & 0xFF, crSourceChanged);
  }
  EXPECT_EQ(z.FilePosition(), 0);

  bool cancelled = false;
  // Takes the place of the handler above, so this time the source, now 200000 bytes longer, stays
  // unchanged while it is read and the cancel is the only cause of failure.
  z.SetOnProgress([&](TFileAction, qint64 count, bool) {
    if (count > 0 && !cancelled) {
      cancelled = true;
      z.Cancel();
    }
  });
  try {
    z.AddFile(big, true);
    ADD_FAILURE() << "a cancelled entry was added";
  } catch (const EZipError &e) {
    EXPECT_EQ(e.ZipError & 0xFF, crUserBreak);
  }
  EXPECT_EQ(z.FilePosition(), 0);
  EXPECT_TRUE(z.IsEmpty());
}

TEST(ZipWrite, AddFilesTakesEachMatchingFileOnce) {
  const QString src = bvtest::newTempDir(QStringLiteral("src"));
  bvtest::writeFile(joinP(src, "a.txt"), "a");
  bvtest::writeFile(joinP(src, "b.txt"), "b");
  bvtest::writeFile(joinP(src, "a.log"), "log");
  bvtest::writeFile(joinP(src, "c.dat"), "c");
  QDir().mkpath(joinP(src, "a.dir.txt"));  // folders are never taken
  const QString zip = joinP(bvtest::newTempDir(QStringLiteral("out")), "m.zip");
  TZipWrite z(zip, src, QByteArray(), 0, 0);
  int count = 0;
  QStringList errors;
  // The masks overlap: a.txt fits both and must still count once, which makes 3 files, as c.dat
  // fits neither.
  z.AddFiles(src, QStringLiteral("*.txt;a*"), QStringLiteral("in"), count, &errors);
  z.WriteDirectory();
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(errors.isEmpty());
  QStringList names;
  for (const QString &line : pythonEntries(zip)) names << line.section(u'|', 0, 0);
  // The order follows the masks, not the alphabet: first what *.txt finds, then a.log, which only
  // a* matches.
  EXPECT_EQ(names, (QStringList{"in/a.txt", "in/b.txt", "in/a.log"}));
}

TEST(ZipWrite, DosTimesAreClampedToTheirRange) {
  // DOS times hold the years 1980 to 2107; anything outside is clamped, never
  // written as garbage or as the 0xFFFFFFFF of a failed conversion.
  const QString src = bvtest::newTempDir(QStringLiteral("src"));
  const struct {
    const char *name;
    const char *stamp;
    const char *expected;
  } cases[] = {
      {"old.txt", "1975-06-01 12:00:00", "(1980, 1, 1, 0, 0, 0)"},
      {"future.txt", "2150-03-01 12:00:00", "(2107, 12, 31, 23, 59, 58)"},
      {"normal.txt", "2020-02-29 13:14:16", "(2020, 2, 29, 13, 14, 16)"},
  };
  for (const auto &c : cases) {
    bvtest::writeFile(joinP(src, c.name), c.name);
    // touch takes the stamp as local time, and DOS times are local time too, so the figures must
    // come back unchanged. They have steps of two seconds: 16 fits as it is, and the last moment
    // of 2107 is 23:59:58.
    ASSERT_EQ(bvtest::run(QStringLiteral("touch"), {"-d", c.stamp, joinP(src, c.name)}).exitCode, 0);
  }
  const QString zip = joinP(bvtest::newTempDir(QStringLiteral("out")), "t.zip");
  {
    TZipWrite z(zip, src, QByteArray(), 0, 0);
    for (const auto &c : cases) z.AddFile(joinP(src, c.name), true);
    z.WriteDirectory();
  }
  const auto r = bvtest::runPython(QStringLiteral(R"(
import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.date_time)
)"),
                                   {zip});
  const QList<QByteArray> lines = r.out.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 3) << r.out.toStdString() << r.err.toStdString();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lines[i].trimmed(), QByteArray(cases[i].expected)) << cases[i].name;
}

TEST(ZipWrite, SizesAtTheZip64MarkerEscapeToZip64) {
  // 0xFFFFFFFF itself is the marker: a reader would look for a Zip64 field.
  TPkHeader h;
  // One name byte puts the extra fields at CentralHeaderSize + 1 in the record. The three values
  // cover the marker itself, the largest number that still fits and one beyond 32 bits.
  h.FName = "x";
  h.CSize = 0xFFFFFFFFLL;
  h.USize = 0xFFFFFFFELL;
  h.Offset = 0x100000000LL;
  const QByteArray rec = h.CentralRecord();
  EXPECT_EQ(le32At(rec, 20), 0xFFFFFFFFu);  // packed size: in the Zip64 field
  EXPECT_EQ(le32At(rec, 24), 0xFFFFFFFEu);  // unpacked size fits
  EXPECT_EQ(le32At(rec, 42), 0xFFFFFFFFu);  // offset: in the Zip64 field
  const int extraAt = zipfmt::CentralHeaderSize + 1;
  EXPECT_EQ(le16At(rec, extraAt), zipfmt::Zip64ExtraId);
  // Two values of 8 bytes each make 16. The unpacked size is missing since its own field holds it;
  // a reader knows from the markers which values to expect.
  EXPECT_EQ(le16At(rec, extraAt + 2), 16);  // packed size and offset, in that order
  EXPECT_EQ(le32At(rec, extraAt + 4), 0xFFFFFFFFu);
  EXPECT_EQ(le32At(rec, extraAt + 8), 0u);
  EXPECT_EQ(le32At(rec, extraAt + 12), 0u);
  EXPECT_EQ(le32At(rec, extraAt + 16), 1u);
  EXPECT_EQ(le16At(rec, 4), 0x0314);  // made by Unix, version 2.0
}

TEST(ZipWrite, WaitEndsWhenTheWorkerEndsNotAfterAPause) {
  // The time-out question is asked on each 10 ms tick of the wait; a wait that
  // slept a tick per entry would ask it at least once for every entry.
  const QString zip = joinP(bvtest::newTempDir(QStringLiteral("out")), "quick.zip");
  TZipWrite z(zip, QString(), QByteArray(), 0, 4096);
  int asked = 0;
  z.SetOnTimeout([&]() {
    ++asked;
    return false;
  });
  const int entries = 100;
  for (int i = 0; i < entries; ++i)
    z.AddStream(memStream(QByteArray::number(i)), QStringLiteral("n%1.txt").arg(i), true);
  z.WriteDirectory();
  // A tick slept for each entry would make at least 100 questions; the limit of 50 catches that
  // and still leaves room for a slow machine to use up some ticks.
  EXPECT_LT(asked, entries / 2);
  EXPECT_EQ(pythonEntries(zip).size(), entries);
}

TEST(ZipWrite, SuspendHoldsTheWorkerUntilResumed) {
  const QString src = bvtest::newTempDir(QStringLiteral("src"));
  const QByteArray data = textBytes(2 * 1024 * 1024);
  bvtest::writeFile(joinP(src, "slow.txt"), data);
  const QString zip = joinP(bvtest::newTempDir(QStringLiteral("out")), "paused.zip");
  TZipWrite z(zip, src, QByteArray(), 0, 64 * 1024);
  int reports = 0;
  bool suspended = false, resumed = false;
  int reportsWhenPaused = -1, pausedTicks = 0;
  z.SetOnProgress([&](TFileAction, qint64 n, bool) {
    if (n <= 0) return;
    ++reports;
    if (!suspended && reports == 3) {
      suspended = true;
      z.Suspend();
    }
  });
  // Asked on every tick of the wait: while suspended no buffer is read, so
  // no report comes; then the worker is let go.
  z.SetOnTimeout([&]() {
    if (suspended && !resumed) {
      // The first tick takes the number to compare with, not the call of Suspend, so a report that
      // was still on its way then does not count as a violation.
      if (reportsWhenPaused < 0) reportsWhenPaused = reports;
      EXPECT_EQ(reports, reportsWhenPaused);
      // AddFile does not return while the worker is held, so Resume has to come from inside its
      // wait. Three ticks without a new report are the proof that it was really held.
      if (++pausedTicks == 3) {
        resumed = true;
        z.Resume();
      }
    }
    return false;
  });
  z.AddFile(joinP(src, "slow.txt"), true);
  z.WriteDirectory();
  // Shows that ticks did come while the worker was held; the checks inside the callback say
  // nothing if it is never asked.
  EXPECT_TRUE(resumed);
  EXPECT_GT(reports, reportsWhenPaused);
  const QStringList py = pythonEntries(zip);
  ASSERT_EQ(py.size(), 1);
  EXPECT_TRUE(py[0].startsWith("slow.txt|2097152|"));
}
