#pragma once
// Where the backup program writes the log of a backup task, as BvStarter's
// window shows it.
#include <QString>

// The log of TaskFile: its [Global] LogName, or the backup program's name
// (BvPath's file name) with ".log" when it names none; "%taskname%" and the
// other placeholders expanded for the current date and time and the task's
// destination (a volume-label destination resolved while its volume is
// there). A relative name lies in LogDir when that folder exists, else in the
// suite's log folder. Empty for an empty or missing task file.
QString GetTaskLogName(const QString &TaskFile, const QString &BvPath, const QString &LogDir);
