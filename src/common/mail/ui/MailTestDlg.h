#pragma once
// The result of a test mail ("Mail delivery status"): an icon for the kind of
// message, the text, and the group "SMTP communication log" with "Show" (the
// protocol log in the log viewer) and "Delete".
#include "ui/forms/BvDialog.h"
#include "ui/forms/ShowMessageDlg.h"

#include <QString>

class QGroupBox;
class QLabel;
class TKxButton;
class TSvgIconList;
class TSvgIconImage;
class TmMailer;

namespace MailTestDlg {

class TMailTestDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TMailTestDialog(QWidget *parent = nullptr);

  // Shows ACaption (several lines) with the icon of DlgType (none for
  // mdtCustom) and offers the log file ALogFile; modal. Returns true.
  bool Execute(const QString &ACaption, const QString &ALogFile, TMsgDialogType DlgType);

  void ShowLog();
  void DeleteLog();

  TSvgIconList *imlIcons;
  TSvgIconList *imlGlyphs;
  TSvgIconImage *imIcon;
  QLabel *laText;
  QGroupBox *gbLog;
  TKxButton *btnShow;
  TKxButton *btnDelete;
  TKxButton *OKBtn;
  QString lfn;  // the protocol log's file name
};

// The result of a test mail sent with Mailer, as the delivery-status window
// shows it: the recipients it went to, or the server and each error.
QString TestMailResultText(const TmMailer &Mailer, bool Ok);
// After a test mail that the server's certificate stopped: shows what the
// certificate says and asks whether to trust it (default No). True, with
// Fingerprint set, when the user trusts it; false when there was no such
// certificate or the user declined.
bool OfferServerCertificate(const TmMailer &Mailer, QString &Fingerprint);

// Creates the dialog on first use (kept until the program ends) and runs Execute.
bool ShowMailTestDialog(const QString &ACaption, const QString &ALogFile, TMsgDialogType DlgType);
// The kept dialog, or null before the first test.
TMailTestDialog *SharedMailTestDialog();

}  // namespace MailTestDlg
