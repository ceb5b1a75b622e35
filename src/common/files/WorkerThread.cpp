#include "files/WorkerThread.h"

#include "Exceptions.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QWaitCondition>

#include <deque>
#include <exception>
#include <thread>

// One synchronised call: the worker waits on it until the creator has run it
// or the creator gave it up.
struct TWorkerThread::TSyncCall {
  QMutex Mutex;
  QWaitCondition Cond;
  bool Running = false;
  bool Finished = false;
  bool Abandoned = false;
};

// Set by the worker when it has left Execute for good.
struct TWorkerThread::TRunState {
  QMutex Mutex;
  QWaitCondition Cond;
  bool Running = false;
};

namespace {

// Threads kept for the next worker. Starting a system thread costs more than
// copying a small file, and the watchdog starts one worker per file; a thread
// that found nothing to do for a while ends.
class TWorkerPool {
 public:
  // Never freed: idle threads may still wait in it when the program ends.
  static TWorkerPool &Instance() {
    static TWorkerPool *const pool = new TWorkerPool;
    return *pool;
  }

  // Runs Job on an idle thread, else on a new one; never queues it behind a
  // busy thread, since one worker may wait for another. Raises
  // std::system_error when no thread can be started.
  void Run(std::function<void()> Job) {
    QMutexLocker lock(&FMutex);
    FJobs.push_back(std::move(Job));
    if (FIdle >= static_cast<int>(FJobs.size())) {
      FCond.wakeOne();
      return;
    }
    try {
      std::thread(&TWorkerPool::Loop, this).detach();
    } catch (...) {
      FJobs.pop_back();
      throw;
    }
  }

 private:
  static constexpr int kIdleMs = 10000;

  void Loop() {
    QMutexLocker lock(&FMutex);
    for (;;) {
      while (FJobs.empty()) {
        ++FIdle;
        const bool woken = FCond.wait(&FMutex, QDeadlineTimer(kIdleMs));
        --FIdle;
        if (!woken && FJobs.empty()) return;
      }
      std::function<void()> job = std::move(FJobs.front());
      FJobs.pop_front();
      lock.unlock();
      job();
      job = nullptr;
      lock.relock();
    }
  }

  QMutex FMutex;
  QWaitCondition FCond;
  std::deque<std::function<void()>> FJobs;
  int FIdle = 0;
};

QThread::Priority ToQtPriority(TThreadPriority p) {
  switch (p) {
    case tpIdle: return QThread::IdlePriority;
    case tpLowest: return QThread::LowestPriority;
    case tpLower: return QThread::LowPriority;
    case tpNormal: return QThread::NormalPriority;
    case tpHigher: return QThread::HighPriority;
    case tpHighest: return QThread::HighestPriority;
    case tpTimeCritical: return QThread::TimeCriticalPriority;
  }
  return QThread::InheritPriority;
}
}  // namespace

TWorkerThread::TWorkerThread(TThreadPriority APriority)
    : FPriority(APriority), FRunState(std::make_shared<TRunState>()) {
  FRelay = new QObject();  // in the creator's thread
}

TWorkerThread::~TWorkerThread() {
  StopWorker();
  delete FRelay;  // queued calls to it are dropped with it
}

void TWorkerThread::StopWorker() {
  if (!FStarted) return;
  bool running;
  {
    QMutexLocker lock(&FRunState->Mutex);
    running = FRunState->Running;
  }
  if (running) {
    FUserBreak.store(true);
    FEvent.SetEvent();
    AbandonSync();
    QMutexLocker lock(&FRunState->Mutex);
    while (FRunState->Running) FRunState->Cond.wait(&FRunState->Mutex);
  }
  if (FThread) FThread->wait();
}

void TWorkerThread::Start() {
  if (FStarted) return;
  FStarted = true;
  FRunState->Running = true;
  // The job keeps the state alive: the creator may free this object as soon
  // as Running is false, while the job is still leaving.
  auto job = [this, state = FRunState] {
    Run();
    QMutexLocker lock(&state->Mutex);
    state->Running = false;
    state->Cond.wakeAll();
  };
  // Linux honours only the idle priority (its own scheduling class), which a
  // thread could not give up again afterwards: such a worker gets a thread of
  // its own.
  if (FPriority == tpIdle) {
    FThread.reset(QThread::create(job));
    FThread->start(ToQtPriority(FPriority));
    return;
  }
  try {
    TWorkerPool::Instance().Run(job);
  } catch (const std::exception &e) {
    FSysErrMsg = ExceptionMessage(e);
    FError = 0x127;
    FRunState->Running = false;
    Terminate();
  }
}

void TWorkerThread::RunHere() {
  if (FStarted) return;
  FStarted = true;
  Run();
}

void TWorkerThread::Run() {
  try {
    Execute();
  } catch (const std::exception &e) {
    // A descendant's bug must not take the program down: it ends as an
    // unknown error with the exception's text.
    if (!Done()) {
      FSysErrMsg = ExceptionMessage(e);
      if (FError == 0) FError = 0x127;
    }
  } catch (...) {
    if (!Done() && FError == 0) FError = 0x127;
  }
  Terminate();
}

void TWorkerThread::SetPaused(bool Value) {
  if (Done() || Value == FPaused) return;
  FPaused = Value;
  if (Value)
    FEvent.ResetEvent();
  else
    FEvent.SetEvent();
}

void TWorkerThread::CancelThread() { FUserBreak.store(true); }

bool TWorkerThread::Synchronize(const std::function<void()> &Proc) {
  if (QThread::currentThread() == FRelay->thread()) {
    Proc();
    return true;
  }
  auto call = std::make_shared<TSyncCall>();
  {
    QMutexLocker lock(&FSyncMutex);
    if (FAbandoned) return false;
    FPendingCall = call;
  }
  // Proc is copied: the call may still sit in the creator's queue after the
  // worker gave up on it.
  QMetaObject::invokeMethod(
      FRelay,
      [call, Proc]() {
        {
          QMutexLocker lock(&call->Mutex);
          if (call->Abandoned) return;
          call->Running = true;
        }
        Proc();
        QMutexLocker lock(&call->Mutex);
        call->Running = false;
        call->Finished = true;
        call->Cond.wakeAll();
      },
      Qt::QueuedConnection);
  FWake.SetEvent();
  bool ran;
  {
    QMutexLocker lock(&call->Mutex);
    while (!call->Finished && !call->Abandoned) call->Cond.wait(&call->Mutex);
    ran = call->Finished;
  }
  QMutexLocker lock(&FSyncMutex);
  if (FPendingCall == call) FPendingCall.reset();
  return ran;
}

void TWorkerThread::AbandonSync() {
  std::shared_ptr<TSyncCall> call;
  {
    QMutexLocker lock(&FSyncMutex);
    FAbandoned = true;
    call = FPendingCall;
  }
  if (!call) return;
  QMutexLocker lock(&call->Mutex);
  // A call that is running finishes first (it runs on another thread only
  // when the thread is freed from a thread other than its creator).
  while (call->Running) call->Cond.wait(&call->Mutex);
  call->Abandoned = true;
  call->Cond.wakeAll();
}

void WaitForWorker(const TWorkerThread &Thread, int SleepMs, bool ProcessEvents) {
  const bool hasDispatcher = QAbstractEventDispatcher::instance(QThread::currentThread()) != nullptr;
  while (!Thread.Done()) {
    if (ProcessEvents && hasDispatcher)
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The worker's own calls go through even without an event loop.
    QCoreApplication::sendPostedEvents(Thread.FRelay, QEvent::MetaCall);
    if (Thread.Done()) break;
    Thread.FWake.WaitFor(SleepMs > 0 ? SleepMs : 1);
  }
}

void WaitForWorkers(const std::vector<const TWorkerThread *> &Threads, int SleepMs, bool ProcessEvents) {
  const bool hasDispatcher = QAbstractEventDispatcher::instance(QThread::currentThread()) != nullptr;
  for (;;) {
    if (ProcessEvents && hasDispatcher) QCoreApplication::processEvents(QEventLoop::AllEvents);
    const TWorkerThread *running = nullptr;
    for (const TWorkerThread *t : Threads) {
      QCoreApplication::sendPostedEvents(t->FRelay, QEvent::MetaCall);
      if (!running && !t->Done()) running = t;
    }
    if (!running) return;
    // Woken early by that one; the others' calls wait no longer than SleepMs.
    running->FWake.WaitFor(SleepMs > 0 ? SleepMs : 1);
  }
}
