#pragma once
// A FAT file system of its own for a test, as a backup stick has it: an image
// made by mkfs.vfat and mounted through FUSE (fusefat), so that no kernel
// module is needed. FAT ignores case: "Notes.txt" and "notes.txt" are one
// name there. Mounting needs root and /dev/fuse (CI has both); elsewhere
// mounted() is false and the test skips, saying why. Always unmounted.
// fusefat cannot write into a file where it has written before (a gzip
// file's or zip archive's header is filled in last): such files go on an
// exFAT image (ExFat), mounted by exfat-fuse from a loop device, which
// ignores case too.
#include "TestEnv.h"

#include <QDir>
#include <QString>

#include <unistd.h>

class FatMount {
 public:
  enum Kind { Fat, ExFat };

  explicit FatMount(const QString &Hint = QStringLiteral("fat"), Kind K = Fat) {
    const QString dir = bvtest::newTempDir(Hint);
    const QString image = dir + QStringLiteral("/fat.img");
    FDir = dir + QStringLiteral("/mnt");
    QDir().mkpath(FDir);
    if (::geteuid() != 0) {
      FWhy = QStringLiteral("mounting a file system needs root");
      return;
    }
    if (K == ExFat) {
      MountExFat(image);
      return;
    }
    FMounted =
        bvtest::run(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("32M"), image}).exitCode == 0 &&
        bvtest::run(QStringLiteral("mkfs.vfat"), {image}).exitCode == 0 &&
        bvtest::run(QStringLiteral("fusefat"), {QStringLiteral("-o"), QStringLiteral("rw+"), image, FDir}).exitCode ==
            0;
    if (!FMounted) FWhy = QStringLiteral("no FAT file system through FUSE here (dosfstools, fusefat, /dev/fuse)");
  }
  ~FatMount() {
    if (FMounted) bvtest::run(QStringLiteral("umount"), {FDir});
    if (!FLoop.isEmpty()) bvtest::run(QStringLiteral("losetup"), {QStringLiteral("-d"), FLoop});
  }
  FatMount(const FatMount &) = delete;
  FatMount &operator=(const FatMount &) = delete;

  bool mounted() const { return FMounted; }
  // Why it is not mounted, for GTEST_SKIP.
  const QString &why() const { return FWhy; }
  // The mounted file system's root.
  const QString &dir() const { return FDir; }

 private:
  void MountExFat(const QString &Image) {
    // Run as root, exfat-fuse mounts block devices only.
    if (bvtest::run(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("32M"), Image}).exitCode == 0 &&
        bvtest::run(QStringLiteral("mkfs.exfat"), {Image}).exitCode == 0) {
      const bvtest::RunResult loop =
          bvtest::run(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), Image});
      if (loop.exitCode == 0) FLoop = QString::fromLocal8Bit(loop.out).trimmed();
    }
    FMounted = !FLoop.isEmpty() && bvtest::run(QStringLiteral("mount.exfat-fuse"), {FLoop, FDir}).exitCode == 0;
    if (!FMounted)
      FWhy =
          QStringLiteral("no exFAT file system through FUSE here (exfatprogs, exfat-fuse, a loop device, /dev/fuse)");
  }

  QString FDir;
  QString FWhy;
  QString FLoop;  // the loop device of an exFAT image
  bool FMounted = false;
};
