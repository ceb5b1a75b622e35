#pragma once
// The data of one MTP object as a sequential stream, read to its end.
//
// MTP crawls with many small round trips, so the data comes in large
// transfers: where the device can send part of an object, ChunkSize bytes at
// a time (GetPartialObject), each request under the device's lock, so the
// window's own questions to the device get their turn between chunks;
// otherwise one transfer of the whole object. Either way the transfers run on
// a thread of their own and hand their data over through a bounded buffer, so
// the device sends the next chunk while the reader writes the last one.
//
// A stream never stops at the size the device announced: it reads until the
// device has no more, so a caller can tell an object that is longer or
// shorter than announced. A failure (the device unplugged, a refused
// transfer) makes read fail; errorString tells what libmtp said, and
// ErrorCode the suite's code (1167 when the device is gone).
#include "MtpSession.h"
#include "files/DeviceStream.h"

#include <memory>

class TMtpObjectStream : public TDeviceStream {
 public:
  // Bytes asked for per request.
  static constexpr qint64 ChunkSize = 4 * 1024 * 1024;
  // Test seam: every stream made while it is set takes the whole-object transfer.
  static inline bool ForceWholeObject = false;

  // Handle: the object; AnnouncedSize: its size as listed (-1 unknown).
  TMtpObjectStream(std::shared_ptr<TMtpSession> Session, quint32 Handle, qint64 AnnouncedSize);
  ~TMtpObjectStream() override;

  bool isSequential() const override { return true; }
  void close() override;
  int ErrorCode() const override { return FErrorCode; }

 protected:
  qint64 readData(char *data, qint64 maxSize) override;
  qint64 writeData(const char *, qint64) override { return -1; }

 private:
  struct TPump;
  void StartPump();
  void StopPump();

  std::shared_ptr<TMtpSession> FSession;
  const quint32 FHandle;
  const qint64 FAnnounced;
  bool FPartial = false;
  bool FEnd = false;
  int FErrorCode = 0;
  std::unique_ptr<TPump> FPump;
};
