// The filter view of a monitored directory: the texts that say whether the
// lists include or exclude, the lists split at "|", "All files" for a task
// without file filter, and closing it with and without a person.
#include "DialogDriver.h"
#include "FocusChain.h"
#include "TestEnv.h"
#include "ui/controls/KxButtons.h"
#include "ui/look/SvgIconList.h"
#include "watchdog/MonTask.h"
#include "watchdog/ui/ShowFilter.h"
#include "QtPrinters.h"
#include "ui/forms/ShowMessageDlg.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QSet>
#include <QLabel>
#include <QListWidget>
#include <QTest>

namespace {

// Checks the view that tells which subdirectories and files a TMonFilter selects. FileFilterLines
// is tested alone with plain values. The other tests fill a TMonFilter, hand it to
// TShowFilterDialog::ShowFilter and read the labels and, through items(), the lists in row order.
// ShowFilter fills the controls without showing the window, so tests that need real positions or
// keyboard focus also call show() and wait. The modal ShowFilterDialog blocks, so a TDialogDriver
// or a setting made beforehand has to end it.
QStringList items(const QListWidget *lb) {
  QStringList out;
  for (int i = 0; i < lb->count(); ++i) out << lb->item(i)->text();
  return out;
}

class ShowFilterTest : public TModalTest {};

TEST(FileFilterLines, ModeDecidesTheFirstLineAndTheItemsFollow) {
  struct Case {
    int Mode;
    QString Filter;
    bool Regular;
    // Expected lines, heading first. Empty parts are dropped: "*.txt||*.doc|" splits into four
    // parts, two of them empty, which leaves two lines under "only :". An empty filter in include
    // mode keeps the bare heading.
    QStringList Lines;
  } cases[] = {
      {fmOff, "*.txt|*.doc", false, {"All files"}},
      {fmOff, "", false, {"All files"}},
      {fmInclude, "*.txt|*.doc", false, {"only :", "*.txt", "*.doc"}},
      {fmExclude, "*.tmp|~*|*.bak", false, {"all except :", "*.tmp", "~*", "*.bak"}},
      {fmInclude, "*.txt||*.doc|", false, {"only :", "*.txt", "*.doc"}},
      {fmInclude, "", false, {"only :"}},
      // An expression's "|" is an alternative: it stays one line.
      {fmInclude, "^(a|b)\\.txt$", true, {"only :", "^(a|b)\\.txt$"}},
      {fmExclude, "\\.o$|\\.a$", true, {"all except :", "\\.o$|\\.a$"}},
  };
  for (const Case &c : cases) EXPECT_EQ(FileFilterLines(c.Mode, c.Filter, c.Regular), c.Lines) << c.Filter.toStdString();
}

TEST_F(ShowFilterTest, IncludingAndExcludingTasksAreToldApart) {
  struct Case {
    bool IncludeSubDirs, IncludeExts;
    const char *SubDirs, *DirFilt, *FileExt;
  } cases[] = {
      {true, true, "included in this list", "matching these filter conditions", "matching these file types"},
      {false, false, "not included in this list", "not matching these filter conditions",
       "not matching these file types"},
  };
  for (const Case &c : cases) {
    TMonFilter mf;
    mf.IncludeSubDirs = c.IncludeSubDirs;
    mf.IncludeExts = c.IncludeExts;
    mf.SubDirList.AddStrings({"src", "docs/manual", "Build"});
    mf.ExtList.AddStrings({"txt", "DOC", "odt", "c", "h", "cpp"});
    mf.SubDirFilter.SetFilter("tmp*|cache|.git");
    // Here the mode follows the filter text, for FileFilter it comes first; the lists must come
    // out right in either order.
    mf.SubDirFilter.SetMode(fmInclude);
    mf.FileFilter.SetMode(fmExclude);
    mf.FileFilter.SetFilter("*.bak|~*");

    TShowFilterDialog d;
    d.ShowFilter(mf);
    EXPECT_EQ(d.windowTitle(), "Selection for subdirectories and files");
    EXPECT_EQ(d.gbDirs->title(), "Monitor all subdirectories");
    EXPECT_EQ(d.gbFiles->title(), "Monitor all files");
    EXPECT_EQ(d.laSubDirs->text(), c.SubDirs);
    EXPECT_EQ(d.laDirFilt->text(), c.DirFilt);
    EXPECT_EQ(d.laFileExt->text(), c.FileExt);
    // The same in both cases, although this filter excludes: for files the direction is told by
    // the first line of the list, not by the label.
    EXPECT_EQ(d.laFileFilt->text(), "matching these filter conditions");
    EXPECT_EQ(items(d.lbSubDirs), mf.SubDirList.Items());
    EXPECT_EQ(items(d.lbDirFilt), (QStringList{"tmp*", "cache", ".git"}));
    EXPECT_EQ(items(d.lbFileExt), mf.ExtList.Items());
    // "~*" set through SetFilter is listed as "~*.*", while FileFilterLines, given "~*" directly,
    // leaves it alone.
    EXPECT_EQ(items(d.lbFileFilt), (QStringList{"all except :", "*.bak", "~*.*"}));
    // The dialog is never shown here, so isVisible() would be false for any child; isVisibleTo()
    // tells whether the label would appear with the dialog.
    EXPECT_FALSE(d.laRegular->isVisibleTo(&d));
  }
}

// One dialog serves three calls in a row, so each ShowFilter has to replace what the call before
// left in the lists and the label.
TEST_F(ShowFilterTest, ATaskWithoutFileFilterShowsAllFilesAndRegularIsNoted) {
  TShowFilterDialog d;
  TMonFilter plain;
  d.ShowFilter(plain);
  EXPECT_EQ(items(d.lbFileFilt), QStringList{"All files"});
  EXPECT_EQ(d.lbSubDirs->count(), 0);
  EXPECT_EQ(d.lbFileExt->count(), 0);
  EXPECT_FALSE(d.laRegular->isVisibleTo(&d));

  TMonFilter regular;
  regular.FileFilter.SetRegular(true);
  regular.FileFilter.SetFilter("^report-[0-9]+\\.(pdf|odt)$");
  regular.FileFilter.SetMode(fmInclude);
  d.ShowFilter(regular);
  EXPECT_TRUE(d.laRegular->isVisibleTo(&d));
  EXPECT_EQ(d.laRegular->text(), "Use filter as regular expression");
  EXPECT_EQ(items(d.lbFileFilt), (QStringList{"only :", "^report-[0-9]+\\.(pdf|odt)$"}));

  // Shown again for a task without filter: the old lines go.
  d.ShowFilter(plain);
  EXPECT_EQ(items(d.lbFileFilt), QStringList{"All files"});
  EXPECT_FALSE(d.laRegular->isVisibleTo(&d));
}

TEST_F(ShowFilterTest, ExtensionsStandInFiveColumns) {
  TMonFilter mf;
  // Zero-padded to two digits, e00 to e14, so the texts are equally long.
  for (int i = 0; i < 15; ++i) mf.ExtList.Add(QStringLiteral("e%1").arg(i, 2, 10, QLatin1Char('0')));
  TShowFilterDialog d;
  d.ShowFilter(mf);
  d.show();
  // Item rectangles and the viewport width count only once the window is laid out on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, bvtest::kWaitGuardMs));
  // Filled top to bottom, then the next column to the right.
  const QRect first = d.lbFileExt->visualItemRect(d.lbFileExt->item(0));
  const QRect second = d.lbFileExt->visualItemRect(d.lbFileExt->item(1));
  EXPECT_EQ(first.left(), second.left());
  EXPECT_LT(first.top(), second.top());
  // Collects the distinct left edges, one per column. How many columns fifteen items fill depends
  // on the height of the list, so two are enough here.
  QSet<int> columns;
  for (int i = 0; i < d.lbFileExt->count(); ++i) columns << d.lbFileExt->visualItemRect(d.lbFileExt->item(i)).left();
  EXPECT_GE(columns.size(), 2);
  // Room for five columns is checked by width: with a viewport of 400 pixels a cell may be at most
  // 80 wide.
  EXPECT_LE(d.lbFileExt->gridSize().width() * 5, d.lbFileExt->viewport()->width());
  d.close();
}

TEST_F(ShowFilterTest, CloseEscAndTheAnswerSeamEndIt) {
  TMonFilter mf;
  mf.SubDirList.Add("src");
  {
    // Must exist before ShowFilterDialog is called, since that call returns only when the dialog
    // has closed.
    TDialogDriver<TShowFilterDialog> drive([](TShowFilterDialog &d) { d.btClose->click(); });
    EXPECT_EQ(ShowFilterDialog(mf), mrCancel);
    // mrCancel is also the result without a person, so this proves that the dialog really opened
    // and the click was made.
    EXPECT_TRUE(drive.Ran());
  }
  {
    TDialogDriver<TShowFilterDialog> drive(
        [](TShowFilterDialog &d) { QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, Qt::Key_Escape); });
    EXPECT_EQ(ShowFilterDialog(mf), mrCancel);
    EXPECT_TRUE(drive.Ran());
  }
  // Without a person nothing is shown.
  QueueMessageAnswer(mrCancel);
  EXPECT_EQ(ShowFilterDialog(mf), mrCancel);
  SetHeadlessMessages(hmOn);
  EXPECT_EQ(ShowFilterDialog(mf), mrCancel);
  // Four calls, two entries: the calls ended by a driver add none, and the last entry belongs to
  // the headless call.
  const QList<TMessageRequest> log = TakeMessageLog();
  ASSERT_EQ(log.size(), 2);
  EXPECT_FALSE(log.at(1).Shown);
}

TEST_F(ShowFilterTest, EveryListIsReachedWithTabUnderItsLabel) {
  TMonFilter mf;
  // Selects the label text looked up below; with false it would read "not included in this list",
  // and contains() matches whole names only.
  mf.IncludeSubDirs = true;
  mf.SubDirList.Add("src");
  TShowFilterDialog d;
  d.ShowFilter(mf);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, bvtest::kWaitGuardMs));
  const TFocusChain chain = FocusChain(&d);
  // A control reached with Tab but lacking a name would be listed here; the whole chain is printed
  // on failure.
  EXPECT_TRUE(chain.Unnamed().isEmpty()) << chain.Describe().toStdString();
  const QStringList names = chain.PlainNames();
  for (const char *n : {"included in this list", "matching these filter conditions", "Close"})
    EXPECT_TRUE(names.contains(n)) << n << " in " << chain.Describe().toStdString();
  d.close();
}

}  // namespace
