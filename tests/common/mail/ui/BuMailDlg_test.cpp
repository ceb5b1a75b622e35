// The mail settings dialog driven as a user would, its test mail against a
// local SMTP server.
#include "mail/ui/BuMailDlg.h"

#include "DialogDriver.h"
#include "MailFormTest.h"
#include "SmtpTestServer.h"
#include "TestEnv.h"
#include "mail/mMailer10.h"
#include "mail/ui/MailTestDlg.h"
#include "ui/controls/HListBox.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/RangeEdit.h"
#include "ui/forms/StatusWindow.h"
#include "BuConsts.h"

#include <QCheckBox>
#include <QHelpEvent>
#include <QTimer>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace BuMailDlg;
using bvtest::SmtpTestServer;

class MailDialogTest : public TModalTest {
 protected:
  static void SetUpTestSuite() { server = new SmtpTestServer; }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void TearDown() override {
    delete MailTestDlg::SharedMailTestDialog();
    TModalTest::TearDown();
  }

  // Settings as a user would have them for a configuration of the test server.
  TMailData settings(const QString &config, TSecTransfer mode) const {
    TMailData d;
    d.SMTP = QStringLiteral("localhost");
    d.Port = server->port(config);
    d.SecureMode = mode;
    d.Username = SmtpTestServer::user();
    d.Password = SmtpTestServer::password();
    d.Sender = QStringLiteral("Backup Team");
    d.ReplyTo = QStringLiteral("team@example.org");
    d.Recipients = QStringLiteral("alice@example.org,#bob@example.org,*carol@example.org");
    return d;
  }

  // Runs the dialog; action works on it while it is shown.
  bool run(TMailData &d, TMailMode &mode, const std::function<void(TMailDialog &)> &action, TmMailer *mailer) {
    TMailDialog dialog;
    TDialogDriver<TMailDialog> drive(action);
    const bool ok = dialog.Execute(mailer, QStringLiteral("Backup: Thunderbird"), d, mode);
    EXPECT_TRUE(drive.Ran());
    return ok;
  }

  // Clicks the test button; returns the text of the delivery-status window.
  static QString testMail(TMailDialog &d) {
    QString shown;
    TDialogDriver<MailTestDlg::TMailTestDialog> status([&](MailTestDlg::TMailTestDialog &t) {
      shown = t.laText->text();
      t.accept();
    });
    QTest::mouseClick(d.btnTest, Qt::LeftButton);
    EXPECT_TRUE(status.Ran());
    return shown;
  }

  static SmtpTestServer *server;
};

SmtpTestServer *MailDialogTest::server = nullptr;

TEST_F(MailDialogTest, ShowsAndKeepsTheSettings) {
  ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
  TMailData d = settings(QStringLiteral("plain"), stNone);
  d.Attachments = QStringLiteral("\"/logs/my log.txt\",/b.txt");
  d.LogMode = mmError;
  d.ZipMode = zmYes;
  TMailMode mode = mmError;
  const bool ok = run(d, mode, [](TMailDialog &dlg) {
    EXPECT_EQ(dlg.laTask->text(), QStringLiteral("Backup: Thunderbird"));
    EXPECT_EQ(dlg.Action, QStringLiteral("Backup"));
    EXPECT_TRUE(dlg.rbOnError->isChecked());
    ASSERT_EQ(dlg.lbRecipients->count(), 3);
    EXPECT_EQ(dlg.lbRecipients->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(dlg.lbRecipients->item(1)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(dlg.lbRecipients->item(2)->checkState(), Qt::Unchecked);
    EXPECT_EQ(dlg.edSmtpPwd->text(), QString(SmtpTestServer::password().size(), QChar(0x25CF)));
    EXPECT_EQ(dlg.lbAttachments->count(), 2);
    EXPECT_TRUE(dlg.gbZip->isEnabled());
    EXPECT_FALSE(dlg.cbTrustCert->isVisible());
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
  }, nullptr);
  ASSERT_TRUE(ok);
  EXPECT_EQ(mode, mmError);
  EXPECT_EQ(d.Recipients, QStringLiteral("alice@example.org,#bob@example.org,*carol@example.org"));
  EXPECT_EQ(AttachmentList(d.Attachments), (QStringList{"/logs/my log.txt", "/b.txt"}));
  EXPECT_EQ(d.Password, SmtpTestServer::password());
  EXPECT_EQ(d.LogMode, mmError);
  EXPECT_EQ(d.ZipMode, zmYes);
}

TEST_F(MailDialogTest, TheTlsChoiceSetsThePort) {
  TMailData d = settings(QStringLiteral("plain"), stNone);
  d.Port = 587;
  TMailMode mode = mmAlways;
  run(d, mode, [](TMailDialog &dlg) {
    EXPECT_EQ(dlg.edPort->Value(), 587);
    dlg.cbSecure->setCurrentIndex(stImplicit);
    Q_EMIT dlg.cbSecure->activated(stImplicit);
    EXPECT_EQ(dlg.edPort->Value(), SmtpImplicitTlsPort);
    dlg.cbSecure->setCurrentIndex(stNone);
    Q_EMIT dlg.cbSecure->activated(stNone);
    EXPECT_EQ(dlg.edPort->Value(), SmtpDefaultPort);
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
  }, nullptr);
  EXPECT_EQ(d.Port, SmtpDefaultPort);
  EXPECT_EQ(d.SecureMode, stNone);
}

TEST_F(MailDialogTest, OkChecksTheSettingsFirst) {
  TMailData d = settings(QStringLiteral("plain"), stNone);
  d.SMTP.clear();
  TMailMode mode = mmAlways;
  const bool ok = run(d, mode, [](TMailDialog &dlg) {
    QueueMessageAnswer(mrOk);
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
    EXPECT_TRUE(dlg.isVisible());
    const QList<TMessageRequest> log = TakeMessageLog();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.at(0).Message, QStringLiteral("Please specify an SMTP server!"));
    // A sender name without an address needs a reply address.
    dlg.cbServer->setCurrentText(QStringLiteral("localhost"));
    dlg.cbReply->setCurrentText(QStringLiteral("nobody"));
    QueueMessageAnswer(mrOk);
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(TakeMessageLog().value(0).Message, QStringLiteral("Please specify a valid reply address!"));
    dlg.reject();
  }, nullptr);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(d.SMTP.isEmpty());
}

TEST_F(MailDialogTest, TheTestMailReachesEveryListedRecipient) {
  ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
  TMailData d = settings(QStringLiteral("starttls"), stRequired);
  TMailMode mode = mmAlways;
  TmMailer mailer;
  mailer.SetContentType(ctUtf8);
  mailer.AddRootCertificates(server->caFile());
  const int before = server->messageCount();
  QString shown;
  run(d, mode, [&](TMailDialog &dlg) { shown = testMail(dlg); }, &mailer);
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Mail notifications were sent to:\r\n"))) << shown.toStdString();
  ASSERT_EQ(server->messageCount(), before + 1);
  const QJsonObject got = server->message(before);
  // Whatever their check marks: the test goes to all of them.
  EXPECT_EQ(got.value("rcpt_tos").toArray().size(), 3);
  // A sender without "@" is the name, the reply address the address.
  const QJsonArray from = got.value("from").toArray().at(0).toArray();
  EXPECT_EQ(from.at(0).toString(), QStringLiteral("Backup Team"));
  EXPECT_EQ(from.at(1).toString(), QStringLiteral("team@example.org"));
  EXPECT_TRUE(got.value("tls").toBool());
  EXPECT_TRUE(got.value("subject").toString().startsWith(QStringLiteral("Borvane: Mail delivery test on ")));
  EXPECT_FALSE(mailer.WriteLogFile());
}

TEST_F(MailDialogTest, AFailedTestSaysWhyAndAnUntrustedCertificateCanBeAccepted) {
  TMailData d = settings(QStringLiteral("implicit_self"), stImplicit);
  TMailMode mode = mmAlways;
  TmMailer mailer;
  mailer.SetContentType(ctUtf8);
  const int before = server->messageCount();
  QString first, second;
  run(d, mode, [&](TMailDialog &dlg) {
    // The question whether to trust the certificate: yes.
    QueueMessageAnswer(mrYes);
    first = testMail(dlg);
    EXPECT_TRUE(dlg.cbTrustCert->isChecked());
    second = testMail(dlg);
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
  }, &mailer);
  EXPECT_TRUE(first.startsWith(QStringLiteral("Error during mail delivery (SMTP: localhost:%1)\r\n - ")
                                   .arg(server->port(QStringLiteral("implicit_self")))))
      << first.toStdString();
  EXPECT_TRUE(first.contains(QStringLiteral("certificate was refused"))) << first.toStdString();
  EXPECT_TRUE(second.startsWith(QStringLiteral("Mail notifications were sent to:"))) << second.toStdString();
  EXPECT_EQ(server->messageCount(), before + 1);
  // The settings keep the accepted certificate.
  EXPECT_EQ(d.CertFingerprint, server->fingerprint(QStringLiteral("self")));
}

TEST_F(MailDialogTest, ARefusedRecipientIsNamed) {
  TMailData d = settings(QStringLiteral("plain"), stNone);
  d.Recipients = QStringLiteral("refused.x@example.org");
  TMailMode mode = mmAlways;
  TmMailer mailer;
  QString shown;
  run(d, mode, [&](TMailDialog &dlg) { shown = testMail(dlg); }, &mailer);
  EXPECT_TRUE(shown.contains(QStringLiteral("\r\n - Could not deliver mail to refused.x@example.org!")))
      << shown.toStdString();
}

// A server that never answers: the test mail is ended by Cancel or Esc (on
// the form or on the status window) while the form stays responsive; no
// result window follows, and the form goes on as before.
TEST_F(MailDialogTest, ATestMailToASilentServerIsCancelled) {
  enum How { EscOnForm, CancelButton, EscOnStatus };
  for (const How how : {EscOnForm, CancelButton, EscOnStatus}) {
    SCOPED_TRACE(how);
    TMailData d = settings(QStringLiteral("silent"), stNone);
    TMailMode mode = mmAlways;
    TmMailer mailer;
    mailer.SetContentType(ctUtf8);
    bool resultShown = false;
    const bool ok = run(d, mode, [&](TMailDialog &dlg) {
      QObject::connect(&mailer, &TmMailer::Connected, &dlg, [&] {
        // As a user would, once the form waits for the server.
        QTimer::singleShot(0, &dlg, [&] {
          EXPECT_FALSE(dlg.OKBtn->isEnabled());
          EXPECT_TRUE(dlg.CancelBtn->isEnabled());
          auto *status = dlg.findChild<TStatusWindow *>();
          if (how == EscOnForm) QTest::keyClick(&dlg, Qt::Key_Escape);
          if (how == CancelButton) QTest::mouseClick(dlg.CancelBtn, Qt::LeftButton);
          if (how == EscOnStatus) {
            ASSERT_TRUE(status && status->isVisible());
            EXPECT_TRUE(status->btnCancel->isVisible());
            QTest::keyClick(status, Qt::Key_Escape);
          }
        });
      });
      TDialogDriver<MailTestDlg::TMailTestDialog> result([&](MailTestDlg::TMailTestDialog &t) {
        resultShown = true;
        t.accept();
      });
      QTest::mouseClick(dlg.btnTest, Qt::LeftButton);
      EXPECT_TRUE(mailer.Cancelled());
      EXPECT_TRUE(dlg.isVisible());
      EXPECT_TRUE(dlg.OKBtn->isEnabled() && dlg.btnTest->isEnabled() && dlg.gbServer->isEnabled());
      EXPECT_FALSE(dlg.findChild<TStatusWindow *>()->isVisible());
      // Esc now closes the form as ever.
      QTest::keyClick(&dlg, Qt::Key_Escape);
      EXPECT_FALSE(dlg.isVisible());
    }, &mailer);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(resultShown);
    ASSERT_EQ(mailer.ErrorList().size(), 1);
    EXPECT_EQ(mailer.ErrorList().at(0).ErrMsg, QStringLiteral("Canceled by user"));
  }
}

// "If available" and a server without STARTTLS that offers only PLAIN and
// LOGIN: the test says why nothing was sent, and the server never saw the
// password.
TEST_F(MailDialogTest, TheTestMailKeepsThePasswordFromAServerWithoutTls) {
  TMailData d = settings(QStringLiteral("only_PLAIN"), stExplicit);
  TMailMode mode = mmAlways;
  TmMailer mailer;
  QString shown;
  run(d, mode, [&](TMailDialog &dlg) { shown = testMail(dlg); }, &mailer);
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Error during mail delivery"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("\"If available (explicit)\""))) << shown.toStdString();
  const QByteArray wire = server->wire(QStringLiteral("only_PLAIN"));
  EXPECT_TRUE(wire.contains("EHLO Borvane"));
  EXPECT_FALSE(wire.contains(SmtpTestServer::password().toUtf8()));
  EXPECT_FALSE(wire.contains("AUTH"));
}

// Counts the tool tip requests that reach a control.
class ToolTipCounter : public QObject {
 public:
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::ToolTip) ++count;
    return false;
  }
  int count = 0;
};

TEST_F(MailDialogTest, ToolTipsFollowTheSuitesViewSetting) {
  const bool saved = BvSettings.ViewSettings.ShowToolTips;
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on);
    BvSettings.ViewSettings.ShowToolTips = on;
    TMailDialog dialog;
    ToolTipCounter counter;
    // Installed first, so a filter that the form installs on showing sees the request before it.
    dialog.cbServer->installEventFilter(&counter);
    TMailData d = settings(QStringLiteral("plain"), stNone);
    TMailMode mode = mmAlways;
    TDialogDriver<TMailDialog> drive([&](TMailDialog &dlg) {
      QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), dlg.cbServer->mapToGlobal(QPoint(2, 2)));
      QApplication::sendEvent(dlg.cbServer, &help);
      dlg.reject();
    });
    dialog.Execute(nullptr, QStringLiteral("Backup"), d, mode);
    EXPECT_TRUE(drive.Ran());
    EXPECT_EQ(counter.count, on ? 1 : 0);
  }
  BvSettings.ViewSettings.ShowToolTips = saved;
}

// Keys as a user types them: Alt+F for the trusted certificate, F1 for the
// help page's part on mail (which the page has).
TEST_F(MailDialogTest, KeysReachTheTrustBoxAndTheHelp) {
  THelpProbe help(QStringLiteral("bv-mailkeep.html"));
  TMailData d = settings(QStringLiteral("plain"), stNone);
  d.CertFingerprint = QStringLiteral("AB:CD");
  TMailMode mode = mmAlways;
  run(d, mode, [](TMailDialog &dlg) {
    ActivateForKeys(dlg);
    EXPECT_TRUE(dlg.cbTrustCert->isChecked());
    // A check box answers its Alt letter with an animated click.
    QTest::keyClick(&dlg, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.cbTrustCert->isChecked(); }, bvtest::kWaitGuardMs));
    PressF1(dlg);
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
  }, nullptr);
  EXPECT_TRUE(d.CertFingerprint.isEmpty());
  help.ExpectOpenedAt(QStringLiteral("mail"));
}

}  // namespace
