// The version records of program files: the running test program's own (the
// one BuConsts_test.cpp declares) and files made with objcopy.
#include "platform/WinApiUtils.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

namespace {

QString tool(const char *name) { return QStandardPaths::findExecutable(QLatin1String(name)); }

}  // namespace

// ---------------------------------------------------------------------------
// Version record.

namespace {

// An ELF object made by objcopy whose section .bvversion holds the given bytes.
QString elfWithSection(const QString &dir, const QString &target, const QByteArray &blob) {
  const QString objcopy = tool("objcopy");
  if (objcopy.isEmpty()) return QString();
  const QString blobFile = dir + QStringLiteral("/blob-") + target + QStringLiteral(".bin");
  bvtest::writeFile(blobFile, blob);
  const QString out = dir + QStringLiteral("/prog-") + target;
  // Relative names keep objcopy's generated symbol names short.
  const bvtest::RunResult r =
      bvtest::run(objcopy, {QStringLiteral("-I"), QStringLiteral("binary"), QStringLiteral("-O"), target,
                            QStringLiteral("--rename-section"), QStringLiteral(".data=.bvversion"), blobFile, out});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return out;
}

QByteArray blob(const QByteArray &entries) {
  return QByteArrayLiteral(BV_VERSION_INFO_MARKER) + '\0' + entries + '\0';
}

}  // namespace

TEST(VersionRecord, OwnProgramFileCarriesItsRecord) {
  const QString exe = QCoreApplication::applicationFilePath();
  TFileVersionInfo info;
  ASSERT_TRUE(ReadVersionInfo(exe, info));
  EXPECT_EQ(info.InternalName, QStringLiteral("BuConsts test"));
  EXPECT_EQ(info.Description, QStringLiteral("Start-up tests"));
  EXPECT_EQ(info.Version, QStringLiteral(BV_VERSION));
  EXPECT_EQ(info.ProductVersion, QStringLiteral(BV_VERSION));
  EXPECT_EQ(info.ProductName, QStringLiteral("Borvane"));
  EXPECT_EQ(GetFileVersion(exe, QStringLiteral("x")), QStringLiteral("6.0.0"));
  // readelf sees the same record.
  const QString readelf = tool("readelf");
  if (readelf.isEmpty()) GTEST_SKIP() << "readelf is not installed";
  const bvtest::RunResult r = bvtest::run(readelf, {QStringLiteral("-p"), QStringLiteral(".bvversion"), exe});
  EXPECT_TRUE(r.out.contains("InternalName=BuConsts test")) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("FileVersion=" BV_VERSION));
}

TEST(VersionRecord, ReadsEveryElfClassAndByteOrder) {
  if (tool("objcopy").isEmpty()) GTEST_SKIP() << "objcopy is not installed";
  const QString dir = bvtest::newTempDir(QStringLiteral("elf"));
  for (const char *target : {"elf32-little", "elf32-big", "elf64-little", "elf64-big"}) {
    SCOPED_TRACE(target);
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
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.entries.toStdString());
    const QString file = elfWithSection(dir + QStringLiteral("/%1").arg(n++), QStringLiteral("elf64-little"), blob(c.entries));
    EXPECT_EQ(GetFileVersion(file, QStringLiteral("default")), QLatin1String(c.expected));
  }
}

TEST(VersionRecord, FilesWithoutRecordGiveTheDefault) {
  const QString dir = bvtest::newTempDir(QStringLiteral("norecord"));
  bvtest::writeFile(dir + QStringLiteral("/script.sh"), "#!/bin/sh\necho BVVERSIONINFO1\n");
  bvtest::writeFile(dir + QStringLiteral("/empty"), QByteArray());
  QFile trueProgram(QStringLiteral("/bin/true"));
  ASSERT_TRUE(trueProgram.open(QIODevice::ReadOnly));
  const QByteArray elf = trueProgram.readAll();
  // Section headers cut off, and a header that points far beyond the file.
  bvtest::writeFile(dir + QStringLiteral("/truncated"), elf.left(elf.size() / 2));
  QByteArray bogus = elf.left(64);
  for (int i = 0x28; i < 0x30; ++i) bogus[i] = char(0x7f);
  bvtest::writeFile(dir + QStringLiteral("/bogus"), bogus);
  const QStringList files = {QStringLiteral("/bin/true"), dir + QStringLiteral("/script.sh"), dir + QStringLiteral("/empty"),
                             dir + QStringLiteral("/truncated"), dir + QStringLiteral("/bogus"), dir,
                             dir + QStringLiteral("/missing")};
  for (const QString &f : files) {
    SCOPED_TRACE(f.toStdString());
    TFileVersionInfo info;
    info.Company = QStringLiteral("stale");
    EXPECT_FALSE(ReadVersionInfo(f, info));
    EXPECT_EQ(info.Company, QString());
    EXPECT_EQ(GetFileVersion(f, QStringLiteral("0.0.0.0")), QStringLiteral("0.0.0.0"));
  }
  if (tool("objcopy").isEmpty()) return;
  // A section of that name whose contents are not a record.
  const QString wrong = elfWithSection(dir, QStringLiteral("elf64-little"), QByteArrayLiteral("CompanyName=X\0"));
  TFileVersionInfo info;
  EXPECT_FALSE(ReadVersionInfo(wrong, info));
}
