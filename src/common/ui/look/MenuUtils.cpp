#include "MenuUtils.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QScreen>
#include <QSet>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace {

const char *const kOwnerDraw = "bvOwnerDraw";
const char *const kMnemonicsKept = "bvMnemonicsKept";
// Menus inside menus are followed this deep at most, so that a menu holding
// itself further down cannot loop.
constexpr int kMaxMenuDepth = 64;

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
  if (!menu || depth > kMaxMenuDepth) return;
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
  // The menus whose hot keys are manual: here they are set.
  AssignMenuMnemonics(Menu);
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

QAction *NewMenuItem(QMenu *Menu, const char *Name, const QString &Caption, const QIcon &Icon) {
  if (!Menu) return nullptr;
  QAction *item = Menu->addAction(Icon, Caption);
  item->setObjectName(QLatin1String(Name));
  return item;
}

// ---- underlined letters --------------------------------------------------------

namespace {

// Position of the character a caption underlines (after a single "&"), -1 for none.
int MnemonicIndex(const QString &caption) {
  for (int i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != QLatin1Char('&')) continue;
    if (caption[i + 1] != QLatin1Char('&')) return i + 1;
    ++i;  // "&&" is a literal "&"
  }
  return -1;
}

// The first character of caption (before any tab) that may become its key and
// is not taken: one starting a word when wordStart, else any letter or digit.
int FreeKey(const QString &caption, const QSet<QChar> &used, bool wordStart) {
  const int tab = int(caption.indexOf(QLatin1Char('\t')));
  const int end = tab < 0 ? int(caption.size()) : tab;
  for (int i = 0; i < end; ++i) {
    const QChar c = caption[i];
    if (!c.isLetterOrNumber() || used.contains(c.toUpper())) continue;
    if (!wordStart || i == 0 || !caption[i - 1].isLetterOrNumber()) return i;
  }
  return -1;
}

void ApplyMnemonics(QMenu *menu, int depth) {
  if (!menu || depth > kMaxMenuDepth) return;
  const QList<QAction *> items = menu->actions();
  QStringList captions;
  for (const QAction *a : items) captions << (a->isSeparator() ? QString() : a->text());
  const QStringList marked = AssignMnemonics(captions);
  for (int i = 0; i < items.size(); ++i)
    if (marked[i] != captions[i]) items[i]->setText(marked[i]);
  for (const QAction *a : items)
    if (a->menu() != menu) ApplyMnemonics(a->menu(), depth + 1);
}

}  // namespace

QStringList AssignMnemonics(const QStringList &Captions) {
  QSet<QChar> used;
  for (const QString &c : Captions) {
    const int i = MnemonicIndex(c);
    if (i >= 0) used.insert(c[i].toUpper());
  }
  QStringList out = Captions;
  for (QString &c : out) {
    if (c.isEmpty() || MnemonicIndex(c) >= 0) continue;
    int key = FreeKey(c, used, true);
    if (key < 0) key = FreeKey(c, used, false);
    if (key < 0) continue;
    used.insert(c[key].toUpper());
    c.insert(key, QLatin1Char('&'));
  }
  return out;
}

void AssignMenuMnemonics(QMenu *Menu) {
  if (!Menu) return;
  ApplyMnemonics(Menu, 0);
  // Captions set while the menu was closed ("Stop monitoring" in place of
  // "Start monitoring") get theirs when it opens.
  if (Menu->property(kMnemonicsKept).toBool()) return;
  Menu->setProperty(kMnemonicsKept, true);
  QObject::connect(Menu, &QMenu::aboutToShow, Menu, [Menu] { ApplyMnemonics(Menu, 0); });
}

// ---- a button's menu -------------------------------------------------------------

QPoint MenuPopupPos(const QRect &Button, const QSize &Menu, const QRect &Screen) {
  int x = Button.left();
  int y = Button.bottom() + 1;
  const bool roomBelow = y + Menu.height() <= Screen.bottom() + 1;
  const bool roomAbove = Button.top() - Menu.height() >= Screen.top();
  if (!roomBelow && roomAbove) y = Button.top() - Menu.height();
  x = std::max(std::min(x, Screen.right() + 1 - Menu.width()), Screen.left());
  y = std::max(std::min(y, Screen.bottom() + 1 - Menu.height()), Screen.top());
  return QPoint(x, y);
}

void PopupMenuAtButton(QMenu *Menu, const QWidget *Button) {
  if (!Menu || !Button) return;
  const QRect button(Button->mapToGlobal(QPoint(0, 0)), Button->size());
  const QScreen *screen = Button->screen();
  const QRect area = screen ? screen->availableGeometry() : button;
  // The captions as they will be shown decide the menu's width.
  ApplyMnemonics(Menu, 0);
  Menu->ensurePolished();
  Menu->popup(MenuPopupPos(button, Menu->sizeHint(), area));
}
