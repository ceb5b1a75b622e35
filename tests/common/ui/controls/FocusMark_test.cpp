// Lists and read-only text views show where the keyboard is: an empty list and
// a log draw a frame in the selection colour while they have the focus; a list
// with entries marks its current entry itself.
#include "ui/controls/FocusMark.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A guard against a test that never ends, long enough for a loaded machine.
constexpr int kWaitMs = bvtest::kWaitGuardMs;

// The colour of the view's edge, half-way down its left side.
QColor EdgeColour(QAbstractScrollArea *view) {
  const QImage shot = view->viewport()->grab().toImage();
  return shot.pixelColor(0, shot.height() / 2);
}

TEST(FocusMark, EmptyListsAndLogsShowTheFocusAListWithEntriesMarksItsEntry) {
  QWidget window;
  auto *layout = new QVBoxLayout(&window);
  auto *empty = new QListWidget(&window);
  auto *filled = new QListWidget(&window);
  filled->addItem(QStringLiteral("01: /home/anna/Notes"));
  auto *log = new QPlainTextEdit(&window);
  log->setReadOnly(true);
  auto *editor = new QPlainTextEdit(&window);  // has a caret of its own
  auto *viewer = new QPlainTextEdit(&window);  // read-only, but the keyboard moves a caret through it
  viewer->setReadOnly(true);
  viewer->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  for (QWidget *w : {static_cast<QWidget *>(empty), static_cast<QWidget *>(filled), static_cast<QWidget *>(log),
                     static_cast<QWidget *>(editor), static_cast<QWidget *>(viewer)})
    layout->addWidget(w);
  ShowFocusMarks(&window);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kWaitMs));
  const QColor mark = window.palette().color(QPalette::Highlight);

  struct Case {
    const char *what;
    QAbstractScrollArea *view;
    bool marked;
  } cases[] = {{"empty list", empty, true}, {"list with an entry", filled, false}, {"log", log, true},
               {"editor", editor, false}, {"viewer with a caret", viewer, false}};
  for (const Case &c : cases) {
    c.view->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.view->hasFocus(); }, kWaitMs)) << c.what;
    EXPECT_EQ(FocusMarkShown(c.view), c.marked) << c.what;
    EXPECT_EQ(EdgeColour(c.view) == mark, c.marked) << c.what;
  }
  // Without the focus no frame; an entry added to the empty list takes the mark's place.
  filled->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return filled->hasFocus(); }, kWaitMs));
  EXPECT_FALSE(FocusMarkShown(empty));
  EXPECT_NE(EdgeColour(empty), mark);
  empty->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return empty->hasFocus(); }, kWaitMs));
  empty->addItem(QStringLiteral("now with an entry"));
  EXPECT_FALSE(FocusMarkShown(empty));
}

// A program's own main window is no dialog of the toolkit: it is marked as it
// shows, once the program has asked for it; a window shown before is not.
TEST(FocusMark, EveryWindowShownMarksItsViewsOnceAskedFor) {
  const auto shownWithEmptyList = [](QWidget &window) {
    auto *list = new QListWidget(&window);
    (new QVBoxLayout(&window))->addWidget(list);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window, kWaitMs));
    list->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, kWaitMs));
    return list;
  };
  QWidget before;
  const QColor mark = before.palette().color(QPalette::Highlight);
  EXPECT_NE(EdgeColour(shownWithEmptyList(before)), mark);
  before.hide();
  ShowFocusMarksInEveryWindow(true);
  ShowFocusMarksInEveryWindow(true);  // twice is once
  {
    QWidget main;
    EXPECT_EQ(EdgeColour(shownWithEmptyList(main)), mark);
  }
  ShowFocusMarksInEveryWindow(false);
  QWidget after;
  EXPECT_NE(EdgeColour(shownWithEmptyList(after)), mark);
}

}  // namespace
