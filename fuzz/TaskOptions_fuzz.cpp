// A task's stored arguments may have been edited by anyone: the wizard's
// reader takes any text, and what it stores reads back the same.
#include "FuzzSupport.h"

#include "sched/TaskIdentity.h"

#include <iterator>

namespace {

// The kinds whose arguments the wizard's program page reads and stores.
const TBvAction kPageActions[] = {paBackup, paRestore, paCleanup, paSchedule, paVerify};
const QString kPath = QStringLiteral("/home/u/Borvane");

QString readAndStore(TBvAction Action, const QString &Text) {
  TTaskProgramOptions o;
  o.Action = Action;
  ParseOptions(Text, kPath, o);
  return StoredTaskArguments(o, kPath);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  bvfuzz::TInput in(Data, Size);
  const TBvAction action = kPageActions[in.Byte() % std::size(kPageActions)];
  const QString text = QString::fromUtf8(in.Rest());
  // The first stores may tidy what they read (a path's doubled slashes; a
  // file right in "/" reads back as an option by the command-line rule);
  // from then on editing a task again changes nothing.
  QString stored = text;
  for (int round = 0; round < 3; ++round) stored = readAndStore(action, stored);
  if (readAndStore(action, stored) != stored) bvfuzz::Fail("stored arguments do not read back the same");
  return 0;
}
