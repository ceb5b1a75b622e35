// What BvWatchdog reads in a destination folder to tell whose backup a stored
// file holds: the folder's kept record (written by another run, damaged, or
// anything at all) and the header of the stored file itself (a gzip file or
// zip archive of ours, or any other bytes under such a name).
//
// Input: a mode byte (plain, gzip, zip), the record's bytes up to a zero byte,
// then the stored file's bytes. A record that is read is written and read
// back the same; an owner found is one that could have stored the file there.
#include "FuzzSupport.h"

#include "watchdog/OwnerRecord.h"
#include "watchdog/StoredNames.h"
#include "watchdog/StoredOwners.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  bvfuzz::TInput in(Data, Size);
  const int mode = in.Byte() % 3;
  const QByteArray record = in.Until('\0');
  const QByteArray content = in.Rest();

  TOwnerRecord::TOwners owners;
  if (TOwnerRecord::Parse(record, owners)) {
    for (auto it = owners.constBegin(); it != owners.constEnd(); ++it) {
      if (it.key().isEmpty()) bvfuzz::Fail("a line without stored name was read");
      for (const QString &n : {it.key(), it.value()})
        if (n.contains(QLatin1Char('/')) || n.contains(QChar(0))) bvfuzz::Fail("a name that is no bare name");
    }
    TOwnerRecord::TOwners again;
    if (!TOwnerRecord::Parse(TOwnerRecord::Serialize(owners), again) || again != owners)
      bvfuzz::Fail("the record does not read back as written");
  } else if (!owners.isEmpty()) {
    bvfuzz::Fail("what is no record left owners");
  }

  bvfuzz::ResetScratch();
  const QString dest = bvfuzz::ScratchDir() + QStringLiteral("/dest");
  const QString source = bvfuzz::ScratchDir() + QStringLiteral("/src");
  QDir().mkpath(dest);
  QDir().mkpath(source);
  bvfuzz::WriteScratchFile(QStringLiteral("dest/") + TOwnerRecord::FileName, record);
  TMatchList noComp(Qt::CaseInsensitive);
  noComp.SetCommaText(QStringLiteral("gz,jpg"));
  const TStoredNames names(mode, noComp, 2);
  TStoredOwners stored(names);
  for (const char *name : {"f.txt.gz", "f.txt.zip", "b.bak-1.txt", "b.bak-1.txt.zip", "data.bak-1.gz", "b.txt"}) {
    const QString n = QString::fromLatin1(name);
    bvfuzz::WriteScratchFile(QStringLiteral("dest/") + n, content);
    const QString owner = stored.OwnerOf(dest, source, n);
    if (owner.isEmpty() || owners.value(n) == owner) continue;
    bool could = false;
    for (const TStoredNames::TClaim &c : names.ClaimsOf(n)) could = could || c.Name == owner;
    if (!could) bvfuzz::Fail("an owner that could not have stored the file");
  }
  return 0;
}
