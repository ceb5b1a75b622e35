#pragma once
// Names that come from a device (device, storage, folder and file names) made
// fit to be one component of a path at the destination. A device may send
// anything: "..", "/", "\", control characters, names longer than the file
// system allows. What comes out is always exactly one harmless component, so
// a device name can never place a file outside the destination.
#include <QString>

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
