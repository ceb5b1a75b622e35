// The mailer against real SMTP servers (aiosmtpd) in every TLS mode, the mail
// read back by python's email package.
#include "mail/mMailer10.h"

#include "SmtpTestServer.h"
#include "TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using bvtest::SmtpTestServer;

// The Message-ID check in TheMessageArrivesAsItWasMeant expects the ID to end in this address's
// domain, so the two change together.
const QString Sender = QStringLiteral("backup@example.org");
const QString Recipient = QStringLiteral("alice@example.org");

// Gives one line per error, the numeric ErrType, a colon and the message, as in "1: Read timed
// out.". Tests that compare the whole string with one line thereby also check that there was
// exactly one error.
QString errorText(const TmMailer &m) {
  QStringList lines;
  for (const TSendError &e : m.ErrorList()) lines << QString::number(e.ErrType) + QStringLiteral(": ") + e.ErrMsg;
  return lines.join(QLatin1Char('\n'));
}

// A missing key or a value that is not an array gives an empty list, so a comparison in a test
// fails normally instead of crashing.
QStringList strings(const QJsonValue &v) {
  QStringList out;
  for (const QJsonValue &x : v.toArray()) out << x.toString();
  return out;
}

// One server serves the whole suite, while the folder and the log file are new for each test.
// Mails from earlier tests stay counted, so the helpers compare with the count taken just before a
// send and not with fixed numbers.
class MailerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new SmtpTestServer; }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a server that did not start is
    // reported with its own error and not as a series of failed sends.
    ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
    // A folder of its own keeps the log of one test out of the checks of the next.
    dir = bvtest::newTempDir(QStringLiteral("mailer"));
    logFile = dir + QStringLiteral("/BvSmtp.log");
  }

  // A mailer as the programs prepare one, aimed at a configuration of the server.
  void prepare(TmMailer &m, const QString &config, TSecTransfer mode, bool login = true, bool trustCa = true) {
    m.SetContentType(ctUtf8);
    // The TLS tests depend on this name: the server's certificate is checked against the host, and
    // "implicit_other" presents one issued for another name.
    m.SetHost(QStringLiteral("localhost"));
    // Each configuration is reached through its own port, so the name given here decides what the
    // server offers and refuses.
    m.SetPort(server->port(config));
    m.SetSecureTransfer(mode);
    // With login false the credentials are left untouched, not cleared: a mailer prepared earlier
    // with a login would keep them.
    if (login) {
      m.SetUserId(SmtpTestServer::user());
      m.SetPassword(SmtpTestServer::password());
    }
    m.SetHeloName(QStringLiteral("Borvane"));
    m.SetFrom(QStringLiteral("Borvane"), Sender);
    m.SetRecipients(Recipient);
    m.SetSubject(QStringLiteral("Test"));
    // AddToBody appends, so the body is emptied first. This lets a test prepare the same mailer
    // twice, as CancelEndsAWaitingConversation does.
    m.ClearBody();
    m.AddToBody(QStringLiteral("Hello"));
    // Without the test CA the server's certificate has no trusted issuer, which is what the
    // "without CA" case of CertificatesAreVerified needs.
    if (trustCa) m.AddRootCertificates(server->caFile());
    m.SetLogname(logFile);
    m.SetWriteLogFile(true);
  }

  // Sends, expecting success, and returns what the server received.
  QJsonObject sendAndReceive(TmMailer &m) {
    // Messages are numbered from 0, so the count before the send is also the index of the new
    // mail: with 3 mails there already, the new one is message(3).
    const int before = server->messageCount();
    // EXPECT and not ASSERT, because gtest's fatal assertions can only be used in functions that
    // return void.
    EXPECT_TRUE(m.Send()) << errorText(m).toStdString();
    EXPECT_EQ(server->messageCount(), before + 1);
    return server->message(before);
  }

  // Sends, expecting failure and no mail, and returns the errors.
  QString sendAndFail(TmMailer &m) {
    // The unchanged count shows that nothing was delivered, which the result of Send alone would
    // not: with SetContinueOnFailedRecipient it can return false after a delivery.
    const int before = server->messageCount();
    EXPECT_FALSE(m.Send());
    EXPECT_EQ(server->messageCount(), before);
    EXPECT_FALSE(m.ErrorList().isEmpty());
    return errorText(m);
  }

  // Reads the whole file anew at each call, so a test should call it after the send it wants to
  // look at.
  QString log() const { return QString::fromUtf8(bvtest::readFile(logFile)); }

  static SmtpTestServer *server;
  QString dir, logFile;
};

// The static member needs this definition outside the class; SetUpTestSuite fills it before the
// first test.
SmtpTestServer *MailerTest::server = nullptr;

TEST_F(MailerTest, EveryTlsModeDeliversAndAuthenticates) {
  // The last field is what the server saw when the mail arrived, not what the client asked for:
  // stExplicit gives false on "plain" and true on "starttls".
  struct Case {
    const char *config;
    TSecTransfer mode;
    bool tls;
  } cases[] = {
      {"plain", stNone, false},
      // Not offered: explicit TLS goes on without it.
      {"plain", stExplicit, false},
      {"starttls", stExplicit, true},
      {"starttls", stRequired, true},
      {"starttls_required", stExplicit, true},
      {"starttls_required", stRequired, true},
      {"implicit", stImplicit, true},
  };
  for (const Case &c : cases) {
    // Names the configuration and the number of the mode in a failure message, since the same
    // checks run for each row.
    SCOPED_TRACE(std::string(c.config) + " mode " + std::to_string(c.mode));
    TmMailer m;
    prepare(m, QLatin1String(c.config), c.mode);
    const QJsonObject got = sendAndReceive(m);
    EXPECT_EQ(got.value("tls").toBool(), c.tls);
    // The servers offer AUTH only over TLS (the plain one also without): it
    // came from the EHLO after STARTTLS.
    EXPECT_EQ(got.value("mechanism").toString(), QStringLiteral("CRAM-SHA1"));
    EXPECT_EQ(strings(got.value("rcpt_tos")), QStringList{Recipient});
  }
}

TEST_F(MailerTest, RequiredTlsThatIsNotOfferedSendsNothing) {
  TmMailer m;
  prepare(m, QStringLiteral("plain"), stRequired);
  // The failure must come before the envelope: the error names STARTTLS, and the log shows no MAIL
  // FROM but does show the closing QUIT.
  const QString errors = sendAndFail(m);
  EXPECT_TRUE(errors.contains(QStringLiteral("STARTTLS"))) << errors.toStdString();
  EXPECT_FALSE(log().contains(QStringLiteral("MAIL FROM")));
  // QUIT always.
  EXPECT_TRUE(log().contains(QStringLiteral("Sent")) && log().contains(QStringLiteral(": QUIT<EOL>")));
}

TEST_F(MailerTest, EachMechanismAuthenticates) {
  for (const QString &mech : {QStringLiteral("CRAM-SHA1"), QStringLiteral("CRAM-MD5"), QStringLiteral("PLAIN"),
                              QStringLiteral("LOGIN")}) {
    SCOPED_TRACE(mech.toStdString());
    TmMailer m;
    // The configuration's name is put together from the mechanism, for example "only_CRAM-MD5",
    // and such a server offers just that one. The mechanism the server reports must then be the
    // same string.
    prepare(m, QStringLiteral("only_") + mech, stNone);
    EXPECT_EQ(sendAndReceive(m).value("mechanism").toString(), mech);
  }
}

TEST_F(MailerTest, ARefusedLoginFallsThroughToTheNextMechanism) {
  TmMailer m;
  // stNone matters here. With stExplicit the same configuration ends in a failure, as
  // AServerWithoutStartTlsNeverSeesThePassword shows, because PLAIN is then not tried without TLS.
  prepare(m, QStringLiteral("refuse_cram"), stNone);
  EXPECT_EQ(sendAndReceive(m).value("mechanism").toString(), QStringLiteral("PLAIN"));
  const QString text = log();
  const int sha1 = int(text.indexOf(QStringLiteral(": AUTH CRAM-SHA1<EOL>")));
  const int md5 = int(text.indexOf(QStringLiteral(": AUTH CRAM-MD5<EOL>")));
  const int plain = int(text.indexOf(QStringLiteral(": AUTH PLAIN ****<EOL>")));
  // indexOf gives -1 for a missing line. Testing only sha1 against 0 is enough, since the chain
  // sha1 < md5 < plain puts the other two above it.
  EXPECT_TRUE(sha1 >= 0 && sha1 < md5 && md5 < plain) << text.toStdString();
}

TEST_F(MailerTest, AWrongPasswordTriesEveryMechanismThenFailsClearly) {
  TmMailer m;
  prepare(m, QStringLiteral("plain"), stNone);
  // Replaces the password that prepare has just set, so the order of these two calls matters.
  m.SetPassword(QStringLiteral("wrong"));
  const QString errors = sendAndFail(m);
  EXPECT_TRUE(errors.startsWith(QStringLiteral("1: Authentication Failed: 535"))) << errors.toStdString();
  const QString text = log();
  // Searches without the line end, because the PLAIN line goes on with "****" after the name while
  // the CRAM lines end right there.
  for (const char *mech : {"CRAM-SHA1", "CRAM-MD5", "PLAIN", "LOGIN"})
    EXPECT_TRUE(text.contains(QStringLiteral(": AUTH ") + QLatin1String(mech))) << mech;
}

TEST_F(MailerTest, TheLogNeverHoldsThePassword) {
  // Every mechanism runs once: successfully, and refused with the right password.
  for (const QString &config : {QStringLiteral("only_CRAM-SHA1"), QStringLiteral("only_CRAM-MD5"),
                                QStringLiteral("only_PLAIN"), QStringLiteral("only_LOGIN"),
                                QStringLiteral("refuse_cram")}) {
    TmMailer m;
    prepare(m, config, stNone);
    // Calls Send directly, as only the log matters here. In "refuse_cram" the CRAM mechanisms are
    // refused and PLAIN then succeeds, so this must return true as well.
    EXPECT_TRUE(m.Send()) << errorText(m).toStdString();
  }
  const QByteArray user = SmtpTestServer::user().toUtf8();
  const QByteArray password = SmtpTestServer::password().toUtf8();
  const QString text = log();
  // Makes sure that the login was logged at all. On an empty log the checks for absence below
  // would pass without proving anything.
  ASSERT_TRUE(text.contains(QStringLiteral("AUTH PLAIN ****"))) << text.toStdString();
  // The forms in which the password could appear: as it is, in base64 as LOGIN sends it, joined
  // with the user name by NULs as PLAIN sends it, and in the URL variant of base64. The leading
  // NUL is built with a count because a string literal would end at it.
  for (const QByteArray &secret : {password, password.toBase64(), (QByteArray(1, '\0') + user + '\0' + password).toBase64(),
                                   password.toBase64(QByteArray::Base64UrlEncoding)})
    EXPECT_FALSE(text.contains(QString::fromUtf8(secret))) << secret.toStdString();
  // Not even the answers that carry a digest or the user name.
  EXPECT_FALSE(text.contains(QString::fromLatin1(user.toBase64())));
}

TEST_F(MailerTest, ARefusedRecipientIsRecorded) {
  const QString refused = QStringLiteral("refused.bob@example.org");
  {
    // By default the mail is not sent at all.
    TmMailer m;
    prepare(m, QStringLiteral("plain"), stNone, false);
    m.SetRecipients(Recipient + QStringLiteral(", ") + refused);
    sendAndFail(m);
    // Two entries for one refusal: first the address that was refused, then the server's reply
    // that ended the conversation. ASSERT, because the lines below index the list.
    ASSERT_EQ(m.ErrorList().size(), 2);
    EXPECT_EQ(m.ErrorList().at(0).ErrType, seFailedRecipient);
    EXPECT_EQ(m.ErrorList().at(0).ErrMsg, refused);
    EXPECT_EQ(m.ErrorList().at(1).ErrType, seSmtp);
    EXPECT_TRUE(m.ErrorList().at(1).ErrMsg.startsWith(QStringLiteral("550 "))) << errorText(m).toStdString();
  }
  {
    // Told to go on, the others get it and the refusal is still reported.
    TmMailer m;
    prepare(m, QStringLiteral("plain"), stNone, false);
    m.SetContinueOnFailedRecipient(true);
    // The refused address comes first, so the mail can only reach the other one if the session
    // really goes on after the refusal.
    m.SetRecipients(refused + QStringLiteral(", ") + Recipient);
    const int before = server->messageCount();
    // Send returns false although the mail goes out, so neither sendAndReceive nor sendAndFail
    // fits and the count is checked by hand.
    EXPECT_FALSE(m.Send());
    ASSERT_EQ(server->messageCount(), before + 1);
    EXPECT_EQ(strings(server->message(before).value("rcpt_tos")), QStringList{Recipient});
    ASSERT_EQ(m.ErrorList().size(), 1);
    EXPECT_EQ(m.ErrorList().at(0).ErrType, seFailedRecipient);
  }
}

TEST_F(MailerTest, TheMessageArrivesAsItWasMeant) {
  // Attachments whose bytes must survive: binary, text with NUL and bare line
  // feeds, a line of 2,000 characters, a name with blanks and umlauts.
  const QByteArray binary = bvtest::randomBytes(150000, 7);
  const QByteArray oddText = QByteArray("first\nsecond\r\nthird\0fourth\n.\n..dots\rend", 38);
  // The line is far longer than the 998 characters SMTP allows, and the lone dot after it would
  // end the mail early if it were sent as it is.
  const QByteArray longLine = QByteArray(2000, 'x') + "\r\n.\r\n";
  const QByteArray crlfText = "plain\r\n.\r\nlines\r\n\r\n";
  const QList<QPair<QString, QByteArray>> files{{QStringLiteral("data.bin"), binary},
                                                {QStringLiteral("odd text.txt"), oddText},
                                                {QStringLiteral("Läng line.log"), longLine},
                                                {QStringLiteral("crlf.txt"), crlfText}};
  TmMailer m;
  prepare(m, QStringLiteral("starttls"), stRequired);
  for (const auto &f : files) {
    bvtest::writeFile(dir + QLatin1Char('/') + f.first, f.second);
    m.Attachments() << dir + QLatin1Char('/') + f.first;
  }
  // An entry may carry a content type after a "|". Here the bare "octet-stream" has to arrive as
  // "application/octet-stream", while entry 1 has no type and has to arrive as text/plain. The
  // indexes follow the order of the files list.
  m.Attachments()[0] += QStringLiteral("|octet-stream");
  m.Attachments()[2] += QStringLiteral("|text/plain");
  m.Attachments()[3] += QStringLiteral("|text/plain");
  const QString subject = QStringLiteral("Sicherung fehlgeschlagen: Größe über 2 GiB – 日本語のテスト, "
                                         "a subject long enough to need more than one encoded word");
  m.SetSubject(subject);
  m.SetFrom(QStringLiteral("Jürgen Müller"), Sender);
  // The comma inside the quotes belongs to the name: the list has to be read as two recipients,
  // not three.
  m.SetRecipients(QStringLiteral("\"Doe, Jane\" <jane@example.org>, Zoë <zoe@example.org>"));
  // The address has to show up among the envelope's recipients but in no header of the mail; both
  // are checked below.
  m.SetBCCList(QStringLiteral("hidden@example.org"));
  m.ClearBody();
  // Lines that start with dots test the dot stuffing, the empty one must not get lost, and the one
  // of 3,000 characters has to be encoded to pass the line limit and come back in one piece.
  const QStringList body{QStringLiteral("Line one"), QStringLiteral("."), QStringLiteral(".hidden"),
                         QStringLiteral("..two"), QStringLiteral("Ünïcödé €"), QString(), QString(3000, QLatin1Char('y'))};
  for (const QString &line : body) m.AddToBody(line);
  m.AddExtraHeader(QStringLiteral("User-Agent"), QStringLiteral("Mailkeep 6.0"));
  m.AddExtraHeader(QStringLiteral("Reply-To"), QStringLiteral("Ärger <help@example.org>"));
  // -1 stands for a signal that never came, so the comparisons at the end fail if BeginSend or
  // Sending is missing.
  qint64 total = -1, last = -1;
  bool ended = false;
  QObject::connect(&m, &TmMailer::BeginSend, [&](qint64 t) { total = t; });
  QObject::connect(&m, &TmMailer::Sending, [&](qint64 d) { last = d; });
  QObject::connect(&m, &TmMailer::EndSend, [&] { ended = true; });

  // Points the temporary folder to a new, empty one before the send, so that any file left there
  // must come from the mailer.
  bvtest::ScopedEnv tmp("TMPDIR", bvtest::newTempDir(QStringLiteral("tmp")));
  const QJsonObject got = sendAndReceive(m);
  // Nothing was put into the temporary folder on the way.
  EXPECT_TRUE(QDir(qEnvironmentVariable("TMPDIR")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

  EXPECT_EQ(got.value("subject").toString(), subject);
  // Addresses come back as pairs of name and address: the first index picks the person, the second
  // the name (0) or the address (1).
  EXPECT_EQ(got.value("from").toArray().at(0).toArray().at(0).toString(), QStringLiteral("Jürgen Müller"));
  EXPECT_EQ(got.value("to").toArray().at(0).toArray().at(0).toString(), QStringLiteral("Doe, Jane"));
  EXPECT_EQ(got.value("to").toArray().at(1).toArray().at(0).toString(), QStringLiteral("Zoë"));
  EXPECT_EQ(got.value("reply_to").toArray().at(0).toArray().at(1).toString(), QStringLiteral("help@example.org"));
  EXPECT_EQ(got.value("reply_to").toArray().at(0).toArray().at(0).toString(), QStringLiteral("Ärger"));
  EXPECT_EQ(got.value("user_agent").toString(), QStringLiteral("Mailkeep 6.0"));
  EXPECT_TRUE(got.value("date_parsed").toBool());
  EXPECT_TRUE(got.value("message_id").toString().endsWith(QStringLiteral("@example.org>")));
  EXPECT_FALSE(strings(got.value("headers")).contains(QStringLiteral("Bcc"), Qt::CaseInsensitive));
  EXPECT_TRUE(strings(got.value("rcpt_tos")).contains(QStringLiteral("hidden@example.org")));
  // The defects are what python's parser notes about malformed mail. The whole answer is printed
  // on failure, since the list alone would hardly show the cause.
  EXPECT_TRUE(got.value("defects").toArray().isEmpty()) << QJsonDocument(got).toJson().toStdString();
  // The disposition belongs to the attachments only.
  EXPECT_TRUE(got.value("disposition").isNull());
  // The container comes first, then the body, then the four attachments in the order in which they
  // were added.
  EXPECT_EQ(strings(got.value("parts")), (QStringList{"multipart/mixed", "text/plain", "application/octet-stream",
                                                      "text/plain", "text/plain", "text/plain"}));
  // Every line given to AddToBody ends with a line break on arrival, the last one too, hence the
  // newline after the joined text.
  EXPECT_EQ(got.value("body").toString(), body.join(QLatin1Char('\n')) + QLatin1Char('\n'));
  const QJsonArray atts = got.value("attachments").toArray();
  // Fatal, because the loop below takes the attachments by index.
  ASSERT_EQ(atts.size(), files.size());
  for (int i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files.at(i).first.toStdString());
    EXPECT_EQ(atts.at(i).toObject().value("filename").toString(), files.at(i).first);
    // The mail just received is the last one, so its index is the count less one. The bytes are
    // compared with the originals, not with the files on disk.
    EXPECT_EQ(server->attachment(server->messageCount() - 1, i), files.at(i).second);
  }
  // The announced total covers the whole mail, so it must exceed the 150,000 bytes of the first
  // attachment alone. The last progress value has to reach exactly that total.
  EXPECT_GT(total, binary.size());
  EXPECT_EQ(last, total);
  EXPECT_TRUE(ended);
}

TEST_F(MailerTest, HtmlMailsHaveTheirAlternative) {
  TmMailer m;
  prepare(m, QStringLiteral("plain"), stNone, false);
  m.SetContentType(ctHtml);
  m.HTMLBody() << QStringLiteral("<p>Grüße</p>");
  // The text part is the "Hello" that prepare put into the body. Mail programs take the last
  // alternative they can show, so the HTML comes after it.
  EXPECT_EQ(strings(sendAndReceive(m).value("parts")),
            (QStringList{"multipart/alternative", "text/plain", "text/html"}));
  // Empties the text body only. The HTML stays, and the second send shows that with no text there
  // is no multipart around it.
  m.ClearBody();
  const QJsonObject got = sendAndReceive(m);
  EXPECT_EQ(strings(got.value("parts")), QStringList{"text/html"});
  EXPECT_EQ(got.value("html").toString(), QStringLiteral("<p>Grüße</p>\n"));
}

TEST_F(MailerTest, HeaderInjectionIsImpossible) {
  TmMailer m;
  prepare(m, QStringLiteral("plain"), stNone, false);
  // Written as it is, this would add a Bcc header, and the blank line after it would end the
  // headers and make the rest the body.
  m.SetSubject(QStringLiteral("Report\r\nBcc: victim@example.org\r\n\r\nforged body"));
  m.AddExtraHeader(QStringLiteral("X-Note"), QStringLiteral("a\nX-Injected: yes"));
  m.AddExtraHeader(QStringLiteral("Reply-To"), QString());
  const QJsonObject got = sendAndReceive(m);
  const QStringList headers = strings(got.value("headers"));
  // Compares whole header names, so the words may well remain inside the subject's value; they
  // just must not become headers of their own.
  EXPECT_FALSE(headers.contains(QStringLiteral("Bcc"), Qt::CaseInsensitive));
  EXPECT_FALSE(headers.contains(QStringLiteral("X-Injected"), Qt::CaseInsensitive));
  // An empty Reply-To is left out.
  EXPECT_FALSE(headers.contains(QStringLiteral("Reply-To"), Qt::CaseInsensitive));
  EXPECT_EQ(got.value("body").toString(), QStringLiteral("Hello\n"));
  EXPECT_EQ(strings(got.value("rcpt_tos")), QStringList{Recipient});

  // An address that would break a command is refused before anything is sent.
  m.SetRecipients(QStringLiteral("<alice@example.org>\r\nRCPT TO:<victim@example.org>"));
  const QString errors = sendAndFail(m);
  EXPECT_TRUE(errors.contains(QStringLiteral("Invalid mail address"))) << errors.toStdString();
}

TEST_F(MailerTest, CertificatesAreVerified) {
  struct Case {
    const char *config;
    bool addCa;
    const char *acceptCert;  // fingerprint given, or nullptr
    bool delivered;
  } cases[] = {
      {"implicit", true, nullptr, true},
      // The test CA is not in the system's trust store.
      {"implicit", false, nullptr, false},
      // A certificate for another name, and a self-signed one.
      {"implicit_other", true, nullptr, false},
      {"implicit_self", true, nullptr, false},
      // Accepted explicitly by fingerprint: taken; another fingerprint does not help.
      {"implicit_other", true, "other", true},
      {"implicit_self", true, "self", true},
      {"implicit_self", true, "server", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.config) + (c.addCa ? " with CA" : " without CA") +
                 (c.acceptCert ? std::string(" accepting ") + c.acceptCert : std::string()));
    TmMailer m;
    prepare(m, QLatin1String(c.config), stImplicit, true, c.addCa);
    // The argument names one of the server's certificates. In the last row it is the fingerprint
    // of "server" while "self" is presented, so the two do not match and the connection is
    // refused.
    if (c.acceptCert) m.SetAcceptedFingerprint(server->fingerprint(QLatin1String(c.acceptCert)));
    if (c.delivered) {
      sendAndReceive(m);
      continue;
    }
    const QString errors = sendAndFail(m);
    EXPECT_TRUE(errors.contains(QStringLiteral("certificate was refused"))) << errors.toStdString();
    // After a refusal the mailer keeps the certificate's details, so a caller can find out which
    // one was turned down.
    EXPECT_FALSE(m.RefusedCertificate().Fingerprint.isEmpty());
  }
}

TEST_F(MailerTest, AServerThatStopsAnsweringEndsInATimeOut) {
  TmMailer m;
  prepare(m, QStringLiteral("stall"), stNone, false);
  m.SetReadTimeout(1500);
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(m.Send());
  // A wide bound, meant to show that Send comes back at all. The time-out is 1.5 seconds, and a
  // tight limit would fail on a busy machine.
  EXPECT_LT(t.elapsed(), 60000);
  EXPECT_EQ(errorText(m), QStringLiteral("1: Read timed out."));
}

// A server that offers no STARTTLS must never get the password with "If
// available": what it received is checked byte for byte.
TEST_F(MailerTest, AServerWithoutStartTlsNeverSeesThePassword) {
  struct Case {
    // "refuse_cram" fails here although PLAIN would work there: without TLS, stExplicit does not
    // go beyond the CRAM mechanisms. "plain" accepts CRAM-SHA1 and so delivers.
    const char *config;
    bool delivered;  // by a CRAM mechanism
  } cases[] = {{"only_PLAIN", false}, {"only_LOGIN", false}, {"refuse_cram", false}, {"plain", true}};
  const QByteArray user = SmtpTestServer::user().toUtf8();
  const QByteArray password = SmtpTestServer::password().toUtf8();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.config);
    TmMailer m;
    prepare(m, QLatin1String(c.config), stExplicit);
    if (c.delivered) {
      EXPECT_EQ(sendAndReceive(m).value("mechanism").toString(), QStringLiteral("CRAM-SHA1"));
    } else {
      const QString errors = sendAndFail(m);
      EXPECT_TRUE(errors.startsWith(QStringLiteral("1: Authentication Failed: "))) << errors.toStdString();
    }
    const QByteArray wire = server->wire(QLatin1String(c.config));
    // Shows that the recording holds a conversation; without it, the searches for the password
    // could pass on empty data.
    ASSERT_TRUE(wire.contains("EHLO Borvane\r\n")) << wire.constData();
    for (const QByteArray &secret : {password, password.toBase64(), (QByteArray(1, '\0') + user + '\0' + password).toBase64()})
      EXPECT_FALSE(wire.contains(secret)) << secret.toStdString();
    EXPECT_FALSE(wire.contains("AUTH PLAIN") || wire.contains("AUTH LOGIN")) << wire.constData();
  }
  // Where neither CRAM mechanism is offered, the message names the setting.
  TmMailer m;
  prepare(m, QStringLiteral("only_PLAIN"), stExplicit);
  EXPECT_TRUE(sendAndFail(m).contains(QStringLiteral("\"If available (explicit)\"")));
}

// A server that trickles the lines of a reply cannot stretch it beyond the
// read time-out, nor the conversation beyond the session's.
TEST_F(MailerTest, ATricklingServerEndsAtTheDeadline) {
  // Each row makes one limit short and leaves the other far away, so the message tells which one
  // ended the send: 1 second for a reply, or 2 seconds for the session with 60 allowed per reply.
  struct Case {
    const char *name;
    int readMs, sessionMs;
    QString error;
  } cases[] = {
      {"reply", 1000, TmMailer::DefaultSessionTimeoutMs, QStringLiteral("1: Read timed out.")},
      {"session", 60000, 2000,
       QStringLiteral("1: The server took too long: the conversation was ended after 2 seconds.")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TmMailer m;
    prepare(m, QStringLiteral("trickle"), stNone);
    m.SetReadTimeout(c.readMs);
    m.SetSessionTimeout(c.sessionMs);
    EXPECT_EQ(sendAndFail(m), c.error);
    // mid(3) takes off the "1: " that errorText puts in front, because the log holds the bare
    // message.
    EXPECT_TRUE(log().contains(c.error.mid(3))) << log().toStdString();
  }
}

// Cancel, from a handler that runs while Send waits (as a dialog's Cancel
// button does), ends a conversation with a server that never answers.
TEST_F(MailerTest, CancelEndsAWaitingConversation) {
  TmMailer m;
  prepare(m, QStringLiteral("silent"), stNone);
  // The timer of 0 ms runs Cancel from the event loop, not inside the Connected handler. It
  // therefore only fires if Send keeps handling events while it waits for the server.
  const auto cancel =
      QObject::connect(&m, &TmMailer::Connected, [&m] { QTimer::singleShot(0, &m, [&m] { m.Cancel(); }); });
  EXPECT_EQ(sendAndFail(m), QStringLiteral("1: Canceled by user"));
  // The second send emits Connected too; with the handler still in place it would be cancelled as
  // well.
  QObject::disconnect(cancel);
  EXPECT_TRUE(m.Cancelled());
  EXPECT_FALSE(m.IsSending());
  // The next mail is not cancelled by the last one's request.
  prepare(m, QStringLiteral("plain"), stNone);
  sendAndReceive(m);
  EXPECT_FALSE(m.Cancelled());
}

TEST_F(MailerTest, ConnectionFailuresSayWhatHappened) {
  // A port nobody listens on.
  QTcpServer probe;
  // With no port given, the system picks a free one. Closing the socket again leaves a number on
  // which a connection is refused.
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const quint16 closed = probe.serverPort();
  probe.close();
  TmMailer m;
  prepare(m, QStringLiteral("plain"), stNone);
  // Replaces the "localhost" of prepare: the probe listened on the IPv4 address, and the expected
  // message repeats the host as it was set.
  m.SetHost(QStringLiteral("127.0.0.1"));
  m.SetPort(closed);
  EXPECT_FALSE(m.Send());
  EXPECT_EQ(errorText(m), QStringLiteral("1: The server 127.0.0.1 refused the connection on port %1.").arg(closed));
}

TEST_F(MailerTest, OneSendAtATime) {
  TmMailer m;
  prepare(m, QStringLiteral("plain"), stNone);
  // -1 means that the handler never ran, 0 that the inner Send was turned down and 1 that it went
  // through. Starting at 0 would hide a missing signal.
  int inner = -1;
  // A handler that runs while the mail goes out (a second click on Send).
  QObject::connect(&m, &TmMailer::Connected, [&] { inner = m.Send() ? 1 : 0; });
  sendAndReceive(m);
  EXPECT_EQ(inner, 0);
  // Turning down the inner call must leave no trace in the error list of the send that is under
  // way.
  EXPECT_TRUE(m.ErrorList().isEmpty());
  EXPECT_FALSE(m.IsSending());
}

TEST_F(MailerTest, SendTwiceKeepsOnlyTheSecondErrors) {
  TmMailer m;
  prepare(m, QStringLiteral("plain"), stNone);
  m.SetPassword(QStringLiteral("wrong"));
  EXPECT_FALSE(m.Send());
  // Only the password changes. An error left over from the first send would still be in the list
  // at the end.
  m.SetPassword(SmtpTestServer::password());
  sendAndReceive(m);
  EXPECT_TRUE(m.ErrorList().isEmpty());
}

}  // namespace
