// Moving a profile's data to another folder, with Thunderbird's profile list
// rewritten to name the new folder.
#include "MailkeepRun.h"

#include "ErrorCodes.h"
#include "GnuGetText.h"
#include "MoveMailData.h"
#include "PathUtils.h"
#include "StringUtils.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString ProposedFolderName = QStringLiteral("Mail");

QString MoveErrorText(const QString &From, const QString &To, int Code) {
  return SafeFormat(BvTr("Error moving mail data from \"%s\"\r\nto \"%s\""), From, To) + QStringLiteral("\r\n") +
         SystemErrorMessage(Code);
}

}  // namespace

bool TMailkeep::MoveMailData() {
  if (MailDir.isEmpty()) return false;
  if (!Confirm(BvTr("Move mail data of the selected profile to a different location?"))) return false;
  if (!WaitForThunderbird({MailDir}, BvTr("to move mail data!"), BvTr("cannot move mail data!"))) return false;

  // A folder of the user's documents is offered; one made for the offer goes
  // again when it is not taken.
  QString proposal = UserPath + ProposedFolderName;
  if (SameDirectory(proposal, MailDir)) proposal = UserPath;
  bool proposalMade = false;
  if (!QFileInfo(proposal).isDir()) {
    proposalMade = QDir().mkpath(proposal);
    if (!proposalMade) proposal = UserPath;
  }
  const QString profilesDir = TbApp + QStringLiteral("Profiles");
  const QString home = QFileInfo(profilesDir).isDir() ? profilesDir : RemoveTrailingDelimiter(TbApp);
  const QString chosen = RemoveTrailingDelimiter(ChooseDirectory(BvTr("Select new mail folder"), proposal, home));
  if (proposalMade && !SameDirectory(chosen, proposal)) QDir().rmdir(proposal);
  if (chosen.isEmpty()) return false;
  if (!QDir().mkpath(chosen)) {
    ShowError(SafeFormat(BvTr("Could not create directory:\r\n\"%s\""), chosen));
    return false;
  }
  const int check = CheckMoveTarget(MailDir, chosen);
  if (check != mtOk) {
    ShowError(MoveTargetText(check, chosen));
    return false;
  }

  const QString oldDir = RemoveTrailingDelimiter(MailDir);
  bool sourceLeft = false;
  const int result = MoveProfileFolder(oldDir, chosen, sourceLeft);
  if (result != 0) {
    ShowError(MoveErrorText(oldDir, chosen, result));
    return false;
  }
  // Thunderbird finds the old folder as it left it, only empty.
  QDir().mkpath(oldDir);
  try {
    ProfileList.AdjustUserProfiles(TbApp, chosen, MailProfile);
  } catch (const EBvError &e) {
    // Thunderbird must not be left with a profile list that names an empty folder.
    QString text = e.Message();
    bool left = false;
    const int back = sourceLeft ? ERROR_DIR_NOT_EMPTY_CODE : MoveProfileFolder(chosen, oldDir, left);
    if (back == 0)
      text += QStringLiteral("\r\n") + SafeFormat(BvTr("The mail data were moved back to \"%s\"."), oldDir);
    else
      text += QStringLiteral("\r\n") + SafeFormat(BvTr("The mail data remain in \"%s\"."), chosen);
    ShowError(text);
    return false;
  }
  MailDir = chosen;
  Task.Changed = true;
  if (Ui.ProfileChanged) Ui.ProfileChanged();
  QString done = SafeFormat(BvTr("Mail data successfully moved to:\r\n\"%s\""), ProfileList.GetPathName(MailProfile));
  if (sourceLeft)
    done += QStringLiteral("\r\n") +
            SafeFormat(BvTr("The old folder \"%s\" could not be removed completely."), oldDir);
  ShowInfo(done);
  return true;
}
