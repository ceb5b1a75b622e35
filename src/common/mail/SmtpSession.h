#pragma once
// One SMTP conversation: greeting, EHLO (HELO when the server does not know
// it), STARTTLS as asked, SASL authentication, the envelope, the message
// (dot-stuffed) and QUIT, which is sent whatever happened before while the
// connection is open.
#include "mail/MailTypes.h"
#include "mail/SmtpLog.h"
#include "mail/SmtpTransport.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A reply: its code and its lines without the code.
struct TSmtpReply {
  int Code = 0;
  QList<QByteArray> Lines;
  // The lines joined by blanks, without control characters: for messages.
  QString Text() const;
  // "<code> <text>".
  QString CodeAndText() const;
  bool Positive() const { return Code >= 200 && Code < 400; }
};

// Where and how to send.
struct TSmtpConnection {
  QString Host;
  quint16 Port = SmtpDefaultPort;
  QString HeloName;
  TSecTransfer Secure = stNone;
  // Authentication runs when both are given.
  QString UserId;
  QString Password;
};

struct TSmtpEnvelope {
  QByteArray From;               // wire form (MailAddress.h: WireAddress)
  QList<QByteArray> Recipients;  // wire form
  QByteArray Message;            // CR LF line ends, not yet dot-stuffed
};

// SASL mechanisms in the order they are tried (those the server offers).
inline const QStringList SmtpSaslOrder{QStringLiteral("CRAM-SHA1"), QStringLiteral("CRAM-MD5"),
                                       QStringLiteral("PLAIN"), QStringLiteral("LOGIN")};
// Those that never put the password on the wire: all a connection without TLS
// may use unless the user chose clear text.
inline const QStringList SmtpSaslHiddenPassword{QStringLiteral("CRAM-SHA1"), QStringLiteral("CRAM-MD5")};
// Longest reply line and most lines of one reply we accept: a server that
// sends more is broken or hostile.
inline constexpr int SmtpMaxReplyLine = 4096;
inline constexpr int SmtpMaxReplyLines = 512;

class TSmtpSession {
 public:
  explicit TSmtpSession(TSmtpTransport &Transport, TSmtpLog *Log = nullptr);

  // A refused recipient: the address and the server's reply. True goes on
  // with the next recipient, false ends the conversation with the reply as
  // the error.
  std::function<bool(const QByteArray &Address, const TSmtpReply &Reply)> OnFailedRecipient;
  // Progress of the message transfer: bytes handed over so far, of Total.
  std::function<void(qint64 Done, qint64 Total)> OnProgress;

  // Runs the whole conversation. Raises ESmtpError with a message for the
  // user; QUIT and Close have run by then.
  void Send(const TSmtpConnection &Connection, const TSmtpEnvelope &Envelope);

  // What the last EHLO announced (key in upper case -> its parameters).
  const QHash<QByteArray, QList<QByteArray>> &Capabilities() const { return FCaps; }
  // The mechanism that authenticated, or empty.
  const QString &UsedMechanism() const { return FUsedMechanism; }

  // The message with every line that starts with "." given a second one,
  // ended by CR LF "." CR LF.
  static QByteArray DotStuff(const QByteArray &Message);

 private:
  TSmtpReply ReadReply();
  TSmtpReply Command(const QByteArray &Line, bool Secret = false);
  void Expect(const TSmtpReply &Reply, int Code);
  void Hello(const TSmtpConnection &Connection);
  void StartTls(const TSmtpConnection &Connection);
  QStringList AllowedMechanisms(const TSmtpConnection &Connection) const;
  void Authenticate(const TSmtpConnection &Connection);
  bool TryMechanism(const QString &Mechanism, const TSmtpConnection &Connection, TSmtpReply &Last);
  void SendEnvelope(const TSmtpEnvelope &Envelope);
  void SendData(const QByteArray &Message);
  void Quit(bool WaitForReply);

  TSmtpTransport &FTransport;
  TSmtpLog *FLog;
  QHash<QByteArray, QList<QByteArray>> FCaps;
  bool FExtended = false;
  bool FEncrypted = false;  // TLS from the start, or STARTTLS succeeded
  QString FUsedMechanism;
};
