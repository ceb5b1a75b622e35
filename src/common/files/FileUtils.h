#pragma once
// File-level operations below the copy threads: attributes, small directory
// tests, the buffered copy that carries time stamp and attributes over, access
// control lists, permissions, links and the names behind open files.
//
// Results are 0 or an error in the suite's code space (ErrorCodes.h)
// unless said otherwise; only CopyFileWithAttr raises.
//
// Named streams are "user." extended attributes; CopyAltStreams (in
// files/NamedStreams.h, included here) copies every one of them, the attributes and
// property sets the suite keeps there included, so a copy keeps all of them.
#include "files/FileAttributes.h"
#include "files/NamedStreams.h"  // CopyAltStreams
#include "files/FileData.h"
#include "files/FileTimes.h"

#include <QString>

// Creates FileName (or empties it) and writes the UTF-8 byte-order mark
// EF BB BF. 0 or the error.
quint32 CreateUtf8TextFile(const QString &FileName);
// True when the file does not exist, else whether deleting it succeeded.
bool DeleteFileIfExists(const QString &FileName);
// True when Dir holds no entry (a folder that does not exist counts as empty).
bool IsEmptyDir(const QString &Dir);
// The folder's last-write time (local) as a DOS date-time; -1 when Dir is no folder.
int DirAge(const QString &Dir);
// The same as a local date-time; false when Dir is no folder.
bool GetDirDateTime(const QString &Dir, TDateTime &DateTime);

// Same file: the same device and inode (links followed), so a hard link or a
// symbolic link to a file is recognised whatever its name. False when either
// is missing.
bool IsSameFile(const QString &Name1, const QString &Name2);

// ---------------------------------------------------------------------------
// Copying.

// Copies the contents of Source into Dest (created or replaced in place) in
// blocks of BufferSize bytes. 0 at once when both are the same file. A short
// write gives 112. 0 or the first error; never raises.
int CopyFileData(const QString &Source, const QString &Dest, int BufferSize);

// Copies Source to Dest with its last-write time, permissions and the
// attributes Attr (the source's own when Attr < 0). The copy is written under
// a temporary name in Dest's folder and replaces Dest only when complete, so a
// failure leaves the previous Dest as it was and no partial file; a read-only
// Dest is replaced too. Nothing happens when both are the same file. Raises
// ECopyError (files/ExtFileStream.h) with the suite's file-error texts and the
// error code.
void CopyFileWithAttr(const QString &Source, const QString &Dest, int Attr, int BufferSize);

// Copies the access-control list of Source onto Dest (for folders also the
// default list that new entries inherit); the group and other permission bits
// follow it. A file system without ACLs on either side is no error. 0 or the error.
quint32 CopyFileAcl(const QString &Source, const QString &Dest);

// Gives Dest the permission bits of Source (set-user-id, set-group-id and
// sticky included) and, when running as root, its owner and group. Symbolic
// links are followed. 0 or the error.
quint32 CopyFileMode(const QString &Source, const QString &Dest);
// The same from the source's status as the caller read it (st_mode, st_uid
// and st_gid are taken).
quint32 CopyFileMode(const struct stat &SourceStat, const QString &Dest);

// ---------------------------------------------------------------------------
// Names and links.

// When FileName is a symbolic link: true and the absolute, fully resolved
// name of what it finally points to (a relative target is taken relative to
// the link's folder). False for anything else or a dangling link.
bool GetLinkTarget(const QString &FileName, QString &Target);

// The current name of the file behind an open file descriptor; false when
// the descriptor is invalid or its file has no name any more (deleted).
bool GetFileNameFromHandle(int Handle, QString &FileName);
