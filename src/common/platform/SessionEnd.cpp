#include "SessionEnd.h"

#include <QObject>
#include <QSocketNotifier>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

int TermPipe[2] = {-1, -1};

void OnTerm(int) {
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(TermPipe[1], &c, 1);
}

}  // namespace

void CatchSessionEnd(QObject *Context, const std::function<void()> &Handler) {
  if (TermPipe[0] < 0 && ::pipe2(TermPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto *notifier = new QSocketNotifier(TermPipe[0], QSocketNotifier::Read, Context);
  QObject::connect(notifier, &QSocketNotifier::activated, Context, [Handler] {
    char c;
    while (::read(TermPipe[0], &c, 1) > 0) {
    }
    Handler();
  });
  struct sigaction sa {};
  sa.sa_handler = OnTerm;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
}

void ReleaseSessionEnd() { std::signal(SIGTERM, SIG_DFL); }
