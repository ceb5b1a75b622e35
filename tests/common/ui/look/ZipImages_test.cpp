// Icon lists taking their pictures from the icon sets: which style, which
// archive, which entries, and what stays built-in when something is missing
// or damaged. Also the archives the build ships, rendered.
#include "ui/look/ZipImages.h"

#include "BuConsts.h"
#include "ui/look/SvgIconList.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QPalette>
#include <QImage>
#include <QPixmap>
#include <QSvgRenderer>

using bvtest::makeZip;
using bvtest::ZipEntries;

namespace {

const QByteArray kSquare =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><rect width=\"24\" height=\"24\" "
    "fill=\"#123456\"/></svg>";
const QByteArray kCircle =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><circle cx=\"12\" cy=\"12\" r=\"9\" "
    "fill=\"#654321\"/></svg>";

void writeCfg(const QString &path, const QByteArray &text) { bvtest::writeFile(path, text); }

// An icon list like a form's: built-in pictures of the message dialog's names.
std::unique_ptr<TSvgIconList> makeList() {
  auto list = std::make_unique<TSvgIconList>(nullptr, 32);
  list->AddNames({QStringLiteral("warning"), QStringLiteral("error"), QStringLiteral("info-blue"),
                  QStringLiteral("query-green"), QStringLiteral("cancel")});
  return list;
}

bool isBuiltin(const TSvgIconList &list, int i) { return list.Svg(i) == BuiltinIconSvg(list.Name(i)); }

bool hasInk(const QPixmap &pm) {
  const QImage img = pm.toImage();
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y)) > 0) return true;
  return false;
}

// A program folder and a setting file name of the test's own; the identity
// values are put back afterwards.
class ZipIcons : public ::testing::Test {
 protected:
  void SetUp() override { QDir().mkpath(PrgPath); }
  void TearDown() override {
    // The test's setting file must not choose the style of what follows.
    prgPath.Restore();
    cfgFileName.Restore();
    LoadZipImages(QStringLiteral("none"), {}, {});  // back to style 0, nothing loaded
  }
  const QString dir = bvtest::newTempDir(QStringLiteral("zipicons"));
  bvtest::ScopedValue<QString> prgPath{PrgPath, dir + QStringLiteral("/prog/")};
  bvtest::ScopedValue<QString> cfgFileName{CfgFileName, dir + QStringLiteral("/cfg/Borvane.cfg")};
  const QString images = PrgPath + QStringLiteral("images");
};

}  // namespace

TEST_F(ZipIcons, NoImagesFolderKeepsBuiltinIcons) {
  LoadZipImages(QStringLiteral("images"), {QStringLiteral("dialogs")}, {QStringLiteral("/design:plain")});
  auto list = makeList();
  LoadZipIcons(QStringLiteral("dialogs"), {list.get()});
  LoadDefaultZipIcons({list.get()});
  for (int i = 0; i < list->Count(); ++i) EXPECT_TRUE(isBuiltin(*list, i)) << i;
}

TEST_F(ZipIcons, EntriesReplaceIconsOfTheSameName) {
  // default-plain.zip lacks cancel.svg and spells one name in capitals.
  makeZip(images + QStringLiteral("/default-plain.zip"),
          {QStringLiteral("warning.svg"), QString::fromLatin1(kSquare), QStringLiteral("ERROR.SVG"),
           QString::fromLatin1(kCircle), QStringLiteral("info-blue.svg"), QString::fromLatin1(kSquare),
           QStringLiteral("query-green.svg"), QString::fromLatin1(kCircle), QStringLiteral("unused.svg"),
           QString::fromLatin1(kSquare)},
          ZipEntries::Stored);
  LoadZipImages(QStringLiteral("images"), {}, {QStringLiteral("-design:p")});
  auto list = makeList();
  auto other = makeList();
  LoadDefaultZipIcons({list.get(), nullptr, other.get()});
  for (TSvgIconList *l : {list.get(), other.get()}) {
    EXPECT_EQ(l->Svg(0), kSquare);
    EXPECT_EQ(l->Svg(1), kCircle);
    EXPECT_EQ(l->Svg(2), kSquare);
    EXPECT_EQ(l->Svg(3), kCircle);
    EXPECT_TRUE(isBuiltin(*l, 4));  // cancel: not in the archive
  }
  // The empty group is "default"; another group has no archive here.
  auto third = makeList();
  LoadZipIcons(QString(), {third.get()});
  EXPECT_EQ(third->Svg(0), kSquare);
  auto fourth = makeList();
  LoadZipIcons(QStringLiteral("dialogs"), {fourth.get()});
  EXPECT_TRUE(isBuiltin(*fourth, 0));
}

TEST_F(ZipIcons, StyleFromSettingFileAndEmptyDesignValue) {
  makeZip(images + QStringLiteral("/dialogs-plain.zip"), {QStringLiteral("warning.svg"), QString::fromLatin1(kSquare)},
          ZipEntries::Stored);
  struct Case {
    const char *what;
    QByteArray cfg;  // empty: no setting file
    QStringList args;
    bool replaced;
  };
  const QList<Case> cases = {
      {"setting file plain", "[Config]\nIconStyle=1\n", {}, true},
      {"setting file none", "[Config]\nIconStyle=0\n", {}, false},
      {"empty design value", "[Config]\nIconStyle=1\n", {QStringLiteral("/design:")}, true},
      {"empty design value, file none", "[Config]\nIconStyle=0\n", {QStringLiteral("/design:")}, false},
      {"design none over file", "[Config]\nIconStyle=1\n", {QStringLiteral("/design:none")}, false},
      {"nothing", QByteArray(), {}, false},
  };
  for (const Case &c : cases) {
    QFile::remove(CfgFileName);
    if (!c.cfg.isEmpty()) writeCfg(CfgFileName, c.cfg);
    LoadZipImages(QStringLiteral("images"), {QStringLiteral("dialogs")}, c.args);
    auto list = makeList();
    LoadZipIcons(QStringLiteral("dialogs"), {list.get()});
    EXPECT_EQ(list->Svg(0) == kSquare, c.replaced) << c.what;
    EXPECT_TRUE(isBuiltin(*list, 1)) << c.what;
  }
}

TEST_F(ZipIcons, DamagedEntriesAndArchivesKeepBuiltinIcons) {
  // warning.svg is damaged after writing (its CRC no longer matches), error.svg
  // is no SVG at all; info-blue.svg is good.
  const QString zip = images + QStringLiteral("/dialogs-plain.zip");
  // Stored, so that the picture's bytes can be damaged in place.
  makeZip(zip,
          {QStringLiteral("warning.svg"), QString::fromLatin1(kSquare), QStringLiteral("error.svg"),
           QStringLiteral("this is no picture"), QStringLiteral("info-blue.svg"), QString::fromLatin1(kCircle)},
          ZipEntries::Stored);
  QByteArray bytes = bvtest::readFile(zip);
  const int at = bytes.indexOf("#123456");
  ASSERT_GT(at, 0);
  bytes[at + 1] = '9';
  bvtest::writeFile(zip, bytes);
  LoadZipImages(QStringLiteral("images"), {QStringLiteral("dialogs")}, {QStringLiteral("/design:plain")});
  auto list = makeList();
  LoadZipIcons(QStringLiteral("dialogs"), {list.get()});
  EXPECT_TRUE(isBuiltin(*list, 0));
  EXPECT_TRUE(isBuiltin(*list, 1));
  EXPECT_EQ(list->Svg(2), kCircle);

  // A whole archive cut short: every icon stays.
  bvtest::writeFile(zip, bytes.left(bytes.size() / 2));
  LoadZipImages(QStringLiteral("images"), {QStringLiteral("dialogs")}, {QStringLiteral("/design:plain")});
  auto again = makeList();
  LoadZipIcons(QStringLiteral("dialogs"), {again.get()});
  for (int i = 0; i < again->Count(); ++i) EXPECT_TRUE(isBuiltin(*again, i)) << i;
}

TEST_F(ZipIcons, ShippedSetsShowWhatTheBuiltInIconsShow) {
  PrgPath = QStringLiteral(BV_BIN_DIR "/");
  LoadZipImages(QStringLiteral("images"), {QStringLiteral("dialogs")}, {QStringLiteral("/design:plain")});
  TZipReader *zip = ZipImageCollection().GetZipFile(QStringLiteral("dialogs"));
  ASSERT_NE(zip, nullptr);

  // A window looks the same with the icon style "none" (a program without
  // settings) as with "plain" (the gallery): every glyph and icon of the
  // message dialog has the same picture in the "dialogs" set as built in.
  TSvgIconList list(nullptr, 24);
  list.AddNames({QStringLiteral("close"), QStringLiteral("cancel"), QStringLiteral("ok"), QStringLiteral("error"),
                 QStringLiteral("arrow-rev-green"), QStringLiteral("warning"), QStringLiteral("info-blue"),
                 QStringLiteral("query-green")});
  LoadZipIcons(QStringLiteral("dialogs"), {&list});
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list.Svg(i), zip->Read(list.Name(i) + QStringLiteral(".svg"))) << list.Name(i).toStdString();
    EXPECT_TRUE(isBuiltin(list, i)) << list.Name(i).toStdString();
  }

  // Every picture of both shipped sets renders.
  for (const QString &group : {QStringLiteral("dialogs"), QStringLiteral("default")}) {
    TZipReader *z = ZipImageCollection().GetZipFile(group);
    ASSERT_NE(z, nullptr) << group.toStdString();
    TSvgIconList all(nullptr, 32);
    for (const TZipEntry &e : z->Entries()) all.Add(e.Name.chopped(4), QByteArray());
    LoadZipIcons(group, {&all});
    for (int i = 0; i < all.Count(); ++i) {
      EXPECT_FALSE(all.Svg(i).isEmpty()) << all.Name(i).toStdString();
      EXPECT_TRUE(hasInk(all.Pixmap(i, 2.0))) << all.Name(i).toStdString();
    }
  }
}

TEST(SvgIconListLook, PlainInkIsLightenedInTheDarkLookOnly) {
  // The plain set draws its lines in a dark grey that would vanish on dark
  // buttons; other colours stay as they are in both looks.
  const QByteArray plain =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><rect width=\"24\" height=\"24\" "
      "fill=\"#4b5563\"/></svg>";
  TSvgIconList list(nullptr, 8);
  const int ink = list.Add(QStringLiteral("ink"), plain);
  const int other = list.Add(QStringLiteral("other"), kSquare);
  const QPalette saved = QGuiApplication::palette();
  auto centre = [&](int i) { return list.Pixmap(i).toImage().pixelColor(4, 4); };

  QPalette light = saved;
  light.setColor(QPalette::Button, QColor(240, 240, 240));
  QGuiApplication::setPalette(light);
  EXPECT_EQ(centre(ink), QColor(0x4b, 0x55, 0x63));
  EXPECT_EQ(centre(other), QColor(0x12, 0x34, 0x56));

  QPalette dark = saved;
  dark.setColor(QPalette::Button, QColor(53, 53, 53));
  QGuiApplication::setPalette(dark);
  EXPECT_GT(centre(ink).lightness(), 160);
  EXPECT_EQ(centre(other), QColor(0x12, 0x34, 0x56));

  // An icon made in the light look (a menu built before the program switched
  // to the dark one) is drawn in the ink of the look it is shown in.
  QGuiApplication::setPalette(light);
  const QIcon made = list.Icon(ink);
  QGuiApplication::setPalette(dark);
  EXPECT_GT(made.pixmap(QSize(8, 8)).toImage().pixelColor(4, 4).lightness(), 160);
  EXPECT_EQ(made.pixmap(QSize(16, 16), 2.0).toImage().size(), QSize(32, 32)) << "sharp on a dense screen";
  EXPECT_LT(made.pixmap(QSize(8, 8), QIcon::Disabled).toImage().pixelColor(4, 4).alpha(), 128);

  QGuiApplication::setPalette(saved);
  EXPECT_EQ(centre(ink), QColor(0x4b, 0x55, 0x63));
  EXPECT_EQ(made.pixmap(QSize(8, 8)).toImage().pixelColor(4, 4), QColor(0x4b, 0x55, 0x63));
}

// A form shows every icon of the suite without an icon set: each drawing of the
// plain set is built in, and nothing else is.
TEST(BuiltinIcons, EveryPlainDrawingIsBuiltIn) {
  const QDir plain(QStringLiteral(BV_SOURCE_DIR "/resources/icons/plain"));
  const QStringList files = plain.entryList({QStringLiteral("*.svg")});
  ASSERT_FALSE(files.isEmpty());
  for (const QString &file : files) {
    const QString name = file.chopped(4);
    const QByteArray svg = BuiltinIconSvg(name.toUpper());
    ASSERT_FALSE(svg.isEmpty()) << file.toStdString();
    EXPECT_EQ(svg, bvtest::readFile(plain.filePath(file))) << file.toStdString();
    EXPECT_TRUE(QSvgRenderer(svg).isValid()) << file.toStdString();
    EXPECT_TRUE(BuiltinIconNames().contains(name)) << file.toStdString();
    TSvgIconList list(nullptr, 24);
    list.Add(name);
    EXPECT_FALSE(list.Pixmap(0).isNull()) << file.toStdString();
  }
  EXPECT_TRUE(BuiltinIconSvg(QStringLiteral("no-such-icon")).isEmpty());
  EXPECT_EQ(BuiltinIconNames().size(), files.size());
}
