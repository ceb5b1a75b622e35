#pragma once
// Waiting for what the task runner records of a task: its state file is
// written by another process, so tests poll it until it says what they wait for.
#include "TestEnv.h"
#include "sched/TaskSchedError.h"
#include "sched/TaskState.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QThread>

#include <functional>

namespace bvtest {

// The task's recorded state; an empty state while there is none (or it cannot be read).
inline TTaskRunState taskState(const QString &TaskFile) {
  TTaskRunState s;
  try {
    ReadTaskState(TaskStateFile(TaskFile), s);
  } catch (const ETaskSchedError &) {
  }
  return s;
}

// Polls the task's state until Done holds or GuardMs have passed; the test's
// own events are served meanwhile, as a window may be the one starting the task.
inline bool waitForTaskState(const QString &TaskFile, const std::function<bool(const TTaskRunState &)> &Done,
                             int GuardMs = kWaitGuardMs) {
  constexpr unsigned long kPollMs = 20;
  const QDeadlineTimer deadline(GuardMs);
  while (!deadline.hasExpired()) {
    if (Done(taskState(TaskFile))) return true;
    QCoreApplication::processEvents();
    QThread::msleep(kPollMs);
  }
  return Done(taskState(TaskFile));
}

// The result the runner recorded once the task's run has ended; while it has
// not ended within GuardMs, what is recorded then (SCHED_S_TASK_RUNNING or
// SCHED_S_TASK_HAS_NOT_RUN).
inline int recordedTaskResult(const QString &TaskFile, int GuardMs = kWaitGuardMs) {
  const auto ended = [](const TTaskRunState &s) {
    return s.Instances.isEmpty() && s.LastResult != SCHED_S_TASK_RUNNING && s.LastResult != SCHED_S_TASK_HAS_NOT_RUN;
  };
  waitForTaskState(TaskFile, ended, GuardMs);
  return taskState(TaskFile).LastResult;
}

}  // namespace bvtest
