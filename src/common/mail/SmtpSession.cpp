/*
 * Runs an SMTP conversation over a transport, one command and one reply at a time. Send opens the
 * connection and calls the steps in a fixed order; they send through Command, which logs, writes
 * and waits for the reply, and a wrong code becomes an ESmtpError that Send answers with QUIT
 * before passing it on. Hello fills FCaps, which StartTls and Authenticate read, and FEncrypted
 * decides which mechanisms may run, so greeting, TLS and login cannot be swapped.
 */
#include "mail/SmtpSession.h"

#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "mail/SmtpSasl.h"

#include <QUrl>

#include <algorithm>
#include <cctype>

namespace {

const QByteArray Crlf = QByteArrayLiteral("\r\n");
// Bytes of the message handed to the connection at a time (progress steps).
constexpr int DataChunk = 64 * 1024;

enum : int {
  ReplyReady = 220,
  ReplyClosing = 221,
  ReplyAuthOk = 235,
  ReplyOk = 250,
  ReplyForwarded = 251,
  ReplyChallenge = 334,
  ReplyStartData = 354,
};

// Printable ASCII without blanks: safe as one word of a command.
bool IsCommandWord(const QByteArray &Word) {
  return std::all_of(Word.begin(), Word.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F;
  });
}

QString Printable(const QByteArray &Bytes) {
  QString s = QString::fromUtf8(Bytes);
  for (QChar &c : s)
    if (c.unicode() < 0x20) c = QLatin1Char(' ');
  return s.trimmed();
}

}  // namespace

QString TSmtpReply::Text() const {
  QStringList parts;
  for (const QByteArray &l : Lines) {
    const QString p = Printable(l);
    if (!p.isEmpty()) parts << p;
  }
  return parts.join(QLatin1Char(' '));
}

QString TSmtpReply::CodeAndText() const {
  const QString text = Text();
  return text.isEmpty() ? QString::number(Code) : QString::number(Code) + QLatin1Char(' ') + text;
}

TSmtpSession::TSmtpSession(TSmtpTransport &Transport, TSmtpLog *Log) : FTransport(Transport), FLog(Log) {}

// Collects lines until one has a blank after its code: 250- announces another line, and a bare 250
// counts as the last. The lines read so far are logged before a malformed reply is raised.
TSmtpReply TSmtpSession::ReadReply() {
  TSmtpReply reply;
  QByteArray logged;
  FTransport.BeginReply();
  for (;;) {
    const QByteArray line = FTransport.ReadLine(SmtpMaxReplyLine);
    logged += line + Crlf;
    const bool digits = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line.at(0))) &&
                        std::isdigit(static_cast<unsigned char>(line.at(1))) &&
                        std::isdigit(static_cast<unsigned char>(line.at(2)));
    const char sep = line.size() > 3 ? line.at(3) : ' ';
    if (!digits || (sep != ' ' && sep != '-')) {
      if (FLog) FLog->Received(logged);
      throw ESmtpError(SafeFormat(BvTr("Invalid reply from the server: %s"), Printable(line.left(80))));
    }
    const int code = line.left(3).toInt();
    // Every line of a reply must carry the same code; 0 means that none has been read yet.
    if (reply.Code != 0 && code != reply.Code) {
      if (FLog) FLog->Received(logged);
      throw ESmtpError(SafeFormat(BvTr("Invalid reply from the server: %s"), Printable(line.left(80))));
    }
    reply.Code = code;
    reply.Lines << line.mid(4);
    if (sep == ' ') break;
    // Checked after the last-line test, so 512 lines pass if the last of them ends the reply.
    if (reply.Lines.size() >= SmtpMaxReplyLines) {
      if (FLog) FLog->Received(logged);
      throw ESmtpError(BvTr("The server's reply is too long."));
    }
  }
  if (FLog) FLog->Received(logged);
  return reply;
}

TSmtpReply TSmtpSession::Command(const QByteArray &Line, bool Secret) {
  if (FLog) {
    // Credentials never reach the log: an AUTH line keeps its mechanism only.
    QByteArray shown = Line;
    if (Secret) {
      // AUTH PLAIN abc is logged as AUTH PLAIN ****, AUTH LOGIN stays as it is, and a bare answer
      // becomes ****.
      const int blank = int(Line.indexOf(' ', qstrlen("AUTH ")));
      shown = Line.startsWith("AUTH ") ? (blank < 0 ? Line : Line.left(blank + 1) + SmtpLogMask) : SmtpLogMask;
    }
    FLog->Sent(shown + Crlf);
  }
  // Only the logged copy is masked. Line must hold no line break of its own, since exactly one
  // reply is read for it.
  FTransport.Write(Line + Crlf);
  return ReadReply();
}

void TSmtpSession::Expect(const TSmtpReply &Reply, int Code) {
  if (Reply.Code != Code) throw ESmtpError(Reply.CodeAndText());
}

void TSmtpSession::Hello(const TSmtpConnection &Connection) {
  // A name with blanks or beyond ASCII would break the command: an
  // international name goes in its ACE form, anything else as "localhost".
  QByteArray name = Connection.HeloName.toUtf8();
  if (!IsCommandWord(name)) name = QUrl::toAce(Connection.HeloName);
  if (!IsCommandWord(name)) name.clear();
  if (name.isEmpty()) name = "localhost";
  // After a refused EHLO the map stays empty, so a HELO session has no STARTTLS and no mechanisms.
  FCaps.clear();
  TSmtpReply reply = Command("EHLO " + name);
  FExtended = reply.Code == ReplyOk;
  if (FExtended) {
    // The first line greets; each further one names an extension.
    for (int i = 1; i < reply.Lines.size(); ++i) {
      // AUTH PLAIN LOGIN gives the key AUTH with PLAIN and LOGIN; an empty line still gives one
      // empty word, so takeFirst has something to take.
      QList<QByteArray> words = reply.Lines.at(i).simplified().split(' ');
      QByteArray key = words.takeFirst().toUpper();
      // "AUTH=LOGIN PLAIN": the form of older servers.
      if (key.startsWith("AUTH=")) {
        words.prepend(key.mid(5));
        key = "AUTH";
      }
      for (QByteArray &w : words) w = w.toUpper();
      FCaps[key] += words;
    }
    return;
  }
  reply = Command("HELO " + name);
  Expect(reply, ReplyOk);
}

void TSmtpSession::StartTls(const TSmtpConnection &Connection) {
  const bool offered = FExtended && FCaps.contains("STARTTLS");
  // With stExplicit the session goes on in clear text here, and AllowedMechanisms then rules out
  // PLAIN and LOGIN.
  if (!offered) {
    if (Connection.Secure == stRequired)
      throw ESmtpError(BvTr("The server does not offer a secure connection (STARTTLS), which the settings require."));
    return;
  }
  Expect(Command("STARTTLS"), ReplyReady);
  if (FLog) FLog->Status(BvTr("Starting TLS."));
  FTransport.StartTls();
  // Set only after the handshake has succeeded, because it opens the mechanisms that send the
  // password.
  FEncrypted = true;
  // What the server said before TLS counts for nothing now.
  Hello(Connection);
}

// Runs one AUTH exchange: each 334 goes to sasl until another code ends it or sasl has no answer.
// False lets Authenticate try the next mechanism, with Last kept for the error message.
bool TSmtpSession::TryMechanism(const QString &Mechanism, const TSmtpConnection &Connection, TSmtpReply &Last) {
  TSaslClient sasl(Mechanism, Connection.UserId, Connection.Password);
  TSmtpReply reply = Command("AUTH " + Mechanism.toLatin1() + sasl.InitialResponse(), true);
  int steps = 0;
  while (reply.Code == ReplyChallenge) {
    const QByteArray challenge = reply.Lines.value(0).trimmed();
    QByteArray answer;
    // LOGIN uses both of the MaxSteps answers, the CRAM mechanisms one; PLAIN has sent everything
    // already, so a challenge cancels it.
    if (++steps > TSaslClient::MaxSteps || !sasl.Answer(challenge, answer)) {
      // A challenge the mechanism cannot answer: cancel the exchange.
      reply = Command("*");
      Last = reply;
      return false;
    }
    reply = Command(answer, true);
  }
  Last = reply;
  return reply.Code == ReplyAuthOk;
}

QStringList TSmtpSession::AllowedMechanisms(const TSmtpConnection &Connection) const {
  // Without TLS a password goes only where the user chose clear text; else
  // only the mechanisms that never send it.
  if (FEncrypted || Connection.Secure == stNone) return SmtpSaslOrder;
  return SmtpSaslHiddenPassword;
}

void TSmtpSession::Authenticate(const TSmtpConnection &Connection) {
  const QList<QByteArray> offered = FCaps.value("AUTH");
  const QStringList allowed = AllowedMechanisms(Connection);
  TSmtpReply last;
  bool tried = false;
  bool known = false;
  // Our order decides, not the server's. known records that the server offers a mechanism we
  // speak, tried that one of them was allowed; the difference picks the error below.
  for (const QString &m : SmtpSaslOrder) {
    if (!offered.contains(m.toLatin1())) continue;
    known = true;
    if (!allowed.contains(m)) continue;
    tried = true;
    if (TryMechanism(m, Connection, last)) {
      FUsedMechanism = m;
      return;
    }
  }
  const QString failed = BvTr("Authentication Failed") + QLatin1String(": ");
  if (known && !tried)
    throw ESmtpError(failed + SafeFormat(BvTr("the password was not sent. The server offers no secure connection "
                                              "and neither CRAM-SHA1 nor CRAM-MD5, so it would read the password in "
                                              "clear text, which the security setting \"%s\" never allows; choose "
                                              "\"%s\" to send it all the same."),
                                         BvTr("If available (explicit)"), BvTr("None")));
  if (!tried) throw ESmtpError(failed + BvTr("the server offers none of the methods CRAM-SHA1, CRAM-MD5, PLAIN and LOGIN."));
  throw ESmtpError(failed + last.CodeAndText());
}

void TSmtpSession::SendEnvelope(const TSmtpEnvelope &Envelope) {
  Expect(Command("MAIL FROM:<" + Envelope.From + '>'), ReplyOk);
  int accepted = 0;
  TSmtpReply refused;
  for (const QByteArray &r : Envelope.Recipients) {
    const TSmtpReply reply = Command("RCPT TO:<" + r + '>');
    if (reply.Code == ReplyOk || reply.Code == ReplyForwarded) {
      ++accepted;
      continue;
    }
    refused = reply;
    // Without a handler the first refusal ends the mail for all recipients.
    const bool goOn = OnFailedRecipient && OnFailedRecipient(r, reply);
    if (!goOn) throw ESmtpError(reply.CodeAndText());
  }
  // No one is left to deliver to, either because the handler passed over every refusal or because
  // the list was empty, in which case refused.Code is still 0.
  if (accepted == 0)
    throw ESmtpError(refused.Code != 0 ? refused.CodeAndText() : BvTr("The mail has no recipient."));
}

QByteArray TSmtpSession::DotStuff(const QByteArray &Message) {
  QByteArray out;
  out.reserve(Message.size() + Message.size() / 64 + 8);
  if (Message.startsWith('.')) out += '.';
  int start = 0;
  for (;;) {
    // The search includes the dot, but start stops in front of it, so the next piece brings the
    // original: a, CR LF, .b becomes a, CR LF, ..b.
    const int lf = int(Message.indexOf("\r\n.", start));
    if (lf < 0) break;
    out += Message.mid(start, lf + 2 - start) + '.';
    start = lf + 2;
  }
  out += Message.mid(start);
  // The final dot must stand alone on its line; an empty message becomes just that line.
  if (!out.isEmpty() && !out.endsWith(Crlf)) out += Crlf;
  return out + "." + Crlf;
}

void TSmtpSession::SendData(const QByteArray &Message) {
  Expect(Command("DATA"), ReplyStartData);
  const QByteArray data = DotStuff(Message);
  if (FLog) {
    // Only the headers are logged, with the line end of the last one; without a blank line the
    // data is logged whole.
    const int headEnd = int(data.indexOf("\r\n\r\n"));
    FLog->Sent(data.left(headEnd < 0 ? data.size() : headEnd + 2));
    FLog->Status(SafeFormat(BvTr("%d bytes of message data sent."), qint64(data.size())));
  }
  const qint64 total = data.size();
  if (OnProgress) OnProgress(0, total);
  // 150000 bytes report 65536, 131072 and 150000. These are bytes handed to the transport; only
  // the 250 below means that the server took the mail.
  for (qint64 pos = 0; pos < total; pos += DataChunk) {
    FTransport.Write(data.mid(pos, DataChunk));
    if (OnProgress) OnProgress(qMin(total, pos + DataChunk), total);
  }
  Expect(ReadReply(), ReplyOk);
}

void TSmtpSession::Quit(bool WaitForReply) {
  if (!FTransport.IsOpen()) return;
  try {
    if (FLog) FLog->Sent("QUIT" + Crlf);
    FTransport.Write("QUIT" + Crlf);
    // After a time-out the server's answers are out of step: only say goodbye.
    if (WaitForReply) ReadReply();
  } catch (const ESmtpError &) {
    // The mail's fate is decided; a server that hangs up first is no error.
  }
  FTransport.Close();
}

void TSmtpSession::Send(const TSmtpConnection &Connection, const TSmtpEnvelope &Envelope) {
  // Reset so that the object can send again without the results of an earlier mail.
  FUsedMechanism.clear();
  FCaps.clear();
  FExtended = false;
  FEncrypted = Connection.Secure == stImplicit;
  // Open stands outside the try: if it fails, there is no conversation to end with QUIT.
  FTransport.Open(Connection.Host, Connection.Port, Connection.Secure == stImplicit);
  try {
    Expect(ReadReply(), ReplyReady);
    Hello(Connection);
    if (Connection.Secure == stExplicit || Connection.Secure == stRequired) StartTls(Connection);
    if (!Connection.UserId.isEmpty() && !Connection.Password.isEmpty()) Authenticate(Connection);
    SendEnvelope(Envelope);
    SendData(Envelope.Message);
  } catch (const ESmtpTimeout &) {
    Quit(false);
    throw;
  } catch (const ESmtpError &) {
    Quit(true);
    throw;
  }
  Quit(true);
}
