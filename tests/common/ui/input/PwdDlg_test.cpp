// The password dialog as a user meets it: typing and OK, Enter, Esc, Skip, the
// key depth, the paste button, the prompt's size, the keyboard order, and the
// answers given when nobody is there. The password comes back exactly as typed.
#include "DialogDriver.h"
#include "FocusChain.h"
#include "ui/controls/KxButtons.h"
#include "ui/input/PwdDlg.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"
#include "ui/forms/WinUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

namespace {

// Leads the password dialog through its entry points QueryPassword, ShowPasswordDialog and
// TPasswordDialog::Execute, and checks the answer, the password and the key depth that come back.
// A TDialogDriver built before the call carries out the steps while the call blocks, and the
// caller's variables are compared afterwards. Password and depth are passed in and out through the
// same variables, so tests give them a starting value that tells a replaced one from one left
// alone. The last test queues answers or turns on headless mode and opens no window.
class PasswordDialogTest : public TModalTest {};

// Latin-1 has ä and ö but neither € nor ж, so a conversion to it anywhere between the field and
// the caller would change this text.
const QString kNonAscii = QStringLiteral("Pässwörd€ж");

// Types text as a keyboard with an input method delivers it: one key event per
// character carrying its text (QTest::keyClicks passes Latin-1 only).
void typeInto(QWidget *w, const QString &text) {
  for (QChar c : text) {
    // The key code is left unknown and the text alone carries the character, so the field has to
    // take it from there, as with Japanese input that has no key of its own.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}

TEST_F(PasswordDialogTest, TypedTextComesBackExactly) {
  // Blanks at either end must not be trimmed, nor runs of them shortened, and an empty password is
  // a valid answer that replaces "old" below.
  const QString cases[] = {QStringLiteral("secret"), kNonAscii, QStringLiteral("  blanks  kept "),
                           QStringLiteral("日本語パスワード"), QString()};
  for (const QString &typed : cases) {
    SCOPED_TRACE(typed.toStdString());
    TDialogDriver<TPasswordDialog> drive([&](TPasswordDialog &d) {
      EXPECT_EQ(QApplication::focusWidget(), d.edtPwd);
      EXPECT_TRUE(d.edtPwd->text().isEmpty());
      EXPECT_EQ(d.edtPwd->echoMode(), QLineEdit::Password);
      typeInto(d.edtPwd, typed);
      EXPECT_EQ(d.edtPwd->text(), typed);
      QTest::keyClick(d.edtPwd, Qt::Key_Return);
    });
    QString pwd = QStringLiteral("old");
    EXPECT_EQ(QueryPassword(QStringLiteral("Archive"), QStringLiteral("Password of the archive:"), false, pwd), mrOk);
    EXPECT_TRUE(drive.Ran());
    EXPECT_EQ(pwd, typed);
    EXPECT_EQ(pwd.toUtf8(), typed.toUtf8());
  }
}

// Only mrOk hands the typed text to the caller. Skip answers mrYes, which counts as an answer of
// its own but leaves the password alone, just like the ways of cancelling.
TEST_F(PasswordDialogTest, ButtonsAndKeysAnswer) {
  struct Case {
    const char *Name;
    bool Skip;
    // Called with the dialog open and "typed" already in the field. The "Enter" case uses the key
    // of the number pad, while other tests press Return.
    std::function<void(TPasswordDialog &)> Act;
    int Result;
    bool Changed;
  } cases[] = {
      {"OK clicked", false, [](TPasswordDialog &d) { QTest::mouseClick(d.OKBtn, Qt::LeftButton); }, mrOk, true},
      {"Enter", true, [](TPasswordDialog &d) { QTest::keyClick(d.edtPwd, Qt::Key_Enter); }, mrOk, true},
      {"Esc", true, [](TPasswordDialog &d) { QTest::keyClick(d.edtPwd, Qt::Key_Escape); }, mrCancel, false},
      {"Cancel clicked", false, [](TPasswordDialog &d) { QTest::mouseClick(d.CancelBtn, Qt::LeftButton); }, mrCancel,
       false},
      {"Skip clicked", true, [](TPasswordDialog &d) { QTest::mouseClick(d.btnSkip, Qt::LeftButton); }, mrYes, false},
      {"close box", true, [](TPasswordDialog &d) { d.close(); }, mrCancel, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    TDialogDriver<TPasswordDialog> drive([&](TPasswordDialog &d) {
      EXPECT_EQ(d.btnSkip->isVisible(), c.Skip);
      // The title bar offers no close button, yet close() can still be called, and the "close box"
      // case expects it to count as Cancel.
      EXPECT_FALSE(d.windowFlags() & Qt::WindowCloseButtonHint);
      // Something is typed before each action, so that a cancelled or skipped dialog has a text
      // that it could wrongly hand over.
      QTest::keyClicks(d.edtPwd, QStringLiteral("typed"));
      c.Act(d);
    });
    QString pwd = QStringLiteral("before");
    int encMode = PwdEnc256;
    EXPECT_EQ(ShowPasswordDialog(CenterOnScreen, QStringLiteral("Account"), QStringLiteral("Password of anna:"),
                                 c.Skip, true, pwd, encMode),
              c.Result);
    EXPECT_TRUE(drive.Ran());
    EXPECT_EQ(pwd, c.Changed ? QStringLiteral("typed") : QStringLiteral("before"));
    EXPECT_EQ(encMode, PwdEnc256);  // left as it was shown, or unchanged
  }
}

// Depth 1 is shown as 128 bit and 3 as 256 bit. Other values such as 2 or -5 are shown as
// automatic and therefore come back as 0, even if the user touches nothing.
TEST_F(PasswordDialogTest, KeyDepthShownAndReturned) {
  struct Case {
    int Given;
    const char *Shown;
    const char *Choose;  // nullptr: leave it
    int Returned;
  } cases[] = {
      {3, "rbEnc256", nullptr, 3},     {1, "rbEnc128", nullptr, 1},   {0, "rbEncAuto", nullptr, 0},
      {2, "rbEncAuto", nullptr, 0},    {-5, "rbEncAuto", nullptr, 0}, {0, "rbEncAuto", "rbEnc128", 1},
      {3, "rbEnc256", "rbEncAuto", 0}, {1, "rbEnc128", "rbEnc256", 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Given);
    TDialogDriver<TPasswordDialog> drive([&](TPasswordDialog &d) {
      EXPECT_TRUE(d.gbEncrypt->isVisible());
      // The buttons are found by their object names, so the names in the table must match those in
      // the form.
      EXPECT_TRUE(d.findChild<QRadioButton *>(QString::fromLatin1(c.Shown))->isChecked());
      if (c.Choose) QTest::mouseClick(d.findChild<QRadioButton *>(QString::fromLatin1(c.Choose)), Qt::LeftButton);
      d.OKBtn->click();
    });
    QString pwd;
    int encMode = c.Given;
    EXPECT_EQ(ShowPasswordDialog(CenterOnScreen, QStringLiteral("Zip"), QStringLiteral("Password:"), false, true,
                                 pwd, encMode),
              mrOk);
    EXPECT_EQ(encMode, c.Returned);
  }
  // Without the group the mode is left alone, whatever is checked.
  TDialogDriver<TPasswordDialog> drive([](TPasswordDialog &d) {
    EXPECT_FALSE(d.gbEncrypt->isVisible());
    d.OKBtn->click();
  });
  QString pwd;
  // The value 2 is telling here: with the group visible it would come back as 0, as in the table
  // above, so a 2 after OK proves that nothing was written.
  int encMode = 2;
  EXPECT_EQ(ShowPasswordDialog(CenterOnScreen, QStringLiteral("Zip"), QStringLiteral("Password:"), false, false, pwd,
                               encMode),
            mrOk);
  EXPECT_EQ(encMode, 2);
}

TEST_F(PasswordDialogTest, ShortFormsHaveNeitherSkipNorKeyDepth) {
  // One dialog object serves both showings, so the second also proves that nothing from the first
  // is carried over, neither text nor visible parts.
  TPasswordDialog d;
  const auto expectPlain = [](TPasswordDialog &d) {
    EXPECT_FALSE(d.btnSkip->isVisible());
    EXPECT_FALSE(d.gbEncrypt->isVisible());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Mail account"));
    EXPECT_EQ(d.lblPrompt->text(), QStringLiteral("Password for anna@example.org:"));
    typeInto(d.edtPwd, kNonAscii);
    QTest::keyClick(d.edtPwd, Qt::Key_Return);
  };
  TDialogDriver<TPasswordDialog> drive(expectPlain);
  QString pwd;
  EXPECT_EQ(d.Execute(QStringLiteral("Mail account"), QStringLiteral("Password for anna@example.org:"), pwd), mrOk);
  EXPECT_TRUE(drive.Ran());
  EXPECT_EQ(pwd, kNonAscii);
  TDialogDriver<TPasswordDialog> drive2(expectPlain);
  // Cleared so that the second result cannot be what the first showing left in the variable.
  pwd.clear();
  EXPECT_EQ(d.Execute(QPoint(30, 40), QStringLiteral("Mail account"), QStringLiteral("Password for anna@example.org:"),
                      pwd),
            mrOk);
  EXPECT_TRUE(drive2.Ran());
  EXPECT_EQ(pwd, kNonAscii);
  EXPECT_TRUE(d.edtPwd->text().isEmpty());  // no copy left in the form
}

TEST_F(PasswordDialogTest, HeightFollowsTheGroupAndThePrompt) {
  TPasswordDialog d;
  int heights[2] = {};
  // Round 0 opens without the key depth group and round 1 with it; all else is equal, so the
  // difference in height comes from the group alone.
  for (int enc = 0; enc < 2; ++enc) {
    TDialogDriver<TPasswordDialog> drive([&](TPasswordDialog &d) {
      heights[enc] = d.height();
      // The panels stack without gaps or overlaps and fill the window.
      EXPECT_EQ(d.pnInput->y(), d.pnTop->geometry().bottom() + 1);
      EXPECT_EQ(d.pnBottom->geometry().bottom() + 1, d.height());
      EXPECT_LE(d.OKBtn->mapTo(&d, QPoint(0, d.OKBtn->height())).y(), d.height());
      d.reject();
    });
    QString pwd;
    int mode = 0;
    d.Execute(CenterOnScreen, QStringLiteral("T"), QStringLiteral("One line"), false, enc == 1, pwd, mode);
  }
  EXPECT_EQ(heights[1] - heights[0], d.Hgt);

  // Three lines make a taller top panel; a wide line a wider window.
  const QString wide = QString(120, QLatin1Char('W'));
  TDialogDriver<TPasswordDialog> drive([&](TPasswordDialog &d) {
    const QFontMetrics fm(d.lblPrompt->font());
    // Each line takes the font's height plus 2, and the label 4 more. With a font height of 16
    // that is 3 * 18 + 4 = 58, which makes the top panel 62 high.
    EXPECT_EQ(d.lblPrompt->height(), 3 * (fm.height() + 2) + 4);
    EXPECT_EQ(d.pnTop->height(), 4 + d.lblPrompt->height());
    EXPECT_GE(d.width(), GetMaxTextWidthForFont(wide, d.lblPrompt->font()) + 20);
    EXPECT_GE(d.lblPrompt->width(), d.lblPrompt->sizeHint().width());
    EXPECT_GE(d.lblPrompt->height(), d.lblPrompt->sizeHint().height());
    d.reject();
  });
  QString pwd;
  int mode = 0;
  // The wide line stands in the middle, so the width must follow the longest line and not the
  // first, and each "\r\n" must count as a single break.
  d.Execute(CenterOnScreen, QStringLiteral("T"), QStringLiteral("first\r\n") + wide + QStringLiteral("\r\nthird"), true,
            true, pwd, mode);
  EXPECT_TRUE(drive.Ran());
}

// Pasting replaces the whole text instead of inserting at the cursor, and takes the clipboard only
// up to its first line break. An empty clipboard therefore empties the field.
TEST_F(PasswordDialogTest, PasteReplacesTheTextWithTheClipboards) {
  const struct {
    QString Clip, Expected;
  } cases[] = {{kNonAscii, kNonAscii},
               {kNonAscii + QStringLiteral("\n"), kNonAscii},  // a copied line break is no part of it
               {QStringLiteral("a b\r\nsecond line"), QStringLiteral("a b")},
               {QString(), QString()}};
  for (const auto &c : cases) {
    QApplication::clipboard()->setText(c.Clip);
    TDialogDriver<TPasswordDialog> drive([&](TPasswordDialog &d) {
      QTest::keyClicks(d.edtPwd, QStringLiteral("typed first"));
      QTest::mouseClick(d.bbPaste, Qt::LeftButton);
      EXPECT_EQ(d.edtPwd->text(), c.Expected);
      // The click on the button must leave the focus in the field, so that the user can confirm
      // with Enter straight away.
      EXPECT_EQ(QApplication::focusWidget(), d.edtPwd);
      QTest::keyClick(d.edtPwd, Qt::Key_Return);
    });
    QString pwd;
    EXPECT_EQ(QueryPassword(QStringLiteral("T"), QStringLiteral("P"), false, pwd), mrOk);
    EXPECT_EQ(pwd, c.Expected);
  }
}

TEST_F(PasswordDialogTest, KeyboardOrderAndHints) {
  TDialogDriver<TPasswordDialog> drive([](TPasswordDialog &d) {
    const TFocusChain chain = FocusChain(&d);
    const QStringList names = chain.PlainNames();
    // The field is listed as "Password:" although the prompt given is "P", so its name does not
    // come from the prompt. The three depths are separate stops, and Skip stands between OK and
    // Cancel.
    EXPECT_EQ(names, (QStringList{"Password:", "Paste from clipboard", "Automatic", "128 bit", "256 bit", "OK", "Skip",
                                  "Cancel"}))
        << chain.Describe().toStdString();
    EXPECT_TRUE(chain.Unnamed().isEmpty());
    EXPECT_EQ(d.edtPwd->placeholderText(), QStringLiteral("Password"));
    EXPECT_EQ(d.bbPaste->toolTip(), QStringLiteral("Paste from clipboard"));
    EXPECT_EQ(d.gbEncrypt->title(), QStringLiteral("AES encryption depth:"));
    // F11 tells the focused field's hint in a hint window.
    QueueMessageAnswer(mrCancel);
    QTest::keyClick(d.edtPwd, Qt::Key_F11);
    const auto log = TakeMessageLog();
    EXPECT_EQ(log.size(), 1);
    // value(0) gives a default entry if the log is empty, so the steps still go on to the reject
    // that closes the dialog.
    EXPECT_EQ(log.value(0).Message, QStringLiteral("Password"));
    EXPECT_EQ(log.value(0).Type, mdtCustom);
    d.reject();
  });
  QString pwd;
  int mode = 0;
  ShowPasswordDialog(CenterOnScreen, QStringLiteral("T"), QStringLiteral("P"), true, true, pwd, mode);
  EXPECT_TRUE(drive.Ran());
}

TEST_F(PasswordDialogTest, AnsweredWithoutAPerson) {
  QString pwd = QStringLiteral("kept");
  int mode = PwdEnc128;
  // mrYes stands for Skip, so the password must survive, as it does when the button is clicked.
  QueueMessageAnswer(mrYes);
  EXPECT_EQ(ShowPasswordDialog(CenterOnScreen, QStringLiteral("T"), QStringLiteral("Skip?"), true, true, pwd, mode),
            mrYes);
  EXPECT_EQ(pwd, QStringLiteral("kept"));
  QueueMessageAnswer(mrOk);  // OK at once: the field starts empty, the depth as shown
  // The old password is not filled into the field, so an immediate OK returns an empty text, while
  // the depth goes through its group and comes back unchanged.
  EXPECT_EQ(ShowPasswordDialog(CenterOnScreen, QStringLiteral("T"), QStringLiteral("P"), false, true, pwd, mode), mrOk);
  EXPECT_EQ(pwd, QString());
  EXPECT_EQ(mode, PwdEnc128);

  SetHeadlessMessages(hmOn);
  // Set again because the OK before emptied it; otherwise an untouched password could not be told
  // from a cleared one.
  pwd = QStringLiteral("kept");
  EXPECT_EQ(QueryPassword(QStringLiteral("Account"), QStringLiteral("Password of anna:"), true, pwd), mrCancel);
  EXPECT_EQ(pwd, QStringLiteral("kept"));
  const auto log = TakeMessageLog();
  // The log has been left alone since the start of the test, so it holds the entries of the three
  // calls in their order.
  ASSERT_EQ(log.size(), 3);
  EXPECT_EQ(log[2].Title, QStringLiteral("Account"));
  EXPECT_EQ(log[2].Message, QStringLiteral("Password of anna:"));
  EXPECT_EQ(log[2].Answer, mrCancel);
  // Answers given without a person must never put a window on the screen, whether they were queued
  // or came from headless mode.
  for (const auto &r : log) EXPECT_FALSE(r.Shown);
}

}  // namespace
