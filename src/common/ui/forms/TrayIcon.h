#pragma once
// The notification-area icon: one QSystemTrayIcon per (window, id), with a
// tooltip, an optional balloon shown when it is added, and a callback that
// gets the left click (or activation) and the right click with the cursor's
// screen position. Texts longer than the notification area takes are cut:
// tooltip 127, balloon text 255, balloon title 63 characters.
//
// Where the desktop has no notification area (QSystemTrayIcon::
// isSystemTrayAvailable() is false, as on the offscreen platform) the add
// fails and nothing is created: the caller then keeps its window visible, since
// a hidden window could never be reached again.
//
// The balloon is a desktop notification; it never plays a sound (the sound
// flag is kept for callers and has no effect here).
#include <QIcon>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

class QMenu;
class QSystemTrayIcon;
class QWidget;

// Which mouse button reached the icon.
enum TTrayClick { tcLeft = 0, tcRight = 1 };
// The icon's "callback message": the click and the cursor's screen position.
using TTrayCallback = std::function<void(TTrayClick click, const QPoint &cursorPos)>;

// Longest texts the notification area takes.
inline constexpr int TrayTipLength = 127;
inline constexpr int TrayBalloonTextLength = 255;
inline constexpr int TrayBalloonTitleLength = 63;

// Adds the icon for (window, id): false when the desktop has no notification
// area, when window is null or when that window already has an icon with this
// id (delete it first). A non-empty balloon title shows the balloon with
// balloonIcon, or the information icon when balloonIcon is null. The icon goes
// with the window: destroying the window removes it.
bool AddTrayIconEx(QWidget *window, unsigned id, TTrayCallback callback, const QIcon &icon,
                   const QIcon &balloonIcon, const QString &balloonTitle, const QString &balloonText,
                   const QString &tooltip, bool sound);
bool AddTrayIcon(QWidget *window, unsigned id, TTrayCallback callback, const QIcon &icon,
                 const QString &balloonTitle, const QString &balloonText, const QString &tooltip, bool sound);
// Changes the tooltip (an empty one leaves it); false when there is no such icon.
bool SetTrayTip(QWidget *window, unsigned id, const QString &tooltip, bool sound);
// Changes icon (a null one leaves it) and tooltip (an empty one leaves it).
bool SetTrayIconEx(QWidget *window, unsigned id, const QIcon &icon, const QString &tooltip, bool sound);
bool SetTrayIcon(QWidget *window, unsigned id, const QIcon &icon, bool sound);
// Removes the icon; false when there was none.
bool DeleteTrayIcon(QWidget *window, unsigned id);

// The icon of (window, id), or nullptr (menus, tests).
QSystemTrayIcon *FindTrayIcon(const QWidget *window, unsigned id);
// A menu the desktop shows itself on a right click where it handles menus
// (status-notifier hosts); the callback gets the right click elsewhere.
bool SetTrayMenu(QWidget *window, unsigned id, QMenu *menu);

// Whether the desktop has a notification area. Tests may decide it: 1 yes,
// 0 no, -1 ask the desktop (the default).
bool TrayAvailable();
void SetTrayAvailableOverride(int value);

// ---- taskbar position --------------------------------------------------------

// Edges of the taskbar (panel).
enum TTaskbarEdge : int { tbeNone = -1, tbeLeft = 0, tbeTop = 1, tbeRight = 2, tbeBottom = 3 };

struct TTaskbarPos {
  int Edge = tbeNone;
  QRect Rect;  // the band the panel takes, in screen coordinates
};

// There is no taskbar window here: the panel is where the primary screen's
// work area leaves a band of its geometry free. With bands on several sides
// the widest band wins (ties: bottom, top, left, right); none gives tbeNone.
TTaskbarPos GetTaskbarPos();
// The same decision from a screen's geometry and its work area.
TTaskbarPos TaskbarPosFromGeometry(const QRect &screen, const QRect &workArea);
