// The plain one-line input: typing, Enter, Esc and the buttons; what reaches
// the caller is a one-line text, whatever was typed or pasted.
#include "FocusChain.h"
#include "ui/input/InputString.h"
#include "ui/controls/KxButtons.h"
#include "DialogDriver.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"
#include "ui/forms/WinUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

namespace {

// Checks the plain one-line input at two levels: OneLineText alone, then the dialog behind
// EditString. Most dialog tests go through Edit, which sets up a driver, calls EditString and
// returns result, text and caption together. Text is cleaned on its way into the field, when
// pasted or inserted, and when an answer is given without a dialog. A cancelled call leaves the
// caller's text untouched, control characters included.
class InputStringDialog : public TModalTest {};

// Control characters are removed, not replaced by blanks, so "a\nb\tc" closes up to "abc". The
// range covers NUL, Esc, DEL and the codes from 0x80 to 0x9F such as U+0085, and the line and
// paragraph separators U+2028 and U+2029 go too. No-break spaces, a character made of two UTF-16
// units and blanks at either end stay: nothing is trimmed.
TEST(OneLineText, DropsControlCharactersAndKeepsTheRest) {
  const struct {
    QString In, Out;
  } cases[] = {
      {QStringLiteral("a\nb\tc"), QStringLiteral("abc")},
      {QStringLiteral("line\r\n"), QStringLiteral("line")},
      {QString::fromUtf16(u"x\u2028y\u2029z"), QStringLiteral("xyz")},
      {QString::fromUtf16(u"nel\u0085 csi\u009b del\u007f"), QStringLiteral("nel csi del")},
      {QString(QChar(0)) + QStringLiteral("nul") + QChar(0x1B), QStringLiteral("nul")},
      // Printable characters stay, however unusual.
      {QString::fromUtf16(u"Gr\u00fc\u00dfe \u20ac\u00a0\u00a0x"), QString::fromUtf16(u"Gr\u00fc\u00dfe \u20ac\u00a0\u00a0x")},
      {QString::fromUtf16(u"\U0001F600 \u00a9 \u00ff"), QString::fromUtf16(u"\U0001F600 \u00a9 \u00ff")},
      {QStringLiteral("  blanks  "), QStringLiteral("  blanks  ")},
      {QString(), QString()},
  };
  for (const auto &c : cases) EXPECT_EQ(OneLineText(c.In), c.Out) << c.In.toStdString();
}

// What one call of EditString gave. Text is both input and output: it holds the starting text
// until the dialog is accepted.
struct TRun {
  bool Result;
  QString Text;
  QString Caption;
};

// Runs EditString with an action on the dialog.
TRun Edit(const QString &title, const QString &text, std::function<void(TInputStringDialog &)> act) {
  // Text starts as the caller's text, so after a cancel the tests can see that it was not changed.
  TRun run{false, text, QString()};
  // The record is captured by reference, since the caption is written into it while EditString is
  // still running.
  TDialogDriver<TInputStringDialog> drive1([&run, act](TInputStringDialog &d) {
    run.Caption = d.windowTitle();
    act(d);
  });
  run.Result = EditString(QPoint(80, 60), title, QStringLiteral("Name of the profile:"), run.Text);
  return run;
}

// Starts from "Daily". The text comes up selected, so typing "Weekly" at once replaces it, while
// End first keeps it and adds to it.
TEST_F(InputStringDialog, AnswersAsTheUserEndsIt) {
  const struct {
    const char *What;
    std::function<void(TInputStringDialog &)> Act;
    bool Result;
    QString Text;
  } cases[] = {
      {"typed, Enter",
       [](TInputStringDialog &d) {
         QTest::keyClicks(d.TextFeld, QStringLiteral("Weekly"));
         QTest::keyClick(d.TextFeld, Qt::Key_Return);
       },
       true, QStringLiteral("Weekly")},
      {"typed, OK clicked",
       [](TInputStringDialog &d) {
         // Without End the blank and the 2 would overwrite the selected "Daily"; with it the
         // answer is "Daily 2".
         QTest::keyClick(d.TextFeld, Qt::Key_End);
         QTest::keyClicks(d.TextFeld, QStringLiteral(" 2"));
         QTest::mouseClick(d.OKBtn, Qt::LeftButton);
       },
       true, QStringLiteral("Daily 2")},
      {"typed, Esc",
       [](TInputStringDialog &d) {
         QTest::keyClicks(d.TextFeld, QStringLiteral("Weekly"));
         QTest::keyClick(d.TextFeld, Qt::Key_Escape);
       },
       false, QStringLiteral("Daily")},
      {"typed, Cancel clicked",
       [](TInputStringDialog &d) {
         QTest::keyClicks(d.TextFeld, QStringLiteral("Weekly"));
         QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
       },
       false, QStringLiteral("Daily")},
      {"Enter at once", [](TInputStringDialog &d) { QTest::keyClick(d.TextFeld, Qt::Key_Enter); }, true,
       QStringLiteral("Daily")},
  };
  for (const auto &c : cases) {
    const TRun run = Edit(QString(), QStringLiteral("Daily"), c.Act);
    EXPECT_EQ(run.Result, c.Result) << c.What;
    EXPECT_EQ(run.Text, c.Text) << c.What;
  }
}

// An empty title falls back to "Edit text"; any other title is taken as the caption.
TEST_F(InputStringDialog, CaptionIsTheTitleOrEditText) {
  EXPECT_EQ(Edit(QString(), QString(), [](TInputStringDialog &) {}).Caption, QStringLiteral("Edit text"));
  EXPECT_EQ(Edit(QStringLiteral("Rename"), QString(), [](TInputStringDialog &) {}).Caption,
            QStringLiteral("Rename"));
}

// The description serves twice, as the label and as the placeholder in the empty field. The values
// are copied while the dialog is up and compared after the call.
TEST_F(InputStringDialog, ShowsDescriptionTextAndHint) {
  TRun seen{};
  QString desc, hint;
  bool selected = false;
  Edit(QString(), QStringLiteral("Daily"), [&](TInputStringDialog &d) {
    desc = d.Descriptor->text();
    hint = d.TextFeld->placeholderText();
    seen.Text = d.TextFeld->text();
    // Comparing the selection with the whole text shows that all of it is selected, so the first
    // key replaces it.
    selected = d.TextFeld->selectedText() == d.TextFeld->text();
    EXPECT_EQ(QApplication::focusWidget(), d.TextFeld);
  });
  EXPECT_EQ(desc, QStringLiteral("Name of the profile:"));
  EXPECT_EQ(hint, desc);
  EXPECT_EQ(seen.Text, QStringLiteral("Daily"));
  EXPECT_TRUE(selected);
}

// Covers three ways in: the clipboard, an insert by program and the caller's own text. In each
// case the field itself is already clean before the dialog is accepted.
TEST_F(InputStringDialog, PastedLineBreaksAndTabsNeverReachTheCaller) {
  // Pasted from a text of several lines: one line comes back.
  const TRun pasted = Edit(QString(), QString(), [](TInputStringDialog &d) {
    QApplication::clipboard()->setText(QStringLiteral("a\nb\tc"));
    d.TextFeld->setFocus();
    QTest::keyClick(d.TextFeld, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(d.TextFeld->text(), QStringLiteral("abc"));
    // Cleaning shortens the text, so the caret has to follow: it stands at 3, after "abc", and the
    // "d" typed next is added at the end.
    EXPECT_EQ(d.TextFeld->cursorPosition(), 3);
    QTest::keyClicks(d.TextFeld, QStringLiteral("d"));
    QTest::keyClick(d.TextFeld, Qt::Key_Return);
  });
  EXPECT_TRUE(pasted.Result);
  EXPECT_EQ(pasted.Text, QStringLiteral("abcd"));

  // Put in by a program (input method, accessibility tool) in the middle.
  const TRun inserted = Edit(QString(), QStringLiteral("xy"), [](TInputStringDialog &d) {
    d.TextFeld->setCursorPosition(1);
    // Six characters go in after "x" and three of them are dropped. That leaves "x123y" with the
    // caret at 1 + 3 = 4, still in front of "y".
    d.TextFeld->insert(QString::fromUtf16(u"1\r\n2\u20283"));
    EXPECT_EQ(d.TextFeld->text(), QStringLiteral("x123y"));
    EXPECT_EQ(d.TextFeld->cursorPosition(), 4);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  EXPECT_EQ(inserted.Text, QStringLiteral("x123y"));

  // A caller's text with a line break comes up and goes back as one line.
  const TRun given = Edit(QString(), QStringLiteral("first\nsecond"),
                          [](TInputStringDialog &d) { QTest::keyClick(d.TextFeld, Qt::Key_Return); });
  EXPECT_EQ(given.Text, QStringLiteral("firstsecond"));
}

// The dialog starts at defWidth, grows until the text fits and stops at the screen's work area.
TEST_F(InputStringDialog, WidensForALongTextButNotBeyondTheScreen) {
  int shortWidth = 0, longWidth = 0, hugeWidth = 0, screenWidth = 0;
  Edit(QString(), QStringLiteral("a"), [&](TInputStringDialog &d) {
    shortWidth = d.width();
    EXPECT_EQ(shortWidth, d.defWidth);
  });
  const QString longText = QStringLiteral("/home/someone/Documents/Projects/2026/Quarterly reports/backup");
  Edit(QString(), longText, [&](TInputStringDialog &d) {
    longWidth = d.width();
    // The 10 pixels are room beyond the bare text width, so the path is not cut off at the edges
    // of the field.
    EXPECT_GE(d.TextFeld->width(), GetTextWidth(longText, d.TextFeld->font()) + 10);
  });
  Edit(QString(), QString(2000, QLatin1Char('W')), [&](TInputStringDialog &d) {
    // Measured with the window frame, because the frame has to fit on the screen too.
    hugeWidth = d.frameGeometry().width();
    screenWidth = d.screen()->availableGeometry().width();
  });
  EXPECT_GT(longWidth, shortWidth);
  EXPECT_LE(hugeWidth, screenWidth);
}

// The field takes its name from the description, and Tab order runs from it to OK and Cancel.
TEST_F(InputStringDialog, KeyboardReachesEveryControl) {
  Edit(QString(), QString(), [](TInputStringDialog &d) {
    const TFocusChain chain = FocusChain(&d);
    EXPECT_EQ(chain.PlainNames(), (QStringList{"Name of the profile:", "OK", "Cancel"})) << chain.Describe().toStdString();
    EXPECT_TRUE(chain.Unnamed().isEmpty());
    EXPECT_TRUE(chain.DuplicateMnemonics().isEmpty());
  });
}

TEST_F(InputStringDialog, F11ShowsTheHint) {
  QueueMessageAnswer(mrOk);
  Edit(QString(), QString(), [](TInputStringDialog &d) { QTest::keyClick(d.TextFeld, Qt::Key_F11); });
  const QList<TMessageRequest> log = TakeMessageLog();
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0].Message, QStringLiteral("Name of the profile:"));
}

// With a queued answer or without a display, EditString opens no dialog and logs a message request
// instead. OK returns the starting text cleaned, "a\tb" as "ab"; Cancel and the missing display
// return false and leave the tab in place.
TEST_F(InputStringDialog, AnsweredWithoutAPerson) {
  const struct {
    const char *What;
    std::function<void()> Prepare;
    bool Result;
    QString Text;
  } cases[] = {
      {"queued OK", [] { QueueMessageAnswer(mrOk); }, true, QStringLiteral("ab")},
      {"queued Cancel", [] { QueueMessageAnswer(mrCancel); }, false, QStringLiteral("a\tb")},
      {"no display", [] { SetHeadlessMessages(hmOn); }, false, QStringLiteral("a\tb")},
  };
  for (const auto &c : cases) {
    // Run just before the call, so that the prepared answer meets this call and not that of
    // another case.
    c.Prepare();
    // The action is empty because it must not run; the driver is there to show that no dialog came
    // up.
    TDialogDriver<TInputStringDialog> drive2([](TInputStringDialog &) {});
    QString text = QStringLiteral("a\tb");
    EXPECT_EQ(EditString(QPoint(80, 60), QStringLiteral("Rename"), QStringLiteral("New name:"), text), c.Result)
        << c.What;
    EXPECT_EQ(text, c.Text) << c.What;
    EXPECT_FALSE(drive2.Ran()) << c.What;
    // Taking the log also empties it, so each pass finds just its own request.
    const QList<TMessageRequest> log = TakeMessageLog();
    ASSERT_EQ(log.size(), 1) << c.What;
    EXPECT_EQ(log[0].Title, QStringLiteral("Rename"));
    EXPECT_EQ(log[0].Message, QStringLiteral("New name:"));
    // Undoes the last case's setting, which would otherwise apply to the tests that follow.
    SetHeadlessMessages(hmOff);
  }
}

}  // namespace
