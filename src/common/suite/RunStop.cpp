#include "RunStop.h"

#include "BuConsts.h"
#include "ErrorCodes.h"
#include "GnuGetText.h"
#include "StringFormat.h"
#include "platform/StopSignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <csignal>

namespace {

// A wait polls this long before events are processed and the stop record is
// looked at again.
constexpr unsigned kSliceMs = 100;

int waitSlice(TProcessHandle &Handle, unsigned Ms) { return WaitForProcess(Handle, Ms, false); }
int waitSlice(TUserProcess &Handle, unsigned Ms) { return WaitForUserProcess(Handle, Ms, false); }

// Only a handle that is open names a child of ours that nobody has reaped
// yet: its process id cannot have passed to another process.
template <typename THandle>
void askToStop(const THandle &Handle) {
  if (Handle.IsOpen() && Handle.ProcessId() > 0) ::kill(pid_t(Handle.ProcessId()), SIGTERM);
}

// Waits for a program that was asked to stop until Deadline; one still
// running then is let go (WAIT_TIMEOUT_CODE).
template <typename THandle>
int waitUntil(THandle &Handle, const QDeadlineTimer &Deadline) {
  for (;;) {
    const int result = waitSlice(Handle, unsigned(qBound<qint64>(1, Deadline.remainingTime(), kSliceMs)));
    if (result != WAIT_TIMEOUT_CODE) return result;
    if (Deadline.hasExpired()) {
      Handle.Close();
      return WAIT_TIMEOUT_CODE;
    }
  }
}

template <typename THandle>
QList<qint64> stopAll(const QList<THandle *> &Handles, int GraceMs) {
  for (THandle *h : Handles) askToStop(*h);
  const QDeadlineTimer deadline(GraceMs);
  QList<qint64> running;
  for (THandle *h : Handles) {
    if (!h->IsOpen()) continue;
    const qint64 pid = h->ProcessId();
    if (waitUntil(*h, deadline) == WAIT_TIMEOUT_CODE) running << pid;
  }
  return running;
}

template <typename THandle>
int waitUnlessStopped(THandle &Handle, int GraceMs) {
  for (;;) {
    if (StopRequested()) {
      askToStop(Handle);
      return waitUntil(Handle, QDeadlineTimer(GraceMs));
    }
    const qint64 pid = Handle.ProcessId();
    const int result = waitSlice(Handle, kSliceMs);
    if (result != WAIT_TIMEOUT_CODE) return result;
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A handler may have closed the handle meanwhile.
    if (!Handle.IsOpen() || Handle.ProcessId() != pid) return ERROR_INVALID_HANDLE_CODE;
  }
}

}  // namespace

int WaitUnlessStopped(TProcessHandle &Handle, int GraceMs) { return waitUnlessStopped(Handle, GraceMs); }

int WaitUnlessStopped(TUserProcess &Handle, int GraceMs) { return waitUnlessStopped(Handle, GraceMs); }

QList<qint64> StopPrograms(const QList<TUserProcess *> &Handles, int GraceMs) { return stopAll(Handles, GraceMs); }

QString StoppedRunText() { return SafeFormat(BvTr("The run was stopped (%s)."), StopSignalName()); }

QString StillRunningText(qint64 ProcessId) {
  if (ProcessId <= 0) return SafeFormat(BvTr("%s was asked to stop and still runs."), BvBackupProgramText);
  return SafeFormat(BvTr("%s was asked to stop and still runs (process %s)."), BvBackupProgramText,
                    QString::number(ProcessId));
}
