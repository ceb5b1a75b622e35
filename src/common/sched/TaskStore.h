#pragma once
// Where scheduled tasks live: one task file per task,
// $XDG_DATA_HOME/borvane/tasks/<folder path>/<name>.xml, the root folder "\"
// being tasks/ itself, and the runner's state of each beside it
// (<name>.state). Task and folder names match without regard to case; a name
// is a file name of the suite (IsValidFileName), never "." or "..", and a
// folder name never begins with "." (the runner keeps its own files in
// tasks/.taskrun).
#include "TaskDefinition.h"
#include "TaskSchedError.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>

// The error for a name that is no valid task or folder name.
inline constexpr int kInvalidTaskNameCode = int(0x8007007Bu);
// The largest task file that is read: a task is a few kilobytes, and a file
// of gigabytes must neither slow down a tick nor fill its memory.
inline constexpr qint64 kTaskFileMaxBytes = 4 << 20;
// The error for a task or folder that does not exist.
inline constexpr int kTaskNotFoundCode = int(0x80070002u);
inline constexpr int kFolderNotFoundCode = int(0x80070003u);

// The store's root folder (not created).
QString TaskStoreRoot();

// 0 when Name may name a task, else kInvalidTaskNameCode.
int CheckTaskName(const QString &Name);
// A folder path in its stored form: "\" for the root, else "\A\B" (slashes
// taken as backslashes, doubled and trailing ones dropped). Raises
// ETaskSchedError (kInvalidTaskNameCode) for a path holding an invalid name.
QString NormalizeTaskFolderPath(const QString &Path);
// The folder of the store that holds a folder path's tasks.
QString TaskFolderDir(const QString &FolderPath);

// Makes a folder of the store and the folders up to it, new ones owner-only.
// With Close, the folders of the store on the way that the user owns lose
// their write permission for group and others (the runner runs no task from
// such a folder). False when the folder cannot be made.
bool MakeTaskStoreDir(const QString &Dir, bool Close = true);

// A task file of a folder.
struct TStoredTask {
  QString Name;  // as the file names it
  QString File;  // full path of "<name>.xml"
};
// The tasks of a store folder in name order (without regard to case).
QVector<TStoredTask> ListTaskFiles(const QString &Dir);
// The subfolders of a store folder in name order (hidden ones left out).
QStringList ListTaskSubFolders(const QString &Dir);
// The task file of Name in Dir, matched without regard to case; empty when
// there is none.
QString FindTaskFile(const QString &Dir, const QString &Name);
// The task file for a task path ("\A\Name" or "Name" for the root folder);
// empty when there is no such task. Raises for an invalid path.
QString FindTaskFileByPath(const QString &TaskPath);
// The task path of a task file of the store ("\A\Name").
QString TaskPathOfFile(const QString &File);

// Reads a task file; raises ETaskSchedError (the file's error as an HRESULT,
// or SCHED_E_MALFORMEDXML with the reason, also for a file larger than
// kTaskFileMaxBytes) when it cannot be read.
TTaskDefinition LoadTaskFile(const QString &File);
// The same for a task file opened already (File names it in messages).
TTaskDefinition ReadOpenTaskFile(QFile &Opened, const QString &File);
// Writes a task file through a temporary file (the old one stays until the
// new one is complete). Raises ETaskSchedError when a text holds a character
// that a task file cannot carry (E_INVALIDARG) or the file cannot be written.
// The file is the user's only (0600), its folders are made by MakeTaskStoreDir.
void SaveTaskFile(const QString &File, const TTaskDefinition &Definition);
