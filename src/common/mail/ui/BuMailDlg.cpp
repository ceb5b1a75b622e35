#include "mail/ui/BuMailDlg.h"

#include "BuConsts.h"
#include "StoredLists.h"
#include "StringUtils.h"
#include "mail/mMailer10.h"
#include "ui/controls/HListBox.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/NumUpDown.h"
#include "ui/controls/RangeEdit.h"
#include "ui/forms/BvUtilsUi.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace BuMailDlg {

namespace {

const QString SecServers = QStringLiteral("SmtpServer");
const QString SecUsers = QStringLiteral("MailUser");
const QString SecSubjects = QStringLiteral("Subjects");
const QString SecAddresses = QStringLiteral("MailTo");
const QString AddressPrefix = QStringLiteral("Address");
const QString HelpTopic = QStringLiteral("bv-mailkeep.html#mail");
constexpr int MaxPort = 65535;
constexpr int ListHeight = 90;
constexpr int FingerprintLineChars = 48;
constexpr int ContentMinWidth = 320;
constexpr int ButtonHeight = 34;
constexpr int PortEditMargin = 16;

// Images of imlGlyphs.
enum { giOk = 0, giCancel, giAdd, giEdit, giDelete, giPassword, giPlaceholder, giTest };

// The mask of a password: one black circle per character.
QString PasswordMask(const QString &Password) { return QString(Password.size(), QChar(0x25CF)); }

}  // namespace

TMailDialog::TMailDialog(QWidget *parent) : TBvDialog(parent) {
  setObjectName(QStringLiteral("MailDialog"));
  setWindowTitle(Tr("E-Mail configuration"));
  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("add"), QStringLiteral("edit"),
                       QStringLiteral("delete"), QStringLiteral("app-edit"), QStringLiteral("placeholder"),
                       QStringLiteral("yes")});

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
  left->addWidget(BuildServerGroup());
  left->addWidget(BuildAddressGroup());
  columns->addLayout(left, 3);
  columns->addWidget(BuildContentGroup(), 2);
  top->addLayout(columns);

  btnTest = new TKxButton(Tr("Send test mail"), this);
  btnTest->setObjectName(QStringLiteral("btnTest"));
  btnTest->setToolTip(Tr("Send mail to check settings"));
  btnTest->SetImages(imlGlyphs);
  btnTest->SetImageIndex(giTest);
  btnTest->SetLayout(blGlyphLeft);
  btnTest->setMinimumHeight(ButtonHeight);
  connect(btnTest, &QAbstractButton::clicked, this, &TMailDialog::SendTestMail);
  QHBoxLayout *okRow = NewOkCancelRow(this, imlGlyphs, giOk, OKBtn, CancelBtn, Tr("OK"), Tr("Cancel"));
  okRow->insertWidget(0, btnTest);
  top->addLayout(okRow);
  LoadIcons({imlGlyphs});
}

TMailDialog::~TMailDialog() {
  if (FIniName.isEmpty()) return;
  try {
    SaveHistoryToFile(FIniName, SecAddresses, AddressPrefix, true, hl, MailAddressHistoryCount, false);
  } catch (const EBvError &) {
    // A history that cannot be saved is no reason to bother the user.
  }
}

TKxButton *TMailDialog::NewButton(const char *Name, int Glyph, const QString &Hint) {
  auto *b = new TKxButton(this);
  b->setObjectName(QLatin1String(Name));
  b->SetImages(imlGlyphs);
  b->SetImageIndex(Glyph);
  b->setToolTip(Hint);
  b->setAccessibleName(Hint);
  return b;
}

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

QGroupBox *TMailDialog::BuildServerGroup() {
  gbServer = new QGroupBox(Tr("SMTP server"), this);
  gbServer->setObjectName(QStringLiteral("gbServer"));
  auto *grid = new QGridLayout(gbServer);
  auto label = [&](const QString &text, QWidget *buddy, int row, int col) {
    auto *l = new QLabel(text, gbServer);
    l->setBuddy(buddy);
    grid->addWidget(l, row, col);
  };
  cbServer = new THistoryCombo(gbServer);
  cbServer->setObjectName(QStringLiteral("cbServer"));
  cbServer->setToolTip(Tr("Name of the SMTP server"));
  edPort = new TRangeEdit(gbServer);
  edPort->setObjectName(QStringLiteral("edPort"));
  edPort->SetMinValue(1);
  edPort->SetMaxValue(MaxPort);
  edPort->setToolTip(Tr("Port of the SMTP server"));
  edPort->setMaximumWidth(edPort->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + PortEditMargin);
  udPort = new TNumUpDown(gbServer);
  udPort->setObjectName(QStringLiteral("udPort"));
  udPort->SetAssociate(edPort);
  cbSecure = new QComboBox(gbServer);
  cbSecure->setObjectName(QStringLiteral("cbSecure"));
  cbSecure->addItems({Tr("None"), Tr("If available (explicit)"), Tr("Require (explicit)"), Tr("Always (implicit)")});
  cbSecure->setToolTip(Tr("Use secure data connection"));
  connect(cbSecure, qOverload<int>(&QComboBox::activated), this, &TMailDialog::SecureModeChosen);
  cbUser = new THistoryCombo(gbServer);
  cbUser->setObjectName(QStringLiteral("cbUser"));
  cbUser->setToolTip(Tr("User name for the SMTP server"));
  edSmtpPwd = new QLineEdit(gbServer);
  edSmtpPwd->setObjectName(QStringLiteral("edSmtpPwd"));
  edSmtpPwd->setReadOnly(true);
  edSmtpPwd->setToolTip(Tr("Click button to enter password"));
  bbPassword = NewButton("bbPassword", giPassword, Tr("Enter password"));
  connect(bbPassword, &QAbstractButton::clicked, this, &TMailDialog::EnterSmtpPassword);
  cbTrustCert = new QCheckBox(gbServer);
  cbTrustCert->setObjectName(QStringLiteral("cbTrustCert"));
  cbTrustCert->setText(Tr("Trust the server's certi&ficate with this fingerprint (SHA-256):"));
  cbTrustCert->setToolTip(Tr("The server's certificate is taken although the system cannot vouch for it"));
  laFingerprint = new QLabel(gbServer);
  laFingerprint->setObjectName(QStringLiteral("laFingerprint"));
  laFingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
  laFingerprint->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

  label(Tr("Server:"), cbServer, 0, 0);
  grid->addWidget(cbServer, 0, 1, 1, 2);
  label(Tr("Port:"), edPort, 0, 3);
  auto *port = new QHBoxLayout;
  port->setSpacing(0);
  port->addWidget(edPort);
  port->addWidget(udPort);
  grid->addLayout(port, 0, 4);
  label(Tr("Secure connection:"), cbSecure, 1, 0);
  grid->addWidget(cbSecure, 1, 1, 1, 4);
  label(Tr("User name:"), cbUser, 2, 0);
  grid->addWidget(cbUser, 2, 1, 1, 4);
  label(Tr("Password:"), edSmtpPwd, 3, 0);
  grid->addWidget(edSmtpPwd, 3, 1, 1, 3);
  grid->addWidget(bbPassword, 3, 4, Qt::AlignLeft);
  grid->addWidget(cbTrustCert, 4, 0, 1, 5);
  grid->addWidget(laFingerprint, 5, 1, 1, 4);
  grid->setColumnStretch(1, 1);
  for (QComboBox *box : {static_cast<QComboBox *>(cbServer), static_cast<QComboBox *>(cbUser)}) {
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(box, &QWidget::customContextMenuRequested, this, [this, box] { EditHistory(box); });
  }
  return gbServer;
}

QGroupBox *TMailDialog::BuildAddressGroup() {
  gbAddresses = new QGroupBox(Tr("Addresses"), this);
  gbAddresses->setObjectName(QStringLiteral("gbAddresses"));
  auto *grid = new QGridLayout(gbAddresses);
  cbSender = new QComboBox(gbAddresses);
  cbSender->setObjectName(QStringLiteral("cbSender"));
  cbSender->setEditable(true);
  cbSender->setToolTip(Tr("Mail address or name of the sender"));
  cbReply = new QComboBox(gbAddresses);
  cbReply->setObjectName(QStringLiteral("cbReply"));
  cbReply->setEditable(true);
  cbReply->setToolTip(Tr("Address for replies"));
  lbRecipients = new QListWidget(gbAddresses);
  lbRecipients->setObjectName(QStringLiteral("lbRecipients"));
  lbRecipients->setMinimumHeight(ListHeight);
  lbRecipients->setMouseTracking(true);
  connect(lbRecipients, &QListWidget::itemChanged, this, &TMailDialog::UpdateRecipientHint);
  connect(lbRecipients, &QListWidget::itemDoubleClicked, this, &TMailDialog::EditRecipient);
  btnAdd = NewButton("btnAdd", giAdd, Tr("Add recipient"));
  btnEdit = NewButton("btnEdit", giEdit, Tr("Edit recipient"));
  btnRemove = NewButton("btnRemove", giDelete, Tr("Remove recipient"));
  connect(btnAdd, &QAbstractButton::clicked, this, &TMailDialog::AddRecipient);
  connect(btnEdit, &QAbstractButton::clicked, this, &TMailDialog::EditRecipient);
  connect(btnRemove, &QAbstractButton::clicked, this, &TMailDialog::RemoveRecipient);
  laNote = new QLabel(Tr("Only recipients with checkmarks will receive a mail in any case"), gbAddresses);
  laNote->setObjectName(QStringLiteral("laNote"));
  laNote->setWordWrap(true);

  auto addLabel = [&](const QString &text, QWidget *buddy, int row) {
    auto *l = new QLabel(text, gbAddresses);
    l->setBuddy(buddy);
    grid->addWidget(l, row, 0, Qt::AlignTop);
  };
  addLabel(Tr("Sender:"), cbSender, 0);
  grid->addWidget(cbSender, 0, 1, 1, 2);
  addLabel(Tr("Reply-To:"), cbReply, 1);
  grid->addWidget(cbReply, 1, 1, 1, 2);
  addLabel(Tr("Recipients:"), lbRecipients, 2);
  grid->addWidget(lbRecipients, 2, 1, 3, 1);
  grid->addWidget(btnAdd, 2, 2);
  grid->addWidget(btnEdit, 3, 2);
  grid->addWidget(btnRemove, 4, 2, Qt::AlignTop);
  grid->addWidget(laNote, 5, 1, 1, 2);
  grid->setColumnStretch(1, 1);
  for (QComboBox *box : {cbSender, cbReply}) {
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(box, &QWidget::customContextMenuRequested, this, [this, box] { EditHistory(box); });
  }
  return gbAddresses;
}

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

void TMailDialog::Init(const QString &AIniName) {
  if (!FIniName.isEmpty() || AIniName.isEmpty()) return;
  FIniName = AIniName;
  cbServer->LoadFromIni(FIniName, SecServers);
  cbUser->LoadFromIni(FIniName, SecUsers);
  edSubject->LoadFromIni(FIniName, SecSubjects);
  for (THistoryCombo *box : {cbServer, cbUser, edSubject}) box->SetMaxItems(MailComboHistoryCount);
  LoadHistoryFromFile(FIniName, SecAddresses, AddressPrefix, hl, MailAddressHistoryCount, false);
}

void TMailDialog::SetPasswordMask() { edSmtpPwd->setText(PasswordMask(MailPwd)); }

void TMailDialog::UpdateTrustBox() {
  // 32 bytes in two lines of 16.
  const QString fp = FCertFingerprint;
  const int half = int(fp.size()) / 2;
  laFingerprint->setText(fp.size() > FingerprintLineChars ? fp.left(half) + QLatin1Char('\n') + fp.mid(half + 1) : fp);
  cbTrustCert->setVisible(!fp.isEmpty());
  laFingerprint->setVisible(!fp.isEmpty());
}

bool TMailDialog::Execute(TmMailer *AMailer, const QString &ATask, TMailData &AMailDat, TMailMode &AMode) {
  laTask->setText(ATask);
  const int colon = int(ATask.indexOf(QLatin1Char(':')));
  Action = colon < 0 ? ATask : ATask.left(colon);
  fMailer = AMailer;
  (AMode == mmError ? rbOnError : AMode == mmAlways ? rbAlways : rbNever)->setChecked(true);
  cbServer->setCurrentText(AMailDat.SMTP);
  cbUser->setCurrentText(AMailDat.Username);
  MailPwd = AMailDat.Password;
  SetPasswordMask();
  for (QComboBox *box : {cbSender, cbReply}) {
    box->clear();
    box->addItems(hl);
  }
  cbSender->setCurrentText(AMailDat.Sender);
  cbReply->setCurrentText(AMailDat.ReplyTo);
  lbRecipients->clear();
  for (const TRecipient &r : RecipientList(AMailDat.Recipients)) {
    auto *item = new QListWidgetItem(r.Address);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate);
    item->setCheckState(r.Mode == mmError ? Qt::PartiallyChecked : r.Mode == mmNone ? Qt::Unchecked : Qt::Checked);
    lbRecipients->addItem(item);
  }
  fSecureMode = AMailDat.SecureMode;
  cbSecure->setCurrentIndex(fSecureMode);
  edPort->SetValue(AMailDat.Port);
  (AMailDat.LogMode == mmAlways ? rbLogAlways : AMailDat.LogMode == mmError ? rbLogOnError : rbLogNever)
      ->setChecked(true);
  (AMailDat.ZipMode == zmEncrypt ? rbZipEncrypted : AMailDat.ZipMode == zmYes ? rbZipPlain : rbZipNo)->setChecked(true);
  gbZip->setEnabled(AMailDat.LogMode != mmNone);
  CryptPwd = AMailDat.CryptKey;
  edSubject->setCurrentText(AMailDat.Subject);
  lbAttachments->clear();
  lbAttachments->addItems(AttachmentList(AMailDat.Attachments));
  FCertFingerprint = AMailDat.CertFingerprint;
  UpdateTrustBox();
  cbTrustCert->setChecked(!FCertFingerprint.isEmpty());

  if (ShowModalAt(CenterOnMainForm) != mrOk) return false;

  AMode = rbOnError->isChecked() ? mmError : rbAlways->isChecked() ? mmAlways : mmNone;
  AMailDat.SMTP = cbServer->currentText().trimmed();
  AMailDat.Port = int(edPort->Value());
  AMailDat.Username = cbUser->currentText().trimmed();
  AMailDat.Password = MailPwd;
  AMailDat.Sender = cbSender->currentText().trimmed();
  AMailDat.ReplyTo = cbReply->currentText().trimmed();
  for (const QString &a : {AMailDat.ReplyTo, AMailDat.Sender})
    if (!a.isEmpty()) {
      hl.removeAll(a);
      hl.prepend(a);
    }
  AMailDat.Recipients = RecipientText(Recipients());
  AMailDat.SecureMode = fSecureMode;
  AMailDat.LogMode = rbLogAlways->isChecked() ? mmAlways : rbLogOnError->isChecked() ? mmError : mmNone;
  AMailDat.ZipMode = rbZipEncrypted->isChecked() ? zmEncrypt : rbZipPlain->isChecked() ? zmYes : zmNo;
  AMailDat.CryptKey = AMailDat.ZipMode == zmEncrypt ? CryptPwd : QString();
  AMailDat.Subject = edSubject->currentText();
  AMailDat.Attachments = AttachmentText(AttachmentEntries());
  AMailDat.CertFingerprint = cbTrustCert->isChecked() ? FCertFingerprint : QString();
  for (THistoryCombo *b : {cbServer, cbUser, edSubject}) b->AddItem(b->currentText());
  return true;
}

bool TMailDialog::Validate() {
  auto fail = [this](QWidget *focus, const QString &text) {
    ErrorDialogAt(focus->mapToGlobal(QPoint(0, focus->height())), text);
    focus->setFocus();
    return false;
  };
  if (cbServer->currentText().trimmed().isEmpty()) return fail(cbServer, Tr("Please specify an SMTP server!"));
  if (cbUser->currentText().trimmed().isEmpty()) return fail(cbUser, Tr("Please specify a user name!"));
  if (lbRecipients->count() == 0) {
    ErrorDialogAt(lbRecipients->mapToGlobal(QPoint(0, 0)), Tr("Please specify at least one recipient!"));
    AddRecipient();
    return false;
  }
  const QString at = QStringLiteral("@");
  if (!cbSender->currentText().contains(at) && !cbReply->currentText().contains(at))
    return fail(cbReply, Tr("Please specify a valid reply address!"));
  return true;
}

void TMailDialog::done(int Result) {
  // While the test mail is on its way, Cancel and Esc end it; the form stays.
  if (FSending) {
    if (fMailer) fMailer->Cancel();
    return;
  }
  if (Result == mrOk && !Validate()) return;
  TBvDialog::done(Result);
}

void TMailDialog::closeEvent(QCloseEvent *Event) {
  if (FSending) {
    if (fMailer) fMailer->Cancel();
    Event->ignore();
    return;
  }
  TBvDialog::closeEvent(Event);
}

void TMailDialog::showEvent(QShowEvent *Event) {
  TBvDialog::showEvent(Event);
  if (!Event->spontaneous()) SetShowHints(this, BvSettings.ViewSettings.ShowToolTips);
}

bool TMailDialog::FormKeyDown(QKeyEvent *Event) {
  if (Event->key() == Qt::Key_F1) {
    ShowHelp(HelpTopic);
    return true;
  }
  return TBvDialog::FormKeyDown(Event);
}

void TMailDialog::SecureModeChosen(int Index) {
  if (Index == fSecureMode || Index < 0) return;
  fSecureMode = TSecTransfer(Index);
  edPort->SetValue(fSecureMode == stImplicit ? SmtpImplicitTlsPort : SmtpDefaultPort);
}

bool ShowMailDialog(TmMailer *AMailer, const QString &ATask, TMailData &AMailDat, TMailMode &AMode) {
  TMailDialog dialog;
  dialog.Init(MainIniName);
  return dialog.Execute(AMailer, ATask, AMailDat, AMode);
}

}  // namespace BuMailDlg
