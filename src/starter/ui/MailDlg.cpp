#include "MailDlg.h"

#include "BuConsts.h"
#include "StoredLists.h"
#include "StringUtils.h"
#include "mail/MailSetup.h"
#include "mail/mMailer10.h"
#include "mail/ui/MailFormSend.h"
#include "mail/ui/MailTestDlg.h"
#include "starter/StarterMail.h"
#include "suite/BvUtils.h"
#include "ui/controls/HListBox.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/NumUpDown.h"
#include "ui/controls/RangeEdit.h"
#include "ui/forms/BvUtilsUi.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/input/InpText.h"
#include "ui/input/NewPwdDlg.h"
#include "ui/look/SvgIconList.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace MailDlg {

namespace {

const QString SecServers = QStringLiteral("SmtpServer");
const QString SecUsers = QStringLiteral("MailUser");
const QString SecAddresses = QStringLiteral("MailTo");
const QString AddressPrefix = QStringLiteral("Address");
const QString HelpTopic = QStringLiteral("bv-starter.html#mail");
// Every TCP port: a server may listen above 32767.
constexpr int MaxPort = 65535;
constexpr int ComboHistoryCount = 15;
constexpr int AddressHistoryCount = 50;
constexpr int ListHeight = 80;
constexpr int FingerprintLineChars = 48;
constexpr int PortEditMargin = 16;
constexpr int ButtonHeight = 34;
constexpr int IconButtonSize = 32;

// Images of imlGlyphs.
enum { giOk = 0, giCancel, giAdd, giEdit, giDelete, giPassword, giTest };

QString PasswordMask(const QString &Password) { return QString(Password.size(), QChar(0x25CF)); }

}  // namespace

TMailDialog::TMailDialog(QWidget *parent) : TBvDialog(parent, DialogsDomain) {
  setObjectName(QStringLiteral("MailDialog"));
  setWindowTitle(Tr("Mail settings"));
  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("add"), QStringLiteral("edit"),
                       QStringLiteral("delete"), QStringLiteral("key"), QStringLiteral("yes")});

  auto *top = new QVBoxLayout(this);
  top->addWidget(BuildServerGroup());
  top->addWidget(BuildSecureGroup());
  top->addWidget(BuildAddressGroup());
  cbMailLog = new QCheckBox(Tr("Write communication &log to file"), this);
  cbMailLog->setObjectName(QStringLiteral("cbMailLog"));
  cbMail = new QCheckBox(this);
  cbMail->setObjectName(QStringLiteral("cbMail"));
  top->addWidget(cbMailLog);
  top->addWidget(cbMail);

  btnTest = new TKxButton(Tr("Send &test mail"), this);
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
    SaveHistoryToFile(FIniName, SecAddresses, AddressPrefix, true, hl, AddressHistoryCount, false);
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
  b->setFixedSize(IconButtonSize, IconButtonSize);
  return b;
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
  edPort->SetValue(SmtpDefaultPort);
  edPort->setToolTip(Tr("Port of the SMTP server"));
  edPort->setMaximumWidth(edPort->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + PortEditMargin);
  udPort = new TNumUpDown(gbServer);
  udPort->setObjectName(QStringLiteral("udPort"));
  udPort->SetAssociate(edPort);
  cbUser = new THistoryCombo(gbServer);
  cbUser->setObjectName(QStringLiteral("cbUser"));
  cbUser->setToolTip(Tr("User name for the SMTP server"));
  // The user name may be the address mails are sent from.
  connect(cbUser, &QComboBox::editTextChanged, this, &TMailDialog::UpdateFromAddress);
  edSmtpPwd = new QLineEdit(gbServer);
  edSmtpPwd->setObjectName(QStringLiteral("edSmtpPwd"));
  edSmtpPwd->setReadOnly(true);
  edSmtpPwd->setToolTip(Tr("Click button to enter password"));
  bbPassword = NewButton("bbPassword", giPassword, Tr("Enter password"));
  connect(bbPassword, &QAbstractButton::clicked, this, &TMailDialog::EnterSmtpPassword);
  cbShowPwd = new QCheckBox(Tr("Show password"), gbServer);
  cbShowPwd->setObjectName(QStringLiteral("cbShowPwd"));
  connect(cbShowPwd, &QCheckBox::toggled, this, &TMailDialog::ShowPasswordToggled);
  cbTrustCert = new QCheckBox(Tr("Trust the server's certi&ficate with this fingerprint (SHA-256):"), gbServer);
  cbTrustCert->setObjectName(QStringLiteral("cbTrustCert"));
  cbTrustCert->setToolTip(Tr("The server's certificate is taken although the system cannot vouch for it"));
  laFingerprint = new QLabel(gbServer);
  laFingerprint->setObjectName(QStringLiteral("laFingerprint"));
  laFingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
  laFingerprint->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

  label(Tr("SMTP &server:"), cbServer, 0, 0);
  grid->addWidget(cbServer, 0, 1, 1, 2);
  label(Tr("&Port:"), edPort, 0, 3);
  auto *port = new QHBoxLayout;
  port->setSpacing(0);
  port->addWidget(edPort);
  port->addWidget(udPort);
  grid->addLayout(port, 0, 4);
  label(Tr("&User name:"), cbUser, 1, 0);
  grid->addWidget(cbUser, 1, 1, 1, 4);
  label(Tr("Pass&word:"), edSmtpPwd, 2, 0);
  grid->addWidget(edSmtpPwd, 2, 1);
  grid->addWidget(bbPassword, 2, 2, Qt::AlignLeft);
  grid->addWidget(cbShowPwd, 2, 3, 1, 2);
  grid->addWidget(cbTrustCert, 3, 0, 1, 5);
  grid->addWidget(laFingerprint, 4, 1, 1, 4);
  grid->setColumnStretch(1, 1);
  return gbServer;
}

QGroupBox *TMailDialog::BuildSecureGroup() {
  gbSecure = new QGroupBox(Tr("Use secure data connection"), this);
  gbSecure->setObjectName(QStringLiteral("gbSecure"));
  cbSecure = new QComboBox(gbSecure);
  cbSecure->setObjectName(QStringLiteral("cbSecure"));
  cbSecure->addItems({Tr("None"), Tr("If available (explicit)"), Tr("Require (explicit)"), Tr("Always (implicit)")});
  cbSecure->setAccessibleName(gbSecure->title());
  connect(cbSecure, qOverload<int>(&QComboBox::activated), this, &TMailDialog::SecureModeChosen);
  auto *row = new QHBoxLayout(gbSecure);
  row->addWidget(cbSecure);
  row->addStretch(1);
  return gbSecure;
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
  connect(lbRecipients, &QListWidget::itemDoubleClicked, this, &TMailDialog::EditRecipient);
  btnAdd = NewButton("btnAdd", giAdd, Tr("Add recipient"));
  btnEdit = NewButton("btnEdit", giEdit, Tr("Edit recipient"));
  btnRemove = NewButton("btnRemove", giDelete, Tr("Remove recipient"));
  connect(btnAdd, &QAbstractButton::clicked, this, &TMailDialog::AddRecipient);
  connect(btnEdit, &QAbstractButton::clicked, this, &TMailDialog::EditRecipient);
  connect(btnRemove, &QAbstractButton::clicked, this, &TMailDialog::RemoveRecipient);
  edSubject = new QLineEdit(gbAddresses);
  edSubject->setObjectName(QStringLiteral("edSubject"));
  edSubject->setToolTip(Tr("Subject of the mail"));
  laFromAddress = new QLabel(gbAddresses);
  laFromAddress->setObjectName(QStringLiteral("laFromAddress"));
  laFromAddress->setWordWrap(true);
  laFromAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
  for (QComboBox *box : {cbSender, cbReply})
    connect(box, &QComboBox::editTextChanged, this, &TMailDialog::UpdateFromAddress);

  auto addLabel = [&](const QString &text, QWidget *buddy, int row) {
    auto *l = new QLabel(text, gbAddresses);
    l->setBuddy(buddy);
    grid->addWidget(l, row, 0, Qt::AlignTop);
  };
  addLabel(Tr("Se&nder:"), cbSender, 0);
  grid->addWidget(cbSender, 0, 1, 1, 2);
  addLabel(Tr("&Reply-To:"), cbReply, 1);
  grid->addWidget(cbReply, 1, 1, 1, 2);
  addLabel(Tr("Re&cipients:"), lbRecipients, 2);
  grid->addWidget(lbRecipients, 2, 1, 3, 1);
  grid->addWidget(btnAdd, 2, 2);
  grid->addWidget(btnEdit, 3, 2);
  grid->addWidget(btnRemove, 4, 2, Qt::AlignTop);
  addLabel(Tr("Su&bject:"), edSubject, 5);
  grid->addWidget(edSubject, 5, 1, 1, 2);
  grid->addWidget(laFromAddress, 6, 1, 1, 2);
  grid->setColumnStretch(1, 1);
  return gbAddresses;
}

void TMailDialog::LoadFromIni(const QString &AIniName) {
  if (!FIniName.isEmpty() || AIniName.isEmpty()) return;
  FIniName = AIniName;
  cbServer->LoadFromIni(FIniName, SecServers);
  cbUser->LoadFromIni(FIniName, SecUsers);
  for (THistoryCombo *box : {cbServer, cbUser}) box->SetMaxItems(ComboHistoryCount);
  LoadHistoryFromFile(FIniName, SecAddresses, AddressPrefix, hl, AddressHistoryCount, false);
}

void TMailDialog::UpdatePasswordField() {
  edSmtpPwd->setText(cbShowPwd->isChecked() ? MailPwd : PasswordMask(MailPwd));
}

void TMailDialog::UpdateFromAddress() {
  if (!laFromAddress) return;  // still being built
  const QString sender = cbSender->currentText();
  const QString reply = cbReply->currentText();
  const bool fallback = NeedsFallbackSender(sender, reply);
  laFromAddress->setVisible(fallback);
  if (fallback)
    laFromAddress->setText(SafeFormat(Tr("Without a reply address, mails are sent from %s."),
                                      FallbackSenderAddress(cbUser->currentText())));
}

void TMailDialog::UpdateTrustBox() {
  const QString fp = FCertFingerprint;
  const int half = int(fp.size()) / 2;
  laFingerprint->setText(fp.size() > FingerprintLineChars ? fp.left(half) + QLatin1Char('\n') + fp.mid(half + 1) : fp);
  cbTrustCert->setVisible(!fp.isEmpty());
  laFingerprint->setVisible(!fp.isEmpty());
}

bool TMailDialog::Execute(const QString &Prompt, bool ShowPwd, TMailData &AMailDat) {
  cbShowPwd->setVisible(ShowPwd);
  cbShowPwd->setChecked(false);
  cbMail->setText(Prompt);
  cbMail->setVisible(!Prompt.isEmpty());
  cbServer->setCurrentText(AMailDat.SMTP);
  edPort->SetValue(AMailDat.Port);
  cbUser->setCurrentText(AMailDat.Username);
  MailPwd = AMailDat.Password;
  UpdatePasswordField();
  for (QComboBox *box : {cbSender, cbReply}) {
    box->clear();
    box->addItems(hl);
  }
  cbSender->setCurrentText(AMailDat.Sender);
  cbReply->setCurrentText(AMailDat.ReplyTo);
  UpdateFromAddress();
  lbRecipients->clear();
  for (const QString &r : AMailDat.Recipients.split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (!r.trimmed().isEmpty()) lbRecipients->addItem(r.trimmed());
  if (lbRecipients->count() > 0) lbRecipients->setCurrentRow(0);
  fSecureMode = TSecTransfer(qBound(0, AMailDat.SecureMode, SecTransferCount - 1));
  cbSecure->setCurrentIndex(fSecureMode);
  edSubject->setText(AMailDat.Subject);
  cbMailLog->setChecked(AMailDat.WriteLog);
  cbMail->setChecked(AMailDat.Enabled);
  FCertFingerprint = AMailDat.CertFingerprint;
  UpdateTrustBox();
  cbTrustCert->setChecked(!FCertFingerprint.isEmpty());
  btnTest->setVisible(fMailer != nullptr);

  if (ShowModalAt(CenterOnMainForm) != mrOk) return false;

  const bool enabled = Prompt.isEmpty() ? AMailDat.Enabled : cbMail->isChecked();
  AMailDat = FormData();
  AMailDat.Enabled = enabled;
  for (const QString &a : {AMailDat.ReplyTo, AMailDat.Sender})
    if (!a.isEmpty()) AddToHistory(hl, a, AddressHistoryCount);
  for (THistoryCombo *b : {cbServer, cbUser}) b->AddItem(b->currentText().trimmed());
  return true;
}

TMailData TMailDialog::FormData() const {
  TMailData d;
  d.SMTP = cbServer->currentText().trimmed();
  d.Port = int(edPort->Value());
  d.Username = cbUser->currentText().trimmed();
  d.Password = MailPwd;
  d.Sender = cbSender->currentText().trimmed();
  d.ReplyTo = cbReply->currentText().trimmed();
  QStringList recipients;
  for (int i = 0; i < lbRecipients->count(); ++i) recipients << lbRecipients->item(i)->text();
  d.Recipients = recipients.join(QLatin1Char(','));
  d.SecureMode = fSecureMode;
  d.Subject = edSubject->text();
  d.WriteLog = cbMailLog->isChecked();
  d.Enabled = cbMail->isChecked();
  d.CertFingerprint = cbTrustCert->isChecked() ? FCertFingerprint : QString();
  return d;
}

bool TMailDialog::Validate() {
  if (cbServer->currentText().trimmed().isEmpty()) {
    ErrorDialogAt(cbServer->mapToGlobal(QPoint(0, cbServer->height())), Tr("Please specify an SMTP server!"));
    cbServer->setFocus();
    return false;
  }
  if (lbRecipients->count() == 0) {
    ErrorDialogAt(lbRecipients->mapToGlobal(QPoint(0, 0)), Tr("Please specify at least one recipient!"));
    AddRecipient();
    return false;
  }
  return true;
}

void TMailDialog::done(int Result) {
  // While a test mail is on its way, Cancel and Esc end it; the form stays.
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

bool TMailDialog::FormKeyDown(QKeyEvent *Event) {
  if (Event->key() == Qt::Key_F1) {
    ShowHelp(HelpTopic);
    return true;
  }
  return TBvDialog::FormKeyDown(Event);
}

void TMailDialog::AddRecipient() {
  QString address;
  QStringList history = hl;
  if (!ShowInputTextDialog(QCursor::pos(), Tr("New mail recipient"), Tr("Address:"), false, QString(), &history,
                           false, address))
    return;
  address = address.trimmed();
  if (address.isEmpty()) return;
  const QList<QListWidgetItem *> found = lbRecipients->findItems(address, Qt::MatchFixedString);
  if (!found.isEmpty()) {
    lbRecipients->setCurrentItem(found.first());
    return;
  }
  lbRecipients->addItem(address);
  lbRecipients->setCurrentRow(lbRecipients->count() - 1);
}

void TMailDialog::EditRecipient() {
  QListWidgetItem *item = lbRecipients->currentItem();
  if (!item) return;
  QString address = item->text();
  QStringList history = hl;
  if (!ShowInputTextDialog(QCursor::pos(), Tr("Edit mail recipient"), Tr("Address:"), false, QString(), &history,
                           false, address))
    return;
  if (!address.trimmed().isEmpty()) item->setText(address.trimmed());
}

void TMailDialog::RemoveRecipient() {
  const int row = lbRecipients->currentRow();
  if (row < 0) return;
  const QString question = SafeFormat(Tr("Remove recipient:\r\n%s\r\nfrom list?"), lbRecipients->item(row)->text());
  if (!ConfirmDialogAt(QCursor::pos(), question)) return;
  delete lbRecipients->takeItem(row);
  if (lbRecipients->count() > 0) lbRecipients->setCurrentRow(qMin(row, lbRecipients->count() - 1));
}

void TMailDialog::EnterSmtpPassword() {
  QString pwd;
  if (!EnterPassword(bbPassword->mapToGlobal(QPoint(0, bbPassword->height())), windowTitle(), pwd)) return;
  MailPwd = pwd;
  UpdatePasswordField();
}

void TMailDialog::ShowPasswordToggled(bool) { UpdatePasswordField(); }

void TMailDialog::SecureModeChosen(int Index) {
  if (Index == fSecureMode || Index < 0) return;
  fSecureMode = TSecTransfer(Index);
  edPort->SetValue(fSecureMode == stImplicit ? SmtpImplicitTlsPort : SmtpDefaultPort);
}

void TMailDialog::SendTestMail() {
  if (FSending || !fMailer || !Validate()) return;
  TMailData d = FormData();
  d.WriteLog = true;
  PrepareErrorMail(*fMailer, d, {TestMailBody()});
  // The test's own subject, whatever the error report's says.
  fMailer->SetSubject(TestMailSubject());
  FSending = true;
  const bool ok = SendFromForm(*this, CancelBtn, *fMailer);
  FSending = false;
  fMailer->SetWriteLogFile(false);
  // Ended by the user: nothing to report.
  if (fMailer->Cancelled()) return;
  MailTestDlg::ShowMailTestDialog(MailTestDlg::TestMailResultText(*fMailer, ok), fMailer->Logname(),
                                  ok ? mdtInformation : mdtError);
  if (!ok && MailTestDlg::OfferServerCertificate(*fMailer, FCertFingerprint)) {
    UpdateTrustBox();
    cbTrustCert->setChecked(true);
  }
}

}  // namespace MailDlg
