#pragma once
// Devices that the system shows as folders: folders the user names in the
// section "Devices" of Pocketsafe's settings file (Name=path), the MTP mounts
// of gvfs below $XDG_RUNTIME_DIR/gvfs ("mtp:host=..."), FUSE MTP mounts
// (jmtpfs, simple-mtpfs, go-mtpfs, ...) and mounted camera cards (a DCIM
// folder at the root of the volume).
//
// A device folder's subfolders are its storages; a camera card is one
// storage named by its volume label. Object ids are paths relative to the
// device: the storage's id, then the names below it, joined by "/". Only
// devices found by the last look can be opened, and an id never leads
// outside its device: "..", "." and empty parts are refused, and symbolic
// links to folders are not followed.
//
// Names are taken as the system gives them, bytes that are not UTF-8
// included (FileNameCodec.h), so every file can be read. A folder that
// cannot be read is an error of its listing; an entry that is no file and no
// folder (a dangling link, a link to a folder, a pipe, a device node) or
// whose details cannot be read is listed with the fault that says so.
#include "DeviceBackend.h"

#include <QString>
#include <QVector>

struct TFolderDevice {
  QString Id;    // "folder:" + the absolute root
  QString Name;  // what the list shows
  QString Root;  // the device's folder
  bool Card = false;  // a camera card: the root itself is the one storage
  QString CardLabel;
};

class TFolderDeviceBackend : public TDeviceBackend {
 public:
  // SettingsFile: the settings file whose section "Devices" names device
  // folders (empty: none). The gvfs folder is $XDG_RUNTIME_DIR/gvfs; the
  // mount table is read below the volume layer's system root.
  explicit TFolderDeviceBackend(const QString &SettingsFile);

  QVector<TDeviceEntry> Enumerate() override;
  std::unique_ptr<TDeviceConnection> Open(const QString &Id, HRESULT &Result) override;

  // The device folders there are now, in list order: named ones, gvfs, FUSE
  // mounts, camera cards; a folder found twice is listed once.
  QVector<TFolderDevice> FindDevices() const;

  // The name a gvfs mount shows for its folder name ("mtp:host=Google_Pixel_7"
  // gives "Google Pixel 7"); empty for a folder that is no MTP mount.
  static QString GvfsDeviceName(const QString &FolderName);
  // Whether a mount's file-system type is one of the FUSE MTP file systems.
  static bool IsFuseMtpType(const QString &FsType);

 private:
  QString FSettingsFile;
};
