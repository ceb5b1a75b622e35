#include "PocketsafeSettings.h"

#include "IniFileUtils.h"
#include "StoredLists.h"
#include "VersionInfo.h"

#include <QFileInfo>

namespace {
const QString KeyTop = QStringLiteral("Top");
const QString KeyLeft = QStringLiteral("Left");
}  // namespace

void TPocketsafeSettings::Load(const QString &IniName, const QDate &Today) {
  if (!QFileInfo(IniName).isFile()) return;
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
  HasPosition = ini.ValueExists(DeviceKey::Config, KeyTop) && ini.ValueExists(DeviceKey::Config, KeyLeft);
  Top = ini.ReadInteger(DeviceKey::Config, KeyTop, Top);
  Left = ini.ReadInteger(DeviceKey::Config, KeyLeft, Left);
  ReadDeviceOptions(ini, Options, Today);
  LoadHistoryFromIni(ini, DestinationSection, DefaultHistoryPrefix, DestHistory, DestinationHistoryCount, false);
}

void TPocketsafeSettings::Save(const QString &IniName) const {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName, false);
  ini.WriteProgramHeader(ProgramName, Version);
  ini.WriteInteger(DeviceKey::Config, KeyTop, Top);
  ini.WriteInteger(DeviceKey::Config, KeyLeft, Left);
  WriteDeviceOptions(ini, Options);
  SaveHistoryToIni(ini, DestinationSection, DefaultHistoryPrefix, true, DestHistory, DestinationHistoryCount, false);
  ini.UpdateFile();
}
