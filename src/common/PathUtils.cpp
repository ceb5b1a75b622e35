/*
 * Takes apart, builds and compares paths as plain text. Existence is checked on disk only for
 * GetExistingDir, and ExpandPath reads the current directory. The extension functions rest on
 * extensionDot, and the folder comparisons rest on AddTrailingDelimiter, which makes "/a" and
 * "/a/" equal. Those comparisons are case-sensitive and resolve neither ".." nor links.
 */
#include "PathUtils.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Position of the last delimiter of Path, or -1.
int lastDelimiter(const QString &Path) { return Path.lastIndexOf(PathDelimiter); }

// Start of the last path component.
int lastComponentStart(const QString &Path) { return lastDelimiter(Path) + 1; }

// Position of the extension dot of the last component, or -1.
int extensionDot(const QString &FileName) {
  const int dot = FileName.lastIndexOf(u'.');
  // A dot in a folder name is not an extension: "/a.b/c" has its dot at 2 but its last component
  // at 5. A leading dot does count, so ".profile" has the extension "profile".
  return dot >= lastComponentStart(FileName) ? dot : -1;
}

// A path that starts with a colon counts as absolute throughout, although it has no leading
// delimiter.
bool isVolumeLabelPath(const QString &Path) { return Path.startsWith(u':'); }

bool isRoot(const QString &Path) { return Path == QStringLiteral("/"); }

bool directoryExists(const QString &Dir) {
  // isDir follows symbolic links, so a link to a folder counts as one.
  return !Dir.isEmpty() && QFileInfo(Dir).isDir();
}

bool isInvalidFileNameChar(QChar c) {
  if (c.unicode() < 32) return true;
  for (const char16_t *p = InvalidFileNameChars; *p; ++p)
    if (c.unicode() == *p) return true;
  return false;
}

}  // namespace

QString AddTrailingDelimiter(const QString &Dir) {
  // An empty text stays empty; a delimiter added to it would name the root.
  if (Dir.isEmpty() || Dir.endsWith(PathDelimiter)) return Dir;
  return Dir + PathDelimiter;
}

QString RemoveTrailingDelimiter(const QString &Dir) {
  // The length test protects the root "/". One delimiter goes at most, so "/a//" becomes "/a/";
  // RemoveTrailingDelimiters takes the whole run.
  if (Dir.length() > 1 && Dir.endsWith(PathDelimiter)) return Dir.left(Dir.length() - 1);
  return Dir;
}

QString RemoveTrailingDelimiters(const QString &Dir) {
  int n = Dir.length();
  while (n > 1 && Dir.at(n - 1) == PathDelimiter) --n;
  return Dir.left(n);
}

bool SameDirectory(const QString &Dir1, const QString &Dir2) {
  return AddTrailingDelimiter(Dir1) == AddTrailingDelimiter(Dir2);
}

bool SamePath(const QString &Dir1, const QString &Dir2) {
  // Differs from SameDirectory for two empty texts, which are equal there but not here.
  return !Dir1.isEmpty() && SameDirectory(Dir1, Dir2);
}

QString ExtractExt(const QString &FileName) {
  const int dot = extensionDot(FileName);
  return dot < 0 ? QString() : FileName.mid(dot + 1);
}

QString RemoveExt(const QString &FileName) {
  const int dot = extensionDot(FileName);
  return dot < 0 ? FileName : FileName.left(dot);
}

QString ChangeExt(const QString &FileName, const QString &Ext) {
  if (FileName.isEmpty()) return QString();
  QString result = RemoveExt(FileName);
  const QString ext = Ext.startsWith(u'.') ? Ext.mid(1) : Ext;
  // An empty Ext, or just ".", removes the old extension along with its dot.
  if (!ext.isEmpty()) result += u'.' + ext;
  return result;
}

QString InsertSuffixExt(const QString &FileName, const QString &Suffix, const QString &Ext) {
  QString result = RemoveExt(FileName) + Suffix;
  if (!Ext.isEmpty()) result += Ext.startsWith(u'.') ? Ext : u'.' + Ext;
  return result;
}

QString InsertSuffix(const QString &FileName, const QString &Suffix) {
  // The suffix goes before the extension: "/d/a.txt" with "_1" gives "/d/a_1.txt".
  return InsertSuffixExt(FileName, Suffix, ExtractExt(FileName));
}

QString SlashesToBackslashes(const QString &S) {
  QString r = S;
  r.replace(u'/', u'\\');
  return r;
}

// Mode 1 replaces the extension, Mode 0 appends Ext unless the name already ends in it in any
// case, and other values append regardless. In Mode 0 "zip" leaves "a.ZIP" alone but turns "a.txt"
// into "a.txt.zip".
QString AddExt(const QString &FileName, const QString &Ext, int Mode) {
  if (FileName.isEmpty() || Ext.isEmpty()) return FileName;
  if (Mode == 1) return ChangeExt(FileName, Ext);
  if (Mode == 0) {
    const QString bare = Ext.startsWith(u'.') ? Ext.mid(1) : Ext;
    const int dot = extensionDot(FileName);
    if (dot >= 0 && FileName.mid(dot + 1).compare(bare, Qt::CaseInsensitive) == 0) return FileName;
  }
  QString result = FileName;
  // Dropping a final dot makes "a." with "txt" come out as "a.txt", not "a..txt".
  if (result.endsWith(u'.')) result.chop(1);
  if (!Ext.startsWith(u'.')) result += u'.';
  return result + Ext;
}

QString JoinPath(const QString &Dir, const QString &Name) {
  if (Name.isEmpty()) return Dir;
  if (Dir.isEmpty()) return Name;
  // Name is appended even when it is absolute; MakeFileName, in contrast, then ignores Dir.
  return AddTrailingDelimiter(Dir) + Name;
}

QString MakeFileName(const QString &Dir, const QString &Name, const QString &DefExt) {
  const QString ext = DefExt.startsWith(u'.') ? DefExt.mid(1) : DefExt;
  QString name = Name;
  // This comes before the test for an absolute name, so "/x/a" with DefExt "txt" also gets its
  // extension.
  if (!name.contains(u'.') && !ext.isEmpty()) name += u'.' + ext;
  if (IsAbsolutePath(name) || Dir.isEmpty()) return name;
  return AddTrailingDelimiter(Dir) + name;
}

QString ShortenPath(const QString &Path, int MaxLen) {
  // A path that fits is never touched: shortening must not make it longer.
  if (MaxLen <= 3 || Path.length() <= MaxLen) return Path;
  // The fallback is exactly MaxLen long: three dots and the last MaxLen - 3 characters.
  const auto tail = [&] { return QStringLiteral("...") + Path.right(MaxLen - 3); };

  // The last delimiter that is not part of the trailing run.
  int end = Path.length();
  while (end > 0 && Path.at(end - 1) == PathDelimiter) --end;
  const int k = end > 0 ? Path.lastIndexOf(PathDelimiter, end - 1) : -1;
  if (k < 0) return tail();

  // Moves j left one folder at a time until the cut is big enough. "/home/user/docs/file.txt" (24)
  // with MaxLen 20 has k = 15; j = 10 would give 23, j = 5 gives 18 and "/home/.../file.txt". The
  // j > 0 guards matter because lastIndexOf takes a start of -1 as the last character, which would
  // restart the search.
  for (int j = k > 0 ? Path.lastIndexOf(PathDelimiter, k - 1) : -1; j >= 0;
       j = j > 0 ? Path.lastIndexOf(PathDelimiter, j - 1) : -1) {
    const int length = Path.length() - (k - j - 1) + 3;
    if (length <= MaxLen) return Path.left(j + 1) + QStringLiteral("...") + Path.mid(k);
  }
  return tail();
}

QString GetParentDir(const QString &Dir) {
  const QString dir = RemoveTrailingDelimiter(Dir);
  const int pos = lastDelimiter(dir);
  // A name without a delimiter is its own parent. GetExistingDir relies on this to notice that it
  // can climb no further.
  if (pos < 0) return dir;
  // The root is what a drive is elsewhere: the parent of "/a" is "/".
  if (pos == 0) return QString(PathDelimiter);
  return dir.left(pos);
}

bool IsSubDir(const QString &Dir, const QString &Path) {
  if (Dir.isEmpty()) return false;
  // The delimiter on both sides keeps "/ab" from counting as below "/a". A folder counts as below
  // itself.
  return AddTrailingDelimiter(Path).startsWith(AddTrailingDelimiter(Dir));
}

bool IsAbsolutePath(const QString &Path) {
  return Path.startsWith(PathDelimiter) || isVolumeLabelPath(Path);
}

QString MakeRelativePath(const QString &BaseDir, const QString &Path) {
  if (BaseDir.isEmpty()) return Path;
  if (SameDirectory(BaseDir, Path)) return QString();
  if (IsSubDir(BaseDir, Path)) return Path.mid(AddTrailingDelimiter(BaseDir).length());
  return Path;
}

QString PathBelowDrive(const QString &FileName) {
  if (!FileName.startsWith(QLatin1String("//"))) return FileName;
  // "//server/share" is the drive part of a share path.
  const int server = FileName.indexOf(u'/', 2);
  if (server < 0) return FileName;
  const int share = FileName.indexOf(u'/', server + 1);
  if (share < 0) return QString();
  // "//server/share/dir/f" is cut at the third single slash boundary, after the share, and yields
  // "dir/f".
  return MakeRelativePath(FileName.left(share), FileName);
}

QString MakeAbsolutePath(const QString &BaseDir, const QString &Path) {
  if (IsAbsolutePath(Path)) return Path;
  // Purely textual: ".." stays in the result, and an empty BaseDir leaves Path relative.
  return AddTrailingDelimiter(BaseDir) + Path;
}

QString ExpandPath(const QString &Path) {
  if (Path.isEmpty() || IsAbsolutePath(Path)) return Path;
  // cleanPath resolves "." and ".." and drops a trailing delimiter. Absolute paths have already
  // returned above and are not cleaned.
  QString result = QDir::cleanPath(QDir::currentPath() + PathDelimiter + Path);
  // A folder given with its trailing delimiter keeps it.
  if (Path.endsWith(PathDelimiter)) result = AddTrailingDelimiter(result);
  return result;
}

QString GetExistingDir(const QString &Dir, const QString &DefaultDir) {
  if (Dir.isEmpty() || !IsAbsolutePath(Dir)) return DefaultDir;
  // A volume label is resolved to its mount point elsewhere; its text alone
  // names no folder that could be walked up.
  if (isVolumeLabelPath(Dir)) return DefaultDir;
  if (directoryExists(Dir)) return Dir;
  // Every step shortens the text, and the walk stops at the root or when a
  // step makes no progress, so it ends for any input.
  QString current = RemoveTrailingDelimiter(Dir);
  for (;;) {
    const QString parent = GetParentDir(current);
    // Reaching the root counts as finding nothing, so a mistyped path yields DefaultDir and not
    // "/". For "/a/b/c" the walk tries "/a/b", then "/a", then gives up.
    if (parent == current || isRoot(parent) || parent.isEmpty()) return DefaultDir;
    if (directoryExists(parent)) return parent;
    current = parent;
  }
}

bool IsValidFileName(const QString &Name) {
  for (const QChar c : Name)
    if (isInvalidFileNameChar(c)) return false;
  // An empty name contains no refused character and passes.
  return true;
}

// Written out by hand and not built from InvalidFileNameChars, so a change there has to be
// repeated here.
QString InvalidFileNameCharsText() { return QStringLiteral("* ? < > : \" / \\ |"); }

QString MakeValidFileName(const QString &Name, QChar ReplaceBy) {
  QString result = Name;
  // Characters are replaced one for one, so the length stays the same: "a", tab, "b" with "_"
  // gives "a_b". ReplaceBy itself is not checked.
  for (QChar &c : result)
    if (isInvalidFileNameChar(c)) c = ReplaceBy;
  return result;
}

bool NotSpecialDir(const QString &Name) {
  return Name != QStringLiteral(".") && Name != QStringLiteral("..");
}

bool NotSpecialDirEx(const QString &Name, const QString &ExcludeFirst) {
  if (!NotSpecialDir(Name)) return false;
  // ExcludeFirst is a set of characters, not a prefix: with "._" a name starting with either one
  // is refused. The empty test must come first because at(0) needs a character.
  return Name.isEmpty() || !ExcludeFirst.contains(Name.at(0));
}
