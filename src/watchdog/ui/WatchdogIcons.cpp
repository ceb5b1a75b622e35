#include "WatchdogIcons.h"

#include "SvgIconList.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

// Built-in artwork, the same pictures as the "default" set's files: the
// notification states on a disc that stays readable on light and dark panels.
const QHash<QString, QByteArray> &watchdogArt() {
  static const QHash<QString, QByteArray> art = {
      {QStringLiteral("micoff"),
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<circle cx="12" cy="12" r="11" fill="#6b7684" stroke="#ffffff" stroke-width="1"/>
<path d="M5 11.5c2 2.6 4.4 3.9 7 3.9s5-1.3 7-3.9" fill="none" stroke="#ffffff" stroke-width="2.2" stroke-linecap="round"/>
<path d="M8 14.6l-1.2 2M12 15.6v2.3M16 14.6l1.2 2" stroke="#ffffff" stroke-width="1.8" stroke-linecap="round"/>
</svg>)"},
      {QStringLiteral("micwait"),
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<circle cx="12" cy="12" r="11" fill="#1d8a3a" stroke="#ffffff" stroke-width="1"/>
<path d="M4.2 12c2.2-3.4 4.8-5.1 7.8-5.1s5.6 1.7 7.8 5.1c-2.2 3.4-4.8 5.1-7.8 5.1S6.4 15.4 4.2 12z" fill="#ffffff"/>
<circle cx="12" cy="12" r="3.1" fill="#1d8a3a"/>
<circle cx="12" cy="12" r="1.3" fill="#ffffff"/>
</svg>)"},
      {QStringLiteral("micrun"),
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<circle cx="12" cy="12" r="11" fill="#dc143c" stroke="#ffffff" stroke-width="1"/>
<path d="M12 18.5V7.5" stroke="#ffffff" stroke-width="2.8" stroke-linecap="round"/>
<path d="M6.8 11.6 12 6.2l5.2 5.4" fill="none" stroke="#ffffff" stroke-width="2.8" stroke-linecap="round" stroke-linejoin="round"/>
</svg>)"},
      {QStringLiteral("task-backup"),
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<circle cx="12" cy="12" r="11" fill="#dc143c"/>
<path d="M17.6 10.2A6 6 0 0 0 6.7 9" fill="none" stroke="#ffffff" stroke-width="2.2" stroke-linecap="round"/>
<path d="M18.6 6.2v4.6H14z" fill="#ffffff"/>
<path d="M6.4 13.8A6 6 0 0 0 17.3 15" fill="none" stroke="#ffffff" stroke-width="2.2" stroke-linecap="round"/>
<path d="M5.4 17.8v-4.6H10z" fill="#ffffff"/>
</svg>)"},
      {QStringLiteral("task-watch"),
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<circle cx="12" cy="12" r="11" fill="#1d8a3a"/>
<path d="M4.2 12c2.2-3.4 4.8-5.1 7.8-5.1s5.6 1.7 7.8 5.1c-2.2 3.4-4.8 5.1-7.8 5.1S6.4 15.4 4.2 12z" fill="#ffffff"/>
<circle cx="12" cy="12" r="3.1" fill="#1d8a3a"/>
<circle cx="12" cy="12" r="1.3" fill="#ffffff"/>
</svg>)"},
      {QStringLiteral("task-invalid"),
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<path d="M12 1.8 23 21.6H1z" fill="#f2b01e" stroke="#a66f00" stroke-width="1" stroke-linejoin="round"/>
<path d="M12 8.2v6.6" stroke="#222222" stroke-width="2.6" stroke-linecap="round"/>
<circle cx="12" cy="18.3" r="1.5" fill="#222222"/>
</svg>)"},
      {QStringLiteral("borvane"),
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<path d="M3 8.5 12 4l9 4.5v9L12 22l-9-4.5z" fill="#2f6fb3" stroke="#ffffff" stroke-width="0.8" stroke-linejoin="round"/>
<path d="M3 8.5 12 13l9-4.5M12 13v9" fill="none" stroke="#ffffff" stroke-width="1.4" stroke-linejoin="round"/>
<path d="M7.5 6.2l9 4.5" stroke="#9cc3ee" stroke-width="1.6"/>
</svg>)"},
      {QStringLiteral("marked"),
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<circle cx="12" cy="12" r="9" fill="#d62828" stroke="#ffffff" stroke-width="1"/>
<path d="M10 7.5 14.8 12 10 16.5" fill="none" stroke="#ffffff" stroke-width="2.6" stroke-linecap="round" stroke-linejoin="round"/>
</svg>)"},
      {QStringLiteral("watchdog-logo"),
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
<rect x="2" y="2" width="60" height="60" rx="12" fill="#2f6fb3"/>
<path d="M10 20a4 4 0 0 1 4-4h11l4 5h21a4 4 0 0 1 4 4v23a4 4 0 0 1-4 4H14a4 4 0 0 1-4-4z" fill="#ffffff"/>
<path d="M10 27h44" stroke="#cfe0f3" stroke-width="2"/>
<path d="M17 38c4-5.6 9-8.4 15-8.4S43 32.4 47 38c-4 5.6-9 8.4-15 8.4S21 43.6 17 38z" fill="#1d8a3a"/>
<circle cx="32" cy="38" r="5.4" fill="#ffffff"/>
<circle cx="32" cy="38" r="2.5" fill="#1d8a3a"/>
</svg>)"},
      {QStringLiteral("file-list"),
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<path d="M5 2.5h9.5L19 7v14.5H5z" fill="#ffffff" stroke="#4f6b8a" stroke-width="1.4" stroke-linejoin="round"/>
<path d="M14.5 2.5V7H19" fill="#dbe5f0" stroke="#4f6b8a" stroke-width="1.4" stroke-linejoin="round"/>
<path d="M8 11h8M8 14h8M8 17h6" stroke="#2f6fb3" stroke-width="1.6" stroke-linecap="round"/>
</svg>)"},
  };
  return art;
}

// imlTasks in its order; the empty names are places the list keeps free.
const char *const kTaskIcons[TaskIconCount] = {"task-backup", "task-watch", "", "", "task-invalid",
                                               "",            "",           "borvane", "marked"};

}  // namespace

QByteArray WatchdogIconSvg(const QString &name) { return watchdogArt().value(name.toLower()); }

QString TaskIconName(int index) {
  if (index < 0 || index >= TaskIconCount) return QString();
  return QString::fromLatin1(kTaskIcons[index]);
}

TSvgIconList *CreateTaskIcons(QObject *parent, int size) {
  auto *list = new TSvgIconList(parent, size);
  list->setObjectName(QStringLiteral("imlTasks"));
  for (int i = 0; i < TaskIconCount; ++i) {
    const QString name = TaskIconName(i);
    list->Add(name, WatchdogIconSvg(name));
  }
  LoadIconSet(QStringLiteral("default"), {list});
  return list;
}

QIcon WatchdogIcon(const QString &name) {
  // Through a list, so that the icon set of the chosen style may replace it.
  TSvgIconList list(nullptr, 16);
  list.Add(name, WatchdogIconSvg(name));
  LoadIconSet(QStringLiteral("default"), {&list});
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64}) {
    list.SetSize(size, size);
    const QPixmap pm = list.Pixmap(0);
    if (!pm.isNull()) icon.addPixmap(pm);
  }
  return icon;
}
