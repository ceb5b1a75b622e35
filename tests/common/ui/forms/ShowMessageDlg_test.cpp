// The message dialog as a user meets it: title and text, buttons and what they
// answer, Esc and Enter, the timed close, its size on the screen, and the
// answers given when nobody is there (answer queue, headless run).
#include "ui/controls/KxButtons.h"
#include "QtPrinters.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

namespace {

// Runs the message dialog in three ways: with a queued action that works on the visible window,
// with a queued answer that shows none, and headless, where the default answers. Actions and
// answers must be queued before the call that opens the message, since that call blocks until the
// dialog is closed. What was asked and answered is read afterwards from the message log. Queue,
// log, headless mode and hook are global, so the fixture resets them around the tests.
class MessageTest : public ::testing::Test {
 protected:
  // The log is emptied too, because several tests count its entries from zero.
  void SetUp() override {
    ClearMessageAnswers();
    TakeMessageLog();
    SetHeadlessMessages(hmAuto);
  }
  // The hook goes as well: a test may install one that refers to its own local variables, which
  // are gone by now.
  void TearDown() override {
    ClearMessageAnswers();
    SetHeadlessMessages(hmAuto);
    SetHeadlessMessageHook(nullptr);
  }
};

// Sends a key where a user's key would go: the focused control of the dialog.
void pressKey(TShowMsgDialog &d, Qt::Key key) {
  // The dialog's own focus widget is asked, not the application's, so the key finds its control
  // even when the window is not the active one.
  QWidget *target = d.focusWidget() ? d.focusWidget() : &d;
  QTest::keyClick(target, key);
}

// What the user sees of one button.
struct ButtonView {
  const char *caption;  // nullptr: hidden
  // Index into the dialog's imlGlyphs.
  int glyph;
  // The modal result, which is also what the call returns after a click.
  int result;
  bool isDefault;
};

struct TypeCase {
  const char *name;
  TMsgDialogType type;
  // What the caller asks for. It has no effect when the type lacks that button, as with mbYes on
  // an information.
  TMsgDlgBtn defaultButton;
  const char *title;
  ButtonView left, center, close;
  int esc;    // result of Esc
  int enter;  // result of Enter; -1: Enter does nothing
};

// The same caption can answer differently by type: "&Yes" gives 6 in a confirmation but 1 in
// confirm-error. In confirm-retry-none the caller asks for Yes, which a retry question does not
// have, so no button is the default and Enter does nothing.
const TypeCase kTypes[] = {
    {"information", mdtInformation, mbYes, "Information", {}, {}, {"&Close", 0, 2, true}, 2, 2},
    {"warning", mdtWarning, mbYes, "Warning", {}, {}, {"&Close", 0, 2, true}, 2, 2},
    {"error", mdtError, mbNo, "Error", {}, {}, {"&Close", 0, 2, true}, 2, 2},
    {"confirm-yes", mdtConfirm, mbYes, "Confirm", {}, {"&Yes", 2, 6, true}, {"&No", 3, 7, false}, 7, 6},
    {"confirm-no", mdtConfirm, mbNo, "Confirm", {}, {"&Yes", 2, 6, false}, {"&No", 3, 7, true}, 7, 7},
    {"confirm-error", mdtConfirmError, mbYes, "Error", {}, {"&Yes", 2, 1, true}, {"Cancel", 1, 2, false}, 2, 1},
    {"confirm-retry-none", mdtConfirmRetry, mbYes, "Error", {}, {"&Retry", 4, 4, false}, {"Cancel", 1, 2, false},
     2, -1},
    {"confirm-retry", mdtConfirmRetry, mbRetry, "Error", {}, {"&Retry", 4, 4, true}, {"Cancel", 1, 2, false}, 2,
     4},
    {"confirm-cancel", mdtConfirmCancel, mbCancel, "Confirm", {}, {"&Yes", 2, 6, false}, {"Cancel", 1, 2, true},
     2, 2},
    {"yes-no-cancel", mdtConfirmYesNo, mbNo, "Confirm", {"&Yes", 2, 6, false}, {"&No", 3, 7, true},
     {"Cancel", 1, 2, false}, 2, 7},
};

// GoogleTest finds this by its name and prints the case's name on a failure, not the bytes of the
// struct.
void PrintTo(const TypeCase &c, std::ostream *os) { *os << c.name; }

// The two questions that follow an error carry the error icon; the other questions in the table
// share the default branch.
const char *iconOf(TMsgDialogType t) {
  switch (t) {
    case mdtInformation:
      return "info-blue";
    case mdtWarning:
      return "warning";
    case mdtError:
    case mdtConfirmError:
    case mdtConfirmRetry:
      return "error";
    default:
      return "query-green";
  }
}

class MessageTypeTest : public MessageTest, public ::testing::WithParamInterface<TypeCase> {};

void expectButton(TKxButton *b, const ButtonView &v, const char *which) {
  SCOPED_TRACE(which);
  // A hidden button has nothing more to compare. The ASSERT below leaves only this helper, so the
  // other buttons are still checked.
  if (!v.caption) {
    EXPECT_FALSE(b->isVisible());
    return;
  }
  ASSERT_TRUE(b->isVisible());
  EXPECT_EQ(b->text(), QString::fromUtf8(v.caption));
  EXPECT_EQ(b->ImageIndex(), v.glyph);
  EXPECT_EQ(b->ModalResult(), v.result);
  EXPECT_EQ(b->isDefault(), v.isDefault);
}

TEST_P(MessageTypeTest, ButtonsTitleAndKeys) {
  // Each case opens the dialog five times: once for each of the three buttons, since a click
  // closes it, then once for Esc and once for Enter.
  const TypeCase &c = GetParam();
  // What the user sees, then clicking each visible button.
  for (TKxButton *TShowMsgDialog::*which : {&TShowMsgDialog::btLeft, &TShowMsgDialog::btCenter,
                                            &TShowMsgDialog::btClose}) {
    // Stays -1 when the button is hidden. The action sets it while the call below is still
    // running.
    int expected = -1;
    QueueMessageAction([&](TShowMsgDialog &d) {
      EXPECT_TRUE(d.isVisible());
      EXPECT_EQ(d.windowTitle(), QString::fromUtf8(c.title));
      EXPECT_EQ(d.stInfo->text(), QStringLiteral("Go on?"));
      EXPECT_TRUE(d.imgIcon->isVisible());
      EXPECT_EQ(d.imlIcons->Name(d.imgIcon->ImageIndex()), QString::fromLatin1(iconOf(c.type)));
      expectButton(d.btLeft, c.left, "btLeft");
      expectButton(d.btCenter, c.center, "btCenter");
      expectButton(d.btClose, c.close, "btClose");
      TKxButton *b = d.*which;
      if (b->isVisible()) {
        expected = b->ModalResult();
        QTest::mouseClick(b, Qt::LeftButton);
      } else {
        // The dialog has to be closed somehow or the call would never return. 99 is the result of
        // no button in the table, so it cannot be taken for a click.
        d.done(99);
      }
    });
    const int r = ShowMessageDialog(QPoint(-1, -1), QStringLiteral("Go on?"), 0, c.type, c.defaultButton);
    EXPECT_EQ(r, expected == -1 ? 99 : expected);
  }
  // Esc answers as the closing button.
  QueueMessageAction([](TShowMsgDialog &d) { pressKey(d, Qt::Key_Escape); });
  EXPECT_EQ(ShowMessageDialog(QPoint(-1, -1), QStringLiteral("Go on?"), 0, c.type, c.defaultButton), c.esc);
  // Enter answers as the default button, or does nothing without one.
  QueueMessageAction([](TShowMsgDialog &d) {
    pressKey(d, Qt::Key_Return);
    // Still open means that Enter did nothing. The dialog is then closed with -1, the value the
    // table holds for that case.
    if (d.isVisible()) d.done(-1);
  });
  EXPECT_EQ(ShowMessageDialog(QPoint(-1, -1), QStringLiteral("Go on?"), 0, c.type, c.defaultButton), c.enter);
  // Unattended, the same default answers (Esc's when there is no default button).
  EXPECT_EQ(DefaultMessageAnswer(c.type, c.defaultButton), c.enter == -1 ? c.esc : c.enter);
}

INSTANTIATE_TEST_SUITE_P(Types, MessageTypeTest, ::testing::ValuesIn(kTypes),
                         [](const ::testing::TestParamInfo<TypeCase> &i) {
                           std::string n = i.param.name;
                           // GoogleTest allows no hyphen in a test name, so "confirm-yes" becomes
                           // "confirm_yes".
                           for (char &ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

TEST_F(MessageTest, TitleComesFromTheTextBeforeTheBar) {
  QString title, message;
  SplitMessageText(QStringLiteral("Backup|Done."), title, message);
  EXPECT_EQ(title, QStringLiteral("Backup"));
  EXPECT_EQ(message, QStringLiteral("Done."));
  // Only the first bar separates; later ones stay in the message.
  SplitMessageText(QStringLiteral("a|b|c"), title, message);
  EXPECT_EQ(title, QStringLiteral("a"));
  EXPECT_EQ(message, QStringLiteral("b|c"));
  SplitMessageText(QStringLiteral("no title"), title, message);
  EXPECT_TRUE(title.isEmpty());

  // The same split seen from the window: the part before the bar goes to the title bar and is not
  // repeated in the text.
  QueueMessageAction([](TShowMsgDialog &d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Backup"));
    EXPECT_EQ(d.stInfo->text(), QStringLiteral("Done."));
    d.btClose->click();
  });
  EXPECT_EQ(InfoDialog(QStringLiteral("Backup|Done.")), mrCancel);
  // An empty title before the bar falls back to the type's title.
  QueueMessageAction([](TShowMsgDialog &d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Warning"));
    d.btClose->click();
  });
  ShowTypedMessage(QStringLiteral("|Careful"), mdtWarning);
}

TEST_F(MessageTest, EmptyTextShowsNothing) {
  // With the headless mode off, the 0 can come only from the empty text and not from a default
  // answer.
  SetHeadlessMessages(hmOff);
  EXPECT_EQ(ErrorDialog(QString()), 0);
  TShowMsgDialog d;
  // The dialog itself refuses an empty text too, not just the wrapper. 0 is the result of none of
  // its buttons, so a caller can tell it from an answer.
  EXPECT_EQ(d.Execute(QPoint(-1, -1), QString(), 0, mdtConfirm, mbYes, dmActiveForm), 0);
  EXPECT_TRUE(TakeMessageLog().isEmpty());
}

TEST_F(MessageTest, DelayClosesAfterItsSecondsWithClose) {
  QueueMessageAction([](TShowMsgDialog &d) {
    EXPECT_TRUE(d.RunTimer);
    EXPECT_TRUE(d.Timer->isActive());
    EXPECT_TRUE(d.Timer->isSingleShot());
    // The delay is given in seconds and the timer runs in milliseconds: 5 becomes 5000.
    EXPECT_EQ(d.Timer->interval(), 5000);
    d.TimerTimer();  // the timer's moment, without waiting for it
  });
  // Running out of time counts as the closing button, so the caller gets mrCancel.
  EXPECT_EQ(ErrorDialog(QStringLiteral("Backup failed"), 5), mrCancel);
  // Any key closes a timed dialog at once.
  QueueMessageAction([](TShowMsgDialog &d) { pressKey(d, Qt::Key_A); });
  EXPECT_EQ(InfoDialog(QStringLiteral("Done"), 3), mrCancel);
}

TEST_F(MessageTest, HintStaysLongerForLongerText) {
  // One hundred characters, for which the expected time is 14000 milliseconds.
  const QString hint(100, QLatin1Char('h'));
  EXPECT_EQ(MessageCloseInterval(mdtCustom, 0, hint), 14000);
  // A negative delay counts as none given, so the time again follows the text. A positive one wins
  // over the length: 2 gives 2000.
  EXPECT_EQ(MessageCloseInterval(mdtCustom, -3, hint), 14000);
  EXPECT_EQ(MessageCloseInterval(mdtCustom, 2, hint), 2000);
  // Only the hint type closes by itself. For the others no delay means 0, which is no timer.
  EXPECT_EQ(MessageCloseInterval(mdtInformation, 0, hint), 0);
  QueueMessageAction([&](TShowMsgDialog &d) {
    EXPECT_EQ(d.Timer->interval(), 14000);
    EXPECT_TRUE(d.Timer->isActive());
    EXPECT_TRUE(d.windowTitle().isEmpty());
    EXPECT_FALSE(d.imgIcon->isVisible());
    EXPECT_FALSE(d.btClose->isVisible());
    // Without an icon the text sits in the middle, not where the icon would leave room.
    EXPECT_EQ(d.stInfo->x(), 15);
    // right() is the last pixel inside the label, hence the - 1: the gap on the right equals the
    // 15 on the left.
    EXPECT_EQ(d.width() - d.stInfo->geometry().right() - 1, 15);
    // With no button visible, any key has to close the hint, even one that types nothing.
    pressKey(d, Qt::Key_Shift);
  });
  EXPECT_EQ(ShowTypedMessage(hint, mdtCustom), mrCancel);
}

TEST_F(MessageTest, UntimedDialogWaitsAndF11ClosesIt) {
  QueueMessageAction([](TShowMsgDialog &d) {
    EXPECT_FALSE(d.RunTimer);
    EXPECT_FALSE(d.Timer->isActive());
    // The letter closed the timed dialog in the test above. Here it must not, or a stray key would
    // answer the question.
    pressKey(d, Qt::Key_A);
    EXPECT_TRUE(d.isVisible());  // an ordinary key does not answer a question
    pressKey(d, Qt::Key_F11);
  });
  // F11 gives mrCancel, as the log shows, and not the mrNo that Esc gives on this type. Anything
  // but Yes makes the wrapper return false.
  EXPECT_FALSE(ConfirmDialog(QStringLiteral("Delete?")));
  const auto log = TakeMessageLog();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].Shown);
  EXPECT_EQ(log[0].Answer, mrCancel);
}

TEST_F(MessageTest, WrappersAnswerAsTheirButtons) {
  // Each answer is queued just before the one call that uses it, so none is left for the next
  // wrapper.
  QueueMessageAnswer(mrYes);
  EXPECT_TRUE(ConfirmDialog(QStringLiteral("a")));
  QueueMessageAnswer(mrNo);
  EXPECT_FALSE(ConfirmDialogAt(QPoint(10, 10), QStringLiteral("b"), mbNo));
  QueueMessageAnswer(mrRetry);
  EXPECT_TRUE(ConfirmRetryDialog(QStringLiteral("c")));
  QueueMessageAnswer(mrCancel);
  EXPECT_FALSE(ConfirmRetryDialog(QStringLiteral("d")));
  QueueMessageAnswer(mrNo);
  // With three ways out a bool would not do, so this wrapper hands back the button's result.
  EXPECT_EQ(ConfirmYesNoCancelAt(QPoint(-1, 0), QStringLiteral("e")), mrNo);
  QueueMessageAnswer(mrCancel);
  EXPECT_EQ(ErrorDialogAt(QPoint(5, 5), QStringLiteral("f")), mrCancel);
  const auto log = TakeMessageLog();
  ASSERT_EQ(log.size(), 6);
  EXPECT_EQ(log[0].Type, mdtConfirm);
  // The log holds the default next to the answer, worked out from the caller's button even though
  // the queue answered.
  EXPECT_EQ(log[1].DefaultAnswer, mrNo);
  EXPECT_EQ(log[2].Type, mdtConfirmRetry);
  EXPECT_EQ(log[2].DefaultAnswer, mrCancel);  // "Yes" is no button of a retry question
  EXPECT_EQ(log[4].Type, mdtConfirmYesNo);
  EXPECT_EQ(log[5].Type, mdtError);
  EXPECT_EQ(log[5].Title, QStringLiteral("Error"));
  for (const auto &r : log) EXPECT_FALSE(r.Shown);
}

TEST_F(MessageTest, HeadlessRunAnswersWithTheDefaultOnStandardError) {
  SetHeadlessMessages(hmOn);
  QList<TMessageRequest> hooked;
  // Called once for each message that the headless mode answers itself.
  SetHeadlessMessageHook([&](const TMessageRequest &r) { hooked.append(r); });
  ::testing::internal::CaptureStderr();
  // This wrapper's default is Yes, so an unattended run agrees to the question.
  const bool yes = ConfirmDialog(QStringLiteral("Overwrite the task file?"));
  // The delay of 30 seconds is not waited for; without a window the answer is there at once.
  const int timed = ErrorDialog(QStringLiteral("Backup|Destination not found:\r\n/media/x"), 30);
  const int retry = ShowMessageDialog(QPoint(-1, -1), QStringLiteral("Disk full"), 0, mdtConfirmRetry, mbRetry);
  // The capture ends before the checks, so that their own output goes to the real error stream.
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(yes);
  EXPECT_EQ(timed, mrCancel);
  EXPECT_EQ(retry, mrRetry);
  EXPECT_NE(err.find("Confirm: Overwrite the task file?\n"), std::string::npos) << err;
  // The title before the bar leads the line, and \r\n is written as a plain \n.
  EXPECT_NE(err.find("Backup: Destination not found:\n/media/x\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Error: Disk full\n"), std::string::npos) << err;
  EXPECT_EQ(hooked.size(), 3);

  // The answer queue comes first, so a test sees the real dialog even then.
  QueueMessageAction([](TShowMsgDialog &d) {
    EXPECT_TRUE(d.isVisible());
    d.btCenter->click();
  });
  EXPECT_TRUE(ConfirmDialog(QStringLiteral("Really?")));
}

TEST_F(MessageTest, HeadlessFollowsTheDisplayVariables) {
  // The mode is hmAuto from SetUp, in which only these two variables decide. Both start unset,
  // which means headless.
  bvtest::ScopedEnv display("DISPLAY", std::nullopt), wayland("WAYLAND_DISPLAY", std::nullopt);
  EXPECT_TRUE(HeadlessMessages());
  // One of the two variables is enough for a display, so each is tried alone.
  wayland.set("wayland-0");
  EXPECT_FALSE(HeadlessMessages());
  wayland.unset();
  display.set(":7");
  EXPECT_FALSE(HeadlessMessages());
  // A fixed mode wins over the variables: hmOn is headless although DISPLAY is set, and hmOff is
  // not although neither is.
  SetHeadlessMessages(hmOn);
  EXPECT_TRUE(HeadlessMessages());
  SetHeadlessMessages(hmOff);
  display.unset();
  EXPECT_FALSE(HeadlessMessages());
}

TEST_F(MessageTest, SizeFollowsTheLines) {
  // Filled while each dialog is open and compared after both are closed. A single line gets the
  // icon's 36 pixels of text height, so at a line height of 18 three lines make the dialog 3 * 18
  // - 36 = 18 higher.
  QSize one, three;
  int lineHeight = 0;
  QueueMessageAction([&](TShowMsgDialog &d) {
    one = d.size();
    lineHeight = QFontMetrics(d.stInfo->font()).height();
    d.done(0);
  });
  InfoDialog(QStringLiteral("A short line that is wider than the buttons of the dialog, surely"));
  // The longest line stands in the middle, so measuring only the first or the last one would make
  // the label too narrow.
  const QString lines = QStringLiteral("A short line\r\nA short line that is wider than the buttons of the dialog, "
                                       "surely, and then some more words\r\nend");
  QueueMessageAction([&](TShowMsgDialog &d) {
    three = d.size();
    EXPECT_EQ(d.stInfo->width(), QFontMetrics(d.stInfo->font())
                                     .horizontalAdvance(QStringLiteral("A short line that is wider than the "
                                                                       "buttons of the dialog, surely, and then "
                                                                       "some more words")));
    // The buttons sit right-aligned at the bottom, inside the dialog.
    EXPECT_EQ(d.btClose->geometry().right(), d.width() - 1 - 8);
    // The button ends 8 pixels before the right edge, above the lower edge and below the text.
    EXPECT_LE(d.btClose->geometry().bottom(), d.height() - 1);
    EXPECT_GT(d.btClose->y(), d.stInfo->geometry().bottom());
    d.done(0);
  });
  InfoDialog(lines);
  EXPECT_GT(three.width(), one.width());
  // Three lines are taller than the icon; one line is not.
  EXPECT_EQ(three.height() - one.height(), 3 * lineHeight - 36);
}

TEST_F(MessageTest, LongPathWrapsInsideTheWorkArea) {
  QString path = QStringLiteral("/srv/backup");
  // The path has no spaces, so wrapping at blanks alone could not bring it inside the limit.
  for (int i = 0; i < 60; ++i) path += QStringLiteral("/subfolder-%1").arg(i);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QueueMessageAction([&](TShowMsgDialog &d) {
    const QRect frame = d.frameGeometry();
    EXPECT_LE(frame.width(), area.width());
    EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height();
    // A box one can read, not a band across the screen.
    EXPECT_LE(d.stInfo->width(), 640);
    // Beside the text the dialog has 50 pixels on the left, where the icon stands, and 30 on the
    // right.
    EXPECT_LE(d.width(), 640 + 50 + 30);
    // A copy, because remove() below changes the string in place.
    QString shown = d.stInfo->text();
    EXPECT_GT(shown.count(QLatin1Char('\n')), 1);
    // Taking the breaks out must give the message back letter for letter: nothing is cut, replaced
    // or shortened.
    EXPECT_EQ(shown.remove(QLatin1Char('\n')), QStringLiteral("Cannot write to ") + path);
    d.done(0);
  });
  ErrorDialog(QStringLiteral("Cannot write to ") + path);
}

TEST_F(MessageTest, ManyLinesScrollAndTheButtonsStayOnTheScreen) {
  QStringList files;
  // 300 files and the heading make the 301 lines counted below.
  for (int i = 0; i < 300; ++i) files << QStringLiteral("/home/anna/Mail/profile/file-%1.msf").arg(i);
  const QString text = QStringLiteral("These files could not be copied:\r\n") + files.join(QStringLiteral("\r\n"));
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // One dialog is used for both showings, to see that the second is free of the first one's
  // scrolling.
  TShowMsgDialog d;
  QueueMessageAction([&](TShowMsgDialog &dlg) {
    const QRect frame = dlg.frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height();
    ASSERT_TRUE(dlg.sbInfo->isVisible());
    // For a long text the label moves into the scroll area.
    EXPECT_EQ(dlg.sbInfo->widget(), dlg.stInfo);
    EXPECT_GT(dlg.sbInfo->verticalScrollBar()->maximum(), 0);
    // The scroll bar covers no part of the lines, and keeps a gap to them.
    EXPECT_GE(dlg.sbInfo->viewport()->width(), dlg.stInfo->width() + 8);
    EXPECT_GT(dlg.stInfo->width(), dlg.stInfo->sizeHint().width());
    // Whole lines only: the last one shown is not cut, neither at the top nor at the end.
    const int lineHeight = dlg.stInfo->sizeHint().height() / 301;
    EXPECT_EQ(dlg.sbInfo->viewport()->height() % lineHeight, 0) << dlg.sbInfo->viewport()->height();
    // The maximum is the part of the text that does not fit. As a whole number of lines, it lets
    // the view stop on a full line at the end as well.
    EXPECT_EQ(dlg.sbInfo->verticalScrollBar()->maximum() % lineHeight, 0);
    EXPECT_EQ(dlg.sbInfo->horizontalScrollBar()->maximum(), 0);
    // Every line is there to scroll to, and the buttons below the text are visible.
    EXPECT_EQ(dlg.stInfo->text().split(QLatin1Char('\n')).size(), 301);
    EXPECT_TRUE(dlg.btCenter->isVisible());
    EXPECT_GT(dlg.btCenter->y(), dlg.sbInfo->geometry().bottom());
    EXPECT_LE(dlg.btCenter->geometry().bottom(), dlg.height() - 1);
    // The text holds the focus and no button does, yet Enter must still give the default answer,
    // Yes.
    EXPECT_EQ(dlg.focusWidget(), dlg.stInfo);
    pressKey(dlg, Qt::Key_Return);
  });
  EXPECT_EQ(d.Execute(QPoint(-1, -1), text, 0, mdtConfirm, mbYes), mrYes);

  // The same dialog with a short message shows it without scrolling.
  QueueMessageAction([&](TShowMsgDialog &dlg) {
    EXPECT_FALSE(dlg.sbInfo->isVisible());
    // The label has to come back out of the scroll area, or it would stay hidden with it.
    EXPECT_EQ(dlg.stInfo->parentWidget(), &dlg);
    EXPECT_TRUE(dlg.stInfo->isVisible());
    // The usual place of the text, with room for the icon at its left.
    EXPECT_EQ(dlg.stInfo->pos(), QPoint(50, 15));
    EXPECT_EQ(dlg.stInfo->text(), QStringLiteral("Done."));
    pressKey(dlg, Qt::Key_Escape);
  });
  EXPECT_EQ(d.Execute(QPoint(-1, -1), QStringLiteral("Done."), 0, mdtInformation, mbYes), mrCancel);
}

TEST_F(MessageTest, PlacedAtAPointInsideTheWorkArea) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QueueMessageAction([&](TShowMsgDialog &d) {
    // A point that leaves enough room is used exactly as given.
    EXPECT_EQ(d.pos(), QPoint(30, 40));
    d.done(0);
  });
  InfoDialogAt(QPoint(30, 40), QStringLiteral("Here"));
  QueueMessageAction([&](TShowMsgDialog &d) {
    const QRect f = d.frameGeometry();
    // right() and bottom() name the last pixel, hence the + 1. In a work area of 800 by 600 at the
    // origin the frame has to end at 780 and 570, window border included.
    EXPECT_EQ(f.right() + 1, area.x() + area.width() - 20);
    EXPECT_EQ(f.bottom() + 1, area.y() + area.height() - 30);
    d.done(0);
  });
  // The point lies 100 pixels beyond the corner, so the dialog must be moved back in both
  // directions.
  InfoDialogAt(QPoint(area.right() + 100, area.bottom() + 100), QStringLiteral("Outside"));
}

TEST_F(MessageTest, MarkupIsShownAsWritten) {
  QueueMessageAction([](TShowMsgDialog &d) {
    // A file name may look like HTML, and with automatic detection a label would swallow its tags.
    EXPECT_EQ(d.stInfo->textFormat(), Qt::PlainText);
    EXPECT_EQ(d.stInfo->text(), QStringLiteral("<b>/tmp/a&b</b>"));
    EXPECT_TRUE(d.stInfo->focusPolicy() & Qt::TabFocus);  // screen readers reach the text
    d.done(0);
  });
  InfoDialog(QStringLiteral("<b>/tmp/a&b</b>"));
}

TEST_F(MessageTest, MessageIconsAndGlyphsAreTheNamedOnes) {
  TShowMsgDialog d;
  // The button glyphs and the icons are addressed by index, so their order matters: glyph 4
  // belongs to Retry, as in kTypes above, and icon 3 is the question mark.
  ASSERT_EQ(d.imlGlyphs->Count(), 5);
  EXPECT_EQ(d.imlGlyphs->Name(4), QStringLiteral("arrow-rev-green"));
  EXPECT_EQ(d.imlGlyphs->Width(), 24);
  ASSERT_EQ(d.imlIcons->Count(), 4);
  EXPECT_EQ(d.imlIcons->Name(3), QStringLiteral("query-green"));
  EXPECT_EQ(d.imlIcons->Width(), 32);
  // A name alone does not prove that there is a picture, so every entry has to be drawn once.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(d.imlIcons->Pixmap(i).isNull()) << i;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(d.imlGlyphs->Pixmap(i).isNull()) << i;
}

}  // namespace
