#pragma once
// The device layer under Pocketsafe's device wrapper: a backend lists the
// devices of one kind (phones and cameras through libmtp, device folders),
// opens one of them, lists the children of an object, reads an object's
// properties and opens an object's data as a stream.
//
// Object ids are the backend's own texts; the device object is always
// "DEVICE", and its children are the storages. A backend never raises:
// failures are status codes (0 or more: success; negative: an error whose low
// word is a code of the suite's error space, SystemErrorMessage shows it),
// with the device's own words in LastErrorText where it gave any.
#include "ObjectFormats.h"
#include "ErrorCodes.h"  // the error codes
#include "files/FileTimes.h"

#include <QIODevice>
#include <QString>
#include <QVector>

#include <memory>

using HRESULT = qint32;

// The id of every device's top object.
inline constexpr char DeviceObjectId[] = "DEVICE";

// Why an entry that a device lists is not copied: the backend names it
// instead of leaving it out, so that the log can tell the user.
enum TEntryFault {
  efNone,
  efUnreadable,    // its details could not be read (FaultCode tells why)
  efDanglingLink,  // a symbolic link whose target is missing
  efLinkLoop,      // a symbolic link that leads back into itself
  efFolderLink,    // a symbolic link to a folder (never followed: it may loop)
  efSpecial,       // a pipe, socket or device node
};

// One object as the device describes it.
struct TDeviceObjectInfo {
  QString Id;
  QString ParentId;      // DeviceObjectId for storages, empty for the device object
  QString Name;          // the object's name
  QString OriginalName;  // the file name it was stored under (files)
  TContentType Content = ctUnspecified;  // ctFunctionalObject: device or storage; ctFolder: folder
  TObjectFormat Format = ofUnknown;
  qint64 Size = -1;               // bytes; -1: the device does not tell
  TDateTime Modified = 0;         // the device's local date and time; 0: unknown
  TDateTime Created = 0;          // the same for the creation time
  // A device that keeps its file times as instants (a device folder) gives
  // the modification time as it is, to the nanosecond (Modified is then that
  // instant in the computer's local time, for the user to read); it is
  // compared and given to the copy unchanged. A device that keeps local
  // dates and times without a zone (MTP) leaves it unset.
  bool HasInstant = false;
  timespec ModifiedAt{};
  // An entry that is no object to copy (its content is then ctUnknown).
  TEntryFault Fault = efNone;
  int FaultCode = 0;  // efUnreadable: the code of the suite's error space
};

// What a device tells about itself; read anew on every request.
struct TDeviceProperties {
  QString FriendlyName;
  QString Manufacturer;
  QString Description;
  QString Firmware;
  QString Model;
  QString Protocol;
  QString SerialNumber;
  quint32 PowerSource = 0;  // 0 battery, 1 external
  quint32 PowerLevel = 0;   // percent
  quint32 DeviceType = 0;   // 0 generic, 1 camera, 2 media player, 3 phone, ...
};

// One opened device. Its calls may come from any thread: a backend keeps one
// lock per device around everything it asks the device.
class TDeviceConnection {
 public:
  virtual ~TDeviceConnection() = default;
  virtual QString DeviceId() const = 0;
  virtual HRESULT ReadProperties(TDeviceProperties &Properties) = 0;
  // The children of ParentId, in the device's order (DeviceObjectId: the storages).
  virtual HRESULT ListChildren(const QString &ParentId, QVector<TDeviceObjectInfo> &Children) = 0;
  // One object's properties, read anew (its size and time may have changed).
  virtual HRESULT ReadObject(const QString &Id, TDeviceObjectInfo &Info) = 0;
  // The object's data, read sequentially to its end on another thread;
  // BufferSize is the read size that suits the device. The stream keeps what
  // it needs of the device alive however long it lives.
  virtual HRESULT OpenStream(const QString &Id, std::shared_ptr<QIODevice> &Stream, quint32 &BufferSize) = 0;
  // The device's own words on the last failure; empty when it gave none.
  virtual QString LastErrorText() const { return QString(); }
};

// A device as the list shows it.
struct TDeviceEntry {
  QString Id;
  QString FriendlyName;
};

class TDeviceBackend {
 public:
  virtual ~TDeviceBackend() = default;
  // The devices connected now, in a stable order.
  virtual QVector<TDeviceEntry> Enumerate() = 0;
  // Opens one of them; null with Result < 0 when that fails.
  virtual std::unique_ptr<TDeviceConnection> Open(const QString &Id, HRESULT &Result) = 0;
};

// A failure status for a code of the suite's error space.
HRESULT DeviceError(int Code);
// The code of the suite's error space inside a status (0 for success).
int DeviceErrorCode(HRESULT Result);
