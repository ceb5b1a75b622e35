#pragma once
// The one protocol of the suite's file workers (copy, gzip, zip, stream copy):
// a manual-reset pause gate waited on before every buffer, a cancel flag tested
// after every buffer, progress handed to the creator's thread (the worker waits
// until the handler has run there), and the end state in Done, ErrorCode and
// SysErrorMsg. A worker never raises into its creator.
//
// Lifecycle: construct the thread, set its options, then Start() it. Nothing
// runs from a constructor, so the worker never meets a half-built object. The
// creator polls Done with WaitForWorker (which keeps delivering progress and,
// on a GUI thread, keeps the windows alive), reads the result and frees the
// thread.
#include "CBFunctions.h"
#include "platform/SyncObjs.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QThread;

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TWorkerThread {
 public:
  explicit TWorkerThread(TThreadPriority APriority = tpNormal);
  // Frees a thread that is done; one still running is cancelled (the pause
  // gate opened, a pending progress call dropped) and waited for first.
  virtual ~TWorkerThread();
  TWorkerThread(const TWorkerThread &) = delete;
  TWorkerThread &operator=(const TWorkerThread &) = delete;

  // Runs Execute on the worker; a second call does nothing.
  void Start();
  // Runs Execute on the calling thread instead and returns when Done: for a
  // creator that is itself a worker and would only wait. The creator's
  // progress handler runs at once; CancelThread from another thread still
  // stops the job between buffers. A second call, or one after Start, does
  // nothing.
  void RunHere();
  bool Started() const { return FStarted; }

  TThreadPriority Priority() const { return FPriority; }
  // Taken at Start.
  void SetPriority(TThreadPriority Value) { FPriority = Value; }

  // True once the end state is final (ErrorCode, SysErrorMsg and the
  // descendants' results may be read from then on).
  bool Done() const { return FDone.load(std::memory_order_acquire); }
  int ErrorCode() const { return FError; }
  const QString &SysErrorMsg() const { return FSysErrMsg; }

  bool Paused() const { return FPaused; }
  // Ignored once done or when unchanged; true closes the gate (the worker
  // blocks before its next buffer), false opens it again.
  void SetPaused(bool Value);

  // Sets the cancel flag. It does not open the pause gate: a paused worker
  // notices the cancel only once resumed, so a creator that cancels a paused
  // worker also clears Paused.
  virtual void CancelThread();
  bool GetUserBreak() const { return FUserBreak.load(std::memory_order_relaxed); }

 protected:
  // The worker's job; ends with Terminate (the descendants' Finish).
  virtual void Execute() = 0;

  // Makes the end state final: Done becomes true.
  void Terminate() {
    FDone.store(true, std::memory_order_release);
    FWake.SetEvent();
  }
  // Blocks while the worker is paused.
  void WaitGate() { FEvent.WaitFor(); }
  // Runs Proc in the creator's thread and waits until it has run there.
  // Returns false when it did not run because the creator is freeing the
  // thread. Called on the creator's own thread, Proc runs at once.
  bool Synchronize(const std::function<void()> &Proc);

  // Waits until the worker has left Execute; a destructor of a descendant
  // whose fields the worker uses calls it before those fields go away.
  void StopWorker();

  TEvent FEvent{true, true};  // pause gate: manual reset, open
  bool FPaused = false;
  std::atomic<bool> FUserBreak{false};
  int FError = 0;
  QString FSysErrMsg;

 private:
  struct TSyncCall;
  void Run();
  void AbandonSync();

  struct TRunState;
  TThreadPriority FPriority;
  bool FStarted = false;
  std::atomic<bool> FDone{false};
  // Whether Execute is still running; outlives this object on the worker.
  std::shared_ptr<TRunState> FRunState;
  std::unique_ptr<QThread> FThread;  // only for the idle priority
  QObject *FRelay = nullptr;  // lives in the creator's thread, runs the synchronised calls
  QMutex FSyncMutex;
  std::shared_ptr<TSyncCall> FPendingCall;
  bool FAbandoned = false;
  // Wakes the creator's wait early: the worker finished or posted a call.
  mutable TEvent FWake{false, false};

  friend void WaitForWorker(const TWorkerThread &Thread, int SleepMs, bool ProcessEvents);
  friend void WaitForWorkers(const std::vector<const TWorkerThread *> &Threads, int SleepMs, bool ProcessEvents);
};

// The creator's wait: polls Done, sleeping SleepMs between polls (the suite
// uses 1 ms for single files and 10 ms for archives); a sleep ends early when
// the worker finishes or hands over a call, so neither waits for the clock. Progress calls of the
// worker are always delivered meanwhile; with ProcessEvents every other event
// of the calling thread is processed too, so its windows stay responsive.
// Must be called on the thread that created the worker.
void WaitForWorker(const TWorkerThread &Thread, int SleepMs = 10, bool ProcessEvents = true);
// The same for several workers at once, until every one is done: the calls of
// each are delivered meanwhile, so that one that waits for another (for a
// folder it holds) never waits on a call the creator does not deliver.
void WaitForWorkers(const std::vector<const TWorkerThread *> &Threads, int SleepMs = 10, bool ProcessEvents = true);
