// What BvWatchdog reads in a destination folder to tell whose backup a stored
// file holds: the folder's kept record (written by another run, damaged, or
// anything at all) and the header of the stored file itself (a gzip file or
// zip archive of ours, or any other bytes under such a name).
//
// Input: a mode byte (plain, gzip, zip), the record's bytes up to a zero byte,
// then the stored file's bytes, which are also read as a copy that may hold a
// source file already (a copy stored as it is holds one only when it has its
// very bytes). A record that is read is written and read back the same, also
// with CR LF line ends and a byte-order mark, is not read with its last byte
// cut off, and with its lines twice every name in it has no owner that can be
// told; an owner found is one that could have stored the file there, and
// where the record cannot be read, no name that it may hold has an owner
// unless the stored file names it.
#include "FuzzSupport.h"

#include "watchdog/OwnerRecord.h"
#include "watchdog/StoredNames.h"
#include "watchdog/StoredOwners.h"
#include "watchdog/StoredState.h"

#include <QDir>
#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  bvfuzz::TInput in(Data, Size);
  const int mode = in.Byte() % 3;
  const QByteArray record = in.Until('\0');
  const QByteArray content = in.Rest();

  TOwnerRecord::TOwners owners;
  const bool readable = TOwnerRecord::Parse(record, owners);
  if (readable) {
    for (auto it = owners.constBegin(); it != owners.constEnd(); ++it) {
      if (it.key().isEmpty()) bvfuzz::Fail("a line without stored name was read");
      for (const QString &n : {it.key(), it.value()})
        if (n.contains(QLatin1Char('/')) || n.contains(QChar(0))) bvfuzz::Fail("a name that is no bare name");
    }
    TOwnerRecord::TOwners again;
    const QByteArray written = TOwnerRecord::Serialize(owners);
    if (!TOwnerRecord::Parse(written, again) || again != owners)
      bvfuzz::Fail("the record does not read back as written");
    QByteArray crlf = written;
    crlf.replace("\n", "\r\n");
    for (const QByteArray &changed : {crlf, QByteArray("\xEF\xBB\xBF") + written, QByteArray("\xEF\xBB\xBF") + crlf})
      if (!TOwnerRecord::Parse(changed, again) || again != owners)
        bvfuzz::Fail("line ends or a byte-order mark changed what the record says");
    if (TOwnerRecord::Parse(record.chopped(1), again)) bvfuzz::Fail("a record cut off was read");
    const int firstEnd = record.indexOf('\n');
    if (firstEnd >= 0) {
      TOwnerRecord::TOwners twice;
      TOwnerRecord::Parse(record + record.mid(firstEnd + 1), twice);
      if (QSet<QString>(twice.keyBegin(), twice.keyEnd()) != QSet<QString>(owners.keyBegin(), owners.keyEnd()))
        bvfuzz::Fail("doubled lines named other names");
      for (auto it = twice.constBegin(); it != twice.constEnd(); ++it)
        if (!it.value().isEmpty()) bvfuzz::Fail("a name claimed twice kept an owner");
    }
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
  TDestDir dir;
  dir.Root = dest;
  if (!dir.Folder.Open(dest, QString(), false)) bvfuzz::Fail("the scratch folder cannot be opened");
  const QByteArray sourceBytes = "b.txt edition 1\n";
  const QString sourceFile = bvfuzz::WriteScratchFile(QStringLiteral("src/b.txt"), sourceBytes);
  for (const char *name : {"f.txt.gz", "f.txt.zip", "b.bak-1.txt", "b.bak-1.txt.zip", "data.bak-1.gz", "b.txt"}) {
    const QString n = QString::fromLatin1(name);
    bvfuzz::WriteScratchFile(QStringLiteral("dest/") + n, content);
    const TStoredKind kind = n.endsWith(QLatin1String(".zip")) ? skZip : n.endsWith(QLatin1String(".gz")) ? skGzip : skPlain;
    if (StoredCopyHolds(dir.Folder.Entry(n), sourceFile, kind) && kind == skPlain && content != sourceBytes)
      bvfuzz::Fail("a copy of other bytes was taken for its source");
    const QString owner = stored.OwnerOf(dir, source, n);
    // Without a wrapped claim the content names no file: only the record
    // could tell, and it cannot be read.
    if (!readable && mode == 0 && stored.MayBeRecorded(n) && !owner.isEmpty())
      bvfuzz::Fail("a name that a record that cannot be read may hold was given an owner");
    if (owner.isEmpty() || owners.value(n) == owner) continue;
    bool could = false;
    for (const TStoredNames::TClaim &c : names.ClaimsOf(n)) could = could || c.Name == owner;
    if (!could) bvfuzz::Fail("an owner that could not have stored the file");
  }
  return 0;
}
