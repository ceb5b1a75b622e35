// The dialog base every form uses: modal results from buttons, Esc, Enter and
// the close box, F11 hints, read-only tab stops for screen readers, placement.
#include "BuConsts.h"
#include "ui/forms/BvDialog.h"
#include "ui/controls/KxButtons.h"
#include "QtPrinters.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// A small form built the way every form of the suite is.
class TSampleDialog : public TBvDialog {
 public:
  // Passing false leaves CancelBtn null, which gives the tests a form where Esc has no button to
  // click. Object names are set by hand because findChild looks controls up by them.
  explicit TSampleDialog(bool withCancel = true) : TBvDialog(nullptr, DialogsDomain) {
    setObjectName(QStringLiteral("SampleDialog"));
    setWindowTitle(Tr("Sample"));
    resize(320, 160);
    imlGlyphs = new TSvgIconList(this, 24);
    imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
    imlGlyphs->AddNames({QStringLiteral("ok"), QStringLiteral("cancel")});
    laPath = new QLabel(Tr("Path:"), this);
    laPath->setObjectName(QStringLiteral("laPath"));
    laPath->setGeometry(10, 10, 60, 20);
    edPath = new QLineEdit(this);
    edPath->setObjectName(QStringLiteral("edPath"));
    edPath->setGeometry(80, 10, 200, 24);
    // This field carries both a placeholder and a tooltip, while edInfo has a tooltip alone. The
    // F11 test can therefore tell which text wins: it expects the placeholder here and the tooltip
    // there.
    edPath->setPlaceholderText(QStringLiteral("Folder of the backup"));
    edPath->setToolTip(QStringLiteral("Not shown: the text hint comes first"));
    edInfo = new QLineEdit(QStringLiteral("read only"), this);
    edInfo->setObjectName(QStringLiteral("edInfo"));
    edInfo->setReadOnly(true);
    edInfo->setGeometry(80, 40, 200, 24);
    edInfo->setToolTip(QStringLiteral("Where the log goes"));
    OKBtn = new TKxButton(Tr("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->SetImages(imlGlyphs);
    OKBtn->SetImageIndex(0);
    OKBtn->SetLayout(blGlyphLeft);
    OKBtn->SetModalResult(mrOk);
    OKBtn->setDefault(true);
    OKBtn->setGeometry(110, 110, 96, 36);
    if (withCancel) {
      CancelBtn = new TKxButton(Tr("Cancel"), this);
      CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
      CancelBtn->SetImages(imlGlyphs);
      CancelBtn->SetImageIndex(1);
      CancelBtn->SetLayout(blGlyphLeft);
      // A result of its own, so that the tests see Esc went through the button.
      CancelBtn->SetModalResult(mrAbort);
      // SetCancel marks the button Esc is to click, and CancelButton() is expected to return it.
      // The modal result alone would not single it out.
      CancelBtn->SetCancel(true);
      CancelBtn->setGeometry(214, 110, 96, 36);
    }
    LoadIcons({imlGlyphs});
  }
  TSvgIconList *imlGlyphs;
  QLabel *laPath;
  QLineEdit *edPath;
  QLineEdit *edInfo;
  TKxButton *OKBtn;
  // Stays null when the form is built with withCancel false, so a test using that variant must not
  // touch it.
  TKxButton *CancelBtn = nullptr;
};

// Runs the dialog modally; `act` runs once it is shown.
int runWith(TBvDialog &d, std::function<void()> act, const QPoint &pos = CenterOnMainForm) {
  // ShowModalAt blocks until the dialog closes, so the action has to be queued first. The zero
  // timer fires once an event loop runs, and with the dialog as its context object it is dropped
  // if the dialog is destroyed earlier.
  QTimer::singleShot(0, &d, [&d, act]() {
    // Keyboard focus belongs to the active window, so without this the setFocus calls in the
    // actions might not take effect.
    QApplication::setActiveWindow(&d);
    act();
    // Ends the modal loop when the action left the dialog open, otherwise the test would hang. A
    // result of -1 therefore tells a test that nothing in its action closed the dialog.
    if (d.isVisible()) d.done(-1);
  });
  return d.ShowModalAt(pos);
}

class BvDialogTest : public ::testing::Test {
 protected:
  // Queued answers and logged messages outlive a single test, so both are emptied here. Otherwise
  // the log sizes checked below would count messages of an earlier test.
  void SetUp() override {
    ClearMessageAnswers();
    TakeMessageLog();
  }
  // ScreenReaderActive is global and one test turns it on. It is reset here and not in that test,
  // so it is restored even when an assertion ends the test early.
  void TearDown() override {
    ClearMessageAnswers();
    ScreenReaderActive = false;
  }
};

// The sample's Cancel button carries mrAbort, so getting mrAbort and not mrCancel proves that the
// key went through the button.
TEST_F(BvDialogTest, EscClicksTheCancelButton) {
  TSampleDialog d;
  EXPECT_EQ(runWith(d, [&]() { QTest::keyClick(d.edPath, Qt::Key_Escape); }), mrAbort);
}

// With no button to supply a result, Esc is expected to close the dialog with mrCancel.
TEST_F(BvDialogTest, EscWithoutCancelButtonCloses) {
  TSampleDialog d(false);
  EXPECT_EQ(runWith(d, [&]() { QTest::keyClick(d.edPath, Qt::Key_Escape); }), mrCancel);
}

// The -1 comes from runWith, so the dialog was still open after the key. Esc must not fall back to
// a plain close just because the button cannot be clicked.
TEST_F(BvDialogTest, EscDoesNothingWhileTheCancelButtonIsDisabled) {
  TSampleDialog d;
  d.CancelBtn->setEnabled(false);
  EXPECT_EQ(runWith(d, [&]() { QTest::keyClick(d.edPath, Qt::Key_Escape); }), -1);
}

// The keys go to the edit field and not to the button, so mrOk shows that Return reached the
// default button from there. The text check confirms that typing before it still landed in the
// field.
TEST_F(BvDialogTest, EnterClicksTheDefaultButton) {
  TSampleDialog d;
  EXPECT_EQ(runWith(d,
                    [&]() {
                      d.edPath->setFocus();
                      QTest::keyClicks(d.edPath, QStringLiteral("/srv"));
                      QTest::keyClick(d.edPath, Qt::Key_Return);
                    }),
            mrOk);
  EXPECT_EQ(d.edPath->text(), QStringLiteral("/srv"));
}

// Closing the window gives mrCancel even though this form has a Cancel button with mrAbort, so the
// close box does not go through that button.
TEST_F(BvDialogTest, CloseBoxGivesCancel) {
  TSampleDialog d;
  EXPECT_EQ(runWith(d, [&]() { d.close(); }), mrCancel);
}

TEST_F(BvDialogTest, F11ShowsTheFocusedControlsHint) {
  TSampleDialog d;
  // Each hint is a modal message that needs an answer, so two are queued for the two fields that
  // have one. The third F11 is on a button without a hint and must add nothing, hence a log of two
  // entries.
  QueueMessageAnswer(mrCancel);
  QueueMessageAnswer(mrCancel);
  runWith(d, [&]() {
    d.edPath->setFocus();
    QTest::keyClick(d.edPath, Qt::Key_F11);
    d.edInfo->setFocus();
    QTest::keyClick(d.edInfo, Qt::Key_F11);
    d.OKBtn->setFocus();  // no hint: nothing is shown
    QTest::keyClick(d.OKBtn, Qt::Key_F11);
    EXPECT_TRUE(d.isVisible());
  });
  const auto log = TakeMessageLog();
  ASSERT_EQ(log.size(), 2);
  EXPECT_EQ(log[0].Type, mdtCustom);
  EXPECT_EQ(log[0].Message, QStringLiteral("Folder of the backup"));
  EXPECT_EQ(log[1].Message, QStringLiteral("Where the log goes"));
}

TEST_F(BvDialogTest, F11InTheHintClosesOnlyTheHint) {
  TSampleDialog d;
  bool hintShown = false;
  QueueMessageAction([&](TShowMsgDialog &hint) {
    hintShown = hint.isVisible();
    // The key goes to whichever control of the hint has the focus, or to the hint window itself if
    // none has. The same key opened the hint, so this checks that F11 neither opens a second one
    // nor reaches the form beneath.
    QTest::keyClick(hint.focusWidget() ? hint.focusWidget() : &hint, Qt::Key_F11);
  });
  const int r = runWith(d, [&]() {
    d.edPath->setFocus();
    QTest::keyClick(d.edPath, Qt::Key_F11);
    EXPECT_TRUE(d.isVisible());
  });
  EXPECT_TRUE(hintShown);
  // The form survived the F11 that closed the hint and was ended by runWith.
  EXPECT_EQ(r, -1);
  const auto log = TakeMessageLog();
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0].Answer, mrCancel);
}

TEST_F(BvDialogTest, ReadOnlyFieldsAreTabStopsOnlyForScreenReaders) {
  {
    TSampleDialog d;
    runWith(d, [&]() {
      EXPECT_EQ(d.laPath->focusPolicy(), Qt::NoFocus);
      // Only the Tab bit is tested, so the field may still accept focus by mouse click.
      EXPECT_FALSE(d.edInfo->focusPolicy() & Qt::TabFocus);
    });
  }
  // The flag is set before a fresh dialog is built and shown, so the test does not depend on an
  // open form following a later change. The editable field keeps StrongFocus either way.
  ScreenReaderActive = true;
  TSampleDialog d;
  runWith(d, [&]() {
    EXPECT_TRUE(d.laPath->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(d.edInfo->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(d.edPath->focusPolicy(), Qt::StrongFocus);
  });
}

TEST_F(BvDialogTest, PlacedAtItsPointInsideTheWorkArea) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  TSampleDialog d;
  runWith(
      d, [&]() { EXPECT_EQ(d.pos(), QPoint(25, 35)); }, QPoint(25, 35));
  // A point far outside is pulled back until the frame ends 20 pixels before the right edge and 30
  // before the bottom edge of the work area. For an area of 1920 by 1080 at the origin, the frame
  // ends at 1900 and 1050. Position plus size is used because QRect::right() is one less than that
  // sum.
  runWith(
      d,
      [&]() {
        const QRect f = d.frameGeometry();
        EXPECT_EQ(f.x() + f.width(), area.x() + area.width() - 20);
        EXPECT_EQ(f.y() + f.height(), area.y() + area.height() - 30);
      },
      QPoint(5000, 5000));
  runWith(
      d,
      [&]() {
        const QRect f = d.frameGeometry();
        // The division is by whole numbers: an area 1920 wide and a frame 320 wide give an offset
        // of 800. Only the horizontal position is checked.
        EXPECT_EQ(f.x(), area.x() + (area.width() - f.width()) / 2);
      },
      CenterOnScreen);
}

TEST_F(BvDialogTest, ControlsCarryTheirNamesAndTexts) {
  TSampleDialog d;
  EXPECT_EQ(d.findChild<TKxButton *>(QStringLiteral("OKBtn")), d.OKBtn);
  EXPECT_EQ(d.findChild<TSvgIconList *>(QStringLiteral("imlGlyphs")), d.imlGlyphs);
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Sample"));  // no catalogue: the text as written
  EXPECT_EQ(d.CancelButton(), d.CancelBtn);
}

}  // namespace
