#pragma once
// One opened MTP device, shared by its connection and every stream of its
// objects: the libmtp handle, the one lock that every libmtp call on this
// device takes, and whether the device has been found gone. The handle is
// released when the last holder lets go.
#include <QMutex>
#include <QString>
#include <QVector>

#include <libmtp.h>

#include <memory>
#include <mutex>
#include <vector>

// Buffers of one size that the object streams of a device fill, kept from
// one stream to the next: a fresh buffer costs a page fault for every page
// it touches, which on a small machine is a good part of the copy's time.
class TMtpBufferPool {
 public:
  TMtpBufferPool(size_t ASize, size_t AKeep) : Size(ASize), FKeep(AKeep) {}
  // A kept buffer, or a new one (nullptr when there is no memory).
  std::unique_ptr<unsigned char[]> Take();
  // Keeps Buffer (of Size bytes) for a later Take, as long as there is room.
  void Give(std::unique_ptr<unsigned char[]> Buffer);

  const size_t Size;

 private:
  const size_t FKeep;
  std::mutex FLock;
  std::vector<std::unique_ptr<unsigned char[]>> FSpare;
};

struct TMtpSession {
  TMtpSession(LIBMTP_mtpdevice_t *ADevice, const QString &AId, quint32 ABus, quint8 ADevNum)
      : Device(ADevice), Id(AId), Bus(ABus), DevNum(ADevNum), Buffers(StreamBufferSize, StreamBuffersKept) {}
  ~TMtpSession();
  TMtpSession(const TMtpSession &) = delete;
  TMtpSession &operator=(const TMtpSession &) = delete;

  // libmtp's error stack as one text, then cleared. Call with Lock held.
  QString TakeErrors();
  // A failure status for the last libmtp failure: "not connected" when the
  // device is no longer on the bus (then Gone stays true), else a device
  // failure. Call with Lock held; ErrorText receives libmtp's words.
  qint32 FailureStatus(QString &ErrorText);

  QMutex Lock;
  LIBMTP_mtpdevice_t *const Device;
  const QString Id;
  const quint32 Bus;
  const quint8 DevNum;
  bool Gone = false;
  // The buffers that an object stream fills and hands to its reader: small
  // enough that the reader starts on a file soon after its transfer did,
  // large enough that handing one over costs little; as many are kept as
  // one stream holds at most.
  static constexpr size_t StreamBufferSize = 256 * 1024;
  static constexpr size_t StreamBuffersKept = 32;
  TMtpBufferPool Buffers;
};

// libmtp's initialisation, once per process.
void InitLibMtp();
// The raw devices on the bus now; empty when there are none or the bus cannot
// be read (a machine without USB). Serialised: libusb's enumeration is global.
struct TMtpRawDevice {
  LIBMTP_raw_device_t Raw;
  QString Id;  // "mtp:usb:BUS,DEV"
};
QVector<TMtpRawDevice> DetectMtpDevices();
