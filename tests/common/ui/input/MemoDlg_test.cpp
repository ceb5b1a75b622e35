// The memo dialog: plain text with its line breaks, comma text one item per
// line, Enter in the memo, Esc, its width from the text.
#include "FocusChain.h"
#include "ui/controls/KxButtons.h"
#include "ui/input/MemoDlg.h"
#include "DialogDriver.h"
#include "ui/look/SvgIconList.h"
#include "ui/forms/WinUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTextCursor>

namespace {

// Checks the memo dialog in its two modes: plain text, handed back with its line breaks, and comma
// text, shown one item per line and joined again on OK. RunMemo sets up a driver, runs the dialog
// and returns the result, the text handed back and the text first shown. Enter belongs to the memo
// here, so the tests accept with a click on OK. ShowMemoDialog is used where the title is empty or
// no dialog is to appear.
class MemoDialog : public TModalTest {};

using Act = std::function<void(TMemoDialog &)>;

struct TRun {
  bool Result = false;
  QString Text;
  QString Shown;  // the memo's text when the dialog came up
};

// Builds the dialog itself and calls Execute, which is where the choice between plain and comma
// text is made. run.Text goes in as the starting text and is changed in place on OK, so after a
// cancel it still equals the text given.
TRun RunMemo(const QString &text, bool commaText, Act act) {
  TRun run;
  run.Text = text;
  TDialogDriver<TMemoDialog> drive1([&run, act](TMemoDialog &d) {
    // Read before the action, which may type into the memo.
    run.Shown = d.Memo->toPlainText();
    act(d);
  });
  TMemoDialog d;
  run.Result = d.Execute(QPoint(60, 60), QStringLiteral("Event query"), QStringLiteral("Query string to select the event:"),
                         run.Text, commaText);
  return run;
}

void clickOk(TMemoDialog &d) { QTest::mouseClick(d.OKBtn, Qt::LeftButton); }

// Going in, the quotes around an item are taken off and doubled quotes become single ones; coming
// out, they are put back where an item has a blank, a comma or a quote. So "a,b" in quotes is one
// line, while a,b without them is two. An empty text gives no items and stays empty.
TEST_F(MemoDialog, CommaTextIsOneItemPerLine) {
  const struct {
    QString In;
    QString Shown;
    QString Out;
  } cases[] = {
      {QStringLiteral("a,b"), QStringLiteral("a\nb"), QStringLiteral("a,b")},
      {QStringLiteral("\"x y\",z"), QStringLiteral("x y\nz"), QStringLiteral("\"x y\",z")},
      {QStringLiteral("\"a,b\",\"say \"\"hi\"\"\""), QStringLiteral("a,b\nsay \"hi\""),
       QStringLiteral("\"a,b\",\"say \"\"hi\"\"\"")},
      {QString(), QString(), QString()},
  };
  for (const auto &c : cases) {
    const TRun run = RunMemo(c.In, true, clickOk);
    EXPECT_TRUE(run.Result) << c.In.toStdString();
    EXPECT_EQ(run.Shown, c.Shown) << c.In.toStdString();
    EXPECT_EQ(run.Text, c.Out) << c.In.toStdString();
  }
}

// The memo ends up with three lines: "a", "two words" and an empty last one. The last line break
// adds no empty item, and the blank puts the second item in quotes.
TEST_F(MemoDialog, TypedLinesBecomeCommaText) {
  const TRun run = RunMemo(QStringLiteral("a"), true, [](TMemoDialog &d) {
    QTest::keyClick(d.Memo, Qt::Key_Return);
    QTest::keyClicks(d.Memo, QStringLiteral("two words"));
    QTest::keyClick(d.Memo, Qt::Key_Return);
    clickOk(d);
  });
  EXPECT_EQ(run.Text, QStringLiteral("a,\"two words\""));
}

TEST_F(MemoDialog, PlainTextKeepsItsLineBreaksAndEnterStaysInTheMemo) {
  const TRun run = RunMemo(QStringLiteral("<Query>\n<Select>"), false, [](TMemoDialog &d) {
    // The caret is after the last character.
    EXPECT_EQ(d.Memo->textCursor().position(), d.Memo->toPlainText().size());
    // The caret is at the end, so Enter starts a third line there and does not split the text.
    QTest::keyClick(d.Memo, Qt::Key_Return);
    QTest::keyClicks(d.Memo, QStringLiteral("</Query>"));
    // Enter must not have pressed OK: the dialog is still open.
    EXPECT_TRUE(d.isVisible());
    clickOk(d);
  });
  EXPECT_TRUE(run.Result);
  EXPECT_EQ(run.Shown, QStringLiteral("<Query>\n<Select>"));
  EXPECT_EQ(run.Text, QStringLiteral("<Query>\n<Select>\n</Query>"));
}

// Both ways of leaving without OK give false and drop the typed " more".
TEST_F(MemoDialog, EscAndCancelKeepTheText) {
  for (const bool esc : {true, false}) {
    const TRun run = RunMemo(QStringLiteral("keep"), false, [esc](TMemoDialog &d) {
      // The change makes sure that "keep" comes back because it was restored or never written, not
      // because nothing was typed.
      QTest::keyClicks(d.Memo, QStringLiteral(" more"));
      if (esc)
        QTest::keyClick(d.Memo, Qt::Key_Escape);
      else
        QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
    });
    EXPECT_FALSE(run.Result);
    EXPECT_EQ(run.Text, QStringLiteral("keep"));
  }
}

// The description is shown above the memo and repeated as its tooltip, and the window offers no
// close button.
TEST_F(MemoDialog, CaptionDescriptionHintAndNoCloseBox) {
  QString caption, desc, hint;
  Qt::WindowFlags flags;
  RunMemo(QString(), false, [&](TMemoDialog &d) {
    caption = d.windowTitle();
    desc = d.Descriptor->text();
    hint = d.Memo->toolTip();
    flags = d.windowFlags();
    EXPECT_EQ(QApplication::focusWidget(), d.Memo);
  });
  EXPECT_EQ(caption, QStringLiteral("Event query"));
  EXPECT_EQ(desc, QStringLiteral("Query string to select the event:"));
  EXPECT_EQ(hint, desc);
  EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
  // Without a title the caption stays "Dialog".
  TDialogDriver<TMemoDialog> drive2([&](TMemoDialog &d) { caption = d.windowTitle(); });
  QString text;
  ShowMemoDialog(QPoint(60, 60), QString(), QString(), text);
  EXPECT_EQ(caption, QStringLiteral("Dialog"));
}

// The width grows with the widest line, but not past half of the work area.
TEST_F(MemoDialog, WidthFollowsTheWidestLineUpToHalfTheWorkArea) {
  int narrow = 0, wide = 0, huge = 0, half = 0;
  bool fits = false;
  RunMemo(QStringLiteral("a\nb"), false, [&](TMemoDialog &d) { narrow = d.width(); });
  // The long line is the second one, so measuring just the first would leave the dialog too
  // narrow.
  const QString line = QStringLiteral("<Select Path=\"Application\">*[System]</Select>");
  RunMemo(QStringLiteral("x\n") + line, false, [&](TMemoDialog &d) {
    wide = d.width();
    // The widest line shows without wrapping.
    fits = d.Memo->viewport()->width() >= GetTextWidth(line, d.Memo->font());
  });
  RunMemo(QString(3000, QLatin1Char('m')), false, [&](TMemoDialog &d) {
    huge = d.width();
    half = d.screen()->availableGeometry().width() / 2;
  });
  EXPECT_GT(wide, narrow);
  EXPECT_TRUE(fits);
  // On a small screen half the work area can be less than the dialog's narrow width, which then is
  // the limit.
  EXPECT_LE(huge, std::max(half, narrow));
}

TEST_F(MemoDialog, F11ShowsTheHint) {
  QueueMessageAnswer(mrOk);
  RunMemo(QString(), false, [](TMemoDialog &d) { QTest::keyClick(d.Memo, Qt::Key_F11); });
  const QList<TMessageRequest> log = TakeMessageLog();
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0].Message, QStringLiteral("Query string to select the event:"));
}

// A queued OK returns the text with its line break kept, unlike the one-line input. Without a
// display the answer is false. Both calls leave a request in the log, which makes two.
TEST_F(MemoDialog, AnsweredWithoutAPerson) {
  QueueMessageAnswer(mrOk);
  QString text = QStringLiteral("a\nb");
  EXPECT_TRUE(ShowMemoDialog(QPoint(60, 60), QString(), QString(), text));
  EXPECT_EQ(text, QStringLiteral("a\nb"));
  SetHeadlessMessages(hmOn);
  EXPECT_FALSE(ShowMemoDialog(QPoint(60, 60), QString(), QString(), text));
  EXPECT_EQ(TakeMessageLog().size(), 2);
}

// The memo is named after the description and comes first in the chain.
TEST_F(MemoDialog, KeyboardReachesEveryControl) {
  RunMemo(QString(), false, [](TMemoDialog &d) {
    const TFocusChain chain = FocusChain(&d);
    EXPECT_EQ(chain.PlainNames(), (QStringList{"Query string to select the event:", "OK", "Cancel"}))
        << chain.Describe().toStdString();
    EXPECT_TRUE(chain.Unnamed().isEmpty());
    // Tab leaves the memo instead of typing a tab.
    d.Memo->setFocus();
    // In a memo Tab would normally insert a character and hold the keyboard user there; here it
    // moves on to OK and leaves the text alone.
    QTest::keyClick(d.Memo, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), d.OKBtn);
    EXPECT_FALSE(d.Memo->toPlainText().contains(QLatin1Char('\t')));
  });
}

}  // namespace
