#pragma once
// A small file system of its own for a test: a tmpfs that runs full, or a
// ramfs that keeps no extended attributes; or a folder bound onto another
// (a mount inside a tree). Mounting needs root (CI runs as root); elsewhere
// mounted() is false and the test skips. Always unmounted.
#include "TestEnv.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/mount.h>
#include <unistd.h>

class ScratchMount {
 public:
  // type "tmpfs" (size in KiB) or "ramfs" (size ignored).
  explicit ScratchMount(const char *type, int kib = 0) : FDir(bvtest::newTempDir(QString::fromLatin1(type))) {
    const QByteArray opts = kib > 0 ? "size=" + QByteArray::number(kib) + "k" : QByteArray();
    FMounted = ::geteuid() == 0 && ::mount(type, QFile::encodeName(FDir).constData(), type, MS_NOSUID | MS_NODEV,
                                           opts.isEmpty() ? nullptr : opts.constData()) == 0;
  }
  ~ScratchMount() {
    if (FMounted) ::umount2(QFile::encodeName(FDir).constData(), MNT_DETACH);
  }
  ScratchMount(const ScratchMount &) = delete;
  ScratchMount &operator=(const ScratchMount &) = delete;

  bool mounted() const { return FMounted; }
  const QString &dir() const { return FDir; }

 private:
  QString FDir;
  bool FMounted = false;
};

// Source bound onto the folder Target (a bind mount), as long as it lives.
class BindMount {
 public:
  BindMount(const QString &Source, const QString &Target) : FTarget(QFile::encodeName(Target)) {
    FMounted = ::geteuid() == 0 &&
               ::mount(QFile::encodeName(Source).constData(), FTarget.constData(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~BindMount() {
    if (FMounted) ::umount2(FTarget.constData(), MNT_DETACH);
  }
  BindMount(const BindMount &) = delete;
  BindMount &operator=(const BindMount &) = delete;

  bool mounted() const { return FMounted; }

 private:
  QByteArray FTarget;
  bool FMounted = false;
};
