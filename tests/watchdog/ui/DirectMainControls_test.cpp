// BvWatchdog's main window as a person meets it: the keyboard reaches every
// control by name, the menu opens at its button with underlined letters, the
// boxes keep their size while the run changes what they show, and the log
// keeps its newest line in view.
#include "BorvaneStandIn.h"
#include "platform/IniPath.h"
#include "DirectMainTest.h"
#include "FocusChain.h"
#include "watchdog/ForceRequest.h"
#include "watchdog/ui/InfoDlg.h"
#include "ui/lists/ListSelectDialog.h"
#include "TestEnv.h"

#include "ui/forms/BvDialog.h"
#include "suite/BvUtils.h"
#include "ui/controls/ClkProgress.h"
#include "IniFileUtils.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/FocusMark.h"
#include "ui/controls/LogPane.h"
#include "ui/controls/NumUpDown.h"
#include "ui/controls/RangeEdit.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"
#include "ui/forms/TrayIcon.h"
#include "watchdog/ui/WatchdogIcons.h"
#include "watchdog/ui/WdStart.h"
#include "platform/WinShell.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace wdtest;

// Walks the tab order of the whole window. The settings are written before the form is made, so it
// starts with one directory in its list.
TEST_F(DirectMainTest, EveryTabStopHasANameAndMnemonicsDoNotClash) {
  const QString a = MakeDir("fc");
  WriteSettings({{MakeTask("fc.buj", {a}), a, 0, true, {}}});
  auto form = MakeForm();
  form->show();
  const TFocusChain chain = FocusChain(form.get());
  EXPECT_TRUE(chain.Unnamed().isEmpty()) << chain.Describe().toStdString();
  EXPECT_TRUE(chain.DuplicateMnemonics().isEmpty()) << chain.DuplicateMnemonics().join(',').toStdString();
  // indexOf gives -1 for a widget that is not in the chain, which would count as coming before
  // everything; the list is therefore first shown to be in it.
  EXPECT_TRUE(chain.Widgets().contains(form->lbDirs));
  EXPECT_TRUE(chain.Widgets().contains(form->bbQuit));
  EXPECT_LT(chain.Widgets().indexOf(form->lbDirs), chain.Widgets().indexOf(form->bbAdd));
  EXPECT_LT(chain.Widgets().indexOf(form->bbStart), chain.Widgets().indexOf(form->bbQuit));
}


TEST_F(DirectMainTest, TheMenuOpensAtItsButtonWithUnderlinedLettersThatDoNotClash) {
  auto form = MakeForm();
  form->show();
  form->activateWindow();
  // Alt+M is handled as a shortcut, and Qt delivers shortcuts only to the active window, so being
  // visible is not enough.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), bvtest::kWaitGuardMs));
  // By mouse and by its underlined letter alike.
  const std::function<void()> ways[] = {[&] { QTest::mouseClick(form->bbMenu, Qt::LeftButton); },
                                        [&] { QTest::keyClick(form.get(), Qt::Key_M, Qt::AltModifier); }};
  for (const auto &open : ways) {
    // The pointer is parked in the window's corner before each way, away from the button, so a
    // menu that opens at the pointer cannot pass the position checks by chance.
    QCursor::setPos(form->mapToGlobal(QPoint(5, 5)));
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->pmSettings->isVisible(); }, bvtest::kWaitGuardMs));
    // Both rectangles are in screen coordinates. QRect::bottom() is the last row inside, so a
    // button at top 100 with height 30 ends at 129; a menu touching it starts at 130 below it, or
    // ends at 99 above it.
    const QRect button(form->bbMenu->mapToGlobal(QPoint(0, 0)), form->bbMenu->size());
    const QRect menu = form->pmSettings->geometry();
    // Below the button, or above it where the screen ends below; never at the pointer.
    EXPECT_TRUE(menu.top() == button.bottom() + 1 || menu.bottom() == button.top() - 1)
        << "button " << button.top() << ".." << button.bottom() << ", menu " << menu.top() << ".." << menu.bottom();
    EXPECT_EQ(menu.left(), button.left());
    EXPECT_TRUE(form->screen()->availableGeometry().contains(menu));
    // Hidden again so that the wait in the next round sees the menu open anew and not the one
    // still standing.
    form->pmSettings->hide();
  }

  for (QMenu *m : {form->pmSettings, form->pmTaskbar}) {
    QStringList keys;
    for (const QAction *a : m->actions()) {
      if (a->isSeparator()) continue;
      const QChar key = MnemonicKey(a->text());
      // Every entry needs an underlined letter, not just a distinct one where it has one.
      EXPECT_FALSE(key.isNull()) << a->text().toStdString();
      keys << QString(key);
    }
    // The set drops repeats: letters S, M, S make a list of 3 but a set of 2, and the message
    // lists them all.
    EXPECT_EQ(keys.size(), QSet<QString>(keys.begin(), keys.end()).size()) << keys.join(',').toStdString();
  }
}

TEST_F(DirectMainTest, TheMonitoringBoxKeepsItsHeightWhileTheRunChangesWhatItShows) {
  const QString a = MakeDir("steady");
  WriteSettings({{MakeTask("steady.buj", {a}), a, 0, true, {}}}, 90);
  TestRun *run = nullptr;
  auto form = MakeForm(&run);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), bvtest::kWaitGuardMs));
  // Measured only once the window is exposed, when its layout has its final size; an earlier
  // height would be no fair base for the comparisons.
  const int before = form->gbMonitor->height();
  // Taken in the form's coordinates, so moving the window does not matter. If anything above the
  // log grows, this value shifts.
  const int logTop = form->mmLog->mapTo(form.get(), QPoint(0, 0)).y();
  ASSERT_TRUE(form->StartMonitoring());
  run->Tick();
  EXPECT_EQ(form->gbMonitor->height(), before) << "monitoring started";
  // The first changed file brings the button to the waiting files.
  bvtest::writeFile(a + "/first.txt", "x");
  // The change is reported by a direct call, so the test need not wait for the system to notice
  // the new file. The tick after it lets the window take up the new state.
  run->OnFileChange(nullptr, 1, waAdded, "first.txt");
  run->Tick();
  // If the button had not appeared, an unchanged height would prove nothing.
  ASSERT_TRUE(form->sbViewFiles->isVisible());
  // Qt posts layout changes as events. Without this the box would still have its old height and
  // the check would pass even if it were about to grow.
  QApplication::processEvents();
  EXPECT_EQ(form->gbMonitor->height(), before) << "first file changed";
  EXPECT_EQ(form->mmLog->mapTo(form.get(), QPoint(0, 0)).y(), logTop);
  form->StopMonitoring();
  QApplication::processEvents();
  EXPECT_EQ(form->gbMonitor->height(), before) << "monitoring stopped";
}

TEST_F(DirectMainTest, TheLogKeepsItsNewestLineInViewAndShowsACutLineWhole) {
  auto form = MakeForm();
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), bvtest::kWaitGuardMs));
  QScrollBar *bar = form->mmLog->verticalScrollBar();
  // Enough lines to overflow the pane, so that there is something to scroll.
  for (int i = 0; i < 200; ++i) form->AddLog(QStringLiteral("line %1").arg(i));
  EXPECT_EQ(bar->value(), bar->maximum());
  // The user scrolled up to read; a new line still comes into view.
  bar->setValue(0);
  form->AddLog(QStringLiteral("newest"));
  // With no scroll range, value and maximum would both be 0 and the next check would hold for any
  // behaviour.
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  // Lines that come while the window is hidden are in view when it shows again.
  form->hide();
  for (int i = 0; i < 50; ++i) form->AddLog(QStringLiteral("hidden %1").arg(i));
  form->show();
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), bar->maximum());

  // An error line wider than the pane: its tooltip is the whole line.
  form->mmLog->clear();
  const QString error = QStringLiteral("  *** Error copying ") + QString(40, QLatin1Char('x')) +
                        QStringLiteral("/a/very/long/path/report.odt: There is not enough space on the disk");
  form->AddLog(QStringLiteral("short line"));
  form->AddLog(error);
  QApplication::processEvents();
  // cursorRect gives the caret's rectangle at the start of a block, in viewport coordinates, the
  // same that CutLineTip expects.
  const QRect shortLine = form->mmLog->cursorRect(QTextCursor(form->mmLog->document()->findBlockByNumber(0)));
  const QRect longLine = form->mmLog->cursorRect(QTextCursor(form->mmLog->document()->findBlockByNumber(1)));
  // The premise of the tooltip check: if the error fitted into the pane, no tip would be due.
  ASSERT_GT(form->mmLog->fontMetrics().horizontalAdvance(error), form->mmLog->viewport()->width());
  // The caret rectangle is narrow and sits at the left edge, so 20 pixels are added to point into
  // the text itself.
  EXPECT_EQ(CutLineTip(form->mmLog, longLine.center() + QPoint(20, 0)), error);
  EXPECT_EQ(CutLineTip(form->mmLog, shortLine.center()), QString()) << "a line that fits needs no tip";
  // Two lines fill only the top of the pane, so a point 2 pixels above its lower edge hits no
  // text.
  EXPECT_EQ(CutLineTip(form->mmLog, QPoint(5, form->mmLog->viewport()->height() - 2)), QString())
      << "below the last line";
}

// An empty list has no current row that could be highlighted, so focus must be visible on the view
// itself. The same holds for the log, which has no rows to select.
TEST_F(DirectMainTest, TheEmptyListOfAFirstStartAndTheLogShowWhereTheKeyboardIs) {
  auto form = MakeForm();
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), bvtest::kWaitGuardMs));
  ASSERT_EQ(form->lbDirs->count(), 0);
  for (QAbstractScrollArea *view : {static_cast<QAbstractScrollArea *>(form->lbDirs),
                                    static_cast<QAbstractScrollArea *>(form->mmLog)}) {
    // Focus is given with the Tab reason, as it arrives from the keyboard, which is the case this
    // test is about.
    view->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }, bvtest::kWaitGuardMs)) << view->objectName().toStdString();
    EXPECT_TRUE(FocusMarkShown(view)) << view->objectName().toStdString();
    // Besides asking FocusMarkShown, the drawn result is examined: the leftmost pixel at half
    // height lies on the edge of the view, clear of the corners, and must have the highlight
    // colour.
    const QImage shot = view->viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, shot.height() / 2), form->palette().color(QPalette::Highlight))
        << view->objectName().toStdString();
  }
}

TEST_F(DirectMainTest, ATickedStartOnLogonShowsTheLooksTick) {
  auto form = MakeForm();
  // A checkable item without a picture of its own: the look draws its tick,
  // not a picture that a tick could be mistaken for.
  form->pmiStartup->setChecked(true);
  EXPECT_TRUE(form->pmiStartup->isCheckable());
  EXPECT_TRUE(form->pmiStartup->icon().isNull());
  form->pmiStartup->setChecked(false);
  // The icon has to stay empty in both states, so the tick cannot come from a picture being
  // swapped in and out.
  EXPECT_TRUE(form->pmiStartup->icon().isNull());
}
