#pragma once
// Pocketsafe's device wrapper: the list of connected devices and the one
// device opened now (TPortableDeviceManager), an opened device with its
// descriptive properties (TPortableDevice), and the two routines that turn a
// failed device call into an exception. The devices come from the backends
// of the device layer (devices/DeviceBackend.h): libmtp and device folders.
//
// At most one device is open at a time. A TPortableDevice pointer stays valid
// until the manager opens another device; code that keeps a device across a
// new look at the list keeps its DeviceID and asks GetDeviceByID again, which
// gives the same object while that device is still the open one.
//
// While a run uses the open device (BeginUse), the manager refuses whatever
// would free it: Refresh returns false and changes nothing, and the Get
// routines give null for any device but the one in use.
#include "Exceptions.h"
#include "DeviceBackend.h"

#include <QString>
#include <QVector>

#include <memory>
#include <vector>

class TPortableDeviceContent;
class TPortableDeviceManager;
class TPortableDeviceObject;

// A failed device call: the message names the call, the code is its status.
BV_DECLARE_ERROR(EOleSysError, EBvError)

// Raises EOleSysError(ErrorCode) with Context + " : " + the system's text of
// the code (SystemErrorMessage).
[[noreturn]] void RaiseOleError(HRESULT ErrorCode, const QString &Context);
// Nothing for a status of 0 or more; else RaiseOleError with "Error calling: " + Context.
void CheckResult(HRESULT Result, const QString &Context);

// One entry of the device list: the device's id and its friendly name.
struct TDeviceData {
  QString DeviceID;
  QString FriendlyName;
  int Backend = 0;  // which backend lists it
};
using TDeviceList = QVector<TDeviceData>;

class TPortableDevice {
 public:
  // Opens the device; raises EOleSysError when it cannot be opened.
  TPortableDevice(TPortableDeviceManager *AManager, const QString &ADeviceID, TDeviceBackend &ABackend,
                  const QString &AListName);
  ~TPortableDevice();
  TPortableDevice(const TPortableDevice &) = delete;
  TPortableDevice &operator=(const TPortableDevice &) = delete;

  TPortableDeviceContent *Content() const { return FContent.get(); }
  // The object "DEVICE" (not part of the content's list).
  TPortableDeviceObject *DeviceObject() const { return FDeviceObject.get(); }
  const QString &DeviceID() const { return FDeviceID; }
  TDeviceConnection &Connection() const { return *FConnection; }
  TPortableDeviceManager *Manager() const { return FDeviceManager; }

  // Read anew on every access. These three raise EOleSysError when the device
  // cannot be asked (unplugged); the others give an empty text or 0.
  QString DeviceName() const;
  QString Manufacturer() const;
  QString Description() const;
  QString Firmware() const;
  QString Model() const;
  QString Protocol() const;
  QString SerialNumber() const;
  quint32 PowerSource() const;
  QString PowerSourceAsString() const;
  quint32 PowerLevel() const;
  quint32 DeviceType() const;
  QString DeviceTypeAsString() const;

  // Texts of the two enumerations (untranslated); empty outside the tables.
  static QString PowerSourceText(quint32 Value);
  static QString DeviceTypeText(quint32 Value);

 private:
  TDeviceProperties Properties(const char *Context) const;
  TDeviceProperties QuietProperties() const;

  TPortableDeviceManager *FDeviceManager;
  QString FDeviceID;
  QString FListName;
  std::unique_ptr<TDeviceConnection> FConnection;
  std::unique_ptr<TPortableDeviceContent> FContent;
  std::unique_ptr<TPortableDeviceObject> FDeviceObject;
};

class TPortableDeviceManager {
 public:
  // The device folders of SettingsFile's section "Devices" and the system's
  // mounts, then the devices libmtp finds. Enumerates at once.
  explicit TPortableDeviceManager(const QString &SettingsFile);
  // Given backends, in list order (tests). Enumerates at once.
  explicit TPortableDeviceManager(std::vector<std::unique_ptr<TDeviceBackend>> Backends);
  ~TPortableDeviceManager();
  TPortableDeviceManager(const TPortableDeviceManager &) = delete;
  TPortableDeviceManager &operator=(const TPortableDeviceManager &) = delete;

  // Enumerates the connected devices anew. The open device stays open (and
  // its object valid) when it is still in the list; else it is closed.
  // False, with nothing changed, while the open device is in use.
  bool Refresh();

  int DeviceCount() const { return int(FDeviceList.size()); }
  const TDeviceList &DeviceList() const { return FDeviceList; }
  TPortableDevice *SelectedDevice() const { return FCurrentDevice.get(); }

  // Open a device: by position in the list, by friendly name (the first in
  // list order, without regard to case) or by id. The device open before is
  // closed first, unless it is the one asked for (then it is returned as it
  // is). Null when there is no such device (then no device is open). Raises
  // EOleSysError when the device cannot be opened.
  TPortableDevice *GetDevice(int Index);
  TPortableDevice *GetDeviceByName(const QString &DeviceName);
  TPortableDevice *GetDeviceByID(const QString &DeviceID);

  // A run uses the open device from BeginUse to EndUse (counted).
  void BeginUse() { ++FInUse; }
  void EndUse() { if (FInUse > 0) --FInUse; }
  bool InUse() const { return FInUse > 0; }

 private:
  TPortableDevice *Select(int Index);

  std::vector<std::unique_ptr<TDeviceBackend>> FBackends;
  TDeviceList FDeviceList;
  std::unique_ptr<TPortableDevice> FCurrentDevice;
  int FInUse = 0;
};

// Keeps the manager's open device in use for its lifetime.
class TDeviceUse {
 public:
  explicit TDeviceUse(TPortableDeviceManager &M) : FManager(M) { FManager.BeginUse(); }
  ~TDeviceUse() { FManager.EndUse(); }
  TDeviceUse(const TDeviceUse &) = delete;
  TDeviceUse &operator=(const TDeviceUse &) = delete;

 private:
  TPortableDeviceManager &FManager;
};
