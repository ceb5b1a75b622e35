// The history-list editor as a user meets it: removing (the caller's list and
// its objects stay untouched until OK, freed only after it), editing against
// the other entries, moving blocks of entries, the preselected entry's new
// place, and the keyboard.
#include "DialogDriver.h"
#include "ui/lists/EditHistListDlg.h"

#include "FocusChain.h"
#include "ui/controls/KxButtons.h"
#include "ListEditorsTest.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QListWidget>
#include <QScreen>
#include <QTest>

#include <memory>

using namespace listedit;

namespace {

// A caller's record behind an entry; reading it after it was freed is what
// AddressSanitizer reports.
struct TRecord {
  // The same text as the entry's own, so that comparing the two later shows whether an object
  // still belongs to its entry.
  QString Name;
  // Records sets 1, unlike the default of 0, so a default-made record would be noticed.
  int Uses = 0;
};
using TRecordPtr = std::shared_ptr<TRecord>;

// The list is the only owner of the records it returns, so they live just as long as some copy of
// their entry does.
TStringObjectList Records(const QStringList &names) {
  TStringObjectList list;
  for (const QString &n : names) list.append({n, QVariant::fromValue(std::make_shared<TRecord>(TRecord{n, 1}))});
  return list;
}

// Returns a further owner: a result that is kept keeps the record alive. An entry without a record
// gives a null pointer, as QVariant::value does for another type.
TRecordPtr RecordOf(const TStringObject &e) { return e.Object.value<TRecordPtr>(); }

// Abc(3) gives "a", "b", "c". Single letters let a whole order be written as one word, such as
// "badce".
QStringList Abc(int n) {
  QStringList out;
  for (int i = 0; i < n; ++i) out << QString(QChar(u'a' + i));
  return out;
}

class EditHistListTest : public TAnsweredModalTest {};

const QPoint At(120, 80);

TEST_F(EditHistListTest, CancelAfterRemovingLeavesTheListAndItsObjectsUntouched) {
  for (bool byEsc : {false, true}) {
    TStringObjectList list = Records(Abc(5));
    QList<std::weak_ptr<TRecord>> watch;
    for (const TStringObject &e : list) watch << RecordOf(e);
    TEditHistListDialog d;
    int index = 1;
    WhenShown(&d, [&] {
      ClickRow(d.lbxStringList, 1);
      // Ctrl adds row 3 to the selection, so "b" and "d" go in one step.
      ClickRow(d.lbxStringList, 3, Qt::ControlModifier);
      QTest::mouseClick(d.btnDelete, Qt::LeftButton);
      EXPECT_EQ(Texts(d.lbxStringList), (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("e")}));
      if (byEsc)
        QTest::keyClick(d.lbxStringList, Qt::Key_Escape);
      else
        QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
    });
    EXPECT_FALSE(d.Execute(At, QString(), QString(), list, true, false, index));
    // The loop below reads five entries by index, so the test must stop here if there are fewer.
    ASSERT_EQ(list.size(), 5);
    for (int i = 0; i < 5; ++i) {
      // Read through the caller's own list: every object is still alive.
      const TRecordPtr r = RecordOf(list.at(i));
      // Stops before the pointer is read, should an entry have come back without its record.
      ASSERT_TRUE(r);
      EXPECT_EQ(r->Name, list.at(i).Text);
      EXPECT_EQ(r->Uses, 1);
    }
    // Unchanged after a cancel, even though the entry at 1 was among those removed in the dialog.
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(Messages().isEmpty());  // removing asks nothing
  }
}

TEST_F(EditHistListTest, OkKeepsTheObjectsOfTheEntriesLeftAndFreesTheRemovedOnes) {
  TStringObjectList list = Records(Abc(5));
  QList<std::weak_ptr<TRecord>> watch;
  // RecordOf makes a temporary owner that is gone at the end of the statement; only the weak
  // pointer remains.
  for (const TStringObject &e : list) watch << RecordOf(e);
  TEditHistListDialog d;
  int index = 2;  // "c"
  bool aliveWhileOpen = false;
  WhenShown(&d, [&] {
    EXPECT_EQ(SelectedRows(d.lbxStringList), QList<int>{2});
    // A plain click drops the preselected "c" from the selection, so just "a" and "e" are removed.
    // That leaves "b", "c", "d", with 2 as the last row.
    ClickRow(d.lbxStringList, 0);
    ClickRow(d.lbxStringList, 4, Qt::ControlModifier);
    QTest::mouseClick(d.btnDelete, Qt::LeftButton);
    // The former current index (4) is gone: the new last entry is current.
    EXPECT_EQ(d.lbxStringList->currentRow(), 2);
    EXPECT_EQ(SelectedRows(d.lbxStringList), QList<int>{2});
    // Read with the dialog still open. Removed entries must live on here because the caller's list
    // holds them until OK, and a Cancel would need them.
    aliveWhileOpen = !watch[0].expired() && !watch[4].expired();
    QTest::keyClick(d.lbxStringList, Qt::Key_Return);
  });
  EXPECT_TRUE(d.Execute(At, QString(), QString(), list, true, false, index));
  EXPECT_TRUE(aliveWhileOpen);
  EXPECT_EQ(StringObjectTexts(list), (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
  for (const TStringObject &e : list) EXPECT_EQ(RecordOf(e)->Name, e.Text);
  EXPECT_EQ(index, 1);  // "c" moved up by one
  // d is still in scope, so neither the list nor the dialog may hold the removed records any
  // longer.
  EXPECT_TRUE(watch[0].expired());
  EXPECT_TRUE(watch[4].expired());
  EXPECT_FALSE(watch[2].expired());
}

// The index goes in as the row to preselect and comes back as the row where that same entry ends
// up, not as the row selected at the end.
TEST_F(EditHistListTest, ThePreselectedEntrysNewPlace) {
  struct Case {
    int Start;
    QList<int> Remove;
    int After;
  };
  // With four entries: removing row 0 moves entry 2 to 1; removing entry 2 itself gives -1;
  // removing row 3 leaves entry 0 in place. An index that names no entry, -1 or 7, comes back as
  // it was.
  const Case cases[] = {{2, {0}, 1}, {2, {2}, -1}, {0, {3}, 0}, {-1, {0}, -1}, {7, {0}, 7}};
  for (const Case &c : cases) {
    TStringObjectList list = ToStringObjectList(Abc(4));
    TEditHistListDialog d;
    int index = c.Start;
    QList<int> preselected;
    WhenShown(&d, [&] {
      preselected = SelectedRows(d.lbxStringList);
      ClickRow(d.lbxStringList, c.Remove.at(0));
      QTest::mouseClick(d.btnDelete, Qt::LeftButton);
      QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(d.Execute(At, QString(), QString(), list, true, false, index));
    // An index outside 0 to 3 must leave the list without any selection.
    EXPECT_EQ(preselected, c.Start >= 0 && c.Start < 4 ? QList<int>{c.Start} : QList<int>()) << c.Start;
    EXPECT_EQ(index, c.After) << c.Start;
  }
}

TEST_F(EditHistListTest, EditingRefusesAnotherEntrysTextInAnyCase) {
  TStringObjectList list = Records({QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")});
  // A strong pointer, kept for the comparison at the end: while it lives, no new record can take
  // the same address.
  const TRecordPtr alpha = RecordOf(list.at(0));
  TEditHistListDialog d;
  int index = 0;
  std::shared_ptr<TInputSeen> seen;
  WhenShown(&d, [&] {
    // Both answers are set up before the click, because the click opens the input and then the
    // message and returns only when they are closed.
    AnswerNextMessage();
    seen = AnswerNextInput(QStringLiteral("BETA"));
    // Row 0 is already selected through index, so no click on the list is needed before this edit.
    QTest::mouseClick(d.btnEdit, Qt::LeftButton);
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Item \"BETA\" already exists!")});
    EXPECT_EQ(Texts(d.lbxStringList).at(0), QStringLiteral("alpha"));
    // Its own text in other letters is no clash.
    AnswerNextInput(QStringLiteral("Alpha"));
    QTest::mouseClick(d.btnEdit, Qt::LeftButton);
    ClickRow(d.lbxStringList, 2);
    AnswerNextInput(QStringLiteral("delta"));
    QTest::mouseClick(d.btnEdit, Qt::LeftButton);
    EXPECT_EQ(SelectedRows(d.lbxStringList), QList<int>{2});
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  EXPECT_TRUE(d.Execute(At, QString(), QStringLiteral("&Servers:"), list, false, true, index));
  // The && keeps a null pointer from being read, and the assertion stops the test before the lines
  // below use it.
  ASSERT_TRUE(seen && seen->Shown);
  EXPECT_EQ(seen->Title, QStringLiteral("Edit item"));
  EXPECT_EQ(seen->Desc, QStringLiteral("&Servers:"));
  // seen belongs to the first edit, so the field opened with the text from before the change.
  EXPECT_EQ(seen->Text, QStringLiteral("alpha"));
  EXPECT_EQ(StringObjectTexts(list),
            (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("delta")}));
  EXPECT_EQ(RecordOf(list.at(0)), alpha);  // an edited entry keeps its object
  // The index went in as 0 and comes back as 2, the row edited last. It does not follow the
  // preselected entry, as it does when only removing is allowed.
  EXPECT_EQ(index, 2);                     // with editing: the current entry
  // The clash message was already collected inside the steps, so anything here would come from the
  // two later edits.
  EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(EditHistListTest, MovingSelectedEntriesPassesTheirNeighboursAndStopsAtTheEnds) {
  struct Case {
    QList<int> Select;
    bool Up;
    const char *After;
    QList<int> Selected;
    // Minus 2 stands for "as before the click", used where nothing moves. Otherwise this is the
    // new row of the first entry that moved, counted from the end the block moves towards: {1, 3}
    // gives 0 going up and 4 going down.
    int Current;
  };
  // In {1, 3} up, "b" passes "a" and "d" passes "c": "badce". In {0, 2} up, "a" is at the end and
  // stays, while "c" still passes "b": "acbde". Moving down mirrors this: for {2, 4}, "e" stays
  // and "c" passes "d", giving "abdce".
  const Case cases[] = {
      {{0, 1}, true, "abcde", {0, 1}, -2},     {{1, 3}, true, "badce", {0, 2}, 0},
      {{0, 2}, true, "acbde", {0, 1}, 1},      {{3, 4}, false, "abcde", {3, 4}, -2},
      {{1, 3}, false, "acbed", {2, 4}, 4},     {{2, 4}, false, "abdce", {3, 4}, 3},
      {{4}, true, "abced", {3}, 3},            {{0}, false, "bacde", {1}, 1},
  };
  for (const Case &c : cases) {
    TStringObjectList list = Records(Abc(5));
    TEditHistListDialog d;
    // No preselection, so the selection consists of the clicked rows alone.
    int index = -1;
    QList<int> selected;
    int current = -2;
    int currentBefore = -1;
    WhenShown(&d, [&] {
      ClickRow(d.lbxStringList, c.Select.at(0));
      for (int i = 1; i < c.Select.size(); ++i) ClickRow(d.lbxStringList, c.Select.at(i), Qt::ControlModifier);
      // Read after the clicks and before the move; it is the expected value for the cases marked
      // -2.
      currentBefore = d.lbxStringList->currentRow();
      QTest::mouseClick(c.Up ? d.UpBtn : d.DownBtn, Qt::LeftButton);
      selected = SelectedRows(d.lbxStringList);
      current = d.lbxStringList->currentRow();
      QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(d.Execute(At, QString(), QString(), list, true, false, index));
    EXPECT_EQ(StringObjectTexts(list).join(QString()), QString::fromUtf8(c.After)) << c.After;
    for (const TStringObject &e : list) EXPECT_EQ(RecordOf(e)->Name, e.Text);  // objects travel with their texts
    EXPECT_EQ(selected, c.Selected) << c.After;
    EXPECT_EQ(current, c.Current == -2 ? currentBefore : c.Current) << c.After;
  }
}

TEST_F(EditHistListTest, ButtonsFollowTheCallersChoiceAndEditListEntriesOnlyRemoves) {
  TStringObjectList list = ToStringObjectList(Abc(3));
  TEditHistListDialog d;
  int index = 0;
  // Both start as true, so the false expected later can only come from the steps having run.
  bool removeShown = true, editShown = true;
  WhenShown(&d, [&] {
    removeShown = d.btnDelete->isVisible();
    editShown = d.btnEdit->isVisible();
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  EXPECT_TRUE(d.Execute(At, QStringLiteral("Edit group list"), QString(), list, false, false, index));
  EXPECT_FALSE(removeShown);
  EXPECT_FALSE(editShown);
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Edit group list"));

  // EditListEntries: a dialog of its own, Remove there and Edit not.
  TStringObjectList hist = ToStringObjectList(Abc(3));
  bool seen = false;
  // EditListEntries makes its dialog itself and returns after it is closed, so there is no object
  // to give to WhenShown. A timer looks for the dialog among the top-level windows instead.
  auto *timer = new QTimer(qApp);
  timer->setInterval(2);
  QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
    for (QWidget *w : QApplication::topLevelWidgets()) {
      auto *e = qobject_cast<TEditHistListDialog *>(w);
      // The dialog d from the first half is also a top-level window of this type, but it is closed
      // by now and is passed over as not visible.
      if (!e || !e->isVisible()) continue;
      timer->stop();
      timer->deleteLater();
      seen = true;
      EXPECT_TRUE(e->btnDelete->isVisible());
      EXPECT_FALSE(e->btnEdit->isVisible());
      // No entry is preselected here, so one has to be clicked before Remove.
      EXPECT_TRUE(SelectedRows(e->lbxStringList).isEmpty());
      ClickRow(e->lbxStringList, 0);
      QTest::mouseClick(e->btnDelete, Qt::LeftButton);
      QTest::mouseClick(e->OKBtn, Qt::LeftButton);
      // The dialog was just closed by OK, so there is nothing left to look for among the remaining
      // windows.
      return;
    }
  });
  timer->start();
  EXPECT_TRUE(EditListEntries(At, QString(), QStringLiteral("Subjects"), hist));
  EXPECT_TRUE(seen);
  EXPECT_EQ(StringObjectTexts(hist), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
}

TEST_F(EditHistListTest, TheListIsAsWideAsItsWidestEntryWithinAThirdOfTheMonitor) {
  TStringObjectList list = ToStringObjectList(
      {QStringLiteral("short"), QStringLiteral("/home/anna/Documents/Backups/Mail/a rather long folder name")});
  TEditHistListDialog d;
  int index = -1;
  int listWidth = 0, textWidth = 0;
  WhenShown(&d, [&] {
    // The viewport is the part entries are drawn in, without frame or scroll bar, and it has its
    // final size only once the dialog is shown.
    listWidth = d.lbxStringList->viewport()->width();
    textWidth = d.lbxStringList->fontMetrics().horizontalAdvance(list.at(1).Text);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  d.Execute(At, QString(), QString(), list, true, false, index);
  // Whole-number division: a monitor 1366 wide gives 455, and MaxWidth must be exactly that.
  const int third = QGuiApplication::primaryScreen()->geometry().width() / 3;
  // The list must hold the widest text or come within 40 pixels of the limit. On a monitor 1920
  // wide the third is 640: a text of 500 needs at least 500, one of 900 at least 600.
  EXPECT_GE(listWidth, std::min(textWidth, third - 40));
  EXPECT_EQ(d.MaxWidth, third);
  EXPECT_LE(d.ListWidth, third);
}

TEST_F(EditHistListTest, KeyboardReachesEveryControlInReadingOrder) {
  TStringObjectList list = ToStringObjectList(Abc(3));
  TEditHistListDialog d;
  int index = 0;
  TFocusChain chain;
  WhenShown(&d, [&] {
    chain = FocusChain(&d);
    QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
  });
  // Remove and Edit are both allowed here, so both take part in the chain; the result of Execute
  // doesn't matter.
  d.Execute(At, QString(), QStringLiteral("&Addresses"), list, true, true, index);
  EXPECT_EQ(chain.PlainNames(),
            (QStringList{QStringLiteral("Addresses"), QStringLiteral("Move item up"), QStringLiteral("Move item down"),
                         QStringLiteral("Remove"), QStringLiteral("Edit"), QStringLiteral("OK"),
                         QStringLiteral("Cancel")}))
      << chain.Describe().toStdString();
  EXPECT_TRUE(chain.Unnamed().isEmpty());
  EXPECT_TRUE(chain.DuplicateMnemonics().isEmpty());
}

}  // namespace
