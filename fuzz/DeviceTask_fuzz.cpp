// A Pocketsafe task file (".dbj") as it may arrive: written by another
// system, edited by hand, damaged. Reading it raises only for a file that
// names no device (said to be damaged, with the task left as it was), every
// value lands in its range, the folder count never reads
// beyond the keys there are (a huge count costs no time), no folder is an
// empty path, each splits into its storage and the folders below, and a task
// written from what was read reads back the same. The file itself is never
// changed.
#include "FuzzSupport.h"

#include "pocketsafe/DeviceTask.h"
#include "pocketsafe/devices/DeviceContent.h"

#include <QDate>

namespace {
const QDate Today(2026, 3, 10);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const QByteArray bytes(reinterpret_cast<const char *>(Data), int(Size));
  bvfuzz::ResetScratch();
  const QString file = bvfuzz::WriteScratchFile(QStringLiteral("task.dbj"), bytes);

  TDeviceTask task;
  task.Dirs = QStringList{QStringLiteral("before")};
  try {
    ReadDeviceTask(file, task, Today);
  } catch (const EDeviceTaskError &e) {
    if (!e.Message().contains(QLatin1String("damaged"))) bvfuzz::Fail("a task without device not called damaged");
    if (!task.DeviceName.isEmpty() || task.Dirs != QStringList{QStringLiteral("before")})
      bvfuzz::Fail("a damaged task changed what was read before");
    if (bvfuzz::ReadScratchFile(QStringLiteral("task.dbj")) != bytes) bvfuzz::Fail("the task file was changed");
    return 0;
  }
  if (task.DeviceName.trimmed().isEmpty()) bvfuzz::Fail("a task without device was read");
  const TDeviceRunOptions &o = task.Options;
  if (o.Overwrite < owOlder || o.Overwrite > owNone) bvfuzz::Fail("an overwrite rule out of range");
  if (o.ZipCompress && !o.Compress) bvfuzz::Fail("zip without compression");
  if (o.TimePeriod.Mode > MaxDeviceTimeMode) bvfuzz::Fail("a time mode out of range");
  if (o.TimePeriod.Days < MinTimeSlotDays || o.TimePeriod.Days > MaxTimeSlotDays) bvfuzz::Fail("days out of range");
  if (o.Filter.Mode() < fmOff || o.Filter.Mode() > fmExclude) bvfuzz::Fail("a filter mode out of range");
  if (task.Dirs.size() > bytes.size()) bvfuzz::Fail("more folders than the file could hold");
  if (task.Dirs.contains(QString())) bvfuzz::Fail("an empty folder path");
  // Each folder path is its storage and the folders below, whatever
  // characters its names hold (":" too): its storage's name and the rest.
  for (const QString &dir : task.Dirs) {
    QString first, rest;
    SplitFirstPathPart(dir, first, rest);
    if (first.isEmpty() != dir.startsWith(u'\\')) bvfuzz::Fail("a folder path without its storage");
    if (first.contains(u'\\') || !dir.startsWith(first)) bvfuzz::Fail("a storage name that is not the path's");
    const QString after = dir.mid(first.size());
    const bool whole = after.isEmpty() ? rest.isEmpty() : after == QString(u'\\') + rest;
    if (!first.isEmpty() && !whole) bvfuzz::Fail("a folder path split into another");
  }
  for (const char *name : {"IMG_0001.JPG", "notes", ".nomedia"}) (void)o.Filter.MatchesFilter(QString::fromLatin1(name));
  if (bvfuzz::ReadScratchFile(QStringLiteral("task.dbj")) != bytes) bvfuzz::Fail("the task file was changed");

  // What was read survives a save and a new read.
  const QString copy = bvfuzz::ScratchDir() + QStringLiteral("/copy.dbj");
  WriteDeviceTask(copy, task);
  TDeviceTask back;
  ReadDeviceTask(copy, back, Today);
  const TDeviceRunOptions &b = back.Options;
  if (back.DeviceName != task.DeviceName || b.DestDir != o.DestDir || back.Dirs != task.Dirs)
    bvfuzz::Fail("the device, destination or folders changed on the way");
  if (b.Overwrite != o.Overwrite || b.ArchiveBit != o.ArchiveBit || b.Compress != o.Compress ||
      b.ZipCompress != o.ZipCompress || b.NoCompTypes != o.NoCompTypes)
    bvfuzz::Fail("an option changed on the way");
  if (b.Filter.Mode() != o.Filter.Mode() || b.Filter.Regular() != o.Filter.Regular() ||
      b.Filter.Filter() != o.Filter.Filter())
    bvfuzz::Fail("the filter changed on the way");
  if (b.TimePeriod.Days != o.TimePeriod.Days) bvfuzz::Fail("the days changed on the way");
  return 0;
}
