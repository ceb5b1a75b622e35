// The information box of the notification icon: its size from the text and
// the status lines, the buttons the caller asks for and their results, where
// it goes on the screen, the status passed while it is open, the file list.
#include "DialogDriver.h"
#include "FocusChain.h"
#include "TestEnv.h"
#include "watchdog/ui/InfoDlg.h"
#include "ui/controls/KxButtons.h"
#include "ui/look/SvgIconList.h"
#include "ui/lists/ListSelectDialog.h"
#include "QtPrinters.h"
#include "ui/forms/ShowMessageDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTest>

namespace {

// The line ends are CR LF, while the label is expected to hold plain LF, so the text also tests
// the splitting. It counts as three lines.
const QString kText = QStringLiteral(
    "Directories to be monitored\r\n1st Directory: /home/ann/Documents\r\n2nd Directory: /home/ann/Projects");

class InfoDlgTest : public TModalTest {
 protected:
  void TearDown() override {
    TModalTest::TearDown();
    // PositionRules registers a widget that lives on its stack. TearDown runs after a failed
    // assertion too, so the pointer to the destroyed widget never reaches the next test.
    SetMainForm(nullptr);
  }
};

// Gives the callback that fills the file list. Passing nullptr in its place means that there is no
// list, and the box then leaves out the buttons for showing files and starting a backup.
TGetStrings twoFiles() {
  return [](QStringList &l) { l << "report.odt" << "notes/todo.txt"; };
}

// Repeats the size calculation of the box from its font and text and compares the two. Prepare
// does the whole layout, so the box need not be shown.
TEST_F(InfoDlgTest, SizeFollowsTheTextAndTheStatusLines) {
  struct Case {
    const char *What;
    QString Text;
    bool Stat;
  } cases[] = {
      {"three lines", kText, false},
      {"three lines and status", kText, true},
      {"one line", "The monitoring is not active!", true},
      {"a long line", "1st Directory: /srv/" + QString(120, 'p'), false},
  };
  for (const Case &c : cases) {
    TShowInfoDialog d;
    d.Prepare("BvWatchdog 1.0", c.Text, "Edit monitoring", QPoint(-1, -1), false, true, c.Stat, nullptr);
    const QFont font = d.laInfo->font();
    // A text line takes 1.2 times the font height in whole numbers: a height of 16 gives 192 / 10
    // = 19. Multiplying first matters, since 12 / 10 alone would be 1.
    const int h = QFontMetrics(font).height() * 12 / 10;
    const int lines = GetLineCount(c.Text);
    const int wd = GetMaxTextWidthForFont(c.Text, font);
    EXPECT_EQ(d.laInfo->text(), SplitTextLines(c.Text).join('\n')) << c.What;
    EXPECT_EQ(d.laInfo->height(), 10 + lines * h) << c.What;
    // The widest line sets the width once it exceeds the default. The line with 120 letters is
    // there for this branch, the short texts for the lower limit.
    EXPECT_EQ(d.width(), std::max(d.DefaultWidth, wd + d.laInfo->x() + 20)) << c.What;
    // Space for the status lines is set aside from the start, so the box need not grow when a
    // status arrives. With h = 18 they add 2 * 18 + 10 = 46 pixels.
    EXPECT_EQ(d.height(), 15 + d.paBottom->height() + d.laInfo->y() + d.laInfo->height() + (c.Stat ? 2 * h + 10 : 0))
        << c.What;
    // Status lines start hidden, below the text, inside the box.
    EXPECT_FALSE(d.laStatus->isVisibleTo(&d));
    // The box itself is not shown yet, so isVisible would be false for each child. isVisibleTo
    // tells whether the label would appear along with the box.
    EXPECT_FALSE(d.laFiles->isVisibleTo(&d));
    EXPECT_GE(d.laStatus->y(), d.laInfo->geometry().bottom());
    if (c.Stat) {
      // The label's position counts from the top panel, so the panel's own offset is added before
      // comparing it with the bottom panel, which counts from the box.
      EXPECT_LE(d.laFiles->geometry().bottom() + d.paTop->y(), d.paBottom->y()) << c.What;
    }
    EXPECT_TRUE(d.rect().contains(d.laInfo->geometry())) << c.What;
    EXPECT_EQ(d.paBottom->geometry().bottom(), d.rect().bottom());
    EXPECT_EQ(d.windowTitle(), "BvWatchdog 1.0");
  }
}

// Each button has one condition: the one for editing follows the desktop flag, those for the list
// and the start follow the list callback, and Close is there in all four combinations.
TEST_F(InfoDlgTest, ButtonsShowAsTheCallerAsks) {
  struct Case {
    bool Desktop, List;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Case &c : cases) {
    TShowInfoDialog d;
    d.Prepare("T", kText, "Edit monitoring", QPoint(-1, -1), false, c.Desktop, true, c.List ? twoFiles() : nullptr);
    d.show();
    // isVisible is true only for children of a shown window, so the checks wait for the box to
    // appear.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, bvtest::kWaitGuardMs));
    EXPECT_TRUE(d.btClose->isVisible());
    EXPECT_EQ(d.btOpen->isVisible(), c.Desktop);
    EXPECT_EQ(d.btShowList->isVisible(), c.List);
    EXPECT_EQ(d.btStart->isVisible(), c.List);
    EXPECT_EQ(d.btOpen->text(), "Edit monitoring");
    // Visible buttons lie inside the panel and do not overlap.
    QList<QRect> shown;
    for (TKxButton *b : {d.btShowList, d.btStart, d.btOpen, d.btClose}) {
      if (!b->isVisible()) continue;
      EXPECT_TRUE(d.paBottom->rect().contains(b->geometry()));
      // Each visible button is compared with those before it, which covers each pair once.
      for (const QRect &r : shown) EXPECT_FALSE(r.intersects(b->geometry()));
      shown << b->geometry();
    }
    EXPECT_EQ(d.btShowList->toolTip(), "Show files");
    EXPECT_EQ(d.btStart->toolTip(), "Start immediate backup");
    const TFocusChain chain = FocusChain(&d);
    EXPECT_TRUE(chain.Unnamed().isEmpty()) << chain.Describe().toStdString();
    d.close();
  }
}

TEST_F(InfoDlgTest, ResultsOfTheButtonsAndKeys) {
  struct Case {
    const char *What;
    std::function<void(TShowInfoDialog &)> Act;
    int Result;
  } cases[] = {
      {"Close", [](TShowInfoDialog &d) { d.btClose->click(); }, mrCancel},
      {"Esc", [](TShowInfoDialog &d) { QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, Qt::Key_Escape); },
       mrCancel},
      {"Enter on Close", [](TShowInfoDialog &d) { QTest::keyClick(d.btClose, Qt::Key_Return); }, mrCancel},
      {"open", [](TShowInfoDialog &d) { d.btOpen->click(); }, mrYes},
      {"start", [](TShowInfoDialog &d) { d.btStart->click(); }, mrStartBackup},
  };
  for (const Case &c : cases) {
    // ShowInfoDialog returns only when the box has closed, so the driver that acts inside it must
    // exist before the call.
    TDialogDriver<TShowInfoDialog> drive(c.Act);
    EXPECT_EQ(ShowInfoDialog("T", kText, "Edit monitoring", QPoint(-1, -1), false, true, true, twoFiles()), c.Result)
        << c.What;
    // Without this check the cases expecting mrCancel could pass with no box opened, as that is
    // also the answer given without a person.
    EXPECT_TRUE(drive.Ran()) << c.What;
    EXPECT_EQ(ActiveInfoDialog(), nullptr);
  }
  // The numbers are fixed here because the results travel as plain integers. A start result equal
  // to one of the others would make two buttons look the same to the caller.
  EXPECT_EQ(mrCancel, 2);
  EXPECT_EQ(mrYes, 6);
  EXPECT_EQ(mrStartBackup, 11);
}

// The order matters: the queued answer is used up by the first call, so the second finds the queue
// empty and falls back to the default, mrCancel.
TEST_F(InfoDlgTest, WithoutAPersonTheQueueOrTheDefaultAnswers) {
  QueueMessageAnswer(mrStartBackup);
  EXPECT_EQ(ShowInfoDialog("T", kText, "Edit", QPoint(-1, -1), false, true, true, twoFiles()), mrStartBackup);
  SetHeadlessMessages(hmOn);
  EXPECT_EQ(ShowInfoDialog("T", kText, "Edit", QPoint(-1, -1), false, true, true, twoFiles()), mrCancel);
  const QList<TMessageRequest> log = TakeMessageLog();
  // Both calls are logged, the one answered from the queue as well. The log keeps the text as it
  // was passed, with its CR LF.
  ASSERT_EQ(log.size(), 2);
  EXPECT_EQ(log.at(0).Message, kText);
  EXPECT_FALSE(log.at(1).Shown);
}

TEST_F(InfoDlgTest, StatusReachesTheBoxOnlyWhileItIsOpen) {
  // Nothing open: nothing happens.
  ShowInfoStatus("Next backup in 10 s", "3 files waiting");
  EXPECT_EQ(ActiveInfoDialog(), nullptr);

  QString status, files;
  bool hiddenFirst = false;
  TDialogDriver<TShowInfoDialog> drive([&](TShowInfoDialog &d) {
    EXPECT_EQ(ActiveInfoDialog(), &d);
    // The labels are looked at before the first status is sent, since sending it makes them
    // visible.
    hiddenFirst = !d.laStatus->isVisible() && !d.laFiles->isVisible();
    ShowInfoStatus("Next backup in 10 s", "3 files waiting");
    // A hidden label counts as an empty text, so setting the text without showing the label fails
    // the comparison below.
    status = d.laStatus->isVisible() ? d.laStatus->text() : QString();
    files = d.laFiles->isVisible() ? d.laFiles->text() : QString();
    d.btClose->click();
  });
  EXPECT_EQ(ShowInfoDialog("T", kText, "Edit", QPoint(-1, -1), false, true, true, twoFiles()), mrCancel);
  EXPECT_TRUE(hiddenFirst);
  EXPECT_EQ(status, "Next backup in 10 s");
  EXPECT_EQ(files, "3 files waiting");
  ShowInfoStatus("late", "late");  // after the box is gone
}

TEST_F(InfoDlgTest, PositionRules) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget main;
  main.setGeometry(area.x() + 200, area.y() + 150, 700, 500);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, bvtest::kWaitGuardMs));
  // Two negative coordinates centre the box on the registered main form, so this widget has to be
  // on the screen and registered before the cases run.
  SetMainForm(&main);

  struct Case {
    const char *What;
    QPoint Pos;
    // Tells which corner of the box Pos stands for: the bottom-right one when true, the top-left
    // one otherwise.
    bool BottomRight;
    std::function<void(const QRect &)> Check;
  } cases[] = {
      {"both negative: centred on the main form", QPoint(-1, -1), false,
       [&](const QRect &r) {
         // One pixel of tolerance is needed because the centre of an even width or height is
         // rounded to a whole pixel.
         EXPECT_LE(std::abs(r.center().x() - main.frameGeometry().center().x()), 1);
         EXPECT_LE(std::abs(r.center().y() - main.frameGeometry().center().y()), 1);
       }},
      {"top-left corner", QPoint(area.x() + 60, area.y() + 70), false,
       [&](const QRect &r) { EXPECT_EQ(r.topLeft(), QPoint(area.x() + 60, area.y() + 70)); }},
      {"bottom-right corner", QPoint(area.right() - 50, area.bottom() - 50), true,
       [&](const QRect &r) { EXPECT_EQ(r.bottomRight(), QPoint(area.right() - 50, area.bottom() - 50)); }},
      {"beyond the work area: moved inside", QPoint(area.right() - 10, area.bottom() - 5), false,
       [&](const QRect &r) { EXPECT_TRUE(area.contains(r)); }},
      {"bottom-right beyond the top-left: moved inside", QPoint(area.x() + 20, area.y() + 10), true,
       [&](const QRect &r) { EXPECT_TRUE(area.contains(r)); }},
  };
  for (const Case &c : cases) {
    QRect placed;
    TDialogDriver<TShowInfoDialog> drive([&](TShowInfoDialog &d) {
      // The place is noted while the box is open and judged after the call, when the box no longer
      // exists.
      placed = d.frameGeometry();
      d.btClose->click();
    });
    ShowInfoDialog("T", kText, "Edit", c.Pos, c.BottomRight, true, true, nullptr);
    // If the driver had not run, placed would still be an empty rectangle and the check would say
    // nothing about the box.
    ASSERT_TRUE(drive.Ran()) << c.What;
    SCOPED_TRACE(c.What);
    c.Check(placed);
  }
}

TEST_F(InfoDlgTest, FileListDropsDownNextToItsButton) {
  int asked = 0;
  TShowInfoDialog d;
  d.Prepare("T", kText, "Edit", QPoint(100, 100), false, true, true, [&](QStringList &l) {
    ++asked;
    l << "report.odt" << "notes/todo.txt" << "b.txt";
  });
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, bvtest::kWaitGuardMs));
  d.btShowList->click();
  // One click asks for the files once, so the list shows the state at a single moment.
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(d.FileListDlg->isVisible());
  // Unsorted: in the order the run keeps them.
  EXPECT_EQ(d.FileListDlg->Count(), 3);
  EXPECT_EQ(d.FileListDlg->GetItem(0), "report.odt");
  // In a sorted list b.txt would come first, so finding it last shows that the order was kept.
  EXPECT_EQ(d.FileListDlg->GetItem(2), "b.txt");
  // The list opens 5 pixels to the right of the button's top-right corner and 15 above it.
  const QPoint corner = GetControlTopRight(d.btShowList, QPoint(5, -15));
  EXPECT_EQ(d.FileListDlg->frameGeometry().topLeft(), corner);
  d.FileListDlg->close();
  d.close();
}

}  // namespace
