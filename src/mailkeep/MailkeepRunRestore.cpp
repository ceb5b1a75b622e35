// Restoring a profile from a backup: finding the copy, choosing where it goes,
// the restore task and the run of the main backup program.
#include "MailkeepRun.h"

#include "GnuGetText.h"
#include "PathUtils.h"
#include "RestoreSource.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "suite/PlaceHolders.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool IsEmptyFolder(const QString &Dir) {
  return QDir(Dir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// One folder holds the other (or they are the same): clearing one would
// delete the other.
bool Overlap(const QString &A, const QString &B) {
  const QString a = QDir::cleanPath(QFileInfo(A).absoluteFilePath());
  const QString b = QDir::cleanPath(QFileInfo(B).absoluteFilePath());
  return IsSubDir(a, b) || IsSubDir(b, a);
}

}  // namespace

QString TMailkeep::SelectRestoreSource(const QString &Expected, const QString &BackupDir) {
  QString start = GetExistingDir(Expected, CutPlaceholderPath(BackupDir));
  for (;;) {
    const QString dir = ChooseDirectory(BvTr("Select directory from which to restore files"), start, UserPath);
    if (dir.isEmpty()) return QString();
    if (BackupCopyReadable(dir)) return RemoveTrailingDelimiter(dir);
    ShowError(SafeFormat(BvTr("No Thunderbird data found in \"%s\"!"), dir));
    start = dir;
  }
}

bool TMailkeep::DoRestore(const QString &BackupDir) {
  if (!CheckProfile()) return false;
  const QString shown = ProfileList.GetProfileName(MailProfile);
  const QString backupDir = ExpandNamePlaceholders(BackupDir, Task.BackupCount);
  const QString base = AddTrailingDelimiter(backupDir);
  QString target = MailDir;

  // The copy: where the profile list of the backup folder says the profile
  // was, else where the user points.
  QString expected = ExpectedCopyFolder(base, Task.DriveId, target);
  QString source;
  const QString listFile = base + BuProfilesIniName;
  if (QFileInfo(listFile).isFile()) {
    const QString recorded = ReadProfilePath(listFile, MailProfile);
    if (recorded.isEmpty()) {
      if (!Confirm(SafeFormat(
              BvTr("No matching profile found for \"%s\" in the backup!\r\nSelect a backup directory manually?"), shown)))
        return false;
    } else {
      if (!SameDirectory(recorded, target) &&
          !Confirm(SafeFormat(BvTr("Thunderbird configuration was changed since last backup!\r\n"
                                   "Restore data of profile \"%s\" anyway?"),
                              shown)))
        return false;
      // The backup copied the folder the profile had then.
      expected = ExpectedCopyFolder(base, Task.DriveId, recorded);
      if (!QFileInfo(expected).isDir()) {
        if (!Confirm(SafeFormat(BvTr("Could not find backup directory \"%s\"!\r\nRestore from another directory?"),
                                expected)))
          return false;
      } else if (!BackupCopyReadable(expected)) {
        // Clearing the profile for a copy that cannot be restored would lose the mail.
        ShowError(SafeFormat(BvTr("No Thunderbird data found in \"%s\"!"), expected));
      } else {
        source = expected;
      }
    }
  } else if (!Confirm(BvTr("Could not find backup information for selected profile!\r\n"
                           "Select backup directory manually?"))) {
    return false;
  }
  if (source.isEmpty()) source = SelectRestoreSource(expected, BackupDir);
  if (source.isEmpty()) return false;
  const int kind = GetBackupKind(source);

  if (!QDir().mkpath(target)) {
    ShowError(SafeFormat(BvTr("Could not create directory:\r\n\"%s\""), target));
    return false;
  }
  bool clear = true;
  if (!ChooseRestoreTarget(backupDir, source, target, clear)) return false;
  try {
    WriteRestoreTask(ReTaskName, Task, source, target, kind, clear);
  } catch (const EBvError &e) {
    ShowError(e.Message());
    return false;
  }
  if (!WaitForThunderbird({MailDir, target}, BvTr("to start the restore!"), BvTr("restore aborted!"))) return false;
  const int result = RunBackupProgram(BvPath, BuildRestoreArguments(ReTaskName));

  // A copy restored elsewhere becomes the profile's folder only when the user says so.
  if (result != brStartFailed && !SameDirectory(target, MailDir) && Confirm(BvTr("Adjust Thunderbird profile?"))) {
    try {
      ProfileList.AdjustUserProfiles(TbApp, target, MailProfile);
      MailDir = RemoveTrailingDelimiter(target);
      Task.Changed = true;
      if (Ui.ProfileChanged) Ui.ProfileChanged();
    } catch (const EBvError &e) {
      ShowError(e.Message());
    }
  }
  return true;
}

bool TMailkeep::ChooseRestoreTarget(const QString &BackupDir, const QString &Source, QString &Target, bool &Clear) {
  if (Overlap(Target, Source)) {
    ShowError(SafeFormat(BvTr("The backup lies in \"%s\": it cannot be restored there!"), Target));
    return false;
  }
  TSelectRequest r;
  r.Title = BvTr("Restore mail data from: ") + BackupDir;
  r.Caption = SafeFormat(BvTr("Restoring mail data to \"%s\"\r\nwill overwrite all existing mails of profile \"%s\"!"),
                         Target, ProfileList.GetProfileName(MailProfile));
  r.Buttons = QStringList{BvTr("Other directory"), BvTr("Continue")};
  r.Option = BvTr("Clear mail profile completely prior to restoring");
  r.PreSelection = rbContinue | SelectAnswerChecked;
  int answer = Select(r);
  if (answer < 0) return false;
  Clear = (answer & SelectAnswerChecked) != 0;
  while ((answer & ~SelectAnswerChecked) == rbOtherDirectory) {
    const QString chosen =
        ChooseDirectory(BvTr("Select directory to which to restore files"), Target, UserPath);
    if (chosen.isEmpty()) return false;
    const QString dir = RemoveTrailingDelimiter(chosen);
    // The folder is cleared first: it must neither hold nor lie inside the
    // copy, and it must be a folder that can hold a profile.
    if (Overlap(dir, Source)) {
      ShowError(SafeFormat(BvTr("The backup lies in \"%s\": it cannot be restored there!"), dir));
      continue;
    }
    if (!IsSafeProfileFolder(dir)) {
      ShowError(SafeFormat(BvTr("The folder \"%s\" cannot hold a profile!"), dir));
      continue;
    }
    Target = dir;
    if (IsEmptyFolder(dir)) break;
    r.Caption = SafeFormat(BvTr("The selected directory \"%s\" is not empty!"), dir);
    r.Option = BvTr("Clear directory completely prior to restoring?");
    r.PreSelection = rbOtherDirectory | SelectAnswerChecked;
    answer = Select(r);
    if (answer < 0) return false;
    Clear = (answer & SelectAnswerChecked) != 0;
  }
  return true;
}
