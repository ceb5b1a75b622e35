// A library that tests preload into a program (LD_PRELOAD) to hold it
// between its first code and its main function: its constructor runs after
// the program's own first code (the .preinit_array entries) and before main.
// A signal sent while it is held reaches the program before main has set up
// anything, whatever the machine's speed.
//
// BV_TEST_HOLD_BEFORE_MAIN names a folder: the held process writes the file
// "held" there and waits until the test writes "go". BV_TEST_HOLD_ARGUMENT,
// when set, holds only a process whose first argument it is (a runner's
// "--supervise"); others run on and pass both variables to their children.
// A held process removes both, and LD_PRELOAD, so that its own children are
// not held.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Never longer than a test could wait: a test that died leaves no process behind.
constexpr int kHoldLimitSeconds = 300;
constexpr long kLookNs = 5 * 1000 * 1000;

// glibc hands the constructors of a preloaded library the program's arguments.
__attribute__((constructor)) void holdBeforeMain(int Argc, char **Argv, char **) {
  const char *dir = std::getenv("BV_TEST_HOLD_BEFORE_MAIN");
  if (!dir || !*dir) return;
  const char *argument = std::getenv("BV_TEST_HOLD_ARGUMENT");
  if (argument && *argument && (Argc < 2 || std::strcmp(Argv[1], argument) != 0)) return;
  char held[4096], go[4096];
  if (std::snprintf(held, sizeof held, "%s/held", dir) >= int(sizeof held) ||
      std::snprintf(go, sizeof go, "%s/go", dir) >= int(sizeof go))
    return;
  for (const char *name : {"BV_TEST_HOLD_BEFORE_MAIN", "BV_TEST_HOLD_ARGUMENT", "LD_PRELOAD"}) ::unsetenv(name);
  const int fd = ::open(held, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  const timespec look{0, kLookNs};
  const time_t until = std::time(nullptr) + kHoldLimitSeconds;
  while (::access(go, F_OK) != 0 && std::time(nullptr) < until) ::nanosleep(&look, nullptr);
}

}  // namespace
