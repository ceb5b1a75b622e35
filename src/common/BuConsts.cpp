#include "BuConsts.h"

#include "FileNameCodec.h"
#include "FileCopy.h"
#include "PathUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

// ---------------------------------------------------------------------------
// Process-wide state. Written during start-up only.

QString IniDir;
QString MainIniName;
QString CurrentUserName;

TBvSettings BvSettings;

void SetIniDir(const QString &Dir) {
  IniDir = Dir.isEmpty() ? QString() : AddTrailingDelimiter(Dir);
  MainIniName = IniDir.isEmpty() ? QString() : IniDir + BvMainIniFileName;
}

namespace {

bool sameFile(const QString &a, const QString &b) {
  const QFileInfo fa(a), fb(b);
  if (QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath())) return true;
  return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

}  // namespace

// ---------------------------------------------------------------------------
// Folders.

QString GetUserAppDataDir() {
  QString dir = DecodeFileName(qgetenv("XDG_CONFIG_HOME"));
  // A relative XDG_CONFIG_HOME is invalid and ignored.
  if (!dir.startsWith(QLatin1Char('/'))) {
    const QString home = DecodeFileName(qgetenv("HOME"));
    if (!home.startsWith(QLatin1Char('/'))) return QString();
    dir = AddTrailingDelimiter(home) + QStringLiteral(".config");
  }
  return RemoveTrailingDelimiters(QDir::cleanPath(dir));
}

QString GetAppDataSubDir(const QString &SubDir, bool ForceCreate) {
  const QString base = GetUserAppDataDir();
  if (base.isEmpty()) return PrgPath;
  const QString dir = AddTrailingDelimiter(base) + SubDir;
  if (ForceCreate && !QDir().mkpath(dir)) return PrgPath;
  return dir;
}

QString GetUserDocumentsDir() {
  return RemoveTrailingDelimiters(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString GetProgramFilesDir() {
  // Installed programs live in <prefix>/bin; a program run from elsewhere
  // (a build tree, a portable folder) is its own prefix.
  const QString dir = RemoveTrailingDelimiters(PrgPath);
  if (dir.isEmpty()) return QString();
  const QFileInfo fi(dir);
  if (fi.fileName() == QLatin1String("bin") && fi.absolutePath() != dir)
    return RemoveTrailingDelimiters(fi.absolutePath());
  return dir;
}

void GetSuitePaths(QString &AppPath, QString &UserPath, QString &ProgPath) {
  AppPath = GetAppDataSubDir(BvSettingsSubDir, false);
  UserPath = AddTrailingDelimiter(GetUserDocumentsDir());
  ProgPath = AddTrailingDelimiter(GetProgramFilesDir());
}

void GetAppAndUserPath(QString &AppPath, QString &UserPath) {
  QString progPath;
  GetSuitePaths(AppPath, UserPath, progPath);
}

QString ResolveSettingsDir(const QString &Dir) {
  if (Dir.startsWith(QLatin1Char('/'))) return AddTrailingDelimiter(Dir);
  // Without an application-data folder the program folder is the only place
  // that belongs to the suite (the file-system root never does).
  QString base = GetUserAppDataDir();
  if (base.isEmpty()) base = RemoveTrailingDelimiters(PrgPath);
  return AddTrailingDelimiter(AddTrailingDelimiter(base) + Dir);
}

// ---------------------------------------------------------------------------
// Carrying settings files over.

bool ImportAppDataSettings(const QString &FileName) {
  const QString candidate =
      AddTrailingDelimiter(GetAppDataSubDir(BvSettingsSubDir, false)) + QFileInfo(FileName).fileName();
  if (sameFile(candidate, FileName)) return true;
  if (QFileInfo::exists(FileName) || !QFileInfo::exists(candidate)) return false;
  // Current settings exist: even when the copy fails, the previous version's
  // must not be imported in their place.
  CopyFileAtomic(candidate, FileName);
  return true;
}

bool ImportOldSettings(const QString &AppDataDir, const QString &FileName) {
  if (AppDataDir.isEmpty()) return false;
  const QString old = AddTrailingDelimiter(AppDataDir) + BvOldSettingsSubDir + QFileInfo(FileName).fileName();
  if (QFileInfo::exists(FileName) || !QFileInfo::exists(old)) return false;
  return CopyFileAtomic(old, FileName);
}
