/*
 * Checks that a TFolderLock keeps a folder to one holder at a time, among objects in one process,
 * against a plain flock and between processes. The fixture opens one folder twice, as a and b, to
 * play two runs; one lock takes the folder through a while others try through b. TryLock answers
 * at once, while Lock waits until the folder is free, the deadline passes or the caller cancels.
 * Threads and a forked child supply the competing holders, and waits are bounded by kWaitGuardMs
 * so that a failure ends the test instead of hanging it.
 */
#include "files/FolderLock.h"

#include "TestEnv.h"
#include "files/DestFolders.h"

#include <QDeadlineTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

using bvtest::kWaitGuardMs;
using bvtest::newTempDir;

namespace {

class FolderLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // a comes first and is the one opened with true; b then opens the folder that is already
    // there.
    ASSERT_TRUE(a.Open(dest, QStringLiteral("x"), true)) << a.ErrorText().toStdString();
    ASSERT_TRUE(b.Open(dest, QStringLiteral("x"), false)) << b.ErrorText().toStdString();
  }
  QString dest = newTempDir(QStringLiteral("dest"));
  // Two runs' openings of one folder.
  TDestFolder a, b;
};

}  // namespace

TEST_F(FolderLockTest, OneHolderAtATimeAndTheHoldOutlivesTheCallersDescriptor) {
  TFolderLock first, second;
  ASSERT_EQ(first.TryLock(a), TFolderLock::flHeld);
  EXPECT_TRUE(first.Held());
  // Another holder in the same process is refused as another process would be.
  EXPECT_EQ(second.TryLock(b), TFolderLock::flBusy);
  // Even the same TDestFolder is refused, because the lock belongs to the open description each
  // TFolderLock makes for itself and not to the folder object.
  EXPECT_EQ(second.TryLock(a), TFolderLock::flBusy);
  EXPECT_FALSE(second.Held());
  // The hold is on the lock's own description: closing the folder keeps it.
  a.Close();
  EXPECT_EQ(second.TryLock(b), TFolderLock::flBusy);
  first.Unlock();
  EXPECT_EQ(second.TryLock(b), TFolderLock::flHeld);
  {
    // Moving hands the hold over without a gap: second is left without it, and the folder stays
    // busy until moved is destroyed at the end of the block.
    TFolderLock moved(std::move(second));
    EXPECT_FALSE(second.Held());
    EXPECT_TRUE(moved.Held());
    EXPECT_EQ(first.TryLock(b), TFolderLock::flBusy);
  }
  // Destruction lets go.
  EXPECT_EQ(first.TryLock(b), TFolderLock::flHeld);
}

// Another run's ordinary flock on the folder (as the owners record's write
// takes) is the same lock.
TEST_F(FolderLockTest, ExcludesAPlainFlockOfTheFolder) {
  const int fd = ::open(QFile::encodeName(dest + QStringLiteral("/x")).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // flock ties the lock to this open description, so closing its only descriptor below releases
  // it.
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  TFolderLock l;
  EXPECT_EQ(l.TryLock(a), TFolderLock::flBusy);
  ::close(fd);
  EXPECT_EQ(l.TryLock(a), TFolderLock::flHeld);
}

TEST_F(FolderLockTest, AWaiterSaysSoOnceAndTakesTheFolderWhenItIsLetGo) {
  TFolderLock holder;
  ASSERT_EQ(holder.TryLock(a), TFolderLock::flHeld);
  // Both values are shared between the threads, hence atomic. -1 means that Lock has not returned
  // yet, and -2 that the folder turned out not to be held afterwards.
  std::atomic<int> waitingCalls{0};
  std::atomic<int> result{-1};
  std::thread waiter([&] {
    TFolderLock l;
    // The empty third argument means no cancelling. The last one is called when the wait begins,
    // which tells the main thread that the waiter has met a held folder.
    result = l.Lock(b, QDeadlineTimer(kWaitGuardMs), {}, [&] { ++waitingCalls; });
    // Held until checked below, by a third look.
    TFolderLock third;
    if (third.TryLock(b) != TFolderLock::flBusy) result = -2;
  });
  const QDeadlineTimer guard(kWaitGuardMs);
  while (waitingCalls == 0 && !guard.hasExpired()) std::this_thread::yield();
  ASSERT_EQ(waitingCalls, 1);
  // The waiter has reported waiting but must not have returned while the holder still has the
  // folder.
  EXPECT_EQ(result, -1);
  holder.Unlock();
  waiter.join();
  EXPECT_EQ(result, TFolderLock::flHeld);
  EXPECT_EQ(waitingCalls, 1);
}

TEST_F(FolderLockTest, AWaitEndsAtItsDeadlineOrOnCancel) {
  TFolderLock holder;
  ASSERT_EQ(holder.TryLock(a), TFolderLock::flHeld);
  struct Case {
    const char *what;
    int deadlineMs;
    bool cancel;
    TFolderLock::TResult expected;
  };
  const Case cases[] = {
      {"deadline passes", 200, false, TFolderLock::flTimedOut},
      {"already passed", 0, false, TFolderLock::flTimedOut},
      {"cancelled", kWaitGuardMs, true, TFolderLock::flCancelled},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Cancelling starts with the fourth question, so the case passes only if Lock keeps asking
    // during the wait and not just once at the start.
    std::atomic<int> asked{0};
    TFolderLock l;
    const auto cancelled = [&] { return c.cancel && ++asked > 3; };
    EXPECT_EQ(l.Lock(b, QDeadlineTimer(c.deadlineMs), cancelled), c.expected);
    EXPECT_FALSE(l.Held());
  }
  // Nothing waited for is taken behind the holder's back.
  EXPECT_TRUE(holder.Held());
  // A new attempt must still find the folder busy, so the abandoned waits neither took the lock
  // nor released the holder's.
  TFolderLock l;
  EXPECT_EQ(l.TryLock(b), TFolderLock::flBusy);
}

// The kernel keeps the lock: a holder killed with SIGKILL leaves none.
TEST_F(FolderLockTest, AKilledHolderLeavesNoLock) {
  // The pipe lets the child say that it has the lock, so the parent does not test too early.
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TFolderLock l;
    const char c = l.TryLock(a) == TFolderLock::flHeld ? '1' : '0';
    (void)!::write(ready[1], &c, 1);
    // The child stays here until it is killed. Returning would run the rest of the tests a second
    // time in the copied process.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  // With the parent's writing end closed, a child that dies early makes the read return 0 instead
  // of blocking.
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(c, '1');
  TFolderLock l;
  EXPECT_EQ(l.TryLock(b), TFolderLock::flBusy);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Waiting for the child's end first ensures that its descriptors are closed. No destructor ran
  // in it, so the release is the kernel's work.
  EXPECT_EQ(l.Lock(b, QDeadlineTimer(kWaitGuardMs)), TFolderLock::flHeld);
}

TEST_F(FolderLockTest, AFolderThatIsNotOpenFails) {
  TFolderLock l;
  TDestFolder closed;
  EXPECT_EQ(l.TryLock(closed), TFolderLock::flFailed);
  EXPECT_EQ(l.Error(), EBADF);
  // A bad descriptor must fail at once with flFailed; treating it as a busy folder would wait
  // until the deadline and return flTimedOut.
  EXPECT_EQ(l.Lock(-1, QDeadlineTimer(kWaitGuardMs)), TFolderLock::flFailed);
  EXPECT_FALSE(l.Held());
}
