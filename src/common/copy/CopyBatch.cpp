#include "copy/CopyBatch.h"

#include "ErrorCodes.h"
#include "FileNameCodec.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether a flush error only says that this file system has nothing to
// flush (a read-only or special one), as a single copy's flush takes it.
bool NothingToFlush(int Err) { return Err == EINVAL || Err == EROFS; }

}  // namespace

TCopyBatch::TSyncFsFunc &TCopyBatch::SyncFsHook() {
  static TSyncFsFunc hook = ::syncfs;
  return hook;
}

TCopyBatch::TCopyBatch(int MaxFiles, qint64 MaxBytes) : FMaxFiles(MaxFiles), FMaxBytes(MaxBytes) {}

TCopyBatch::~TCopyBatch() { Clear(); }

int TCopyBatch::Add(std::unique_ptr<TCopyThread> Copy) {
  // A thousand waiting copies must not hold a thousand open device files.
  Copy->ReleaseSource();
  TEntry e;
  if (Copy->CommitPending()) {
    // Most copies of a batch share their folder: its file system is asked once.
    const QString folder = QFileInfo(Copy->PendingName()).path();
    if (folder != FLastFolder) {
      struct stat st {};
      FLastDevice = ::stat(EncodeFileName(folder).constData(), &st) == 0 ? st.st_dev : 0;
      FLastFolder = folder;
    }
    e.Device = FLastDevice;
    ++FPending;
    FBytes += std::max(Copy->CompressedTotal(), Copy->UncompressedTotal());
  }
  e.Thread = std::move(Copy);
  FCopies.push_back(std::move(e));
  return int(FCopies.size()) - 1;
}

int TCopyBatch::Flush() {
  FFlushedBy = fwNone;
  FErrorText.clear();
  const TEntry *first = nullptr;
  bool oneFileSystem = true;
  for (const TEntry &e : FCopies) {
    if (!e.Thread->CommitPending()) continue;
    if (!first)
      first = &e;
    else if (e.Device != first->Device)
      oneFileSystem = false;
  }
  if (!first) return 0;
  if (oneFileSystem && first->Device != 0) {
    const QByteArray folder = EncodeFileName(QFileInfo(first->Thread->PendingName()).path());
    const int fd = TCopyThread::OpenFile(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      const int rc = SyncFsHook()(fd);
      const int err = errno;
      ::close(fd);
      if (rc == 0 || NothingToFlush(err)) {
        FFlushedBy = fwSyncFs;
        return 0;
      }
      // A failed syncfs does not say which file it hit: each file's own
      // flush does (the error is still unseen for the file), and a system
      // without syncfs flushes each file anyway.
    }
  }
  FFlushedBy = fwEachFile;
  return FlushEachFile();
}

int TCopyBatch::FlushEachFile() {
  int dropped = 0;
  for (TEntry &e : FCopies) {
    TCopyThread &copy = *e.Thread;
    if (!copy.CommitPending()) continue;
    const QString name = copy.PendingName();
    const int fd = TCopyThread::OpenFile(EncodeFileName(name), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    int err = fd < 0 ? errno : 0;
    if (fd >= 0) {
      if (::fdatasync(fd) != 0 && !NothingToFlush(errno)) err = errno;
      ::close(fd);
    }
    if (err == 0) continue;
    const int code = ErrnoToWinError(err, name);
    FErrorText = FormatSysError(code);
    copy.DropCopy(code == ERROR_DISK_FULL_CODE ? CopyError(crLowDiskSpace) : CopyError(crWriteFile), FErrorText);
    --FPending;
    ++dropped;
  }
  return dropped;
}

void TCopyBatch::Drop(int Code, const QString &SysText) {
  for (TEntry &e : FCopies) e.Thread->DropCopy(Code, SysText);
  FPending = 0;
  FBytes = 0;
}

void TCopyBatch::Clear() {
  // Each thread removes its own temporary file when freed.
  FCopies.clear();
  FPending = 0;
  FBytes = 0;
  FFlushedBy = fwNone;
  // A folder's name may lead elsewhere in the next batch (a descriptor's
  // entry in /proc names whatever folder has that number then).
  FLastFolder.clear();
  FLastDevice = 0;
}
