/*
 * Runs one worker thread per watch and turns its signals into the owner's callbacks. Start hands
 * the current settings to a new worker, so the setters here stop and restart a running one. A
 * change travels from the worker through the event queue to ThreadNotify, then through the action
 * filter in DoNotify to OnNotify. FWatchThread is both the worker and the running state, while
 * FSince is shared with the worker and can move without a restart.
 */
#include "DirectoryWatch.h"

#include "FileNameCodec.h"
#include "DirWatchThread.h"
#include "Exceptions.h"
#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "ErrorCodes.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

TDirectoryWatch::TDirectoryWatch(int AId, QObject *parent)
    : QObject(parent), FId(AId), FSince(std::make_shared<std::atomic<qint64>>(0)) {}

TDirectoryWatch::~TDirectoryWatch() { Stop(); }

bool TDirectoryWatch::Ready() const { return FWatchThread && FWatchThread->IsReady(); }

void TDirectoryWatch::SetDirectory(const QString &Value) {
  const QString v = Value.trimmed();
  // Names differ by case on Linux: only the very same text is unchanged.
  if (v == FDirectory) return;
  FDirectory = v;
  if (Running()) {
    // Start throws when the new folder cannot be opened; the watch then stays stopped with the new
    // name already set.
    Stop();
    Start();
  }
  DoChange();
}

void TDirectoryWatch::SetWatchSubTree(bool Value) {
  if (Value == FWatchSubTree) return;
  FWatchSubTree = Value;
  if (Running()) {
    Stop();
    Start();
  }
  DoChange();
}

void TDirectoryWatch::SetWatchOptions(TWatchOptions Value) {
  if (Value == FWatchOptions) return;
  FWatchOptions = Value;
  if (Running()) {
    Stop();
    Start();
  }
  DoChange();
}

void TDirectoryWatch::SetWatchActions(TWatchActions Value) {
  if (Value == FWatchActions) return;
  FWatchActions = Value;
  if (Running()) {
    Stop();
    Start();
  }
  DoChange();
}

QDateTime TDirectoryWatch::LastRun() const {
  // Without a set run time this is what Start stored, or 0 (the epoch) before the first start.
  const qint64 ns = FLastRunNs >= 0 ? FLastRunNs : FSince->load();
  return QDateTime::fromMSecsSinceEpoch(ns / 1000000);
}

void TDirectoryWatch::SetLastRun(const QDateTime &Value) {
  FLastRunNs = Value.isValid() ? Value.toMSecsSinceEpoch() * 1000000 : -1;
  if (FLastRunNs >= 0) FSince->store(FLastRunNs);
  // What was reported before the run has been dealt with by it.
  if (FWatchThread) FWatchThread->ForgetReported();
}

void TDirectoryWatch::Start() {
  if (FDirectory.isEmpty()) throw EBvError(BvTr("Please specify a directory to watch"));
  if (Running()) return;
  const QByteArray path = EncodeFileName(FDirectory);
  // Opened only to test the folder here, where a failure can still be thrown to the caller; the
  // worker gets the path, not this descriptor.
  const int fd = open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int code = LastErrorCode(FDirectory);
    throw EBvError(SafeFormat(BvTr("Error trying to create file handle for \"%s\". Error code: %d"), FDirectory, code),
                   code);
  }
  close(fd);
  // A set run time is already in FSince and must not be overwritten below.
  const bool scanAtStart = FLastRunNs >= 0;
  if (!scanAtStart) {
    // Timestamps of some file systems are coarse: a second of slack.
    FSince->store(QDateTime::currentMSecsSinceEpoch() * 1000000 - 1000000000LL);
  }
  FWatchThread =
      new TDirWatchThread(FDirectory, FBufferSize, FWatchOptions, FWatchSubTree, FSince, FScanInterval, scanAtStart);
  // Connected before the thread starts, so that no early signal is lost.
  connect(FWatchThread, &TDirWatchThread::Notify, this, &TDirectoryWatch::ThreadNotify, Qt::QueuedConnection);
  connect(FWatchThread, &TDirWatchThread::Error, this, &TDirectoryWatch::ThreadError, Qt::QueuedConnection);
  connect(FWatchThread, &TDirWatchThread::Ready, this, &TDirectoryWatch::ThreadReady, Qt::QueuedConnection);
  FWatchThread->start();
  DoChange();
}

void TDirectoryWatch::Stop() {
  if (!Running()) return;
  // The stop event ends the thread's wait; it is joined, never cut off.
  FWatchThread->StopAndWait();
  // Signals already queued to this object are still delivered afterwards, so OnNotify can run
  // after Stop.
  delete FWatchThread;
  FWatchThread = nullptr;
  DoChange();
}

void TDirectoryWatch::DoChange() {
  if (OnChange) OnChange(this);
}

void TDirectoryWatch::DoNotify(int ActionCode, const QString &FileName) {
  if (!OnNotify) return;
  // Worker codes lie one above TWatchAction: code 1 becomes 0. The range is checked before the
  // cast and the mask test.
  const int a = ActionCode - 1;
  if (a < int(waAdded) || a > int(waRenamedNew)) return;
  if (!(FWatchActions & WatchActionBit(TWatchAction(a)))) return;
  OnNotify(this, FId, TWatchAction(a), FileName);
}

void TDirectoryWatch::ThreadNotify(int ActionCode, const QString &FileName) {
  // No exception may cross the event loop.
  try {
    DoNotify(ActionCode, FileName);
  } catch (...) {
  }
}

void TDirectoryWatch::ThreadError(int ErrorCode, const QString &Message) {
  try {
    if (OnError) OnError(this, ErrorCode, Message);
  } catch (...) {
  }
}

void TDirectoryWatch::ThreadReady() { Q_EMIT WatchReady(); }
