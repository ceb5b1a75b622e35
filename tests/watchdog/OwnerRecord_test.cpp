// The record of whose backups lie in a destination folder: names of any bytes
// survive it, what is no record is not read as one, and two runs writing into
// one folder keep each other's lines.
#include "watchdog/OwnerRecord.h"

#include "FileNameCodec.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <cerrno>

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

// What is no record, or a record that was damaged (a changed first line, a
// line that is no such line, a last line cut off), is not read at all: a
// line passed over may have named any stored name.
TEST(OwnerRecord, WhatIsNoRecordOrIsDamagedIsNotReadAsOne) {
  const QByteArray head = "BvWatchdog owners 1\n";
  const QByteArray good = "good.bak-1.txt/good.txt\n";
  struct Case {
    const char *what;
    QByteArray data;
  };
  const Case cases[] = {
      {"empty", QByteArray()},
      {"another version", "BvWatchdog owners 2\na/b\n"},
      {"no first line", "a/b\n"},
      {"gzip bytes", QByteArray("\x1f\x8b\x08\x00", 4)},
      {"damaged first line", "BvWatchdog ownrs 1\n" + good},
      {"first line cut off", "BvWatchdog owners 1"},
      {"mark but no record", "\xEF\xBB\xBF" "a/b\n"},
      {"mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF" + head + good},
      {"last line cut off", head + good + "last.bak-1/last"},
      {"last line cut off in an escape", head + good + "last.bak-1/la%2"},
      {"no separator", head + good + "no separator\n"},
      {"no stored name", head + good + "/no stored name\n"},
      {"two separators", head + good + "a/b/c\n"},
      {"bad escape", head + good + "bad%2escape%/x\n"},
      {"a name with a slash", head + good + "%2F.bak-1/x\n"},
      {"a name with a zero byte", head + good + "..%00/x\n"},
      {"a name that leads up", head + good + "../x\n"},
      {"a blank where a byte is escaped", head + "good .bak-1.txt/good.txt\n"},
      {"an empty line", head + "\n" + good},
      {"a lone CR", head + "good.bak-1.txt/go\rod.txt\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TOwnerRecord::TOwners read;
    read.insert("left", "over");
    EXPECT_FALSE(TOwnerRecord::Parse(c.data, read)) << c.data.toHex().constData();
    EXPECT_TRUE(read.isEmpty());
  }
}

// A tool that changed the line ends to CR LF, or put a byte-order mark in
// front, leaves the record it was.
TEST(OwnerRecord, LineEndsAndAByteOrderMarkThatAToolAddedChangeNothing) {
  TOwnerRecord::TOwners owners;
  owners.insert("r.bak-1.docx", "r.bak-1.docx");
  owners.insert("s.bak-1.docx", "s.docx");
  owners.insert("two\r\nlines.bak-1", "");
  const QByteArray lf = TOwnerRecord::Serialize(owners);
  QByteArray crlf = lf;
  crlf.replace("\n", "\r\n");
  for (const QByteArray &data : {crlf, "\xEF\xBB\xBF" + lf, "\xEF\xBB\xBF" + crlf}) {
    TOwnerRecord::TOwners read;
    ASSERT_TRUE(TOwnerRecord::Parse(data, read)) << data.toHex().constData();
    EXPECT_EQ(read, owners);
  }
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
  EXPECT_EQ(TOwnerRecord::Load(dir, none), TOwnerRecord::lrMissing);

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
  ASSERT_EQ(TOwnerRecord::Load(dir, read), TOwnerRecord::lrRead);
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
  ASSERT_EQ(TOwnerRecord::Load(dir, read), TOwnerRecord::lrRead);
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

// A record that is there but cannot be read is never replaced by one without
// its lines: it stays byte for byte, and no temporary file is left.
TEST(OwnerRecord, ARecordThatCannotBeReadIsNeverWrittenOver) {
  TOwnerRecord::TOwners changes;
  changes.insert("a.bak-1.txt", "a.txt");
  const QByteArray damaged[] = {"BvWatchdog ownrs 1\nr.bak-1.docx/r.bak-1.docx\n",
                                "BvWatchdog owners 1\nr.bak-1.docx/r.bak-1.docx\ns.bak-1.docx/s.do",
                                "BvWatchdog owners 1\nr.bak-1.d%ZZocx/r.bak-1.docx\n"};
  for (const QByteArray &data : damaged) {
    SCOPED_TRACE(data.constData());
    const QString dir = bvtest::newTempDir("owners-damaged");
    bvtest::writeFile(dir + "/" + TOwnerRecord::FileName, data);
    TOwnerRecord::TOwners read;
    read.insert("left", "over");
    EXPECT_EQ(TOwnerRecord::Load(dir, read), TOwnerRecord::lrUnreadable);
    EXPECT_TRUE(read.isEmpty());
    EXPECT_EQ(TOwnerRecord::Save(dir, changes), EBADMSG);
    EXPECT_EQ(bvtest::readFile(dir + "/" + TOwnerRecord::FileName), data);
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{TOwnerRecord::FileName});
  }
  // One that a tool wrote with CR LF takes the new line and keeps its own.
  const QString dir = bvtest::newTempDir("owners-crlf");
  bvtest::writeFile(dir + "/" + TOwnerRecord::FileName, "BvWatchdog owners 1\r\nr.bak-1.docx/r.bak-1.docx\r\n");
  ASSERT_EQ(TOwnerRecord::Save(dir, changes), 0);
  TOwnerRecord::TOwners read;
  ASSERT_EQ(TOwnerRecord::Load(dir, read), TOwnerRecord::lrRead);
  TOwnerRecord::TOwners expected = changes;
  expected.insert("r.bak-1.docx", "r.bak-1.docx");
  EXPECT_EQ(read, expected);
}
