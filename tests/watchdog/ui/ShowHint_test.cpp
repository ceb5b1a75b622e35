// The timed hint window: nothing for an empty text, its size from the text,
// icon and button, its place, the timer that closes it, and that it never
// waits for a person.
#include "DialogDriver.h"
#include "FocusChain.h"
#include "TestEnv.h"
#include "ui/controls/KxButtons.h"
#include "watchdog/ui/ShowHint.h"
#include "QtPrinters.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

// Checks the hint window that appears beside the user's work and never blocks it. Execute takes
// place, type, title, text and a delay in seconds, sizes the window to the text, shows it and
// returns, so the tests wait for exposure before they measure. ShowHintWindow does the same on one
// shared window that frmShowHint() returns. In headless mode Execute writes to the message log
// instead. The main form is program-wide state used for centring, which the fixture resets after
// each test.
class ShowHintTest : public TModalTest {
 protected:
  void TearDown() override {
    TModalTest::TearDown();
    // The placement test registers a local widget that is gone by the time this runs, so the next
    // test must not find it as main form.
    SetMainForm(nullptr);
  }
};

// Every control lies inside the client area and the text stays clear of "Close".
void expectLaidOut(const TfrmShowHint &h) {
  const QRect client = h.rect();
  EXPECT_TRUE(client.contains(h.stInfo->geometry())) << h.stInfo->geometry().x();
  EXPECT_TRUE(client.contains(h.btClose->geometry()));
  // QRect::bottom() is the last row inside the rectangle. A label with top 10 and height 20 ends
  // at 29, so the button may start at 39 at the earliest, which leaves nine free rows.
  EXPECT_LE(h.stInfo->geometry().bottom(), h.btClose->geometry().top() - 10);
  // A hint of type htNoIcon hides the picture, and its geometry then says nothing about the
  // layout.
  if (h.imgIcon->isVisible()) {
    EXPECT_LE(h.imgIcon->geometry().right(), h.stInfo->geometry().left());
    EXPECT_LE(h.imgIcon->geometry().bottom(), h.btClose->geometry().top() - 10);
  }
  // The whole label text is visible.
  const QSize need = h.stInfo->sizeHint();
  // A label smaller than its size hint would cut off text even though it lies inside the window.
  EXPECT_GE(h.stInfo->width(), need.width());
  EXPECT_GE(h.stInfo->height(), need.height());
}

TEST_F(ShowHintTest, AnEmptyTextShowsNothing) {
  TfrmShowHint h;
  // The delay of 5 shows that the empty text wins: no window and no running timer.
  h.Execute(QPoint(100, 100), htInformation, "Title", QString(), 5);
  EXPECT_FALSE(h.isVisible());
  EXPECT_FALSE(h.Timer->isActive());
  ShowHintWindow(QPoint(100, 100), htInformation, "Title", QString(), 0);
  // Both outcomes are accepted: the shared window was never created, or it exists from an earlier
  // hint and is hidden.
  if (frmShowHint()) {
    EXPECT_FALSE(frmShowHint()->isVisible());
  }
}

TEST_F(ShowHintTest, SizeFollowsTextIconAndButton) {
  // The expected button size, used in the formulas below and compared with the real button at the
  // end of each round.
  const int bw = 100, bh = 30;
  struct Case {
    const char *What;
    int Type;
    QString Text;
  } cases[] = {
      {"short with icon", htWarning, "Hi"},
      {"short without icon", htNoIcon, "Hi"},
      {"one long line", htInformation, QString("The destination is not available: ") + QString(60, 'x')},
      {"many lines", htError, "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix"},
      {"many lines, no icon", htNoIcon, "one\ntwo\nthree\nfour"},
  };
  for (const Case &c : cases) {
    TfrmShowHint h;
    h.Execute(QPoint(50, 50), c.Type, "Hint", c.Text, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h, bvtest::kWaitGuardMs)) << c.What;
    const bool icon = c.Type != htNoIcon;
    EXPECT_EQ(h.imgIcon->isVisible(), icon) << c.What;
    if (icon) {
      // The type doubles as the index of the picture, so the order of the icon list and the values
      // of the types must stay in step.
      EXPECT_EQ(h.imgIcon->ImageIndex(), c.Type) << c.What;
    }
    EXPECT_EQ(h.windowTitle(), "Hint");
    // FHint keeps the text exactly as passed, "\r\n" included.
    EXPECT_EQ(h.FHint, c.Text);

    const int textLeft = h.stInfo->x();
    const int textTop = h.stInfo->y();
    const QSize t = h.stInfo->size();
    // The label's own position serves as the margin. With the label at x 50, y 10 and 40 wide, the
    // button decides: max(40, 150) + 20 + 50 = 220. A label 300 wide gives 370.
    EXPECT_EQ(h.width(), std::max(t.width(), bw + textLeft) + 2 * textTop + textLeft) << c.What;
    // A short text still gets a minimum height. With y 10 and a label 16 high it is 42 with an
    // icon and 20 without, so the window is 102 or 80 high.
    const int textHeight = std::max(t.height(), icon ? textTop + 32 : 2 * textTop);
    EXPECT_EQ(h.height(), textHeight + 3 * 10 + bh) << c.What;
    EXPECT_EQ(h.btClose->size(), QSize(bw, bh));
    expectLaidOut(h);
    h.close();
  }
}

TEST_F(ShowHintTest, ALineWiderThanTheScreenIsBrokenSoCloseStaysOnIt) {
  TfrmShowHint h;
  // Runs of 400 and 300 letters without a space: breaking at words alone could not make this fit.
  const QString path = "/media/backup/" + QString(400, 'd') + "/" + QString(300, 'f');
  h.Execute(QPoint(0, 0), htWarning, "Hint", "Not reachable: " + path, 0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&h, bvtest::kWaitGuardMs));
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE(h.frameGeometry().width(), area.width());
  EXPECT_TRUE(area.contains(h.frameGeometry()));
  // Taking the line breaks out must give back the full text, so breaking may insert "\n" but not
  // lose or replace a character.
  EXPECT_EQ(h.stInfo->text().remove('\n'), "Not reachable: " + path);
  expectLaidOut(h);
  h.close();
}

TEST_F(ShowHintTest, TheTimerClosesItAndItNeverWaits) {
  TfrmShowHint h;
  h.Execute(QPoint(200, 200), htInformation, "Hint", "Closing soon", 1);
  // Execute returned at once: the window is up and nothing modal holds the program.
  EXPECT_TRUE(h.isVisible());
  EXPECT_FALSE(h.isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(h.Timer->isActive());
  // The delay of 1 is in seconds, the timer counts milliseconds.
  EXPECT_EQ(h.Timer->interval(), 1000);
  // Keeps processing events while it waits; without them the timer could not fire.
  QTRY_VERIFY_WITH_TIMEOUT(!h.isVisible(), bvtest::kWaitGuardMs);

  // Without a delay it stays until "Close".
  h.Execute(QPoint(200, 200), htInformation, "Hint", "Stays", 0);
  EXPECT_FALSE(h.Timer->isActive());
  EXPECT_TRUE(h.isVisible());
  h.btClose->click();
  EXPECT_FALSE(h.isVisible());
}

TEST_F(ShowHintTest, PlacedAtThePointOrCentredOnTheMainForm) {
  QWidget main;
  main.setGeometry(300, 200, 600, 400);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, bvtest::kWaitGuardMs));
  SetMainForm(&main);
  TfrmShowHint h;
  h.Execute(QPoint(120, 90), htInformation, "Hint", "At a point", 0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&h, bvtest::kWaitGuardMs));
  // frameGeometry() includes the window frame: the outer corner lies at the point, not the client
  // area.
  EXPECT_EQ(h.frameGeometry().topLeft(), QPoint(120, 90));
  h.close();
  // The point (-1, -1) asks for centring on the main form instead of naming a place.
  h.Execute(QPoint(-1, -1), htWarning, "Hint", "Centred", 0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&h, bvtest::kWaitGuardMs));
  // QRect::center() rounds to whole pixels, so odd and even sizes may differ by one.
  EXPECT_LE(std::abs(h.frameGeometry().center().x() - main.frameGeometry().center().x()), 1);
  EXPECT_LE(std::abs(h.frameGeometry().center().y() - main.frameGeometry().center().y()), 1);
  h.close();
  // Near the screen's corner it is moved inside the work area.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // Starting five pixels from the corner, nearly all of the window would lie outside the work
  // area.
  h.Execute(area.bottomRight() - QPoint(5, 5), htWarning, "Hint", "In the corner", 0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&h, bvtest::kWaitGuardMs));
  EXPECT_TRUE(area.contains(h.frameGeometry()));
  h.close();
}

TEST_F(ShowHintTest, OneWindowServesTheProgramAndANewHintReplacesTheOld) {
  ShowHintWindow(QPoint(10, 10), htInformation, "First", "First hint", 0);
  TfrmShowHint *h = frmShowHint();
  ASSERT_NE(h, nullptr);
  // Asking for creation again returns the existing window, so pointers to it stay usable.
  EXPECT_EQ(CreateShowHint(), h);
  EXPECT_TRUE(h->isVisible());
  ShowHintWindow(QPoint(10, 10), htError, "Second", "Second hint", 0);
  EXPECT_EQ(frmShowHint(), h);
  EXPECT_EQ(h->windowTitle(), "Second");
  EXPECT_EQ(h->stInfo->text(), "Second hint");
  // The window is shared, so it is closed here rather than left open for the next test.
  h->close();
}

TEST_F(ShowHintTest, WithoutADisplayTheHintIsReportedNotShown) {
  SetHeadlessMessages(hmOn);
  TfrmShowHint h;
  h.Execute(QPoint(-1, -1), htWarning, "BvWatchdog", "Destination not available", 0);
  EXPECT_FALSE(h.isVisible());
  const QList<TMessageRequest> log = TakeMessageLog();
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log.at(0).Title, "BvWatchdog");
  EXPECT_EQ(log.at(0).Message, "Destination not available");
  // The hint type is translated to the matching message type for the log.
  EXPECT_EQ(log.at(0).Type, mdtWarning);
  EXPECT_FALSE(log.at(0).Shown);

  // An answer queued for a dialog that waits stays for that dialog.
  QueueMessageAnswer(mrYes);
  h.Execute(QPoint(-1, -1), htWarning, "BvWatchdog", "Destination not available", 0);
  EXPECT_FALSE(h.isVisible());
  // A hint has no result to give back, so it must not use up the queued answer; a later dialog
  // would otherwise miss it.
  EXPECT_EQ(PendingMessageAnswers(), 1);
  // The queue outlives this window, and the leftover answer would reach the next dialog that asks.
  ClearMessageAnswers();
}

TEST_F(ShowHintTest, CloseHasTheFocusAndIsNamed) {
  TfrmShowHint h;
  h.Execute(QPoint(100, 100), htWarning, "Hint", "Text to read", 0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&h, bvtest::kWaitGuardMs));
  // With the focus on the button the hint can be dismissed from the keyboard straight away.
  EXPECT_EQ(h.focusWidget(), h.btClose);
  const TFocusChain chain = FocusChain(&h);
  EXPECT_TRUE(chain.Unnamed().isEmpty()) << chain.Describe().toStdString();
  EXPECT_TRUE(chain.PlainNames().contains("Close")) << chain.Describe().toStdString();
  h.close();
}

TEST_F(ShowHintTest, EscClosesIt) {
  TfrmShowHint h;
  h.Execute(QPoint(100, 100), htInformation, "Hint", "Text", 0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&h, bvtest::kWaitGuardMs));
  QApplication::setActiveWindow(&h);
  // The key goes to the child that has the focus, as a typed one would, and to the window itself
  // if there is none.
  QTest::keyClick(h.focusWidget() ? h.focusWidget() : &h, Qt::Key_Escape);
  EXPECT_FALSE(h.isVisible());
}

}  // namespace
