#pragma once
// Errors of the scheduled-task layer. The layer keeps the Task Scheduler's
// result codes (HRESULTs) because the programs compare them and show their
// texts: a failure raises ETaskSchedError carrying such a code, the folder
// operations record it instead.
#include "Exceptions.h"

#include <QString>

// A scheduled-task operation failed: Message() for the user, ErrorCode() the
// HRESULT (negative as an int).
BV_DECLARE_ERROR(ETaskSchedError, EBvError)

// Result codes of tasks and of the layer, as the Task Scheduler numbers them.
enum : int {
  SCHED_S_TASK_READY = 0x00041300,
  SCHED_S_TASK_RUNNING = 0x00041301,
  SCHED_S_TASK_DISABLED = 0x00041302,
  SCHED_S_TASK_HAS_NOT_RUN = 0x00041303,
  SCHED_S_TASK_TERMINATED = 0x00041306,
  SCHED_S_TASK_QUEUED = 0x00041325,
  // The runner's own code (customer bit set): the run was stopped at its
  // time limit, which the user did not ask for and should be told apart
  // from a stop the user made.
  SCHED_S_TASK_TIME_LIMIT = 0x20041306,
  SCHED_E_SERVICE_NOT_RUNNING = int(0x80041315u),
  SCHED_E_MALFORMEDXML = int(0x8004131Au),
  SCHED_E_ALREADY_RUNNING = int(0x8004131Fu),
  SCHED_E_TASK_DISABLED = int(0x80041326u),
  // The Task Scheduler's code for Windows versions before Vista; kept so that
  // the programs' texts stay complete, never returned on Linux.
  SCHED_E_OLD_WINDOWS = int(0xA0001322u),
  E_INVALIDARG_CODE = int(0x80070057u),
  E_ACCESSDENIED_CODE = int(0x80070005u),
  E_UNEXPECTED_CODE = int(0x8000FFFFu),
};

// An error of the suite's code space becomes an HRESULT through HResultFromError
// (ErrorCodes.h): 2 gives 0x80070002.
