// Stored lists: most-recently-used insertion and the numbered keys in the
// settings file, read back as another program would see them.
#include "StoredLists.h"

#include "TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Asks for a temporary folder on each call, so a test keeps the returned path instead of calling
// again for the same file.
QString iniPath(const QString &name) { return bvtest::newTempDir() + QLatin1Char('/') + name; }

// The file's text as Python decodes it with the encoding its mark names.
QString pythonText(const QString &path) {
  // The "utf-16" codec takes the byte order from the mark and drops it; "utf-8-sig" drops a mark
  // if there is one. Writing to the byte buffer keeps Python's locale and newline handling out of
  // the result.
  const bvtest::RunResult r = bvtest::runPython(
      "import sys\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "enc = 'utf-16' if data[:2] in (b'\\xff\\xfe', b'\\xfe\\xff') else 'utf-8-sig'\n"
      "sys.stdout.buffer.write(data.decode(enc).encode('utf-8'))\n",
      {path});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  return QString::fromUtf8(r.out);
}

}  // namespace

TEST(StoredListsTest, AddToHistoryMovesCaseAndDropsOldest) {
  // An entry that differs only in case counts as the same one: the old spelling is removed and the
  // new one goes to the front.
  struct Case {
    const char *name;
    QStringList before;
    QString add;
    int max;
    QStringList after;
  };
  QStringList full;
  for (int i = 0; i < 50; ++i) full << QStringLiteral("e%1").arg(i);
  // The full list holds e0 to e49. Keeping the first 49 drops e49, and the new entry brings the
  // count back to 50.
  QStringList fullAfter = full.mid(0, 49);
  fullAfter.prepend(QStringLiteral("new"));
  const Case cases[] = {
      {"case of the newest input wins", {"D:\\x", "C:\\Data"}, "c:\\data", 50, {"c:\\data", "D:\\x"}},
      {"front entry takes new case", {"ABC", "x"}, "abc", 50, {"abc", "x"}},
      {"empty changes nothing", {"a", "b"}, "", 50, {"a", "b"}},
      {"new entry to a full list", full, "new", 50, fullAfter},
      {"maximum one", {"a"}, "b", 1, {"b"}},
      {"into empty", {}, "a", 5, {"a"}},
  };
  for (const Case &c : cases) {
    QStringList l = c.before;
    AddToHistory(l, c.add, c.max);
    EXPECT_EQ(l, c.after) << c.name;
  }
}

TEST(StoredListsTest, LoadSkipsGapsDuplicatesAndKeysBeyondMaximum) {
  const QString path = iniPath(QStringLiteral("h.ini"));
  // Keys 1 and 6 are missing, key 3 repeats key 0 in another case and key 4 is empty. None of
  // these may end the reading early.
  bvtest::writeFile(path,
                    "[S]\r\nHistory0=one\r\nHistory2=Two\r\nHistory3=ONE\r\nHistory4=\r\n"
                    "History5=say #hi#\r\nHistory7=late\r\nOther=x\r\n");
  QStringList l{QStringLiteral("old")};
  // A maximum of 7 covers keys 0 to 6, so "late" under key 7 stays out. The old content of the
  // list is replaced, not extended.
  LoadHistoryFromFile(path, QStringLiteral("S"), QString(), l, 7, false);
  EXPECT_EQ(l, (QStringList{"one", "Two", "say #hi#"}));
  // The last argument turns each # back into a quotation mark, and the larger maximum now reaches
  // key 7.
  LoadHistoryFromFile(path, QStringLiteral("S"), QStringLiteral("History"), l, 50, true);
  EXPECT_EQ(l, (QStringList{"one", "Two", "say \"hi\"", "late"}));

  // A missing section, file or unreadable file keeps the list.
  l = QStringList{QStringLiteral("kept")};
  LoadHistoryFromFile(path, QStringLiteral("None"), QString(), l, 50, false);
  LoadHistory(path + QStringLiteral(".missing"), QStringLiteral("S"), QString(), l, false);
  // A folder in place of the file: it exists but cannot be read as one.
  LoadHistory(bvtest::newTempDir(), QStringLiteral("S"), QString(), l, false);
  EXPECT_EQ(l, QStringList{QStringLiteral("kept")});
}

TEST(StoredListsTest, SavingRemovesStaleKeysOfThePrefixOnly) {
  // An entry the user deleted must not come back from a key of the longer list
  // written before; other keys and other prefixes stay.
  for (bool erase : {false, true}) {
    const QString path = iniPath(QStringLiteral("s.ini"));
    QStringList six;
    for (int i = 0; i < 6; ++i) six << QStringLiteral("entry%1").arg(i);
    SaveHistory(path, QStringLiteral("S"), QString(), false, six, false);
    {
      TMemIniFile ini(path);
      ini.WriteString(QStringLiteral("S"), QStringLiteral("Width"), QStringLiteral("300"));
      // Begins with the prefix and ends in a digit, yet belongs to another list. Only keys made of
      // the prefix and a number may be removed.
      ini.WriteString(QStringLiteral("S"), QStringLiteral("HistoryDir9"), QStringLiteral("keep"));
      ini.UpdateFile();
    }
    // Three entries replace six. Without erase, History3 to History5 must go one by one; with
    // erase, the whole section is emptied first and Width goes with it.
    SaveHistory(path, QStringLiteral("S"), QString(), erase, six.mid(0, 3), false);
    const TMemIniFile ini(path);
    const QStringList expectKeys = erase ? QStringList{"History0", "History1", "History2"}
                                         : QStringList{"History0", "History1", "History2", "Width",
                                                       "HistoryDir9"};
    // Sorted on both sides, since the order of the keys in the file is not what is tested.
    QStringList keys = ini.ReadSection(QStringLiteral("S"));
    keys.sort();
    QStringList sortedExpect = expectKeys;
    sortedExpect.sort();
    EXPECT_EQ(keys, sortedExpect) << "erase " << erase;
    QStringList back;
    LoadHistory(path, QStringLiteral("S"), QString(), back, false);
    EXPECT_EQ(back, six.mid(0, 3));
  }
}

TEST(StoredListsTest, SaveKeepsTheFilesEncodingAndEscapesOnlyWhatIsWritten) {
  const QString path = iniPath(QStringLiteral("u.ini"));
  {
    // Gives the file a UTF-16 mark before the list is saved, so the save has an encoding to keep.
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(path, true);
    ini.WriteString(QStringLiteral("Mail"), QStringLiteral("Server"), QStringLiteral("smtp"));
    ini.UpdateFile();
  }
  const QStringList list{QStringLiteral("Grüße \"A\""), QStringLiteral("Ω b"), QStringLiteral("c")};
  // The limit of 2 leaves out "c", and the last argument writes quotation marks as #.
  SaveHistoryToFile(path, QStringLiteral("Subjects"), QStringLiteral("Subj"), false, list, 2, true);
  EXPECT_EQ(list.size(), 3);  // the caller's list is not touched
  EXPECT_TRUE(bvtest::readFile(path).startsWith("\xff\xfe"));
  const QString text = pythonText(path);
  EXPECT_TRUE(text.contains(QStringLiteral("[Subjects]\r\nSubj0=Grüße #A#\r\nSubj1=Ω b\r\n"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Subj2")));
  EXPECT_TRUE(text.contains(QStringLiteral("Server=smtp")));

  const QString fresh = iniPath(QStringLiteral("new.ini"));
  SaveHistoryToFile(fresh, QStringLiteral("S"), QString(), false, list, 10, false);
  // Compared byte for byte: a new file is UTF-8 without a mark, and with escaping off the
  // quotation marks stay.
  EXPECT_EQ(bvtest::readFile(fresh),
            QStringLiteral("[S]\r\nHistory0=Grüße \"A\"\r\nHistory1=Ω b\r\nHistory2=c\r\n\r\n").toUtf8());
}

TEST(StoredListsTest, OptionsForBlanksAndSections) {
  TMemIniFile ini(QString{});
  TStoredListOptions o;
  // A blank entry is stored as "?" and becomes a blank again on reading, so it survives the round
  // trip.
  o.BlankMarker = true;
  o.MaxCount = 15;
  const QStringList list{QStringLiteral(" "), QStringLiteral("x")};
  WriteStoredList(ini, QStringLiteral("H"), list, o, false);
  EXPECT_EQ(ini.ReadString(QStringLiteral("H"), QStringLiteral("History0"), QString()), QStringLiteral("?"));
  EXPECT_EQ(list.first(), QStringLiteral(" "));
  QStringList back{QStringLiteral("gone")};
  ReadStoredList(ini, QStringLiteral("H"), back, o);
  EXPECT_EQ(back, list);
  // Unlike LoadHistory, which keeps the list when the section is missing, this empties it.
  ReadStoredList(ini, QStringLiteral("Missing"), back, o);
  EXPECT_TRUE(back.isEmpty());
}

TEST(StoredListsTest, SaveToUnwritablePathRaises) {
  // A path below a regular file fails for root too.
  const QString dir = bvtest::newTempDir();
  bvtest::writeFile(dir + QStringLiteral("/plain"), "x");
  // A failed save must reach the caller as an exception, whereas a failed load quietly keeps the
  // list.
  EXPECT_THROW(SaveHistory(dir + QStringLiteral("/plain/h.ini"), QStringLiteral("S"), QString(), false,
                           {QStringLiteral("a")}, false),
               EBvError);
}
