/*
 * Derives a shortcut's name from its schedule's name, without the extension.
 */
#include "PlanerShortcut.h"

#include "PathUtils.h"

namespace {

const QString ShortcutPrefix = QStringLiteral("BvSched-");

}  // namespace

QString ScheduleShortcutName(const QString &SName) { return ShortcutPrefix + RemoveExt(SName); }
