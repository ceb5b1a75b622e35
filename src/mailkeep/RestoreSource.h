#pragma once
// Where a backup of a Thunderbird profile lies and what kind of copy it is.
// The main backup program mirrors the profile folder below the backup folder
// (/home/u/.thunderbird/x.default becomes <backup>/home/u/.thunderbird/x.default)
// and stores each file plain, gzipped (".gz", ".gze" when encrypted) or as a
// zip archive of its own (".zip"). The profile's "prefs.js" tells which.
#include <QString>

// Kinds of a profile copy: the value UnCompress of the restore task.
enum TBackupKind : int {
  bkNone = -1,  // no profile copy in the folder
  bkPlain = 0,  // plain copies
  bkGzip = 1,   // gzip files, encrypted ones too
  bkZip = 3,    // one zip archive per file
};

// The kind of the copy in Dir, by the first of "prefs.js.zip", "prefs.js.gz",
// "prefs.js.gze" and "prefs.js" that is a file there.
int GetBackupKind(const QString &Dir);
// The file that made GetBackupKind(Dir) decide; empty for bkNone.
QString BackupKindFile(const QString &Dir);
// The copy in Dir can be restored: it is a profile copy, and its preferences
// file and the folder itself can be read. Clearing a profile for a copy that
// turns out unreadable would lose the mail and restore nothing.
bool BackupCopyReadable(const QString &Dir);

// Where the main backup program put the copy of ProfileDir in the backup
// folder Base: Base, the folder that stands for the profile's drive
// (DriveId; none on Linux), then the profile's path below its drive, which
// never climbs above Base ("..").
QString ExpectedCopyFolder(const QString &Base, const QString &DriveId, const QString &ProfileDir);
