#pragma once
// Owner-drawn pop-up menus. On this platform the Qt style draws every menu in
// the active look (light or dark), so menus need no drawing of their own: the
// calls keep the programs' code as it is, attach the handlers to every item at
// every depth (for code that asks for them) and leave the drawing to the style.
// Hot keys of menu items are always manual here: Qt adds none by itself, so
// every menu the suite builds gets its underlined letters from
// AssignMenuMnemonics (SetOwnerDrawMenu calls it).
#include <QIcon>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class QPainter;
class QWidget;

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

// Appends an item named Name (its objectName, by which code and tests find it)
// with Caption and, where given, Icon.
QAction *NewMenuItem(QMenu *Menu, const char *Name, const QString &Caption, const QIcon &Icon = QIcon());

// ---- underlined letters --------------------------------------------------------

// Captions with mnemonics ("&" before the letter) that do not clash within one
// menu: a caption that has one keeps it; every other caption gets the first
// letter starting one of its words that no caption of the menu uses yet, else
// its first free letter or digit, else none. "&&" stays a literal "&"; what
// follows a tab (a shortcut text) is left alone; empty captions (separators)
// stay empty. Letters compare without case.
QStringList AssignMnemonics(const QStringList &Captions);
// Gives the items of Menu and of its sub-menus such mnemonics, now and again
// each time the menu opens (an item whose caption changed gets a new one).
void AssignMenuMnemonics(QMenu *Menu);

// ---- a button's menu -------------------------------------------------------------

// Where a menu of size Menu opens for a button at Button (global coordinates)
// on a screen whose work area is Screen: below the button, left edges aligned;
// above it when there is no room below but room above; moved sideways and,
// where it fits neither way, up into the work area.
QPoint MenuPopupPos(const QRect &Button, const QSize &Menu, const QRect &Screen);
// Opens Menu at Button (see MenuPopupPos), on the button's monitor.
void PopupMenuAtButton(QMenu *Menu, const QWidget *Button);
