#pragma once
// A worker that copies a given number of bytes from one open stream to another
// (the zip writer moves entry data into the segments of a split archive with
// it). Same protocol as every file worker: pause gate, progress through the
// creator's thread, result in ErrorCode (low byte 4 read, 5 write, 7 low disk
// space; 0x1000 added) and SysErrorMsg. It has no cancel of its own.
#include "files/Streams.h"
#include "files/WorkerThread.h"

#include <vector>

class TCopyStreamThread : public TWorkerThread {
 public:
  // The streams are not owned and must outlive the thread; the source is read
  // from its current position, the destination written at its own.
  TCopyStreamThread(TStream *ASource, TStream *ADest, qint64 ALength, bool ASpeedLimit, int ABufSize,
                    TThreadPriority APriority = tpNormal);
  ~TCopyStreamThread() override;

  const TFileProgressEvent &OnProgress() const { return FOnSProgress; }
  void SetOnProgress(TFileProgressEvent Handler) { FOnSProgress = std::move(Handler); }

  // Bytes copied; valid once Done.
  qint64 Total() const { return FTotal; }

 protected:
  void Execute() override;

  TFileProgressEvent FOnSProgress;
  qint64 FLength;      // bytes still to copy
  qint64 FTotal = 0;   // bytes copied
  bool FSpeedLimit;
  unsigned FBufSize;
  std::vector<char> FBuffer;
  TStream *sSource;
  TStream *sDest;
  TFileAction FAction = acNone;
  qint64 FCount = 0;
};
