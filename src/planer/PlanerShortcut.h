#pragma once
// The desktop shortcut that runs the next step of a schedule: a launcher on
// the desktop that starts BvPlaner with the schedule's name, the options the
// user chose and "/interactive", so that a second run on the same day asks
// before it repeats the step. The launcher itself is written by the desktop
// shortcut dialog's writer.
#include <QString>

// "BvSched-" and the schedule name without extension.
QString ScheduleShortcutName(const QString &SName);
