// Version records: the running test program's own, those of files made with
// objcopy, and the version texts built from them.
#include "VersionInfo.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <optional>

// This test program carries a version record like every program of the suite.
BV_PROGRAM_VERSION_INFO("VersionInfo test", "Version record tests");

using namespace bvtest;

namespace {

// Gives an empty string when the program is not on the search path; the tests use that to skip
// checks that need binutils.
QString tool(const char *name) { return QStandardPaths::findExecutable(QLatin1String(name)); }

// Each test ends with the version state it found.
class VersionTextTest : public ::testing::Test {
 protected:
  // Saves the record linked into this program and clears PrgVersionInfo, so a test does not see
  // values that an earlier GetProgramInfo call left there.
  void SetUp() override {
    ReadProgramVersionResource(FResource);
    PrgVersionInfo = TFileVersionInfo();
  }
  // Puts the saved record back, because tests replace it or remove it with std::nullopt, and the
  // state is shared by the whole process.
  void TearDown() override {
    SetProgramVersionResource(FResource);
    PrgVersionInfo = TFileVersionInfo();
  }

  // The program's own record, kept from SetUp to TearDown.
  TFileVersionInfo FResource;
};

}  // namespace

// ---------------------------------------------------------------------------
// Version record.

namespace {

// An ELF object made by objcopy whose section .bvversion holds the given bytes.
QString elfWithSection(const QString &dir, const QString &target, const QByteArray &blob) {
  // An empty result means objcopy is absent, so callers test for the tool first and skip.
  const QString objcopy = tool("objcopy");
  if (objcopy.isEmpty()) return QString();
  // The target is part of both file names, so several targets can share one folder. Two calls with
  // the same folder and target would overwrite each other's files.
  const QString blobFile = dir + QStringLiteral("/blob-") + target + QStringLiteral(".bin");
  bvtest::writeFile(blobFile, blob);
  const QString out = dir + QStringLiteral("/prog-") + target;
  // Relative names keep objcopy's generated symbol names short.
  const bvtest::RunResult r =
      bvtest::run(objcopy, {QStringLiteral("-I"), QStringLiteral("binary"), QStringLiteral("-O"), target,
                            QStringLiteral("--rename-section"), QStringLiteral(".data=.bvversion"), blobFile, out});
  // Not fatal: the path is returned even after a failed run, and the caller's own assertions then
  // fail as well.
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return out;
}

// Builds a record in the layout the reader expects: the marker, a NUL, the entries with NULs
// between them, and a closing NUL. For "FileVersion=7" that is marker, NUL, FileVersion=7, NUL.
// The NULs are added as characters, since appending the string "\0" would add nothing.
QByteArray blob(const QByteArray &entries) {
  return QByteArrayLiteral(BV_VERSION_INFO_MARKER) + '\0' + entries + '\0';
}

}  // namespace

// Reads the running executable from disk, so it covers both the macro that embeds the record and
// the reader that finds it in a real linked file.
TEST(VersionRecord, OwnProgramFileCarriesItsRecord) {
  const QString exe = QCoreApplication::applicationFilePath();
  TFileVersionInfo info;
  ASSERT_TRUE(ReadVersionInfo(exe, info));
  EXPECT_EQ(info.InternalName, QStringLiteral("VersionInfo test"));
  EXPECT_EQ(info.Description, QStringLiteral("Version record tests"));
  EXPECT_EQ(info.Version, QStringLiteral(BV_VERSION));
  EXPECT_EQ(info.ProductVersion, QStringLiteral(BV_VERSION));
  EXPECT_EQ(info.ProductName, QStringLiteral("Borvane"));
  EXPECT_EQ(GetFileVersion(exe, QStringLiteral("x")), QStringLiteral(BV_VERSION).section(QLatin1Char('.'), 0, -2));
  // readelf sees the same record.
  const QString readelf = tool("readelf");
  // The skip comes after the checks of the reader itself, so those run even without readelf.
  if (readelf.isEmpty()) GTEST_SKIP() << "readelf is not installed";
  const bvtest::RunResult r = bvtest::run(readelf, {QStringLiteral("-p"), QStringLiteral(".bvversion"), exe});
  EXPECT_TRUE(r.out.contains("InternalName=VersionInfo test")) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("FileVersion=" BV_VERSION));
}

// The reader must handle 32-bit and 64-bit headers, whose fields differ in width and offset, and
// numbers in the other byte order. objcopy can write all four forms on one machine, so no foreign
// compiler is needed.
TEST(VersionRecord, ReadsEveryElfClassAndByteOrder) {
  if (tool("objcopy").isEmpty()) GTEST_SKIP() << "objcopy is not installed";
  const QString dir = bvtest::newTempDir(QStringLiteral("elf"));
  for (const char *target : {"elf32-little", "elf32-big", "elf64-little", "elf64-big"}) {
    SCOPED_TRACE(target);
    // The literal contains NULs between its entries; QByteArrayLiteral takes its length from the
    // array and so keeps what follows the first one.
    const QString file = elfWithSection(
        dir, QLatin1String(target),
        blob(QByteArrayLiteral("CompanyName=Example\0FileVersion=4.8.1.27\0InternalName=Other  \0ProductName=Borvane")));
    TFileVersionInfo info;
    ASSERT_TRUE(ReadVersionInfo(file, info));
    EXPECT_EQ(info.Company, QStringLiteral("Example"));
    EXPECT_EQ(info.InternalName, QStringLiteral("Other"));  // trailing blanks removed
    EXPECT_EQ(GetFileVersion(file, QStringLiteral("d")), QStringLiteral("4.8.1"));
  }
}

// The last component goes only when another one is left: "1.0" gives "1", but "7" stays "7".
TEST(VersionRecord, FileVersionCases) {
  if (tool("objcopy").isEmpty()) GTEST_SKIP() << "objcopy is not installed";
  const QString dir = bvtest::newTempDir(QStringLiteral("ver"));
  const struct {
    QByteArray entries;
    const char *expected;
  } cases[] = {
      {QByteArrayLiteral("FileVersion=1.0"), "1"},
      {QByteArrayLiteral("FileVersion=7"), "7"},
      {QByteArrayLiteral("FileVersion=2.1.0.5"), "2.1.0"},
      // A record without "FileVersion": empty, not the default.
      {QByteArrayLiteral("ProductVersion=3.0"), ""},
  };
  // Numbers a folder for each case, because the target, and with it the file name, is the same
  // every time.
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.entries.toStdString());
    const QString file = elfWithSection(dir + QStringLiteral("/%1").arg(n++), QStringLiteral("elf64-little"), blob(c.entries));
    EXPECT_EQ(GetFileVersion(file, QStringLiteral("default")), QLatin1String(c.expected));
  }
}

// Covers the ways a file can lack a record: a program without the section, a script, an empty
// file, damaged ELF files, a folder and a missing path. None of them may crash the reader, and all
// must lead to the caller's default.
TEST(VersionRecord, FilesWithoutRecordGiveTheDefault) {
  const QString dir = bvtest::newTempDir(QStringLiteral("norecord"));
  bvtest::writeFile(dir + QStringLiteral("/script.sh"), "#!/bin/sh\necho BVVERSIONINFO1\n");
  bvtest::writeFile(dir + QStringLiteral("/empty"), QByteArray());
  // A real program serves as the ELF file without a record, and its bytes are the raw material for
  // the damaged ones.
  QFile trueProgram(QStringLiteral("/bin/true"));
  ASSERT_TRUE(trueProgram.open(QIODevice::ReadOnly));
  const QByteArray elf = trueProgram.readAll();
  // Section headers cut off, and a header that points far beyond the file.
  bvtest::writeFile(dir + QStringLiteral("/truncated"), elf.left(elf.size() / 2));
  QByteArray bogus = elf.left(64);
  // In a 64-bit ELF header these eight bytes hold the file offset of the section header table.
  // Each becomes 0x7f, which gives a huge offset that is still positive as a signed number.
  for (int i = 0x28; i < 0x30; ++i) bogus[i] = char(0x7f);
  bvtest::writeFile(dir + QStringLiteral("/bogus"), bogus);
  const QStringList files = {QStringLiteral("/bin/true"), dir + QStringLiteral("/script.sh"), dir + QStringLiteral("/empty"),
                             dir + QStringLiteral("/truncated"), dir + QStringLiteral("/bogus"), dir,
                             dir + QStringLiteral("/missing")};
  for (const QString &f : files) {
    SCOPED_TRACE(f.toStdString());
    TFileVersionInfo info;
    // Old contents show that a failed read clears the caller's structure and does not just leave
    // it alone.
    info.Company = QStringLiteral("stale");
    EXPECT_FALSE(ReadVersionInfo(f, info));
    EXPECT_EQ(info.Company, QString());
    EXPECT_EQ(GetFileVersion(f, QStringLiteral("0.0.0.0")), QStringLiteral("0.0.0.0"));
  }
  // A plain return and not a skip, since the checks above have already run and count as a result.
  if (tool("objcopy").isEmpty()) return;
  // A section of that name whose contents are not a record.
  const QString wrong = elfWithSection(dir, QStringLiteral("elf64-little"), QByteArrayLiteral("CompanyName=X\0"));
  TFileVersionInfo info;
  EXPECT_FALSE(ReadVersionInfo(wrong, info));
}

// ---------------------------------------------------------------------------
// Version texts

TEST(FormatVersionText, CutsToTheAskedComponents) {
  // The table fixes the limits: a count above the number of components keeps them all, a short
  // version is not padded with zeros, a count of 0 still keeps the first component, and an empty
  // version leaves just the word and its blank.
  struct Case {
    const char *version;
    int components;
    const char *expected;
  };
  const Case cases[] = {
      {"4.8.1.27", 3, "4.8.1"}, {"4.8.1.27", 2, "4.8"},   {"4.8.1.27", 4, "4.8.1.27"},
      {"4.8.1.27", 9, "4.8.1.27"}, {"4.8", 3, "4.8"},      {"4.8", 2, "4.8"},
      {"4.8", 1, "4"},          {"4", 1, "4"},            {"4.8.1.27", 1, "4"},
      {"4.8.1.27", 0, "4"},     {"", 3, ""},              {"6.0.0.1", 3, "6.0.0"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FormatVersionText(c.version, c.components), QString("Version ") + c.expected)
        << c.version << " / " << c.components;
}

TEST_F(VersionTextTest, ProgramInfoFromTheEmbeddedRecord) {
  QString name, versionPart, fileDate, title;
  GetProgramInfoEx("DefName", "1.2.3.4", "Notice", 3, name, versionPart, fileDate);
  EXPECT_EQ(name, "VersionInfo test");
  EXPECT_EQ(versionPart, QStringLiteral(" (Version %1)").arg(FormatVersionText(BV_VERSION, 3).mid(8)));
  // The call also fills the global PrgVersionInfo. Its Version keeps the full number, while
  // Comments receives the shortened version text.
  EXPECT_EQ(PrgVersionInfo.Version, BV_VERSION);
  EXPECT_EQ(PrgVersionInfo.Description, "Version record tests");
  EXPECT_EQ(PrgVersionInfo.Company, BV_COMPANY_NAME);
  EXPECT_EQ(PrgVersionInfo.Comments, FormatVersionText(BV_VERSION, 3));
  // The date is the program file's modification date in the current locale's short form, so the
  // expectation is computed and not written out.
  EXPECT_EQ(fileDate, QLocale().toString(QFileInfo(PrgFileName).lastModified().date(), QLocale::ShortFormat));
  EXPECT_FALSE(fileDate.isEmpty());

  // The shorter variant joins name and version into one title, here with two components.
  GetProgramInfo("DefName", "1.2.3.4", "Notice", 2, title, fileDate);
  EXPECT_EQ(title, "VersionInfo test (" + FormatVersionText(BV_VERSION, 2) + ")");
}

TEST_F(VersionTextTest, ProgramInfoWithoutInternalNameTakesTheDefaultName) {
  TFileVersionInfo info;
  info.Version = "2.5.7.9";
  SetProgramVersionResource(info);
  QString name, versionPart, fileDate;
  GetProgramInfoEx("Mailkeep", "1.0", "n", 3, name, versionPart, fileDate);
  EXPECT_EQ(name, "Mailkeep");
  EXPECT_EQ(versionPart, " (Version 2.5.7)");
}

TEST_F(VersionTextTest, ProgramWithoutVersionRecordUsesTheDefaults) {
  // With no record at all, the version and notice arguments go into PrgVersionInfo, the version
  // uncut, and fields without an argument, such as Company, stay empty.
  SetProgramVersionResource(std::nullopt);
  QString name, versionPart, fileDate;
  GetProgramInfoEx("Pocketsafe", "3.1.4.1", "(c) someone", 3, name, versionPart, fileDate);
  EXPECT_EQ(name, "Pocketsafe");
  EXPECT_EQ(versionPart, " (Version 3.1.4)");
  EXPECT_EQ(PrgVersionInfo.Version, "3.1.4.1");
  EXPECT_EQ(PrgVersionInfo.Copyright, "(c) someone");
  EXPECT_TRUE(PrgVersionInfo.Company.isEmpty());
}

TEST_F(VersionTextTest, ProgramVersionTextBeforeProgramInfo) {
  // Before GetProgramInfo the program file's own version counts, the same
  // number as after it.
  TFileVersionInfo info;
  info.Version = "7.1.2.3";
  SetProgramVersionResource(info);
  // SetUp left PrgVersionInfo empty, so the number comes from the record set just above.
  EXPECT_EQ(GetProgramVersionText(4, "0.0.0.0"), "Version 7.1.2.3");
  EXPECT_EQ(GetProgramVersionText(3, "0.0.0.0"), "Version 7.1.2");
  SetProgramVersionResource(std::nullopt);
  EXPECT_EQ(GetProgramVersionText(4, "0.0.0.0"), "Version 0.0.0.0");
  // Once PrgVersionInfo has a version, that one is used ahead of the default, even though the
  // program has no record now.
  PrgVersionInfo.Version = "5.4.3.2";
  EXPECT_EQ(GetProgramVersionText(2, "0.0.0.0"), "Version 5.4");
}

TEST(VersionInfoBlob, ParsesAndRejects) {
  // "Bogus" has no equals sign and must be passed over without ending the parse. "Comments=a=b" is
  // split at the first equals sign only, so the value is "a=b".
  static const char blob[] = BV_VERSION_INFO_MARKER "\0InternalName=X  \0FileVersion=1.2\0Bogus\0Comments=a=b\0";
  TFileVersionInfo info;
  ASSERT_TRUE(ParseVersionInfoBlob(blob, sizeof blob, info));
  EXPECT_EQ(info.InternalName, "X");
  EXPECT_EQ(info.Version, "1.2");
  EXPECT_EQ(info.Comments, "a=b");
  static const char other[] = "SOMETHING\0InternalName=X\0";
  EXPECT_FALSE(ParseVersionInfoBlob(other, sizeof other, info));
  // The length argument is the limit: with 5 bytes the parser must refuse, although the whole
  // record follows in memory.
  EXPECT_FALSE(ParseVersionInfoBlob(blob, 5, info));
}

// The record sits in its own ELF section, where readers of other program files
// find it; objcopy (binutils) extracts it as an outside reader would.
TEST(VersionInfoBlob, ProgramFileCarriesItsRecord) {
  const QString out = newTempDir() + "/section.bin";
  // With binary output and only this section selected, the file holds the bare record without ELF
  // headers, so it can go straight to the parser.
  const RunResult r = run("objcopy", {"-O", "binary", "--only-section=" BV_VERSION_INFO_SECTION,
                                      QCoreApplication::applicationFilePath(), out});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QByteArray data = readFile(out);
  TFileVersionInfo info;
  ASSERT_TRUE(ParseVersionInfoBlob(data.constData(), size_t(data.size()), info));
  EXPECT_EQ(info.InternalName, "VersionInfo test");
  EXPECT_EQ(info.Version, BV_VERSION);
  EXPECT_EQ(info.ProductName, "Borvane");
  EXPECT_EQ(info.Copyright, "© " BV_FIRST_YEAR " " BV_COMPANY_NAME);
}
