#include "files/WorkerThread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QWaitCondition>

#include <exception>

// One synchronised call: the worker waits on it until the creator has run it
// or the creator gave it up.
struct TWorkerThread::TSyncCall {
  QMutex Mutex;
  QWaitCondition Cond;
  bool Running = false;
  bool Finished = false;
  bool Abandoned = false;
};

namespace {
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

TWorkerThread::TWorkerThread(TThreadPriority APriority) : FPriority(APriority) {
  FRelay = new QObject();  // in the creator's thread
  FThread.reset(QThread::create([this] { Run(); }));
}

TWorkerThread::~TWorkerThread() {
  StopWorker();
  delete FRelay;  // queued calls to it are dropped with it
}

void TWorkerThread::StopWorker() {
  if (!FThread) return;
  if (FThread->isRunning()) {
    FUserBreak.store(true);
    FEvent.SetEvent();
    AbandonSync();
    FThread->wait();
  }
}

void TWorkerThread::Start() {
  if (FStarted) return;
  FStarted = true;
  FThread->start(ToQtPriority(FPriority));
}

void TWorkerThread::Run() {
  try {
    Execute();
  } catch (const std::exception &e) {
    // A descendant's bug must not take the program down: it ends as an
    // unknown error with the exception's text.
    if (!Done()) {
      FSysErrMsg = QString::fromUtf8(e.what());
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
