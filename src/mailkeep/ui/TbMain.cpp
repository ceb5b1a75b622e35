// The main window's creation, what showing it asks, its settings and its end.
#include "TbMain.h"

#include "BuConsts.h"
#include "Exceptions.h"
#include "GnuGetText.h"
#include "PathUtils.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "mail/mMailer10.h"
#include "suite/BvUtils.h"
#include "ui/controls/CheckGroupBox.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/RangeEdit.h"
#include "ui/folders/ShellDirDlg.h"
#include "ui/forms/BvUtilsUi.h"
#include "ui/forms/SelectDlg.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/forms/WinUtils.h"
#include "ui/forms/WindowPlace.h"
#include "ui/look/StyleUtils.h"
#include "platform/WinShell.h"
#include "sched/WinTask.h"
#include "sched/ui/TaskSchedDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

namespace {

const QString ProgramName = QStringLiteral("Mailkeep");
const QString ShellDirSection = QStringLiteral("Directories");
// The root certificate the mail dialog's test trusts besides the system's.
const QString MailRootCertificate = QStringLiteral("borvaneroot.pem");
// Where the window's messages appear: right of and above the top panel's
// bottom-left corner.
const QPoint DialogOffset(20, -5);

}  // namespace

// BuildControls must come before FormCreate, which writes settings into the controls. The control
// pointers have no value until their builder has run. Messages are centred on the screen until
// FormShow moves DialogPos to the top panel.
TMainForm::TMainForm(std::unique_ptr<TMailkeep> Mailkeep, QWidget *parent)
    : QWidget(parent), DialogPos(CenterOnScreen), FMk(std::move(Mailkeep)) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(BvTr("Backup and restore Thunderbird mail data"));
  Wizard = new TTaskScheduleDialog(this);
  BuildControls();
  FormCreate();
}

// FMk is a member and is destroyed only after this body. The callbacks in its Ui capture this
// window, so they are replaced by empty ones first.
TMainForm::~TMainForm() {
  // The run must not reach the window's dialogs once they are gone.
  FMk->Ui = TMailkeepUi();
}

// Runs once, from the constructor, before the window is visible. The dialogs are wired first, so
// that Mailkeep's questions reach this window from here on.
void TMainForm::FormCreate() {
  QString title;
  GetProgramInfo(ProgramName, QString(), QString(), 3, title, ProgVersDate);
  WireDialogs();

  // PrtSettings is set up even when there is no main settings file; values from the file come on
  // top.
  InitPrinterSettings(PrtSettings);
  if (QFileInfo::exists(MainIniName)) ReadPrinterSettings(MainIniName, BvKey::Printer, PrtSettings);

  mMailer = new TmMailer(this);
  mMailer->SetContentType(ctUtf8);
  const QString rootCertificate = JoinPath(PrgPath, MailRootCertificate);
  if (QFileInfo::exists(rootCertificate)) mMailer->AddRootCertificates(rootCertificate);
  // The result is only kept here. FormShow hands the connection to the wizard if it is not
  // negative.
  TaskSchedStatus = ConnectTaskScheduler(TaskScheduler);

  // The settings file's choices.
  const TMailkeepConfig &c = Mk().Config;
  // A stored place of 0, 0 counts as none. One coordinate other than 0 is enough: Left 0 with Top
  // 40 is restored.
  if (QFileInfo::exists(Mk().IniName) && (c.Top != 0 || c.Left != 0)) RestoreWindowPlace(this, QPoint(c.Left, c.Top));
  // The controls show the settings; their change signals must not write back
  // half of them.
  FLoading = true;
  cbCalendar->setChecked(Mk().Task.IncludeCalendar);
  cbxStatus->setCurrentIndex(Mk().StatusIndex);
  reWait->SetValue(Mk().WaitTime);
  FLoading = false;
  // Called by hand after FLoading is off again, so that the handler runs once for the choice just
  // set.
  cbxStatusCloseUp();
  ShowFilterLists();

  InitStyleNames(QString::fromLatin1(DarkStyleNameWin10));
  // Mailkeep's own dark mode goes first; the suite's view setting is asked only when that is off.
  if (Mk().UseDarkMode)
    SetDarkMode(true);
  else if (BvSettings.ViewSettings.DarkMode)
    ApplySystemDarkMode();
}

// The questions of the run and the tools, answered with the suite's dialogs at
// the window's place.
void TMainForm::WireDialogs() {
  // The callbacks capture this window and are stored in TMailkeep, which is why the destructor has
  // to clear them.
  TMailkeepUi &ui = Mk().Ui;
  ui.ShowError = [this](const QString &Text) { ShowError(Text); };
  ui.AskRetry = [](const QString &Text) { return ConfirmRetryDialog(Text); };
  ui.ShowInfo = [this](const QString &Text) { InfoDialogAt(DialogPos, Text); };
  ui.Confirm = [this](const QString &Text) { return ConfirmDialogAt(DialogPos, Text); };
  ui.Select = [this](const TSelectRequest &Request) { return SelectAnswer(Request); };
  ui.ChooseDirectory = [this](const QString &Title, const QString &StartDir, const QString &HomeDir) {
    return ChooseDirectory(Title, StartDir, HomeDir);
  };
  ui.ProfileChanged = [this] { ShowProfile(); };
}

void TMainForm::ShowError(const QString &Text) {
  // Before the window is on the screen there is no place in it to put the message, so the dialog
  // takes its default position.
  if (isVisible())
    ErrorDialogAt(DialogPos, Text);
  else
    ErrorDialog(Text);
}

// A request without a title gets the window's title. The result of the dialog goes back to the run
// unchanged.
int TMainForm::SelectAnswer(const TSelectRequest &Request) {
  TSelectDialog dialog(this);
  return dialog.Execute(DialogPos, Request.Title.isEmpty() ? windowTitle() : Request.Title, Request.Caption,
                        Request.Warning ? mtWarning : mtConfirmation, 0, Request.Buttons, Request.Option, 0,
                        Request.PreSelection);
}

// An empty string means that the user cancelled; FormShow relies on this to tell a choice from
// none.
QString TMainForm::ChooseDirectory(const QString &Title, const QString &StartDir, const QString &HomeDir) {
  QString dir = StartDir;
  if (!ShowShellDirDialog(Title, false, false, false, HomeDir, dir)) return QString();
  return dir;
}

// ---------------------------------------------------------------------------
// Showing

void TMainForm::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Qt sends a show event each time the window is shown again, but the questions belong to the
  // first time only.
  if (FShown) return;
  FShown = true;
  Mk().WindowVisible = true;
  // The questions come once the window is on the screen.
  QTimer::singleShot(0, this, [this] {
    // A refused question closes the window, and closeEvent then emits Closed, on which main ends
    // the program. Ready is emitted only when all questions were answered.
    if (FormShow())
      Q_EMIT Ready();
    else
      close();
  });
}

// Each step that returns false makes showEvent close the window. The profile is settled before its
// mail folder is tested, and the backup folder before the task is read.
bool TMainForm::FormShow() {
  if (TaskSchedStatus >= 0) Wizard->InitTaskScheduler(TaskScheduler.get());
  SetShellDirIniName(Mk().IniName, ShellDirSection);
  laProg->setText(GetProgramTitle(3) + QLatin1Char('\n') + GetUserNameText());
  if (!Mk().CheckPrerequisites()) return false;

  TMailkeep &mk = Mk();
  // A profile that is stored but no longer in the list is asked for again, just like a missing
  // one.
  if (mk.MailProfile.isEmpty() || mk.ProfileList.NotInList(mk.MailProfile)) {
    if (!SelectProfile(mk.MailProfile)) return false;
  }
  ProfileSelected();
  DialogPos = CenterOnScreen;

  // An empty profile may take its mail from a backup at once.
  QString importDir;
  if (!ProfileHasMailFolder(mk.MailDir) &&
      ConfirmDialogAt(DialogPos, SafeFormat(BvTr("The mail profile \"%s\" does not yet contain any accounts.\r\n"
                                                 "Do you want to import the mail data from a backup?"),
                                            mk.ProfileList.GetProfileName(mk.MailProfile)))) {
    importDir = ChooseDirectory(BvTr("Select directory from which to restore files"), mk.UserPath, mk.UserPath);
    if (!importDir.isEmpty()) mk.DoRestore(importDir);
  }

  if (mk.DestDir.isEmpty()) {
    // The folder chosen for the import is offered as the start of the backup folder dialog; it is
    // empty when nothing was imported.
    mk.DestDir = importDir;
    InfoDialogAt(DialogPos, BvTr("The program was started on this computer for the first time.\r\n"
                                 "Please select a directory where the mail data should be backed up."));
    const QString dir = ChooseDirectory(BvTr("Select destination directory"), mk.DestDir, GetUserProfileFolder());
    if (dir.isEmpty()) return false;
    mk.DestDir = RemoveTrailingDelimiter(dir);
    mk.RealDir = mk.DestDir;
  }
  // Signals are blocked so that filling the field does not pass for a change typed by the user.
  leBackupDir->blockSignals(true);
  leBackupDir->setText(mk.DestDir);
  leBackupDir->blockSignals(false);
  // From here on messages appear at the top panel instead of the centre of the screen.
  DialogPos = GetControlBottomLeft(paTop, DialogOffset);
  ShowFilterLists();
  pcBackup->setCurrentIndex(0);
  ReadBackupTask();
  return true;
}

// ---------------------------------------------------------------------------
// Settings and closing

bool TMainForm::WriteSettings() {
  // Works on a copy, so fields not set below keep the values they had. Mk().Config takes the copy
  // only after the file was written; after an error it still holds the old settings.
  TMailkeepConfig c = Mk().Config;
  const QPoint place = WindowPlace(this);
  c.Top = place.y();
  c.Left = place.x();
  c.BackupDirectory = Mk().DestDir;
  c.MailProfile = Mk().MailProfile;
  c.BackupCalendar = cbCalendar->isChecked();
  c.WaitTime = int(reWait->Value());
  c.StatusWindow = cbxStatus->currentIndex();
  c.ExcludedFiles = Mk().Task.ExcludedFiles;
  c.ExcludedTypes = Mk().Task.ExcludedTypes;
  c.ProgramName.clear();
  c.Version.clear();
  try {
    WriteMailkeepConfig(Mk().IniName, c);
  } catch (const EBvError &e) {
    ErrorDialog(e.Message());
    return false;
  }
  Mk().Config = c;
  return true;
}

// The window closes even when writing the settings fails, since the result of WriteSettings is not
// looked at. Closed comes last, because main ends the event loop on it.
void TMainForm::closeEvent(QCloseEvent *event) {
  // Only a window that showed its settings writes them back.
  if (FShown && !Mk().BuTaskName.isEmpty()) WriteSettings();
  FreeShellDirDialog();
  event->accept();
  Mk().WindowVisible = false;
  Q_EMIT Closed();
}

// Receives only the keys that the focused control has not used itself.
void TMainForm::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
    case Qt::Key_F1:
      bbHelpClick();
      return;
    case Qt::Key_F11:
      ShowFocusedHint();
      return;
    case Qt::Key_Escape:
      event->accept();  // Esc does not close a main window
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

// A short description of the focused control: a radio button's group, a
// labelled edit's hint or label, else its hint.
void TMainForm::ShowFocusedHint() {
  // The first text found wins: the log group's title, then the control's own hint, then the label
  // whose buddy it is. A label "&Backup directory" is shown as "Backup directory". With no text at
  // all nothing appears.
  QWidget *w = focusWidget();
  if (!w) return;
  QString text;
  if (qobject_cast<QRadioButton *>(w) && rgLog->isAncestorOf(w)) text = rgLog->title();
  if (text.isEmpty()) text = w->toolTip();
  if (text.isEmpty()) {
    for (QLabel *l : findChildren<QLabel *>())
      if (l->buddy() == w) text = QString(l->text()).remove(QLatin1Char('&'));  // no label here shows an "&&"
  }
  if (!text.isEmpty()) ShowTypedMessage(text, mdtCustom);
}
