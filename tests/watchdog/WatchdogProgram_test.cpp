// The built BvWatchdog, started as its autostart entry starts it ("/hide
// /force", no display), watching two backup tasks: what it copies is checked
// with gzip, unzip and 7z, its daily log line by line, the request of a second
// start through the local socket, and a kill -9 in the middle of a copy.
#include "WatchdogProgramFixture.h"

#include "FileNameCodec.h"
#include "copy/WinCopyThread.h"
#include "files/TempNames.h"
#include "platform/Processes.h"
#include "platform/WinShell.h"

#include <gtest/gtest.h>

namespace {

using namespace wdprog;

// Started at logon with a short interval: created, changed, renamed and
// deleted files reach the destinations at the interval's end, plain and as
// gzip files, the older versions numbered after the second change, one log
// line per copied file; the end of the session ends it with its settings
// written.
TEST_F(WatchdogProgramTest, PeriodicRunCopiesWhatChangedWithVersionsAndDailyLog) {
  const QString srcA = Dir("srcA"), srcB = Dir("srcB"), destA = Dir("destA"), destB = Dir("destB");
  ASSERT_TRUE(QDir().mkpath(srcA + "/sub"));
  writeFile(srcA + "/old.txt", "unchanged since before the start\n");
  const QString plainTask = FTaskDir + "/plain.buj", gzipTask = FTaskDir + "/gzip.buj";
  WriteTaskFile(plainTask, srcA, destA, Plain);
  WriteTaskFile(gzipTask, srcB, destB, GZip);
  WriteSettings(FIniName, 5, {{plainTask, srcA, 2, {}}, {gzipTask, srcB, 1, {}}});

  Watchdog w(FEnv, FOutFile);
  ASSERT_TRUE(w.Start({"/hide", "/force"}));
  ASSERT_TRUE(WaitWatching(w, {srcA, srcA + "/sub", srcB})) << "no watches on the source folders";

  // The first run is an interval away.
  const QByteArray new1 = "first version of new.txt\n";
  writeFile(srcA + "/new.txt", new1);
  writeFile(srcA + "/sub/deep.txt", "in a folder below\n");
  writeFile(srcA + "/ren-from.txt", "renamed before the run\n");
  ASSERT_TRUE(QFile::rename(srcA + "/ren-from.txt", srcA + "/ren-to.txt"));
  writeFile(srcA + "/gone.txt", "deleted before the run\n");
  ASSERT_TRUE(QFile::remove(srcA + "/gone.txt"));
  const QByteArray doc1 = TextOfLines("first", 2000);
  writeFile(srcB + "/doc.txt", doc1);
  // Already compressed: copied as it is.
  const QByteArray photo = bvtest::randomBytes(40000, 7);
  writeFile(srcB + "/photo.jpg", photo);

  const QStringList firstLines = {
      CopyLine(1, srcA + "/new.txt", destA, plainTask), CopyLine(1, srcA + "/ren-to.txt", destA, plainTask),
      CopyLine(1, srcA + "/sub/deep.txt", destA, plainTask), CopyLine(2, srcB + "/doc.txt", destB, gzipTask),
      CopyLine(2, srcB + "/photo.jpg", destB, gzipTask)};
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const QString &l : firstLines)
          if (CountLog(l) == 0) return false;
        return true;
      },
      RunDeadlineMs))
      << "the first run did not log every file";

  const QString cA = CopyOf(destA, srcA), cB = CopyOf(destB, srcB);
  EXPECT_EQ(FinalFiles(destA), (QSet<QString>{cA.mid(destA.size() + 1) + "/new.txt",
                                               cA.mid(destA.size() + 1) + "/ren-to.txt",
                                               cA.mid(destA.size() + 1) + "/sub/deep.txt"}));
  EXPECT_EQ(readFile(cA + "/new.txt"), new1);
  EXPECT_EQ(readFile(cA + "/ren-to.txt"), QByteArray("renamed before the run\n"));
  EXPECT_EQ(readFile(cA + "/sub/deep.txt"), QByteArray("in a folder below\n"));
  EXPECT_EQ(FinalFiles(destB), (QSet<QString>{cB.mid(destB.size() + 1) + "/doc.txt.gz",
                                               cB.mid(destB.size() + 1) + "/photo.jpg"}));
  ExpectGzipHolds(cB + "/doc.txt.gz", doc1);
  EXPECT_TRUE(readFile(cB + "/photo.jpg") == photo);

  const QByteArray log = LogText();
  EXPECT_TRUE(log.startsWith("\xEF\xBB\xBF")) << "the daily log starts without its byte-order mark";
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString logText = utf8.decode(log.mid(3));
  EXPECT_FALSE(utf8.hasError()) << "the daily log is no valid UTF-8";
  EXPECT_TRUE(log.contains(" ==> 5 files need to be backed up\r\n")) << log.constData();
  for (const QString &l : firstLines) EXPECT_EQ(CountLog(l), 1) << l.toStdString();

  // A second change: the previous copy becomes version 1.
  const QByteArray new2 = "second version of new.txt, longer than the first\n";
  writeFile(srcA + "/new.txt", new2);
  const QByteArray doc2 = TextOfLines("second", 2500);
  writeFile(srcB + "/doc.txt", doc2);
  const QString newLine2 = CopyLine(1, srcA + "/new.txt", destA, plainTask, 1);
  const QString docLine2 = CopyLine(2, srcB + "/doc.txt", destB, gzipTask, 1);
  ASSERT_TRUE(WaitUntil([&] { return CountLog(newLine2) > 0 && CountLog(docLine2) > 0; }, RunDeadlineMs))
      << "the second run did not log the changed files";
  EXPECT_EQ(readFile(cA + "/new.txt"), new2);
  EXPECT_EQ(readFile(cA + "/new.bak-1.txt"), new1);
  EXPECT_FALSE(QFileInfo::exists(cA + "/new.bak-2.txt"));
  ExpectGzipHolds(cB + "/doc.txt.gz", doc2);
  ExpectGzipHolds(cB + "/doc.bak-1.txt.gz", doc1);
  EXPECT_EQ(FinalFiles(destA).size(), 4);
  EXPECT_EQ(FinalFiles(destB).size(), 3);
  EXPECT_EQ(CountLog(newLine2), 1);
  EXPECT_EQ(CountLog(docLine2), 1);
  // The files not changed again were not copied again.
  for (const QString &l : firstLines) EXPECT_EQ(CountLog(l), 1) << l.toStdString();

  // The session ends: the program writes its settings and ends, nothing
  // waiting any more.
  EXPECT_EQ(w.Terminate(), 0);
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FIniName);
  EXPECT_EQ(ini.ReadInteger("Config", "Count", -1), 2);
  EXPECT_EQ(ini.ReadInteger("Config", "Interval", 0), 5);
  EXPECT_EQ(ini.ReadString("Monitor01", "Directory", ""), srcB);
  EXPECT_EQ(ini.ReadInteger("Monitor00", "Count", -1), 0);
  EXPECT_EQ(ini.ReadInteger("Monitor01", "Count", -1), 0);
}

// Without periodic backup only a request starts a run: a second start with
// "force" hands it over through the local socket and ends with 0; the files
// waiting from the last session then reach the destinations, one as a zip
// archive.
TEST_F(WatchdogProgramTest, SecondStartWithForceRunsAnImmediateBackup) {
  const QString srcZ = Dir("srcZ"), srcP = Dir("srcP"), destZ = Dir("destZ"), destP = Dir("destP");
  const QByteArray letter = TextOfLines("letter", 300), note = "a note\n";
  writeFile(srcZ + "/letter.txt", letter);
  writeFile(srcP + "/note.txt", note);
  const QString zipTask = FTaskDir + "/zip.buj", plainTask = FTaskDir + "/plain.buj";
  WriteTaskFile(zipTask, srcZ, destZ, Zip);
  WriteTaskFile(plainTask, srcP, destP, Plain);
  WriteSettings(FIniName, -1, {{zipTask, srcZ, 0, {"letter.txt"}}, {plainTask, srcP, 0, {"note.txt"}}});

  Watchdog w(FEnv, FOutFile);
  ASSERT_TRUE(w.Start({"/hide", "/force"}));
  ASSERT_TRUE(WaitWatching(w, {srcZ, srcP}));
  // A few ticks of the timer go by without a run.
  QThread::msleep(1500);
  EXPECT_TRUE(AllFiles(destZ).isEmpty());
  EXPECT_TRUE(AllFiles(destP).isEmpty());
  EXPECT_EQ(CountLog(CopyLine(2, srcP + "/note.txt", destP, plainTask)), 0);

  EXPECT_EQ(SecondStart({"/force"}), 0);
  const QString zipCopy = CopyOf(destZ, srcZ) + "/letter.txt.zip";
  const QString plainCopy = CopyOf(destP, srcP) + "/note.txt";
  ASSERT_TRUE(WaitUntil(
      [&] {
        return CountLog(CopyLine(1, srcZ + "/letter.txt", destZ, zipTask)) == 1 &&
               CountLog(CopyLine(2, srcP + "/note.txt", destP, plainTask)) == 1;
      },
      RunDeadlineMs))
      << "the requested run did not log both files";
  EXPECT_TRUE(w.Running()) << "the running instance ended";
  ExpectZipHolds(zipCopy, letter);
  EXPECT_EQ(RunTool("zipinfo", {"-1", zipCopy}).Out.trimmed(), QByteArray("letter.txt"));
  EXPECT_EQ(readFile(plainCopy), note);
  EXPECT_TRUE(LogText().contains(" ==> 2 files need to be backed up\r\n"));
  EXPECT_EQ(w.Terminate(), 0);
}

// A kill -9 while a large file is being compressed leaves no partial file
// under a final name; the earlier copy of another waiting file stays intact.
// After a restart a requested run completes both copies.
TEST_F(WatchdogProgramTest, KillDuringARunLeavesNoPartialFileAndTheRestartCompletesIt) {
  const QString src = Dir("srcK"), dest = Dir("destK");
  // Random blocks that deflate cannot shrink, each stamped with its number;
  // below the size that is deflated on all cores, so that the copy lasts a
  // while on any machine.
  constexpr int BlockSize = 1 << 20, Blocks = 48;
  {
    QFile f(src + "/big.bin");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray block(BlockSize, Qt::Uninitialized);
    QRandomGenerator gen(11);
    gen.fillRange(reinterpret_cast<quint32 *>(block.data()), BlockSize / 4);
    for (int i = 0; i < Blocks; ++i) {
      const QByteArray stamp = QByteArray::number(i).rightJustified(8, '0');
      block.replace(0, stamp.size(), stamp);
      ASSERT_EQ(f.write(block), BlockSize);
    }
  }
  const QByteArray report1 = "report as copied earlier\n", report2 = TextOfLines("report", 200);
  writeFile(src + "/report.txt", report2);
  const QString copies = CopyOf(dest, src);
  ASSERT_TRUE(QDir().mkpath(copies));
  // The copy an earlier run made: a gzip file of the suite, which names the
  // file it holds (a gzip file of another program there would be the backup
  // of a "report.txt.gz" stored as it is, and kept).
  writeFile(FRoot + "/earlier/report.txt", report1);
  {
    TWinCopyThread earlier(FRoot + "/earlier/report.txt", copies + "/report.txt.gz", nullptr,
                           CopyOptions({coCompress, coOverwrite}), true, 65536, tpNormal);
    earlier.Start();
    WaitForWorker(earlier, 1, false);
    ASSERT_EQ(earlier.ErrorCode(), 0);
  }

  const QString task = FTaskDir + "/big.buj";
  WriteTaskFile(task, src, dest, GZip);
  WriteSettings(FIniName, -1, {{task, src, 1, {"big.bin", "report.txt"}}});

  // "Start on logon" was chosen by an earlier installation elsewhere: the
  // program writes the entry again for itself.
  writeFile(FAutostart, "[Desktop Entry]\nType=Application\nName=BvWatchdog\nExec=/opt/old/BvWatchdog /hide\n");

  {
    Watchdog w(FEnv, FOutFile);
    ASSERT_TRUE(w.Start({"/hide", "/force"}));
    ASSERT_TRUE(WaitWatching(w, {src}));
    ASSERT_EQ(SecondStart({"/force"}), 0);
    // The compressed copy grows under a hidden temporary name.
    ASSERT_TRUE(WaitUntil(
        [&] {
          for (const QFileInfo &fi : QDir(copies).entryInfoList(QDir::Files | QDir::Hidden))
            if (fi.fileName().startsWith(".big.bin") && fi.size() > 0) return true;
          return false;
        },
        RunDeadlineMs))
        << "no copy of big.bin under way";
    w.Kill();
  }
  // The copy was cut off: big.bin has no final copy, report.txt keeps its
  // earlier one untouched.
  ASSERT_FALSE(QFileInfo::exists(copies + "/big.bin.gz")) << "the copy finished before the kill";
  EXPECT_EQ(FinalFiles(dest), QSet<QString>{copies.mid(dest.size() + 1) + "/report.txt.gz"});
  ExpectGzipHolds(copies + "/report.txt.gz", report1);
  // What is left of the cut-off copy lies under hidden temporary names only.
  const QSet<QString> finals = FinalFiles(dest);
  int left = 0;
  for (const QString &f : AllFiles(dest)) {
    if (!finals.contains(f)) {
      EXPECT_TRUE(IsTempName(EncodeFileName(QFileInfo(f).fileName()))) << f.toStdString();
      ++left;
    }
  }
  EXPECT_GE(left, 1) << "the kill left no partial copy to clean up";
  // A copy that another program still writes there (this test stands in for
  // it) is none of the next run's business.
  const QString running =
      copies + "/.other.txt.gz.bvtmp-" + QString::fromLatin1(TempWriterTag(::getpid(), ProcessStartTicks(::getpid()))) +
      "-Abc123";
  writeFile(running, "a copy under way");

  // Started again as the desktop starts it at logon, from the entry it wrote;
  // both files still wait, and a request copies them.
  const ToolResult valid = RunTool("desktop-file-validate", {FAutostart});
  EXPECT_EQ(valid.ExitCode, 0) << valid.Out.constData();
  QStringList exec;
  for (const QString &line : QString::fromUtf8(readFile(FAutostart)).split(u'\n')) {
    if (line.startsWith(QLatin1String("Exec="))) {
      ASSERT_TRUE(ParseExecLine(line.mid(5), exec)) << line.toStdString();
    }
  }
  ASSERT_GE(exec.size(), 1);
  EXPECT_EQ(QFileInfo(exec.first()).canonicalFilePath(), QFileInfo(ProgramPath()).canonicalFilePath());
  EXPECT_EQ(exec.mid(1), (QStringList{"/hide", "/force"}));
  Watchdog w(FEnv, FOutFile);
  ASSERT_TRUE(w.Start(exec.mid(1), exec.first()));
  ASSERT_TRUE(WaitWatching(w, {src}));
  ASSERT_EQ(SecondStart({"/force"}), 0);
  const QString bigLine = CopyLine(1, src + "/big.bin", dest, task);
  const QString reportLine = CopyLine(1, src + "/report.txt", dest, task, 1);
  ASSERT_TRUE(WaitUntil([&] { return CountLog(bigLine) == 1 && CountLog(reportLine) == 1; }, RunDeadlineMs))
      << "the run after the restart did not log both files";
  EXPECT_EQ(RunTool("gzip", {"-t", copies + "/big.bin.gz"}).ExitCode, 0);
  EXPECT_EQ(RunTool("sh", {"-c", "gzip -dc \"$1\" | cmp -s - \"$2\"", "sh", copies + "/big.bin.gz", src + "/big.bin"})
                .ExitCode,
            0)
      << "big.bin.gz does not hold big.bin";
  EXPECT_EQ(RunTool("7z", {"t", copies + "/big.bin.gz"}).ExitCode, 0);
  ExpectGzipHolds(copies + "/report.txt.gz", report2);
  ExpectGzipHolds(copies + "/report.bak-1.txt.gz", report1);
  EXPECT_EQ(FinalFiles(dest).size(), 3);
  // The killed copy's temporary file is gone; the running one's stays.
  QStringList hidden;
  for (const QString &f : AllFiles(dest))
    if (QFileInfo(f).fileName().startsWith(u'.')) hidden << f;
  EXPECT_EQ(hidden, QStringList{running.mid(dest.size() + 1)});
  EXPECT_EQ(w.Terminate(), 0);
}

// A deleted file's backup stays its own when another file comes that would
// take its name, in every mode, with and without versions: the new file is not
// copied and the log says whose backup is in the way at every run; where
// nothing is in the way it gets its own backup. Checked with gzip and unzip.
TEST_F(WatchdogProgramTest, ADeletedFilesBackupSurvivesAnotherFileTakingItsName) {
  struct Case {
    Compression Mode;
    int Retain;
    QString Gone, Comes;
    QString Clash;  // the stored name in the way; empty: the new file is copied
  };
  const QList<Case> cases = {
      {GZip, 0, "f.txt.gz", "f.txt", "f.txt.gz"},      {GZip, 2, "f.txt.gz", "f.txt", "f.txt.gz"},
      {GZip, 2, "b.txt", "b.bak-1.txt", "b.bak-1.txt.gz"},
      {Zip, 2, "b.txt", "b.bak-1.txt", "b.bak-1.txt.zip"}, {Zip, 0, "a.bak-1.txt", "a.txt", ""},
      {Plain, 2, "b.txt", "b.bak-1.txt", "b.bak-1.txt"}, {Plain, 0, "a.bak-1.txt", "a.txt", ""},
  };
  const auto text = [](const QString &Name, int Edition) {
    return (Name + " edition " + QString::number(Edition) + "\n").toUtf8();
  };
  // A real gzip file is stored as it is (gz is never compressed again).
  const auto content = [&](const QString &Name, int Edition) {
    if (!Name.endsWith(".gz")) return text(Name, Edition);
    const QString plain = FRoot + "/plain.txt";
    writeFile(plain, text(Name, Edition));
    return RunTool("gzip", {"-c", "-n", plain}).Out;
  };
  QList<Monitor> monitors;
  QStringList src, dest, task, dirs;
  for (int i = 0; i < cases.size(); ++i) {
    src << Dir("src" + QString::number(i));
    dest << Dir("dest" + QString::number(i));
    task << FTaskDir + "/case" + QString::number(i) + ".buj";
    WriteTaskFile(task[i], src[i], dest[i], cases[i].Mode);
    monitors << Monitor{task[i], src[i], cases[i].Retain, {}};
  }
  WriteSettings(FIniName, -1, monitors);
  Watchdog w(FEnv, FOutFile);
  ASSERT_TRUE(w.Start({"/hide", "/force"}));
  ASSERT_TRUE(WaitWatching(w, src));

  // A request backs up what the watch has seen by then: requests go on until
  // every line is in the log as often as expected so far.
  QHash<QString, int> expected;
  const auto runUntilLogged = [&](const QStringList &Lines) {
    for (const QString &l : Lines) ++expected[l];
    const auto logged = [&] {
      for (const QString &l : Lines)
        if (CountLog(l) < expected.value(l)) return false;
      return true;
    };
    QElapsedTimer t;
    t.start();
    while (!logged() && t.elapsed() < RunDeadlineMs) {
      ASSERT_EQ(SecondStart({"/force"}), 0);
      WaitUntil(logged, 2000);
    }
    ASSERT_TRUE(logged()) << "the runs did not log every file";
  };
  // The file that goes is backed up twice (with a version where they are kept).
  for (int edition = 1; edition <= 2; ++edition) {
    QStringList lines;
    for (int i = 0; i < cases.size(); ++i) {
      writeFile(src[i] + "/" + cases[i].Gone, content(cases[i].Gone, edition));
      lines << CopyLine(i + 1, src[i] + "/" + cases[i].Gone, dest[i], task[i],
                        edition == 2 && cases[i].Retain > 0 ? 1 : 0);
    }
    runUntilLogged(lines);
  }
  QList<QSet<QString>> before;
  for (int i = 0; i < cases.size(); ++i) {
    before << FinalFiles(dest[i]);
    ASSERT_TRUE(QFile::remove(src[i] + "/" + cases[i].Gone));
  }
  // Twice: the clash is named at every run.
  for (int edition = 1; edition <= 2; ++edition) {
    QStringList lines;
    for (int i = 0; i < cases.size(); ++i) {
      writeFile(src[i] + "/" + cases[i].Comes, text(cases[i].Comes, edition));
      lines << CopyLine(i + 1, src[i] + "/" + cases[i].Comes, dest[i], task[i]);
    }
    runUntilLogged(lines);
  }

  for (int i = 0; i < cases.size(); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(QString("%1 mode %2 retain %3").arg(c.Comes).arg(c.Mode).arg(c.Retain).toStdString());
    const QString copies = CopyOf(dest[i], src[i]);
    const QString rel = copies.mid(dest[i].size() + 1) + "/";
    // The deleted file's backups, as real tools read them.
    const bool gzipped = c.Mode == GZip && !c.Gone.endsWith(".gz");
    const QString newest = gzipped ? c.Gone + ".gz" : c.Mode == Zip ? c.Gone + ".zip" : c.Gone;
    const QString older = c.Retain == 0      ? QString()
                          : c.Gone == "f.txt.gz" ? "f.txt.bak-1.gz"
                          : gzipped          ? "b.bak-1.txt.gz"
                          : c.Mode == Zip    ? "b.bak-1.txt.zip"
                                             : "b.bak-1.txt";
    switch (c.Mode) {
      case GZip:
        ExpectGzipHolds(copies + "/" + newest, text(c.Gone, 2));
        if (!older.isEmpty()) ExpectGzipHolds(copies + "/" + older, text(c.Gone, 1));
        break;
      case Zip:
        ExpectZipHolds(copies + "/" + newest, text(c.Gone, 2));
        EXPECT_EQ(RunTool("zipinfo", {"-1", copies + "/" + newest}).Out.trimmed(), c.Gone.toUtf8());
        if (!older.isEmpty()) {
          ExpectZipHolds(copies + "/" + older, text(c.Gone, 1));
          EXPECT_EQ(RunTool("zipinfo", {"-1", copies + "/" + older}).Out.trimmed(), c.Gone.toUtf8());
        }
        break;
      default:
        EXPECT_EQ(readFile(copies + "/" + newest), text(c.Gone, 2));
        if (!older.isEmpty()) EXPECT_EQ(readFile(copies + "/" + older), text(c.Gone, 1));
    }
    if (c.Clash.isEmpty()) {
      // Nothing in the way: the new file has its own backup beside.
      QSet<QString> expected = before[i];
      const QString own = c.Mode == Zip ? c.Comes + ".zip" : c.Comes;
      expected << rel + own;
      EXPECT_EQ(FinalFiles(dest[i]), expected);
      if (c.Mode == Zip)
        ExpectZipHolds(copies + "/" + own, text(c.Comes, 2));
      else
        EXPECT_EQ(readFile(copies + "/" + own), text(c.Comes, 2));
      continue;
    }
    EXPECT_EQ(FinalFiles(dest[i]), before[i]) << "the new file was stored";
    const QString said = "  *** Error - File already exists (-> Copy): \"" + copies + "/" + c.Clash +
                         "\" holds the backup of \"" + src[i] + "/" + c.Gone +
                         "\", which is kept; this file is not copied until it is renamed or that backup is moved "
                         "away";
    EXPECT_GE(CountLog(said), 2) << said.toStdString();
  }
  EXPECT_EQ(w.Terminate(), 0);
}

}  // namespace
