#include "MoveMailData.h"

#include "ErrorCodes.h"
#include "GnuGetText.h"
#include "PathUtils.h"
#include "ProfileList.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "files/DeleteTree.h"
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

// The folder that fsck keeps in the root of an ext file system.
const QString LostAndFound = QStringLiteral("lost+found");

bool Same(const QString &A, const QString &B) { return A == B; }
bool Below(const QString &Outer, const QString &Inner) { return Inner != Outer && IsSubDir(Outer, Inner); }

}  // namespace

int CheckMoveTarget(const QString &MailDir, const QString &Target) {
  if (AnyForm(MailDir, Target, Same)) return mtSameFolder;
  if (AnyForm(MailDir, Target, Below)) return mtInsideSource;
  if (!IsSafeProfileFolder(Target)) return mtNoProfile;
  const QStringList entries =
      QDir(Target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  if (entries.isEmpty()) return mtOk;
  // The root of an ext file system holds lost+found, which belongs to the
  // file system and must stay where it is; a profile goes into a folder there.
  if (entries == QStringList{LostAndFound} && QFileInfo(Target + u'/' + LostAndFound).isDir()) return mtFileSystemRoot;
  return mtNotEmpty;
}

QString MoveTargetText(int Check, const QString &Target) {
  const QString folder = QStringLiteral(":\r\n") + Target;
  switch (Check) {
    case mtSameFolder: return BvTr("The source directory is the same as the destination directory") + folder;
    case mtInsideSource: return BvTr("The destination directory lies inside the source directory") + folder;
    case mtNotEmpty: return BvTr("The destination directory is not empty") + folder;
    case mtFileSystemRoot:
      return SafeFormat(BvTr("\"%s\" is the root of a file system: it holds \"%s\", which belongs to the file "
                             "system. Choose or create a folder on it for the mail data."),
                        Target, LostAndFound);
    case mtNoProfile: return SafeFormat(BvTr("The folder \"%s\" cannot hold a profile!"), Target);
    default: return QString();
  }
}

int PlaceProfileFolder(const QString &MailDir, const QString &Target, TProfileMove &Move) {
  // A profile folder that is a link moves as the folder it leads to; moving
  // the link would leave the data behind and the new place a link.
  Move.Source = QFileInfo(MailDir).canonicalFilePath();
  Move.Target = RemoveTrailingDelimiter(Target);
  Move.Renamed = false;
  if (Move.Source.isEmpty()) return ERROR_PATH_NOT_FOUND_CODE;
  // The empty target makes room: the profile folder takes its place whole, in
  // one rename where the file system allows it. An empty folder that cannot
  // go (a mount point, a folder in a folder closed to the user) stays and
  // takes a checked copy of the profile's content instead.
  if (!QDir().rmdir(Move.Target)) {
    if (!QFileInfo(Move.Target).isDir()) return ERROR_PATH_NOT_FOUND_CODE;
    return ShellCopyIntoFolder(Move.Source, Move.Target);
  }
  const int result = ShellCopyOrRename(Move.Source, Move.Target, Move.Renamed);
  if (result != 0) QDir().mkpath(Move.Target);
  return result;
}

int TakeBackProfileFolder(const TProfileMove &Move) {
  if (Move.Renamed) {
    bool renamed = false;
    const int result = ShellCopyOrRename(Move.Target, Move.Source, renamed);
    if (result != 0) return result;
    if (!renamed) {
      // It could only be copied back: the copy at Target goes.
      TDeleteTreeCounts counts;
      DeleteDirTree(Move.Target, QString(), false, counts);
    }
    QDir().mkpath(Move.Target);
    return 0;
  }
  // The old folder never changed; the copy goes.
  TDeleteTreeCounts counts;
  DeleteDirTree(Move.Target, QString(), false, counts);
  return counts.Errors ? ErrnoToWinError(counts.FirstError, Move.Target) : 0;
}

bool EmptyOldProfileFolder(const TProfileMove &Move) {
  if (Move.Renamed) return QDir().mkpath(Move.Source);
  TDeleteTreeCounts counts;
  DeleteDirTree(Move.Source, QString(), false, counts);
  return counts.Errors == 0;
}

namespace {
std::function<void(int)> &moveStepHook() {
  static std::function<void(int)> hook;
  return hook;
}
}  // namespace

void SetMoveStepHook(std::function<void(int Step)> Hook) { moveStepHook() = std::move(Hook); }

void MoveStepReached(int Step) {
  if (moveStepHook()) moveStepHook()(Step);
}
