#include "MenuUtils.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QVariant>

namespace {

const char *const kOwnerDraw = "bvOwnerDraw";

// Lives as a child of its action, so it goes when the action goes.
class THandlerHolder : public QObject {
 public:
  explicit THandlerHolder(QAction *parent) : QObject(parent) { setObjectName(QStringLiteral("bvMenuItemHandlers")); }
  TMenuItemHandlers Handlers;
};

THandlerHolder *Holder(const QAction *item) {
  return item ? item->findChild<THandlerHolder *>(QStringLiteral("bvMenuItemHandlers"), Qt::FindDirectChildrenOnly)
              : nullptr;
}

void SetItems(QMenu *menu, const TMenuDrawItemEvent &draw, const TMenuMeasureItemEvent &measure, int depth) {
  // A menu that holds itself as a sub-menu further down must not loop.
  if (!menu || depth > 64) return;
  for (QAction *a : menu->actions()) {
    THandlerHolder *h = Holder(a);
    if (!h) h = new THandlerHolder(a);
    h->Handlers = {draw, measure};
    SetItems(a->menu(), draw, measure, depth + 1);
  }
}

}  // namespace

void SetOwnerDrawMenu(QMenu *Menu, const TMenuDrawItemEvent &OnDrawItem, const TMenuMeasureItemEvent &OnMeasureItem) {
  if (!Menu) return;
  Menu->setProperty(kOwnerDraw, true);
  SetOwnerDrawItems(Menu, OnDrawItem, OnMeasureItem);
}

void SetOwnerDrawItems(QMenu *Menu, const TMenuDrawItemEvent &OnDrawItem, const TMenuMeasureItemEvent &OnMeasureItem) {
  SetItems(Menu, OnDrawItem, OnMeasureItem, 0);
}

void SetOwnerDrawItems(QAction *Item, const TMenuDrawItemEvent &OnDrawItem, const TMenuMeasureItemEvent &OnMeasureItem) {
  if (Item) SetItems(Item->menu(), OnDrawItem, OnMeasureItem, 0);
}

const TMenuItemHandlers *MenuItemHandlers(const QAction *Item) {
  const THandlerHolder *h = Holder(Item);
  return h ? &h->Handlers : nullptr;
}

bool IsOwnerDrawMenu(const QMenu *Menu) { return Menu && Menu->property(kOwnerDraw).toBool(); }
