// The main window's task files: saving and loading, the open and save
// dialogs, the question about unsaved changes, and the desktop shortcut.
#include "DeviceMain.h"

#include "Clock.h"
#include "ErrorCodes.h"
#include "Exceptions.h"
#include "GnuGetText.h"
#include "PathUtils.h"
#include "ProgramIdentity.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "pocketsafe/DeviceTaskRun.h"
#include "platform/WinShell.h"
#include "pocketsafe/devices/DeviceContent.h"
#include "pocketsafe/devices/PortableDeviceUtils.h"
#include "ui/controls/KxButtons.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/forms/WinUtils.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QScopedValueRollback>
#include <QTreeWidget>

namespace pocketsafe {

namespace {
constexpr char ShortcutPrefix[] = "Bv-DevBu-";
constexpr char ShortcutExt[] = "lnk";
constexpr char ForceOption[] = "/f";
}  // namespace

// ---------------------------------------------------------------------------
// Saving and loading

void TMainForm::SaveDeviceTask(const QString &FileName) {
  // From here on the window belongs to this file: SaveClicked writes to it without asking, and the
  // shortcut takes its name from it.
  TaskName = FileName;
  ReadTimeSlotControls();
  TDeviceTask task;
  // ShowDeviceInfo put the device's friendly name here, or its display name where that one is
  // empty. With no readable device the title is empty, and so is the name in the task.
  task.DeviceName = gbDevice->title();
  task.Options = OptionsFromControls();
  // SelectedFolders gives object indexes of the content now loaded; the task keeps paths instead.
  // An index without an object is skipped.
  if (TPortableDevice *device = Session().Device())
    for (const int index : SelectedFolders())
      if (const TPortableDeviceObject *obj = device->Content()->GetObject(index)) task.Dirs += obj->Path();
  try {
    WriteDeviceTask(FileName, task);
  } catch (const EWriteError &e) {
    ErrorDialog(e.Message());
  }
  SetEditStatus(esSaved);
}

// True only when the device was opened and the window shows the task. OpenDeviceTask fills the
// task and the folder indexes, and the window is then rebuilt from them.
bool TMainForm::LoadDeviceTask(const QString &FileName) {
  TaskName = FileName;
  TDeviceTask task;
  // What the file leaves out keeps what the window shows.
  task.Options = OptionsFromControls();
  QVector<int> folders;
  // A person is asked to plug the device in; without one nothing waits.
  const TTaskOpenResult opened = OpenDeviceTask(
      Session(), FileName,
      [this](const QString &Question) {
        return ConfirmDialogAt(GetControlTopLeft(bbOpen), Question, HeadlessMessages() ? mbNo : mbYes);
      },
      task, folders);
  // Only an unreadable file is reported with the session's error; every other result but toOpened
  // ends further down without a message, after the device list is refreshed.
  if (opened == toUnreadable) {
    ErrorDialog(Session().LastError());
    return false;
  }
  // The question may have read the device list anew.
  ShowDeviceList();
  if (opened != toOpened) return false;
  {
    // Marks the changes below as made by the program. ReadObjectTree sets the same flag for
    // itself, but its rollback returns to true, so the mark holds until this block ends.
    const QScopedValueRollback<bool> filling(FFilling, true);
    ShowDeviceInfo();
    // No new scan: the tree is built from the content already read, which the indexes in folders
    // refer to. It must come before the selection below, since it deletes all nodes.
    ReadObjectTree(false);
    edDestDir->setEditText(task.Options.DestDir);
    ShowOptions(task.Options);
    // An index that has no node in the tree is passed over; SelectFolderNode then selects nothing.
    for (const int index : folders) SelectFolderNode(index);
  }
  // ReadObjectTree emptied the file list. It is filled for the first selected folder only, even if
  // the task names several.
  const QList<QTreeWidgetItem *> selected = tvObjects->selectedItems();
  if (!selected.isEmpty()) ShowFolderFiles(selected.first()->data(0, Qt::UserRole).toInt());
  bbShortcut->setEnabled(true);
  // Set after the controls are filled, so that filling them does not count as an edit.
  FEditStatus = esSaved;
  bbSave->setEnabled(false);
  return true;
}

// False means that no file was chosen; TaskName is then left as it was.
bool TMainForm::SaveDeviceTaskAs() {
  // The dialog starts in the task folder, which a new user does not have yet.
  QDir().mkpath(TaskFolder);
  QString file = ChooseSaveFile(TaskFolder, QFileInfo(TaskName).fileName(),
                                BvTr("Save backup configuration for portable device"));
  if (file.isEmpty()) return false;
  file = AddExt(file, QLatin1String(DeviceTaskExt), 0);
  SaveDeviceTask(file);
  UpdateCaption(file);
  bbShortcut->setEnabled(true);
  return true;
}

void TMainForm::SaveClicked() {
  if (!TaskName.isEmpty())
    SaveDeviceTask(TaskName);
  else
    SaveDeviceTaskAs();
}

void TMainForm::OpenClicked() {
  // Only Cancel, which is 2, stops here; with 0 or 1 the current task may be replaced.
  if (AskSaveChanges() >= 2) return;
  const QString file =
      ChooseOpenFile(TaskFolder, QFileInfo(TaskName).fileName(), BvTr("Load backup configuration for portable device"));
  if (file.isEmpty()) return;
  Session().ClearLog();
  // Lets the window repaint before the load keeps it busy. Clicks and keys stay queued, so none
  // can start another action in between.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  if (LoadDeviceTask(file)) UpdateCaption(file);
}

// The result tells the caller how to go on: 2 means stop, 0 and 1 mean continue. 1 stands for
// declined changes to a task that has no file yet, whose status stays esChanged.
int TMainForm::AskSaveChanges() {
  if (FEditStatus != esChanged) return 0;
  const int answer = ConfirmYesNoCancelAt(
      GetControlTopLeft(bbOpen), SafeFormat(BvTr("Save changed task to \"%s\"?"), QFileInfo(TaskName).fileName()),
      mbNo);
  if (answer == mrCancel) return 2;
  if (answer == mrYes) {
    SaveClicked();
    return 0;
  }
  if (TaskName.isEmpty()) return 1;
  // Declined changes count as settled, so the next call does not ask about them again.
  SetEditStatus(esSaved);
  return 0;
}

// ---------------------------------------------------------------------------
// The desktop shortcut

QString TMainForm::ShortcutLinkName() const {
  // A task file "Phone.ext" gives "Bv-DevBu-Phone".
  return QLatin1String(ShortcutPrefix) + RemoveExt(QFileInfo(TaskName).fileName());
}

void TMainForm::CreateDesktopShortcut() {
  if (TaskName.isEmpty()) return;
  const QString base = RemoveExt(QFileInfo(TaskName).fileName());
  const QString linkName = ShortcutLinkName();
  const QString linkFile = MakeFileName(GetDesktopFolder(), linkName, QLatin1String(ShortcutExt));
  const QString title = BvTr("Backup files from a portable device") + QStringLiteral("\r\n");
  // An existing link is named by its own name, as that is what gets replaced; a new one is
  // announced by the task's name.
  const QString question = QFileInfo::exists(ShortcutFileName(linkFile))
                               ? SafeFormat(BvTr("Replace existing desktop shortcut \"%s\"?"), linkName)
                               : SafeFormat(BvTr("Create desktop shortcut for \"%s\"?"), base);
  if (!ConfirmDialogAt(GetControlTopLeft(bbShortcut), title + question)) return;
  QDir().mkpath(GetDesktopFolder());
  // The program's own icon stands for the task.
  const int r = CreateShortcutEx(linkFile, PrgFileName, PrgFileName, {TaskName, QLatin1String(ForceOption)},
                                 TaskFolder, BvTr("Device backup: ") + base, 0, false);
  // A negative result is the error code itself, which SystemErrorMessage turns into text.
  if (r < 0) {
    ErrorDialogAt(GetControlTopLeft(bbShortcut),
                  BvTr("Error creating desktop shortcut!") + QStringLiteral("\r\n") + SystemErrorMessage(r));
    return;
  }
  RefreshDesktop();
}

}  // namespace pocketsafe
