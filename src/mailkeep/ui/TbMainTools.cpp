// The main window's tools: scheduled task, desktop shortcut, restore, moving
// the mail data, and the buttons of the bottom panel.
#include "TbMain.h"

#include "ErrorCodes.h"
#include "GnuGetText.h"
#include "ProgramIdentity.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "platform/WinShell.h"
#include "sched/WinTask.h"
#include "sched/ui/DesktopIconDlg.h"
#include "sched/ui/TaskSchedDlg.h"
#include "suite/BvUtils.h"
#include "ui/controls/KxButtons.h"
#include "ui/forms/BvUtilsUi.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/forms/WinUtils.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>

namespace {

const QString HelpTopic = QStringLiteral("bv-mailkeep.html");
// The information box opens this far right of the button's top-left corner.
const QPoint InfoOffset(30, 0);

// The buttons offered for a profile that has its scheduled task already.
enum TTaskChoice { tcRun = 0, tcEdit, tcRemove };

}  // namespace

void TMainForm::bbWinTaskClick() {
  if (!Mk().CanScheduleBackup()) return;
  if (!Wizard->IsAvailable()) {
    ShowError(GetTaskSchedulerErrorText(TaskSchedStatus));
    return;
  }
  if (!Mk().PrepareScheduledBackup()) return;
  const int index = Wizard->GetUserTask(paMailkeep, Mk().MailProfile);
  if (index <= 0) {
    EditScheduledTask(-1);
    return;
  }
  TSelectRequest r;
  r.Title = BvTr("Scheduled task for mail profile: ") + Mk().MailProfile;
  r.Caption = Wizard->GetStatus(index);
  r.Buttons = QStringList{BvTr("Run"), BvTr("Edit"), BvTr("Remove")};
  r.PreSelection = -1;
  switch (SelectAnswer(r)) {
    case tcRun: Wizard->RunTask(index); break;
    case tcEdit: EditScheduledTask(index); break;
    case tcRemove: Wizard->DeleteTask(index); break;
    default: break;
  }
}

void TMainForm::EditScheduledTask(int Index) {
  while (Wizard->Execute(Index, paMailkeep, QString(), Mk().MailProfile, Mk().ScheduledArgumentText(), false) ==
         mrRetry) {
  }
}

void TMainForm::bbBackupShortcutClick() {
  if (!Mk().CanScheduleBackup()) return;
  QString shortcut = Mk().ShortcutName();
  QString description = Mk().ShortcutDescription();
  QString options = Mk().GetPromptOptions(false).join(QLatin1Char(' '));
  if (!EditDesktopShortcut(gbBackup->title(), QuoteIfNeeded(Mk().MailProfile, QStringLiteral(" ")), shortcut,
                           description, options))
    return;
  if (QFileInfo::exists(DesktopShortcutFile(shortcut)) &&
      !ConfirmDialogAt(DialogPos, SafeFormat(BvTr("Replace existing desktop shortcut \"%s\"?"), shortcut)))
    return;
  if (!Mk().PrepareScheduledBackup()) return;
  const int rc = CreateDesktopShortcut(shortcut, PrgFileName, {Mk().MailProfile}, options, {}, Mk().JobDir,
                                       description, false);
  if (rc < 0) {
    ShowError(BvTr("Error creating desktop shortcut!") + QStringLiteral("\r\n") + SystemErrorMessage(rc));
    return;
  }
  RefreshDesktop();
}

void TMainForm::bbRestoreClick() {
  // A backup folder on a volume that is not mounted is asked for now.
  bool found = true;
  const QString dir = Mk().ExpandVolumePath(Mk().DestDir, true, found);
  if (found) Mk().RealDir = dir;
  SetBusy(true);
  Mk().DoRestore(Mk().RealDir);
  SetBusy(false);
}

void TMainForm::bbMoveClick() {
  SetBusy(true);
  Mk().MoveMailData();
  SetBusy(false);
}

void TMainForm::SetBusy(bool Busy) {
  // The dialogs of the work stay usable: they are windows of their own.
  for (QWidget *w : {paTop, static_cast<QWidget *>(gbBackup), static_cast<QWidget *>(gbRestore),
                     static_cast<QWidget *>(gbTools), paBottom})
    w->setEnabled(!Busy);
}

void TMainForm::bbHelpClick() { ShowHelp(HelpTopic); }

void TMainForm::bbInfoClick() {
  const QString text = GetAboutText(Mk().BvPath, BvTr("Backup and restore Thunderbird mail data"), 3);
  InfoDialogAt(GetControlTopLeft(bbInfo, InfoOffset), text);
}

void TMainForm::bbQuitClick() {
  if (Mk().Task.Changed && !Mk().SaveBackupTask(Mk().BuTaskName, false)) return;
  close();
}
