// The main window's tools: scheduled task, desktop shortcut, restore, moving
// the mail data, and the buttons of the bottom panel.
#include "TbMain.h"

#include "GnuGetText.h"
#include "suite/BvUtils.h"
#include "ui/controls/KxButtons.h"
#include "ui/forms/BvUtilsUi.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/forms/WinUtils.h"

#include <QGroupBox>
#include <QLineEdit>

namespace {

const QString HelpTopic = QStringLiteral("bv-mailkeep.html");
// The information box opens this far right of the button's top-left corner.
const QPoint InfoOffset(30, 0);

}  // namespace

void TMainForm::bbWinTaskClick() {
  if (!Mk().CanScheduleBackup()) return;
  // The scheduled-task wizard joins here.
}

void TMainForm::bbBackupShortcutClick() {
  if (!Mk().CanScheduleBackup()) return;
  // The desktop shortcut dialog joins here.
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
