/*
 * Answers questions about the volume a path lies on: drive type, label, device data and file
 * system features. The path queries go through findVolume, which reads the mount table afresh and
 * picks the path's mount; driveTypeOf or ReadBlockDevice then judge that mount. Nothing is cached,
 * so each answer reflects the mounts at the time of the call. Listing drives and searching by
 * label use driveMounts instead, which reduces the table to one reachable mount per volume. Paths
 * below the media folders with nothing mounted there are treated as missing, not as part of the
 * system disk.
 */
#include "DriveUtils.h"

#include "GnuGetText.h"
#include "PathUtils.h"
#include "Volumes.h"

#include <QSet>

const char *const DriveTypeNames[7] = {"Unknown", "Not mounted", "Removable", "Fixed",
                                       "Remote",  "CD/DVD",      "Ramdisk"};

const char *const BusTypeNames[22] = {
    "Unknown", "SCSI", "Atapi",   "ATA",     "IEEE1394",    "SSA",     "Fiber channel", "USB",
    "RAID",    "iSCSI", "SCSI (SAS)", "SATA", "SD",         "MMC",     "Virtual",       "File-backed virtual",
    "Spaces",  "Nvme", "SCM",     "Ufs",     "Unknown",     "Unknown"};

const char *const FileSystemFeatureNames[27] = {
    "Supports case-sensitive file names",
    "Preserves the case of file names",
    "Supports Unicode in file names",
    "Preserves and enforces ACLs",
    "Supports file-based compression",
    "Supports disk quotas",
    "Supports sparse files",
    "Supports reparse points",
    "Supports remote storage",
    "Returns additional cleanup information",
    "Supports POSIX-style operations",
    "Is a compressed volume",
    "Supports object identifiers",
    "Supports the Encrypted File System (EFS)",
    "Supports named streams",
    "Is read-only",
    "Can be written to one time only",
    "Supports transactions",
    "Supports hard links",
    "Supports extended attributes",
    "Supports open by file ID",
    "Supports USN journals",
    "Supports integrity streams",
    "Supports block cloning",
    "Uses sparse valid data length (VDL)",
    "Is a direct access (DAX) volume",
    "Supports ghosting"};

// Numbers outside the table get the name at index 0, "Unknown". The limit 7 is the array's size
// and must change with it.
QString GetDriveTypeName(int driveType) {
  if (driveType < 0 || driveType >= 7) return QString::fromLatin1(DriveTypeNames[0]);
  return QString::fromLatin1(DriveTypeNames[driveType]);
}

QString GetBusTypeName(int busType) {
  if (busType < 0 || busType >= 22) return QString::fromLatin1(BusTypeNames[0]);
  return QString::fromLatin1(BusTypeNames[busType]);
}

// FileSystemFeatureNames has no entries for bits 11 to 14, so bit and index part there: bit 10
// uses index 10, bit 15 uses index 11, and bit 30 uses index 26, the last one.
QStringList GetFileSystemFeatureNames(quint32 flags) {
  QStringList names;
  int index = 0;
  for (int bit = 0; bit <= 30; ++bit) {
    if (bit >= 11 && bit <= 14) continue;  // bits without a feature name
    if (flags & (1u << bit)) names << QString::fromLatin1(FileSystemFeatureNames[index]);
    // The index advances for each named bit, set or not; counting only set bits would shift the
    // names.
    ++index;
  }
  return names;
}

namespace {

// Holds its own copy of the mount table, and Index points into it. mount() may be called only
// after findVolume returned true, since Index is -1 until a mount is found.
struct TPathVolume {
  QList<TMountEntry> Mounts;
  int Index = -1;
  QString Path;  // normalized
  const TMountEntry &mount() const { return Mounts[Index]; }
};

// False when the path normalizes to nothing or no mount covers it; v is then not fit for mount().
bool findVolume(const QString &path, TPathVolume &v) {
  v.Path = NormalizeVolumePath(path);
  if (v.Path.isEmpty()) return false;
  v.Mounts = ReadMountTable();
  v.Index = FindMountIndex(v.Mounts, v.Path);
  return v.Index >= 0;
}

// Removable media are mounted on a folder below these; the folder itself, while
// nothing is mounted there, belongs to the system disk. A path there whose medium is
// missing must not count as a path on the system disk, or a backup would fill it.
bool mediaNotMounted(const QString &path, const QString &mountPoint) {
  static const char *const bases[] = {"/media", "/run/media", "/mnt"};
  for (const char *b : bases) {
    const QString base = QString::fromLatin1(b);
    // The slash keeps /mnt itself and names such as /mntold out of the rule; only paths below a
    // base are tested.
    if (!path.startsWith(base + QLatin1Char('/'))) continue;
    // For /media/stick/a, a mount on /media/stick gives false, but if the best match is / the
    // medium is missing and the result is true. A mount on the base folder itself also counts as
    // present.
    return !(mountPoint == base || mountPoint.startsWith(base + QLatin1Char('/')));
  }
  return false;
}

// The order matters: a missing medium comes first, because the mount found then describes the
// system disk. Next the file system type decides, and only ordinary disk types need a look at the
// block device.
int driveTypeOf(const TPathVolume &v) {
  const TMountEntry &m = v.mount();
  if (mediaNotMounted(v.Path, m.MountPoint)) return DRIVE_TYPE_NO_ROOT_DIR;
  switch (ClassifyFsType(m.FsType)) {
    case fcPseudo: return DRIVE_TYPE_UNKNOWN;
    case fcNetwork: return DRIVE_TYPE_REMOTE;
    case fcRam: return DRIVE_TYPE_RAMDISK;
    case fcOptical: return DRIVE_TYPE_CDROM;
    case fcDisk: break;
  }
  TBlockDevice dev;
  if (!ReadBlockDevice(m, dev)) return DRIVE_TYPE_FIXED;  // overlay, zfs, fuse...: a local disk
  if (dev.Optical) return DRIVE_TYPE_CDROM;
  if (dev.RamDisk) return DRIVE_TYPE_RAMDISK;
  // USB disks count as removable even when the device does not report removable media.
  if (dev.Removable || dev.BusType == BusTypeUsb) return DRIVE_TYPE_REMOVABLE;
  return DRIVE_TYPE_FIXED;
}

QString labelOf(const TMountEntry &m) { return ReadMountLabel(m).trimmed(); }

// The mounts that stand for drives: whole volumes that store files, each device once.
QList<TMountEntry> driveMounts() {
  QList<TMountEntry> result;
  QSet<QString> seen;
  const QList<TMountEntry> mounts = ReadMountTable();
  for (int i = 0; i < mounts.size(); ++i) {
    const TMountEntry &m = mounts[i];
    // A mount whose root is not / shows only a part of a file system, as a bind mount of a folder
    // does, and is no drive of its own.
    if (m.Root != QLatin1String("/") || ClassifyFsType(m.FsType) == fcPseudo) continue;
    // A volume mounted over by a later one on the same folder cannot be reached.
    bool hidden = false;
    // Later entries in the table lie on top of earlier ones, so only those after i can hide this
    // mount.
    for (int j = i + 1; j < mounts.size() && !hidden; ++j) hidden = mounts[j].MountPoint == m.MountPoint;
    if (hidden) continue;
    // With a device number such as 8:1, a second mount of the same device is dropped and the first
    // reachable one stays. Major 0 names no real block device, so source and mount point together
    // tell such mounts apart.
    const QString key = m.Major != 0 ? QStringLiteral("%1:%2").arg(m.Major).arg(m.Minor)
                                     : m.Source + QLatin1Char('|') + m.MountPoint;
    if (seen.contains(key)) continue;
    seen.insert(key);
    result.append(m);
  }
  return result;
}

}  // namespace

int GetDriveTypeEx(const QString &Path) {
  TPathVolume v;
  if (!findVolume(Path, v)) return DRIVE_TYPE_UNKNOWN;
  return driveTypeOf(v);
}

// A path that does not start with a slash has no drive at all. An unknown type and a missing
// medium both end as not available, so IsLocalDrive is false for them.
int GetDriveKind(const QString &Path) {
  if (!Path.startsWith(QLatin1Char('/'))) return DRIVE_KIND_NO_DRIVE;
  switch (GetDriveTypeEx(Path)) {
    case DRIVE_TYPE_REMOVABLE:
    case DRIVE_TYPE_CDROM: return DRIVE_KIND_REMOVABLE;
    case DRIVE_TYPE_REMOTE: return DRIVE_KIND_NETWORK;
    case DRIVE_TYPE_FIXED:
    case DRIVE_TYPE_RAMDISK: return DRIVE_KIND_LOCAL;
    default: return DRIVE_KIND_NOT_AVAILABLE;
  }
}

bool IsLocalDrive(const QString &Path) {
  const int kind = GetDriveKind(Path);
  return kind == DRIVE_KIND_LOCAL || kind == DRIVE_KIND_REMOVABLE;
}

bool GetVolumeLabel(const QString &Path, QString &ALabel) {
  TPathVolume v;
  if (findVolume(Path, v)) {
    const int type = driveTypeOf(v);
    // A volume without a label still returns true, with ALabel empty; false means that there is no
    // usable volume.
    if (type != DRIVE_TYPE_UNKNOWN && type != DRIVE_TYPE_NO_ROOT_DIR) {
      ALabel = labelOf(v.mount());
      return true;
    }
  }
  ALabel = BvTrRes("not available");
  return false;
}

QStringList GetVolumeMountPoints() {
  QStringList points;
  for (const TMountEntry &m : driveMounts()) points << m.MountPoint;
  return points;
}

// StartIndex counts in the order of driveMounts, the same as GetVolumeMountPoints, and a negative
// one starts at 0. Of several volumes with the same label the first from there on wins. The table
// is read anew on each call, so an index holds only while the mounts stay the same.
QString FindDriveByLabel(const QString &ALabel, int StartIndex) {
  const QString wanted = ALabel.trimmed();
  // Without this an empty label would match the first volume that has none.
  if (wanted.isEmpty()) return QString();
  const QList<TMountEntry> drives = driveMounts();
  for (int i = qMax(0, StartIndex); i < drives.size(); ++i) {
    if (labelOf(drives[i]).compare(wanted, Qt::CaseInsensitive) == 0) return AddTrailingDelimiter(drives[i].MountPoint);
  }
  return QString();
}

bool GetStorageDeviceDescriptor(const QString &Path, TStorageDeviceDescriptor &Descriptor) {
  // Cleared first, so a false return leaves default values and nothing from an earlier call.
  Descriptor = TStorageDeviceDescriptor();
  TPathVolume v;
  if (!findVolume(Path, v) || mediaNotMounted(v.Path, v.mount().MountPoint)) return false;
  TBlockDevice dev;
  if (!ReadBlockDevice(v.mount(), dev)) return false;
  Descriptor.BusType = dev.BusType;
  Descriptor.RemovableMedia = dev.Removable;
  Descriptor.DeviceType = dev.Optical ? 5 : 0;
  Descriptor.VendorId = dev.Vendor;
  Descriptor.ProductId = dev.Model;
  return true;
}

bool IsUsbDrive(const QString &Path) {
  TStorageDeviceDescriptor d;
  // A path without a readable block device, such as a network share, is no USB drive.
  return GetStorageDeviceDescriptor(Path, d) && d.BusType == BusTypeUsb;
}

// The flags are derived from the file system's type name, not asked from the volume. False means
// no volume or a missing medium, with Flags 0 and FsType untouched; true with Flags 0 is possible
// too, as for a writable msdos volume.
bool GetFileSystemFlags(const QString &Path, quint32 &Flags, QString *FsType) {
  Flags = 0;
  TPathVolume v;
  if (!findVolume(Path, v) || mediaNotMounted(v.Path, v.mount().MountPoint)) return false;
  const TMountEntry &m = v.mount();
  if (FsType) *FsType = m.FsType;
  const QString t = m.FsType.toLower();
  const quint32 posixNames = FS_CASE_SENSITIVE_SEARCH | FS_CASE_PRESERVED_NAMES | FS_UNICODE_ON_DISK;
  // What a POSIX disk file system offers: ACLs, sparse files, atomic rename over an
  // open file, hard links, extended attributes (the suite keeps named streams in them).
  const quint32 posixDisk = posixNames | FS_PERSISTENT_ACLS | FS_SUPPORTS_SPARSE_FILES |
                            FS_SUPPORTS_POSIX_UNLINK_RENAME | FS_SUPPORTS_HARD_LINKS |
                            FS_SUPPORTS_EXTENDED_ATTRIBUTES | FS_NAMED_STREAMS;
  static const QSet<QString> posixDisks = {QStringLiteral("ext2"), QStringLiteral("ext3"), QStringLiteral("ext4"),
                                           QStringLiteral("xfs"),  QStringLiteral("f2fs"), QStringLiteral("jfs"),
                                           QStringLiteral("reiserfs"), QStringLiteral("zfs"), QStringLiteral("bcachefs")};
  if (posixDisks.contains(t)) {
    Flags = posixDisk;
    if (t != QLatin1String("f2fs")) Flags |= FS_VOLUME_QUOTAS;
  } else if (t == QLatin1String("btrfs")) {
    Flags = posixDisk | FS_VOLUME_QUOTAS | FS_FILE_COMPRESSION | FS_SUPPORTS_BLOCK_REFCOUNTING;
  } else if (t == QLatin1String("tmpfs")) {
    Flags = posixNames | FS_PERSISTENT_ACLS | FS_SUPPORTS_SPARSE_FILES | FS_SUPPORTS_POSIX_UNLINK_RENAME |
            FS_SUPPORTS_HARD_LINKS;
  } else if (t == QLatin1String("vfat") || t == QLatin1String("exfat")) {
    Flags = FS_CASE_PRESERVED_NAMES | FS_UNICODE_ON_DISK;
  } else if (t == QLatin1String("msdos")) {
    Flags = 0;
  } else if (t == QLatin1String("ntfs") || t == QLatin1String("ntfs3") || t == QLatin1String("fuseblk")) {
    // Unlike posixDisk, this set leaves out ACLs and the POSIX rename. All fuseblk mounts are
    // treated like NTFS, whatever driver is behind them.
    Flags = FS_CASE_SENSITIVE_SEARCH | FS_CASE_PRESERVED_NAMES | FS_UNICODE_ON_DISK | FS_SUPPORTS_SPARSE_FILES |
            FS_SUPPORTS_HARD_LINKS | FS_NAMED_STREAMS | FS_SUPPORTS_EXTENDED_ATTRIBUTES;
  } else if (t == QLatin1String("iso9660") || t == QLatin1String("udf")) {
    Flags = FS_CASE_SENSITIVE_SEARCH | FS_CASE_PRESERVED_NAMES | FS_UNICODE_ON_DISK | FS_READ_ONLY_VOLUME;
  } else if (ClassifyFsType(t) == fcNetwork) {
    // The prefix takes in nfs and nfs4 alike. Other network types are not credited with
    // case-sensitive search or hard links.
    Flags = t.startsWith(QLatin1String("nfs")) ? posixNames | FS_SUPPORTS_HARD_LINKS
                                               : FS_CASE_PRESERVED_NAMES | FS_UNICODE_ON_DISK;
  } else if (ClassifyFsType(t) != fcPseudo) {
    // Types not named above get only the naming features; pseudo file systems keep 0.
    Flags = posixNames;
  }
  // Comes after the type's own flags, which are assigned and would overwrite it: ext4 mounted
  // read-only keeps its features and gains this flag.
  if (m.ReadOnly()) Flags |= FS_READ_ONLY_VOLUME;
  return true;
}
