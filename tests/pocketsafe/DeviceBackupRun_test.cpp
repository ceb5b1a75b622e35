// The device backup run over a device in memory: what it copies and how,
// the overwrite rules, what a fault leaves behind, and its refusals while it
// runs. Archives are checked with gzip, unzip and 7z.
#include "Clock.h"
#include "pocketsafe/DeviceNames.h"
#include "PocketsafeFixture.h"
#include "pocketsafe/devices/DeviceTimes.h"
#include "FileNameCodec.h"
#include "copy/CopyBatch.h"
#include "files/FileTimes.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <unistd.h>

using namespace bvtest;

namespace {

// A TDateTime counts days, so the time of day is added as a fraction: 12:00 gives 43200 / 86400 =
// 0.5. The result carries no zone. Noon is the default, and callers that need a day boundary pass
// h = 0.
TDateTime at(int y, int m, int d, int h = 12, int mi = 0, int s = 0) {
  return DateTimeOfDate(QDate(y, m, d)) + (h * 3600 + mi * 60 + s) / 86400.0;
}

// A new QFileInfo on each call reads the time from disk, so a value cached before a run is never
// returned.
QDateTime mtimeOf(const QString &path) { return QFileInfo(path).lastModified(); }

// Tests fill the device through state, call open(), set options and then call runFolders() with
// object ids. All objects are added before open() here; a test that adds more afterwards has to
// refresh the content before its next run.
class DeviceRun : public DeviceRunFixture {
 protected:
  // Internal storage/DCIM with three files and a sub-folder.
  void fillCamera() {
    // Add takes the id, the parent's id, the name and the type, then the bytes and the
    // device-local time. Runs select by id, while names make up the destination path.
    state->Add("s1", DeviceObjectId, "Internal storage", ctFunctionalObject);
    state->Add("f1", "s1", "DCIM", ctFolder);
    state->Add("p1", "f1", "photo.jpg", ctImage, randomBytes(70000, 1), at(2026, 1, 10));
    state->Add("p2", "f1", "notes.txt", ctDocument, QByteArray(50000, 'n'), at(2026, 2, 10));
    state->Add("p3", "f1", "README", ctGenericFile, "readme", at(2026, 3, 10));
    state->Add("f2", "f1", "Sub", ctFolder);
    state->Add("p4", "f2", "deep.txt", ctDocument, "deep", at(2026, 3, 10));
    // An empty folder has no file to show that it was visited, so it is checked as a directory on
    // disk.
    state->Add("f3", "s1", "Empty", ctFolder);
  }
  QString camera() const { return dest + QStringLiteral("/Internal storage/DCIM"); }
};

TEST_F(DeviceRun, PlainCopiesKeepTheDeviceTimesAndMirrorTheDevicePath) {
  // The zone is pinned because device times are local: the expected UTC time below would otherwise
  // depend on the machine running the test.
  ScopedZone zone("Europe/Berlin");
  fillCamera();
  open();
  runFolders({"s1"});
  // The list is in plain character order, capitals before small letters, hence README and Sub
  // before notes.txt. It holds files only, so the folder Empty does not show in it.
  EXPECT_EQ(destFiles(), (QStringList{"Internal storage/DCIM/README", "Internal storage/DCIM/Sub/deep.txt",
                                     "Internal storage/DCIM/notes.txt", "Internal storage/DCIM/photo.jpg"}));
  EXPECT_TRUE(QFileInfo(dest + QStringLiteral("/Internal storage/Empty")).isDir());  // visited, nothing in it
  EXPECT_EQ(readFile(camera() + QStringLiteral("/photo.jpg")), randomBytes(70000, 1));
  // The device's local 12:00 is 11:00 UTC in winter.
  EXPECT_EQ(mtimeOf(camera() + QStringLiteral("/photo.jpg")).toUTC(),
            QDateTime(QDate(2026, 1, 10), QTime(11, 0), Qt::UTC));
  // The second folder search below ends in a line break on purpose. Without it, it would also
  // match the start of the "DCIM\Sub" line, both positions would be equal and the order check
  // would fail.
  const QString l = log();
  // The deepest folders come first.
  EXPECT_LT(l.indexOf(QStringLiteral("Subdirectory: Internal storage\\DCIM\\Sub")),
            l.indexOf(QStringLiteral("Subdirectory: Internal storage\\DCIM\n")));
  EXPECT_TRUE(l.contains(QStringLiteral("    + Copied: photo.jpg")));
  EXPECT_TRUE(l.endsWith(QStringLiteral("  4 files copied"))) << l.toStdString();
}

TEST_F(DeviceRun, EachFileIsCompressedByItselfAsGzipOrZipAsRealToolsRead) {
  fillCamera();
  open();
  options.Compress = true;
  runFolders({"f1"});
  // In gzip mode photo.jpg is copied plain and gets no suffix, because its type is on the
  // no-compression list. In zip mode further down the same file still gets an archive, with its
  // bytes stored.
  EXPECT_EQ(destFiles(), (QStringList{"Internal storage/DCIM/README.gz", "Internal storage/DCIM/Sub/deep.txt.gz",
                                     "Internal storage/DCIM/notes.txt.gz", "Internal storage/DCIM/photo.jpg"}));
  const QString gz = camera() + QStringLiteral("/notes.txt.gz");
  EXPECT_EQ(run(QStringLiteral("gzip"), {QStringLiteral("-t"), gz}).exitCode, 0);
  EXPECT_EQ(run(QStringLiteral("gzip"), {QStringLiteral("-dc"), gz}).out, QByteArray(50000, 'n'));
  // The member is named after the object, not after a path.
  const RunResult name = runPython(QStringLiteral(
      "import sys,struct\nd=open(sys.argv[1],'rb').read();f=d[3];p=10\n"
      "if f&4: p+=2+struct.unpack('<H',d[p:p+2])[0]\nif f&8: print(d[p:d.index(b'\\0',p)].decode('latin1'))\n"),
      {gz});
  // The script walks the gzip header: the flags are at offset 3 and the fixed part is 10 bytes
  // long. Flag 4 means an extra field to skip, 2 length bytes plus its content; flag 8 means a
  // zero-terminated name follows.
  EXPECT_EQ(name.out.trimmed(), QByteArray("notes.txt"));

  // Compress is still on from the first half; ZipCompress only switches the format. The
  // destination is emptied so that the .gz files do not turn up in the next listing.
  options.ZipCompress = true;
  QDir(dest).removeRecursively();
  QDir().mkpath(dest);
  runFolders({"f1"});
  EXPECT_EQ(destFiles(), (QStringList{"Internal storage/DCIM/README.zip", "Internal storage/DCIM/Sub/deep.txt.zip",
                                     "Internal storage/DCIM/notes.txt.zip", "Internal storage/DCIM/photo.jpg.zip"}));
  // Two independent readers test each archive, once with stored and once with deflated content, so
  // a file that only one tool tolerates does not pass.
  for (const char *f : {"/photo.jpg.zip", "/notes.txt.zip"}) {
    const QString zip = camera() + QString::fromUtf8(f);
    EXPECT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}).exitCode, 0) << f;
    EXPECT_EQ(run(QStringLiteral("7z"), {QStringLiteral("t"), zip}).exitCode, 0) << f;
  }
  EXPECT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-p"), camera() + QStringLiteral("/photo.jpg.zip")}).out,
            randomBytes(70000, 1));
  // jpg is on the no-compression list: stored; text is deflated.
  EXPECT_TRUE(run(QStringLiteral("unzip"), {QStringLiteral("-v"), camera() + QStringLiteral("/photo.jpg.zip")})
                  .out.contains("Stored"));
  // Only the start of the method name is matched, since unzip adds a level mark after it.
  EXPECT_TRUE(run(QStringLiteral("unzip"), {QStringLiteral("-v"), camera() + QStringLiteral("/notes.txt.zip")})
                  .out.contains("Defl"));
}

TEST_F(DeviceRun, FilterAndTimeSlotChooseTheFilesAndSkippedOnesLeaveNoLine) {
  fillCamera();
  open();
  // Both conditions must hold. photo.jpg and README fail the name filter, notes.txt passes it but
  // dates from 10 February, and deep.txt of 10 March passes both.
  options.Filter.SetMode(fmInclude);
  options.Filter.SetFilter(QStringLiteral("*.txt"));
  options.TimePeriod.Mode = tmNewer;
  options.TimePeriod.Dat1 = at(2026, 3, 1, 0);
  runFolders({"f1"});
  EXPECT_EQ(destFiles(), QStringList{"Internal storage/DCIM/Sub/deep.txt"});
  // A file left out by the filter or the time slot is not mentioned at all, unlike one held back
  // by the overwrite rule, which gets a "- Skipped" line.
  EXPECT_FALSE(log().contains(QStringLiteral("notes.txt")));
}

TEST_F(DeviceRun, SelectionsAreCopiedOncePerSelectionAndTheDeviceNodeCopiesNothing) {
  fillCamera();
  open();
  runFolders({"DEVICE"});
  EXPECT_TRUE(destFiles().isEmpty());
  EXPECT_TRUE(log().contains(QStringLiteral("No files copied")));
  // f2 lies inside f1, so deep.txt is reached twice. With owAll the second visit replaces the
  // first copy and logs "Updated". Each selection has its own summary: 4 files for f1, then 1 for
  // f2.
  options.Overwrite = owAll;
  runFolders({"f1", "f2"});
  EXPECT_EQ(log().count(QStringLiteral("+ Copied: deep.txt")), 1);
  EXPECT_EQ(log().count(QStringLiteral("+ Updated: deep.txt")), 1);
  EXPECT_TRUE(log().contains(QStringLiteral("  4 files copied\n")));
  EXPECT_TRUE(log().endsWith(QStringLiteral("  1 file copied")));
}

struct OverwriteCase {
  int rule;
  int targetAgeDays;  // the existing target is this much older than the device file (negative: newer; 0: same)
  // True expects the device's bytes and an "Updated" line, false the old bytes and a "Skipped"
  // line.
  bool copied;
};

class DeviceRunOverwrite : public DeviceRun, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(DeviceRunOverwrite, TheRuleDecides) {
  const OverwriteCase c = GetParam();
  state->Add("s1", DeviceObjectId, "S", ctFunctionalObject);
  state->Add("p1", "s1", "a.txt", ctDocument, "new", at(2026, 2, 10));
  open();
  writeFile(dest + QStringLiteral("/S/a.txt"), "old");
  TFileTime t;
  // The target's time goes through the same local-to-UTC conversion as a device time, so an age of
  // 0 means the same instant. An age of 1 gives 9 February and -1 gives 11 February.
  ASSERT_TRUE(DeviceTimeToUtc(at(2026, 2, 10 - c.targetAgeDays), t));
  // This has to follow writeFile, which would set the time to now. It asserts because a wrong
  // stamp would make the case test another rule.
  ASSERT_EQ(SetFileLastWriteTime(dest + QStringLiteral("/S/a.txt"), t, false), 0u);
  options.Overwrite = c.rule;
  runFolders({"s1"});
  EXPECT_EQ(readFile(dest + QStringLiteral("/S/a.txt")), c.copied ? QByteArray("new") : QByteArray("old"));
  EXPECT_TRUE(log().contains(c.copied ? QStringLiteral("+ Updated: a.txt") : QStringLiteral("- Skipped: a.txt")));
}

// Under owOlder an equal time counts as up to date. The owAll case has a newer target and the
// owNone case an older one, to show that neither rule lets the time decide.
INSTANTIATE_TEST_SUITE_P(Rules, DeviceRunOverwrite,
                         ::testing::Values(OverwriteCase{owOlder, 1, true}, OverwriteCase{owOlder, 0, false},
                                           OverwriteCase{owOlder, -1, false}, OverwriteCase{owAll, -1, true},
                                           OverwriteCase{owNone, 1, false}));

TEST_F(DeviceRun, AFailedUpdateLeavesTheOldCopyAndItsTimeAlone) {
  state->Add("s1", DeviceObjectId, "S", ctFunctionalObject);
  // Add returns a reference to the stored object, so the fault can be set in place. The stream
  // breaks after 5000 of 10000 bytes, when part of the new content has already been read.
  state->Add("p1", "s1", "a.txt", ctDocument, QByteArray(10000, 'n'), at(2026, 2, 10)).FailAfter = 5000;
  open();
  const QString target = dest + QStringLiteral("/S/a.txt");
  writeFile(target, "old");
  // This stamp lies in 2001, well before the device file's date, so owOlder also tries the copy
  // instead of skipping it.
  ASSERT_EQ(SetFileLastWriteTime(target, UnixTimeToFileTime(1000000000), false), 0u);
  // The second rule runs on what the first one left behind, which works only because a failed copy
  // leaves the target untouched.
  for (int rule : {owOlder, owAll}) {
    options.Overwrite = rule;
    runFolders({"s1"});
    EXPECT_EQ(readFile(target), QByteArray("old"));
    EXPECT_EQ(mtimeOf(target).toSecsSinceEpoch(), 1000000000);  // never stamped as if copied
    EXPECT_EQ(destFiles(), QStringList{"S/a.txt"});              // no temporary file left
    EXPECT_TRUE(log().contains(QStringLiteral("  *** "))) << log().toStdString();
    // The line of a file comes with its outcome: a failed copy is never "updated".
    EXPECT_FALSE(log().contains(QStringLiteral("Updated"))) << log().toStdString();
  }
}

// announced is the size the device reports, with -1 for unknown; actual is the number of bytes its
// stream really delivers.
struct StreamCase {
  const char *name;
  qint64 announced;
  int actual;
  bool ok;
};

class DeviceRunStreams : public DeviceRun, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(DeviceRunStreams, TheStreamIsReadToItsEndAndMustMatchTheAnnouncedSize) {
  const StreamCase c = GetParam();
  state->Add("s1", DeviceObjectId, "S", ctFunctionalObject);
  // Info.Size is overwritten after Add, so the reported size and the data can disagree.
  state->Add("p1", "s1", "a.txt", ctDocument, QByteArray(c.actual, 'x')).Info.Size = c.announced;
  open();
  for (int mode = 0; mode < 3; ++mode) {  // plain, gzip, zip
    options.Compress = mode > 0;
    options.ZipCompress = mode == 2;
    // Each mode starts without a destination folder, so the run has to create it, and no file of
    // an earlier mode can be mistaken for a result.
    QDir(dest).removeRecursively();
    runFolders({"s1"});
    const QString suffix = mode == 0 ? QString() : mode == 1 ? QStringLiteral(".gz") : QStringLiteral(".zip");
    EXPECT_EQ(QFileInfo::exists(dest + QStringLiteral("/S/a.txt") + suffix), c.ok) << c.name << mode;
    // The mismatch is logged exactly when no file is left, whether the stream ends too early or
    // goes on too long.
    EXPECT_EQ(log().contains(QStringLiteral("Size mismatch")), !c.ok) << c.name << mode << log().toStdString();
    if (c.ok && mode == 0) EXPECT_EQ(readFile(dest + QStringLiteral("/S/a.txt")), QByteArray(c.actual, 'x'));
    if (c.ok && mode == 1)
      EXPECT_EQ(run(QStringLiteral("gzip"), {QStringLiteral("-dc"), dest + QStringLiteral("/S/a.txt.gz")}).out,
                QByteArray(c.actual, 'x'));
    if (c.ok && mode == 2)
      EXPECT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-p"), dest + QStringLiteral("/S/a.txt.zip")}).out,
                QByteArray(c.actual, 'x'));
  }
}

// With an unknown size there is nothing to compare, so 70000 bytes are accepted as they come. An
// empty file is a valid copy and must exist afterwards. The last argument names each case in the
// test output.
INSTANTIATE_TEST_SUITE_P(Sizes, DeviceRunStreams,
                         ::testing::Values(StreamCase{"short", 70000, 50000, false},
                                           StreamCase{"long", 50000, 70000, false},
                                           StreamCase{"unknown", -1, 70000, true},
                                           StreamCase{"empty", 0, 0, true}, StreamCase{"exact", 70000, 70000, true}),
                         [](const auto &i) { return std::string(i.param.name); });

TEST_F(DeviceRun, AnObjectThatCannotBeOpenedIsLogged) {
  state->Add("s1", DeviceObjectId, "S", ctFunctionalObject);
  // One object that fails to open costs only itself: the run goes on, fine.txt is copied and
  // locked.txt leaves no empty file behind.
  state->Add("p1", "s1", "locked.txt", ctDocument, "x").OpenFails = true;
  state->Add("p2", "s1", "fine.txt", ctDocument, "y");
  open();
  runFolders({"s1"});
  EXPECT_TRUE(log().contains(QStringLiteral("  *** Could not open \"locked.txt\" on the device: Access is denied")))
      << log().toStdString();
  EXPECT_EQ(destFiles(), QStringList{"S/fine.txt"});
}

TEST_F(DeviceRun, ADeviceThatVanishesMidRunEndsTheRunWithOneLineAndNoPartialFile) {
  state->Add("s1", DeviceObjectId, "S", ctFunctionalObject);
  state->Add("f1", "s1", "Sub", ctFolder);
  state->Add("p0", "f1", "deep.bin", ctGenericFile, randomBytes(1000, 1));
  state->Add("p1", "s1", "first.bin", ctGenericFile, randomBytes(20000, 2));
  state->Add("p2", "s1", "second.bin", ctGenericFile, randomBytes(200000, 3));
  state->Add("p3", "s1", "third.bin", ctGenericFile, randomBytes(20000, 4));
  // Outside the time slot: never asked for once the device has gone.
  state->Add("p4", "s1", "old.bin", ctGenericFile, randomBytes(20000, 5), at(2001, 1, 1));
  state->Add("s2", DeviceObjectId, "T", ctFunctionalObject);
  state->Add("p5", "s2", "later.bin", ctGenericFile, randomBytes(100, 6));
  open();
  // deep.bin and first.bin come to 21000 bytes together, so the limit of 100000 can only be passed
  // while second.bin is being read.
  state->OnRead = [this](qint64 done) {
    if (done > 100000) state->Gone = true;  // unplugged half way through the second file
  };
  options.TimePeriod.Mode = tmNewer;
  options.TimePeriod.Dat1 = at(2020, 1, 1, 0);
  runFolders({"s1", "s2"});
  EXPECT_EQ(destFiles(), (QStringList{"S/Sub/deep.bin", "S/first.bin"}));
  EXPECT_EQ(readFile(dest + QStringLiteral("/S/first.bin")), randomBytes(20000, 2));
  // The four files not copied are second.bin, third.bin, old.bin and later.bin. old.bin counts
  // although the time slot would have left it out, and later.bin although its selection was never
  // begun. A single line stands for all of them.
  EXPECT_EQ(backup->LogLines().filter(QStringLiteral("***")),
            QStringList{QStringLiteral("  *** The device is no longer connected: the backup ends with 2 files copied "
                                       "and 4 files not copied")})
      << log().toStdString();
  EXPECT_FALSE(log().contains(QStringLiteral("third.bin")));
  EXPECT_FALSE(log().contains(QStringLiteral("later.bin")));
  EXPECT_FALSE(log().contains(QStringLiteral("Subdirectory: T")));
  // Both values can still be read after the run, so a caller can tell a lost device from an
  // ordinary end.
  EXPECT_TRUE(backup->DeviceGone());
  EXPECT_EQ(backup->CopiedCount(), 2);
}

TEST_F(DeviceRun, NamesTheDestinationCannotTellApartEachKeepACopyOfTheirOwn) {
  state->Add("s1", DeviceObjectId, "S", ctFunctionalObject);
  // ":" and "?" both become "_", so all three names end up as a_b.txt. Each file holds its own
  // name as content, which shows later whose bytes a copy contains.
  const QStringList names = {QStringLiteral("a:b.txt"), QStringLiteral("a?b.txt"), QStringLiteral("a_b.txt")};
  for (int i = 0; i < names.size(); ++i)
    state->Add(QStringLiteral("p%1").arg(i), "s1", names[i], ctDocument, names[i].toUtf8(), at(2026, 2, 10));
  // A folder whose safe name is that of the files.
  state->Add("f1", "s1", "a*b.txt", ctFolder);
  state->Add("p9", "f1", "inner.txt", ctDocument, "inner");
  open();
  // Plain files and folders compete for the same names: the folder gets "a_b (2).txt" and a:b.txt
  // moves on to (3). With compression the files end in .gz, so the folder can keep a_b.txt and
  // a:b.txt gets (2).
  const struct {
    bool compress;
    const char *warning;
    const char *inner;
  } modes[] = {
      {false, "    ! \"a:b.txt\" is stored as \"a_b (3).txt\" because \"a_b.txt\" is stored as \"a_b.txt\"",
       "S/a_b (2).txt/inner.txt"},
      {true, "    ! \"a:b.txt\" is stored as \"a_b (2).txt.gz\" because \"a_b.txt\" is stored as \"a_b.txt.gz\"",
       "S/a_b.txt/inner.txt.gz"},
  };
  for (const auto &m : modes) {
    QDir(dest).removeRecursively();
    options.Compress = m.compress;
    runFolders({"s1"});
    // Every file's bytes are found in a file of its own.
    QSet<QByteArray> found;
    for (const QString &f : destFiles())
      found.insert(m.compress ? run(QStringLiteral("gzip"), {QStringLiteral("-dc"), dest + u'/' + f}).out
                              : readFile(dest + u'/' + f));
    for (const QString &n : names) EXPECT_TRUE(found.contains(n.toUtf8())) << n.toStdString() << m.compress;
    EXPECT_TRUE(found.contains("inner"));
    // The extra one is inner.txt. An equal count also means that no copy was overwritten by
    // another and none was made twice.
    EXPECT_EQ(destFiles().size(), names.size() + 1) << destFiles().join(u' ').toStdString();
    // The name that needs no change keeps it; the others are told in a warning.
    const QString kept = dest + QStringLiteral("/S/a_b.txt") + (m.compress ? QStringLiteral(".gz") : QString());
    EXPECT_EQ(m.compress ? run(QStringLiteral("gzip"), {QStringLiteral("-dc"), kept}).out : readFile(kept),
              QByteArray("a_b.txt"));
    EXPECT_TRUE(backup->LogLines().contains(QString::fromUtf8(m.warning))) << log().toStdString();
    EXPECT_TRUE(destFiles().contains(QString::fromUtf8(m.inner))) << destFiles().join(u' ').toStdString();
    // Another run takes the same names: nothing new, everything up to date.
    const QStringList before = destFiles();
    // If the names were handed out differently this time, a file would be compared with another
    // file's copy or stored again. All four files must be skipped instead.
    runFolders({"s1"});
    EXPECT_EQ(destFiles(), before);
    EXPECT_EQ(log().count(QStringLiteral("- Skipped: ")), names.size() + 1) << log().toStdString();
  }
}

TEST_F(DeviceRun, FoldersAndEntriesThatCannotBeReadAreErrorsAndOtherEntriesAreNamed) {
  state->Add("s1", DeviceObjectId, "S", ctFunctionalObject);
  state->Add("f1", "s1", "Locked", ctFolder).ListFails = true;
  state->Add("p1", "s1", "fine.txt", ctDocument, "fine");
  // Adds an entry that carries a fault. Only efUnreadable gets an error code, as its log line ends
  // in a system message; the other kinds are described by fixed words.
  const auto entry = [this](const char *id, const char *name, TEntryFault fault) {
    TFakeObject &o = state->Add(QString::fromLatin1(id), "s1", QString::fromUtf8(name), ctUnknown);
    o.Info.Fault = fault;
    o.Info.FaultCode = fault == efUnreadable ? ERROR_ACCESS_DENIED_CODE : 0;
  };
  entry("e1", "broken-link.jpg", efDanglingLink);
  entry("e2", "pipe", efSpecial);
  entry("e3", "loop", efFolderLink);
  entry("e4", "secret.txt", efUnreadable);
  open();
  runFolders({"s1"});
  EXPECT_EQ(destFiles(), QStringList{"S/fine.txt"});
  // Only what should have been readable counts as an error, and it is logged with its path. Links
  // without a target, special files and folder links are skipped with a note giving their name and
  // the reason.
  const QStringList errors = backup->LogLines().filter(QStringLiteral("  *** "));
  EXPECT_EQ(errors, (QStringList{QStringLiteral("  *** Could not read the directory \"S\\Locked\": Access is denied"),
                                 QStringLiteral("  *** Could not read \"S\\secret.txt\": Access is denied")}))
      << log().toStdString();
  EXPECT_EQ(backup->ErrorCount(), 2);
  for (const char *skipped : {"    - Skipped: broken-link.jpg (a link whose target is missing)",
                              "    - Skipped: pipe (not a regular file)", "    - Skipped: loop (a link to a directory)"})
    EXPECT_TRUE(backup->LogLines().contains(QString::fromUtf8(skipped))) << skipped << "\n" << log().toStdString();
}

TEST_F(DeviceRun, ANameWithALineBreakOrBytesThatAreNotTextStaysOneLogLine) {
  state->Add("s1", DeviceObjectId, "S", ctFunctionalObject);
  state->Add("p1", "s1", QStringLiteral("two\nlines.txt"), ctDocument, "two");
  // The byte E9 followed by "." is not valid UTF-8. DecodeFileName keeps it recognisable, so the
  // log can show it as \xE9 while the stored name gets "_".
  state->Add("p2", "s1", DecodeFileName(QByteArray("caf\xe9.txt")), ctDocument, "cafe");
  open();
  runFolders({"s1"});
  for (const QString &line : backup->LogLines()) EXPECT_FALSE(line.contains(u'\n')) << line.toStdString();
  EXPECT_TRUE(backup->LogLines().contains(QStringLiteral("    + Copied: two\\nlines.txt"))) << log().toStdString();
  EXPECT_TRUE(backup->LogLines().contains(QStringLiteral("    + Copied: caf\\xE9.txt"))) << log().toStdString();
  EXPECT_EQ(destFiles(), (QStringList{"S/caf_.txt", "S/two_lines.txt"}));
}

// The copies of a run are flushed together: the syncfs calls are counted.
int SyncFsCalls = 0;
// Passes the call on to the real syncfs and returns its result, so the run behaves as usual while
// being counted. The hook is a plain function pointer, which is why the counter is a global.
int CountingSyncFs(int Fd) {
  ++SyncFsCalls;
  return ::syncfs(Fd);
}

TEST_F(DeviceRun, CopiesAreFlushedTogetherAndTheirLinesKeepTheOrderOfTheFiles) {
  state->Add("s1", DeviceObjectId, "S", ctFunctionalObject);
  state->Add("f1", "s1", "Sub", ctFolder);
  for (int i = 0; i < 3; ++i)
    state->Add(QStringLiteral("d%1").arg(i), "f1", QStringLiteral("deep%1.txt").arg(i), ctDocument, "d");
  for (int i = 0; i < 7; ++i)
    state->Add(QStringLiteral("p%1").arg(i), "s1", QStringLiteral("file%1.txt").arg(i), ctDocument, "p");
  open();
  // The hook is shared by all batches, so the saved function has to be put back before the test
  // ends.
  const TCopyBatch::TSyncFsFunc saved = TCopyBatch::SyncFsHook();
  TCopyBatch::SyncFsHook() = &CountingSyncFs;
  SyncFsCalls = 0;
  runFolders({"s1"});
  // One flush covers all ten files, three in Sub and seven in S, so a batch is not closed at the
  // end of a folder.
  EXPECT_EQ(SyncFsCalls, 1);
  EXPECT_EQ(destFiles().size(), 10);
  const QStringList lines = backup->LogLines();
  EXPECT_LT(lines.indexOf(QStringLiteral("    + Copied: deep2.txt")),
            lines.indexOf(QStringLiteral("  Subdirectory: S")));
  // The folder's heading comes directly before its first file, although the lines of copies wait
  // for the flush.
  EXPECT_EQ(lines.indexOf(QStringLiteral("  Subdirectory: S")) + 1, lines.indexOf(QStringLiteral("    + Copied: file0.txt")));
  EXPECT_EQ(lines.last(), QStringLiteral("  10 files copied"));

  // Smaller batches: three files each.
  QDir(dest).removeRecursively();
  SyncFsCalls = 0;
  // At most three files go into a batch; the second limit is far too high to matter here. Ten
  // files make batches of 3, 3, 3 and 1, hence four flushes.
  backup->SetBatchLimits(3, 1 << 30);
  runFolders({"s1"});
  TCopyBatch::SyncFsHook() = saved;
  EXPECT_EQ(SyncFsCalls, 4);
  EXPECT_EQ(destFiles().size(), 10);
}

TEST_F(DeviceRun, AStopLeavesEveryTargetAsItWasOrWhole) {
  state->Add("s1", DeviceObjectId, "S", ctFunctionalObject);
  for (int i = 0; i < 5; ++i)
    state->Add(QStringLiteral("p%1").arg(i), "s1", QStringLiteral("f%1.bin").arg(i), ctGenericFile,
               randomBytes(300000, 10 + i));
  open();
  for (int i = 0; i < 5; ++i) writeFile(dest + QStringLiteral("/S/f%1.bin").arg(i), "old");
  // With owAll the five existing targets are all due for replacement, whatever their times.
  options.Overwrite = owAll;
  // The fourth copy starts held, so the stop always finds it running.
  state->OnOpen = [this](const QString &Id) {
    if (Id == QLatin1String("p3")) backup->SetPaused(true);
  };
  // The first three copies start unpaused and pass through. Opening p3 sets the pause, so this
  // callback cancels at that copy and no timing is involved.
  backup->OnCopyStarted = [this] {
    if (backup->Paused()) backup->Cancel();
  };
  runFolders({"s1"});
  backup->SetPaused(false);
  EXPECT_TRUE(backup->Cancelled());
  // The three finished copies are put in place despite the stop. f3 was under way and f4 not yet
  // begun, so both keep their old content.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(readFile(dest + QStringLiteral("/S/f%1.bin").arg(i)), i < 3 ? randomBytes(300000, 10 + i) : "old") << i;
  EXPECT_EQ(destFiles().size(), 5);  // no temporary file left
  EXPECT_EQ(log().count(QStringLiteral("+ Updated: ")), 3);
  // The stop message takes the place of the summary as the last line.
  EXPECT_TRUE(log().endsWith(QStringLiteral("  *** Terminated by user"))) << log().toStdString();
}

}  // namespace
