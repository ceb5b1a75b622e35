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
// Dir joined with each "\"-separated part of DevicePath made safe.
QString SafeDevicePath(const QString &Dir, const QString &DevicePath);

// One entry of a device folder that gets a name at the destination.
struct TTargetRequest {
  QString Name;        // the device's name of it
  QString Suffix;      // appended to the safe name (".gz", ".zip" or nothing)
  int ReserveBytes = 0;  // as SafeDeviceName takes it
  bool Last = false;     // gets its name after all the others
};
// The name an entry gets at the destination.
struct TTargetName {
  QString Name;
  // For a name that had to differ from the one the entry would have had
  // (that one was taken): the position of the entry that has it; else -1.
  int TakenBy = -1;
  QString Wanted;  // the name it would have had
};
// The destination names of the entries of one device folder, all different
// without regard to case (a medium that ignores case would merge them): an
// entry whose safe name is already taken gets " (2)", " (3)", ... before its
// extension, within MaxNameBytes. Who keeps a name is decided from the
// names alone, never from their order: first the entries whose name needs
// no change, then the others, each in the order of their names (a folder
// before a file of the same name, ties by position), so every run of the
// same folder gives the same answer.
QVector<TTargetName> UniqueTargetNames(const QVector<TTargetRequest> &Entries);

// A device name as a log line or a list shows it: in one line and readable
// (a byte that is not UTF-8, a line break or a control character escaped,
// FileNameCodec.h).
QString ShownDeviceName(const QString &Name);
// A device path ("Internal storage\DCIM") shown part by part.
QString ShownDevicePath(const QString &DevicePath);
