#include "platform/StopSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

#include <poll.h>

namespace {

bool Readable(int Fd) {
  pollfd p{Fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

struct SignalCase {
  int Sig;
  const char *Name;
};

void PrintTo(const SignalCase &Case, std::ostream *Out) { *Out << Case.Name; }

class StopSignals : public ::testing::TestWithParam<SignalCase> {
 protected:
  void TearDown() override { ReleaseStopSignals(); }
};

TEST_P(StopSignals, ASignalIsRecordedAndWakesThePipeInsteadOfEndingTheProgram) {
  CatchStopSignals();
  ASSERT_GE(StopSignalFd(), 0);
  EXPECT_FALSE(StopRequested());
  EXPECT_FALSE(Readable(StopSignalFd()));

  ASSERT_EQ(::raise(GetParam().Sig), 0);
  EXPECT_TRUE(StopRequested());
  EXPECT_EQ(StopSignalNumber(), GetParam().Sig);
  EXPECT_EQ(StopSignalName(), QString::fromLatin1(GetParam().Name));
  // Stays readable for every waiter, however often it is looked at.
  EXPECT_TRUE(Readable(StopSignalFd()));
  EXPECT_TRUE(Readable(StopSignalFd()));

  ReleaseStopSignals();
  EXPECT_FALSE(StopRequested());
  EXPECT_FALSE(Readable(StopSignalFd()));
}

// Held back by the program's first code, before any handler exists: the
// signal waits, and the handler that comes later records it.
TEST_P(StopSignals, ASignalHeldBackSinceTheStartReachesTheLaterHandler) {
  HoldStopSignals(0, nullptr, nullptr);
  ASSERT_EQ(::raise(GetParam().Sig), 0);
  sigset_t pending;
  ASSERT_EQ(::sigpending(&pending), 0);
  EXPECT_EQ(::sigismember(&pending, GetParam().Sig), 1);
  EXPECT_FALSE(StopRequested());

  CatchStopSignals();
  EXPECT_TRUE(StopRequested());
  EXPECT_EQ(StopSignalNumber(), GetParam().Sig);
  EXPECT_TRUE(Readable(StopSignalFd()));
  // Let through for good: the next one reaches the handler at once.
  sigset_t blocked;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &blocked), 0);
  EXPECT_EQ(::sigismember(&blocked, GetParam().Sig), 0);
}

INSTANTIATE_TEST_SUITE_P(EachStopSignal, StopSignals,
                         ::testing::Values(SignalCase{SIGTERM, "SIGTERM"}, SignalCase{SIGINT, "SIGINT"},
                                           SignalCase{SIGHUP, "SIGHUP"}),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST(StopSignalsOrder, TheFirstSignalIsTheOneReported) {
  CatchStopSignals();
  ASSERT_EQ(::raise(SIGHUP), 0);
  ASSERT_EQ(::raise(SIGTERM), 0);
  EXPECT_EQ(StopSignalNumber(), SIGHUP);
  ReleaseStopSignals();
}

}  // namespace
