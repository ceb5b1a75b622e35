// Thunderbird's profiles.ini and installs.ini, as any program may leave them:
// the list is read, the default profile chosen, and a moved profile recorded,
// or a clear error is raised. Both files live in the scratch folder. No
// listed profile is ever the disk, the home folder or a folder above it, and
// a relative one lies below the Thunderbird folder: each is backed up whole.
#include "FuzzSupport.h"

#include "Exceptions.h"
#include "mailkeep/ProfileList.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool Contains(const QString &Outer, const QString &Inner) {
  return Outer == Inner || Inner.startsWith(Outer.endsWith(QLatin1Char('/')) ? Outer : Outer + QLatin1Char('/'));
}

void CheckProfileFolders(const TProfileList &List, const QString &Dir) {
  const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
  const QString base = QDir::cleanPath(Dir);
  for (int i = 0; i < List.Count(); ++i) {
    const TMailProfile *p = List.Profile(i);
    const QString real = QFileInfo(p->FullPath).canonicalFilePath();
    if (real == QLatin1String("/") || (!home.isEmpty() && Contains(real, home)))
      bvfuzz::Fail("a profile folder is the disk or holds the home folder");
    const QString clean = QDir::cleanPath(p->FullPath);
    if (p->Relative && (clean == base || !Contains(base, clean)))
      bvfuzz::Fail("a relative profile folder lies outside the Thunderbird folder");
  }
}

}  // namespace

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
  CheckProfileFolders(list, dir);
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
