#include "StopSignals.h"

#include <atomic>
#include <csignal>
#include <cstdint>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

// Code that runs before the sanitizers are set up must not be checked by them.
#ifdef __clang__
#define BV_BEFORE_RUNTIMES __attribute__((no_sanitize("address", "undefined", "coverage")))
#else
#define BV_BEFORE_RUNTIMES __attribute__((no_sanitize("address", "undefined")))
#endif

namespace {

// The kernel's signal set: one bit per signal, signal N at bit N - 1.
constexpr std::uint64_t SignalBit(int Sig) { return std::uint64_t(1) << (Sig - 1); }
const std::uint64_t KernelStopSignals = SignalBit(SIGTERM) | SignalBit(SIGINT) | SignalBit(SIGHUP);

// Written by the handler, read by the program: lock-free, async-signal-safe.
std::atomic<int> FirstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
int WakePipe[2] = {-1, -1};

void OnStopSignal(int Sig) {
  int none = 0;
  FirstSignal.compare_exchange_strong(none, Sig);
  // One byte is enough to keep the pipe readable; a full pipe needs no more.
  const char c = 1;
  const int saved = errno;
  [[maybe_unused]] const ssize_t n = ::write(WakePipe[1], &c, 1);
  errno = saved;
}

bool OpenPipe() {
  return WakePipe[0] >= 0 || ::pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) == 0;
}

void Catch(int Sig) {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  // Interrupted system calls resume; the run notices the record where it
  // looks at its cancel flag.
  sa.sa_flags = SA_RESTART;
  ::sigaction(Sig, &sa, nullptr);
}

void Drain() {
  char buffer[64];
  while (WakePipe[0] >= 0 && ::read(WakePipe[0], buffer, sizeof buffer) > 0) {
  }
}

// Lets held-back stop signals through: a pending one goes to whatever
// handles it now.
void LetThrough() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

BV_BEFORE_RUNTIMES void HoldStopSignals(int, char **, char **) {
  // The system call itself: the C library's wrapper may be intercepted by a
  // sanitizer that is not set up yet.
  ::syscall(SYS_rt_sigprocmask, SIG_BLOCK, &KernelStopSignals, nullptr, sizeof KernelStopSignals);
}

void CatchStopSignals() {
  // Without the pipe the default actions stay, as they were meant to be
  // until now: a held signal then ends the program as it would have.
  if (OpenPipe())
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) Catch(sig);
  LetThrough();
}

void ReleaseStopSignals() {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) std::signal(sig, SIG_DFL);
  FirstSignal.store(0);
  Drain();
}

bool ReleaseStopSignalsUnlessStopped(bool KeepTerm) {
  if (StopRequested()) return true;
  for (int sig : {SIGINT, SIGHUP}) std::signal(sig, SIG_DFL);
  if (!KeepTerm) std::signal(SIGTERM, SIG_DFL);
  // One that came while the actions were changed was still recorded.
  if (!StopRequested()) return false;
  CatchStopSignals();
  return true;
}

void CatchTermSignal() {
  if (OpenPipe()) Catch(SIGTERM);
}

void ReleaseTermSignal() {
  std::signal(SIGTERM, SIG_DFL);
  FirstSignal.store(0);
  Drain();
}

bool StopRequested() { return FirstSignal.load() != 0; }

int StopSignalNumber() { return FirstSignal.load(); }

QString StopSignalName() {
  switch (FirstSignal.load()) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    case 0: return QString();
    default: return QStringLiteral("signal %1").arg(FirstSignal.load());
  }
}

int StopSignalFd() { return WakePipe[0]; }
