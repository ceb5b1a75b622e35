// The list chooser: first entry selected, what OK, Cancel, Enter, Esc and a
// double click give, the empty list, and the answer without a person.
#include "DialogDriver.h"
#include "FocusChain.h"
#include "ui/controls/KxButtons.h"
#include "ui/look/SvgIconList.h"
#include "watchdog/ui/SelectListItemDlg.h"
#include "QtPrinters.h"
#include "ui/forms/ShowMessageDlg.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QTest>

namespace {

const QStringList kTasks = {"/home/ann/Documents.buj", "/home/ann/Photos.buj", "/srv/share/Projects.buj"};

class SelectListItemTest : public TModalTest {};

// The result is the row of the selected entry, counted from zero, or -1 for no choice. Each case
// acts inside the open dialog through the driver, which has to exist before the blocking call.
TEST_F(SelectListItemTest, AnswersOfButtonsAndKeys) {
  struct Case {
    const char *What;
    QStringList List;
    std::function<void(TSelectListItemDialog &)> Act;
    int Result;
  } cases[] = {
      {"OK takes the first", kTasks, [](TSelectListItemDialog &d) { d.OKBtn->click(); }, 0},
      {"OK takes the chosen", kTasks,
       [](TSelectListItemDialog &d) {
         d.lbxStringList->setCurrentRow(2);
         d.OKBtn->click();
       },
       2},
      {"Cancel", kTasks, [](TSelectListItemDialog &d) { d.CancelBtn->click(); }, -1},
      {"Enter", kTasks,
       [](TSelectListItemDialog &d) {
         // The first row is selected at the start, so one Down leads to row 1. The Esc case moves
         // in the same way, which shows that a changed row is dropped on cancelling.
         QTest::keyClick(d.lbxStringList, Qt::Key_Down);
         QTest::keyClick(d.lbxStringList, Qt::Key_Return);
       },
       1},
      {"Esc", kTasks,
       [](TSelectListItemDialog &d) {
         QTest::keyClick(d.lbxStringList, Qt::Key_Down);
         QTest::keyClick(d.lbxStringList, Qt::Key_Escape);
       },
       -1},
      {"double click", kTasks,
       [](TSelectListItemDialog &d) {
         QListWidgetItem *item = d.lbxStringList->item(1);
         // visualItemRect counts from the viewport, so the clicks go to the viewport and not to
         // the list widget around it.
         const QPoint at = d.lbxStringList->visualItemRect(item).center();
         QTest::mouseClick(d.lbxStringList->viewport(), Qt::LeftButton, {}, at);
         QTest::mouseDClick(d.lbxStringList->viewport(), Qt::LeftButton, {}, at);
       },
       1},
      {"empty list, OK", {}, [](TSelectListItemDialog &d) { d.OKBtn->click(); }, -1},
      {"selection cleared, OK", kTasks,
       [](TSelectListItemDialog &d) {
         // clearSelection leaves the current row at 0, so the expected -1 shows that OK goes by
         // the selection and not by the current row.
         d.lbxStringList->clearSelection();
         d.OKBtn->click();
       },
       -1},
  };
  for (const Case &c : cases) {
    QString title, desc;
    // The start value is neither -1 nor 0, so a row that was never read cannot match either
    // expectation.
    int firstRow = -2;
    TDialogDriver<TSelectListItemDialog> drive([&](TSelectListItemDialog &d) {
      title = d.windowTitle();
      desc = d.lbDesc->text();
      firstRow = d.lbxStringList->currentRow();
      c.Act(d);
    });
    EXPECT_EQ(SelectListItem(QPoint(100, 100), "Edit backup task", "Select the task file:", c.List), c.Result)
        << c.What;
    ASSERT_TRUE(drive.Ran()) << c.What;
    EXPECT_EQ(title, "Edit backup task");
    EXPECT_EQ(desc, "Select the task file:");
    EXPECT_EQ(firstRow, c.List.isEmpty() ? -1 : 0) << c.What;
  }
}

TEST_F(SelectListItemTest, PlacedAtThePointWithItsControlsReachable) {
  TSelectListItemDialog d;
  bool checked = false;
  TDialogDriver<TSelectListItemDialog> drive([&](TSelectListItemDialog &dlg) {
    EXPECT_EQ(dlg.frameGeometry().topLeft(), QPoint(140, 120));
    EXPECT_EQ(dlg.focusWidget(), dlg.lbxStringList);
    EXPECT_TRUE(dlg.lbxStringList->item(0)->isSelected());
    const TFocusChain chain = FocusChain(&dlg);
    // The list has no caption of its own and is announced by the description above it, which is
    // why that text comes first in the chain.
    EXPECT_EQ(chain.PlainNames(), (QStringList{"Select the task file:", "OK", "Cancel"}))
        << chain.Describe().toStdString();
    checked = true;
    dlg.CancelBtn->click();
  });
  EXPECT_EQ(d.Execute(QPoint(140, 120), "T", "Select the task file:", kTasks), -1);
  // The expectations inside the driver count only if it ran, and the flag proves that.
  EXPECT_TRUE(checked);
  EXPECT_EQ(d.windowTitle(), "T");
  // A fresh dialog has the caption of its own.
  TSelectListItemDialog fresh;
  EXPECT_EQ(fresh.windowTitle(), "Select item from list");
}

TEST_F(SelectListItemTest, WithoutAPersonTheQueueOrNoChoiceAnswers) {
  QueueMessageAnswer(2);
  EXPECT_EQ(SelectListItem(QPoint(-1, -1), "T", "D", kTasks), 2);
  // A queued answer beyond the list is no choice.
  QueueMessageAnswer(7);
  // The list has three entries, so 2 is the last valid answer, and 7 is turned into -1 before the
  // caller could use it as an index.
  EXPECT_EQ(SelectListItem(QPoint(-1, -1), "T", "D", kTasks), -1);
  SetHeadlessMessages(hmOn);
  EXPECT_EQ(SelectListItem(QPoint(-1, -1), "T", "D", kTasks), -1);
  // Each of the three calls is logged, whether the queue, a rejected answer or the default decided
  // it.
  EXPECT_EQ(TakeMessageLog().size(), 3);
}

}  // namespace
