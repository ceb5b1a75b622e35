/*
 * Turns a backup task into a settings file and back. Reading lays the file's values over what the
 * caller's task already holds, except for the folder list, which is replaced; writing numbers the
 * folders afresh. Both directions share the section and key names below and the folder key format,
 * so a change to one side has to be made to the other.
 */
#include "DeviceTask.h"

#include "GnuGetText.h"
#include "IniFileUtils.h"
#include "StringFormat.h"
#include "VersionInfo.h"

#include <set>

namespace {
const QString SecGlobal = QStringLiteral("Global");
const QString SecDirectories = QStringLiteral("Directories");
const QString KeyDeviceName = QStringLiteral("DeviceName");
const QString KeyDestination = QStringLiteral("Destination");
const QString KeyDirCount = QStringLiteral("DirCount");
constexpr char DirKeyPrefix[] = "Dir";
constexpr int DirKeyDigits = 2;
}  // namespace

QString DeviceTaskDirKey(int Index) {
  return QLatin1String(DirKeyPrefix) + QStringLiteral("%1").arg(Index, DirKeyDigits, 10, QLatin1Char('0'));
}

void ReadDeviceTask(const QString &FileName, TDeviceTask &Task, const QDate &Today) {
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FileName);
  const QString device = ini.ReadString(DeviceKey::Config, KeyDeviceName, QString());
  // Checked before Task is touched, so a damaged file leaves the caller's task as it was.
  if (device.trimmed().isEmpty())
    throw EDeviceTaskError(
        SafeFormat(BvTr("The backup task \"%s\" is damaged: it names no portable device"), FileName));
  Task.DeviceName = device;
  Task.Options.DestDir = ini.ReadString(DeviceKey::Config, KeyDestination, QString());
  ReadDeviceOptions(ini, Task.Options, Today);
  Task.Dirs.clear();
  // Every key below DirCount counts, also after a gap (Dir00, Dir02): the
  // keys there are looked at, so a huge count costs nothing.
  const int count = ini.ReadInteger(DeviceKey::Config, KeyDirCount, 0);
  // The set sorts by number, so Dir100 comes after Dir99 and not, as text would, before Dir11.
  std::set<int> indices;
  for (const QString &key : ini.ReadSection(SecDirectories)) {
    if (!key.startsWith(QLatin1String(DirKeyPrefix), Qt::CaseInsensitive)) continue;
    bool number = false;
    const int index = key.mid(int(qstrlen(DirKeyPrefix))).toInt(&number);
    // Comparing with the key built from the number drops other spellings: "Dir7" gives 7, whose
    // key is "Dir07", so it is ignored.
    if (number && index >= 0 && index < count && key.compare(DeviceTaskDirKey(index), Qt::CaseInsensitive) == 0)
      indices.insert(index);
  }
  for (const int index : indices) {
    const QString path = ini.ReadString(SecDirectories, DeviceTaskDirKey(index), QString());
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
    // Empty paths use up no number: "A", "", "B" become Dir00 and Dir01 with a DirCount of 2.
    if (path.isEmpty()) continue;
    ini.WriteString(SecDirectories, DeviceTaskDirKey(written), path);
    ++written;
  }
  ini.WriteInteger(DeviceKey::Config, KeyDirCount, written);
  ini.UpdateFile();
}
