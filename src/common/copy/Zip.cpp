#include "copy/Zip.h"

#include "platform/WinApiUtils.h"
#include "copy/ZipError.h"
#include "crypto/AesLib.h"
#include "files/CopyResults.h"
#include "copy/CopyStreamThread.h"
#include "ErrorCodes.h"
#include "files/LongPaths.h"
#include "GnuGetText.h"
#include "PathUtils.h"
#include "StringFormat.h"
#include "StringUtils.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

TZip::TZip(const QString &ZipName, const QByteArray &Password, int AKeyMode, int ABufSize, quint16 AMode)
    : FBufferSize(ABufSize > 0 ? ABufSize : DefaultBufferSize), ZName(ZipName), FWaker(std::make_unique<QObject>()) {
  FStream = std::make_unique<TZipStream>(XlPathName(ZipName), AMode);
  InitEncryption(Password, AKeyMode);
  fZipTmpDir = AddTrailingDelimiter(GetTempDir());
}

TZip::~TZip() {
  // A close error cannot be reported from here; the archive is complete or
  // the caller already got the failure.
  FStream.reset();
}

void TZip::InitEncryption(const QByteArray &Password, int AKeyMode) {
  FEncryption.reset();
  FEncrypt = !Password.isEmpty();
  if (FEncrypt) {
    FEncryption = std::make_unique<TEncryption>(Password, AKeyMode, FBufferSize);
    PkExtraCrypt.Mode = quint8(FEncryption->KeyMode());
  } else {
    FEncNames = false;
  }
}

void TZip::SetOnProgress(TFileProgressEvent Handler) {
  FOnProgress = std::move(Handler);
  if (FEncryption) FEncryption->SetOnProgress(FOnProgress);
}

qint64 TZip::FilePosition() const { return FStream ? FStream->Position() : -1; }

void TZip::SetFilePosition(qint64 Value) {
  if (FStream) FStream->SetPosition(Value);
}

bool TZip::WaitForThread(TWorkerThread &Thread) {
  FRunning = &Thread;
  // Only the wake of this worker ends this wait: one that arrives late from
  // an earlier worker must not end it early.
  FWaitSerial = FWakeSerial;
  bool stopped = false;
  auto askTimeout = [&]() {
    if (!stopped && FOnTimeout && FOnTimeout()) {
      stopped = true;
      Thread.CancelThread();
      Thread.SetPaused(false);
    }
  };
  const bool canLoop = QCoreApplication::instance() != nullptr &&
                       QAbstractEventDispatcher::instance(QThread::currentThread()) != nullptr;
  if (canLoop && !Thread.Done()) {
    // An event loop wakes for the worker's progress calls at once and for its
    // end through the posted quit below; the timer only asks OnTimeout and
    // covers workers that post nothing at their end.
    QEventLoop loop;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&]() {
      askTimeout();
      if (Thread.Done()) loop.quit();
    });
    timer.start(10);
    FWakeLoop = &loop;
    if (!Thread.Done()) loop.exec();
    FWakeLoop = nullptr;
  }
  while (!Thread.Done()) {
    askTimeout();
    WaitForWorker(Thread, 1, canLoop);
  }
  FRunning = nullptr;
  return !stopped;
}

std::function<void()> TZip::WakeHandler() {
  // Posted from the worker; the receiver lives in this (the creator's) thread.
  QPointer<QObject> waker = FWaker.get();
  TZip *self = this;
  const quint64 serial = ++FWakeSerial;
  return [waker, self, serial]() {
    if (!waker) return;
    QMetaObject::invokeMethod(
        waker.data(),
        [self, serial]() {
          if (self->FWakeLoop && self->FWaitSerial == serial) self->FWakeLoop->quit();
        },
        Qt::QueuedConnection);
  };
}

int TZip::CopyPiece(TStream &Source, TStream &Dest, qint64 Length, bool SpeedLimit, QString &SysErrorMsg) {
  if (Length <= 0) return 0;
  TCopyStreamThread t(&Source, &Dest, Length, SpeedLimit, FBufferSize, FPriority);
  t.SetOnProgress(FOnProgress);
  t.Start();
  // A piece copy has no cancel of its own (the writer stops between pieces);
  // the shared wait wakes as soon as it ends.
  FRunning = &t;
  WaitForWorker(t, 10, true);
  FRunning = nullptr;
  SysErrorMsg = t.SysErrorMsg();
  return t.ErrorCode() & 0xFF;
}

void TZip::CopyToZip(TZip &AZip, qint64 SLength) {
  if (!FStream || !AZip.FStream)
    throw EZipError(FormatSysError(ERROR_INVALID_HANDLE_CODE), CopyError(crWriteFile), QString());
  QString msg;
  const int code = CopyPiece(*FStream, *AZip.FStream, SLength, false, msg);
  if (code != 0) {
    AZip.FErrorFlag = code == crWriteFile || code == crLowDiskSpace;
    throw EZipError(SafeFormat(BvTrRes(rsErrWrite), AZip.ZName), code | crsError, msg);
  }
}
