#include "RestoreSource.h"

#include "PathUtils.h"
#include "suite/TaskLogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString PrefsFileName = QStringLiteral("prefs.js");

struct TKindFile {
  const char *Ext;
  int Kind;
};
// In the order they are tested.
constexpr TKindFile KindFiles[] = {{".zip", bkZip}, {".gz", bkGzip}, {".gze", bkGzip}, {"", bkPlain}};

// The first preferences file of KindFiles that is in Dir; null when none.
const TKindFile *FindKindFile(const QString &Dir, QString &File) {
  if (Dir.isEmpty()) return nullptr;
  for (const TKindFile &k : KindFiles) {
    File = JoinPath(Dir, PrefsFileName + QLatin1String(k.Ext));
    if (QFileInfo(File).isFile()) return &k;
  }
  File.clear();
  return nullptr;
}

}  // namespace

QString BackupKindFile(const QString &Dir) {
  QString file;
  FindKindFile(Dir, file);
  return file;
}

int GetBackupKind(const QString &Dir) {
  QString file;
  const TKindFile *k = FindKindFile(Dir, file);
  return k ? k->Kind : bkNone;
}

bool BackupCopyReadable(const QString &Dir) {
  const QString file = BackupKindFile(Dir);
  if (file.isEmpty()) return false;
  QDir dir(Dir);
  if (!dir.isReadable()) return false;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return false;
  // A file that opens may still fail on its first read (a broken medium).
  char c;
  return f.size() == 0 || f.read(&c, 1) == 1;
}

QString ExpectedCopyFolder(const QString &Base, const QString &DriveId, const QString &ProfileDir) {
  // A path read from a backup folder's profile list never leads out of it:
  // ".." at its top stays there.
  QStringList parts;
  for (const QString &part : PathBelowDrive(ProfileDir).split(PathDelimiter, Qt::SkipEmptyParts)) {
    if (part == QLatin1String("..")) {
      if (!parts.isEmpty()) parts.removeLast();
    } else if (part != QLatin1String(".")) {
      parts << part;
    }
  }
  const QString below = parts.join(PathDelimiter);
  // A Linux path has no drive: the folder for it is empty.
  const QString driveDir = GetDriveDirName(DriveId, QString());
  return JoinPath(RemoveTrailingDelimiter(AddTrailingDelimiter(Base) + driveDir), below);
}
