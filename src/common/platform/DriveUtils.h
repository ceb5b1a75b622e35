#pragma once
// Drives and volumes: what kind of medium a path lies on, volume labels, finding a
// mounted volume by its label, and USB drives.
//
// Linux has no drive letters: the "drive" of a path is the mounted volume that holds
// it (see platform/Volumes.h), and a drive found by label is named by its mount
// point with a trailing "/".
#include <QString>
#include <QStringList>

// Drive types (the numbers callers and name tables use).
enum : int {
  DRIVE_TYPE_UNKNOWN = 0,      // undetermined
  DRIVE_TYPE_NO_ROOT_DIR = 1,  // not mounted
  DRIVE_TYPE_REMOVABLE = 2,    // removable medium, and every drive on a USB bus
  DRIVE_TYPE_FIXED = 3,
  DRIVE_TYPE_REMOTE = 4,       // network share
  DRIVE_TYPE_CDROM = 5,        // CD/DVD
  DRIVE_TYPE_RAMDISK = 6,
};

// Drive kinds.
enum : int {
  DRIVE_KIND_NOT_AVAILABLE = 0,  // undetermined or not mounted
  DRIVE_KIND_LOCAL = 1,          // fixed disk or RAM disk
  DRIVE_KIND_NO_DRIVE = 2,       // a relative path
  DRIVE_KIND_REMOVABLE = 3,      // removable, USB or CD/DVD
  DRIVE_KIND_NETWORK = 4,
};

// What the storage device behind a volume reports about itself.
struct TStorageDeviceDescriptor {
  int BusType = 0;              // the bus-type numbers of BusTypeNames (7: USB)
  bool RemovableMedia = false;
  int DeviceType = 0;           // SCSI peripheral type: 0 disk, 5 CD/DVD
  QString VendorId;
  QString ProductId;
};

// Names of the drive types (7), bus types (22) and file-system features (27);
// they are shown as they stand, untranslated.
extern const char *const DriveTypeNames[7];
extern const char *const BusTypeNames[22];
extern const char *const FileSystemFeatureNames[27];

QString GetDriveTypeName(int driveType);  // "Unknown" outside the table
QString GetBusTypeName(int busType);      // "Unknown" outside the table

// File-system feature flags (the bits the feature names stand for: bits 0 to 10 and 15 to 30).
enum : quint32 {
  FS_CASE_SENSITIVE_SEARCH = 0x1,
  FS_CASE_PRESERVED_NAMES = 0x2,
  FS_UNICODE_ON_DISK = 0x4,
  FS_PERSISTENT_ACLS = 0x8,
  FS_FILE_COMPRESSION = 0x10,
  FS_VOLUME_QUOTAS = 0x20,
  FS_SUPPORTS_SPARSE_FILES = 0x40,
  FS_SUPPORTS_REPARSE_POINTS = 0x80,
  FS_SUPPORTS_POSIX_UNLINK_RENAME = 0x400,
  FS_NAMED_STREAMS = 0x40000,
  FS_READ_ONLY_VOLUME = 0x80000,
  FS_SUPPORTS_HARD_LINKS = 0x400000,
  FS_SUPPORTS_EXTENDED_ATTRIBUTES = 0x800000,
  FS_SUPPORTS_BLOCK_REFCOUNTING = 0x8000000,
};

// The feature names of the flags that are set, in table order.
QStringList GetFileSystemFeatureNames(quint32 flags);

// The feature flags of the volume that holds Path, from its file-system type and
// mount options; false when the path lies on no mounted volume.
bool GetFileSystemFlags(const QString &Path, quint32 &Flags, QString *FsType = nullptr);

// Drive type of the volume that holds Path: network shares 4, tmpfs/ramfs and RAM
// block devices 6, optical drives 5, removable media and every drive on a USB bus
// 2, other disks 3. A path below /media, /run/media or /mnt whose medium is not
// mounted there gives 1; a path on no volume, or on a pseudo file system
// (/proc, /sys, ...), 0.
int GetDriveTypeEx(const QString &Path);

// Drive kind: a relative (or empty) path 2; otherwise from the drive type:
// 0 or 1 -> 0; 2 or 5 -> 3; 4 -> 4; 3 or 6 -> 1.
int GetDriveKind(const QString &Path);

// True for kind 1 or 3: a disk that carries a volume label.
bool IsLocalDrive(const QString &Path);

// The label of the volume that holds Path, blanks trimmed (empty for a volume
// without label). When the volume is not there, ALabel is the text
// "not available" and the result false.
bool GetVolumeLabel(const QString &Path, QString &ALabel);

// The mounted volumes in the order of the mount table (each volume once, whole
// volumes only), as mount points: these stand in for the drive letters.
QStringList GetVolumeMountPoints();

// The first volume, from position StartIndex of GetVolumeMountPoints on, whose label
// equals ALabel without regard to case: its mount point with a trailing "/". Empty
// when none matches; an empty label matches nothing.
QString FindDriveByLabel(const QString &ALabel, int StartIndex = 0);

// Asks the device behind the volume that holds Path about itself; false when the
// volume has no block device (network, tmpfs, ...) or the path lies on none.
bool GetStorageDeviceDescriptor(const QString &Path, TStorageDeviceDescriptor &Descriptor);

// The device of the volume that holds Path is on a USB bus.
bool IsUsbDrive(const QString &Path);
