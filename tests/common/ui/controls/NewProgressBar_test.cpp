// The progress bar and the shared animation engine: where the bar is drawn in
// each style, what a paint shows, how the timer and the nudges step.
#include "ui/controls/NewProgressBar.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QTimer>

namespace {

struct TNormalCase {
  int Min, Max, Pos, Border;
  QRect Bar;  // empty: no bar
};

// A 151 x 11 bar: inset 1 (pen) + border; 147 pixels wide when full.
TEST(NewProgressBar, NormalStyleDrawsTheShareBetweenMinAndMax) {
  const TNormalCase cases[] = {
      {0, 100, 0, 1, QRect()},
      {0, 100, 50, 1, QRect(2, 2, 74, 7)},
      {0, 100, 100, 1, QRect(2, 2, 147, 7)},
      {-50, 50, 0, 1, QRect(2, 2, 74, 7)},
      // Outside the range: never wider than full, never drawn backwards.
      {0, 100, 250, 1, QRect(2, 2, 147, 7)},
      {0, 100, -20, 1, QRect()},
      // Min = Max has no share to show (and must not divide by zero).
      {7, 7, 7, 1, QRect()},
      {7, 7, 9, 1, QRect()},
      // A border wider than half the height: the inset becomes h/2 - 1.
      {0, 100, 100, 10, QRect(4, 4, 143, 3)},
      {0, 100, 100, 0, QRect(1, 1, 149, 9)},
  };
  for (const TNormalCase &c : cases) {
    TNewProgressBar bar;
    bar.SetMin(c.Min);
    bar.SetMax(c.Max);
    bar.SetPosition(c.Pos);
    bar.SetBorder(c.Border);
    ASSERT_EQ(bar.size(), QSize(151, 11));
    const QRect r = bar.CalcBarRect();
    if (c.Bar.isEmpty())
      EXPECT_TRUE(r.isEmpty()) << c.Min << " " << c.Max << " " << c.Pos << " got " << r.width();
    else
      EXPECT_EQ(r, c.Bar) << c.Min << " " << c.Max << " " << c.Pos << " " << c.Border;
  }
}

TEST(NewProgressBar, PaintShowsTheBarInItsColourOnTheBackground) {
  TNewProgressBar bar;
  bar.SetTransparent(false);
  bar.SetBackColor(Qt::white);
  bar.SetBarColor(QColor(0, 112, 160));
  bar.SetPosition(50);
  QImage img = bar.grab().toImage();
  EXPECT_EQ(img.pixelColor(10, 5), QColor(0, 112, 160));
  EXPECT_EQ(img.pixelColor(72, 5), QColor(0, 112, 160));
  EXPECT_EQ(img.pixelColor(80, 5), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(140, 5), QColor(Qt::white));

  // Min = Max paints an empty bar.
  bar.SetMin(100);
  img = bar.grab().toImage();
  EXPECT_EQ(img.pixelColor(10, 5), QColor(Qt::white));

  // A bar colour that cannot be told from the background takes the look's.
  bar.SetBarColor(QColor(250, 250, 250));
  EXPECT_EQ(bar.PaintBarColor(), bar.palette().color(QPalette::Highlight));
}

TEST(NewProgressBar, ReverseStyleMovesBackAndForth) {
  TNewProgressBar bar;
  bar.SetStyle(npsReverse);
  EXPECT_EQ(bar.Status(), psOn);
  EXPECT_TRUE(bar.TimerActive());
  bar.SetStatus(psOff);
  EXPECT_EQ(bar.CalcBarRect(), QRect(2, 2, 50, 7));
  // 151 - 50 - 2 = 99: the block turns round when the position reaches it.
  for (int i = 0; i < 49; ++i) bar.Tick();
  EXPECT_EQ(bar.Current(), 98);
  EXPECT_EQ(bar.CalcBarRect(), QRect(100, 2, 50, 7));
  EXPECT_TRUE(bar.Forward());
  bar.Tick();
  EXPECT_EQ(bar.CalcBarRect(), QRect(151 - 50 - 2, 2, 50, 7));
  EXPECT_FALSE(bar.Forward());
  bar.Tick();
  EXPECT_EQ(bar.CalcBarRect().left(), 151 - 50 - 2 - 2);
}

TEST(NewProgressBar, ContinuousStyleRunsThroughAndStartsAgain) {
  TNewProgressBar bar;
  bar.SetStyle(npsContinuous);
  bar.SetStatus(psOff);
  EXPECT_EQ(bar.Current(), 5);  // BarWidth div 10
  EXPECT_EQ(bar.CalcBarRect(), QRect(2, 2, 3, 7));
  while (bar.Current() < 100) bar.Tick();
  EXPECT_EQ(bar.CalcBarRect(), QRect(51, 2, 50, 7));
  while (bar.Current() < 160) bar.Tick();
  // The right end stops at the inset while the block leaves the bar.
  EXPECT_EQ(bar.CalcBarRect(), QRect(111, 2, 151 - 2 - 111, 7));
  while (bar.Current() < 151 + 50 - 5) bar.Tick();
  EXPECT_EQ(bar.CalcBarRect(), QRect(2, 2, 3, 7));
  EXPECT_EQ(bar.Current(), 5);
}

TEST(NewProgressBar, ResetAndStyleChanges) {
  TNewProgressBar bar;
  bar.SetPosition(40);
  bar.SetStyle(npsContinuous);
  EXPECT_EQ(bar.Status(), psOn);
  bar.SetStyle(npsNormal);
  EXPECT_EQ(bar.Status(), psOff);
  EXPECT_FALSE(bar.TimerActive());
  EXPECT_EQ(bar.Position(), 0);
  // Setting the same style again is no reset.
  bar.SetPosition(40);
  bar.SetStyle(npsNormal);
  EXPECT_EQ(bar.Position(), 40);
}

TEST(CustomProgress, BaseLookIsAStripePatternThatMoves) {
  TCustomProgress p;
  ASSERT_EQ(p.size(), QSize(150, 14));
  p.SetForeColor(Qt::blue);
  p.SetBackColor(Qt::red);
  const auto row = [&p] {
    const QImage img = p.grab().toImage();
    QString s;
    for (int x = 0; x < 56; ++x) s += img.pixelColor(x, 7) == QColor(Qt::blue) ? QLatin1Char('#') : QLatin1Char('.');
    return s;
  };
  const QString before = row();
  // Stripes 14 wide every 28 pixels: both colours, in runs, on every row.
  EXPECT_TRUE(before.contains(QStringLiteral("##########"))) << before.toStdString();
  EXPECT_TRUE(before.contains(QStringLiteral(".........."))) << before.toStdString();
  for (int i = 0; i < 3; ++i) p.Tick();
  const QString after = row();
  EXPECT_EQ(after.mid(6), before.left(50)) << before.toStdString() << "\n" << after.toStdString();
  // Twice the height brings the pattern back where it started.
  for (int i = 3; i < 14; ++i) p.Tick();
  EXPECT_EQ(row(), before);
  EXPECT_EQ(p.Current(), 0);
}

TEST(CustomProgress, NudgeStepsOncePerIntervalPlusOneCalls) {
  TNewProgressBar bar;
  int increments = 0;
  bar.OnIncrement = [&] { ++increments; };
  bar.Nudge();  // not in psNudge: nothing
  EXPECT_EQ(bar.Current(), 0);
  bar.SetStatus(psNudge);
  EXPECT_FALSE(bar.TimerActive());
  for (int i = 0; i < 10; ++i) bar.Nudge();
  EXPECT_EQ(bar.Current(), 0);
  EXPECT_EQ(increments, 0);
  bar.Nudge();
  EXPECT_EQ(bar.Current(), 2);
  EXPECT_EQ(increments, 1);
  for (int i = 0; i < 22; ++i) bar.Nudge();
  EXPECT_EQ(bar.Current(), 6);
  EXPECT_EQ(increments, 3);
  // Interval 0: every nudge is a step, and nothing divides by it.
  bar.SetInterval(0);
  bar.Nudge();
  EXPECT_EQ(bar.Current(), 8);
}

TEST(CustomProgress, TimerFollowsStatusAndPause) {
  TNewProgressBar bar;
  EXPECT_FALSE(bar.TimerActive());
  bar.Start();
  EXPECT_TRUE(bar.TimerActive());
  bar.Pause(true);
  EXPECT_FALSE(bar.TimerActive());
  EXPECT_EQ(bar.Status(), psOn);
  bar.Stop();
  EXPECT_FALSE(bar.TimerActive());
  // Unpausing starts the timer whatever the status says.
  bar.Pause(false);
  EXPECT_TRUE(bar.TimerActive());
  EXPECT_EQ(bar.Status(), psOff);

  // An interval of 0 or less never makes a timer that fires on every pass.
  for (int interval : {0, -5, 7}) {
    bar.SetInterval(interval);
    auto *timer = bar.findChild<QTimer *>();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), std::max(1, interval));
    EXPECT_EQ(bar.Interval(), interval);
  }
}

TEST(CustomProgress, ScreenReadersGetAProgressBarWithItsValue) {
  TNewProgressBar bar;
  EXPECT_EQ(bar.focusPolicy(), Qt::NoFocus);
  bar.SetMin(10);
  bar.SetMax(60);
  bar.SetPosition(35);
  QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(&bar);
  ASSERT_NE(acc, nullptr);
  EXPECT_EQ(acc->role(), QAccessible::ProgressBar);
  EXPECT_FALSE(acc->text(QAccessible::Name).isEmpty());
  QAccessibleValueInterface *value = acc->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toInt(), 35);
  EXPECT_EQ(value->minimumValue().toInt(), 10);
  EXPECT_EQ(value->maximumValue().toInt(), 60);
  // A running bar has no value to tell.
  bar.SetStyle(npsContinuous);
  EXPECT_FALSE(value->currentValue().isValid());
}

}  // namespace
