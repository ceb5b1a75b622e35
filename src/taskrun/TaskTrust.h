#pragma once
// What the runner runs: as cron treats crontabs, only task files and folders
// of the store that are the user's own and that nobody else may change. A
// file another account planted, a folder others may write, or a link (which
// may lead anywhere, also back into the store) is passed over and reported.
#include "sched/TaskDefinition.h"

#include <QString>

#include <sys/stat.h>

// Why the runner refuses a task file (Folder false) or a folder below the
// store's root, from its lstat: a link, no regular file (folder), another
// owner, write permission for group or others. Empty when it may be read.
QString RefusalOf(const struct stat &St, bool Folder);
// The line for the runner's log: "not run: "<path>" <reason>".
QString RefusalText(const QString &Path, const QString &Reason);
// The same for the store's root, which may be reached through a link.
QString RefusalOfRoot(const QString &Root);

// RefusalText for a task file of the store, or for the first folder from the
// store's root down to it, that RefusalOf refuses; empty when none is.
// FoldersOnly: the folders alone.
QString RefusalOfTaskFile(const QString &File, bool FoldersOnly = false);
// Reads a task file that the runner may run: the file itself (never through
// a link) and every folder from the store's root down to it must pass
// RefusalOf. Raises ETaskSchedError with the reason, or as LoadTaskFile does
// (a file too large is refused before it is read).
TTaskDefinition LoadRunnableTaskFile(const QString &File);
