// The history list and the history combo box: what the user types and picks,
// the order of the history, the generated menu items, and the keys stored in
// the suite's UTF-16 settings file.
#include "ui/controls/HListBox.h"

#include "TestEnv.h"
#include "ui/controls/ComboHistory.h"
#include "ui/forms/ShowMessageDlg.h"

#include "FocusChain.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Numbered test entries in list order, so e1 stands for the newest. entries(3) gives e1, e2, e3,
// and 0 gives an empty list.
QStringList entries(int n) {
  QStringList l;
  for (int i = 1; i <= n; ++i) l << QStringLiteral("e%1").arg(i);
  return l;
}

// Adds the strings oldest first, so that the list ends newest first.
void fill(THistoryList &h, const QStringList &newestFirst) {
  // AddString puts a new entry at the front, so the walk runs from the last string back to the
  // first. For {"a", "b"} it adds b, then a, and the list reads a, b. An empty list starts at -1
  // and adds nothing.
  for (int i = int(newestFirst.size()) - 1; i >= 0; --i) h.AddString(newestFirst[i]);
}

// The file's lines as Python reads the UTF-16 text.
QString pythonUtf16(const QString &path) {
  // The script insists on the byte order mark FF FE and drops it before decoding. It writes
  // through the byte buffer, so line ends arrive unchanged and the tests can look for \r\n. A
  // failed assert in the script shows up as a non-zero exit code.
  const bvtest::RunResult r = bvtest::runPython(
      "import sys\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "assert data[:2] == b'\\xff\\xfe', data[:4]\n"
      "sys.stdout.buffer.write(data[2:].decode('utf-16-le').encode('utf-8'))\n",
      {path});
  // An EXPECT, because gtest's ASSERT macros need a function that returns void. After a failure
  // the caller still gets whatever the script printed.
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  return QString::fromUtf8(r.out);
}

// A settings file that already holds a foreign section. Tests that save a history into it look for
// Left=10 afterwards, to see that the save left the other settings alone.
QString settingsFile() {
  const QString path = bvtest::newTempDir() + QStringLiteral("/Mailkeep.ini");
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(path, true);
  ini.WriteString(QStringLiteral("Window"), QStringLiteral("Left"), QStringLiteral("10"));
  ini.UpdateFile();
  return path;
}

}  // namespace

TEST(HistoryListTest, OrderCaseAndMaximum) {
  struct Case {
    const char *name;
    QStringList before;
    QString add;
    QStringList after;
  };
  QStringList fifteen = entries(15);
  // The default maximum is 15, so a full list that takes "new" keeps e1 to e14 behind it and loses
  // e15.
  QStringList pushed = fifteen.mid(0, 14);
  pushed.prepend(QStringLiteral("new"));
  const Case cases[] = {
      {"duplicate moves to front in new case", {"ABC", "x"}, "abc", {"abc", "x"}},
      {"last one to the front", {"a", "b", "c"}, "C", {"C", "a", "b"}},
      {"16th entry pushes the oldest out", fifteen, "new", pushed},
      {"empty text is ignored", {"a"}, "", {"a"}},
      {"one blank is an entry", {"a"}, " ", {" ", "a"}},
  };
  // Each case gets a fresh list, so no entry leaks from one case into the next. The name in the
  // failure message tells which row broke.
  for (const Case &c : cases) {
    THistoryList h;
    fill(h, c.before);
    h.AddString(c.add);
    EXPECT_EQ(h.Strings(), c.after) << c.name;
  }

  THistoryList h;
  fill(h, entries(10));
  // A maximum outside the accepted range is ignored and the old one stays. All three values leave
  // the default of 15.
  for (int bad : {0, 101, -3}) {
    h.SetMaxLen(bad);
    EXPECT_EQ(h.MaxLen(), 15) << bad;
  }
  // A smaller maximum cuts the list at once: of e1 to e10 only the newest four stay. RemString
  // then finds "E2" whatever its case.
  h.SetMaxLen(4);
  EXPECT_EQ(h.Strings(), entries(4));
  h.RemString(QStringLiteral("E2"));
  EXPECT_EQ(h.Strings(), (QStringList{"e1", "e3", "e4"}));
  // The object travels with its own entry, here at index 0. An entry added without one answers
  // with an invalid value, not with 0.
  h.AddStringObject(QStringLiteral("obj"), 42);
  EXPECT_EQ(h.Object(0).toInt(), 42);
  EXPECT_FALSE(h.Object(1).isValid());
}

TEST(HistoryListTest, MenuItemsAreNumberedInHexAndClicksReportTheEntry) {
  // The history keeps pointers to both menus and to the string list. They are declared before it,
  // so they are destroyed after it.
  QMenu menu;
  menu.addAction(QStringLiteral("Open"));
  QMenu menu2;
  QStringList lines{QStringLiteral("header")};
  THistoryList h;
  h.SetMaxLen(20);
  fill(h, entries(17));
  h.SetShowHotKeys(false);
  h.AddString(QStringLiteral("Tom & Jerry"));  // now 18 entries, e17 at 18
  h.SetMenu2(&menu2);
  h.SetMenu(&menu);
  h.SetStrList(&lines);

  QList<QAction *> a = menu.actions();
  // The caller's "Open", a separator and 18 entries, so entry i sits at a[2 + i]. Numbers start at
  // 1 in hex: index 9 is "a", index 14 is "f" and index 15 is "10". From there on the number has
  // two digits and carries no mnemonic. An ampersand in the entry is doubled, so that the menu
  // shows it.
  ASSERT_EQ(a.size(), 1 + 1 + 18);
  EXPECT_TRUE(a[1]->isSeparator());
  EXPECT_EQ(a[2]->text(), QStringLiteral("&1 Tom && Jerry"));
  EXPECT_EQ(a[2 + 9]->text(), QStringLiteral("&a e9"));
  EXPECT_EQ(a[2 + 14]->text(), QStringLiteral("&f e14"));
  EXPECT_EQ(a[2 + 15]->text(), QStringLiteral("10 e15"));
  EXPECT_EQ(a[2 + 16]->text(), QStringLiteral("11 e16"));
  // One action comes before the 18 entries here, so entry i is at index i + 1. The string list
  // gets the plain text, without number or doubled ampersand, after the caller's header.
  EXPECT_EQ(menu2.actions().size(), 19);
  EXPECT_EQ(menu2.actions()[1]->text(), QStringLiteral("&1 Tom && Jerry"));
  ASSERT_EQ(lines.size(), 19);
  EXPECT_EQ(lines[1], QStringLiteral("Tom & Jerry"));

  QString clicked;
  QObject *sender = nullptr;
  h.OnAutoItemClick = [&](QObject *s, const QString &t) {
    sender = s;
    clicked = t;
  };
  // The handler gets the entry's own text without the number, and the menu as sender, not the
  // action. In the second menu, index 3 is the third entry: Tom & Jerry, e1, e2.
  a[2 + 9]->trigger();
  EXPECT_EQ(clicked, QStringLiteral("e9"));
  EXPECT_EQ(sender, &menu);
  EXPECT_TRUE(a[2 + 9]->isChecked());
  menu2.actions()[3]->trigger();
  EXPECT_EQ(clicked, QStringLiteral("e2"));

  int index = -1;
  h.OnAutoItemClick = nullptr;
  h.OnAutoItemClickIndex = [&](QObject *, int i) { index = i; };
  // The reported index counts history entries from 0, not menu actions: the last action, a[19],
  // reports 17.
  a[2 + 17]->trigger();
  EXPECT_EQ(index, 17);

  // A change renumbers the items and the outside list; the caller's own
  // items stay.
  h.RemString(QStringLiteral("Tom & Jerry"));
  // The list of actions is a copy from before the removal, so it is fetched again. With 17 entries
  // left, e1 moves up to number 1.
  a = menu.actions();
  ASSERT_EQ(a.size(), 1 + 1 + 17);
  EXPECT_EQ(a[0]->text(), QStringLiteral("Open"));
  EXPECT_EQ(a[2]->text(), QStringLiteral("&1 e1"));
  EXPECT_EQ(lines.size(), 18);
  EXPECT_EQ(lines[0], QStringLiteral("header"));
  h.ClearAll();
  // Clearing takes the separator away together with the entries, so only "Open" is left.
  EXPECT_EQ(menu.actions().size(), 1);
  EXPECT_EQ(lines, QStringList{QStringLiteral("header")});
}

TEST(HistoryListTest, RadioMarkFollowsTheEntryAcrossChanges) {
  QMenu menu;
  THistoryList h;
  h.SetRadioMenu(true);
  fill(h, {"a", "b", "c"});
  h.SetMenu(&menu);
  // The entry is found whatever its case. The failed search for "zz" returns false and leaves the
  // mark on b, which the loop below relies on.
  ASSERT_TRUE(h.SelectMenuItem(QStringLiteral("B")));
  EXPECT_FALSE(h.SelectMenuItem(QStringLiteral("zz")));
  h.AddString(QStringLiteral("new"));  // b is now the third item
  const QList<QAction *> a = menu.actions();
  // No separator is put into this menu, so action i is entry i: new, a, b, c. The mark stayed with
  // b and moved from index 1 to 2.
  ASSERT_EQ(a.size(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i]->isChecked(), i == 2) << i;
  a[0]->trigger();
  EXPECT_TRUE(a[0]->isChecked());
  EXPECT_FALSE(a[2]->isChecked());
}

TEST(HistoryListTest, StoredKeysInTheSettingsFile) {
  const QString path = settingsFile();
  THistoryList h;
  fill(h, {"smtp.example.org", " ", "Grüße", "old1", "old2"});
  h.SaveToIni(path, QStringLiteral("Servers"), false);
  EXPECT_EQ(h.Item(1), QStringLiteral(" "));  // the list keeps its blank
  // The second save has fewer entries than the first. The file must lose History3 and History4, or
  // the deleted entries would return with the next load.
  h.RemString(QStringLiteral("old1"));
  h.RemString(QStringLiteral("old2"));
  h.SaveToIni(path, QStringLiteral("Servers"), false);

  const QString text = pythonUtf16(path);
  // A single blank is stored as "?" and becomes a blank again on loading. The empty line after
  // History2 proves that no further key follows in the section.
  EXPECT_TRUE(text.contains(QStringLiteral(
      "[Servers]\r\nHistory0=smtp.example.org\r\nHistory1=?\r\nHistory2=Grüße\r\n\r\n")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Left=10")));
  EXPECT_FALSE(text.contains(QStringLiteral("old")));  // deleted entries stay deleted

  THistoryList back;
  back.LoadFromIni(path, QStringLiteral("Servers"));
  EXPECT_EQ(back.Strings(), (QStringList{"smtp.example.org", " ", "Grüße"}));
}

TEST(HistoryListTest, LoadingReadsAtMostMaxLenKeys) {
  TMemIniFile ini(QString{});
  ini.WriteString(QStringLiteral("S"), QStringLiteral("History0"), QStringLiteral("a"));
  ini.WriteString(QStringLiteral("S"), QStringLiteral("History2"), QStringLiteral("?"));
  ini.WriteString(QStringLiteral("S"), QStringLiteral("History7"), QStringLiteral("late"));
  THistoryList h;
  // With a maximum of 5 the keys History0 to History4 are tried. Gaps are skipped without ending
  // the search, so History2 is found, while History7 is out of reach. Loading replaces the old
  // content, so "gone" disappears.
  h.SetMaxLen(5);
  h.AddString(QStringLiteral("gone"));
  h.LoadFromIni(ini, QStringLiteral("S"));
  EXPECT_EQ(h.Strings(), (QStringList{"a", " "}));
  // A missing section or a missing file empties the list, since loading always replaces what was
  // there.
  h.LoadFromIni(ini, QStringLiteral("Missing"));
  EXPECT_TRUE(h.Strings().isEmpty());
  h.LoadFromIni(bvtest::newTempDir() + QStringLiteral("/none.ini"), QStringLiteral("S"));
  EXPECT_TRUE(h.Strings().isEmpty());
  h.AssignList(entries(9));
  EXPECT_EQ(h.Strings(), entries(5));
}

// A shown, active window with the history box and a second field to tab to. Both are children of
// the form, so deleting the form deletes them too.
class HistoryComboTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new QWidget;
    auto *l = new QVBoxLayout(form);
    combo = new THistoryCombo(form);
    combo->setAccessibleName(QStringLiteral("Server"));
    other = new QLineEdit(form);
    l->addWidget(combo);
    l->addWidget(other);
    form->show();
    form->activateWindow();
    // Keyboard focus needs an active window. If this fails, gtest skips the test body but still
    // calls TearDown, so the form is freed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form, bvtest::kWaitGuardMs));
  }
  void TearDown() override { delete form; }

  // The user clicks into the box, replaces its text and tabs away.
  void typeAndLeave(const QString &text) {
    // The tests read the history after the focus has moved on, so the Tab belongs to the input.
    // The ASSERT ends only this helper, and the calling test runs on.
    combo->setFocus(Qt::MouseFocusReason);
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), text);
    QTest::keyClick(combo, Qt::Key_Tab);
    ASSERT_TRUE(other->hasFocus());
  }

  QWidget *form = nullptr;
  THistoryCombo *combo = nullptr;
  QLineEdit *other = nullptr;
};

TEST_F(HistoryComboTest, WhatTheUserTypesGoesToTheFront) {
  EXPECT_EQ(combo->Style(), csSimple);  // nothing to drop down yet
  typeAndLeave(QStringLiteral("mail.one"));
  typeAndLeave(QStringLiteral("mail.two"));
  EXPECT_TRUE(combo->Modified());
  EXPECT_EQ(combo->Style(), csDropDown);
  typeAndLeave(QStringLiteral("MAIL.ONE"));
  // The history was mail.two, mail.one. The retyped text replaces its old entry in the new case
  // and moves to the front, so there are still two entries.
  EXPECT_EQ(combo->HistoryList()->Strings(), (QStringList{"MAIL.ONE", "mail.two"}));
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  EXPECT_EQ(items, (QStringList{"MAIL.ONE", "mail.two"}));
  EXPECT_EQ(combo->currentText(), QStringLiteral("MAIL.ONE"));

  // Same text in another case is no change.
  combo->SetModified(false);
  typeAndLeave(QStringLiteral("mail.one"));
  EXPECT_FALSE(combo->Modified());

  // Picking an item with the keyboard and leaving moves it to the front.
  combo->setFocus(Qt::TabFocusReason);
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(combo->currentText(), QStringLiteral("mail.two"));
  QTest::keyClick(combo, Qt::Key_Tab);
  // The entry reads "mail.one" and no longer "MAIL.ONE": the retyped text did not count as
  // modified, yet its new case went into the history.
  EXPECT_EQ(combo->HistoryList()->Strings(), (QStringList{"mail.two", "mail.one"}));
  // The beginning of an entry is enough for a match, in any case. No match gives -1.
  EXPECT_EQ(combo->FindItem(QStringLiteral("MAIL.O")), 1);
  EXPECT_EQ(combo->FindItem(QStringLiteral("x")), -1);

  // Without AutoUpdate the list stays as it is.
  combo->SetAutoUpdate(false);
  typeAndLeave(QStringLiteral("third"));
  EXPECT_EQ(combo->HistoryList()->Count(), 2);
  EXPECT_TRUE(combo->Modified());
}

TEST_F(HistoryComboTest, ReadOnlyBoxHasNoDropDownAndTakesNoTyping) {
  combo->AssignList({QStringLiteral("a"), QStringLiteral("b")});
  EXPECT_EQ(combo->Style(), csDropDown);
  combo->SetReadOnly(true);
  EXPECT_EQ(combo->Style(), csSimple);
  combo->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(combo->lineEdit(), QStringLiteral("zz"));
  EXPECT_FALSE(combo->currentText().contains(QStringLiteral("zz")));
  // Called directly, because code can open the list without a key or a click. A read-only box must
  // refuse that as well.
  combo->showPopup();
  EXPECT_FALSE(combo->view()->isVisible());
}

TEST(HistoryComboFileTest, LoadsFromAndSavesToItsSettingsFile) {
  const QString path = settingsFile();
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(path, false);
    for (int i = 0; i < 6; ++i)
      ini.WriteString(QStringLiteral("Subjects"), QStringLiteral("History%1").arg(i),
                      QStringLiteral("s%1").arg(i));
    ini.UpdateFile();
  }
  {
    // The block matters: the box saves to the file and section it was loaded from when it is
    // destroyed. Of s0 to s5, two go and one comes to the front, which leaves five keys and no
    // History5.
    THistoryCombo combo;
    combo.LoadFromIni(path, QStringLiteral("Subjects"));
    EXPECT_EQ(combo.count(), 6);
    combo.DeleteItem(QStringLiteral("S3"));
    combo.DeleteItem(QStringLiteral("s4"));
    combo.AddItem(QStringLiteral("Bericht ü"));
  }  // saved here
  const QString text = pythonUtf16(path);
  EXPECT_TRUE(text.contains(QStringLiteral("[Subjects]\r\nHistory0=Bericht ü\r\nHistory1=s0\r\nHistory2=s1\r\n"
                                           "History3=s2\r\nHistory4=s5\r\n\r\n")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Left=10")));

  THistoryCombo again;
  again.SetIniFileName(path);
  again.SetIniSection(QStringLiteral("Subjects"));
  again.SetMaxItems(3);
  // Loaded reads the file name, section and maximum set above, so it has to come last. Of the five
  // stored entries the newest three are taken.
  again.Loaded();
  EXPECT_EQ(again.HistoryList()->Strings(), (QStringList{"Bericht ü", "s0", "s1"}));
  again.SetIniFileName(QString());  // nothing is saved without a file name
}

TEST(ComboHistoryTest, ItemsLoadedSavedAndAdded) {
  const QString path = settingsFile();
  QComboBox combo;
  combo.setEditable(true);
  combo.setMaxVisibleItems(10);
  for (int i = 0; i < 12; ++i) combo.addItem(QStringLiteral("item %1").arg(i));
  SaveComboHistory(path, QStringLiteral("Dirs"), false, &combo, 10, false);
  const QString text = pythonUtf16(path);
  EXPECT_TRUE(text.contains(QStringLiteral("History9=item 9\r\n"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("History10")));

  THistoryCombo loaded;
  loaded.setMaxVisibleItems(5);
  // A count of -1 stands for the box's own number of visible items, here 5. The first loaded item
  // also becomes the current text.
  LoadComboHistory(path, QStringLiteral("Dirs"), &loaded, -1, false);
  EXPECT_EQ(loaded.count(), 5);
  EXPECT_EQ(loaded.currentText(), QStringLiteral("item 0"));
  EXPECT_EQ(loaded.Style(), csDropDown);
  LoadComboHistory(path, QStringLiteral("Missing"), &loaded, -1, false);
  EXPECT_EQ(loaded.count(), 5);  // a missing section keeps the items

  THistoryCombo one;
  one.setMaxVisibleItems(3);
  AddToComboHistory(&one, QStringLiteral("/data"));
  EXPECT_EQ(one.Style(), csSimple);
  AddToComboHistory(&one, QStringLiteral("/srv"));
  AddToComboHistory(&one, QStringLiteral("/tmp"));
  // The list is now /tmp, /srv, /data. "/DATA" replaces "/data" and moves to the front, then
  // "/home" pushes out "/srv", the oldest of the three allowed.
  AddToComboHistory(&one, QStringLiteral("/DATA"));
  AddToComboHistory(&one, QStringLiteral("/home"));
  QStringList items;
  for (int i = 0; i < one.count(); ++i) items << one.itemText(i);
  EXPECT_EQ(items, (QStringList{"/home", "/DATA", "/tmp"}));
  EXPECT_EQ(one.currentText(), QStringLiteral("/home"));
  EXPECT_EQ(one.Style(), csDropDown);

  QComboBox list;  // a drop-down list keeps its style
  AddToComboHistory(&list, QStringLiteral("a"));
  EXPECT_EQ(ComboStyle(&list), csDropDownList);
}

TEST(HistoryComboKeysTest, ReachedByTabAndMnemonicAndNamedByItsLabel) {
  QWidget form;
  auto *l = new QVBoxLayout(&form);
  auto *label = new QLabel(QStringLiteral("&Server:"), &form);
  auto *combo = new THistoryCombo(&form);
  label->setBuddy(combo);
  auto *bare = new THistoryCombo(&form);
  bare->setAccessibleName(QStringLiteral("Subject"));
  auto *edit = new QLineEdit(&form);
  edit->setAccessibleName(QStringLiteral("Port"));
  l->addWidget(label);
  l->addWidget(combo);
  l->addWidget(bare);
  l->addWidget(edit);
  combo->AssignList({QStringLiteral("a"), QStringLiteral("b")});
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form, bvtest::kWaitGuardMs));

  const TFocusChain chain = FocusChain(&form);
  // The box counts as one stop although it contains a line edit. One box takes its name from its
  // label, the others from their accessible names.
  EXPECT_EQ(chain.Widgets(), (QList<QWidget *>{combo, bare, edit})) << chain.Describe().toStdString();
  EXPECT_EQ(chain.Names(), (QStringList{"&Server:", "Subject", "Port"}));
  EXPECT_TRUE(chain.Unnamed().isEmpty()) << chain.Describe().toStdString();

  // The focus is moved away first, so that only Alt+S, the mnemonic of the label "&Server:", can
  // bring it to the box.
  edit->setFocus();
  QTest::keyClick(&form, Qt::Key_S, Qt::AltModifier);
  EXPECT_TRUE(combo->hasFocus());
}
