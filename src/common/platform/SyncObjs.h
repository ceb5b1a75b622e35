#pragma once
// A Windows-style event object: the pause gate of the worker threads. A
// manual-reset event stays signalled until reset; an auto-reset one lets one
// waiter through and resets itself.
#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

class TEvent {
 public:
  explicit TEvent(bool manualReset = true, bool initialState = true)
      : FManualReset(manualReset), FSignalled(initialState) {}
  TEvent(const TEvent &) = delete;
  TEvent &operator=(const TEvent &) = delete;

  void SetEvent() {
    QMutexLocker lock(&FMutex);
    FSignalled = true;
    if (FManualReset)
      FCond.wakeAll();
    else
      FCond.wakeOne();
  }

  void ResetEvent() {
    QMutexLocker lock(&FMutex);
    FSignalled = false;
  }

  bool IsSet() const {
    QMutexLocker lock(&FMutex);
    return FSignalled;
  }

  // Waits until the event is signalled; a negative timeout waits without end.
  // Returns false when the time ran out first.
  bool WaitFor(int timeoutMs = -1) {
    QMutexLocker lock(&FMutex);
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                          : QDeadlineTimer(timeoutMs));
    while (!FSignalled) {
      if (!FCond.wait(&FMutex, deadline) && !FSignalled) return false;
    }
    if (!FManualReset) FSignalled = false;
    return true;
  }

 private:
  mutable QMutex FMutex;
  QWaitCondition FCond;
  bool FManualReset;
  bool FSignalled;
};
