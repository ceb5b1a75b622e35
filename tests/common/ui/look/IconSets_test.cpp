// Loading the icon archives: the icon style from the command line and the
// language setting file, the archive names, damaged and missing archives, and
// the archives the build ships.
#include "ui/look/IconSets.h"

#include "BuConsts.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A language setting file as the suite writes it: UTF-16LE with a mark.
void writeCfg(const QString &path, const QString &text) {
  QByteArray bytes("\xFF\xFE", 2);
  const QString crlf = QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  bytes.append(reinterpret_cast<const char *>(crlf.utf16()), crlf.size() * 2);
  bvtest::writeFile(path, bytes);
}

// A program folder and a setting file name of the test's own; the identity
// values are put back afterwards.
class IconSets : public ::testing::Test {
 protected:
  void SetUp() override { QDir().mkpath(prg); }
  void TearDown() override { ZipImageCollection().Clear(); }
  const QString dir = bvtest::newTempDir(QStringLiteral("icons"));
  const QString prg = dir + QStringLiteral("/prog/");
  bvtest::ScopedValue<QString> prgPath{PrgPath, prg};
  bvtest::ScopedValue<QString> cfgFileName{CfgFileName, dir + QStringLiteral("/cfg/Borvane.cfg")};
};

}  // namespace

TEST_F(IconSets, StyleFromTheDesignOption) {
  struct Case {
    QStringList args;
    int style;
  };
  const QList<Case> cases = {
      {{QStringLiteral("/design:plain")}, 1},
      {{QStringLiteral("/design:p")}, 1},
      {{QStringLiteral("-DESIGN:P")}, 1},  // the word and the value in any case
      {{QStringLiteral("/d:pl")}, 1},      // abbreviated option word
      {{QStringLiteral("/design:n")}, 0},
      {{QStringLiteral("/design:none")}, 0},
      {{QStringLiteral("/design:x")}, 0},                                  // no style of that name
      {{QStringLiteral("/design:plainer")}, 0},                            // longer than every name
      {{QStringLiteral("/design:p"), QStringLiteral("/design:none")}, 0},  // the last one counts
      {{QStringLiteral("/i:p")}, 0},                                       // "i" is "ini", not "design"
      {{QStringLiteral("/p")}, 0},                                         // "portable"
      {{QStringLiteral("/design")}, 0},                                    // a valued option needs its colon
      {{QStringLiteral("design:p")}, 0},                                   // positional
      {{QString(), QStringLiteral("/force"), QStringLiteral("/design:plain")}, 1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ReadIconStyle(c.args), c.style) << c.args.join(QLatin1Char(' ')).toStdString();
}

TEST_F(IconSets, StyleFromTheLanguageSettingFile) {
  const QString programCfg = prg + QStringLiteral("Borvane.cfg");
  // Nothing anywhere: no icons from archives.
  EXPECT_EQ(ReadIconStyle({}), 0);
  // A file in the program folder counts only while there is none at CfgFileName.
  writeCfg(programCfg, QStringLiteral("[Config]\nIconStyle=1\n"));
  EXPECT_EQ(ReadIconStyle({}), 1);
  writeCfg(CfgFileName, QStringLiteral("[Language]\nLangID=de\n"));
  EXPECT_EQ(ReadIconStyle({}), 0);
  struct Case {
    const char *text;
    int style;
  };
  const QList<Case> cases = {
      {"[Config]\nIconStyle=1\n", 1},  {"[Config]\nIconStyle=0\n", 0},
      {"[Config]\nIconStyle=2\n", 0},  // out of range
      {"[Config]\nIconStyle=-1\n", 0}, {"[Config]\nIconStyle=plain\n", 0},
      {"[config]\nICONSTYLE=1\n", 1},  // ini names ignore case
  };
  for (const Case &c : cases) {
    writeCfg(CfgFileName, QString::fromLatin1(c.text));
    EXPECT_EQ(ReadIconStyle({}), c.style) << c.text;
  }
  writeCfg(CfgFileName, QStringLiteral("[Config]\nIconStyle=1\n"));
  // The option wins over the file; an empty value leaves the decision to it.
  EXPECT_EQ(ReadIconStyle({QStringLiteral("/design:none")}), 0);
  EXPECT_EQ(ReadIconStyle({QStringLiteral("/design:")}), 1);
  // A UTF-8 file without mark is read as well.
  bvtest::writeFile(CfgFileName, QByteArray("[Config]\nIconStyle=1\n"));
  EXPECT_EQ(ReadIconStyle({}), 1);
}

TEST_F(IconSets, ArchivesAreLoadedOnceIntoMemory) {
  const QString images = prg + QStringLiteral("images");
  QDir().mkpath(images);
  bvtest::makeZip(images + QStringLiteral("/default-plain.zip"), {QStringLiteral("ok.svg"), QStringLiteral("<svg/>")});
  bvtest::makeZip(images + QStringLiteral("/dialogs-plain.zip"),
                  {QStringLiteral("cancel.svg"), QStringLiteral("<svg/>")});
  LoadZipImages(QStringLiteral("images"), {QStringLiteral("dialogs"), QStringLiteral("content")},
                {QStringLiteral("/design:p")});
  EXPECT_EQ(CurrentIconStyle(), 1);
  EXPECT_EQ(ZipImagesDir(), QStringLiteral("images"));
  EXPECT_EQ(ZipImagesArchiveName(QStringLiteral("dialogs")), images + QStringLiteral("/dialogs-plain.zip"));
  // "content" has no archive: skipped.
  TZipImageCollection &c = ZipImageCollection();
  ASSERT_EQ(c.Count(), 2);
  EXPECT_EQ(c.Item(0).ImgGroup, QStringLiteral("default"));
  ASSERT_NE(c.GetZipFile(QStringLiteral("DIALOGS")), nullptr);
  EXPECT_GE(c.GetZipFile(QStringLiteral("dialogs"))->IndexOf(QStringLiteral("cancel.svg")), 0);
  EXPECT_EQ(c.GetZipFile(QStringLiteral("content")), nullptr);

  // The archives stay in memory: deleting the files changes nothing.
  QDir(images).removeRecursively();
  EXPECT_EQ(c.GetZipFile(QStringLiteral("default"))->Read(QStringLiteral("ok.svg")), QByteArray("<svg/>"));

  // An absolute images folder is used as it is; a second load starts afresh.
  const QString abs = dir + QStringLiteral("/elsewhere");
  bvtest::makeZip(abs + QStringLiteral("/default-plain.zip"), {QStringLiteral("x.svg"), QStringLiteral("<svg/>")});
  LoadZipImages(abs, {}, {QStringLiteral("/design:plain")});
  ASSERT_EQ(c.Count(), 1);
  EXPECT_GE(c.GetZipFile(QStringLiteral("default"))->IndexOf(QStringLiteral("x.svg")), 0);

  // Style 0 looks for archives of the style "none", which are never shipped.
  LoadZipImages(abs, {}, {});
  EXPECT_EQ(CurrentIconStyle(), 0);
  EXPECT_EQ(ZipImagesArchiveName(QStringLiteral("default")), abs + QStringLiteral("/default-none.zip"));
  EXPECT_EQ(c.Count(), 0);
}

TEST_F(IconSets, DamagedArchivesGiveItemsWithoutReader) {
  TZipImageCollection c;
  EXPECT_EQ(c.AddZipImages(QStringLiteral("a"), dir + QStringLiteral("/missing.zip")), nullptr);
  EXPECT_EQ(c.AddZipImages(QStringLiteral("a"), dir), nullptr);  // a folder is no archive file
  EXPECT_EQ(c.Count(), 0);

  const QString good = dir + QStringLiteral("/good.zip");
  bvtest::makeZip(good, {QStringLiteral("ok.svg"), QStringLiteral("<svg/>")});
  const QByteArray bytes = bvtest::readFile(good);
  struct Case {
    const char *name;
    QByteArray content;
  };
  const QList<Case> cases = {
      {"empty", QByteArray("")},
      {"truncated", bytes.left(bytes.size() - 10)},
      {"text", QByteArray("not an archive")},
  };
  for (const Case &k : cases) {
    const QString path = dir + QLatin1Char('/') + QString::fromLatin1(k.name) + QStringLiteral(".zip");
    bvtest::writeFile(path, k.content);
    TZipImages *item = c.AddZipImages(QString::fromLatin1(k.name), path);
    ASSERT_NE(item, nullptr) << k.name;
    EXPECT_EQ(item->ZipFile, nullptr) << k.name;
    EXPECT_EQ(c.GetZipFile(QString::fromLatin1(k.name)), nullptr) << k.name;
  }
  // The first item of a group wins.
  TZipImages *first = c.AddZipImages(QStringLiteral("Twice"), good);
  c.AddZipImages(QStringLiteral("twice"), dir + QStringLiteral("/empty.zip"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Data, bytes);
  EXPECT_EQ(c.GetZipFile(QStringLiteral("TWICE")), first->ZipFile.get());
}

TEST(ShippedIconSets, ArchivesHoldEveryListedIcon) {
  // The build places the archives in the program folder's images folder.
  for (const QString &group : {QStringLiteral("dialogs"), QStringLiteral("default")}) {
    SCOPED_TRACE(group.toStdString());
    const QString zip = QStringLiteral(BV_BIN_DIR "/images/") + group + QStringLiteral("-plain.zip");
    const QString list =
        QStringLiteral(BV_SOURCE_DIR "/resources/icons/groups/") + group + QStringLiteral(".txt");
    QStringList names;
    for (const QByteArray &line : bvtest::readFile(list).split('\n'))
      if (!line.trimmed().isEmpty() && !line.startsWith('#')) names << QString::fromUtf8(line.trimmed());
    ASSERT_FALSE(names.isEmpty());
    // python's zipfile checks every CRC of the archive.
    const auto r = bvtest::runPython(
        QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
                       "print('\\n'.join(z.namelist()))"),
        {zip});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList expected;
    for (const QString &n : names) expected << n + QStringLiteral(".svg");
    EXPECT_EQ(QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
  }
}
