#pragma once
// The scheduled tasks that run a schedule. A task runs the schedule named by
// the last positional argument of its action that starts BvPlaner (as the
// program reads its own command line); the wizard names such a task
// "Schedule-" and the schedule's name and keeps "Schedule-" and the name as
// its identity. When a schedule is renamed its tasks follow it, so that none
// is left starting a schedule that no longer exists.
#include <QString>

class TWinTaskFolder;

// Makes every task of Folder that starts the program AppFilter for the
// schedule OldName (compared without regard to case) run NewName: the
// schedule's name in its arguments, its identity, and its name when it is
// the wizard's name for the old schedule and the new one is free. A renamed
// task is stored under its new name before the old one is removed, so that a
// failure never loses it. Returns false, with the reason in Error, when a
// task could not be stored or removed; Changed gets the number of tasks that
// run the new name now.
bool RenameScheduleTasks(TWinTaskFolder &Folder, const QString &AppFilter, const QString &OldName,
                         const QString &NewName, int &Changed, QString &Error);
