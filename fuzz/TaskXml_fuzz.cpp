// Task files and run states as other programs, editors or a damaged disk may
// leave them: reading gives a definition or a clear error; a definition read
// is written again and reads back the same; a state read writes back the same.
#include "FuzzSupport.h"

#include "sched/TaskState.h"
#include "sched/TaskXml.h"
#include "sched/NextRun.h"

#include <QDateTime>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  bvfuzz::TInput in(Data, Size);
  const quint8 mode = in.Byte();
  const QByteArray bytes = in.Rest();
  if (mode & 1) {
    try {
      const TTaskRunState s = ParseTaskState(bytes);
      if (TaskStateText(ParseTaskState(TaskStateText(s))) != TaskStateText(s)) bvfuzz::Fail("a state did not read back");
    } catch (const ETaskSchedError &e) {
      if (e.Message().isEmpty()) bvfuzz::Fail("an error without text");
    }
    return 0;
  }
  TTaskDefinition d;
  try {
    d = ReadTaskFileBytes(bytes);
  } catch (const ETaskSchedError &e) {
    if (e.ErrorCode() != SCHED_E_MALFORMEDXML || e.Message().isEmpty()) bvfuzz::Fail("an unclear error");
    return 0;
  }
  const QString xml = WriteTaskXml(d);
  try {
    const TTaskDefinition again = ReadTaskFileBytes(EncodeTaskFile(d));
    if (WriteTaskXml(again) != xml) bvfuzz::Fail("a definition did not read back the same");
  } catch (const ETaskSchedError &) {
    // Texts with characters no XML document can hold are refused when saved
    // (SaveTaskFile); what was read from XML can hold none.
    bvfuzz::Fail("a definition that was read could not be read again");
  }
  // The schedule of whatever was read is searched without hanging.
  const QDateTime from = QDateTime::fromSecsSinceEpoch(1700000000);
  for (const auto &t : d.Triggers) TriggerTimesBetween(*t, from, from.addDays(2), 50);
  return 0;
}
