// The suite's own buttons: where glyph and caption go, what the user sees, and
// how push and speed buttons behave under mouse and keys.
#include "ui/forms/BvDialog.h"
#include "ui/controls/KxButtons.h"
#include "QtPrinters.h"
#include "ui/look/SvgIconList.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>

namespace {

// One row of the table: the arguments for CalcButtonLayout and the two results expected from it. A
// margin or spacing of -1 asks for a computed value. The expected glyph is a bare top left corner,
// since its size is an input already, while the caption is a full rectangle.
struct LayoutCase {
  const char *name;
  TButtonLayout layout;
  int margin, spacing;
  QSize glyph, text;
  int biDi;
  QPoint glyphPos;
  QRect textBounds;
};

// Client 101 x 46, 32-pixel glyph, caption 40 x 14 unless stated.
const LayoutCase kLayouts[] = {
    // Spacing 8, centred block: margin (101 - 80 + 1) / 2 = 11.
    {"left-centred", blGlyphLeft, -1, 8, {32, 32}, {40, 14}, 0, {11, 7}, {51, 16, 40, 14}},
    {"right-centred", blGlyphRight, -1, 8, {32, 32}, {40, 14}, 0, {58, 7}, {10, 16, 40, 14}},
    // Vertical: margin (46 - 54 + 1) / 2 = -3 (the block is taller than the client).
    {"top-centred", blGlyphTop, -1, 8, {32, 32}, {40, 14}, 0, {35, -3}, {31, 37, 40, 14}},
    {"bottom-centred", blGlyphBottom, -1, 8, {32, 32}, {40, 14}, 0, {35, 17}, {31, -5, 40, 14}},
    // Even spread: margin = spacing = (101 - 72) / 3 = 9.
    {"left-spread", blGlyphLeft, -1, -1, {32, 32}, {40, 14}, 0, {9, 7}, {50, 16, 40, 14}},
    {"right-spread", blGlyphRight, -1, -1, {32, 32}, {40, 14}, 0, {60, 7}, {11, 16, 40, 14}},
    // Fixed margin, caption centred in what is left: spacing (101 - 37 - 40) / 2 = 12.
    {"left-margin", blGlyphLeft, 5, -1, {32, 32}, {40, 14}, 0, {5, 7}, {49, 16, 40, 14}},
    {"top-margin", blGlyphTop, 2, 3, {24, 24}, {40, 14}, 0, {39, 2}, {31, 29, 40, 14}},
    {"bottom-margin", blGlyphBottom, 2, 3, {24, 24}, {40, 14}, 0, {39, 20}, {31, 3, 40, 14}},
    // Caption only: spacing dropped, caption centred.
    {"caption-only", blGlyphLeft, -1, 8, {0, 0}, {40, 14}, 0, {31, 23}, {31, 16, 40, 14}},
    // Glyph only.
    {"glyph-only", blGlyphTop, -1, 4, {32, 32}, {0, 0}, 0, {35, 7}, {51, 39, 0, 0}},
    // Mirrored: left becomes right.
    {"left-mirrored", blGlyphLeft, -1, 8, {32, 32}, {40, 14}, bdRightToLeft, {58, 7}, {10, 16, 40, 14}},
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside
// LayoutCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.name; }

class ButtonLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ButtonLayoutTest, PlacesGlyphAndCaption) {
  const LayoutCase &c = GetParam();
  // Traced for "left-centred": the block is 32 + 8 + 40 = 80 wide, so the glyph starts at x = 11
  // and the caption at 11 + 32 + 8 = 51. Across the other axis each part is centred by itself: (46
  // - 32) / 2 = 7 and (46 - 14) / 2 = 16.
  const TButtonLayoutResult r =
      CalcButtonLayout(QRect(0, 0, 101, 46), QPoint(), c.glyph, c.text, c.layout, c.margin, c.spacing, c.biDi);
  EXPECT_EQ(r.GlyphPos, c.glyphPos);
  EXPECT_EQ(r.TextBounds, c.textBounds);
}

// Test names may hold just letters, digits and underscores and must differ from each other, so a
// new row needs a name that is still unique after the replacement: "left-centred" runs as
// left_centred.
INSTANTIATE_TEST_SUITE_P(AllLayouts, ButtonLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase> &i) {
                           std::string n = i.param.name;
                           for (char &ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

TEST(ButtonLayout, ClientOriginAndOffsetMoveBoth) {
  const TButtonLayoutResult r = CalcButtonLayout(QRect(3, 4, 101, 46), QPoint(1, 1), QSize(32, 32), QSize(40, 14),
                                                 blGlyphLeft, -1, 8, 0);
  // The inputs are those of the "left-centred" row, so its result comes back shifted by origin
  // plus offset: 3 + 1 = 4 across and 4 + 1 = 5 down.
  EXPECT_EQ(r.GlyphPos, QPoint(11 + 4, 7 + 5));
  EXPECT_EQ(r.TextBounds.topLeft(), QPoint(51 + 4, 16 + 5));
}

TEST(KxButton, DefaultsAndSettersIgnoreInvalidMargin) {
  TKxButton b;
  EXPECT_EQ(b.Layout(), blGlyphTop);
  EXPECT_EQ(b.Spacing(), 4);
  EXPECT_EQ(b.Margin(), -1);
  b.SetMargin(3);
  // -1 is a legal margin because it stands for centring; anything below is ignored, not clamped,
  // so the 3 set before survives. The speed button below keeps its initial -1 in the same way.
  b.SetMargin(-2);
  EXPECT_EQ(b.Margin(), 3);
  TKxSpeedButton s;
  EXPECT_EQ(s.size(), QSize(22, 23));
  EXPECT_EQ(s.Layout(), blGlyphTop);
  EXPECT_TRUE(s.Transparent());
  s.SetMargin(-5);
  EXPECT_EQ(s.Margin(), -1);
  EXPECT_EQ(s.focusPolicy(), Qt::NoFocus);
}

// A glyph that is a solid green square, easy to find in a drawing.
const QByteArray kGreenSquare =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><rect width=\"24\" height=\"24\" "
    "fill=\"#2e9e4a\"/></svg>";

// Counts pixels of a strong green (the glyph above) inside a rectangle.
int greenPixels(const QImage &img, const QRect &r) {
  int n = 0;
  // The rectangle is cut to the image, so a glyph position that is negative or too far out does
  // not read pixels that do not exist. QRect::bottom() and right() are the last row and column
  // inside, hence the <=.
  for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
    for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x) {
      const QColor c = img.pixelColor(x, y);
      // The square's colour is 46, 158, 74 and passes all three limits. White fails on red, and so
      // does an even blend of the two, about 150, 206, 164, which is why a paler glyph counts as
      // not green.
      if (c.green() > 120 && c.red() < 100 && c.blue() < 120) ++n;
    }
  return n;
}

TEST(KxButton, DrawsGlyphWhereTheLayoutSaysForEveryLayout) {
  // Declared ahead of the buttons, which are given its address, so that it is destroyed after
  // them.
  TSvgIconList icons(nullptr, 24);
  icons.Add(QStringLiteral("square"), kGreenSquare);
  for (TButtonLayout layout : {blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom}) {
    TKxButton b(QStringLiteral("&Apply"));
    b.SetImages(&icons);
    b.SetImageIndex(0);
    b.SetLayout(layout);
    b.resize(120, 60);
    // Read after the resize, because the positions depend on the client size. The expected square
    // comes from the button itself, so the test ties the painting to the layout and not to fixed
    // coordinates.
    const TButtonLayoutResult r = b.CurrentLayout();
    const QImage img = b.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRect glyph(r.GlyphPos, QSize(24, 24));
    // A third of the 576 pixels, 192, has to be green, so the check does not hang on exact edges.
    EXPECT_GT(greenPixels(img, glyph), 24 * 24 / 3) << "layout " << layout;
    // Outside the glyph there is no green: the caption is not drawn over it.
    EXPECT_EQ(greenPixels(img, QRect(0, 0, 120, 60)), greenPixels(img, glyph)) << "layout " << layout;
    EXPECT_FALSE(r.TextBounds.intersects(glyph)) << "layout " << layout;
    // The caption is measured without its mnemonic marker.
    EXPECT_EQ(r.TextBounds.width(), QFontMetrics(b.font()).horizontalAdvance(QStringLiteral("Apply")));
  }
}

TEST(KxButton, DisabledGlyphIsFaded) {
  TSvgIconList icons(nullptr, 24);
  icons.Add(QStringLiteral("square"), kGreenSquare);
  TKxButton b(QStringLiteral("OK"));
  b.SetImages(&icons);
  b.SetImageIndex(0);
  b.SetLayout(blGlyphLeft);
  b.resize(100, 40);
  const QRect glyph(b.CurrentLayout().GlyphPos, QSize(24, 24));
  const int enabled = greenPixels(b.grab().toImage(), glyph);
  b.setEnabled(false);
  const int disabled = greenPixels(b.grab().toImage(), glyph);
  EXPECT_GT(enabled, 100);
  // Both pictures are counted in the same square. A full count of 576 would demand fewer than 144
  // green pixels once disabled; the check above keeps a glyph that was never drawn from passing.
  EXPECT_LT(disabled, enabled / 4);
}

TEST(KxButton, ModalResultEndsTheDialog) {
  TBvDialog dlg;
  auto *ok = new TKxButton(QStringLiteral("OK"), &dlg);
  ok->SetModalResult(mrOk);
  auto *plain = new TKxButton(QStringLiteral("Apply"), &dlg);
  int clicks = 0;
  QObject::connect(plain, &QPushButton::clicked, [&]() { ++clicks; });
  // exec() blocks in its own event loop, so the clicks are queued beforehand and run once that
  // loop turns. If neither click ended the dialog, exec() would not return and the test would
  // hang.
  QTimer::singleShot(0, &dlg, [&]() {
    plain->click();  // no modal result: the dialog stays
    EXPECT_TRUE(dlg.isVisible());
    ok->click();
  });
  EXPECT_EQ(dlg.exec(), mrOk);
  EXPECT_EQ(clicks, 1);
}

// One speed button outside any group, counting its clicks.
class LoneSpeedButton : public ::testing::Test {
 protected:
  LoneSpeedButton() {
    b->resize(40, 30);
    QObject::connect(b, &TKxSpeedButton::clicked, [this]() { ++clicks; });
  }
  // Must stay above b, whose initialiser takes its address. As the parent it also deletes the
  // button.
  QWidget parent;
  TKxSpeedButton *b = new TKxSpeedButton(&parent);
  int clicks = 0;
};

TEST_F(LoneSpeedButton, ClickWithoutGroupStaysUp) {
  QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(b->State(), bsDown);
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(b->State(), bsUp);
  EXPECT_FALSE(b->Down());
  EXPECT_EQ(clicks, 1);
  b->SetDown(true);  // no group: never down
  EXPECT_FALSE(b->Down());
}

TEST_F(LoneSpeedButton, ReleaseOutsideDoesNotClick) {
  QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
  // The button is 40 wide, so x = 60 lies outside it. Move and release are still sent to b, as
  // they are to a widget that holds the mouse.
  QTest::mouseMove(b, QPoint(60, 5));
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(60, 5));
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(b->State(), bsUp);
}

// Buttons a and b share group 1 and the same all-up setting; other sits alone in group 2 to show
// that changes stay within a group. The parent widget owns all three.
struct Group {
  QWidget parent;
  TKxSpeedButton *a, *b, *other;
  Group(bool allowAllUp) {
    a = new TKxSpeedButton(&parent);
    b = new TKxSpeedButton(&parent);
    other = new TKxSpeedButton(&parent);
    for (auto *x : {a, b}) {
      x->SetGroupIndex(1);
      x->SetAllowAllUp(allowAllUp);
      x->resize(30, 30);
    }
    other->SetGroupIndex(2);
    other->resize(30, 30);
  }
};

TEST(KxSpeedButton, GroupKeepsOneButtonDown) {
  Group g(false);
  // Set down first, so that a later change in group 1 that wrongly reached group 2 would show at
  // the check further on.
  g.other->SetDown(true);
  g.a->SetDown(true);
  EXPECT_TRUE(g.a->Down());
  EXPECT_EQ(g.a->State(), bsExclusive);
  // Pressing the other button of the group lifts the first.
  QTest::mouseClick(g.b, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_TRUE(g.b->Down());
  EXPECT_FALSE(g.a->Down());
  EXPECT_EQ(g.a->State(), bsUp);
  // A button of another group is not touched.
  EXPECT_TRUE(g.other->Down());
  // Without all-up, a down button cannot be set up, neither by code nor by a click.
  g.b->SetDown(false);
  EXPECT_TRUE(g.b->Down());
  QTest::mouseClick(g.b, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_TRUE(g.b->Down());
}

TEST(KxSpeedButton, AllUpLetsTheLastButtonGoUp) {
  Group g(true);
  QTest::mouseClick(g.a, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_TRUE(g.a->Down());
  QTest::mouseClick(g.a, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_FALSE(g.a->Down());
  EXPECT_FALSE(g.b->Down());
  // All-up spreads through the group when one button changes it.
  g.a->SetAllowAllUp(false);
  EXPECT_FALSE(g.b->AllowAllUp());
}

TEST(KxSpeedButton, DisabledStateAndBack) {
  Group g(false);
  g.a->SetDown(true);
  g.a->setEnabled(false);
  EXPECT_EQ(g.a->State(), bsDisabled);
  g.a->setEnabled(true);
  // Being down outlasts the disabled state: the button returns to bsExclusive, not to bsUp.
  EXPECT_EQ(g.a->State(), bsExclusive);
  int clicks = 0;
  QObject::connect(g.b, &TKxSpeedButton::clicked, [&]() { ++clicks; });
  g.b->setEnabled(false);
  QTest::mouseClick(g.b, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(clicks, 0);
}

TEST(KxSpeedButton, ActionDrivesCaptionAndClick) {
  QWidget parent;
  auto *b = new TKxSpeedButton(&parent);
  // Destroyed before parent, and so before b: at the end of the test the button outlives its
  // action.
  QAction act(QStringLiteral("&Show"));
  act.setToolTip(QStringLiteral("Show the password"));
  int triggered = 0;
  QObject::connect(&act, &QAction::triggered, [&]() { ++triggered; });
  b->SetAction(&act);
  EXPECT_EQ(b->Caption(), QStringLiteral("&Show"));
  EXPECT_EQ(b->toolTip(), QStringLiteral("Show the password"));
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(triggered, 1);
  // Changed after SetAction, so this checks that the button keeps following the action and did not
  // just take its state once.
  act.setEnabled(false);
  EXPECT_FALSE(b->isEnabled());
}

TEST(KxSpeedButton, FlatPressedContentMovesByOnePixel) {
  TSvgIconList icons(nullptr, 16);
  icons.Add(QStringLiteral("ok"));
  QWidget parent;
  auto *b = new TKxSpeedButton(&parent);
  b->SetImages(&icons);
  b->SetImageIndex(0);
  b->SetFlat(true);
  b->resize(40, 40);
  const QPoint up = b->CurrentLayout().GlyphPos;
  QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
  // Read between press and release, since the layout includes the shift of the pressed state: one
  // pixel to the right, none down.
  EXPECT_EQ(b->CurrentLayout().GlyphPos, up + QPoint(1, 0));
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
}

}  // namespace
