#pragma once
// What the two mail settings forms share: Mailkeep's "E-Mail configuration"
// (BuMailDlg.h) and BvStarter's "Mail settings" (starter/ui/MailDlg.h). Each
// keeps its own record, settings section and layout; the server, security and
// address groups, the recipients' buttons, the password entry, the trusted
// certificate, the address histories in Borvane.ini and the test mail are
// built and handled here.
//
// The test mail goes out while the form stays on the screen: it keeps
// painting and takes no input but Cancel, which (like Esc and the close box)
// ends the conversation. Its result goes to the "Mail delivery status" window
// (MailTestDlg.h); a server whose certificate the system cannot vouch for can
// be trusted there by its fingerprint.
#include "mail/MailSetup.h"
#include "mail/MailTypes.h"
#include "ui/forms/BvDialog.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class THistoryCombo;
class TKxButton;
class TNumUpDown;
class TRangeEdit;
class TStatusWindow;
class TSvgIconList;
class TmMailer;

// The input histories of the mail forms in Borvane.ini, shared by both: the
// server, user and subject boxes (stored lists with the prefix "History") and
// the address history of the sender, reply and recipient inputs.
namespace MailHistory {
inline const QString Servers = QStringLiteral("SmtpServer");
inline const QString Users = QStringLiteral("MailUser");
inline const QString Subjects = QStringLiteral("Subjects");
inline const QString Addresses = QStringLiteral("MailTo");
inline const QString AddressPrefix = QStringLiteral("Address");
// Entries the server, user and subject boxes keep, and the address history.
inline constexpr int ComboCount = 15;
inline constexpr int AddressCount = 50;
}  // namespace MailHistory

class TMailForm : public TBvDialog {
  Q_OBJECT
 public:
  // Images of imlGlyphs; a form adds its own from giFirstOwn on.
  enum { giOk = 0, giCancel, giAdd, giEdit, giDelete, giPassword, giTest, giFirstOwn };

  // Saves the address history to the file the histories came from.
  ~TMailForm() override;

  // The checks of OK and of the test; the first failure is shown and false returned.
  virtual bool Validate() = 0;
  // Sends the test mail with the form's settings and shows the result.
  void SendTestMail();
  // True while the test mail is on its way.
  bool Sending() const { return FSending; }

  void AddRecipient();
  void EditRecipient();
  void RemoveRecipient();
  void EnterSmtpPassword();
  void SecureModeChosen(int Index);

  TSvgIconList *imlGlyphs;
  QGroupBox *gbServer = nullptr;
  THistoryCombo *cbServer = nullptr;
  TRangeEdit *edPort = nullptr;
  TNumUpDown *udPort = nullptr;
  QComboBox *cbSecure = nullptr;
  THistoryCombo *cbUser = nullptr;
  QLineEdit *edSmtpPwd = nullptr;
  TKxButton *bbPassword = nullptr;
  QCheckBox *cbShowPwd = nullptr;  // BvStarter's only
  QCheckBox *cbTrustCert = nullptr;
  QLabel *laFingerprint = nullptr;
  QGroupBox *gbAddresses = nullptr;
  QComboBox *cbSender = nullptr;
  QComboBox *cbReply = nullptr;
  QListWidget *lbRecipients = nullptr;
  TKxButton *btnAdd = nullptr;
  TKxButton *btnEdit = nullptr;
  TKxButton *btnRemove = nullptr;
  TKxButton *btnTest = nullptr;
  TKxButton *OKBtn = nullptr;
  TKxButton *CancelBtn = nullptr;

  QString FIniName;
  QString MailPwd;  // the SMTP password being edited
  QStringList hl;   // the address history
  TSecTransfer fSecureMode = stNone;
  TmMailer *fMailer = nullptr;  // the caller's, for the test mail
  // Fingerprint of a certificate the user trusted (shown by cbTrustCert).
  QString FCertFingerprint;

 protected:
  // HelpTopic: what F1 opens; SenderName: the From name of a test mail whose
  // sender is an address.
  TMailForm(QWidget *parent, const char *textDomain, const QString &HelpTopic, const QString &SenderName);

  // The group "SMTP server": server and port, with SecureRow the security
  // choice, user name, password (with PasswordExtra beside it), the trusted
  // certificate. Without SecureRow the form places cbSecure with BuildSecureGroup.
  QGroupBox *BuildServerGroup(bool SecureRow, QWidget *PasswordExtra = nullptr);
  QGroupBox *BuildSecureGroup();
  void NewSecureCombo(QWidget *Parent);
  // The group "Addresses": sender, reply address, recipients with their
  // buttons in rows 0 to 4 of AddressGrid, where the form adds its own rows.
  QGroupBox *BuildAddressGroup();
  QGridLayout *AddressGrid = nullptr;
  static constexpr int AddressGridRows = 5;
  // "Send test mail", OK and Cancel.
  QHBoxLayout *BuildButtonRow();
  TKxButton *NewButton(const char *Name, int Glyph, const QString &Hint);

  // Only the first call with a non-empty name counts: the server and user
  // boxes and the address history load from AIniName. True when they did.
  bool LoadHistories(const QString &AIniName);
  // The shared settings into the controls, and out of them (the certificate's
  // fingerprint only while its box is ticked).
  void ShowAccount(const TMailAccount &Account);
  TMailAccount FormAccount() const;
  // On OK: the sender and reply address into the address history, server
  // and user name into their boxes' lists.
  void RememberInputs();
  QStringList RecipientAddresses() const;
  // A new item of the recipient list (BvStarter's plain, Mailkeep's with check marks).
  virtual QListWidgetItem *NewRecipientItem(const QString &Address);
  // The password masked, or in clear while "Show password" is ticked.
  void UpdatePasswordField();
  void UpdateTrustBox();

  // Shows Text below Focus as an error, focuses it, and returns false.
  bool FailAt(QWidget *Focus, const QString &Text);
  bool CheckServer();
  // No recipient: says so and opens the add-recipient input.
  bool CheckRecipients();

  // Mailkeep shows the status window (with its Cancel) during the test.
  bool FStatusOnTest = false;

  void done(int Result) override;
  void closeEvent(QCloseEvent *Event) override;
  bool FormKeyDown(QKeyEvent *Event) override;

 private:
  void OfferCertificate();

  QString FHelpTopic;
  QString FSenderName;
  bool FSending = false;
  TStatusWindow *FStatus = nullptr;
};
