#include "RunAsUser.h"

#include "ErrorCodes.h"
#include "WinApiUtils.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// How long su may take to accept the account (a wrong password alone makes PAM
// pause for a few seconds).
constexpr int kStartTimeoutMs = 60000;
// Slice after which pending events are processed while waiting.
constexpr int kEventSliceMs = 100;
// What su prints before the command runs is kept up to this size for the error text.
constexpr int kMaxStartOutput = 64 * 1024;
// Without a process descriptor the end of su is noticed by looking again this soon.
constexpr int kPollFallbackMs = 10;
// How long su gets to end once it was killed; after that it is reaped in the background.
constexpr int kKillGraceMs = 5000;
// The wait before writing again to a terminal whose buffer is full.
constexpr int kWriteRetryMs = 100;

// The size of su's terminal: the classic one, which every program copes with.
constexpr unsigned short kTerminalRows = 24;
constexpr unsigned short kTerminalColumns = 80;
// The child's descriptors from this one on are this program's, not its
// standard streams.
constexpr int kFirstInheritedFd = STDERR_FILENO + 1;
// Where the system cannot mark them all at once, the descriptors below this
// bound are marked one by one.
constexpr int kInheritedFdBound = 1024;
// CLOSE_RANGE_CLOEXEC, which older kernel headers lack.
constexpr unsigned kCloseRangeCloexec = 4u;
// The exit code of a child whose exec failed, as a shell gives it.
constexpr int kExecFailedExitCode = 127;

// The passwd record of an account is read into a buffer of this size, grown
// up to the bound while it is too small.
constexpr size_t kPasswdBufferSize = 16384;
constexpr size_t kPasswdBufferBound = size_t(1) << 20;

// Ends of the start lines the script prints after the marker token.
const QByteArray kStarted = QByteArrayLiteral("START");
const QByteArray kNoFile = QByteArrayLiteral("NOFILE");
const QByteArray kNoExec = QByteArrayLiteral("NOEXEC");
const QByteArray kNoDir = QByteArrayLiteral("NODIR");

// The script su's login shell hands the program to. $1 is the working folder
// (empty: stay in the home folder), $2 "1" when a folder the account cannot
// read or enter means staying in the home folder, then the program and its
// arguments. The
// start lines are printed as two parts, so the text they form never appears in
// the command itself (an error message quoting the command cannot fake one).
// A hang-up of the terminal must not end the program: it may outlive su's
// terminal when this program ends first.
QString startScript(const QString &Token) {
  const QString p = QStringLiteral("printf \"%s%s\\n\" ") + Token + QLatin1Char(' ');
  return QStringLiteral("trap \"\" HUP; ") + QStringLiteral("if [ -n \"$1\" ] && [ \"$2\" = 1 ]; then ") +
         QStringLiteral("{ [ -r \"$1\" ] && cd -- \"$1\"; } 2>/dev/null || true; ") +
         QStringLiteral("elif [ -n \"$1\" ]; then cd -- \"$1\" 2>/dev/null || { ") + p + QString::fromLatin1(kNoDir) +
         QStringLiteral("; exit 126; }; fi; shift 2; ") + QStringLiteral("[ -e \"$1\" ] || { ") + p +
         QString::fromLatin1(kNoFile) + QStringLiteral("; exit 127; }; ") +
         QStringLiteral("[ -f \"$1\" ] && [ -x \"$1\" ] || { ") + p + QString::fromLatin1(kNoExec) +
         QStringLiteral("; exit 126; }; ") + p + QString::fromLatin1(kStarted) + QStringLiteral("; ") +
         QStringLiteral("exec \"$@\" </dev/null >/dev/null 2>&1");
}

// Text is the reason as su gave it; without one, the code's own text.
[[noreturn]] void raiseError(int code, const QString &text = QString()) {
  throw EProcessError(text.isEmpty() ? SystemErrorMessage(code) : text, code);
}

// The program as the other account will find it: always an absolute path, since
// su --login starts in that account's home folder.
QString absoluteProgram(const QString &Program) {
  if (Program.isEmpty()) return Program;
  if (Program.contains(QLatin1Char('/'))) return QFileInfo(Program).absoluteFilePath();
  const QString found = QStandardPaths::findExecutable(Program);
  return found.isEmpty() ? Program : found;
}

void processEvents() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The last line su wrote, without control characters: its reason for refusing.
QString lastLine(const QByteArray &output) {
  const QList<QByteArray> lines = output.split('\n');
  for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
    QString line = QString::fromLocal8Bit(*it);
    QString clean;
    for (const QChar c : line)
      if (c.isPrint() || c == QLatin1Char('\t')) clean += c;
    clean = clean.trimmed();
    if (!clean.isEmpty()) return clean;
  }
  return QString();
}

// True when the text written since From ends in a question waiting for its
// answer: something other than blanks, not ended by a line break.
bool promptSince(const QByteArray &output, qsizetype From) {
  const QByteArray since = output.mid(qMin(From, output.size()));
  return !since.trimmed().isEmpty() && !since.endsWith('\n') && !since.endsWith('\r');
}

bool echoIsOff(int master) {
  termios t{};
  return ::tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO) == 0;
}

void writeAll(int fd, const QByteArray &data) {
  const char *p = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pfd{fd, POLLOUT, 0};
      ::poll(&pfd, 1, kWriteRetryMs);
      continue;
    }
    if (n <= 0) return;
    p += n;
    left -= n;
  }
}

}  // namespace

// ---------------------------------------------------------------------------

TUserProcess::~TUserProcess() { Close(); }

TUserProcess::TUserProcess(TUserProcess &&Other) noexcept
    : FDirect(std::move(Other.FDirect)),
      FPid(Other.FPid),
      FMaster(Other.FMaster),
      FPidFd(Other.FPidFd),
      FStatus(Other.FStatus) {
  Other.FPid = 0;
  Other.FMaster = -1;
  Other.FPidFd = -1;
  Other.FStatus = -1;
}

TUserProcess &TUserProcess::operator=(TUserProcess &&Other) noexcept {
  if (this != &Other) {
    Close();
    FDirect = std::move(Other.FDirect);
    FPid = Other.FPid;
    FMaster = Other.FMaster;
    FPidFd = Other.FPidFd;
    FStatus = Other.FStatus;
    Other.FPid = 0;
    Other.FMaster = -1;
    Other.FPidFd = -1;
    Other.FStatus = -1;
  }
  return *this;
}

void TUserProcess::Close() {
  FDirect.Close();
  if (FPid <= 0) return;
  bool ended = FStatus >= 0;
  if (!ended) {
    ended = TryReapChild(FPid) != -1;
  }
  if (ended) {
    CloseDescriptor(FMaster);
    CloseDescriptor(FPidFd);
  } else {
    // Closing the terminal now would hang su up: it stays open until su ends.
    CloseDescriptor(FPidFd);
    ReapInBackground(FPid, FMaster);
    FMaster = -1;
  }
  FPid = 0;
  FStatus = -1;
}

// ---------------------------------------------------------------------------

void SplitAccount(const QString &Account, QString &User, QString &Domain) {
  const qsizetype p = Account.indexOf(QLatin1Char('\\'));
  if (p < 0) {
    User = Account;
    Domain.clear();
  } else {
    Domain = Account.left(p);
    User = Account.mid(p + 1);
  }
}

QString AccountLoginName(const QString &User, const QString &Domain) {
  if (Domain.isEmpty() || Domain == QLatin1String(".") || Domain.compare(GetComputerName(), Qt::CaseInsensitive) == 0)
    return User;
  return Domain + QLatin1Char('\\') + User;
}

bool IsOwnAccount(const QString &User, const QString &Domain) {
  const QString login = AccountLoginName(User, Domain);
  if (login.trimmed().isEmpty()) return false;
  const QByteArray name = login.toLocal8Bit();
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? size_t(size) : kPasswdBufferSize);
  passwd entry{};
  passwd *found = nullptr;
  int err;
  while ((err = ::getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < kPasswdBufferBound)
    buffer.resize(buffer.size() * 2);
  return err == 0 && found && found->pw_uid == ::geteuid();
}

QString SuProgram() {
  const QString seam = qEnvironmentVariable(SuProgramTestVariable);
  if (!seam.isEmpty()) return seam;
  // Never looked up in PATH: the password goes to whatever runs here.
  if (QFileInfo(QStringLiteral("/bin/su")).isExecutable()) return QStringLiteral("/bin/su");
  return QStringLiteral("/usr/bin/su");
}

QString ShellQuote(const QString &S) {
  QString r = S;
  r.replace(QLatin1Char('\''), QLatin1String("'\\''"));
  return QLatin1Char('\'') + r + QLatin1Char('\'');
}

QStringList SuArguments(const QString &LoginName, const QStringList &CmdLine, const QString &CurDir,
                        const QString &Marker, bool FallBackToHome) {
  // The login shell of the account may be any shell; it only has to run one
  // simple command, and /bin/sh does the rest.
  QString command = QStringLiteral("exec /bin/sh -c ") + ShellQuote(startScript(Marker)) +
                    QStringLiteral(" bvstarter ") + ShellQuote(CurDir) +
                    (FallBackToHome ? QStringLiteral(" 1") : QStringLiteral(" 0"));
  for (int i = 0; i < CmdLine.size(); ++i)
    command += QLatin1Char(' ') + ShellQuote(i == 0 ? absoluteProgram(CmdLine.at(i)) : CmdLine.at(i));

  QStringList args{QStringLiteral("--login")};
  // The backup program shows its windows on this display, as it would on the
  // caller's desktop (the account still needs the display's permission).
  QStringList keep;
  for (const char *name : {"DISPLAY", "XAUTHORITY"})
    if (!qEnvironmentVariable(name).isEmpty()) keep << QString::fromLatin1(name);
  if (!keep.isEmpty()) args << QStringLiteral("--whitelist-environment=") + keep.join(QLatin1Char(','));
  // "--" keeps a login name beginning with "-" from being read as an option.
  args << QStringLiteral("-c") << command << QStringLiteral("--") << LoginName;
  return args;
}

// ---------------------------------------------------------------------------

namespace {

// su started on a pseudo-terminal of its own.
struct TSuChild {
  pid_t Pid = -1;
  int Master = -1;  // this program's side of su's terminal
};

// In the child of the fork: su with default signal handling and no descriptor
// of this program leaking into the other account's processes. Only
// async-signal-safe calls: the parent may have threads. ErrFd receives errno
// when su cannot be run.
[[noreturn]] void execInChild(char **Argv, int ErrFd) {
  sigset_t all;
  sigemptyset(&all);
  ::sigprocmask(SIG_SETMASK, &all, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, unsigned(kFirstInheritedFd), ~0u, kCloseRangeCloexec) != 0)
#endif
  {
    for (int fd = kFirstInheritedFd; fd < kInheritedFdBound; ++fd)
      if (fd != ErrFd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  ::execv(Argv[0], Argv);
  const int err = errno;
  [[maybe_unused]] ssize_t w = ::write(ErrFd, &err, sizeof err);
  ::_exit(kExecFailedExitCode);
}

// The spawn step: su with Args on a new terminal, reading it left to the
// caller (non-blocking, not inherited by later children). Raises
// EProcessError when su cannot be run.
TSuChild spawnSu(const QString &Su, const QStringList &Args) {
  // Everything the child needs is prepared before the fork.
  TExecStrings argStrings(Su, Args);
  char **argv = argStrings.Pointers();

  int errPipe[2];
  if (::pipe2(errPipe, O_CLOEXEC) != 0) raiseError(ErrnoToWinError(errno));
  winsize ws{};
  ws.ws_row = kTerminalRows;
  ws.ws_col = kTerminalColumns;
  TSuChild child;
  child.Pid = ::forkpty(&child.Master, nullptr, nullptr, &ws);
  if (child.Pid < 0) {
    const int err = errno;
    ::close(errPipe[0]);
    ::close(errPipe[1]);
    raiseError(ErrnoToWinError(err));
  }
  if (child.Pid == 0) {
    ::close(errPipe[0]);
    execInChild(argv, errPipe[1]);
  }

  ::close(errPipe[1]);
  const int execErr = ReadExecError(errPipe[0]);
  if (execErr != 0) {
    ReapChild(child.Pid);
    ::close(child.Master);
    raiseError(ErrnoToWinError(execErr, Su));
  }
  ::fcntl(child.Master, F_SETFL, ::fcntl(child.Master, F_GETFL) | O_NONBLOCK);
  ::fcntl(child.Master, F_SETFD, FD_CLOEXEC);
  return child;
}

}  // namespace

// The conversation step: su's output is read, its password question answered
// once, until the start line of the script shows. Every other end raises
// EProcessError, with su ended or left to the background reaper.
class TSuConversation {
 public:
  TSuConversation(TUserProcess &Handle, const QByteArray &Token) : FHandle(Handle), FToken(Token) {}

  void Run(const QString &Password) {
    const QDeadlineTimer deadline(kStartTimeoutMs);
    for (;;) {
      if (!FHungUp) FHungUp = !DrainDescriptor(FHandle.FMaster, &FOutput, kMaxStartOutput);
      if (Seen(kStarted)) return;
      const int status = TryReapChild(FHandle.FPid);
      if (status >= 0) {
        FHandle.FStatus = status;
        DrainDescriptor(FHandle.FMaster, &FOutput, kMaxStartOutput);
        // The program may have started and ended already.
        if (Seen(kStarted)) return;
        RaiseEnded();
      }
      Answer(Password);
      if (deadline.hasExpired()) GiveUp(ERROR_TIMEOUT_CODE, QString());
      WaitForMore(deadline);
    }
  }

 private:
  bool Seen(const QByteArray &What) const { return FOutput.contains(FToken + What); }

  // su asks with the echo switched off and a prompt written (text not ended
  // by a line break); it is answered once. A second question (a password to
  // change, a second factor) cannot be answered unattended: it shows as echo
  // off with a new prompt since the answer. Watching for the echo to come
  // back on in between is not enough: that may be too brief to be seen.
  void Answer(const QString &Password) {
    const bool echoOff = !FHungUp && echoIsOff(FHandle.FMaster);
    if (echoOff && !FAnswered && promptSince(FOutput, 0)) {
      FAnswered = true;
      QByteArray answer = Password.toUtf8() + '\n';
      writeAll(FHandle.FMaster, answer);
      answer.fill('\0');
      FAnsweredAt = FOutput.size();
    } else if (echoOff && FAnswered && promptSince(FOutput, FAnsweredAt)) {
      GiveUp(ERROR_LOGON_FAILURE_CODE, lastLine(FOutput));
    }
  }

  // su ended before the start line: the script's reason, else su's own.
  [[noreturn]] void RaiseEnded() {
    FHandle.Close();
    if (Seen(kNoFile)) raiseError(ERROR_FILE_NOT_FOUND_CODE);
    if (Seen(kNoExec)) raiseError(ERROR_ACCESS_DENIED_CODE);
    if (Seen(kNoDir)) raiseError(ERROR_DIRECTORY_CODE);
    raiseError(ERROR_LOGON_FAILURE_CODE, lastLine(FOutput));
  }

  [[noreturn]] void GiveUp(int Code, const QString &Text) {
    // su may run with root as its real user, out of reach of a signal from
    // here; hanging up its terminal ends it in any case (its question then
    // reads the end of input).
    ::kill(FHandle.FPid, SIGKILL);
    CloseDescriptor(FHandle.FMaster);
    const QDeadlineTimer grace(kKillGraceMs);
    int status;
    while ((status = TryReapChild(FHandle.FPid)) == -1 && !grace.hasExpired())
      ::usleep(useconds_t(kPollFallbackMs) * 1000);
    if (status >= 0) FHandle.FStatus = status;
    FHandle.Close();  // still running: reaped later, never waited for here
    raiseError(Code, Text);
  }

  // Until su writes, ends or the next slice of events is due.
  void WaitForMore(const QDeadlineTimer &Deadline) {
    pollfd fds[2];
    nfds_t count = 0;
    if (!FHungUp) fds[count++] = {FHandle.FMaster, POLLIN, 0};
    if (FHandle.FPidFd >= 0) fds[count++] = {FHandle.FPidFd, POLLIN, 0};
    const int slice = FHandle.FPidFd >= 0 ? kEventSliceMs : kPollFallbackMs;
    if (count > 0) ::poll(fds, count, int(qMin<qint64>(slice, qMax<qint64>(0, Deadline.remainingTime()))));
    else ::usleep(useconds_t(kPollFallbackMs) * 1000);
    processEvents();
  }

  TUserProcess &FHandle;
  const QByteArray FToken;
  QByteArray FOutput;
  bool FHungUp = false;
  bool FAnswered = false;
  qsizetype FAnsweredAt = 0;
};

TUserProcess StartProcessAsUser(const QString &User, const QString &Domain, const QString &Password,
                                const QStringList &CmdLine, const QString &CurDir, bool FallBackToHome) {
  if (CmdLine.isEmpty() || CmdLine.first().isEmpty()) raiseError(ERROR_FILE_NOT_FOUND_CODE);
  // Without a name su would log on as root.
  if (User.trimmed().isEmpty()) raiseError(ERROR_LOGON_FAILURE_CODE);

  if (IsOwnAccount(User, Domain)) {
    // su would ask for this account's password too; nothing needs switching.
    const bool useDir = !CurDir.isEmpty() && (!FallBackToHome || QFileInfo(CurDir).isDir());
    TUserProcess handle;
    handle.FDirect = StartProcess(CmdLine.first(), CmdLine.mid(1), useDir ? CurDir : QString());
    return handle;
  }

  const QString token =
      QStringLiteral("BVSTARTER%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
  const TSuChild child =
      spawnSu(SuProgram(), SuArguments(AccountLoginName(User, Domain), CmdLine, CurDir, token, FallBackToHome));
  TUserProcess handle;
  handle.FPid = child.Pid;
  handle.FMaster = child.Master;
  handle.FPidFd = OpenProcessFd(child.Pid);
  TSuConversation(handle, token.toLatin1()).Run(Password);
  return handle;
}

int WaitForUserProcess(TUserProcess &Handle, unsigned Timeout, bool AlwaysClose) {
  if (Handle.FDirect.IsOpen()) return WaitForProcess(Handle.FDirect, Timeout, AlwaysClose);
  if (!Handle.IsOpen()) return ERROR_INVALID_HANDLE_CODE;
  const pid_t pid = Handle.FPid;
  const bool untilEnd = Timeout == 0;
  const QDeadlineTimer deadline = untilEnd || Timeout == INFINITE_TIMEOUT ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                                          : QDeadlineTimer(qint64(Timeout));
  bool hungUp = Handle.FMaster < 0;

  for (;;) {
    // The program's streams go to /dev/null; what su still writes is dropped,
    // so that it can never block on a full terminal.
    if (!hungUp) hungUp = !DrainDescriptor(Handle.FMaster);
    int status = Handle.FStatus;
    if (status < 0) {
      status = TryReapChild(pid);
      if (status == -2) {
        // Someone else reaped it: its exit code is lost.
        Handle.Close();
        return ERROR_GEN_FAILURE_CODE;
      }
    }
    if (status >= 0) {
      Handle.FStatus = status;
      const int code = ExitCodeOfStatus(status);
      Handle.Close();
      return code == 0 ? 0 : (code | PROCESS_EXIT_CODE_FLAG);
    }
    if (deadline.hasExpired()) {
      if (AlwaysClose) Handle.Close();
      return WAIT_TIMEOUT_CODE;
    }

    pollfd fds[2];
    nfds_t count = 0;
    if (!hungUp) fds[count++] = {Handle.FMaster, POLLIN, 0};
    if (Handle.FPidFd >= 0) fds[count++] = {Handle.FPidFd, POLLIN, 0};
    qint64 wait = Handle.FPidFd >= 0 ? kEventSliceMs : kPollFallbackMs;
    if (!deadline.isForever()) wait = qMin(wait, qMax<qint64>(0, deadline.remainingTime()));
    if (count > 0) ::poll(fds, count, int(wait));
    else ::usleep(useconds_t(wait * 1000));
    if (untilEnd) {
      processEvents();
      // A handler may have closed the handle meanwhile.
      if (Handle.FPid != pid) return ERROR_INVALID_HANDLE_CODE;
    }
  }
}
