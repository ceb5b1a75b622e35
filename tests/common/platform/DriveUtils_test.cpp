/*
 * Checks the drive and volume queries in three ways: against a fixture tree, against small mount
 * tables written by the tests, and against the real mounts of this machine. SetVolumeSystemRoot
 * decides which tree the queries read. That root outlives a single test, so whoever sets it must
 * set it back, or the later tests on real volumes would read the wrong tree. The parser, path
 * matching and name decoding are also called directly, with no tree at all.
 */
#include "platform/DriveUtils.h"
#include "platform/Volumes.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

// BV_SOURCE_DIR has to be a string literal, since it is joined to the folder name at compile time.
QString fixtureRoot(const char *name) {
  return QStringLiteral(BV_SOURCE_DIR "/tests/common/data/volumes/") + QLatin1String(name);
}

// Points the volume layer at a fixture tree for the life of the test.
class DesktopVolumes : public ::testing::Test {
 protected:
  void SetUp() override { SetVolumeSystemRoot(fixtureRoot("desktop")); }
  // An empty root brings back the real system. TearDown also runs after a failed assertion, so a
  // failing test does not leave the fixture behind.
  void TearDown() override { SetVolumeSystemRoot(QString()); }
};

// One path with the answers expected for it; a single row feeds all the checks in
// TypeKindLabelAndBusOfPaths.
struct PathCase {
  const char *path;
  int type;
  int kind;
  // True with an empty label means the volume is there but has no name; false means there is no
  // volume to ask.
  bool hasLabel;
  const char *label;
  bool usb;
  int bus;  // -1: no block device
};

// The fixture laptop: NVMe system disk, LVM home, SATA data disk, USB stick, USB hard
// disk, LUKS on a USB disk, CD, SD card, NFS and SMB shares, tmpfs, zram, overlay.
const PathCase pathCases[] = {
    {"/", DRIVE_TYPE_FIXED, DRIVE_KIND_LOCAL, true, "rootfs", false, BusTypeNvme},
    {"/home/anna/Documents", DRIVE_TYPE_FIXED, DRIVE_KIND_LOCAL, true, "", false, BusTypeNvme},
    {"/boot/efi/EFI", DRIVE_TYPE_FIXED, DRIVE_KIND_LOCAL, true, "EFI", false, BusTypeNvme},
    {"/media/anna/BACKUP STICK/backup/x.zip", DRIVE_TYPE_REMOVABLE, DRIVE_KIND_REMOVABLE, true, "BACKUP STICK", true, BusTypeUsb},
    // A hard disk in a USB case says it is not removable: the bus decides.
    {"/media/anna/Extern", DRIVE_TYPE_REMOVABLE, DRIVE_KIND_REMOVABLE, true, "Extern", true, BusTypeUsb},
    {"/media/anna/Vault/docs", DRIVE_TYPE_REMOVABLE, DRIVE_KIND_REMOVABLE, true, "Vault", true, BusTypeUsb},
    {"/media/anna/FOTOS_2023/img", DRIVE_TYPE_CDROM, DRIVE_KIND_REMOVABLE, true, "FOTOS_2023", false, BusTypeSata},
    {"/media/anna/SDCARD/DCIM", DRIVE_TYPE_REMOVABLE, DRIVE_KIND_REMOVABLE, true, "SDCARD", false, BusTypeSd},
    // Two volumes on one folder: the later one is on top.
    {"/media/anna/Zweit/a", DRIVE_TYPE_REMOVABLE, DRIVE_KIND_REMOVABLE, true, "ZWEIT-USB", true, BusTypeUsb},
    {"/data/backups", DRIVE_TYPE_FIXED, DRIVE_KIND_LOCAL, true, "Daten", false, BusTypeSata},
    {"/srv/photos/2023", DRIVE_TYPE_FIXED, DRIVE_KIND_LOCAL, true, "Daten", false, BusTypeSata},
    {"/mnt/nas/backup", DRIVE_TYPE_REMOTE, DRIVE_KIND_NETWORK, true, "", false, -1},
    {"/srv/share/x", DRIVE_TYPE_REMOTE, DRIVE_KIND_NETWORK, true, "", false, -1},
    {"/tmp/work", DRIVE_TYPE_RAMDISK, DRIVE_KIND_LOCAL, true, "", false, -1},
    {"/run/user/1000/gone", DRIVE_TYPE_RAMDISK, DRIVE_KIND_LOCAL, true, "", false, -1},
    {"/var/cache/zram/x", DRIVE_TYPE_RAMDISK, DRIVE_KIND_LOCAL, true, "", false, BusTypeVirtual},
    {"/var/lib/docker/overlay2/merged/etc", DRIVE_TYPE_FIXED, DRIVE_KIND_LOCAL, true, "", false, -1},
    // A stick that is not plugged in: its folder would be on the system disk.
    {"/media/anna/GONE/backup", DRIVE_TYPE_NO_ROOT_DIR, DRIVE_KIND_NOT_AVAILABLE, false, "", false, -1},
    {"/mnt/usb", DRIVE_TYPE_NO_ROOT_DIR, DRIVE_KIND_NOT_AVAILABLE, false, "", false, -1},
    {"/run/media/anna/STICK", DRIVE_TYPE_NO_ROOT_DIR, DRIVE_KIND_NOT_AVAILABLE, false, "", false, -1},
    {"/proc/self/status", DRIVE_TYPE_UNKNOWN, DRIVE_KIND_NOT_AVAILABLE, false, "", false, -1},
    {"/media/anna/../../data/x", DRIVE_TYPE_FIXED, DRIVE_KIND_LOCAL, true, "Daten", false, BusTypeSata},
};

}  // namespace

// Runs every query on every row, so the answers for one path are also checked against each other.
TEST_F(DesktopVolumes, TypeKindLabelAndBusOfPaths) {
  for (const PathCase &c : pathCases) {
    SCOPED_TRACE(c.path);
    const QString path = QString::fromUtf8(c.path);
    EXPECT_EQ(GetDriveTypeEx(path), c.type);
    EXPECT_EQ(GetDriveKind(path), c.kind);
    // Local here means not on the network and available: a USB stick is of the removable kind and
    // still counts, an NFS share does not.
    EXPECT_EQ(IsLocalDrive(path), c.kind == DRIVE_KIND_LOCAL || c.kind == DRIVE_KIND_REMOVABLE);
    // The junk shows that the label is overwritten on success and on failure; a failure has to
    // leave "not available" in it.
    QString label = QStringLiteral("junk");
    EXPECT_EQ(GetVolumeLabel(path, label), c.hasLabel);
    EXPECT_EQ(label, c.hasLabel ? QString::fromUtf8(c.label) : QStringLiteral("not available"));
    EXPECT_EQ(IsUsbDrive(path), c.usb);
    TStorageDeviceDescriptor d;
    // A row with bus -1 must get no descriptor. The zram row does get one, with the virtual bus,
    // although its type is a RAM disk like that of tmpfs.
    EXPECT_EQ(GetStorageDeviceDescriptor(path, d), c.bus >= 0);
    if (c.bus >= 0) {
      EXPECT_EQ(d.BusType, c.bus);
    }
  }
}

TEST_F(DesktopVolumes, RelativeAndEmptyPathsAreNoDrive) {
  // A path that does not start at the root belongs to no drive. That differs from an absolute path
  // whose stick is missing, which is "not available".
  EXPECT_EQ(GetDriveKind(QStringLiteral("backup/x")), DRIVE_KIND_NO_DRIVE);
  EXPECT_EQ(GetDriveKind(QString()), DRIVE_KIND_NO_DRIVE);
  EXPECT_FALSE(IsLocalDrive(QStringLiteral("x")));
}

TEST_F(DesktopVolumes, DeviceDescriptorTellsVendorModelAndMedium) {
  TStorageDeviceDescriptor stick;
  // An assertion, because the fields below mean nothing without a descriptor.
  ASSERT_TRUE(GetStorageDeviceDescriptor(QStringLiteral("/media/anna/BACKUP STICK"), stick));
  EXPECT_EQ(stick.VendorId, QStringLiteral("SanDisk"));
  EXPECT_EQ(stick.ProductId, QStringLiteral("Ultra"));
  EXPECT_TRUE(stick.RemovableMedia);
  EXPECT_EQ(stick.DeviceType, 0);
  EXPECT_EQ(GetBusTypeName(stick.BusType), QStringLiteral("USB"));

  TStorageDeviceDescriptor cd;
  ASSERT_TRUE(GetStorageDeviceDescriptor(QStringLiteral("/media/anna/FOTOS_2023"), cd));
  EXPECT_EQ(cd.DeviceType, 5);
  EXPECT_EQ(cd.ProductId, QStringLiteral("DVDRAM GUD1N"));

  // An unplugged stick's folder must not report the system disk's device.
  TStorageDeviceDescriptor gone;
  EXPECT_FALSE(GetStorageDeviceDescriptor(QStringLiteral("/media/anna/GONE"), gone));
  // After a failure the bus type must still be 0, so a caller does not take it for a real bus.
  EXPECT_EQ(gone.BusType, 0);
}

TEST_F(DesktopVolumes, FindDriveByLabelIgnoresCaseAndHiddenVolumes) {
  // The result is the mount point with a slash at its end, ready for a file name to be added. For
  // the root this stays a single slash.
  EXPECT_EQ(FindDriveByLabel(QStringLiteral("extern")), QStringLiteral("/media/anna/Extern/"));
  EXPECT_EQ(FindDriveByLabel(QStringLiteral("backup stick")), QStringLiteral("/media/anna/BACKUP STICK/"));
  EXPECT_EQ(FindDriveByLabel(QStringLiteral("ROOTFS")), QStringLiteral("/"));
  // The whole volume, not a bind mount of one of its folders.
  EXPECT_EQ(FindDriveByLabel(QStringLiteral("Daten")), QStringLiteral("/data/"));
  // Mounted over by another volume: not reachable, so not found.
  EXPECT_EQ(FindDriveByLabel(QStringLiteral("Zweit")), QString());
  EXPECT_EQ(FindDriveByLabel(QStringLiteral("Zweit-usb")), QStringLiteral("/media/anna/Zweit/"));
  EXPECT_EQ(FindDriveByLabel(QStringLiteral("Nope")), QString());
  // Volumes without label must not match an empty label.
  EXPECT_EQ(FindDriveByLabel(QString()), QString());
  // A label of blanks only is treated like an empty one.
  EXPECT_EQ(FindDriveByLabel(QStringLiteral("  ")), QString());
}

// The start position is an index into the list from GetVolumeMountPoints, so a caller can go on
// searching after a match.
TEST_F(DesktopVolumes, FindDriveByLabelStartsAtTheGivenPosition) {
  const QStringList points = GetVolumeMountPoints();
  // The underscore is there because extern is a C++ keyword.
  const int extern_ = points.indexOf(QStringLiteral("/media/anna/Extern"));
  ASSERT_GE(extern_, 0);
  // The list leaves out system mounts such as /proc and bind mounts of a subfolder, and it names a
  // folder once even if two volumes are mounted on it.
  EXPECT_FALSE(points.contains(QStringLiteral("/proc")));
  EXPECT_FALSE(points.contains(QStringLiteral("/srv/photos")));
  EXPECT_EQ(points.count(QStringLiteral("/media/anna/Zweit")), 1);
  EXPECT_EQ(FindDriveByLabel(QStringLiteral("Extern"), extern_), QStringLiteral("/media/anna/Extern/"));
  // Starting one past the only match finds nothing: the search does not wrap around to the
  // beginning.
  EXPECT_EQ(FindDriveByLabel(QStringLiteral("Extern"), extern_ + 1), QString());
  // A negative position still finds the volume and does not lead to an access outside the list.
  EXPECT_EQ(FindDriveByLabel(QStringLiteral("Extern"), -5), QStringLiteral("/media/anna/Extern/"));
}

TEST_F(DesktopVolumes, FileSystemFlagsFollowTypeAndMountOptions) {
  quint32 flags = 0;
  QString fs;
  ASSERT_TRUE(GetFileSystemFlags(QStringLiteral("/media/anna/FOTOS_2023"), flags, &fs));
  EXPECT_EQ(fs, QStringLiteral("iso9660"));
  EXPECT_TRUE(flags & FS_READ_ONLY_VOLUME);
  // The same variable is used again on purpose. The CD has just set the read-only bit, and the
  // check below expects it gone, so the call must replace the flags and not add to them. The name
  // of the file system is optional and left out here.
  ASSERT_TRUE(GetFileSystemFlags(QStringLiteral("/media/anna/BACKUP STICK"), flags));
  EXPECT_FALSE(flags & FS_CASE_SENSITIVE_SEARCH);
  EXPECT_FALSE(flags & FS_SUPPORTS_EXTENDED_ATTRIBUTES);
  EXPECT_FALSE(flags & FS_READ_ONLY_VOLUME);
  ASSERT_TRUE(GetFileSystemFlags(QStringLiteral("/home"), flags));
  EXPECT_TRUE(flags & FS_SUPPORTS_EXTENDED_ATTRIBUTES);
  EXPECT_TRUE(GetFileSystemFeatureNames(flags).contains(QStringLiteral("Supports hard links")));
  EXPECT_FALSE(GetFileSystemFlags(QStringLiteral("/media/anna/GONE"), flags));
}

TEST(DriveNames, TablesAndFeatureBits) {
  EXPECT_EQ(GetDriveTypeName(DRIVE_TYPE_CDROM), QStringLiteral("CD/DVD"));
  EXPECT_EQ(GetDriveTypeName(6), QStringLiteral("Ramdisk"));
  // 7 is one past the RAM disk's 6, the highest type with a name here, and must give "Unknown"
  // instead of reading past the table.
  EXPECT_EQ(GetDriveTypeName(7), QStringLiteral("Unknown"));
  EXPECT_EQ(GetBusTypeName(BusTypeUsb), QStringLiteral("USB"));
  EXPECT_EQ(GetBusTypeName(BusTypeNvme), QStringLiteral("Nvme"));
  EXPECT_EQ(GetBusTypeName(15), QStringLiteral("File-backed virtual"));
  // Numbers above the known bus types and below zero both fall back to "Unknown".
  EXPECT_EQ(GetBusTypeName(21), QStringLiteral("Unknown"));
  EXPECT_EQ(GetBusTypeName(-1), QStringLiteral("Unknown"));
  // Bits 11 to 14 have no name: bit 15 is the twelfth entry.
  EXPECT_EQ(GetFileSystemFeatureNames(0x1u | 0x400u | 0x8000u | 0x40000000u),
            (QStringList{QStringLiteral("Supports case-sensitive file names"),
                         QStringLiteral("Supports POSIX-style operations"), QStringLiteral("Is a compressed volume"),
                         QStringLiteral("Supports ghosting")}));
  // 0x7800 is exactly bits 11 to 14, the gap without names, so the list is empty.
  EXPECT_EQ(GetFileSystemFeatureNames(0x7800u), QStringList());
  // With all 32 bits set there are 27 names: 11 for bits 0 to 10, none for bits 11 to 14, and 16
  // for the rest but for one more bit without a name.
  EXPECT_EQ(GetFileSystemFeatureNames(0xFFFFFFFFu).size(), 27);
}

TEST(MountTable, ParsesEscapesOptionalFieldsAndSkipsBrokenLines) {
  // Six lines, of which only the first and the last are complete. The others are plain garbage, a
  // line without the "-" separator, one whose device number is not a number, and an empty one;
  // each is skipped without ending the parse. The doubled backslashes reach the parser as single
  // ones.
  const QByteArray text =
      "36 35 98:0 /mnt1 /mnt\\040two rw,noatime master:1 shared:2 - ext3 /dev/root rw,errors=continue\n"
      "garbage line\n"
      "37 35 98:1 / /no/separator rw shared:3 ext4 /dev/sda1 rw\n"
      "38 35 x:1 / /bad/device rw - ext4 /dev/sda1 rw\n"
      "\n"
      "39 35 0:44 / /back\\134slash\\011tab ro - fuse.sshfs user@host:/a\\040b ro,user_id=0\n";
  const QList<TMountEntry> m = ParseMountInfo(text);
  ASSERT_EQ(m.size(), 2);
  EXPECT_EQ(m[0].MountId, 36);
  EXPECT_EQ(m[0].ParentId, 35);
  EXPECT_EQ(m[0].Major, 98u);
  // The root is the folder inside the file system that is mounted, not the place where it appears.
  EXPECT_EQ(m[0].Root, QStringLiteral("/mnt1"));
  // Escapes are three octal digits: \040 is 32, a blank. In the last line \134 is 92, a backslash,
  // and \011 is 9, a tab.
  EXPECT_EQ(m[0].MountPoint, QStringLiteral("/mnt two"));
  // Two optional fields stand before the separator here and none in the last line, so the type has
  // to be found from the "-" and not by counting fields.
  EXPECT_EQ(m[0].FsType, QStringLiteral("ext3"));
  EXPECT_EQ(m[0].Source, QStringLiteral("/dev/root"));
  EXPECT_FALSE(m[0].ReadOnly());
  EXPECT_EQ(m[1].MountPoint, QStringLiteral("/back\\slash\ttab"));
  EXPECT_EQ(m[1].Source, QStringLiteral("user@host:/a b"));
  EXPECT_TRUE(m[1].ReadOnly());
  // Mounts through FUSE are judged by the part after the dot as well: sshfs is a network file
  // system.
  EXPECT_EQ(ClassifyFsType(m[1].FsType), fcNetwork);
}

TEST(MountTable, LongestMountPointWinsAndPrefixesMustEndAtASlash) {
  const QList<TMountEntry> m = ParseMountInfo(
      "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "2 1 8:2 / /media/a rw - ext4 /dev/sda2 rw\n"
      "3 1 8:3 / /media/ab rw - ext4 /dev/sda3 rw\n");
  // As plain text "/media/abc" begins with both "/media/a" and "/media/ab", but no slash follows
  // either of them, so only the root at index 0 is left.
  EXPECT_EQ(FindMountIndex(m, QStringLiteral("/media/abc")), 0);
  // A path equal to the mount point matches without a slash after it.
  EXPECT_EQ(FindMountIndex(m, QStringLiteral("/media/ab")), 2);
  EXPECT_EQ(FindMountIndex(m, QStringLiteral("/media/a/x")), 1);
  EXPECT_EQ(FindMountIndex({}, QStringLiteral("/x")), -1);
}

TEST(MountTable, UdevNamesAreDecoded) {
  EXPECT_EQ(DecodeUdevName(QStringLiteral("BACKUP\\x20STICK")), QStringLiteral("BACKUP STICK"));
  EXPECT_EQ(DecodeUdevName(QStringLiteral("a\\x2fb")), QStringLiteral("a/b"));
  // Each escape is one byte, and the bytes together are UTF-8: c3 bc is "ü" and c3 9f is "ß".
  // Decoding every escape on its own as a character would give four wrong letters.
  EXPECT_EQ(DecodeUdevName(QStringLiteral("Gr\\xc3\\xbc\\xc3\\x9fe")), QStringLiteral("Grüße"));
  EXPECT_EQ(DecodeUdevName(QStringLiteral("Grüße")), QStringLiteral("Grüße"));
  // An escape with bad or missing hex digits stays as it is, so no part of the name is lost.
  EXPECT_EQ(DecodeUdevName(QStringLiteral("odd\\xZZ\\x")), QStringLiteral("odd\\xZZ\\x"));
}

TEST(MountTable, UnreadableTableMeansNoDrives) {
  // The new folder is empty, so there is no mount table below it to read.
  const QString root = bvtest::newTempDir(QStringLiteral("emptyroot"));
  SetVolumeSystemRoot(root);
  EXPECT_EQ(GetDriveTypeEx(QStringLiteral("/")), DRIVE_TYPE_UNKNOWN);
  // Without a table even the root has no drive, so an absolute path gives "not available" and not
  // "no drive".
  EXPECT_EQ(GetDriveKind(QStringLiteral("/home")), DRIVE_KIND_NOT_AVAILABLE);
  QString label;
  EXPECT_FALSE(GetVolumeLabel(QStringLiteral("/"), label));
  EXPECT_EQ(label, QStringLiteral("not available"));
  EXPECT_EQ(FindDriveByLabel(QStringLiteral("x")), QString());
  EXPECT_FALSE(IsUsbDrive(QStringLiteral("/")));
  // These tests have no fixture class to reset the root, so each one does it at its end.
  SetVolumeSystemRoot(QString());
}

TEST(MountTable, NoSysfsGivesFixedDiskWithoutLabel) {
  // A container: an overlay root and a disk that sysfs does not show.
  const QString root = bvtest::newTempDir(QStringLiteral("container"));
  bvtest::writeFile(root + QStringLiteral("/proc/self/mountinfo"),
                    "600 500 0:90 / / rw - overlay overlay rw,lowerdir=/l\n"
                    "601 600 254:0 / /work rw - ext4 /dev/vda rw\n");
  // The slash at the end is dropped, as the next check shows.
  SetVolumeSystemRoot(root + QStringLiteral("/"));
  EXPECT_EQ(VolumeSystemRoot(), root);
  EXPECT_EQ(GetDriveTypeEx(QStringLiteral("/etc")), DRIVE_TYPE_FIXED);
  // The device number 254:0 is in the mount table, but the tree has no sysfs entry for it. The
  // type then falls back to a fixed disk and not to unknown.
  EXPECT_EQ(GetDriveTypeEx(QStringLiteral("/work/x")), DRIVE_TYPE_FIXED);
  QString label = QStringLiteral("junk");
  // The volume is known, so the call succeeds; only its label is empty, and the junk has to be
  // replaced.
  EXPECT_TRUE(GetVolumeLabel(QStringLiteral("/work"), label));
  EXPECT_EQ(label, QString());
  EXPECT_FALSE(IsUsbDrive(QStringLiteral("/work")));
  // "/" means the real system, just like an empty root.
  SetVolumeSystemRoot(QStringLiteral("/"));
  EXPECT_EQ(VolumeSystemRoot(), QString());
}

TEST(MountTable, LabelsFromUdevRecordsTellVolumesOfOneLabelApart) {
  // Two sticks both labelled "BACKUP": /dev/disk/by-label links only the one
  // plugged in last, udev keeps a record of each.
  const QString root = bvtest::newTempDir(QStringLiteral("udev"));
  bvtest::writeFile(root + QStringLiteral("/proc/self/mountinfo"),
                    "1 0 259:2 / / rw - ext4 /dev/nvme0n1p2 rw\n"
                    "2 1 8:17 / /media/anna/BACKUP rw - vfat /dev/sdb1 rw\n"
                    "3 1 8:33 / /media/anna/BACKUP1 rw - vfat /dev/sdc1 rw\n"
                    "4 1 8:49 / /media/anna/Fotos rw - exfat /dev/sdd1 rw\n"
                    "5 1 8:65 / /media/anna/Plain rw - ext4 /dev/sde1 rw\n");
  QDir().mkpath(root + QStringLiteral("/dev/disk/by-label"));
  // The link points to sdc1, the second stick. A lookup through by-label alone would therefore
  // find no label for sdb1. The tree has no device files, so the target of the link does not exist
  // and only its name can be used.
  ASSERT_TRUE(QFile::link(QStringLiteral("../../sdc1"), root + QStringLiteral("/dev/disk/by-label/BACKUP")));
  ASSERT_TRUE(QFile::link(QStringLiteral("../../sde1"), root + QStringLiteral("/dev/disk/by-label/Plain")));
  // A record is named "b" followed by the device number from the mount table: /dev/sdb1 is 8:17,
  // so its record is b8:17.
  const QString data = root + QStringLiteral("/run/udev/data/");
  bvtest::writeFile(data + QStringLiteral("b259:2"), "S:disk/by-uuid/1234\nE:ID_FS_TYPE=ext4\n");
  bvtest::writeFile(data + QStringLiteral("b8:17"),
                    "S:disk/by-label/BACKUP\nE:ID_FS_LABEL=BACKUP\nE:ID_FS_LABEL_ENC=BACKUP\nE:ID_BUS=usb\n");
  bvtest::writeFile(data + QStringLiteral("b8:33"), "E:ID_FS_LABEL=BACKUP\nE:ID_FS_LABEL_ENC=BACKUP\n");
  // The plain value has the blank replaced; the encoded one keeps it.
  bvtest::writeFile(data + QStringLiteral("b8:49"),
                    "E:ID_FS_LABEL=Fotos_2024\nE:ID_FS_LABEL_ENC=Fotos\\x202024\nE:ID_FS_TYPE=exfat\n");
  SetVolumeSystemRoot(root);
  const struct {
    const char *path;
    const char *label;
  } cases[] = {{"/", ""},
               {"/media/anna/BACKUP/x", "BACKUP"},
               {"/media/anna/BACKUP1", "BACKUP"},
               {"/media/anna/Fotos", "Fotos 2024"},
               {"/media/anna/Plain", "Plain"}};  // no udev record: by-label still answers
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    QString label;
    EXPECT_TRUE(GetVolumeLabel(QString::fromUtf8(c.path), label));
    // For Fotos the encoded value "Fotos\x202024" must win and give "Fotos 2024"; the plain value
    // would give "Fotos_2024".
    EXPECT_EQ(label, QString::fromUtf8(c.label));
  }
  // Going on after the first match finds the second stick.
  const QStringList points = GetVolumeMountPoints();
  const QString first = FindDriveByLabel(QStringLiteral("backup"));
  EXPECT_EQ(first, QStringLiteral("/media/anna/BACKUP/"));
  // The index of the first stick plus one starts the search right behind it, so the same label now
  // leads to the other mount point.
  EXPECT_EQ(FindDriveByLabel(QStringLiteral("backup"), points.indexOf(QStringLiteral("/media/anna/BACKUP")) + 1),
            QStringLiteral("/media/anna/BACKUP1/"));
  // The search compares the decoded label, blank included, and ignores case.
  EXPECT_EQ(FindDriveByLabel(QStringLiteral("FOTOS 2024")), QStringLiteral("/media/anna/Fotos/"));
  SetVolumeSystemRoot(QString());
}

// This machine's real mounts against findmnt and lsblk.
TEST(RealVolumes, MountsAgreeWithFindmnt) {
  // A missing tool skips the test, since it says nothing about the code under test.
  const QString findmnt = QStandardPaths::findExecutable(QStringLiteral("findmnt"));
  if (findmnt.isEmpty()) GTEST_SKIP() << "findmnt is not installed";
  const QList<TMountEntry> mounts = ReadMountTable();
  ASSERT_FALSE(mounts.isEmpty()) << "no mount table in /proc/self/mountinfo";
  // The last path does not exist. It must still be placed on the volume that would hold it,
  // because the table is searched by the text of the path.
  const QStringList paths = {QStringLiteral("/"), QDir::tempPath(), bvtest::newTempDir(), QStringLiteral("/proc/self"),
                             bvtest::tempRoot() + QStringLiteral("/not/yet/there")};
  for (const QString &path : paths) {
    SCOPED_TRACE(path.toStdString());
    // findmnt needs an existing path: give it the longest part that exists.
    QString existing = path;
    while (!QFileInfo::exists(existing)) existing = QFileInfo(existing).absolutePath();
    // With --target findmnt looks up the mount that holds the path, which need not be a mount
    // point itself. -J gives JSON, which keeps names with blanks whole.
    const bvtest::RunResult r = bvtest::run(
        findmnt, {QStringLiteral("-n"), QStringLiteral("-J"), QStringLiteral("-o"), QStringLiteral("TARGET,FSTYPE"),
                  QStringLiteral("--target"), existing});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray fs = QJsonDocument::fromJson(r.out).object().value(QStringLiteral("filesystems")).toArray();
    ASSERT_FALSE(fs.isEmpty());
    const int idx = FindMountIndex(mounts, NormalizeVolumePath(path));
    ASSERT_GE(idx, 0);
    // Both must name the same mount point; an equal type alone could come from a different volume.
    EXPECT_EQ(mounts[idx].MountPoint, fs[0].toObject().value(QStringLiteral("target")).toString());
    EXPECT_EQ(mounts[idx].FsType, fs[0].toObject().value(QStringLiteral("fstype")).toString());
  }
  EXPECT_EQ(GetDriveTypeEx(QStringLiteral("/proc/self")), DRIVE_TYPE_UNKNOWN);
  EXPECT_NE(GetDriveKind(QStringLiteral("/")), DRIVE_KIND_NOT_AVAILABLE);
}

TEST(RealVolumes, BlockDevicesAgreeWithLsblk) {
  const QString lsblk = QStandardPaths::findExecutable(QStringLiteral("lsblk"));
  if (lsblk.isEmpty()) GTEST_SKIP() << "lsblk is not installed";
  const bvtest::RunResult r =
      bvtest::run(lsblk, {QStringLiteral("-J"), QStringLiteral("-l"), QStringLiteral("-o"),
                          QStringLiteral("KNAME,LABEL,MOUNTPOINTS,RM,TRAN,TYPE")});
  // lsblk can be installed and still fail where block devices are hidden, so this skips as well.
  if (r.exitCode != 0) GTEST_SKIP() << "lsblk cannot list the block devices: " << r.err.toStdString();
  const QJsonArray devices = QJsonDocument::fromJson(r.out).object().value(QStringLiteral("blockdevices")).toArray();
  // Labels are compared only where by-label exists; without it there may be no source for them
  // here.
  const bool haveLabels = QFileInfo(QStringLiteral("/dev/disk/by-label")).isDir();
  const QList<TMountEntry> mounts = ReadMountTable();
  // Counts the mounts really compared, so that a run in which all of them were passed over does
  // not look like a success.
  int checked = 0;
  for (const QJsonValue &v : devices) {
    const QJsonObject dev = v.toObject();
    const QString tran = dev.value(QStringLiteral("tran")).toString();
    for (const QJsonValue &mp : dev.value(QStringLiteral("mountpoints")).toArray()) {
      const QString point = mp.toString();
      if (point.isEmpty() || point.startsWith(QLatin1Char('['))) continue;  // swap, or not mounted
      // lsblk lists a device once per mount, also where a subfolder is bound; take whole volumes.
      const int idx = FindMountIndex(mounts, point);
      // Leaves out mounts that this process does not see, for which the lookup finds nothing or
      // only a parent folder, and bind mounts, whose root is a subfolder.
      if (idx < 0 || mounts[idx].MountPoint != point || mounts[idx].Root != QLatin1String("/")) continue;
      SCOPED_TRACE((dev.value(QStringLiteral("kname")).toString() + QStringLiteral(" on ") + point).toStdString());
      ++checked;
      TBlockDevice block;
      // A failure here ends the whole test and not just this device, as the bus checks below need
      // the block data.
      ASSERT_TRUE(ReadBlockDevice(mounts[idx], block));
      EXPECT_EQ(IsUsbDrive(point), tran == QLatin1String("usb"));
      const int type = GetDriveTypeEx(point);
      // Either sign is enough: a hard disk in a USB case may report itself as not removable and
      // must still count as removable.
      if (tran == QLatin1String("usb") || dev.value(QStringLiteral("rm")).toBool()) {
        EXPECT_TRUE(type == DRIVE_TYPE_REMOVABLE || type == DRIVE_TYPE_CDROM) << type;
      }
      if (dev.value(QStringLiteral("type")).toString() == QLatin1String("rom")) {
        EXPECT_EQ(type, DRIVE_TYPE_CDROM);
      }
      if (tran == QLatin1String("nvme")) {
        EXPECT_EQ(block.BusType, BusTypeNvme);
      }
      if (tran == QLatin1String("sata")) {
        EXPECT_EQ(block.BusType, BusTypeSata);
      }
      if (haveLabels) {
        QString label;
        EXPECT_TRUE(GetVolumeLabel(point, label));
        // A device without a label has null in the JSON, which becomes an empty string here.
        // Blanks around the label are cut off before comparing.
        EXPECT_EQ(label, dev.value(QStringLiteral("label")).toString().trimmed());
      }
    }
  }
  // Skipped and not passed, because no device was compared.
  if (checked == 0) GTEST_SKIP() << "lsblk shows no mounted block device that this process sees";
}
