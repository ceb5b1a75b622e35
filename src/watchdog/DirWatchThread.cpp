#include "DirWatchThread.h"

#include "FileNameCodec.h"
#include "DirWatchCodes.h"
#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "ErrorCodes.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

std::atomic<bool> TDirWatchTestHooks::HoldReads{false};
std::atomic<int> TDirWatchTestHooks::WatchLimit{-1};
std::atomic<bool> TDirWatchTestHooks::FailInit{false};

namespace {
constexpr int kRecordSize = 532;
constexpr size_t kMaxReported = 1u << 18;  // past this the record of reported states starts afresh

int64_t Ns(const struct timespec &t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }
}  // namespace

TDirWatchThread::TDirWatchThread(const QString &Directory, int BufferSize, int Filter, bool WatchSubTree,
                                 std::shared_ptr<std::atomic<qint64>> Since, int ScanIntervalMs, bool ScanAtStart)
    : FDirectory(Directory),
      FBufferSize(BufferSize * kRecordSize),
      FFilter(Filter),
      FWatchSubTree(WatchSubTree),
      FSince(std::move(Since)),
      FScanInterval(ScanIntervalMs > 0 ? ScanIntervalMs : 1000),
      FScanAtStart(ScanAtStart) {
  FRoot = EncodeFileName(Directory).toStdString();
  while (FRoot.size() > 1 && FRoot.back() == '/') FRoot.pop_back();
  // One event with the longest name must fit.
  const int least = int(sizeof(inotify_event)) + NAME_MAX + 1;
  if (FBufferSize < least) FBufferSize = least;
  FBuffer.resize(size_t(FBufferSize));
  FStopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  FMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
          IN_DONT_FOLLOW | IN_EXCL_UNLINK;
  if (Filter & (woSize | woLastWrite)) FMask |= IN_MODIFY | IN_CLOSE_WRITE;
  // Setting a file's times or mode is an attribute change to inotify.
  if (Filter & (woAttributes | woLastWrite | woLastAccess | woCreation | woSecurity)) FMask |= IN_ATTRIB;
}

TDirWatchThread::~TDirWatchThread() {
  StopAndWait();
  if (FStopFd >= 0) close(FStopFd);
  if (FInotify >= 0) close(FInotify);
}

void TDirWatchThread::StopAndWait() {
  FStop.store(true);
  if (FStopFd >= 0) {
    const uint64_t one = 1;
    ssize_t r;
    do r = write(FStopFd, &one, sizeof one);
    while (r < 0 && errno == EINTR);
  }
  wait();
}

std::string TDirWatchThread::Join(const std::string &rel, const std::string &name) {
  if (rel.empty()) return name;
  std::string s;
  s.reserve(rel.size() + 1 + name.size());
  s += rel;
  s += '/';
  s += name;
  return s;
}

std::string TDirWatchThread::Full(const std::string &rel) const {
  if (rel.empty()) return FRoot;
  return FRoot == "/" ? "/" + rel : FRoot + "/" + rel;
}

std::string TDirWatchThread::RelPath(int wd) const {
  const TNode *parts[256];
  int n = 0;
  std::string deep;  // only for trees deeper than the stack array
  for (auto it = FNodes.find(wd); it != FNodes.end() && it->second.Parent >= 0;
       it = FNodes.find(it->second.Parent)) {
    if (n == 256) {
      deep = RelPath(it->first);
      break;
    }
    parts[n++] = &it->second;
  }
  std::string s = deep;
  for (int i = n - 1; i >= 0; --i) {
    if (!s.empty()) s += '/';
    s += parts[i]->Name;
  }
  return s;
}

int TDirWatchThread::AddWatch(const std::string &full) {
  if (FInotify < 0) {
    errno = EMFILE;
    return -1;
  }
  const int limit = TDirWatchTestHooks::WatchLimit.load();
  if (limit >= 0 && FWatchCount >= limit) {
    errno = ENOSPC;
    return -1;
  }
  const int wd = inotify_add_watch(FInotify, full.c_str(), FMask);
  if (wd >= 0 && FNodes.find(wd) == FNodes.end()) ++FWatchCount;
  return wd;
}

bool TDirWatchThread::StatOf(const std::string &rel, TFileState &st) const {
  struct stat s;
  if (lstat(Full(rel).c_str(), &s) != 0) return false;
  st = {Ns(s.st_mtim), Ns(s.st_ctim), int64_t(s.st_size), uint64_t(s.st_ino)};
  return true;
}

void TDirWatchThread::Post(int code, const std::string &rel, bool isDir) {
  if (!(FFilter & (isDir ? woDirName : woFileName)) && code != FILE_ACTION_MODIFIED_CODE) return;
  if (!isDir) {
    if (code == FILE_ACTION_REMOVED_CODE || code == FILE_ACTION_RENAMED_OLD_NAME_CODE) {
      FReported.erase(rel);
    } else {
      TFileState st;
      if (StatOf(rel, st)) {
        if (FReported.size() >= kMaxReported) FReported.clear();
        FReported[rel] = st;
      }
    }
  }
  Q_EMIT Notify(code, DecodeFileName(QByteArray::fromRawData(rel.data(), int(rel.size()))));
}

void TDirWatchThread::ReportScannedFile(TScanMode mode, const std::string &rel, const struct stat &s, int64_t since) {
  const TFileState st{Ns(s.st_mtim), Ns(s.st_ctim), int64_t(s.st_size), uint64_t(s.st_ino)};
  if (mode == smAll) {
    ReportScanned(FILE_ACTION_ADDED_CODE, rel, st);
    return;
  }
  // A scan for changes since the last run: older files, and files already
  // reported in this very state, are not news.
  if (std::max(st.MTime, st.CTime) < since) return;
  auto r = FReported.find(rel);
  if (r != FReported.end() && r->second == st) return;
  ReportScanned(FILE_ACTION_MODIFIED_CODE, rel, st);
}

void TDirWatchThread::ReportScanned(int code, const std::string &rel, const TFileState &st) {
  if (!(FFilter & woFileName) && code == FILE_ACTION_ADDED_CODE) return;
  if (FReported.size() >= kMaxReported) FReported.clear();
  FReported[rel] = st;
  FScanned[rel] = st;
  Q_EMIT Notify(code, DecodeFileName(QByteArray::fromRawData(rel.data(), int(rel.size()))));
}

void TDirWatchThread::PostError(int code, const QString &text) { Q_EMIT Error(code, text); }

void TDirWatchThread::WarnLimit(int err) {
  if (FLimitTold) return;
  FLimitTold = true;
  const bool instances = err == EMFILE;
  const QString setting =
      instances ? QStringLiteral("fs.inotify.max_user_instances") : QStringLiteral("fs.inotify.max_user_watches");
  const QString text = SafeFormat(
      BvTr("Not every folder below \"%s\" can be watched: the system's limit is reached (raise %s). "
           "The folders without a watch are scanned for changes at every interval."),
      FDirectory, setting);
  PostError(instances ? ErrnoToWinError(EMFILE) : ERROR_NOT_ENOUGH_QUOTA_CODE, text);
}

// Sets the watch of one folder and, in a subtree watch, of every folder below it.
// The watch is set before the folder is listed, so nothing made in between is
// missed. smAll reports everything found as added (a folder made or moved in);
// smSince reports files changed since FScanSince that were not reported in
// that state (lost changes), and everything in a folder that had no watch
// before (made or moved in meanwhile); smStart reports the files changed since
// FScanSince at the first setup; smNone reports nothing (the first setup of a
// watch that has no time to compare with).
void TDirWatchThread::SyncDir(const std::string &rel, int parentWd, const std::string &name, TScanMode mode) {
  if (Stopping()) return;
  const std::string full = Full(rel);
  const int wd = AddWatch(full);
  if (wd < 0) {
    const int err = errno;
    if (err == ENOSPC || err == EMFILE || err == ENOMEM) {
      if (std::find(FUnwatched.begin(), FUnwatched.end(), rel) == FUnwatched.end()) FUnwatched.push_back(rel);
      WarnLimit(err);
      // Listed now: reports for a folder made or moved in, and in any case the
      // record of its folders, so that the scans tell new ones.
      ScanFiles(rel, mode, true);
    }
    return;  // else the folder is gone again
  }
  // A folder that had no watch before a rescan is new to the tree (made or
  // moved in while the changes were lost): all of it is reported.
  if (mode == smSince && parentWd >= 0 && FNodes.find(wd) == FNodes.end()) mode = smAll;
  TNode &node = FNodes[wd];
  if (parentWd >= 0 && (node.Parent != parentWd || node.Name != name)) {
    auto old = FNodes.find(node.Parent);
    if (old != FNodes.end()) {
      auto c = old->second.Children.find(node.Name);
      if (c != old->second.Children.end() && c->second == wd) old->second.Children.erase(c);
    }
    node.Parent = parentWd;
    node.Name = name;
  }
  node.Seen = FGeneration;
  if (parentWd >= 0) FNodes[parentWd].Children[name] = wd;
  else FRootWd = wd;

  if (mode == smNone && !FWatchSubTree) return;
  if (mode == smNone) {
    // A folder's link count is 2 plus its subfolders where the file system
    // keeps it so (1 where it does not): a leaf needs no listing. Its watch is
    // set already, so a folder made from now on is seen as an event.
    struct stat s;
    if (stat(full.c_str(), &s) == 0 && s.st_nlink == 2) return;
  }
  const int dfd = open(full.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dfd < 0) return;
  DIR *d = fdopendir(dfd);
  if (!d) {
    close(dfd);
    return;
  }
  std::vector<std::string> dirs;
  while (struct dirent *e = readdir(d)) {
    const char *n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    unsigned char type = e->d_type;
    struct stat s;
    bool haveStat = false;
    if (type == DT_UNKNOWN || (type != DT_DIR && mode != smNone)) {
      if (fstatat(dfd, n, &s, AT_SYMLINK_NOFOLLOW) != 0) continue;
      haveStat = true;
      type = S_ISDIR(s.st_mode) ? DT_DIR : DT_REG;
    }
    if (type == DT_DIR) {
      if (FWatchSubTree) dirs.emplace_back(n);
      continue;
    }
    if (mode == smNone || !haveStat) continue;
    ReportScannedFile(mode, Join(rel, n), s, FScanSince);
  }
  closedir(d);
  for (const std::string &n : dirs) {
    const std::string childRel = Join(rel, n);
    bool known = false;
    if (mode == smSince) {
      auto self = FNodes.find(wd);
      known = self != FNodes.end() && self->second.Children.count(n) > 0;
    }
    if (mode == smAll || (mode == smSince && !known)) {
      if (FFilter & woDirName) Q_EMIT Notify(FILE_ACTION_ADDED_CODE, DecodeFileName(QByteArray::fromStdString(childRel)));
      SyncDir(childRel, wd, n, smAll);
    } else {
      SyncDir(childRel, wd, n, mode);
    }
  }
}

// Lists a folder that has no watch: files changed since the last run and not
// yet reported in their present state are reported as modified. A folder the
// previous listing did not hold was made or moved in: its files are reported
// whatever their times (a move keeps them). smNone only records the folders.
void TDirWatchThread::ScanFiles(const std::string &rel, TScanMode mode, bool recurse) {
  if (Stopping()) return;
  const std::string full = Full(rel);
  const int dfd = open(full.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dfd < 0) return;
  DIR *d = fdopendir(dfd);
  if (!d) {
    close(dfd);
    return;
  }
  std::vector<std::string> dirs;
  const int64_t since = FScanSince;
  while (struct dirent *e = readdir(d)) {
    const char *n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    struct stat s;
    if (mode == smNone && e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
    if (fstatat(dfd, n, &s, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(s.st_mode)) {
      if (recurse && FWatchSubTree) dirs.emplace_back(n);
      continue;
    }
    if (mode == smNone) continue;
    ReportScannedFile(mode, Join(rel, n), s, since);
  }
  closedir(d);
  for (const std::string &n : dirs) {
    const std::string childRel = Join(rel, n);
    const bool known = FKnownDirs.count(childRel) > 0;
    FKnownDirs.insert(childRel);
    if (FScanPass) FSeenDirs.insert(childRel);
    ScanFiles(childRel, mode == smSince && !known ? smAll : mode, true);
  }
}

void TDirWatchThread::RemoveNode(int wd, bool rmWatch) {
  auto it = FNodes.find(wd);
  if (it == FNodes.end()) return;
  // Children first; copy, since removing edits the map.
  std::vector<int> kids;
  kids.reserve(it->second.Children.size());
  for (const auto &c : it->second.Children) kids.push_back(c.second);
  for (int k : kids) RemoveNode(k, rmWatch);
  it = FNodes.find(wd);
  if (it == FNodes.end()) return;
  auto p = FNodes.find(it->second.Parent);
  if (p != FNodes.end()) {
    auto c = p->second.Children.find(it->second.Name);
    if (c != p->second.Children.end() && c->second == wd) p->second.Children.erase(c);
  }
  FNodes.erase(it);
  --FWatchCount;
  if (rmWatch && FInotify >= 0) inotify_rm_watch(FInotify, wd);
}

// A folder renamed inside the tree keeps its watches: only its name and parent change.
void TDirWatchThread::MoveNode(int fromWd, const std::string &fromName, int toWd, const std::string &toName) {
  auto from = FNodes.find(fromWd);
  auto to = FNodes.find(toWd);
  int child = -1;
  if (from != FNodes.end()) {
    auto c = from->second.Children.find(fromName);
    if (c != from->second.Children.end()) {
      child = c->second;
      from->second.Children.erase(c);
    }
  }
  if (child < 0 || to == FNodes.end()) {
    // The folder had no watch (or its new parent has none): treat it as moved in.
    if (child >= 0) RemoveNode(child, true);
    if (to != FNodes.end()) SyncDir(Join(RelPath(toWd), toName), toWd, toName, smAll);
    return;
  }
  TNode &n = FNodes[child];
  n.Parent = toWd;
  n.Name = toName;
  FNodes[toWd].Children[toName] = child;
  // Its files are new under their new names, as those of a folder moved in:
  // reported, so that they are backed up where a restore will look for them.
  SyncDir(Join(RelPath(toWd), toName), toWd, toName, smAll);
}

void TDirWatchThread::FlushPendingMove() {
  if (!FPending.Valid) return;
  FPending.Valid = false;
  // Moved out of the tree: gone as far as the watch is concerned.
  Post(FILE_ACTION_REMOVED_CODE, FPending.Rel, FPending.IsDir);
  if (FPending.IsDir) {
    auto p = FNodes.find(FPending.Wd);
    if (p != FNodes.end()) {
      auto c = p->second.Children.find(FPending.Name);
      if (c != p->second.Children.end()) RemoveNode(c->second, true);
    }
  }
}

// A file a scan reported a moment ago in this very state is not reported again
// for the events that were queued while the scan ran.
bool TDirWatchThread::ScannedAlready(const std::string &rel) {
  auto sc = FScanned.find(rel);
  if (sc == FScanned.end()) return false;
  TFileState st;
  if (StatOf(rel, st) && st == sc->second) return true;
  FScanned.erase(sc);
  return false;
}

void TDirWatchThread::Process(const char *buf, ssize_t len) {
  for (ssize_t off = 0; off + ssize_t(sizeof(inotify_event)) <= len;) {
    const auto *ev = reinterpret_cast<const inotify_event *>(buf + off);
    off += ssize_t(sizeof(inotify_event)) + ev->len;
    if (ev->mask & IN_Q_OVERFLOW) {
      ChangesLost();
      continue;
    }
    if (FPending.Valid && !((ev->mask & IN_MOVED_TO) && ev->cookie == FPending.Cookie)) FlushPendingMove();
    if (ev->mask & IN_IGNORED) {
      RemoveNode(ev->wd, false);
      continue;
    }
    if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
      if (ev->wd == FRootWd)
        PostError(ERROR_NOTIFY_ENUM_DIR_CODE,
                  SafeFormat(BvTr("The watched folder \"%s\" was removed or moved"), FDirectory));
      continue;
    }
    if (ev->len == 0 || FNodes.find(ev->wd) == FNodes.end()) continue;
    const std::string name(ev->name);
    const std::string rel = Join(RelPath(ev->wd), name);
    const bool isDir = ev->mask & IN_ISDIR;
    if (ev->mask & IN_CREATE) {
      if (isDir && FWatchSubTree) {
        Post(FILE_ACTION_ADDED_CODE, rel, true);
        SyncDir(rel, ev->wd, name, smAll);
      } else if (isDir || !ScannedAlready(rel)) {
        Post(FILE_ACTION_ADDED_CODE, rel, isDir);
      }
    } else if (ev->mask & IN_MOVED_FROM) {
      FPending = {true, ev->cookie, ev->wd, name, rel, isDir};
    } else if (ev->mask & IN_MOVED_TO) {
      if (FPending.Valid) {
        FPending.Valid = false;
        Post(FILE_ACTION_RENAMED_OLD_NAME_CODE, FPending.Rel, isDir);
        Post(FILE_ACTION_RENAMED_NEW_NAME_CODE, rel, isDir);
        if (isDir && FWatchSubTree) MoveNode(FPending.Wd, FPending.Name, ev->wd, name);
      } else if (isDir || !ScannedAlready(rel)) {
        Post(FILE_ACTION_ADDED_CODE, rel, isDir);
        if (isDir && FWatchSubTree) SyncDir(rel, ev->wd, name, smAll);
      }
    } else if (ev->mask & IN_DELETE) {
      Post(FILE_ACTION_REMOVED_CODE, rel, isDir);
    } else if (!isDir && (ev->mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB))) {
      if (!ScannedAlready(rel)) Post(FILE_ACTION_MODIFIED_CODE, rel, false);
    }
  }
}

void TDirWatchThread::ReadAll() {
  bool failed = false;
  for (;;) {
    if (TDirWatchTestHooks::HoldReads.load()) return;
    // Taken before the read: when it finds the queue empty, every change up
    // to here has been seen, and a run that starts later cannot have missed one.
    const int64_t since = FSince->load();
    const ssize_t n = read(FInotify, FBuffer.data(), FBuffer.size());
    if (n > 0) {
      Process(FBuffer.data(), n);
      if (Stopping()) return;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      // A failed read loses the changes it held: say so and scan again, and
      // give a read that keeps failing a pause before the next try.
      ChangesLost();
      failed = true;
      PostError(ERROR_NOTIFY_ENUM_DIR_CODE, FormatSysError(LastErrorCode()));
      struct pollfd p{FStopFd, POLLIN, 0};
      poll(&p, 1, 100);
    }
    // The queue is empty. The second half of a rename may still be on its way.
    if (!FOverflow && !failed) FDrainedSince = since;
    if (FPending.Valid) {
      struct pollfd p{FInotify, POLLIN, 0};
      if (poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) continue;
      FlushPendingMove();
    }
    if (FOverflow) {
      FOverflow = false;
      PostError(ERROR_NOTIFY_ENUM_DIR_CODE,
                SafeFormat(BvTr("Changes below \"%s\" were lost; the folder is scanned for files changed since "
                                "the last run"),
                           FDirectory));
      Rescan();
      if (failed) return;
      continue;  // read what came in meanwhile
    }
    FScanned.clear();
    return;
  }
}

void TDirWatchThread::ChangesLost() {
  // The time is taken once, when the loss is seen: a run that moves the
  // owner's time while the rescan waits or runs must not narrow it.
  if (!FOverflow) FRescanSince = FDrainedSince;
  FOverflow = true;
}

void TDirWatchThread::Rescan() {
  FScanSince = FRescanSince;
  ++FGeneration;
  FUnwatched.clear();
  SyncDir(std::string(), -1, std::string(), smSince);
  if (Stopping()) return;
  // Folders no longer found below the root lost their place in the tree.
  std::vector<int> stale;
  for (const auto &n : FNodes)
    if (n.second.Seen != FGeneration) stale.push_back(n.first);
  for (int wd : stale)
    if (FNodes.count(wd)) RemoveNode(wd, true);
}

void TDirWatchThread::ScanUnwatched() {
  // A file listed by the previous pass may have changed right after; a run
  // since then must not hide that change: the time is the one that held when
  // that pass began.
  FScanSince = FPassSince;
  FPassSince = FSince->load();
  const std::vector<std::string> roots = FUnwatched;
  FScanPass = true;
  FSeenDirs.clear();
  for (const std::string &rel : roots) ScanFiles(rel, smSince, true);
  FScanPass = false;
  // Folders gone since the last pass are forgotten, so one that comes back
  // under the same name counts as new.
  if (!Stopping()) FKnownDirs.swap(FSeenDirs);
  FSeenDirs.clear();
}

void TDirWatchThread::run() {
  if (TDirWatchTestHooks::FailInit.load()) {
    errno = EMFILE;
    FInotify = -1;
  } else {
    FInotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  }
  FDrainedSince = FPassSince = FScanSince = FSince->load();
  const TScanMode startMode = FScanAtStart ? smStart : smNone;
  if (FInotify < 0) {
    const int err = errno;
    FUnwatched.push_back(std::string());
    ScanFiles(std::string(), startMode, true);
    WarnLimit(err == EMFILE ? EMFILE : err);
  } else {
    ++FGeneration;
    SyncDir(std::string(), -1, std::string(), startMode);
  }
  FReady.store(true);
  Q_EMIT Ready();

  using Clock = std::chrono::steady_clock;
  auto nextScan = Clock::now() + std::chrono::milliseconds(FScanInterval);
  while (!Stopping()) {
    if (FForget.exchange(false)) FReported.clear();
    int timeout = -1;
    if (!FUnwatched.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextScan - Clock::now()).count();
      timeout = left < 0 ? 0 : int(left);
    }
    const bool hold = TDirWatchTestHooks::HoldReads.load();
    struct pollfd fds[2] = {{FStopFd, POLLIN, 0}, {FInotify, POLLIN, 0}};
    const int nfds = hold || FInotify < 0 ? 1 : 2;
    if (hold && (timeout < 0 || timeout > 20)) timeout = 20;
    const int r = poll(fds, nfds, timeout);
    if (r < 0 && errno != EINTR) break;
    if (Stopping() || (fds[0].revents & POLLIN)) break;
    if (nfds == 2 && (fds[1].revents & (POLLIN | POLLERR))) ReadAll();
    if (!FUnwatched.empty() && Clock::now() >= nextScan) {
      const auto began = Clock::now();
      ScanUnwatched();
      // A large unwatched tree is not scanned without pause: at most a tenth of the time.
      const auto now = Clock::now();
      nextScan = now + std::max<Clock::duration>(std::chrono::milliseconds(FScanInterval), 9 * (now - began));
    }
  }
}
