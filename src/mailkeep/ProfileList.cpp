#include "ProfileList.h"

#include "FileNameCodec.h"
#include "ErrorCodes.h"
#include "FileCopy.h"
#include "GnuGetText.h"
#include "PathUtils.h"
#include "StringFormat.h"
#include "StringUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString KeyName = QStringLiteral("Name");
const QString KeyPath = QStringLiteral("Path");
const QString KeyIsRelative = QStringLiteral("IsRelative");
const QString KeyDefault = QStringLiteral("Default");
const QString InstallPrefix = QStringLiteral("install");

// Only the sections Profile0 to Profile9 are read.
constexpr int MaxProfileSections = 10;

QString ProfileSection(int n) { return QStringLiteral("Profile") + QString::number(n); }

bool IsInstallSection(const QString &Section) {
  return Section.startsWith(InstallPrefix, Qt::CaseInsensitive);
}

// Paths as Thunderbird writes them compare as text, a trailing "/" aside.
bool SameProfilePath(const QString &A, const QString &B) {
  return !A.isEmpty() && !B.isEmpty() && SameDirectory(A, B);
}

// Thunderbird writes its files with LF line ends (a file that came from
// Windows may have CR LF): a rewrite keeps the ends the file had.
bool HasCrLfLineEnds(const QString &FileName) {
  QFile f(FileName);
  return f.open(QIODevice::ReadOnly) && f.readAll().contains("\r\n");
}

QByteArray ThunderbirdIniBytes(const TMemIniFile &Ini, bool CrLf) {
  QByteArray bytes = Ini.SaveToBytes();
  // In UTF-8 the bytes CR LF stand for nothing but a line end.
  const bool utf16 = Ini.Encoding() == TIniEncoding::Utf16LE || Ini.Encoding() == TIniEncoding::Utf16BE;
  if (!CrLf && !utf16) bytes.replace("\r\n", "\n");
  return bytes;
}

[[noreturn]] void RaiseWriteError(const QString &FileName, int Code) {
  throw EWriteError(SafeFormat(BvTrRes("Error writing to \"%s\""), FileName), Code);
}

// A unique hidden name beside Target for one step of a replacement.
QString SideName(const QString &Target, const char *Kind) {
  const QFileInfo fi(Target);
  return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() +
         QStringLiteral(".%1.%2").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
             .arg(QLatin1String(Kind));
}

// Outer is Inner or one of the folders above it (both cleaned, absolute).
bool FolderContains(const QString &Outer, const QString &Inner) {
  if (Outer == Inner) return true;
  return Inner.startsWith(Outer.endsWith(QLatin1Char('/')) ? Outer : Outer + QLatin1Char('/'));
}

// A relative Path names a folder below Thunderbird's folder, never the folder
// itself nor one beside or above it ("..", "a/../..").
bool StaysInside(const QString &DataDir, const QString &Path) {
  const QString base = QDir::cleanPath(QFileInfo(DataDir).absoluteFilePath());
  const QString full = QDir::cleanPath(QFileInfo(DataDir + QLatin1Char('/') + Path).absoluteFilePath());
  return full != base && FolderContains(base, full);
}

[[noreturn]] void RaiseProfileNotFound(const QString &ProfileName) {
  throw EProfileError(SafeFormat(BvTr("Profile \"%s\" not found!"), ProfileName));
}

}  // namespace

// ---------------------------------------------------------------- helpers

bool IsSafeProfileFolder(const QString &Folder) {
  const QString home = QDir::cleanPath(QDir::homePath());
  const QString homeReal = QFileInfo(home).canonicalFilePath();
  QStringList forms{QDir::cleanPath(QFileInfo(Folder).absoluteFilePath())};
  const QString real = QFileInfo(Folder).canonicalFilePath();
  if (!real.isEmpty()) forms << real;
  for (const QString &f : forms) {
    if (f == QLatin1String("/") || FolderContains(f, home)) return false;
    if (!homeReal.isEmpty() && FolderContains(f, homeReal)) return false;
  }
  return true;
}


void ReplaceFilesTogether(const std::vector<TNewContents> &Files) {
  struct TStep {
    QString Target, Temp, Backup;
    bool Replaced = false;
  };
  std::vector<TStep> steps;
  auto cleanUp = [&steps]() {
    for (const TStep &st : steps) {
      if (!st.Temp.isEmpty() && !st.Replaced) QFile::remove(st.Temp);
      if (!st.Backup.isEmpty()) QFile::remove(st.Backup);
    }
  };

  for (const TNewContents &f : Files) {
    TStep st;
    // A link stays a link: the file it names is replaced.
    const QFileInfo fi(f.FileName);
    st.Target = fi.isSymLink() && !fi.canonicalFilePath().isEmpty() ? fi.canonicalFilePath() : f.FileName;
    TAtomicWriteOptions options;
    struct stat old {};
    const QByteArray target = EncodeFileName(st.Target);
    const bool hadOld = ::stat(target.constData(), &old) == 0;
    if (hadOld) options.Mode = int(old.st_mode & 07777);
    st.Temp = SideName(st.Target, "new");
    int code = WriteFileAtomic(st.Temp, f.Bytes, options);
    if (code == 0 && hadOld && ::geteuid() == 0 &&
        ::chown(EncodeFileName(st.Temp).constData(), old.st_uid, old.st_gid) != 0)
      code = ErrnoToWinError(errno, st.Temp);
    if (code != 0) {
      st.Temp.clear();  // WriteFileAtomic left nothing behind
      steps.push_back(st);
      cleanUp();
      RaiseWriteError(f.FileName, code);
    }
    // A second name for the old file, to put it back should a later rename fail.
    if (hadOld) {
      const QString backup = SideName(st.Target, "old");
      if (::link(target.constData(), EncodeFileName(backup).constData()) == 0) st.Backup = backup;
    }
    steps.push_back(st);
  }

  for (size_t i = 0; i < steps.size(); ++i) {
    TStep &st = steps[i];
    if (::rename(EncodeFileName(st.Temp).constData(), EncodeFileName(st.Target).constData()) == 0) {
      st.Replaced = true;
      continue;
    }
    const int code = ErrnoToWinError(errno, st.Target);
    for (size_t j = 0; j < i; ++j)
      if (!steps[j].Backup.isEmpty() &&
          ::rename(EncodeFileName(steps[j].Backup).constData(), EncodeFileName(steps[j].Target).constData()) == 0)
        steps[j].Backup.clear();
    cleanUp();
    RaiseWriteError(Files[i].FileName, code);
  }
  cleanUp();
}


QString GetThunderbirdDir() {
  const QString home = QDir::homePath();
  const QStringList candidates = {
      home + QStringLiteral("/.thunderbird/"),
      home + QStringLiteral("/snap/thunderbird/common/.thunderbird/"),
      home + QStringLiteral("/.var/app/org.mozilla.Thunderbird/.thunderbird/"),
  };
  for (const QString &dir : candidates)
    if (QFileInfo(dir + TbProfilesIniName).isFile()) return dir;
  return candidates.first();
}

bool ProfileHasMailFolder(const QString &ProfileDir) {
  if (ProfileDir.isEmpty()) return false;
  const QString dir = AddTrailingDelimiter(ProfileDir);
  for (const char *sub : {"Mail", "ImapMail", "mail"})
    if (QFileInfo(dir + QLatin1String(sub)).isDir()) return true;
  return false;
}

TMailProfile::TMailProfile(const QString &AProfileName, const QString &APath, const QString &AFullPath,
                           bool ARelative, bool ADefault, int ASection)
    : ProfileName(AProfileName),
      Path(APath),
      FullPath(AFullPath),
      Default(ADefault),
      Relative(ARelative),
      Section(ASection) {}

// ---------------------------------------------------------------- list

QString TProfileList::Name(int Index) const {
  return Index >= 0 && Index < Count() ? FItems[size_t(Index)].Name : QString();
}

TMailProfile *TProfileList::Profile(int Index) const {
  return Index >= 0 && Index < Count() ? FItems[size_t(Index)].Profile.get() : nullptr;
}

int TProfileList::IndexOf(const QString &AProfile) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[size_t(i)].Name.compare(AProfile, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QStringList TProfileList::Names() const {
  QStringList names;
  for (const TItem &item : FItems) names.append(item.Name);
  return names;
}

void TProfileList::Clear() { FItems.clear(); }

int TProfileList::AddProfile(const QString &AProfile, const QString &APath, const QString &AFullPath,
                             bool ARelative, bool ADefault, int ASection) {
  if (DefProfile.isEmpty() && ADefault) DefProfile = AProfile;
  FItems.push_back(TItem{AProfile, std::make_unique<TMailProfile>(GetDisplayName(AProfile), APath, AFullPath,
                                                                  ARelative, ADefault, ASection)});
  return Count() - 1;
}

QString TProfileList::GetDisplayName(const QString &Name) const {
  if (!DefProfile.isEmpty() && Name.compare(DefProfile, Qt::CaseInsensitive) == 0)
    return BvTrRes("Default user");
  return Name;
}

QString TProfileList::GetProfileName(const QString &AProfile) const {
  const int i = IndexOf(AProfile);
  return i < 0 ? AProfile : GetDisplayName(Profile(i)->ProfileName);
}

QString TProfileList::GetPathName(const QString &AProfile) const {
  const TMailProfile *p = Profile(IndexOf(AProfile));
  if (!p) return QString();
  return p->Relative ? TbPathPrefix + p->Path : p->Path;
}

QString TProfileList::GetFullPath(const QString &AProfile) const {
  const TMailProfile *p = Profile(IndexOf(AProfile));
  return p ? p->FullPath : QString();
}

void TProfileList::SetDefault(const QString &AProfile) {
  DefProfile = AProfile;
  const int index = IndexOf(AProfile);
  if (index < 0) return;
  for (TItem &item : FItems) {
    item.Profile->ProfileName = item.Name;
    item.Profile->Default = false;
  }
  TMailProfile *p = Profile(index);
  p->ProfileName = GetDisplayName(Name(index));
  p->Default = true;
}

QString TProfileList::DefaultProfile() {
  QString result;
  if (IsEmpty()) return result;
  if (Count() == 1) {
    result = Name(0);
  } else if (!DefProfile.isEmpty()) {
    result = DefProfile;
  } else if (IsInList(TbDefaultProfileName)) {
    result = Name(IndexOf(TbDefaultProfileName));
  } else if (IsInList(QStringLiteral("default"))) {
    result = Name(IndexOf(QStringLiteral("default")));
  } else {
    result = Name(0);
    for (int i = 0; i < Count(); ++i) {
      if (ExtractExt(Profile(i)->Path).compare(TbDefaultProfileName, Qt::CaseInsensitive) == 0) {
        result = Name(i);
        break;
      }
    }
  }
  SetDefault(result);
  return result;
}

void TProfileList::SetDefaultFromPath(const QString &APath) {
  for (int i = 0; i < Count(); ++i) {
    if (SameProfilePath(Profile(i)->Path, APath)) {
      SetDefault(Name(i));
      return;
    }
  }
}

// ---------------------------------------------------------------- reading

bool TProfileList::ReadUserProfiles(const QString &ProfilePath) {
  TbProf = AddTrailingDelimiter(ProfilePath) + TbProfilesIniName;
  LastError.clear();
  if (!QFileInfo(TbProf).isFile()) return false;
  try {
    ParseProfiles(ProfilePath);
  } catch (const EBvError &e) {
    Clear();
    DefProfile.clear();
    LastError = e.Message();
    return false;
  }
  return !IsEmpty();
}

void TProfileList::ParseProfiles(const QString &ProfilePath) {
  Clear();
  DefProfile.clear();
  const QString dir = AddTrailingDelimiter(ProfilePath);
  // Without a byte-order mark the engine reads UTF-8 when the bytes are
  // valid UTF-8, which is what Thunderbird writes; a mark decides otherwise.
  const TMemIniFile ini(TbProf, TIniEncoding::Utf8NoBom);
  TbEnc = ini.Encoding();

  // The installation's own default profile, when Thunderbird keeps one.
  QString installDefault;
  for (const QString &section : ini.ReadSections()) {
    if (!IsInstallSection(section)) continue;
    const QString hash = section.mid(InstallPrefix.size());
    if (!hash.isEmpty()) {
      try {
        const TMemIniFile installs(dir + TbInstallsIniName, TIniEncoding::Utf8NoBom);
        installDefault = installs.ReadString(hash, KeyDefault, QString());
      } catch (const EBvError &) {
        // An unreadable installs.ini leaves the default to profiles.ini.
      }
    }
    break;
  }

  QString rejected;
  for (int n = 0; n < MaxProfileSections; ++n) {
    const QString section = ProfileSection(n);
    if (!ini.SectionExists(section)) continue;
    const QString name = ini.ReadString(section, KeyName, TbDefaultProfileName);
    const QString path = ini.ReadString(section, KeyPath, QString());
    const bool relative = ini.ReadInteger(section, KeyIsRelative, 1) == 1;
    const bool isDefault = ini.ReadInteger(section, KeyDefault, 0) == 1;
    // A section without Path names no folder of its own (relative to the data
    // folder it would stand for all profiles at once).
    if (path.isEmpty()) continue;
    const QString fullPath = RemoveTrailingDelimiter(relative ? dir + path : path);
    if (!QFileInfo(fullPath).isDir() || IsInList(name)) continue;
    // A crafted Path must not make the home folder or the disk "the profile".
    if ((relative && !StaysInside(dir, path)) || !IsSafeProfileFolder(fullPath)) {
      rejected = SafeFormat(BvTr("The folder \"%s\" of profile \"%s\" is no profile folder."), fullPath, name);
      continue;
    }
    // Only a listed profile can be the default one.
    if (isDefault) DefProfile = name;
    AddProfile(name, path, fullPath, relative, isDefault, n);
  }

  if (!installDefault.isEmpty())
    SetDefaultFromPath(installDefault);
  else if (DefProfile.isEmpty() && !IsEmpty())
    DefProfile = Name(0);
  // Flags and display names follow the default that was settled.
  if (!DefProfile.isEmpty()) SetDefault(DefProfile);
  // "No profiles found" tells why when a folder was refused.
  if (IsEmpty()) LastError = rejected;
}

// ---------------------------------------------------------------- rewriting

QString TProfileList::AdjustUserProfiles(const QString &ProfilePath, const QString &RootDir,
                                         const QString &ProfileName) {
  const int index = IndexOf(ProfileName);
  if (index < 0) RaiseProfileNotFound(ProfileName);
  TMailProfile *p = Profile(index);
  const QString listName = Name(index);
  // Thunderbird would take the whole folder for the profile, and so would the next backup.
  if (!IsSafeProfileFolder(RootDir))
    throw EProfileError(SafeFormat(BvTr("The folder \"%s\" cannot hold a profile!"), RootDir));

  const QString dir = AddTrailingDelimiter(ProfilePath);
  const QString iniName = dir + TbProfilesIniName;
  // A vanished profiles.ini must not be replaced by one that holds a single profile.
  if (!QFileInfo(iniName).isFile()) {
    const int code = ErrnoToWinError(ENOENT, iniName);
    throw EFOpenError(SafeFormat(BvTrRes("Cannot open file \"%s\". %s"), iniName, SystemErrorMessage(code)),
                      code);
  }
  TMemIniFile ini(iniName, TbEnc);
  const bool iniCrLf = HasCrLfLineEnds(iniName);

  // The profile's own section: the one it was read from, unless Thunderbird
  // has renumbered its sections since; never another profile's section.
  auto nameOf = [&ini](const QString &section) { return ini.ReadString(section, KeyName, TbDefaultProfileName); };
  QString section;
  int sectionNr = p->Section;
  if (sectionNr >= 0 && ini.SectionExists(ProfileSection(sectionNr)) &&
      nameOf(ProfileSection(sectionNr)).compare(listName, Qt::CaseInsensitive) == 0) {
    section = ProfileSection(sectionNr);
  } else {
    static const QRegularExpression profileSection(QStringLiteral("^Profile(\\d+)$"),
                                                   QRegularExpression::CaseInsensitiveOption);
    for (const QString &s : ini.ReadSections()) {
      const auto match = profileSection.match(s);
      if (match.hasMatch() && nameOf(s).compare(listName, Qt::CaseInsensitive) == 0) {
        section = s;
        sectionNr = match.captured(1).toInt();
        break;
      }
    }
  }
  if (section.isEmpty()) RaiseProfileNotFound(listName);

  const QString oldPath = ini.ReadString(section, KeyPath, p->Path);
  const QString oldFull = ini.ReadInteger(section, KeyIsRelative, 1) == 1 ? dir + oldPath : oldPath;
  // An installation names its profile by the same descriptor as Path; a
  // descriptor of the other kind for the same folder counts too.
  auto namesOldFolder = [&](const QString &value) {
    if (value.isEmpty() || oldPath.isEmpty()) return false;
    return SameProfilePath(value, oldPath) || SameProfilePath(IsAbsolutePath(value) ? value : dir + value, oldFull);
  };
  const QString newFull = RemoveTrailingDelimiter(RootDir);
  QString newPath = MakeRelativePath(RemoveTrailingDelimiter(ProfilePath), newFull);
  // The data folder itself is no profile folder of its own: name it absolutely.
  if (newPath.isEmpty()) newPath = newFull;
  const bool relative = newPath != newFull;

  ini.WriteString(section, KeyName, listName);
  ini.WriteInteger(section, KeyIsRelative, relative ? 1 : 0);
  ini.WriteString(section, KeyPath, newPath);
  // The key Default stays as Thunderbird wrote it: the list's default is
  // Mailkeep's choice and must not make a second profile Thunderbird's default.

  // Installations that started with the old folder start with the new one.
  for (const QString &s : ini.ReadSections())
    if (IsInstallSection(s) && namesOldFolder(ini.ReadString(s, KeyDefault, QString())))
      ini.WriteString(s, KeyDefault, newPath);

  std::unique_ptr<TMemIniFile> installs;
  const QString installsName = dir + TbInstallsIniName;
  const bool installsCrLf = HasCrLfLineEnds(installsName);
  if (QFileInfo(installsName).isFile()) {
    installs = std::make_unique<TMemIniFile>(installsName, TIniEncoding::Utf8NoBom);
    bool changed = false;
    for (const QString &s : installs->ReadSections()) {
      if (namesOldFolder(installs->ReadString(s, KeyDefault, QString()))) {
        installs->WriteString(s, KeyDefault, newPath);
        changed = true;
      }
    }
    if (!changed) installs.reset();
  }

  // Thunderbird must never find the profile in one file and its
  // installation's default in the other.
  std::vector<TNewContents> files{{iniName, ThunderbirdIniBytes(ini, iniCrLf)}};
  if (installs) files.push_back({installsName, ThunderbirdIniBytes(*installs, installsCrLf)});
  ReplaceFilesTogether(files);
  p->FullPath = newFull;
  p->Path = newPath;
  p->Relative = relative;
  p->Section = sectionNr;
  return GetPathName(listName);
}
