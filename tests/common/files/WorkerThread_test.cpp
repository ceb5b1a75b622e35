#include "files/WorkerThread.h"

#include "files/CopyResults.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A worker of the protocol's shape: Steps buffers, each behind the pause gate,
// each reported, each followed by the cancel test.
class TStepWorker : public TWorkerThread {
 public:
  explicit TStepWorker(int steps) : FSteps(steps) {}
  ~TStepWorker() override { StopWorker(); }

  std::function<void(int)> OnStep;  // the progress handler
  std::atomic<int> StepsDone{0};
  std::atomic<bool> Throw{false};
  std::vector<bool> Delivered;

 protected:
  void Execute() override {
    if (Throw) throw std::runtime_error("broken descendant");
    int code = 0;
    for (int i = 0; i < FSteps; ++i) {
      WaitGate();
      if (OnStep) Delivered.push_back(Synchronize([this, i] { OnStep(i); }));
      StepsDone = i + 1;
      if (GetUserBreak()) {
        code = crUserBreak;
        break;
      }
    }
    WaitGate();
    FError = code;
    Terminate();
  }

 private:
  int FSteps;
};

bool WaitUntil(const std::function<bool()> &cond, int ms = bvtest::kWaitGuardMs) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > ms) return false;
    QThread::msleep(1);
  }
  return true;
}

TEST(WorkerThreadTest, ProgressRunsInTheCreatorsThreadWhileTheWorkerWaits) {
  TStepWorker w(5);
  QThread *const creator = QThread::currentThread();
  std::vector<int> seen;
  bool allOnCreator = true;
  bool workerWaited = true;
  w.OnStep = [&](int i) {
    allOnCreator = allOnCreator && QThread::currentThread() == creator;
    // The worker has not gone past this step while its report is handled.
    QThread::msleep(5);
    workerWaited = workerWaited && w.StepsDone == i;
    seen.push_back(i);
  };
  w.Start();
  WaitForWorker(w, 1);
  EXPECT_TRUE(w.Done());
  EXPECT_EQ(w.ErrorCode(), 0);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(allOnCreator);
  EXPECT_TRUE(workerWaited);
}

TEST(WorkerThreadTest, PauseHoldsTheWorkerAndCancelWhilePausedActsOnlyAfterResume) {
  TStepWorker w(1000000);
  std::atomic<bool> pauseNow{false};
  w.OnStep = [&](int i) {
    if (i == 2) pauseNow = true;
  };
  w.Start();
  while (!pauseNow) QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  w.SetPaused(true);
  EXPECT_TRUE(w.Paused());
  // Let the worker run into the closed gate.
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QThread::msleep(2);
  }
  const int held = w.StepsDone;
  w.CancelThread();
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QThread::msleep(2);
  }
  EXPECT_EQ(w.StepsDone, held) << "a paused worker must not move on";
  EXPECT_FALSE(w.Done()) << "cancel alone does not open the gate";
  w.SetPaused(false);
  WaitForWorker(w, 1);
  EXPECT_EQ(w.ErrorCode(), crUserBreak);
  EXPECT_LE(w.StepsDone, held + 1);
  // Once done, pausing is ignored.
  w.SetPaused(true);
  EXPECT_FALSE(w.Paused());
}

TEST(WorkerThreadTest, FreeingARunningWorkerNeverHangs) {
  // Blocked in a progress call nobody delivers, then blocked on the gate:
  // both are released when the thread is freed.
  auto w = std::make_unique<TStepWorker>(1000);
  bool handlerRan = false;
  w->OnStep = [&](int) { handlerRan = true; };
  w->Start();
  ASSERT_TRUE(WaitUntil([&] { return w->Started(); }));
  QThread::msleep(20);
  w.reset();
  EXPECT_FALSE(handlerRan);
  // A queued call of the freed worker is dropped, not run.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  EXPECT_FALSE(handlerRan);

  auto p = std::make_unique<TStepWorker>(1000);
  p->SetPaused(true);
  p->Start();
  QThread::msleep(20);
  p.reset();
}

TEST(WorkerThreadTest, CreatorWithoutEventLoopStillGetsProgress) {
  std::vector<int> seen;
  int code = -1;
  std::thread creator([&] {
    TStepWorker w(3);
    w.OnStep = [&](int i) { seen.push_back(i); };
    w.Start();
    WaitForWorker(w, 1, false);
    code = w.ErrorCode();
  });
  creator.join();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}

namespace {

// A worker that runs Body and ends.
class TBodyWorker : public TWorkerThread {
 public:
  ~TBodyWorker() override { StopWorker(); }
  std::function<void(TBodyWorker &)> Body;
  bool Call(const std::function<void()> &Proc) { return Synchronize(Proc); }

 protected:
  void Execute() override {
    if (Body) Body(*this);
    Terminate();
  }
};

}  // namespace

// One worker waits for another that goes on only once the creator has
// delivered its call (as a run waits for a folder that another run holds
// while it reports). Waiting for both at once delivers the calls of each,
// whichever is named first, with and without an event loop.
TEST(WorkerThreadTest, WaitingForSeveralWorkersDeliversTheCallsOfEach) {
  for (const bool processEvents : {false, true}) {
    SCOPED_TRACE(processEvents ? "with events" : "calls only");
    std::atomic<bool> waiting{false}, released{false};
    bool sawRelease = false, delivered = false;
    TBodyWorker waiter, holder;
    waiter.Body = [&](TBodyWorker &) {
      waiting = true;
      sawRelease = WaitUntil([&] { return released.load(); });
    };
    holder.Body = [&](TBodyWorker &self) {
      WaitUntil([&] { return waiting.load(); });
      delivered = self.Call([] {});
      released = true;
    };
    waiter.Start();
    holder.Start();
    QElapsedTimer t;
    t.start();
    WaitForWorkers({&waiter, &holder}, 1, processEvents);
    EXPECT_TRUE(waiter.Done());
    EXPECT_TRUE(holder.Done());
    EXPECT_TRUE(delivered);
    EXPECT_TRUE(sawRelease);
    EXPECT_LT(t.elapsed(), bvtest::kWaitGuardMs);
  }
}

TEST(WorkerThreadTest, AnEscapingExceptionEndsAsAResultNotACrash) {
  TStepWorker w(3);
  w.Throw = true;
  w.Start();
  WaitForWorker(w, 1);
  EXPECT_EQ(w.ErrorCode() & 0xFF, crUnknown);
  EXPECT_EQ(w.SysErrorMsg(), QStringLiteral("broken descendant"));
}

TEST(WorkerThreadTest, NothingRunsBeforeStart) {
  TStepWorker w(3);
  QThread::msleep(20);
  EXPECT_EQ(w.StepsDone, 0);
  EXPECT_FALSE(w.Done());
}

// Workers that hold their threads (paused, or waiting for another worker)
// never keep a later worker from running, at any priority.
TEST(WorkerThreadTest, AWorkerNeverWaitsBehindBusyOnes) {
  std::vector<std::unique_ptr<TStepWorker>> held;
  for (int i = 0; i < 12; ++i) {
    held.push_back(std::make_unique<TStepWorker>(2));
    held.back()->SetPaused(true);
    held.back()->Start();
  }
  for (TThreadPriority p : {tpNormal, tpIdle, tpHighest}) {
    TStepWorker w(3);
    w.SetPriority(p);
    w.Start();
    WaitForWorker(w, 1);
    EXPECT_EQ(w.StepsDone, 3) << p;
  }
  // A worker whose job is to wait for another one it starts itself.
  class TNesting : public TWorkerThread {
   public:
    ~TNesting() override { StopWorker(); }
    int InnerSteps = -1;

   protected:
    void Execute() override {
      TStepWorker inner(4);
      inner.Start();
      WaitForWorker(inner, 1, false);
      InnerSteps = inner.StepsDone;
      Terminate();
    }
  } nesting;
  nesting.Start();
  WaitForWorker(nesting, 1);
  EXPECT_EQ(nesting.InnerSteps, 4);
  for (const auto &w : held) EXPECT_EQ(w->StepsDone, 0);
  for (const auto &w : held) w->SetPaused(false);
  for (const auto &w : held) {
    WaitForWorker(*w, 1);
    EXPECT_EQ(w->StepsDone, 2);
  }
}

}  // namespace

// Run on the calling thread, a worker reports at once and is done on return;
// a cancel from another thread still stops it between steps.
TEST(WorkerThreadTest, RunHereRunsOnTheCallerAndStillHearsACancel) {
  {
    TStepWorker w(3);
    QThread *const caller = QThread::currentThread();
    std::vector<int> seen;
    bool allOnCaller = true;
    w.OnStep = [&](int i) {
      allOnCaller = allOnCaller && QThread::currentThread() == caller;
      seen.push_back(i);
    };
    w.RunHere();
    EXPECT_TRUE(w.Done());
    EXPECT_EQ(w.ErrorCode(), 0);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(allOnCaller);
    w.Start();  // too late: nothing runs twice
    EXPECT_EQ(w.StepsDone, 3);
  }
  TStepWorker endless(1 << 30);
  std::atomic<bool> running{false};
  endless.OnStep = [&](int) { running = true; };
  std::thread canceller([&] {
    WaitUntil([&] { return running.load(); });
    endless.CancelThread();
  });
  endless.RunHere();
  canceller.join();
  EXPECT_EQ(endless.ErrorCode(), crUserBreak);
}
