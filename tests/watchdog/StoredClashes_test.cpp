// What stands in the way of a backup stays, and the log names it at every
// run: a folder or link where a backup goes, a link where a folder goes or
// where the record lies (nothing outside the destination changes), a record
// that names one stored name twice, names that a FAT or exFAT disk takes for
// one (the file whose backup holds such a name keeps it); and files whose
// names look like versions keep their own versions.
#include "BackupRunner.h"

#include "FatMount.h"
#include "watchdog/OwnerRecord.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Edition(const QString &Name, int N) { return (Name + " edition " + QString::number(N) + "\n").toUtf8(); }

// Every entry below Dir with what it holds (a link: where it points).
QMap<QString, QByteArray> Tree(const QString &Dir) {
  QMap<QString, QByteArray> tree;
  QDirIterator it(Dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo fi(path);
    tree.insert(QDir(Dir).relativeFilePath(path),
                fi.isSymLink() ? "-> " + fi.symLinkTarget().toUtf8() : fi.isDir() ? "dir" : bvtest::readFile(path));
  }
  return tree;
}

void Link(const QString &Target, const QString &Link) {
  QDir().mkpath(QFileInfo(Link).path());
  ASSERT_EQ(::symlink(QFile::encodeName(Target).constData(), QFile::encodeName(Link).constData()), 0);
}

// The log line of Entry.
QString LineOf(const TBackupRunner &R, const QStringList &Log, const QString &Entry) {
  for (const QString &l : Log)
    if (l.startsWith("   => 01: " + R.Source + "/" + Entry + " => ")) return l;
  return QString();
}

// The line of a file that was not copied, up to the note.
QString Refused(const TBackupRunner &R, const QString &Entry) {
  return "   => 01: " + R.Source + "/" + Entry + " => " + R.Dest +
         " (docs.buj)\r\n  *** Error - File already exists (-> Copy): ";
}

// The ending of a stored copy in each mode.
QString Suffix(int Compress) { return Compress == 1 ? ".gz" : Compress == 2 ? ".zip" : ""; }

// Each mode on a disk that ignores case: copies stored as they are on FAT and
// exFAT, gzip files and zip archives on exFAT (see FatMount.h).
struct TCaseDisk {
  int Compress;
  const FatMount *Disk;
  std::string Name;
};
QList<TCaseDisk> CaseDisks(const FatMount &Fat, const FatMount &ExFat) {
  return {{0, &Fat, "FAT"}, {0, &ExFat, "exFAT"}, {1, &ExFat, "exFAT, gzip"}, {2, &ExFat, "exFAT, zip"}};
}

// The backups in the mirrored folder (the record left out), in order.
QStringList Backups(const TBackupRunner &R) {
  QStringList names = R.Names();
  names.removeAll(TOwnerRecord::FileName);
  names.sort();
  return names;
}

// Why a file is not copied whose stored name its case twin Twin, stored as
// At, keeps: the backup there is Twin's; Twin has other backups there; both
// are new and Twin comes first.
QString HeldByTwin(const TBackupRunner &R, const QString &Twin, const QString &At) {
  return "\"" + R.Source + "/" + Twin + "\" is stored under the same name \"" + R.Stored(At) +
         "\" on this disk, which ignores case, and the backup there is that file's; the name stays that file's, and "
         "this file is not copied until it is renamed";
}
QString TwinHasBackups(const TBackupRunner &R, const QString &Twin, const QString &At) {
  return "\"" + R.Source + "/" + Twin + "\" would be stored under the same name \"" + R.Stored(At) +
         "\" on this disk, which ignores case, and has backups there already; the name stays that file's, and this "
         "file is not copied until it is renamed";
}
QString TwinComesFirst(const TBackupRunner &R, const QString &Twin, const QString &At) {
  return "\"" + R.Source + "/" + Twin + "\" is stored under the same name \"" + R.Stored(At) +
         "\" on this disk, which ignores case, and comes first in byte order; the name is that file's, and this file "
         "is not copied until it is renamed";
}

}  // namespace

// Names with a trailing dot or of the form of a version keep every version
// their own, in every mode, through more changes than versions are kept.
TEST(StoredClashes, NamesThatLookLikeVersionsKeepTheirOwnVersions) {
  struct Case {
    int Compress;
    const char *Name;
    const char *V1, *V3;  // the first and third version as stored
  };
  const Case cases[] = {
      {0, "x.", "x.bak-1", "x.bak-3"},
      {1, "x.", "x.bak-1.gz", "x.bak-3.gz"},
      {0, "n.bak-1", "n.bak-1.bak-1", "n.bak-3.bak-1"},
      {2, "n.bak-1", "n.bak-1.bak-1.zip", "n.bak-3.bak-1.zip"},
      {0, "a.b.", "a.b.bak-1", "a.b.bak-3"},
      {1, ".bak-2", ".bak-1.bak-2.gz", ".bak-3.bak-2.gz"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " mode " + std::to_string(c.Compress));
    const TBackupRunner r(c.Compress, 3);
    for (int n = 1; n <= 6; ++n) {
      r.Put(c.Name, Edition(c.Name, n));
      const QStringList log = r.Run({c.Name});
      ASSERT_EQ(log.size(), 1);
      ASSERT_FALSE(log[0].contains("***")) << "change " << n << ": " << log[0].toStdString();
    }
    EXPECT_EQ(r.Holds(c.V1), Edition(c.Name, 5));
    EXPECT_EQ(r.Holds(c.V3), Edition(c.Name, 3));
  }
}

// "x." and "x" share the names of their versions: neither is copied, and
// the log says so for each.
TEST(StoredClashes, TwoFilesSharingAVersionsNameAreBothNamedAndNeitherCopied) {
  const TBackupRunner r(0, 2);
  r.Put("x", "x\n");
  ASSERT_FALSE(r.Run({"x"})[0].contains("***"));
  r.Put("x.", "x dot\n");
  for (int run = 0; run < 2; ++run) {
    r.Put("x", Edition("x", run));
    const QStringList log = r.Run({"x", "x."});
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith(Refused(r, "x") + "\"" + r.Source + "/x.\" is stored under the same name \"" +
                                  r.Stored("x.bak-1") + "\"; the backup there is kept, and neither file is copied"))
        << log[0].toStdString();
    EXPECT_TRUE(log[1].startsWith(Refused(r, "x.") + "\"" + r.Source + "/x\" is stored under the same name"))
        << log[1].toStdString();
  }
  EXPECT_EQ(r.Holds("x"), "x\n");
  EXPECT_FALSE(QFileInfo::exists(r.Stored("x.")));
}

// A source folder named like a version of a file beside it: the rotation
// never moves it; the file is not copied while the folder stands there, and
// the folder's own files are backed up as ever.
TEST(StoredClashes, AFolderNamedLikeAVersionIsNeverMoved) {
  const TBackupRunner r(0, 2);
  r.Put("data", Edition("data", 1));
  r.Put("data.bak-1/inner.txt", Edition("inner", 1));
  ASSERT_EQ(r.Run({"data", "data.bak-1/inner.txt"}).size(), 2);
  for (int n = 2; n <= 3; ++n) {
    r.Put("data", Edition("data", n));
    r.Put("data.bak-1/inner.txt", Edition("inner", n));
    const QStringList log = r.Run({"data", "data.bak-1/inner.txt"});
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], Refused(r, "data") + "\"" + r.Stored("data.bak-1") +
                          "\" is a folder where a backup of this file goes; nothing there is moved, and this file "
                          "is not copied until the folder is moved away");
    EXPECT_FALSE(log[1].contains("***")) << log[1].toStdString();
  }
  EXPECT_EQ(r.Holds("data"), Edition("data", 1));
  EXPECT_EQ(r.Holds("data.bak-1/inner.bak-1.txt"), Edition("inner", 2));
  EXPECT_EQ(r.Holds("data.bak-1/inner.txt"), Edition("inner", 3));
  EXPECT_FALSE(QFileInfo::exists(r.Stored("data.bak-2")));
}

// Links planted in the destination tree are never followed: where a folder
// goes, where a copy goes, where a version goes and where the record lies.
// Each is an error for its files, named in the log; nothing outside changes,
// and the links stay as they are.
TEST(StoredClashes, ALinkPlantedInTheDestinationIsNeverFollowed) {
  const QString outside = bvtest::newTempDir("outside");
  bvtest::writeFile(outside + "/a.txt", "outside a\n");
  bvtest::writeFile(outside + "/b.txt", "outside b\n");
  bvtest::writeFile(outside + "/c.bak-1.txt", "outside c1\n");
  bvtest::writeFile(outside + "/record", "outside record\n");
  const QMap<QString, QByteArray> before = Tree(outside);

  const TBackupRunner r(0, 2);
  r.Put("sub/a.txt", "a\n");
  r.Put("b.txt", "b\n");
  r.Put("c.txt", "c 1\n");
  r.Put("d.txt", "d 1\n");
  ASSERT_EQ(r.Run({"c.txt", "d.txt"}).size(), 2);
  Link(outside, r.Folder("sub"));
  Link(outside + "/b.txt", r.Stored("b.txt"));
  Link(outside + "/c.bak-1.txt", r.Stored("c.bak-1.txt"));
  // The rotation of a copy stored as it is whose version could be another
  // file's needs the record.
  ASSERT_TRUE(QFile::remove(r.Stored(TOwnerRecord::FileName)) || !QFileInfo::exists(r.Stored(TOwnerRecord::FileName)));
  Link(outside + "/record", r.Stored(TOwnerRecord::FileName));
  r.Put("c.txt", "c 2\n");
  r.Put("d.txt", "d 2\n");

  for (int run = 0; run < 2; ++run) {
    QStringList retry;
    const QStringList log = r.Run({"b.txt", "c.txt", "d.txt", "sub/a.txt"}, &retry);
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(log[0], Refused(r, "b.txt") + "\"" + r.Stored("b.txt") +
                          "\" is a link where a backup of this file goes; it is not followed, and this file is not "
                          "copied until the link is moved away");
    EXPECT_TRUE(log[1].startsWith(Refused(r, "c.txt") + "\"" + r.Stored("c.bak-1.txt") + "\" is a link"))
        << log[1].toStdString();
    EXPECT_TRUE(log[2].contains("*** ") && log[2].contains("\"" + r.Stored(TOwnerRecord::FileName) + "\""))
        << log[2].toStdString();
    EXPECT_TRUE(log[3].contains("*** Error - Could not create directory (-> Copy): Destination folder \"" +
                                r.Folder("sub") + "\": "))
        << log[3].toStdString();
    EXPECT_EQ(retry, QStringList({"b.txt", "c.txt", "d.txt", "sub/a.txt"}));
  }
  EXPECT_EQ(Tree(outside), before);
  EXPECT_EQ(QFileInfo(r.Folder("sub")).symLinkTarget(), outside);
  EXPECT_EQ(bvtest::readFile(r.Stored("c.txt")), "c 1\n");
  EXPECT_EQ(bvtest::readFile(r.Stored("d.txt")), "d 1\n");
}

// The destination folder itself may be a link the user made: it is followed.
TEST(StoredClashes, TheDestinationFolderItselfMayBeALink) {
  const QString real = bvtest::newTempDir("realdest");
  const QString link = bvtest::newTempDir("linkdest") + "/dest";
  ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(link).constData()), 0);
  const TBackupRunner r(1, 1, link);
  r.Put("a.txt", "a\n");
  const QStringList log = r.Run({"a.txt"});
  ASSERT_EQ(log.size(), 1);
  EXPECT_FALSE(log[0].contains("***")) << log[0].toStdString();
  EXPECT_EQ(bvtest::run("gzip", {"-dc"}, bvtest::readFile(real + r.Source + "/a.txt.gz")).out, "a\n");
}

// A record line that names a stored name a second time: whichever line comes
// first, the name's owner cannot be told, and the backup there is kept.
TEST(StoredClashes, ARecordThatNamesAStoredNameTwiceGivesItToNoFile) {
  for (const bool ownLineLast : {true, false}) {
    SCOPED_TRACE(ownLineLast ? "the file's own claim last" : "the file's own claim first");
    const TBackupRunner r(0, 2);
    // b.txt was backed up twice and is gone; b.bak-1.txt comes.
    r.Put("b.txt", "b 1\n");
    r.Run({"b.txt"});
    r.Put("b.txt", "b 2\n");
    r.Run({"b.txt"});
    ASSERT_TRUE(QFile::remove(r.Source + "/b.txt"));
    const QByteArray own = "b.bak-1.txt/b.bak-1.txt\n", other = "b.bak-1.txt/b.txt\n";
    bvtest::writeFile(r.Stored(TOwnerRecord::FileName),
                      "BvWatchdog owners 1\n" + (ownLineLast ? other + own : own + other));
    r.Put("b.bak-1.txt", "new file\n");
    for (int run = 0; run < 2; ++run) {
      const QStringList log = r.Run({"b.bak-1.txt"});
      ASSERT_EQ(log.size(), 1);
      EXPECT_EQ(log[0], Refused(r, "b.bak-1.txt") + "\"" + r.Stored("b.bak-1.txt") +
                            "\" holds the backup of another file, which is kept; this file is not copied until it is "
                            "renamed or that backup is moved away");
    }
    EXPECT_EQ(bvtest::readFile(r.Stored("b.bak-1.txt")), "b 1\n");
    EXPECT_EQ(bvtest::readFile(r.Stored("b.txt")), "b 2\n");
  }
}

// On a FAT disk a name held in another case stays its backup's: a new
// file whose stored name a deleted file's backup has in another case, and a
// folder whose name another folder holding backups has in another case, are
// not copied, and the log says why at every run.
TEST(StoredClashes, ANameHeldInAnotherCaseStaysItsBackupsOnAFatDisk) {
  FatMount fat;
  if (!fat.mounted()) GTEST_SKIP() << fat.why().toStdString();
  const TBackupRunner r(0, 2, fat.dir() + "/backup");
  r.Put("Gone.txt", "Gone 1\n");
  r.Put("Docs/a.txt", "Docs a\n");
  ASSERT_EQ(r.Run({"Docs/a.txt", "Gone.txt"}).size(), 2);
  ASSERT_TRUE(QFile::remove(r.Source + "/Gone.txt"));
  r.Put("gone.txt", "gone 1\n");
  r.Put("docs/a.txt", "docs a\n");
  for (int run = 0; run < 2; ++run) {
    QStringList retry;
    const QStringList log = r.Run({"docs/a.txt", "gone.txt"}, &retry);
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(LineOf(r, log, "docs/a.txt"),
              Refused(r, "docs/a.txt") + "the folder \"" + r.Folder("docs") + "\" is \"" + r.Folder("Docs") +
                  "\" on this disk, which ignores case, and holds another folder's backups; no file of this folder "
                  "is copied until one of the two is renamed");
    EXPECT_EQ(LineOf(r, log, "gone.txt"), Refused(r, "gone.txt") + "\"" + r.Stored("Gone.txt") +
                                              "\" holds the backup of \"" + r.Source +
                                              "/Gone.txt\", which is kept; this file is not copied until it is "
                                              "renamed or that backup is moved away");
    EXPECT_EQ(retry.size(), 2);
  }
  EXPECT_EQ(QDir(r.Folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
            QStringList({"Docs", "Gone.txt"}));
  EXPECT_EQ(bvtest::readFile(r.Stored("Gone.txt")), "Gone 1\n");
  EXPECT_EQ(bvtest::readFile(r.Folder("Docs") + "/a.txt"), "Docs a\n");
}

// A file backed up for long keeps its name on a FAT or exFAT disk when a
// file comes whose copy ("notes.txt") or own name ("NOTES.bak-1.txt", its first
// version's) differs in case only: each change is backed up and its versions
// move up as ever, the others are named at every run, and nothing of theirs
// goes into its backups. Once it is deleted, its backups stay its own.
TEST(StoredClashes, AFileWhoseBackupHoldsTheNameKeepsItFromItsCaseTwins) {
  const FatMount fat, exfat("exfat", FatMount::ExFat);
  for (const FatMount *disk : {&fat, &exfat})
    if (!disk->mounted()) GTEST_SKIP() << disk->why().toStdString();
  int folder = 0;
  for (const TCaseDisk &row : CaseDisks(fat, exfat)) {
    SCOPED_TRACE(row.Name);
    const QString x = Suffix(row.Compress);
    const TBackupRunner r(row.Compress, 2, row.Disk->dir() + "/backup" + QString::number(folder++));
    r.Put("Notes.txt", Edition("Notes", 1));
    ASSERT_FALSE(r.Run({"Notes.txt"})[0].contains("***"));
    r.Put("notes.txt", "notes\n");
    r.Put("NOTES.bak-1.txt", "NOTES\n");
    for (int n = 2; n <= 4; ++n) {
      SCOPED_TRACE("change " + std::to_string(n));
      r.Put("Notes.txt", Edition("Notes", n));
      QStringList retry;
      const QStringList log = r.Run({"NOTES.bak-1.txt", "Notes.txt", "notes.txt"}, &retry);
      ASSERT_EQ(log.size(), 3);
      EXPECT_FALSE(LineOf(r, log, "Notes.txt").contains("***")) << LineOf(r, log, "Notes.txt").toStdString();
      EXPECT_EQ(LineOf(r, log, "notes.txt"), Refused(r, "notes.txt") + HeldByTwin(r, "Notes.txt", "Notes.txt" + x));
      // The first version comes with the first change.
      EXPECT_EQ(LineOf(r, log, "NOTES.bak-1.txt"),
                Refused(r, "NOTES.bak-1.txt") + (n == 2 ? TwinHasBackups(r, "Notes.txt", "Notes.bak-1.txt" + x)
                                                        : HeldByTwin(r, "Notes.txt", "Notes.bak-1.txt" + x)));
      retry.sort();
      EXPECT_EQ(retry, QStringList({"NOTES.bak-1.txt", "notes.txt"}));
    }
    const auto unchanged = [&] {
      EXPECT_EQ(Backups(r), QStringList({"Notes.bak-1.txt" + x, "Notes.bak-2.txt" + x, "Notes.txt" + x}));
      EXPECT_EQ(r.Holds("Notes.txt" + x), Edition("Notes", 4));
      EXPECT_EQ(r.Holds("Notes.bak-1.txt" + x), Edition("Notes", 3));
      EXPECT_EQ(r.Holds("Notes.bak-2.txt" + x), Edition("Notes", 2));
    };
    unchanged();
    ASSERT_TRUE(QFile::remove(r.Source + "/Notes.txt"));
    for (int run = 0; run < 2; ++run) {
      const QStringList log = r.Run({"NOTES.bak-1.txt", "notes.txt"});
      ASSERT_EQ(log.size(), 2);
      for (const QString &line : log)
        EXPECT_TRUE(line.contains("*** ") &&
                    line.contains("holds the backup of \"" + r.Source + "/Notes.txt\", which is kept"))
            << line.toStdString();
    }
    unchanged();
  }
}

// Files new together whose names differ in case only: the one first in byte
// order gets the name, also when the others changed before it; they are
// named at every run, and its next change moves its copy to its version.
TEST(StoredClashes, CaseTwinsNewTogetherLeaveTheNameToTheFirstInByteOrder) {
  const FatMount fat, exfat("exfat", FatMount::ExFat);
  for (const FatMount *disk : {&fat, &exfat})
    if (!disk->mounted()) GTEST_SKIP() << disk->why().toStdString();
  int folder = 0;
  for (const TCaseDisk &row : CaseDisks(fat, exfat)) {
    for (const bool othersFirst : {false, true}) {
      SCOPED_TRACE(row.Name + (othersFirst ? ", the others changed first" : ""));
      const QString x = Suffix(row.Compress);
      const TBackupRunner r(row.Compress, 1, row.Disk->dir() + "/backup" + QString::number(folder++));
      for (const char *name : {"notes.txt", "Notes.txt", "NOTES.TXT"}) r.Put(name, Edition(name, 1));
      for (int run = 0; othersFirst && run < 2; ++run) {
        const QStringList log = r.Run({"Notes.txt", "notes.txt"});
        ASSERT_EQ(log.size(), 2);
        for (const char *name : {"Notes.txt", "notes.txt"})
          EXPECT_EQ(LineOf(r, log, name), Refused(r, name) + TwinComesFirst(r, "NOTES.TXT", "NOTES.TXT" + x));
      }
      EXPECT_TRUE(Backups(r).isEmpty());
      for (int n = 1; n <= 2; ++n) {
        r.Put("NOTES.TXT", Edition("NOTES.TXT", n));
        const QStringList log = r.Run({"NOTES.TXT", "Notes.txt", "notes.txt"});
        ASSERT_EQ(log.size(), 3);
        EXPECT_FALSE(LineOf(r, log, "NOTES.TXT").contains("***")) << LineOf(r, log, "NOTES.TXT").toStdString();
        const QString note =
            n == 1 ? TwinComesFirst(r, "NOTES.TXT", "NOTES.TXT" + x) : HeldByTwin(r, "NOTES.TXT", "NOTES.TXT" + x);
        for (const char *name : {"Notes.txt", "notes.txt"}) EXPECT_EQ(LineOf(r, log, name), Refused(r, name) + note);
      }
      EXPECT_EQ(Backups(r), QStringList({"NOTES.TXT" + x, "NOTES.bak-1.TXT" + x}));
      EXPECT_EQ(r.Holds("NOTES.TXT" + x), Edition("NOTES.TXT", 2));
      EXPECT_EQ(r.Holds("NOTES.bak-1.TXT" + x), Edition("NOTES.TXT", 1));
    }
  }
}

// Where it cannot be told whose a name is that two files differing in case
// only are stored under (the disk holds it in a case of neither, or the
// record names it twice), neither is copied, what is there stays, and the
// log names both at every run.
TEST(StoredClashes, CaseTwinsAreNeitherCopiedWhereTheNamesOwnerCannotBeTold) {
  FatMount fat;
  if (!fat.mounted()) GTEST_SKIP() << fat.why().toStdString();
  for (const bool doubled : {false, true}) {
    SCOPED_TRACE(doubled ? "the record names it twice" : "held in a case of neither");
    const TBackupRunner r(0, 1, fat.dir() + (doubled ? "/doubled" : "/neither"));
    r.Put("Notes.txt", "Notes 1\n");
    QString held = "NOTES.txt", owner = "\"" + r.Source + "/NOTES.txt\"";
    if (doubled) {
      ASSERT_FALSE(r.Run({"Notes.txt"})[0].contains("***"));
      bvtest::writeFile(r.Stored(TOwnerRecord::FileName),
                        "BvWatchdog owners 1\nNotes.txt/Notes.txt\nNotes.txt/notes.txt\n");
      held = "Notes.txt";
      owner = "another file";
    } else {
      bvtest::writeFile(r.Stored(held), "Notes 1\n");
    }
    r.Put("Notes.txt", "Notes 2\n");
    r.Put("notes.txt", "notes 1\n");
    for (int run = 0; run < 2; ++run) {
      const QStringList log = r.Run({"Notes.txt", "notes.txt"});
      ASSERT_EQ(log.size(), 2);
      for (const auto &[entry, twin] : {std::pair("Notes.txt", "notes.txt"), std::pair("notes.txt", "Notes.txt")})
        EXPECT_EQ(LineOf(r, log, entry), Refused(r, entry) + "\"" + r.Stored(held) + "\" holds the backup of " + owner +
                                             ", which is kept; on this disk, which ignores case, that is the name of "
                                             "a backup of this file and of \"" +
                                             r.Source + "/" + twin + "\", and neither is copied while it is there");
    }
    EXPECT_EQ(Backups(r), QStringList{held});
    EXPECT_EQ(bvtest::readFile(r.Stored(held)), "Notes 1\n");
  }
}
