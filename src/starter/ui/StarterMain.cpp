// The main window: creation, the questions of a run, showing and storing the
// current group, showing and closing. The controls are built in
// StarterMainControls.cpp; the group and task handlers are in
// StarterMainGroups.cpp, the tools (logs, mail, shortcuts, applications) in
// StarterMainTools.cpp.
#include "StarterMain.h"

#include "AppDlg.h"
#include "BuConsts.h"
#include "GnuGetText.h"
#include "IniFileUtils.h"
#include "MailDlg.h"
#include "sched/ui/TaskSchedDlg.h"
#include "ProgramIdentity.h"
#include "ShortcutDlg.h"
#include "VersionInfo.h"
#include "mail/mMailer10.h"
#include "sched/WinTask.h"
#include "suite/BvUtils.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/NumUpDown.h"
#include "ui/controls/RangeEdit.h"
#include "ui/forms/BvUtilsUi.h"
#include "ui/forms/SelectDlg.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/forms/WinUtils.h"
#include "ui/forms/WindowPlace.h"
#include "ui/input/PwdDlg.h"
#include "ui/look/StyleUtils.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

namespace {

const QString HelpTopic = QStringLiteral("bv-starter.html");
const QString ApplicationsSection = QStringLiteral("Applications");
// The window's size before any is stored.
constexpr int DesignWidth = 760;
constexpr int DesignHeight = 640;
// The status-window modes that close after a while show "Close after".
bool ShowsWaitTime(int Status) { return Status == 1 || Status == 3; }

QString WithoutMnemonic(QString Text) { return Text.remove(QLatin1Char('&')); }

}  // namespace

TMainForm::TMainForm(const QStringList &Args, QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MainForm"));
  ChooseTaskFiles = [this](const QString &Dir, const QString &Title, const QString &Filter) {
    return QFileDialog::getOpenFileNames(this, Title, Dir, FileDialogFilters(Filter).join(QStringLiteral(";;")));
  };
  ChooseLogFile = [this](const QString &Dir, const QString &Title, const QString &Filter) {
    return QFileDialog::getOpenFileName(this, Title, Dir, FileDialogFilters(Filter).join(QStringLiteral(";;")));
  };
  BuildControls();
  ShortcutDialog = new TShortcutDialog(this);
  AppDialog = new TAppDialog(this);
  MailDialog = new MailDlg::TMailDialog(this);
  MailDialog->SetMailer(&FRun.Mailer());
  WireQuestions();
  FormCreate(Args);
  WireTaskWizard();
}

TMainForm::~TMainForm() { TTaskScheduleDialog::SetStarterCommandLineEditor({}); }

QString TMainForm::Caption() const { return BvTr("Start Borvane under different user account"); }

void TMainForm::WireQuestions() {
  // An unattended run's message closes by itself; without a display it goes
  // to standard error with its default answer (the message dialog does that).
  FRun.Ui.ShowError = [this](const QString &Text) {
    ErrorDialog(Text, FRun.Force ? UnattendedMessageDelay : 0);
  };
  FRun.Ui.QueryPassword = [this](const QString &Prompt, QString &Password) {
    // Without a display the question would answer itself with Cancel, which
    // would stop the groups after it too: nobody was asked.
    if (HeadlessMessages() && PendingMessageAnswers() == 0) return int(PasswordNotAsked);
    QString answer;
    if (QueryPassword(Caption(), Prompt, false, answer) != mrOk) return int(PasswordCancelled);
    Password = answer;
    return int(PasswordGiven);
  };
  FRun.Ui.SelectAction = [this](const QString &Question) {
    // Without a person the default answer is "Only backup" with the command
    // line's choice of ending other programs: what the command line asked for.
    TMessageRequest request;
    request.Title = QStringLiteral("Borvane");
    request.Message = Question;
    request.Type = mdtConfirm;
    request.DefaultAnswer = FRun.TermProgs ? SelectOptionChecked : 0;
    int answer = 0;
    if (!TakeDialogAnswer(request, answer)) {
      TButtonArray buttons(EndActionButtonCount);
      buttons[abOnlyBackup] = BvTr("&Only backup");
      buttons[abStandby] = BvTr("Backup + &Standby");
      buttons[abHibernate] = BvTr("Backup + &Hibernate");
      buttons[abLogOff] = BvTr("Backup + &Logoff");
      buttons[abRestart] = BvTr("Backup + &Restart");
      buttons[abShutdown] = BvTr("Backup + Sh&utdown");
      // No button is preselected: Enter does not decide for the user.
      answer = ShowSelectDialog(QStringLiteral("Borvane"), Question, mtConfirmation, fsfBold, buttons,
                                BvTr("&Terminate all running programs before starting backups"), 200,
                                int(buttons.size()) | (FRun.TermProgs ? SelectOptionChecked : 0));
    }
    if (answer < 0) return int(SelectActionCancelled);
    return (answer & ~SelectOptionChecked) + ((answer & SelectOptionChecked) ? int(SelectActionTerminateFlag) : 0);
  };
}

void TMainForm::FormCreate(const QStringList &Args) {
  setWindowTitle(Caption());
  resize(DesignWidth, DesignHeight);
  FRun.Settings.Top = WindowPlace(this).y();
  FRun.Settings.Left = WindowPlace(this).x();
  FRun.Create(Args);
  InitPrinterSettings(PrtSettings);
  if (QFileInfo::exists(FRun.MainIniName)) ReadPrinterSettings(FRun.MainIniName, BvKey::Printer, PrtSettings);
  cbMail->setChecked(FRun.Settings.MailData.Enabled);
  UserPwd.clear();
  TaskSchedStatus = ConnectTaskScheduler(TaskScheduler);

  InitStyleNames(QString::fromLatin1(DarkStyleNameWin10));
  if (FRun.UseDarkMode)
    SetDarkMode(true);
  else if (!CfgFileName.isEmpty() &&
           ReadBoolFromIni(CfgFileName, QStringLiteral("Config"), QStringLiteral("DarkMode"), false))
    ApplySystemDarkMode();
}

bool TMainForm::CheckForce() { return FRun.CheckForce(); }

void TMainForm::FormShow() {
  MailDialog->LoadFromIni(FRun.MainIniName);
  laVersion->setText(PrgVersionInfo.InternalName + GetBitnessText() + QStringLiteral(" (") +
                     GetProgramVersionText(3, QStringLiteral("0.0.0")) + QLatin1Char(')'));
  AppDialog->LoadFromIni(FRun.IniName, ApplicationsSection);
  // The window's stored place, kept on a monitor that is there.
  if (QFileInfo::exists(FRun.IniName)) RestoreWindowPlace(this, QPoint(FRun.Settings.Left, FRun.Settings.Top));
  TTaskGroups &groups = FRun.Settings.Groups;
  cbTasks->clear();
  for (int i = 0; i < groups.Count(); ++i) cbTasks->addItem(groups.At(i)->Desc);
  if (FRun.TaskIndex < 0) {
    FPlaceholder = groups.Add(BvTr("New group"));
    cbTasks->addItem(FPlaceholder->Desc);
    FRun.TaskIndex = groups.Count() - 1;
  }
  UpdateDelayControls();
  ShowGroup(FRun.TaskIndex);
  bbNewWinTask->setVisible(bool(NewTaskWizard));
  bbEditWinTask->setVisible(bool(EditTaskWizard));
}

TTaskProperties *TMainForm::CurrentGroup() const { return FRun.Settings.Groups.At(FRun.TaskIndex); }

int TMainForm::StatusIndex() const {
  for (int i = 0; i < rbStatus.size(); ++i)
    if (rbStatus[i]->isChecked()) return i;
  return 1;
}

void TMainForm::ShowGroup(int Index) {
  TTaskProperties *g = FRun.Settings.Groups.At(Index);
  if (!g) return;
  FRun.TaskIndex = Index;
  FRun.LastTask = g->Desc;
  cbTasks->setCurrentIndex(Index);
  edLogDir->setText(g->AltLogDir);
  bbShowPbLog->setEnabled(!g->AltLogDir.isEmpty() && QFileInfo(g->AltLogDir).isDir());
  edAccount->setText(g->User);
  UserPwd = g->Pwd;
  if (g->Pwd.isEmpty()) g->PwdPrompt = true;
  (g->PwdPrompt ? rbPwdPrompt : rbPwdFixed)->setChecked(true);
  rbStatus.value(g->Status, rbStatus.value(1))->setChecked(true);
  cbSplash->setChecked(g->NoSplash);
  cbSound->setChecked(g->PlaySound);
  cbParallel->setChecked(g->ParProc);
  cbRunAs->setChecked(g->RunAs);
  reDelay->SetValue(g->StartDelay);
  reWait->SetValue(g->Delay);
  lbTasks->clear();
  for (const TTaskEntry &t : g->Tasks) {
    auto *item = new QListWidgetItem(t.FileName, lbTasks);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(t.Enabled ? Qt::Checked : Qt::Unchecked);
  }
  if (lbTasks->count() > 0) lbTasks->setCurrentRow(0);
  UpdatePasswordControls();
  paStat->setVisible(ShowsWaitTime(StatusIndex()));
  UpdateDelayControls();
  SetTaskButtons();
}

void TMainForm::StoreGroup() {
  TTaskProperties *g = CurrentGroup();
  if (!g) return;
  FRun.LastTask = g->Desc;
  g->AltLogDir = edLogDir->text().trimmed();
  g->User = edAccount->text().trimmed();
  g->Pwd = UserPwd;
  g->PwdPrompt = rbPwdPrompt->isChecked() || g->Pwd.isEmpty();
  g->Status = StatusIndex();
  g->NoSplash = cbSplash->isChecked();
  g->PlaySound = cbSound->isChecked();
  g->ParProc = cbParallel->isChecked();
  g->RunAs = cbRunAs->isChecked();
  g->StartDelay = int(reDelay->Value());
  g->Delay = int(reWait->Value());
  g->ClearTasks();
  for (int i = 0; i < lbTasks->count(); ++i)
    g->AddTask(lbTasks->item(i)->text(), lbTasks->item(i)->checkState() == Qt::Checked);
}

void TMainForm::UpdateDelayControls() {
  const bool parallel = cbParallel->isChecked();
  for (QWidget *w : {static_cast<QWidget *>(cbDelay), static_cast<QWidget *>(reDelay),
                     static_cast<QWidget *>(udDelay), static_cast<QWidget *>(laDelayUnit)})
    w->setEnabled(parallel);
  cbDelay->setChecked(reDelay->Value() != 0);
}

bool TMainForm::SaveToIni() {
  TStarterSettings &s = FRun.Settings;
  s.Top = WindowPlace(this).y();
  s.Left = WindowPlace(this).x();
  s.Height = height();
  s.Width = width();
  s.LastTask = FRun.LastTask;
  // The group offered at the first start stays out of the file until the
  // user has given it something: an empty group would be kept for ever.
  const TTaskProperties *placeholder =
      FPlaceholder && FPlaceholder->Desc == BvTr("New group") && FPlaceholder->IsBlank() ? FPlaceholder : nullptr;
  try {
    ::SaveToIni(FRun.IniName, s, placeholder);
  } catch (const EBvError &e) {
    ErrorDialog(e.Message());
    return false;
  }
  return true;
}

void TMainForm::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!FFirstShow) return;
  FFirstShow = false;
  FormShow();
}

void TMainForm::closeEvent(QCloseEvent *event) {
  StoreGroup();
  SaveToIni();
  event->accept();
}

QString TMainForm::FocusedHint() const {
  const QWidget *w = focusWidget();
  if (!w) return QString();
  // A choice among several: the caption of its group.
  if (qobject_cast<const QRadioButton *>(w))
    if (auto *group = qobject_cast<const QGroupBox *>(w->parentWidget())) return group->title();
  if (auto *edit = qobject_cast<const QLineEdit *>(w)) {
    if (!edit->placeholderText().isEmpty()) return edit->placeholderText();
    if (!edit->toolTip().isEmpty()) return edit->toolTip();
    // A labelled edit without hint: its label.
    for (const QLabel *l : findChildren<QLabel *>())
      if (l->buddy() == w) return WithoutMnemonic(l->text());
  }
  return w->toolTip();
}

void TMainForm::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
    case Qt::Key_F1:
      ShowHelp(HelpTopic);
      return;
    case Qt::Key_F11: {
      const QString hint = FocusedHint();
      if (!hint.isEmpty()) ShowTypedMessage(hint, mdtCustom);
      return;
    }
    case Qt::Key_Escape:
      return;  // Esc does not close a main window
    default:
      QWidget::keyPressEvent(event);
  }
}
