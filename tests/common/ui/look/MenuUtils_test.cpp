// Owner-drawn menus: every item at every depth gets the handlers, the item the
// call starts from does not, and the menu stays drawn by the style.
#include "ui/look/MenuUtils.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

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

}  // namespace
