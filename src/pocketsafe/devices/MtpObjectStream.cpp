#include "MtpObjectStream.h"

#include "ErrorCodes.h"
#include "DeviceBackend.h"

#include <QMutexLocker>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace {
// Offsets of GetPartialObject are 32-bit: larger objects come whole.
constexpr qint64 PartialLimit = 0xFFFFFFFFLL - TMtpObjectStream::ChunkSize;
// What the transfer may hold before it waits for the reader.
constexpr size_t PumpBufferLimit = 2 * size_t(TMtpObjectStream::ChunkSize);
}  // namespace

// The transfers: they push the data into Pieces on the pump thread, the
// reader takes it from there.
struct TMtpObjectStream::TPump {
  // A block of data as libmtp handed it over, taken as it lies.
  struct TPiece {
    std::unique_ptr<unsigned char, void (*)(void *)> Data{nullptr, &std::free};
    qint64 Size = 0;
    qint64 Pos = 0;
  };
  std::mutex Mutex;
  std::condition_variable Changed;
  std::deque<TPiece> Pieces;
  size_t Held = 0;
  bool Finished = false;
  bool Cancelled = false;
  bool Failed = false;
  qint32 Status = 0;  // failure status
  QString ErrorText;
  std::thread Thread;

  // Waits for room; false when the reader has gone.
  bool WaitForRoom(std::unique_lock<std::mutex> &Lock) {
    Changed.wait(Lock, [this] { return Cancelled || Held < PumpBufferLimit; });
    return !Cancelled;
  }
  // Takes over Data (malloc'ed).
  void Push(unsigned char *Data, qint64 Size) {
    TPiece p;
    p.Data.reset(Data);
    p.Size = Size;
    Pieces.push_back(std::move(p));
    Held += size_t(Size);
    Changed.notify_all();
  }
  void End(bool AFailed, qint32 AStatus, const QString &Text) {
    std::lock_guard<std::mutex> lock(Mutex);
    Failed = AFailed;
    Status = AStatus;
    ErrorText = Text;
    Finished = true;
    Changed.notify_all();
  }

  static uint16_t Put(void *, void *Priv, uint32_t Length, unsigned char *Data, uint32_t *Taken) {
    auto *p = static_cast<TPump *>(Priv);
    std::unique_lock<std::mutex> lock(p->Mutex);
    if (!p->WaitForRoom(lock)) return LIBMTP_HANDLER_RETURN_CANCEL;
    // libmtp's buffer is its own again after the call.
    auto *copy = static_cast<unsigned char *>(std::malloc(std::max<uint32_t>(Length, 1)));
    if (!copy) return LIBMTP_HANDLER_RETURN_ERROR;
    std::copy_n(Data, Length, copy);
    p->Push(copy, Length);
    *Taken = Length;
    return LIBMTP_HANDLER_RETURN_OK;
  }

  // One transfer of the whole object.
  void Whole(TMtpSession &S, quint32 Handle) {
    QMutexLocker lock(&S.Lock);
    if (S.Gone) return End(true, DeviceError(ERROR_DEVICE_NOT_CONNECTED_CODE), QString());
    if (LIBMTP_Get_File_To_Handler(S.Device, Handle, &TPump::Put, this, nullptr, nullptr) == 0)
      return End(false, 0, QString());
    QString text;
    const qint32 status = S.FailureStatus(text);
    End(!Cancelled, status, text);
  }

  // ChunkSize bytes at a time, the device's lock taken for each; one byte
  // beyond the announced end is asked for, so that a device that has more
  // is seen to have more and one that has exactly that much ends short.
  void Chunks(TMtpSession &S, quint32 Handle, qint64 Announced) {
    qint64 offset = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(Mutex);
        if (!WaitForRoom(lock)) return End(false, 0, QString());
      }
      qint64 want = ChunkSize;
      if (Announced >= offset && Announced - offset < ChunkSize) want = Announced - offset + 1;
      unsigned char *data = nullptr;
      unsigned int got = 0;
      int rc = -1;
      qint32 status = DeviceError(ERROR_DEVICE_NOT_CONNECTED_CODE);
      QString text;
      {
        QMutexLocker lock(&S.Lock);
        if (!S.Gone) {
          rc = LIBMTP_GetPartialObject(S.Device, Handle, quint64(offset), quint32(want), &data, &got);
          if (rc != 0) status = S.FailureStatus(text);
        }
      }
      std::unique_ptr<unsigned char, void (*)(void *)> owned(data, &std::free);
      if (rc != 0) return End(true, status, text);
      const qint64 n = std::min<qint64>(got, want);
      {
        std::lock_guard<std::mutex> lock(Mutex);
        if (n > 0) Push(owned.release(), n);
      }
      offset += n;
      if (n < want) return End(false, 0, QString());
    }
  }
};

TMtpObjectStream::TMtpObjectStream(std::shared_ptr<TMtpSession> Session, quint32 Handle, qint64 AnnouncedSize)
    : FSession(std::move(Session)), FHandle(Handle), FAnnounced(AnnouncedSize) {
  {
    QMutexLocker lock(&FSession->Lock);
    // An empty object has no part to ask for; one beyond 4 GiB would need 64-bit offsets.
    const bool wanted = ForcedTransfer == trChunks || (ForcedTransfer == trBySize && FAnnounced >= ChunkedMinSize);
    FPartial = wanted && FAnnounced > 0 && FAnnounced < PartialLimit &&
               LIBMTP_Check_Capability(FSession->Device, LIBMTP_DEVICECAP_GetPartialObject) != 0;
  }
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

TMtpObjectStream::~TMtpObjectStream() { StopPump(); }

void TMtpObjectStream::close() {
  StopPump();
  QIODevice::close();
}

void TMtpObjectStream::StartPump() {
  FPump = std::make_unique<TPump>();
  TPump *p = FPump.get();
  std::shared_ptr<TMtpSession> session = FSession;
  const quint32 handle = FHandle;
  const qint64 announced = FAnnounced;
  const bool partial = FPartial;
  p->Thread = std::thread([p, session, handle, announced, partial] {
    if (partial) p->Chunks(*session, handle, announced);
    else p->Whole(*session, handle);
  });
}

void TMtpObjectStream::StopPump() {
  if (!FPump) return;
  {
    std::lock_guard<std::mutex> lock(FPump->Mutex);
    FPump->Cancelled = true;
    FPump->Changed.notify_all();
  }
  if (FPump->Thread.joinable()) FPump->Thread.join();
  FPump.reset();
}

qint64 TMtpObjectStream::readData(char *data, qint64 maxSize) {
  if (FErrorCode) return -1;
  if (FEnd) return 0;
  if (!FPump) StartPump();
  TPump &p = *FPump;
  std::unique_lock<std::mutex> lock(p.Mutex);
  p.Changed.wait(lock, [&p] { return !p.Pieces.empty() || p.Finished; });
  if (p.Pieces.empty()) {
    if (p.Failed) {
      FErrorCode = DeviceErrorCode(p.Status);
      setErrorString(p.ErrorText);
      return -1;
    }
    FEnd = true;
    return 0;
  }
  qint64 done = 0;
  while (done < maxSize && !p.Pieces.empty()) {
    TPump::TPiece &front = p.Pieces.front();
    const qint64 n = std::min<qint64>(maxSize - done, front.Size - front.Pos);
    std::copy_n(front.Data.get() + front.Pos, n, data + done);
    done += n;
    front.Pos += n;
    p.Held -= size_t(n);
    if (front.Pos == front.Size) p.Pieces.pop_front();
  }
  p.Changed.notify_all();
  return done;
}
