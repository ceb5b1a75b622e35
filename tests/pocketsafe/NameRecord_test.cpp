// The names of a destination folder and their record: what a new entry gets,
// that a name stays with its file over runs whatever comes and goes beside
// it, what is taken over from a folder written without a record, and the
// record itself, damaged ones included.
#include "pocketsafe/NameRecord.h"

#include "FileNameCodec.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace bvtest;

namespace {

// A file entry (reserving room for ".gz"/".zip", as the run asks) or a folder.
TTargetRequest file(const char *Name, const char *Suffix = "") {
  return {QString::fromUtf8(Name), QString::fromUtf8(Suffix), 4, false, false};
}
TTargetRequest folder(const char *Name) { return {QString::fromUtf8(Name), QString(), 0, false, true}; }

// The folder Dir, open as a run opens it.
TDestFolder Opened(const QString &Dir) {
  TDestFolder f;
  EXPECT_TRUE(f.Open(Dir, QString(), true)) << f.ErrorText().toStdString();
  return f;
}
// For records in memory, which list no folder.
const TDestFolder &NoFolder() {
  static const TDestFolder none;
  return none;
}

QStringList NamesOf(const QVector<TTargetName> &Names) {
  QStringList out;
  for (const TTargetName &n : Names) out += n.Name;
  return out;
}

// The names a folder without record and without files gives, for the
// entries in this order and in the reverse order.
QStringList Fresh(const QVector<TTargetRequest> &Entries, bool Reversed) {
  QVector<TTargetRequest> in = Entries;
  if (Reversed) std::reverse(in.begin(), in.end());
  TNameRecord names({}, TNameRecord::nsNone, {});
  QVector<TTargetName> out;
  EXPECT_TRUE(names.Give(NoFolder(), in, out));
  QStringList given = NamesOf(out);
  if (Reversed) std::reverse(given.begin(), given.end());
  return given;
}

TEST(NameRecord, NewEntriesGetNamesOfTheirOwnByTheirNamesAlone) {
  const struct {
    const char *name;
    QVector<TTargetRequest> in;
    QStringList out;
  } cases[] = {
      // The name that needs no change keeps it; the others follow in the order of their names.
      {"made safe", {file("a:b.txt"), file("a?b.txt"), file("a_b.txt")}, {"a_b (2).txt", "a_b (3).txt", "a_b.txt"}},
      {"with .gz", {file("a:b.txt", ".gz"), file("a_b.txt", ".gz")}, {"a_b (2).txt.gz", "a_b.txt.gz"}},
      {"a gzip copy meets a file of that name", {file("n.txt", ".gz"), file("n.txt.gz")}, {"n.txt.gz", "n.txt (2).gz"}},
      {"case only", {file("Photo.JPG"), file("photo.jpg")}, {"Photo.JPG", "photo (2).jpg"}},
      {"a folder and a file", {folder("x"), file("x")}, {"x", "x (2)"}},
      {"no extension, hidden", {file(".rc"), file(".RC")}, {".rc (2)", ".RC"}},
      {"the record's own name", {file(".pocketsafe-names")}, {".pocketsafe-names (2)"}},
      {"nothing in common", {file("a"), file("b")}, {"a", "b"}},
      // A camera card's device object yields to its storage of the same name.
      {"last", {{"Card", "", 0, true, true}, folder("Card")}, {"Card (2)", "Card"}},
  };
  for (const auto &c : cases)
    for (const bool reversed : {false, true})
      EXPECT_EQ(Fresh(c.in, reversed), c.out) << c.name << (reversed ? " reversed" : "");

  // Three long names that differ only at their end: cut to one name, then
  // told apart within 255 bytes with room for ".gz".
  const QString cut(250, u'x');
  const QByteArray c = cut.toUtf8();
  TNameRecord names({}, TNameRecord::nsNone, {});
  QVector<TTargetName> out;
  ASSERT_TRUE(names.Give(NoFolder(), {file(c + "1.txt", ".gz"), file(c + "2.txt", ".gz"), file(c + "3.txt", ".gz")}, out));
  QSet<QString> distinct;
  for (const TTargetName &n : out) {
    distinct.insert(n.Name);
    EXPECT_LE(n.Name.toUtf8().size(), MaxNameBytes) << n.Name.toStdString();
    EXPECT_TRUE(n.Name.endsWith(QStringLiteral(".txt.gz"))) << n.Name.toStdString();
  }
  EXPECT_EQ(distinct.size(), 3);
  EXPECT_FALSE(out[0].Taken);
  EXPECT_TRUE(out[1].Taken);
  EXPECT_EQ(out[1].Wanted, out[0].Name);
  EXPECT_EQ(out[1].HeldBy, QString(c + "1.txt"));
  EXPECT_EQ(out[1].HeldAs, out[0].Name);
  EXPECT_TRUE(out[1].Name.endsWith(QStringLiteral(" (2).txt.gz")));
}

// Runs one device folder's entries over a destination folder again and
// again, as backups do, with files coming, going and changing suffix in
// between: each device name keeps its stored name, and no stored name is
// ever given to two device names.
class NameRecordRuns : public ::testing::Test {
 protected:
  void SetUp() override { dir = newTempDir(QStringLiteral("dest")); }

  static QString Key(const TTargetRequest &E) {
    return (E.Folder ? QStringLiteral("folder ") : QStringLiteral("file ")) + E.Name + u'|' + E.Suffix;
  }
  QString Given(const QHash<QString, QString> &G, const TTargetRequest &E) const { return G.value(Key(E)); }

  // One run; returns the names given, by Key.
  QHash<QString, QString> Run(const QVector<TTargetRequest> &Entries) {
    const TDestFolder folder = Opened(dir);
    TNameRecord names(folder);
    EXPECT_EQ(names.State(), runs == 0 ? TNameRecord::nsNone : TNameRecord::nsRead) << names.Error().toStdString();
    QVector<TTargetName> out;
    EXPECT_TRUE(names.Give(folder, Entries, out)) << names.Error().toStdString();
    EXPECT_TRUE(names.Save(folder)) << names.Error().toStdString();
    QHash<QString, QString> given;
    for (int i = 0; i < Entries.size(); ++i) {
      const TTargetRequest &e = Entries[i];
      const QString key = Key(e);
      given.insert(key, out[i].Name);
      // The copy lands there, as the run would put it.
      if (e.Folder)
        QDir().mkpath(dir + u'/' + out[i].Name);
      else
        writeFile(dir + u'/' + out[i].Name, e.Name.toUtf8());
      const auto before = stored.constFind(key);
      if (before != stored.constEnd()) EXPECT_EQ(*before, out[i].Name) << "run " << runs << ": " << key.toStdString();
      stored.insert(key, out[i].Name);
      const QString owner = owners.value(out[i].Name.toCaseFolded(), key);
      EXPECT_EQ(owner, key) << "run " << runs << ": " << out[i].Name.toStdString() << " given twice";
      owners.insert(out[i].Name.toCaseFolded(), key);
    }
    ++runs;
    return given;
  }

  QString dir;
  int runs = 0;
  QHash<QString, QString> stored;  // entry -> its stored name, from the first run that gave it
  QHash<QString, QString> owners;  // case-folded stored name -> entry
};

TEST_F(NameRecordRuns, ANameStaysWithItsFileWhateverComesAndGoesBeside) {
  for (const char *suffix : {"", ".gz", ".zip"}) {
    SCOPED_TRACE(suffix);
    QDir(dir).removeRecursively();
    stored.clear();
    owners.clear();
    runs = 0;
    // An older file added sorts first; it takes no name of another.
    QHash<QString, QString> g = Run({file("b:.txt", suffix), file("b?.txt", suffix)});
    g = Run({file("b:.txt", suffix), file("b?.txt", suffix), file("b*.txt", suffix)});
    EXPECT_EQ(Given(g, file("b*.txt", suffix)), QStringLiteral("b_ (3).txt") + suffix);
    // A file deleted on the device keeps its name and its copy.
    g = Run({file("b?.txt", suffix), file("b*.txt", suffix)});
    EXPECT_EQ(readFile(dir + QStringLiteral("/b_.txt") + suffix), QByteArray("b:.txt"));
    // A new file of a name that needs no change gets another name when that one is held.
    g = Run({file("b?.txt", suffix), file("b_.txt", suffix), file("b*.txt", suffix)});
    EXPECT_EQ(Given(g, file("b_.txt", suffix)), QStringLiteral("b_ (4).txt") + suffix);
    // Case only, a folder and a file, names cut short.
    Run({file("B?.txt", suffix), folder("b?.txt"), file(QByteArray(260, 'y') + "1", suffix)});
    Run({file(QByteArray(260, 'y') + "2", suffix), file("b?.txt", suffix), file(QByteArray(260, 'y') + "1", suffix)});
  }
  // The same file compressed later gets a name of its own for its gzip copy;
  // a file of that name already there keeps it.
  QDir(dir).removeRecursively();
  stored.clear();
  owners.clear();
  runs = 0;
  Run({file("n.txt"), file("n.txt.gz")});
  const QHash<QString, QString> g = Run({file("n.txt", ".gz"), file("n.txt.gz")});
  EXPECT_EQ(Given(g, file("n.txt.gz")), QStringLiteral("n.txt.gz"));
  EXPECT_EQ(Given(g, file("n.txt", ".gz")), QStringLiteral("n (2).txt.gz"));
  EXPECT_EQ(readFile(dir + QStringLiteral("/n.txt")), QByteArray("n.txt"));
}

// Two files of one name (a device may list them): the names of that name in
// the device's order.
TEST_F(NameRecordRuns, TwoFilesOfOneNameTakeItsNamesInTheDevicesOrder) {
  const TDestFolder folder = Opened(dir);
  TNameRecord first(folder);
  QVector<TTargetName> out;
  ASSERT_TRUE(first.Give(folder, {file("a.jpg"), file("a.jpg")}, out));
  EXPECT_EQ(NamesOf(out), (QStringList{"a.jpg", "a (2).jpg"}));
  ASSERT_TRUE(first.Save(folder));
  TNameRecord again(folder);
  ASSERT_TRUE(again.Give(folder, {file("a.jpg"), file("a.jpg"), file("a.jpg")}, out));
  EXPECT_EQ(NamesOf(out), (QStringList{"a.jpg", "a (2).jpg", "a (3).jpg"}));
}

// A folder written by the version before, which kept no record: its copies
// are taken over only where no other file could have had the name, and
// never overwritten by another file's copy.
TEST(NameRecord, AFolderWithoutRecordIsTakenOverOnlyWhereThatIsSafe) {
  const auto existing = [](std::initializer_list<std::pair<const char *, TDestKind>> Items) {
    QVector<TDestEntry> e;
    for (const auto &[n, k] : Items) e.append({QString::fromUtf8(n), k});
    return e;
  };
  const struct {
    const char *name;
    QVector<TDestEntry> there;
    QVector<TTargetRequest> in;
    QStringList out;
  } cases[] = {
      {"its own copy", existing({{"IMG_0001.jpg", dkFile}, {"DCIM", dkFolder}}),
       {file("IMG_0001.jpg"), folder("DCIM")}, {"IMG_0001.jpg", "DCIM"}},
      {"its gzip copy", existing({{"n.txt.gz", dkFile}}), {file("n.txt", ".gz")}, {"n.txt.gz"}},
      // b:.txt's copy (made safe); a new file b_.txt gets a name of its own.
      {"a name made safe", existing({{"b_.txt", dkFile}}), {file("b:.txt"), file("b_.txt")},
       {"b_ (3).txt", "b_ (2).txt"}},
      // Numbered because X.txt held x.txt; x (2).txt added since.
      // (differing in case only, neither X.txt nor x.txt could tell its own)
      {"a numbered name", existing({{"X.txt", dkFile}, {"x (2).txt", dkFile}}),
       {file("X.txt"), file("x.txt"), file("x (2).txt")}, {"X (3).txt", "x (4).txt", "x (2) (2).txt"}},
      // The gzip copy of n.txt, deleted since, or n.txt.gz's own?
      {"a plain .gz", existing({{"n.txt.gz", dkFile}}), {file("n.txt.gz")}, {"n.txt (2).gz"}},
      {"another kind", existing({{"DCIM", dkFile}, {"a.txt", dkFolder}}), {folder("DCIM"), file("a.txt")},
       {"DCIM (2)", "a (2).txt"}},
      {"another case", existing({{"photo.jpg", dkFile}}), {file("Photo.jpg")}, {"Photo (2).jpg"}},
      {"a link", existing({{"a.txt", dkOther}}), {file("a.txt")}, {"a (2).txt"}},
      {"two of one name", existing({{"a.txt", dkFile}}), {file("a.txt"), file("a.txt")}, {"a (2).txt", "a (3).txt"}},
  };
  for (const auto &c : cases) {
    TNameRecord names({}, TNameRecord::nsNone, c.there);
    QVector<TTargetName> out;
    ASSERT_TRUE(names.Give(NoFolder(), c.in, out)) << c.name;
    EXPECT_EQ(NamesOf(out), c.out) << c.name;
    // A folder whose record was damaged takes nothing over.
    TNameRecord damaged({}, TNameRecord::nsDamaged, c.there);
    ASSERT_TRUE(damaged.Give(NoFolder(), c.in, out));
    for (int i = 0; i < out.size(); ++i)
      for (const TDestEntry &e : c.there) EXPECT_NE(out[i].Name.toCaseFolded(), e.Name.toCaseFolded()) << c.name;
  }
  // Taken over, a name is told where another held it.
  TNameRecord names({}, TNameRecord::nsNone, existing({{"b_.txt", dkFile}}));
  QVector<TTargetName> out;
  ASSERT_TRUE(names.Give(NoFolder(), {file("b:.txt")}, out));
  EXPECT_TRUE(out[0].Taken);
  EXPECT_TRUE(out[0].HeldBy.isEmpty());
  EXPECT_EQ(out[0].HeldAs, QStringLiteral("b_.txt"));
}

TEST(NameRecord, TheRecordReadsBackEveryNameExactly) {
  QVector<TStoredName> names = {
      {false, QString(), QStringLiteral("a:b.txt"), QStringLiteral("a_b (2).txt")},
      {false, QStringLiteral(".gz"), QStringLiteral("tab\tand\nbreak\\.txt"), QStringLiteral("tab_and_break_.txt.gz")},
      {true, QString(), DecodeFileName(QByteArray("caf\xe9")), QStringLiteral("caf_")},
      {false, QStringLiteral(".zip"), QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDC05),
       QStringLiteral("_x_.zip")},
      {false, QString(), QStringLiteral("Lied über ") + QString::fromUcs4(U"\U0001F600"),
       QStringLiteral("Lied über ") + QString::fromUcs4(U"\U0001F600")},
  };
  const QByteArray text = StoredNamesText(names);
  EXPECT_TRUE(text.startsWith("# Pocketsafe stored names 1\n"));
  EXPECT_TRUE(text.contains("file\t\ta:b.txt\ta_b (2).txt\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("folder\t\tcaf\\xE9\tcaf_\n")) << text.toStdString();
  QVector<TStoredName> back;
  int bad = -1;
  EXPECT_TRUE(ParseStoredNames(text, back, bad));
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(back, names);
}

TEST(NameRecord, WhatCannotBeReadIsToldAndTheRestKept) {
  const QByteArray head = "# Pocketsafe stored names 1\n";
  const QByteArray good = "file\t\ta.txt\ta.txt\n";
  const struct {
    const char *name;
    QByteArray text;
    int badLine;
  } cases[] = {
      {"no header", good + "file\t\tb.txt\tb.txt\n", 1},
      {"cut short", head + good + "file\t\tb.txt\tb.t", 3},
      {"a kind unknown", head + good + "link\t\tb\tb\n", 3},
      {"a path", head + good + "file\t\tb\t../b\n", 3},
      {"a folder's path", head + good + "folder\t\tb\tx/b\n", 3},
      {"the record itself", head + good + "file\t\tr\t.pocketsafe-names\n", 3},
      {"a suffix it lacks", head + good + "file\t.gz\tb\tb.zip\n", 3},
      {"a folder with suffix", head + good + "folder\t.gz\tb\tb.gz\n", 3},
      {"no UTF-8", head + good + "file\t\tb\xe9\tb\n", 3},
      {"an escape not ours", head + good + "file\t\t\\q\tq\n", 3},
      {"too few fields", head + good + "file\tb\tb\n", 3},
      {"an empty line", head + good + "\n", 3},
  };
  for (const auto &c : cases) {
    QVector<TStoredName> names;
    int bad = 0;
    EXPECT_FALSE(ParseStoredNames(c.text, names, bad)) << c.name;
    EXPECT_EQ(bad, c.badLine) << c.name;
    ASSERT_FALSE(names.isEmpty()) << c.name;
    EXPECT_EQ(names.first().Stored, QStringLiteral("a.txt")) << c.name;
  }
}

// A stored name that two lines give is neither's, whichever line comes
// first; the other lines stay.
TEST(NameRecord, ANameGivenTwiceIsNeithers) {
  const QByteArray text = "# Pocketsafe stored names 1\nfile\t\tb.txt\ta.txt\nfile\t\tc.txt\tc.txt\n"
                          "file\t\ta.txt\tA.TXT\nfolder\t\td\ta.txt\n";
  QVector<TStoredName> names;
  QStringList disputed;
  int bad = 0;
  EXPECT_FALSE(ParseStoredNames(text, names, bad, &disputed));
  EXPECT_EQ(bad, 4);
  ASSERT_EQ(names.size(), 1);
  EXPECT_EQ(names[0].Stored, QStringLiteral("c.txt"));
  EXPECT_EQ(disputed, QStringList{QStringLiteral("a.txt")});
}

// A damaged record is set aside and replaced by what could be read of it;
// nothing in the folder is taken over then.
TEST(NameRecord, ADamagedRecordIsSetAsideAndNothingIsTakenOver) {
  const QString dir = newTempDir(QStringLiteral("dest"));
  const QString record = dir + QStringLiteral("/.pocketsafe-names");
  const QByteArray damaged = "# Pocketsafe stored names 1\nfile\t\ta:b.txt\ta_b.txt\n\x01\x02garbage\n";
  writeFile(record, damaged);
  writeFile(dir + QStringLiteral("/c.txt"), "c's copy");
  const TDestFolder folder = Opened(dir);
  TNameRecord names(folder);
  EXPECT_EQ(names.State(), TNameRecord::nsDamaged);
  EXPECT_EQ(names.Error(), QStringLiteral("line 3 cannot be read"));
  QVector<TTargetName> out;
  ASSERT_TRUE(names.Give(folder, {file("a:b.txt"), file("c.txt")}, out));
  EXPECT_EQ(NamesOf(out), (QStringList{"a_b.txt", "c (2).txt"}));
  ASSERT_TRUE(names.Save(folder));
  EXPECT_EQ(readFile(record + QStringLiteral(".damaged")), damaged);
  TNameRecord again(folder);
  EXPECT_EQ(again.State(), TNameRecord::nsRead);
  EXPECT_EQ(again.Record().size(), 2);

  // A link in its place is set aside as it is; where it leads stays untouched.
  const QString elsewhere = newTempDir() + QStringLiteral("/elsewhere");
  writeFile(elsewhere, "not ours");
  QFile::remove(record);
  ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(record).constData()), 0);
  TNameRecord linked(folder);
  EXPECT_EQ(linked.State(), TNameRecord::nsDamaged);
  ASSERT_TRUE(linked.Give(folder, {file("d.txt")}, out));
  ASSERT_TRUE(linked.Save(folder));
  EXPECT_EQ(readFile(elsewhere), QByteArray("not ours"));
  EXPECT_TRUE(QFileInfo(record + QStringLiteral(".damaged")).isSymLink());
  EXPECT_FALSE(QFileInfo(record).isSymLink());
}

// A run that reads a folder's record again (another run may have given
// names there meanwhile) keeps the other run's names and goes on where its
// own entries ended: a second entry of one device name gets the next name,
// not the first one's again.
TEST(NameRecord, ARecordReadAgainKeepsAnotherRunsNamesAndGoesOnWhereThisRunEnded) {
  const QString dir = newTempDir(QStringLiteral("dest"));
  const TDestFolder folder = Opened(dir);
  TNameRecord mine(folder);
  QVector<TTargetName> out;
  ASSERT_TRUE(mine.Give(folder, {file("x.txt")}, out));
  EXPECT_EQ(NamesOf(out), QStringList{"x.txt"});
  ASSERT_TRUE(mine.Save(folder));
  TNameRecord theirs(folder);
  ASSERT_TRUE(theirs.Give(folder, {file("x:y.txt"), file("x?y.txt")}, out));
  ASSERT_TRUE(theirs.Save(folder));

  TNameRecord again(folder);
  again.TakeTurns(mine);
  ASSERT_TRUE(again.Give(folder, {file("x.txt"), file("x|y.txt")}, out));
  EXPECT_EQ(NamesOf(out), (QStringList{"x (2).txt", "x_y (3).txt"}));
  ASSERT_TRUE(again.Save(folder));
  QStringList stored;
  const TNameRecord back(folder);
  for (const TStoredName &n : back.Record()) stored += n.DeviceName + u'=' + n.Stored;
  EXPECT_EQ(stored, (QStringList{"x.txt=x.txt", "x:y.txt=x_y.txt", "x?y.txt=x_y (2).txt", "x.txt=x (2).txt",
                                 "x|y.txt=x_y (3).txt"}));
}

// A folder without a name given leaves no record; a record that cannot be
// written is an error, and the record there before stays as it was.
TEST(NameRecord, TheRecordIsWrittenOnlyWhenNamesWereGiven) {
  const QString dir = newTempDir(QStringLiteral("dest"));
  const TDestFolder folder = Opened(dir);
  TNameRecord empty(folder);
  QVector<TTargetName> out;
  ASSERT_TRUE(empty.Give(folder, {}, out));
  ASSERT_TRUE(empty.Save(folder));
  EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/.pocketsafe-names")));
  // A damaged record cannot be set aside where a folder holds its place
  // (for root too): nothing is written then.
  const QByteArray garbage = "\x01\x02garbage\n";
  writeFile(dir + QStringLiteral("/.pocketsafe-names"), garbage);
  writeFile(dir + QStringLiteral("/.pocketsafe-names.damaged/kept"), "x");
  TNameRecord damaged(folder);
  ASSERT_TRUE(damaged.Give(folder, {file("a.txt")}, out));
  EXPECT_FALSE(damaged.Save(folder));
  EXPECT_FALSE(damaged.Error().isEmpty());
  EXPECT_EQ(readFile(dir + QStringLiteral("/.pocketsafe-names")), garbage);
}

}  // namespace
