/*
 * Finds the mount that holds a path, and the block device, bus type and label behind that mount.
 * The mount table is parsed into entries; a normalized path selects one of them by index, and that
 * entry then leads through sysfs and udev's records to the device and its label. System files are
 * looked up below a configurable root, the one piece of state the functions share. Lookups that
 * find nothing answer with an empty value, false or -1, and several try a second source before
 * they give up.
 */
#include "Volumes.h"
#include "FileNameCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

namespace {

// Held just for one read or write of systemRoot. A single lookup asks for the root several times,
// so change it only while no lookup is running.
QMutex rootMutex;
QString systemRoot;  // empty: the real system

// Path of a system file below the system root.
QString sysPath(const QString &absolute) {
  const QString root = VolumeSystemRoot();
  return root.isEmpty() ? absolute : root + absolute;
}

// Removes the system root from the front of a path found below it.
QString stripRoot(const QString &path) {
  // The slash in the comparison keeps siblings apart: with the root /tmp/t, /tmp/t/sys/block
  // becomes /sys/block, while /tmp/tree stays as it is.
  const QString root = VolumeSystemRoot();
  if (root.isEmpty()) return path;
  if (path == root) return QStringLiteral("/");
  if (path.startsWith(root + QLatin1Char('/'))) return path.mid(root.size());
  return path;
}

QString readSmallFile(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  // Sysfs values end with a newline; without the trimming, comparisons such as the one with "1"
  // would fail. A file that cannot be opened reads like an empty one.
  return QString::fromUtf8(f.read(4096)).trimmed();
}

// Undoes the octal escapes of the mount table (\040 blank, \011 tab, \012 newline, \134 backslash).
QString unescapeMountField(const QByteArray &field) {
  QByteArray out;
  out.reserve(field.size());
  for (int i = 0; i < field.size(); ++i) {
    const char c = field.at(i);
    // An escape needs three more bytes after the backslash; a shorter or non-octal sequence is
    // copied as it stands. The result is collected as bytes and decoded at the end, so that
    // characters of several bytes stay whole: a\040b becomes "a b".
    if (c == '\\' && i + 3 < field.size()) {
      const QByteArray oct = field.mid(i + 1, 3);
      bool ok = oct.size() == 3;
      for (char d : oct) ok = ok && d >= '0' && d <= '7';
      if (ok) {
        out.append(static_cast<char>(oct.toInt(nullptr, 8)));
        i += 3;
        continue;
      }
    }
    out.append(c);
  }
  return DecodeFileName(out);
}

QString baseName(const QString &path) {
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? path : path.mid(slash + 1);
}

int busTypeOfPath(const QString &devPath, const QString &diskName, const QString &diskDir) {
  // These names are settled first, because such disks are made by the kernel and their sysfs path
  // names no hardware bus.
  if (diskName.startsWith(QLatin1String("loop"))) return BusTypeFileBackedVirtual;
  if (diskName.startsWith(QLatin1String("md"))) return BusTypeRAID;
  if (diskName.startsWith(QLatin1String("zram")) || diskName.startsWith(QLatin1String("ram")))
    return BusTypeVirtual;
  static const QRegularExpression usb(QStringLiteral("^usb\\d+$"));
  static const QRegularExpression ata(QStringLiteral("^ata\\d+$"));
  static const QRegularExpression virtio(QStringLiteral("^virtio\\d+$"));
  static const QRegularExpression iscsi(QStringLiteral("^session\\d+$"));
  static const QRegularExpression firewire(QStringLiteral("^fw\\d+$"));
  static const QRegularExpression scsiHost(QStringLiteral("^host\\d+$"));
  const QStringList parts = devPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // The bus nearest to the machine decides: a SATA disk in a USB case is a USB drive.
  for (const QString &p : parts) {
    if (usb.match(p).hasMatch()) return BusTypeUsb;
    if (firewire.match(p).hasMatch() || p == QLatin1String("firewire")) return BusType1394;
  }
  for (const QString &p : parts) {
    if (p.startsWith(QLatin1String("nvme"))) return BusTypeNvme;
    if (p.startsWith(QLatin1String("mmc_host")) || p.startsWith(QLatin1String("mmc"))) {
      // diskDir still carries the system root and can be opened, whereas devPath has it stripped.
      // Whatever does not read as MMC, an unreadable file included, counts as an SD card, which
      // readDeviceByName then marks as removable.
      const QString type = readSmallFile(diskDir + QStringLiteral("/device/type"));
      return type.compare(QLatin1String("MMC"), Qt::CaseInsensitive) == 0 ? BusTypeMmc : BusTypeSd;
    }
    if (ata.match(p).hasMatch()) return BusTypeSata;
    if (iscsi.match(p).hasMatch()) return BusTypeiScsi;
    if (virtio.match(p).hasMatch() || p.startsWith(QLatin1String("vbd-"))) return BusTypeVirtual;
    if (p.startsWith(QLatin1String("end_device-")) || p.startsWith(QLatin1String("expander-")))
      return BusTypeSas;
  }
  // Checked in a pass of its own at the end: SATA, SAS and iSCSI disks have a hostN directory in
  // their path too, and for SAS and iSCSI it comes before the part that identifies them. Inside
  // the loop above it would turn those disks into plain SCSI.
  for (const QString &p : parts)
    if (scsiHost.match(p).hasMatch()) return BusTypeScsi;
  return BusTypeUnknown;
}

bool readDeviceByName(const QString &name, TBlockDevice &device, int depth) {
  // The depth limit ends the descent through stacked devices after nine levels (0 to 8), even if
  // their links led in a circle.
  if (name.isEmpty() || depth > 8) return false;
  const QFileInfo link(sysPath(QStringLiteral("/sys/class/block/") + name));
  const QString devDir = link.canonicalFilePath();
  if (devDir.isEmpty()) return false;
  // A partition's directory lies inside that of its disk and contains a file named partition:
  // .../sda/sda1 leads to .../sda. Removable state, vendor and model are kept at the disk.
  const QString diskDir = QFileInfo::exists(devDir + QStringLiteral("/partition"))
                              ? QFileInfo(devDir).absolutePath()
                              : devDir;
  // A mapped device (LUKS, LVM, RAID) inherits bus and medium from the disk below it.
  const QStringList slaves =
      QDir(diskDir + QStringLiteral("/slaves")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
  // With several lower devices the first by name speaks for them all. For dm-0 on sda2 the result
  // has Name dm-0 but DiskName, SysPath and model of sda. If the lower device cannot be read, the
  // code below describes the mapped device by its own directory.
  if (!slaves.isEmpty()) {
    TBlockDevice lower;
    if (readDeviceByName(slaves.first(), lower, depth + 1)) {
      device = lower;
      device.Name = name;
      // Otherwise the array would show the bus of its first member.
      if (baseName(diskDir).startsWith(QLatin1String("md"))) device.BusType = BusTypeRAID;
      return true;
    }
  }
  device.Name = name;
  device.DiskName = baseName(diskDir);
  device.SysPath = stripRoot(diskDir);
  device.Removable = readSmallFile(diskDir + QStringLiteral("/removable")) == QLatin1String("1");
  device.Optical = device.DiskName.startsWith(QLatin1String("sr")) ||
                   readSmallFile(diskDir + QStringLiteral("/device/type")) == QLatin1String("5");
  device.RamDisk = device.DiskName.startsWith(QLatin1String("ram")) ||
                   device.DiskName.startsWith(QLatin1String("zram"));
  // Gets the path without the system root, so that a directory of the root itself, say one named
  // usb1, is not taken for a bus.
  device.BusType = busTypeOfPath(device.SysPath, device.DiskName, diskDir);
  device.Vendor = readSmallFile(diskDir + QStringLiteral("/device/vendor"));
  device.Model = readSmallFile(diskDir + QStringLiteral("/device/model"));
  // Card readers report their cards as fixed, yet an SD card is taken out like a stick.
  if (device.BusType == BusTypeSd) device.Removable = true;
  return true;
}

}  // namespace

void SetVolumeSystemRoot(const QString &root) {
  QMutexLocker lock(&rootMutex);
  QString r = root;
  while (r.size() > 1 && r.endsWith(QLatin1Char('/'))) r.chop(1);
  // An empty string means the real system, so "/" is stored as empty. Without a trailing slash the
  // root can be put directly before an absolute path.
  systemRoot = r == QLatin1String("/") ? QString() : r;
}

QString VolumeSystemRoot() {
  QMutexLocker lock(&rootMutex);
  return systemRoot;
}

bool TMountEntry::ReadOnly() const {
  // Either the single mount or the whole file system can be read-only. Comparing whole options
  // keeps errors=remount-ro from counting as ro.
  return MountOptions.split(QLatin1Char(',')).contains(QLatin1String("ro")) ||
         SuperOptions.split(QLatin1Char(',')).contains(QLatin1String("ro"));
}

QList<TMountEntry> ParseMountInfo(const QByteArray &text) {
  QList<TMountEntry> result;
  for (const QByteArray &rawLine : text.split('\n')) {
    // Blanks within a name are escaped in the table, so the line can be split at blanks as long as
    // the fields are unescaped afterwards.
    const QList<QByteArray> f = rawLine.simplified().split(' ');
    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    const int sep = f.indexOf(QByteArray("-"), 6);
    // Six fixed fields come before any number of optional ones, so the separator is searched from
    // index 6. In "25 1 8:2 / /home rw shared:1 - ext4 /dev/sda2 rw" it is at 7, the type at 8 and
    // the source at 9. Lines without these parts, such as the empty one after the last newline,
    // are skipped.
    if (f.size() < 10 || sep < 6 || sep + 2 >= f.size()) continue;
    TMountEntry e;
    bool ok1 = false, ok2 = false, ok3 = false, ok4 = false;
    e.MountId = f[0].toInt(&ok1);
    e.ParentId = f[1].toInt(&ok2);
    const QList<QByteArray> dev = f[2].split(':');
    if (dev.size() == 2) {
      e.Major = dev[0].toUInt(&ok3);
      e.Minor = dev[1].toUInt(&ok4);
    }
    if (!(ok1 && ok2 && ok3 && ok4)) continue;
    e.Root = unescapeMountField(f[3]);
    e.MountPoint = unescapeMountField(f[4]);
    if (!e.MountPoint.startsWith(QLatin1Char('/'))) continue;
    e.MountOptions = QString::fromUtf8(f[5]);
    e.FsType = unescapeMountField(f[sep + 1]);
    e.Source = unescapeMountField(f[sep + 2]);
    e.SuperOptions = sep + 3 < f.size() ? QString::fromUtf8(f[sep + 3]) : QString();
    result.append(e);
  }
  return result;
}

QList<TMountEntry> ReadMountTable() {
  QFile f(sysPath(QStringLiteral("/proc/self/mountinfo")));
  // A table that cannot be opened gives an empty list, for which FindMountIndex returns -1.
  if (!f.open(QIODevice::ReadOnly)) return {};
  // Files below /proc report no size: read to the end.
  return ParseMountInfo(f.readAll());
}

QString NormalizeVolumePath(const QString &path) {
  if (path.isEmpty()) return QString();
  QString abs = QDir::cleanPath(QDir::current().absoluteFilePath(path));
  // With a system root set, the links on the running system say nothing about the tree below that
  // root, so the path is only cleaned up.
  if (!VolumeSystemRoot().isEmpty()) return abs;
  // Resolve links in the longest part that exists; keep the rest as written.
  QString head = abs;
  QString tail;
  // Moves missing parts from head to tail: for /mnt/link/new/file, where only /mnt/link exists,
  // head ends as /mnt/link and tail as /new/file. This way a file yet to be created is assigned to
  // the mount its directory really lies on.
  while (!head.isEmpty() && head != QLatin1String("/") && !QFileInfo::exists(head)) {
    const int slash = head.lastIndexOf(QLatin1Char('/'));
    tail = head.mid(slash) + tail;
    head = slash <= 0 ? QStringLiteral("/") : head.left(slash);
  }
  const QString canon = QFileInfo(head).canonicalFilePath();
  if (canon.isEmpty()) return abs;
  // When head is "/", joining gives two slashes in front; cleanPath reduces them to one.
  return QDir::cleanPath(canon + tail);
}

int FindMountIndex(const QList<TMountEntry> &mounts, const QString &normalizedPath) {
  int best = -1;
  int bestLen = -1;
  for (int i = 0; i < mounts.size(); ++i) {
    const QString &mp = mounts[i].MountPoint;
    // The added slash makes the match end at a whole name: /mnt/a holds /mnt/a/x but not /mnt/ab.
    const bool holds = mp == QLatin1String("/") || normalizedPath == mp ||
                       normalizedPath.startsWith(mp + QLatin1Char('/'));
    // The longest mount point wins, so /home/user goes to /home before "/". On equal length the
    // later entry wins, since a mount made over the same directory hides the earlier one.
    if (holds && mp.size() >= bestLen) {
      best = i;
      bestLen = mp.size();
    }
  }
  return best;
}

TFsClass ClassifyFsType(const QString &fsType) {
  static const QSet<QString> pseudo = {
      QStringLiteral("proc"),       QStringLiteral("sysfs"),      QStringLiteral("devtmpfs"),
      QStringLiteral("devpts"),     QStringLiteral("cgroup"),     QStringLiteral("cgroup2"),
      QStringLiteral("securityfs"), QStringLiteral("debugfs"),    QStringLiteral("tracefs"),
      QStringLiteral("configfs"),   QStringLiteral("fusectl"),    QStringLiteral("mqueue"),
      QStringLiteral("hugetlbfs"),  QStringLiteral("pstore"),     QStringLiteral("bpf"),
      QStringLiteral("binfmt_misc"), QStringLiteral("autofs"),    QStringLiteral("efivarfs"),
      QStringLiteral("rpc_pipefs"), QStringLiteral("nsfs"),       QStringLiteral("selinuxfs"),
      QStringLiteral("fuse.portal"), QStringLiteral("nfsd")};
  static const QSet<QString> network = {
      QStringLiteral("nfs"),        QStringLiteral("nfs4"),       QStringLiteral("cifs"),
      QStringLiteral("smb3"),       QStringLiteral("smbfs"),      QStringLiteral("ncpfs"),
      QStringLiteral("afs"),        QStringLiteral("ceph"),       QStringLiteral("glusterfs"),
      QStringLiteral("fuse.glusterfs"), QStringLiteral("9p"),     QStringLiteral("virtiofs"),
      QStringLiteral("davfs"),      QStringLiteral("fuse.davfs"), QStringLiteral("sshfs"),
      QStringLiteral("fuse.sshfs"), QStringLiteral("fuse.rclone"), QStringLiteral("fuse.s3fs"),
      QStringLiteral("fuse.gvfsd-fuse"), QStringLiteral("lustre"), QStringLiteral("vboxsf")};
  const QString t = fsType.toLower();
  if (pseudo.contains(t)) return fcPseudo;
  if (network.contains(t)) return fcNetwork;
  if (t == QLatin1String("tmpfs") || t == QLatin1String("ramfs")) return fcRam;
  if (t == QLatin1String("iso9660") || t == QLatin1String("udf")) return fcOptical;
  // Types in none of the lists count as disks, so a new network or pseudo file system has to be
  // added above to be told apart.
  return fcDisk;
}

QString DeviceNameOfSource(const QString &source) {
  // Sources such as tmpfs or server:/share name no device node.
  if (!source.startsWith(QLatin1String("/dev/"))) return QString();
  // Links such as /dev/mapper/name or /dev/disk/by-uuid/... lead to the kernel name.
  const QString canon = QFileInfo(sysPath(source)).canonicalFilePath();
  return baseName(canon.isEmpty() ? source : stripRoot(canon));
}

bool ReadBlockDevice(const TMountEntry &mount, TBlockDevice &device) {
  device = TBlockDevice();
  const QString name = DeviceNameOfSource(mount.Source);
  // A failed attempt leaves device untouched, so the second attempt by number still starts from
  // the cleared value.
  if (readDeviceByName(name, device, 0)) return true;
  // The device number leads there too, except for file systems that report a
  // device number of their own (btrfs, overlay: major 0).
  if (mount.Major == 0) return false;
  // The entry 8:2, for example, links to the directory of sda2, whose last part is the kernel
  // name.
  const QFileInfo byNumber(sysPath(QStringLiteral("/sys/dev/block/%1:%2").arg(mount.Major).arg(mount.Minor)));
  const QString canon = byNumber.canonicalFilePath();
  if (canon.isEmpty()) return false;
  return readDeviceByName(baseName(canon), device, 0);
}

QString DecodeUdevName(const QString &name) {
  QByteArray raw = EncodeFileName(name);
  QByteArray out;
  out.reserve(raw.size());
  for (int i = 0; i < raw.size(); ++i) {
    // Escapes are turned into single bytes and decoded together at the end, so \xc3\xa9 becomes
    // one character; My\x20Disk becomes "My Disk". An incomplete or invalid escape is kept as
    // written.
    if (raw.at(i) == '\\' && i + 3 < raw.size() && raw.at(i + 1) == 'x') {
      bool ok = false;
      const int v = raw.mid(i + 2, 2).toInt(&ok, 16);
      if (ok) {
        out.append(static_cast<char>(v));
        i += 3;
        continue;
      }
    }
    out.append(raw.at(i));
  }
  return QString::fromUtf8(out);
}

QString ReadDeviceLabel(const QString &deviceName) {
  if (deviceName.isEmpty()) return QString();
  const QDir dir(sysPath(QStringLiteral("/dev/disk/by-label")));
  // QDir::System makes the listing include links whose target does not exist; for those,
  // symLinkTarget below still supplies the device name.
  const QStringList entries = dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString &entry : entries) {
    const QFileInfo link(dir.filePath(entry));
    QString target = link.canonicalFilePath();
    if (target.isEmpty()) target = link.symLinkTarget();
    if (!target.isEmpty() && baseName(target) == deviceName) return DecodeUdevName(entry);
  }
  return QString();
}

namespace {

// The label in udev's record of a block device: ID_FS_LABEL_ENC keeps the label
// whole (blanks and other characters escaped as \xNN), ID_FS_LABEL has them
// replaced.
QString udevLabel(const QString &deviceNumber) {
  QFile f(sysPath(QStringLiteral("/run/udev/data/b") + deviceNumber));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  QString plain;
  for (const QByteArray &line : f.read(256 * 1024).split('\n')) {
    // The encoded label is returned as soon as it is found, while the plain one waits in case an
    // encoded line follows. The numbers 18 and 14 are the lengths of the two prefixes.
    if (line.startsWith("E:ID_FS_LABEL_ENC=")) return DecodeUdevName(QString::fromUtf8(line.mid(18)));
    if (line.startsWith("E:ID_FS_LABEL=")) plain = QString::fromUtf8(line.mid(14));
  }
  return plain;
}

}  // namespace

QString ReadMountLabel(const TMountEntry &mount) {
  // The sources are tried in order: udev's record for the mount's own number, for major 0 the
  // record found through the device, and last the by-label links.
  if (mount.Major != 0) {
    const QString label = udevLabel(QStringLiteral("%1:%2").arg(mount.Major).arg(mount.Minor));
    if (!label.isEmpty()) return label;
  }
  // Without sysfs the device is named by the mount's source.
  TBlockDevice dev;
  // For a mapped device, Name is the mapped device itself and not the disk below it, so the label
  // looked up is that of the mounted file system.
  const QString name = ReadBlockDevice(mount, dev) ? dev.Name : DeviceNameOfSource(mount.Source);
  if (name.isEmpty()) return QString();
  // With any other major number, udev's record was already tried above.
  if (mount.Major == 0) {
    // A file system with a device number of its own (btrfs): the device's number leads to its record.
    const QString number = readSmallFile(sysPath(QStringLiteral("/sys/class/block/") + name + QStringLiteral("/dev")));
    const QString label = number.isEmpty() ? QString() : udevLabel(number);
    if (!label.isEmpty()) return label;
  }
  return ReadDeviceLabel(name);
}
