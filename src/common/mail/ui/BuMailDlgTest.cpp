// The test mail of the mail settings dialog: sent with the form's settings
// through the caller's mailer, the result shown in the delivery-status window.
#include "mail/ui/BuMailDlg.h"

#include "BuConsts.h"
#include "StringUtils.h"
#include "mail/MailSetup.h"
#include "mail/mMailer10.h"
#include "mail/ui/MailFormSend.h"
#include "mail/ui/MailTestDlg.h"
#include "suite/BvUtils.h"
#include "suite/TaskLogs.h"
#include "ui/controls/HListBox.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/RangeEdit.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/forms/StatusWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QScopeGuard>

#include <memory>

namespace BuMailDlg {

namespace {
const QString TestLogFile = QStringLiteral("BvSmtp.log");
const QString TestHeloName = QStringLiteral("Borvane");
}  // namespace

QString TMailDialog::TestMailResult(bool Ok) const { return MailTestDlg::TestMailResultText(*fMailer, Ok); }

// Needs fMailer to be set, because the offer is made from the connection just tried. After a yes
// the box is shown and ticked, so the next test passes the fingerprint on.
void TMailDialog::OfferCertificate() {
  if (!MailTestDlg::OfferServerCertificate(*fMailer, FCertFingerprint)) return;
  UpdateTrustBox();
  cbTrustCert->setChecked(true);
}

void TMailDialog::SendTestMail() {
  if (FSending || !Validate()) return;
  std::unique_ptr<TmMailer> own;
  // Without a mailer from the caller, a temporary one serves this single test. It is put into
  // fMailer because the Cancel handlers and OfferCertificate reach the mailer through that
  // pointer.
  if (!fMailer) {
    own = std::make_unique<TmMailer>();
    own->SetContentType(ctUtf8);
    fMailer = own.get();
  }
  // Declared after own, so it runs before own is destroyed, on every way out: fMailer never points
  // to a deleted mailer. A mailer of the caller stays set.
  const auto forget = qScopeGuard([this, &own] {
    if (own) fMailer = nullptr;
  });
  // The status window is created at the first test and reused. Its handler reads fMailer at the
  // moment of the click, as each test may use a different temporary mailer.
  if (!FStatus) {
    FStatus = new TStatusWindow(this);
    // Its Cancel (and Esc there) ends the test like the form's own.
    connect(FStatus->btnCancel, &QAbstractButton::clicked, this, [this] {
      if (FSending && fMailer) fMailer->Cancel();
    });
  }
  FStatus->ShowStatus(CenterOnMainForm, Tr("Checking mail settings"), Tr("Sending mail"), true, 0);
  TmMailer &m = *fMailer;
  // The mailer may be the caller's and still hold an earlier mail, so body, attachments and extra
  // headers are emptied before they are set.
  m.ClearBody();
  m.SetSubject(TestMailSubject());
  m.AddToBody(TestMailBody());
  QStringList all;
  // The mode of a recipient is ignored here: the test also goes to those unticked or set to errors
  // only.
  for (const TRecipient &r : Recipients()) all << r.Address;
  m.SetRecipients(all.join(QLatin1Char(',')));
  m.SetHost(cbServer->currentText().trimmed());
  m.SetPort(int(edPort->Value()));
  m.SetUserId(cbUser->currentText().trimmed());
  m.SetPassword(MailPwd);
  m.SetSecureTransfer(fSecureMode);
  // With the box unticked an empty fingerprint is passed, which also replaces one left from an
  // earlier test.
  m.SetAcceptedFingerprint(cbTrustCert->isChecked() ? FCertFingerprint : QString());
  m.SetHeloName(TestHeloName);
  m.SetLogname(GetLogDir() + TestLogFile);
  m.SetWriteLogFile(true);
  const QString reply = cbReply->currentText().trimmed();
  const TMailAddress from =
      MailFromAddress(cbSender->currentText(), reply, cbUser->currentText(), QStringLiteral(BV_PRODUCT_NAME));
  m.SetFrom(from.Name, from.Address);
  m.Attachments().clear();
  m.ClearExtraHeaders();
  m.AddExtraHeader(QStringLiteral("User-Agent"), GetProgramTitle(4));
  // Reads the address back from the mailer, so it has to come after SetFrom.
  m.AddExtraHeader(QStringLiteral("Sender"), m.From().Address);
  m.AddExtraHeader(QStringLiteral("Reply-To"), reply);

  // One test at a time, and no closing under the running test.
  FSending = true;
  const bool ok = SendFromForm(*this, CancelBtn, m);
  FSending = false;
  if (FStatus->isVisible()) FStatus->hide();
  // Logging was switched on for the test only; a mailer of the caller must not go on writing to
  // the test log.
  m.SetWriteLogFile(false);
  // Ended by the user: nothing to report.
  if (m.Cancelled()) return;
  MailTestDlg::ShowMailTestDialog(TestMailResult(ok), m.Logname(), ok ? mdtInformation : mdtError);
  if (!ok) OfferCertificate();
}

}  // namespace BuMailDlg
