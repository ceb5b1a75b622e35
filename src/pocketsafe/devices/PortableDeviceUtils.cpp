/*
 * Lists the devices of several backends as one list and keeps at most one of them open. Refresh
 * records for each entry the index of the backend that gave it, and Select uses that index to open
 * the device through the same backend. The three Get routines all end in Select, which alone opens
 * devices and decides whether the current one may be closed. An opened device reads its properties
 * through its connection, and negative statuses become exceptions in CheckResult, except where
 * QuietProperties swallows them.
 */
#include "PortableDeviceUtils.h"

#include "DeviceContent.h"
#include "FolderDevices.h"
#include "MtpDevices.h"
#include "ErrorCodes.h"

namespace {
// Stands in for a null name only; a name that is empty but not null stays empty in the list.
constexpr char UnknownDevice[] = "<Unknown device>";

// The order here is the order of the list, so when a folder device and an MTP device have the same
// name, GetDeviceByName finds the folder device.
std::vector<std::unique_ptr<TDeviceBackend>> DefaultBackends(const QString &SettingsFile) {
  std::vector<std::unique_ptr<TDeviceBackend>> b;
  b.push_back(std::make_unique<TFolderDeviceBackend>(SettingsFile));
  b.push_back(std::make_unique<TMtpDeviceBackend>());
  return b;
}
}  // namespace

// The text is looked up by the code that DeviceErrorCode takes from the status, while the
// exception carries the status unchanged.
void RaiseOleError(HRESULT ErrorCode, const QString &Context) {
  throw EOleSysError(Context + QStringLiteral(" : ") + SystemErrorMessage(DeviceErrorCode(ErrorCode)), ErrorCode);
}

void CheckResult(HRESULT Result, const QString &Context) {
  if (Result < 0) RaiseOleError(Result, QStringLiteral("Error calling: ") + Context);
}

// ---------------------------------------------------------------- TPortableDevice

TPortableDevice::TPortableDevice(TPortableDeviceManager *AManager, const QString &ADeviceID,
                                 TDeviceBackend &ABackend, const QString &AListName)
    : FDeviceManager(AManager), FDeviceID(ADeviceID), FListName(AListName) {
  HRESULT r = 0;
  FConnection = ABackend.Open(ADeviceID, r);
  // A backend may give no connection and yet leave r at 0 or more. CheckResult would let that pass
  // and the next line would dereference null, so a "not ready" status takes its place.
  if (!FConnection) CheckResult(r < 0 ? r : DeviceError(ERROR_NOT_READY_CODE), QStringLiteral("TPortableDevice.Create:IPortableDevice.Open"));
  FContent = std::make_unique<TPortableDeviceContent>(this, *FConnection);
  TDeviceObjectInfo device;
  device.Id = QLatin1String(DeviceObjectId);
  device.Name = AListName;
  device.Content = ctFunctionalObject;
  FDeviceObject = std::make_unique<TPortableDeviceObject>(FContent.get(), device, 0, 0);
}

// Members go in reverse order of declaration: the device object, then the content, and last the
// connection that the content was built on.
TPortableDevice::~TPortableDevice() = default;

// Reads the whole set of properties even when the caller wants one field, so asking for several
// fields means as many reads from the device.
TDeviceProperties TPortableDevice::Properties(const char *Context) const {
  TDeviceProperties p;
  CheckResult(FConnection->ReadProperties(p), QString::fromLatin1(Context));
  return p;
}

TDeviceProperties TPortableDevice::QuietProperties() const {
  TDeviceProperties p;
  // A failed read may have filled some fields already; they are dropped so that callers see only
  // defaults.
  if (FConnection->ReadProperties(p) < 0) p = TDeviceProperties();
  return p;
}

QString TPortableDevice::DeviceName() const {
  const TDeviceProperties p = Properties("TPortableDevice.GetDeviceName:IDeviceManager.GetDeviceFriendlyName");
  // The name from the list serves only when the device answers without a name; a failed read
  // raises instead.
  return p.FriendlyName.isEmpty() ? FListName : p.FriendlyName;
}

QString TPortableDevice::Manufacturer() const {
  return Properties("TPortableDevice.GetDeviceName:IDeviceManager.GetDeviceManufacturer").Manufacturer;
}

QString TPortableDevice::Description() const {
  return Properties("TPortableDevice.GetDeviceName:IDeviceManager.GetDeviceDescription").Description;
}

QString TPortableDevice::Firmware() const { return QuietProperties().Firmware; }
QString TPortableDevice::Model() const { return QuietProperties().Model; }
QString TPortableDevice::Protocol() const { return QuietProperties().Protocol; }
QString TPortableDevice::SerialNumber() const { return QuietProperties().SerialNumber; }
quint32 TPortableDevice::PowerSource() const { return QuietProperties().PowerSource; }
quint32 TPortableDevice::PowerLevel() const { return QuietProperties().PowerLevel; }
quint32 TPortableDevice::DeviceType() const { return QuietProperties().DeviceType; }
QString TPortableDevice::PowerSourceAsString() const { return PowerSourceText(PowerSource()); }
QString TPortableDevice::DeviceTypeAsString() const { return DeviceTypeText(DeviceType()); }

QString TPortableDevice::PowerSourceText(quint32 Value) {
  static const char *const texts[] = {"Battery", "External"};
  // 1 gives "External"; 2 is already past the table and gives an empty text.
  return Value < std::size(texts) ? QString::fromLatin1(texts[Value]) : QString();
}

QString TPortableDevice::DeviceTypeText(quint32 Value) {
  static const char *const texts[] = {"Generic", "Camera", "Media Player", "Phone", "Video",
                                      "Personal Information Manager", "Audio Recorder"};
  return Value < std::size(texts) ? QString::fromLatin1(texts[Value]) : QString();
}

// ---------------------------------------------------------------- TPortableDeviceManager

TPortableDeviceManager::TPortableDeviceManager(const QString &SettingsFile)
    : TPortableDeviceManager(DefaultBackends(SettingsFile)) {}

TPortableDeviceManager::TPortableDeviceManager(std::vector<std::unique_ptr<TDeviceBackend>> Backends)
    : FBackends(std::move(Backends)) {
  Refresh();
}

TPortableDeviceManager::~TPortableDeviceManager() = default;

// Builds the list aside and replaces the old one only when each backend has answered, so an
// exception from Enumerate leaves the list and the open device as they were.
bool TPortableDeviceManager::Refresh() {
  if (InUse()) return false;
  TDeviceList list;
  for (size_t b = 0; b < FBackends.size(); ++b)
    for (const TDeviceEntry &e : FBackends[b]->Enumerate())
      list.append({e.Id, e.FriendlyName.isNull() ? QString::fromLatin1(UnknownDevice) : e.FriendlyName, int(b)});
  FDeviceList = list;
  if (FCurrentDevice) {
    bool present = false;
    // Compared by id, since positions and names may differ in the new list.
    for (const TDeviceData &d : FDeviceList) present = present || d.DeviceID == FCurrentDevice->DeviceID();
    if (!present) FCurrentDevice.reset();
  }
  return true;
}

// Common end of the Get routines; an index outside the list, such as -1, means "no such device"
// and closes the open one unless it is in use.
TPortableDevice *TPortableDeviceManager::Select(int Index) {
  const bool valid = Index >= 0 && Index < DeviceCount();
  // Comes before the InUse test, so that a run can still fetch the device it is using.
  if (valid && FCurrentDevice && FCurrentDevice->DeviceID() == FDeviceList[Index].DeviceID) return FCurrentDevice.get();
  if (InUse()) return nullptr;
  // Closed before the new one is opened: otherwise both would be open for a moment, and if the
  // opening raised, the old device would stay selected.
  FCurrentDevice.reset();
  if (!valid) return nullptr;
  const TDeviceData &d = FDeviceList[Index];
  FCurrentDevice = std::make_unique<TPortableDevice>(this, d.DeviceID, *FBackends[size_t(d.Backend)], d.FriendlyName);
  return FCurrentDevice.get();
}

TPortableDevice *TPortableDeviceManager::GetDevice(int Index) { return Select(Index); }

TPortableDevice *TPortableDeviceManager::GetDeviceByName(const QString &DeviceName) {
  for (int i = 0; i < DeviceCount(); ++i)
    if (FDeviceList[i].FriendlyName.compare(DeviceName, Qt::CaseInsensitive) == 0) return Select(i);
  // Not a plain null: Select(-1) also closes the open device, so a mistyped name costs the caller
  // its current device.
  return Select(-1);
}

// Ids must match exactly, case included, unlike names. After a Refresh that kept the device open,
// this finds its new position and Select returns the same object.
TPortableDevice *TPortableDeviceManager::GetDeviceByID(const QString &DeviceID) {
  for (int i = 0; i < DeviceCount(); ++i)
    if (FDeviceList[i].DeviceID == DeviceID) return Select(i);
  return Select(-1);
}
