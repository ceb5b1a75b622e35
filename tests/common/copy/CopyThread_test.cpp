/*
 * Exercises TCopyThread against real files and checks the results with outside tools such as stat,
 * cmp and Python, so that the copy code is not its own judge. A plain case writes a source, runs
 * the copy to its end with runCopy, then compares the error code, the target and the folder
 * listing. Cases that need a copy caught halfway pause it from its progress callback, wait in
 * pumpUntil, act on the files or the thread, and then resume, cancel or free it. The callbacks run
 * on the test's own thread, so a test that waits has to deliver the worker's calls meanwhile. Two
 * subclasses replace Execute to reach verification and raw deflate, and two fixtures mount small
 * file systems.
 */
#include "copy/CopyThread.h"

#include "TestEnv.h"
#include "files/CopyResults.h"
#include "ErrorCodes.h"
#include "files/FileUtils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// Block size of the copies. Sources are sized in multiples of it, so a test knows how many blocks
// are still to come when it stops a copy after the first one.
constexpr int kBuf = 64 * 1024;

// Turns a name into the bytes the raw system calls need. The result is a temporary, so constData()
// may be used only within the same full expression.
QByteArray enc(const QString &s) { return QFile::encodeName(s); }

bvtest::RunResult tool(const QString &program, const QStringList &args) { return bvtest::run(program, args); }

// Asks the stat program for one field, such as %a for the mode or %.9Y for the modification time
// with nanoseconds. trimmed() drops the newline that ends the output.
QString statField(const QString &fmt, const QString &path) {
  return QString::fromUtf8(tool(QStringLiteral("stat"), {QStringLiteral("-c"), fmt, path}).out).trimmed();
}

// cmp exits with 0 only for equal contents; a difference or a file it cannot read both count as
// false.
bool sameBytes(const QString &a, const QString &b) {
  return tool(QStringLiteral("cmp"), {a, b}).exitCode == 0;
}

// Hidden is needed to see an unfinished copy, whose name starts with a dot; System adds pipes and
// broken links. Sorting by name lets the tests compare with a fixed list.
QStringList entries(const QString &dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Delivers the worker's calls until cond holds (at most bvtest::kWaitGuardMs).
bool pumpUntil(const std::function<bool()> &cond) {
  // The condition is tested before the clock, so one that already holds succeeds without
  // delivering anything. The conditions read plain bools, which is enough because the callbacks
  // that set them run here, inside sendPostedEvents.
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > bvtest::kWaitGuardMs) return false;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QThread::msleep(1);
  }
  return true;
}

// Progress callbacks are delivered during the wait, so what they recorded is complete on return.
// Options must be set before this call.
int runCopy(TCopyThread &t) {
  t.Start();
  WaitForWorker(t, 1);
  return t.ErrorCode();
}

// Copies as the watchdog's build does when asked to verify: the copy, then
// reading it back; a hook may damage the copy in between.
class TVerifyingCopy : public TCopyThread {
 public:
  using TCopyThread::TCopyThread;
  // The worker has to end here, not in the base destructor: by then BeforeVerify is destroyed and
  // Execute no longer resolves to this class.
  ~TVerifyingCopy() override { StopWorker(); }
  std::function<void(const QString &)> BeforeVerify;

 protected:
  // Verification is skipped when the copy failed. The hook gets the path that was written, which
  // is not yet the target's name: a test damages that file and still finds the old target whole.
  // Finish is reached on both paths and takes the first error or the result of the verification.
  void Execute() override {
    FVerify = true;
    SetNoWriteCache(true);
    int r = CopyByStreams();
    if (r == 0) {
      if (BeforeVerify) BeforeVerify(DestFileXL());
      r = VerifyCopy();
    }
    Finish(r);
  }
};

// Raw deflate of the source into the destination, or raw inflate of it.
class TDeflateCopy : public TCopyThread {
 public:
  TDeflateCopy(const QString &s, const QString &d, bool inflate) : TCopyThread(s, d, kBuf), FInflate(inflate) {
    // Overwriting is on from the start, so these copies can be aimed at an existing target without
    // further setup.
    SetOverwrite(true);
  }
  // Stops the worker while FInflate and this class's Execute still exist.
  ~TDeflateCopy() override { StopWorker(); }

 protected:
  // Streams that were opened end in one of two ways: FinishCopy after success, ReleaseStreams
  // after an error. CTotal is taken from the destination's position before FinishCopy, while the
  // stream is certain to be there.
  void Execute() override {
    FCompress = !FInflate;
    int r = OpenStreams();
    if (r == 0)
      r = FInflate ? DecompressData(sSource.get(), sDest.get(), 0, false)
                   : CompressData(sSource.get(), sDest.get(), false);
    if (r == 0) {
      CTotal = sDest->Position();
      r = FinishCopy(false, false, false);
    } else {
      ReleaseStreams();
    }
    Finish(r);
  }

 private:
  bool FInflate;
};

// Gives each test a new folder with the source at the top and the target in a subfolder of its
// own, so that listing destDir shows just what the copies left there.
class CopyThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = bvtest::newTempDir(QStringLiteral("copy"));
    src = dir + QStringLiteral("/source.bin");
    destDir = dir + QStringLiteral("/dest");
    QDir().mkpath(destDir);
    dst = destDir + QStringLiteral("/copy.bin");
  }
  QString dir, src, destDir, dst;
};

// The source has 3 * 65536 + 123 = 196731 bytes, so at least five reports are due: the total as
// -196731, then 65536, 131072, 196608 and 196731. The odd tail makes sure that a last, partly
// filled block is counted.
TEST_F(CopyThreadTest, CopiesDataModeAndTimesAndReportsProgressOnTheCreatorsThread) {
  const QByteArray data = bvtest::randomBytes(3 * kBuf + 123, 7);
  bvtest::writeFile(src, data);
  ASSERT_EQ(::chmod(enc(src).constData(), 0640), 0);
  // An old time with nine decimals shows whether the nanoseconds survive and cannot be mistaken
  // for the time of the copying.
  ASSERT_EQ(tool("touch", {"-d", "2020-05-06 07:08:09.123456789", src}).exitCode, 0);

  TCopyThread t(src, dst, kBuf);
  std::vector<std::pair<TFileAction, qint64>> reports;
  bool onCreator = true;
  QThread *const creator = QThread::currentThread();
  t.SetOnProgress([&](TFileAction a, qint64 n, bool) {
    onCreator = onCreator && QThread::currentThread() == creator;
    reports.emplace_back(a, n);
  });
  EXPECT_EQ(runCopy(t), 0) << t.SysErrorMsg().toStdString();
  EXPECT_TRUE(sameBytes(src, dst));
  EXPECT_EQ(statField("%a", dst), "640");
  EXPECT_EQ(statField("%.9Y", dst), statField("%.9Y", src));
  // The ratio counts in thousandths, so 1000 means that the copy is as large as its source.
  EXPECT_EQ(t.Ratio(), 1000);
  EXPECT_EQ(entries(destDir), QStringList{"copy.bin"}) << "no temporary file may stay behind";

  // The CRC of the data, as zlib computes it.
  const auto py = bvtest::runPython("import sys,zlib;print(zlib.crc32(open(sys.argv[1],'rb').read()))", {src});
  EXPECT_EQ(QString::fromUtf8(py.out).trimmed().toUInt(), t.Crc());

  ASSERT_GE(reports.size(), 5u);
  EXPECT_TRUE(onCreator);
  // The first report carries the negated total, which is why other callbacks test n > 0 to find
  // the first real block.
  EXPECT_EQ(reports.front(), std::make_pair(acCopy, -qint64(data.size())));
  EXPECT_EQ(reports.back(), std::make_pair(acCopy, qint64(data.size())));
  EXPECT_EQ(reports[1].second, kBuf);
}

// Linux has no shell copy engine: the shell modes take the thread's own loop,
// quietly, with the same result.
TEST_F(CopyThreadTest, ShellCopyModesGiveTheSameCopy) {
  // 2097155 bytes are 32 full blocks and 3 bytes, so the last report must include a short block to
  // reach the file size.
  bvtest::writeFile(src, bvtest::randomBytes(2 * 1024 * 1024 + 3, 14));
  ASSERT_EQ(::chmod(enc(src).constData(), 0604), 0);
  const TShellCopyModes modes[] = {0, ShellCopyModes({scmCopy}), ShellCopyModes({scmCopy, scmQuiet})};
  for (TShellCopyModes m : modes) {
    SCOPED_TRACE(m);
    // The mode's number becomes part of the name, so no pass meets the target of an earlier one
    // and overwriting can stay off.
    const QString target = destDir + "/shell" + QString::number(m);
    TCopyThread t(src, target, kBuf);
    t.SetShellCopy(m);
    qint64 last = 0;
    t.SetOnProgress([&](TFileAction, qint64 n, bool) { last = n; });
    EXPECT_EQ(runCopy(t), 0) << t.SysErrorMsg().toStdString();
    EXPECT_TRUE(sameBytes(src, target));
    EXPECT_EQ(statField("%a %.9Y", target), statField("%a %.9Y", src));
    EXPECT_EQ(last, QFileInfo(src).size());
  }
}

TEST_F(CopyThreadTest, AllTimesSetsAccessTimeToo) {
  bvtest::writeFile(src, "abc");
  ASSERT_EQ(tool("touch", {"-m", "-d", "2019-01-02 03:04:05.5", src}).exitCode, 0);
  ASSERT_EQ(tool("touch", {"-a", "-d", "2018-01-02 03:04:05.25", src}).exitCode, 0);
  // Noted before the copy, since reading the source can move its access time: under the usual
  // relatime rule an access time older than the modification time is updated, and 2018 lies before
  // 2019 here. The copy must therefore carry over the time from before its own reading.
  const QString atime = statField("%.9X", src);
  TCopyThread t(src, dst, kBuf);
  t.SetCopyCreationTime(true);
  EXPECT_EQ(runCopy(t), 0);
  EXPECT_EQ(statField("%.9Y", dst), statField("%.9Y", src));
  EXPECT_EQ(statField("%.9X", dst), atime);
}

TEST_F(CopyThreadTest, CarriesNamedStreamsAndAclOver) {
  bvtest::writeFile(src, bvtest::randomBytes(5000, 3));
  // A user.* extended attribute plays the part of a named stream.
  ASSERT_EQ(tool("setfattr", {"-n", "user.note", "-v", "hello stream", src}).exitCode, 0);
  const auto acl = tool("setfacl", {"-m", "u:nobody:r", src});
  // Not all file systems keep ACLs, so a refusal by setfacl skips the test instead of failing it.
  if (acl.exitCode != 0) GTEST_SKIP() << "the test folder keeps no ACLs: " << acl.err.toStdString();

  TCopyThread t(src, dst, kBuf);
  t.SetCopyAltStreams(true);
  t.SetCopyPermissions(true);
  EXPECT_EQ(runCopy(t), 0) << t.SysErrorMsg().toStdString();
  const auto attrs = tool("getfattr", {"--absolute-names", "-n", "user.note", "--only-values", dst});
  EXPECT_EQ(attrs.out, "hello stream");
  const auto facl = tool("getfacl", {"--absolute-names", "-c", dst});
  EXPECT_TRUE(facl.out.contains("user:nobody:r--")) << facl.out.toStdString();
  EXPECT_TRUE(sameBytes(src, dst));
}

TEST_F(CopyThreadTest, EmptySourceGivesEmptyCopy) {
  bvtest::writeFile(src, "");
  TCopyThread t(src, dst, kBuf);
  EXPECT_EQ(runCopy(t), 0);
  EXPECT_TRUE(QFileInfo::exists(dst));
  EXPECT_EQ(QFileInfo(dst).size(), 0);
  // An empty source leaves nothing to divide by; the ratio is still expected to be 1000, as for an
  // unchanged size.
  EXPECT_EQ(t.Ratio(), 1000);
}

// All cases share one source and one existing target, so a single check after the loop proves that
// none of the eight runs changed the old contents or left a file behind. The low twelve bits of a
// code hold its number: 0x1101 gives 0x101, which is 257.
TEST_F(CopyThreadTest, FailuresBeforeCopyingGiveTheirCodesAndTouchNothing) {
  bvtest::writeFile(src, "new contents");
  bvtest::writeFile(dst, "old contents");
  ASSERT_EQ(::mkfifo(enc(dir + "/pipe").constData(), 0600), 0);
  QDir().mkpath(destDir + "/afolder");
  // File names on the usual Linux file systems end at 255 bytes, so 300 is refused by the system.
  const QString longName = destDir + "/" + QString(300, QLatin1Char('n'));
  struct Case {
    QString source, dest;
    bool overwrite;
    int code;
  } cases[] = {
      {dir + "/missing", dst, true, 0x110E},                 // file not found
      {src, dst, false, 0x1101},                              // exists, no overwrite
      {src, destDir + "/nofolder/x", true, 0x1101},           // folder missing
      {src, QString(), true, 0x1101},                         // no name
      {src, destDir + "/afolder", true, 0x1101},              // a folder in the way
      {src, longName, true, 0x1101},                          // name too long
      {dir + "/pipe", dst, true, 0x1102},                     // never blocks on a pipe
      {dir, dst, true, 0x1102},                               // a folder as source
  };
  for (const Case &c : cases) {
    TCopyThread t(c.source, c.dest, kBuf);
    t.SetOverwrite(c.overwrite);
    EXPECT_EQ(runCopy(t), c.code) << c.source.toStdString() << " -> " << c.dest.toStdString();
  }
  EXPECT_EQ(bvtest::readFile(dst), "old contents");
  EXPECT_EQ(entries(destDir), (QStringList{"afolder", "copy.bin"}));
  // Five cases share 0x1101, so the too long name runs once more to check that the message text
  // tells it apart.
  TCopyThread t(src, longName, kBuf);
  t.SetOverwrite(true);
  runCopy(t);
  EXPECT_TRUE(t.SysErrorMsg().contains(SystemErrorMessage(ERROR_FILENAME_EXCED_RANGE_CODE)))
      << t.SysErrorMsg().toStdString();
}

// An ordinary user cannot open a 0444 file for writing, so the first half needs the target to be
// replaced, not rewritten.
TEST_F(CopyThreadTest, OverwriteReplacesReadOnlyTargetAndLongNamesWork) {
  bvtest::writeFile(src, "fresh");
  bvtest::writeFile(dst, "stale");
  ::chmod(enc(dst).constData(), 0444);
  TCopyThread t(src, dst, kBuf);
  t.SetOverwrite(true);
  EXPECT_EQ(runCopy(t), 0);
  EXPECT_EQ(bvtest::readFile(dst), "fresh");

  // 255 bytes is the longest name allowed. It leaves no room for the dot and the suffix that an
  // unfinished copy's name carries, so the temporary name cannot simply be the target's name with
  // more added.
  const QString longDst = destDir + "/" + QString(255, QChar(0x65));
  TCopyThread l(src, longDst, kBuf);
  EXPECT_EQ(runCopy(l), 0) << l.SysErrorMsg().toStdString();
  EXPECT_EQ(bvtest::readFile(longDst), "fresh");
}

// The same file is reached by a hard link, by a symbolic link and by another spelling of its path,
// each with and without overwriting. Without overwriting the code would be 0x1101 for an existing
// target too, so the message shows that the same-file check decides.
TEST_F(CopyThreadTest, CopyOntoALinkOfItselfIsRefusedAndTheSourceStaysWhole) {
  const QByteArray data = bvtest::randomBytes(200000, 5);
  bvtest::writeFile(src, data);
  const QString hard = destDir + "/hard.bin";
  const QString soft = destDir + "/soft.bin";
  const QString self = dir + "/./source.bin";
  ASSERT_EQ(::link(enc(src).constData(), enc(hard).constData()), 0);
  ASSERT_EQ(::symlink(enc(src).constData(), enc(soft).constData()), 0);
  // Equal contents alone would not reveal a source that was replaced by its own copy; the inode
  // number does.
  const QString inode = statField("%i", src);
  for (const QString &target : {hard, soft, self}) {
    for (bool overwrite : {true, false}) {
      SCOPED_TRACE(target.toStdString() + (overwrite ? " overwrite" : ""));
      TCopyThread t(src, target, kBuf);
      t.SetOverwrite(overwrite);
      EXPECT_EQ(runCopy(t), 0x1101);
      EXPECT_EQ(t.SysErrorMsg(), QStringLiteral("The source and the destination are the same file"));
      EXPECT_EQ(bvtest::readFile(src), data);
      EXPECT_EQ(statField("%i", src), inode);
    }
  }
  EXPECT_EQ(statField("%i", hard), inode) << "the hard link is left as it is";
  EXPECT_TRUE(QFileInfo(soft).isSymLink());
  EXPECT_EQ(entries(destDir), (QStringList{"hard.bin", "soft.bin"}));
  // The third target lies beside the source, so this folder too has to be free of leftovers.
  EXPECT_EQ(entries(dir), (QStringList{"dest", "source.bin"}));

  // A link to another file is replaced by a real copy, never followed.
  const QString other = dir + "/other.bin";
  bvtest::writeFile(other, "someone else's");
  const QString toOther = destDir + "/to-other.bin";
  ASSERT_EQ(::symlink(enc(other).constData(), enc(toOther).constData()), 0);
  TCopyThread s(src, toOther, kBuf);
  s.SetOverwrite(true);
  EXPECT_EQ(runCopy(s), 0) << s.SysErrorMsg().toStdString();
  EXPECT_FALSE(QFileInfo(toOther).isSymLink());
  EXPECT_TRUE(sameBytes(src, toOther));
  EXPECT_EQ(bvtest::readFile(other), "someone else's");
}

// Two copies onto one target at the same time, both held mid-copy: each
// writes its own hidden, owner-only file; the target is untouched until one
// of them is complete.
TEST_F(CopyThreadTest, UnfinishedCopiesAreUniqueOwnerOnlyFilesBesideTheTarget) {
  bvtest::writeFile(src, bvtest::randomBytes(20 * kBuf, 9));
  const QString src2 = dir + "/second.bin";
  bvtest::writeFile(src2, bvtest::randomBytes(20 * kBuf, 10));
  bvtest::writeFile(dst, "previous");
  ASSERT_EQ(::chmod(enc(src).constData(), 0644), 0);
  // Both threads are declared before the flags their callbacks write to, and both have ended by
  // the time the test returns normally.
  TCopyThread a(src, dst, kBuf), b(src2, dst, kBuf);
  bool heldA = false, heldB = false;
  for (auto [t, held] : {std::make_pair(&a, &heldA), std::make_pair(&b, &heldB)}) {
    t->SetOverwrite(true);
    // The init captures copy the two pointers, since C++17 lambdas cannot capture structured
    // bindings directly and the loop variables end with each pass. The held flag makes the pause
    // happen once, so that a resumed copy runs through.
    t->SetOnProgress([t = t, held = held](TFileAction, qint64 n, bool) {
      if (n > 0 && !*held) {
        t->SetPaused(true);
        *held = true;
      }
    });
    t->Start();
  }
  ASSERT_TRUE(pumpUntil([&] { return heldA && heldB; }));
  const QStringList names = entries(destDir);
  // Three names are the old target and one unfinished file for each copy.
  ASSERT_EQ(names.size(), 3) << names.join(' ').toStdString();
  for (const QString &name : names) {
    if (name == "copy.bin") continue;
    EXPECT_TRUE(name.startsWith(".copy.bin.")) << name.toStdString();
    // The source has mode 0644, yet the unfinished file stays at 600; the final mode appears only
    // on the completed target, as checked below.
    EXPECT_EQ(statField("%a", destDir + "/" + name), "600");
  }
  EXPECT_EQ(bvtest::readFile(dst), "previous");
  a.SetPaused(false);
  WaitForWorker(a, 1);
  EXPECT_EQ(a.ErrorCode(), 0);
  EXPECT_TRUE(sameBytes(src, dst));
  EXPECT_EQ(statField("%a", dst), "644");
  // The copy that completes last wins: b replaces the target that a has just put in place.
  b.SetPaused(false);
  WaitForWorker(b, 1);
  EXPECT_EQ(b.ErrorCode(), 0);
  EXPECT_TRUE(sameBytes(src2, dst));
  EXPECT_EQ(entries(destDir), QStringList{"copy.bin"});
}

// Cancelling does not open the pause gate. The copy takes note of it only after SetPaused(false)
// and then ends with 0x1080, leaving neither a new target nor a temporary file.
TEST_F(CopyThreadTest, CancelWhilePausedEndsAfterResumeAndKeepsThePreviousTarget) {
  bvtest::writeFile(src, bvtest::randomBytes(20 * kBuf, 9));
  bvtest::writeFile(dst, "previous");
  TCopyThread t(src, dst, kBuf);
  t.SetOverwrite(true);
  bool paused = false;
  t.SetOnProgress([&](TFileAction, qint64 n, bool) {
    if (n > 0 && !paused) {
      t.SetPaused(true);
      paused = true;
    }
  });
  t.Start();
  ASSERT_TRUE(pumpUntil([&] { return paused; }));
  t.CancelThread();
  // Calls are delivered for at least 60 ms, so that a worker that did end early would have had the
  // chance to show up as done.
  for (int i = 0; i < 30; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QThread::msleep(2);
  }
  EXPECT_FALSE(t.Done()) << "a paused thread waits for its resume";
  t.SetPaused(false);
  WaitForWorker(t, 1);
  EXPECT_EQ(t.ErrorCode(), 0x1080);
  EXPECT_EQ(bvtest::readFile(dst), "previous");
  EXPECT_EQ(entries(destDir), QStringList{"copy.bin"});
}

// The source is changed while the copy is held behind its pause gate.
TEST_F(CopyThreadTest, SourceChangedMidCopyIsAnErrorAndThePreviousTargetStays) {
  struct Case {
    const char *what;
    std::function<void(const QString &)> change;
    int code;
  } cases[] = {
      {"written in place",
       [](const QString &p) {
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         f.seek(5);
         f.write("XXXX");
       },
       0x1129},
      {"grown",
       [](const QString &p) {
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::Append));
         f.write("more");
       },
       0x1129},
      {"shrunk", [](const QString &p) { ASSERT_EQ(::truncate(enc(p).constData(), 100000), 0); }, 0x1104},
      {"removed", [](const QString &p) { ASSERT_EQ(::unlink(enc(p).constData()), 0); }, 0x1129},
      {"replaced",
       [](const QString &p) {
         // The new file has the same size as the old one. The open copy goes on reading the old
         // data while the name already leads to another file.
         bvtest::writeFile(p + ".new", bvtest::randomBytes(8 * kBuf, 2));
         ASSERT_EQ(::rename(enc(p + ".new").constData(), enc(p).constData()), 0);
       },
       0x1129},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each case, because the one before has altered, removed or replaced it.
    bvtest::writeFile(src, bvtest::randomBytes(8 * kBuf, 4));
    bvtest::writeFile(dst, "previous");
    TCopyThread t(src, dst, kBuf);
    t.SetOverwrite(true);
    bool paused = false;
    t.SetOnProgress([&](TFileAction, qint64 n, bool) {
      if (n > 0 && !paused) {
        t.SetPaused(true);
        paused = true;
      }
    });
    t.Start();
    ASSERT_TRUE(pumpUntil([&] { return paused; }));
    QThread::msleep(30);  // past the file system's time-stamp granularity
    c.change(src);
    t.SetPaused(false);
    WaitForWorker(t, 1);
    EXPECT_EQ(t.ErrorCode(), c.code);
    EXPECT_EQ(bvtest::readFile(dst), "previous");
    EXPECT_EQ(entries(destDir), QStringList{"copy.bin"});
  }
  EXPECT_EQ(CopyResultCodeText(0x1129), QStringLiteral("File changed while it was copied"));
}

// Another program keeps rewriting the source in place (its size never
// changes) while it is copied; the copy waits in its first report until such a
// write has shown in the file's change time.
TEST_F(CopyThreadTest, SourceRewrittenInPlaceByAnotherThreadIsNeverCalledGood) {
  const QByteArray data = bvtest::randomBytes(16 * kBuf, 12);
  bvtest::writeFile(src, data);
  bvtest::writeFile(dst, "previous");
  const int fd = ::open(enc(src).constData(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::atomic<bool> stop{false};
  std::atomic<int> writes{0};
  std::thread writer([&] {
    quint32 n = 0;
    while (!stop) {
      const char byte = char(n & 0xFF);
      // 7919 is odd and the size is a power of two, 1048576, so the offsets reach each byte before
      // one repeats. For n = 133 the product 1053227 wraps to offset 4651.
      if (::pwrite(fd, &byte, 1, (n * 7919) % data.size()) == 1) ++writes;
      ++n;
      std::this_thread::yield();
    }
  });
  // The change time to compare with is taken before the copy starts, so a later one proves a write
  // that the copy must notice.
  struct stat before;
  ASSERT_EQ(::stat(enc(src).constData(), &before), 0);

  TCopyThread t(src, dst, kBuf);
  t.SetOverwrite(true);
  bool waited = false;
  t.SetOnProgress([&](TFileAction, qint64 n, bool) {
    if (n <= 0 || waited) return;
    waited = true;
    // The callback holds the worker until both conditions are met: a write newer than this count,
    // and a change time that differs from the one noted. Counting alone is not enough, since
    // writes close together can share a time stamp.
    const int seen = writes;
    QElapsedTimer timer;
    timer.start();
    struct stat now;
    while (timer.elapsed() < bvtest::kWaitGuardMs) {
      ::stat(enc(src).constData(), &now);
      if (writes > seen && (now.st_ctim.tv_sec != before.st_ctim.tv_sec || now.st_ctim.tv_nsec != before.st_ctim.tv_nsec))
        break;
      QThread::msleep(1);
    }
  });
  const int code = runCopy(t);
  // The writer runs on until the copy has ended. It must be joined before the descriptor is
  // closed, or it could write to a closed or reused one.
  stop = true;
  writer.join();
  ::close(fd);
  EXPECT_TRUE(waited);
  EXPECT_EQ(code, 0x1129) << t.SysErrorMsg().toStdString();
  EXPECT_EQ(bvtest::readFile(dst), "previous");
  EXPECT_EQ(entries(destDir), QStringList{"copy.bin"});
}

TEST_F(CopyThreadTest, WriteFailureOtherThanFullDiskIs261) {
  bvtest::writeFile(src, bvtest::randomBytes(4 * kBuf, 1));
  bvtest::writeFile(dst, "previous");
  TCopyThread t(src, dst, kBuf);
  t.SetOverwrite(true);
  {
    // The limit of 131082 bytes lets two blocks through and stops the third, so the failure comes
    // in mid-copy. The scope keeps it away from the checks that follow.
    bvtest::FileSizeLimit limit(2 * kBuf + 10);
    EXPECT_EQ(runCopy(t), 0x1105);
  }
  EXPECT_FALSE(t.SysErrorMsg().isEmpty());
  EXPECT_EQ(bvtest::readFile(dst), "previous");
  EXPECT_EQ(entries(destDir), QStringList{"copy.bin"});
}

// A small tmpfs stands in for a full disk; mounting needs root.
class FullDiskTest : public CopyThreadTest {
 protected:
  // The base goes first because it creates dir. GTEST_SKIP returns from here and the test body is
  // not run, but TearDown still is, hence the mounted flag.
  void SetUp() override {
    CopyThreadTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    small = dir + "/small";
    QDir().mkpath(small);
    if (::mount("tmpfs", enc(small).constData(), "tmpfs", 0, "size=1m") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
    mounted = true;
  }
  void TearDown() override {
    // MNT_DETACH removes the mount from the tree even while something on it is still in use.
    if (mounted) ::umount2(enc(small).constData(), MNT_DETACH);
  }
  QString small;
  bool mounted = false;
};

TEST_F(FullDiskTest, FullDiskGives263AndKeepsThePreviousTarget) {
  // 3 MiB cannot fit into a 1 MiB file system. Random bytes do not compress, so the deflate run
  // further down overflows it as well.
  bvtest::writeFile(src, bvtest::randomBytes(3 * 1024 * 1024, 11));
  const QString target = small + "/target.bin";
  bvtest::writeFile(target, "the previous backup");
  TCopyThread t(src, target, kBuf);
  t.SetOverwrite(true);
  EXPECT_EQ(runCopy(t), 0x1107);
  EXPECT_TRUE(t.SysErrorMsg().contains(SystemErrorMessage(ERROR_DISK_FULL_CODE))) << t.SysErrorMsg().toStdString();
  EXPECT_EQ(bvtest::readFile(target), "the previous backup");
  EXPECT_EQ(entries(small), QStringList{"target.bin"});

  // The same inside compression.
  TDeflateCopy z(src, target, false);
  EXPECT_EQ(runCopy(z), 0x1107);
  EXPECT_EQ(bvtest::readFile(target), "the previous backup");
  EXPECT_EQ(entries(small), QStringList{"target.bin"});
}

// A ramfs keeps neither extended attributes nor ACLs; mounting needs root.
class PlainFsTest : public CopyThreadTest {
 protected:
  void SetUp() override {
    CopyThreadTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a ramfs needs root";
    plain = dir + "/plain";
    QDir().mkpath(plain);
    if (::mount("ramfs", enc(plain).constData(), "ramfs", 0, nullptr) != 0)
      GTEST_SKIP() << "cannot mount a ramfs here: " << strerror(errno);
    mounted = true;
  }
  void TearDown() override {
    if (mounted) ::umount2(enc(plain).constData(), MNT_DETACH);
  }
  QString plain;
  bool mounted = false;
};

// The source carries a mode, a time stamp, an extended attribute and, where possible, an ACL. What
// the target cannot keep may be lost without an error, while data, mode and time still have to
// match.
TEST_F(PlainFsTest, ADestinationWithoutExtendedAttributesNeverFailsTheCopy) {
  bvtest::writeFile(src, bvtest::randomBytes(70000, 13));
  ASSERT_EQ(::chmod(enc(src).constData(), 0750), 0);
  ASSERT_EQ(tool("setfattr", {"-n", "user.note", "-v", "a stream", src}).exitCode, 0);
  ASSERT_EQ(FileSetAttr(src, FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE, true), 0u);
  const bool acl = tool("setfacl", {"-m", "u:nobody:r", src}).exitCode == 0;
  const QString target = plain + "/copy.bin";
  TCopyThread t(src, target, kBuf);
  t.SetCopyAltStreams(true);
  // Asked for only if setfacl succeeded, so the test also runs where the source's folder keeps no
  // ACLs.
  t.SetCopyPermissions(acl);
  t.SetCopyTimeStamp(true);
  EXPECT_EQ(runCopy(t), 0) << t.SysErrorMsg().toStdString();
  EXPECT_TRUE(sameBytes(src, target));
  EXPECT_EQ(statField("%.9Y", target), statField("%.9Y", src));
  EXPECT_EQ(statField("%a", target), statField("%a", src));
  EXPECT_EQ(entries(plain), QStringList{"copy.bin"});
}

TEST_F(CopyThreadTest, RawDeflateMatchesPythonsZlibBothWays) {
  QByteArray text;
  // The lines repeat after 97 numbers, so the text shrinks to well under the 200 thousandths
  // checked below.
  for (int i = 0; i < 20000; ++i) text += "line " + QByteArray::number(i % 97) + " of a compressible file\n";
  bvtest::writeFile(src, text);
  TDeflateCopy z(src, dst, false);
  EXPECT_EQ(runCopy(z), 0) << z.SysErrorMsg().toStdString();
  EXPECT_LT(z.Ratio(), 200);
  // The window size -15 selects raw deflate, without a zlib header or checksum. d.eof makes sure
  // that the stream has a proper end and was not just readable up to some point; a failed assert
  // prints nothing, so the comparison with "same" fails too.
  const auto py = bvtest::runPython(
      "import sys,zlib\n"
      "d=zlib.decompressobj(-15)\n"
      "out=d.decompress(open(sys.argv[1],'rb').read())\n"
      "assert d.eof\n"
      "sys.stdout.write('same' if out==open(sys.argv[2],'rb').read() else 'different')",
      {dst, src});
  EXPECT_EQ(py.out, "same") << py.err.toStdString();

  // Python's raw deflate inflates with ours; a cut-off stream is an error.
  const QString packed = dir + "/py.deflate";
  const auto mk = bvtest::runPython(
      "import sys,zlib\n"
      "c=zlib.compressobj(6,zlib.DEFLATED,-15)\n"
      "open(sys.argv[2],'wb').write(c.compress(open(sys.argv[1],'rb').read())+c.flush())",
      {src, packed});
  ASSERT_EQ(mk.exitCode, 0) << mk.err.toStdString();
  const QString unpacked = destDir + "/unpacked.txt";
  TDeflateCopy u(packed, unpacked, true);
  EXPECT_EQ(runCopy(u), 0) << u.SysErrorMsg().toStdString();
  EXPECT_TRUE(sameBytes(src, unpacked));
  // Both checksums cover the uncompressed side: the input when deflating, the output when
  // inflating.
  EXPECT_EQ(u.Crc(), z.Crc());

  const QByteArray whole = bvtest::readFile(packed);
  // Half a stream has no end mark, so inflating runs out of input and must give 0x1104 without
  // leaving the partly unpacked file.
  bvtest::writeFile(packed, whole.left(whole.size() / 2));
  TDeflateCopy cut(packed, destDir + "/cut.txt", true);
  EXPECT_EQ(runCopy(cut), 0x1104);
  EXPECT_FALSE(QFileInfo::exists(destDir + "/cut.txt"));
}

TEST_F(CopyThreadTest, VerificationReadsTheCopyBackFromTheDisk) {
  const int size = 4 * 1024 * 1024;
  bvtest::writeFile(src, bvtest::randomBytes(size, 21));
  struct statfs fs;
  ASSERT_EQ(::statfs(enc(destDir).constData(), &fs), 0);
  const bool memoryFs = fs.f_type == 0x01021994;  // tmpfs keeps files in memory only

  // read_bytes counts what the process, with all its threads, had fetched from storage; data
  // served from the page cache is not in it. The label is 11 characters long, and -1 means that
  // the counter is not available.
  const auto readBytes = [] {
    const QByteArray io = bvtest::readFile("/proc/self/io");
    for (const QByteArray &line : io.split('\n'))
      if (line.startsWith("read_bytes:")) return line.mid(11).trimmed().toLongLong();
    return -1LL;
  };
  TVerifyingCopy t(src, dst, 512 * 1024);
  const qint64 before = readBytes();
  EXPECT_EQ(runCopy(t), 0) << t.SysErrorMsg().toStdString();
  const qint64 after = readBytes();
  EXPECT_TRUE(sameBytes(src, dst));
  if (!memoryFs && before >= 0) {
    // Reading back 4 MiB from the disk must raise the counter by at least 4194304. A copy read
    // from the cache would leave it nearly unchanged.
    EXPECT_GE(after - before, size) << "the copy was read back from memory";
  }
}

TEST_F(CopyThreadTest, FailedVerificationKeepsThePreviousTarget) {
  bvtest::writeFile(src, bvtest::randomBytes(300000, 22));
  bvtest::writeFile(dst, "previous");
  TVerifyingCopy t(src, dst, kBuf);
  t.SetOverwrite(true);
  // One byte at offset 1000 is overwritten and the length stays at 300000, so only a comparison of
  // the contents can notice it. The hook's ASSERT leaves the hook alone, not the test.
  t.BeforeVerify = [](const QString &written) {
    QFile f(written);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(1000);
    f.write("!");
  };
  EXPECT_EQ(runCopy(t), 0x110C);
  EXPECT_EQ(bvtest::readFile(dst), "previous");
  EXPECT_EQ(entries(destDir), QStringList{"copy.bin"});
}

// Nobody resumes this copy, so the destructor itself has to get the worker out of its pause and
// clean up. This differs from CancelThread, which leaves a paused copy waiting.
TEST_F(CopyThreadTest, FreeingARunningCopyRemovesItsTemporaryFile) {
  bvtest::writeFile(src, bvtest::randomBytes(20 * kBuf, 9));
  auto t = std::make_unique<TCopyThread>(src, dst, kBuf);
  bool paused = false;
  t->SetOnProgress([&](TFileAction, qint64 n, bool) {
    if (n > 0 && !paused) {
      t->SetPaused(true);
      paused = true;
    }
  });
  t->Start();
  ASSERT_TRUE(pumpUntil([&] { return paused; }));
  // No target existed before, so the folder must now be empty.
  t.reset();
  EXPECT_TRUE(entries(destDir).isEmpty()) << entries(destDir).join(' ').toStdString();
}

}  // namespace
