/*
 * Edits one TMailData record in a modal form whose server, address and button parts come from the
 * TMailForm base. The constructor adds the "Show password", subject, log and enable controls.
 * Execute copies the record into the widgets, runs the dialog and copies the widgets back only on
 * OK, so a cancel leaves the caller's record as it was. While the dialog is open, edits of sender,
 * reply and user name refresh the line that names the fallback sender.
 */
#include "MailDlg.h"

#include "StringFormat.h"
#include "StringUtils.h"
#include "mail/MailSetup.h"
#include "starter/StarterMail.h"
#include "ui/controls/HListBox.h"
#include "ui/controls/KxButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace MailDlg {

namespace {

const QString HelpTopic = QStringLiteral("bv-starter.html#mail");

}  // namespace

TMailDialog::TMailDialog(QWidget *parent) : TMailForm(parent, DialogsDomain, HelpTopic, StarterSenderName) {
  setWindowTitle(Tr("Mail settings"));
  cbShowPwd = new QCheckBox(Tr("Show password"), this);
  cbShowPwd->setObjectName(QStringLiteral("cbShowPwd"));
  connect(cbShowPwd, &QCheckBox::toggled, this, &TMailDialog::ShowPasswordToggled);

  auto *top = new QVBoxLayout(this);
  top->addWidget(BuildServerGroup(false, cbShowPwd));
  gbSecure = BuildSecureGroup();
  top->addWidget(gbSecure);
  top->addWidget(BuildAddressGroup());
  // Needs gbAddresses and AddressGrid, so it comes after BuildAddressGroup.
  BuildAddressRows();
  cbMailLog = new QCheckBox(Tr("Write communication &log to file"), this);
  cbMailLog->setObjectName(QStringLiteral("cbMailLog"));
  cbMail = new QCheckBox(this);
  cbMail->setObjectName(QStringLiteral("cbMail"));
  top->addWidget(cbMailLog);
  top->addWidget(cbMail);
  top->addLayout(BuildButtonRow());
  LoadIcons({imlGlyphs});
}

void TMailDialog::BuildAddressRows() {
  edSubject = new QLineEdit(gbAddresses);
  edSubject->setObjectName(QStringLiteral("edSubject"));
  edSubject->setToolTip(Tr("Subject of the mail"));
  auto *subjectLabel = new QLabel(Tr("Su&bject:"), gbAddresses);
  subjectLabel->setBuddy(edSubject);
  // The subject and the sender line go into the two rows below the AddressGridRows rows of the
  // base's grid.
  AddressGrid->addWidget(subjectLabel, AddressGridRows, 0, Qt::AlignTop);
  AddressGrid->addWidget(edSubject, AddressGridRows, 1, 1, 2);
  laFromAddress = new QLabel(gbAddresses);
  laFromAddress->setObjectName(QStringLiteral("laFromAddress"));
  laFromAddress->setWordWrap(true);
  laFromAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
  AddressGrid->addWidget(laFromAddress, AddressGridRows + 1, 1, 1, 2);
  // The user name may be the address mails are sent from.
  for (QComboBox *box : {cbSender, cbReply, static_cast<QComboBox *>(cbUser)})
    connect(box, &QComboBox::editTextChanged, this, &TMailDialog::UpdateFromAddress);
}

void TMailDialog::UpdateFromAddress() {
  const QString sender = cbSender->currentText();
  const QString reply = cbReply->currentText();
  const bool fallback = NeedsFallbackSender(sender, reply);
  laFromAddress->setVisible(fallback);
  if (fallback)
    laFromAddress->setText(SafeFormat(Tr("Without a reply address, mails are sent from %s."),
                                      FallbackSenderAddress(cbUser->currentText())));
}

bool TMailDialog::Execute(const QString &Prompt, bool ShowPwd, TMailData &AMailDat) {
  cbShowPwd->setVisible(ShowPwd);
  // The dialog object is reused, so a tick left from the last opening is removed here.
  cbShowPwd->setChecked(false);
  cbMail->setText(Prompt);
  cbMail->setVisible(!Prompt.isEmpty());
  ShowAccount(MailAccountOf(AMailDat));
  // editTextChanged stays silent when ShowAccount leaves the texts as they were, so the line is
  // also brought up to date by hand.
  UpdateFromAddress();
  lbRecipients->clear();
  // Blank parts are dropped and the rest trimmed: "a, ,b" gives the two entries a and b.
  for (const QString &r : AMailDat.Recipients.split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (!r.trimmed().isEmpty()) NewRecipientItem(r.trimmed());
  if (lbRecipients->count() > 0) lbRecipients->setCurrentRow(0);
  edSubject->setText(AMailDat.Subject);
  cbMailLog->setChecked(AMailDat.WriteLog);
  cbMail->setChecked(AMailDat.Enabled);
  btnTest->setVisible(fMailer != nullptr);

  if (ShowModalAt(CenterOnMainForm) != mrOk) return false;

  StoreMailAccount(FormAccount(), AMailDat);
  AMailDat.Recipients = RecipientAddresses().join(QLatin1Char(','));
  AMailDat.Subject = edSubject->text();
  AMailDat.WriteLog = cbMailLog->isChecked();
  // With an empty Prompt the box was hidden and the user had no say, so Enabled keeps its value.
  if (!Prompt.isEmpty()) AMailDat.Enabled = cbMail->isChecked();
  RememberInputs();
  return true;
}

// The recipients are looked at only once the server check has passed.
bool TMailDialog::Validate() { return CheckServer() && CheckRecipients(); }

void TMailDialog::ShowPasswordToggled(bool) { UpdatePasswordField(); }

}  // namespace MailDlg
