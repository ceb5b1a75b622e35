#include "platform/IniPath.h"

#include "BuConsts.h"
#include "platform/Registry.h"

#include <QDir>

QString GetIniPath(const QString &Default) {
  const QString value = RegReadString(HKEY_CURRENT_USER, BvRegistryKey, BvIniPathValue);
  return value.isEmpty() ? Default : value;
}

QString InitIniDir(const QString &Default) {
  QString dir = ResolveSettingsDir(GetIniPath(Default));
  if (!QDir().mkpath(dir)) dir = ResolveSettingsDir(Default);
  IniDir = dir;
  MainIniName = IniDir + BvMainIniFileName;
  return IniDir;
}
