#include "BuConsts.h"

#include "platform/WinApiUtils.h"

#include "FileCopy.h"
#include "GnuGetText.h"
#include "PathUtils.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

#include <climits>
#include <cstring>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Process-wide state. Written during start-up only.

QString PrgPath;
QString PrgName;
QString PrgFileName;
QString CfgFileName;
TFileVersionInfo PrgVersionInfo;

QString IniDir;
QString MainIniName;
QString CurrentUserName;

TBvSettings BvSettings;

bool IsWin64 = false;
bool Is64BitProcess = false;
bool ScreenReaderActive = false;
QString RightsYears;
QLocale SuiteFormatSettings;

namespace {

// The running executable, symbolic links resolved, so that the files shipped
// beside the real program file are found.
QString runningExecutable() {
  char buf[PATH_MAX + 1];
  const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return QString();
  buf[n] = '\0';
  return QFile::decodeName(QByteArray(buf, int(n)));
}

void setIdentity(const QString &programFile) {
  if (programFile.isEmpty()) return;
  const QFileInfo fi(programFile);
  PrgFileName = fi.absoluteFilePath();
  PrgPath = AddTrailingDelimiter(fi.absolutePath());
  PrgName = fi.completeBaseName();
}

void setStartupFlags() {
  IsWin64 = IsWindows64Bit();
  Is64BitProcess = IsNative64BitProcess();
  RightsYears = QStringLiteral(BV_FIRST_YEAR "-%1 ").arg(QDate::currentDate().year());
  SuiteFormatSettings = QLocale::system();
}

// The start-up section: identity and flags are there before main() runs.
[[maybe_unused]] const bool startupDone = [] {
  setIdentity(runningExecutable());
  setStartupFlags();
  return true;
}();

// The version record the library carries for every program that registers none.
TFileVersionInfo builtInVersionInfo() {
  TFileVersionInfo info;
  info.Company = QStringLiteral(BV_COMPANY_NAME);
  info.Version = QStringLiteral(BV_VERSION);
  info.Copyright = QStringLiteral("© " BV_FIRST_YEAR " " BV_COMPANY_NAME);
  info.ProductName = QStringLiteral(BV_PRODUCT_NAME);
  info.ProductVersion = QStringLiteral(BV_VERSION);
  return info;
}

// A function-local holder: programs register their record from their own
// static initialisers, which may run before this unit's.
std::optional<TFileVersionInfo> &ownVersionResource() {
  static std::optional<TFileVersionInfo> info = builtInVersionInfo();
  return info;
}

// The file's version with its last part removed (4.8.1.27 gives 4.8.1), as the
// version of a program file is shown.
QString shortFileVersion(const QString &version) {
  const int p = version.lastIndexOf(QLatin1Char('.'));
  return p < 0 ? version : version.left(p);
}

bool sameFile(const QString &a, const QString &b) {
  const QFileInfo fa(a), fb(b);
  if (QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath())) return true;
  return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

}  // namespace

void InitProgramIdentity(const QString &ProgramFile) {
  QString file = ProgramFile;
  if (file.isEmpty() && QCoreApplication::instance()) file = QCoreApplication::applicationFilePath();
  if (file.isEmpty()) file = runningExecutable();
  setIdentity(file);
  setStartupFlags();
  // Asked once the application exists: the answer comes over the session bus.
  ScreenReaderActive = IsScreenReaderActive();
}

// ---------------------------------------------------------------------------
// Version record blobs.

bool ParseVersionInfoBlob(const char *Data, std::size_t Size, TFileVersionInfo &Info) {
  Info = TFileVersionInfo();
  const std::size_t markerLen = std::strlen(BV_VERSION_INFO_MARKER);
  if (!Data || Size <= markerLen || std::memcmp(Data, BV_VERSION_INFO_MARKER, markerLen) != 0 ||
      Data[markerLen] != '\0')
    return false;
  std::size_t pos = markerLen + 1;
  while (pos < Size && Data[pos] != '\0') {
    const char *entry = Data + pos;
    const std::size_t len = strnlen(entry, Size - pos);
    const QString text = QString::fromUtf8(entry, int(len));
    pos += len + 1;
    const int eq = text.indexOf(QLatin1Char('='));
    if (eq <= 0) continue;
    const QString key = text.left(eq);
    // Trailing blanks are not part of a value, as with every version record.
    QString value = text.mid(eq + 1);
    while (value.endsWith(QLatin1Char(' '))) value.chop(1);
    if (key == QLatin1String("CompanyName")) Info.Company = value;
    else if (key == QLatin1String("FileDescription")) Info.Description = value;
    else if (key == QLatin1String("FileVersion")) Info.Version = value;
    else if (key == QLatin1String("InternalName")) Info.InternalName = value;
    else if (key == QLatin1String("LegalCopyright")) Info.Copyright = value;
    else if (key == QLatin1String("Comments")) Info.Comments = value;
    else if (key == QLatin1String("ProductName")) Info.ProductName = value;
    else if (key == QLatin1String("ProductVersion")) Info.ProductVersion = value;
  }
  return true;
}

bool RegisterProgramVersionBlob(const char *Data, std::size_t Size) {
  TFileVersionInfo info;
  if (!ParseVersionInfoBlob(Data, Size, info)) return false;
  ownVersionResource() = info;
  return true;
}

bool ReadProgramVersionResource(TFileVersionInfo &Info) {
  Info = TFileVersionInfo();
  if (!ownVersionResource()) return false;
  Info = *ownVersionResource();
  return true;
}

void SetProgramVersionResource(const std::optional<TFileVersionInfo> &Info) { ownVersionResource() = Info; }

// ---------------------------------------------------------------------------
// Folders.

QString GetUserAppDataDir() {
  QString dir = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
  // A relative XDG_CONFIG_HOME is invalid and ignored.
  if (!dir.startsWith(QLatin1Char('/'))) {
    const QString home = QFile::decodeName(qgetenv("HOME"));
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

QString GetIniPath(const QString &Default) {
  const QString value = RegReadString(HKEY_CURRENT_USER, BvRegistryKey, BvIniPathValue);
  return value.isEmpty() ? Default : value;
}

QString ResolveSettingsDir(const QString &Dir) {
  if (Dir.startsWith(QLatin1Char('/'))) return AddTrailingDelimiter(Dir);
  // Without an application-data folder the program folder is the only place
  // that belongs to the suite (the file-system root never does).
  QString base = GetUserAppDataDir();
  if (base.isEmpty()) base = RemoveTrailingDelimiters(PrgPath);
  return AddTrailingDelimiter(AddTrailingDelimiter(base) + Dir);
}

QString InitIniDir(const QString &Default) {
  QString dir = ResolveSettingsDir(GetIniPath(Default));
  if (!QDir().mkpath(dir)) dir = ResolveSettingsDir(Default);
  IniDir = dir;
  MainIniName = IniDir + BvMainIniFileName;
  return IniDir;
}

// ---------------------------------------------------------------------------
// Version texts.

QString FormatVersionText(const QString &Version, int Components) {
  QString v = Version;
  const int dots = int(v.count(QLatin1Char('.')));
  if (dots >= Components) {
    for (int i = 0; i < dots - Components + 1; ++i) {
      const int p = v.lastIndexOf(QLatin1Char('.'));
      if (p < 0) break;  // a version keeps at least its first part
      v.truncate(p);
    }
  }
  return BvTrRes("Version") + QLatin1Char(' ') + v;
}

QString GetProgramVersionText(int Components, const QString &DefaultVersion) {
  QString version = PrgVersionInfo.Version;
  if (version.isEmpty()) {
    TFileVersionInfo info;
    version = ReadProgramVersionResource(info) ? shortFileVersion(info.Version) : DefaultVersion;
  }
  return FormatVersionText(version, Components);
}

void GetProgramInfoEx(const QString &DefName, const QString &DefVersion, const QString &DefNotice,
                      int Components, QString &Name, QString &VersionPart, QString &FileDate) {
  TFileVersionInfo info;
  if (ReadProgramVersionResource(info)) {
    if (info.InternalName.isEmpty()) info.InternalName = DefName;
  } else {
    info = TFileVersionInfo();
    info.InternalName = DefName;
    info.Version = DefVersion;
    info.Copyright = DefNotice;
  }
  PrgVersionInfo = info;
  PrgVersionInfo.Comments = GetProgramVersionText(Components, QStringLiteral("0.0.0.0"));
  Name = PrgVersionInfo.InternalName;
  VersionPart = QStringLiteral(" (") + PrgVersionInfo.Comments + QLatin1Char(')');
  const QFileInfo fi(PrgFileName);
  FileDate = fi.exists() ? QLocale().toString(fi.lastModified().date(), QLocale::ShortFormat) : QString();
}

void GetProgramInfo(const QString &DefName, const QString &DefVersion, const QString &DefNotice,
                    int Components, QString &Title, QString &FileDate) {
  QString name, versionPart;
  GetProgramInfoEx(DefName, DefVersion, DefNotice, Components, name, versionPart, FileDate);
  Title = name + versionPart;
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

QString ProgramDisplayName() {
  return PrgVersionInfo.InternalName.isEmpty() ? PrgName : PrgVersionInfo.InternalName;
}

QString ProgramVersionName() {
  return PrgVersionInfo.Version.isEmpty() ? QStringLiteral(BV_VERSION) : PrgVersionInfo.Version;
}
