/*
 * Builds the controls shared by the mail settings forms, moves an account into and out of them,
 * and sends the test mail. A form first calls the Build methods, then LoadHistories and
 * ShowAccount, since these use the controls and the sender and reply boxes are filled from the
 * loaded addresses. The password, the security mode and the fingerprint live in members, with the
 * controls only displaying them; FormAccount combines both into the result. While FSending is set,
 * closing the form turns into cancelling the mailer, which keeps the form alive until SendTestMail
 * has returned.
 */
#include "mail/ui/MailForm.h"

#include "StoredLists.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "mail/MailSetup.h"
#include "mail/mMailer10.h"
#include "mail/ui/MailFormSend.h"
#include "mail/ui/MailTestDlg.h"
#include "ui/controls/HListBox.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/NumUpDown.h"
#include "ui/controls/RangeEdit.h"
#include "ui/forms/BvUtilsUi.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/forms/StatusWindow.h"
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
#include <QScopeGuard>

#include <memory>

namespace {

// Every TCP port: a server may listen above 32767.
constexpr int MaxPort = 65535;
constexpr int ListHeight = 90;
// A fingerprint longer than this is shown in two lines.
constexpr int FingerprintLineChars = 48;
constexpr int PortEditMargin = 16;
constexpr int ButtonHeight = 34;
constexpr int IconButtonSize = 32;
constexpr int GlyphSize = 24;

// The mask of a password: one black circle per character.
QString PasswordMask(const QString &Password) { return QString(Password.size(), QChar(0x25CF)); }

}  // namespace

// The order of the names has to match the enum giOk to giTest, because buttons pick their image by
// index: "key" is sixth and so giPassword, 5. A form's own images follow from giFirstOwn.
TMailForm::TMailForm(QWidget *parent, const char *textDomain, const QString &HelpTopic, const QString &SenderName)
    : TBvDialog(parent, textDomain), FHelpTopic(HelpTopic), FSenderName(SenderName) {
  setObjectName(QStringLiteral("MailDialog"));
  imlGlyphs = new TSvgIconList(this, GlyphSize);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("add"), QStringLiteral("edit"),
                       QStringLiteral("delete"), QStringLiteral("key"), QStringLiteral("yes")});
}

// An empty FIniName means that no history was loaded; saving then would overwrite the stored
// addresses with an empty list. Otherwise hl is saved however the form was closed, so edits to the
// list survive Cancel. The exception is caught because one leaving a destructor would end the
// program.
TMailForm::~TMailForm() {
  if (FIniName.isEmpty()) return;
  try {
    SaveHistoryToFile(FIniName, MailHistory::Addresses, MailHistory::AddressPrefix, true, hl,
                      MailHistory::AddressCount, false);
  } catch (const EBvError &) {
    // A history that cannot be saved is no reason to bother the user.
  }
}

// The button shows only an image, so the hint serves as its accessible name as well. Glyph is an
// index into imlGlyphs.
TKxButton *TMailForm::NewButton(const char *Name, int Glyph, const QString &Hint) {
  auto *b = new TKxButton(this);
  b->setObjectName(QLatin1String(Name));
  b->SetImages(imlGlyphs);
  b->SetImageIndex(Glyph);
  b->setToolTip(Hint);
  b->setAccessibleName(Hint);
  b->setFixedSize(IconButtonSize, IconButtonSize);
  return b;
}

// Lays out a grid of five columns, with row counting on as lines are added. With SecureRow the
// lines are server 0, security 1, user 2, password 3, certificate box 4 and fingerprint 5; without
// it everything after the server moves up by one.
QGroupBox *TMailForm::BuildServerGroup(bool SecureRow, QWidget *PasswordExtra) {
  gbServer = new QGroupBox(Tr("SMTP server"), this);
  gbServer->setObjectName(QStringLiteral("gbServer"));
  auto *grid = new QGridLayout(gbServer);
  int row = 0;
  // Captures row by reference and so uses the current line: each label has to be placed before the
  // row++ of its control.
  auto label = [&](const QString &text, QWidget *buddy, int col) {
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
  // Room for six digits plus a margin, one more than the longest port, 65535, needs.
  edPort->setMaximumWidth(edPort->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + PortEditMargin);
  udPort = new TNumUpDown(gbServer);
  udPort->setObjectName(QStringLiteral("udPort"));
  udPort->SetAssociate(edPort);
  label(Tr("&Server:"), cbServer, 0);
  grid->addWidget(cbServer, row, 1, 1, 2);
  label(Tr("&Port:"), edPort, 3);
  auto *port = new QHBoxLayout;
  port->setSpacing(0);
  port->addWidget(edPort);
  port->addWidget(udPort);
  grid->addLayout(port, row++, 4);

  if (SecureRow) {
    NewSecureCombo(gbServer);
    label(Tr("Secure c&onnection:"), cbSecure, 0);
    grid->addWidget(cbSecure, row++, 1, 1, 4);
  }

  cbUser = new THistoryCombo(gbServer);
  cbUser->setObjectName(QStringLiteral("cbUser"));
  cbUser->setToolTip(Tr("User name for the SMTP server"));
  label(Tr("&User name:"), cbUser, 0);
  grid->addWidget(cbUser, row++, 1, 1, 4);

  edSmtpPwd = new QLineEdit(gbServer);
  edSmtpPwd->setObjectName(QStringLiteral("edSmtpPwd"));
  // Read-only because the field usually shows a mask. Typing into it would not reach MailPwd,
  // which changes through EnterSmtpPassword.
  edSmtpPwd->setReadOnly(true);
  edSmtpPwd->setToolTip(Tr("Click button to enter password"));
  bbPassword = NewButton("bbPassword", giPassword, Tr("Enter password"));
  connect(bbPassword, &QAbstractButton::clicked, this, &TMailForm::EnterSmtpPassword);
  label(Tr("Pass&word:"), edSmtpPwd, 0);
  grid->addWidget(edSmtpPwd, row, 1);
  grid->addWidget(bbPassword, row, 2, Qt::AlignLeft);
  if (PasswordExtra) grid->addWidget(PasswordExtra, row, 3, 1, 2);
  ++row;

  cbTrustCert = new QCheckBox(Tr("Trust the server's certi&ficate with this fingerprint (SHA-256):"), gbServer);
  cbTrustCert->setObjectName(QStringLiteral("cbTrustCert"));
  cbTrustCert->setToolTip(Tr("The server's certificate is taken although the system cannot vouch for it"));
  laFingerprint = new QLabel(gbServer);
  laFingerprint->setObjectName(QStringLiteral("laFingerprint"));
  laFingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
  laFingerprint->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  grid->addWidget(cbTrustCert, row++, 0, 1, 5);
  grid->addWidget(laFingerprint, row, 1, 1, 4);
  grid->setColumnStretch(1, 1);
  return gbServer;
}

void TMailForm::NewSecureCombo(QWidget *Parent) {
  cbSecure = new QComboBox(Parent);
  cbSecure->setObjectName(QStringLiteral("cbSecure"));
  // SecureModeChosen casts the index to TSecTransfer and ShowAccount uses the mode as an index, so
  // these entries must stay in the order of that enum.
  cbSecure->addItems({Tr("None"), Tr("If available (explicit)"), Tr("Require (explicit)"), Tr("Always (implicit)")});
  cbSecure->setToolTip(Tr("Use secure data connection"));
  // The activated signal comes only from a choice by the user, not from setCurrentIndex. Loading
  // an account therefore does not replace its port with a default one.
  connect(cbSecure, qOverload<int>(&QComboBox::activated), this, &TMailForm::SecureModeChosen);
}

// For forms that called BuildServerGroup without SecureRow. One of the two has to create cbSecure
// before ShowAccount, which uses it unchecked.
QGroupBox *TMailForm::BuildSecureGroup() {
  auto *group = new QGroupBox(Tr("Use secure data connection"), this);
  group->setObjectName(QStringLiteral("gbSecure"));
  NewSecureCombo(group);
  cbSecure->setAccessibleName(group->title());
  auto *row = new QHBoxLayout(group);
  row->addWidget(cbSecure);
  row->addStretch(1);
  return group;
}

QGroupBox *TMailForm::BuildAddressGroup() {
  gbAddresses = new QGroupBox(Tr("Addresses"), this);
  gbAddresses->setObjectName(QStringLiteral("gbAddresses"));
  AddressGrid = new QGridLayout(gbAddresses);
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
  // The double click makes its item current first, so EditRecipient, which takes no argument,
  // finds the right one.
  connect(lbRecipients, &QListWidget::itemDoubleClicked, this, &TMailForm::EditRecipient);
  btnAdd = NewButton("btnAdd", giAdd, Tr("Add recipient"));
  btnEdit = NewButton("btnEdit", giEdit, Tr("Edit recipient"));
  btnRemove = NewButton("btnRemove", giDelete, Tr("Remove recipient"));
  connect(btnAdd, &QAbstractButton::clicked, this, &TMailForm::AddRecipient);
  connect(btnEdit, &QAbstractButton::clicked, this, &TMailForm::EditRecipient);
  connect(btnRemove, &QAbstractButton::clicked, this, &TMailForm::RemoveRecipient);

  auto addLabel = [&](const QString &text, QWidget *buddy, int row) {
    auto *l = new QLabel(text, gbAddresses);
    l->setBuddy(buddy);
    AddressGrid->addWidget(l, row, 0, Qt::AlignTop);
  };
  addLabel(Tr("Se&nder:"), cbSender, 0);
  AddressGrid->addWidget(cbSender, 0, 1, 1, 2);
  addLabel(Tr("&Reply-To:"), cbReply, 1);
  AddressGrid->addWidget(cbReply, 1, 1, 1, 2);
  addLabel(Tr("Re&cipients:"), lbRecipients, 2);
  // The list spans rows 2 to 4, beside the three buttons. A form adds its own rows from
  // AddressGridRows, 5, on.
  AddressGrid->addWidget(lbRecipients, 2, 1, 3, 1);
  AddressGrid->addWidget(btnAdd, 2, 2);
  AddressGrid->addWidget(btnEdit, 3, 2);
  AddressGrid->addWidget(btnRemove, 4, 2, Qt::AlignTop);
  AddressGrid->setColumnStretch(1, 1);
  return gbAddresses;
}

QHBoxLayout *TMailForm::BuildButtonRow() {
  btnTest = new TKxButton(Tr("Send &test mail"), this);
  btnTest->setObjectName(QStringLiteral("btnTest"));
  btnTest->setToolTip(Tr("Send mail to check settings"));
  btnTest->SetImages(imlGlyphs);
  btnTest->SetImageIndex(giTest);
  btnTest->SetLayout(blGlyphLeft);
  btnTest->setMinimumHeight(ButtonHeight);
  connect(btnTest, &QAbstractButton::clicked, this, &TMailForm::SendTestMail);
  // Creates OKBtn and CancelBtn; the test button is then put in front of them.
  QHBoxLayout *row = NewOkCancelRow(this, imlGlyphs, giOk, OKBtn, CancelBtn, Tr("OK"), Tr("Cancel"));
  row->insertWidget(0, btnTest);
  return row;
}

bool TMailForm::LoadHistories(const QString &AIniName) {
  // FIniName also serves as the "already loaded" mark. A second call with another name changes
  // nothing, so the histories are saved to the file they were read from.
  if (!FIniName.isEmpty() || AIniName.isEmpty()) return false;
  FIniName = AIniName;
  cbServer->LoadFromIni(FIniName, MailHistory::Servers);
  cbUser->LoadFromIni(FIniName, MailHistory::Users);
  for (THistoryCombo *box : {cbServer, cbUser}) box->SetMaxItems(MailHistory::ComboCount);
  LoadHistoryFromFile(FIniName, MailHistory::Addresses, MailHistory::AddressPrefix, hl, MailHistory::AddressCount,
                      false);
  return true;
}

// Call it after LoadHistories: the sender and reply boxes take their entries from hl as it is now.
// Their texts are set after the filling, because adding entries to an emptied box changes its
// text.
void TMailForm::ShowAccount(const TMailAccount &Account) {
  cbServer->setCurrentText(Account.Host);
  cbUser->setCurrentText(Account.UserId);
  MailPwd = Account.Password;
  UpdatePasswordField();
  for (QComboBox *box : {cbSender, cbReply}) {
    box->clear();
    box->addItems(hl);
  }
  cbSender->setCurrentText(Account.Sender);
  cbReply->setCurrentText(Account.ReplyTo);
  fSecureMode = Account.Secure;
  cbSecure->setCurrentIndex(fSecureMode);
  edPort->SetValue(Account.Port);
  FCertFingerprint = Account.CertFingerprint;
  UpdateTrustBox();
  // A stored fingerprint means that the certificate was trusted, so its box starts ticked. Without
  // one the box is unticked, and UpdateTrustBox has hidden it.
  cbTrustCert->setChecked(!FCertFingerprint.isEmpty());
}

// Password and security mode come from the members, as edSmtpPwd may hold only the mask. The other
// texts are trimmed, so blanks around a host name or address are not stored.
TMailAccount TMailForm::FormAccount() const {
  TMailAccount a;
  a.Host = cbServer->currentText().trimmed();
  a.Port = int(edPort->Value());
  a.UserId = cbUser->currentText().trimmed();
  a.Password = MailPwd;
  a.Secure = fSecureMode;
  a.CertFingerprint = cbTrustCert->isChecked() ? FCertFingerprint : QString();
  a.Sender = cbSender->currentText().trimmed();
  a.ReplyTo = cbReply->currentText().trimmed();
  return a;
}

// Blank addresses are left out of the history. AddressCount is passed along as the limit for hl,
// the same one used for loading and saving.
void TMailForm::RememberInputs() {
  for (const QString &a : {cbReply->currentText().trimmed(), cbSender->currentText().trimmed()})
    if (!a.isEmpty()) AddToHistory(hl, a, MailHistory::AddressCount);
  for (THistoryCombo *b : {cbServer, cbUser}) b->AddItem(b->currentText().trimmed());
}

QStringList TMailForm::RecipientAddresses() const {
  QStringList list;
  for (int i = 0; i < lbRecipients->count(); ++i) list << lbRecipients->item(i)->text();
  return list;
}

QListWidgetItem *TMailForm::NewRecipientItem(const QString &Address) {
  auto *item = new QListWidgetItem(Address);
  lbRecipients->addItem(item);
  return item;
}

void TMailForm::UpdatePasswordField() {
  // cbShowPwd is null in a form without that box, and the password then stays masked.
  edSmtpPwd->setText(cbShowPwd && cbShowPwd->isChecked() ? MailPwd : PasswordMask(MailPwd));
}

void TMailForm::UpdateTrustBox() {
  // 32 bytes in two lines of 16.
  const QString fp = FCertFingerprint;
  const int half = int(fp.size()) / 2;
  // The separator in the middle gives way to the line break. SHA-256 as colon-separated pairs has
  // 95 characters: half is 47, left(47) holds the first 16 pairs, the colon at index 47 is skipped
  // and mid(48) holds the other 16. A text of up to 48 characters stays in one line.
  laFingerprint->setText(fp.size() > FingerprintLineChars ? fp.left(half) + QLatin1Char('\n') + fp.mid(half + 1) : fp);
  cbTrustCert->setVisible(!fp.isEmpty());
  laFingerprint->setVisible(!fp.isEmpty());
}

// ---------------------------------------------------------------- recipients

void TMailForm::AddRecipient() {
  QString address;
  // The input works on a copy, so whatever it does to the list does not touch hl.
  QStringList history = hl;
  if (!ShowInputTextDialog(QCursor::pos(), Tr("New mail recipient"), Tr("Address:"), false, QString(), &history,
                           false, address))
    return;
  address = address.trimmed();
  if (address.isEmpty()) return;
  // An address already listed is not added twice.
  const QList<QListWidgetItem *> found = lbRecipients->findItems(address, Qt::MatchFixedString);
  lbRecipients->setCurrentItem(found.isEmpty() ? NewRecipientItem(address) : found.first());
}

void TMailForm::EditRecipient() {
  QListWidgetItem *item = lbRecipients->currentItem();
  if (!item) return;
  QString address = item->text();
  QStringList history = hl;
  if (!ShowInputTextDialog(QCursor::pos(), Tr("Edit mail recipient"), Tr("Address:"), false, QString(), &history,
                           false, address))
    return;
  // Only the text changes; a check mark on the item stays. A blank input leaves the old address in
  // place.
  if (!address.trimmed().isEmpty()) item->setText(address.trimmed());
}

void TMailForm::RemoveRecipient() {
  const int row = lbRecipients->currentRow();
  if (row < 0) return;
  const QString question = SafeFormat(Tr("Remove recipient:\r\n%s\r\nfrom list?"), lbRecipients->item(row)->text());
  if (!ConfirmDialogAt(QCursor::pos(), question)) return;
  // takeItem hands the item over to the caller, who has to delete it. The selection then stays at
  // the same row or moves to the new last one: removing row 2 of three leaves two items and
  // selects row 1, removing row 0 selects row 0 again.
  delete lbRecipients->takeItem(row);
  if (lbRecipients->count() > 0) lbRecipients->setCurrentRow(qMin(row, lbRecipients->count() - 1));
}

void TMailForm::EnterSmtpPassword() {
  QString pwd;
  // A cancelled input returns before MailPwd is touched, so the old password stays.
  if (!EnterPassword(bbPassword->mapToGlobal(QPoint(0, bbPassword->height())), windowTitle(), pwd)) return;
  MailPwd = pwd;
  UpdatePasswordField();
}

void TMailForm::SecureModeChosen(int Index) {
  // Choosing the current mode again keeps a port typed by hand. A real change replaces it: with
  // 2525 entered, a switch to the implicit mode sets SmtpImplicitTlsPort, and a switch to any
  // other mode sets SmtpDefaultPort.
  if (Index == fSecureMode || Index < 0) return;
  fSecureMode = TSecTransfer(Index);
  edPort->SetValue(fSecureMode == stImplicit ? SmtpImplicitTlsPort : SmtpDefaultPort);
}

// ---------------------------------------------------------------- checks and keys

bool TMailForm::FailAt(QWidget *Focus, const QString &Text) {
  ErrorDialogAt(Focus->mapToGlobal(QPoint(0, Focus->height())), Text);
  Focus->setFocus();
  return false;
}

bool TMailForm::CheckServer() {
  return !cbServer->currentText().trimmed().isEmpty() || FailAt(cbServer, Tr("Please specify an SMTP server!"));
}

// Returns false even if the user enters an address in the input opened here; OK or the test has to
// be pressed again, which then runs all checks anew.
bool TMailForm::CheckRecipients() {
  if (lbRecipients->count() > 0) return true;
  ErrorDialogAt(lbRecipients->mapToGlobal(QPoint(0, 0)), Tr("Please specify at least one recipient!"));
  AddRecipient();
  return false;
}

void TMailForm::done(int Result) {
  // While the test mail is on its way, Cancel and Esc end it; the form stays.
  if (FSending) {
    if (fMailer) fMailer->Cancel();
    return;
  }
  // Only OK is checked; Cancel closes the form with whatever it holds. A failed check keeps it
  // open.
  if (Result == mrOk && !Validate()) return;
  TBvDialog::done(Result);
}

void TMailForm::closeEvent(QCloseEvent *Event) {
  // The close box gets the same treatment as Cancel in done(): the event is ignored, because
  // SendTestMail is still running on this object and uses its members afterwards.
  if (FSending) {
    if (fMailer) fMailer->Cancel();
    Event->ignore();
    return;
  }
  TBvDialog::closeEvent(Event);
}

bool TMailForm::FormKeyDown(QKeyEvent *Event) {
  if (Event->key() == Qt::Key_F1) {
    ShowHelp(FHelpTopic);
    return true;
  }
  return TBvDialog::FormKeyDown(Event);
}

// ---------------------------------------------------------------- test mail

void TMailForm::OfferCertificate() {
  if (!MailTestDlg::OfferServerCertificate(*fMailer, FCertFingerprint)) return;
  UpdateTrustBox();
  cbTrustCert->setChecked(true);
}

void TMailForm::SendTestMail() {
  // The first test stops a second click while a mail is on its way; the settings then have to pass
  // the same checks as for OK.
  if (FSending || !Validate()) return;
  std::unique_ptr<TmMailer> own;
  if (!fMailer) own = std::make_unique<TmMailer>();
  if (own) fMailer = own.get();
  // Runs before own is destroyed, as it is declared later, and so clears fMailer before a
  // temporary mailer is gone. The caller's mailer is left in place for the next test.
  const auto forget = qScopeGuard([this, &own] {
    if (own) fMailer = nullptr;
  });
  TmMailer &m = *fMailer;
  TMailContent content;
  content.SenderName = FSenderName;
  // Whatever their check marks: the test goes to every listed address.
  content.Recipients = RecipientAddresses().join(QLatin1Char(','));
  content.Subject = TestMailSubject();
  content.Body = {TestMailBody()};
  content.WriteLog = true;
  // FormAccount reads the controls, so the test uses what is on the screen now, before anything
  // has been accepted with OK.
  PrepareMailer(m, FormAccount(), content);
  if (FStatusOnTest) {
    if (!FStatus) {
      FStatus = new TStatusWindow(this);
      // Its Cancel (and Esc there) ends the test like the form's own.
      connect(FStatus->btnCancel, &QAbstractButton::clicked, this, [this] {
        if (FSending && fMailer) fMailer->Cancel();
      });
    }
    FStatus->ShowStatus(CenterOnMainForm, Tr("Checking mail settings"), Tr("Sending mail"), true, 0);
  }
  // One test at a time, and no closing under the running test.
  FSending = true;
  const bool ok = SendFromForm(*this, CancelBtn, m);
  // Cleared before the result windows open, so that the form can be closed again from here on.
  FSending = false;
  if (FStatus && FStatus->isVisible()) FStatus->hide();
  // The caller's mailer outlives the test and must not go on writing this log.
  m.SetWriteLogFile(false);
  // Ended by the user: nothing to report.
  if (m.Cancelled()) return;
  MailTestDlg::ShowMailTestDialog(MailTestDlg::TestMailResultText(m, ok), m.Logname(),
                                  ok ? mdtInformation : mdtError);
  // Comes after the result has been shown, and only on failure: a mail that went through needs no
  // exception for the certificate.
  if (!ok) OfferCertificate();
}
