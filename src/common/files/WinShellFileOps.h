#pragma once
// The shell's file operations as the programs use them: copy, move and delete
// of files and folders, and the trash. A move is a rename (across file systems:
// copy, verify, then delete the source) and the recycle bin is the freedesktop
// trash. Nothing here shows a window or raises: the routines return status
// codes in the suite's error space.
#include <QString>

class QObject;

// Operations of ShellItemOperation and ShellFileOperation.
enum TShellOperation : int { soMove = 1, soCopy = 2, soDelete = 3, soRename = 4 };
// The one flag with an effect on Linux: deletions go to the trash.
inline constexpr quint32 ShellFlagAllowUndo = 0x40;

// Operation soMove or soCopy puts Source (a file or a folder) at Dest, the
// full name it gets, with the named streams of its files and folders (where
// Dest's file system keeps them); missing folders of Dest are created, an existing folder
// at Dest receives the contents of a folder Source, existing files are
// replaced (each through a temporary file, so a file is either the old one or
// the complete copy). A move renames; across file systems it copies, checks
// the copy against the source and only then deletes the source (a failure
// removes what was copied and keeps the source). soDelete removes Source, or
// moves it to the trash with ShellFlagAllowUndo (a failing trash never falls
// back to deleting). Owner and the other flags (progress and confirmation
// windows) have no effect. Result: 0, or a negative status (HResultFromError).
int ShellItemOperation(QObject *Owner, const QString &Source, const QString &Dest, int Operation,
                       quint32 Flags);
int ShellCopyItem(QObject *Owner, const QString &Source, const QString &Dest, bool Quiet);
int ShellMoveItem(QObject *Owner, const QString &Source, const QString &Dest, bool Quiet);
// Deletes a folder (or a file), to the trash with ToRecycleBin.
int ShellDeleteItem(QObject *Owner, const QString &Dir, bool ToRecycleBin, bool Quiet);

// The same operations with plain results: 0 or a code of the suite's error
// space (soRename renames within one folder). ProgressTitle has no effect.
int ShellFileOperation(QObject *Owner, const QString &Source, const QString &Dest,
                       const QString &ProgressTitle, quint32 Operation, quint16 Flags);
int ShellCopyFiles(QObject *Owner, const QString &Source, const QString &Dest, const QString &ProgressTitle,
                   bool Quiet);
int ShellMoveFiles(QObject *Owner, const QString &Source, const QString &Dest, const QString &ProgressTitle,
                   bool Quiet);
// The first half of a move, for a caller that records the new place before the
// old one goes: on one file system Source is renamed to Dest in one step
// (Renamed is set); across file systems it is copied with every file checked
// against its source, and the source stays for the caller to remove. Dest
// must not exist. A failure leaves the source as it was and takes back what
// the copy made.
int ShellCopyOrRename(const QString &Source, const QString &Dest, bool &Renamed);
// The same for a Dest that exists, an empty folder that cannot take Source's
// place (a mount point): the content of the folder Source is copied into it,
// every file checked against its source. A failure takes back what the copy
// made, and Dest is empty again.
int ShellCopyIntoFolder(const QString &Source, const QString &Dest);
int ShellDeleteFiles(QObject *Owner, const QString &Path, const QString &ProgressTitle, bool ToRecycleBin,
                     bool Quiet);

// Test seam: with Force set, moves take the way across file systems (copy,
// verify, delete) even within one file system.
void SetShellMoveAcrossDevices(bool Force);
