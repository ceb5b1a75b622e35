#pragma once
// Owner-drawn pop-up menus. On this platform the Qt style draws every menu in
// the active look (light or dark), so menus need no drawing of their own: the
// calls keep the programs' code as it is, attach the handlers to every item at
// every depth (for code that asks for them) and leave the drawing to the style.
// Hot keys of menu items are always manual here: Qt adds none by itself.
#include <QRect>

#include <functional>

class QAction;
class QMenu;
class QPainter;

using TMenuDrawItemEvent = std::function<void(QAction *Sender, QPainter *Canvas, const QRect &ARect, bool Selected)>;
using TMenuMeasureItemEvent = std::function<void(QAction *Sender, QPainter *Canvas, int &Width, int &Height)>;

struct TMenuItemHandlers {
  TMenuDrawItemEvent OnDrawItem;
  TMenuMeasureItemEvent OnMeasureItem;
};

// Marks the menu owner-drawn and gives every item, at every depth, both handlers.
void SetOwnerDrawMenu(QMenu *Menu, const TMenuDrawItemEvent &OnDrawItem, const TMenuMeasureItemEvent &OnMeasureItem);
// Every sub-item of Item's menu at every depth gets both handlers; Item itself is not changed.
void SetOwnerDrawItems(QAction *Item, const TMenuDrawItemEvent &OnDrawItem, const TMenuMeasureItemEvent &OnMeasureItem);
void SetOwnerDrawItems(QMenu *Menu, const TMenuDrawItemEvent &OnDrawItem, const TMenuMeasureItemEvent &OnMeasureItem);
// The handlers an item was given; nullptr when none.
const TMenuItemHandlers *MenuItemHandlers(const QAction *Item);
bool IsOwnerDrawMenu(const QMenu *Menu);
