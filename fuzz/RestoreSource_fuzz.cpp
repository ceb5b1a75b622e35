// What a restore reads that others wrote: the profile list "bu-profiles.ini"
// of a backup folder, and the lock link that Thunderbird leaves in a profile.
// The recorded path of a profile never leads the restore out of the backup
// folder; no link text breaks the lock test.
#include "FuzzSupport.h"

#include "mailkeep/RestoreSource.h"
#include "mailkeep/TaskFiles.h"
#include "mailkeep/ThunderbirdLock.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  bvfuzz::TInput in(Data, Size);
  const QString profile = QString::fromUtf8(in.Until('\0'));
  const QByteArray link = in.Until('\0');
  const QByteArray list = in.Rest();
  bvfuzz::ResetScratch();
  const QString base = bvfuzz::ScratchDir() + QStringLiteral("/backup");
  QDir().mkpath(base);
  const QString file = bvfuzz::WriteScratchFile(QStringLiteral("backup/bu-profiles.ini"), list);

  const QString recorded = ReadProfilePath(file, profile);
  const QString copy = QDir::cleanPath(ExpectedCopyFolder(base, QStringLiteral("Drv?"), recorded));
  if (copy != base && !copy.startsWith(base + QLatin1Char('/'))) bvfuzz::Fail("the copy lies outside the backup folder");
  (void)GetBackupKind(copy);

  const QString profileDir = bvfuzz::ScratchDir() + QStringLiteral("/profile");
  QDir().mkpath(profileDir);
  QByteArray text = link.left(200);
  text.replace('\0', '_');
  // Whatever the link says, reading it never fails.
  if (!text.isEmpty() && ::symlink(text.constData(), QFile::encodeName(profileDir + QStringLiteral("/lock")).constData()) == 0)
    (void)IsThunderbirdRunning(profileDir);
  return 0;
}
