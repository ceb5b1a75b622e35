#!/bin/sh
# Builds the "desktop" fixture: the mount table, sysfs and /dev/disk/by-label of a
# laptop with an NVMe system disk (LVM home), a SATA data disk, a USB stick, a USB
# hard disk, an encrypted USB disk, a CD, an SD card, an NFS and an SMB share.
# Run from this folder; the result is committed.
set -eu
R=desktop
rm -rf "$R"
mkdir -p "$R/proc/self" "$R/sys/class/block" "$R/sys/dev/block" "$R/dev/disk/by-label" "$R/dev/mapper" "$R/dev/disk/by-uuid"

cat > "$R/proc/self/mountinfo" <<'MI'
22 28 0:21 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw
23 28 0:22 / /proc rw,nosuid,nodev,noexec,relatime shared:13 - proc proc rw
24 28 0:5 / /dev rw,nosuid,relatime shared:2 - devtmpfs udev rw,size=8041356k,nr_inodes=2010339,mode=755
26 28 0:24 / /run rw,nosuid,nodev,noexec,relatime shared:5 - tmpfs tmpfs rw,size=1614532k,mode=755
28 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro
45 28 259:1 / /boot/efi rw,relatime shared:29 - vfat /dev/nvme0n1p1 rw,fmask=0077,dmask=0077,codepage=437,iocharset=ascii,shortname=mixed,utf8,errors=remount-ro
50 28 253:0 / /home rw,relatime shared:30 - ext4 /dev/mapper/vg-home rw
60 26 0:50 / /run/user/1000 rw,nosuid,nodev,relatime shared:400 - tmpfs tmpfs rw,size=1614528k,nr_inodes=403632,mode=700,uid=1000,gid=1000
70 28 8:17 / /media/anna/BACKUP\040STICK rw,nosuid,nodev,relatime shared:500 - vfat /dev/sdb1 rw,uid=1000,gid=1000,fmask=0022,dmask=0022,codepage=437,iocharset=ascii,shortname=mixed,showexec,utf8,flush,errors=remount-ro
71 28 8:33 / /media/anna/Extern rw,nosuid,nodev,relatime shared:510 - ext4 /dev/sdc1 rw
72 28 11:0 / /media/anna/FOTOS_2023 ro,nosuid,nodev,relatime shared:520 - iso9660 /dev/sr0 ro,nojoliet,check=s,map=n,blocksize=2048,iocharset=utf8
73 28 0:60 / /mnt/nas rw,relatime shared:530 - nfs4 nas:/export/backup rw,vers=4.2,rsize=1048576,wsize=1048576,hard,proto=tcp,sec=sys,clientaddr=192.168.1.20,addr=192.168.1.5
74 28 0:61 / /srv/share rw,relatime shared:540 - cifs //server/public rw,vers=3.1.1,cache=strict,username=anna,uid=0,noforceuid,gid=0,noforcegid,addr=192.168.1.6
75 28 8:1 / /data rw,relatime shared:550 - ext4 /dev/disk/by-uuid/4f1c2d9e rw
76 28 8:1 /photos /srv/photos rw,relatime shared:550 - ext4 /dev/disk/by-uuid/4f1c2d9e rw
77 28 179:1 / /media/anna/SDCARD rw,nosuid,nodev,relatime shared:560 - exfat /dev/mmcblk0p1 rw,uid=1000,gid=1000
78 28 0:70 / /tmp rw,nosuid,nodev shared:570 - tmpfs tmpfs rw,size=8165692k
79 28 252:0 / /var/cache/zram rw,relatime shared:580 - ext4 /dev/zram0 rw
80 28 253:1 / /media/anna/Vault rw,nosuid,nodev,relatime shared:590 - ext4 /dev/mapper/luks-7c1e rw
81 28 0:80 / /var/lib/docker/overlay2/merged rw,relatime - overlay overlay rw,lowerdir=/a,upperdir=/b,workdir=/c
82 28 8:49 / /media/anna/Zweit rw,nosuid,nodev,relatime shared:600 - ext4 /dev/sde1 rw
83 28 8:49 / /media/anna/Zweit rw,nosuid,nodev,relatime shared:610 - vfat /dev/sdf1 rw
MI

# disk DIR PARTS... : a disk folder below sys/devices with its partitions
disk() {
  d="$R/sys/devices/$1"; shift
  removable=$1; shift
  mkdir -p "$d/device"
  echo "$removable" > "$d/removable"
  name=$(basename "$d")
  ln -s "$(rel "$R/sys/class/block" "$d")" "$R/sys/class/block/$name"
  for p in "$@"; do
    mkdir -p "$d/$p"
    echo 1 > "$d/$p/partition"
    ln -s "$(rel "$R/sys/class/block" "$d/$p")" "$R/sys/class/block/$p"
  done
}
rel() { realpath --relative-to="$1" "$2"; }
info() { d="$R/sys/devices/$1"; echo "$2" > "$d/device/vendor"; echo "$3" > "$d/device/model"; echo "$4" > "$d/device/type"; }

NVME=pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1
disk "$NVME" 0 nvme0n1p1 nvme0n1p2 nvme0n1p3
info "$NVME" "" "Example NVMe 1TB" ""
SDA=pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda
disk "$SDA" 0 sda1
info "$SDA" "ATA" "Example SSD 860" 0
SDB=pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb
disk "$SDB" 1 sdb1
info "$SDB" "SanDisk" "Ultra" 0
SDC=pci0000:00/0000:00:14.0/usb3/3-2/3-2:1.0/host7/target7:0:0/7:0:0:0/block/sdc
disk "$SDC" 0 sdc1
info "$SDC" "WDC" "Elements 25A2" 0
SDD=pci0000:00/0000:00:14.0/usb3/3-3/3-3:1.0/host8/target8:0:0/8:0:0:0/block/sdd
disk "$SDD" 0 sdd1
SDE=pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0/block/sde
disk "$SDE" 0 sde1
SDF=pci0000:00/0000:00:14.0/usb2/2-4/2-4:1.0/host9/target9:0:0/9:0:0:0/block/sdf
disk "$SDF" 1 sdf1
SR0=pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0/block/sr0
disk "$SR0" 1
info "$SR0" "HL-DT-ST" "DVDRAM GUD1N" 5
MMC=pci0000:00/0000:00:1e.6/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0
disk "$MMC" 0 mmcblk0p1
echo SD > "$R/sys/devices/$MMC/device/type"
disk virtual/block/zram0 0
disk virtual/block/dm-0 0
mkdir -p "$R/sys/devices/virtual/block/dm-0/slaves"
ln -s "$(rel "$R/sys/devices/virtual/block/dm-0/slaves" "$R/sys/devices/$NVME/nvme0n1p3")" "$R/sys/devices/virtual/block/dm-0/slaves/nvme0n1p3"
disk virtual/block/dm-1 0
mkdir -p "$R/sys/devices/virtual/block/dm-1/slaves"
ln -s "$(rel "$R/sys/devices/virtual/block/dm-1/slaves" "$R/sys/devices/$SDD/sdd1")" "$R/sys/devices/virtual/block/dm-1/slaves/sdd1"
ln -s "$(rel "$R/sys/dev/block" "$R/sys/devices/$SDA/sda1")" "$R/sys/dev/block/8:1"

# /dev: mapper names lead to the dm devices; the by-uuid link of the data disk is
# dangling here, so the device number has to find it.
: > "$R/dev/dm-0"; : > "$R/dev/dm-1"
ln -s ../dm-0 "$R/dev/mapper/vg-home"
ln -s ../dm-1 "$R/dev/mapper/luks-7c1e"
ln -s ../../sda1 "$R/dev/disk/by-uuid/4f1c2d9e"
L="$R/dev/disk/by-label"
ln -s ../../sdb1 "$L/BACKUP\\x20STICK"
ln -s ../../sdc1 "$L/Extern"
ln -s ../../sr0 "$L/FOTOS_2023"
ln -s ../../sda1 "$L/Daten"
ln -s ../../dm-1 "$L/Vault"
ln -s ../../nvme0n1p2 "$L/rootfs"
ln -s ../../nvme0n1p1 "$L/EFI"
ln -s ../../mmcblk0p1 "$L/SDCARD"
ln -s ../../sde1 "$L/Zweit"
ln -s ../../sdf1 "$L/ZWEIT-USB"
