/*
 * Sets up the program's paths at start and moves its settings between the ini file and memory. The
 * start record comes first, since its IniName is the file that Load and Save are meant for. Load
 * and Save have to agree on sections, keys and history length, or a saved value is not found
 * again.
 */
#include "PocketsafeSettings.h"

#include "PocketsafeCommandLine.h"

#include "BuConsts.h"
#include "IniFileUtils.h"
#include "StoredLists.h"
#include "VersionInfo.h"
#include "platform/IniPath.h"
#include "suite/BvUtils.h"

#include <QFileInfo>

namespace {
const QString KeyTop = QStringLiteral("Top");
const QString KeyLeft = QStringLiteral("Left");
const QString ProgramName = QStringLiteral("Pocketsafe");
}  // namespace

TPocketsafeStart InitPocketsafeStart() {
  TPocketsafeStart p;
  GetProgramInfo(ProgramName, QStringLiteral(BV_VERSION), GetRightsNoticeText(), PocketsafeVersionParts,
                 p.ProgVersName, p.ProgVersDate);
  QString progPath;
  GetSuitePaths(p.AppPath, p.UserPath, progPath);
  p.IniName = InitIniDirOrProgramFolder(p.AppPath) + ProgramName + QStringLiteral(".ini");
  p.TaskFolder = GetDeviceTaskFolder(p.UserPath, MainIniName);
  return p;
}

void TPocketsafeSettings::Load(const QString &IniName, const QDate &Today) {
  if (!QFileInfo(IniName).isFile()) return;
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
  // One key alone does not count as a place, though its value is still read below.
  HasPosition = ini.ValueExists(DeviceKey::Config, KeyTop) && ini.ValueExists(DeviceKey::Config, KeyLeft);
  Top = ini.ReadInteger(DeviceKey::Config, KeyTop, Top);
  Left = ini.ReadInteger(DeviceKey::Config, KeyLeft, Left);
  ReadDeviceOptions(ini, Options, Today);
  LoadHistoryFromIni(ini, DestinationSection, DefaultHistoryPrefix, DestHistory, DestinationHistoryCount, false);
}

void TPocketsafeSettings::Save(const QString &IniName) const {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName, false);
  // ProgramName is the member here; it hides the constant of the same name above.
  ini.WriteProgramHeader(ProgramName, Version);
  // Written whatever HasPosition says, so the next Load finds both keys and sets it.
  ini.WriteInteger(DeviceKey::Config, KeyTop, Top);
  ini.WriteInteger(DeviceKey::Config, KeyLeft, Left);
  WriteDeviceOptions(ini, Options);
  SaveHistoryToIni(ini, DestinationSection, DefaultHistoryPrefix, true, DestHistory, DestinationHistoryCount, false);
  ini.UpdateFile();
}
