/*
 * Translates the shell's folder numbers and identifiers into XDG directories, and writes and reads
 * `.desktop` launchers. A known-folder identifier is mapped to a folder number and resolved by
 * GetSpecialFolder, except for Downloads, which has no number here. A shortcut passes through two
 * layers of quoting: BuildExecLine applies the Exec quotes first and the string escapes second,
 * and ParseExecLine undoes them in the opposite order. parseDesktopFile therefore hands out raw
 * values, and ReadShortcutEx decodes each text value itself. A change to one direction has to be
 * matched in the other, or launchers written here no longer read back the same.
 */
#include "WinShell.h"

#include "IconTheme.h"

#include "BuConsts.h"
#include "ErrorCodes.h"
#include "FileCopy.h"
#include "FileNameCodec.h"
#include "PathUtils.h"
#include "WinApiUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// A launcher file that is not a desktop entry or has no Exec line.
constexpr int kInvalidShortcutData = 13;

QString standardFolder(QStandardPaths::StandardLocation location) {
  // writableLocation gives an empty string when the location cannot be determined, so callers that
  // append a subfolder test for that first.
  return RemoveTrailingDelimiters(QStandardPaths::writableLocation(location));
}

// A folder of the user-dirs file that QStandardPaths does not offer
// (XDG_TEMPLATES_DIR="$HOME/Templates"); the default below HOME otherwise.
QString xdgUserDir(const QString &key, const QString &fallback) {
  const QString home = QDir::homePath();
  QFile f(GetUserAppDataDir() + QStringLiteral("/user-dirs.dirs"));
  if (f.open(QIODevice::ReadOnly)) {
    const QString prefix = key + QLatin1Char('=');
    // The first line with the key and a usable path decides. A line whose path is neither absolute
    // nor under $HOME is skipped and the search goes on, so the fallback is reached only when no
    // line qualifies.
    for (const QByteArray &raw : f.readAll().split('\n')) {
      QString line = QString::fromUtf8(raw).trimmed();
      if (!line.startsWith(prefix)) continue;
      line = line.mid(prefix.size());
      if (line.size() >= 2 && line.startsWith(QLatin1Char('"')) && line.endsWith(QLatin1Char('"')))
        line = line.mid(1, line.size() - 2);
      // "$HOME" is five characters, hence mid(5): with the home folder /home/u, "$HOME/Templates"
      // becomes /home/u/Templates. No other variable is expanded.
      if (line.startsWith(QStringLiteral("$HOME")))
        line = home + line.mid(5);
      else if (!line.startsWith(QLatin1Char('/')))
        continue;  // only absolute or $HOME-relative paths are valid
      return RemoveTrailingDelimiters(line);
    }
  }
  return home + QLatin1Char('/') + fallback;
}

// The environment variable's value when it is set and not empty.
QString envFolder(const char *name) { return RemoveTrailingDelimiters(DecodeFileName(qgetenv(name))); }

}  // namespace

// ---------------------------------------------------------------------------
// Folders

QString GetUserProfileFolder() { return RemoveTrailingDelimiters(QDir::homePath()); }
QString GetDocumentsFolder() { return GetUserDocumentsDir(); }
QString GetAppDataFolder() { return GetUserAppDataDir(); }
QString GetDesktopFolder() { return standardFolder(QStandardPaths::DesktopLocation); }

QString GetProgramFilesFolder(quint8 Kind) {
  const QString prefix = GetProgramFilesDir();
  // An empty prefix has to stay empty: appending to it would give "/share", a path at the root
  // that looks valid.
  const auto common = [&]() { return prefix.isEmpty() ? QString() : prefix + QStringLiteral("/share"); };
  QString env;
  // The top bit of Kind is masked off, so 0x82 is handled like 2. Numbers without a case of their
  // own give the prefix.
  switch (Kind & 0x7F) {
    case 1: return common();
    case 2: env = envFolder("ProgramFiles(x86)"); return env.isEmpty() ? prefix : env;
    case 3: env = envFolder("CommonProgramFiles(x86)"); return env.isEmpty() ? common() : env;
    case 4: env = envFolder("ProgramW6432"); return env.isEmpty() ? prefix : env;
    case 5: env = envFolder("CommonProgramW6432"); return env.isEmpty() ? common() : env;
    default: return prefix;
  }
}

QString GetSpecialFolder(int Csidl) {
  const QString data = standardFolder(QStandardPaths::GenericDataLocation);
  QString dir;
  // The mask removes sfFlagCreate (0x8000) before the number is looked up: 0x8007 selects
  // sfStartup, and the flag is tested again once the path is known.
  switch (Csidl & 0xFF) {
    case sfDesktop:
    case sfDesktopDirectory: dir = GetDesktopFolder(); break;
    case sfPersonal: dir = GetDocumentsFolder(); break;
    case sfStartup:
      dir = GetAppDataFolder();
      // Without the test an unknown configuration folder would turn into "/autostart" at the root,
      // and sfFlagCreate would then try to create it there.
      if (!dir.isEmpty()) dir += QStringLiteral("/autostart");
      break;
    case sfPrograms:
    case sfStartMenu:
      if (!data.isEmpty()) dir = data + QStringLiteral("/applications");
      break;
    case sfMyMusic: dir = standardFolder(QStandardPaths::MusicLocation); break;
    case sfMyVideo: dir = standardFolder(QStandardPaths::MoviesLocation); break;
    case sfMyPictures: dir = standardFolder(QStandardPaths::PicturesLocation); break;
    case sfFonts:
      if (!data.isEmpty()) dir = data + QStringLiteral("/fonts");
      break;
    case sfTemplates:
      dir = xdgUserDir(QStringLiteral("XDG_TEMPLATES_DIR"), QStringLiteral("Templates"));
      break;
    case sfAppData: dir = GetAppDataFolder(); break;
    case sfLocalAppData: dir = data; break;
    case sfInternetCache: dir = standardFolder(QStandardPaths::GenericCacheLocation); break;
    case sfCommonAppData: dir = RemoveTrailingDelimiters(GetAllUsersProfile()); break;
    case sfProgramFiles: dir = GetProgramFilesFolder(0); break;
    case sfProgramFilesX86: dir = GetProgramFilesFolder(2); break;
    case sfProgramFilesCommon: dir = GetProgramFilesFolder(1); break;
    case sfProgramFilesCommonX86: dir = GetProgramFilesFolder(3); break;
    case sfProfile: dir = GetUserProfileFolder(); break;
    default: return QString();
  }
  if (dir.isEmpty()) return QString();
  // Only the create flag touches the disk; without it the path is returned whether or not the
  // folder exists. mkpath also makes missing parents and succeeds for a folder that is already
  // there, so an empty result means that creating it failed.
  if ((Csidl & sfFlagCreate) && !QDir().mkpath(dir)) return QString();
  return dir;
}

QString GetStartupFolder() { return GetSpecialFolder(sfStartup); }

QString GetKnownFolder(const QUuid &FolderId) {
  // Built once, on the first call. The values carry no sfFlagCreate, so asking for a known folder
  // never creates it.
  static const QHash<QUuid, int> map = {
      {KnownFolder::Profile, sfProfile},
      {KnownFolder::Documents, sfPersonal},
      {KnownFolder::RoamingAppData, sfAppData},
      {KnownFolder::LocalAppData, sfLocalAppData},
      {KnownFolder::Desktop, sfDesktop},
      {KnownFolder::Startup, sfStartup},
      {KnownFolder::Programs, sfPrograms},
      {KnownFolder::Music, sfMyMusic},
      {KnownFolder::Pictures, sfMyPictures},
      {KnownFolder::Videos, sfMyVideo},
      {KnownFolder::Templates, sfTemplates},
      {KnownFolder::ProgramFiles, sfProgramFiles},
      {KnownFolder::ProgramFilesCommon, sfProgramFilesCommon},
      {KnownFolder::ProgramFilesX86, sfProgramFilesX86},
      {KnownFolder::ProgramFilesCommonX86, sfProgramFilesCommonX86},
  };
  if (FolderId == KnownFolder::Downloads) return standardFolder(QStandardPaths::DownloadLocation);
  const auto it = map.constFind(FolderId);
  return it == map.constEnd() ? QString() : GetSpecialFolder(it.value());
}

void RefreshDesktop() {}

// ---------------------------------------------------------------------------
// Desktop shortcuts

QString ShortcutFileName(const QString &LinkName) {
  if (LinkName.isEmpty()) return LinkName;
  // ".lnk" matches in any case, ".desktop" only in lower case: "Editor.LNK" becomes
  // "Editor.desktop", while "Editor.Desktop" becomes "Editor.Desktop.desktop". Other dots are left
  // alone, so "Notes.v2" becomes "Notes.v2.desktop".
  if (LinkName.endsWith(QStringLiteral(".lnk"), Qt::CaseInsensitive))
    return LinkName.left(LinkName.size() - 4) + QStringLiteral(".desktop");
  if (LinkName.endsWith(QStringLiteral(".desktop"))) return LinkName;
  return LinkName + QStringLiteral(".desktop");
}

namespace {

// Escapes of a string value: backslash, line breaks, tab; a leading blank as \s.
QString escapeValue(const QString &s) {
  // Line breaks must be escaped because the file holds one key per line. A blank needs "\s" only
  // at the very start, since parseDesktopFile strips the blanks that follow "="; blanks further on
  // survive as they are.
  QString r;
  r.reserve(s.size() + 8);
  for (int i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    if (c == QLatin1Char('\\'))
      r += QStringLiteral("\\\\");
    else if (c == QLatin1Char('\n'))
      r += QStringLiteral("\\n");
    else if (c == QLatin1Char('\t'))
      r += QStringLiteral("\\t");
    else if (c == QLatin1Char('\r'))
      r += QStringLiteral("\\r");
    else if (c == QLatin1Char(' ') && i == 0)
      r += QStringLiteral("\\s");
    else
      r += c;
  }
  return r;
}

QString unescapeValue(const QString &s) {
  QString r;
  r.reserve(s.size());
  for (int i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    // A backslash at the very end has nothing to escape and is kept as an ordinary character.
    if (c != QLatin1Char('\\') || i + 1 >= s.size()) {
      r += c;
      continue;
    }
    // The character after the backslash is consumed here, so in "\\n" the two backslashes make one
    // and the "n" stays a letter. Replacing the escapes one kind after another would wrongly find
    // a line break in it.
    const QChar n = s[++i];
    switch (n.unicode()) {
      case 's': r += QLatin1Char(' '); break;
      case 'n': r += QLatin1Char('\n'); break;
      case 't': r += QLatin1Char('\t'); break;
      case 'r': r += QLatin1Char('\r'); break;
      case '\\': r += QLatin1Char('\\'); break;
      default:  // not an escape of string values: kept for the Exec quoting rules
        r += c;
        r += n;
    }
  }
  return r;
}

// Finds characters below 0x20 for which escapeValue has no escape. Line feed, tab and carriage
// return have one and are accepted.
bool hasControlChars(const QString &s) {
  for (const QChar c : s)
    if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t') && c != QLatin1Char('\r'))
      return true;
  return false;
}

// An Exec argument, quoted when it holds a reserved character.
QString quoteExecArg(const QString &arg) {
  static const QString reserved = QStringLiteral(" \t\n\r\"'\\><~|&;$*?#()`");
  // An empty argument must be written as "" or it would vanish between two blanks and shift the
  // arguments after it.
  bool quote = arg.isEmpty();
  for (const QChar c : arg)
    if (reserved.contains(c)) {
      quote = true;
      break;
    }
  QString r;
  if (quote) {
    r += QLatin1Char('"');
    for (const QChar c : arg) {
      // Inside the quotes only these four characters take a backslash. escapeValue later doubles
      // each backslash again, so the argument C:\x becomes "C:\\x" here and "C:\\\\x" in the file.
      if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
        r += QLatin1Char('\\');
      r += c;
    }
    r += QLatin1Char('"');
  } else {
    r = arg;
  }
  // "%" is doubled in quoted and unquoted arguments alike, because expandPercents runs on both
  // when reading: 100% is written as 100%% and comes back as 100%.
  return r.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

// Removes "%%" and field codes from an unquoted argument; false when the
// argument was nothing but a field code.
bool expandPercents(const QString &token, QString &out) {
  out.clear();
  bool hadCode = false;
  for (int i = 0; i < token.size(); ++i) {
    // A single "%" at the end of the argument starts no code and is kept.
    if (token[i] != QLatin1Char('%') || i + 1 >= token.size()) {
      out += token[i];
      continue;
    }
    const QChar n = token[++i];
    if (n == QLatin1Char('%'))
      out += n;
    else
      hadCode = true;  // %f %u %i %c %k ...: the launcher's own values, never ours
  }
  // "%f" alone leaves nothing and is dropped as an argument, while "--file=%f" stays as "--file=".
  // An argument that was empty from the start held no code, so it is kept.
  return !(hadCode && out.isEmpty());
}

// What parseDesktopFile found. Values still hold their string escapes and need exactly one
// decoding: ParseExecLine does that for Exec, unescapeValue for the other texts.
struct TDesktopEntry {
  QHash<QString, QString> Keys;  // raw values of the group "Desktop Entry"
  bool HasGroup = false;
};

TDesktopEntry parseDesktopFile(const QByteArray &data) {
  TDesktopEntry entry;
  bool inGroup = false;
  for (const QByteArray &raw : data.split('\n')) {
    QString line = QString::fromUtf8(raw);
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    // The trimmed copy only serves to classify the line. The value is cut from the untrimmed line,
    // so blanks at its end are preserved.
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char('#'))) continue;
    if (t.startsWith(QLatin1Char('['))) {
      // Any other group header, such as "[Desktop Action new]", switches collecting off, which
      // keeps the Exec line of an action from being taken for that of the program.
      inGroup = t == QStringLiteral("[Desktop Entry]");
      entry.HasGroup = entry.HasGroup || inGroup;
      continue;
    }
    if (!inGroup) continue;
    const int eq = line.indexOf(QLatin1Char('='));
    // Lines without "=" or with nothing before it are ignored.
    if (eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    QString value = line.mid(eq + 1);
    while (value.startsWith(QLatin1Char(' ')) || value.startsWith(QLatin1Char('\t'))) value.remove(0, 1);
    // For a key given twice the first value wins. Translated keys such as "Comment[de]" are stored
    // under their full name and do not replace "Comment".
    if (!entry.Keys.contains(key)) entry.Keys.insert(key, value);
  }
  return entry;
}

// The suffix alone is not enough: a name ending in ".png" that is no existing file is treated by
// CreateShortcutEx as the name of a themed icon.
bool isImageFile(const QString &path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return (suffix == QStringLiteral("svg") || suffix == QStringLiteral("png") ||
          suffix == QStringLiteral("xpm")) &&
         QFileInfo(path).isFile();
}

}  // namespace

// Quoting comes before the string escapes, so the backslashes added by quoteExecArg are themselves
// escaped.
QString BuildExecLine(const QStringList &Argv) {
  QStringList parts;
  parts.reserve(Argv.size());
  for (const QString &a : Argv) parts << quoteExecArg(a);
  return escapeValue(parts.join(QLatin1Char(' ')));
}

// Splits the decoded value in one pass. Quotes may open in the middle of an argument, and
// adjoining parts join: a"b c"d gives the single argument "ab cd". An empty value succeeds with an
// empty Argv, so a caller that needs a program has to test for that.
bool ParseExecLine(const QString &Value, QStringList &Argv) {
  Argv.clear();
  const QString s = unescapeValue(Value);
  QString token;
  // inToken is kept apart from the text because "" begins an argument that has no characters;
  // testing token for emptiness would lose it.
  bool inToken = false, quoted = false;
  const auto finish = [&]() {
    QString arg;
    if (expandPercents(token, arg)) Argv << arg;
    token.clear();
    inToken = false;
  };
  for (int i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    if (quoted) {
      // Within quotes a backslash is removed only before the four characters quoteExecArg escapes;
      // before any other it is part of the text.
      if (c == QLatin1Char('\\') && i + 1 < s.size() && QStringLiteral("\"`$\\").contains(s[i + 1])) {
        token += s[++i];
      } else if (c == QLatin1Char('"')) {
        quoted = false;
      } else {
        token += c;
      }
    } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
      if (inToken) finish();
    } else if (c == QLatin1Char('"')) {
      quoted = true;
      inToken = true;
    } else {
      token += c;
      inToken = true;
    }
  }
  // A quote still open at the end makes the whole value unusable, so the arguments collected so
  // far are discarded too.
  if (quoted) {
    Argv.clear();
    return false;
  }
  if (inToken) finish();
  return true;
}

int CreateShortcutEx(const QString &LinkName, const QString &Target, const QString &IconFile,
                     const QStringList &Arguments, const QString &WorkDir, const QString &Description,
                     int IconIndex, bool RunAsAdmin) {
  if (Target.isEmpty() || LinkName.isEmpty()) return HResultFromError(ERROR_INVALID_PARAMETER_CODE);
  // These texts end up as values in the file, so they are checked together before anything is
  // created on disk.
  const QStringList texts = QStringList(Arguments) << Target << WorkDir << Description << IconFile;
  for (const QString &a : texts)
    if (hasControlChars(a)) return HResultFromError(ERROR_INVALID_PARAMETER_CODE);
  const QString fileName = ShortcutFileName(LinkName);
  const QFileInfo fi(fileName);

  QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
  // Only the last suffix is removed: "My.App.desktop" is shown as "My.App".
  text += QStringLiteral("Name=") + escapeValue(fi.completeBaseName()) + QLatin1Char('\n');
  if (!Description.isEmpty())
    text += QStringLiteral("Comment=") + escapeValue(Description) + QLatin1Char('\n');
  text += QStringLiteral("Exec=") + BuildExecLine(QStringList{Target} + Arguments) + QLatin1Char('\n');
  if (!WorkDir.isEmpty()) text += QStringLiteral("Path=") + escapeValue(WorkDir) + QLatin1Char('\n');
  if (!IconFile.isEmpty()) {
    QString icon;
    if (isImageFile(IconFile)) {
      icon = QFileInfo(IconFile).absoluteFilePath();
    } else {
      // For the icon file "Editor.exe" with index 2 the name becomes "editor-2"; index 0 gives
      // plain "editor".
      icon = QFileInfo(IconFile).completeBaseName().toLower();
      if (IconIndex > 0) icon += QStringLiteral("-%1").arg(IconIndex);
      // A suite that is not installed where the desktop looks for icons
      // names its program's icon by its file.
      icon = DesktopIconValue(icon, QFileInfo(IconFile).absolutePath());
    }
    if (!icon.isEmpty()) text += QStringLiteral("Icon=") + escapeValue(icon) + QLatin1Char('\n');
  }
  text += QStringLiteral("Terminal=false\n");
  if (RunAsAdmin) text += QStringLiteral("X-Borvane-RunAsAdmin=true\n");

  if (!QDir().mkpath(fi.absolutePath())) return HResultFromError(ErrnoToWinError(errno, fi.absolutePath()));
  // A launcher must be executable before desktops run it.
  TAtomicWriteOptions options;
  options.Mode = 0755;
  const int code = WriteFileAtomic(fileName, text.toUtf8(), options);
  // WriteFileAtomic reports a positive error code or 0; only an error is converted, so success
  // stays 0.
  return code ? HResultFromError(code) : 0;
}

int CreateShortcut(const QString &LinkName, const QString &Target, const QStringList &Arguments,
                   const QString &WorkDir, const QString &Description, bool RunAsAdmin) {
  // With the target as icon file the icon is named after the program: /opt/app/Viewer asks for
  // "viewer".
  return CreateShortcutEx(LinkName, Target, Target, Arguments, WorkDir, Description, 0, RunAsAdmin);
}

int ReadShortcutEx(const QString &LinkName, QString &Target, QStringList &Arguments, QString &WorkDir,
                   QString &Description, bool &RunAsAdmin) {
  // The outputs are cleared first and filled only after the Exec line has been accepted, so every
  // failure leaves them empty and RunAsAdmin false.
  Target.clear();
  Arguments.clear();
  WorkDir.clear();
  Description.clear();
  RunAsAdmin = false;
  const QString fileName = ShortcutFileName(LinkName);
  // A missing file is reported as the plain positive code, unlike the other failures, which are
  // negative. Callers must therefore compare with 0 and not merely test for a negative result.
  if (fileName.isEmpty() || !QFileInfo::exists(fileName)) return ERROR_FILE_NOT_FOUND_CODE;
  QFile f(fileName);
  // Reset so that a value left by an earlier call is not taken for the cause; if the failed open
  // sets none, access denied is reported.
  errno = 0;
  if (!f.open(QIODevice::ReadOnly)) {
    const int code = errno ? ErrnoToWinError(errno, fileName) : ERROR_ACCESS_DENIED_CODE;
    return HResultFromError(code);
  }
  // At most 1 MiB is read, which bounds the memory used when the name leads to a huge file. Keys
  // beyond that point are not seen.
  const TDesktopEntry entry = parseDesktopFile(f.read(1024 * 1024));
  QStringList argv;
  if (!entry.HasGroup || !ParseExecLine(entry.Keys.value(QStringLiteral("Exec")), argv) || argv.isEmpty())
    return HResultFromError(kInvalidShortcutData);
  Target = argv.takeFirst();
  Arguments = argv;
  WorkDir = unescapeValue(entry.Keys.value(QStringLiteral("Path")));
  Description = unescapeValue(entry.Keys.value(QStringLiteral("Comment")));
  // Only the exact text "true" counts; a missing key or any other spelling gives false.
  RunAsAdmin = entry.Keys.value(QStringLiteral("X-Borvane-RunAsAdmin")) == QStringLiteral("true");
  return 0;
}

bool ReadShortcut(const QString &LinkName, QString &Target, QStringList &Arguments, QString &WorkDir,
                  QString &Description) {
  bool runAsAdmin = false;
  return ReadShortcutEx(LinkName, Target, Arguments, WorkDir, Description, runAsAdmin) == 0;
}
