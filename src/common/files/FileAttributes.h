#pragma once
// Attributes and attribute data of files: the Windows attribute bits mapped
// onto the mode, the name and one extended attribute (see files/FileData.h).
#include "files/FileData.h"

#include <QString>

// The attributes of a new, writable regular file that carries no stored
// attribute (a hidden name adds FILE_ATTRIBUTE_HIDDEN).
inline constexpr quint32 NewFileAttributes = FILE_ATTRIBUTE_ARCHIVE;

// ---------------------------------------------------------------------------
// Attributes and file data.

// The file's attributes, times and size. With FollowLink a symbolic link gives
// the data of its target, else the link's own (with the reparse-point bit).
// 0, or the error (2/3 missing, 5 no access, 206 name too long, ...).
quint32 GetFileAttrData(const QString &FileName, TFileAttrData &Data, bool FollowLink);

// Removes (Clear) or adds the bits of Attr. The file is changed only when its
// attributes change; bits Linux cannot keep (hidden on a name without ".",
// directory, ...) are ignored. 0, 2 for a missing file, or the error.
int ChangeFileAttr(const QString &FileName, int Attr, bool Clear, bool FollowLink);
// Gives the file exactly the attributes Attr (as far as Linux can keep them;
// FILE_ATTRIBUTE_NORMAL means none): read-only clears every write permission,
// its absence gives the owner write permission; archive and system go to the
// extended attribute. Changes only what differs. 0 or the error.
quint32 FileSetAttr(const QString &FileName, quint32 Attr, bool FollowLink);

// The name exists and is not a folder (a link counts by its target); FindData
// gets its attribute data.
bool FileExistsNotDir(const QString &Name, TFileAttrData &FindData);
// The size of a directory entry.
qint64 FindDataSize(const TFileAttrData &FindData);

// InitFileData and FileName := the name part of Path; when Path exists
// (folders and hidden files included; a symbolic link stands for its target,
// whose data a copy reads): size, attributes and the three times, Valid true,
// result true. FullPath stays empty; callers set it.
bool ReadFileData(const QString &Path, TFileData &FileData);

// ---------------------------------------------------------------------------
// Times of files on disk, as their attribute data gives them.

// The last-write time, following links; false and 0 when the file cannot be read.
bool GetFileLastWriteTime(const QString &FileName, TFileTime &FileTime);
// The last-write time as a UTC date-time (no time-zone change); 0 when the file
// cannot be read.
TDateTime GetFileLastWriteTime(const QString &FileName);
TDateTime GetFileAgeUtc(const QString &FileName);
