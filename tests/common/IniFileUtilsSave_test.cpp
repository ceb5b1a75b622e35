// The ini engine saving: the exact bytes of new files, failed saves that leave
// the old file whole, permissions and owner-only files, line-break symbols that
// read back as written, and the temporary files of writers that died. Reading
// is IniFileUtilsRead_test.cpp.
#include "IniFileUtils.h"

#include "ErrorCodes.h"
#include "IniFileUtilsTest.h"
#include "TestEnv.h"
#include "VersionInfo.h"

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

namespace {

// Files in a folder apart from the ones named.
QStringList strayFiles(const QString &dir, const QStringList &expected) {
  // Hidden files are listed on purpose: the temporary files a save writes start with a dot and
  // would go unnoticed otherwise. An expected name that is absent raises no complaint here, so
  // tests check separately that those files exist.
  QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QString &e : expected) names.removeAll(e);
  return names;
}

}  // namespace

// ---------------------------------------------------------------------------
// Saving

TEST(UnicodeIniFile, NewFileHasExactBytes) {
  const QString f = bvtest::newTempDir() + "/new.ini";
  {
    // The object lives in its own block so that it is released, with whatever saving that causes,
    // before the bytes are compared.
    auto ini = TUnicodeIniFile::CreateForWrite(f, true);
    ini.WriteString("S", "X", "1");
    ini.UpdateFile();
  }
  // The expected bytes are the mark FF FE followed by UTF-16LE text. The section "Unicode" comes
  // first although the test wrote nothing to it, and a blank line closes every section, the last
  // one included.
  EXPECT_EQ(bvtest::readFile(f),
            QByteArray("\xFF\xFE") + utf16le("[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n[S]\r\nX=1\r\n\r\n"));
  auto rd = TUnicodeIniFile::CreateForRead(f);
  // Section and key are asked for in lower case while the file holds capitals, so this also covers
  // lookup without regard to case.
  EXPECT_EQ(rd.ReadString("s", "x", "d"), "1");
  EXPECT_EQ(rd.Encoding(), TIniEncoding::Utf16LE);
}

TEST(UnicodeIniFile, PythonReadsTheFileWeWrite) {
  const QString f = bvtest::newTempDir() + "/task.ini";
  {
    auto ini = TUnicodeIniFile::CreateForWrite(f, true);
    ini.WriteProgramInfo("Program", "Borvane");
    ini.WriteProgramInfo("Version", "6.0.0.1");
    ini.WriteString("Global", "Name", kGreeting);
    // The value holds a percent sign, an equals sign, a semicolon and brackets, characters that
    // mean something in ini dialects. It has to come back whole, without quoting.
    ini.WriteString("Global", "Percent", "100% = done; [x]");
    ini.WriteInt64("Global", "Size", Q_INT64_C(12345678901234));
    ini.WriteBool("Global", "On", true);
    ini.UpdateFile();
  }
  // Decoding as "utf-16" consumes the mark. Removing every CR LF pair and then looking for a
  // leftover LF proves that no line ends in a bare LF. RawConfigParser leaves percent signs alone,
  // and setting optionxform to str keeps the case of the keys, which the parser would otherwise
  // turn to lower case.
  const bvtest::RunResult r = bvtest::runPython(
      "import codecs, configparser, sys\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "assert data.startswith(codecs.BOM_UTF16_LE)\n"
      "text = data.decode('utf-16')\n"
      "assert '\\r\\n' in text and '\\n' not in text.replace('\\r\\n', '')\n"
      "cp = configparser.RawConfigParser()\n"
      "cp.optionxform = str\n"
      "cp.read_string(text)\n"
      "out = [cp.sections(), cp['Unicode']['Encoding'], cp['Unicode']['Program'], cp['Unicode']['Version'],\n"
      "       cp['Global']['Name'], cp['Global']['Percent'], cp['Global']['Size'], cp['Global']['On']]\n"
      "sys.stdout.buffer.write('|'.join(map(str, out)).encode('utf-8'))\n",
      {f});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  // The boolean true is stored as "1", and the 64-bit size as plain decimal digits.
  EXPECT_EQ(QString::fromUtf8(r.out), "['Unicode', 'Global']|UTF-16LE|Borvane|6.0.0.1|" + kGreeting +
                                          "|100% = done; [x]|12345678901234|1");
}

TEST(UnicodeIniFile, SavedWhenReleasedWithoutExplicitSave) {
  const QString dir = bvtest::newTempDir();
  const QString f = dir + "/a.ini";
  {
    auto ini = TUnicodeIniFile::CreateForWrite(f, false);
    ini.WriteString("S", "K", "v");
    // No UpdateFile follows: the change is pending when the block ends, and the release has to
    // write it.
    EXPECT_TRUE(ini.SavePending());
  }
  EXPECT_EQ(TMemIniFile(f).ReadString("S", "K", ""), "v");

  // A change after an explicit save is not lost either.
  {
    // UpdateFile clears the pending state, and the next WriteString has to set it again. If it did
    // not, the release would skip the save and "v" would stay in the file.
    auto ini = TUnicodeIniFile::CreateForWrite(f, false);
    ini.UpdateFile();
    EXPECT_FALSE(ini.SavePending());
    ini.WriteString("S", "K", "w");
    EXPECT_TRUE(ini.SavePending());
  }
  EXPECT_EQ(TMemIniFile(f).ReadString("S", "K", ""), "w");

  // An object moved elsewhere saves once, from its new owner.
  {
    auto a = TUnicodeIniFile::CreateForWrite(f, false);
    // Locals are released in reverse order, b before a. A save still made by the moved-from a
    // would therefore come last and could put the old "w" back over "x".
    TUnicodeIniFile b(std::move(a));
    b.WriteString("S", "K", "x");
  }
  EXPECT_EQ(TMemIniFile(f).ReadString("S", "K", ""), "x");
}

TEST(UnicodeIniFile, FileOpenedForReadIsNeverWritten) {
  const QString dir = bvtest::newTempDir();
  const QString f = dir + "/r.ini";
  const QByteArray original = "[S]\r\nK=old\r\n; comment\r\n";
  bvtest::writeFile(f, original);
  {
    auto ini = TUnicodeIniFile::CreateForRead(f);
    EXPECT_TRUE(ini.ReadOnly());
    EXPECT_FALSE(ini.SavePending());
    // Changes to an object opened for reading are accepted without an exception and stay in
    // memory. Neither the explicit save nor the release may carry them to the file, so the comment
    // and line layout survive byte for byte.
    ini.WriteString("S", "K", "new");
    ini.EraseSection("S");
    ini.UpdateFile();  // does nothing for a read-only file
  }
  EXPECT_EQ(bvtest::readFile(f), original);
  const QString missing = dir + "/missing.ini";
  {
    // Opening a missing file for reading is no error, and the release must not create it.
    auto ini = TUnicodeIniFile::CreateForRead(missing);
    ini.WriteString("S", "K", "v");
  }
  EXPECT_FALSE(QFileInfo::exists(missing));
  // An empty result means that neither missing.ini nor a temporary file was created on the way.
  EXPECT_TRUE(strayFiles(dir, {"r.ini"}).isEmpty());
}

TEST(UnicodeIniFile, CreateForWriteKeepsAnExistingEncodingValue) {
  const QString f = bvtest::newTempDir() + "/e.ini";
  // The input is plain single-byte text that calls itself UTF-8, so the label and the encoding of
  // the saved file can be told apart.
  bvtest::writeFile(f, "[Unicode]\r\nEncoding=UTF-8\r\n[A]\r\nx=1\r\n");
  {
    auto ini = TUnicodeIniFile::CreateForWrite(f, false);
    ini.UpdateFile();
  }
  const QByteArray bytes = bvtest::readFile(f);
  // The bytes turn into marked UTF-16LE, yet the existing Encoding value stays "UTF-8": the
  // default is filled in where the key is absent and does not replace a value. The blank line
  // after the first section is added by the save.
  EXPECT_EQ(bytes, QByteArray("\xFF\xFE") + utf16le("[Unicode]\r\nEncoding=UTF-8\r\n\r\n[A]\r\nx=1\r\n\r\n"));
}

TEST(UnicodeIniFile, AnsiFileIsReadAndGetsUnicodeSectionAppended) {
  const QString f = bvtest::newTempDir() + "/ansi.ini";
  // In CP1252 the umlaut and the sharp s are single bytes that do not form valid UTF-8. The euro
  // sign and the ligature exist in CP1252 but not in Latin-1, so decoding with either of those
  // would give a different greeting.
  bvtest::writeFile(f, iconvFromUtf8(QString("[Dirs]\r\nName=" + kGreeting + "\r\n").toUtf8(), "CP1252"));
  {
    auto rd = TUnicodeIniFile::CreateForRead(f);
    EXPECT_EQ(rd.ReadString("Dirs", "Name", ""), kGreeting);
    EXPECT_TRUE(rd.ReadAsWindows1252());
    EXPECT_EQ(rd.Encoding(), TIniEncoding::Ansi);
  }
  {
    auto ini = TUnicodeIniFile::CreateForWrite(f, false);
    ini.UpdateFile();
  }
  // The existing section keeps its place and "Unicode" goes behind it, unlike in a new file, where
  // it stands first. The text is converted from CP1252 to UTF-16LE in the same save.
  EXPECT_EQ(bvtest::readFile(f),
            QByteArray("\xFF\xFE") +
                utf16le("[Dirs]\r\nName=" + kGreeting + "\r\n\r\n[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n"));
}

// ---------------------------------------------------------------------------
// Failed saves

TEST(IniSaveFailure, ExplicitSaveRaisesWriteError) {
  const QString dir = bvtest::newTempDir();
  bvtest::writeFile(dir + "/plainfile", "x");
  // Three ways a target cannot be written: its parent is a regular file, the target itself is a
  // folder, or the parent does not exist. None of them depends on permission bits, so the cases
  // hold for root too.
  struct Case {
    const char *name;
    QString path;
  } cases[] = {
      {"folder is a regular file", dir + "/plainfile/sub.ini"},
      {"target is a folder", dir},
      {"folder missing", dir + "/nofolder/x.ini"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Creating the object for an impossible path does not throw. The error comes out at the
    // explicit save.
    auto ini = TUnicodeIniFile::CreateForWrite(c.path, true);
    ini.WriteString("S", "K", "v");
    try {
      ini.UpdateFile();
      FAIL() << "no exception";
    } catch (const EWriteError &e) {
      EXPECT_EQ(e.Message(), "Error writing to \"" + c.path + "\"");
      EXPECT_NE(e.ErrorCode(), 0);
    }
    // After a failure the change still counts as pending. The release at the end of this round
    // must nevertheless neither throw nor leave anything behind, which the checks after the loop
    // confirm.
    EXPECT_TRUE(ini.SavePending());
  }
  EXPECT_TRUE(QFileInfo(dir).isDir());
  EXPECT_EQ(bvtest::readFile(dir + "/plainfile"), "x");
  EXPECT_TRUE(strayFiles(dir, {"plainfile"}).isEmpty());
}

TEST(IniSaveFailure, FailedWriteLeavesOldFileIntact) {
  const QString dir = bvtest::newTempDir();
  const QString f = dir + "/keep.ini";
  QByteArray old;
  {
    auto ini = TUnicodeIniFile::CreateForWrite(f, true);
    ini.WriteString("S", "K", "old");
    ini.UpdateFile();
  }
  old = bvtest::readFile(f);

  // A file-size limit makes every write beyond it fail, also for root.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The default action of SIGXFSZ ends the process. With the signal ignored, the write returns an
  // error that the engine can turn into EWriteError.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  // The soft limit alone is lowered. The hard limit stays, so the old value can be restored
  // without privileges.
  struct rlimit small = saved;
  // The old file takes 94 bytes and fits under 256. The new value alone needs 1000 characters of
  // two bytes, 2000 bytes, so the save is bound to hit the limit.
  small.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int code = 0;
  {
    auto ini = TUnicodeIniFile::CreateForWrite(f, false);
    ini.WriteString("S", "K", QString(1000, 'n'));
    // A missing exception is not reported here with FAIL, which would return from the test with
    // the limit still in force. The code then stays 0 and the check after the limit is restored
    // catches it.
    try {
      ini.UpdateFile();
    } catch (const EWriteError &e) {
      code = e.ErrorCode();
    }
  }  // the quiet save on release fails too and must not throw
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_NE(code, 0);
  // The old content survives because the new text goes to a temporary file first. The next check
  // shows that this partial file was removed as well.
  EXPECT_EQ(bvtest::readFile(f), old);
  EXPECT_TRUE(strayFiles(dir, {"keep.ini"}).isEmpty());
}

TEST(IniSave, KeepsPermissionsAndSymbolicLinks) {
  const QString dir = bvtest::newTempDir();
  const QString real = dir + "/real.ini";
  bvtest::writeFile(real, "[A]\nk=1\n");
  ASSERT_TRUE(QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner));
  ASSERT_TRUE(QFile::link(real, dir + "/link.ini"));
  {
    // The save is made through the link, which must lead it to the target. Replacing the link
    // itself would leave real.ini with the old value.
    auto ini = TUnicodeIniFile::CreateForWrite(dir + "/link.ini", false);
    ini.WriteString("A", "k", "2");
    ini.UpdateFile();
  }
  EXPECT_TRUE(QFileInfo(dir + "/link.ini").isSymLink());
  EXPECT_EQ(TMemIniFile(real).ReadString("A", "k", ""), "2");
  // The mask leaves out the bits 0x0700, Qt's permissions of the current user. Qt reports those in
  // addition to the owner's, so a plain comparison would fail.
  EXPECT_EQ(QFile::permissions(real) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
}

TEST(IniFileSave, KeepsOwnerOnlyModeAndGivesNewFilesTheUmaskMode) {
  const QString dir = bvtest::newTempDir();
  const QString secret = dir + "/secret.ini";
  bvtest::writeFile(secret, "[S]\r\nA=1\r\n");
  ASSERT_TRUE(QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner));
  {
    // Owner-only mode is not asked for here: the 0600 expected below has to be carried over from
    // the file being replaced.
    auto ini = TUnicodeIniFile::CreateForWrite(secret, false);
    ini.WriteString("S", "Pwd", "x");
    ini.UpdateFile();
  }
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(secret).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const QString fresh = dir + "/fresh.ini";
  {
    auto ini = TUnicodeIniFile::CreateForWrite(fresh, true);
    ini.WriteString("S", "A", "1");
    ini.UpdateFile();
  }
  ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &st), 0);
  // The umask can be read only by setting it, so it is set to 0 and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // A new file gets what an ordinary creation would give it: with a umask of 022, for example,
  // 0666 becomes 0644.
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST(IniSaveFailure, ReleaseAfterAFailedSaveWritesNothing) {
  const QString dir = bvtest::newTempDir();
  const QString sub = dir + "/later";
  const QString f = sub + "/BvStarter.ini";
  {
    auto ini = TUnicodeIniFile::CreateForWrite(f, true);
    ini.WriteString("Group", "Password", "encoded");
    // The folder "later" does not exist yet, so this save fails and the object remembers it.
    EXPECT_THROW(ini.UpdateFile(), EWriteError);
    EXPECT_TRUE(ini.SaveFailed());
    // The cause goes away before the release: the caller was already told the
    // save failed, so nothing may appear now.
    ASSERT_TRUE(QDir().mkpath(sub));
  }
  // A release normally saves pending changes. After a reported failure it must not, even though
  // the folder now exists and the save would work.
  EXPECT_FALSE(QFileInfo::exists(f));
  EXPECT_TRUE(strayFiles(sub, {}).isEmpty());

  // A later explicit save may still succeed and clears the failure.
  {
    auto ini = TUnicodeIniFile::CreateForWrite(dir + "/gone/x.ini", true);
    EXPECT_THROW(ini.UpdateFile(), EWriteError);
    // The same object is pointed at a path whose folder was created in the first block. The
    // earlier failure must not block this explicit save, and its success resets both the failed
    // and the pending state.
    ini.Rename(f, false);
    ini.UpdateFile();
    EXPECT_FALSE(ini.SaveFailed());
    EXPECT_FALSE(ini.SavePending());
  }
  EXPECT_TRUE(QFileInfo::exists(f));
}

TEST(IniFileSave, OwnerOnlyFilesAreCreatedAndReplacedWithMode0600) {
  const QString dir = bvtest::newTempDir();
  // EXPECT is used because an ASSERT cannot stand in a function that returns a value. The mask
  // 07777 includes the set-id and sticky bits, so a stray one of those shows too.
  const auto modeOf = [](const QString &path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode & 07777;
  };
  // With a umask of 0 nothing is taken away from the mode a file is created with, so a 0600 seen
  // below comes from the save itself and not from the environment.
  const mode_t oldMask = ::umask(0);  // the most open umask there is
  const QString fresh = dir + "/fresh.ini";
  {
    auto ini = TUnicodeIniFile::CreateForWrite(fresh, true);
    ini.SetOwnerOnly(true);
    ini.WriteString("S", "Pwd", "x");
    ini.UpdateFile();
  }
  // The quiet save on release takes the same path.
  const QString released = dir + "/released.ini";
  {
    auto ini = TUnicodeIniFile::CreateForWrite(released, true);
    ini.SetOwnerOnly(true);
    ini.WriteString("S", "Pwd", "x");
  }
  const QString open = dir + "/open.ini";
  bvtest::writeFile(open, "[S]\r\nA=1\r\n");
  // Qt's 0x7755 sets mode 0755: full rights for the owner, read and execute for group and others.
  ASSERT_TRUE(QFile::setPermissions(open, QFileDevice::Permissions(0x7755)));
  {
    auto ini = TUnicodeIniFile::CreateForWrite(open, false);
    // The request for owner-only wins over the mode of the existing file, which a save without it
    // would have kept.
    ini.SetOwnerOnly(true);
    ini.WriteString("S", "Pwd", "x");
    ini.UpdateFile();
  }
  ::umask(oldMask);
  // The modes are checked after the umask is restored. They were fixed when the files were
  // written, so the order does not change the result.
  EXPECT_EQ(modeOf(fresh), 0600u);
  EXPECT_EQ(modeOf(released), 0600u);
  EXPECT_EQ(modeOf(open), 0600u);
  EXPECT_EQ(TMemIniFile(open).ReadString("S", "Pwd", ""), "x");
  EXPECT_TRUE(strayFiles(dir, {"fresh.ini", "released.ini", "open.ini"}).isEmpty());
}

// ---------------------------------------------------------------------------
// Line-break symbols

namespace {
// A value has to fit on one line, so CR and LF are stored as the visible symbols U+240D and
// U+240A. A text that holds these symbols itself must stay distinct from stored line breaks, and
// the same goes for U+241B, the symbol for escape.
const QString kCrSym = QString(QChar(0x240D));
const QString kLfSym = QString(QChar(0x240A));
const QString kEscSym = QString(QChar(0x241B));
}  // namespace

TEST(IniLineBreaks, EveryValueReadsBackExactlyAsWritten) {
  // The list mixes lone symbols, a symbol directly behind the escape symbol, doubled escape
  // symbols and real line breaks next to symbols. These are the neighbours an encoding could
  // confuse. U+2424, the symbol for newline, is none of the three and has to pass unchanged.
  const QString values[] = {
      kLfSym,
      kCrSym,
      kEscSym,
      "a" + kCrSym + kLfSym + "b",
      kEscSym + kLfSym,
      kEscSym + kEscSym + "x",
      "line\r\n" + kLfSym + "\nend" + kEscSym,
      "trailing CR\r",
      "\u2424 and \u241B in text",
  };
  const QString f = bvtest::newTempDir() + "/sym.ini";
  {
    auto ini = TUnicodeIniFile::CreateForWrite(f, true);
    for (int i = 0; i < int(std::size(values)); ++i) ini.WriteString("S", QString("K%1").arg(i), values[i]);
    // Section and key names can hold the symbols too and have to be found again under the same
    // names.
    ini.WriteString("Sec" + kLfSym, "Key" + kCrSym, "v");
    ini.UpdateFile();
  }
  const auto rd = TUnicodeIniFile::CreateForRead(f);
  for (int i = 0; i < int(std::size(values)); ++i) {
    SCOPED_TRACE(i);
    // The fallback "missing" is not among the values, so a lost key cannot pass as a match.
    EXPECT_EQ(rd.ReadString("S", QString("K%1").arg(i), "missing"), values[i]);
  }
  EXPECT_EQ(rd.ReadString("Sec" + kLfSym, "Key" + kCrSym, ""), "v");
  // A store that only the suite writes, without section "Unicode".
  const QString store = bvtest::newTempDir() + "/registry.ini";
  {
    // The file gets no section "Unicode" to tell how line breaks are stored, so the mode is given
    // explicitly. The reader below passes the same one.
    TMemIniFile ini(store, TIniEncoding::Ansi, TIniLineBreaks::Escaped);
    for (int i = 0; i < int(std::size(values)); ++i) ini.WriteString("Key", QString("v%1").arg(i), values[i]);
    ini.UpdateFile();
  }
  const TMemIniFile storeRd(store, TIniEncoding::Ansi, TIniLineBreaks::Escaped);
  EXPECT_FALSE(storeRd.SectionExists("Unicode"));
  for (int i = 0; i < int(std::size(values)); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(storeRd.ReadString("Key", QString("v%1").arg(i), "missing"), values[i]);
  }
  // A second load-save cycle changes nothing.
  {
    auto ini = TUnicodeIniFile::CreateForWrite(f, false);
    ini.UpdateFile();
  }
  // The reference is taken after one reload and save and compared with the result of another, so
  // escaping that grew with each cycle would show.
  const QByteArray once = bvtest::readFile(f);
  {
    auto ini = TUnicodeIniFile::CreateForWrite(f, false);
    ini.UpdateFile();
  }
  EXPECT_EQ(bvtest::readFile(f), once);
}

TEST(IniLineBreaks, StoredSymbolsOfEarlierSavesStillMeanLineBreaks) {
  // How settings files with line breaks in values have always been stored.
  const QString f = bvtest::newTempDir() + "/old.ini";
  // The body is stored as Hello, CR symbol, LF symbol, World, LF symbol, and has to read as
  // "Hello\r\nWorld\n".
  bvtest::writeFile(f, QByteArray("\xFF\xFE") + utf16le("[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n[Mail]\r\nBody=Hello" +
                                                         kCrSym + kLfSym + "World" + kLfSym + "\r\n\r\n"));
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(f).ReadString("Mail", "Body", ""), "Hello\r\nWorld\n");
  // The plain class decodes the symbols as well, without being given a mode. The next test holds
  // files without section "Unicode", where it must not.
  EXPECT_EQ(TMemIniFile(f).ReadString("Mail", "Body", ""), "Hello\r\nWorld\n");
}

TEST(IniLineBreaks, FilesOfOtherProgramsAreReadAsTheyStand) {
  const QString dir = bvtest::newTempDir();
  // The path is made of all three symbols and includes the escape symbol directly before the LF
  // symbol, so decoding it by mistake would change the text.
  const QString path = "/home/u/" + kLfSym + kCrSym + kEscSym + kLfSym;
  struct Case {
    const char *name;
    QByteArray bytes;
    const char *section;
    const char *key;
  } cases[] = {
      {"Thunderbird profile list", QString("[Profile0]\nName=default\nPath=" + path + "\n").toUtf8(), "Profile0",
       "Path"},
      {"hand-written store", QString("[Software\\Borvane6]\nIniPath=" + path + "\n").toUtf8(), "Software\\Borvane6",
       "IniPath"},
      {"UTF-16 file without Unicode section",
       QByteArray("\xFF\xFE") + utf16le("[Dirs]\r\nPath=" + path + "\r\n"), "Dirs", "Path"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString f = dir + "/foreign.ini";
    bvtest::writeFile(f, c.bytes);
    TMemIniFile ini(f);
    EXPECT_EQ(ini.ReadString(c.section, c.key, ""), path);
    // Both classes must return the raw symbols: opening the file through the settings class does
    // not make it a settings file.
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(f).ReadString(c.section, c.key, ""), path);
    // Saved again by the plain engine: the symbols stay as they were.
    ini.WriteString(c.section, "Other", "1");
    ini.UpdateFile();
    EXPECT_EQ(TMemIniFile(f).ReadString(c.section, c.key, ""), path);
    // The raw bytes are searched, so this also proves that the save kept the encoding: UTF-16 for
    // the input with a mark, UTF-8 for the others.
    EXPECT_TRUE(bvtest::readFile(f).contains(c.bytes.startsWith("\xFF\xFE") ? utf16le(path) : path.toUtf8()));
    // Taken over as a settings file of the suite: still the same value.
    {
      // This save adds section "Unicode", after which bare symbols would be read as line breaks.
      // The same save therefore has to store the path in a form that reads back as the symbols.
      auto w = TUnicodeIniFile::CreateForWrite(f, false);
      w.UpdateFile();
    }
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(f).ReadString(c.section, c.key, ""), path);
  }
}

// ---------------------------------------------------------------------------
// Temporary files of writers that died mid-save

namespace {

// A process id that belonged to a process that has ended.
pid_t deadPid() {
  // The child is waited for before its id is returned. An ended child that nobody has waited for
  // still occupies its id and would look like a living process.
  const pid_t pid = ::fork();
  // _exit leaves without running exit handlers or flushing output buffers copied from the parent,
  // which would otherwise print text twice.
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// Builds a name in the form the engine gives its temporary files, such as
// ".Mailkeep.ini.1234.0badf00d.tmp" for process 1234. It has to follow the engine: if the form
// there changes, the leftovers made here no longer count as leftovers.
QString tempNameFor(const QString &dir, const QString &file, qint64 pid, const char *hex = "0badf00d") {
  return dir + "/." + file + "." + QString::number(pid) + "." + hex + ".tmp";
}

}  // namespace

namespace {

// Saves a file too large for the file-size limit with the signal of that limit
// left at its default: the process dies half way through the save.
void saveUntilKilled(const QString &File) {
  // A core size of zero keeps the intended crash from leaving a core file.
  struct rlimit none {};
  ::setrlimit(RLIMIT_CORE, &none);
  struct rlimit small {};
  // The hard limit is lowered too, because this process is meant to end here and needs no way
  // back. The text of 100000 characters is far beyond 4096 bytes.
  small.rlim_cur = small.rlim_max = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  std::signal(SIGXFSZ, SIG_DFL);
  TMemIniFile ini(File);
  ini.WriteString("Mail", "Body", QString(100000, 'x'));
  // An exception would mean that the signal did not end the process. It is swallowed so that the
  // function returns normally and the expectation of a kill fails.
  try {
    ini.UpdateFile();
  } catch (...) {
  }
}

}  // namespace

TEST(IniFileSave, AWriterKilledMidSaveLeavesATemporaryFileTheNextSaveRemoves) {
  // The writer runs in a fresh run of this program (a plain fork of a process
  // with threads may hang); that run finds the folder in the environment.
  static const char kDirVar[] = "BV_TEST_KILLED_WRITER_DIR";
  // The fresh run executes this test from the top until it reaches the EXPECT_EXIT. Without the
  // variable it would make a folder of its own, and the leftover would land where this run does
  // not look.
  QString dir = QString::fromLocal8Bit(qgetenv(kDirVar));
  const bool writerRun = !dir.isEmpty();
  if (!writerRun) dir = bvtest::newTempDir();
  const QString f = dir + "/BvStarter.ini";
  // The old file is written by the first run alone. The writer run finds it in place and must not
  // save it again before its own attempt.
  if (!writerRun) {
    auto ini = TUnicodeIniFile::CreateForWrite(f, true);
    ini.WriteString("Mail", "Password", "old");
    ini.UpdateFile();
  }
  const QByteArray before = bvtest::readFile(f);
  {
    bvtest::ScopedEnv env(kDirVar, dir);
    // The style is a setting of the whole test program, so it is saved and put back for the death
    // tests that follow.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(saveUntilKilled(f), ::testing::KilledBySignal(SIGXFSZ), "");
    GTEST_FLAG_SET(death_test_style, style);
  }
  const QStringList left = strayFiles(dir, {"BvStarter.ini"});
  // The count is asserted, not just expected, because the lines below take the first entry apart.
  ASSERT_EQ(left.size(), 1);
  const QStringList parts = left[0].split('.');  // "", "BvStarter", "ini", pid, hex, "tmp"
  ASSERT_EQ(parts.size(), 6) << left[0].toStdString();
  EXPECT_TRUE(left[0].startsWith(".BvStarter.ini.")) << left[0].toStdString();
  // The id in the name is that of the killed run. A leftover with this process's own id would be
  // kept by the next save, as the following test shows.
  EXPECT_NE(parts[3].toInt(), int(::getpid()));
  EXPECT_EQ(bvtest::readFile(f), before);

  {
    auto ini = TUnicodeIniFile::CreateForWrite(f, false);
    // There is no explicit save here: the one made on release has to clear the leftover as well.
    ini.WriteString("Mail", "Password", "new");
  }
  EXPECT_TRUE(strayFiles(dir, {"BvStarter.ini"}).isEmpty());
  EXPECT_EQ(TMemIniFile(f).ReadString("Mail", "Password", ""), "new");
}

TEST(IniFileSave, TemporaryFilesOfLiveWritersAndOtherFilesStay) {
  const QString dir = bvtest::newTempDir();
  const QString name = "Mailkeep.ini";
  const pid_t dead = deadPid();
  // A live process that is not this one.
  const pid_t live = ::fork();
  // The child waits until it is killed below, so its id belongs to a living process for the whole
  // save.
  if (live == 0) {
    ::pause();
    ::_exit(0);
  }
  const QString deadTemp = tempNameFor(dir, name, dead);
  const QString deadTemp2 = tempNameFor(dir, name, dead, "00000001");
  const QString liveTemp = tempNameFor(dir, name, live);
  const QString ownTemp = tempNameFor(dir, name, ::getpid());
  const QString lockedTemp = tempNameFor(dir, name, dead, "0000beef");  // a writer elsewhere holds its lock
  // This is a leftover of another file, "Mailkeep.ini.bak". Its name starts with ".Mailkeep.ini."
  // too, so comparing the beginning alone would wrongly claim it.
  const QString otherFile = tempNameFor(dir, "Mailkeep.ini.bak", dead);
  // This name has no process id, so nothing tells whether its writer is still running, and it has
  // to stay.
  const QString oldStyle = dir + "/." + name + ".0badf00d.tmp";
  // The id is that of a dead process, but "notes" is no hexadecimal text, so the name does not
  // match the form and the file is left alone.
  const QString notOurs = dir + "/." + name + "." + QString::number(dead) + ".notes.tmp";
  for (const QString &p : {deadTemp, deadTemp2, liveTemp, ownTemp, lockedTemp, otherFile, oldStyle, notOurs})
    bvtest::writeFile(p, "partial");
  // A flock lock belongs to the open file description, not to the process. A save that opens the
  // same file gets a description of its own and meets the lock, although both are in this process.
  const int lockFd = ::open(QFile::encodeName(lockedTemp).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lockFd, 0);
  // LOCK_NB turns an unexpected conflict into a failed assertion instead of a hanging test.
  ASSERT_EQ(::flock(lockFd, LOCK_EX | LOCK_NB), 0);

  TMemIniFile ini(dir + "/" + name);
  ini.WriteString("S", "K", "v");
  // One save has to remove both dead leftovers and spare the six other files, whose names differ
  // from a removable one in one respect or whose lock is held.
  ini.UpdateFile();

  ::close(lockFd);
  ::kill(live, SIGKILL);
  ::waitpid(live, nullptr, 0);
  EXPECT_FALSE(QFileInfo::exists(deadTemp));
  EXPECT_FALSE(QFileInfo::exists(deadTemp2));
  for (const QString &p : {liveTemp, ownTemp, lockedTemp, otherFile, oldStyle, notOurs})
    EXPECT_TRUE(QFileInfo::exists(p)) << p.toStdString();
  EXPECT_EQ(TMemIniFile(dir + "/" + name).ReadString("S", "K", ""), "v");
}

TEST(IniFileSave, TemporaryFilesBesideALinkedFileAreFoundThere) {
  const QString dir = bvtest::newTempDir();
  const QString realDir = bvtest::newTempDir("real");
  bvtest::writeFile(realDir + "/settings.ini", "[A]\nk=1\n");
  ASSERT_TRUE(QFile::link(realDir + "/settings.ini", dir + "/link.ini"));
  // The leftover is placed beside the target, not beside the link. A save through the link writes
  // its temporary file there, so that is where the search has to look.
  const QString deadTemp = tempNameFor(realDir, "settings.ini", deadPid());
  bvtest::writeFile(deadTemp, "partial");
  TMemIniFile ini(dir + "/link.ini");
  ini.WriteString("A", "k", "2");
  ini.UpdateFile();
  EXPECT_FALSE(QFileInfo::exists(deadTemp));
  EXPECT_TRUE(QFileInfo(dir + "/link.ini").isSymLink());
  EXPECT_EQ(TMemIniFile(realDir + "/settings.ini").ReadString("A", "k", ""), "2");
}

// ---------------------------------------------------------------------------
// Owner-only files while they are written

namespace {

// Modes of the hidden files in a folder, taken from inside the signal a too
// large write raises, that is while the save is still writing its temporary
// file. Only system calls that are safe in a signal handler.
char gWatchDir[4096];
// Fixed arrays are used because a signal handler must not allocate memory. The handler may run
// several times in one save and appends, so the test resets the count before each case.
mode_t gSeenModes[16];
int gSeenCount = 0;

// Runs inside the write that exceeded the limit. It lists the watched folder and notes the mode of
// each hidden file. If the folder cannot be opened nothing is recorded, which the test notices by
// the count.
void recordTempModes(int) {
  const int dfd = ::open(gWatchDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  // The records start with 64-bit fields, so the buffer is aligned for them.
  alignas(8) char buf[8192];
  for (;;) {
    // The system call is made directly because opendir and readdir may allocate memory. Zero means
    // the end of the folder, a negative result an error; both end the loop.
    const long n = ::syscall(SYS_getdents64, dfd, buf, sizeof buf);
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      // Mirrors the record the kernel writes. The one-character array marks where the name starts;
      // the name itself runs on to its terminating zero.
      struct Dirent64 {
        ino64_t d_ino;
        off64_t d_off;
        unsigned short d_reclen;
        unsigned char d_type;
        char d_name[1];
      };
      const auto *d = reinterpret_cast<const Dirent64 *>(buf + off);
      struct stat st {};
      // Takes names that start with a dot but leaves out "." and "..". The bound of 16 is tested
      // before the entry is stored, so the array cannot overflow.
      if (d->d_name[0] == '.' && d->d_name[1] != '\0' && d->d_name[1] != '.' && gSeenCount < 16 &&
          ::fstatat(dfd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        gSeenModes[gSeenCount++] = st.st_mode & 07777;
      // Records differ in length with their names, and d_reclen includes the padding to the next
      // one.
      off += d->d_reclen;
    }
  }
  ::close(dfd);
}

}  // namespace

TEST(IniFileSave, OwnerOnlyFilesAreNeverReadableByOthersWhileWritten) {
  const mode_t oldMask = ::umask(0);
  const QString dir = bvtest::newTempDir();
  // The path is converted beforehand because the handler cannot do it. qstrncpy ends the text with
  // a zero even if it has to cut it.
  qstrncpy(gWatchDir, QFile::encodeName(dir).constData(), sizeof gWatchDir);
  const QString open = dir + "/open.ini";
  bvtest::writeFile(open, "[S]\r\nA=1\r\n");
  ASSERT_TRUE(QFile::setPermissions(open, QFileDevice::Permissions(0x7777)));
  struct Case {
    const char *name;
    QString path;
  } cases[] = {{"new file", dir + "/new.ini"}, {"file open to all", open}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    gSeenCount = 0;
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The handler returns, after which the interrupted write fails as it would with the signal
    // ignored. That is why the save below is expected to throw.
    auto oldHandler = std::signal(SIGXFSZ, recordTempModes);
    struct rlimit small = saved;
    // 4000 characters take 8000 bytes in UTF-16, well over the 1024 allowed.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    {
      auto ini = TUnicodeIniFile::CreateForWrite(c.path, false);
      ini.SetOwnerOnly(true);
      ini.WriteString("S", "Pwd", QString(4000, 'p'));
      EXPECT_THROW(ini.UpdateFile(), EWriteError);
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    // Without at least one recorded mode the loop below would check nothing and pass.
    ASSERT_GE(gSeenCount, 1);
    for (int i = 0; i < gSeenCount; ++i) EXPECT_EQ(gSeenModes[i], 0600u);
  }
  ::umask(oldMask);
  // new.ini is not in the expected list: the failed save must leave neither it nor a temporary
  // file.
  EXPECT_TRUE(strayFiles(dir, {"open.ini"}).isEmpty());
}

TEST(IniFileSave, OwnerOnlySaveByRootKeepsTheFilesOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const QString f = bvtest::newTempDir() + "/user.ini";
  bvtest::writeFile(f, "[S]\r\nA=1\r\n");
  // User and group get different ids so that mixing them up would show.
  ASSERT_EQ(::chown(QFile::encodeName(f).constData(), 4242, 4343), 0);
  {
    auto ini = TUnicodeIniFile::CreateForWrite(f, false);
    ini.SetOwnerOnly(true);
    ini.WriteString("S", "Pwd", "x");
    ini.UpdateFile();
  }
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0);
  // A file newly created by root belongs to root, so the save has to hand it over. With mode 0600
  // and root as owner, the user could no longer read the file.
  EXPECT_EQ(st.st_uid, 4242u);
  EXPECT_EQ(st.st_gid, 4343u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(MemIniFile, Utf8TextWithNulsStaysUtf8AfterASave) {
  // NULs in every other byte, as in UTF-16: a file that was read as UTF-8
  // must not load as UTF-16 once it is saved again.
  QString value = "x";
  // The value becomes x, NUL, a, NUL, b and so on, 401 characters in all. In UTF-8 each takes one
  // byte, which gives the pattern of Latin text in UTF-16.
  for (int i = 0; i < 200; ++i) {
    value += QChar(u'\0');
    value += QChar(u'a' + i % 26);
  }
  const QString f = bvtest::newTempDir() + "/nul.ini";
  TMemIniFile ini(f);
  ini.WriteString("A", "k", value);
  ini.UpdateFile();
  const TMemIniFile back(f);
  EXPECT_EQ(back.ReadString("A", "k", ""), value);
  // A single section shows that the text was split into lines correctly and that the plain engine
  // added no section "Unicode".
  EXPECT_EQ(back.ReadSections(), QStringList({"A"}));
  // Plain text without such NULs keeps going without a mark.
  TMemIniFile plain(f);
  plain.WriteString("A", "k", "v");
  // The object was loaded from the file with the NULs, so the encoding is set explicitly before
  // the save. The exact bytes below then show that no mark is written.
  plain.SetEncoding(TIniEncoding::Ansi);
  plain.UpdateFile();
  EXPECT_EQ(bvtest::readFile(f), "[A]\r\nk=v\r\n\r\n");
}

// Every settings and task file names the program and version that wrote it:
// this program's own unless the caller names others.
TEST(UnicodeIniFile, ProgramHeaderNamesTheWriter) {
  const QString dir = bvtest::newTempDir();
  {
    // The header is written without UpdateFile; the release at the end of the block saves it, so
    // both files are complete when they are read below.
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(dir + "/own.ini", false);
    ini.WriteProgramHeader();
  }
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(dir + "/named.ini", false);
    ini.WriteProgramHeader(QStringLiteral("Borvane"), QStringLiteral("6.1.2.3"));
  }
  const TMemIniFile own(dir + "/own.ini"), named(dir + "/named.ini");
  EXPECT_EQ(own.ReadString("Unicode", "Program", QString()), ProgramDisplayName());
  EXPECT_EQ(own.ReadString("Unicode", "Version", QString()), ProgramVersionName());
  // A missing key reads as an empty text and would match an empty program name, so the name is
  // checked to be non-empty as well.
  EXPECT_FALSE(own.ReadString("Unicode", "Program", QString()).isEmpty());
  EXPECT_EQ(named.ReadString("Unicode", "Program", QString()), "Borvane");
  EXPECT_EQ(named.ReadString("Unicode", "Version", QString()), "6.1.2.3");
}
