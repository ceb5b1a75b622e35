// The watchdog's pictures: each name has artwork that draws, the task list
// keeps its places, and the icon set's files are the built-in artwork, so the
// style "plain" shows what the program shows without it.
#include "ui/look/SvgIconList.h"
#include "watchdog/ui/WatchdogIcons.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace {

const QStringList kNames = {IconMicOff, IconMicWait, IconMicRun, "task-backup", "task-watch", "task-failed", "task-invalid",
                            "borvane",  "marked",    IconWatchdogLogo, IconFileList};

// Share of pixels that are not transparent when drawn at size x size.
double coverage(const QByteArray &svg, int size) {
  QSvgRenderer r(svg);
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  r.render(&p);
  p.end();
  int opaque = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) opaque += qAlpha(img.pixel(x, y)) > 128;
  return double(opaque) / (size * size);
}

TEST(WatchdogIcons, EveryNameDrawsAndMatchesTheIconSetsFile) {
  for (const QString &name : kNames) {
    const QByteArray svg = WatchdogIconSvg(name);
    ASSERT_FALSE(svg.isEmpty()) << name.toStdString();
    EXPECT_TRUE(QSvgRenderer(svg).isValid()) << name.toStdString();
    // The notification area's pictures are readable at panel size: solid
    // shapes, not a few thin lines; the window's are lines of the icon set.
    const bool panel = name.startsWith(QLatin1String("mic"));
    EXPECT_GT(coverage(svg, 16), panel ? 0.3 : 0.05) << name.toStdString();
    QFile f(QStringLiteral(BV_SOURCE_DIR "/resources/icons/plain/%1.svg").arg(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    EXPECT_EQ(f.readAll().trimmed(), svg.trimmed()) << name.toStdString();
  }
  EXPECT_TRUE(WatchdogIconSvg("no-such-icon").isEmpty());
  EXPECT_EQ(WatchdogIconSvg("MICRUN"), WatchdogIconSvg(IconMicRun));
}

TEST(WatchdogIcons, TaskListKeepsItsPlaces) {
  TSvgIconList *list = CreateTaskIcons(nullptr, 16);
  ASSERT_EQ(list->Count(), TaskIconCount);
  struct Case {
    int Index;
    const char *Name;
  } cases[] = {{tiBackup, "task-backup"}, {tiWatch, "task-watch"}, {tiFailed, "task-failed"},
               {tiInvalid, "task-invalid"}, {tiBorvane, "borvane"}, {tiMarked, "marked"},
               {3, ""},                   {5, ""},                 {6, ""}};
  for (const Case &c : cases) {
    EXPECT_EQ(TaskIconName(c.Index), c.Name) << c.Index;
    EXPECT_EQ(list->Name(c.Index), c.Name) << c.Index;
    EXPECT_EQ(list->Pixmap(c.Index).isNull(), QString(c.Name).isEmpty()) << c.Index;
  }
  EXPECT_TRUE(TaskIconName(-1).isEmpty());
  EXPECT_TRUE(TaskIconName(TaskIconCount).isEmpty());
  delete list;
}

TEST(WatchdogIcons, TheThreeStatesLookDifferentAtPanelSize) {
  QList<QImage> images;
  for (const char *name : {IconMicOff, IconMicWait, IconMicRun}) {
    const QIcon icon = WatchdogIcon(name);
    ASSERT_FALSE(icon.isNull()) << name;
    const QImage img = icon.pixmap(22).toImage();
    ASSERT_FALSE(img.isNull()) << name;
    for (const QImage &other : images) EXPECT_NE(img, other) << name;
    images << img;
  }
}

}  // namespace
