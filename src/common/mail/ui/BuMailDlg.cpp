/*
 * Lets the user edit the mail settings of a task in a modal dialog and writes them back only when
 * it is confirmed. The constructor builds the widgets, partly with helpers of TMailForm; Init then
 * fills the input histories, and Execute copies TMailData and the send mode into the widgets,
 * shows the dialog and copies them back. Validate holds the checks on the inputs. ShowMailDialog
 * runs these steps in the needed order on a dialog that lives for one call.
 */
#include "mail/ui/BuMailDlg.h"

#include "BuConsts.h"
#include "ProgramIdentity.h"
#include "ui/controls/HListBox.h"
#include "ui/controls/KxButtons.h"
#include "ui/forms/BvUtilsUi.h"
#include "ui/look/SvgIconList.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace BuMailDlg {

namespace {

const QString HelpTopic = QStringLiteral("bv-mailkeep.html#mail");
constexpr int ListHeight = 90;
constexpr int ContentMinWidth = 320;

// Images of imlGlyphs beyond the shared ones.
enum { giPlaceholder = TMailForm::giFirstOwn };

}  // namespace

TMailDialog::TMailDialog(QWidget *parent)
    : TMailForm(parent, DefaultDomain, HelpTopic, QStringLiteral(BV_PRODUCT_NAME)) {
  setWindowTitle(Tr("E-Mail configuration"));
  // giPlaceholder equals giFirstOwn, so this has to stay the first name added here; further images
  // need enum values in the same order as their names.
  imlGlyphs->AddNames({QStringLiteral("placeholder")});
  FStatusOnTest = true;

  laTask = new QLabel(this);
  laTask->setObjectName(QStringLiteral("laTask"));
  QFont bold = laTask->font();
  bold.setBold(true);
  laTask->setFont(bold);

  auto *top = new QVBoxLayout(this);
  top->addWidget(laTask);
  auto *columns = new QHBoxLayout;
  auto *left = new QVBoxLayout;
  left->addWidget(BuildModeGroup());
  left->addWidget(BuildServerGroup(true));
  left->addWidget(BuildAddressGroup());
  laNote = new QLabel(Tr("Only recipients with checkmarks will receive a mail in any case"), gbAddresses);
  laNote->setObjectName(QStringLiteral("laNote"));
  laNote->setWordWrap(true);
  AddressGrid->addWidget(laNote, AddressGridRows, 1, 1, 2);
  lbRecipients->setMouseTracking(true);
  // itemChanged also fires when code changes an item in the list, so the check states set in
  // Execute can reach UpdateRecipientHint as well as the user's clicks.
  connect(lbRecipients, &QListWidget::itemChanged, this, &TMailDialog::UpdateRecipientHint);
  columns->addLayout(left, 3);
  columns->addWidget(BuildContentGroup(), 2);
  top->addLayout(columns);
  top->addLayout(BuildButtonRow());
  // The casts give the list one element type, which the loop needs. Qt emits
  // customContextMenuRequested only under the CustomContextMenu policy, so both lines in the loop
  // belong together. The subject box gets the same treatment in BuildContentGroup.
  for (QComboBox *box : {static_cast<QComboBox *>(cbServer), static_cast<QComboBox *>(cbUser), cbSender, cbReply}) {
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(box, &QWidget::customContextMenuRequested, this, [this, box] { EditHistory(box); });
  }
  LoadIcons({imlGlyphs});
}

// The buttons exclude each other because they share gbMode as parent. Execute maps them to mmNone,
// mmError and mmAlways; the last belongs to rbAlways, whatever its label says.
QGroupBox *TMailDialog::BuildModeGroup() {
  gbMode = new QGroupBox(Tr("Send mail after action"), this);
  gbMode->setObjectName(QStringLiteral("gbMode"));
  rbNever = new QRadioButton(Tr("Never"), gbMode);
  rbNever->setObjectName(QStringLiteral("rbNever"));
  rbOnError = new QRadioButton(Tr("Only on errors"), gbMode);
  rbOnError->setObjectName(QStringLiteral("rbOnError"));
  rbAlways = new QRadioButton(Tr("As specified in list of recipients"), gbMode);
  rbAlways->setObjectName(QStringLiteral("rbAlways"));
  auto *row = new QHBoxLayout(gbMode);
  row->addWidget(rbNever);
  row->addWidget(rbOnError);
  row->addWidget(rbAlways);
  row->addStretch();
  return gbMode;
}

// Radio buttons exclude each other per parent widget. The log buttons are children of gbContent
// and the zip buttons of gbZip, so the two choices stay independent; giving both sets one parent
// would let a zip choice clear the log choice.
QGroupBox *TMailDialog::BuildContentGroup() {
  gbContent = new QGroupBox(Tr("Mail"), this);
  gbContent->setObjectName(QStringLiteral("gbContent"));
  gbContent->setMinimumWidth(ContentMinWidth);
  auto *box = new QVBoxLayout(gbContent);
  auto *subject = new QHBoxLayout;
  edSubject = new THistoryCombo(gbContent);
  edSubject->setObjectName(QStringLiteral("edSubject"));
  edSubject->setToolTip(Tr("Subject of the mail"));
  edSubject->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(edSubject, &QWidget::customContextMenuRequested, this, [this] { EditHistory(edSubject); });
  btnPlaceholder = NewButton("btnPlaceholder", giPlaceholder, Tr("Insert placeholder"));
  connect(btnPlaceholder, &QAbstractButton::clicked, this, &TMailDialog::InsertPlaceholder);
  auto *subjectLabel = new QLabel(Tr("Subject:"), gbContent);
  subjectLabel->setBuddy(edSubject);
  box->addWidget(subjectLabel);
  subject->addWidget(edSubject, 1);
  subject->addWidget(btnPlaceholder);
  box->addLayout(subject);

  auto *logLabel = new QLabel(Tr("Attach log file:"), gbContent);
  box->addWidget(logLabel);
  auto *logRow = new QHBoxLayout;
  rbLogAlways = new QRadioButton(Tr("Always"), gbContent);
  rbLogAlways->setObjectName(QStringLiteral("rbLogAlways"));
  rbLogOnError = new QRadioButton(Tr("Only on errors"), gbContent);
  rbLogOnError->setObjectName(QStringLiteral("rbLogOnError"));
  rbLogNever = new QRadioButton(Tr("Never"), gbContent);
  rbLogNever->setObjectName(QStringLiteral("rbLogNever"));
  for (QRadioButton *rb : {rbLogAlways, rbLogOnError, rbLogNever}) {
    logRow->addWidget(rb);
    // The clicked signal comes from the user's action and not from setChecked, so this handler
    // does not run while Execute loads the data.
    connect(rb, &QAbstractButton::clicked, this, &TMailDialog::LogModeClicked);
  }
  logRow->addStretch();
  box->addLayout(logRow);

  gbZip = new QGroupBox(Tr("Pack log file as zip"), gbContent);
  gbZip->setObjectName(QStringLiteral("gbZip"));
  auto *zipRow = new QHBoxLayout(gbZip);
  rbZipNo = new QRadioButton(Tr("No"), gbZip);
  rbZipNo->setObjectName(QStringLiteral("rbZipNo"));
  rbZipPlain = new QRadioButton(Tr("Plain text"), gbZip);
  rbZipPlain->setObjectName(QStringLiteral("rbZipPlain"));
  rbZipEncrypted = new QRadioButton(Tr("Encrypted"), gbZip);
  rbZipEncrypted->setObjectName(QStringLiteral("rbZipEncrypted"));
  for (QRadioButton *rb : {rbZipNo, rbZipPlain, rbZipEncrypted}) zipRow->addWidget(rb);
  zipRow->addStretch();
  // Only the encrypted choice has a handler, and loading a task that already uses it does not
  // trigger the handler.
  connect(rbZipEncrypted, &QAbstractButton::clicked, this, &TMailDialog::ZipModeClicked);
  box->addWidget(gbZip);

  auto *attLabel = new QLabel(Tr("Other attachments:"), gbContent);
  box->addWidget(attLabel);
  auto *attRow = new QHBoxLayout;
  lbAttachments = new QListWidget(gbContent);
  lbAttachments->setObjectName(QStringLiteral("lbAttachments"));
  lbAttachments->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lbAttachments->setMinimumHeight(ListHeight);
  attLabel->setBuddy(lbAttachments);
  btnAddAttachment = NewButton("btnAddAttachment", giAdd, Tr("Select files to be attached"));
  btnEditAttachment = NewButton("btnEditAttachment", giEdit, Tr("Edit selected attachment"));
  btnRemoveAttachment = NewButton("btnRemoveAttachment", giDelete, Tr("Remove attachments from list"));
  connect(btnAddAttachment, &QAbstractButton::clicked, this, &TMailDialog::AddAttachments);
  connect(btnEditAttachment, &QAbstractButton::clicked, this, &TMailDialog::EditAttachment);
  connect(btnRemoveAttachment, &QAbstractButton::clicked, this, &TMailDialog::RemoveAttachments);
  auto *attButtons = new QVBoxLayout;
  attButtons->addWidget(btnAddAttachment);
  attButtons->addWidget(btnEditAttachment);
  attButtons->addWidget(btnRemoveAttachment);
  attButtons->addStretch();
  attRow->addWidget(lbAttachments, 1);
  attRow->addLayout(attButtons);
  box->addLayout(attRow, 1);
  return gbContent;
}

// When LoadHistories returns false, the subject box keeps its empty history and default limit.
// Call this before Execute, so that the lists are filled when the dialog appears.
void TMailDialog::Init(const QString &AIniName) {
  if (!LoadHistories(AIniName)) return;
  edSubject->LoadFromIni(FIniName, MailHistory::Subjects);
  edSubject->SetMaxItems(MailHistory::ComboCount);
}

// Returns true when the dialog was confirmed. On any other result AMailDat and AMode keep their
// values, since they are written only after the modal call. AMailer is kept as a bare pointer and
// must stay alive while the dialog is in use.
bool TMailDialog::Execute(TmMailer *AMailer, const QString &ATask, TMailData &AMailDat, TMailMode &AMode) {
  laTask->setText(ATask);
  const int colon = int(ATask.indexOf(QLatin1Char(':')));
  // Takes the text before the first colon: "Backup: Documents" gives "Backup". Without a colon the
  // whole text is used, and a leading colon gives an empty action.
  Action = colon < 0 ? ATask : ATask.left(colon);
  fMailer = AMailer;
  (AMode == mmError ? rbOnError : AMode == mmAlways ? rbAlways : rbNever)->setChecked(true);
  ShowAccount(MailAccountOf(AMailDat));
  lbRecipients->clear();
  // The three check states carry the recipient's mode: partly checked for mmError, unchecked for
  // mmNone and checked for any other value.
  for (const TRecipient &r : RecipientList(AMailDat.Recipients))
    NewRecipientItem(r.Address)->setCheckState(r.Mode == mmError  ? Qt::PartiallyChecked
                                               : r.Mode == mmNone ? Qt::Unchecked
                                                                  : Qt::Checked);
  (AMailDat.LogMode == mmAlways ? rbLogAlways : AMailDat.LogMode == mmError ? rbLogOnError : rbLogNever)
      ->setChecked(true);
  (AMailDat.ZipMode == zmEncrypt ? rbZipEncrypted : AMailDat.ZipMode == zmYes ? rbZipPlain : rbZipNo)->setChecked(true);
  // Set here because checking a log button in code does not emit clicked, so LogModeClicked cannot
  // do it during loading.
  gbZip->setEnabled(AMailDat.LogMode != mmNone);
  CryptPwd = AMailDat.CryptKey;
  edSubject->setCurrentText(AMailDat.Subject);
  lbAttachments->clear();
  lbAttachments->addItems(AttachmentList(AMailDat.Attachments));

  if (ShowModalAt(CenterOnMainForm) != mrOk) return false;

  // From here on the dialog was confirmed. If neither of the tested buttons is checked, the mode
  // falls back to mmNone.
  AMode = rbOnError->isChecked() ? mmError : rbAlways->isChecked() ? mmAlways : mmNone;
  StoreMailAccount(FormAccount(), AMailDat);
  AMailDat.Recipients = RecipientText(Recipients());
  AMailDat.LogMode = rbLogAlways->isChecked() ? mmAlways : rbLogOnError->isChecked() ? mmError : mmNone;
  // A disabled gbZip still keeps its checked button, so the zip choice is stored even when no log
  // file is attached.
  AMailDat.ZipMode = rbZipEncrypted->isChecked() ? zmEncrypt : rbZipPlain->isChecked() ? zmYes : zmNo;
  // Reads the ZipMode stored just above, so the order matters. Any mode but zmEncrypt clears the
  // stored key.
  AMailDat.CryptKey = AMailDat.ZipMode == zmEncrypt ? CryptPwd : QString();
  AMailDat.Subject = edSubject->currentText();
  AMailDat.Attachments = AttachmentText(AttachmentEntries());
  // Inputs enter the histories only after a confirmed dialog; a cancelled one adds nothing here.
  RememberInputs();
  edSubject->AddItem(edSubject->currentText());
  return true;
}

// Stops at the first failed check, so the user is told of one problem at a time. A user name made
// of blanks counts as empty.
bool TMailDialog::Validate() {
  if (!CheckServer()) return false;
  if (cbUser->currentText().trimmed().isEmpty()) return FailAt(cbUser, Tr("Please specify a user name!"));
  if (!CheckRecipients()) return false;
  const QString at = QStringLiteral("@");
  if (!cbSender->currentText().contains(at) && !cbReply->currentText().contains(at))
    return FailAt(cbReply, Tr("Please specify a valid reply address!"));
  return true;
}

void TMailDialog::showEvent(QShowEvent *Event) {
  TMailForm::showEvent(Event);
  // Spontaneous show events come from the window system, for example when a minimized window is
  // restored. Skipping them applies the tool tip setting only when the program itself shows the
  // dialog.
  if (!Event->spontaneous()) SetShowHints(this, BvSettings.ViewSettings.ShowToolTips);
}

// Builds a new dialog for each call, so widget contents do not carry over from one task to the
// next except through the saved histories.
bool ShowMailDialog(TmMailer *AMailer, const QString &ATask, TMailData &AMailDat, TMailMode &AMode) {
  TMailDialog dialog;
  dialog.Init(MainIniName);
  return dialog.Execute(AMailer, ATask, AMailDat, AMode);
}

}  // namespace BuMailDlg
