#pragma once
// Progress actions and callback types shared by the worker threads, the
// encryption container and the archive writers.
#include <QtGlobal>

#include <functional>

// What a progress report is about; the ordinals are part of the threads' protocol.
enum TFileAction : int {
  acNone = 0,
  acCopy,
  acCompress,
  acUnCompress,
  acEncrypt,
  acDecrypt,
  acVerify,
  acZipVerify,
  acAddVerify,
  acFtpWrite,
  acFtpRead,
  acScan,
  acZipCopy,
  acSegmentCopy,
  acPrepare,
};

// Progress of a step: a negative count announces the total of the step that
// begins (its absolute value; -1 when there is none), a non-negative one the
// bytes done so far. The flag tells the handler whether it may throttle.
using TFileProgressEvent = std::function<void(TFileAction AAction, qint64 ACount, bool ASpeedLimit)>;

// A cancel query: true means stop.
using TStatusEvent = std::function<bool()>;
