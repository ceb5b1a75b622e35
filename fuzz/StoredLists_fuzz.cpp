// Stored lists and task-log names read from settings and task files as an
// editor, another program or a damaged disk may leave them: a list read is
// newest first without empty entries or duplicates and within its maximum,
// reads back the same after it was written, and a task's log name never
// raises.
#include "FuzzSupport.h"

#include "IniFileUtils.h"
#include "StoredLists.h"
#include "suite/TaskLogs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  bvfuzz::TInput in(Data, Size);
  const quint8 mode = in.Byte();
  const QByteArray bytes = in.Rest();
  bvfuzz::ResetScratch();
  const QString file = bvfuzz::WriteScratchFile(QStringLiteral("lists.ini"), bytes);

  TStoredListOptions o;
  o.MaxCount = 1 + (mode & 0x1f);
  o.QuoteEscape = (mode & 0x20) != 0;
  o.BlankMarker = (mode & 0x40) != 0;
  o.Prefix = (mode & 0x80) ? QStringLiteral("Subj") : QString();
  QStringList list;
  try {
    TMemIniFile ini(file);
    for (const QString &section : ini.ReadSections()) {
      ReadStoredList(ini, section, list, o);
      if (list.size() > o.MaxCount) bvfuzz::Fail("more entries than the maximum");
      for (int i = 0; i < list.size(); ++i) {
        if (list[i].isEmpty()) bvfuzz::Fail("an empty entry");
        if (IndexOfText(list, list[i]) != i) bvfuzz::Fail("a duplicate entry");
      }
      WriteStoredList(ini, section, list, o, (mode & 1) != 0);
      QStringList again;
      ReadStoredList(ini, section, again, o);
      if (again != list) bvfuzz::Fail("a written list reads back differently");
    }
  } catch (const EFOpenError &) {
    return 0;
  }
  (void)ReadTaskLogName(file);
  return 0;
}
