#include "WatchdogIcons.h"

#include "ui/look/SvgIconList.h"
#include "ui/look/ZipImages.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

// imlTasks in its order; the empty names are places the list keeps free.
const char *const kTaskIcons[TaskIconCount] = {"task-backup", "task-watch", "task-failed", "",      "task-invalid",
                                               "",            "",           "borvane",     "marked"};

}  // namespace

// The pictures are the plain set's files, built into the toolkit.
QByteArray WatchdogIconSvg(const QString &name) { return BuiltinIconSvg(name); }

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
