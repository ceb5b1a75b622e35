#pragma once
// One opened MTP device, shared by its connection and every stream of its
// objects: the libmtp handle, the one lock that every libmtp call on this
// device takes, and whether the device has been found gone. The handle is
// released when the last holder lets go.
#include <QMutex>
#include <QString>
#include <QVector>

#include <libmtp.h>

struct TMtpSession {
  TMtpSession(LIBMTP_mtpdevice_t *ADevice, const QString &AId, quint32 ABus, quint8 ADevNum)
      : Device(ADevice), Id(AId), Bus(ABus), DevNum(ADevNum) {}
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
