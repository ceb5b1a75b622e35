// BvStarter's dialogs driven as a user would: the mail settings with a test
// mail against a local SMTP server, the application dialog starting a
// program as another account, and the shortcut dialog's choices, checks and
// command lines.
#include "starter/ui/AppDlg.h"
#include "starter/ui/MailDlg.h"
#include "starter/ui/ShortcutDlg.h"

#include "BorvaneStandIn.h"
#include "DialogDriver.h"
#include "FocusChain.h"
#include "MailFormTest.h"
#include "IniFileUtils.h"
#include "SmtpTestServer.h"
#include "TestEnv.h"
#include "mail/mMailer10.h"
#include "mail/ui/MailTestDlg.h"
#include "platform/RunAsUser.h"
#include "platform/WinApiUtils.h"
#include "starter/StarterRun.h"
#include "starter/StarterShortcut.h"
#include "ui/controls/HListBox.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/RangeEdit.h"
#include "ui/input/InpText.h"
#include "ui/input/NewPwdDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QJsonArray>
#include <QListWidget>
#include <QRadioButton>
#include <QSysInfo>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using bvtest::SmtpTestServer;

// Reading the log also empties it: a test that calls this after each of several messages gets a
// list of one text each time. Take the messages of one step before the next, or they turn up in
// the next comparison.
QStringList Messages() {
  QStringList out;
  for (const TMessageRequest &m : TakeMessageLog()) out << m.Message;
  return out;
}

// Every stop of a form's Tab chain has a name, and no two share a mnemonic.
void ExpectGoodFocusChain(QWidget &form) {
  const TFocusChain chain = FocusChain(&form);
  // An empty chain would pass the two checks below without testing anything, so it is ruled out
  // first. The checks are non-fatal, so a calling test goes on and reports its other results too.
  EXPECT_FALSE(chain.Stops.isEmpty());
  EXPECT_TRUE(chain.Unnamed().isEmpty()) << chain.Describe().toStdString();
  EXPECT_TRUE(chain.DuplicateMnemonics().isEmpty()) << chain.DuplicateMnemonics().join(' ').toStdString();
}

// ---------------------------------------------------------------- mail

class StarterMailDialogTest : public TModalTest {
 protected:
  // One server serves the whole suite, so its stored messages add up from test to test. A test
  // that counts mails therefore notes messageCount() first and looks at what came after it.
  static void SetUpTestSuite() { server = new SmtpTestServer; }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void TearDown() override {
    // The dialog with the test mail's result comes from a shared accessor and belongs to no
    // fixture member. It is deleted here, ahead of the base class's teardown, so that none is
    // carried into the next test.
    delete MailTestDlg::SharedMailTestDialog();
    TModalTest::TearDown();
  }
  // Builds complete settings for one of the server's behaviours: config picks the port that
  // behaves that way, mode is one of the st... constants. Subject, CertFingerprint, WriteLog and
  // Enabled keep the struct's defaults, and a test that needs them sets them afterwards.
  MailDlg::TMailData settings(const QString &config, int mode) const {
    MailDlg::TMailData d;
    d.SMTP = QStringLiteral("localhost");
    d.Port = server->port(config);
    d.SecureMode = mode;
    d.Username = SmtpTestServer::user();
    d.Password = SmtpTestServer::password();
    d.Sender = QStringLiteral("Night backups");
    d.ReplyTo = QStringLiteral("it@example.org");
    d.Recipients = QStringLiteral("admin@example.org,desk@example.org");
    return d;
  }
  // Opens the mail dialog on d and runs action while it is open. Execute blocks until the dialog
  // closes, so the driver has to exist before the call. Ran() is checked because the expectations
  // inside action would otherwise be skipped unnoticed. d is input and output, and the result is
  // true when the dialog was accepted.
  bool run(MailDlg::TMailData &d, const std::function<void(MailDlg::TMailDialog &)> &action,
           const QString &prompt = QStringLiteral("Send mail on errors")) {
    MailDlg::TMailDialog dialog;
    // The dialog sends through the fixture's mailer, which outlives it, so a test can still read
    // the mailer's error list after run() has returned.
    dialog.SetMailer(&mailer);
    TDialogDriver<MailDlg::TMailDialog> drive(action);
    const bool ok = dialog.Execute(prompt, false, d);
    EXPECT_TRUE(drive.Ran());
    return ok;
  }
  // Clicks the test button and returns the text of the result dialog, which is accepted at once so
  // that the click can return. If no result dialog appears the string stays empty and the Ran()
  // check fails.
  static QString testMail(MailDlg::TMailDialog &d) {
    QString shown;
    TDialogDriver<MailTestDlg::TMailTestDialog> status([&](MailTestDlg::TMailTestDialog &t) {
      shown = t.laText->text();
      t.accept();
    });
    QTest::mouseClick(d.btnTest, Qt::LeftButton);
    EXPECT_TRUE(status.Ran());
    return shown;
  }
  // GoogleTest makes a new fixture object for each test, so no test sees another's mailer state.
  // Several dialogs opened within one test do share it.
  TmMailer mailer;
  static SmtpTestServer *server;
};

SmtpTestServer *StarterMailDialogTest::server = nullptr;

}  // namespace

TEST_F(StarterMailDialogTest, ShowsEditsAndKeepsTheSettings) {
  MailDlg::TMailData d = settings(QStringLiteral("plain"), stNone);
  // Nothing in the action touches the subject; the check at the end shows that the dialog hands
  // back a value it was not asked to change.
  d.Subject = QStringLiteral("Night run");
  const bool ok = run(d, [](MailDlg::TMailDialog &dlg) {
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Mail settings"));
    EXPECT_FALSE(dlg.cbShowPwd->isVisible());
    EXPECT_TRUE(dlg.cbMail->isVisible());
    EXPECT_EQ(dlg.cbMail->text(), QStringLiteral("Send mail on errors"));
    // The field shows one U+25CF dot per character of the password, not its text, so only the
    // length can be compared here.
    EXPECT_EQ(dlg.edSmtpPwd->text(), QString(SmtpTestServer::password().size(), QChar(0x25CF)));
    ASSERT_EQ(dlg.lbRecipients->count(), 2);
    ExpectGoodFocusChain(dlg);
    // A new recipient, the first one removed, the other one edited.
    TDialogDriver<TInputTextDialog> add([](TInputTextDialog &in) {
      EXPECT_EQ(in.windowTitle(), QStringLiteral("New mail recipient"));
      // The blanks around the address are deliberate: the list entry is expected without them.
      in.TextFeld->setCurrentText(QStringLiteral("  night@example.org "));
      QTest::mouseClick(in.OKBtn, Qt::LeftButton);
    });
    // The click returns only when the input dialog it opens has been closed, so the driver above
    // must already be waiting and the result can be checked on the next line.
    QTest::mouseClick(dlg.btnAdd, Qt::LeftButton);
    EXPECT_EQ(dlg.lbRecipients->currentItem()->text(), QStringLiteral("night@example.org"));
    dlg.lbRecipients->setCurrentRow(0);
    // The answer must be queued before the click, because the question is asked and answered while
    // the click is still being handled.
    QueueMessageAnswer(mrYes);
    QTest::mouseClick(dlg.btnRemove, Qt::LeftButton);
    EXPECT_EQ(Messages(), QStringList{"Remove recipient:\r\nadmin@example.org\r\nfrom list?"});
    EXPECT_EQ(dlg.lbRecipients->currentRow(), 0);
    TDialogDriver<TInputTextDialog> edit([](TInputTextDialog &in) {
      EXPECT_EQ(in.windowTitle(), QStringLiteral("Edit mail recipient"));
      in.TextFeld->setCurrentText(QStringLiteral("helpdesk@example.org"));
      QTest::mouseClick(in.OKBtn, Qt::LeftButton);
    });
    QTest::mouseClick(dlg.btnEdit, Qt::LeftButton);
    // The password through the suite's password entry.
    TDialogDriver<TNewPwdDialog> pwd([](TNewPwdDialog &p) {
      QTest::keyClicks(p.edtPwd, QStringLiteral("n3w-Passw0rd"));
      QTest::mouseClick(p.OKBtn, Qt::LeftButton);
    });
    QTest::mouseClick(dlg.bbPassword, Qt::LeftButton);
    // "n3w-Passw0rd" has 12 characters, hence 12 dots.
    EXPECT_EQ(dlg.edSmtpPwd->text(), QString(12, QChar(0x25CF)));
    dlg.cbMailLog->setChecked(true);
    dlg.cbMail->setChecked(true);
    // A server may listen above 32767.
    dlg.edPort->selectAll();
    // The old port was selected first, so the typed digits replace it. Key clicks go through the
    // field's own input checks, which setting the value in code could bypass.
    QTest::keyClicks(dlg.edPort, QStringLiteral("40025"));
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
  });
  ASSERT_TRUE(ok);
  EXPECT_EQ(d.Port, 40025);
  EXPECT_EQ(d.Recipients, QStringLiteral("helpdesk@example.org,night@example.org"));
  EXPECT_EQ(d.Password, QStringLiteral("n3w-Passw0rd"));
  EXPECT_EQ(d.Subject, QStringLiteral("Night run"));
  EXPECT_TRUE(d.WriteLog);
  EXPECT_TRUE(d.Enabled);
}

TEST_F(StarterMailDialogTest, SecureModeSetsThePortAndOkChecksFirst) {
  MailDlg::TMailData d = settings(QStringLiteral("plain"), stNone);
  // 587 is none of the ports set in the dialog below (465, 2525, 25), so finding it again at the
  // end proves that a rejected dialog leaves d alone. The server and the recipients are emptied so
  // that OK meets both checks, one after the other.
  d.Port = 587;
  d.SMTP.clear();
  d.Recipients.clear();
  const bool ok = run(d, [](MailDlg::TMailDialog &dlg) {
    // "Always (implicit)" gives 465, "None" 25, overwriting what was typed.
    dlg.cbSecure->setCurrentIndex(stImplicit);
    // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so the
    // test emits it by hand. The mode constants double as the combo box's indexes.
    Q_EMIT dlg.cbSecure->activated(stImplicit);
    EXPECT_EQ(dlg.edPort->Value(), SmtpImplicitTlsPort);
    // This stands for a port of the user's own. Choosing "None" next must replace it with 25 and
    // not leave 2525 in place.
    dlg.edPort->SetValue(2525);
    dlg.cbSecure->setCurrentIndex(stNone);
    Q_EMIT dlg.cbSecure->activated(stNone);
    EXPECT_EQ(dlg.edPort->Value(), SmtpDefaultPort);

    QueueMessageAnswer(mrOk);
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
    // A refused OK keeps the dialog open and puts the focus on the field that needs filling.
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(Messages(), QStringList{"Please specify an SMTP server!"});
    EXPECT_TRUE(dlg.cbServer->hasFocus()) << QApplication::focusWidget()->objectName().toStdString();
    // Without recipients the add-recipient question follows the message.
    dlg.cbServer->setCurrentText(QStringLiteral("smtp.example.org"));
    QueueMessageAnswer(mrOk);
    // One click on OK brings up both the message and the input dialog, so the queued answer and
    // this driver must be ready beforehand. Rejecting the input leaves the list empty and the form
    // open, which is why the form is then closed with reject().
    TDialogDriver<TInputTextDialog> add([](TInputTextDialog &in) { in.reject(); });
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
    EXPECT_TRUE(add.Ran());
    EXPECT_EQ(Messages(), QStringList{"Please specify at least one recipient!"});
    dlg.reject();
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(d.Port, 587);
}

// A server whose certificate nobody vouches for: the test mail fails, the
// user trusts the certificate, the next test goes through and the settings
// keep its fingerprint.
TEST_F(StarterMailDialogTest, TestMailAndATrustedCertificate) {
  ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
  MailDlg::TMailData d = settings(QStringLiteral("implicit_self"), stImplicit);
  // The error report's subject is not the test's.
  d.Subject = QStringLiteral("Night run");
  // Messages are numbered from 0, so the count taken now is also the index of the first mail this
  // test delivers.
  const int before = server->messageCount();
  QString first, second;
  run(d, [&](MailDlg::TMailDialog &dlg) {
    EXPECT_FALSE(dlg.cbTrustCert->isVisible());
    // This answers the trust question raised during the first test mail. Saying yes does not
    // resend that mail: its result still reports the refusal, and the certificate counts from the
    // second attempt on.
    QueueMessageAnswer(mrYes);
    first = testMail(dlg);
    EXPECT_TRUE(dlg.cbTrustCert->isVisible());
    EXPECT_TRUE(dlg.cbTrustCert->isChecked());
    second = testMail(dlg);
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
  });
  EXPECT_TRUE(first.contains(QStringLiteral("certificate was refused"))) << first.toStdString();
  EXPECT_TRUE(second.startsWith(QStringLiteral("Mail notifications were sent to:"))) << second.toStdString();
  // Exactly one more mail shows that the refused attempt delivered nothing. The check is fatal
  // because the lines below read the message at index before.
  ASSERT_EQ(server->messageCount(), before + 1);
  EXPECT_TRUE(server->message(before)[QStringLiteral("body")].toString().startsWith(
      QStringLiteral("This is a test mail from ")));
  EXPECT_TRUE(server->message(before)[QStringLiteral("subject")].toString().startsWith(
      QStringLiteral("Borvane: Mail delivery test on ")));
  EXPECT_EQ(d.CertFingerprint, server->fingerprint(QStringLiteral("self")));
  EXPECT_EQ(d.Subject, QStringLiteral("Night run"));
}

// A server that never answers: Cancel or Esc ends the test mail while the
// form stays responsive, and the form goes on as before.
TEST_F(StarterMailDialogTest, ATestMailToASilentServerIsCancelled) {
  // Both passes use the same mailer. Finding exactly one error after the second pass as well shows
  // that the error list starts afresh with each test mail.
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Esc" : "Cancel");
    MailDlg::TMailData d = settings(QStringLiteral("silent"), stNone);
    bool resultShown = false;
    const bool ok = run(d, [&](MailDlg::TMailDialog &dlg) {
      // Connected tells that the test mail is under way. The zero timer puts the key press off
      // until the event loop runs again, so it arrives as user input would and not from inside the
      // mailer's signal. With dlg as context, neither call can run once the dialog is gone.
      const auto press = QObject::connect(&mailer, &TmMailer::Connected, &dlg, [&] {
        QTimer::singleShot(0, &dlg, [&] {
          // While the test mail runs, OK is disabled, so the settings cannot be accepted halfway.
          EXPECT_FALSE(dlg.OKBtn->isEnabled());
          if (escape)
            QTest::keyClick(&dlg, Qt::Key_Escape);
          else
            QTest::mouseClick(dlg.CancelBtn, Qt::LeftButton);
        });
      });
      // No result is expected after a cancel. The driver is there to record one that appears
      // anyway and to close it, so that the test fails and does not hang.
      TDialogDriver<MailTestDlg::TMailTestDialog> result([&](MailTestDlg::TMailTestDialog &t) {
        resultShown = true;
        t.accept();
      });
      QTest::mouseClick(dlg.btnTest, Qt::LeftButton);
      QObject::disconnect(press);
      EXPECT_TRUE(mailer.Cancelled());
      EXPECT_TRUE(dlg.isVisible());
      EXPECT_TRUE(dlg.OKBtn->isEnabled() && dlg.btnTest->isEnabled() && dlg.gbServer->isEnabled());
      // The same key has two meanings: during a test mail Esc ends only the mail, and with none
      // running it closes the form, which makes run() return false.
      QTest::keyClick(&dlg, Qt::Key_Escape);
      EXPECT_FALSE(dlg.isVisible());
    });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(resultShown);
    ASSERT_EQ(mailer.ErrorList().size(), 1);
    EXPECT_EQ(mailer.ErrorList().at(0).ErrMsg, QStringLiteral("Canceled by user"));
  }
}

// A sender that is a plain name without a reply address: the form says which
// address mails go out from, and the test mail goes out from it.
TEST_F(StarterMailDialogTest, TheFormSaysWhichSenderAddressIsUsed) {
  MailDlg::TMailData d = settings(QStringLiteral("plain"), stNone);
  // The settings file's default sender, no reply address, no sign-in.
  d.Sender = QStringLiteral("BvStarter");
  d.ReplyTo.clear();
  d.Username = QStringLiteral("ops");
  d.Password.clear();
  // The fallback address when neither the sender, the reply address nor the user name is a mail
  // address: login name, "@" and the machine's host name.
  const QString host = GetLoginName() + QLatin1Char('@') + QSysInfo::machineHostName();
  const int before = server->messageCount();
  QString shown;
  run(d, [&](MailDlg::TMailDialog &dlg) {
    EXPECT_TRUE(dlg.laFromAddress->isVisible());
    EXPECT_TRUE(dlg.laFromAddress->text().contains(host)) << dlg.laFromAddress->text().toStdString();
    // A user name that is an address is taken instead.
    dlg.cbUser->lineEdit()->selectAll();
    QTest::keyClicks(dlg.cbUser->lineEdit(), QStringLiteral("ops@example.org"));
    EXPECT_TRUE(dlg.laFromAddress->text().contains(QStringLiteral("ops@example.org")))
        << dlg.laFromAddress->text().toStdString();
    // The test mail has to go out before the reply address is typed below, because it is meant to
    // show the address used without one.
    shown = testMail(dlg);
    // With a reply address the note goes.
    QTest::keyClicks(dlg.cbReply->lineEdit(), QStringLiteral("it@example.org"));
    EXPECT_FALSE(dlg.laFromAddress->isVisible());
    dlg.reject();
  });
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Mail notifications were sent to:"))) << shown.toStdString();
  ASSERT_EQ(server->messageCount(), before + 1);
  // Each entry of "from" is itself an array of name and address, so at(0).toArray() is the first
  // sender's pair.
  const QJsonArray from = server->message(before)[QStringLiteral("from")].toArray().at(0).toArray();
  EXPECT_EQ(from.at(0).toString(), QStringLiteral("BvStarter"));
  EXPECT_EQ(from.at(1).toString(), QStringLiteral("ops@example.org"));
}

// "If available" and a server without STARTTLS that offers only PLAIN and
// LOGIN: the test says why nothing was sent, and the server never saw the password.
TEST_F(StarterMailDialogTest, TheTestMailKeepsThePasswordFromAServerWithoutTls) {
  MailDlg::TMailData d = settings(QStringLiteral("only_LOGIN"), stExplicit);
  QString shown;
  run(d, [&](MailDlg::TMailDialog &dlg) { shown = testMail(dlg); });
  EXPECT_TRUE(shown.contains(QStringLiteral("\"If available (explicit)\""))) << shown.toStdString();
  const QByteArray wire = server->wire(QStringLiteral("only_LOGIN"));
  // The greeting proves that a conversation took place. Without it the two negative checks below
  // would also pass if nothing had connected.
  EXPECT_TRUE(wire.contains("EHLO Borvane"));
  // AUTH LOGIN sends the password as a Base64 string of its own, which is what is searched for.
  // AUTH PLAIN encodes it together with the user name, giving a different string, so the search
  // for "AUTH" covers that case.
  EXPECT_FALSE(wire.contains(SmtpTestServer::password().toUtf8().toBase64()));
  EXPECT_FALSE(wire.contains("AUTH"));
}

// Keys as a user types them: Alt letters for the trusted certificate and the
// prompt box, F1 for the help page's part on mail (which the page has).
TEST_F(StarterMailDialogTest, KeysReachEveryBoxAndTheHelp) {
  // The probe is set up before the dialog opens so that it is in place when F1 is pressed; what it
  // caught is checked at the end.
  THelpProbe help(QStringLiteral("bv-starter.html"));
  MailDlg::TMailData d = settings(QStringLiteral("plain"), stNone);
  // A fingerprint, whatever its text, makes the trust box open checked. Unchecking it by keyboard
  // must then empty the stored value.
  d.CertFingerprint = QStringLiteral("AB:CD");
  const bool ok = run(d, [](MailDlg::TMailDialog &dlg) {
    ExpectGoodFocusChain(dlg);
    ActivateForKeys(dlg);
    EXPECT_TRUE(dlg.cbTrustCert->isChecked());
    // A check box answers its Alt letter with an animated click.
    QTest::keyClick(&dlg, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.cbTrustCert->isChecked(); }, bvtest::kWaitGuardMs));
    EXPECT_FALSE(dlg.cbMail->isChecked());
    QTest::keyClick(&dlg, Qt::Key_I, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.cbMail->isChecked(); }, bvtest::kWaitGuardMs));
    PressF1(dlg);
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
  }, QStringLiteral("Send ma&il on errors"));
  ASSERT_TRUE(ok);
  EXPECT_TRUE(d.Enabled);
  EXPECT_TRUE(d.CertFingerprint.isEmpty());
  help.ExpectOpenedAt(QStringLiteral("mail"));
}

// ---------------------------------------------------------------- applications

namespace {

// Gives each test a new directory and the path of a settings file in it. The file itself is not
// created here.
class StarterAppDialogTest : public TModalTest {
 protected:
  void SetUp() override {
    TModalTest::SetUp();
    dir = bvtest::newTempDir(QStringLiteral("app"));
    ini = dir + QStringLiteral("/BvStarter.ini");
  }
  QString dir, ini;
};

}  // namespace

TEST_F(StarterAppDialogTest, ChecksTheProgramAndAsksForThePassword) {
  // The blank in "My Tools" makes the quotes necessary: without them the path could not be told
  // from its arguments.
  const QString program = dir + QStringLiteral("/My Tools/check");
  bvtest::writeFile(program, "#!/bin/sh\n");
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  TAppDialog d;
  d.LoadFromIni(ini, QStringLiteral("Applications"));
  // user and pwd go in and come out again, while app only receives the chosen command. They carry
  // over between the three Execute calls below, so each call starts from what the one before left.
  QString user = QStringLiteral("backup"), pwd = QStringLiteral("stored"), app;

  // The other application, its path quoted, with arguments: the stored
  // password serves while the account stays.
  TDialogDriver<TAppDialog> drive([&](TAppDialog &dlg) {
    EXPECT_EQ(dlg.edAccount->text(), QStringLiteral("backup"));
    ExpectGoodFocusChain(dlg);
    dlg.cbApp->setCurrentText(QStringLiteral("/nowhere/tool"));
    QueueMessageAnswer(mrOk);
    QTest::mouseClick(dlg.bbStartApp, Qt::LeftButton);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(Messages(), QStringList{"Please specify an application!"});
    dlg.cbApp->setCurrentText(QLatin1Char('"') + program + QStringLiteral("\" --verbose"));
    QTest::mouseClick(dlg.bbStartApp, Qt::LeftButton);
  });
  ASSERT_TRUE(d.Execute(user, pwd, app));
  EXPECT_EQ(app, QLatin1Char('"') + program + QStringLiteral("\" --verbose"));
  EXPECT_EQ(pwd, QStringLiteral("stored"));

  // Another account: its password is asked, even though one is stored.
  TDialogDriver<TAppDialog> other([&](TAppDialog &dlg) {
    dlg.edAccount->setText(QStringLiteral("OFFICE\\archiver"));
    dlg.edFileMgr->setText(QStringLiteral("sh"));  // found in PATH
    QTest::mouseClick(dlg.bbStartFileMgr, Qt::LeftButton);
  });
  QueueMessageAnswer(mrCancel);
  // Cancelling the password question makes the whole call fail, and user is still "backup". The
  // question is recorded in the message log by its title, like a message.
  EXPECT_FALSE(d.Execute(user, pwd, app));
  EXPECT_EQ(TakeMessageLog().value(0).Title, QStringLiteral("Password for user: OFFICE\\archiver"));
  // Only the account is set again. The file manager field still holds "sh" from the cancelled
  // attempt, because the same dialog object is reused.
  TDialogDriver<TAppDialog> again([&](TAppDialog &dlg) {
    dlg.edAccount->setText(QStringLiteral("OFFICE\\archiver"));
    QTest::mouseClick(dlg.bbStartFileMgr, Qt::LeftButton);
  });
  TDialogDriver<TNewPwdDialog> typed([](TNewPwdDialog &p) {
    // The password of an existing account is typed once, so the panel for repeating it stays
    // hidden.
    EXPECT_FALSE(p.paConfirm->isVisible());
    QTest::keyClicks(p.edtPwd, QStringLiteral("archive-pw"));
    QTest::mouseClick(p.OKBtn, Qt::LeftButton);
  });
  ASSERT_TRUE(d.Execute(user, pwd, app));
  EXPECT_EQ(user, QStringLiteral("OFFICE\\archiver"));
  EXPECT_EQ(pwd, QStringLiteral("archive-pw"));
  EXPECT_EQ(app, QStringLiteral("sh"));

  // What it keeps: in its section, the file readable by its owner only.
  d.resize(d.width(), d.height() + 40);
  // No path is given: the dialog writes to the file and section named in LoadFromIni, so that call
  // must come first.
  d.SaveToIni();
  TUnicodeIniFile back = TUnicodeIniFile::CreateForRead(ini);
  EXPECT_EQ(back.ReadString("Applications", "FileManager", ""), QStringLiteral("sh"));
  EXPECT_EQ(back.ReadString("Applications", "Application", ""), QLatin1Char('"') + program + QStringLiteral("\" --verbose"));
  EXPECT_EQ(back.ReadString("Applications", "App0", ""), QLatin1Char('"') + program + QStringLiteral("\" --verbose"));
  EXPECT_EQ(QFileInfo(ini).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
  const int height = d.height();
  // A stored height below the design's is not taken.
  TAppDialog reread;
  reread.LoadFromIni(ini, QStringLiteral("Applications"));
  EXPECT_EQ(reread.height(), height);
  EXPECT_EQ(reread.edFileMgr->text(), QStringLiteral("sh"));
  TUnicodeIniFile small = TUnicodeIniFile::CreateForWrite(ini, false);
  small.WriteInteger("Applications", "Height", 10);
  small.UpdateFile();
  TAppDialog smaller;
  smaller.LoadFromIni(ini, QStringLiteral("Applications"));
  EXPECT_GT(smaller.height(), 10);
}

// ---------------------------------------------------------------- shortcut

namespace {

// The order matters: the tests address list rows by index, 0 for Daily, 1 for Week End and 2 for
// Photos, and command lines name the groups in this order.
const QStringList kGroups{QStringLiteral("Daily"), QStringLiteral("Week End"), QStringLiteral("Photos")};

}  // namespace

TEST_F(TModalTest, ShortcutDialogMakesTheCommandLine) {
  TShortcutDialog d;
  QString name;
  // The option passed in is what makes cbWritelog open checked, and it must come back in the
  // finished command line.
  QStringList cmd{QStringLiteral("/logmode:1")};
  TDialogDriver<TShortcutDialog> drive([](TShortcutDialog &dlg) {
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Create Desktop shortcut"));
    EXPECT_EQ(dlg.laName->text(), QStringLiteral("Name of shortcut:"));
    EXPECT_EQ(dlg.OKBtn->text(), QStringLiteral("OK"));
    EXPECT_TRUE(dlg.cbLockScreen->isVisible());
    EXPECT_TRUE(dlg.cbWritelog->isChecked());
    EXPECT_TRUE(dlg.rbActions[0]->isChecked());
    EXPECT_FALSE(dlg.cbTerm->isEnabled());
    ExpectGoodFocusChain(dlg);
    // Nothing chosen: refused, the focus on the list.
    QueueMessageAnswer(mrOk);
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
    // OK checks the groups, then that there is a name, then the name's characters, and stops at
    // the first failure. Each refusal needs its own queued answer, and each Messages() call clears
    // the log for the next.
    EXPECT_EQ(Messages(), QStringList{"Please select at least one backup group!"});
    EXPECT_EQ(QApplication::focusWidget(), dlg.lbConfigs);
    dlg.lbConfigs->item(0)->setSelected(true);
    dlg.lbConfigs->item(1)->setSelected(true);
    QueueMessageAnswer(mrOk);
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
    EXPECT_EQ(Messages(), QStringList{"Please specify a name for this task!"});
    dlg.edName->setText(QStringLiteral("Night: all"));
    QueueMessageAnswer(mrOk);
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
    EXPECT_EQ(Messages(), QStringList{"\"Night: all\" contains invalid characters (* ? < > : \" / \\ |)!"});
    EXPECT_EQ(QApplication::focusWidget(), dlg.edName);
    dlg.edName->setText(QStringLiteral("Night all"));
    // Terminating goes only with an end action.
    QTest::mouseClick(dlg.rbActions[saShutdown], Qt::LeftButton);
    EXPECT_TRUE(dlg.cbTerm->isEnabled());
    dlg.cbTerm->setChecked(true);
    QTest::mouseClick(dlg.rbActions[saPrompt], Qt::LeftButton);
    // Going back to the prompt action clears the box, and choosing shutdown again does not restore
    // it, so it has to be checked a second time below.
    EXPECT_FALSE(dlg.cbTerm->isChecked());
    QTest::mouseClick(dlg.rbActions[saShutdown], Qt::LeftButton);
    dlg.cbTerm->setChecked(true);
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
  });
  ASSERT_TRUE(d.Execute(QStringLiteral("Create Desktop shortcut"), QStringLiteral("Name of shortcut:"), true, kGroups,
                        name, cmd));
  EXPECT_EQ(name, QStringLiteral("Night all"));
  // Groups come first, in list order, then the options. "/force" is there although neither the
  // incoming list nor a click asked for it.
  EXPECT_EQ(cmd, (QStringList{"Daily", "Week End", "/force", "/logmode:1", "/end:shutdown", "/term"}));
}

// Opened on an existing command line, every choice is shown; a scheduled
// task never gets the lock screen, and Cancel changes nothing.
TEST_F(TModalTest, ShortcutDialogReadsAnExistingCommandLine) {
  TShortcutDialog d;
  QString name = QStringLiteral("Nightly");
  // "Photos" stands before "Daily" on purpose: the result lists them in the order of the dialog's
  // groups, so an accepted dialog may reorder what it read. The path with a blank is a single list
  // element and needs no quotes.
  const QStringList stored{"Photos", "Daily", "/force", "/ini:/home/anna/My Cfg/", "/logmode:1", "/lockscreen",
                           "/end:poweroff", "/term", "/erractions:3"};
  // Execute writes into the list it is given, so it gets a copy and stored remains for the
  // comparison after Cancel.
  QStringList cmd = stored;
  TDialogDriver<TShortcutDialog> drive([](TShortcutDialog &dlg) {
    EXPECT_EQ(dlg.OKBtn->text(), QStringLiteral("Next"));
    EXPECT_FALSE(dlg.cbLockScreen->isVisible());
    EXPECT_EQ(dlg.edName->text(), QStringLiteral("Nightly"));
    EXPECT_TRUE(dlg.lbConfigs->item(0)->isSelected());
    EXPECT_FALSE(dlg.lbConfigs->item(1)->isSelected());
    EXPECT_TRUE(dlg.lbConfigs->item(2)->isSelected());
    EXPECT_TRUE(dlg.rbActions[saShutdown]->isChecked());
    EXPECT_TRUE(dlg.cbTerm->isChecked());
    EXPECT_TRUE(dlg.cbWritelog->isChecked());
    EXPECT_EQ(dlg.FActErr, 3);
    EXPECT_EQ(dlg.lbIniPath->toolTip(), QStringLiteral("/home/anna/My Cfg/"));
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
  });
  // The false before the groups marks a scheduled task: the lock screen box is hidden and
  // "/lockscreen" is dropped from the result, though it was in the list passed in.
  ASSERT_TRUE(d.Execute(QStringLiteral("Edit scheduled task"), QStringLiteral("Name of task:"), false, kGroups,
                        name, cmd, QStringLiteral("Next")));
  // "poweroff" comes back as "shutdown"; no lock screen for a task.
  EXPECT_EQ(cmd, (QStringList{"Daily", "Photos", "/force", "/ini:/home/anna/My Cfg/", "/logmode:1", "/end:shutdown",
                              "/term", "/erractions:3"}));
  // The accepted dialog has rewritten cmd, so it is set back first. The cancelled one must then
  // return it unchanged, with "/lockscreen", "/end:poweroff" and the original group order.
  cmd = stored;
  TDialogDriver<TShortcutDialog> cancel([](TShortcutDialog &dlg) { QTest::mouseClick(dlg.CancelBtn, Qt::LeftButton); });
  EXPECT_FALSE(d.Execute(QStringLiteral("x"), QStringLiteral("y"), true, kGroups, name, cmd));
  EXPECT_EQ(cmd, stored);
  EXPECT_EQ(name, QStringLiteral("Nightly"));
}
