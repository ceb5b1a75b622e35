#pragma once
// The watchdog's own pictures: notification-area states, the icons of the task
// list and menus, and the start screen's logo. Each has built-in artwork, which
// the icon set of the group "default" may replace by name.
#include <QByteArray>
#include <QIcon>
#include <QObject>
#include <QString>

class TSvgIconList;

// Notification-area states (the icon resource names MICOFF, MICWAIT, MICRUN).
inline constexpr const char *IconMicOff = "micoff";    // monitoring off
inline constexpr const char *IconMicWait = "micwait";  // watching, nothing waiting
inline constexpr const char *IconMicRun = "micrun";    // files waiting for the backup

// The task list's icons (imlTasks) by index.
enum TTaskIconIndex : int {
  tiBackup = 0,   // a backup is running
  tiWatch = 1,    // watching
  tiFailed = 2,   // watching; files whose copy failed wait for the next run
  tiInvalid = 4,  // unusable task while monitoring is off
  tiBorvane = 7,  // the main backup program (menu)
  tiMarked = 8,   // marked menu item
};
inline constexpr int TaskIconCount = 9;

// The information box's button that lists the waiting files.
inline constexpr const char *IconFileList = "file-list";

// The start screen's logo.
inline constexpr const char *IconWatchdogLogo = "watchdog-logo";

// Built-in artwork of a name above (the plain set's file; empty for an unknown name).
QByteArray WatchdogIconSvg(const QString &name);
// The name of imlTasks' item index (empty for the unused ones 3, 5, 6).
QString TaskIconName(int index);
// A list with the nine items of imlTasks in their order, with the built-in
// artwork, then the "default" set's (LoadIconSet).
TSvgIconList *CreateTaskIcons(QObject *parent, int size = 16);
// The notification-area icon of a name (IconMicOff, ...): the "default" set's
// artwork, else the built-in one, rendered for the panel's sizes.
QIcon WatchdogIcon(const QString &name);
