#pragma once
// The desktop shortcut that runs the next step of a schedule: a launcher on
// the desktop that starts BvPlaner with the schedule's name, the options the
// user chose and "/interactive", so that a second run on the same day asks
// before it repeats the step.
#include <QString>
#include <QStringList>

// "BvSched-" and the schedule name without extension.
QString ScheduleShortcutName(const QString &SName);
// The launcher a shortcut name stands for, in the desktop folder.
QString ScheduleShortcutFile(const QString &ShortcutName);
// BvPlaner's arguments: the schedule name, the options (a text of items
// separated by blanks, an item with blanks in double quotes) and "/interactive".
QStringList ScheduleShortcutArguments(const QString &SName, const QString &Options);
// Writes the launcher File that starts Program for the schedule SName. 0, or
// a negative status (see CreateShortcut).
int CreateScheduleShortcut(const QString &File, const QString &Program, const QString &SName, const QString &Options,
                           const QString &WorkDir, const QString &Description, bool RunAsAdmin);
