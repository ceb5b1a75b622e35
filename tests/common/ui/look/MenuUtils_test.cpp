// Owner-drawn menus: every item at every depth gets the handlers, the item the
// call starts from does not, and the menu stays drawn by the style. Their
// items get underlined letters that do not clash, and a button's menu opens at
// the button.
#include "ui/look/MenuUtils.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

TEST(MenuUtilsTest, HandlersReachEveryItemAtEveryDepth) {
  QMenu menu;
  QAction *open = menu.addAction(QStringLiteral("&Open"));
  QMenu *recent = menu.addMenu(QStringLiteral("&Recent"));
  QAction *r1 = recent->addAction(QStringLiteral("one"));
  QMenu *older = recent->addMenu(QStringLiteral("Older"));
  QAction *o1 = older->addAction(QStringLiteral("two"));
  QAction *sep = menu.addSeparator();

  int drawn = 0, measured = 0;
  SetOwnerDrawMenu(
      &menu, [&](QAction *, QPainter *, const QRect &, bool) { ++drawn; },
      [&](QAction *, QPainter *, int &, int &) { ++measured; });
  EXPECT_TRUE(IsOwnerDrawMenu(&menu));
  for (QAction *a : {open, recent->menuAction(), r1, older->menuAction(), o1, sep}) {
    const TMenuItemHandlers *h = MenuItemHandlers(a);
    ASSERT_NE(h, nullptr) << a->text().toStdString();
    int w = 0, hgt = 0;
    h->OnDrawItem(a, nullptr, QRect(), false);
    h->OnMeasureItem(a, nullptr, w, hgt);
  }
  EXPECT_EQ(drawn, 6);
  EXPECT_EQ(measured, 6);

  // From an item: only its sub-items change, the item itself keeps its handlers.
  QMenu other;
  QMenu *sub = other.addMenu(QStringLiteral("Sub"));
  QAction *inner = sub->addAction(QStringLiteral("inner"));
  SetOwnerDrawItems(sub->menuAction(), [](QAction *, QPainter *, const QRect &, bool) {},
                    [](QAction *, QPainter *, int &, int &) {});
  EXPECT_EQ(MenuItemHandlers(sub->menuAction()), nullptr);
  EXPECT_NE(MenuItemHandlers(inner), nullptr);
  EXPECT_FALSE(IsOwnerDrawMenu(&other));
}

TEST(MenuUtilsTest, MenuThatContainsItselfDoesNotLoop) {
  QMenu menu;
  QAction *self = menu.addMenu(&menu);
  SetOwnerDrawMenu(&menu, nullptr, nullptr);
  EXPECT_NE(MenuItemHandlers(self), nullptr);
}

TEST(MenuUtilsTest, MnemonicsDoNotClashAndKeepTheOnesGiven) {
  struct Case {
    QStringList captions, expected;
  };
  const Case cases[] = {
      // Word starts first, in order; a caption's own letter is kept and reserved.
      {{"Start on logon", "", "Reset window to default size", "", "Help", "Version info"},
       {"&Start on logon", "", "&Reset window to default size", "", "&Help", "&Version info"}},
      {{"Start monitoring", "Stop monitoring", "&Save", "Edit monitoring"},
       {"Start &monitoring", "S&top monitoring", "&Save", "&Edit monitoring"}},
      // No free word start: any free letter; none at all: left as it is.
      {{"ab", "ab", "ab", "ab"}, {"&ab", "a&b", "ab", "ab"}},
      // "&&" is a literal ampersand; a shortcut after a tab is not looked at.
      {{"Tom && Jerry", "Xy\tCtrl+T"}, {"&Tom && Jerry", "&Xy\tCtrl+T"}},
      {{"Print\tP", "P"}, {"&Print\tP", "P"}},
      // Digits count; case does not.
      {{"1 file", "one", "Other"}, {"&1 file", "&one", "O&ther"}},
  };
  for (const Case &c : cases) EXPECT_EQ(AssignMnemonics(c.captions), c.expected) << c.captions.join('|').toStdString();
}

TEST(MenuUtilsTest, EveryMenuGetsLettersAndACaptionChangedLaterGetsOneWhenItOpens) {
  QMenu menu;
  QAction *start = NewMenuItem(&menu, "pmiStartStop", QStringLiteral("Start monitoring"));
  EXPECT_EQ(menu.findChild<QAction *>(QStringLiteral("pmiStartStop")), start);
  menu.addSeparator();
  QMenu *sub = menu.addMenu(QStringLiteral("More"));
  QAction *inner = sub->addAction(QStringLiteral("Details"));
  SetOwnerDrawMenu(&menu, nullptr, nullptr);
  EXPECT_EQ(start->text(), "&Start monitoring");
  EXPECT_EQ(sub->title(), "&More");
  EXPECT_EQ(inner->text(), "&Details");
  start->setText(QStringLiteral("Stop monitoring"));
  Q_EMIT menu.aboutToShow();
  EXPECT_EQ(start->text(), "&Stop monitoring");
}

TEST(MenuUtilsTest, AButtonsMenuOpensBelowItOrAboveWhereTheScreenEnds) {
  const QRect screen(0, 0, 1280, 800);
  const QSize menu(200, 120);
  struct Case {
    const char *what;
    QRect button;
    QPoint expected;
  } cases[] = {
      {"room below", QRect(100, 100, 80, 30), QPoint(100, 130)},
      {"bottom of the screen: above", QRect(100, 740, 80, 30), QPoint(100, 620)},
      {"right edge: moved left", QRect(1200, 100, 80, 30), QPoint(1080, 130)},
      {"left of the screen: moved right", QRect(-40, 100, 80, 30), QPoint(0, 130)},
  };
  for (const Case &c : cases) EXPECT_EQ(MenuPopupPos(c.button, menu, screen), c.expected) << c.what;
  // Room neither below nor above: as far up as it must, inside the screen.
  EXPECT_EQ(MenuPopupPos(QRect(10, 50, 80, 30), QSize(200, 790), screen), QPoint(10, 10));

  QWidget window;
  window.setGeometry(50, 60, 300, 200);
  auto *button = new QPushButton(QStringLiteral("&Menu"), &window);
  button->setGeometry(20, 20, 100, 30);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, bvtest::kWaitGuardMs));
  QMenu popup;
  popup.addAction(QStringLiteral("Help"));
  PopupMenuAtButton(&popup, button);
  ASSERT_TRUE(popup.isVisible());
  EXPECT_EQ(popup.geometry().topLeft(), button->mapToGlobal(QPoint(0, button->height())));
  EXPECT_EQ(popup.actions().first()->text(), "&Help");
  popup.hide();
}

}  // namespace
