#include "TaskResult.h"

#include "ErrorCodes.h"
#include "TaskSchedError.h"
#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "suite/RunExit.h"

#include <cstring>

namespace {

// A program's exit code lies in 0..255; the runner's own results do not.
constexpr int kMaxExitCode = 255;
// A death by signal is recorded as 128 + the signal.
constexpr int kSignalExitBase = 128;
constexpr int kMaxSignal = 64;

}  // namespace

QString TaskResultText(int LastResult) {
  if (LastResult == SCHED_S_TASK_TIME_LIMIT) return BvTrRes("The last run of the task was stopped at its time limit");
  if (LastResult < 0 || LastResult > kMaxExitCode) return SystemErrorMessage(LastResult);
  // What the suite's programs mean by their exit codes.
  const char *meaning = nullptr;
  switch (LastResult) {
    case reDone: meaning = "done"; break;
    case reNotRun: meaning = "nothing ran"; break;
    case reFailed: meaning = "it ran, but not all went well"; break;
    case reCancelled: meaning = "the run was cancelled"; break;
    case reNoBackupProgram: meaning = "the backup program is missing or could not be started"; break;
    case reNoDisplay: meaning = "the run needs a display and there is none"; break;
    case reEndActionFailed: meaning = "the end action failed"; break;
    default: break;
  }
  if (meaning) return SafeFormat(BvTrRes("Exit code %d: %s"), LastResult, BvTrRes(meaning));
  const int signal = LastResult - kSignalExitBase;
  if (signal > 0 && signal <= kMaxSignal)
    return SafeFormat(BvTrRes("Exit code %d: ended by signal %d (%s)"), LastResult, signal,
                      QString::fromLocal8Bit(strsignal(signal)));
  return SafeFormat(BvTrRes("Exit code %d"), LastResult);
}
