// The backup run's copies: one copy thread per file, the batch that flushes
// them together and puts them in place in order, the lines that wait for
// it, and the end of a run whose device went away.
#include "DeviceBackupRun.h"

#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "copy/CopyBatch.h"
#include "files/FileAttributes.h"
#include "files/FileData.h"
#include "files/FileUtils.h"
#include "pocketsafe/devices/DeviceContent.h"
#include "pocketsafe/devices/PortableDeviceUtils.h"
#include "platform/StopSignals.h"

#include <QCoreApplication>
#include <QThread>

namespace {
constexpr int PollMs = 1;
// A file of at most this size is copied on the run's own thread: handing it
// to another thread and back costs more than copying it, and the window
// waits no longer than for the device's other calls of a file.
constexpr qint64 SmallFileBytes = 1024 * 1024;
// Between such files the window gets its turn at least this often.
constexpr qint64 AliveIntervalMs = 50;
}  // namespace

std::unique_ptr<TWinCopyThread> TDeviceBackupRun::StartCopy(const TFileData &Source, const QString &Target,
                                                            TCopyOptions Options) {
  // A small file gets a buffer of its size (and one byte to see its end),
  // not the device's usual read of a megabyte for every file.
  TFileData source = Source;
  if (Source.FileSize >= 0 && Source.FileSize < qint64(source.StreamData.BufferSize))
    source.StreamData.BufferSize = quint32(Source.FileSize + 1);
  auto thread = std::make_unique<TWinCopyThread>(source, Target, nullptr, Options, true, tpNormal);
  // The flush and the rename are the batch's.
  thread->SetDeferCommit(true);
  const qint64 total = Source.FileSize;
  thread->SetOnProgress([this, total](TFileAction, qint64 Count, bool) {
    if (Count >= 0) Q_EMIT Progress(Count, total);
    // A stop signal ends a long copy between its buffers.
    if (!FCancelled && StopRequested()) Cancel();
  });
  FCurrentCopy = thread.get();
  // Held by a pause, a copy waits on a thread of its own while the window lives on.
  if (!FPaused && Source.FileSize >= 0 && Source.FileSize <= SmallFileBytes) {
    if (OnCopyStarted) OnCopyStarted();
    if (FCancelled) thread->CancelThread();
    thread->RunHere();
    FCurrentCopy = nullptr;
    return thread;
  }
  if (FPaused) thread->SetPaused(true);
  thread->Start();
  if (OnCopyStarted) OnCopyStarted();
  if (FCancelled) {
    thread->CancelThread();
    thread->SetPaused(false);
  }
  WaitForWorker(*thread, PollMs, true);
  FCurrentCopy = nullptr;
  return thread;
}

void TDeviceBackupRun::AddToBatch(std::unique_ptr<TWinCopyThread> Copy, const QString &Shown,
                                  const std::shared_ptr<TDestFolder> &Folder, const QString &Name, bool Existed) {
  if (FQueue.isEmpty()) FBatchAge.start();
  TPendingFile f;
  f.Shown = Shown;
  f.Folder = Folder;
  f.Name = Name;
  f.Existed = Existed;
  // Each folder a batch holds stays open until its copies are in place.
  if (FPending.isEmpty() || FPending.last().Folder != Folder) ++FPendingFolders;
  f.Copy = FBatch->Add(std::move(Copy));
  FPending += f;
  FQueue.append({QString(), int(FPending.size()) - 1});
}

void TDeviceBackupRun::FinishBatch() {
  // Whole copies are put in place also after a stop or an unplug: each was
  // read to its end before that.
  if (!FBatch->Empty()) FBatch->Flush();
  const QVector<TQueuedLine> queue = std::exchange(FQueue, {});
  for (const TQueuedLine &q : queue) {
    if (q.File >= 0) {
      PlaceCopy(FPending[q.File]);
    } else {
      FLog += q.Text;
      Q_EMIT LogLine(q.Text);
    }
  }
  FPending.clear();
  FPendingFolders = 0;
  FBatch->Clear();
  FBatchAge.invalidate();
  // Nothing of this run waits in a folder now: another run may have it.
  ReleaseFolders();
}

void TDeviceBackupRun::PlaceCopy(const TPendingFile &File) {
  TCopyThread &copy = FBatch->Copy(File.Copy);
  const int code = copy.CompleteCopy();
  if (!IsCompleteResult(code)) {
    LogError(CopyResultText(code, File.Shown, copy.SysErrorMsg()));
    return;
  }
  ++FFileCount;
  ++FCopied;
  Log(QStringLiteral("+ ") + (File.Existed ? BvTr("Updated") : BvTr("Copied")) + QStringLiteral(": ") + File.Shown,
      FileIndent);
  // A copy that is whole but lacks a detail (its time, say) is in place; the
  // log tells what it lacks.
  if (code != 0)
    Log(QStringLiteral("! ") + CopyResultText(code, File.Shown, copy.SysErrorMsg()), FileIndent);
  // Only a copy that is in place is marked; a failed one never is.
  if (FOptions.ArchiveBit) FileSetAttr(File.Folder->Entry(File.Name), FILE_ATTRIBUTE_ARCHIVE, false);
  Q_EMIT FileCountChanged(FormatCount(BvTr("No files"), BvTr("1 file"), BvTr("%u files"), FFileCount, true));
}

bool TDeviceBackupRun::Gone(HRESULT Result) const {
  return Result < 0 && DeviceErrorCode(Result) == ERROR_DEVICE_NOT_CONNECTED_CODE;
}

bool TDeviceBackupRun::DeviceMissing() const {
  // A read that failed says why in the words of its stream; the device
  // itself tells whether it is still there.
  TDeviceProperties p;
  return Gone(FDevice->Connection().ReadProperties(p));
}

void TDeviceBackupRun::DeviceLost() {
  FDeviceGone = true;
  --FHandled;
}

void TDeviceBackupRun::WaitWhilePaused() {
  while (FPaused && !FCancelled) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, PollMs * 50);
    QThread::msleep(PollMs);
  }
}

void TDeviceBackupRun::KeepAlive() {
  if (FAliveTimer.isValid() && !FAliveTimer.hasExpired(AliveIntervalMs)) return;
  QCoreApplication::processEvents();
  FAliveTimer.start();
}
