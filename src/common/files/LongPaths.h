#pragma once
// Long paths and the file operations that take them.
//
// Linux needs no extended-length form: XlPathName returns the path as it is,
// and a name the file system cannot hold fails in the operation itself with
// error 206 ("The filename or extension is too long"). The Xl* routines are
// kept so that callers read as they always did; results are 0 or an error in
// the suite's code space.
#include "files/FileData.h"

#include <QString>

// The path unchanged.
QString XlPathName(const QString &Path);

// Whether Dir is a folder. With FollowLink a symbolic link counts by its
// target, without it a link is never a folder.
bool XlDirectoryExists(const QString &Dir, bool FollowLink);
// Whether Path can be read and is a folder (a link counts by its target).
bool IsDirectory(const QString &Path);
// Creates Dir with all missing parents; true when it is a folder afterwards.
// On failure errno says why.
bool XlForceDirectories(const QString &Dir);
// FileSetAttr (files/FileUtils.h) with Attr masked to the bits a copy carries
// over (0x31A7: read-only, hidden, system, archive, normal, temporary,
// offline, not content-indexed). 0 or the error.
quint32 XlSetFileAttr(const QString &FileName, quint32 Attr, bool FollowLink);
// Whether FileName exists and is not a folder. With FollowLink a link counts
// by its target (a dangling link does not exist), without it by itself.
bool XlFileExists(const QString &FileName, bool FollowLink);

// Deletes a file (a link itself, never its target). With ClearReadOnly the
// read-only attribute is cleared first; when that fails its code is returned
// (2 for a missing file) and nothing is deleted. 0 or the error.
quint32 XlDeleteFile(const QString &FileName, bool ClearReadOnly);
// XlDeleteFile when the file exists (links followed), else 0.
quint32 XlDeleteExistingFile(const QString &FileName, bool ClearReadOnly);
// Moves or renames a file or folder. An existing NewName is not replaced
// (183). Across file systems a file is copied (contents, permissions, times,
// named streams, ACL) and the source deleted only after the copy is complete;
// a folder cannot be moved there (17). 0 or the error.
quint32 XlMoveFile(const QString &OldName, const QString &NewName);
// True when the name exists and is not a folder (links followed); FindData
// gets its data.
bool XlFindFile(const QString &FileName, TFileAttrData &FindData);
// The attributes, -1 when missing.
int XlFileGetAttr(const QString &FileName, bool FollowLink);
// ChangeFileAttr (files/FileUtils.h).
int XlChangeFileAttr(const QString &FileName, int Attr, bool Clear, bool FollowLink);
