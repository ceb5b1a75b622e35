#include "MoveMailData.h"

#include "ErrorCodes.h"
#include "GnuGetText.h"
#include "PathUtils.h"
#include "ProfileList.h"
#include "StringUtils.h"
#include "files/WinShellFileOps.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The forms a folder is known by: as written, absolute, and with links resolved.
QStringList FolderForms(const QString &Folder) {
  QStringList forms{QDir::cleanPath(QFileInfo(Folder).absoluteFilePath())};
  const QString real = QFileInfo(Folder).canonicalFilePath();
  if (!real.isEmpty() && !forms.contains(real)) forms << real;
  return forms;
}

bool AnyForm(const QString &A, const QString &B, bool (*Test)(const QString &, const QString &)) {
  for (const QString &a : FolderForms(A))
    for (const QString &b : FolderForms(B))
      if (Test(a, b)) return true;
  return false;
}

bool Same(const QString &A, const QString &B) { return A == B; }
bool Below(const QString &Outer, const QString &Inner) { return Inner != Outer && IsSubDir(Outer, Inner); }

}  // namespace

int CheckMoveTarget(const QString &MailDir, const QString &Target) {
  if (AnyForm(MailDir, Target, Same)) return mtSameFolder;
  if (AnyForm(MailDir, Target, Below)) return mtInsideSource;
  if (!IsSafeProfileFolder(Target)) return mtNoProfile;
  if (!QDir(Target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) return mtNotEmpty;
  return mtOk;
}

QString MoveTargetText(int Check, const QString &Target) {
  const QString folder = QStringLiteral(":\r\n") + Target;
  switch (Check) {
    case mtSameFolder: return BvTr("The source directory is the same as the destination directory") + folder;
    case mtInsideSource: return BvTr("The destination directory lies inside the source directory") + folder;
    case mtNotEmpty: return BvTr("The destination directory is not empty") + folder;
    case mtNoProfile: return SafeFormat(BvTr("The folder \"%s\" cannot hold a profile!"), Target);
    default: return QString();
  }
}

int MoveProfileFolder(const QString &MailDir, const QString &Target, bool &SourceLeft) {
  SourceLeft = false;
  const QString source = RemoveTrailingDelimiter(MailDir);
  const QString target = RemoveTrailingDelimiter(Target);
  // The empty target makes room: the profile folder takes its place whole, in
  // one rename where the file system allows it.
  if (!QDir().rmdir(target)) return QFileInfo(target).isDir() ? ERROR_DIR_NOT_EMPTY_CODE : ERROR_PATH_NOT_FOUND_CODE;
  bool copyComplete = false;
  const int result = ShellMoveFilesEx(source, target, copyComplete);
  if (result == 0) return 0;
  if (copyComplete) {
    // The checked copy is all there; only parts of the old folder are left.
    SourceLeft = true;
    return 0;
  }
  QDir().mkpath(target);
  return result;
}
