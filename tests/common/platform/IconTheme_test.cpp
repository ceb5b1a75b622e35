// Icons found by name as a desktop finds them, checked against pyxdg's icon
// theme lookup, and the Icon= value a launcher of a suite program gets.
#include "platform/IconTheme.h"

#include "TestEnv.h"
#include "platform/WinShell.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace bvtest;

namespace {

const QByteArray kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"/>";

// What pyxdg (the freedesktop icon theme, as desktops read it) finds for a name.
QString PyxdgIcon(const QString &name) {
  const RunResult r = run(python3(), {QStringLiteral("-c"),
                                      QStringLiteral("import sys\n"
                                                     "from xdg.IconTheme import getIconPath\n"
                                                     "print(getIconPath(sys.argv[1]) or '')"),
                                      name});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return QString::fromUtf8(r.out).trimmed();
}

class IconThemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = newTempDir(QStringLiteral("icons"));
    // The system's data folder brings the theme's index, as on a desktop.
    data.set(root + QStringLiteral("/share:/usr/share"));
  }
  QString icon(const QString &relative) {
    const QString file = root + QLatin1Char('/') + relative;
    writeFile(file, kSvg);
    return file;
  }

  QString root;
  ScopedEnv data{"XDG_DATA_DIRS"};
};

TEST_F(IconThemeTest, FindsTheHicolorIconOfANameAsTheIconThemeDoes) {
  const QString themed = icon(QStringLiteral("share/icons/hicolor/scalable/apps/bvwatchdog.svg"));
  icon(QStringLiteral("share/icons/hicolor/48x48/apps/bvplaner.png"));
  EXPECT_EQ(FindThemeIcon(QStringLiteral("bvwatchdog")), themed);
  EXPECT_EQ(PyxdgIcon(QStringLiteral("bvwatchdog")), themed);
  EXPECT_FALSE(FindThemeIcon(QStringLiteral("bvplaner")).isEmpty());
  EXPECT_EQ(FindThemeIcon(QStringLiteral("mailkeep")), QString());
  EXPECT_EQ(PyxdgIcon(QStringLiteral("mailkeep")), QString());
  // The user's own icons come first.
  const QString own = icon(QStringLiteral("home/icons/hicolor/scalable/apps/bvwatchdog.svg"));
  ScopedEnv home("XDG_DATA_HOME", root + QStringLiteral("/home"));
  EXPECT_EQ(FindThemeIcon(QStringLiteral("bvwatchdog")), own);
  // A path is no name.
  EXPECT_EQ(FindThemeIcon(themed), QString());
}

TEST_F(IconThemeTest, ALauncherNamesTheIconTheDesktopCanFind) {
  // A suite unpacked somewhere: the program's icon lies beside its folder.
  const QString bin = root + QStringLiteral("/opt/borvane/bin");
  QDir().mkpath(bin);
  const QString beside = icon(QStringLiteral("opt/borvane/share/icons/hicolor/scalable/apps/bvwatchdog.svg"));
  EXPECT_EQ(ProgramIconFile(bin, QStringLiteral("bvwatchdog")), beside);
  EXPECT_EQ(DesktopIconValue(QStringLiteral("bvwatchdog"), bin), beside);
  // Nothing anywhere: the name, as before.
  ASSERT_TRUE(QFileInfo::exists(QStringLiteral("/usr/share/icons/hicolor/index.theme")))
      << "the package hicolor-icon-theme is missing";
  EXPECT_EQ(DesktopIconValue(QStringLiteral("pocketsafe"), bin), QStringLiteral("pocketsafe"));

  const QString link = root + QStringLiteral("/autostart/BvWatchdog.lnk");
  ASSERT_EQ(CreateShortcut(link, bin + QStringLiteral("/BvWatchdog"), {QStringLiteral("/force")}, QString(),
                           QString(), false),
            0);
  const QString entry = QString::fromUtf8(readFile(ShortcutFileName(link)));
  EXPECT_TRUE(entry.contains(QStringLiteral("\nIcon=") + beside + QLatin1Char('\n'))) << entry.toStdString();
  EXPECT_EQ(PyxdgIcon(beside), beside) << "a path is used as it is";

  // Installed where the desktop looks: the themed name.
  data.set(root + QStringLiteral("/opt/borvane/share:/usr/share"));
  EXPECT_EQ(DesktopIconValue(QStringLiteral("bvwatchdog"), bin), QStringLiteral("bvwatchdog"));
  EXPECT_EQ(PyxdgIcon(QStringLiteral("bvwatchdog")), beside);
}

}  // namespace
