#pragma once
// "E-Mail configuration": the notification-mail settings of a backup task
// (TMailData of BuMailData.h) with a test mail sent through the caller's
// mailer. What it shares with BvStarter's mail settings (the server and
// address groups, the test mail, the histories) is TMailForm's.
#include "mail/BuMailData.h"
#include "mail/ui/MailForm.h"

#include <QString>
#include <QStringList>

class QGroupBox;
class QLabel;
class QListWidgetItem;
class QRadioButton;
class THistoryCombo;
class TKxButton;
class TmMailer;

namespace BuMailDlg {

class TMailDialog : public TMailForm {
  Q_OBJECT
 public:
  explicit TMailDialog(QWidget *parent = nullptr);

  // Only the first call with a non-empty name counts: loads the histories of
  // the server, user and subject boxes and the address history from AIniName.
  void Init(const QString &AIniName);
  // Fills the form from AMailDat and AMode, runs it; on OK writes both back
  // and returns true. AMailer (the caller's, may be null) sends the test mail.
  bool Execute(TmMailer *AMailer, const QString &ATask, TMailData &AMailDat, TMailMode &AMode);

  // Server, user name, a recipient, an address of the sender or for replies.
  bool Validate() override;

  void AddAttachments();
  void EditAttachment();
  void RemoveAttachments();
  void InsertPlaceholder();
  void LogModeClicked();
  void ZipModeClicked();
  // The list of a history box edited in the history-list editor.
  void EditHistory(QComboBox *Box);

  QLabel *laTask;
  QGroupBox *gbMode;
  QRadioButton *rbNever, *rbOnError, *rbAlways;
  QLabel *laNote;
  QGroupBox *gbContent;
  THistoryCombo *edSubject;
  TKxButton *btnPlaceholder;
  QRadioButton *rbLogAlways, *rbLogOnError, *rbLogNever;
  QGroupBox *gbZip;
  QRadioButton *rbZipNo, *rbZipPlain, *rbZipEncrypted;
  QListWidget *lbAttachments;
  TKxButton *btnAddAttachment, *btnEditAttachment, *btnRemoveAttachment;

  QString Action;    // the task caption up to its first ":"
  QString CryptPwd;  // zip key being edited

 protected:
  // Tool tips as the suite's view setting says.
  void showEvent(QShowEvent *Event) override;
  // Recipients have three states: a check mark gets every mail, a grey one
  // only mails on errors, none no mail.
  QListWidgetItem *NewRecipientItem(const QString &Address) override;

 private:
  QGroupBox *BuildModeGroup();
  QGroupBox *BuildContentGroup();
  void UpdateRecipientHint(QListWidgetItem *Item);
  QList<TRecipient> Recipients() const;
  QStringList AttachmentEntries() const;
  bool AskAttachmentPath(const QString &Title, QString &Path);
};

// Creates the dialog, initialises its histories from Borvane.ini, runs it and frees it.
bool ShowMailDialog(TmMailer *AMailer, const QString &ATask, TMailData &AMailDat, TMailMode &AMode);

}  // namespace BuMailDlg
