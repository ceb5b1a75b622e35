// The character table: the grid and its headers, choosing a character by
// click, keys, hex value or double click, and what Select and Cancel answer.
#include "ui/input/CharTableDlg.h"
#include "FocusChain.h"
#include "ui/controls/KxButtons.h"
#include "DialogDriver.h"
#include "ui/look/SvgIconList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

namespace {

// Drives the character table as a user would and checks which character comes back. Most tests go
// through RunTable, which hands a lambda to a driver, opens the table with ShowCharTable and
// returns its answer; the lambda works on the open dialog's controls. QChar(0) is the answer when
// nothing was chosen, and also the character of the first cell. Values needed after the dialog is
// gone are copied out of the lambda into locals.
class CharTableDialog : public TModalTest {};

using Act = std::function<void(TCharTableDialog &)>;

// The driver must exist before ShowCharTable is called, as that call returns when the dialog is
// over. The Ran() check matters for tests expecting QChar(0): a table that never opened could
// otherwise pass for one that was cancelled.
QChar RunTable(Act act, const QString &font = QString()) {
  TDialogDriver<TCharTableDialog> drive(act);
  const QChar c = ShowCharTable(QPoint(40, 40), font);
  EXPECT_TRUE(drive.Ran());
  return c;
}

// Sixteen codes to a row: 0x61 is 97, so row 6, column 1. visualItemRect answers in viewport
// coordinates, which is why the click goes to the viewport and not to the grid itself.
void clickCell(TCharTableDialog &t, int code) {
  const QRect r = t.CharGrid->visualItemRect(t.CharGrid->item(code / 16, code % 16));
  QTest::mouseClick(t.CharGrid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

TEST_F(CharTableDialog, GridShowsTheCodesUnderHexHeaders) {
  TCharTableDialog t;
  ASSERT_EQ(t.CharGrid->rowCount(), 16);
  ASSERT_EQ(t.CharGrid->columnCount(), 16);
  EXPECT_EQ(t.CharGrid->horizontalHeaderItem(0)->text(), QStringLiteral("00"));
  EXPECT_EQ(t.CharGrid->horizontalHeaderItem(15)->text(), QStringLiteral("0F"));
  EXPECT_EQ(t.CharGrid->verticalHeaderItem(10)->text(), QStringLiteral("0A"));
  // The code of a cell is row * 16 + column: row 14, column 9 is 0xE9. Codes 0x00, 0x0A and 0x85
  // are control characters and are expected as empty cells, while the space at 0x20 keeps its
  // text.
  const struct {
    int Row, Col;
    QString Text;
  } cells[] = {{4, 1, QStringLiteral("A")}, {3, 0, QStringLiteral("0")}, {2, 0, QStringLiteral(" ")},
               {15, 15, QString(QChar(0xFF))}, {14, 9, QString(QChar(0xE9))}, {0, 0, QString()},
               {0, 10, QString()}, {8, 5, QString()}};
  for (const auto &c : cells)
    EXPECT_EQ(t.CharGrid->item(c.Row, c.Col)->text(), c.Text) << c.Row << "," << c.Col;
  EXPECT_EQ(t.CharGrid->columnWidth(3), 20);
  EXPECT_EQ(t.CharGrid->rowHeight(3), 20);
  EXPECT_EQ(t.CharGrid->horizontalHeader()->font().pointSize(), 8);
  // Nothing moved yet: the first cell, code 0.
  EXPECT_EQ(t.SelectedChar(), QChar(0));
  EXPECT_EQ(t.leValue->text(), QStringLiteral("00"));
}

TEST_F(CharTableDialog, HexValueSelectsOnlyAValidCode) {
  // The texts expecting 'B' are the refused ones: "100" is 256, past the last code 0xFF, and the
  // others are not hex numbers in range. One digit is enough, and lower case counts too.
  const struct {
    QString Typed;
    QChar Selected;
  } cases[] = {
      {QStringLiteral("41"), QLatin1Char('A')},     {QStringLiteral("7a"), QLatin1Char('z')},
      {QStringLiteral("FF"), QChar(0xFF)},          {QStringLiteral("0"), QChar(0)},
      {QStringLiteral("100"), QLatin1Char('B')},    {QStringLiteral("zz"), QLatin1Char('B')},
      {QStringLiteral("-1"), QLatin1Char('B')},     {QString(), QLatin1Char('B')},
      {QStringLiteral("4G"), QLatin1Char('B')},
  };
  for (const auto &c : cases) {
    const QChar got = RunTable([&](TCharTableDialog &t) {
      t.leValue->setFocus();
      t.leValue->selectAll();
      // Each case first selects 'B' (0x42), so a refused text shows up as 'B' and cannot be
      // confused with the QChar(0) of no choice.
      QTest::keyClicks(t.leValue, QStringLiteral("42"));
      ASSERT_EQ(t.SelectedChar(), QLatin1Char('B'));
      // Pasted, so that the whole text arrives at once.
      t.leValue->selectAll();
      // Pasting an empty text would not replace the selected one, so the empty case deletes it
      // instead.
      if (c.Typed.isEmpty()) {
        QTest::keyClick(t.leValue, Qt::Key_Delete);
      } else {
        // Typed key by key, "4G" would select code 4 on the way and "100" would select 0x10,
        // hiding whether the whole text is refused.
        QApplication::clipboard()->setText(c.Typed);
        QTest::keyClick(t.leValue, Qt::Key_V, Qt::ControlModifier);
      }
      // What the user typed stays as typed.
      EXPECT_EQ(t.leValue->text(), c.Typed);
      QTest::mouseClick(t.OKBtn, Qt::LeftButton);
    });
    EXPECT_EQ(got, c.Selected) << c.Typed.toStdString();
  }
}

TEST_F(CharTableDialog, TypingFollowsEveryKeystroke) {
  // "1", "10" select; "100" is no code and leaves "10" selected.
  const QChar got = RunTable([](TCharTableDialog &t) {
    // Selects the initial "00" so that the first key replaces it.
    t.leValue->selectAll();
    QTest::keyClicks(t.leValue, QStringLiteral("100"));
    QTest::mouseClick(t.OKBtn, Qt::LeftButton);
  });
  EXPECT_EQ(got, QChar(0x10));
}

// Traces one path: the click selects 0x61, Right adds 1 to give 0x62, Down adds a row of 16 to
// give 0x72, which is 'r'. Return in the grid then accepts it.
TEST_F(CharTableDialog, ClickAndKeysSelectAndShowTheHexValue) {
  QString afterClick, afterKeys;
  const QChar got = RunTable([&](TCharTableDialog &t) {
    clickCell(t, 0x61);
    afterClick = t.leValue->text();
    QTest::keyClick(t.CharGrid, Qt::Key_Right);
    QTest::keyClick(t.CharGrid, Qt::Key_Down);
    afterKeys = t.leValue->text();
    QTest::keyClick(t.CharGrid, Qt::Key_Return);
  });
  EXPECT_EQ(afterClick, QStringLiteral("61"));
  EXPECT_EQ(afterKeys, QStringLiteral("72"));
  EXPECT_EQ(got, QLatin1Char('r'));
}

TEST_F(CharTableDialog, DoubleClickSelectsAndCloses) {
  const QChar got = RunTable([](TCharTableDialog &t) {
    const QRect r = t.CharGrid->visualItemRect(t.CharGrid->item(0x40 / 16, 0x40 % 16));
    QTest::mouseClick(t.CharGrid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QTest::mouseDClick(t.CharGrid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    // Checked inside the lambda, right after the double click, to show that the click itself
    // closed the table.
    EXPECT_FALSE(t.isVisible());
  });
  EXPECT_EQ(got, QLatin1Char('@'));
}

// The two cancelling cases choose 'A' first, so a selection that leaked through would come back as
// 0x41. Pressing Select with the first cell untouched gives the same QChar(0).
TEST_F(CharTableDialog, SelectWithoutMovingCancelAndEscGiveNothing) {
  const struct {
    const char *What;
    Act Do;
  } cases[] = {
      {"Select at once", [](TCharTableDialog &t) { QTest::mouseClick(t.OKBtn, Qt::LeftButton); }},
      {"Cancel after choosing",
       [](TCharTableDialog &t) {
         clickCell(t, 0x41);
         QTest::mouseClick(t.CancelBtn, Qt::LeftButton);
       }},
      {"Esc after choosing",
       [](TCharTableDialog &t) {
         clickCell(t, 0x41);
         QTest::keyClick(t.CharGrid, Qt::Key_Escape);
       }},
  };
  for (const auto &c : cases) EXPECT_EQ(RunTable(c.Do), QChar(0)) << c.What;
}

// The caller's font is expected in the cells alone; the header keeps the dialog's `DefFontName`.
TEST_F(CharTableDialog, CharactersAreShownInTheCallersFont) {
  QString cellFont, headerFont, defFont;
  RunTable(
      [&](TCharTableDialog &t) {
        cellFont = t.CharGrid->item(4, 1)->font().family();
        headerFont = t.CharGrid->horizontalHeader()->font().family();
        defFont = t.DefFontName;
        EXPECT_EQ(t.CharGrid->item(4, 1)->font().pointSize(), 8);
      },
      QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(cellFont, QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(headerFont, defFont);
}

// Covers a queued answer and headless mode. Even the queued mrOk gives QChar(0), as no cell was
// chosen, and the two calls leave two log entries.
TEST_F(CharTableDialog, AnsweredWithoutAPerson) {
  QueueMessageAnswer(mrOk);
  EXPECT_EQ(ShowCharTable(QPoint(40, 40), QString()), QChar(0));
  SetHeadlessMessages(hmOn);
  EXPECT_EQ(ShowCharTable(QPoint(40, 40), QString()), QChar(0));
  EXPECT_EQ(TakeMessageLog().size(), 2);
}

TEST_F(CharTableDialog, KeyboardReachesEveryControl) {
  RunTable([](TCharTableDialog &t) {
    EXPECT_EQ(QApplication::focusWidget(), t.CharGrid);
    const TFocusChain chain = FocusChain(&t);
    // The list is compared in order, so it fixes the tab sequence starting at the grid as well as
    // the names.
    EXPECT_EQ(chain.PlainNames(), (QStringList{"Character table", "Hex value:", "Select", "Cancel"}))
        << chain.Describe().toStdString();
    EXPECT_TRUE(chain.Unnamed().isEmpty());
    EXPECT_TRUE(chain.DuplicateMnemonics().isEmpty());
  });
}

}  // namespace
