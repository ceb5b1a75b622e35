// The conversation against scripted server replies: what the client says
// when, and how it ends.
#include "mail/SmtpSession.h"

#include <gtest/gtest.h>

namespace {

// The letter outside ASCII makes the encoding matter: the tests look for the base64 of the UTF-8
// bytes.
const QString Password = QStringLiteral("s3cret-Pä");

// What is left of a session once it is over: the bytes the client wrote, how it ended, and what it
// did about TLS and login.
struct Conversation {
  QByteArray written;
  QString error;  // empty: sent
  int tlsStarts = 0;
  QString mechanism;
};

// Runs one session against replies that are all fixed beforehand. The script is not tied to the
// commands: the client reads the next reply whatever it has sent, so a script must follow the
// expected order of commands exactly.
Conversation converse(const QByteArray &server, TSecTransfer secure = stNone, bool login = false,
             QList<QByteArray> recipients = {"a@example.org"}, const QString &helo = QStringLiteral("Borvane")) {
  TSmtpScriptTransport t(server);
  TSmtpSession s(t);
  TSmtpConnection c;
  c.Host = QStringLiteral("mail.example.org");
  c.HeloName = helo;
  c.Secure = secure;
  if (login) {
    c.UserId = QStringLiteral("user");
    c.Password = Password;
  }
  TSmtpEnvelope e{"me@example.org", recipients, "Subject: x\r\n\r\nbody\r\n"};
  Conversation r;
  // Send reports failure by throwing. The message is kept so that a test can compare it; any other
  // exception passes on to gtest and fails the test.
  try {
    s.Send(c, e);
  } catch (const ESmtpError &x) {
    r.error = x.Message();
  }
  // Checked for every conversation here, because the connection has to be closed after an error as
  // well as after a delivery.
  EXPECT_FALSE(t.IsOpen());
  r.written = t.Written();
  r.tlsStarts = t.TlsStarts();
  r.mechanism = s.UsedMechanism();
  return r;
}

const QByteArray Greeting = "220 mail.example.org ESMTP\r\n";
// The replies to MAIL FROM, one RCPT TO, DATA, the end of the mail and QUIT, in that order. It
// fits a single recipient; more of them need a script of their own.
const QByteArray Delivery = "250 ok\r\n250 ok\r\n354 go ahead\r\n250 queued\r\n221 bye\r\n";

TEST(SmtpSession, HeloWhenTheServerDoesNotKnowEhlo) {
  const Conversation r = converse(Greeting + "500 unknown command\r\n250 hello\r\n" + Delivery);
  EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
  // The 500 answers EHLO and the 250 after it answers HELO, after which the delivery starts
  // directly, without a login.
  EXPECT_TRUE(r.written.startsWith("EHLO Borvane\r\nHELO Borvane\r\nMAIL FROM:<me@example.org>\r\n"));
  EXPECT_TRUE(r.written.endsWith("\r\n.\r\nQUIT\r\n"));
}

TEST(SmtpSession, StartTlsThenEhloAgainAndOnlyItsCapabilitiesCount) {
  // The first EHLO reply offers STARTTLS and no AUTH, the second offers AUTH LOGIN. The login can
  // therefore only succeed if the client asks again after the TLS start and uses the new answer.
  const QByteArray server = Greeting + "250-mail\r\n250 STARTTLS\r\n220 ready\r\n" +
                            "250-mail\r\n250 AUTH LOGIN\r\n334 VXNlcm5hbWU6\r\n334 UGFzc3dvcmQ6\r\n235 ok\r\n" + Delivery;
  const Conversation r = converse(server, stRequired, true);
  EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
  EXPECT_EQ(r.tlsStarts, 1);
  EXPECT_TRUE(r.written.startsWith("EHLO Borvane\r\nSTARTTLS\r\nEHLO Borvane\r\nAUTH LOGIN\r\n"));
  EXPECT_EQ(r.mechanism, QStringLiteral("LOGIN"));
}

TEST(SmtpSession, TlsModesWithoutStartTls) {
  // The one script serves all three modes. It offers SIZE but not STARTTLS, so the mode alone
  // decides how the session goes.
  const QByteArray server = Greeting + "250-mail\r\n250 SIZE 1000\r\n" + Delivery;
  // Explicit goes on without TLS; required ends before anything of the mail is said.
  EXPECT_TRUE(converse(server, stExplicit).error.isEmpty());
  const Conversation r = converse(server, stRequired);
  EXPECT_TRUE(r.error.contains(QStringLiteral("STARTTLS")));
  // The whole of what was written is compared, so nothing at all may come between EHLO and QUIT.
  EXPECT_EQ(r.written, QByteArray("EHLO Borvane\r\nQUIT\r\n"));
  // Implicit TLS starts with the connection.
  EXPECT_EQ(converse(server, stImplicit).tlsStarts, 1);
}

TEST(SmtpSession, TheGreetingNameIsOneWordOfAscii) {
  struct Case {
    QString name;
    QByteArray ehlo;  // what the line starts with
  } cases[] = {
      {QStringLiteral("Borvane"), "EHLO Borvane\r\n"},
      // An international name in its ACE form (as python's idna codec writes it).
      {QStringLiteral("b\u00FCro-pc.example.org"), "EHLO xn--bro-pc-3ya.example.org\r\n"},
      // Blanks and control characters cannot be sent: the usual stand-in.
      {QStringLiteral("Office PC"), "EHLO localhost\r\n"},
      {QStringLiteral("B\u00FCro PC \u00E4\u00F6"), "EHLO localhost\r\n"},
      {QStringLiteral("pc\r\nRCPT TO:<x@example.org>"), "EHLO localhost\r\n"},
      {QString(), "EHLO localhost\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const Conversation r = converse(Greeting + "250 mail\r\n" + Delivery, stNone, false, {"a@example.org"}, c.name);
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_TRUE(r.written.startsWith(c.ehlo)) << r.written.toStdString();
    // The first line without its line end. For every name it has to be the command, one blank and
    // a single word.
    const QByteArray line = r.written.left(r.written.indexOf("\r\n"));
    // simplified() trims the ends and turns each run of white space into one blank, so a tab or a
    // double blank would make the two differ.
    EXPECT_EQ(line.simplified(), line);
    EXPECT_EQ(line.count(' '), 1);
  }
}

// Without TLS the password goes only where the user chose clear text ("None");
// "If available" then takes only the mechanisms that never send it.
TEST(SmtpSession, WithoutTlsThePasswordGoesInClearOnlyWhenTheUserChoseSo) {
  // Stops after the EHLO reply, so that each case below can add the replies its own mode should
  // lead to.
  const QByteArray plainOnly = Greeting + "250-mail\r\n250 AUTH PLAIN LOGIN\r\n";
  const QByteArray password = Password.toUtf8();
  {
    // Only the reply to QUIT follows, as no AUTH command is expected. The message has to name both
    // settings, so that the user learns which choice stopped the login and which one would allow
    // it.
    const Conversation r = converse(plainOnly + "221 bye\r\n", stExplicit, true);
    EXPECT_TRUE(r.error.contains(QStringLiteral("\"If available (explicit)\""))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QStringLiteral("\"None\""))) << r.error.toStdString();
    EXPECT_EQ(r.written, QByteArray("EHLO Borvane\r\nQUIT\r\n"));
  }
  {
    // CRAM is offered: it is used, and a refusal does not fall through to PLAIN.
    const QByteArray server = Greeting + "250-mail\r\n250 AUTH PLAIN CRAM-MD5\r\n334 PDEyM0Bsb2NhbGhvc3Q+\r\n" +
                              "535 no\r\n221 bye\r\n";
    const Conversation r = converse(server, stExplicit, true);
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("Authentication Failed: 535"))) << r.error.toStdString();
    EXPECT_TRUE(r.written.contains("AUTH CRAM-MD5\r\n"));
    EXPECT_FALSE(r.written.contains("AUTH PLAIN"));
    // Looks for the base64 form, because that is how LOGIN would send the password.
    EXPECT_FALSE(r.written.contains(password.toBase64()));
  }
  {
    // "None": the user's choice.
    const Conversation r = converse(plainOnly + "235 ok\r\n" + Delivery, stNone, true);
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.mechanism, QStringLiteral("PLAIN"));
  }
  {
    // Over TLS every mechanism may go.
    const QByteArray server = Greeting + "250-mail\r\n250 STARTTLS\r\n220 ready\r\n" + "250-mail\r\n250 AUTH PLAIN\r\n" +
                              "235 ok\r\n" + Delivery;
    const Conversation r = converse(server, stExplicit, true);
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.mechanism, QStringLiteral("PLAIN"));
    // The same offer as in the first case, but here TLS is on from the start, so PLAIN is taken at
    // once.
    EXPECT_EQ(converse(plainOnly + "235 ok\r\n" + Delivery, stImplicit, true).mechanism, QStringLiteral("PLAIN"));
  }
}

TEST(SmtpSession, MechanismsInTheSuitesOrderOnlyThoseOffered) {
  // Offered: LOGIN and CRAM-MD5 (old "AUTH=" form too); CRAM-MD5 is refused, LOGIN works.
  const QByteArray server = Greeting + "250-mail\r\n250-AUTH=LOGIN\r\n250 AUTH LOGIN CRAM-MD5\r\n" +
                            "334 PDEyM0Bsb2NhbGhvc3Q+\r\n535 no\r\n" +
                            "334 VXNlcm5hbWU6\r\n334 UGFzc3dvcmQ6\r\n235 ok\r\n" + Delivery;
  // The server lists LOGIN first, yet CRAM-MD5 has to be tried first: the order is the client's
  // own. The script's replies fit that order only.
  const Conversation r = converse(server, stNone, true);
  EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
  const int md5 = int(r.written.indexOf("AUTH CRAM-MD5\r\n"));
  const int login = int(r.written.indexOf("AUTH LOGIN\r\n"));
  // md5 is above 0 because EHLO is written first. A missing line would give -1 and fail one of the
  // two comparisons.
  EXPECT_TRUE(md5 > 0 && login > md5);
  EXPECT_FALSE(r.written.contains("CRAM-SHA1"));
  EXPECT_FALSE(r.written.contains("AUTH PLAIN"));
  EXPECT_EQ(r.mechanism, QStringLiteral("LOGIN"));
}

TEST(SmtpSession, AuthenticationFailuresSayWhy) {
  struct Case {
    const char *name;
    QByteArray server;
    const char *error;
  } cases[] = {
      {"none offered", Greeting + "250-mail\r\n250 AUTH GSSAPI\r\n221 bye\r\n",
       "Authentication Failed: the server offers none of the methods"},
      {"all refused", Greeting + "250-mail\r\n250 AUTH PLAIN\r\n535 5.7.8 bad credentials\r\n221 bye\r\n",
       "Authentication Failed: 535 5.7.8 bad credentials"},
      // A third challenge for LOGIN cannot be answered: the exchange is cancelled.
      {"cancelled", Greeting + "250-mail\r\n250 AUTH LOGIN\r\n334 a\r\n334 b\r\n334 c\r\n501 cancelled\r\n221 bye\r\n",
       "Authentication Failed: 501 cancelled"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Uses stNone, so that PLAIN and LOGIN are allowed and each failure comes from the server's
    // side of the script.
    const Conversation r = converse(c.server, stNone, true);
    EXPECT_TRUE(r.error.startsWith(QLatin1String(c.error))) << r.error.toStdString();
    // A failed login ends the session before the envelope, but still with a QUIT.
    EXPECT_FALSE(r.written.contains("MAIL FROM"));
    EXPECT_TRUE(r.written.endsWith("QUIT\r\n"));
  }
  // Takes the "cancelled" row by its index, so the order of the table matters. The first two
  // challenges get the user name and the password; the third gets "*", which in SMTP gives up the
  // exchange, and the 501 answers that.
  EXPECT_TRUE(converse(cases[2].server, stNone, true).written.contains("\r\n*\r\n"));
}

TEST(SmtpSession, BrokenRepliesEndClearly) {
  // The two size cases are built from the client's own limits, so they stay just above them if the
  // constants change. "closed" and "cut line" run out of script, the latter in the middle of a
  // line.
  struct Case {
    const char *name;
    QByteArray server;
    const char *error;
  } cases[] = {
      {"not a reply", "hello there\r\n", "Invalid reply from the server: hello there"},
      {"mixed codes", "220-a\r\n250 b\r\n", "Invalid reply from the server: 250 b"},
      {"closed", "220 hi\r\n", "Connection closed by the server."},
      {"cut line", "220 hi\r\n250-mail", "Connection closed by the server."},
      {"long line", "220 " + QByteArray(SmtpMaxReplyLine + 10, 'x') + "\r\n", "The server sent a line that is too long."},
      {"endless reply", "220 hi\r\n" + QByteArray("250-x\r\n").repeated(SmtpMaxReplyLines + 5),
       "The server's reply is too long."},
      {"greeting refused", "554 go away\r\n221 bye\r\n", "554 go away"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the full text, so the message must quote the line that broke the rules: in "mixed
    // codes" that is the second one, whose 250 does not continue the 220.
    EXPECT_EQ(converse(c.server).error, QLatin1String(c.error));
  }
}

TEST(SmtpSession, RefusedRecipients) {
  // The replies to EHLO and MAIL FROM, then a 550 for x and a 250 for y, and the rest of a normal
  // delivery.
  const QByteArray server = Greeting + "250 mail\r\n250 ok\r\n550 no such user\r\n250 ok\r\n354 go\r\n250 queued\r\n221 bye\r\n";
  TSmtpScriptTransport t(server);
  TSmtpSession s(t);
  QList<QByteArray> refused;
  // Called with the address and the server's reply. Returning true lets the session go on with the
  // next recipient; converse sets no handler, and there the refusal ends the session.
  s.OnFailedRecipient = [&](const QByteArray &a, const TSmtpReply &r) {
    refused << a;
    EXPECT_EQ(r.CodeAndText(), QStringLiteral("550 no such user"));
    return true;
  };
  TSmtpConnection c;
  // Has no catch around it: an exception here would fail the test, which is the point, as the mail
  // still has one recipient.
  s.Send(c, {"me@example.org", {"x@example.org", "y@example.org"}, "body\r\n"});
  EXPECT_EQ(refused, QList<QByteArray>{"x@example.org"});
  // Without a recipient left, no DATA.
  const Conversation none = converse(Greeting + "250 mail\r\n250 ok\r\n550 no such user\r\n221 bye\r\n");
  // With no handler set, the server's own reply becomes the error.
  EXPECT_EQ(none.error, QStringLiteral("550 no such user"));
  EXPECT_FALSE(none.written.contains("DATA"));
}

TEST(SmtpSession, DotStuffing) {
  struct Case {
    QByteArray in, out;
  } cases[] = {
      {"a\r\n", "a\r\n.\r\n"},
      {".a\r\n", "..a\r\n.\r\n"},
      {"a\r\n.\r\nb\r\n..c\r\n", "a\r\n..\r\nb\r\n...c\r\n.\r\n"},
      {"no end", "no end\r\n.\r\n"},
      // Only a dot at the start of a line counts.
      {"a.b\r\n x.\r\n", "a.b\r\n x.\r\n.\r\n"},
  };
  // A dot at the start of a line is doubled and the closing ".\r\n" is added, after a line end if
  // the text has none. So "..c" becomes "...c", and a lone "." becomes ".." and cannot be taken
  // for the end of the mail.
  for (const Case &c : cases) EXPECT_EQ(TSmtpSession::DotStuff(c.in), c.out) << c.in.toStdString();
}

TEST(SmtpSession, TheLogShowsNoCredentials) {
  // Puts both directions into one text in the order of the conversation, so the last check can
  // look at commands and replies together.
  class Log : public TSmtpLog {
   public:
    void Status(const QString &) override {}
    void Sent(const QByteArray &D) override { text += D; }
    void Received(const QByteArray &D) override { text += D; }
    void Error(const QString &) override {}
    QByteArray text;
  } log;
  // PLAIN is refused and LOGIN accepted, so one session covers both ways of sending the password.
  const QByteArray server = Greeting + "250-mail\r\n250 AUTH PLAIN LOGIN\r\n535 no\r\n" +
                            "334 VXNlcm5hbWU6\r\n334 UGFzc3dvcmQ6\r\n235 ok\r\n" + Delivery;
  TSmtpScriptTransport t(server);
  TSmtpSession s(t, &log);
  TSmtpConnection c;
  c.UserId = QStringLiteral("user");
  c.Password = Password;
  s.Send(c, {"me@example.org", {"a@example.org"}, "body\r\n"});
  // The server got the credentials; the log did not.
  EXPECT_TRUE(t.Written().contains(Password.toUtf8().toBase64()));
  EXPECT_FALSE(log.text.contains(Password.toUtf8().toBase64()));
  EXPECT_FALSE(log.text.contains(QByteArray("user").toBase64()));
  EXPECT_TRUE(log.text.contains("AUTH PLAIN ****\r\n"));
  // The server's challenges are logged as they came, while each answer of the client is replaced
  // by "****" with its line end kept.
  EXPECT_TRUE(log.text.contains("AUTH LOGIN\r\n334 VXNlcm5hbWU6\r\n****\r\n334 UGFzc3dvcmQ6\r\n****\r\n"));
}

}  // namespace
