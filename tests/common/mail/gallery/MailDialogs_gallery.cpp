// The mail settings dialog filled as a user would have it, with a trusted
// self-signed certificate, and the delivery-status window after a failed and
// a successful test.
#include "Gallery.h"
#include "mail/ui/BuMailDlg.h"
#include "mail/ui/MailTestDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTimer>

namespace {

// Fills two mail dialogs with made-up data and takes a picture of each state. The timer is queued
// before Execute because Execute returns only once the dialog is closed; the timer then fires
// inside the running dialog, takes the picture and closes it. The table at the end hands both
// functions to the gallery by name.
void snapMailDialog(TGallerySnap &s) {
  BuMailDlg::TMailDialog d;
  BuMailDlg::TMailData data;
  data.SMTP = QStringLiteral("smtp.example.org");
  data.Port = 587;
  data.SecureMode = stRequired;
  data.Username = QStringLiteral("anna.berger");
  data.Password = QStringLiteral("secret-password");
  data.Sender = QStringLiteral("Backup of Anna's mail");
  data.ReplyTo = QStringLiteral("anna@example.org");
  // The three marks give three check states: no prefix is checked, "#" is partially checked and
  // "*" is unchecked.
  data.Recipients = QStringLiteral("anna@example.org,#it-support@example.org,*archive@example.org");
  data.Subject = QStringLiteral("%taskname%: backup of %date%");
  // Commas separate the attachments, so the path with a blank is put in quotes.
  data.Attachments = QStringLiteral("\"/home/anna/Documents/Backup notes.txt\",/var/log/borvane/summary.log");
  data.LogMode = BuMailDlg::mmError;
  data.ZipMode = BuMailDlg::zmYes;
  data.CertFingerprint = QStringLiteral(
      "3A:9F:12:C4:7B:E0:55:81:D2:6C:0F:AA:34:91:BE:27:60:1D:C8:93:4E:F7:02:B5:6A:11:8C:D9:E4:37:50:2F");
  BuMailDlg::TMailMode mode = BuMailDlg::mmAlways;
  QTimer::singleShot(0, &d, [&] {
    s.snap(&d, QStringLiteral("mail-dialog"));
    d.reject();
  });
  // No test mail is sent here, so no mailer is passed.
  d.Execute(nullptr, QStringLiteral("Thunderbird backup: default-release"), data, mode);
}

void snapMailTest(TGallerySnap &s) {
  MailTestDlg::TMailTestDialog d;
  QTimer::singleShot(0, &d, [&] {
    s.snap(&d, QStringLiteral("mail-test-failed"));
    d.accept();
  });
  d.Execute(QStringLiteral("Error during mail delivery (SMTP: smtp.example.org:465)\r\n"
                           " - The server's certificate was refused: The certificate is self-signed, and untrusted\r\n"
                           " - Could not deliver mail to it-support@example.org!"),
            QStringLiteral("/nonexistent/BvSmtp.log"), mdtError);
  // The first timer fired only once, so showing the same dialog again needs a new one.
  QTimer::singleShot(0, &d, [&] {
    s.snap(&d, QStringLiteral("mail-test-sent"));
    d.accept();
  });
  d.Execute(QStringLiteral("Mail notifications were sent to:\r\nanna@example.org, it-support@example.org"),
            QStringLiteral("/nonexistent/BvSmtp.log"), mdtInformation);
}

}  // namespace

BV_GALLERY_SHOTS({"mail-dialog", snapMailDialog}, {"mail-test", snapMailTest});
