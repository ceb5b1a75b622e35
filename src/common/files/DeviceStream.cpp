/*
 * Adapts a sequential QIODevice to the stream interface of the copy threads: Read copies the bytes
 * into the caller's buffer, Lend passes on a view of the device's own. Both advance the one
 * FPosition that Seek reports, and both turn a device failure into LastError through
 * ReadErrorCode. The shared pointer keeps the device alive for as long as the raw FLender points
 * at it.
 */
#include "files/DeviceStream.h"

#include "ErrorCodes.h"

TIODeviceStream::TIODeviceStream(std::shared_ptr<QIODevice> Device) : FDevice(std::move(Device)) {
  // A plain QIODevice or a null Device casts to null, so FLender stays null and Lend refuses.
  auto *d = dynamic_cast<TDeviceStream *>(FDevice.get());
  if (d && d->CanLend()) FLender = d;
}

int TIODeviceStream::ReadErrorCode() const {
  const auto *d = dynamic_cast<const TDeviceStream *>(FDevice.get());
  return d && d->ErrorCode() ? d->ErrorCode() : ERROR_READ_FAULT_CODE;
}

qint64 TIODeviceStream::Read(void *Buffer, qint64 Count) {
  if (!FDevice || !FDevice->isReadable()) {
    SetLastError(ERROR_INVALID_HANDLE_CODE);
    return -1;
  }
  char *out = static_cast<char *>(Buffer);
  qint64 done = 0;
  // For a Count of 100 answered by 60 bytes, the next round asks for 40 and puts them at out + 60.
  while (done < Count) {
    const qint64 got = FDevice->read(out + done, Count - done);
    if (got < 0) {
      SetLastError(ReadErrorCode());
      return -1;
    }
    // The device layer's streams block until data comes: 0 is the end.
    if (got == 0) break;
    done += got;
  }
  FPosition += done;
  return done;
}

qint64 TIODeviceStream::Lend(const char *&Data, qint64 MaxSize) {
  Data = nullptr;
  if (!FLender || !FDevice->isReadable()) {
    SetLastError(ERROR_INVALID_HANDLE_CODE);
    return -1;
  }
  const qint64 got = FLender->Lend(Data, MaxSize);
  if (got < 0) {
    SetLastError(ReadErrorCode());
    return -1;
  }
  FPosition += got;
  return got;
}

qint64 TIODeviceStream::Write(const void *, qint64) {
  SetLastError(ERROR_ACCESS_DENIED_CODE);
  return -1;
}

qint64 TIODeviceStream::Seek(qint64 Offset, TSeekOrigin Origin) {
  // Only the position may be asked.
  if (Offset == 0 && Origin == soCurrent) return FPosition;
  SetLastError(ERROR_NOT_SUPPORTED_CODE);
  return -1;
}

QString TIODeviceStream::ErrorText() const { return FDevice ? FDevice->errorString() : QString(); }
