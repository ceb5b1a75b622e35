// The pop-up list selector: its size from the entries, what a click, Enter,
// Esc and a click elsewhere report, the entries' numbers and order.
#include "FocusChain.h"
#include "TestEnv.h"
#include "ui/lists/ListSelectDialog.h"
#include "ui/forms/WinUtils.h"
#include "ui/look/StyleUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <optional>

namespace {

// The numbers are padded to two digits, "Entry 00" to "Entry 19" for 20, so sorting by text keeps
// them in counting order up to 100 entries.
QStringList numbered(int n) {
  QStringList out;
  for (int i = 0; i < n; ++i) out << QStringLiteral("Entry %1").arg(i, 2, 10, QLatin1Char('0'));
  return out;
}

// The point is in the coordinates of the list's viewport, so a click has to be sent there and not
// to the list. The row counts in the present order, after any sorting.
QPoint rowCentre(TListSelectDialog &d, int row) {
  return d.lbSelect->visualItemRect(d.lbSelect->item(row)).center();
}

TEST(ListSelectDialog, EmptyListIsNotShown) {
  TListSelectDialog d;
  d.ShowList(QPoint(100, 100));
  EXPECT_FALSE(d.isVisible());
}

TEST(ListSelectDialog, HeightFollowsTheEntriesUnlessAShorterOneIsAsked) {
  struct Case {
    // Full height is 17 for each entry plus 6: 20 * 17 + 6 = 346 and 3 * 17 + 6 = 57. The asked
    // height counts only below the entries' own 340, so 339 is taken as it is and 340 already
    // gives 346. Zero asks for nothing.
    int Entries, Asked, Height;
  } cases[] = {{20, 200, 200}, {20, 0, 346}, {3, 200, 57}, {3, 0, 57}, {20, 339, 339}, {20, 340, 346}, {20, 400, 346}};
  for (const Case &c : cases) {
    TListSelectDialog d;
    // The heights in the table are worked out from 17, so with another entry height they would
    // mean nothing.
    ASSERT_EQ(d.ItemHeight(), 17);  // the design's height with the usual font
    for (const QString &s : numbered(c.Entries)) d.Add(s);
    d.ShowList(QPoint(50, 50), c.Asked);
    EXPECT_EQ(d.height(), c.Height) << c.Entries << " " << c.Asked;
    d.close();
  }
}

TEST(ListSelectDialog, LargeFontGetsTallerEntries) {
  TListSelectDialog d;
  QFont f = d.lbSelect->font();
  f.setPointSize(24);
  // Set before the entries are measured, since the height of an entry comes from the list's font.
  d.lbSelect->setFont(f);
  for (const QString &s : numbered(5)) d.Add(s);
  const int h = d.ItemHeight();
  // An entry may be taller than a line of text but not lower, or letters would be cut off.
  EXPECT_GE(h, QFontMetrics(f).height());
  d.ShowList(QPoint(50, 50));
  // The positions of the entries are asked for below, so the window has to be on the screen and
  // laid out first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, bvtest::kWaitGuardMs));
  EXPECT_EQ(d.height(), 5 * h + 6);
  EXPECT_EQ(d.lbSelect->visualItemRect(d.lbSelect->item(1)).height(), h);
  // All five fit: none is scrolled out of sight.
  EXPECT_TRUE(d.lbSelect->viewport()->rect().contains(d.lbSelect->visualItemRect(d.lbSelect->item(4))));
  d.close();
}

TEST(ListSelectDialog, WidthIsTheWidestEntryOrTheMinimumWidth) {
  TListSelectDialog d;
  d.Add(QStringLiteral("Western European (Windows) - (1252)"));
  d.Add(QStringLiteral("UTF-8"));
  const int w = GetMaxListWidth({QStringLiteral("Western European (Windows) - (1252)")}, d.lbSelect->font());
  // A minimum width is used from w + 12 upwards; below that the width is w + 22. For w = 200, a
  // minimum of 212 gives 212, while 211 and 206 give 222, as does no minimum at all.
  const std::pair<int, int> cases[] = {{0, w + 22}, {w + 36, w + 36}, {w + 12, w + 12}, {w + 11, w + 22},
                                       {w + 6, w + 22}};
  for (const auto &[minWidth, width] : cases) {
    d.SetMinWidth(minWidth);
    // The same pop-up is shown again for each case, so the width must be worked out anew at each
    // ShowList and not kept from the last one.
    d.ShowList(QPoint(50, 50));
    EXPECT_EQ(d.width(), width) << minWidth;
    d.close();
  }
}

TEST(ListSelectDialog, ClickReportsTheEntrysNumberAndCloses) {
  TListSelectDialog d;
  std::optional<int> picked;
  d.OnSelect = [&](int v) { picked = v; };
  d.Add(QStringLiteral("cherry"));  // 0
  d.Add(QStringLiteral("apple"));   // 1
  // Add numbers an entry by when it was added, AddItem takes the number given. The number stays
  // with the entry when sorting moves it.
  d.AddItem(QStringLiteral("banana"), 1252);
  EXPECT_EQ(d.GetItem(0), QStringLiteral("apple"));  // sorted
  EXPECT_EQ(d.GetItem(1), QStringLiteral("banana"));
  d.ShowList(QPoint(80, 80));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, bvtest::kWaitGuardMs));
  // Row 1 after sorting is "banana", so 1252 must be reported and not the row.
  QTest::mouseClick(d.lbSelect->viewport(), Qt::LeftButton, {}, rowCentre(d, 1));
  // Reading an empty optional is undefined, so the test stops here if nothing was reported.
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(*picked, 1252);
  EXPECT_FALSE(d.isVisible());
}

TEST(ListSelectDialog, KeyboardPicksWithEnterAndLeavesWithEsc) {
  TListSelectDialog d;
  // Switched off before the entries are added, so they stay in the order given.
  d.SetSorted(false);
  std::optional<int> picked;
  d.OnSelect = [&](int v) { picked = v; };
  for (const QString &s : {QStringLiteral("zulu"), QStringLiteral("alpha"), QStringLiteral("mike")}) d.Add(s);
  EXPECT_EQ(d.GetItem(0), QStringLiteral("zulu"));  // kept in order
  d.ShowList(QPoint(80, 80));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, bvtest::kWaitGuardMs));
  QTest::keyClick(d.lbSelect, Qt::Key_Escape);
  EXPECT_FALSE(d.isVisible());
  EXPECT_FALSE(picked.has_value());

  // The pop-up is used again after Esc: its entries must still be there.
  d.ShowList(QPoint(80, 80));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, bvtest::kWaitGuardMs));
  // Two steps down from the first row reach row 2, "mike", the third one added.
  QTest::keyClick(d.lbSelect, Qt::Key_Down);
  QTest::keyClick(d.lbSelect, Qt::Key_Down);
  QTest::keyClick(d.lbSelect, Qt::Key_Return);
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(*picked, 2);
  EXPECT_FALSE(d.isVisible());
}

TEST(ListSelectDialog, ClickElsewhereClosesWithoutSelecting) {
  QWidget other;
  other.setGeometry(400, 400, 200, 200);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other, bvtest::kWaitGuardMs));
  TListSelectDialog d;
  bool called = false;
  d.OnSelect = [&](int) { called = true; };
  d.AddList({QStringLiteral("one"), QStringLiteral("two")}, QStringLiteral("- "));
  // With a current entry there is something that could be reported by mistake when the pop-up
  // closes.
  d.lbSelect->setCurrentRow(0);
  d.ShowList(QPoint(50, 50));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, bvtest::kWaitGuardMs));
  // A press outside the pop-up goes to the pop-up first, which closes.
  QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(d.width() + 50, d.height() + 50));
  EXPECT_FALSE(d.isVisible());
  EXPECT_FALSE(called);
}

TEST(ListSelectDialog, DropsDownInsideTheWorkArea) {
  TListSelectDialog d;
  for (const QString &s : numbered(8)) d.Add(s);
  // A point far outside any screen, so the pop-up can be inside the work area only if it was moved
  // there.
  d.ShowList(QPoint(100000, 100000));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, bvtest::kWaitGuardMs));
  // The frame is compared and not just the inner area, so borders must fit too.
  EXPECT_TRUE(d.screen()->availableGeometry().contains(d.frameGeometry()));
  d.close();
}

TEST(ListSelectDialog, FiveThousandEntriesAndLongPathsStayOnTheScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QStringList files;
  // The leading number runs from 01 to 25 and starts again. Entry 4321 alone has a name of 300
  // letters, which would make the list far wider than a usual screen if the width were not
  // limited.
  for (int i = 0; i < 5000; ++i)
    files << QStringLiteral("%1: /home/anna/Pictures/Holiday 2026/%2/").arg(i % 25 + 1, 2, 10, QLatin1Char('0')).arg(i) +
                 QString(i == 4321 ? 300 : 10, QLatin1Char('x')) + QStringLiteral(".jpg");
  struct Case {
    const char *what;
    // The first point leaves room to drop down; the second is 60 pixels above the lower edge, too
    // little for a long list.
    QPoint at;
  } cases[] = {{"room below", QPoint(area.x() + 40, area.y() + 100)},
               {"at the bottom", QPoint(area.x() + 40, area.y() + area.height() - 60)}};
  for (const Case &c : cases) {
    TListSelectDialog d;
    d.SetSorted(false);
    d.AddList(files);
    d.ShowList(c.at);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, bvtest::kWaitGuardMs)) << c.what;
    EXPECT_TRUE(area.contains(d.frameGeometry())) << c.what;
    // It scrolls by whole entries, and every entry is there to scroll to.
    EXPECT_EQ((d.lbSelect->viewport()->height()) % d.ItemHeight(), 0) << c.what;
    // A maximum above 0 means that the list is longer than its view and can be scrolled.
    EXPECT_GT(d.lbSelect->verticalScrollBar()->maximum(), 0) << c.what;
    EXPECT_EQ(d.Count(), 5000);
    // Only the upper point has to be kept as the top edge; near the bottom the pop-up may move up
    // to fit.
    if (c.at.y() < area.center().y()) {
      EXPECT_EQ(d.y(), c.at.y()) << "drops down from its point";
    }
    d.close();
  }
}

TEST(ListSelectDialog, TipColoursAndTheSelectionFollowTheLook) {
  TListSelectDialog d;
  d.SetTipColors(true);
  // Done before the look is switched below; the style names are shared by the whole program and
  // are reset at the end for the tests that follow.
  InitStyleNames(QString::fromLatin1(DarkStyleNameWin10));
  for (const bool dark : {true, false}) {
    ASSERT_TRUE(SetDarkMode(dark));
    // Read again in each pass, because switching between dark and light changes the application's
    // palette.
    const QPalette look = QApplication::palette();
    SCOPED_TRACE(dark ? "dark" : "light");
    EXPECT_EQ(d.EntryBackground(false), look.color(QPalette::ToolTipBase));
    EXPECT_EQ(d.EntryText(false), look.color(QPalette::ToolTipText));
    // A selection that fits the list: sky blue on a light one, the look's own on a dark one.
    const QColor selected = d.EntryBackground(true);
    if (dark) {
      EXPECT_EQ(selected, look.color(QPalette::Highlight));
      // Lightness runs from 0 to 255, so the dark look's selection must lie in the darker half.
      EXPECT_LT(selected.lightness(), 128);
      EXPECT_EQ(d.EntryText(true), look.color(QPalette::HighlightedText));
    } else {
      EXPECT_EQ(selected, QColor(166, 202, 240));
      EXPECT_EQ(d.EntryText(true), QColor(Qt::black));
    }
  }
  ResetStyleNamesForTests();
}

TEST(ListSelectDialog, AssignCopiesEntriesAndSelects) {
  TListSelectDialog d;
  d.Add(QStringLiteral("old"));
  // Takes texts, their numbers and the index of the entry to select. The earlier "old" must be
  // gone, or the count would be 4. These texts are already in sorted order, so index 2 is also row
  // 2.
  d.Assign({QStringLiteral("Automatic"), QStringLiteral("Central European (Windows) - (1250)"),
            QStringLiteral("Western European (Windows) - (1252)")},
           {0, 1250, 1252}, 2);
  ASSERT_EQ(d.Count(), 3);
  EXPECT_EQ(d.GetItem(0), QStringLiteral("Automatic"));
  EXPECT_EQ(d.lbSelect->currentRow(), 2);
  EXPECT_EQ(d.lbSelect->item(2)->data(Qt::UserRole).toInt(), 1252);
  // Sorting moves entries: the index still names the caller's entry.
  d.Assign({QStringLiteral("zeta"), QStringLiteral("beta"), QStringLiteral("alpha")}, {26, 2, 1}, 0);
  EXPECT_EQ(d.lbSelect->currentItem()->text(), QStringLiteral("zeta"));
  EXPECT_EQ(d.lbSelect->currentRow(), 2);
  d.Assign({QStringLiteral("Automatic"), QStringLiteral("Central European (Windows) - (1250)"),
            QStringLiteral("Western European (Windows) - (1252)")},
           {0, 1250, 1252}, 2);
  d.AddList({QStringLiteral("x")}, QStringLiteral("pre-"));
  EXPECT_EQ(d.GetItem(3), QStringLiteral("pre-x"));
  // The number is 0 and not 3, though three entries stand before it, so a number need not be
  // unique: "Automatic" has 0 as well.
  EXPECT_EQ(d.lbSelect->item(3)->data(Qt::UserRole).toInt(), 0);
  // A row beyond the last gives an empty text, so callers need not check the count first.
  EXPECT_TRUE(d.GetItem(9).isEmpty());
  d.Clear();
  EXPECT_EQ(d.Count(), 0);
}

TEST(ListSelectDialog, ListIsTheOnlyTabStopAndIsNamed) {
  TListSelectDialog d;
  d.Add(QStringLiteral("one"));
  d.ShowList(QPoint(50, 50));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, bvtest::kWaitGuardMs));
  // Taken while the pop-up is shown, with one entry in it, as an empty list would not open.
  const TFocusChain chain = FocusChain(&d);
  EXPECT_EQ(chain.Widgets(), QList<QWidget *>{d.lbSelect}) << chain.Describe().toStdString();
  EXPECT_TRUE(chain.Unnamed().isEmpty());
  d.close();
}

}  // namespace
