#pragma once
// "E-Mail configuration": the notification-mail settings of a backup task
// (TMailData of BuMailData.h) with a test mail sent through the caller's
// mailer. The test's result goes to the "Mail delivery status" window
// (MailTestDlg.h); a server whose certificate the system cannot vouch for can
// be trusted there by its fingerprint, which the settings then keep.
#include "mail/BuMailData.h"
#include "ui/forms/BvDialog.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QRadioButton;
class THistoryCombo;
class TKxButton;
class TNumUpDown;
class TRangeEdit;
class TStatusWindow;
class TSvgIconList;
class TmMailer;

namespace BuMailDlg {

// Entries the server, user and subject histories keep, and the address history.
inline constexpr int MailComboHistoryCount = 15;
inline constexpr int MailAddressHistoryCount = 50;

class TMailDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TMailDialog(QWidget *parent = nullptr);
  // Saves the histories to the file given to Init.
  ~TMailDialog() override;

  // Only the first call with a non-empty name counts: loads the histories of
  // the server, user and subject boxes and the address history from AIniName.
  void Init(const QString &AIniName);
  // Fills the form from AMailDat and AMode, runs it; on OK writes both back
  // and returns true. AMailer (the caller's, may be null) sends the test mail.
  bool Execute(TmMailer *AMailer, const QString &ATask, TMailData &AMailDat, TMailMode &AMode);

  // The checks of OK and of the test; the first failure is shown and false returned.
  bool Validate();
  // Sends the test mail with the form's settings and shows the result.
  void SendTestMail();
  // True while the test mail is on its way (the form cannot close then).
  bool Sending() const { return FSending; }

  // Recipients: a check mark gets every mail, a grey one only mails on
  // errors, none no mail.
  void AddRecipient();
  void EditRecipient();
  void RemoveRecipient();
  void AddAttachments();
  void EditAttachment();
  void RemoveAttachments();
  void EnterSmtpPassword();
  void InsertPlaceholder();
  void SecureModeChosen(int Index);
  void LogModeClicked();
  void ZipModeClicked();
  // The list of a history box edited in the history-list editor.
  void EditHistory(QComboBox *Box);

  TSvgIconList *imlGlyphs;
  QLabel *laTask;
  QGroupBox *gbMode;
  QRadioButton *rbNever, *rbOnError, *rbAlways;
  QGroupBox *gbServer;
  THistoryCombo *cbServer;
  TRangeEdit *edPort;
  TNumUpDown *udPort;
  QComboBox *cbSecure;
  THistoryCombo *cbUser;
  QLineEdit *edSmtpPwd;
  TKxButton *bbPassword;
  QCheckBox *cbTrustCert;
  QLabel *laFingerprint;
  QGroupBox *gbAddresses;
  QComboBox *cbSender, *cbReply;
  QListWidget *lbRecipients;
  TKxButton *btnAdd, *btnEdit, *btnRemove;
  QLabel *laNote;
  QGroupBox *gbContent;
  THistoryCombo *edSubject;
  TKxButton *btnPlaceholder;
  QRadioButton *rbLogAlways, *rbLogOnError, *rbLogNever;
  QGroupBox *gbZip;
  QRadioButton *rbZipNo, *rbZipPlain, *rbZipEncrypted;
  QListWidget *lbAttachments;
  TKxButton *btnAddAttachment, *btnEditAttachment, *btnRemoveAttachment;
  TKxButton *btnTest;
  TKxButton *OKBtn, *CancelBtn;

  QString FIniName;
  QString Action;    // the task caption up to its first ":"
  QString CryptPwd;  // zip key being edited
  QString MailPwd;   // SMTP password being edited
  QStringList hl;    // the address history
  TSecTransfer fSecureMode = stNone;
  TmMailer *fMailer = nullptr;
  // Fingerprint of a certificate the user trusted (shown by cbTrustCert).
  QString FCertFingerprint;

 protected:
  void done(int Result) override;
  void closeEvent(QCloseEvent *Event) override;
  // Tool tips as the suite's view setting says.
  void showEvent(QShowEvent *Event) override;
  bool FormKeyDown(QKeyEvent *Event) override;

 private:
  QGroupBox *BuildModeGroup();
  QGroupBox *BuildServerGroup();
  QGroupBox *BuildAddressGroup();
  QGroupBox *BuildContentGroup();
  TKxButton *NewButton(const char *Name, int Glyph, const QString &Hint);
  void SetPasswordMask();
  void UpdateTrustBox();
  void UpdateRecipientHint(QListWidgetItem *Item);
  QList<TRecipient> Recipients() const;
  QStringList AttachmentEntries() const;
  bool AskAttachmentPath(const QString &Title, QString &Path);
  void OfferCertificate();
  QString TestMailResult(bool Ok) const;

  bool FSending = false;
  TStatusWindow *FStatus = nullptr;
};

// Creates the dialog, initialises its histories from Borvane.ini, runs it and frees it.
bool ShowMailDialog(TmMailer *AMailer, const QString &ATask, TMailData &AMailDat, TMailMode &AMode);

}  // namespace BuMailDlg
