// Window helpers: placement inside the work area, text measuring, scaling,
// read-only tab stops and code pages.
#include "QtPrinters.h"
#include "TestEnv.h"
#include "ui/forms/WinUtils.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// One placement: a box of the given size starts at start, and expected is its top left corner
// after fitting into area. The name ends up in the test's name, so it must be unique within the
// table.
struct FitCase {
  const char *name;
  QRect area;
  QPoint start;
  QSize size;
  QPoint expected;
};

// An edge counts as passed only when the box goes beyond it: 1520 + 400 = 1920 stays. Left and top
// are put 20 inside the area, so on the second monitor top 0 becomes 40 + 20 = 60. For the box
// wider than the area, 800 - 900 - 20 = -120 is left of 0 and so becomes 20.
const FitCase kFits[] = {
    // Past the right and bottom edges: right edge - width - 20, bottom - height - 30.
    {"past-right-bottom", {0, 0, 1920, 1040}, {2000, 1000}, {400, 300}, {1920 - 400 - 20, 1040 - 300 - 30}},
    {"inside-stays", {0, 0, 1920, 1040}, {100, 100}, {400, 300}, {100, 100}},
    {"exactly-at-edge-stays", {0, 0, 1920, 1040}, {1520, 740}, {400, 300}, {1520, 740}},
    {"left-of-area", {0, 0, 1920, 1040}, {-50, -10}, {400, 300}, {20, 20}},
    // Wider than the area: the right-edge rule moves it left of the area, so the left rule wins.
    {"wider-than-area", {0, 0, 800, 600}, {10, 10}, {900, 200}, {20, 10}},
    // A second monitor right of the first, with a panel at its top.
    {"second-monitor", {1920, 40, 1280, 984}, {3100, 0}, {300, 200}, {1920 + 1280 - 300 - 20, 60}},
};

class FitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTest, KeepsTheBoxInsideTheWorkArea) {
  const FitCase &c = GetParam();
  int left = c.start.x(), top = c.start.y();
  // left and top are changed in place; width and height are only read, so a box too large for the
  // area is moved but never shrunk.
  FitToRect(c.area, left, top, c.size.width(), c.size.height());
  EXPECT_EQ(QPoint(left, top), c.expected);
}

// Makes one test of each row in kFits, so a failing placement is reported by its own name and the
// others still run.
INSTANTIATE_TEST_SUITE_P(Placement, FitTest, ::testing::ValuesIn(kFits),
                         [](const ::testing::TestParamInfo<FitCase> &i) {
                           std::string n = i.param.name;
                           // GoogleTest accepts only letters, digits and underscores in parameter
                           // names, so "past-right-bottom" becomes "past_right_bottom".
                           for (char &ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

// The tests below compute their expected positions from this area instead of fixed numbers, so
// they hold for whatever size the primary screen has.
QRect workArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// The default margin is 50 on each side. Beyond the right edge, x becomes 1920 - 800 - 50 = 1070;
// beyond the bottom, y becomes 1040 - 600 - 50 = 390. The edges differ: a rectangle touching the
// right or bottom one stays, but one lying exactly on the left or top one is moved in by the
// margin.
TEST(FitRectToWorkArea, LeftAndTopMovedInsideWithAMargin) {
  const QRect screen(0, 0, 1920, 1040);
  const QRect second(1920, 0, 1280, 984);
  struct Case {
    QRect area;
    QRect rect;
    QPoint expected;
  };
  // For the width of 2000 the right edge rule gives 1920 - 2000 - 50 = -130, and the left rule
  // then sets 50. On the second monitor the sums include its offset: 1920 + 1280 - 400 - 50 =
  // 2750, and 1920 + 50 = 1970 on the left.
  const Case cases[] = {
      {screen, QRect(100, 100, 800, 600), QPoint(100, 100)},     // inside: unchanged
      {screen, QRect(1120, 440, 800, 600), QPoint(1120, 440)},   // touches the right and bottom edges
      {screen, QRect(1500, 100, 800, 600), QPoint(1070, 100)},   // beyond the right edge
      {screen, QRect(100, 700, 800, 600), QPoint(100, 390)},     // beyond the bottom edge
      {screen, QRect(0, 0, 800, 600), QPoint(50, 50)},           // on the left and top edges
      {screen, QRect(-30, -400, 800, 600), QPoint(50, 50)},      // off to the left and top
      {screen, QRect(100, 100, 2000, 600), QPoint(50, 100)},     // wider than the work area
      {second, QRect(3000, 10, 400, 300), QPoint(2750, 10)},     // a second monitor
      {second, QRect(1800, 10, 400, 300), QPoint(1970, 10)},
  };
  for (const Case &c : cases) {
    const QRect fitted = FitRectToWorkArea(c.area, c.rect);
    EXPECT_EQ(fitted.topLeft(), c.expected) << c.rect.x() << "," << c.rect.y();
    // Only the corner may move. The rectangle wider than the work area keeps its size and still
    // sticks out on the right.
    EXPECT_EQ(fitted.size(), c.rect.size());
  }
  // The optional third argument replaces the margin of 50, so a rectangle in the corner goes to
  // 10, 10.
  EXPECT_EQ(FitRectToWorkArea(screen, QRect(0, 0, 100, 100), 10).topLeft(), QPoint(10, 10));
}

TEST(SetFormPosition, NegativeCoordinateKeepsTheCurrentOne) {
  QDialog form;
  form.resize(200, 100);
  form.move(30, 40);
  // Each coordinate is judged on its own: x is -1 and stays 30, while y moves from 40 to 50. The
  // second call does the reverse and must keep this 50.
  SetFormPosition(&form, QPoint(-1, 50));
  EXPECT_EQ(form.pos(), QPoint(30, 50));
  SetFormPosition(&form, QPoint(60, -1));
  EXPECT_EQ(form.pos(), QPoint(60, 50));
}

TEST(SetFormPosition, AboveMakesThePointTheBottom) {
  QDialog form;
  form.resize(200, 100);
  // With the third argument true, y is where the form ends: 300 less its height of 100 gives 200.
  // x is used as it stands.
  SetFormPosition(&form, QPoint(50, 300), true);
  EXPECT_EQ(form.pos(), QPoint(50, 200));
}

TEST(SetFormPosition, CentresOnScreenAndOnMainForm) {
  const QRect area = workArea();
  QDialog form;
  form.resize(200, 100);
  SetFormPosition(&form, CenterOnScreen, false, dmPrimary);
  // The form was never shown and so has no frame yet, which is why its plain geometry can be
  // compared with the centre of the work area.
  EXPECT_EQ(form.geometry().center(), QRect(area.topLeft(), area.size()).center());

  QWidget main;
  main.setGeometry(area.x() + 10, area.y() + 10, 400, 300);
  main.show();
  // Centring on the main form needs it registered first. The registration is global and main is a
  // local widget, so it is taken back at the end of the test, before the widget is gone.
  SetMainForm(&main);
  SetFormPosition(&form, CenterOnMainForm);
  const QRect mf = main.frameGeometry();
  // Centres on the main form's frame, title bar included, and not on its client area; 200 and 100
  // are the size of the form being placed.
  EXPECT_EQ(form.pos(), QPoint(mf.x() + (mf.width() - 200) / 2, mf.y() + (mf.height() - 100) / 2));
  SetMainForm(nullptr);
}

// The main form can't be centred on itself, so for it CenterOnMainForm falls back to the screen.
// It starts near the corner of the work area, so that a call that did nothing would fail.
TEST(SetFormPosition, MainFormItselfAtMinusOneIsCentredOnTheScreen) {
  const QRect area = workArea();
  QWidget main;
  main.setGeometry(area.x() + 10, area.y() + 10, 200, 100);
  main.show();
  SetMainForm(&main);
  EXPECT_EQ(FormTargetScreen(&main, CenterOnMainForm), QGuiApplication::primaryScreen());
  SetFormPosition(&main, CenterOnMainForm, false, dmPrimary);
  EXPECT_EQ(main.frameGeometry().center(), area.center());
  SetMainForm(nullptr);
}

TEST(SetFormPosition, PointOutsideIsPulledIntoTheWorkArea) {
  const QRect area = workArea();
  QDialog form;
  form.resize(200, 100);
  SetFormPosition(&form, QPoint(area.right() + 500, area.bottom() + 500));
  // Same margins as FitToRect, 20 on the right and 30 at the bottom. The sums use x + width
  // because QRect::right() is one pixel less than that.
  EXPECT_EQ(form.pos(), QPoint(area.x() + area.width() - 200 - 20, area.y() + area.height() - 100 - 30));
  // Only x is outside now, so AdjustFormPosition has to correct x and leave y at 5 below the top
  // of the area.
  form.move(area.right(), area.y() + 5);
  AdjustFormPosition(&form);
  EXPECT_EQ(form.pos(), QPoint(area.x() + area.width() - 200 - 20, area.y() + 5));
}

TEST(ControlPositions, AreScreenCoordinatesOfTheCorners) {
  QWidget top;
  top.setGeometry(100, 80, 300, 200);
  auto *button = new QPushButton(&top);
  button->setGeometry(10, 20, 60, 25);
  top.show();
  // The expected corner is mapped through the parent, independently of the button's own mapping
  // that is being tested.
  const QPoint origin = top.mapToGlobal(QPoint(10, 20));
  EXPECT_EQ(GetControlTopLeft(button), origin);
  EXPECT_EQ(GetControlBottomLeft(button), origin + QPoint(0, 25));
  // The offset is added to the corner: 25 for the button's height and 4 more make 29. The corners
  // use the full width and height, so they lie just past the last pixel, unlike
  // QRect::bottomRight().
  EXPECT_EQ(GetControlBottomLeftXY(button, 3, 4), origin + QPoint(3, 29));
  EXPECT_EQ(GetControlTopRight(button, QPoint(1, 1)), origin + QPoint(61, 1));
  EXPECT_EQ(GetControlBottomRight(button), origin + QPoint(60, 25));
  // A window without parent gives its own position.
  EXPECT_EQ(GetControlTopLeft(&top), top.pos());
}

TEST(TextMeasure, LinesWidthsAndHeights) {
  const QFont font = QGuiApplication::font();
  const QFontMetrics fm(font);
  // The count is the number of line breaks plus one, so even an empty text has one line; "\r\n"
  // counts as a single break.
  EXPECT_EQ(GetLineCount(QString()), 1);
  EXPECT_EQ(GetLineCount(QStringLiteral("a\r\nb")), 2);
  EXPECT_EQ(GetLineCount(QStringLiteral("a\r\nb\r\n")), 3);  // trailing break: empty last line
  EXPECT_EQ(GetLineCount(QStringLiteral("a\nb\nc")), 3);
  const QString two = QStringLiteral("short\r\nthe longer line");
  const QSize sz = GetTextSize(two, font);
  EXPECT_EQ(sz.height(), 2 * GetTextSize(QStringLiteral("X"), font).height());
  // The second line is the wider one, so a width taken from the first line alone would fail; the
  // list below has its widest entry in the middle for the same reason.
  EXPECT_EQ(sz.width(), fm.horizontalAdvance(QStringLiteral("the longer line")));
  EXPECT_EQ(GetMaxTextWidthForFont(two, font), sz.width());
  EXPECT_EQ(GetMaxListWidth({QStringLiteral("a"), QStringLiteral("abcdef"), QStringLiteral("abc")}, font),
            fm.horizontalAdvance(QStringLiteral("abcdef")));
  EXPECT_EQ(GetTextWidth(QStringLiteral("abc"), font), fm.horizontalAdvance(QStringLiteral("abc")));
}

TEST(TextMeasure, WrapBreaksLongPathsToTheWidth) {
  const QFont font = QGuiApplication::font();
  QString path = QStringLiteral("/home/user");
  for (int i = 0; i < 40; ++i) path += QStringLiteral("/folder%1").arg(i);
  const int maxWidth = 300;
  // The break already in the text is kept, and the path, which has no spaces to wrap at, must be
  // broken inside to fit the 300 pixels.
  const QStringList lines = WrapTextLines(QStringLiteral("Cannot open:\r\n") + path, font, maxWidth);
  ASSERT_GT(lines.size(), 2);
  EXPECT_EQ(lines.first(), QStringLiteral("Cannot open:"));
  for (const QString &l : lines) EXPECT_LE(GetTextWidth(l, font), maxWidth) << l.toStdString();
  // Joined without a separator, the pieces must give the path exactly, so wrapping may neither
  // drop a character nor add a hyphen or space.
  EXPECT_EQ(lines.mid(1).join(QString()), path);  // nothing lost
}

TEST(Scaling, DesignSizesStandAsGiven) {
  QWidget w;
  EXPECT_EQ(ScaleToFormDpi(20, &w), 20);
  EXPECT_EQ(ScaleToMonitorDpi(30, QGuiApplication::primaryScreen()), 30);
  EXPECT_EQ(ScaleFromDpiToForm(120, 120, &w), 96);
  EXPECT_EQ(ScaleFromDpiToForm(25, 192, &w), 13);  // 12.5 rounds up
  // Halves are rounded away from zero, so -12.5 gives -13 and not -12.
  EXPECT_EQ(MulDivRound(-25, 96, 192), -13);
}

TEST(Scaling, ComboItemHeightsFollowTheResolution) {
  QWidget w;
  auto *owner = new QComboBox(&w);
  // Only combo boxes carrying this property are scaled. The plain one must not gain it, which the
  // last check makes sure of.
  owner->setProperty("bvItemHeight", 20);
  auto *plain = new QComboBox(&w);
  ScaleComboItemHeights(&w, 96, 96);
  EXPECT_EQ(owner->property("bvItemHeight").toInt(), 20);
  // From 96 to 144 is a factor of 1.5, so 20 becomes 30. The result is written back to the
  // property, so each call starts from the last value and not from the original one.
  ScaleComboItemHeights(&w, 96, 144);
  EXPECT_EQ(owner->property("bvItemHeight").toInt(), 30);
  EXPECT_FALSE(plain->property("bvItemHeight").isValid());
}

TEST(ReadOnlyTabStops, OnlyLabelsAndReadOnlyEditsChange) {
  QWidget w;
  auto *label = new QLabel(QStringLiteral("Path:"), &w);
  auto *ro = new QLineEdit(&w);
  ro->setReadOnly(true);
  auto *rw = new QLineEdit(&w);
  auto *memo = new QPlainTextEdit(&w);
  memo->setReadOnly(true);
  SetReadOnlyTabStops(&w, true);
  // Tests just the Tab bit, since a policy such as Qt::StrongFocus also allows focus by click.
  EXPECT_TRUE(label->focusPolicy() & Qt::TabFocus);
  EXPECT_TRUE(ro->focusPolicy() & Qt::TabFocus);
  EXPECT_TRUE(memo->focusPolicy() & Qt::TabFocus);
  // An editable field keeps Qt's default policy both when the tab stops are switched on and when
  // they are switched off again.
  EXPECT_EQ(rw->focusPolicy(), Qt::StrongFocus);
  SetReadOnlyTabStops(&w, false);
  EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(ro->focusPolicy(), Qt::ClickFocus);  // still selectable with the mouse
  EXPECT_EQ(rw->focusPolicy(), Qt::StrongFocus);
}

TEST(ClientSize, FollowsTheButton) {
  QWidget form;
  form.resize(300, 200);
  auto *b = new QPushButton(&form);
  b->setGeometry(100, 120, 80, 30);
  // The width becomes the button's right edge plus the margin, 100 + 80 + 5 = 185, and the height
  // stays 200. AdjustClientSize does the same for the height: 120 + 30 + 5 = 155.
  AdjustClientWidth(&form, b, 5);
  EXPECT_EQ(form.size(), QSize(185, 200));
  AdjustClientSize(&form, b, 5);
  EXPECT_EQ(form.size(), QSize(185, 155));
}

}  // namespace
