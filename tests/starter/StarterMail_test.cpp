// BvStarter's error report: the body as it is built, and the mail as a local
// SMTP server (aiosmtpd) receives it and python's email package reads it,
// sent only through the mailer's checks.
#include "starter/StarterMail.h"
#include "starter/StarterRun.h"

#include "SmtpTestServer.h"
#include "TestEnv.h"
#include "mail/mMailer10.h"
#include "platform/WinApiUtils.h"
#include "suite/BvUtils.h"
#include "suite/TaskLogs.h"

#include <QFile>
#include <QJsonArray>
#include <QSysInfo>

#include <gtest/gtest.h>

namespace {

using bvtest::SmtpTestServer;

QStringList addresses(const QJsonValue &v) {
  QStringList out;
  for (const QJsonValue &a : v.toArray()) out << a.toArray().at(0).toString() + QLatin1Char('|') + a.toArray().at(1).toString();
  return out;
}

class StarterMailTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new SmtpTestServer; }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
    run.Ui.Tell = [this](const QString &Text) { told << Text; };
    MailDlg::TMailData &m = run.Settings.MailData;
    m.SMTP = QStringLiteral("localhost");
    m.Port = server->port(QStringLiteral("plain"));
    m.Username = SmtpTestServer::user();
    m.Password = SmtpTestServer::password();
    m.Sender = QStringLiteral("Backup Desk");
    m.ReplyTo = QStringLiteral("desk@example.org");
    m.Recipients = QStringLiteral("alice@example.org, Bob <bob@example.org>");
    m.Enabled = true;
    run.LogList = {GetProgramTitle(4), QStringLiteral("  ==> Start: 2024-03-01 22:05:09"),
                   QStringLiteral("  *** Unknown group: Nightly"), QStringLiteral("  ==> End: 2024-03-01 22:05:10")};
    run.ErrCount = 1;
  }

  // Sends the report and returns what the server read, or an empty object.
  QJsonObject send() {
    const int before = server->messageCount();
    if (!run.SendErrorMail()) return {};
    EXPECT_EQ(server->messageCount(), before + 1);
    return server->message(before);
  }

  static SmtpTestServer *server;
  TStarterRun run;
  QStringList told;
};

SmtpTestServer *StarterMailTest::server = nullptr;

}  // namespace

TEST(StarterMail, HeadingAndBody) {
  EXPECT_EQ(ErrorReportHeading(1), QStringLiteral("BvStarter error report - 1 error:"));
  EXPECT_EQ(ErrorReportHeading(3), QStringLiteral("BvStarter error report - 3 errors:"));
  const QStringList log{QStringLiteral("BvStarter"), QStringLiteral("  *** Unknown group: s3cret-Pw"),
                        QStringLiteral("      Backup task: /jobs/ab.buj")};
  // Stored and typed passwords never leave the computer; the longer one goes
  // first, and texts too short to tell from words stay.
  EXPECT_EQ(ErrorReportBody(log, 3, {QStringLiteral("s3cret-Pw"), QStringLiteral("s3cret"), QStringLiteral("ab"),
                                     QString()}),
            (QStringList{"BvStarter error report - 3 errors:", "", "BvStarter", "  *** Unknown group: ****",
                         "      Backup task: /jobs/ab.buj"}));
}

TEST_F(StarterMailTest, ReportAsTheServerReceivesIt) {
  // A group's stored password that ended up in the log (a group named like it).
  run.Settings.Groups.Add(QStringLiteral("Daily"))->Pwd = QStringLiteral("Nightly");
  const QJsonObject mail = send();
  ASSERT_FALSE(mail.isEmpty()) << told.join('\n').toStdString();
  EXPECT_EQ(mail[QStringLiteral("subject")].toString(), QStringLiteral("BvStarter error report"));
  // A sender without "@" is the name; the reply address is the address.
  EXPECT_EQ(addresses(mail[QStringLiteral("from")]), QStringList{"Backup Desk|desk@example.org"});
  EXPECT_EQ(addresses(mail[QStringLiteral("reply_to")]), QStringList{"|desk@example.org"});
  EXPECT_EQ(addresses(mail[QStringLiteral("to")]), (QStringList{"|alice@example.org", "Bob|bob@example.org"}));
  EXPECT_EQ(mail[QStringLiteral("user_agent")].toString(), GetProgramTitle(4).trimmed());
  EXPECT_EQ(mail[QStringLiteral("body")].toString().split('\n'),
            (QStringList{"BvStarter error report - 1 error:", "", GetProgramTitle(4), "  ==> Start: 2024-03-01 22:05:09",
                         "  *** Unknown group: ****", "  ==> End: 2024-03-01 22:05:10", ""}));
  EXPECT_TRUE(mail[QStringLiteral("defects")].toArray().isEmpty());

  // An address as sender goes as "BvStarter"; a subject of its own is kept.
  run.Settings.MailData.Sender = QStringLiteral("starter@example.org");
  run.Settings.MailData.Subject = QStringLiteral("Nachtlauf – Fehler");
  const QJsonObject second = send();
  EXPECT_EQ(addresses(second[QStringLiteral("from")]), QStringList{"BvStarter|starter@example.org"});
  EXPECT_EQ(second[QStringLiteral("subject")].toString(), QStringLiteral("Nachtlauf – Fehler"));
  EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
}

// The settings file's default sender "BvStarter" with no reply address: the
// SMTP user name when it is an address, else the login name at this
// computer's name.
TEST_F(StarterMailTest, APlainSenderWithoutReplyAddressStillSends) {
  MailDlg::TMailData &m = run.Settings.MailData;
  m.Sender = QStringLiteral("BvStarter");
  m.ReplyTo.clear();
  const QJsonObject first = send();
  ASSERT_FALSE(first.isEmpty()) << told.join('\n').toStdString();
  EXPECT_EQ(addresses(first[QStringLiteral("from")]),
            QStringList{"BvStarter|" + GetLoginName() + '@' + QSysInfo::machineHostName()});
  EXPECT_TRUE(first[QStringLiteral("reply_to")].isNull());

  // No sign-in with a user name that is an address: it is the sender's.
  m.Username = QStringLiteral("ops@example.org");
  m.Password.clear();
  const QJsonObject second = send();
  ASSERT_FALSE(second.isEmpty()) << told.join('\n').toStdString();
  EXPECT_EQ(addresses(second[QStringLiteral("from")]), QStringList{"BvStarter|ops@example.org"});
  EXPECT_EQ(second[QStringLiteral("mail_from")].toString(), QStringLiteral("ops@example.org"));
}

// The report goes out only through the mailer's checks: a server whose
// certificate nobody vouches for gets nothing until the user trusted it, and
// the conversation log shows no credentials.
TEST_F(StarterMailTest, OnlyThroughTheMailersChecks) {
  MailDlg::TMailData &m = run.Settings.MailData;
  m.Port = server->port(QStringLiteral("implicit_self"));
  m.SecureMode = stImplicit;
  m.WriteLog = true;
  const QString smtpLog = GetLogDir() + QStringLiteral("BvSmtp.log");
  QFile::remove(smtpLog);
  const int before = server->messageCount();
  EXPECT_FALSE(run.SendErrorMail());
  EXPECT_EQ(server->messageCount(), before);
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].startsWith(QStringLiteral("The error report could not be mailed: "))) << told[0].toStdString();
  EXPECT_FALSE(run.Mailer().WriteLogFile()) << "the conversation log is written for one mail only";

  m.CertFingerprint = server->fingerprint(QStringLiteral("self"));
  const QJsonObject mail = send();
  ASSERT_FALSE(mail.isEmpty());
  EXPECT_TRUE(mail[QStringLiteral("tls")].toBool());
  const QByteArray log = bvtest::readFile(smtpLog);
  EXPECT_TRUE(log.contains("EHLO Borvane")) << log.constData();
  EXPECT_FALSE(log.contains(SmtpTestServer::password().toUtf8()));
  EXPECT_FALSE(log.contains(SmtpTestServer::password().toUtf8().toBase64()));
}
