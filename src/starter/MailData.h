#pragma once
// BvStarter's error-mail settings: one configuration for the whole program,
// kept in the section [Mail] of its settings file. (The task files' mail
// settings are a different record of the same name.)
#include <QString>

namespace MailDlg {

struct TMailData {
  QString SMTP;        // server name
  QString Username;    // SMTP user
  QString Password;    // plain in memory, encoded in the settings file
  QString Sender;      // sender name or address
  QString ReplyTo;     // reply address
  QString Recipients;  // comma list of addresses
  QString Subject;     // empty: the translated "BvStarter error report"
  int Port = 25;
  // The mailer's TSecTransfer as a number: 0 none, 1 explicit if available,
  // 2 explicit required, 3 implicit.
  int SecureMode = 0;
  // SHA-256 fingerprint of a server certificate the user trusted although the
  // system's authorities do not vouch for it (a self-signed server); empty: none.
  QString CertFingerprint;
  bool WriteLog = false;  // SMTP conversation log (kept only while the program runs)
  bool Enabled = false;   // mail after an unattended run with errors
};

// The defaults of a new record.
inline void DefaultValues(TMailData &AMailDat) { AMailDat = TMailData(); }

}  // namespace MailDlg
