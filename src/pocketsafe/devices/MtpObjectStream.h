#pragma once
// The data of one MTP object as a sequential stream, read to its end.
//
// MTP crawls with many small round trips, so the data comes in large
// transfers, on a thread of their own that hands the data over in pieces
// through a bounded queue, so the device sends while the reader writes. The
// reader may take the pieces as they lie (Lend), without a copy of its own;
// a whole transfer copies libmtp's small blocks into them, the buffer of a
// part of the object is handed over as libmtp made it. An object
// comes in one transfer, the practical limit of the protocol; only a large
// one (ChunkedMinSize and more) comes ChunkSize bytes at a time
// (GetPartialObject, where the device can), each request under the device's
// lock, so that the window's own questions to the device and a pause of the
// copy do not wait for the whole of a long video.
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
  // Objects of this size and more come in chunks.
  static constexpr qint64 ChunkedMinSize = 256 * 1024 * 1024;
  // Test seam: how streams made from now on transfer their object.
  enum TTransfer { trBySize, trWhole, trChunks };
  static inline TTransfer ForcedTransfer = trBySize;

  // Handle: the object; AnnouncedSize: its size as listed (-1 unknown).
  TMtpObjectStream(std::shared_ptr<TMtpSession> Session, quint32 Handle, qint64 AnnouncedSize);
  ~TMtpObjectStream() override;

  bool isSequential() const override { return true; }
  void close() override;
  int ErrorCode() const override { return FErrorCode; }
  bool CanLend() const override { return true; }
  qint64 Lend(const char *&Data, qint64 MaxSize) override;

 protected:
  qint64 readData(char *data, qint64 maxSize) override;
  qint64 writeData(const char *, qint64) override { return -1; }

 private:
  struct TPump;
  void StartPump();
  void StopPump();
  // The next bytes of the first piece that has come (the bytes lent before
  // are taken first); 0 at the end, -1 on a failure; without Wait, -2 when
  // nothing has come yet.
  qint64 Take(const char *&Data, qint64 MaxSize, bool Wait);

  std::shared_ptr<TMtpSession> FSession;
  const quint32 FHandle;
  const qint64 FAnnounced;
  bool FPartial = false;
  bool FEnd = false;
  int FErrorCode = 0;
  qint64 FLent = 0;  // bytes of the first piece lent and not yet taken
  std::unique_ptr<TPump> FPump;
};
