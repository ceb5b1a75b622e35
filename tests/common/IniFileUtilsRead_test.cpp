// The ini engine reading: every encoding and its byte-order mark, what loading
// keeps and drops, values and their edits in memory, files that are no regular
// files, and many sections. Saving is IniFileUtilsSave_test.cpp.
#include "IniFileUtils.h"

#include "ErrorCodes.h"
#include "IniFileUtilsTest.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iterator>

// ---------------------------------------------------------------------------
// Reading

struct EncodedInput {
  const char *name;
  // Turns the shared UTF-8 text into the bytes of this case. The lambdas capture nothing, so they
  // convert to a plain function pointer.
  QByteArray (*make)(const QByteArray &utf8);
  TIniEncoding expected;
  // Whether loading must report that it read bytes as Windows-1252. It tells apart the two cases
  // without a mark, since both expect Ansi.
  bool as1252;
};

TEST(MemIniFile, ReadsEveryEncoding) {
  // The text mixes all three line ends, CRLF, LF and a lone CR, and has spaces around one "=", so
  // each encoding is tested together with the splitting of lines.
  const QByteArray text = QString("[S]\r\nName=" + kGreeting + "\nOther = 2\r[T]\r\nx=y\r\n").toUtf8();
  // iconv's "UTF-16" writes a byte-order mark itself, in the byte order of the machine, while
  // "UTF-16BE" writes none, so that case puts FE FF in front by hand.
  const EncodedInput cases[] = {
      {"UTF-8 without mark", [](const QByteArray &u) { return u; }, TIniEncoding::Ansi, false},
      {"UTF-8 with mark", [](const QByteArray &u) { return QByteArray("\xEF\xBB\xBF") + u; }, TIniEncoding::Utf8,
       false},
      {"CP1252", [](const QByteArray &u) { return iconvFromUtf8(u, "CP1252"); }, TIniEncoding::Ansi, true},
      {"UTF-16LE", [](const QByteArray &u) { return iconvFromUtf8(u, "UTF-16"); }, TIniEncoding::Utf16LE, false},
      {"UTF-16BE", [](const QByteArray &u) { return QByteArray("\xFE\xFF") + iconvFromUtf8(u, "UTF-16BE"); },
       TIniEncoding::Utf16BE, false},
  };
  const QString dir = bvtest::newTempDir();
  for (const EncodedInput &c : cases) {
    SCOPED_TRACE(c.name);
    const QString f = dir + "/in.ini";
    bvtest::writeFile(f, c.make(text));
    const TMemIniFile ini(f);
    // Section and key are asked for in another case than the file has, since names are compared
    // without regard to case.
    EXPECT_EQ(ini.ReadString("s", "NAME", ""), kGreeting);
    EXPECT_EQ(ini.ReadString("S", "Other", ""), "2");
    EXPECT_EQ(ini.ReadString("T", "x", ""), "y");
    EXPECT_EQ(ini.Encoding(), c.expected);
    EXPECT_EQ(ini.ReadAsWindows1252(), c.as1252);
  }
}

TEST(MemIniFile, LoadingTrimsAndDropsCommentsAndStrayLines) {
  const QString f = bvtest::newTempDir() + "/t.ini";
  bvtest::writeFile(f,
                    "orphan=1\r\n"
                    "; leading comment\r\n"
                    "  [  Sec  ]  \r\n"
                    "\t key  =  value with = inside \t\r\n"
                    "; comment\r\n"
                    "\r\n"
                    "bare line\r\n"
                    "empty=\r\n"
                    "[Sec]\r\n"
                    "key=second section\r\n");
  TMemIniFile ini(f);
  // A repeated section is listed once for each header; the two are not merged.
  EXPECT_EQ(ini.ReadSections(), QStringList({"Sec", "Sec"}));
  // Only the first "=" separates key and value, and the first of the two sections answers.
  EXPECT_EQ(ini.ReadString("sec", "KEY", "d"), "value with = inside");
  // A key with an empty value exists, so the default is not used.
  EXPECT_EQ(ini.ReadString("Sec", "empty", "d"), "");
  // A key above the first section header belongs to no section and is dropped.
  EXPECT_EQ(ini.ReadString("Sec", "orphan", "d"), "d");
  EXPECT_EQ(ini.ReadSection("Sec"), QStringList({"key", "empty"}));
  // "bare line" has no "=", so it is no key for ReadSection, but it is kept as a line here and
  // written again on saving.
  EXPECT_EQ(ini.ReadSectionValues("Sec"), QStringList({"key=value with = inside", "bare line", "empty="}));
  // Writes address the first section of a repeated name; saving writes both.
  ini.WriteString("SEC", "new", "n");
  // Comments, blank lines and outer spaces are gone; every section is followed by one empty line,
  // and all lines end in CRLF.
  EXPECT_EQ(QString::fromUtf8(ini.SaveToBytes()),
            "[Sec]\r\nkey=value with = inside\r\nbare line\r\nempty=\r\nnew=n\r\n\r\n"
            "[Sec]\r\nkey=second section\r\n\r\n");
}

TEST(MemIniFile, MissingFileGivesEmptyObject) {
  const QString dir = bvtest::newTempDir();
  TMemIniFile ini(dir + "/none.ini");
  // A missing file is no error: it reads as an ini without sections.
  EXPECT_TRUE(ini.ReadSections().isEmpty());
  TMemIniFile folder(dir);  // a folder is no ini file
  EXPECT_TRUE(folder.ReadSections().isEmpty());
}

TEST(MemIniFile, UnreadableFileRaisesOpenError) {
  // /proc/self/mem opens but cannot be read from its start, also for root.
  try {
    TMemIniFile ini("/proc/self/mem");
    FAIL() << "no exception";
  } catch (const EFOpenError &e) {
    EXPECT_TRUE(e.Message().contains("/proc/self/mem")) << e.Message().toStdString();
    EXPECT_NE(e.ErrorCode(), 0);
  }
}

// ---------------------------------------------------------------------------
// Values

TEST(MemIniFile, WriteReplacesInPlaceAndAppends) {
  // With an empty file name the object lives in memory only.
  TMemIniFile ini(QString{});
  ini.WriteString("A", "k1", "1");
  ini.WriteString("A", "k2", "2");
  ini.WriteString("B", "k", "b");
  ini.WriteString("a", "K1", "one");  // replaced in place, new spelling of the name
  ini.WriteInteger("A", "n", -5);
  ini.WriteBool("A", "f", false);
  // K1 keeps the place of k1, new keys go to the end of their section, and false is stored as 0.
  EXPECT_EQ(ini.GetStrings(),
            QStringList({"[A]", "K1=one", "k2=2", "n=-5", "f=0", "", "[B]", "k=b", ""}));
  EXPECT_EQ(ini.ReadInteger("A", "n", 0), -5);
  EXPECT_FALSE(ini.ReadBool("A", "f", true));
  EXPECT_TRUE(ini.ValueExists("A", "K2"));
  EXPECT_FALSE(ini.ValueExists("A", "zz"));
  EXPECT_FALSE(ini.ValueExists("C", "k"));
  EXPECT_TRUE(ini.SectionExists("b"));

  ini.DeleteKey("A", "k2");
  // Deleting a key that is not there changes nothing.
  ini.DeleteKey("A", "missing");
  EXPECT_EQ(ini.ReadSection("A"), QStringList({"K1", "n", "f"}));
  // Removes the keys but keeps the section header, whereas EraseSection below removes the header
  // too.
  ini.EraseSectionValues("A");
  EXPECT_TRUE(ini.SectionExists("A"));
  EXPECT_TRUE(ini.ReadSection("A").isEmpty());
  // A section that does not exist must not be created by this; the list of sections below would
  // show it.
  ini.EraseSectionValues("none");
  ini.EraseSection("A");
  EXPECT_EQ(ini.ReadSections(), QStringList({"B"}));
  ini.Clear();
  EXPECT_TRUE(ini.ReadSections().isEmpty());
}

TEST(MemIniFile, LookupsFollowEveryEdit) {
  TMemIniFile ini(QString{});
  // Names repeat on both levels: k and K within [A], then [A] and [a]. Each edit must act on the
  // first match and leave the others to take its place.
  ini.SetStrings({"[A]", "k=1", "K=2", "[B]", "x=b", "[a]", "k=second section"});
  // Repeated names: the first wins until it goes away.
  ini.DeleteKey("A", "k");
  // Only k=1 went, so K=2 now answers for the same name.
  EXPECT_EQ(ini.ReadString("A", "k", ""), "2");
  ini.EraseSection("a");
  // The first matching section was [A], although "a" was asked for. The later [a] now answers and
  // keeps its own spelling.
  EXPECT_EQ(ini.ReadString("A", "k", ""), "second section");
  EXPECT_EQ(ini.ReadSections(), QStringList({"B", "a"}));

  for (int i = 0; i < 2000; ++i) ini.WriteString("Big", QString("Key%1").arg(i), QString::number(i));
  // Removing a key from the middle moves those behind it, so Key11 and Key1999 must still give
  // their own values.
  ini.DeleteKey("Big", "KEY10");
  EXPECT_FALSE(ini.ValueExists("Big", "Key10"));
  EXPECT_EQ(ini.ReadString("Big", "key11", ""), "11");
  EXPECT_EQ(ini.ReadString("Big", "key1999", ""), "1999");
  ini.WriteString("Big", "Key10", "back");
  // A deleted key that is written again counts as new: it goes to the end, and 1999 keys become
  // 2000 again.
  EXPECT_EQ(ini.ReadSection("Big").last(), "Key10");
  EXPECT_EQ(ini.ReadSection("Big").size(), 2000);
  ini.EraseSectionValues("Big");
  EXPECT_FALSE(ini.ValueExists("Big", "Key11"));
  ini.WriteString("Big", "Key11", "new");
  // A lookup that still knew the erased Key11 would write to the wrong place; the section must
  // hold the new line alone.
  EXPECT_EQ(ini.ReadSectionValues("Big"), QStringList({"Key11=new"}));
  ini.Clear();
  EXPECT_FALSE(ini.SectionExists("B"));
  // After Clear nothing of the old [B] may be found, so the write starts a new section.
  ini.WriteString("B", "x", "again");
  EXPECT_EQ(ini.GetStrings(), QStringList({"[B]", "x=again", ""}));
}

TEST(MemIniFile, NumbersAndBooleans) {
  TMemIniFile ini(QString{});
  ini.SetStrings({"[N]", "hex=0x1F", "HEX=$ff", "x=x10", "neg=-12", "big=4294967296", "bad=12a", "empty=",
                  "b2=2", "b0=0", "bx=yes", "max=9223372036854775807", "over=9223372036854775808",
                  "h64=0xFFFFFFFFFFFFFFFF", "h32=0xFFFFFFFF", "dollar=$ff", "upper=0X1f", "bare0x=0x",
                  "baredollar=$", "space=1 2"});
  // Each key is read with the default 7, so a 7 below means that the text was refused. Text after
  // the digits refuses the whole value ("12a", "1 2"), as does a hex prefix without digits.
  struct Case {
    const char *key;
    qint64 int64;
    // Decimal 4294967296 does not fit and gives the default, not a cut-off 0. Hex is taken as a
    // bit pattern: 0xFFFFFFFF is 4294967295 in 64 bits but -1 in 32, while 0xFFFFFFFFFFFFFFFF is
    // -1 in 64 bits and too wide for 32.
    int int32;
  } cases[] = {
      {"hex", 31, 31},   {"x", 16, 16},     {"neg", -12, -12}, {"big", Q_INT64_C(4294967296), 7},
      {"bad", 7, 7},     {"empty", 7, 7},   {"missing", 7, 7}, {"max", std::numeric_limits<qint64>::max(), 7},
      {"over", 7, 7},    {"h64", -1, 7},    {"h32", Q_INT64_C(4294967295), -1},
      {"dollar", 255, 255}, {"upper", 31, 31}, {"bare0x", 7, 7}, {"baredollar", 7, 7}, {"space", 7, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.ReadInt64("N", c.key, 7), c.int64);
    EXPECT_EQ(ini.ReadInteger("N", c.key, 7), c.int32);
  }
  EXPECT_EQ(ini.ReadInteger("N", "HEX", 0), 31);  // the first of two equal names
  // Any number but 0 is true.
  EXPECT_TRUE(ini.ReadBool("N", "b2", false));
  EXPECT_FALSE(ini.ReadBool("N", "b0", true));
  // "yes" is no number, so the default decides; both defaults are tried to show it.
  EXPECT_TRUE(ini.ReadBool("N", "bx", true));
  EXPECT_FALSE(ini.ReadBool("N", "bx", false));
  // The smallest value has no positive counterpart in 64 bits, so it would expose a conversion
  // that first drops the sign.
  ini.WriteInt64("N", "w", std::numeric_limits<qint64>::min());
  EXPECT_EQ(ini.ReadString("N", "w", ""), "-9223372036854775808");
}

TEST(MemIniFile, LineBreaksInValuesNeverBecomeKeysOrSections) {
  const QString f = bvtest::newTempDir() + "/lb.ini";
  // The value holds CRLF, LF and a closing CR, with a section header and a key in between. Written
  // as it stands, it would read back as a section [Evil].
  const QString evil = "first\r\n[Evil]\r\nkey=injected\nlast\r";
  {
    auto ini = TUnicodeIniFile::CreateForWrite(f, true);
    ini.WriteString("S", "Body", evil);
    ini.WriteString("S", "Plain", "C:\\new\\table;100%");
    ini.WriteString("S", "After", "x");
    ini.UpdateFile();
  }
  const auto rd = TUnicodeIniFile::CreateForRead(f);
  // The test never writes a section "Unicode"; the writer adds it, here in front because the file
  // was new.
  EXPECT_EQ(rd.ReadSections(), QStringList({"Unicode", "S"}));
  EXPECT_EQ(rd.ReadSection("S"), QStringList({"Body", "Plain", "After"}));
  EXPECT_EQ(rd.ReadString("S", "Body", ""), evil);
  // The path contains \n and \t as plain characters, so undoing the escapes of line breaks must
  // not touch a value that was saved without any.
  EXPECT_EQ(rd.ReadString("S", "Plain", ""), "C:\\new\\table;100%");
  // Plain values are saved byte for byte.
  EXPECT_TRUE(bvtest::readFile(f).contains(utf16le("\r\nPlain=C:\\new\\table;100%\r\n")));
  // What another reader sees: one line per key.
  const bvtest::RunResult r = bvtest::runPython(
      "import configparser, sys\n"
      "cp = configparser.RawConfigParser()\n"
      "cp.read(sys.argv[1], encoding='utf-16')\n"
      "print(cp.sections(), list(cp['S'].keys()))\n",
      {f});
  // configparser is a second, independent reader. It turns key names into lower case, hence "body"
  // for "Body".
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(r.out.trimmed(), "['Unicode', 'S'] ['body', 'plain', 'after']");
}

TEST(MemIniFile, PlainEngineKeepsOrChangesEncodingOnSave) {
  const QString dir = bvtest::newTempDir();
  struct Case {
    const char *name;
    // The UTF-16 bytes contain zeros, so those arrays are given with their length, 16 read and 26
    // expected; without it they would end at the first zero. In the Windows-1252 case E4 80 is
    // "ä€", which is saved as C3 A4 E2 82 AC.
    QByteArray input;
    TIniEncoding setTo;  // Ansi: keep what was read
    QByteArray expected;
  } cases[] = {
      {"UTF-8 without mark stays without", QByteArray("[P]\nPath=Profiles/\xC3\xA4\n"), TIniEncoding::Ansi,
       QByteArray("[P]\r\nPath=Profiles/\xC3\xA4\r\n\r\n")},
      {"UTF-8 with mark keeps its mark", QByteArray("\xEF\xBB\xBF[P]\nPath=x\n"), TIniEncoding::Utf8,
       QByteArray("\xEF\xBB\xBF[P]\r\nPath=x\r\n\r\n")},
      {"Windows-1252 is rewritten as UTF-8", QByteArray("[P]\nPath=\xE4\x80\n"), TIniEncoding::Ansi,
       QByteArray("[P]\r\nPath=\xC3\xA4\xE2\x82\xAC\r\n\r\n")},
      {"UTF-16BE stays UTF-16BE", QByteArray("\xFE\xFF\0[\0P\0]\0\n\0a\0=\0b", 16), TIniEncoding::Utf16BE,
       QByteArray("\xFE\xFF\0[\0P\0]\0\r\0\n\0a\0=\0b\0\r\0\n\0\r\0\n", 26)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString f = dir + "/p.ini";
    bvtest::writeFile(f, c.input);
    TMemIniFile ini(f);
    // The test sets no encoding: what loading found is also what the save uses.
    EXPECT_EQ(ini.Encoding(), c.setTo);
    // Nothing was edited, yet the file is written: LF becomes CRLF, and the empty line after the
    // section is added.
    ini.UpdateFile();
    EXPECT_EQ(bvtest::readFile(f), c.expected);
  }
  // A file that did not exist is saved as UTF-8 without mark.
  TMemIniFile fresh(dir + "/fresh.ini");
  fresh.WriteString("A", "k", kGreeting);
  fresh.UpdateFile();
  EXPECT_EQ(bvtest::readFile(dir + "/fresh.ini"), QString("[A]\r\nk=" + kGreeting + "\r\n\r\n").toUtf8());
}

TEST(MemIniFile, RenameAndReload) {
  const QString dir = bvtest::newTempDir();
  bvtest::writeFile(dir + "/a.ini", "[A]\nk=a\n");
  bvtest::writeFile(dir + "/b.ini", "[B]\nk=b\n");
  TMemIniFile ini(dir + "/a.ini");
  // With false the contents in memory stay, and the next UpdateFile writes them under the new
  // name.
  ini.Rename(dir + "/c.ini", false);
  EXPECT_EQ(ini.ReadString("A", "k", ""), "a");
  ini.UpdateFile();
  EXPECT_EQ(TMemIniFile(dir + "/c.ini").ReadString("A", "k", ""), "a");
  // With true the file of the new name is loaded and replaces what was in memory, so [A] is gone.
  ini.Rename(dir + "/b.ini", true);
  EXPECT_EQ(ini.ReadSections(), QStringList({"B"}));
}

TEST(ReadBoolFromIni, AnyEncodingNeverWritten) {
  const QString dir = bvtest::newTempDir();
  const QString f = dir + "/lang.ini";
  bvtest::writeFile(f, QByteArray("\xFF\xFE") + utf16le("[Config]\r\nDarkMode=1\r\nOff=0\r\nBad=x\r\n"));
  const QByteArray before = bvtest::readFile(f);
  EXPECT_TRUE(ReadBoolFromIni(f, "config", "darkmode", false));
  EXPECT_FALSE(ReadBoolFromIni(f, "Config", "Off", true));
  // A value that is no number gives the default, just like a missing key.
  EXPECT_TRUE(ReadBoolFromIni(f, "Config", "Bad", true));
  EXPECT_FALSE(ReadBoolFromIni(f, "Config", "Missing", false));
  EXPECT_TRUE(ReadBoolFromIni(dir + "/none.ini", "Config", "DarkMode", true));
  // The TMemIniFile constructor raises EFOpenError for this path; here the caller gets the default
  // instead.
  EXPECT_TRUE(ReadBoolFromIni("/proc/self/mem", "Config", "DarkMode", true));
  EXPECT_EQ(bvtest::readFile(f), before);
}

// ---------------------------------------------------------------------------
// Encodings without byte-order mark

TEST(MemIniFile, Utf16WithoutMarkIsRecognised) {
  // The Japanese and Cyrillic letters have no zero byte in UTF-16 (U+65E5 is 65 E5), so
  // recognition cannot depend on every pair of bytes holding a zero.
  const QString text = "[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n[Global]\r\nName=" + kGreeting +
                       "\r\nPath=/srv/\u65E5\u672C\u8A9E/\u0416\r\n";
  struct Case {
    const char *name;
    const char *iconvTo;
    TIniEncoding expected;
  } cases[] = {
      {"little-endian", "UTF-16LE", TIniEncoding::Utf16LE},
      {"big-endian", "UTF-16BE", TIniEncoding::Utf16BE},
  };
  const QString dir = bvtest::newTempDir();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString f = dir + "/task.buj";
    const QByteArray bytes = iconvFromUtf8(text.toUtf8(), c.iconvTo);
    // iconv writes no mark when the byte order is named. If it did, this test would only repeat
    // the one for files with a mark.
    ASSERT_FALSE(bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"));
    bvtest::writeFile(f, bytes);
    const auto ini = TUnicodeIniFile::CreateForRead(f);
    EXPECT_EQ(ini.ReadSections(), QStringList({"Unicode", "Global"}));
    EXPECT_EQ(ini.ReadString("Global", "Name", ""), kGreeting);
    EXPECT_EQ(ini.ReadString("Global", "Path", ""), QString("/srv/\u65E5\u672C\u8A9E/\u0416"));
    EXPECT_EQ(ini.Encoding(), c.expected);
    EXPECT_FALSE(ini.ReadAsWindows1252());
  }
}

TEST(MemIniFile, StrayBytesSpoilNothingButThemselves) {
  // Each case: the bytes of a value, in a file that is otherwise good UTF-8.
  const QByteArray values[] = {
      "J\xC3\xBCrgen \x80 50",               // UTF-8 with one Windows-1252 euro sign
      "\xE4\xF6\xFC \xC3\xA4",               // Windows-1252 umlauts, then UTF-8
      "cut \xE2\x82",                        // a sequence cut short
      "over\xC0\xAFlong",                    // an overlong slash
      "sur\xED\xA0\x80rogate",               // an encoded surrogate
      "\xF5\xF8 high \xF0\x9F\x98\x80 ok",   // bytes that never start UTF-8, then an emoji
  };
  // Good UTF-8 stands before and after the bad values, to show that one bad byte does not switch
  // the whole file to Windows-1252.
  QByteArray file = "[Names]\r\nFirst=J\xC3\xBCrgen\r\n";
  for (int i = 0; i < int(std::size(values)); ++i) file += "V" + QByteArray::number(i) + "=" + values[i] + "\r\n";
  // The literal is split before the "e", since a hex escape would otherwise take that letter as a
  // further digit.
  file += "Last=Gr\xC3\xBC\xC3\x9F" "e\r\n";
  const QString f = bvtest::newTempDir() + "/mixed.ini";
  bvtest::writeFile(f, file);

  // What Python makes of each value: UTF-8, every invalid part as Windows-1252.
  QStringList args;
  // The values are passed in hex because they are not valid UTF-8 and would not survive as text
  // arguments.
  for (const QByteArray &v : values) args << QString::fromLatin1(v.toHex());
  // The handler decodes just the invalid part as cp1252 and goes on behind it, so E4 F6 FC becomes
  // "äöü" while the following C3 A4 is still read as "ä". Python's cp1252 leaves a few bytes
  // undefined, such as 81, and would fail on them, so a new value must not have one in its invalid
  // part.
  const bvtest::RunResult r = bvtest::runPython(
      "import codecs, sys\n"
      "codecs.register_error('cp1252', lambda e: (e.object[e.start:e.end].decode('cp1252'), e.end))\n"
      "out = [bytes.fromhex(a).decode('utf-8', 'cp1252') for a in sys.argv[1:]]\n"
      "sys.stdout.buffer.write('\\n'.join(out).encode('utf-8'))\n",
      args);
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  const QStringList expected = QString::fromUtf8(r.out).split('\n');
  // Guards the indexing below: one line of output for each value.
  ASSERT_EQ(expected.size(), int(std::size(values)));

  TMemIniFile ini(f);
  // One byte read as Windows-1252 is enough to set this for the whole file.
  EXPECT_TRUE(ini.ReadAsWindows1252());
  EXPECT_EQ(ini.ReadString("Names", "First", ""), QString::fromUtf8("Jürgen"));
  EXPECT_EQ(ini.ReadString("Names", "Last", ""), QString::fromUtf8("Grüße"));
  for (int i = 0; i < int(std::size(values)); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ini.ReadString("Names", QString("V%1").arg(i), ""), expected[i]);
  }
  // Spelled out once, so the result does not rest on Python alone; 80 is the euro sign in
  // Windows-1252.
  EXPECT_EQ(ini.ReadString("Names", "V0", ""), QString::fromUtf8("Jürgen € 50"));
  // Saved again, the good text is what it was.
  ini.UpdateFile();
  const QByteArray saved = bvtest::readFile(f);
  EXPECT_TRUE(saved.contains("First=J\xC3\xBCrgen\r\n"));
  EXPECT_TRUE(saved.contains("Last=Gr\xC3\xBC\xC3\x9F" "e\r\n"));
  // The stray 80 is saved as the proper UTF-8 euro sign E2 82 AC, so the file is valid UTF-8 at
  // this place from now on.
  EXPECT_TRUE(saved.contains("V0=J\xC3\xBCrgen \xE2\x82\xAC 50\r\n"));
}

// ---------------------------------------------------------------------------
// Files that are no regular files

TEST(MemIniFile, RefusesFifosAndDevicesWithoutBlocking) {
  const QString dir = bvtest::newTempDir();
  const QString fifo = dir + "/BvStarter.ini";
  // Opening a fifo for reading normally waits for a writer. There is none here, so an engine that
  // opened it that way would hang the test.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // /dev/zero opens at once but never ends, so reading it to the end would not return either.
  for (const QString &path : {fifo, QStringLiteral("/dev/zero")}) {
    SCOPED_TRACE(path.toStdString());
    try {
      TMemIniFile ini(path);
      FAIL() << "no exception";
    } catch (const EFOpenError &e) {
      EXPECT_EQ(e.Message(), "Cannot open file \"" + path + "\". It is no regular file.");
      EXPECT_NE(e.ErrorCode(), 0);
    }
    EXPECT_THROW(TUnicodeIniFile::CreateForRead(path), EFOpenError);
    // Opening for writing must refuse as well.
    EXPECT_THROW(TUnicodeIniFile::CreateForWrite(path, false), EFOpenError);
    EXPECT_TRUE(ReadBoolFromIni(path, "Config", "DarkMode", true));
  }
  // The fifo must still be there as a fifo, neither removed nor replaced by a regular file.
  EXPECT_TRUE(QFileInfo(fifo).isFile() == false && QFileInfo::exists(fifo));
}

// ---------------------------------------------------------------------------
// Many sections and keys: every edit stays cheap, so loading and saving grow
// with the size of the file only (quadratic work would take minutes here).

TEST(MemIniFile, ManySectionsAndKeysEraseOneByOne) {
  constexpr int kCount = 20000;
  QByteArray text = "[Config]\r\nTaskCount=1\r\n";
  for (int i = 0; i < kCount; ++i) text += "[Task" + QByteArray::number(i) + "]\r\nDescription=x\r\n";
  text += "[Keys]\r\n";
  for (int i = 0; i < kCount; ++i) text += "K" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
  // Adds 20000 sections of the same name, each with its own number, so it can be told which of
  // them answers.
  for (int i = 0; i < kCount; ++i) text += "[Same]\r\nk=" + QByteArray::number(i) + "\r\n";
  const QString f = bvtest::newTempDir() + "/BvStarter.ini";
  bvtest::writeFile(f, text);

  auto ini = TUnicodeIniFile::CreateForWrite(f, false);
  // Left-over groups go, as the starter removes them on every save.
  for (const QString &sec : ini.ReadSections())
    if (sec.startsWith("Task") && sec != "Task0") ini.EraseSection(sec);
  // Deletes every even key, spelled in lower case although the file has "K", which leaves the
  // 10000 odd ones.
  for (int i = 0; i < kCount; i += 2) ini.DeleteKey("Keys", "k" + QString::number(i));
  // Each pass reads the first [Same] and erases it, so the next one must answer with the next
  // number. One pass less than there are sections leaves the last, with k=19999.
  for (int i = 0; i < kCount - 1; ++i) {
    // ASSERT stops at the first wrong number instead of reporting thousands.
    ASSERT_EQ(ini.ReadString("Same", "K", ""), QString::number(i));
    ini.EraseSection("same");
  }
  ini.UpdateFile();
  const auto rd = TUnicodeIniFile::CreateForRead(f);
  // "Unicode" comes last here, because the file already had sections when the writer added it.
  EXPECT_EQ(rd.ReadSections(), QStringList({"Config", "Task0", "Keys", "Same", "Unicode"}));
  EXPECT_EQ(rd.ReadSection("Keys").size(), kCount / 2);
  EXPECT_EQ(rd.ReadString("Keys", "K1", ""), "1");
  EXPECT_FALSE(rd.ValueExists("Keys", "K2"));
  EXPECT_EQ(rd.ReadString("Keys", "K19999", ""), "19999");
  EXPECT_EQ(rd.ReadString("Same", "k", ""), QString::number(kCount - 1));
}
