#include "DeviceTask.h"

#include "IniFileUtils.h"
#include "VersionInfo.h"

namespace {
const QString SecGlobal = QStringLiteral("Global");
const QString SecDirectories = QStringLiteral("Directories");
const QString KeyDeviceName = QStringLiteral("DeviceName");
const QString KeyDestination = QStringLiteral("Destination");
const QString KeyDirCount = QStringLiteral("DirCount");
constexpr int DirKeyDigits = 2;
}  // namespace

QString DeviceTaskDirKey(int Index) {
  return QStringLiteral("Dir") + QStringLiteral("%1").arg(Index, DirKeyDigits, 10, QLatin1Char('0'));
}

void ReadDeviceTask(const QString &FileName, TDeviceTask &Task, const QDate &Today) {
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FileName);
  Task.DeviceName = ini.ReadString(DeviceKey::Config, KeyDeviceName, QString());
  Task.Options.DestDir = ini.ReadString(DeviceKey::Config, KeyDestination, QString());
  ReadDeviceOptions(ini, Task.Options, Today);
  Task.Dirs.clear();
  // A count beyond the keys there are names nothing more, however large it is.
  const int count = std::min<qint64>(ini.ReadInteger(DeviceKey::Config, KeyDirCount, 0),
                                     ini.ReadSection(SecDirectories).size());
  for (int i = 0; i < count; ++i) {
    const QString path = ini.ReadString(SecDirectories, DeviceTaskDirKey(i), QString());
    if (!path.isEmpty()) Task.Dirs += path;
  }
}

void WriteDeviceTask(const QString &FileName, const TDeviceTask &Task) {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FileName, true);
  ini.EraseSection(SecGlobal);
  ini.WriteProgramHeader();
  ini.EraseSection(DeviceKey::Config);
  ini.WriteString(DeviceKey::Config, KeyDeviceName, Task.DeviceName);
  ini.WriteString(DeviceKey::Config, KeyDestination, Task.Options.DestDir);
  WriteDeviceOptions(ini, Task.Options);
  int written = 0;
  for (const QString &path : Task.Dirs) {
    if (path.isEmpty()) continue;
    ini.WriteString(SecDirectories, DeviceTaskDirKey(written), path);
    ++written;
  }
  ini.WriteInteger(DeviceKey::Config, KeyDirCount, written);
  ini.UpdateFile();
}
