// Moving a profile's data to another folder, with Thunderbird's profile list
// rewritten to name the new folder.
#include "MailkeepRun.h"

#include "ErrorCodes.h"
#include "GnuGetText.h"
#include "MoveMailData.h"
#include "PathUtils.h"
#include "StringFormat.h"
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

  TProfileMove move;
  const int result = PlaceProfileFolder(MailDir, chosen, move);
  if (result != 0) {
    ShowError(MoveErrorText(RemoveTrailingDelimiter(MailDir), chosen, result));
    return false;
  }
  MoveStepReached(mvPlaced);
  // Only a list that names the whole new folder lets the old one go.
  try {
    ProfileList.AdjustUserProfiles(TbApp, chosen, MailProfile);
  } catch (const EBvError &e) {
    // The list still names the old folder: the data belong there.
    const bool back = TakeBackProfileFolder(move) == 0;
    QString where;
    if (!move.Renamed)
      where = SafeFormat(BvTr("The mail data remain in \"%s\"."), move.Source);
    else if (back)
      where = SafeFormat(BvTr("The mail data were moved back to \"%s\"."), move.Source);
    else
      where = SafeFormat(BvTr("The mail data remain in \"%s\"."), chosen);
    ShowError(e.Message() + QStringLiteral("\r\n") + where);
    return false;
  }
  MoveStepReached(mvListed);
  const bool oldEmptied = EmptyOldProfileFolder(move);
  MailDir = chosen;
  Task.Changed = true;
  if (Ui.ProfileChanged) Ui.ProfileChanged();
  QString done = SafeFormat(BvTr("Mail data successfully moved to:\r\n\"%s\""), ProfileList.GetPathName(MailProfile));
  if (!oldEmptied)
    done += QStringLiteral("\r\n") +
            SafeFormat(BvTr("The old folder \"%s\" could not be removed completely."), move.Source);
  ShowInfo(done);
  return true;
}
