#pragma once
// "Mail settings": BvStarter's one mail configuration for its error report
// (MailDlg::TMailData, section [Mail] of BvStarter.ini). What it shares with
// Mailkeep's mail settings (the server and address groups, the test mail
// through the caller's mailer, the histories in Borvane.ini) is TMailForm's.
#include "starter/MailData.h"
#include "mail/ui/MailForm.h"

#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class TmMailer;

namespace MailDlg {

class TMailDialog : public TMailForm {
  Q_OBJECT
 public:
  explicit TMailDialog(QWidget *parent = nullptr);

  // The record's defaults (the dialog's state is not used).
  static void DefaultValues(TMailData &AMailDat) { MailDlg::DefaultValues(AMailDat); }
  // Only the first call with a non-empty name counts: loads the server, user
  // and address histories from AIniName.
  void LoadFromIni(const QString &AIniName) { LoadHistories(AIniName); }
  // The mailer of the test mail (the caller's; none: no test mail).
  void SetMailer(TmMailer *AMailer) { fMailer = AMailer; }
  // Fills the form from AMailDat; Prompt captions "Enable mail delivery"
  // (hidden when empty), ShowPwd offers "Show password". OK gives true with
  // AMailDat updated.
  bool Execute(const QString &Prompt, bool ShowPwd, TMailData &AMailDat);

  // What OK checks: a server and at least one recipient (false after showing
  // what is missing).
  bool Validate() override;
  void ShowPasswordToggled(bool Show);

  QGroupBox *gbSecure;
  QLineEdit *edSubject;
  // Says which address mails go out from when neither the sender nor a
  // reply address names one.
  QLabel *laFromAddress = nullptr;
  QCheckBox *cbMailLog;
  QCheckBox *cbMail;

 private:
  void BuildAddressRows();
  void UpdateFromAddress();
};

}  // namespace MailDlg
