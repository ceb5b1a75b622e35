// Thunderbird's profiles.ini and installs.ini, as any program may leave them:
// the list is read, the default profile chosen, and a moved profile recorded,
// or a clear error is raised. Both files live in the scratch folder.
#include "FuzzSupport.h"

#include "Exceptions.h"
#include "ProfileList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  bvfuzz::TInput in(Data, Size);
  const quint8 mode = in.Byte();
  const QByteArray profiles = in.Until('\0');
  const QByteArray installs = in.Rest();
  bvfuzz::ResetScratch();
  const QString dir = bvfuzz::ScratchDir();
  bvfuzz::WriteScratchFile(TbProfilesIniName, profiles);
  if (mode & 1) bvfuzz::WriteScratchFile(TbInstallsIniName, installs);

  TProfileList list;
  list.ReadUserProfiles(dir);
  (void)list.DefaultProfile();
  for (int i = 0; i < list.Count() && i < 16; ++i) {
    const QString name = list.Name(i);
    (void)list.GetPathName(name);
    (void)list.GetFullPath(name);
    (void)list.GetDisplayName(name);
  }
  if ((mode & 2) && !list.IsEmpty()) {
    try {
      list.AdjustUserProfiles(dir, dir + QStringLiteral("/moved"), list.Name(int(mode >> 4) % list.Count()));
    } catch (const EBvError &) {
    }
  }
  return 0;
}
