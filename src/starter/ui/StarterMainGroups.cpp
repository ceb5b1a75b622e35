// The main window's group and task handlers: choosing, adding and editing
// groups, the account's password, the task files and the run settings.
#include "StarterMain.h"

#include "BuConsts.h"
#include "GnuGetText.h"
#include "PathUtils.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/RangeEdit.h"
#include "ui/folders/ShellDirDlg.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/forms/WinUtils.h"
#include "ui/input/InpText.h"
#include "ui/input/NewPwdDlg.h"
#include "ui/lists/EditHistListDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

namespace {

// The shortest fixed password of an account.
constexpr int GroupPasswordMinLength = 2;
// Seconds between parallel starts proposed when the delay is switched on.
constexpr int DefaultStartDelay = 20;

}  // namespace

void TMainForm::cbTasksCloseUp(int Index) {
  if (Index < 0) return;
  // The controls still hold the previous group here, so they are stored before ShowGroup
  // overwrites them. Choosing the same entry again stores it and shows it anew.
  StoreGroup();
  ShowGroup(Index);
}

void TMainForm::bbNewGroupClick() {
  QString name;
  for (;;) {
    if (!InputText(GetControlBottomLeft(bbNewGroup), BvTr("Add new group"), BvTr("Name:"), false, name)) return;
    name = name.trimmed();
    const QString error = GroupNameError(name);
    if (error.isEmpty()) break;
    // Asked again with what was typed, to be mended.
    ErrorDialogAt(GetControlBottomLeft(bbNewGroup), error);
  }
  if (name.isEmpty()) return;
  TTaskGroups &groups = FRun.Settings.Groups;
  // A name already in use opens that group after a question, so no second group of the same name
  // is added here.
  const int existing = groups.IndexOf(name);
  if (existing >= 0) {
    if (!ConfirmDialogAt(GetControlBottomLeft(bbNewGroup),
                         SafeFormat(BvTr("Group \"%s\" already exists - Edit?"), groups.At(existing)->Desc)))
      return;
    StoreGroup();
    ShowGroup(existing);
    return;
  }
  // The edits of the old group are stored before the new one is added. Entries of cbTasks and
  // groups must stay in the same order, because one index serves both.
  StoreGroup();
  groups.Add(name);
  cbTasks->addItem(name);
  ShowGroup(groups.Count() - 1);
}

void TMainForm::bbEditGroupsClick() {
  StoreGroup();
  TTaskGroups &groups = FRun.Settings.Groups;
  TStringObjectList list;
  // Each entry carries the group's present index. With groups A, B, C, removing B and moving C to
  // the top gives the order 2, 0.
  for (int i = 0; i < groups.Count(); ++i) list.append({groups.At(i)->Desc, QVariant(i)});
  int index = FRun.TaskIndex;
  if (!ShowEditHistListDialog(GetControlBottomLeft(bbEditGroups), BvTr("Edit group list"), BvTr("Backup groups"),
                              list, true, true, index))
    return;
  QList<int> order;
  for (const TStringObject &e : list) order << e.Object.toInt();
  // This has to come before Rearrange: the indices in order refer to the old sequence, and a
  // removed group must not be looked up afterwards.
  for (int i = 0; i < groups.Count(); ++i)
    if (groups.At(i) == FPlaceholder && !order.contains(i)) FPlaceholder = nullptr;  // removed
  groups.Rearrange(order);
  // A new name that cannot be taken leaves the group its old one; an old
  // one kept as it was has been named at the start already.
  QStringList refused;
  // After Rearrange entry i of the list and group i belong together, so the names can be compared
  // by position.
  for (int i = 0; i < groups.Count(); ++i) {
    if (list.at(i).Text == groups.At(i)->Desc) continue;
    const QString error = GroupNameError(list.at(i).Text);
    if (error.isEmpty())
      groups.At(i)->Desc = list.at(i).Text;
    else
      refused << error;
  }
  if (!refused.isEmpty()) ErrorDialogAt(GetControlBottomLeft(bbEditGroups), refused.join(QStringLiteral("\r\n")));
  // An emptied list gets one group again, so the window has something to show and the upper bound
  // below is never negative.
  if (groups.Count() == 0) FPlaceholder = groups.Add(BvTr("New group"));
  cbTasks->clear();
  for (int i = 0; i < groups.Count(); ++i) cbTasks->addItem(groups.At(i)->Desc);
  // The group whose settings the controls hold may be gone: nothing to store.
  FRun.TaskIndex = -1;
  // The index is limited to the groups left: 4 with three groups becomes 2.
  ShowGroup(qBound(0, index, groups.Count() - 1));
}

void TMainForm::UpdatePasswordControls() {
  // The own account runs without su: there is no password to ask for or keep.
  const bool needed = AccountNeedsPassword(edAccount->text().trimmed());
  // Only the enabled state changes. The chosen button and UserPwd stay, so passing through the own
  // account's name while typing loses nothing.
  for (QWidget *w : {static_cast<QWidget *>(rbPwdPrompt), static_cast<QWidget *>(rbPwdFixed),
                     static_cast<QWidget *>(btnUserPwd)})
    w->setEnabled(needed);
}

bool TMainForm::AskUserPassword() {
  // The own account counts like a cancelled dialog: false, with UserPwd untouched.
  if (!AccountNeedsPassword(edAccount->text().trimmed())) return false;
  QString pwd;
  if (!ShowNewPwdDialog(GetControlBottomLeft(btnUserPwd), BvTr("User name: ") + edAccount->text().trimmed(), pwd,
                        true, false, GroupPasswordMinLength))
    return false;
  UserPwd = pwd;
  return true;
}

void TMainForm::rbPwdFixedClick() {
  // A password already held is kept without asking; btnUserPwdClick is the way to change it.
  if (!UserPwd.isEmpty()) return;
  if (!AskUserPassword()) rbPwdPrompt->setChecked(true);
}

void TMainForm::btnUserPwdClick() {
  if (!AskUserPassword()) return;
  (UserPwd.isEmpty() ? rbPwdPrompt : rbPwdFixed)->setChecked(true);
}

void TMainForm::lbTasksDblClick() {
  // EditTask works on the stored group, so the list in the controls is stored first to make its
  // rows agree.
  StoreGroup();
  FRun.EditTask(FRun.TaskIndex, lbTasks->currentRow());
}

void TMainForm::bbAddTaskClick() {
  const QString start = FRun.Settings.LastDir.isEmpty() ? FRun.JobDir : FRun.Settings.LastDir;
  const QStringList files = ChooseTaskFiles(
      start, BvTr("Select backup task"), SafeFormat(BvTr("Backup tasks|*.%s|all|*.*"), QStringLiteral("buj")));
  if (files.isEmpty()) return;
  for (const QString &f : files) {
    // Giving the list as parent appends the item. Files already listed are added again, and the
    // new entries reach the group only with StoreGroup.
    auto *item = new QListWidgetItem(f, lbTasks);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  lbTasks->setCurrentRow(lbTasks->count() - 1);
  FRun.Settings.LastDir = AddTrailingDelimiter(QFileInfo(files.last()).absolutePath());
}

void TMainForm::bbRemTaskClick() {
  const int row = lbTasks->currentRow();
  if (row < 0) return;
  // takeItem hands the item over to the caller, so it is deleted here. Afterwards the same row is
  // selected, or the last one: removing row 2 of three selects row 1.
  delete lbTasks->takeItem(row);
  if (lbTasks->count() > 0) lbTasks->setCurrentRow(qMin(row, lbTasks->count() - 1));
  SetTaskButtons();
}

void TMainForm::MoveTask(int Step) {
  const int row = lbTasks->currentRow();
  const int to = row + Step;
  // No selection gives row -1 and is refused, as is a step past either end: row 2 of three with
  // Step 1 would be 3.
  if (row < 0 || to < 0 || to >= lbTasks->count()) return;
  // The item is taken out before it is inserted, so the target counts in the shortened list: A, B,
  // C with row 0 and Step 1 becomes B, C and then B, A, C.
  lbTasks->insertItem(to, lbTasks->takeItem(row));
  lbTasks->setCurrentRow(to);
}

void TMainForm::SetTaskButtons() {
  const int row = lbTasks->currentRow();
  bbRemTask->setEnabled(row >= 0);
  UpBtn->setEnabled(row > 0);
  DownBtn->setEnabled(row >= 0 && row + 1 < lbTasks->count());
}

// Status 1 (close automatically) and 3 (prompt only on errors) are the ones with a closing time.
void TMainForm::rgStatusClick() { paStat->setVisible(StatusIndex() == 1 || StatusIndex() == 3); }

void TMainForm::cbDelayClick() {
  if (cbDelay->isChecked()) {
    // A value already set is kept: 0 becomes 20, 45 stays 45. Clearing the box writes 0, so
    // switching it on again starts from 20.
    if (reDelay->Value() == 0) reDelay->SetValue(DefaultStartDelay);
  } else {
    reDelay->SetValue(0);
  }
}

void TMainForm::bbLogDirClick() {
  const QString home = IniDir.isEmpty() ? FRun.AppPath : IniDir;
  QString dir = GetExistingDir(edLogDir->text().trimmed(), home);
  if (!SelectDirectory(BvTr("Select log directory"), false, false, home, dir)) return;
  // Setting the text also updates the button for the backup log, through the connection to
  // textChanged.
  edLogDir->setText(RemoveTrailingDelimiter(dir));
}
