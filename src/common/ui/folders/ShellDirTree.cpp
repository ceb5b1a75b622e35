// The file-system side of the folder chooser: comparing folders, the free
// space of a volume and the folder of the network mounts.
#include "ShellDirTree.h"

#include "GnuGetText.h"
#include "NumberUtils.h"
#include "PathUtils.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

QString canonicalOrClean(const QString &path) {
  const QFileInfo fi(path);
  const QString c = fi.canonicalFilePath();
  return c.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : c;
}

}  // namespace

bool IsSameFolder(const QString &Path, const QString &Root) {
  if (Path.isEmpty() || Root.isEmpty()) return false;
  return canonicalOrClean(Path) == canonicalOrClean(Root);
}

bool IsBelowFolder(const QString &Path, const QString &Root) {
  if (Path.isEmpty() || Root.isEmpty()) return false;
  const QString p = canonicalOrClean(Path), r = canonicalOrClean(Root);
  if (p == r) return false;
  return p.startsWith(r == QLatin1String("/") ? r : r + QLatin1Char('/'));
}

QString FreeSpaceText(const QString &Path) {
  if (Path.isEmpty()) return QString();
  const QStorageInfo info(Path);
  if (!info.isValid() || !info.isReady() || info.bytesTotal() <= 0) return QString();
  return FormatByteSize(false, false, QChar(), info.bytesAvailable()) + BvTrD(DialogsDomain, " free of ") +
         FormatByteSize(false, false, QChar(), info.bytesTotal());
}

QString NetworkRootFolder() {
  QStringList points;
  for (const TMountEntry &m : ReadMountTable())
    if (ClassifyFsType(m.FsType) == fcNetwork && QDir::cleanPath(m.MountPoint) != QLatin1String("/")) {
      // The folder that holds the mount, so the mount shows as a folder of the tree.
      const QString mp = QDir::cleanPath(m.MountPoint);
      points << mp.left(qMax(qsizetype(1), mp.lastIndexOf(QLatin1Char('/'))));
    }
  if (points.isEmpty()) return QString();
  // The deepest folder that holds all of them.
  QStringList common = points.first().split(QLatin1Char('/'));
  for (const QString &p : points) {
    const QStringList parts = p.split(QLatin1Char('/'));
    int n = 0;
    while (n < common.size() && n < parts.size() && common[n] == parts[n]) ++n;
    common = common.mid(0, n);
  }
  const QString root = common.join(QLatin1Char('/'));
  return root.isEmpty() ? QStringLiteral("/") : root;
}
