// The countdown clock face: position and angle, the swept sector on the
// screen, the colour swap after a full turn, a countdown of length 0.
#include "ui/controls/ClkProgress.h"
#include "ui/look/StyleUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

namespace {

// Colours of the four quadrants of a 26 x 26 face: top right, bottom right,
// bottom left, top left (clockwise from twelve o'clock).
QList<QColor> quadrants(TClkProgress &c) {
  const QImage img = c.grab().toImage();
  return {img.pixelColor(17, 8), img.pixelColor(17, 17), img.pixelColor(8, 17), img.pixelColor(8, 8)};
}

TEST(ClkProgress, PositionIsTheElapsedPartOfTheInterval) {
  TClkProgress c;
  EXPECT_EQ(c.size(), QSize(26, 26));
  c.SetInterval(60);
  c.SetPosition(15);
  EXPECT_EQ(c.Current(), 90);
  EXPECT_EQ(c.Position(), 15);
  c.SetPosition(45);
  EXPECT_EQ(c.Current(), 270);
  c.SetInterval(3600);
  c.SetPosition(1800);
  EXPECT_EQ(c.Current(), 180);
  EXPECT_EQ(c.Position(), 1800);
}

TEST(ClkProgress, SweptSectorGrowsClockwiseAndColoursSwapAfterATurn) {
  TClkProgress c;
  c.SetInterval(60);
  const QColor fore(Qt::black), back(Qt::white);
  EXPECT_EQ(quadrants(c), (QList<QColor>{back, back, back, back}));
  c.SetPosition(15);
  EXPECT_EQ(quadrants(c), (QList<QColor>{fore, back, back, back}));
  c.SetPosition(35);  // 210 degrees: the bottom left quadrant's pixel is at 225
  EXPECT_EQ(quadrants(c), (QList<QColor>{fore, fore, back, back}));
  c.SetPosition(60);  // the turn is complete: the next paint swaps
  EXPECT_TRUE(c.Toggled());
  // Nothing is swept yet in the new turn: the whole face in the fore colour.
  EXPECT_EQ(quadrants(c), (QList<QColor>{fore, fore, fore, fore}));
  EXPECT_FALSE(c.Toggled());
  EXPECT_EQ(c.Current(), 0);
  c.SetPosition(15);
  EXPECT_EQ(quadrants(c), (QList<QColor>{back, fore, fore, fore}));
  c.Reset();
  EXPECT_TRUE(c.Toggled());
  EXPECT_EQ(c.Current(), 0);
  EXPECT_EQ(quadrants(c), (QList<QColor>{back, back, back, back}));
}

// Without colours of its own the face follows the look: no white disc on
// the dark one. Colours that are set stay.
TEST(ClkProgress, TheFaceFollowsTheLookUnlessGivenColours) {
  InitStyleNames(QString::fromLatin1(DarkStyleNameWin10));
  ASSERT_TRUE(SetDarkMode(true));
  const QPalette dark = QApplication::palette();
  TClkProgress c;
  c.SetInterval(60);
  c.SetPosition(15);
  const QColor text = dark.color(QPalette::Text), field = dark.color(QPalette::Base);
  EXPECT_LT(field.lightness(), 128);
  EXPECT_EQ(quadrants(c), (QList<QColor>{text, field, field, field}));
  c.SetForeColor(QColor(220, 20, 60));
  c.SetBackColor(QColor(Qt::white));
  EXPECT_EQ(quadrants(c), (QList<QColor>{QColor(220, 20, 60), QColor(Qt::white), QColor(Qt::white), QColor(Qt::white)}));
  ASSERT_TRUE(SetDarkMode(false));
  ResetStyleNamesForTests();
}

TEST(ClkProgress, CountdownOfLengthZeroStaysEmpty) {
  TClkProgress c;
  for (int interval : {0, -10}) {
    c.SetInterval(interval);
    c.SetPosition(30);
    EXPECT_EQ(c.Current(), 0);
    EXPECT_EQ(c.Position(), 0);
    EXPECT_FALSE(c.grab().isNull());
  }
}

TEST(ClkProgress, TimerStepsTheSweepInDegrees) {
  TClkProgress c;
  c.SetIncrement(6);
  for (int i = 0; i < 15; ++i) c.Tick();
  EXPECT_EQ(c.Current(), 90);
  EXPECT_EQ(c.focusPolicy(), Qt::NoFocus);
}

}  // namespace
