// The new-password dialog as a user meets it: typing with the live quality bar,
// the minimum length, the repeated password, the show button, OK, Enter and
// Esc, the keyboard order, the bar's picture, and the answers given when nobody
// is there. The password comes back exactly as typed.
#include "DialogDriver.h"
#include "FocusChain.h"
#include "ui/controls/KxButtons.h"
#include "ui/input/NewPwdDlg.h"
#include "PasswordStrength.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"
#include "ui/forms/WinUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Plays the user against the real new-password dialog and compares what it shows and hands back.
// Where the dialog is opened for real, a TDialogDriver holding the steps is built first; the
// ShowNewPwdDialog or EnterPassword call then blocks while those steps type, press keys and close
// the dialog, and afterwards its result and the caller's password variable are checked. The rule
// for repeated passwords and the drawing of the quality bar are also tested directly, through
// CheckNewPassword and StrengthBarImage. The last test opens nothing and works with queued answers
// instead.
class NewPwdDialogTest : public TModalTest {};

// One key event per character carrying its text, as an input method sends it.
void typeInto(QWidget *w, const QString &text) {
  for (QChar c : text) {
    // Key_unknown leaves the event's text as the only thing the field can go by, so characters
    // without a key code, such as ж, arrive too. sendEvent delivers at once, so the text is in the
    // field when the function returns.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}

TEST_F(NewPwdDialogTest, BarFollowsTheTypingAndTheMinimumLength) {
  TDialogDriver<TNewPwdDialog> drive([](TNewPwdDialog &d) {
    EXPECT_EQ(d.Strength(), 0);
    // The steps build on one another: the field holds 7, then 8, then 9 characters. With the
    // minimum of 8 passed to the call below, the first step must stay at 0, and the eighth
    // character brings the full rating in one jump.
    const struct {
      const char *Typed;  // appended
      int Strength;
    } steps[] = {
        {"aB3xy7K", 0},  // seven characters: 0 however strong
        {"q", 50},       // "aB3xy7Kq"
        {"!", GetPasswordStrength(QStringLiteral("aB3xy7Kq!"))},
    };
    for (const auto &s : steps) {
      typeInto(d.edtPwd, QString::fromUtf8(s.Typed));
      EXPECT_EQ(d.Strength(), s.Strength) << s.Typed;
      EXPECT_EQ(d.imgBar->accessibleName(), QStringLiteral("Quality: %1%").arg(s.Strength));
    }
    // Two steps back from 9 characters leave "aB3xy7K" with 7, below the minimum again, so the
    // rating has to drop to 0 and not keep its last value.
    QTest::keyClick(d.edtPwd, Qt::Key_Backspace);
    QTest::keyClick(d.edtPwd, Qt::Key_Backspace);
    EXPECT_EQ(d.Strength(), 0);
    d.reject();
  });
  QString pwd;
  // The first flag asks for the repeat field, the second for the show button with the given
  // password filled in, and the number is the minimum length. The reject above is what makes the
  // call return false.
  EXPECT_FALSE(ShowNewPwdDialog(CenterOnScreen, QStringLiteral("New password"), pwd, false, false, 8));
  EXPECT_TRUE(drive.Ran());
}

// EnterPassword asks for an existing password, so neither a length nor a repetition is demanded:
// three characters and even an empty text are accepted with Enter.
TEST_F(NewPwdDialogTest, EnterPasswordTakesAShortOneAndHasNoRepeatField) {
  const QString cases[] = {QStringLiteral("abc"), QStringLiteral("Pässwörd€ж"), QString()};
  for (const QString &typed : cases) {
    TDialogDriver<TNewPwdDialog> drive([&](TNewPwdDialog &d) {
      EXPECT_FALSE(d.paConfirm->isVisible());
      EXPECT_FALSE(d.btnShow->isVisible());
      // Without the repeat field the window is just as high as its two other panels, so the hidden
      // panel leaves no gap.
      EXPECT_EQ(d.height(), d.paPwd->height() + d.paBottom->height());
      EXPECT_EQ(QApplication::focusWidget(), d.edtPwd);
      const TFocusChain chain = FocusChain(&d);
      EXPECT_EQ(chain.PlainNames(), (QStringList{"Enter password:", "OK", "Cancel"})) << chain.Describe().toStdString();
      typeInto(d.edtPwd, typed);
      QTest::keyClick(d.edtPwd, Qt::Key_Return);
    });
    // Starting from "old" makes the empty case count: an empty entry confirmed with Enter must
    // replace the old text, not leave it standing.
    QString pwd = QStringLiteral("old");
    EXPECT_TRUE(EnterPassword(CenterOnScreen, QStringLiteral("Password"), pwd));
    EXPECT_EQ(pwd, typed);
    EXPECT_TRUE(TakeMessageLog().isEmpty());  // nothing was checked
  }
}

// Two empty fields are accepted as no password at all. Otherwise the length of the first field is
// checked before the match: "abc" against "abd" reports the length, and so does an empty first
// field with "x" in the second.
TEST_F(NewPwdDialogTest, RepeatedPasswordIsChecked) {
  struct Case {
    const char *Name;
    QString First, Second;
    const char *Error;  // nullptr: closes
    const char *FocusAfter;
  } cases[] = {
      {"both empty", QString(), QString(), nullptr, nullptr},
      {"equal and long", QStringLiteral("Pässwörd€ж"), QStringLiteral("Pässwörd€ж"), nullptr, nullptr},
      {"mismatch", QStringLiteral("longenough1"), QStringLiteral("longenough2"), "Passwords do not match!",
       "edtRepPwd"},
      {"case differs", QStringLiteral("LongEnough"), QStringLiteral("longenough"), "Passwords do not match!",
       "edtRepPwd"},
      {"too short", QStringLiteral("short"), QStringLiteral("short"), "Minimum length of password is 8 characters",
       "edtPwd"},
      {"short and different", QStringLiteral("abc"), QStringLiteral("abd"),
       "Minimum length of password is 8 characters", "edtPwd"},
      {"first empty", QString(), QStringLiteral("x"), "Minimum length of password is 8 characters", "edtPwd"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    TDialogDriver<TNewPwdDialog> drive([&](TNewPwdDialog &d) {
      EXPECT_TRUE(d.paConfirm->isVisible());
      // The repeat panel adds exactly hgt to the height of the two panels that are shown in either
      // case.
      EXPECT_EQ(d.height(), d.paPwd->height() + d.hgt + d.paBottom->height());
      typeInto(d.edtPwd, c.First);
      QTest::keyClick(d.edtPwd, Qt::Key_Tab);
      EXPECT_EQ(QApplication::focusWidget(), d.edtRepPwd);
      typeInto(d.edtRepPwd, c.Second);
      // The answer must be waiting before Enter is pressed, because the error message is asked for
      // inside that key click.
      if (c.Error) QueueMessageAnswer(mrCancel);
      QTest::keyClick(d.edtRepPwd, Qt::Key_Return);
      // In the accepted cases Enter has already closed the dialog, so there is no message to look
      // at and nothing left to correct.
      if (!c.Error) return;
      // The dialog stays open with the error told and the focus where to mend.
      EXPECT_TRUE(d.isVisible());
      // Taking the log also empties it, so each round of the loop finds just its own message.
      const auto log = TakeMessageLog();
      ASSERT_EQ(log.size(), 1);
      EXPECT_EQ(log[0].Message, QString::fromUtf8(c.Error));
      EXPECT_EQ(log[0].Type, mdtError);
      EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.FocusAfter));
      // Mended, OK closes.
      d.edtPwd->setText(QStringLiteral("Mended-Pwd1"));
      // Both fields now hold the same 11 characters, which passes the length and the match, and
      // the click on OK ends the showing.
      d.edtRepPwd->setText(QStringLiteral("Mended-Pwd1"));
      QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    QString pwd = QStringLiteral("old");
    EXPECT_TRUE(ShowNewPwdDialog(CenterOnScreen, QStringLiteral("New password"), pwd, true, false, 8));
    EXPECT_TRUE(drive.Ran());
    EXPECT_EQ(pwd, c.Error ? QStringLiteral("Mended-Pwd1") : c.First);
  }
}

TEST_F(NewPwdDialogTest, F11TellsTheFieldsHint) {
  TDialogDriver<TNewPwdDialog> drive([](TNewPwdDialog &d) {
    // F11 brings up the hint at once, so its answer is queued first, and again before the second
    // F11. The Tab between them moves the focus, so that the second hint belongs to the repeat
    // field.
    QueueMessageAnswer(mrCancel);
    QTest::keyClick(d.edtPwd, Qt::Key_F11);
    QTest::keyClick(d.edtPwd, Qt::Key_Tab);
    QueueMessageAnswer(mrCancel);
    QTest::keyClick(d.edtRepPwd, Qt::Key_F11);
    const auto log = TakeMessageLog();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].Message, QStringLiteral("Password"));
    EXPECT_EQ(log[1].Message, QStringLiteral("Confirm password"));
    EXPECT_EQ(log[1].Type, mdtCustom);
    EXPECT_TRUE(d.isVisible());
    d.reject();
  });
  QString pwd;
  EXPECT_FALSE(ShowNewPwdDialog(CenterOnScreen, QStringLiteral("T"), pwd, true, false, 8));
  EXPECT_TRUE(drive.Ran());
}

// The same rule as in the dialog, without a window. "1234567" against "1234568" is too short
// rather than mismatched, since length goes first. A minimum of 0 switches the length check off,
// so an empty text against "a" becomes a mismatch, while a minimum of 1 makes the same pair too
// short.
TEST_F(NewPwdDialogTest, CheckOfTheRepeatedPassword) {
  const struct {
    const char *Pwd, *Rep;
    int MinLen;
    TNewPwdProblem Problem;
  } cases[] = {
      {"", "", 8, npOk},           {"12345678", "12345678", 8, npOk}, {"1234567", "1234567", 8, npTooShort},
      {"1234567", "1234568", 8, npTooShort}, {"12345678", "12345679", 8, npMismatch}, {"", "a", 0, npMismatch},
      {"a", "a", 0, npOk},         {"", "a", 1, npTooShort},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CheckNewPassword(QString::fromUtf8(c.Pwd), QString::fromUtf8(c.Rep), c.MinLen), c.Problem)
        << c.Pwd << " " << c.Rep << " " << c.MinLen;
}

TEST_F(NewPwdDialogTest, ShowButtonRevealsBothFields) {
  TDialogDriver<TNewPwdDialog> drive([](TNewPwdDialog &d) {
    EXPECT_TRUE(d.btnShow->isVisible());
    EXPECT_EQ(d.btnShow->toolTip(), QStringLiteral("Show password"));
    EXPECT_EQ(d.edtPwd->text(), QStringLiteral("Given-Pwd1"));
    EXPECT_EQ(d.edtRepPwd->text(), QStringLiteral("Given-Pwd1"));
    // The show button takes its room from the first field only, so the repeat field is wider by 36
    // * 12 / 10, which is 43 in integer division.
    EXPECT_EQ(d.edtRepPwd->width() - d.edtPwd->width(), 36 * 12 / 10);
    EXPECT_LE(d.edtPwd->geometry().right(), d.btnShow->x());
    EXPECT_EQ(d.Strength(), GetPasswordStrength(QStringLiteral("Given-Pwd1")));
    // The fields start masked, so three clicks give readable, masked, readable. Ending on readable
    // matters for the second showing below, which must not inherit that state.
    const QLineEdit::EchoMode expected[] = {QLineEdit::Normal, QLineEdit::Password, QLineEdit::Normal};
    for (QLineEdit::EchoMode mode : expected) {
      QTest::mouseClick(d.btnShow, Qt::LeftButton);
      EXPECT_EQ(d.edtPwd->echoMode(), mode);
      EXPECT_EQ(d.edtRepPwd->echoMode(), mode);
    }
    // The button never takes the focus from the field.
    EXPECT_EQ(QApplication::focusWidget(), d.edtPwd);
    QTest::keyClick(d.edtPwd, Qt::Key_Return);
  });
  QString pwd = QStringLiteral("Given-Pwd1");
  EXPECT_TRUE(ShowNewPwdDialog(CenterOnScreen, QStringLiteral("Change password"), pwd, true, true, 8));
  EXPECT_TRUE(drive.Ran());
  EXPECT_EQ(pwd, QStringLiteral("Given-Pwd1"));

  // A new showing starts masked.
  TDialogDriver<TNewPwdDialog> drive2([](TNewPwdDialog &d) {
    EXPECT_EQ(d.edtPwd->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(d.edtPwd->text().isEmpty());  // without Show the given password is not shown
    EXPECT_EQ(d.edtPwd->width(), d.width() - 20);
    QTest::keyClick(d.edtPwd, Qt::Key_Escape);
  });
  // The password is handed in again but without the show flag, so the field has to start empty,
  // and leaving with Esc must not write that empty text back.
  EXPECT_FALSE(ShowNewPwdDialog(CenterOnScreen, QStringLiteral("Change password"), pwd, true, false, 8));
  EXPECT_EQ(pwd, QStringLiteral("Given-Pwd1"));  // Esc leaves it
}

TEST_F(NewPwdDialogTest, BarPicture) {
  const QSize size(236, 21);
  const QColor form(240, 240, 240);
  const QImage full = StrengthBarImage(size, 100, form, Qt::black);
  // The middle column, half of the 236 pixels. Up to it the colour runs from red to yellow, and
  // after it from yellow to a darker green.
  const int h = 118;
  // Inside the frame, on a row clear of the text: red, yellow at the middle, green at the end.
  const int y = 2;
  EXPECT_EQ(full.pixelColor(0, 10), QColor(Qt::black));  // frame
  EXPECT_EQ(full.pixelColor(235, 10), QColor(Qt::black));
  EXPECT_EQ(full.pixelColor(1, y), QColor(255, 2, 0));   // 255 * 1 / 118, rounded
  EXPECT_EQ(full.pixelColor(h, y), QColor(255, 255, 0));
  EXPECT_EQ(full.pixelColor(59, y), QColor(255, 128, 0));  // 255 * 59 / 118 = 127.5, rounded up
  // Halfway through the second part: red is 255 * 59 / 118 = 127.5, rounded to 128, and green has
  // gone from 255 halfway to 128, which is 191.5, rounded to 192.
  EXPECT_EQ(full.pixelColor(h + 59, y), QColor(128, 192, 0));
  EXPECT_EQ(full.pixelColor(234, y), QColor(4, 130, 0));  // 116 of 118 steps towards green
  // 50 %: from the middle on the form's colour.
  const QImage half = StrengthBarImage(size, 50, form, Qt::black);
  // Half of 236 is 118, so column 117 is the last coloured one and column 118 the first in the
  // form's colour. Green is 255 * 117 / 118 = 252.8, rounded to 253.
  EXPECT_EQ(half.pixelColor(117, y), QColor(255, 253, 0));
  EXPECT_EQ(half.pixelColor(h, y), form);
  EXPECT_EQ(half.pixelColor(200, y), form);
  // 0 %: all form colour inside the frame, with the text in the middle.
  const QImage none = StrengthBarImage(size, 0, form, QColor(Qt::black));
  EXPECT_EQ(none.pixelColor(5, y), form);
  int dark = 0, darkOutsideMiddle = 0;
  // Both loops leave out the outermost pixels, because the black frame would otherwise be counted
  // as dark text.
  for (int x = 1; x < 235; ++x)
    for (int yy = 1; yy < 20; ++yy)
      if (none.pixelColor(x, yy).lightness() < 100) (std::abs(x - h) < 30 ? dark : darkOutsideMiddle)++;
  EXPECT_GT(dark, 10);  // "0%" drawn around the middle
  EXPECT_EQ(darkOutsideMiddle, 0);

  // A text over both parts stays readable in the dark look: black over the
  // colours, the light text colour over the dark form.
  const QColor darkForm(45, 45, 45);
  const QImage split = StrengthBarImage(size, 50, darkForm, Qt::white);
  int blackLeft = 0, lightLeft = 0, whiteRight = 0, blackRight = 0;
  for (int x = h - 30; x < h + 30; ++x)
    for (int yy = 1; yy < 20; ++yy) {
      // The limits keep the background out of the counts. The dark form has lightness 45, which is
      // above the 30 that counts as black on the right, and the colours near yellow have about
      // 127, between the 60 and 200 used on the left.
      const int l = split.pixelColor(x, yy).lightness();
      if (x < h) {
        blackLeft += l < 60;
        lightLeft += l > 200;
      } else {
        whiteRight += l > 200;
        blackRight += l < 30;
      }
    }
  EXPECT_GT(blackLeft, 5);
  EXPECT_GT(whiteRight, 5);
  EXPECT_EQ(lightLeft, 0);
  EXPECT_EQ(blackRight, 0);
}

TEST_F(NewPwdDialogTest, AnsweredWithoutAPerson) {
  QString pwd = QStringLiteral("Given-Pwd1");
  // A queued answer is taken in place of a real showing, yet OK still goes through the password
  // check, as the next call with "short" proves.
  QueueMessageAnswer(mrOk);  // OK at once: the shown password stands
  EXPECT_TRUE(ShowNewPwdDialog(CenterOnScreen, QStringLiteral("T"), pwd, true, true, 8));
  EXPECT_EQ(pwd, QStringLiteral("Given-Pwd1"));
  pwd = QStringLiteral("short");
  QueueMessageAnswer(mrOk);  // the real OK would not close: too short
  EXPECT_FALSE(ShowNewPwdDialog(CenterOnScreen, QStringLiteral("T"), pwd, true, true, 8));
  EXPECT_EQ(pwd, QStringLiteral("short"));
  // With no answer queued any more, headless mode makes the call end as cancelled, so the password
  // stays as it was.
  SetHeadlessMessages(hmOn);
  EXPECT_FALSE(EnterPassword(CenterOnScreen, QStringLiteral("Password"), pwd));
  EXPECT_EQ(pwd, QStringLiteral("short"));
  const auto log = TakeMessageLog();
  // The two queued answers and the headless one are each logged, so the last entry belongs to
  // EnterPassword.
  ASSERT_EQ(log.size(), 3);
  EXPECT_EQ(log[2].Title, QStringLiteral("Password"));
  EXPECT_EQ(log[2].Answer, mrCancel);
}

}  // namespace
