#pragma once
// Thunderbird's profiles as Mailkeep sees them: the list read from the
// files "profiles.ini" and "installs.ini" in Thunderbird's data folder, which
// profile counts as the default one, how profiles are named on screen, and the
// rewrite of a profile's entry after its data moved.
//
// Thunderbird on Linux keeps its data folder in ~/.thunderbird and writes both
// files in UTF-8 without byte-order mark. A profile's Path is relative to the
// data folder ("/" separators, IsRelative=1) or absolute. Names of profiles
// compare without regard to case, paths with it.
#include "Exceptions.h"
#include "IniFileUtils.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A profile named in a request is not in profiles.ini.
BV_DECLARE_ERROR(EProfileError, EBvError)

inline const QString TbProfilesIniName = QStringLiteral("profiles.ini");
inline const QString TbInstallsIniName = QStringLiteral("installs.ini");
// The profile name Thunderbird gives its first profile, used for a missing Name.
inline const QString TbDefaultProfileName = QStringLiteral("default-release");
// Prefix of a relative path in GetPathName.
inline const QString TbPathPrefix = QStringLiteral("<Thunderbird>/");

// Thunderbird's data folder, with trailing "/": the first of ~/.thunderbird,
// the Snap and the Flatpak data folder that holds a profiles.ini; else
// ~/.thunderbird/.
QString GetThunderbirdDir();

// The profile folder holds mail: its "Mail" (local folders) or "ImapMail"
// subfolder exists. Thunderbird on Linux spells them with capitals.
bool ProfileHasMailFolder(const QString &ProfileDir);

// A profile folder is backed up, moved and restored whole: it must never be
// the root of the disk, the home folder or a folder above it, also not
// through a link.
bool IsSafeProfileFolder(const QString &Folder);

// New contents of a file.
struct TNewContents {
  QString FileName;
  QByteArray Bytes;
};

// Replaces the files together, so that Thunderbird never finds one of its
// files new and the other old: each is written in full to a file of its own
// beside the old one (beside the file a link names), and only when all of
// them are on disk do they take the old ones' places, keeping the old
// permission bits (and, for root, owner). Should a rename fail, those done are
// undone. Raises EWriteError for the file that failed; every file is then as
// it was and nothing is left behind.
void ReplaceFilesTogether(const std::vector<TNewContents> &Files);

// One profile.
class TMailProfile {
 public:
  TMailProfile(const QString &AProfileName, const QString &APath, const QString &AFullPath, bool ARelative,
               bool ADefault, int ASection = -1);

  QString ProfileName;  // display name (see TProfileList::GetDisplayName)
  QString Path;         // the Path value of profiles.ini
  QString FullPath;     // absolute folder of the profile, without trailing "/"
  bool Default;         // this profile is the default one
  bool Relative;        // Path is relative to the Thunderbird folder
  // Number n of the section "Profile" + n it was read from; -1 when it was
  // added by hand. A rewrite addresses this section and no other.
  int Section;
};

// The profiles of one Thunderbird folder, in the order of their sections.
// Each entry is the name as written in profiles.ini with its profile object.
class TProfileList {
 public:
  TProfileList() = default;
  TProfileList(const TProfileList &) = delete;
  TProfileList &operator=(const TProfileList &) = delete;

  QString DefProfile;  // name of the default profile, empty until known
  QString TbProf;      // full name of profiles.ini
  // The encoding profiles.ini was read with; rewrites keep it.
  TIniEncoding TbEnc = TIniEncoding::Utf8NoBom;
  // Why the last ReadUserProfiles found nothing when profiles.ini exists but
  // could not be read, or named only folders that cannot be a profile; empty
  // otherwise.
  QString LastError;

  int Count() const { return int(FItems.size()); }
  bool IsEmpty() const { return FItems.empty(); }
  // The name as written in profiles.ini.
  QString Name(int Index) const;
  TMailProfile *Profile(int Index) const;
  // Position of the profile (case-insensitive), -1 when it is not listed.
  int IndexOf(const QString &AProfile) const;
  QStringList Names() const;
  void Clear();

  // Reads the profiles of the Thunderbird folder ProfilePath. A missing
  // profiles.ini leaves the list as it was; one that cannot be read gives an
  // empty list and sets LastError. True when at least one profile was found.
  // A profile is left out when its folder does not exist or cannot be a
  // profile: a relative Path must name a folder below ProfilePath, and no
  // profile folder may be the root, the home folder or a folder above it
  // (also through a link), for it is backed up whole.
  bool ReadUserProfiles(const QString &ProfilePath);
  // Records that the profile ProfileName now lies in RootDir: in profiles.ini
  // (in its own encoding and line ends, nothing added) and in installs.ini
  // where an installation used the old path, both files replaced together
  // (neither changes unless both were written in full), then in the list.
  // Returns GetPathName(ProfileName). Raises EProfileError when the profile is
  // not listed, its section is gone from profiles.ini or RootDir cannot be a
  // profile folder (see ReadUserProfiles), EFOpenError or EWriteError when a
  // file cannot be read or written; files and list then stay as they were.
  QString AdjustUserProfiles(const QString &ProfilePath, const QString &RootDir, const QString &ProfileName);

  // Appends a profile; its display name is GetDisplayName(AProfile). When
  // DefProfile is empty and ADefault is set, AProfile becomes DefProfile.
  int AddProfile(const QString &AProfile, const QString &APath, const QString &AFullPath, bool ARelative,
                 bool ADefault, int ASection = -1);
  bool IsInList(const QString &AProfile) const { return IndexOf(AProfile) >= 0; }
  bool NotInList(const QString &AProfile) const { return IndexOf(AProfile) < 0; }
  // The display name of a listed profile, else AProfile.
  QString GetProfileName(const QString &AProfile) const;
  // Path, with TbPathPrefix in front when it is relative; empty for a profile
  // not in the list.
  QString GetPathName(const QString &AProfile) const;
  // FullPath; empty for a profile not in the list.
  QString GetFullPath(const QString &AProfile) const;
  // Makes AProfile the default one (DefProfile; for a listed profile also
  // its Default flag and display name).
  void SetDefault(const QString &AProfile);
  // The default profile by the rules below, made the default with SetDefault:
  // none without profiles; the only one; DefProfile; "default-release", else
  // "default"; the first whose Path has the extension ".default-release";
  // the first one.
  QString DefaultProfile();
  // The first profile whose Path is APath (trailing "/" ignored) becomes the default.
  void SetDefaultFromPath(const QString &APath);
  // "Default user" (translated) for the default profile, else Name.
  QString GetDisplayName(const QString &Name) const;

 private:
  struct TItem {
    QString Name;
    std::unique_ptr<TMailProfile> Profile;
  };
  void ParseProfiles(const QString &ProfilePath);

  std::vector<TItem> FItems;
};
