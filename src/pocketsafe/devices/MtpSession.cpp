/*
 * Finds MTP devices on the bus, tells a lost device from a failed call, and recycles transfer
 * buffers. FailureStatus drains the error stack through TakeErrors, then scans the bus again with
 * DetectMtpDevices, which readies libmtp itself before it scans.
 */
#include "MtpSession.h"

#include "DeviceBackend.h"
#include "ErrorCodes.h"

#include <QMutexLocker>

#include <cstdlib>
#include <mutex>
#include <new>

namespace {
// FailureStatus takes this while its caller holds a session's Lock, so code that holds DetectLock
// must not wait for a session's Lock.
QMutex DetectLock;
}

std::unique_ptr<unsigned char[]> TMtpBufferPool::Take() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FSpare.empty()) {
      std::unique_ptr<unsigned char[]> b = std::move(FSpare.back());
      FSpare.pop_back();
      return b;
    }
  }
  // Allocated outside FLock, so other threads can reach the spare list meanwhile.
  return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[Size]);
}

void TMtpBufferPool::Give(std::unique_ptr<unsigned char[]> Buffer) {
  if (!Buffer) return;
  std::lock_guard<std::mutex> lock(FLock);
  // Once FKeep buffers lie spare, Buffer is freed on return.
  if (FSpare.size() < FKeep) FSpare.push_back(std::move(Buffer));
}

TMtpSession::~TMtpSession() {
  if (Device) LIBMTP_Release_Device(Device);
}

QString TMtpSession::TakeErrors() {
  QStringList texts;
  for (LIBMTP_error_t *e = LIBMTP_Get_Errorstack(Device); e; e = e->next)
    if (e->error_text) texts += QString::fromUtf8(e->error_text).trimmed();
  LIBMTP_Clear_Errorstack(Device);
  return texts.join(QStringLiteral("; "));
}

qint32 TMtpSession::FailureStatus(QString &ErrorText) {
  ErrorText = TakeErrors();
  bool present = false;
  for (const TMtpRawDevice &d : DetectMtpDevices())
    if (d.Raw.bus_location == Bus && d.Raw.devnum == DevNum) present = true;
  // Never reset here: a later scan that finds the same bus and number again still reports "not
  // connected".
  if (!present) Gone = true;
  return DeviceError(Gone ? ERROR_DEVICE_NOT_CONNECTED_CODE : ERROR_GEN_FAILURE_CODE);
}

void InitLibMtp() {
  static std::once_flag once;
  std::call_once(once, [] { LIBMTP_Init(); });
}

QVector<TMtpRawDevice> DetectMtpDevices() {
  InitLibMtp();
  QVector<TMtpRawDevice> list;
  QMutexLocker lock(&DetectLock);
  LIBMTP_raw_device_t *raw = nullptr;
  int count = 0;
  // No devices, no USB at all, or no access to it: the list is empty.
  if (LIBMTP_Detect_Raw_Devices(&raw, &count) == LIBMTP_ERROR_NONE && raw) {
    for (int i = 0; i < count; ++i) {
      TMtpRawDevice d;
      d.Raw = raw[i];
      d.Id = QStringLiteral("mtp:usb:%1,%2")
                 .arg(raw[i].bus_location, 3, 10, QLatin1Char('0'))
                 .arg(raw[i].devnum, 3, 10, QLatin1Char('0'));
      list.append(d);
    }
  }
  // The entries hold copies of the structs, so the array can go.
  std::free(raw);
  return list;
}
