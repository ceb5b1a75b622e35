/*
 * Moves an exact number of bytes between two open streams on a worker, one buffer at a time. Each
 * round waits at the pause gate, reads, reports progress through Synchronize and then writes. The
 * first failure ends the loop, and its code is published in FError just before the thread
 * terminates.
 */
#include "copy/CopyStreamThread.h"

#include "Exceptions.h"
#include "files/CopyResults.h"
#include "ErrorCodes.h"
#include "files/WriteFileStream.h"

#include <algorithm>
#include <exception>

TCopyStreamThread::TCopyStreamThread(TStream *ASource, TStream *ADest, qint64 ALength, bool ASpeedLimit,
                                     int ABufSize, TThreadPriority APriority)
    : TWorkerThread(APriority),
      FLength(ALength),
      FSpeedLimit(ASpeedLimit),
      FBufSize(static_cast<unsigned>(std::max(ABufSize, 4096))),
      FBuffer(FBufSize),
      sSource(ASource),
      sDest(ADest) {}

TCopyStreamThread::~TCopyStreamThread() { StopWorker(); }

void TCopyStreamThread::Execute() {
  int code = 0;
  try {
    while (FLength > 0 && code == 0) {
      // With a 4096-byte buffer and 10000 bytes to copy, the rounds take 4096, 4096 and 1808. A
      // length of zero or less skips the loop and succeeds.
      const qint64 n = std::min<qint64>(FBufSize, FLength);
      WaitGate();
      const qint64 got = sSource->Read(FBuffer.data(), n);
      // The length is a promise, so a short read is an error, reported as end of file unless the
      // stream has its own.
      if (got != n) {
        code = crReadFile;
        FSysErrMsg = FormatSysError(got < 0 && sSource->LastError() ? sSource->LastError() : ERROR_HANDLE_EOF_CODE);
        break;
      }
      FTotal += got;
      if (FOnSProgress) {
        FAction = acCopy;
        FCount = FTotal;
        Synchronize([this, action = FAction, count = FCount] { FOnSProgress(action, count, FSpeedLimit); });
      }
      // Caught inside the loop so that a raising destination counts as a write error; the outer
      // handlers turn whatever reaches them into crReadFile.
      try {
        const qint64 put = sDest->Write(FBuffer.data(), got);
        if (put != got) {
          // A short count is a full disk unless the stream knows better.
          const int err = sDest->LastError();
          code = (err == 0 || err == ERROR_DISK_FULL_CODE) ? crLowDiskSpace : crWriteFile;
          FSysErrMsg = FormatSysError(err ? err : ERROR_DISK_FULL_CODE);
        }
      } catch (const EWriteFileStreamError &e) {
        // Streams that raise carry the system's code: a full disk stays a full disk.
        code = e.ErrorCode() == ERROR_DISK_FULL_CODE ? crLowDiskSpace : crWriteFile;
        FSysErrMsg = e.Message();
      } catch (const EBvError &e) {
        code = e.ErrorCode() == ERROR_DISK_FULL_CODE ? crLowDiskSpace : crWriteFile;
        FSysErrMsg = e.Message();
      }
      FLength -= got;
    }
  } catch (const EBvError &e) {
    code = crReadFile;
    FSysErrMsg = e.Message();
  } catch (const std::exception &e) {
    code = crReadFile;
    FSysErrMsg = ExceptionMessage(e);
  }
  FBuffer.clear();
  FBuffer.shrink_to_fit();
  WaitGate();
  // Set before Terminate, so the result is there once the thread counts as done; a write error, 5,
  // becomes 0x1005.
  if (code != 0) FError = code | ctCopy;
  Terminate();
}
