#include "devices/MtpObjectStream.h"

#include "devices/DeviceBackend.h"
#include "ErrorCodes.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstdlib>
#include <deque>

namespace {
// Offsets of GetPartialObject are 32-bit: larger objects come whole.
constexpr qint64 PartialLimit = 0xFFFFFFFFLL - TMtpObjectStream::ChunkSize;
// What the whole-object transfer may hold before it waits for the reader.
constexpr size_t PumpBufferLimit = 2 * size_t(TMtpObjectStream::ChunkSize);
}  // namespace

// The whole-object transfer: libmtp pushes the data into Pieces on the pump
// thread, the reader takes it from there.
struct TMtpObjectStream::TPump {
  std::mutex Mutex;
  std::condition_variable Changed;
  std::deque<QByteArray> Pieces;
  size_t Held = 0;
  bool Finished = false;
  bool Cancelled = false;
  int Result = 0;        // libmtp's result of the transfer
  qint32 Status = 0;     // failure status when Result != 0
  QString ErrorText;
  std::thread Thread;

  static uint16_t Put(void *, void *Priv, uint32_t Length, unsigned char *Data, uint32_t *Taken) {
    auto *p = static_cast<TPump *>(Priv);
    std::unique_lock<std::mutex> lock(p->Mutex);
    p->Changed.wait(lock, [p] { return p->Cancelled || p->Held < PumpBufferLimit; });
    if (p->Cancelled) return LIBMTP_HANDLER_RETURN_CANCEL;
    p->Pieces.emplace_back(reinterpret_cast<const char *>(Data), int(Length));
    p->Held += Length;
    *Taken = Length;
    p->Changed.notify_all();
    return LIBMTP_HANDLER_RETURN_OK;
  }
};

TMtpObjectStream::TMtpObjectStream(std::shared_ptr<TMtpSession> Session, quint32 Handle, qint64 AnnouncedSize)
    : FSession(std::move(Session)), FHandle(Handle), FAnnounced(AnnouncedSize) {
  {
    QMutexLocker lock(&FSession->Lock);
    // An empty object has no part to ask for; a large one needs 64-bit offsets.
    FPartial = !ForceWholeObject && FAnnounced > 0 && FAnnounced < PartialLimit &&
               LIBMTP_Check_Capability(FSession->Device, LIBMTP_DEVICECAP_GetPartialObject) != 0;
  }
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

TMtpObjectStream::~TMtpObjectStream() { StopPump(); }

void TMtpObjectStream::close() {
  StopPump();
  QIODevice::close();
}

void TMtpObjectStream::Fail(int Code, const QString &Text) {
  FErrorCode = Code;
  setErrorString(Text);
}

bool TMtpObjectStream::FetchChunk() {
  // Ask for one byte beyond the announced end: a device that has more is
  // then seen to have more, and one that has exactly that much ends short.
  qint64 want = ChunkSize;
  if (FAnnounced >= FOffset && FAnnounced - FOffset < ChunkSize) want = FAnnounced - FOffset + 1;
  unsigned char *data = nullptr;
  unsigned int got = 0;
  QString text;
  int rc;
  qint32 status = 0;
  {
    QMutexLocker lock(&FSession->Lock);
    if (FSession->Gone) {
      Fail(ERROR_DEVICE_NOT_CONNECTED_CODE, QStringLiteral("The device is not connected"));
      return false;
    }
    rc = LIBMTP_GetPartialObject(FSession->Device, FHandle, quint64(FOffset), quint32(want), &data, &got);
    if (rc != 0) status = FSession->FailureStatus(text);
  }
  if (rc != 0) {
    std::free(data);
    Fail(DeviceErrorCode(status), text);
    return false;
  }
  FChunk = QByteArray(reinterpret_cast<const char *>(data), int(std::min<qint64>(got, want)));
  std::free(data);
  FChunkPos = 0;
  FOffset += FChunk.size();
  if (FChunk.size() < want) FEnd = true;
  return true;
}

void TMtpObjectStream::StartPump() {
  FPump = std::make_unique<TPump>();
  TPump *p = FPump.get();
  std::shared_ptr<TMtpSession> session = FSession;
  const quint32 handle = FHandle;
  p->Thread = std::thread([p, session, handle] {
    int rc;
    qint32 status = 0;
    QString text;
    {
      QMutexLocker lock(&session->Lock);
      rc = session->Gone ? -1
                         : LIBMTP_Get_File_To_Handler(session->Device, handle, &TPump::Put, p, nullptr, nullptr);
      if (rc != 0) status = session->Gone ? DeviceError(ERROR_DEVICE_NOT_CONNECTED_CODE) : session->FailureStatus(text);
    }
    std::lock_guard<std::mutex> lock(p->Mutex);
    p->Result = rc;
    p->Status = status;
    p->ErrorText = text;
    p->Finished = true;
    p->Changed.notify_all();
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

qint64 TMtpObjectStream::ReadFromPump(char *data, qint64 maxSize) {
  TPump &p = *FPump;
  std::unique_lock<std::mutex> lock(p.Mutex);
  p.Changed.wait(lock, [&p] { return !p.Pieces.empty() || p.Finished; });
  if (p.Pieces.empty()) {
    if (p.Result != 0 && !p.Cancelled) {
      Fail(DeviceErrorCode(p.Status), p.ErrorText);
      return -1;
    }
    FEnd = true;
    return 0;
  }
  qint64 done = 0;
  while (done < maxSize && !p.Pieces.empty()) {
    QByteArray &front = p.Pieces.front();
    const qint64 n = std::min<qint64>(maxSize - done, front.size());
    std::copy_n(front.constData(), n, data + done);
    done += n;
    p.Held -= size_t(n);
    if (n == front.size()) p.Pieces.pop_front();
    else front.remove(0, int(n));
  }
  p.Changed.notify_all();
  return done;
}

qint64 TMtpObjectStream::readData(char *data, qint64 maxSize) {
  if (FErrorCode) return -1;
  if (!FPartial) {
    if (!FPump) {
      if (FEnd) return 0;
      StartPump();
    }
    return ReadFromPump(data, maxSize);
  }
  qint64 done = 0;
  while (done < maxSize) {
    if (FChunkPos >= FChunk.size()) {
      if (FEnd) break;
      if (!FetchChunk()) return done > 0 ? done : -1;
      if (FChunk.isEmpty()) break;
    }
    const qint64 n = std::min<qint64>(maxSize - done, FChunk.size() - FChunkPos);
    std::copy_n(FChunk.constData() + FChunkPos, n, data + done);
    FChunkPos += n;
    done += n;
  }
  return done;
}
