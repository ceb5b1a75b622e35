// The notification-area icon layer: no tray → the add fails and nothing is
// left behind; one icon per (window, id); texts cut to what the area takes;
// clicks reach the callback as left and right; the window's end takes its icons
// along. The taskbar edge from a screen's geometry and work area.
#include "ui/forms/TrayIcon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

QIcon colourIcon(Qt::GlobalColor c) {
  QPixmap pm(16, 16);
  pm.fill(c);
  return QIcon(pm);
}

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override { SetTrayAvailableOverride(1); }
  void TearDown() override {
    SetTrayAvailableOverride(-1);
    // Icons removed with deleteLater go now, so that none outlives the test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

TEST(TrayIconNoTray, AddFailsCleanlyWhereTheDesktopHasNoNotificationArea) {
  // The offscreen platform has none: a caller must keep its window visible.
  SetTrayAvailableOverride(-1);
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  EXPECT_FALSE(TrayAvailable());
  QWidget w;
  EXPECT_FALSE(AddTrayIcon(&w, 2, nullptr, colourIcon(Qt::red), "Title", "Text", "Tip", false));
  EXPECT_EQ(FindTrayIcon(&w, 2), nullptr);
  EXPECT_TRUE(w.findChildren<QSystemTrayIcon *>().isEmpty());
  EXPECT_FALSE(SetTrayTip(&w, 2, "Tip", false));
  EXPECT_FALSE(SetTrayIcon(&w, 2, colourIcon(Qt::red), false));
  EXPECT_FALSE(DeleteTrayIcon(&w, 2));

  SetTrayAvailableOverride(0);
  EXPECT_FALSE(AddTrayIconEx(&w, 2, nullptr, QIcon(), QIcon(), QString(), QString(), "Tip", false));
  SetTrayAvailableOverride(-1);
}

TEST_F(TrayTest, OneIconPerWindowAndId) {
  QWidget a, b;
  ASSERT_TRUE(AddTrayIcon(&a, 2, nullptr, colourIcon(Qt::red), QString(), QString(), "A2", false));
  // A second add for the same window and id fails and keeps the first icon.
  EXPECT_FALSE(AddTrayIcon(&a, 2, nullptr, colourIcon(Qt::blue), QString(), QString(), "again", false));
  ASSERT_NE(FindTrayIcon(&a, 2), nullptr);
  EXPECT_EQ(FindTrayIcon(&a, 2)->toolTip(), "A2");
  EXPECT_EQ(a.findChildren<QSystemTrayIcon *>().size(), 1);
  // Another id of the window, and the same id of another window, are other icons.
  EXPECT_TRUE(AddTrayIcon(&a, 3, nullptr, colourIcon(Qt::red), QString(), QString(), "A3", false));
  EXPECT_TRUE(AddTrayIcon(&b, 2, nullptr, colourIcon(Qt::red), QString(), QString(), "B2", false));
  EXPECT_EQ(FindTrayIcon(&a, 3)->toolTip(), "A3");
  EXPECT_EQ(FindTrayIcon(&b, 2)->toolTip(), "B2");

  // Deleted, the key is free again: the watchdog deletes before it adds.
  EXPECT_TRUE(DeleteTrayIcon(&a, 2));
  EXPECT_EQ(FindTrayIcon(&a, 2), nullptr);
  EXPECT_FALSE(DeleteTrayIcon(&a, 2));
  EXPECT_TRUE(AddTrayIcon(&a, 2, nullptr, colourIcon(Qt::green), QString(), QString(), "new", false));
  EXPECT_EQ(FindTrayIcon(&a, 2)->toolTip(), "new");
  EXPECT_EQ(FindTrayIcon(&b, 2)->toolTip(), "B2");

  EXPECT_FALSE(AddTrayIcon(nullptr, 2, nullptr, colourIcon(Qt::red), QString(), QString(), "none", false));
}

TEST_F(TrayTest, TooltipIsCutAndEmptyTextsOrIconsLeaveWhatIsThere) {
  QWidget w;
  const QString longTip = QString(200, QLatin1Char('t'));
  ASSERT_TRUE(AddTrayIconEx(&w, 2, nullptr, colourIcon(Qt::red), QIcon(), "Balloon", QString(300, 'b'), longTip,
                            false));
  QSystemTrayIcon *tray = FindTrayIcon(&w, 2);
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->toolTip(), QString(TrayTipLength, QLatin1Char('t')));

  struct Case {
    const char *What;
    std::function<bool()> Call;
    QString Tip;
    bool IconChanged;
  };
  const QIcon blue = colourIcon(Qt::blue);
  const std::vector<Case> cases = {
      {"tip only", [&] { return SetTrayTip(&w, 2, "Second", true); }, "Second", false},
      {"empty tip", [&] { return SetTrayTip(&w, 2, QString(), false); }, "Second", false},
      {"icon and tip", [&] { return SetTrayIconEx(&w, 2, blue, "Third", false); }, "Third", true},
      {"no icon, long tip", [&] { return SetTrayIconEx(&w, 2, QIcon(), QString(130, 'x'), false); },
       QString(TrayTipLength, 'x'), false},
      {"icon only", [&] { return SetTrayIcon(&w, 2, colourIcon(Qt::green), false); }, QString(TrayTipLength, 'x'),
       true},
  };
  for (const Case &c : cases) {
    const QImage before = tray->icon().pixmap(16).toImage();
    EXPECT_TRUE(c.Call()) << c.What;
    EXPECT_EQ(tray->toolTip(), c.Tip) << c.What;
    EXPECT_EQ(tray->icon().pixmap(16).toImage() != before, c.IconChanged) << c.What;
  }
  EXPECT_FALSE(SetTrayTip(&w, 9, "other id", false));
}

TEST_F(TrayTest, ClicksReachTheCallbackAsLeftAndRight) {
  QWidget w;
  std::vector<TTrayClick> clicks;
  ASSERT_TRUE(AddTrayIcon(
      &w, 2, [&](TTrayClick c, const QPoint &) { clicks.push_back(c); }, colourIcon(Qt::red), QString(),
      QString(), "Tip", false));
  QSystemTrayIcon *tray = FindTrayIcon(&w, 2);
  Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
  Q_EMIT tray->activated(QSystemTrayIcon::Context);
  // A double click came as a click already; the middle button means nothing.
  Q_EMIT tray->activated(QSystemTrayIcon::DoubleClick);
  Q_EMIT tray->activated(QSystemTrayIcon::MiddleClick);
  EXPECT_EQ(clicks, (std::vector<TTrayClick>{tcLeft, tcRight}));

  // Where the desktop shows the icon's own menu, the right click is its.
  QMenu menu;
  menu.addAction("Quit");
  ASSERT_TRUE(SetTrayMenu(&w, 2, &menu));
  clicks.clear();
  Q_EMIT tray->activated(QSystemTrayIcon::Context);
  Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
  EXPECT_EQ(clicks, (std::vector<TTrayClick>{tcLeft}));
  ASSERT_TRUE(SetTrayMenu(&w, 2, nullptr));
}

TEST_F(TrayTest, CallbackMayRemoveItsOwnIcon) {
  QWidget w;
  int calls = 0;
  ASSERT_TRUE(AddTrayIcon(
      &w, 2,
      [&](TTrayClick, const QPoint &) {
        ++calls;
        EXPECT_TRUE(DeleteTrayIcon(&w, 2));
      },
      colourIcon(Qt::red), QString(), QString(), "Tip", false));
  QPointer<QSystemTrayIcon> tray = FindTrayIcon(&w, 2);
  Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(FindTrayIcon(&w, 2), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(tray.isNull());
}

TEST_F(TrayTest, TheWindowsEndTakesItsIconsAlong) {
  auto w = std::make_unique<QWidget>();
  QWidget *address = w.get();
  ASSERT_TRUE(AddTrayIcon(w.get(), 2, nullptr, colourIcon(Qt::red), QString(), QString(), "Tip", false));
  QPointer<QSystemTrayIcon> tray = FindTrayIcon(w.get(), 2);
  w.reset();
  EXPECT_TRUE(tray.isNull());
  EXPECT_EQ(FindTrayIcon(address, 2), nullptr);
  EXPECT_FALSE(DeleteTrayIcon(address, 2));
  // A new window (perhaps at the same address) starts without icons.
  QWidget next;
  EXPECT_TRUE(AddTrayIcon(&next, 2, nullptr, colourIcon(Qt::red), QString(), QString(), "Tip", false));
}

TEST(TaskbarPos, EdgeIsWhereTheWorkAreaLeavesABand) {
  const QRect screen(0, 0, 1920, 1080);
  struct Case {
    const char *What;
    QRect WorkArea;
    int Edge;
    QRect Band;
  } cases[] = {
      {"bottom panel", QRect(0, 0, 1920, 1040), tbeBottom, QRect(0, 1040, 1920, 40)},
      {"top bar", QRect(0, 32, 1920, 1048), tbeTop, QRect(0, 0, 1920, 32)},
      {"dock on the left", QRect(64, 0, 1856, 1080), tbeLeft, QRect(0, 0, 64, 1080)},
      {"dock on the right", QRect(0, 0, 1850, 1080), tbeRight, QRect(1850, 0, 70, 1080)},
      {"no panel", screen, tbeNone, QRect()},
      {"top bar and wider left dock", QRect(70, 27, 1850, 1053), tbeLeft, QRect(0, 0, 70, 1080)},
      {"equal bands top and bottom", QRect(0, 30, 1920, 1020), tbeBottom, QRect(0, 1050, 1920, 30)},
  };
  for (const Case &c : cases) {
    const TTaskbarPos p = TaskbarPosFromGeometry(screen, c.WorkArea);
    EXPECT_EQ(p.Edge, c.Edge) << c.What;
    EXPECT_EQ(p.Rect, c.Band) << c.What;
  }
  // A second monitor to the left of the first: coordinates stay the screen's.
  const TTaskbarPos p = TaskbarPosFromGeometry(QRect(-1280, 0, 1280, 1024), QRect(-1280, 0, 1280, 990));
  EXPECT_EQ(p.Edge, tbeBottom);
  EXPECT_EQ(p.Rect, QRect(-1280, 990, 1280, 34));
  EXPECT_EQ(TaskbarPosFromGeometry(QRect(), QRect()).Edge, tbeNone);
}

TEST(TaskbarPos, PrimaryScreenOfThisDesktop) {
  // The offscreen screen's work area is its whole geometry: no panel.
  const TTaskbarPos p = GetTaskbarPos();
  QScreen *s = QGuiApplication::primaryScreen();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(p.Edge, TaskbarPosFromGeometry(s->geometry(), s->availableGeometry()).Edge);
}

}  // namespace
