/*
 * Looks up icon files by name and chooses what a launcher's icon entry holds. FindThemeIcon walks
 * the folders of IconSearchFolders in order, and DesktopIconValue turns to the program's own svg
 * when that search finds nothing. Nothing is cached, so each call reads the environment and the
 * disk again.
 */
#include "IconTheme.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {

// The fallback theme every desktop reads, and the formats a launcher's icon may have.
const char *const kFallbackTheme = "hicolor";
const char *const kIconSuffixes[] = {".png", ".svg", ".xpm"};

QString EnvOr(const char *name, const QString &fallback) {
  const QString value = qEnvironmentVariable(name);
  // A variable that is set but empty counts as unset.
  return value.isEmpty() ? fallback : value;
}

QString FileIn(const QDir &folder, const QString &name) {
  // The order of the table decides within one folder: a .png wins over an .svg of the same name.
  for (const char *suffix : kIconSuffixes) {
    const QFileInfo fi(folder, name + QLatin1String(suffix));
    if (fi.isFile()) return fi.absoluteFilePath();
  }
  return QString();
}

}  // namespace

QStringList IconSearchFolders() {
  const QString home = QDir::homePath();
  QStringList folders;
  folders << EnvOr("XDG_DATA_HOME", home + QStringLiteral("/.local/share")) + QStringLiteral("/icons");
  folders << home + QStringLiteral("/.icons");
  const QStringList dataDirs = EnvOr("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"))
                                   .split(QLatin1Char(':'), Qt::SkipEmptyParts);
  for (const QString &d : dataDirs) folders << QDir::cleanPath(d) + QStringLiteral("/icons");
  folders << QStringLiteral("/usr/share/pixmaps");
  return folders;
}

QString FindThemeIcon(const QString &Name) {
  // A slash would let the name lead out of the folders searched.
  if (Name.isEmpty() || Name.contains(QLatin1Char('/'))) return QString();
  const QStringList folders = IconSearchFolders();
  // A desktop knows the theme from its index (the hicolor-icon-theme package
  // brings it); its folders may then lie below any of the icon folders.
  const bool themeKnown = std::any_of(folders.cbegin(), folders.cend(), [](const QString &folder) {
    return QFileInfo(folder + QLatin1Char('/') + QLatin1String(kFallbackTheme) + QStringLiteral("/index.theme")).isFile();
  });
  for (const QString &folder : folders) {
    // Every size and context of the theme: <size>/<context>/<name>.<ext>.
    const QDir theme(folder + QLatin1Char('/') + QLatin1String(kFallbackTheme));
    if (themeKnown && theme.exists()) {
      // Folders come sorted by name, so the first hit is not the best size: "128x128" is looked at
      // before "48x48".
      for (const QString &size : theme.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir sizeDir(theme.filePath(size));
        for (const QString &context : sizeDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
          const QString file = FileIn(QDir(sizeDir.filePath(context)), Name);
          if (!file.isEmpty()) return file;
        }
      }
    }
    // Loose files count even where no index.theme was found, and one here wins over a themed icon
    // in a later folder.
    const QString loose = FileIn(QDir(folder), Name);
    if (!loose.isEmpty()) return loose;
  }
  return QString();
}

QString ProgramIconFile(const QString &ProgramFolder, const QString &Name) {
  // For the program folder /opt/x/bin cleanPath folds the ".." away, giving /opt/x/share/icons and
  // so on. The file's existence is left to the caller to test.
  return QDir::cleanPath(ProgramFolder + QStringLiteral("/../share/icons/") + QLatin1String(kFallbackTheme) +
                         QStringLiteral("/scalable/apps/") + Name + QStringLiteral(".svg"));
}

QString DesktopIconValue(const QString &Name, const QString &ProgramFolder) {
  if (Name.isEmpty() || !FindThemeIcon(Name).isEmpty()) return Name;
  const QString own = ProgramIconFile(ProgramFolder, Name);
  return QFileInfo(own).isFile() ? own : Name;
}
