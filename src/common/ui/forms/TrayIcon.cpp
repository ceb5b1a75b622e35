#include "TrayIcon.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHash>
#include <QMenu>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>

#include <array>

namespace {

using TTrayKey = QPair<const QWidget *, unsigned>;

struct TTrayEntry {
  QPointer<QSystemTrayIcon> Icon;
  TTrayCallback Callback;
  QMetaObject::Connection WindowGone;
};

QHash<TTrayKey, TTrayEntry> &trayIcons() {
  static QHash<TTrayKey, TTrayEntry> icons;
  return icons;
}

int &availableOverride() {
  static int value = -1;
  return value;
}

// The desktop really shows icons: only then are balloons sent, so that a test
// that decides availability itself never pops a notification.
bool desktopHasTray() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void dispatchActivation(const TTrayKey &key, QSystemTrayIcon::ActivationReason reason) {
  const auto it = trayIcons().constFind(key);
  if (it == trayIcons().constEnd() || !it->Callback) return;
  TTrayClick click;
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      click = tcLeft;
      break;
    case QSystemTrayIcon::Context:
      // A desktop that shows the icon's own menu has answered the click already.
      if (it->Icon && it->Icon->contextMenu()) return;
      click = tcRight;
      break;
    default:
      // A double click already came as a click; the middle button means nothing here.
      return;
  }
  // Copied: the callback may delete the icon and with it this entry.
  const TTrayCallback callback = it->Callback;
  callback(click, QCursor::pos());
}

void showBalloon(QSystemTrayIcon *icon, const QIcon &balloonIcon, const QString &title, const QString &text) {
  if (!desktopHasTray() || !QSystemTrayIcon::supportsMessages()) return;
  if (balloonIcon.isNull()) {
    icon->showMessage(title, text, QSystemTrayIcon::Information);
  } else {
    icon->showMessage(title, text, balloonIcon);
  }
}

QSystemTrayIcon *lookUp(const QWidget *window, unsigned id) {
  const auto it = trayIcons().constFind(TTrayKey(window, id));
  return it == trayIcons().constEnd() ? nullptr : it->Icon.data();
}

}  // namespace

bool TrayAvailable() {
  const int o = availableOverride();
  if (o >= 0) return o > 0;
  return desktopHasTray();
}

void SetTrayAvailableOverride(int value) { availableOverride() = value < 0 ? -1 : (value > 0 ? 1 : 0); }

bool AddTrayIconEx(QWidget *window, unsigned id, TTrayCallback callback, const QIcon &icon,
                   const QIcon &balloonIcon, const QString &balloonTitle, const QString &balloonText,
                   const QString &tooltip, bool sound) {
  Q_UNUSED(sound);  // desktop notifications here never play a sound of ours
  if (!window || !TrayAvailable()) return false;
  const TTrayKey key(window, id);
  auto &icons = trayIcons();
  if (icons.contains(key)) {
    // An entry whose icon went away with its window is stale, not a second add.
    if (icons.value(key).Icon) return false;
    QObject::disconnect(icons.value(key).WindowGone);
    icons.remove(key);
  }

  auto *tray = new QSystemTrayIcon(window);
  tray->setObjectName(QStringLiteral("TrayIcon%1").arg(id));
  if (!icon.isNull()) tray->setIcon(icon);
  if (!tooltip.isEmpty()) tray->setToolTip(tooltip.left(TrayTipLength));

  TTrayEntry entry;
  entry.Icon = tray;
  entry.Callback = std::move(callback);
  // The window going away takes its icons along (they are its children); the
  // keys must go too, or a new window at the same address would find them.
  entry.WindowGone = QObject::connect(window, &QObject::destroyed, [key]() { trayIcons().remove(key); });
  icons.insert(key, entry);
  QObject::connect(tray, &QSystemTrayIcon::activated,
                   [key](QSystemTrayIcon::ActivationReason reason) { dispatchActivation(key, reason); });
  // Shown only where a tray is there to take it (tests may pretend one is).
  if (desktopHasTray()) tray->setVisible(true);

  if (!balloonTitle.isEmpty()) {
    showBalloon(tray, balloonIcon, balloonTitle.left(TrayBalloonTitleLength),
                balloonText.left(TrayBalloonTextLength));
  }
  return true;
}

bool AddTrayIcon(QWidget *window, unsigned id, TTrayCallback callback, const QIcon &icon,
                 const QString &balloonTitle, const QString &balloonText, const QString &tooltip, bool sound) {
  return AddTrayIconEx(window, id, std::move(callback), icon, QIcon(), balloonTitle, balloonText, tooltip, sound);
}

bool SetTrayTip(QWidget *window, unsigned id, const QString &tooltip, bool sound) {
  return SetTrayIconEx(window, id, QIcon(), tooltip, sound);
}

bool SetTrayIconEx(QWidget *window, unsigned id, const QIcon &icon, const QString &tooltip, bool sound) {
  Q_UNUSED(sound);
  QSystemTrayIcon *tray = lookUp(window, id);
  if (!tray) return false;
  if (!icon.isNull()) tray->setIcon(icon);
  if (!tooltip.isEmpty()) tray->setToolTip(tooltip.left(TrayTipLength));
  return true;
}

bool SetTrayIcon(QWidget *window, unsigned id, const QIcon &icon, bool sound) {
  return SetTrayIconEx(window, id, icon, QString(), sound);
}

bool DeleteTrayIcon(QWidget *window, unsigned id) {
  const TTrayKey key(window, id);
  auto &icons = trayIcons();
  const auto it = icons.find(key);
  if (it == icons.end()) return false;
  const TTrayEntry entry = it.value();
  icons.erase(it);
  QObject::disconnect(entry.WindowGone);
  if (!entry.Icon) return false;
  entry.Icon->hide();
  // Deleted later: the delete may come from the icon's own click.
  entry.Icon->deleteLater();
  return true;
}

QSystemTrayIcon *FindTrayIcon(const QWidget *window, unsigned id) { return lookUp(window, id); }

bool SetTrayMenu(QWidget *window, unsigned id, QMenu *menu) {
  QSystemTrayIcon *tray = lookUp(window, id);
  if (!tray) return false;
  tray->setContextMenu(menu);
  return true;
}

// ---- taskbar position --------------------------------------------------------

TTaskbarPos TaskbarPosFromGeometry(const QRect &screen, const QRect &workArea) {
  TTaskbarPos pos;
  if (!screen.isValid() || !workArea.isValid()) return pos;
  const int top = workArea.top() - screen.top();
  const int bottom = screen.bottom() - workArea.bottom();
  const int left = workArea.left() - screen.left();
  const int right = screen.right() - workArea.right();
  // In the order that wins a tie.
  const std::array<std::pair<int, int>, 4> bands = {
      {{tbeBottom, bottom}, {tbeTop, top}, {tbeLeft, left}, {tbeRight, right}}};
  int best = 0;
  for (const auto &b : bands) {
    if (b.second > best) {
      best = b.second;
      pos.Edge = b.first;
    }
  }
  switch (pos.Edge) {
    case tbeBottom:
      pos.Rect = QRect(screen.left(), workArea.bottom() + 1, screen.width(), bottom);
      break;
    case tbeTop:
      pos.Rect = QRect(screen.left(), screen.top(), screen.width(), top);
      break;
    case tbeLeft:
      pos.Rect = QRect(screen.left(), screen.top(), left, screen.height());
      break;
    case tbeRight:
      pos.Rect = QRect(workArea.right() + 1, screen.top(), right, screen.height());
      break;
    default:
      break;
  }
  return pos;
}

TTaskbarPos GetTaskbarPos() {
  QScreen *s = QGuiApplication::primaryScreen();
  if (!s) return TTaskbarPos();
  return TaskbarPosFromGeometry(s->geometry(), s->availableGeometry());
}
