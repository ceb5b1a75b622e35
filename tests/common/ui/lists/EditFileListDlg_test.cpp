// The file-list editor as a user meets it: files chosen in the file dialog are
// kept relative to the base folder (absolute outside it, quoted when they hold
// a blank or a comma), where the file dialog starts, replacing, removing (the
// caller's list and objects untouched until OK), moving, and the keyboard.
#include "DialogDriver.h"
#include "ui/lists/EditFileListDlg.h"

#include "FocusChain.h"
#include "ui/controls/KxButtons.h"
#include "ListEditorsTest.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace listedit;

namespace {

// Held through a shared_ptr inside an entry's QVariant, so a weak_ptr on the side can tell when
// the last owner has let go.
struct TTask {
  QString Name;
};
using TTaskPtr = std::shared_ptr<TTask>;

// What the file dialog was asked to show.
struct TDialogSeen {
  int Count = 0;
  QString Title;
  QString Directory;
  QStringList Filters;
  // AnyFile is neither of the modes the tests expect, and Native starts as true where false is
  // expected, so a chooser that did not run can't pass for a right answer.
  QFileDialog::FileMode Mode = QFileDialog::AnyFile;
  bool Native = true;
};

// The chooser set by Choose is global and holds a pointer to the fixture, so it may not outlive
// the test that set it.
class EditFileListTest : public TAnsweredModalTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    base = tmp.path() + QStringLiteral("/tasks");
    outside = tmp.path() + QStringLiteral("/elsewhere");
    // mkpath also makes missing parents and succeeds on a folder that is already there, so the
    // order of the three doesn't matter.
    for (const QString &d : {base, base + QStringLiteral("/sub dir"), outside}) ASSERT_TRUE(QDir().mkpath(d));
    // One file for each way a name is stored: plain, with blanks below a subfolder, with a comma,
    // and outside the base folder.
    for (const QString &f : {base + QStringLiteral("/daily.buj"), base + QStringLiteral("/sub dir/my task.buj"),
                             base + QStringLiteral("/a,b.buj"), outside + QStringLiteral("/other.buj")})
      Touch(f);
    TAnsweredModalTest::SetUp();
  }
  void TearDown() override {
    // Put back before the fixture goes away: the lambda from Choose writes to this->seen, which
    // would be a dangling pointer in the next test. The test with the real file dialog also counts
    // on no chooser being left over.
    SetFileListChooser(TFileListChooser());
    TAnsweredModalTest::TearDown();
  }
  static void Touch(const QString &name) {
    QFile f(name);
    // ASSERT_TRUE returns from the function it stands in, so this helper has to be void; a failure
    // leaves Touch only, not SetUp.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Task]\n");
  }
  // The next file dialogs answer with these files, one list each.
  void Choose(QList<QStringList> answers) {
    // Shared so that copies of the lambda take from one and the same queue, and so that the
    // lambda, whose captures are const, can still remove answers.
    auto queue = std::make_shared<QList<QStringList>>(std::move(answers));
    SetFileListChooser([this, queue](QFileDialog &dialog) {
      ++seen.Count;
      seen.Title = dialog.windowTitle();
      seen.Directory = dialog.directory().absolutePath();
      seen.Filters = dialog.nameFilters();
      seen.Mode = dialog.fileMode();
      seen.Native = !dialog.testOption(QFileDialog::DontUseNativeDialog);
      // takeFirst needs a non-empty list, so a dialog beyond the prepared answers gets no files
      // instead.
      return queue->isEmpty() ? QStringList() : queue->takeFirst();
    });
  }

  QTemporaryDir tmp;
  QString base;
  QString outside;
  TDialogSeen seen;
  const TEditOptions all{eoAdd, eoDelete, eoEdit, eoOrder};
  const QPoint at{150, 120};
};

TEST_F(EditFileListTest, AddedFilesAreKeptRelativeToTheBaseFolderAndQuotedWhereNeeded) {
  TStringObjectList list;
  Choose({{base + QStringLiteral("/sub dir/my task.buj"), base + QStringLiteral("/daily.buj"),
           base + QStringLiteral("/a,b.buj"), outside + QStringLiteral("/other.buj")}});
  TEditFileListDialog d;
  QStringList shown;
  // These steps run while the Execute further down holds the dialog open, so they are set up
  // first. They must end by closing the dialog, or Execute would not return.
  WhenShown(&d, [&] {
    QTest::mouseClick(d.btnAdd, Qt::LeftButton);
    EXPECT_EQ(SelectedRows(d.lbxStringList), QList<int>{3});  // the last one added
    // Taken while the dialog is open, to be compared later with what the list stores: the two
    // differ in the quotes.
    shown = Texts(d.lbxStringList);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  EXPECT_TRUE(d.Execute(at, QStringLiteral("Edit task list"), QStringLiteral("&Tasks:"), QStringLiteral("Backup task"),
                        base, QStringLiteral("Backup tasks|*.buj"), list, all));
  // The files keep the order in which they were chosen. The one outside is expected without
  // quotes, which counts on the path of the temporary folder holding no blank or comma.
  EXPECT_EQ(StringObjectTexts(list),
            (QStringList{QStringLiteral("\"sub dir/my task.buj\""), QStringLiteral("daily.buj"),
                         QStringLiteral("\"a,b.buj\""), outside + QStringLiteral("/other.buj")}));
  // The list shows the files, not the quotes the entries are stored with.
  EXPECT_EQ(shown, (QStringList{QStringLiteral("sub dir/my task.buj"), QStringLiteral("daily.buj"),
                                QStringLiteral("a,b.buj"), outside + QStringLiteral("/other.buj")}));
  EXPECT_EQ(seen.Count, 1);
  EXPECT_EQ(seen.Title, QStringLiteral("Add Backup task"));
  // The list was empty, so there was no entry to take a folder from and the base folder is used.
  EXPECT_EQ(seen.Directory, base);
  // The filter goes in as "name|pattern" and must reach the dialog in Qt's form, "name (pattern)".
  EXPECT_EQ(seen.Filters, QStringList{QStringLiteral("Backup tasks (*.buj)")});
  EXPECT_EQ(seen.Mode, QFileDialog::ExistingFiles);
  EXPECT_FALSE(seen.Native);
}

TEST_F(EditFileListTest, TheFileDialogStartsInTheFolderOfAnAbsoluteEntryElseInTheBaseFolder) {
  struct Case {
    QString Entry;
    QString Start;
  };
  // Only the folder is created; "x y.buj" does not exist, as just the folder part of the entry
  // matters here.
  const QString spaced = tmp.path() + QStringLiteral("/with blank");
  ASSERT_TRUE(QDir().mkpath(spaced));
  // The second case needs the quotes taken off before the folder is cut from the path. The last
  // one shows that a relative entry starts in the base folder itself, not in its "sub dir".
  const Case cases[] = {{outside + QStringLiteral("/other.buj"), outside},
                        {QStringLiteral("\"") + spaced + QStringLiteral("/x y.buj\""), spaced},
                        {QStringLiteral("daily.buj"), base},
                        {QStringLiteral("\"sub dir/my task.buj\""), base}};
  for (const Case &c : cases) {
    // A single entry leaves no doubt which one the start folder is taken from.
    TStringObjectList list = ToStringObjectList({c.Entry});
    Choose({});
    TEditFileListDialog d;
    WhenShown(&d, [&] {
      QTest::mouseClick(d.btnAdd, Qt::LeftButton);  // cancelled: nothing added
      QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(d.Execute(at, QString(), QString(), QStringLiteral("task"), base, QString(), list, all));
    // The chooser overwrites seen at each dialog, so this is the folder of the present case.
    EXPECT_EQ(seen.Directory, c.Start) << c.Entry.toStdString();
    // A quoted entry comes back with its quotes, though the list box shows it without them.
    EXPECT_EQ(StringObjectTexts(list), QStringList{c.Entry});
  }
}

TEST_F(EditFileListTest, EditReplacesTheSelectedEntryWithOneFile) {
  TStringObjectList list = ToStringObjectList({QStringLiteral("daily.buj"), QStringLiteral("weekly.buj")});
  // Two answers for two clicks on Edit: the first dialog is cancelled, the second returns one
  // file.
  Choose({{}, {base + QStringLiteral("/sub dir/my task.buj")}});
  TEditFileListDialog d;
  WhenShown(&d, [&] {
    ClickRow(d.lbxStringList, 1);
    QTest::mouseClick(d.btnEdit, Qt::LeftButton);  // cancelled
    // at(1) is still the old text, so a cancelled dialog must not blank or remove the entry.
    EXPECT_EQ(Texts(d.lbxStringList).at(1), QStringLiteral("weekly.buj"));
    QTest::mouseClick(d.btnEdit, Qt::LeftButton);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  EXPECT_TRUE(d.Execute(at, QString(), QString(), QStringLiteral("Backup task"), base, QString(), list, all));
  EXPECT_EQ(StringObjectTexts(list),
            (QStringList{QStringLiteral("daily.buj"), QStringLiteral("\"sub dir/my task.buj\"")}));
  // Title and mode are those of the second dialog. Replacing allows one existing file, where
  // adding allows several.
  EXPECT_EQ(seen.Title, QStringLiteral("Replace Backup task"));
  EXPECT_EQ(seen.Mode, QFileDialog::ExistingFile);
}

TEST_F(EditFileListTest, RemovingThenCancellingLeavesTheCallersEntriesAndObjects) {
  // The same steps run twice, first ended with Cancel and then with OK, so the two outcomes differ
  // by the last click alone.
  for (bool ok : {false, true}) {
    TStringObjectList list;
    // Weak pointers watch the objects without keeping them alive.
    QList<std::weak_ptr<TTask>> watch;
    for (const char *n : {"one.buj", "two.buj", "three.buj"}) {
      // t ends with each pass, which leaves the QVariant in the list as the owner.
      auto t = std::make_shared<TTask>(TTask{QString::fromUtf8(n)});
      watch << t;
      list.append({t->Name, QVariant::fromValue(t)});
    }
    TEditFileListDialog d;
    WhenShown(&d, [&] {
      // Of rows 0 to 2 the last is removed, so the selection has to fall back to row 1. Removing
      // row 0 then brings "two.buj" up to row 0, which becomes the selected one.
      ClickRow(d.lbxStringList, 2);
      QTest::mouseClick(d.btnDelete, Qt::LeftButton);
      EXPECT_EQ(SelectedRows(d.lbxStringList), QList<int>{1});  // the new last entry
      ClickRow(d.lbxStringList, 0);
      QTest::mouseClick(d.btnDelete, Qt::LeftButton);
      EXPECT_EQ(SelectedRows(d.lbxStringList), QList<int>{0});  // the same place
      QTest::mouseClick(ok ? d.OKBtn : d.CancelBtn, Qt::LeftButton);
    });
    EXPECT_EQ(d.Execute(at, QString(), QString(), QStringLiteral("task"), base, QString(), list, all), ok);
    if (ok) {
      EXPECT_EQ(StringObjectTexts(list), QStringList{QStringLiteral("two.buj")});
      // The dialog object still exists at this point, so expired() also shows that it holds on to
      // no copy of a removed entry.
      EXPECT_TRUE(watch[0].expired());
      EXPECT_TRUE(watch[2].expired());
    } else {
      ASSERT_EQ(list.size(), 3);
      // Read through the caller's list: the removed entries' objects live on.
      for (const TStringObject &e : list) EXPECT_EQ(e.Object.value<TTaskPtr>()->Name, e.Text);
    }
    EXPECT_EQ(list.at(0).Object.value<TTaskPtr>()->Name, ok ? QStringLiteral("two.buj") : QStringLiteral("one.buj"));
    EXPECT_TRUE(Messages().isEmpty());  // removing asks nothing
  }
}

TEST_F(EditFileListTest, MovingStopsAtTheEnds) {
  struct Case {
    int Row;
    bool Up;
    const char *After;
    int Selected;
  };
  // A move off either end changes nothing: "abc" stays, and so does the selection. Otherwise the
  // selection goes along with the entry: row 1 moved up gives "bac" with row 0 selected.
  const Case cases[] = {{0, true, "abc", 0}, {1, true, "bac", 0}, {2, false, "abc", 2}, {0, false, "bac", 1}};
  for (const Case &c : cases) {
    TStringObjectList list = ToStringObjectList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    TEditFileListDialog d;
    QList<int> selected;
    WhenShown(&d, [&] {
      ClickRow(d.lbxStringList, c.Row);
      QTest::mouseClick(c.Up ? d.UpBtn : d.DownBtn, Qt::LeftButton);
      selected = SelectedRows(d.lbxStringList);
      // Enter in the list has to act as OK, since Execute is expected to return true.
      QTest::keyClick(d.lbxStringList, Qt::Key_Return);
    });
    EXPECT_TRUE(d.Execute(at, QString(), QString(), QString(), base, QString(), list, all));
    EXPECT_EQ(StringObjectTexts(list).join(QString()), QString::fromUtf8(c.After));
    EXPECT_EQ(selected, QList<int>{c.Selected});
  }
}

TEST_F(EditFileListTest, OptionsShowOnlyTheirButtons) {
  TStringObjectList list = ToStringObjectList({QStringLiteral("a")});
  TEditFileListDialog d;
  QList<bool> shown;
  WhenShown(&d, [&] {
    // isVisible is true only while the window around the button is shown, so it is read here and
    // not after Execute.
    shown = {d.btnAdd->isVisible(), d.btnDelete->isVisible(), d.btnEdit->isVisible(), d.gbxMove->isVisible()};
    EXPECT_EQ(SelectedRows(d.lbxStringList), QList<int>{0});  // the first entry starts selected
    QTest::keyClick(d.lbxStringList, Qt::Key_Escape);
  });
  EXPECT_FALSE(d.Execute(at, QString(), QString(), QString(), base, QString(), list, {eoAdd, eoOrder}));
  EXPECT_EQ(shown, (QList<bool>{true, false, false, true}));
  // An empty title was passed, so the dialog's own default shows.
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Edit items from list"));
}

TEST_F(EditFileListTest, TheRealFileDialogTakesSeveralTypedFiles) {
  TStringObjectList list;
  TEditFileListDialog d;
  bool driven = false;
  WhenShown(&d, [&] {
    // The click on Add does not return until the file dialog is closed. The timer is started
    // before it and does the typing from within that dialog's event loop.
    auto *timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
      if (!d.OpenDialog->isVisible()) return;
      // Stopped before Enter is sent, so that no later tick types again. deleteLater is needed
      // because this code runs inside the timer's own signal.
      timer->stop();
      timer->deleteLater();
      // This is the object name Qt gives the name field of its own dialog; a native dialog would
      // have no such child.
      auto *edit = d.OpenDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
      ASSERT_TRUE(edit);
      // Qt's file dialog reads several names as quoted strings with blanks between them, here
      // relative to the base folder it opened in.
      edit->setText(QStringLiteral("\"daily.buj\" \"a,b.buj\""));
      driven = true;
      QTest::keyClick(edit, Qt::Key_Return);
    });
    timer->start();
    QTest::mouseClick(d.btnAdd, Qt::LeftButton);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  EXPECT_TRUE(d.Execute(at, QString(), QString(), QStringLiteral("task"), base, QStringLiteral("Tasks|*.buj"), list,
                        all));
  EXPECT_TRUE(driven);
  // The typed quotes are gone from "daily.buj"; "a,b.buj" has quotes again because of its comma.
  EXPECT_EQ(StringObjectTexts(list), (QStringList{QStringLiteral("daily.buj"), QStringLiteral("\"a,b.buj\"")}));
}

TEST_F(EditFileListTest, KeyboardReachesEveryControlInReadingOrder) {
  TStringObjectList list = ToStringObjectList({QStringLiteral("a")});
  TEditFileListDialog d;
  TFocusChain chain;
  WhenShown(&d, [&] {
    // Taken while the dialog is open and with the full set of options, so that the four optional
    // parts are there to be reached.
    chain = FocusChain(&d);
    QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
  });
  d.Execute(at, QString(), QStringLiteral("&Tasks:"), QString(), base, QString(), list, all);
  EXPECT_EQ(chain.PlainNames(),
            (QStringList{QStringLiteral("Tasks:"), QStringLiteral("Move file up"), QStringLiteral("Move file down"),
                         QStringLiteral("Add"), QStringLiteral("Edit"), QStringLiteral("Remove"), QStringLiteral("OK"),
                         QStringLiteral("Cancel")}))
      << chain.Describe().toStdString();
  EXPECT_TRUE(chain.Unnamed().isEmpty());
  // No two controls may share one Alt letter, or the key would no longer lead straight to its
  // control.
  EXPECT_TRUE(chain.DuplicateMnemonics().isEmpty());
}

}  // namespace
