// The status window: what ShowStatus shows for each kind of operation, what a
// second call changes and keeps, the cancel button and Esc, the bar's range,
// shortened paths, and the keyboard's way through it.
#include "FocusChain.h"
#include "TestEnv.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/NewProgressBar.h"
#include "ui/forms/StatusWindow.h"
#include "ui/look/SvgIconList.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QTest>

namespace {

TEST(StatusWindow, ContinuousBarWithoutCancelButton) {
  TStatusWindow w;
  // The last two arguments are the cancel button flag and the bar's interval. A positive interval
  // gives a continuous bar driven by a timer, -1 a normal bar moved by SetProgress, and 0 hides
  // the bar.
  w.ShowStatus(QPoint(100, 100), QStringLiteral("Checking mail settings"), QStringLiteral("Sending mail"), false, 5);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, bvtest::kWaitGuardMs));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Checking mail settings"));
  EXPECT_EQ(w.StatusLabel->text(), QStringLiteral("Sending mail"));
  EXPECT_TRUE(w.ProgLabel->text().isEmpty());
  EXPECT_FALSE(w.btnCancel->isVisible());
  // The window's height follows the button: 70 pixels here, 111 once the cancel button is shown,
  // as the next test checks.
  EXPECT_EQ(w.height(), 70);
  EXPECT_TRUE(w.ProgressBar->isVisible());
  EXPECT_EQ(w.ProgressBar->Style(), npsContinuous);
  EXPECT_EQ(w.ProgressBar->Interval(), 5);
  // The timer runs only while the window is shown, so this is read before the hide() below, which
  // has to stop it.
  EXPECT_TRUE(w.ProgressBar->TimerActive());
  // Esc without a cancel button neither stops nor closes anything.
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.Stopped);
  w.hide();
  // Nothing animates in a hidden window.
  EXPECT_FALSE(w.ProgressBar->TimerActive());
}

// While the window is still visible, a further ShowStatus belongs to the running operation: it
// takes the new texts and the button flag, but ignores the point and the interval.
TEST(StatusWindow, SecondCallChangesTextsAndButtonButNotBarOrPlace) {
  TStatusWindow w;
  w.ShowStatus(QPoint(120, 90), QStringLiteral("Copying"), QStringLiteral("First"), false, 10);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, bvtest::kWaitGuardMs));
  // Fills the second label, so that the empty text expected after the next call proves that
  // ShowStatus clears it.
  w.SetInfo(QStringLiteral("file.txt"));
  // Taken from the shown window and not from the point passed in, so the later comparison holds
  // even if the window was placed elsewhere than (120, 90).
  const QPoint where = w.pos();
  w.ShowStatus(QPoint(400, 300), QString(), QStringLiteral("Second"), true, -1);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Copying"));  // empty title keeps it
  EXPECT_EQ(w.StatusLabel->text(), QStringLiteral("Second"));
  EXPECT_TRUE(w.ProgLabel->text().isEmpty());
  EXPECT_TRUE(w.btnCancel->isVisible());
  EXPECT_EQ(w.height(), 111);
  // An interval of -1 would give npsNormal in a newly shown window; here the bar keeps the style
  // that the first call's 10 gave it.
  EXPECT_EQ(w.ProgressBar->Style(), npsContinuous);
  EXPECT_EQ(w.pos(), where);
  // The cancel button stays centred.
  EXPECT_EQ(w.btnCancel->x(), (w.width() - w.btnCancel->width()) / 2);
  // An interval of 0 hides the bar only when the window is being shown. In this visible window the
  // bar has to stay, while the title changes because it isn't empty this time.
  w.ShowStatus(QPoint(), QStringLiteral("Verifying"), QStringLiteral("Third"), true, 0);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Verifying"));
  EXPECT_TRUE(w.ProgressBar->isVisible());
}

TEST(StatusWindow, StaysInsideTheWorkArea) {
  TStatusWindow w;
  // The point lies far beyond the right and bottom edges of an ordinary screen, so the window
  // passes only if ShowStatus pulls it back.
  w.ShowStatus(QPoint(100000, 100000), QStringLiteral("Backup"), QStringLiteral("Reading"), true, -1);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, bvtest::kWaitGuardMs));
  const QRect area = w.screen()->availableGeometry();
  // Compares the frame and not just the client area, so a title bar or border outside the work
  // area fails too.
  EXPECT_TRUE(area.contains(w.frameGeometry())) << w.frameGeometry().x() << "," << w.frameGeometry().y();
}

// Stopped is only a flag for the running operation to poll. Button and Esc both set it and leave
// the window open, and the next ShowStatus clears it.
TEST(StatusWindow, CancelAndEscSetStoppedUntilTheNextOperation) {
  TStatusWindow w;
  w.ShowStatus(CenterOnScreen, QStringLiteral("Backup"), QStringLiteral("Reading"), true, -1);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, bvtest::kWaitGuardMs));
  EXPECT_FALSE(w.Stopped);
  QTest::mouseClick(w.btnCancel, Qt::LeftButton);
  EXPECT_TRUE(w.Stopped);
  EXPECT_TRUE(w.isVisible());  // the operation closes the window, not the button
  // The window is still visible, so this is a repeated call that leaves bar and place alone; the
  // flag must be reset even so, or the next operation would count as cancelled from its start.
  w.ShowStatus(CenterOnScreen, QString(), QStringLiteral("Again"), true, -1);
  EXPECT_FALSE(w.Stopped);
  // Esc counts as cancel here because the button is shown; in the first test, without the button,
  // the same key leaves Stopped false.
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_TRUE(w.Stopped);
  EXPECT_TRUE(w.isVisible());
  // The caller closes it when done.
  w.close();
  EXPECT_FALSE(w.isVisible());
}

TEST(StatusWindow, ProgressIsKeptWithinTheBarsRange) {
  TStatusWindow w;
  w.ShowStatus(CenterOnScreen, QStringLiteral("Backup"), QStringLiteral("Copying"), false, -1);
  EXPECT_EQ(w.ProgressBar->Style(), npsNormal);
  EXPECT_FALSE(w.ProgressBar->TimerActive());
  // Pairs of the value set and the position expected: 150 is cut to 100 and -5 raised to 0, while
  // 40 and both ends of the range pass unchanged.
  const std::pair<int, int> cases[] = {{40, 40}, {150, 100}, {-5, 0}, {100, 100}, {0, 0}};
  for (const auto &[value, shown] : cases) {
    w.SetProgress(value);
    EXPECT_EQ(w.ProgressBar->Position(), shown) << value;
  }
  // The loop ends with the value 0, which leaves the bar empty, so it is filled again before its
  // width is measured.
  w.SetProgress(150);
  EXPECT_EQ(w.ProgressBar->CalcBarRect().width(), w.ProgressBar->width() - 2);  // full (border 0)
}

TEST(StatusWindow, IntervalZeroHidesTheBarAndAPositionBringsItBack) {
  TStatusWindow w;
  w.ShowStatus(CenterOnScreen, QStringLiteral("Wait"), QStringLiteral("Working"), false, 0);
  EXPECT_FALSE(w.ProgressBar->isVisible());
  // Hiding ends the operation for the window. Without it the next call would count as a repeated
  // one and keep the hidden bar instead of applying -1.
  w.hide();
  w.ShowStatus(CenterOnScreen, QStringLiteral("Wait"), QStringLiteral("Working"), false, -1);
  EXPECT_TRUE(w.ProgressBar->isVisible());
  EXPECT_EQ(w.ProgressBar->Position(), 0);
  w.hide();
  // A window shown again runs its bar again.
  w.ShowStatus(CenterOnScreen, QStringLiteral("Wait"), QStringLiteral("Working"), false, 20);
  EXPECT_TRUE(w.ProgressBar->TimerActive());
  w.hide();
  // Same interval as before the hide: the timer has to start again because the window is shown,
  // not because the value changed.
  w.ShowStatus(CenterOnScreen, QStringLiteral("Wait"), QStringLiteral("Working"), false, 20);
  EXPECT_TRUE(w.ProgressBar->TimerActive());
}

TEST(StatusWindow, LongPathsAreShortenedToTheBarsWidth) {
  TStatusWindow w;
  w.ShowStatus(CenterOnScreen, QStringLiteral("Backup"), QString(), false, -1);
  QString path = QStringLiteral("/home/user");
  // Adds /folder-0 to /folder-19, which makes a path of 211 characters with the file name, too
  // wide for the bar.
  for (int i = 0; i < 20; ++i) path += QStringLiteral("/folder-%1").arg(i);
  path += QStringLiteral("/report.txt");
  w.SetStatus(path);
  w.SetInfo(QStringLiteral("/short/path.txt"));
  // Measures with the label's own font, since widths taken with another font would say nothing
  // about the text shown.
  const QFontMetrics fm(w.StatusLabel->font());
  const QString shown = w.StatusLabel->text();
  EXPECT_LE(fm.horizontalAdvance(shown), w.ProgressBar->width());
  // The start and the file name have to survive, so the cut falls on the folders between them and
  // leaves "..." in their place.
  EXPECT_TRUE(shown.startsWith(QStringLiteral("/home/"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("..."))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("/report.txt"))) << shown.toStdString();
  EXPECT_EQ(w.ProgLabel->text(), QStringLiteral("/short/path.txt"));
}

TEST(MinimizeName, KeepsWhatFitsAndShortensLeadingFolders) {
  const QFontMetrics fm(QFont(QStringLiteral("DejaVu Sans"), 9));
  const QString path = QStringLiteral("/media/backup/Borvane6/tasks/2026/december/daily.log");
  EXPECT_EQ(MinimizeName(path, fm, 10000), path);
  // Only 20 pixels less than the whole path needs, so something has to go, but there is ample room
  // for the file name.
  const QString mid = MinimizeName(path, fm, fm.horizontalAdvance(path) - 20);
  EXPECT_TRUE(mid.endsWith(QStringLiteral("/daily.log"))) << mid.toStdString();
  EXPECT_TRUE(mid.contains(QStringLiteral("..."))) << mid.toStdString();
  EXPECT_LE(fm.horizontalAdvance(mid), fm.horizontalAdvance(path) - 20);
  // Narrower than the file name: cut, but never wider than asked.
  const QString tiny = MinimizeName(path, fm, 30);
  EXPECT_LE(fm.horizontalAdvance(tiny), 30);
}

TEST(StatusWindow, CancelIsTheOnlyTabStopAndIsNamed) {
  TStatusWindow w;
  w.ShowStatus(CenterOnScreen, QStringLiteral("Backup"), QStringLiteral("Reading"), true, -1);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, bvtest::kWaitGuardMs));
  // Read while the button is shown; without it the window would have no tab stop to list.
  const TFocusChain chain = FocusChain(&w);
  EXPECT_EQ(chain.PlainNames(), QStringList{QStringLiteral("Cancel")}) << chain.Describe().toStdString();
  EXPECT_TRUE(chain.Unnamed().isEmpty());
  // The bar isn't a tab stop, so the check for unnamed stops above doesn't cover it and its name
  // is checked separately.
  EXPECT_FALSE(w.ProgressBar->accessibleName().isEmpty());
}

}  // namespace
