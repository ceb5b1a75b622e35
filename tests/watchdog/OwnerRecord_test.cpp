// The record of whose backups lie in a destination folder: names of any bytes
// survive it, what is no record is not read as one, and two runs writing into
// one folder keep each other's lines.
#include "watchdog/OwnerRecord.h"

#include "FileNameCodec.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

QString Name(const QByteArray &Bytes) { return DecodeFileName(Bytes); }

}  // namespace

TEST(OwnerRecord, NamesOfAnyBytesSurviveTheRecord) {
  TOwnerRecord::TOwners owners;
  owners.insert("report.bak-1.docx", "report.docx");
  owners.insert("b.bak-1.txt", "b.bak-1.txt");
  owners.insert(Name("caf\xE9.bak-2.txt"), Name("caf\xE9.txt"));
  owners.insert("two\nlines 100%.bak-1", "two\nlines 100%");
  owners.insert(" .bak-1. ", "");  // a file whose owner could not be told
  const QByteArray bytes = TOwnerRecord::Serialize(owners);
  EXPECT_TRUE(bytes.startsWith("BvWatchdog owners 1\n"));
  // One line per name: what a name holds is written out.
  EXPECT_EQ(bytes.count('\n'), 1 + owners.size());
  EXPECT_TRUE(bytes.contains("two%0Alines%20100%25.bak-1/two%0Alines%20100%25\n")) << bytes.constData();
  EXPECT_TRUE(bytes.contains("%20.bak-1.%20/\n")) << bytes.constData();
  TOwnerRecord::TOwners read;
  ASSERT_TRUE(TOwnerRecord::Parse(bytes, read));
  EXPECT_EQ(read, owners);
  EXPECT_EQ(TOwnerRecord::Serialize(read), bytes);
}

TEST(OwnerRecord, WhatIsNoRecordIsNotReadAsOne) {
  TOwnerRecord::TOwners read;
  for (const QByteArray &data : {QByteArray(), QByteArray("BvWatchdog owners 2\na/b\n"), QByteArray("a/b\n"),
                                 QByteArray("\x1f\x8b\x08\x00", 4)}) {
    EXPECT_FALSE(TOwnerRecord::Parse(data, read)) << data.toHex().constData();
    EXPECT_TRUE(read.isEmpty());
  }
  // Lines that are no such line are passed over; the others count.
  const QByteArray data =
      "BvWatchdog owners 1\n"
      "good.bak-1.txt/good.txt\n"
      "no separator\n"
      "/no stored name\n"
      "a/b/c\n"
      "bad%2escape%/x\n"
      "%2F.bak-1/x\n"  // a name with a slash
      "..%00/x\n"
      "../x\n"
      "last.bak-1/last";  // the end of the file ends the line
  ASSERT_TRUE(TOwnerRecord::Parse(data, read));
  TOwnerRecord::TOwners expected;
  expected.insert("good.bak-1.txt", "good.txt");
  expected.insert("last.bak-1", "last");
  EXPECT_EQ(read, expected);
}

// A stored name that two lines name has no owner that can be told, whatever
// the lines say and in whichever order; written again it stays so.
TEST(OwnerRecord, ANameClaimedTwiceHasNoOwner) {
  for (const QByteArray &lines : {QByteArray("a.bak-1/a\na.bak-1/a.bak-1\n"), QByteArray("a.bak-1/a.bak-1\na.bak-1/a\n"),
                                  QByteArray("a.bak-1/a\na.bak-1/a\n"), QByteArray("a.bak-1/\na.bak-1/a\n")}) {
    TOwnerRecord::TOwners read;
    ASSERT_TRUE(TOwnerRecord::Parse("BvWatchdog owners 1\nb/b\n" + lines, read)) << lines.constData();
    TOwnerRecord::TOwners expected;
    expected.insert("a.bak-1", QString());
    expected.insert("b", "b");
    EXPECT_EQ(read, expected) << lines.constData();
    TOwnerRecord::TOwners again;
    ASSERT_TRUE(TOwnerRecord::Parse(TOwnerRecord::Serialize(read), again));
    EXPECT_EQ(again, expected);
  }
}

TEST(OwnerRecord, SavingKeepsWhatAnotherRunWroteMeanwhile) {
  const QString dir = bvtest::newTempDir("owners");
  TOwnerRecord::TOwners none;
  EXPECT_FALSE(TOwnerRecord::Load(dir, none));

  TOwnerRecord::TOwners first;
  first.insert("a.bak-1.txt", "a.txt");
  first.insert("b.bak-1.txt", "b.bak-1.txt");
  ASSERT_EQ(TOwnerRecord::Save(dir, first), 0);
  // Another run enters its own lines, one of them changed.
  TOwnerRecord::TOwners second;
  second.insert("c.bak-1.txt", "c.txt");
  second.insert("b.bak-1.txt", "");
  ASSERT_EQ(TOwnerRecord::Save(dir, second), 0);

  TOwnerRecord::TOwners read;
  ASSERT_TRUE(TOwnerRecord::Load(dir, read));
  TOwnerRecord::TOwners expected = first;
  expected.insert("c.bak-1.txt", "c.txt");
  expected.insert("b.bak-1.txt", "");
  EXPECT_EQ(read, expected);
  // The record alone is left, no temporary file.
  EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{TOwnerRecord::FileName});

  // A folder that cannot take the record says so and keeps the old one.
  const QString gone = dir + "/missing";
  EXPECT_NE(TOwnerRecord::Save(gone, first), 0);
  bvtest::writeFile(dir + "/file", "x");
  EXPECT_NE(TOwnerRecord::Save(dir + "/file", first), 0);
  ASSERT_TRUE(TOwnerRecord::Load(dir, read));
  EXPECT_EQ(read, expected);

  // What stands at the record's name and cannot be read as a file is not
  // replaced by a record without its lines.
  const QString blocked = bvtest::newTempDir("owners-blocked");
  ASSERT_TRUE(QDir().mkpath(blocked + "/" + TOwnerRecord::FileName + "/inside"));
  EXPECT_NE(TOwnerRecord::Save(blocked, first), 0);
  EXPECT_TRUE(QFileInfo(blocked + "/" + TOwnerRecord::FileName + "/inside").isDir());
  EXPECT_EQ(QDir(blocked).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{TOwnerRecord::FileName});
}
