#pragma once
// Helpers every test may use. The test main points HOME and the XDG folders at
// a fresh temporary folder before any test runs, so no test sees the real ones.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/resource.h>

#include <memory>
#include <optional>
#include <ostream>
#include <utility>

// Readable QStrings in failure messages. In the global namespace, where QString
// lives, so that GoogleTest finds it by argument-dependent lookup.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace bvtest {

// How long a test waits for what is to happen at once (a window shown, a
// dialog closed, a model filled, a file written, a child process started)
// before it gives up: generous, because the machines that run the tests are
// small and loaded. A passing test never waits this long; a test waits for a
// condition, never for a fixed time.
inline constexpr int kWaitGuardMs = 60000;

// Root of this test process's private folder tree (HOME lies below it).
QString tempRoot();

// A new empty folder below tempRoot(), unique per call.
QString newTempDir(const QString &hint = QStringLiteral("t"));

// File helpers that fail the current test on error.
QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &data);

struct RunResult {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

// Runs a program to its end (at most timeoutMs) and returns its exit code and output.
RunResult run(const QString &program, const QStringList &args, const QByteArray &input = {},
              int timeoutMs = kWaitGuardMs, const QString &workDir = {});

// Waits until the process Pid is gone (not even a zombie left), at most
// guardMs; true when it is.
bool waitForProcessGone(qint64 pid, int guardMs = kWaitGuardMs);

// The environment of a scheduled run, as the task runner starts a program:
// no display and no desktop session, English texts, HOME and every XDG folder
// of the user below home, the machine's configuration below root/etc/xdg,
// runtime as the runtime folder and no session bus. The system bus is the one
// at systemBus (an address), none when it is empty.
QProcessEnvironment scheduledRunEnvironment(const QString &root, const QString &home, const QString &runtime,
                                            const QString &systemBus = {});

// Debian's python3 (with its cryptography, dbusmock and aiosmtpd modules).
QString python3();

// Runs an inline python3 script with the given arguments.
RunResult runPython(const QString &script, const QStringList &args = {}, const QByteArray &input = {});

// Folder of the suite's built executables (and the test stand-ins).
QString binDir();

// Bytes from a generator seeded with seed: the same for the same size and seed.
QByteArray randomBytes(int size, quint32 seed = 1);

// Writes a zip archive with python3's zipfile from name/content pairs; the
// entries are deflated, or stored (so that a test can damage an entry's data in
// place). Fails the current test when python cannot write it.
enum class ZipEntries { Deflated, Stored };
void makeZip(const QString &path, const QStringList &nameContentPairs, ZipEntries entries = ZipEntries::Deflated);

// Limits the size of files this process may write while it lives, so that a
// write fails half way for root too (EFBIG; the SIGXFSZ that would end the
// process is ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limitBytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;

 private:
  rlimit FOld{};
  void (*FOldHandler)(int) = nullptr;
};

// Puts a variable (a process-wide setting) back to the value it had when the
// guard was made: at Restore() or at the end of the scope. It may also give the
// variable a new value for the scope.
template <class T>
class ScopedValue {
  template <class U>
  struct Same {
    using Type = U;
  };

 public:
  explicit ScopedValue(T &var) : FVar(var), FOld(var) {}
  ScopedValue(T &var, typename Same<T>::Type value) : ScopedValue(var) { FVar = std::move(value); }
  ~ScopedValue() { Restore(); }
  ScopedValue(const ScopedValue &) = delete;
  ScopedValue &operator=(const ScopedValue &) = delete;

  void Restore() { FVar = FOld; }

 private:
  T &FVar;
  T FOld;
};

// Saves an environment variable and puts it back (or unsets it again) when the
// scope ends. It may also set or unset the variable for the scope, at once or
// later: a QString is set in the file-name encoding, bytes as they are (an
// empty array sets an empty value), nullptr or std::nullopt unsets.
class ScopedEnv {
 public:
  explicit ScopedEnv(const char *name);
  ScopedEnv(const char *name, const char *value);
  ScopedEnv(const char *name, const QString &value);
  ScopedEnv(const char *name, const QByteArray &value);
  ScopedEnv(const char *name, std::nullopt_t);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

  void set(const char *value);  // nullptr unsets
  void set(const QString &value);
  void set(const QByteArray &value);
  void unset();

 private:
  QByteArray FName;
  std::optional<QByteArray> FOld;
};

// Sets TZ for the scope and makes the C library (and Qt) read it again.
class ScopedZone {
 public:
  explicit ScopedZone(const char *zone);
  ~ScopedZone();
  ScopedZone(const ScopedZone &) = delete;
  ScopedZone &operator=(const ScopedZone &) = delete;

 private:
  std::unique_ptr<ScopedEnv> FEnv;
};

}  // namespace bvtest
