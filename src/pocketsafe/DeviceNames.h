#pragma once
// Names that come from a device (device, storage, folder and file names) made
// fit to be one component of a path at the destination. A device may send
// anything: "..", "/", "\", control characters, names longer than the file
// system allows. What comes out is always exactly one harmless component, so
// a device name can never place a file outside the destination.
#include <QString>
#include <QVector>

// The longest name in bytes (UTF-8) that the usual file systems take.
inline constexpr int MaxNameBytes = 255;

// Name made safe: characters that a backup medium cannot hold or that
// separate paths are replaced by "_" (control characters too), a name of
// dots only or an empty one becomes "_", and a name longer than
// MaxNameBytes - ReserveBytes bytes is shortened, keeping its extension
// where that fits, never inside a character.
QString SafeDeviceName(const QString &Name, int ReserveBytes = 0);
// Where the extension of a name begins (the one a shortened name keeps: a
// dot after the first character, at most 16 characters from the end); the
// name's length when it has none.
int DeviceNameExtensionStart(const QString &Name);
// Dir joined with each "\"-separated part of DevicePath made safe.
QString SafeDevicePath(const QString &Dir, const QString &DevicePath);

// One entry of a device folder that gets a name at the destination
// (NameRecord.h gives it).
struct TTargetRequest {
  QString Name;        // the device's name of it
  QString Suffix;      // appended to the safe name (".gz", ".zip" or nothing)
  int ReserveBytes = 0;  // as SafeDeviceName takes it
  bool Last = false;     // gets its name after all the others
  bool Folder = false;   // a storage or folder (else a file)
};
// The name an entry gets at the destination.
struct TTargetName {
  QString Name;
  QString Wanted;  // the name it would have had
  // Wanted is held by something else: by the copy of another device file or
  // folder (HeldBy its device name, HeldAs its stored name), or by something
  // that was there already (HeldBy empty, HeldAs its name; both empty when
  // what held it has gone since).
  bool Taken = false;
  QString HeldBy;
  QString HeldAs;
};

// A device name as a log line or a list shows it: in one line and readable
// (a byte that is not UTF-8, a line break or a control character escaped,
// FileNameCodec.h).
QString ShownDeviceName(const QString &Name);
// A device path ("Internal storage\DCIM") shown part by part.
QString ShownDevicePath(const QString &DevicePath);
