#pragma once
// A FAT file system of its own for a test, as a backup stick has it: an image
// made by mkfs.vfat and mounted through FUSE (fusefat), so that no kernel
// module is needed. FAT ignores case: "Notes.txt" and "notes.txt" are one
// name there. Mounting needs root and /dev/fuse (CI has both); elsewhere
// mounted() is false and the test skips, saying why. Always unmounted.
#include "TestEnv.h"

#include <QDir>
#include <QString>

#include <unistd.h>

class FatMount {
 public:
  explicit FatMount(const QString &Hint = QStringLiteral("fat")) {
    const QString dir = bvtest::newTempDir(Hint);
    const QString image = dir + QStringLiteral("/fat.img");
    FDir = dir + QStringLiteral("/mnt");
    QDir().mkpath(FDir);
    if (::geteuid() != 0) {
      FWhy = QStringLiteral("mounting a file system needs root");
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
  }
  FatMount(const FatMount &) = delete;
  FatMount &operator=(const FatMount &) = delete;

  bool mounted() const { return FMounted; }
  // Why it is not mounted, for GTEST_SKIP.
  const QString &why() const { return FWhy; }
  // The mounted file system's root.
  const QString &dir() const { return FDir; }

 private:
  QString FDir;
  QString FWhy;
  bool FMounted = false;
};
