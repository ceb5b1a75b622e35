#pragma once
// Mounted volumes as the kernel reports them: the mount table (mountinfo), the
// block devices behind it (sysfs) and their labels (/dev/disk/by-label).
//
// Everything is read below a system root, "/" by default. Tests point the root at
// a folder that holds copies of proc/self/mountinfo, sys/, dev/disk/by-label and
// run/udev/data,
// so a machine with a USB stick, a CD and a network share can be described in
// files. With a root other than "/" paths are taken as they are written (nothing
// on the real machine is looked at).
#include <QList>
#include <QString>

// The system root that the mount table, sysfs and /dev are read below; empty or
// "/" means the real system.
void SetVolumeSystemRoot(const QString &root);
QString VolumeSystemRoot();

// One line of the mount table.
struct TMountEntry {
  int MountId = 0;
  int ParentId = 0;
  unsigned Major = 0;
  unsigned Minor = 0;
  QString Root;          // the folder of the file system that appears at MountPoint
  QString MountPoint;
  QString MountOptions;  // per-mount options (ro, nosuid, ...)
  QString FsType;        // file-system type, with a subtype as "fuse.sshfs"
  QString Source;        // the device or share ("/dev/sdb1", "srv:/export", "//srv/share")
  QString SuperOptions;  // per-file-system options
  bool ReadOnly() const;
};

// Parses the text of /proc/<pid>/mountinfo; broken lines are skipped. Octal escapes
// (\040 for a blank) in paths are decoded.
QList<TMountEntry> ParseMountInfo(const QByteArray &text);

// The mount table of this process (below the system root). Empty when unreadable.
QList<TMountEntry> ReadMountTable();

// Absolute, cleaned form of a path whose mount is looked up: relative paths are
// taken from the current folder; on the real system symbolic links of the longest
// existing part are resolved, so a path that does not exist yet still finds its mount.
QString NormalizeVolumePath(const QString &path);

// Index of the mount that holds the (normalized) path: the longest mount point that
// is a parent of the path, and of several mounts on one point the last (the one on
// top). -1 when none does.
int FindMountIndex(const QList<TMountEntry> &mounts, const QString &normalizedPath);

// Kinds of file system that a mount can be.
enum TFsClass {
  fcPseudo,   // proc, sysfs, cgroup, ...: not a volume
  fcRam,      // tmpfs, ramfs
  fcNetwork,  // nfs, cifs, sshfs, ...
  fcOptical,  // iso9660, udf
  fcDisk,     // anything else that stores files
};
TFsClass ClassifyFsType(const QString &fsType);

// Storage bus numbers (the Windows bus-type numbers, kept because names and
// callers compare them).
enum : int {
  BusTypeUnknown = 0,
  BusTypeScsi = 1,
  BusTypeAtapi = 2,
  BusTypeAta = 3,
  BusType1394 = 4,
  BusTypeFibre = 6,
  BusTypeUsb = 7,
  BusTypeRAID = 8,
  BusTypeiScsi = 9,
  BusTypeSas = 10,
  BusTypeSata = 11,
  BusTypeSd = 12,
  BusTypeMmc = 13,
  BusTypeVirtual = 14,
  BusTypeFileBackedVirtual = 15,
  BusTypeNvme = 17,
};

// The block device behind a mount, from sysfs.
struct TBlockDevice {
  QString Name;       // kernel name of the mounted device ("sdb1", "dm-0")
  QString DiskName;   // the whole disk that carries it ("sdb"); for a mapped device the disk below it
  QString SysPath;    // the disk's device folder below /sys/devices (without the system root)
  bool Removable = false;  // the medium can be taken out (sticks, card readers, optical drives)
  bool Optical = false;
  bool RamDisk = false;    // ram, zram, brd
  int BusType = BusTypeUnknown;
  QString Vendor;
  QString Model;
};

// Finds the block device of a mount; false when the mount has none (network, tmpfs,
// overlay, ...) or sysfs does not know it.
bool ReadBlockDevice(const TMountEntry &mount, TBlockDevice &device);

// Kernel name of the device a mount source names ("/dev/mapper/x" -> "dm-0");
// empty when the source is no device path.
QString DeviceNameOfSource(const QString &source);

// The label of a block device (kernel name) from /dev/disk/by-label; empty when it
// has none. That folder links one device per label only.
QString ReadDeviceLabel(const QString &deviceName);

// The label of the file system a mount shows: from udev's record of its device
// (/run/udev/data/b<major>:<minor>, one per device, so two volumes of the same
// label both report it), else from /dev/disk/by-label. Empty when there is none.
QString ReadMountLabel(const TMountEntry &mount);

// Decodes the \xNN escapes that udev writes into link names (blanks, "/", ...).
QString DecodeUdevName(const QString &name);
