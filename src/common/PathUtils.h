#pragma once
// Text-only path routines used throughout the suite: trailing delimiters,
// extensions, joining, absolute and relative paths, parent folders,
// comparisons, valid file names and a display shortener.
//
// Paths use "/" and are compared case-sensitively. A Linux path has no drive
// part; the root "/" stands where a drive's root would be. A path that begins
// with ":" is a volume-label path (":Label:/rest"); it counts as absolute
// here and is resolved to a mount point elsewhere.
//
// Only GetExistingDir and ExpandPath look at the disk (and the process's
// current folder); everything else works on the text alone.
#include <QChar>
#include <QString>

// The path delimiter of the suite's paths.
inline constexpr QChar PathDelimiter = u'/';

// Dir with a trailing "/" added when missing; an empty Dir stays empty.
QString AddTrailingDelimiter(const QString &Dir);
// Dir without one trailing "/"; the root "/" stays as it is.
QString RemoveTrailingDelimiter(const QString &Dir);
// Dir without any trailing "/"; a root "/" (or "//") becomes "/".
QString RemoveTrailingDelimiters(const QString &Dir);

// Both folders, each with a trailing delimiter, are the same text.
bool SameDirectory(const QString &Dir1, const QString &Dir2);
// As SameDirectory, but false when Dir1 is empty.
bool SamePath(const QString &Dir1, const QString &Dir2);

// The extension without its dot: the text after the last "." of the last
// path component; empty when that component holds no ".".
QString ExtractExt(const QString &FileName);
// FileName without its extension (from the last "." of the last component
// on); unchanged when that component has no ".".
QString RemoveExt(const QString &FileName);
// Empty for an empty FileName; else RemoveExt(FileName) followed by "." and
// Ext when Ext is not empty (a leading "." of Ext is dropped first).
QString ChangeExt(const QString &FileName, const QString &Ext);
// Adds an extension. Mode 0: only when FileName does not already have the
// extension Ext (compared without case, like every extension list of the
// suite); mode 1: ChangeExt; mode 2 and any other value: a trailing "." of
// FileName is dropped and Ext appended, with a "." unless Ext begins with one.
// An empty FileName or Ext leaves FileName unchanged.
QString AddExt(const QString &FileName, const QString &Ext, int Mode = 0);
// FileName without its extension, then Suffix, then Ext (given a leading "."
// when it has none; nothing when empty).
QString InsertSuffixExt(const QString &FileName, const QString &Suffix, const QString &Ext);
// Suffix put before the extension: report.docx and ".bak-1" give
// report.bak-1.docx; Makefile gives Makefile.bak-1.
QString InsertSuffix(const QString &FileName, const QString &Suffix);
// Every "/" replaced by "\" (names of archives written on Windows compare so).
QString SlashesToBackslashes(const QString &S);

// Dir when Name is empty; Name when Dir is empty; else Dir, "/" and Name.
QString JoinPath(const QString &Dir, const QString &Name);
// Name with ".DefExt" appended when Name holds no "." at all; then Name
// itself when it is absolute or Dir is empty, else Dir, "/" and Name.
QString MakeFileName(const QString &Dir, const QString &Name, const QString &DefExt = QString());

// Shortens a path for display to at most MaxLen characters, replacing
// folders in front of the last component by "...". Paths that fit, and any
// path when MaxLen <= 3, are returned unchanged.
QString ShortenPath(const QString &Path, int MaxLen);

// The parent folder: Dir without trailing delimiter, cut before its last "/".
// "/a/b/" gives "/a"; "/a" gives the root "/"; "/" gives "/"; a text without
// "/" (or a volume-label prefix such as ":Label:") is returned unchanged.
QString GetParentDir(const QString &Dir);
// Path is Dir or lies below it (textually). False for an empty Dir.
bool IsSubDir(const QString &Dir, const QString &Path);
// Path begins with "/", or is a volume-label path (begins with ":").
bool IsAbsolutePath(const QString &Path);
// Empty when Path is BaseDir itself; the part below BaseDir when Path lies
// below it; else Path unchanged.
QString MakeRelativePath(const QString &BaseDir, const QString &Path);
// The path below the drive part. A Linux path has none and is returned
// unchanged; only a share path "//server/share/rest" gives "rest".
QString PathBelowDrive(const QString &FileName);
// Path when absolute; else BaseDir, "/" and Path.
QString MakeAbsolutePath(const QString &BaseDir, const QString &Path);
// Path when absolute; else Path taken from the process's current folder,
// with "." and ".." folded away. Empty stays empty.
QString ExpandPath(const QString &Path);

// The nearest existing folder of Dir: Dir itself when it exists, else the
// closest existing parent below the root. DefaultDir when Dir is empty,
// relative, a volume-label path, or when no folder below the root exists.
// Ends for every input.
QString GetExistingDir(const QString &Dir, const QString &DefaultDir);

// The characters a file name of the suite may not hold besides control
// characters. Kept to the strictest common set so that names stay valid on
// the FAT, exFAT and NTFS media and network shares that backups are written to.
inline constexpr const char16_t *InvalidFileNameChars = u"\"*/:<>?\\|";
// No control character (below 32) and none of InvalidFileNameChars; true for
// an empty Name.
bool IsValidFileName(const QString &Name);
// The characters IsValidFileName rejects as the messages list them, separated
// by blanks: * ? < > : " / \ |
QString InvalidFileNameCharsText();
// Every character that IsValidFileName rejects replaced by ReplaceBy.
QString MakeValidFileName(const QString &Name, QChar ReplaceBy = u'_');

// False for "." and "..", else true (filter of folder scans).
bool NotSpecialDir(const QString &Name);
// NotSpecialDir, and Name does not begin with any of the characters of ExcludeFirst.
bool NotSpecialDirEx(const QString &Name, const QString &ExcludeFirst);
