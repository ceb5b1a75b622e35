#include "WinExecute.h"

#include "files/ExtFileTools.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// Slice of the unlimited wait after which pending events are processed.
constexpr int kWaitSliceMs = 100;

[[noreturn]] void raiseStartError(int code, const QString &text = QString()) {
  throw EProcessError(text.isEmpty() ? SystemErrorMessage(code) : text, code);
}

// The program file as it will be executed, checked beforehand so that the
// caller gets the real reason (missing, not executable, a folder) as a code.
QString resolveProgram(const QString &program) {
  if (program.isEmpty()) raiseStartError(ERROR_FILE_NOT_FOUND_CODE);
  QString path;
  if (program.contains(QLatin1Char('/'))) {
    // Relative to the caller's folder, not to the new program's working folder.
    path = QFileInfo(program).absoluteFilePath();
  } else {
    // Only PATH: a program lying in whatever folder one stands in is not run.
    path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) raiseStartError(ERROR_FILE_NOT_FOUND_CODE);
  }
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  if (::stat(native.constData(), &st) != 0) raiseStartError(ErrnoToWinError(errno, path));
  if (S_ISDIR(st.st_mode)) raiseStartError(ERROR_ACCESS_DENIED_CODE);
  if (::access(native.constData(), X_OK) != 0) raiseStartError(ErrnoToWinError(errno, path));
  return path;
}

// QProcess reports a failed start as "<call>: <system text>"; the errno behind
// the system text gives the suite's code.
int codeFromStartError(const QString &text) {
  const int colon = text.lastIndexOf(QLatin1String(": "));
  const QString reason = colon >= 0 ? text.mid(colon + 2) : text;
  for (int err = 1; err < 134; ++err) {
    if (reason == QString::fromLocal8Bit(std::strerror(err))) return ErrnoToWinError(err);
  }
  return ERROR_GEN_FAILURE_CODE;
}

// The exit code as the suite counts it: a death by signal gives 128 + signal.
int exitCodeOf(const QProcess &process) {
  // On this platform QProcess keeps the signal number as exit code of a crash.
  if (process.exitStatus() == QProcess::CrashExit) return 128 + (process.exitCode() & 0x7F);
  return process.exitCode();
}

bool hasEnded(const QProcess &process) { return process.state() == QProcess::NotRunning; }

}  // namespace

// ---------------------------------------------------------------------------

TProcessHandle::~TProcessHandle() { Close(); }

TProcessHandle::TProcessHandle(TProcessHandle &&Other) noexcept : FProcess(Other.FProcess), FPid(Other.FPid) {
  Other.FProcess = nullptr;
  Other.FPid = 0;
}

TProcessHandle &TProcessHandle::operator=(TProcessHandle &&Other) noexcept {
  if (this != &Other) {
    Close();
    FProcess = Other.FProcess;
    FPid = Other.FPid;
    Other.FProcess = nullptr;
    Other.FPid = 0;
  }
  return *this;
}

qint64 TProcessHandle::ProcessId() const { return FProcess ? FPid : 0; }

void TProcessHandle::Close() {
  QProcess *process = FProcess;
  FProcess = nullptr;
  FPid = 0;
  if (!process) return;
  if (hasEnded(*process)) {
    delete process;
    return;
  }
  // Deleting a running QProcess would kill the program. It runs on by itself;
  // the object reaps it once it ends and then goes away. Should this program
  // end first, the object is simply left behind and the program keeps running.
  QObject::disconnect(process, nullptr, nullptr, nullptr);
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
}

// ---------------------------------------------------------------------------

TProcessHandle StartProcess(const QString &Program, const QStringList &Arguments, const QString &WorkDir) {
  const QString program = resolveProgram(Program);
  if (!WorkDir.isEmpty() && !QFileInfo(WorkDir).isDir()) raiseStartError(ERROR_DIRECTORY_CODE);

  auto *process = new QProcess;
  process->setProgram(program);
  process->setArguments(Arguments);
  if (!WorkDir.isEmpty()) process->setWorkingDirectory(WorkDir);
  // Nothing reads the program's output: a full pipe would stop it for ever.
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  process->start(QIODevice::ReadOnly);
  if (!process->waitForStarted(-1)) {
    const QString text = process->errorString();
    delete process;
    const int code = codeFromStartError(text);
    raiseStartError(code, code == ERROR_GEN_FAILURE_CODE ? text : QString());
  }
  TProcessHandle handle(process);
  handle.FPid = process->processId();
  return handle;
}

int WaitForProcess(TProcessHandle &Handle, unsigned Timeout, bool AlwaysClose) {
  QProcess *process = Handle.FProcess;
  if (!process) return ERROR_INVALID_HANDLE_CODE;

  int result = 0;
  if (Timeout > 0) {
    const int ms = Timeout > unsigned(INT_MAX) ? -1 : int(Timeout);
    if (!hasEnded(*process) && !process->waitForFinished(ms) && !hasEnded(*process)) result = WAIT_TIMEOUT_CODE;
  } else {
    while (!hasEnded(*process)) {
      if (process->waitForFinished(kWaitSliceMs) || hasEnded(*process)) break;
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      // A handler may have closed the handle meanwhile.
      if (Handle.FProcess != process) return ERROR_INVALID_HANDLE_CODE;
    }
  }

  if (result == WAIT_TIMEOUT_CODE) {
    // A program that is still running has no exit code to report.
    if (AlwaysClose) Handle.Close();
    return result;
  }
  const int code = exitCodeOf(*process);
  Handle.Close();
  return code == 0 ? 0 : (code | PROCESS_EXIT_CODE_FLAG);
}
