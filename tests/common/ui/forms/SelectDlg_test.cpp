// The selection dialog as a user meets it: the caller's buttons in rows of
// three with the closing button last, the check box, the encoded answer of a
// click, Enter, Esc and the close box, its size from the text, the keyboard
// order, and the answers given when nobody is there.
#include "DialogDriver.h"
#include "FocusChain.h"
#include "ui/controls/KxButtons.h"
#include "ui/forms/SelectDlg.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"
#include "ui/forms/WinUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>

namespace {

// Shows the selection dialog and acts on it from within its own modal loop. A driver is set up
// before Execute or ShowSelectDialog, its callback checks the visible form and closes it, and
// Ran() afterwards proves that the checks took place at all. The number returned is the index of
// the caller's button, plus 0x100 when the box is ticked, or -1 for a refusal. Other tests need no
// driver, because a queued answer or the headless mode answers before a window appears.
class SelectDialogTest : public TModalTest {};

// The answers to these are 0, 1 and 2. The dialog adds its closing button behind them, at index 3
// of Buttons.
const TButtonArray kThree = {QStringLiteral("Copy"), QStringLiteral("Move"), QStringLiteral("Link")};

// The key a user presses goes to the focused control.
void press(TSelectDialog &d, Qt::Key key) {
  // Without a focused control the key goes to the dialog itself, so Esc and Enter still arrive.
  QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &d;
  QTest::keyClick(target, key);
}

TEST_F(SelectDialogTest, ThreeCaptionsMakeOneRowAndCancelRightBelow) {
  TSelectDialog d;
  TDialogDriver<TSelectDialog> drive([](TSelectDialog &d) {
    ASSERT_EQ(d.Buttons.size(), 4);
    // 105 is the width used when the caller passes none. Three buttons, two gaps of 5 and a right
    // margin of 10 make up x0: in a dialog 385 wide the row starts at 50 and the buttons stand at
    // 50, 160 and 270.
    const int bw = 105;
    const int x0 = d.width() - 3 * bw - 20;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(d.Buttons[k]->text(), kThree[k]);
      EXPECT_EQ(d.Buttons[k]->x(), x0 + k * (bw + 5));
      EXPECT_EQ(d.Buttons[k]->y(), d.Buttons[0]->y());
      EXPECT_EQ(d.Buttons[k]->width(), bw);
    }
    // The closing button is the fourth, so it opens a second row. Alone there, it takes the third
    // column and not the first.
    TKxButton *cancel = d.Buttons[3];
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(cancel->x(), x0 + 2 * (bw + 5));  // right-aligned in its row
    EXPECT_GT(cancel->y(), d.Buttons[0]->geometry().bottom());
    EXPECT_TRUE(cancel->Cancel());
    EXPECT_FALSE(d.cbOption->isVisible());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Confirm"));
    EXPECT_TRUE(d.imgIcon->isVisible());
    EXPECT_EQ(d.imgIcon->ImageIndex(), int(mtConfirmation));
    // Everything inside the window.
    EXPECT_LE(cancel->geometry().bottom(), d.height());
    EXPECT_LE(cancel->geometry().right(), d.width());
    // A click on the second button must come back as index 1 from Execute.
    QTest::mouseClick(d.Buttons[1], Qt::LeftButton);
  });
  EXPECT_EQ(d.Execute(CenterOnScreen, QString(), QStringLiteral("What shall be done with the file?"),
                      mtConfirmation, 0, kThree),
            1);
  EXPECT_TRUE(drive.Ran());
  EXPECT_TRUE(d.Buttons.isEmpty());  // the showing's buttons are gone
}

TEST_F(SelectDialogTest, EscEnterAndTheCloseBoxAnswer) {
  struct Case {
    const char *Name;
    TButtonArray Buttons;
    QString Option;
    // The low byte picks the button that gets the focus and 0x100 ticks the box. A negative value,
    // or an index with no button such as 7 of three, puts the focus on the closing button.
    int PreSelection;
    std::function<void(TSelectDialog &)> Act;
    // Refusing gives -1 and drops the tick, so "Esc ticked" is not 0x100. The close box gives -1
    // even without captions, although a click on the closing button gives 0 in that case.
    int Answer;
  } cases[] = {
      {"Esc", kThree, QString(), 0, [](TSelectDialog &d) { press(d, Qt::Key_Escape); }, -1},
      {"Esc ticked", kThree, QStringLiteral("For all"), 0x100, [](TSelectDialog &d) { press(d, Qt::Key_Escape); },
       -1},
      {"Enter on the preselected", kThree, QString(), 2, [](TSelectDialog &d) { press(d, Qt::Key_Return); }, 2},
      {"Enter first, ticked", kThree, QStringLiteral("For all"), 0x100,
       [](TSelectDialog &d) { press(d, Qt::Key_Return); }, 0x100},
      {"Enter on the closing button", kThree, QString(), -1, [](TSelectDialog &d) { press(d, Qt::Key_Return); },
       -1},
      {"index beyond the buttons", kThree, QString(), 7, [](TSelectDialog &d) { press(d, Qt::Key_Return); }, -1},
      {"close box", kThree, QString(), 1, [](TSelectDialog &d) { d.close(); }, -1},
      {"close box alone", {}, QString(), 0, [](TSelectDialog &d) { d.close(); }, -1},
      {"Tab then Space", kThree, QString(), 0,
       [](TSelectDialog &d) {
         // The focus starts on Copy, Tab moves it to Move, and Space presses that button, hence
         // the answer 1.
         press(d, Qt::Key_Tab);
         press(d, Qt::Key_Space);
       },
       1},
      {"tick with the keyboard", {QStringLiteral("Yes")}, QStringLiteral("Remember"), 0,
       [](TSelectDialog &d) {
         // The click is aimed near the left edge because a check box reacts only over its square
         // and its text, and the middle of a wide one may lie beyond both.
         QTest::mouseClick(d.cbOption, Qt::LeftButton, {}, QPoint(8, d.cbOption->height() / 2));
         EXPECT_TRUE(d.cbOption->isChecked());
         // Button 0 with the box ticked gives 0 + 0x100.
         d.Buttons[0]->click();
       },
       0x100},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    // A new dialog for each case keeps the tick and the focus of one from reaching the next.
    TSelectDialog d;
    TDialogDriver<TSelectDialog> drive(c.Act);
    EXPECT_EQ(d.Execute(CenterOnScreen, QStringLiteral("Question"), QStringLiteral("Which one?"), mtWarning, 0,
                        c.Buttons, c.Option, 0, c.PreSelection),
              c.Answer);
    EXPECT_TRUE(drive.Ran());
  }
}

TEST_F(SelectDialogTest, PreselectionTicksTheBoxAndFocusesItsButton) {
  const TButtonArray two = {QStringLiteral("Overwrite"), QStringLiteral("Skip")};
  TSelectDialog d;
  TDialogDriver<TSelectDialog> drive([&](TSelectDialog &d) {
    EXPECT_TRUE(d.cbOption->isVisible());
    EXPECT_EQ(d.cbOption->text(), QStringLiteral("Do the same for all files"));
    EXPECT_TRUE(d.cbOption->isChecked());
    // 0x101 is 0x100 for the tick and 1 for the button, so Skip has the focus and Space alone
    // repeats the preselection as the answer.
    EXPECT_EQ(QApplication::focusWidget(), d.Buttons[1]);
    // The box lies under the text, above the buttons.
    EXPECT_GT(d.cbOption->y(), d.stCaption->geometry().bottom() - 10);
    EXPECT_LT(d.cbOption->geometry().bottom(), d.Buttons[0]->y());
    press(d, Qt::Key_Space);
  });
  EXPECT_EQ(d.Execute(CenterOnScreen, QString(), QStringLiteral("The file exists."), mtInformation, 0, two,
                      QStringLiteral("Do the same for all files"), 0, 0x101),
            0x101);
  EXPECT_TRUE(drive.Ran());

  // 0x100: ticked, the first button focused.
  TDialogDriver<TSelectDialog> drive2([&](TSelectDialog &d) {
    EXPECT_TRUE(d.cbOption->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), d.Buttons[0]);
    // The tick is read when the dialog closes. Removing it here turns the preselected 0x100 into a
    // plain 0.
    d.cbOption->setChecked(false);
    press(d, Qt::Key_Return);
  });
  EXPECT_EQ(d.Execute(CenterOnScreen, QString(), QStringLiteral("The file exists."), mtInformation, 0, two,
                      QStringLiteral("Do the same for all files"), 0, 0x100),
            0);
  EXPECT_TRUE(drive2.Ran());
}

TEST_F(SelectDialogTest, NoCaptionsLeaveTheClosingButtonAnsweringZero) {
  TSelectDialog d;
  TDialogDriver<TSelectDialog> drive([](TSelectDialog &d) {
    // With an empty array the closing button is the only one. It is then an agreement and not a
    // refusal, so it answers 0 instead of -1.
    ASSERT_EQ(d.Buttons.size(), 1);
    EXPECT_EQ(d.Buttons[0]->text(), QStringLiteral("OK"));
    // It keeps the place of the third column, one width of 105 and the margin of 10 from the right
    // edge.
    EXPECT_EQ(d.Buttons[0]->x(), d.width() - 105 - 10);  // at the right
    EXPECT_TRUE(d.windowTitle().isEmpty());  // a custom question has no default title
    EXPECT_FALSE(d.imgIcon->isVisible());
    press(d, Qt::Key_Return);
  });
  EXPECT_EQ(d.Execute(CenterOnScreen, QString(), QStringLiteral("Done."), mtCustom, 0, {}, QString(), 0, 0,
                      QStringLiteral("OK")),
            0);
  EXPECT_TRUE(drive.Ran());
  TDialogDriver<TSelectDialog> drive2([](TSelectDialog &d) {
    // Here the tick counts with the closing button too, giving 0x100. With captions present the
    // same button would answer -1.
    d.cbOption->setChecked(true);
    d.Buttons[0]->click();
  });
  EXPECT_EQ(d.Execute(CenterOnScreen, QString(), QStringLiteral("Done."), mtCustom, 0, {},
                      QStringLiteral("Do not show again"), 0, 0, QStringLiteral("OK")),
            0x100);
}

TEST_F(SelectDialogTest, RowsOfThreeWithTheLastRowRightAligned) {
  // Buttons in the last row for 1..7 caller buttons (+ the closing one).
  for (int count = 1; count <= 7; ++count) {
    SCOPED_TRACE(count);
    TButtonArray buttons;
    // The captions differ only to be told apart; the answer depends on the position alone.
    for (int i = 0; i < count; ++i) buttons << QStringLiteral("Answer %1").arg(i + 1);
    TSelectDialog d;
    TDialogDriver<TSelectDialog> drive([&](TSelectDialog &d) {
      const int n = count + 1;
      ASSERT_EQ(d.Buttons.size(), n);
      // This time the caller asks for a width of 90, so columns are 95 apart. Room for three
      // columns is kept even when there are only two buttons.
      const int x0 = d.width() - 3 * 90 - 20;
      // The number of rows is n / 3 rounded up, and inLast is what remains for the last row. For
      // four caller buttons n is 5, which gives 2 rows with 2 buttons in the last.
      const int rows = (n + 2) / 3;
      const int inLast = n - 3 * (rows - 1);
      for (int k = 0; k < n; ++k) {
        const int row = k / 3;
        // Full rows fill from the left, while the last one is shifted by its empty places. With n
        // = 5, button 3 gets column 3 - 2 + 0 = 1 and button 4 gets column 2.
        const int column = row < rows - 1 ? k % 3 : 3 - inLast + k % 3;
        EXPECT_EQ(d.Buttons[k]->x(), x0 + column * 95) << k;
        // From the second row on, a button must lie below the one three places before it, whatever
        // column the shift gave it.
        if (k >= 3) {
          EXPECT_GT(d.Buttons[k]->y(), d.Buttons[k - 3]->geometry().bottom()) << k;
        }
        // Every button that does not start a row shares its height with its predecessor.
        if (k % 3) {
          EXPECT_EQ(d.Buttons[k]->y(), d.Buttons[k - 1]->y()) << k;
        }
      }
      EXPECT_LE(d.Buttons.last()->geometry().bottom(), d.height() - 5);
      // This is the last of the caller's buttons, so the closing button behind it must not shift
      // the index: the answer is count - 1.
      d.Buttons[count - 1]->click();
    });
    EXPECT_EQ(d.Execute(CenterOnScreen, QString(), QStringLiteral("Pick"), mtConfirmation, 0, buttons, QString(), 90),
              count - 1);
    EXPECT_TRUE(drive.Ran());
  }
}

TEST_F(SelectDialogTest, TextWidensTheDialogAndBoldIsMeasuredWider) {
  const QString narrow = QStringLiteral("Short");
  const QString wide = QStringLiteral("A long question whose line is much wider than three buttons side by side, "
                                      "so the dialog must grow to show it all");
  struct Case {
    QString Text;
    TFontStyles Style;
  } cases[] = {{narrow, 0}, {narrow, fsfBold}, {wide, 0}, {wide, fsfBold}, {wide + "\r\nsecond line", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    TSelectDialog d;
    // Copied out of the callback, because the expected values are worked out only after the dialog
    // has closed.
    int width = 0, textHeight = 0;
    TDialogDriver<TSelectDialog> drive([&](TSelectDialog &d) {
      width = d.width();
      textHeight = d.stCaption->height();
      // The whole text is visible in the label.
      EXPECT_GE(d.stCaption->width(), d.stCaption->sizeHint().width());
      EXPECT_GE(d.stCaption->height(), d.stCaption->sizeHint().height() - 2);
      EXPECT_LE(d.stCaption->geometry().right(), d.width());
      d.reject();
    });
    d.Execute(CenterOnScreen, QString(), c.Text, mtInformation, c.Style, kThree);
    ASSERT_TRUE(drive.Ran());
    int t = GetMaxTextWidthForFont(c.Text, d.font());
    // Bold text is not measured in its own font but taken as a quarter wider, in whole pixels: 400
    // becomes 500.
    if (c.Style & fsfBold) t = t * 5 / 4;
    // This is the text width at which the text takes over from the buttons: 70 + 315 - 60 = 325.
    // Below it the dialog is 385 wide; from there on it is 50 + t + 10, which also gives 385 at
    // 325, so the width does not jump. A text of 400 gives 460.
    const int minText = 70 + 3 * 105 - 60;
    EXPECT_EQ(width, t < minText ? 70 + 3 * 105 : 50 + t + 10);
    // The style has to reach the label as well as the measuring, or the wider dialog would show
    // plain text.
    EXPECT_EQ(d.stCaption->font().bold(), (c.Style & fsfBold) != 0);
    // The line height is rounded down before it is multiplied. At a font size of 13 pixels a line
    // takes 156 / 10 = 15, so two lines give a label 40 high.
    EXPECT_EQ(textHeight, 10 + GetLineCount(c.Text) * (QFontInfo(d.font()).pixelSize() * 12 / 10));
  }
}

// The title names what the question is about (a profile, a folder): the
// dialog is wide enough for a title bar to show it whole.
TEST_F(SelectDialogTest, ALongTitleWidensTheDialog) {
  const QString title = QStringLiteral("Scheduled task for mail profile: default-release");
  struct Case {
    QString Title;
    // Without a title the dialog falls back to "Confirm", which is too short to widen anything.
    bool Widened;
  } cases[] = {{title, true}, {QString(), false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Title.toStdString());
    TSelectDialog d;
    int width = 0;
    TDialogDriver<TSelectDialog> drive([&](TSelectDialog &d) {
      width = d.width();
      d.reject();
    });
    // The text is kept short so that only the title can make the dialog wider than its buttons.
    d.Execute(CenterOnScreen, c.Title, QStringLiteral("Status: Ready"), mtConfirmation, 0, kThree);
    ASSERT_TRUE(drive.Ran());
    // The title is measured in bold, and four times the font's pixel size is added on top, so the
    // dialog has to be wider than the plain title text.
    QFont bold = d.font();
    bold.setBold(true);
    const int titleRoom = QFontMetrics(bold).horizontalAdvance(d.windowTitle()) + 4 * QFontInfo(d.font()).pixelSize();
    if (c.Widened) {
      EXPECT_GE(width, titleRoom);
      // Without this check the test could pass on a title that fits the button row's 385 anyway.
      EXPECT_GT(width, 70 + 3 * 105);
    } else {
      EXPECT_EQ(width, 70 + 3 * 105);
    }
  }
}

TEST_F(SelectDialogTest, LongOptionWrapsInsideTheDialog) {
  const QString option = QStringLiteral(
      "Apply this answer to every further folder of this run without asking again, also to folders "
      "that are found later while the backup is running");
  TSelectDialog d;
  TDialogDriver<TSelectDialog> drive([&](TSelectDialog &d) {
    // A check box does not wrap its own text, so the dialog has to put line breaks into the
    // caption. The box must then be as large as the broken text needs and still end 10 pixels
    // before the edge.
    EXPECT_LE(d.cbOption->geometry().right(), d.width() - 10);
    EXPECT_GE(d.cbOption->height(), d.cbOption->sizeHint().height());
    EXPECT_GE(d.cbOption->width(), d.cbOption->sizeHint().width());
    EXPECT_GT(d.cbOption->text().count(QLatin1Char('\n')), 0);
    // simplified() turns each break back into one space, so a break inside a word would leave an
    // extra space and fail here.
    EXPECT_EQ(d.cbOption->text().simplified(), option);  // only line breaks added
    EXPECT_LT(d.cbOption->geometry().bottom(), d.Buttons[0]->y());
    d.cbOption->click();
    d.Buttons[0]->click();
  });
  EXPECT_EQ(d.Execute(CenterOnScreen, QString(), QStringLiteral("Delete the folder?"), mtWarning, 0, kThree, option),
            0x100);
  EXPECT_TRUE(drive.Ran());
}

TEST_F(SelectDialogTest, TitleFallsBackToTheKindOfQuestion) {
  const std::pair<TMsgDlgType, const char *> cases[] = {{mtWarning, "Warning"},
                                                         {mtError, "Error"},
                                                         {mtInformation, "Information"},
                                                         {mtConfirmation, "Confirm"},
                                                         {mtCustom, ""}};
  for (const auto &[type, title] : cases) {
    EXPECT_EQ(SelectDialogDefaultTitle(type), QString::fromLatin1(title));
    // The answer is queued first so that no window opens; the title is then read from the log
    // entry.
    QueueMessageAnswer(-1);
    ShowSelectDialog(QString(), QStringLiteral("text"), type, 0, kThree);
    // Taking the log also empties it, which is why each round finds exactly one entry.
    const auto log = TakeMessageLog();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].Title, QString::fromLatin1(title));
  }
  QueueMessageAnswer(2);
  EXPECT_EQ(ShowSelectDialog(QStringLiteral("Own title"), QStringLiteral("text"), mtError, 0, kThree), 2);
  // value(0) gives an empty request when nothing was logged, so the check fails without reading
  // past the end.
  EXPECT_EQ(TakeMessageLog().value(0).Title, QStringLiteral("Own title"));
}

TEST_F(SelectDialogTest, KeyboardOrderReadsButtonsThenTheBox) {
  TSelectDialog d;
  // Set before Execute, because the order of the controls depends on it. Without a reader the text
  // is no stop for Tab, and the box comes after all the buttons.
  d.ActiveScreenReader = false;
  TDialogDriver<TSelectDialog> drive([](TSelectDialog &d) {
    const TFocusChain chain = FocusChain(&d);
    EXPECT_EQ(chain.PlainNames(), (QStringList{"Copy", "Move", "Link", "Cancel", "For all files"}))
        << chain.Describe().toStdString();
    EXPECT_TRUE(chain.Unnamed().isEmpty());
    d.reject();
  });
  d.Execute(CenterOnScreen, QString(), QStringLiteral("Which?"), mtConfirmation, 0, kThree,
            QStringLiteral("For all files"));
  EXPECT_TRUE(drive.Ran());

  // With a screen reader the text comes first, then the box, and no button
  // takes the focus before the reader has read the question.
  d.ActiveScreenReader = true;
  TDialogDriver<TSelectDialog> drive2([](TSelectDialog &d) {
    const TFocusChain chain = FocusChain(&d);
    EXPECT_EQ(chain.PlainNames(), (QStringList{"Which?", "For all files", "Copy", "Move", "Link", "Cancel"}))
        << chain.Describe().toStdString();
    for (TKxButton *b : d.Buttons) EXPECT_FALSE(b->hasFocus());
    EXPECT_FALSE(d.cbOption->hasFocus());
    press(d, Qt::Key_Escape);
  });
  // Preselection 1 would put the focus on Move without a reader. With one it must not, and Esc
  // still answers -1 although nothing has been pressed.
  EXPECT_EQ(d.Execute(CenterOnScreen, QString(), QStringLiteral("Which?"), mtConfirmation, 0, kThree,
                      QStringLiteral("For all files"), 0, 1),
            -1);
  EXPECT_TRUE(drive2.Ran());
}

TEST_F(SelectDialogTest, SharedInstanceIsUsedAndKept) {
  auto *shared = new TSelectDialog;
  // ShowSelectDialog uses this instance when it is set and leaves it alive; it belongs to the
  // test, which deletes it below.
  SelectDialog = shared;
  TSelectDialog *seen = nullptr;
  TDialogDriver<TSelectDialog> drive([&](TSelectDialog &d) {
    seen = &d;
    d.Buttons[0]->click();
  });
  EXPECT_EQ(ShowSelectDialog(QString(), QStringLiteral("Start?"), mtConfirmation, 0, {QStringLiteral("Start")}), 0);
  EXPECT_EQ(seen, shared);
  ASSERT_FALSE(SelectDialog.isNull());
  // Another showing with other buttons lays the form out anew.
  TDialogDriver<TSelectDialog> drive2([&](TSelectDialog &d) {
    // Four captions and the closing button make five. Buttons left from the first showing would
    // raise the count.
    EXPECT_EQ(d.Buttons.size(), 5);
    d.Buttons[3]->click();
  });
  EXPECT_EQ(ShowSelectDialog(QString(), QStringLiteral("Which?"), mtConfirmation, 0,
                             {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}),
            3);
  // The shared pointer clears itself when the dialog is deleted, so a later call cannot reach a
  // dead one.
  delete shared;
  EXPECT_TRUE(SelectDialog.isNull());
}

TEST_F(SelectDialogTest, QueuedMessageActionWaitsForTheMessageDialog) {
  bool messageSeen = false;
  // An action is written for the message dialog and cannot work on this one. The selection dialog
  // must pass it over and leave it in the queue, unlike a queued plain answer, which it does take.
  QueueMessageAction([&](TShowMsgDialog &m) {
    messageSeen = true;
    m.done(mrYes);
  });
  TDialogDriver<TSelectDialog> drive([](TSelectDialog &d) { d.Buttons[2]->click(); });
  EXPECT_EQ(ShowSelectDialog(QString(), QStringLiteral("Which?"), mtConfirmation, 0, kThree), 2);
  EXPECT_TRUE(drive.Ran());
  // The action is still waiting after the selection dialog was answered by the driver.
  EXPECT_EQ(PendingMessageAnswers(), 1);
  EXPECT_FALSE(messageSeen);
  // The first message dialog takes the action, whose mrYes makes the question true.
  EXPECT_TRUE(ConfirmDialog(QStringLiteral("Sure?")));
  EXPECT_TRUE(messageSeen);
}

TEST_F(SelectDialogTest, AnsweredWithoutAPerson) {
  // A queued answer is returned without showing anything.
  QueueMessageAnswer(0x102);
  EXPECT_EQ(ShowSelectDialog(QString(), QStringLiteral("Delete?"), mtWarning, 0, kThree, QStringLiteral("All")),
            0x102);
  // Without a display the preselected button answers at once.
  SetHeadlessMessages(hmOn);
  // Only the low byte and 0x100 count. 0x201 is button 1 without a tick, while 0x1FF names button
  // 255 and so falls to -1, losing its tick. Without a box the tick is ignored, so 0x101 gives 1.
  // With no captions the closing button answers 0, and a negative preselection such as -0x100
  // chooses it without a tick, even though that bit is set in the number.
  struct Case {
    int Count;
    bool Option;
    int PreSelection, Answer;
  } cases[] = {
      {3, false, 0, 0},      {3, false, 2, 2},      {3, false, 3, -1},    {3, false, 9, -1},
      {3, false, -1, -1},    {3, true, 0x101, 0x101}, {3, false, 0x101, 1}, {3, true, 0x100, 0x100},
      {3, true, 0x103, -1},  {0, false, 0, 0},      {0, true, 0x100, 0x100}, {0, true, -0x100, 0},
      {2, true, 0x1FF, -1},  {2, true, 0x201, 1},
  };
  for (const Case &c : cases) {
    TButtonArray buttons;
    for (int i = 0; i < c.Count; ++i) buttons << QStringLiteral("b%1").arg(i);
    const QString option = c.Option ? QStringLiteral("box") : QString();
    // The rule is checked once on its own and once through the call, so both must agree for each
    // case.
    EXPECT_EQ(SelectDialogDefaultAnswer(c.Count, c.PreSelection, c.Option), c.Answer) << c.PreSelection;
    EXPECT_EQ(ShowSelectDialog(QString(), QStringLiteral("Q"), mtConfirmation, 0, buttons, option, 0, c.PreSelection),
              c.Answer)
        << c.PreSelection;
  }
  const auto log = TakeMessageLog();
  // One queued answer and fourteen cases; working out the default alone logs nothing.
  ASSERT_EQ(log.size(), 15);
  EXPECT_EQ(log[0].Answer, 0x102);
  EXPECT_EQ(log[0].Type, mdtWarning);
  for (const auto &r : log) EXPECT_FALSE(r.Shown);
}

}  // namespace
