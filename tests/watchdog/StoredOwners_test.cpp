// A stored name that holds one file's backup is never given to another, also
// after that file is gone: through the backup thread, in plain, gzip and zip
// mode, with and without versions, in a destination with the kept record and
// in one that an earlier version of the program wrote without it.
#include "BackupRunner.h"

#include "TestEnv.h"
#include "files/TempNames.h"
#include "watchdog/OwnerRecord.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

// A monitored folder and its destination, with the backups there.
struct Dest : TBackupRunner {
  using TBackupRunner::TBackupRunner;
  // The backups in the folder, by name, with their bytes (the record left out).
  QHash<QString, QByteArray> Backups() const {
    QHash<QString, QByteArray> r;
    for (const QString &n : QDir(Folder()).entryList(QDir::Files | QDir::Hidden))
      if (n != TOwnerRecord::FileName) r.insert(n, bvtest::readFile(Stored(n)));
    return r;
  }
};

Dest NewDest(int Compress, int Retain) { return Dest(Compress, Retain); }

QByteArray Gzipped(const QByteArray &Text) { return bvtest::run("gzip", {"-c", "-n"}, Text).out; }

struct Case {
  const char *Title;
  int Compress;
  int Retain;
  const char *Gone;   // the file backed up twice and then deleted
  const char *Comes;  // the file made afterwards
  const char *Clash;  // the stored name that stands in the way; none: Comes is copied
  const char *Owner;  // whose the note names it, in the destination with the record
  bool LegacyTold;    // whether the owner is told without the record too
};

const Case kCases[] = {
    {"gzip file and plain file", 1, 0, "f.txt.gz", "f.txt", "f.txt.gz", "f.txt.gz", true},
    {"gzip file with versions", 1, 2, "f.txt.gz", "f.txt", "f.txt.gz", "f.txt.gz", true},
    {"as-is version and copy", 1, 2, "p.jpg", "p.bak-1.jpg", "p.bak-1.jpg", "p.jpg", false},
    {"gzip version and copy", 1, 2, "b.txt", "b.bak-1.txt", "b.bak-1.txt.gz", "b.txt", true},
    {"zip version and copy", 2, 2, "b.txt", "b.bak-1.txt", "b.bak-1.txt.zip", "b.txt", true},
    {"zip copy and version", 2, 2, "a.bak-1.txt", "a.txt", "a.bak-1.txt.zip", "a.bak-1.txt", true},
    {"zip without versions", 2, 0, "a.bak-1.txt", "a.txt", nullptr, nullptr, true},
    {"plain version and copy", 0, 2, "b.txt", "b.bak-1.txt", "b.bak-1.txt", "b.txt", false},
    {"plain copy and version", 0, 2, "a.bak-1.txt", "a.txt", "a.bak-1.txt", "a.bak-1.txt", true},
    {"plain without versions", 0, 0, "a.bak-1.txt", "a.txt", nullptr, nullptr, true},
};

QByteArray Content(const char *Name, int Edition) {
  const QByteArray text = QByteArray(Name) + " edition " + QByteArray::number(Edition) + "\n";
  return QByteArray(Name).endsWith(".gz") ? Gzipped(text) : text;
}

void CheckCase(const Case &C, bool Legacy) {
  SCOPED_TRACE(std::string(C.Title) + (Legacy ? ", written without the record" : ""));
  const Dest d = NewDest(C.Compress, C.Retain);
  for (int edition = 1; edition <= 2; ++edition) {
    d.Put(C.Gone, Content(C.Gone, edition));
    const QStringList log = d.Run({C.Gone});
    ASSERT_EQ(log.size(), 1);
    ASSERT_FALSE(log[0].contains("***")) << log[0].toStdString();
  }
  // As an earlier version of the program left the destination.
  if (Legacy) QFile::remove(d.Stored(TOwnerRecord::FileName));
  const QHash<QString, QByteArray> before = d.Backups();
  ASSERT_FALSE(before.isEmpty());
  ASSERT_TRUE(QFile::remove(d.Source + "/" + C.Gone));

  // At every run, as for two files that are there at once.
  for (int edition = 1; edition <= 2; ++edition) {
    d.Put(C.Comes, Content(C.Comes, edition));
    const QStringList log = d.Run({C.Comes});
    ASSERT_EQ(log.size(), 1);
    const QHash<QString, QByteArray> after = d.Backups();
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
      EXPECT_TRUE(after.value(it.key()) == it.value()) << it.key().toStdString() << " changed";
    if (!C.Clash) {
      EXPECT_FALSE(log[0].contains("***")) << log[0].toStdString();
      EXPECT_GT(after.size(), before.size());
      continue;
    }
    EXPECT_EQ(after.size(), before.size()) << "the file was stored after all";
    const QString owner = Legacy && !C.LegacyTold ? QString("the backup of another file")
                                                  : "the backup of \"" + d.Source + "/" + C.Owner + "\"";
    const QString note = "\r\n  *** Error - File already exists (-> Copy): \"" + d.Stored(C.Clash) + "\" holds " +
                         owner + ", which is kept; this file is not copied until it is renamed or that backup is "
                                 "moved away";
    EXPECT_TRUE(log[0].endsWith(note)) << log[0].toStdString();
  }
}

TEST(StoredOwners, ADeletedFilesBackupIsNeverGivenToAnotherFile) {
  for (const Case &c : kCases) CheckCase(c, false);
}

TEST(StoredOwners, ADestinationWrittenWithoutTheRecordLosesNothing) {
  for (const Case &c : kCases) CheckCase(c, true);
}

// What today's program wrote for an ordinary file, without any record, is
// taken as that file's own: its next copies move the versions up as before.
TEST(StoredOwners, AnOrdinaryFilesEarlierBackupsStayItsOwn) {
  const struct {
    int Compress;
    const char *Name;
    const char *Copy, *Version1, *Version2;
  } cases[] = {
      {0, "report.docx", "report.docx", "report.bak-1.docx", "report.bak-2.docx"},
      {0, "Makefile", "Makefile", "Makefile.bak-1", "Makefile.bak-2"},
      {1, "notes.txt", "notes.txt.gz", "notes.bak-1.txt.gz", "notes.bak-2.txt.gz"},
      {1, "data.gz", "data.gz", "data.bak-1.gz", "data.bak-2.gz"},
      {2, "notes.txt", "notes.txt.zip", "notes.bak-1.txt.zip", "notes.bak-2.txt.zip"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name + std::string(" mode ") + std::to_string(c.Compress));
    const Dest d = NewDest(c.Compress, 3);
    for (int edition = 1; edition <= 3; ++edition) {
      d.Put(c.Name, Content(c.Name, edition));
      const QStringList log = d.Run({c.Name});
      ASSERT_EQ(log.size(), 1);
      EXPECT_FALSE(log[0].contains("***")) << log[0].toStdString();
      QFile::remove(d.Stored(TOwnerRecord::FileName));
    }
    const QHash<QString, QByteArray> b = d.Backups();
    EXPECT_EQ(b.size(), 3);
    EXPECT_TRUE(b.contains(c.Copy) && b.contains(c.Version1) && b.contains(c.Version2)) << QStringList(b.keys())
                                                                                             .join(' ')
                                                                                             .toStdString();
    if (c.Compress == 0) {
      EXPECT_EQ(b.value(c.Version2), Content(c.Name, 1));
      EXPECT_EQ(b.value(c.Copy), Content(c.Name, 3));
    }
  }
}

// Once the record is damaged, a name that only the record could tell is no
// file's (and the log names the record and the name), while a gzip file
// that names its file still is that file's: in gzip mode "f.txt" goes on
// being backed up with its versions, "p.jpg", stored as it is, is not
// copied, and the record stays byte for byte.
TEST(StoredOwners, ARecordThatCannotBeReadTellsNothingButAGzipFileStillNamesItsFile) {
  const Dest d = NewDest(1, 2);
  for (int edition = 1; edition <= 2; ++edition) {
    d.Put("f.txt", Content("f.txt", edition));
    d.Put("p.jpg", Content("p.jpg", edition));
    for (const QString &line : d.Run({"f.txt", "p.jpg"})) ASSERT_FALSE(line.contains("***")) << line.toStdString();
  }
  const QString record = d.Stored(TOwnerRecord::FileName);
  QByteArray damaged = bvtest::readFile(record);
  ASSERT_TRUE(damaged.startsWith("BvWatchdog owners 1\n")) << damaged.constData();
  damaged.replace("owners", "ownrs");
  bvtest::writeFile(record, damaged);
  const QHash<QString, QByteArray> before = d.Backups();

  for (int run = 0; run < 2; ++run) {
    d.Put("f.txt", Content("f.txt", 3 + run));
    d.Put("p.jpg", Content("p.jpg", 3 + run));
    const QStringList log = d.Run({"f.txt", "p.jpg"});
    ASSERT_EQ(log.size(), 2);
    EXPECT_FALSE(log[0].contains("***")) << log[0].toStdString();
    EXPECT_TRUE(log[1].endsWith("\r\n  *** Error - File already exists (-> Copy): the record \"" + record +
                                "\" of whose backups lie there cannot be read, and only the record can tell whose "
                                "backup \"" + d.Stored("p.bak-1.jpg") +
                                "\" is; both stay as they are, and this file is not copied until the record is "
                                "repaired"))
        << log[1].toStdString();
  }
  EXPECT_EQ(bvtest::readFile(record), damaged);
  const QHash<QString, QByteArray> after = d.Backups();
  for (const char *name : {"p.jpg", "p.bak-1.jpg"}) EXPECT_EQ(after.value(name), before.value(name)) << name;
  EXPECT_FALSE(after.contains("p.bak-2.jpg"));
  EXPECT_EQ(d.Holds("f.txt.gz"), "f.txt edition 4\n");
  EXPECT_EQ(d.Holds("f.bak-1.txt.gz"), "f.txt edition 3\n");
  EXPECT_EQ(d.Holds("f.bak-2.txt.gz"), "f.txt edition 2\n");
}

// The record holds what a name alone cannot tell, and nothing a gzip file or
// zip archive tells itself.
TEST(StoredOwners, TheRecordHoldsOnlyWhatTheNamesCannotTell) {
  const Dest plain = NewDest(0, 2);
  for (int edition = 1; edition <= 3; ++edition) {
    plain.Put("report.docx", Content("report.docx", edition));
    plain.Put("b.bak-1.txt", Content("b.bak-1.txt", edition));
    plain.Put("notes", Content("notes", edition));
    plain.Run({"b.bak-1.txt", "notes", "report.docx"});
  }
  TOwnerRecord::TOwners owners;
  ASSERT_EQ(TOwnerRecord::Load(plain.Folder(), owners), TOwnerRecord::lrRead);
  TOwnerRecord::TOwners expected;
  // A copy named like a version, and its own versions.
  expected.insert("b.bak-1.txt", "b.bak-1.txt");
  expected.insert("b.bak-1.bak-1.txt", "b.bak-1.txt");
  expected.insert("b.bak-1.bak-2.txt", "b.bak-1.txt");
  expected.insert("report.bak-1.docx", "report.docx");
  expected.insert("report.bak-2.docx", "report.docx");
  expected.insert("notes.bak-1", "notes");
  expected.insert("notes.bak-2", "notes");
  EXPECT_EQ(owners, expected);

  const Dest zip = NewDest(2, 2);
  for (int edition = 1; edition <= 3; ++edition) {
    zip.Put("report.docx", Content("report.docx", edition));
    zip.Run({"report.docx"});
  }
  EXPECT_FALSE(QFileInfo::exists(zip.Stored(TOwnerRecord::FileName)));
  EXPECT_EQ(zip.Backups().size(), 3);
}

// A file named as the record is not stored over it, and one named as a
// temporary file not where a later run would remove it.
TEST(StoredOwners, TheRecordsNameIsNoBackupsName) {
  const Dest d = NewDest(0, 1);
  d.Put("b.txt", "b");
  d.Run({"b.txt"});
  d.Put("b.txt", "b again");
  d.Run({"b.txt"});
  const QByteArray record = bvtest::readFile(d.Stored(TOwnerRecord::FileName));
  d.Put(TOwnerRecord::FileName, "a file of the same name");
  const QStringList log = d.Run({TOwnerRecord::FileName});
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].contains("would take the name of the record")) << log[0].toStdString();
  EXPECT_EQ(bvtest::readFile(d.Stored(TOwnerRecord::FileName)), record);

  const QString temp = ".left.txt.bvtmp-" + QString::fromLatin1(TempWriterTag(1, 1)) + "-Abc123";
  d.Put(temp, "a file of such a name");
  const QStringList tempLog = d.Run({temp});
  ASSERT_EQ(tempLog.size(), 1);
  EXPECT_TRUE(tempLog[0].contains("would have the name of a temporary file")) << tempLog[0].toStdString();
  EXPECT_FALSE(QFileInfo::exists(d.Stored(temp)));
}

}  // namespace
