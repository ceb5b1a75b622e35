#pragma once
// "Mail settings": BvStarter's one mail configuration for its error report
// (MailDlg::TMailData, section [Mail] of BvStarter.ini). The server, user and
// address histories live in Borvane.ini, shared with the other mail dialogs
// of the suite. A test mail goes through the caller's mailer; a server whose
// certificate the system cannot vouch for can be trusted there by its
// fingerprint, which the settings keep.
#include "starter/MailData.h"
#include "mail/MailTypes.h"
#include "ui/forms/BvDialog.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class THistoryCombo;
class TKxButton;
class TNumUpDown;
class TRangeEdit;
class TSvgIconList;
class TmMailer;

namespace MailDlg {

class TMailDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TMailDialog(QWidget *parent = nullptr);
  // Writes the histories back to the file given to LoadFromIni.
  ~TMailDialog() override;

  // The record's defaults (the dialog's state is not used).
  static void DefaultValues(TMailData &AMailDat) { MailDlg::DefaultValues(AMailDat); }
  // Only the first call with a non-empty name counts: loads the server, user
  // and address histories from AIniName.
  void LoadFromIni(const QString &AIniName);
  // The mailer of the test mail (the caller's; none: no test mail).
  void SetMailer(TmMailer *AMailer) { fMailer = AMailer; }
  // Fills the form from AMailDat; Prompt captions "Enable mail delivery"
  // (hidden when empty), ShowPwd offers "Show password". OK gives true with
  // AMailDat updated.
  bool Execute(const QString &Prompt, bool ShowPwd, TMailData &AMailDat);

  // What OK checks: a server and at least one recipient (false after showing
  // what is missing).
  bool Validate();
  void AddRecipient();
  void EditRecipient();
  void RemoveRecipient();
  void EnterSmtpPassword();
  void ShowPasswordToggled(bool Show);
  void SecureModeChosen(int Index);
  void SendTestMail();

  TSvgIconList *imlGlyphs;
  QGroupBox *gbServer;
  THistoryCombo *cbServer;
  TRangeEdit *edPort;
  TNumUpDown *udPort;
  THistoryCombo *cbUser;
  QLineEdit *edSmtpPwd;
  TKxButton *bbPassword;
  QCheckBox *cbShowPwd;
  QCheckBox *cbTrustCert;
  QLabel *laFingerprint;
  QGroupBox *gbSecure;
  QComboBox *cbSecure;
  QGroupBox *gbAddresses;
  QComboBox *cbSender;
  QComboBox *cbReply;
  QListWidget *lbRecipients;
  TKxButton *btnAdd;
  TKxButton *btnEdit;
  TKxButton *btnRemove;
  QLineEdit *edSubject;
  // Says which address mails go out from when neither the sender nor a
  // reply address names one.
  QLabel *laFromAddress = nullptr;
  QCheckBox *cbMailLog;
  QCheckBox *cbMail;
  TKxButton *btnTest;
  TKxButton *OKBtn;
  TKxButton *CancelBtn;

  QString FIniName;
  QString MailPwd;  // the password being edited
  QStringList hl;   // the address history
  TSecTransfer fSecureMode = stNone;
  QString FCertFingerprint;

 protected:
  void done(int Result) override;
  void closeEvent(QCloseEvent *Event) override;
  bool FormKeyDown(QKeyEvent *Event) override;

 private:
  QGroupBox *BuildServerGroup();
  QGroupBox *BuildSecureGroup();
  QGroupBox *BuildAddressGroup();
  TKxButton *NewButton(const char *Name, int Glyph, const QString &Hint);
  void UpdatePasswordField();
  void UpdateTrustBox();
  void UpdateFromAddress();
  // The form's settings as a record.
  TMailData FormData() const;

  TmMailer *fMailer = nullptr;
  bool FSending = false;
};

}  // namespace MailDlg
