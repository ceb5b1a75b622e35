// The built BvWatchdog where a backup could be lost or misplaced: killed
// between putting copies in place and writing down that they are done, on a
// FAT or exFAT disk that takes two names for one, and with things in the destination
// that are no backups of the file (a folder named like a version, planted
// links, a record that names a stored name twice). Everything is checked by
// content with real tools, and the log must name every clash at every run.
#include "WatchdogProgramFixture.h"

#include "FatMount.h"

#include <gtest/gtest.h>

#include <QMap>

namespace {

using namespace wdprog;

QByteArray Edition(const QString &Name, int N) {
  return (Name + " edition " + QString::number(N) + "\n").toUtf8().repeated(30);
}

class WatchdogSafetyTest : public WatchdogProgramTest {};

// Killed (as by kill -9, or a power cut) right after a rename of a version
// rotation and right after a copy went into place: the run after the restart
// leaves every file with its last three editions, none twice, none lost, in
// every mode.
TEST_F(WatchdogSafetyTest, AKillBetweenPlacingAndRecordingCostsNoVersion) {
#ifndef BV_TEST_SEAMS
  GTEST_SKIP() << "the program of this build has no test seams";
#else
  const QList<Compression> modes = {Plain, GZip, Zip};
  const QStringList files = {"a.txt", "b.txt"};
  QStringList src, dest, task;
  QList<Monitor> monitors;
  for (int i = 0; i < modes.size(); ++i) {
    src << Dir("src" + QString::number(i));
    dest << Dir("dest" + QString::number(i));
    task << FTaskDir + "/t" + QString::number(i) + ".buj";
    WriteTaskFile(task[i], src[i], dest[i], modes[i]);
    monitors << Monitor{task[i], src[i], 2, files};
  }
  const auto writeEdition = [&](int N) {
    for (const QString &s : src)
      for (const QString &f : files) writeFile(s + "/" + f, Edition(f, N));
  };
  const auto backedUp = [&](int N) {
    for (int i = 0; i < modes.size(); ++i)
      for (const QString &f : files) {
        SCOPED_TRACE((src[i] + "/" + f).toStdString());
        const QString stored = CopyOf(dest[i], src[i]) + "/";
        EXPECT_TRUE(Holds(modes[i], stored + StoredName(modes[i], f)) == Edition(f, N));
        const QString base = QFileInfo(f).completeBaseName();
        for (int k = 1; k <= 2 && N - k >= 1; ++k)
          EXPECT_TRUE(Holds(modes[i], stored + StoredName(modes[i], base + ".bak-" + QString::number(k) + ".txt")) ==
                      Edition(f, N - k))
              << "version " << k;
      }
  };
  // A run of every waiting file, logged once more for each.
  const auto runAll = [&](Watchdog &W) {
    QMap<QString, int> before;
    for (int i = 0; i < modes.size(); ++i)
      for (const QString &f : files) before[src[i] + "/" + f] = LinesOf(i + 1, src[i] + "/" + f);
    ASSERT_TRUE(WaitWatching(W, src));
    ASSERT_TRUE(RequestUntil([&] {
      for (int i = 0; i < modes.size(); ++i)
        for (const QString &f : files)
          if (LinesOf(i + 1, src[i] + "/" + f) <= before[src[i] + "/" + f]) return false;
      return true;
    })) << "a run did not log every file";
  };

  // Two editions backed up as usual.
  writeEdition(1);
  WriteSettings(FIniName, -1, monitors);
  {
    Watchdog w(FEnv, FOutFile);
    ASSERT_TRUE(w.Start({"/hide", "/force"}));
    runAll(w);
    writeEdition(2);
    runAll(w);
    ASSERT_EQ(w.Terminate(), 0);
  }
  backedUp(2);

  int edition = 2;
  for (const char *killAt : {"rename 2", "placed 3"}) {
    SCOPED_TRACE(killAt);
    writeEdition(++edition);
    WriteSettings(FIniName, -1, monitors);
    {
      QProcessEnvironment env = FEnv;
      env.insert("BV_TEST_WATCHDOG_KILL_AT", QString::fromLatin1(killAt));
      Watchdog w(env, FOutFile);
      ASSERT_TRUE(w.Start({"/hide", "/force"}));
      ASSERT_TRUE(WaitWatching(w, src));
      SecondStart({"/force"});
      ASSERT_TRUE(WaitUntil([&] { return !w.Running(); }, RunDeadlineMs)) << "the program did not end itself";
    }
    // Started again: what waits is backed up, and nothing twice.
    Watchdog w(FEnv, FOutFile);
    ASSERT_TRUE(w.Start({"/hide", "/force"}));
    runAll(w);
    ASSERT_EQ(w.Terminate(), 0);
    backedUp(edition);
  }
  EXPECT_GE(CountLogContaining("its backup holds it as it is; it is not copied again"), 3);
  EXPECT_EQ(CountLogContaining("***"), 0);
#endif
}

// On a FAT or exFAT disk "Notes.txt" and "notes.txt" are one name. In every
// mode (copies stored as they are on FAT, gzip files and zip archives on
// exFAT, which can hold them): a file backed up before keeps its name when its
// twin comes, each change is backed up with its version, and the twin is
// named at every run; of two twins new in one run, the first in byte order
// ("Todo.txt") gets the name; once the first file is deleted its backups
// stay, and its twin still waits. Nothing of a twin goes into the other's
// backups.
TEST_F(WatchdogSafetyTest, CaseTwinsOnAFatDiskKeepTheFirstBackupAndAreNamedAtEveryRun) {
  const FatMount fat, exfat("exfat", FatMount::ExFat);
  for (const FatMount *disk : {&fat, &exfat})
    if (!disk->mounted()) GTEST_SKIP() << disk->why().toStdString();
  const QList<Compression> modes = {Plain, GZip, Zip};
  QStringList src, copies;
  QList<Monitor> monitors;
  for (int i = 0; i < modes.size(); ++i) {
    src << Dir("srcF" + QString::number(i));
    const QString dest = (modes[i] == Plain ? fat : exfat).dir() + "/backup" + QString::number(i);
    ASSERT_TRUE(QDir().mkpath(dest));
    copies << CopyOf(dest, src[i]);
    const QString taskFile = FTaskDir + "/fat" + QString::number(i) + ".buj";
    WriteTaskFile(taskFile, src[i], dest, modes[i]);
    writeFile(src[i] + "/Notes.txt", Edition("Notes", 1));
    monitors << Monitor{taskFile, src[i], 1, {"Notes.txt"}};
  }
  const auto stored = [&](int I, const QString &Name) { return copies[I] + "/" + StoredName(modes[I], Name); };
  // Whether every mode's backup of Name holds edition N of File.
  const auto holds = [&](const QString &Name, const QString &File, int N) {
    for (int i = 0; i < modes.size(); ++i)
      if (Holds(modes[i], stored(i, Name)) != Edition(File, N)) return false;
    return true;
  };
  // What the log says of a file whose stored name the backup of its twin
  // Owner holds, and how it starts for a twin of Owner in any case (at the
  // first run of two new twins, that Owner comes first).
  const auto heldBy = [&](int I, const QString &Owner) {
    return "\"" + src[I] + "/" + Owner + "\" is stored under the same name \"" + stored(I, Owner) +
           "\" on this disk, which ignores case, and the backup there is that file's; the name stays that file's, "
           "and this file is not copied until it is renamed";
  };
  const auto sameName = [&](int I, const QString &Owner) {
    return "\"" + src[I] + "/" + Owner + "\" is stored under the same name \"" + stored(I, Owner) +
           "\" on this disk, which ignores case, and ";
  };
  const auto heldByGone = [&](int I) {
    return "\"" + stored(I, "Notes.txt") + "\" holds the backup of \"" + src[I] +
           "/Notes.txt\", which is kept; this file is not copied until it is renamed or that backup is moved away";
  };
  // Whether every mode named the twins at least Times times, at every run
  // that logged them.
  const auto named = [&](int Times) {
    for (int i = 0; i < modes.size(); ++i) {
      const int notes = LinesOf(i + 1, src[i] + "/notes.txt"), todo = LinesOf(i + 1, src[i] + "/todo.txt");
      if (notes < Times || todo < Times || CountLogContaining(heldBy(i, "Notes.txt")) != notes ||
          CountLogContaining(sameName(i, "Todo.txt")) != todo)
        return false;
    }
    return true;
  };

  WriteSettings(FIniName, -1, monitors);
  Watchdog w(FEnv, FOutFile);
  ASSERT_TRUE(w.Start({"/hide", "/force"}));
  ASSERT_TRUE(WaitWatching(w, src));
  ASSERT_TRUE(RequestUntil([&] { return holds("Notes.txt", "Notes", 1); })) << "the first copy was not made";

  // Its twin comes, and two twins new at once.
  for (const QString &s : src) {
    writeFile(s + "/notes.txt", "notes\n");
    writeFile(s + "/Todo.txt", Edition("Todo", 1));
    writeFile(s + "/todo.txt", "todo\n");
    writeFile(s + "/Notes.txt", Edition("Notes", 2));
  }
  ASSERT_TRUE(RequestUntil([&] {
    return holds("Notes.txt", "Notes", 2) && holds("Notes.bak-1.txt", "Notes", 1) && holds("Todo.txt", "Todo", 1) &&
           named(1);
  })) << "the change was not backed up, or the twins were not named";
  for (const QString &s : src) writeFile(s + "/Notes.txt", Edition("Notes", 3));
  ASSERT_TRUE(RequestUntil([&] { return holds("Notes.txt", "Notes", 3) && named(2); }))
      << "the next change was not backed up, or the twins were not named at every run";
  EXPECT_TRUE(holds("Notes.bak-1.txt", "Notes", 2));

  // Deleted, its backups stay its own.
  for (const QString &s : src) ASSERT_TRUE(QFile::remove(s + "/Notes.txt"));
  ASSERT_TRUE(RequestUntil([&] {
    for (int i = 0; i < modes.size(); ++i)
      if (CountLogContaining(heldByGone(i)) < 2) return false;
    return true;
  })) << "the twin of a deleted file was not named at every run";
  EXPECT_EQ(w.Terminate(), 0);

  for (int i = 0; i < modes.size(); ++i) {
    SCOPED_TRACE(copies[i].toStdString());
    QStringList names = QDir(copies[i]).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(".BvWatchdog.owners");
    names.sort();
    EXPECT_EQ(names, QStringList({StoredName(modes[i], "Notes.bak-1.txt"), StoredName(modes[i], "Notes.txt"),
                                  StoredName(modes[i], "Todo.txt")}));
  }
  EXPECT_TRUE(holds("Notes.txt", "Notes", 3));
  EXPECT_TRUE(holds("Notes.bak-1.txt", "Notes", 2));
  EXPECT_TRUE(holds("Todo.txt", "Todo", 1));
}

// A folder named like a version of a file beside it, links planted where a
// mirrored folder and a copy go, a record that names a stored name twice
// (in either order): each file is refused and named at every run, the
// folder is never moved, nothing outside the destination changes.
TEST_F(WatchdogSafetyTest, WhatStandsInTheWayIsNamedAtEveryRunAndNothingMoves) {
  const QString outside = Dir("outside");
  writeFile(outside + "/b.txt", "outside b\n");
  QStringList src, dest, task;
  QList<Monitor> monitors;
  for (int i = 0; i < 4; ++i) {
    src << Dir("src" + QString::number(i));
    dest << Dir("dest" + QString::number(i));
    task << FTaskDir + "/t" + QString::number(i) + ".buj";
    WriteTaskFile(task[i], src[i], dest[i], Plain);
  }
  const auto copies = [&](int I) { return CopyOf(dest[I], src[I]); };
  // 1: the folder "data.bak-1" beside "data", both backed up before.
  writeFile(src[0] + "/data", "data 2\n");
  writeFile(src[0] + "/data.bak-1/inner.txt", "inner 2\n");
  writeFile(copies(0) + "/data", "data 1\n");
  writeFile(copies(0) + "/data.bak-1/inner.txt", "inner 1\n");
  // 2: links where the folder "sub" and the copy of "b.txt" go.
  writeFile(src[1] + "/sub/a.txt", "a\n");
  writeFile(src[1] + "/b.txt", "b\n");
  QDir().mkpath(copies(1));
  ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(copies(1) + "/sub").constData()), 0);
  ASSERT_EQ(::symlink(QFile::encodeName(outside + "/b.txt").constData(),
                      QFile::encodeName(copies(1) + "/b.txt").constData()),
            0);
  // 3 and 4: "b.txt" (gone) kept a version; the record names it twice.
  for (int i = 2; i < 4; ++i) {
    writeFile(copies(i) + "/b.txt", "b 2\n");
    writeFile(copies(i) + "/b.bak-1.txt", "b 1\n");
    const QByteArray own = "b.bak-1.txt/b.bak-1.txt\n", other = "b.bak-1.txt/b.txt\n";
    writeFile(copies(i) + "/.BvWatchdog.owners", "BvWatchdog owners 1\n" + (i == 2 ? other + own : own + other));
    writeFile(src[i] + "/b.bak-1.txt", "a file of its own\n");
  }
  monitors << Monitor{task[0], src[0], 2, {"data", "data.bak-1/inner.txt"}}
           << Monitor{task[1], src[1], 1, {"b.txt", "sub/a.txt"}} << Monitor{task[2], src[2], 2, {"b.bak-1.txt"}}
           << Monitor{task[3], src[3], 2, {"b.bak-1.txt"}};
  WriteSettings(FIniName, -1, monitors);

  const QString folderNote = "\"" + copies(0) + "/data.bak-1\" is a folder where a backup of this file goes";
  const QString folderLink = "Destination folder \"" + copies(1) + "/sub\": it is a symbolic link";
  const QString fileLink = "\"" + copies(1) + "/b.txt\" is a link where a backup of this file goes";
  const QString record2 = "\"" + copies(2) + "/b.bak-1.txt\" holds the backup of another file, which is kept";
  const QString record3 = "\"" + copies(3) + "/b.bak-1.txt\" holds the backup of another file, which is kept";
  Watchdog w(FEnv, FOutFile);
  ASSERT_TRUE(w.Start({"/hide", "/force"}));
  ASSERT_TRUE(WaitWatching(w, src));
  ASSERT_TRUE(RequestUntil([&] {
    for (const QString &t : {folderNote, folderLink, fileLink, record2, record3})
      if (CountLogContaining(t) < 2) return false;
    return LinesOf(1, src[0] + "/data.bak-1/inner.txt") >= 1;
  })) << "not every clash was named at every run";
  EXPECT_EQ(w.Terminate(), 0);

  EXPECT_EQ(readFile(copies(0) + "/data"), "data 1\n");
  EXPECT_EQ(readFile(copies(0) + "/data.bak-1/inner.txt"), "inner 2\n");
  EXPECT_EQ(readFile(copies(0) + "/data.bak-1/inner.bak-1.txt"), "inner 1\n");
  EXPECT_FALSE(QFileInfo::exists(copies(0) + "/data.bak-2"));
  EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"b.txt"});
  EXPECT_EQ(readFile(outside + "/b.txt"), "outside b\n");
  EXPECT_EQ(QFileInfo(copies(1) + "/b.txt").symLinkTarget(), outside + "/b.txt");
  for (int i = 2; i < 4; ++i) {
    EXPECT_EQ(readFile(copies(i) + "/b.bak-1.txt"), "b 1\n");
    EXPECT_EQ(readFile(copies(i) + "/b.txt"), "b 2\n");
  }
}

}  // namespace
