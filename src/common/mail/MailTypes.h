#pragma once
// Values shared by the SMTP mailer, the mail settings and their dialogs.
#include <QList>
#include <QString>

// Body format of a mail.
enum TContentType : int {
  ctAscii = 0,  // plain text in ISO-8859-1 (UTF-8 when the text does not fit)
  ctHtml = 1,   // HTML, with the plain lines as alternative when there are any
  ctUtf8 = 2,   // plain text in UTF-8
};

// TLS use of a connection; stored as the integer "UseTLS".
enum TSecTransfer : int {
  stNone = 0,      // plain connection
  stExplicit = 1,  // STARTTLS when the server offers it
  stRequired = 2,  // STARTTLS, or no mail
  stImplicit = 3,  // TLS from the first byte (port 465)
};
inline constexpr int SecTransferCount = 4;

// Kind of an error that Send recorded.
enum TSendErrorType : int {
  seUnknown = 0,          // anything outside the conversation (e.g. an unreadable attachment)
  seSmtp = 1,             // connection, TLS, time-out, server reply, authentication
  seFailedRecipient = 2,  // the server refused a recipient
  seNoSecure = 3,         // TLS asked for but not available
};

struct TSendError {
  TSendErrorType ErrType = seUnknown;
  QString ErrMsg;
};
using TSendErrors = QList<TSendError>;

enum TMailPriority : int { mpHighest = 0, mpHigh, mpNormal, mpLow, mpLowest };

// The usual server ports.
inline constexpr int SmtpDefaultPort = 25;
inline constexpr int SmtpImplicitTlsPort = 465;
