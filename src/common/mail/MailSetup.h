#pragma once
// Filling the mailer from the settings of either mail dialog: Mailkeep's test
// mail, BvStarter's test mail and its error report all go through
// PrepareMailer.
#include "mail/MailAddress.h"
#include "mail/MailTypes.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

class TmMailer;

// What both mail records keep about the server and the sender.
struct TMailAccount {
  QString Host;
  int Port = SmtpDefaultPort;
  QString UserId;
  QString Password;
  TSecTransfer Secure = stNone;
  // SHA-256 fingerprint of a server certificate the user trusted; empty: none.
  QString CertFingerprint;
  QString Sender;   // an address, or a display name when it holds no "@"
  QString ReplyTo;  // reply address
};

// Both mail records (the task files' and BvStarter's) name these fields alike.
template <class TRecord>
TMailAccount MailAccountOf(const TRecord &Record) {
  TMailAccount a;
  a.Host = Record.SMTP;
  a.Port = Record.Port;
  a.UserId = Record.Username;
  a.Password = Record.Password;
  a.Secure = TSecTransfer(qBound(0, int(Record.SecureMode), SecTransferCount - 1));
  a.CertFingerprint = Record.CertFingerprint;
  a.Sender = Record.Sender;
  a.ReplyTo = Record.ReplyTo;
  return a;
}
template <class TRecord>
void StoreMailAccount(const TMailAccount &Account, TRecord &Record) {
  Record.SMTP = Account.Host;
  Record.Port = Account.Port;
  Record.Username = Account.UserId;
  Record.Password = Account.Password;
  Record.SecureMode = Account.Secure;
  Record.CertFingerprint = Account.CertFingerprint;
  Record.Sender = Account.Sender;
  Record.ReplyTo = Account.ReplyTo;
}

// One mail: the From name of a sender that is an address (the program's
// name), the recipients as a comma list, the subject, the body's lines, and
// whether the conversation log is written.
struct TMailContent {
  QString SenderName;
  QString Recipients;
  QString Subject;
  QStringList Body;
  bool WriteLog = false;
};

// Sets up Mailer for one mail: UTF-8 text, server, account, security and
// trusted certificate, "Borvane" as the greeting's name, the conversation log
// BvSmtp.log in the suite's log folder, the From (MailFromAddress), the
// program as User-Agent, Sender and Reply-To, no attachments, the body.
void PrepareMailer(TmMailer &Mailer, const TMailAccount &Account, const TMailContent &Content);

// The From of a mail. A sender with an "@" is the address, with Name as its
// name. A plain name is the name: its address is the reply address, or, when
// there is none, FallbackSenderAddress.
TMailAddress MailFromAddress(const QString &Sender, const QString &ReplyTo, const QString &UserId,
                             const QString &Name);
// The address of a sender that names none: the SMTP user name when it is an
// address, else the login name at this computer's name.
QString FallbackSenderAddress(const QString &UserId);
// True when the sender names no address and there is no reply address: the
// mail then goes out from FallbackSenderAddress.
bool NeedsFallbackSender(const QString &Sender, const QString &ReplyTo);

// The test mail of the mail dialogs: "Borvane: Mail delivery test on" and
// the date and time, and its one line naming the program and its version.
QString TestMailSubject();
QString TestMailBody();
