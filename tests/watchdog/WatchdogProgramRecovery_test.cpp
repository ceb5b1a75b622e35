// The built BvWatchdog where what earlier runs left, or another run at the
// same time, could cost a backup: a version rotation killed between two
// moves, an owners record that a tool changed or that was damaged, and two
// runs that write into one destination folder at once (two tasks whose
// monitored folders nest, two programs of different settings). Everything is
// checked by content with real tools.
#include "WatchdogProgramFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace wdprog;

QByteArray Edition(const QString &Name, int N) {
  return (Name + " edition " + QString::number(N) + "\n").toUtf8().repeated(30);
}

class WatchdogRecoveryTest : public WatchdogProgramTest {
 protected:
  // The task files of Modes, one source and destination folder each, all
  // keeping Retain versions of Files.
  struct Tasks {
    QList<Compression> Modes;
    QStringList Src, Dest, Task;
    QList<Monitor> Monitors;
  };
  Tasks MakeTasks(const QString &Prefix, const QList<Compression> &Modes, int Retain, const QStringList &Files) {
    Tasks t;
    t.Modes = Modes;
    for (int i = 0; i < Modes.size(); ++i) {
      t.Src << Dir(Prefix + "src" + QString::number(i));
      t.Dest << Dir(Prefix + "dest" + QString::number(i));
      t.Task << FTaskDir + "/" + Prefix + QString::number(i) + ".buj";
      WriteTaskFile(t.Task[i], t.Src[i], t.Dest[i], Modes[i]);
      t.Monitors << Monitor{t.Task[i], t.Src[i], Retain, Files};
    }
    return t;
  }
  // Forces runs until every file of every task was logged once more.
  void RunAll(Watchdog &W, const Tasks &T, const QStringList &Files) {
    QMap<QString, int> before;
    for (int i = 0; i < T.Src.size(); ++i)
      for (const QString &f : Files) before[T.Src[i] + "/" + f] = LinesOf(i + 1, T.Src[i] + "/" + f);
    ASSERT_TRUE(WaitWatching(W, T.Src));
    ASSERT_TRUE(RequestUntil([&] {
      for (int i = 0; i < T.Src.size(); ++i)
        for (const QString &f : Files)
          if (LinesOf(i + 1, T.Src[i] + "/" + f) <= before[T.Src[i] + "/" + f]) return false;
      return true;
    })) << "a run did not log every file";
  }
};

// ---------------------------------------------------------------------------
// A rotation killed between two version moves.

class RotationCutOff : public WatchdogRecoveryTest, public ::testing::WithParamInterface<int> {};

// With every version kept already, a run is killed (as by kill -9, a power cut
// or the out-of-memory killer) right after a rename in the middle of the
// rotation; the run after the restart finishes it: the target holds the new
// edition and each version the one before, none lost, none twice, in every
// mode.
TEST_P(RotationCutOff, ARotationKilledBetweenTwoMovesIsFinishedByTheNextRun) {
#ifndef BV_TEST_SEAMS
  GTEST_SKIP() << "the program of this build has no test seams";
#else
  const int retain = GetParam();
  const QStringList files = {"a.txt"};
  const Tasks t = MakeTasks("rot", {Plain, GZip, Zip}, retain, files);
  const auto writeEdition = [&](int N) {
    for (const QString &s : t.Src) writeFile(s + "/a.txt", Edition("a", N));
  };
  // Whether every mode keeps editions N, N-1, ... under the target and its
  // versions, and nothing else.
  const auto keeps = [&](int N) {
    for (int i = 0; i < t.Modes.size(); ++i) {
      SCOPED_TRACE(t.Src[i].toStdString());
      const QString stored = CopyOf(t.Dest[i], t.Src[i]) + "/";
      EXPECT_TRUE(Holds(t.Modes[i], stored + StoredName(t.Modes[i], "a.txt")) == Edition("a", N)) << "the target";
      for (int k = 1; k <= retain; ++k)
        EXPECT_TRUE(Holds(t.Modes[i], stored + StoredName(t.Modes[i], "a.bak-" + QString::number(k) + ".txt")) ==
                    Edition("a", N - k))
            << "version " << k;
      EXPECT_EQ(FinalFiles(stored).size(), retain + 1);
    }
  };

  // Every version filled, as runs of a long while would.
  int edition = 0;
  writeEdition(edition);
  WriteSettings(FIniName, -1, t.Monitors);
  {
    Watchdog w(FEnv, FOutFile);
    ASSERT_TRUE(w.Start({"/hide", "/force"}));
    RunAll(w, t, files);
    while (edition < retain) {
      writeEdition(++edition);
      RunAll(w, t, files);
    }
    ASSERT_EQ(w.Terminate(), 0);
  }
  keeps(edition);
  ASSERT_FALSE(HasFailure());

  // Cut off between two version moves: low in the chain, and with only the
  // move of the target's second name to version 1 left (a gap at version 1).
  for (const int cut : {retain / 2, retain - 1}) {
    SCOPED_TRACE("killed after rename " + std::to_string(cut));
    writeEdition(++edition);
    WriteSettings(FIniName, -1, t.Monitors);
    {
      QProcessEnvironment env = FEnv;
      env.insert("BV_TEST_WATCHDOG_KILL_AT", "thread-rename " + QString::number(cut));
      Watchdog w(env, FOutFile);
      ASSERT_TRUE(w.Start({"/hide", "/force"}));
      ASSERT_TRUE(WaitWatching(w, t.Src));
      SecondStart({"/force"});
      ASSERT_TRUE(WaitUntil([&] { return !w.Running(); }, RunDeadlineMs)) << "the program did not end itself";
    }
    const int errorsBefore = CountLogContaining("***");
    Watchdog w(FEnv, FOutFile);
    ASSERT_TRUE(w.Start({"/hide", "/force"}));
    RunAll(w, t, files);
    ASSERT_EQ(w.Terminate(), 0);
    keeps(edition);
    EXPECT_EQ(CountLogContaining("***"), errorsBefore);
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(Retain, RotationCutOff, ::testing::Values(3, 9),
                         [](const ::testing::TestParamInfo<int> &I) { return "Versions" + std::to_string(I.param); });

// ---------------------------------------------------------------------------
// An owners record that a tool changed, or that was damaged.

// The record of each destination folder says that "r.bak-1.docx" is the only
// backup of a deleted file of that name, and "s.bak-1.docx" the version of
// "s.docx"; "r.docx" and "s.docx" changed, "n.bak-1.docx" (whose copy needs
// the record) and "p.txt" (whose does not) are new. A record with CR LF line
// ends or a byte-order mark says what it said: "r.docx" is refused and the
// deleted file's backup stays, "s.docx" gets its versions, the new files
// their copies. A record that cannot be read tells nothing and is not
// guessed at: every name only it could tell is refused and named in the log at
// every run, the record stays byte for byte, and the deleted file's only
// backup is not rotated out.
TEST_F(WatchdogRecoveryTest, AnOwnersRecordCountsAsWhatItSaysOrWhereItCannotBeReadAsCannotBeTold) {
  const QByteArray record = "BvWatchdog owners 1\nr.bak-1.docx/r.bak-1.docx\ns.bak-1.docx/s.docx\n";
  QByteArray crlf = record;
  crlf.replace("\n", "\r\n");
  struct Case {
    const char *What;
    QByteArray Record;
    bool Readable;
  };
  const QList<Case> cases = {
      {"CR LF", crlf, true},
      {"byte-order mark", "\xEF\xBB\xBF" + record, true},
      {"byte-order mark and CR LF", "\xEF\xBB\xBF" + crlf, true},
      {"damaged first line", QByteArray(record).replace("owners", "ownrs"), false},
      {"last line cut off", record.chopped(5), false},
      {"damaged line", QByteArray(record).replace("s.bak-1.docx/", "s.bak-1.d%ZZocx/"), false},
  };
  const QStringList files = {"r.docx", "s.docx", "n.bak-1.docx", "p.txt"};
  QList<Compression> modes;
  for (int i = 0; i < cases.size(); ++i) modes << Plain;
  const Tasks t = MakeTasks("rec", modes, 2, files);
  const auto copies = [&](int I) { return CopyOf(t.Dest[I], t.Src[I]); };
  for (int i = 0; i < cases.size(); ++i) {
    writeFile(copies(i) + "/r.docx", Edition("r", 1));
    writeFile(copies(i) + "/r.bak-1.docx", "the only backup of the deleted r.bak-1.docx\n");
    writeFile(copies(i) + "/s.docx", Edition("s", 1));
    writeFile(copies(i) + "/s.bak-1.docx", Edition("s", 0));
    writeFile(copies(i) + "/.BvWatchdog.owners", cases[i].Record);
    writeFile(t.Src[i] + "/r.docx", Edition("r", 2));
    writeFile(t.Src[i] + "/s.docx", Edition("s", 2));
    writeFile(t.Src[i] + "/n.bak-1.docx", "new n.bak-1\n");
    writeFile(t.Src[i] + "/p.txt", "new p\n");
  }
  WriteSettings(FIniName, -1, t.Monitors);

  const auto heldByDeleted = [&](int I) {
    return "\"" + copies(I) + "/r.bak-1.docx\" holds the backup of \"" + t.Src[I] +
           "/r.bak-1.docx\", which is kept; this file is not copied until it is renamed or that backup is moved away";
  };
  const auto unreadable = [&](int I, const QString &Stored) {
    return "the record \"" + copies(I) + "/.BvWatchdog.owners\" of whose backups lie there cannot be read, and only "
           "the record can tell whose backup \"" + copies(I) + "/" + Stored +
           "\" is; both stay as they are, and this file is not copied until the record is repaired";
  };
  // Each refusal named at every run, at least Times runs.
  const auto named = [&](int Times) {
    for (int i = 0; i < cases.size(); ++i) {
      if (cases[i].Readable) {
        if (CountLogContaining(heldByDeleted(i)) < Times || LinesOf(i + 1, t.Src[i] + "/s.docx") < 1) return false;
        continue;
      }
      for (const QString &stored : {"r.bak-1.docx", "s.bak-1.docx", "n.bak-1.docx"})
        if (CountLogContaining(unreadable(i, stored)) < Times) return false;
    }
    return true;
  };
  Watchdog w(FEnv, FOutFile);
  ASSERT_TRUE(w.Start({"/hide", "/force"}));
  ASSERT_TRUE(WaitWatching(w, t.Src));
  ASSERT_TRUE(RequestUntil([&] { return named(2); })) << "not every refusal was named at every run";
  EXPECT_EQ(w.Terminate(), 0);

  for (int i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].What);
    const QString c = copies(i);
    // The deleted file's only backup, and what stands beside it, stay.
    EXPECT_EQ(readFile(c + "/r.bak-1.docx"), "the only backup of the deleted r.bak-1.docx\n");
    EXPECT_EQ(readFile(c + "/r.docx"), Edition("r", 1));
    EXPECT_FALSE(QFileInfo::exists(c + "/r.bak-2.docx"));
    EXPECT_EQ(readFile(c + "/p.txt"), "new p\n");
    const QString s = t.Src[i] + "/s.docx";
    if (cases[i].Readable) {
      EXPECT_EQ(CountLog(CopyLine(i + 1, s, t.Dest[i], t.Task[i], 2)), 1);
      EXPECT_EQ(readFile(c + "/s.docx"), Edition("s", 2));
      EXPECT_EQ(readFile(c + "/s.bak-1.docx"), Edition("s", 1));
      EXPECT_EQ(readFile(c + "/s.bak-2.docx"), Edition("s", 0));
      EXPECT_EQ(readFile(c + "/n.bak-1.docx"), "new n.bak-1\n");
      // Its lines kept, the new ones entered.
      const QByteArray now = readFile(c + "/.BvWatchdog.owners");
      for (const char *line : {"r.bak-1.docx/r.bak-1.docx\n", "s.bak-1.docx/s.docx\n", "s.bak-2.docx/s.docx\n",
                               "n.bak-1.docx/n.bak-1.docx\n"})
        EXPECT_TRUE(now.contains(line)) << line << " in " << now.constData();
      EXPECT_EQ(CountLogContaining(unreadable(i, "r.bak-1.docx")), 0);
    } else {
      EXPECT_EQ(readFile(c + "/.BvWatchdog.owners"), cases[i].Record);
      EXPECT_EQ(readFile(c + "/s.docx"), Edition("s", 1));
      EXPECT_EQ(readFile(c + "/s.bak-1.docx"), Edition("s", 0));
      EXPECT_FALSE(QFileInfo::exists(c + "/s.bak-2.docx"));
      EXPECT_FALSE(QFileInfo::exists(c + "/n.bak-1.docx"));
      EXPECT_EQ(LinesOf(i + 1, s), CountLogContaining(unreadable(i, "s.bak-1.docx")));
    }
    // Nothing else came into the folder, not even a temporary file.
    QStringList names = QDir(c).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &n : names) EXPECT_FALSE(n.contains(".bvtmp-")) << n.toStdString();
  }
}

// ---------------------------------------------------------------------------
// Two runs at once in one destination folder.

// The monitored folders of two tasks nest ("src" and "src/sub"), so both
// mirror "sub" into one destination folder and both back up its files. The
// first run to have written its copies is held there (before its record and
// its versions): the other waits for it and says so, and then finds the
// copies in place. "r.docx" gets one new version, not two; "s.bak-1.docx"
// (whose copy needs the record) is entered once.
TEST_F(WatchdogRecoveryTest, TwoTasksWhoseFoldersNestWaitForEachOtherInTheirSharedFolder) {
#ifndef BV_TEST_SEAMS
  GTEST_SKIP() << "the program of this build has no test seams";
#else
  const QString src = Dir("nest/src"), sub = Dir("nest/src/sub"), dest = Dir("nest/dest");
  const QString outer = FTaskDir + "/outer.buj", inner = FTaskDir + "/inner.buj";
  WriteTaskFile(outer, src, dest, Plain);
  WriteTaskFile(inner, sub, dest, Plain);
  const QString copies = CopyOf(dest, sub);
  writeFile(copies + "/r.docx", Edition("r", 1));
  writeFile(sub + "/r.docx", Edition("r", 2));
  writeFile(sub + "/s.bak-1.docx", "s.bak-1 of its own\n");
  WriteSettings(FIniName, -1,
                {Monitor{outer, src, 2, {"sub/r.docx", "sub/s.bak-1.docx"}},
                 Monitor{inner, sub, 2, {"r.docx", "s.bak-1.docx"}}});
  const QString hold = FRoot + "/hold";
  QProcessEnvironment env = FEnv;
  env.insert("BV_TEST_WATCHDOG_HOLD", hold);
  Watchdog w(env, FOutFile);
  ASSERT_TRUE(w.Start({"/hide", "/force"}));
  ASSERT_TRUE(WaitWatching(w, {src, sub}));
  ASSERT_EQ(SecondStart({"/force"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(hold + ".held"); }, RunDeadlineMs)) << "no run was held";
  const QString waits = "Another backup run writes into \"" + copies + "\"; this one waits until it is done";
  ASSERT_TRUE(WaitUntil([&] { return CountLogContaining(waits) >= 1; }, RunDeadlineMs))
      << "the other run did not say that it waits";
  writeFile(hold, "go\n");
  ASSERT_TRUE(WaitUntil(
      [&] {
        return LinesOf(1, src + "/sub/r.docx") >= 1 && LinesOf(1, src + "/sub/s.bak-1.docx") >= 1 &&
               LinesOf(2, sub + "/r.docx") >= 1 && LinesOf(2, sub + "/s.bak-1.docx") >= 1;
      },
      RunDeadlineMs))
      << "not both runs logged every file";
  EXPECT_EQ(w.Terminate(), 0);

  EXPECT_EQ(CountLogContaining(waits), 1);
  EXPECT_EQ(readFile(copies + "/r.docx"), Edition("r", 2));
  EXPECT_EQ(readFile(copies + "/r.bak-1.docx"), Edition("r", 1));
  EXPECT_FALSE(QFileInfo::exists(copies + "/r.bak-2.docx"));
  EXPECT_EQ(readFile(copies + "/s.bak-1.docx"), "s.bak-1 of its own\n");
  EXPECT_EQ(readFile(copies + "/.BvWatchdog.owners"),
            "BvWatchdog owners 1\nr.bak-1.docx/r.docx\ns.bak-1.docx/s.bak-1.docx\n");
  EXPECT_EQ(CountLogContaining("(+1)"), 1);
  EXPECT_EQ(CountLogContaining("its backup holds it as it is; it is not copied again"), 2);
  EXPECT_EQ(CountLogContaining("***"), 0);
#endif
}

// Two BvWatchdog programs of different settings (here of two homes) back up
// one folder into one destination. The first is held in the folder; the
// second waits, says so, and after its (here short) time reports the file as
// not backed up, which stays waiting. The first is then killed: it leaves no
// hold behind, and the second's next run puts the copy in place.
TEST_F(WatchdogRecoveryTest, AnotherProgramWaitsForTheFolderThenGivesUpAndAKilledHolderLeavesNoHold) {
#ifndef BV_TEST_SEAMS
  GTEST_SKIP() << "the program of this build has no test seams";
#else
  const QString src = Dir("two/src"), dest = Dir("two/dest");
  const QString copies = CopyOf(dest, src);
  writeFile(copies + "/r.docx", Edition("r", 1));
  writeFile(src + "/r.docx", Edition("r", 2));
  const QString task = FTaskDir + "/two.buj";
  WriteTaskFile(task, src, dest, Plain);
  WriteSettings(FIniName, -1, {Monitor{task, src, 2, {"r.docx"}}});

  // The second program's own home, settings and socket.
  const QString home = FRoot + "/home2", runtime = FRoot + "/run2";
  ASSERT_TRUE(QDir().mkpath(home + "/Documents") && QDir().mkpath(runtime));
  QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcessEnvironment env2 = FEnv;
  env2.insert("HOME", home);
  env2.insert("XDG_CONFIG_HOME", home + "/.config");
  env2.insert("XDG_DATA_HOME", home + "/.local/share");
  env2.insert("XDG_CACHE_HOME", home + "/.cache");
  env2.insert("XDG_STATE_HOME", home + "/.local/state");
  env2.insert("XDG_RUNTIME_DIR", runtime);
  env2.insert("BV_TEST_WATCHDOG_FOLDER_WAIT_MS", "1500");
  const QString settings2 = home + "/.config/Borvane6";
  const QString task2 = home + "/Documents/Borvane/two.buj";
  WriteTaskFile(task2, src, dest, Plain);
  WriteSettings(settings2 + "/BvWatchdog.ini", -1, {Monitor{task2, src, 2, {"r.docx"}}});
  const auto log2 = [&] {
    QStringList lines;
    for (const QString &f : QDir(settings2).entryList({"BvWatchdog *.log"}, QDir::Files))
      for (const QByteArray &l : readFile(settings2 + "/" + f).split('\n')) lines << QString::fromUtf8(l).remove(u'\r');
    return lines;
  };
  const auto count2 = [&](const QString &Text) {
    int n = 0;
    for (const QString &l : log2()) n += l.contains(Text);
    return n;
  };

  const QString hold = FRoot + "/hold";
  QProcessEnvironment env1 = FEnv;
  env1.insert("BV_TEST_WATCHDOG_HOLD", hold);
  Watchdog first(env1, FOutFile);
  ASSERT_TRUE(first.Start({"/hide", "/force"}));
  ASSERT_TRUE(WaitWatching(first, {src}));
  ASSERT_EQ(SecondStart({"/force"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(hold + ".held"); }, RunDeadlineMs)) << "the first was not held";

  Watchdog second(env2, FOutFile);
  ASSERT_TRUE(second.Start({"/hide", "/force"}));
  ASSERT_TRUE(WaitWatching(second, {src}));
  ASSERT_EQ(SecondStart({"/force"}, &env2), 0);
  const QString waits = "Another backup run writes into \"" + copies + "\"; this one waits until it is done";
  const QString gaveUp = "another backup run has held \"" + copies +
                         "\" for more than 1 second; this file is not backed up now and waits for the next run";
  ASSERT_TRUE(WaitUntil([&] { return count2(waits) >= 1 && count2(gaveUp) >= 1; }, RunDeadlineMs))
      << "the second did not wait and give up";
  EXPECT_EQ(readFile(copies + "/r.docx"), Edition("r", 1));

  // Killed while it holds the folder: the kernel lets go of it.
  first.Kill();
  const QString done = "   => 01: " + src + "/r.docx => " + dest + "/ (+1) (two.buj)";
  ASSERT_TRUE(WaitUntil(
      [&] { return SecondStart({"/force"}, &env2) == 0 && WaitUntil([&] { return log2().contains(done); }, 5000); },
      RunDeadlineMs))
      << "the second's next run did not back the file up";
  EXPECT_EQ(second.Terminate(), 0);
  EXPECT_EQ(readFile(copies + "/r.docx"), Edition("r", 2));
  EXPECT_EQ(readFile(copies + "/r.bak-1.docx"), Edition("r", 1));
  EXPECT_EQ(FinalFiles(copies), QSet<QString>({"r.docx", "r.bak-1.docx"}));
  // What the killed program had written is gone.
  for (const QString &n : QDir(copies).entryList(QDir::Files | QDir::Hidden))
    EXPECT_FALSE(n.contains(".bvtmp-")) << n.toStdString();
#endif
}

}  // namespace
