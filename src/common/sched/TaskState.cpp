/*
 * Converts a task's run state to and from lines of "key=value", tells whether the processes
 * recorded in it still run, and provides the lock that guards it. Reading goes from the file
 * through a size limit into ParseTaskState; writing goes from TaskStateText into an atomic
 * replacement. Neither direction takes the lock itself, so a caller that changes a state has to
 * hold a TRunnerLock from the read to the write, or another runner's change in between is lost.
 */
#include "TaskState.h"

#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "TaskStore.h"
#include "ErrorCodes.h"
#include "FileCopy.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <limits>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int kLockPollMs = 20;
// The number of values TaskStateText writes in an "Instance" line; ParseTaskState refuses any
// other number, so the two change together.
constexpr int kInstanceFields = 6;
constexpr int kStateMaxBytes = 1 << 20;

[[noreturn]] void damaged(const QString &What) {
  throw ETaskSchedError(SafeFormat(BvTrRes("The task's run state is damaged: %s"), What), SCHED_E_MALFORMEDXML);
}

// An empty value fails as well, since toLongLong does not accept it.
qint64 toInt64(const QByteArray &Value, const QByteArray &Key) {
  bool ok = false;
  const qint64 v = Value.toLongLong(&ok);
  if (!ok) damaged(QString::fromUtf8(Key));
  return v;
}

// Goes through 64 bits so that 2147483648 is refused as damaged and not wrapped to a negative
// number.
int toInt32(const QByteArray &Value, const QByteArray &Key) {
  const qint64 v = toInt64(Value, Key);
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) damaged(QString::fromUtf8(Key));
  return int(v);
}

}  // namespace

QString TaskStateFile(const QString &TaskFile) {
  QString f = TaskFile;
  if (f.endsWith(QLatin1String(".xml"))) f.chop(4);
  return f + QStringLiteral(".state");
}

QByteArray TaskStateText(const TTaskRunState &S) {
  QByteArray t;
  // Kept in whole seconds; an empty value stands for a task that never ran and is read back as an
  // invalid time.
  t += "LastRunTime=" + (S.LastRunTime.isValid() ? QByteArray::number(S.LastRunTime.toSecsSinceEpoch()) : QByteArray()) + '\n';
  t += "LastResult=" + QByteArray::number(S.LastResult) + '\n';
  t += "MissedRuns=" + QByteArray::number(S.MissedRuns) + '\n';
  t += "HandledUntil=" + QByteArray::number(S.HandledUntil) + '\n';
  t += "Queued=" + QByteArray::number(S.Queued) + '\n';
  for (qint64 p : S.Pending) t += "Pending=" + QByteArray::number(p) + '\n';
  // Single spaces separate the values, so a BootId must hold none. An empty BootId still counts as
  // a field, because split() keeps empty parts.
  for (const TTaskInstance &i : S.Instances)
    t += "Instance=" + QByteArray::number(i.SupervisorPid) + ' ' + QByteArray::number(i.SupervisorStart) + ' ' +
         QByteArray::number(i.ProgramPid) + ' ' + QByteArray::number(i.ProgramStart) + ' ' + i.BootId.toLatin1() + ' ' +
         QByteArray::number(i.StartedSecs) + '\n';
  return t;
}

// The order of lines is free. "Pending" and "Instance" lines add up, while for the other keys the
// last line wins. An unknown key is refused, so a new key makes the file unreadable to a runner
// that does not know it.
TTaskRunState ParseTaskState(const QByteArray &Text) {
  TTaskRunState s;
  for (const QByteArray &raw : Text.split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty()) continue;
    const int eq = line.indexOf('=');
    // Refuses a line without "=" and one with nothing before it; the message quotes 40 bytes at
    // most.
    if (eq <= 0) damaged(QString::fromUtf8(line.left(40)));
    const QByteArray key = line.left(eq);
    const QByteArray value = line.mid(eq + 1);
    if (key == "LastRunTime") {
      s.LastRunTime = value.isEmpty() ? QDateTime() : QDateTime::fromSecsSinceEpoch(toInt64(value, key));
    } else if (key == "LastResult") s.LastResult = toInt32(value, key);
    else if (key == "MissedRuns") s.MissedRuns = qMax(0, toInt32(value, key));
    else if (key == "HandledUntil") s.HandledUntil = toInt64(value, key);
    else if (key == "Queued") s.Queued = qMax(0, toInt32(value, key));
    else if (key == "Pending") s.Pending.append(toInt64(value, key));
    else if (key == "Instance") {
      const QList<QByteArray> f = value.split(' ');
      if (f.size() != kInstanceFields) damaged(QString::fromUtf8(key));
      TTaskInstance i;
      i.SupervisorPid = toInt64(f[0], key);
      i.SupervisorStart = quint64(toInt64(f[1], key));
      i.ProgramPid = toInt64(f[2], key);
      i.ProgramStart = quint64(toInt64(f[3], key));
      i.BootId = QString::fromLatin1(f[4]);
      i.StartedSecs = toInt64(f[5], key);
      // A program id of 0 is valid, as the program may not run yet; a supervisor always has an id.
      if (i.SupervisorPid <= 0 || i.ProgramPid < 0) damaged(QString::fromUtf8(key));
      s.Instances.append(i);
    } else {
      damaged(QString::fromUtf8(key.left(40)));
    }
  }
  return s;
}

bool ReadTaskState(const QString &File, TTaskRunState &State) {
  // Reset first and filled only after a full parse, so the caller holds the never-ran state after
  // a false return and after an exception.
  State = TTaskRunState();
  QFile f(File);
  if (!f.exists()) return false;
  if (!f.open(QIODevice::ReadOnly)) {
    const int code = ErrnoToWinError(errno, File);
    throw ETaskSchedError(SafeFormat(BvTrRes(rsErrOpen), File) + QStringLiteral(": ") + SystemErrorMessage(code),
                          HResultFromError(code));
  }
  // The one byte more tells a file of exactly 1048576 bytes, which is accepted, from a larger one.
  const QByteArray text = f.read(kStateMaxBytes + 1);
  if (text.size() > kStateMaxBytes) damaged(BvTrRes("too large"));
  State = ParseTaskState(text);
  return true;
}

void WriteTaskState(const QString &File, const TTaskRunState &State) {
  const int code = WriteFileAtomic(File, TaskStateText(State));
  if (code != 0)
    throw ETaskSchedError(SafeFormat(BvTrRes(rsErrWrite), File) + QStringLiteral(": ") + SystemErrorMessage(code),
                          HResultFromError(code));
}

// Start ticks count from boot, so they can be compared only within the same boot. A start of 0
// means none was recorded and is never taken as alive.
bool IsInstanceAlive(const TTaskInstance &I) {
  return I.BootId == CurrentBootId() && I.SupervisorStart != 0 && ProcessStartTicks(I.SupervisorPid) == I.SupervisorStart;
}

bool IsInstanceProgramAlive(const TTaskInstance &I) {
  return I.BootId == CurrentBootId() && I.ProgramPid > 0 && I.ProgramStart != 0 &&
         ProcessStartTicks(I.ProgramPid) == I.ProgramStart;
}

// The leading dot keeps this folder out of ListTaskSubFolders, and NormalizeTaskFolderPath refuses
// it as part of a task folder's path.
QString RunnerDataDir() { return TaskStoreRoot() + QStringLiteral("/.taskrun"); }

// The lock belongs to the opened file, not to the process: a second TRunnerLock in the same
// process waits for the first and fails at its timeout.
TRunnerLock::TRunnerLock(int TimeoutMs) {
  const QString dir = RunnerDataDir();
  MakeTaskStoreDir(dir, false);
  const QByteArray path = QFile::encodeName(dir + QStringLiteral("/lock"));
  // O_CLOEXEC keeps the descriptor out of started programs, which would otherwise go on holding
  // the lock after this object is gone.
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    FError = SystemErrorMessage(ErrnoToWinError(errno, QFile::decodeName(path)));
    return;
  }
  QDeadlineTimer deadline(TimeoutMs);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      FError = SystemErrorMessage(ErrnoToWinError(errno));
      ::close(fd);
      return;
    }
    // Checked after an attempt, so a timeout of 0 still tries once.
    if (deadline.hasExpired()) {
      FError = BvTrRes("Another run of the task runner holds its lock");
      ::close(fd);
      return;
    }
    QThread::msleep(kLockPollMs);
  }
  // Set only once the lock is held; Locked() and the destructor rely on that.
  FFd = fd;
}

TRunnerLock::~TRunnerLock() {
  // Closing releases the lock. The file stays, since removing it could let two runners lock
  // different files.
  if (FFd >= 0) ::close(FFd);
}
