#pragma once
// Phones, cameras and media players reached through libmtp. Devices are
// opened uncached: storages, then the folders and files of one parent at a
// time, so a large phone is not read whole before anything is shown. A
// machine without USB, or with no MTP device on it, simply lists none.
//
// Object ids: "s" and the storage id in hexadecimal for a storage, "o" and
// the object handle for a folder or file. A device's id names its place on
// the bus ("mtp:usb:001,004"), which stays the same while it is plugged in.
#include "DeviceBackend.h"

class TMtpDeviceBackend : public TDeviceBackend {
 public:
  TMtpDeviceBackend();
  ~TMtpDeviceBackend() override;
  QVector<TDeviceEntry> Enumerate() override;
  std::unique_ptr<TDeviceConnection> Open(const QString &Id, HRESULT &Result) override;

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};
