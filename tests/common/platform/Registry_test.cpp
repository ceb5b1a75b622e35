/*
 * Checks a registry-like store of keys and typed values that is kept in ini files, one for the
 * user and one for the machine, whose places follow from environment variables. Data goes in
 * either through TRegistry or as hand-made file text, and comes back through TRegistry,
 * RegReadString, the raw bytes or a python parser, so both the interface and the file format are
 * pinned down. The fixture deletes both files before each test, and tests that need another
 * location change the variables for one scope only. A key has to be opened before its values can
 * be written.
 */
#include "platform/Registry.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

using namespace bvtest;

namespace {

// Decoded as a file name because the variables hold folders; an unset variable gives an empty
// string.
QString env(const char *name) { return QFile::decodeName(qgetenv(name)); }

// Every test starts with empty stores.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The results are ignored since a store that does not exist yet is just as good as a removed
    // one.
    QFile::remove(TRegistry::StoreFileName(HKEY_CURRENT_USER));
    QFile::remove(TRegistry::StoreFileName(HKEY_LOCAL_MACHINE));
  }
  // Raw bytes, so that line ends and a byte-order mark stay visible to the comparisons.
  static QByteArray userStore() { return readFile(TRegistry::StoreFileName(HKEY_CURRENT_USER)); }
  // Reads one value of the user store with python's configparser, as another
  // program reading the file would.
  static QString peerRead(const QString &section, const QString &name) {
    // The parser is set to alter as little as possible: no interpolation keeps "%" literal, and
    // optionxform=str keeps the case of names. Output goes out as UTF-8 bytes, independent of the
    // locale. A missing section or name raises an exception in python, which shows up as a
    // non-zero exit code.
    const RunResult r = runPython(
        "import configparser,sys\n"
        "c=configparser.ConfigParser(interpolation=None,strict=False)\n"
        "c.optionxform=str\n"
        "c.read(sys.argv[1],encoding='utf-8')\n"
        "sys.stdout.buffer.write(c[sys.argv[2]][sys.argv[3]].encode('utf-8'))\n",
        {TRegistry::StoreFileName(HKEY_CURRENT_USER), section, name});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out);
  }
};

}  // namespace

TEST_F(RegistryTest, StoreFiles) {
  EXPECT_EQ(TRegistry::StoreFileName(HKEY_CURRENT_USER), env("XDG_CONFIG_HOME") + "/borvane/registry.ini");
  EXPECT_EQ(TRegistry::StoreFileName(HKEY_LOCAL_MACHINE), env("XDG_CONFIG_DIRS") + "/borvane/registry.ini");
  EXPECT_EQ(TRegistry(HKEY_LOCAL_MACHINE).FileName(), TRegistry::StoreFileName(HKEY_LOCAL_MACHINE));
  {
    // XDG_CONFIG_DIRS is a colon-separated list, and only its first folder is used for the machine
    // store. The block restores the variable before the next case.
    ScopedEnv e("XDG_CONFIG_DIRS", QString("/first/xdg:/second"));
    EXPECT_EQ(TRegistry::StoreFileName(HKEY_LOCAL_MACHINE), "/first/xdg/borvane/registry.ini");
  }
  {
    // nullopt unsets the variable, which tests the default folder rather than an empty setting.
    ScopedEnv e("XDG_CONFIG_DIRS", std::nullopt);
    EXPECT_EQ(TRegistry::StoreFileName(HKEY_LOCAL_MACHINE), "/etc/xdg/borvane/registry.ini");
  }
  {
    ScopedEnv e("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(TRegistry::StoreFileName(HKEY_CURRENT_USER), env("HOME") + "/.config/borvane/registry.ini");
  }
}

TEST_F(RegistryTest, WritesTheDocumentedFormat) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Borvane6", true));
  reg.WriteString("IniPath", "/home/u/Einstellungen äöü");
  reg.WriteInteger("Count", 42);
  // Integers are stored as unsigned 32-bit decimals: -1 becomes 4294967296 - 1 = 4294967295, and
  // reading has to turn that back into -1.
  reg.WriteInteger("Minus", -1);
  // UTF-8 without byte-order mark, one section per key, CR LF line ends.
  EXPECT_EQ(userStore(),
            QString("[Software\\Borvane6]\r\nIniPath=/home/u/Einstellungen äöü\r\nCount=dword:42\r\n"
                    "Minus=dword:4294967295\r\n\r\n")
                .toUtf8());
  EXPECT_EQ(peerRead("Software\\Borvane6", "IniPath"), "/home/u/Einstellungen äöü");
  EXPECT_EQ(peerRead("Software\\Borvane6", "Count"), "dword:42");
  EXPECT_EQ(reg.ReadInteger("Minus"), -1);
  // Nothing but the store (no temporary or lock file) remains beside it.
  EXPECT_EQ(QDir(QFileInfo(reg.FileName()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
            QStringList{"registry.ini"});
}

TEST_F(RegistryTest, StringsRoundTrip) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Borvane6\\Test", true));
  // Each value holds something an ini reader could take wrongly: outer blanks, quotes, the dword
  // prefix in either case, line breaks, delimiters, comment or section marks, or nothing at all.
  const QStringList values{"plain",       " leading blank", "trailing blank ", "\"quoted\"",
                           "\"",          "dword:5",        "DWORD:7",         "tab\tinside",
                           "line\nbreak", "a=b=c",          "; not a comment", "[not a section]",
                           "",            "ends with quote\"", "€ ✓ 漢字"};
  for (int i = 0; i < values.size(); ++i) reg.WriteString(QString("v%1").arg(i), values[i]);
  // A second object reads the values back, and opens the key without the leading backslash used
  // for writing; from the root both spellings mean the same key.
  TRegistry reader;
  ASSERT_TRUE(reader.OpenKeyReadOnly("Software\\Borvane6\\Test"));
  for (int i = 0; i < values.size(); ++i) {
    const QString name = QString("v%1").arg(i);
    EXPECT_EQ(reader.ReadString(name), values[i]) << values[i].toStdString();
    // The type matters as much as the text: the string "dword:5" must not come back as the integer
    // 5.
    EXPECT_EQ(reader.GetDataType(name), rdString) << values[i].toStdString();
  }
  // Only what would be misread is quoted.
  EXPECT_EQ(peerRead("Software\\Borvane6\\Test", "v0"), "plain");
  // configparser strips outer blanks but leaves quotes alone, so it shows the quotes exactly as
  // they stand in the file.
  EXPECT_EQ(peerRead("Software\\Borvane6\\Test", "v1"), "\" leading blank\"");
  EXPECT_EQ(peerRead("Software\\Borvane6\\Test", "v5"), "\"dword:5\"");
  // The first "=" ends the name, so further ones in the value need no quoting.
  EXPECT_EQ(peerRead("Software\\Borvane6\\Test", "v9"), "a=b=c");
}

TEST_F(RegistryTest, IntegersRoundTrip) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Borvane6", true));
  // The smallest int is written as a subtraction because 2147483648 does not fit an int, so
  // negating that literal would give a wider type.
  for (const int v : {0, 1, -1, 2147483647, int(-2147483647 - 1), 4096}) {
    reg.WriteInteger("N", v);
    EXPECT_EQ(reg.ReadInteger("N"), v);
    EXPECT_EQ(reg.GetDataType("N"), rdInteger);
  }
}

TEST_F(RegistryTest, ValueOfAnotherTypeCountsAsMissing) {
  writeFile(TRegistry::StoreFileName(HKEY_CURRENT_USER),
            "[Software\\Borvane6]\n"
            "Number=dword:12\n"
            "Hex=dword:0x1F\n"
            "Broken=dword:twelve\n"
            "TooBig=dword:4294967296\n"
            "Text=hello\n"
            "Empty=\n");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Borvane6"));
  struct Case {
    const char *name;
    TRegDataType type;
    const char *text;
    std::optional<int> number;
  };
  const Case cases[] = {
      {"Number", rdInteger, "", 12}, {"Hex", rdInteger, "", 31},          {"Broken", rdUnknown, "", {}},
      {"TooBig", rdUnknown, "", {}}, {"Text", rdString, "hello", {}},     {"Empty", rdString, "", {}},
      {"Missing", rdUnknown, "", {}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(reg.GetDataType(c.name), c.type) << c.name;
    // ReadString gives an empty string for a wrong type or a missing value and does not throw, so
    // its result alone cannot tell these from a stored empty string.
    EXPECT_EQ(reg.ReadString(c.name), c.text) << c.name;
    // No case expects -99, so a success that failed to set n would be noticed.
    int n = -99;
    EXPECT_EQ(reg.TryReadInteger(c.name, n), c.number.has_value()) << c.name;
    if (c.number) {
      EXPECT_EQ(n, *c.number) << c.name;
    } else {
      EXPECT_THROW(reg.ReadInteger(c.name), ERegistryException) << c.name;
    }
  }
  // Existence depends on the name alone: Broken is present although its data cannot be read as a
  // number.
  EXPECT_TRUE(reg.ValueExists("Broken"));
  EXPECT_FALSE(reg.ValueExists("Missing"));
  // Names come back in file order, with unreadable values included.
  EXPECT_EQ(reg.GetValueNames(), (QStringList{"Number", "Hex", "Broken", "TooBig", "Text", "Empty"}));
}

TEST_F(RegistryTest, KeysAndParents) {
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("Software\\Borvane6", false));
  EXPECT_FALSE(reg.OpenKeyReadOnly("Software\\Borvane6"));
  EXPECT_FALSE(QFileInfo::exists(reg.FileName()));  // looking creates nothing

  ASSERT_TRUE(reg.OpenKey("Software\\Borvane6\\Sub", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Borvane6\\Sub");
  EXPECT_EQ(userStore(), "[Software\\Borvane6\\Sub]\r\n\r\n");  // an empty key is kept
  EXPECT_TRUE(reg.KeyExists("\\Software"));                  // parents exist with their children
  EXPECT_TRUE(reg.KeyExists("\\software\\BORVANE6"));        // without regard to case
  // Parents are matched by whole path parts, so a mere prefix of "Software" is no key.
  EXPECT_FALSE(reg.KeyExists("\\Soft"));

  // Relative paths go below the open key, absolute ones start with "\".
  ASSERT_TRUE(reg.OpenKey("Deeper", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Borvane6\\Sub\\Deeper");
  ASSERT_TRUE(reg.OpenKey("\\Software\\Other", true));
  // No section was ever written for "Software" itself; it can be opened without creation because
  // keys exist below it.
  ASSERT_TRUE(reg.OpenKey("\\Software", false));
  // Only direct children are listed, each once: Borvane6 stands for both Sub and Sub\Deeper.
  EXPECT_EQ(reg.GetKeyNames(), (QStringList{"Borvane6", "Other"}));
  reg.CloseKey();
  EXPECT_EQ(reg.GetKeyNames(), QStringList());

  // Deleting takes the whole subtree. Borvane6 has no section of its own here, yet the call
  // succeeds by removing those beneath it; the second call finds nothing and returns false.
  EXPECT_TRUE(reg.DeleteKey("\\Software\\Borvane6"));
  EXPECT_FALSE(reg.KeyExists("\\Software\\Borvane6\\Sub\\Deeper"));
  EXPECT_TRUE(reg.KeyExists("\\Software\\Other"));
  EXPECT_FALSE(reg.DeleteKey("\\Software\\Borvane6"));
}

TEST_F(RegistryTest, HandWrittenStore) {
  // As a user or a setup might write it: other case, blanks, comments, a
  // byte-order mark, stray delimiters in the key path, a quoted value.
  writeFile(TRegistry::StoreFileName(HKEY_LOCAL_MACHINE),
            "\xEF\xBB\xBF; machine settings\n"
            "[\\SOFTWARE\\borvane6\\]\n"
            "  Program =  /opt/borvane/Borvane  \n"
            "Quoted=\"  spaced  \"\n");
  // Blanks around the name and the unquoted value are dropped, and neither the case nor the outer
  // backslashes of the section header hinder the match.
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, "Software\\Borvane6", "program"), "/opt/borvane/Borvane");
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, "Software\\Borvane6", "Quoted"), "  spaced  ");
  // The two roots do not fall back on each other: a machine value stays invisible under the user
  // root.
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "Software\\Borvane6", "Program"), "");
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, "Software\\Missing", "Program"), "");

  // A change rewrites the same section and drops the byte-order mark.
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("Software\\Borvane6", false));
  reg.WriteString("Program", "/usr/bin/Borvane");
  const QByteArray data = readFile(reg.FileName());
  EXPECT_FALSE(data.startsWith("\xEF\xBB\xBF"));
  // The section keeps its hand-written spelling; a second one named "Software\Borvane6" must not
  // be added beside it.
  EXPECT_EQ(data.count("[\\SOFTWARE\\borvane6\\]"), 1);
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, "Software\\Borvane6", "Program"), "/usr/bin/Borvane");
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, "Software\\Borvane6", "Quoted"), "  spaced  ");
}

TEST_F(RegistryTest, TwoWritersKeepEachOthersValues) {
  // Both objects open the key before any value exists. If either wrote back the contents it saw
  // then, it would wipe out what the other has stored since.
  TRegistry a, b;
  ASSERT_TRUE(a.OpenKey("Software\\Borvane6", true));
  ASSERT_TRUE(b.OpenKey("Software\\Borvane6", true));
  a.WriteString("A", "1");
  b.WriteString("B", "2");
  // Another program changes the file in between.
  TRegistry c;
  ASSERT_TRUE(c.OpenKey("Software\\Other", true));
  c.WriteInteger("C", 3);
  a.WriteString("A", "changed");
  EXPECT_EQ(b.ReadString("A"), "changed");
  EXPECT_EQ(a.ReadString("B"), "2");
  EXPECT_EQ(c.ReadInteger("C"), 3);
  // The result tells whether there was something to delete, and the deletion by b must be visible
  // through a as well.
  EXPECT_TRUE(b.DeleteValue("A"));
  EXPECT_FALSE(b.DeleteValue("A"));
  EXPECT_FALSE(a.ValueExists("A"));
}

TEST_F(RegistryTest, WritesThatMustFail) {
  TRegistry reg;
  EXPECT_THROW(reg.WriteString("X", "no key open"), ERegistryException);
  ASSERT_TRUE(reg.OpenKey("Software\\Borvane6", true));
  // None of these names could be read back: "=" would end the name early, ";" would start a
  // comment, "[" a section, a leading blank would be trimmed, and a line break would split the
  // entry.
  for (const QString &bad : {QString(""), QString("a=b"), QString(";x"), QString("[x"), QString(" x"),
                             QString("x\ny")})
    EXPECT_THROW(reg.WriteString(bad, "v"), ERegistryException) << bad.toStdString();
  // A key name with brackets would break the section header. Unlike the bad value names, it is
  // reported by a false result, not an exception.
  EXPECT_FALSE(reg.OpenKey("Software\\[bad]", true));

  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Borvane6"));
  EXPECT_TRUE(reg.ReadOnly());
  EXPECT_THROW(reg.WriteString("X", "read-only"), ERegistryException);
  EXPECT_THROW(reg.WriteInteger("X", 1), ERegistryException);
  EXPECT_THROW(reg.DeleteValue("X"), ERegistryException);
  // The exact bytes show that none of the refused calls left a trace; only the empty key from the
  // successful opening is there.
  EXPECT_EQ(userStore(), "[Software\\Borvane6]\r\n\r\n");
}

TEST_F(RegistryTest, UnwritableStore) {
  // The store's folder lies below a regular file: no write can succeed, for root too.
  const QString base = newTempDir();
  writeFile(base + "/file", "x");
  ScopedEnv e("XDG_CONFIG_HOME", base + "/file");
  TRegistry reg;
  // Failing to create the key in the file is reported as false, whereas a failed value write
  // further down throws.
  EXPECT_FALSE(reg.OpenKey("Software\\Borvane6", true));
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "Software\\Borvane6", "IniPath"), "");

  // A store that can be read but whose file cannot be replaced.
  const QString dir = newTempDir();
  writeFile(dir + "/borvane/registry.ini", "[Software\\Borvane6]\nIniPath=/x\n");
  ScopedEnv e2("XDG_CONFIG_HOME", dir);
  // reg was constructed while the variable named the unusable folder. Opening succeeds only if the
  // store's place is looked up again at this point.
  ASSERT_TRUE(reg.OpenKey("Software\\Borvane6", false));
  {
    // The section header alone takes 19 bytes, so a limit of 10 cuts off the rewrite before it is
    // complete.
    FileSizeLimit limit(10);
    try {
      reg.WriteString("IniPath", "/a/much/longer/value/than/the/limit/allows");
      ADD_FAILURE() << "no error";
    } catch (const ERegistryException &err) {
      // The message has to name the value, so that a user can tell which setting was not saved.
      EXPECT_NE(err.Message().indexOf("IniPath"), -1) << err.what();
    }
  }
  EXPECT_EQ(reg.ReadString("IniPath"), "/x");  // the old store is intact
}
