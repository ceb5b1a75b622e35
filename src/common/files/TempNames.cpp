#include "files/TempNames.h"

#include "FileNameCodec.h"
#include "platform/Processes.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

const char kMark[] = ".bvtmp-";
constexpr int kMarkSize = sizeof kMark - 1;
// What earlier versions left: a copy's ".bvtmp-" with eight random letters or
// digits, and the second name of a backup being moved (".bvlink-" and up to
// eight hexadecimal digits).
const char kOldLinkMark[] = ".bvlink-";
constexpr int kOldLinkMarkSize = sizeof kOldLinkMark - 1;
constexpr int kOldRandomChars = 8;
constexpr int kHashChars = 6;
constexpr int kRandomChars = 6;
// A pid below 2^22 and a start time in ticks fit these many base-36 digits.
constexpr int kMaxPidChars = 7;
constexpr int kMaxStartChars = 13;

const char kDigits36[] = "0123456789abcdefghijklmnopqrstuvwxyz";
const char kAlnum[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

QByteArray Base36(quint64 V) {
  QByteArray r;
  do {
    r.prepend(kDigits36[V % 36]);
    V /= 36;
  } while (V > 0);
  return r;
}

bool ParseBase36(const QByteArray &S, int MaxChars, quint64 &V) {
  if (S.isEmpty() || S.size() > MaxChars) return false;
  V = 0;
  for (const char c : S) {
    const char *at = std::strchr(kDigits36, c);
    if (c == 0 || !at) return false;
    V = V * 36 + quint64(at - kDigits36);
  }
  return true;
}

// A short, stable stand-in for an identity: 31 bits of its hash in six
// base-36 digits.
QByteArray Hash36(const QByteArray &Data) {
  const QByteArray h = QCryptographicHash::hash(Data, QCryptographicHash::Sha256);
  quint64 v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | quint8(h[i]);
  return Base36(v & 0x7FFFFFFF).rightJustified(kHashChars, '0');
}

QByteArray ReadSmallFile(const char *Path) {
  const int fd = ::open(Path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return QByteArray();
  char buf[4096];
  QByteArray r;
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0 && r.size() < 65536;) r.append(buf, int(n));
  ::close(fd);
  return r;
}

struct TIdentity {
  QByteArray Machine;  // hash of the machine's id
  QByteArray Session;  // hash of the boot and the process namespace
  qint64 BootTime = 0;  // seconds since the epoch; 0 when unknown
};

qint64 BootTimeNow() {
  for (const QByteArray &line : ReadSmallFile("/proc/stat").split('\n'))
    if (line.startsWith("btime ")) return line.mid(6).trimmed().toLongLong();
  timespec real{}, boot{};
  if (::clock_gettime(CLOCK_REALTIME, &real) != 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return 0;
  return qint64(real.tv_sec) - qint64(boot.tv_sec);
}

const TIdentity &Identity() {
  static const TIdentity id = [] {
    TIdentity r;
    QByteArray machine = ReadSmallFile("/etc/machine-id").trimmed();
    if (machine.isEmpty()) machine = ReadSmallFile("/var/lib/dbus/machine-id").trimmed();
    if (machine.isEmpty()) {
      char host[256] = {};
      ::gethostname(host, sizeof host - 1);
      machine = QByteArray("host:") + host;
    }
    r.Machine = Hash36(machine);
    r.BootTime = BootTimeNow();
    QByteArray boot = CurrentBootId().toLatin1();
    if (boot == "-") boot = "btime:" + QByteArray::number(r.BootTime);
    struct stat ns {};
    if (::stat("/proc/self/ns/pid", &ns) == 0)
      boot += "/pidns:" + QByteArray::number(quint64(ns.st_dev)) + ':' + QByteArray::number(quint64(ns.st_ino));
    r.Session = Hash36(boot);
    return r;
  }();
  return id;
}

// This process's writer part, made once, and again in a child after a fork
// (its pid and start differ). Asking the pid at every name would cost a
// system call per copied file. The lock is held across a fork, so that a
// child never inherits it locked by a thread it does not have.
std::mutex TagMutex;
bool TagMade = false;
QByteArray Tag;

void LockTagForFork() { TagMutex.lock(); }
void UnlockTagInParent() { TagMutex.unlock(); }
void ForgetTagInChild() {
  TagMade = false;
  TagMutex.unlock();
}

QByteArray OwnTag() {
  static const bool registered = ::pthread_atfork(LockTagForFork, UnlockTagInParent, ForgetTagInChild) == 0;
  std::lock_guard<std::mutex> lock(TagMutex);
  if (!TagMade || !registered) {
    const qint64 pid = ::getpid();
    Tag = TempWriterTag(pid, ProcessStartTicks(pid));
    TagMade = true;
  }
  return Tag;
}

enum TTempForm { tfNone, tfOld, tfOwned };

struct TTempName {
  TTempForm Form = tfNone;
  QByteArray Machine, Session;
  qint64 Pid = 0;
  quint64 Start = 0;
};

bool AllOf(const QByteArray &S, const char *Set) {
  for (const char c : S)
    if (c == 0 || !std::strchr(Set, c)) return false;
  return true;
}

TTempName ParseTempName(const QByteArray &Name) {
  TTempName r;
  if (!Name.startsWith('.')) return r;
  const int link = Name.lastIndexOf(kOldLinkMark);
  if (link >= 1) {
    const QByteArray tail = Name.mid(link + kOldLinkMarkSize);
    if (!tail.isEmpty() && tail.size() <= kOldRandomChars && AllOf(tail, "0123456789abcdef")) r.Form = tfOld;
    return r;
  }
  const int at = Name.lastIndexOf(kMark);
  if (at < 1) return r;
  const QByteArray tail = Name.mid(at + kMarkSize);
  if (tail.size() == kOldRandomChars && AllOf(tail, kAlnum)) {
    r.Form = tfOld;
    return r;
  }
  const QList<QByteArray> parts = tail.split('-');
  if (parts.size() != 4 || parts[0].size() != 2 * kHashChars || !AllOf(parts[0], kDigits36) ||
      parts[3].size() != kRandomChars || !AllOf(parts[3], kAlnum))
    return r;
  quint64 pid = 0, start = 0;
  if (!ParseBase36(parts[1], kMaxPidChars, pid) || !ParseBase36(parts[2], kMaxStartChars, start) || pid == 0 ||
      pid > 0x7FFFFFFF)
    return r;
  r.Form = tfOwned;
  r.Machine = parts[0].left(kHashChars);
  r.Session = parts[0].mid(kHashChars);
  r.Pid = qint64(pid);
  r.Start = start;
  return r;
}

// Whether process Pid is still the writer that started at Start.
bool WriterRuns(qint64 Pid, quint64 Start) {
  const quint64 now = ProcessStartTicks(Pid);
  if (now != 0) return Start == 0 || now == Start;
  // No start to read: gone, or another user's hidden from this one (it runs).
  if (::kill(pid_t(Pid), 0) != 0) return errno != ESRCH;
  // One this process could read, and there: a zombie, which has ended; unless
  // no process can be read here at all.
  return ProcessStartTicks(::getpid()) == 0;
}

bool Stale(const TTempName &T, const struct stat &St) {
  const TIdentity &me = Identity();
  // A change before this boot: no process of this machine holds it any more.
  const bool beforeBoot = me.BootTime > 0 && qint64(St.st_ctim.tv_sec) < me.BootTime;
  if (T.Form == tfOld) return beforeBoot;
  if (T.Machine != me.Machine) return false;
  if (T.Session != me.Session) return beforeBoot;
  return !WriterRuns(T.Pid, T.Start);
}

}  // namespace

QByteArray TempWriterTag(qint64 Pid, quint64 StartTicks) {
  const TIdentity &me = Identity();
  return me.Machine + me.Session + '-' + Base36(quint64(qMax<qint64>(Pid, 0))) + '-' + Base36(StartTicks);
}

int TempNameOverhead() { return 1 + kMarkSize + OwnTag().size() + 1 + kRandomChars; }

QString TempNameBeside(const QString &Dest, long NameMax) {
  const QFileInfo fi(Dest);
  // The random part only avoids collisions (the file is created exclusively),
  // so a generator seeded once serves, without a system call per character.
  QByteArray suffix = kMark + OwnTag() + '-';
  constexpr int kAlnumSize = sizeof kAlnum - 1;
  for (int i = 0; i < kRandomChars; ++i) suffix += kAlnum[QRandomGenerator::global()->bounded(kAlnumSize)];
  QString base = fi.fileName();
  // Cut on characters, never inside a UTF-8 sequence or a surrogate pair.
  while (!base.isEmpty() && EncodeFileName(base).size() + 1 + suffix.size() > NameMax) {
    base.chop(1);
    if (!base.isEmpty() && base.back().isHighSurrogate()) base.chop(1);
  }
  return fi.path() + QStringLiteral("/.") + base + QString::fromLatin1(suffix);
}

bool IsTempName(const QByteArray &Name) { return ParseTempName(Name).Form != tfNone; }

int RemoveStaleTempFiles(const QString &Folder) {
  const int dfd = ::open(EncodeFileName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return 0;
  DIR *dir = ::fdopendir(dfd);
  if (!dir) {
    ::close(dfd);
    return 0;
  }
  // Collected first: the folder is not changed while it is listed.
  QList<QByteArray> stale;
  while (const dirent *e = ::readdir(dir)) {
    // Most names are no such name at all: they cost one look.
    if (e->d_name[0] != '.' || (!std::strstr(e->d_name, kMark) && !std::strstr(e->d_name, kOldLinkMark))) continue;
    const QByteArray name(e->d_name);
    const TTempName t = ParseTempName(name);
    if (t.Form == tfNone) continue;
    struct stat st {};
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (Stale(t, st)) stale << name;
  }
  int removed = 0;
  for (const QByteArray &name : stale)
    if (::unlinkat(dfd, name.constData(), 0) == 0) ++removed;
  ::closedir(dir);  // closes dfd
  return removed;
}
