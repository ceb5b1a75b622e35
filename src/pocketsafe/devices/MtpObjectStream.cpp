#include "MtpObjectStream.h"

#include "ErrorCodes.h"
#include "DeviceBackend.h"

#include <QMutexLocker>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace {
// Offsets of GetPartialObject are 32-bit: larger objects come whole.
constexpr qint64 PartialLimit = 0xFFFFFFFFLL - TMtpObjectStream::ChunkSize;
// What the transfer may hold before it waits for the reader.
constexpr size_t PumpBufferLimit = 2 * size_t(TMtpObjectStream::ChunkSize);
// What Take returns when it is not to wait and nothing has come yet.
constexpr qint64 NothingYet = -2;
}  // namespace

// The transfers: they hand the data over in pieces on the pump thread, the
// reader takes the pieces from there as they lie, and gives each back when
// it has taken all of it.
struct TMtpObjectStream::TPump {
  // A buffer of data: one of the session's, which a whole transfer fills,
  // or the one that libmtp made for a part of the object.
  struct TPiece {
    std::unique_ptr<unsigned char[]> Pooled;
    std::unique_ptr<unsigned char, void (*)(void *)> Made{nullptr, &std::free};
    qint64 Size = 0;    // bytes in it
    qint64 Pos = 0;     // bytes the reader has taken
    size_t Weight = 0;  // what it counts toward PumpBufferLimit
    const unsigned char *Data() const { return Pooled ? Pooled.get() : Made.get(); }
  };

  explicit TPump(TMtpBufferPool &APool) : Pool(APool) {}
  ~TPump() {
    for (TPiece &p : Pieces) Pool.Give(std::move(p.Pooled));
    Pool.Give(std::move(Filling.Pooled));
  }

  TMtpBufferPool &Pool;
  std::mutex Mutex;
  std::condition_variable DataReady;  // the reader waits on it
  std::condition_variable RoomFree;   // the transfer waits on it
  std::deque<TPiece> Pieces;
  size_t Held = 0;  // the weight of the pieces out
  bool Finished = false;
  bool Cancelled = false;
  bool Failed = false;
  qint32 Status = 0;  // failure status
  QString ErrorText;
  std::thread Thread;
  // The piece that a whole transfer fills; the pump thread's alone.
  TPiece Filling;

  // Waits for room for Weight more; false when the reader has gone.
  bool Reserve(size_t Weight) {
    std::unique_lock<std::mutex> lock(Mutex);
    RoomFree.wait(lock, [&] { return Cancelled || Held + Weight <= PumpBufferLimit; });
    if (Cancelled) return false;
    Held += Weight;
    return true;
  }
  void Release(size_t Weight) {
    std::lock_guard<std::mutex> lock(Mutex);
    Held -= Weight;
  }
  void HandOver(TPiece &&Piece) {
    std::lock_guard<std::mutex> lock(Mutex);
    Pieces.push_back(std::move(Piece));
    DataReady.notify_one();
  }
  // The piece being filled goes to the reader (or back, when empty).
  void HandOverFilling() {
    TPiece p = std::exchange(Filling, TPiece());
    if (!p.Pooled) return;
    if (p.Size > 0) return HandOver(std::move(p));
    Pool.Give(std::move(p.Pooled));
    Release(p.Weight);
  }
  void End(bool AFailed, qint32 AStatus, const QString &Text) {
    std::lock_guard<std::mutex> lock(Mutex);
    Failed = AFailed;
    Status = AStatus;
    ErrorText = Text;
    Finished = true;
    DataReady.notify_all();
  }
  // With Mutex held: the reader has taken Count more bytes of the first piece.
  void Consume(qint64 Count) {
    if (Count <= 0) return;
    TPiece &front = Pieces.front();
    front.Pos += Count;
    if (front.Pos < front.Size) return;
    Held -= front.Weight;
    Pool.Give(std::move(front.Pooled));
    Pieces.pop_front();
    RoomFree.notify_one();
  }

  // libmtp's block is its own again after the call: its bytes go into the
  // piece being filled, which is handed over when full.
  static uint16_t Put(void *, void *Priv, uint32_t Length, unsigned char *Data, uint32_t *Taken) {
    auto *p = static_cast<TPump *>(Priv);
    const size_t size = p->Pool.Size;
    for (uint32_t done = 0; done < Length;) {
      if (!p->Filling.Pooled) {
        if (!p->Reserve(size)) return LIBMTP_HANDLER_RETURN_CANCEL;
        p->Filling.Pooled = p->Pool.Take();
        p->Filling.Weight = size;
        if (!p->Filling.Pooled) {
          p->Release(size);
          return LIBMTP_HANDLER_RETURN_ERROR;
        }
      }
      const size_t n = std::min<size_t>(size - size_t(p->Filling.Size), Length - done);
      std::memcpy(p->Filling.Pooled.get() + p->Filling.Size, Data + done, n);
      p->Filling.Size += qint64(n);
      done += uint32_t(n);
      if (size_t(p->Filling.Size) == size) p->HandOverFilling();
    }
    *Taken = Length;
    return LIBMTP_HANDLER_RETURN_OK;
  }

  // One transfer of the whole object.
  void Whole(TMtpSession &S, quint32 Handle) {
    QMutexLocker lock(&S.Lock);
    if (S.Gone) return End(true, DeviceError(ERROR_DEVICE_NOT_CONNECTED_CODE), QString());
    const int rc = LIBMTP_Get_File_To_Handler(S.Device, Handle, &TPump::Put, this, nullptr, nullptr);
    HandOverFilling();
    if (rc == 0) return End(false, 0, QString());
    QString text;
    const qint32 status = S.FailureStatus(text);
    bool cancelled;
    {
      std::lock_guard<std::mutex> l(Mutex);
      cancelled = Cancelled;
    }
    End(!cancelled, status, text);
  }

  // ChunkSize bytes at a time, the device's lock taken for each; one byte
  // beyond the announced end is asked for, so that a device that has more
  // is seen to have more and one that has exactly that much ends short.
  // The buffer that libmtp made for a chunk is handed over as it is.
  void Chunks(TMtpSession &S, quint32 Handle, qint64 Announced) {
    constexpr size_t weight = size_t(ChunkSize);
    qint64 offset = 0;
    for (;;) {
      if (!Reserve(weight)) return End(false, 0, QString());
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
      const qint64 n = rc == 0 ? std::min<qint64>(got, want) : 0;
      if (n > 0) {
        TPiece piece;
        piece.Made = std::move(owned);
        piece.Size = n;
        piece.Weight = weight;
        HandOver(std::move(piece));
      } else {
        Release(weight);
      }
      if (rc != 0) return End(true, status, text);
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
  FPump = std::make_unique<TPump>(FSession->Buffers);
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
    FPump->RoomFree.notify_all();
  }
  if (FPump->Thread.joinable()) FPump->Thread.join();
  FPump.reset();
  FLent = 0;
}

qint64 TMtpObjectStream::Take(const char *&Data, qint64 MaxSize, bool Wait) {
  Data = nullptr;
  if (FErrorCode) return -1;
  if (FEnd || MaxSize <= 0) return 0;
  if (!FPump) StartPump();
  TPump &p = *FPump;
  std::unique_lock<std::mutex> lock(p.Mutex);
  // What was lent last is taken now: its piece may go back.
  p.Consume(std::exchange(FLent, 0));
  if (Wait) p.DataReady.wait(lock, [&p] { return !p.Pieces.empty() || p.Finished; });
  if (p.Pieces.empty()) {
    if (!p.Finished) return NothingYet;
    if (p.Failed) {
      FErrorCode = DeviceErrorCode(p.Status);
      setErrorString(p.ErrorText);
      return -1;
    }
    FEnd = true;
    return 0;
  }
  const TPump::TPiece &front = p.Pieces.front();
  FLent = std::min(MaxSize, front.Size - front.Pos);
  Data = reinterpret_cast<const char *>(front.Data() + front.Pos);
  return FLent;
}

qint64 TMtpObjectStream::Lend(const char *&Data, qint64 MaxSize) {
  if (!isReadable()) {
    Data = nullptr;
    return -1;
  }
  return Take(Data, MaxSize, true);
}

qint64 TMtpObjectStream::readData(char *data, qint64 maxSize) {
  // The bytes that have come, at least one piece's worth; copied outside the
  // lock, so the transfer hands over the next piece meanwhile.
  qint64 done = 0;
  while (done < maxSize) {
    const char *from = nullptr;
    const qint64 n = Take(from, maxSize - done, done == 0);
    if (n == NothingYet || n == 0) break;
    if (n < 0) return done > 0 ? done : -1;
    std::memcpy(data + done, from, size_t(n));
    done += n;
  }
  return done;
}
