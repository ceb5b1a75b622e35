// What the main window's controls do: the profile, the backup folder and the
// settings of the backup task.
#include "TbMain.h"

#include "GnuGetText.h"
#include "PathUtils.h"
#include "SelectProfileDlg.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "mail/ui/BuMailDlg.h"
#include "platform/DriveUtils.h"
#include "suite/BvUtils.h"
#include "suite/PlaceHolders.h"
#include "suite/TaskLogs.h"
#include "suite/UnattendedOptions.h"
#include "ui/controls/CheckGroupBox.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/RangeEdit.h"
#include "ui/folders/ShowFilesDlg.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/input/NewPwdDlg.h"
#include "ui/input/PhDlg.h"
#include "ui/lists/SelectFromListDlg.h"
#include "ui/viewer/ShowTextDlg.h"
#include "platform/WinShell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>

namespace {

// The fixed password of encrypted backups: asked twice, at least this long.
constexpr int MinCryptPasswordLength = 8;
// A task's encryption mode when the user switches encryption on.
constexpr int DefaultCryptMode = 1;
// Status-window modes that close the window by themselves after the seconds.
bool ModeHasSeconds(int Mode) { return Mode == spDelay || Mode == spError; }
// Compared without regard to case in btnPlaceholderClick, where it is accepted if the mail
// folder's volume has a readable label.
const QString VolumePlaceholder = QStringLiteral("%volume%");

}  // namespace

// Most check boxes and buttons are wired through clicked, which Qt emits for the user's action but
// not for setChecked, so filling the window from a task does not run those handlers. Code that
// sets such a control itself has to call the handler too, as MailBtnClick does.
void TMainForm::ConnectControls() {
  connect(bbProfile, &QPushButton::clicked, this, &TMainForm::bbProfileClick);
  connect(bbShowFiles, &QPushButton::clicked, this, &TMainForm::bbShowFilesClick);
  // textEdited fires for typing and not for setText; the handlers that put a path into the field
  // therefore call leBackupDirChange themselves.
  connect(leBackupDir, &QLineEdit::textEdited, this, &TMainForm::leBackupDirChange);
  connect(btDest, &QPushButton::clicked, this, &TMainForm::btDestClick);
  connect(btnVolume, &QPushButton::clicked, this, &TMainForm::btnVolumeClick);
  connect(btnPlaceholder, &QPushButton::clicked, this, &TMainForm::btnPlaceholderClick);
  connect(bbShowLog, &QPushButton::clicked, this, &TMainForm::bbShowLogClick);
  connect(bbBackup, &QPushButton::clicked, this, &TMainForm::bbBackupClick);
  connect(gbEncrypt, &TCheckGroupBox::OnCheckClick, this, &TMainForm::gbEncryptClick);
  connect(cbFixPwd, &QCheckBox::clicked, this, &TMainForm::cbFixPwdClick);
  connect(btnCryptPassword, &QPushButton::clicked, this, &TMainForm::btnCryptPasswordClick);
  connect(cbSync, &QCheckBox::clicked, this, &TMainForm::cbSyncClick);
  connect(cbMail, &QCheckBox::clicked, this, &TMainForm::cbMailClick);
  connect(MailBtn, &QPushButton::clicked, this, &TMainForm::MailBtnClick);
  connect(cbxStatus, QOverload<int>::of(&QComboBox::activated), this, &TMainForm::cbxStatusCloseUp);
  // Unlike clicked, textChanged and toggled also fire when code sets the control, which is why
  // StatusChanged checks FLoading.
  connect(reWait, &QLineEdit::textChanged, this, &TMainForm::StatusChanged);
  connect(cbStatusOnTop, &QCheckBox::toggled, this, &TMainForm::StatusChanged);
  connect(bbEditFiles, &QPushButton::clicked, this, &TMainForm::bbEditFilesClick);
  connect(bbEditTypes, &QPushButton::clicked, this, &TMainForm::bbEditTypesClick);
  connect(bbWinTask, &QPushButton::clicked, this, &TMainForm::bbWinTaskClick);
  connect(bbBackupShortcut, &QPushButton::clicked, this, &TMainForm::bbBackupShortcutClick);
  connect(bbRestore, &QPushButton::clicked, this, &TMainForm::bbRestoreClick);
  connect(bbMove, &QPushButton::clicked, this, &TMainForm::bbMoveClick);
  connect(bbHelp, &QPushButton::clicked, this, &TMainForm::bbHelpClick);
  connect(bbInfo, &QPushButton::clicked, this, &TMainForm::bbInfoClick);
  connect(bbQuit, &QPushButton::clicked, this, &TMainForm::bbQuitClick);

  // Settings that the task file carries: a change is saved with "Quit".
  connect(cbCalendar, &QCheckBox::clicked, this, [this](bool On) {
    Mk().Task.IncludeCalendar = On;
    TaskChanged();
  });
  connect(cbNoComp, &QCheckBox::clicked, this, [this](bool On) {
    Mk().Task.NoCompression = On;
    TaskChanged();
  });
  connect(cbSyncRecycle, &QCheckBox::clicked, this, [this](bool On) {
    Mk().Task.UseRecycler = On;
    TaskChanged();
  });
  // Both buttons share one handler that looks at rbLogLong, so it does not matter which was
  // clicked: long gives index 1, short gives 0, the same mapping TaskToControls reads back.
  for (QRadioButton *rb : {rbLogShort, rbLogLong})
    connect(rb, &QRadioButton::clicked, this, [this] {
      Mk().Task.LogFileIndex = rbLogLong->isChecked() ? 1 : 0;
      TaskChanged();
    });
}

// Marks the task as needing a save; bbProfileClick and bbQuitClick look at this flag. While
// TaskToControls fills the window FLoading is set, and the task just read is not taken for an
// edited one.
void TMainForm::TaskChanged() {
  if (!FLoading) Mk().Task.Changed = true;
}

// ---------------------------------------------------------------------------
// Profile and folders

bool TMainForm::SelectProfile(QString &AProfile) {
  TProfileList &list = Mk().ProfileList;
  if (list.IsEmpty()) return false;
  // An empty name stands for the list's default profile. The work goes on in a copy, so a
  // cancelled choice leaves the caller's name as it was.
  QString candidate = AProfile.isEmpty() ? list.DefaultProfile() : AProfile;
  // A profile asked for that is not there is named, and another one chosen.
  const bool unknown = list.NotInList(candidate);
  // With a single known profile there is nothing to choose and a message is enough. If the name
  // asked for is not in the list, the dialog opens even when the list holds just one profile.
  if (list.Count() < 2 && !unknown) {
    InfoDialogAt(DialogPos, SafeFormat(BvTr("Single Thunderbird profile \"%s\" found!"),
                                       list.GetProfileName(candidate)));
  } else {
    // The note has to be built before candidate is cleared, because it quotes the name that was
    // not found.
    const QString note = unknown ? SafeFormat(BvTr("Profile \"%s\" not found!"), candidate) : QString();
    // The default profile is offered in place of the unknown one.
    if (unknown) candidate.clear();
    TSelectProfileDialog dialog(this);
    if (!dialog.Execute(DialogPos, list, candidate, note)) return false;
  }
  // Looked up again so that the caller receives the name as the list holds it; a name without an
  // entry counts as no selection.
  const int index = list.IndexOf(candidate);
  if (index < 0) return false;
  AProfile = list.Name(index);
  return true;
}

// Derives the task file names and the mail folder from MailProfile, which must be set before the
// call. The restore task name is built from the backup task name, so that one comes first. The
// settings themselves are not read here; bbProfileClick calls ReadBackupTask afterwards.
void TMainForm::ProfileSelected() {
  TMailkeep &mk = Mk();
  mk.BuTaskName = GetTaskFileName(mk.JobDir, mk.MailProfile);
  mk.ReTaskName = GetRestoreTaskFileName(mk.BuTaskName);
  mk.MailDir = mk.ProfileList.GetFullPath(mk.MailProfile);
  ShowProfile();
}

void TMainForm::ShowProfile() {
  const QString &profile = Mk().MailProfile;
  leProfile->setText(MarkOptionLikeName(profile, Mk().ProfileList.GetProfileName(profile)));
  leProfile->setToolTip(OptionLikeNameError(profile));
  // The name first; a note after it may run past the field's end.
  leProfile->setCursorPosition(0);
  leMailDir->setText(Mk().ProfileList.GetPathName(Mk().MailProfile));
  leMailDir->setCursorPosition(0);
}

void TMainForm::bbProfileClick() {
  TMailkeep &mk = Mk();
  // The list is read afresh on each click, so profiles added or removed meanwhile are noticed.
  // Without any profile the window closes.
  if (!mk.ProfileList.ReadUserProfiles(mk.TbApp)) {
    ShowError(BvTr("No Thunderbird profiles found!"));
    close();
    return;
  }
  QString profile = mk.MailProfile;
  if (!SelectProfile(profile)) {
    // The current profile stays, but its display name and path may differ in the list just read,
    // so the fields are filled again.
    ShowProfile();
    return;
  }
  // Settings changed for the profile left behind are not lost with the change.
  if (mk.Task.Changed && !mk.BuTaskName.isEmpty()) mk.SaveBackupTask(mk.BuTaskName, false);
  // From here on the old profile is left. The save above needs the old BuTaskName, and
  // ReadBackupTask below needs the new one that ProfileSelected sets, so these steps cannot change
  // places.
  mk.MailProfile = profile;
  ProfileSelected();
  ReadBackupTask();
}

void TMainForm::bbShowFilesClick() {
  // The ampersand marks the shortcut key in a label and would show up in the title: a label
  // "&Profile" and a profile "Work" give "Profile: Work".
  ShowDirectoryFiles(QString(laProfile->text()).remove(QLatin1Char('&')) + QStringLiteral(": ") +
                         Mk().ProfileList.GetProfileName(Mk().MailProfile),
                     Mk().MailDir);
}

void TMainForm::leBackupDirChange(const QString &Text) {
  // DestDir keeps the text as entered, placeholders included, while RealDir holds the expanded
  // path. Both are set on each change so that they stay in step.
  Mk().DestDir = Text;
  // The medium is asked for when it is needed, not while the name is typed.
  bool found = true;
  Mk().RealDir = Mk().ExpandVolumePath(Text, false, found);
  TaskChanged();
}

void TMainForm::btDestClick() {
  // The chooser starts from the expanded folder rather than from the text in the field, which may
  // contain placeholders.
  const QString dir =
      ChooseDirectory(BvTr("Select destination directory"), CutPlaceholderPath(Mk().RealDir), GetUserProfileFolder());
  if (dir.isEmpty()) return;
  const QString chosen = RemoveTrailingDelimiter(dir);
  leBackupDir->setText(chosen);
  leBackupDirChange(chosen);
}

void TMainForm::btnVolumeClick() {
  // An empty result means there is no other form to switch to, and the field stays as it is.
  const QString path = SwitchVolumePath(leBackupDir->text());
  if (path.isEmpty()) return;
  leBackupDir->setText(path);
  leBackupDirChange(path);
}

void TMainForm::btnPlaceholderClick() {
  const QString ph = ShowPlaceHolderDialog(GetControlBottomLeft(btnPlaceholder), ptTime, QString());
  if (ph.isEmpty()) return;
  QString label;
  // The label is fetched merely to see whether there is one; what goes into the field is the
  // placeholder itself. The comparison comes first, so other placeholders do not touch the volume.
  if (ph.compare(VolumePlaceholder, Qt::CaseInsensitive) == 0 && !GetVolumeLabel(Mk().MailDir, label)) {
    ShowError(BvTr("Placeholder for volume name is only available for source directories on same drive!"));
    return;
  }
  // The placeholder goes to the end of the text, wherever the cursor stands.
  const QString text = leBackupDir->text() + ph;
  leBackupDir->setText(text);
  leBackupDirChange(text);
  leBackupDir->setFocus();
}

// ---------------------------------------------------------------------------
// The backup task

void TMainForm::ReadBackupTask() {
  TMailkeep &mk = Mk();
  // A read error is shown and the method carries on, so the controls are filled from mk.Task in
  // either case.
  try {
    ::ReadBackupTask(mk.BuTaskName, mk.Task, GetDefaultDriveId());
  } catch (const EBvError &e) {
    ShowError(e.Message());
  }
  if (!mk.Task.DamagedPassword.isEmpty())
    ShowError(DamagedPasswordText(mk.BuTaskName) + QStringLiteral("\r\n") +
              BvTr("It was kept as it is; enter the password again before you switch encryption on."));
  TaskToControls();
}

void TMainForm::TaskToControls() {
  // Setting controls below can raise signals; until the flag is cleared at the end, TaskChanged
  // and StatusChanged ignore them. An early return added in between would leave both switched off.
  FLoading = true;
  // A reference and not a copy: when FixPassword is reset further down through Mk().Task, the line
  // that ticks cbFixPwd already sees the new value.
  const TMailTaskSettings &t = Mk().Task;
  cbCalendar->setChecked(t.IncludeCalendar);
  cbNoComp->setChecked(t.NoCompression);
  cbMail->setChecked(t.MailMode != BuMailDlg::mmNone);
  gbEncrypt->SetChecked(t.EncryptFiles);
  // An empty fixed password is none: the box shows it unticked, and the next
  // tick asks for one.
  if (t.EncryptFiles && t.FixPassword && t.CryptPwd.isEmpty()) Mk().Task.FixPassword = false;
  cbFixPwd->setChecked(t.EncryptFiles && t.FixPassword);
  // Reads the two boxes set above, so it has to come after them.
  UpdateCryptPasswordButton();
  (t.LogFileIndex == 1 ? rbLogLong : rbLogShort)->setChecked(true);
  cbSync->setChecked(t.SyncMode != 0);
  cbSyncRecycle->setEnabled(cbSync->isChecked());
  // The recycler setting applies to synchronizing; without it the box is shown unticked and
  // disabled.
  cbSyncRecycle->setChecked(cbSync->isChecked() && t.UseRecycler);
  ShowFilterLists();
  FLoading = false;
}

void TMainForm::ShowFilterLists() {
  lbExclFiles->clear();
  // Empty parts are dropped: "a,,b" shows two rows, and an empty list shows none rather than one
  // blank row.
  lbExclFiles->addItems(Mk().Task.ExcludedFiles.split(QLatin1Char(','), Qt::SkipEmptyParts));
  lbExclTypes->clear();
  lbExclTypes->addItems(Mk().Task.ExcludedTypes.split(QLatin1Char(','), Qt::SkipEmptyParts));
}

void TMainForm::bbShowLogClick() {
  const QString name = BackupTaskLogName(Mk().BuTaskName, Mk().Task);
  // isFile also turns down a folder that happens to have the log's name.
  if (name.isEmpty() || !QFileInfo(name).isFile()) {
    ShowError(BvTr("Log file not found: ") + name);
    return;
  }
  TShowTextDialog viewer(this);
  viewer.Execute(BuildCaption(BvTr("Show log file"), QString()), name, BvTr("Previous section"),
                 BvTr("Next section"), QStringLiteral("Borvane -"), BvTr("Previous error"), BvTr("Next error"),
                 QStringLiteral("  *** "), SafeFormat(BvTr("Log files|*.%s|all|*.*"), QStringLiteral("log")),
                 DialogPos, 0, stModal, AllShowDlgButtons, PrtSettings, 0);
}

void TMainForm::bbBackupClick() {
  // Nothing else is started while the backup program runs.
  SetBusy(true);
  Mk().StartBackup(Mk().BuTaskName, false);
  SetBusy(false);
}

void TMainForm::gbEncryptClick() {
  TMailTaskSettings &t = Mk().Task;
  t.EncryptFiles = gbEncrypt->Checked();
  // Mode 0 stands for no mode chosen yet; a task that already has another mode keeps it when
  // encryption is switched off and on again.
  if (t.EncryptFiles && t.CryptMode == 0) t.CryptMode = DefaultCryptMode;
  // A fixed password that was never given is asked for now.
  if (t.EncryptFiles && cbFixPwd->isChecked() && t.CryptPwd.isEmpty()) AskFixedPassword();
  // Comes after the password question, since cancelling it unticks cbFixPwd and so decides whether
  // the button is enabled.
  UpdateCryptPasswordButton();
  TaskChanged();
}

// Unticking discards the stored password; ticking asks for one if none is stored.
void TMainForm::cbFixPwdClick() {
  TMailTaskSettings &t = Mk().Task;
  // Whatever ticked the box before: a fixed password is never left empty.
  if (!cbFixPwd->isChecked())
    t.CryptPwd.clear();
  else if (t.CryptPwd.isEmpty())
    AskFixedPassword();
  // The box is read again here because AskFixedPassword may have unticked it: tick, then cancel,
  // ends with FixPassword false.
  t.FixPassword = cbFixPwd->isChecked();
  UpdateCryptPasswordButton();
  TaskChanged();
}

void TMainForm::AskFixedPassword() {
  QString password;
  if (AskCryptPassword(password)) {
    Mk().Task.CryptPwd = password;
  } else {
    // setChecked does not emit clicked, so cbFixPwdClick is not entered a second time from here.
    cbFixPwd->setChecked(false);
    Mk().Task.FixPassword = false;
  }
}

void TMainForm::UpdateCryptPasswordButton() {
  // The button changes an existing password; the first one is asked for when encryption or the
  // fixed password is switched on.
  btnCryptPassword->setEnabled(gbEncrypt->Checked() && cbFixPwd->isChecked() && !Mk().Task.CryptPwd.isEmpty());
}

void TMainForm::btnCryptPasswordClick() {
  // The dialog works on a local string, so cancelling keeps the stored password.
  QString password;
  if (!AskCryptPassword(password)) return;
  Mk().Task.CryptPwd = password;
  TaskChanged();
}

bool TMainForm::AskCryptPassword(QString &Password) {
  return ShowNewPwdDialog(DialogPos, BvTr("File encryption"), Password, true, false, MinCryptPasswordLength);
}

void TMainForm::cbSyncClick() {
  const bool on = cbSync->isChecked();
  // The box knows two states, so it writes 0 or 1, whereas TaskToControls shows any value other
  // than 0 as ticked.
  Mk().Task.SyncMode = on ? 1 : 0;
  cbSyncRecycle->setEnabled(on);
  // The recycler choice is dropped together with synchronizing, so ticking cbSync again starts
  // with it off.
  if (!on) {
    cbSyncRecycle->setChecked(false);
    Mk().Task.UseRecycler = false;
  }
  TaskChanged();
}

bool TMainForm::EditMailSettings() {
  TMailTaskSettings &t = Mk().Task;
  // The dialog gets the mode in a local variable, and the task takes it over after a confirmed
  // dialog. A confirmed mode may still be mmNone, so both callers set cbMail from the task
  // afterwards.
  auto mode = BuMailDlg::TMailMode(t.MailMode);
  if (!BuMailDlg::ShowMailDialog(mMailer, gbBackup->title(), t.MailData, mode)) return false;
  t.MailMode = mode;
  return true;
}

void TMainForm::cbMailClick() {
  TMailTaskSettings &t = Mk().Task;
  if (cbMail->isChecked() && t.MailMode == BuMailDlg::mmNone) {
    // Offers mmAlways as the starting choice in the dialog; if it is cancelled, the next line goes
    // back to mmNone and the box is unticked.
    t.MailMode = BuMailDlg::mmAlways;
    if (!EditMailSettings()) t.MailMode = BuMailDlg::mmNone;
    cbMail->setChecked(t.MailMode != BuMailDlg::mmNone);
  } else if (!cbMail->isChecked()) {
    t.MailMode = BuMailDlg::mmNone;
  }
  TaskChanged();
}

void TMainForm::MailBtnClick() {
  // With mail switched off the button acts like ticking the box. setChecked emits no clicked
  // signal, so the handler is called directly, and it opens the dialog itself.
  if (!cbMail->isChecked()) {
    cbMail->setChecked(true);
    cbMailClick();
    return;
  }
  if (!EditMailSettings()) return;
  cbMail->setChecked(Mk().Task.MailMode != BuMailDlg::mmNone);
  TaskChanged();
}

void TMainForm::cbxStatusCloseUp() {
  // The row number is used as the mode, so the entries of cbxStatus must stand in the order of the
  // sp constants.
  paWait->setVisible(ModeHasSeconds(cbxStatus->currentIndex()));
  StatusChanged();
}

// These three values belong to the program object and not to Task, so TaskChanged is not called
// for them.
void TMainForm::StatusChanged() {
  if (FLoading) return;
  Mk().StatusIndex = cbxStatus->currentIndex();
  Mk().WaitTime = int(reWait->Value());
  Mk().StatusOnTop = cbStatusOnTop->isChecked();
}

void TMainForm::bbEditFilesClick() {
  // EditFilterList writes into the task's string by reference; on cancel it is unchanged and there
  // is nothing to refresh.
  if (!EditFilterList(laExclFiles->text(), Mk().Task.ExcludedFiles, DefaultExcludedFiles)) return;
  ShowFilterLists();
  TaskChanged();
}

void TMainForm::bbEditTypesClick() {
  if (!EditFilterList(laExclTypes->text(), Mk().Task.ExcludedTypes, DefaultExcludedTypes)) return;
  ShowFilterLists();
  TaskChanged();
}

bool TMainForm::EditFilterList(const QString &Title, QString &List, const QString &Defaults) {
  QStringList items = List.split(QLatin1Char(','), Qt::SkipEmptyParts);
  QString selected;
  if (!ShowSelectFromListDialog(frameGeometry().topRight(), QString(Title).remove(QLatin1Char('&')),
                                BvTr("Filter expressions:"), QString(), {soEdit, soDelAll}, 1, tcNone, Defaults,
                                items, selected))
    return false;
  // The comma is the separator here and in ShowFilterLists, so a single filter expression cannot
  // contain one: "a,b" is read back as two entries.
  List = items.join(QLatin1Char(','));
  return true;
}
