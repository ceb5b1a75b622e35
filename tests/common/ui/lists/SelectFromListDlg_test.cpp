// The list editor as a user meets it: picking one or several entries, adding
// and changing entries past the caller's test, removing with and without
// questions, removing all, the default list, moving at the list's ends, the
// answers of OK, Prompt, Cancel, Enter and Esc, and the keyboard.
#include "DialogDriver.h"
#include "ui/lists/SelectFromListDlg.h"

#include "FocusChain.h"
#include "ui/controls/KxButtons.h"
#include "ListEditorsTest.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QTest>

using namespace listedit;

namespace {

// The one-line input is typed into as a user would: the dialogs are shown,
// and every question and message is answered through the queue.
class SelectFromListTest : public TAnsweredModalTest {
 protected:
  // The fixture is built anew for each test, so this dialog starts fresh there. Tests that loop
  // over cases make their own dialog per case instead, except the one about showing an instance
  // again, which needs the same dialog twice.
  TSelectFromListDialog d;
};

// Passed as the position in the calls below. No test checks where a dialog appears, so the value
// can change freely.
const QPoint At(100, 100);

// The steps for the open dialog are handed to WhenShown before Execute is called, because Execute
// returns after the dialog is closed. The steps hold references to the local variables, so those
// must outlive the call. Results are checked afterwards, once the dialog has written list and text
// back.
TEST_F(SelectFromListTest, EditedEntriesComeBackLowerCasedWithoutAnyQuestion) {
  QStringList list{QStringLiteral("alpha"), QStringLiteral("Beta")};
  QString text = QStringLiteral("alpha");
  // Filled inside the steps and read after Execute. The shared pointer keeps the record of the
  // input alive until then.
  std::shared_ptr<TInputSeen> seen;
  WhenShown(&d, [&] {
    EXPECT_TRUE(d.gbxEdit->isVisible());
    EXPECT_TRUE(d.gbxMove->isVisible());
    EXPECT_TRUE(d.btnDelAll->isVisible());
    EXPECT_FALSE(d.btnDefault->isVisible());  // no default list given
    EXPECT_FALSE(d.btnPrompt->isVisible());
    EXPECT_TRUE(d.CancelBtn->isVisible());
    EXPECT_EQ(SelectedRows(d.lbxStringList), QList<int>{0});
    // The answer has to be prepared before the click, since the click opens the input and the
    // steps go on when it has been answered.
    seen = AnswerNextInput(QStringLiteral("GAMMA Ray"));
    QTest::mouseClick(d.btnInsert, Qt::LeftButton);
    // The list is now alpha, Beta, GAMMA Ray. Removing row 0 moves the added entry from row 2 to
    // row 1, which is why row 1 is clicked before OK.
    ClickRow(d.lbxStringList, 0);
    QTest::mouseClick(d.btnDelete, Qt::LeftButton);  // no question with soNoConfirm
    // The rows still show the case as typed. tcLower shows in what Execute hands back, where the
    // untouched "Beta" has become "beta" too.
    EXPECT_EQ(Texts(d.lbxStringList), (QStringList{QStringLiteral("Beta"), QStringLiteral("GAMMA Ray")}));
    ClickRow(d.lbxStringList, 1);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  const int r = d.Execute(At, QStringLiteral("Filters"), QStringLiteral("&Expression:"), QString(),
                          {soEdit, soOrder, soDelAll, soNoConfirm}, 1, tcLower, QString(), list, text, true);
  EXPECT_EQ(r, mrOk);
  EXPECT_EQ(list, (QStringList{QStringLiteral("beta"), QStringLiteral("gamma ray")}));
  EXPECT_EQ(text, QStringLiteral("gamma ray"));
  // An assertion that ends the test, because the checks below read through the pointer and would
  // crash on a null one.
  ASSERT_TRUE(seen && seen->Shown);
  EXPECT_EQ(seen->Title, QStringLiteral("Add item"));
  EXPECT_EQ(seen->Desc, QStringLiteral("&Expression:"));
  EXPECT_TRUE(seen->Text.isEmpty());
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Filters"));
  // The removal in the steps must have raised no message at all, which is the effect of
  // soNoConfirm.
  EXPECT_TRUE(Messages().isEmpty());
}

// The rows are picked in the order 4, 1, 2, but the answer follows the list: rows 1, 2 and 4 give
// b, c and e, joined by a bar and raised to upper case.
TEST_F(SelectFromListTest, MultiSelectionAnswersTheSelectedEntriesInListOrder) {
  const QStringList original{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                             QStringLiteral("e")};
  QStringList list = original;
  QString text;
  WhenShown(&d, [&] {
    ClickRow(d.lbxStringList, 4);
    // Control adds the row to the selection. A plain click would drop row 4, and "E" would be
    // missing from the answer.
    ClickRow(d.lbxStringList, 1, Qt::ControlModifier);
    ClickRow(d.lbxStringList, 2, Qt::ControlModifier);
    QTest::keyClick(d.lbxStringList, Qt::Key_Return);  // Enter is OK
  });
  EXPECT_TRUE(d.Select(At, QString(), QStringLiteral("Types"), QString(), {soMulti}, 1, tcUpper, QString(), list,
                       text, true));
  EXPECT_EQ(text, QStringLiteral("B|C|E"));
  EXPECT_EQ(list, original);  // without soEdit the caller's list stays as it was
}

TEST_F(SelectFromListTest, TheSelectedTextPicksItsEntryAndAMissingOneNone) {
  struct Case {
    const char *Start;
    QList<int> Selected;
    const char *Answer;
  };
  // The match is exact in case: "two" selects row 1, while "Two" selects nothing. OK with no
  // selection still answers mrOk, but it empties the caller's text, so "Two" does not survive the
  // call.
  const Case cases[] = {{"two", {1}, "two"}, {"Two", {}, ""}, {"four", {}, ""}, {"", {}, ""}};
  for (const Case &c : cases) {
    TSelectFromListDialog dlg;
    QStringList list{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    QString text = QString::fromUtf8(c.Start);
    QList<int> selected;
    WhenShown(&dlg, [&] {
      selected = SelectedRows(dlg.lbxStringList);
      QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
    });
    EXPECT_EQ(dlg.Execute(At, QString(), QString(), QString(), {}, 1, tcNone, QString(), list, text, true), mrOk);
    EXPECT_EQ(selected, c.Selected) << c.Start;
    EXPECT_EQ(text, QString::fromUtf8(c.Answer)) << c.Start;
  }
}

// The starting text selects row 2. A refused removal leaves three entries; removing "c" moves the
// selection to row 1, the last one left; removing "a" at row 0 leaves "b" in that row and
// selected, so it is also the answer.
TEST_F(SelectFromListTest, RemovingAsksAndKeepsThePlaceOrTakesTheNewLastEntry) {
  QStringList list{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
  QString text = QStringLiteral("c");
  WhenShown(&d, [&] {
    QueueMessageAnswer(mrNo);
    QTest::mouseClick(d.btnDelete, Qt::LeftButton);
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Remove item: \"c\"?")});
    EXPECT_EQ(Texts(d.lbxStringList).size(), 3);
    QueueMessageAnswer(mrYes);
    QTest::mouseClick(d.btnDelete, Qt::LeftButton);
    EXPECT_EQ(Texts(d.lbxStringList), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(SelectedRows(d.lbxStringList), QList<int>{1});  // the new last entry
    ClickRow(d.lbxStringList, 0);
    QueueMessageAnswer(mrYes);
    QTest::mouseClick(d.btnDelete, Qt::LeftButton);
    EXPECT_EQ(Texts(d.lbxStringList), QStringList{QStringLiteral("b")});
    EXPECT_EQ(SelectedRows(d.lbxStringList), QList<int>{0});  // the same place
    // Takes the questions of the last two removals out of the log without checking their wording.
    Messages();
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  EXPECT_TRUE(
      d.Select(At, QString(), QString(), QString(), {soEdit}, 1, tcNone, QString(), list, text, true));
  EXPECT_EQ(list, QStringList{QStringLiteral("b")});
  EXPECT_EQ(text, QStringLiteral("b"));
}

TEST_F(SelectFromListTest, RemovingSeveralSelectedEntriesAsksOnce) {
  QStringList list{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
  QString text;
  WhenShown(&d, [&] {
    ClickRow(d.lbxStringList, 1);
    ClickRow(d.lbxStringList, 3, Qt::ControlModifier);
    // After the refusal the selection must still hold rows 1 and 3: the second click follows
    // without selecting again and is expected to remove "b" and "d".
    QueueMessageAnswer(mrNo);
    QTest::mouseClick(d.btnDelete, Qt::LeftButton);
    EXPECT_EQ(Texts(d.lbxStringList).size(), 4);
    QueueMessageAnswer(mrYes);
    QTest::mouseClick(d.btnDelete, Qt::LeftButton);
    // Two clicks give two questions, one per attempt and not one per entry. With several entries
    // selected the question names none of them.
    EXPECT_EQ(Messages(), (QStringList{QStringLiteral("Remove all selected items?"),
                                       QStringLiteral("Remove all selected items?")}));
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  EXPECT_TRUE(d.Select(At, QString(), QString(), QString(), {soEdit, soMulti}, 1, tcNone, QString(), list, text,
                       true));
  EXPECT_EQ(list, (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
}

TEST_F(SelectFromListTest, TheCallersTestRefusesAnEntryFromAddAndChange) {
  QStringList list{QStringLiteral("txt"), QStringLiteral("log")};
  QString text = QStringLiteral("log");
  QStringList tested;
  // Stands in for a caller's rule and records every text it is asked about, so the test can check
  // when it is called as well as what it refuses.
  const TCheckEntry noBlanks = [&tested](const QString &s) {
    tested << s;
    return !s.isEmpty() && !s.contains(QLatin1Char(' '));
  };
  WhenShown(&d, [&] {
    // Both answers are prepared before the click, since one click leads to the input and then, for
    // a refused text, to the message.
    AnswerNextMessage();
    AnswerNextInput(QStringLiteral("z ip"));
    QTest::mouseClick(d.btnInsert, Qt::LeftButton);
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Invalid entry: \"z ip\"")});
    AnswerNextMessage();
    auto change = AnswerNextInput(QStringLiteral("l og"));
    QTest::mouseClick(d.btnEdit, Qt::LeftButton);
    EXPECT_EQ(change->Title, QStringLiteral("Edit item"));
    // A change starts from the entry's own text, while an added entry starts from an empty input.
    // It also shows that the refused add left "log" selected.
    EXPECT_EQ(change->Text, QStringLiteral("log"));
    // Reading the messages empties the log: the earlier refusal of "z ip" was read above and does
    // not turn up again here.
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Invalid entry: \"l og\"")});
    EXPECT_EQ(Texts(d.lbxStringList), (QStringList{QStringLiteral("txt"), QStringLiteral("log")}));
    AnswerNextInput(QStringLiteral("md"));
    QTest::mouseClick(d.btnEdit, Qt::LeftButton);
    AnswerNextInput(QStringLiteral("zip"));
    // The new entry goes to the end and becomes the selected one, which is why the answer is "zip"
    // and not the changed "md".
    QTest::mouseClick(d.btnInsert, Qt::LeftButton);
    // A cancelled input changes nothing and tests nothing.
    AnswerNextInput(QStringLiteral("7z"), true);
    QTest::mouseClick(d.btnEdit, Qt::LeftButton);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  EXPECT_TRUE(d.Select(At, QString(), QString(), QString(), {soEdit}, 1, tcNone, QString(), list, text, true,
                       noBlanks));
  EXPECT_EQ(list, (QStringList{QStringLiteral("txt"), QStringLiteral("md"), QStringLiteral("zip")}));
  EXPECT_EQ(text, QStringLiteral("zip"));
  // Four texts in the order they were typed. The entries the caller passed in, "txt" and "log",
  // are not tested, and neither is the cancelled "7z".
  EXPECT_EQ(tested, (QStringList{QStringLiteral("z ip"), QStringLiteral("l og"), QStringLiteral("md"),
                                 QStringLiteral("zip")}));
}

TEST_F(SelectFromListTest, ADoubleClickEditsTheEntryPastTheCallersTest) {
  struct Case {
    const char *Typed;
    const char *After;
    const char *Message;
  };
  // A null message marks the accepted case: no answer is prepared for it, and the log is expected
  // to be empty at the end.
  const Case cases[] = {{"t xt", "txt,log", "Invalid entry: \"t xt\""}, {"md", "md,log", nullptr}};
  for (const Case &c : cases) {
    TSelectFromListDialog dlg;
    QStringList list{QStringLiteral("txt"), QStringLiteral("log")};
    QString text;
    const TCheckEntry noBlanks = [](const QString &s) { return !s.contains(QLatin1Char(' ')); };
    std::shared_ptr<TInputSeen> seen;
    WhenShown(&dlg, [&] {
      if (c.Message) AnswerNextMessage();
      seen = AnswerNextInput(QString::fromUtf8(c.Typed));
      // With soEdit a double click opens the input instead of closing the dialog. The condition
      // passed along holds once that input has been shown, so OK is clicked after the edit and not
      // before it.
      DoubleClickRow(dlg.lbxStringList, 0, [&seen] { return seen->Shown; });
      QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(dlg.Select(At, QString(), QString(), QString(), {soEdit}, 1, tcNone, QString(), list, text, true,
                           noBlanks));
    EXPECT_EQ(seen->Title, QStringLiteral("Edit item")) << c.Typed;
    EXPECT_EQ(seen->Text, QStringLiteral("txt")) << c.Typed;
    EXPECT_EQ(list.join(QLatin1Char(',')), QString::fromUtf8(c.After)) << c.Typed;
    EXPECT_EQ(Messages(), c.Message ? QStringList{QString::fromUtf8(c.Message)} : QStringList()) << c.Typed;
  }
}

TEST_F(SelectFromListTest, RemoveAllAndDefaultAskFirst) {
  QStringList list{QStringLiteral("x"), QStringLiteral("y")};
  QString text;
  WhenShown(&d, [&] {
    // The button shows because a default list is passed to Select below; the first test passes
    // none and expects it hidden.
    EXPECT_TRUE(d.btnDefault->isVisible());
    QueueMessageAnswer(mrNo);
    QTest::mouseClick(d.btnDelAll, Qt::LeftButton);
    EXPECT_EQ(d.lbxStringList->count(), 2);
    QueueMessageAnswer(mrYes);
    QTest::mouseClick(d.btnDelAll, Qt::LeftButton);
    EXPECT_EQ(d.lbxStringList->count(), 0);
    QueueMessageAnswer(mrNo);
    QTest::mouseClick(d.btnDefault, Qt::LeftButton);
    EXPECT_EQ(d.lbxStringList->count(), 0);
    QueueMessageAnswer(mrYes);
    QTest::mouseClick(d.btnDefault, Qt::LeftButton);
    EXPECT_EQ(Messages(), (QStringList{QStringLiteral("Clear whole list?"), QStringLiteral("Clear whole list?"),
                                       QStringLiteral("Reset to default values?"),
                                       QStringLiteral("Reset to default values?")}));
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  // The default list is comma separated with quotes. The quotes keep "my type" together as one
  // entry, and the blank before the opening quote does not become part of it.
  EXPECT_TRUE(d.Select(At, QString(), QString(), QString(), {soEdit, soDelAll}, 1, tcNone,
                       QStringLiteral("zip, \"my type\",7z"), list, text, true));
  EXPECT_EQ(list, (QStringList{QStringLiteral("zip"), QStringLiteral("my type"), QStringLiteral("7z")}));
}

TEST_F(SelectFromListTest, MovingUpAndDownStopsAtTheEnds) {
  struct Case {
    int Row;
    bool Up;
    const char *After;
    int Selected;
  };
  // Moving up from row 0 or down from row 2 changes neither order nor selection. Otherwise the
  // entry swaps with its neighbour and stays selected: "b" at row 1 moved up gives b,a,c with row
  // 0 selected.
  const Case cases[] = {{0, true, "a,b,c", 0}, {1, true, "b,a,c", 0}, {2, false, "a,b,c", 2},
                        {1, false, "a,c,b", 2}, {0, false, "b,a,c", 1}, {2, true, "a,c,b", 1}};
  for (const Case &c : cases) {
    TSelectFromListDialog dlg;
    QStringList list{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QString text = list.at(c.Row);
    WhenShown(&dlg, [&] {
      QTest::mouseClick(c.Up ? dlg.UpBtn : dlg.DownBtn, Qt::LeftButton);
      QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(dlg.Select(At, QString(), QString(), QString(), {soEdit, soOrder}, 1, tcNone, QString(), list, text,
                           true));
    EXPECT_EQ(list.join(QLatin1Char(',')), QString::fromUtf8(c.After)) << c.Row << c.Up;
    // By now list holds the new order, so the expected row is looked up in the result. The answer
    // is the same entry the case started with, wherever it has moved.
    EXPECT_EQ(text, list.value(c.Selected)) << c.Row << c.Up;
  }
}

TEST_F(SelectFromListTest, CancelAndEscChangeNothingPromptAnswersYes) {
  enum Way { ByCancel, ByEsc, ByPrompt };
  for (Way way : {ByCancel, ByEsc, ByPrompt}) {
    TSelectFromListDialog dlg;
    QStringList list{QStringLiteral("One"), QStringLiteral("Two")};
    QString text = QStringLiteral("One");
    WhenShown(&dlg, [&] {
      EXPECT_TRUE(dlg.btnPrompt->isVisible());
      // An entry is removed first so that there is a change to discard or keep. Without it, Cancel
      // and Esc would pass even if they wrote the list back. After the removal "Two" is selected,
      // which makes it the answer for Prompt.
      QueueMessageAnswer(mrYes);
      QTest::mouseClick(dlg.btnDelete, Qt::LeftButton);
      Messages();
      if (way == ByCancel) QTest::mouseClick(dlg.CancelBtn, Qt::LeftButton);
      if (way == ByEsc) QTest::keyClick(dlg.lbxStringList, Qt::Key_Escape);
      if (way == ByPrompt) QTest::mouseClick(dlg.btnPrompt, Qt::LeftButton);
    });
    const int r = dlg.Execute(At, QString(), QString(), QString(), {soEdit, soPrompt}, 1, tcUpper, QString(), list,
                              text, true);
    if (way == ByPrompt) {
      EXPECT_EQ(r, mrYes);
      EXPECT_EQ(list, QStringList{QStringLiteral("TWO")});
      EXPECT_EQ(text, QStringLiteral("TWO"));
    } else {
      EXPECT_EQ(r, mrCancel) << way;
      EXPECT_EQ(list, (QStringList{QStringLiteral("One"), QStringLiteral("Two")})) << way;
      EXPECT_EQ(text, QStringLiteral("One")) << way;
    }
  }
  // Select counts Prompt as a yes.
  TSelectFromListDialog dlg;
  QStringList list{QStringLiteral("x")};
  QString text;
  WhenShown(&dlg, [&] { QTest::mouseClick(dlg.btnPrompt, Qt::LeftButton); });
  // This overload takes one flag in place of the option set, here true to offer Prompt, and
  // returns the code of the button.
  EXPECT_EQ(dlg.Select(At, QString(), QString(), QString(), true, list, text), mrYes);
}

TEST_F(SelectFromListTest, ADoubleClickWithoutEditingPicksTheEntry) {
  QStringList list{QStringLiteral("first"), QStringLiteral("second")};
  QString text;
  // No button is clicked: the double click itself must close the dialog, and the condition waits
  // for it to be hidden.
  WhenShown(&d, [&] { DoubleClickRow(d.lbxStringList, 1, [&] { return !d.isVisible(); }); });
  EXPECT_EQ(d.Select(At, QStringLiteral("Pick"), QString(), QString(), false, list, text), mrOk);
  EXPECT_EQ(text, QStringLiteral("second"));
}

TEST_F(SelectFromListTest, ShowHasNoCancelAndEscDoesNothing) {
  QStringList list{QStringLiteral("a")};
  bool stillOpen = false;
  WhenShown(&d, [&] {
    EXPECT_FALSE(d.CancelBtn->isVisible());
    EXPECT_FALSE(d.gbxEdit->isVisible());
    QTest::keyClick(d.lbxStringList, Qt::Key_Escape);
    // Noted before OK is clicked, because afterwards the dialog is closed whatever Esc did.
    stillOpen = d.isVisible();
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  d.Show(At, QStringLiteral("Look"), QString(), QString(), 1, list);
  EXPECT_TRUE(stillOpen);
}

TEST_F(SelectFromListTest, ADelimitedListIsShownSortedAndComesBackSortedAlsoAfterCancel) {
  for (bool cancel : {false, true}) {
    TSelectFromListDialog dlg;
    QString listText = QStringLiteral("pear;\"big apple\";Banana");
    QStringList shown;
    WhenShown(&dlg, [&] {
      shown = Texts(dlg.lbxStringList);
      QTest::mouseClick(cancel ? dlg.CancelBtn : dlg.OKBtn, Qt::LeftButton);
    });
    EXPECT_EQ(dlg.Select(At, QString(), QString(), QString(), 1, tcNone, QString(), listText, QLatin1Char(';'),
                         QLatin1Char('"')),
              !cancel);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Banana"), QStringLiteral("big apple"), QStringLiteral("pear")}));
    // The caller's string is rewritten in sorted order even on Cancel, unlike the overloads taking
    // a list, which leave it alone then. The entry with a blank is quoted again, so the string can
    // be split the same way next time.
    EXPECT_EQ(listText, QStringLiteral("Banana;\"big apple\";pear"));
  }
}

TEST_F(SelectFromListTest, SeveralColumnsShareTheListsWidth) {
  QStringList list;
  for (int i = 0; i < 40; ++i) list << QStringLiteral("ext%1").arg(i);
  QString text;
  int columnsSeen = 0;
  WhenShown(&d, [&] {
    QList<int> lefts;
    for (int i = 0; i < d.lbxStringList->count(); ++i) {
      // Entries in the same column share a left edge, so the number of different left edges is the
      // number of columns in use.
      const int x = d.lbxStringList->visualItemRect(d.lbxStringList->item(i)).left();
      if (!lefts.contains(x)) lefts << x;
    }
    columnsSeen = int(lefts.size());
    EXPECT_EQ(d.lbxStringList->gridSize().width(), d.lbxStringList->viewport()->width() / 2);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  d.Show(At, QString(), QString(), QString(), 2, list);
  EXPECT_GE(columnsSeen, 2);
}

TEST_F(SelectFromListTest, AnInstanceShownAgainTakesTheNewCallersTitleAndOptions) {
  QStringList list{QStringLiteral("a")};
  QString text;
  QStringList titles;
  QList<bool> editShown;
  for (const QString &title : {QStringLiteral("Filters"), QString()}) {
    WhenShown(&d, [&] {
      titles << d.windowTitle();
      editShown << d.gbxEdit->isVisible();
      QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    // The second round passes no title and no options. Anything kept from the first would show as
    // the old title or as a visible edit group.
    d.Execute(At, title, QString(), QString(), title.isEmpty() ? TSelectOptions() : TSelectOptions{soEdit}, 1,
              tcNone, QString(), list, text, true);
  }
  EXPECT_EQ(titles, (QStringList{QStringLiteral("Filters"), QStringLiteral("Select item from list")}));
  EXPECT_EQ(editShown, (QList<bool>{true, false}));
}

TEST_F(SelectFromListTest, TheSharedInstanceIsUsedAndFreed) {
  SelectFromListDialog = new TSelectFromListDialog();
  // A second guarded pointer to the same object. It turns null when the dialog is destroyed, so it
  // tells a real deletion from a global that was merely reset.
  QPointer<TSelectFromListDialog> shared = SelectFromListDialog;
  QStringList list{QStringLiteral("a"), QStringLiteral("b")};
  QString text = QStringLiteral("b");
  WhenShown(shared, [&] { QTest::mouseClick(shared->OKBtn, Qt::LeftButton); });
  EXPECT_TRUE(ShowSelectFromListDialog(At, QString(), QString(), QString(), {}, 1, tcNone, QString(), list, text));
  EXPECT_EQ(text, QStringLiteral("b"));
  EXPECT_TRUE(shared.isNull());
  EXPECT_TRUE(SelectFromListDialog.isNull());
}

TEST_F(SelectFromListTest, KeyboardReachesEveryControlInReadingOrder) {
  QStringList list{QStringLiteral("a"), QStringLiteral("b")};
  QString text;
  TFocusChain chain;
  QString hint;
  WhenShown(&d, [&] {
    chain = FocusChain(&d);
    d.lbxStringList->setFocus();
    QueueMessageAnswer(mrOk);
    QTest::keyClick(d.lbxStringList, Qt::Key_F11);
    // Keeps the text of the last message in the log, which is the hint that F11 brought up.
    for (const TMessageRequest &m : TakeMessageLog()) hint = m.Message;
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  // All the option groups and a default list are switched on together, so that every optional
  // button is present in the focus order checked below.
  d.Execute(At, QString(), QStringLiteral("File &types"), QStringLiteral("Types that are stored uncompressed"),
            {soEdit, soOrder, soDelAll, soPrompt}, 1, tcNone, QStringLiteral("zip"), list, text, true);
  EXPECT_EQ(chain.PlainNames(),
            (QStringList{QStringLiteral("File types"), QStringLiteral("Add"), QStringLiteral("Remove"),
                         QStringLiteral("Change"), QStringLiteral("Default"), QStringLiteral("Remove all"),
                         QStringLiteral("Move item up"), QStringLiteral("Move item down"),
                         QStringLiteral("Types that are stored uncompressed"), QStringLiteral("Prompt"),
                         QStringLiteral("OK"), QStringLiteral("Cancel")}))
      << chain.Describe().toStdString();
  EXPECT_TRUE(chain.Unnamed().isEmpty());
  EXPECT_TRUE(chain.DuplicateMnemonics().isEmpty()) << chain.DuplicateMnemonics().join(',').toStdString();
  // F11 on the list shows the list's label with the mnemonic sign removed, not the longer
  // description.
  EXPECT_EQ(hint, QStringLiteral("File types"));
}

}  // namespace
