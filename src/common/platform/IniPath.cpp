/*
 * Chooses the settings folder from the registry value, a default or the program's own folder, and
 * sets it through SetIniDir before returning IniDir.
 */
#include "platform/IniPath.h"

#include "BuConsts.h"
#include "platform/DriveUtils.h"
#include "platform/Registry.h"
#include "PathUtils.h"
#include "ProgramIdentity.h"

#include <QDir>

QString GetIniPath(const QString &Default) {
  const QString value = RegReadString(HKEY_CURRENT_USER, BvRegistryKey, BvIniPathValue);
  return value.isEmpty() ? Default : value;
}

QString InitIniDir(const QString &Default) {
  QString dir = ResolveSettingsDir(GetIniPath(Default));
  // mkpath also succeeds for an existing folder, so only one that cannot be made is replaced.
  if (!QDir().mkpath(dir)) dir = ResolveSettingsDir(Default);
  SetIniDir(dir);
  return IniDir;
}

QString InitIniDirOrProgramFolder(const QString &AppPath) {
  if (!AppPath.isEmpty() && !IsUsbDrive(PrgPath)) return InitIniDir(AppPath);
  SetIniDir(PrgPath);
  return IniDir;
}
