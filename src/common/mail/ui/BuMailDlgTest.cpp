// The test mail of the mail settings dialog: sent with the form's settings
// through the caller's mailer, the result shown in the delivery-status window.
#include "mail/ui/BuMailDlg.h"

#include "BuConsts.h"
#include "StringUtils.h"
#include "mail/mMailer10.h"
#include "mail/ui/MailTestDlg.h"
#include "suite/BvUtils.h"
#include "suite/TaskLogs.h"
#include "ui/controls/HListBox.h"
#include "ui/controls/RangeEdit.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/forms/StatusWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QListWidget>
#include <QScopeGuard>

#include <memory>

namespace BuMailDlg {

namespace {
const QString TestLogFile = QStringLiteral("BvSmtp.log");
const QString TestHeloName = QStringLiteral("Borvane");
}  // namespace

QString TMailDialog::TestMailResult(bool Ok) const { return MailTestDlg::TestMailResultText(*fMailer, Ok); }

void TMailDialog::OfferCertificate() {
  if (!MailTestDlg::OfferServerCertificate(*fMailer, FCertFingerprint)) return;
  UpdateTrustBox();
  cbTrustCert->setChecked(true);
}

void TMailDialog::SendTestMail() {
  if (FSending || !Validate()) return;
  std::unique_ptr<TmMailer> own;
  if (!fMailer) {
    own = std::make_unique<TmMailer>();
    own->SetContentType(ctUtf8);
    fMailer = own.get();
  }
  const auto forget = qScopeGuard([this, &own] {
    if (own) fMailer = nullptr;
  });
  if (!FStatus) FStatus = new TStatusWindow(this);
  FStatus->ShowStatus(CenterOnMainForm, Tr("Checking mail settings"), Tr("Sending mail"), false, 0);
  TmMailer &m = *fMailer;
  m.ClearBody();
  m.SetSubject(QStringLiteral(BV_PRODUCT_NAME ": ") + Tr("Mail delivery test on ") +
               QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
  m.AddToBody(Tr("This is a test mail from ") + PrgVersionInfo.InternalName + QStringLiteral(" (") +
              PrgVersionInfo.Version + QLatin1Char(')'));
  QStringList all;
  for (const TRecipient &r : Recipients()) all << r.Address;
  m.SetRecipients(all.join(QLatin1Char(',')));
  m.SetHost(cbServer->currentText().trimmed());
  m.SetPort(int(edPort->Value()));
  m.SetUserId(cbUser->currentText().trimmed());
  m.SetPassword(MailPwd);
  m.SetSecureTransfer(fSecureMode);
  m.SetAcceptedFingerprint(cbTrustCert->isChecked() ? FCertFingerprint : QString());
  m.SetHeloName(TestHeloName);
  m.SetLogname(GetLogDir() + TestLogFile);
  m.SetWriteLogFile(true);
  const QString sender = cbSender->currentText().trimmed();
  const QString reply = cbReply->currentText().trimmed();
  if (!sender.contains(QLatin1Char('@')))
    m.SetFrom(sender, reply);
  else
    m.SetFrom(QStringLiteral(BV_PRODUCT_NAME), sender);
  m.Attachments().clear();
  m.ClearExtraHeaders();
  m.AddExtraHeader(QStringLiteral("User-Agent"), GetProgramTitle(4));
  m.AddExtraHeader(QStringLiteral("Sender"), m.From().Address);
  m.AddExtraHeader(QStringLiteral("Reply-To"), reply);

  // The form keeps painting while the mail goes out, but takes no input:
  // one test at a time, and no closing under the running test.
  FSending = true;
  setEnabled(false);
  const bool ok = m.Send() && m.ErrorList().isEmpty();
  setEnabled(true);
  FSending = false;
  if (FStatus->isVisible()) FStatus->hide();
  m.SetWriteLogFile(false);
  MailTestDlg::ShowMailTestDialog(TestMailResult(ok), m.Logname(), ok ? mdtInformation : mdtError);
  if (!ok) OfferCertificate();
}

}  // namespace BuMailDlg
