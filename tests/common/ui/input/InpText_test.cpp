// The text input with history and character table: the answer, the caller's
// history list, the history stored in a settings file (read back by python's
// configparser), one-line texts, and the character table button.
#include "ui/input/CharTableDlg.h"
#include "FocusChain.h"
#include "ui/input/InpText.h"
#include "ui/controls/KxButtons.h"
#include "DialogDriver.h"
#include "ui/look/SvgIconList.h"
#include "TestEnv.h"
#include "TestCatalogue.h"
#include "GnuGetText.h"
#include "ui/input/InputString.h"
#include "ui/input/MemoDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

namespace {

// Runs the text input through InputText and ShowInputTextDialog as a user would, and checks the
// result, the returned text and the history. A driver object is set up before the call, its action
// works on the open dialog while the call is still running, and captured variables carry what it
// saw to the checks after the call. Some actions only read the dialog, and the call returns after
// them too. Stored histories are read back by a python process, so the dialog's own reader does
// not vouch for its writer.
class InputTextDialog : public TModalTest {};

using Act = std::function<void(TInputTextDialog &)>;

// Replaces the field's text and accepts the dialog. The old text is selected first, so the first
// typed character overwrites it. An empty text sends no keys, so the field then keeps what it
// held; a caller who wants an empty answer must start from an empty text.
void typeAndEnter(TInputTextDialog &d, const QString &text) {
  d.TextFeld->lineEdit()->selectAll();
  QTest::keyClicks(d.TextFeld->lineEdit(), text);
  QTest::keyClick(d.TextFeld->lineEdit(), Qt::Key_Return);
}

// The history section of a settings file as python's configparser reads it:
// the values of History0, History1, ... in order.
QStringList storedHistory(const QString &ini, const QString &section) {
  // The entries come back as "key=value" in file order. strict=True makes a repeated key or
  // section an error, optionxform=str keeps the case of the keys, and interpolation=None leaves a
  // percent sign alone. A missing file or section gives an empty list, not a failure.
  const bvtest::RunResult r = bvtest::runPython(
      QStringLiteral("import configparser,sys\n"
                     "c=configparser.ConfigParser(interpolation=None,strict=True)\n"
                     "c.optionxform=str\n"
                     "c.read(sys.argv[1],encoding='utf-8')\n"
                     "s=c[sys.argv[2]] if c.has_section(sys.argv[2]) else {}\n"
                     "for k in s: print(k+'='+s[k])\n"),
      {ini, section});
  // A file that configparser rejects ends python with a traceback and a code other than 0; its
  // error text goes into the failure message.
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  QStringList out;
  // The output ends with a line break, so the empty piece after it has to be skipped.
  for (const QString &line : QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) out << line;
  return out;
}

// The caller's variable starts as "Task". Enter and OK put the field's text into it; Esc and
// Cancel leave it as it was, even after typing.
TEST_F(InputTextDialog, AnswersAsTheUserEndsIt) {
  const struct {
    const char *What;
    Act Do;
    bool Result;
    QString Text;
  } cases[] = {
      {"typed, Enter", [](TInputTextDialog &d) { typeAndEnter(d, QStringLiteral("Nightly")); }, true,
       QStringLiteral("Nightly")},
      {"typed, OK clicked",
       [](TInputTextDialog &d) {
         // End drops any selection and puts the caret last, so "-2" is added to "Task" and does
         // not replace it.
         QTest::keyClick(d.TextFeld->lineEdit(), Qt::Key_End);
         QTest::keyClicks(d.TextFeld->lineEdit(), QStringLiteral("-2"));
         QTest::mouseClick(d.OKBtn, Qt::LeftButton);
       },
       true, QStringLiteral("Task-2")},
      {"typed, Esc",
       [](TInputTextDialog &d) {
         // Something has to be typed before Esc, or an unchanged "Task" would prove nothing.
         QTest::keyClicks(d.TextFeld->lineEdit(), QStringLiteral("x"));
         QTest::keyClick(d.TextFeld->lineEdit(), Qt::Key_Escape);
       },
       false, QStringLiteral("Task")},
      {"Cancel clicked", [](TInputTextDialog &d) { QTest::mouseClick(d.CancelBtn, Qt::LeftButton); }, false,
       QStringLiteral("Task")},
  };
  for (const auto &c : cases) {
    QString text = QStringLiteral("Task");
    // The driver lives for one pass of the loop, so each case gets its own action.
    TDialogDriver<TInputTextDialog> drive1(c.Do);
    EXPECT_EQ(InputText(QPoint(100, 100), QString(), QStringLiteral("Name of new scheduled task:"), false, text),
              c.Result)
        << c.What;
    EXPECT_EQ(text, c.Text) << c.What;
  }
}

TEST_F(InputTextDialog, CaptionDescriptionAndTableButton) {
  for (const bool table : {false, true}) {
    QString caption, desc, tip;
    // Starts as the opposite of the expected value, so the check also fails if the action never
    // ran.
    bool tableShown = !table;
    TDialogDriver<TInputTextDialog> drive2([&](TInputTextDialog &d) {
      caption = d.windowTitle();
      desc = d.Descriptor->text();
      tip = d.TextFeld->toolTip();
      tableShown = d.CharTabBtn->isVisible();
      // The combo box itself has the focus, not a button, so the user can type at once.
      EXPECT_EQ(QApplication::focusWidget(), d.TextFeld);
    });
    QString text;
    // The result is not checked here: the action only reads the dialog and does not choose an
    // answer.
    InputText(QPoint(100, 100), QString(), QStringLiteral("Subject:"), table, text);
    EXPECT_EQ(caption, QStringLiteral("Edit text"));
    EXPECT_EQ(desc, QStringLiteral("Subject:"));
    EXPECT_EQ(tip, desc);
    EXPECT_EQ(tableShown, table);
  }
  QString caption, text;
  TDialogDriver<TInputTextDialog> drive3([&](TInputTextDialog &d) { caption = d.windowTitle(); });
  // A title from the caller replaces "Edit text", which the empty title above gave.
  InputText(QPoint(100, 100), QStringLiteral("New task"), QString(), false, text);
  EXPECT_EQ(caption, QStringLiteral("New task"));
}

// An accepted text goes to the front of the caller's list, and an entry equal to it without regard
// to case goes away. Typing "BETA" over alpha, beta, gamma removes "beta" and puts "BETA" first,
// which leaves BETA, alpha, gamma. An empty text is accepted as an answer but does not enter the
// list.
TEST_F(InputTextDialog, CallersHistoryGetsTheNewTextFirst) {
  const QStringList three = {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")};
  const struct {
    const char *What;
    QString Typed;
    QStringList Expected;
  } cases[] = {
      {"new text", QStringLiteral("delta"), {"delta", "alpha", "beta", "gamma"}},
      {"existing text moves up", QStringLiteral("gamma"), {"gamma", "alpha", "beta"}},
      {"same text in other case takes the new case", QStringLiteral("BETA"), {"BETA", "alpha", "gamma"}},
      {"empty text is not kept", QString(), {"alpha", "beta", "gamma"}},
  };
  for (const auto &c : cases) {
    // The call changes the list it gets, so each case starts from a fresh copy.
    QStringList history = three;
    QStringList shown;
    TDialogDriver<TInputTextDialog> drive4([&](TInputTextDialog &d) {
      // Taken before typing, so it is the list as the dialog came up, unsorted and in the caller's
      // order.
      shown = d.History();
      typeAndEnter(d, c.Typed);
    });
    QString text;
    ASSERT_TRUE(ShowInputTextDialog(QPoint(100, 100), QString(), QString(), false, QString(), &history, false, text))
        << c.What;
    EXPECT_EQ(shown, three) << c.What;
    EXPECT_EQ(history, c.Expected) << c.What;
  }
}

// The history follows the answer: "zeta" was typed but not accepted, so it must not be added.
TEST_F(InputTextDialog, CallersHistoryIsUnchangedOnCancel) {
  QStringList history = {QStringLiteral("alpha"), QStringLiteral("beta")};
  TDialogDriver<TInputTextDialog> drive5([](TInputTextDialog &d) {
    QTest::keyClicks(d.TextFeld->lineEdit(), QStringLiteral("zeta"));
    QTest::keyClick(d.TextFeld->lineEdit(), Qt::Key_Escape);
  });
  QString text;
  EXPECT_FALSE(ShowInputTextDialog(QPoint(100, 100), QString(), QString(), false, QString(), &history, false, text));
  EXPECT_EQ(history, (QStringList{"alpha", "beta"}));
}

TEST_F(InputTextDialog, HistoryIsSortedWhenAskedAndLimited) {
  QStringList many;
  // Counts down from "entry t" to "entry a", so the list arrives in reverse and the sorted check
  // cannot pass by chance.
  for (int i = 0; i < 20; ++i) many << QStringLiteral("entry %1").arg(QChar(u'a' + (19 - i)));
  QStringList shown;
  bool dropDown = false;
  TDialogDriver<TInputTextDialog> drive6([&](TInputTextDialog &d) {
    shown = d.History();
    // The field must allow free typing and still have entries to drop down.
    dropDown = d.TextFeld->isEditable() && d.TextFeld->count() > 0;
    typeAndEnter(d, QStringLiteral("new"));
  });
  QString text;
  // Mixed case on purpose: a comparison by character code would give Mike, Zulu, alpha, while the
  // dialog has to show alpha, Mike, Zulu.
  QStringList sorted = {QStringLiteral("Zulu"), QStringLiteral("alpha"), QStringLiteral("Mike")};
  ASSERT_TRUE(ShowInputTextDialog(QPoint(100, 100), QString(), QString(), false, QString(), &many, true, text));
  // The list shows at most as many entries as the drop-down does.
  ASSERT_EQ(shown.size(), InputHistoryCount);
  // The entries differ in one small letter only, so the plain string comparison used here agrees
  // with an order that ignores case.
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_TRUE(dropDown);
  // The caller's own list is cut as well, not just the one shown: 20 entries and the new one come
  // back as InputHistoryCount entries.
  ASSERT_EQ(many.size(), InputHistoryCount);
  EXPECT_EQ(many.first(), QStringLiteral("new"));

  TDialogDriver<TInputTextDialog> drive7([&](TInputTextDialog &d) { shown = d.History(); });
  ShowInputTextDialog(QPoint(100, 100), QString(), QString(), false, QString(), &sorted, true, text);
  EXPECT_EQ(shown, (QStringList{"alpha", "Mike", "Zulu"}));
}

// Entries are cleaned before they are compared, and both the shown list and the caller's list hold
// the cleaned form.
TEST_F(InputTextDialog, HistoryHoldsOneLineEntriesOnly) {
  // "a\tb" becomes "ab" and so makes the next entry a duplicate, "line\r\n" becomes "line", and
  // the null string and "\n" end up empty and are dropped. Five entries leave two.
  QStringList history = {QStringLiteral("a\tb"), QStringLiteral("ab"), QString(), QStringLiteral("line\r\n"),
                         QStringLiteral("\n")};
  QStringList shown;
  TDialogDriver<TInputTextDialog> drive8([&](TInputTextDialog &d) {
    shown = d.History();
    QApplication::clipboard()->setText(QStringLiteral("a\nb\tc"));
    d.TextFeld->lineEdit()->selectAll();
    QTest::keyClick(d.TextFeld->lineEdit(), Qt::Key_V, Qt::ControlModifier);
    // Checked before Enter: the line break and the tab are gone from the field itself, not just
    // from the answer.
    EXPECT_EQ(d.TextFeld->currentText(), QStringLiteral("abc"));
    QTest::keyClick(d.TextFeld->lineEdit(), Qt::Key_Return);
  });
  QString text;
  ASSERT_TRUE(ShowInputTextDialog(QPoint(100, 100), QString(), QString(), false, QString(), &history, false, text));
  EXPECT_EQ(shown, (QStringList{"ab", "line"}));
  EXPECT_EQ(text, QStringLiteral("abc"));
  // The accepted "abc" goes in front of the two cleaned entries, so the caller never gets the raw
  // ones back.
  EXPECT_EQ(history, (QStringList{"abc", "ab", "line"}));
}

// Reading takes the History entries by their number, not by their place in the file, and passes
// over an empty one; writing numbers them anew without gaps.
TEST_F(InputTextDialog, StoredHistoryIsReadAndWrittenBack) {
  const QString ini = bvtest::newTempDir() + QStringLiteral("/settings.ini");
  // History3 stands before the empty History2, and Tab and LastUsed are keys that are no history.
  // The empty entry is skipped, so "Gap skipped" comes up third.
  bvtest::writeFile(ini,
                    "[Other]\nKey=1\n"
                    "[Names]\nHistory0=Second\nHistory1=First\nHistory3=Gap skipped\nHistory2=\n"
                    "Tab=a\tb\nLastUsed=7\n");
  TDialogDriver<TInputTextDialog> drive9([](TInputTextDialog &d) {
    EXPECT_EQ(d.History(), (QStringList{"Second", "First", "Gap skipped"}));
    typeAndEnter(d, QStringLiteral("Third"));
  });
  // The starting text is also the newest stored entry. It is typed over with "Third", so "Second"
  // moves down one place and appears once.
  QString text = QStringLiteral("Second");
  ASSERT_TRUE(ShowInputTextDialog(QPoint(100, 100), QString(), QString(), false, QString(), ini,
                                  QStringLiteral("Names"), text));
  // The section was erased first: only the history is in it.
  EXPECT_EQ(storedHistory(ini, QStringLiteral("Names")),
            (QStringList{"History0=Third", "History1=Second", "History2=First", "History3=Gap skipped"}));
  // Erasing is confined to the section that was named; its neighbour keeps its key.
  EXPECT_EQ(storedHistory(ini, QStringLiteral("Other")), (QStringList{"Key=1"}));

  // A new file, and a history longer than the drop-down shows.
  const QString fresh = bvtest::newTempDir() + QStringLiteral("/new.ini");
  // Runs three times more than the limit, each run reading what the last one wrote. With a limit
  // of 10, the runs would type n0 to n12 and the file would end with n12 first and n3 last, as n0,
  // n1 and n2 drop off.
  for (int i = 0; i < InputHistoryCount + 3; ++i) {
    // The number is captured by value, and each text differs from the earlier ones, so no entry
    // merely moves up.
    TDialogDriver<TInputTextDialog> drive10([i](TInputTextDialog &d) { typeAndEnter(d, QStringLiteral("n%1").arg(i)); });
    QString t;
    ASSERT_TRUE(ShowInputTextDialog(QPoint(100, 100), QString(), QString(), false, QString(), fresh,
                                    QStringLiteral("Hist"), t));
  }
  const QStringList stored = storedHistory(fresh, QStringLiteral("Hist"));
  ASSERT_EQ(stored.size(), InputHistoryCount);
  EXPECT_EQ(stored.first(), QStringLiteral("History0=n%1").arg(InputHistoryCount + 2));
  EXPECT_EQ(stored.last(), QStringLiteral("History%1=n3").arg(InputHistoryCount - 1));
}

// Cleaning applies to stored entries too: "one\ttwo" becomes "onetwo", which equals History1, so
// the two are shown as one.
TEST_F(InputTextDialog, StoredHistoryWithAControlCharacterIsCleaned) {
  const QString ini = bvtest::newTempDir() + QStringLiteral("/tabs.ini");
  bvtest::writeFile(ini, "[S]\nHistory0=one\ttwo\nHistory1=onetwo\nHistory2=three\n");
  QStringList shown;
  TDialogDriver<TInputTextDialog> drive11([&](TInputTextDialog &d) {
    shown = d.History();
    QTest::keyClick(d.TextFeld->lineEdit(), Qt::Key_Escape);
  });
  QString text;
  EXPECT_FALSE(ShowInputTextDialog(QPoint(100, 100), QString(), QString(), false, QString(), ini,
                                   QStringLiteral("S"), text));
  EXPECT_EQ(shown, (QStringList{"onetwo", "three"}));
  // The dialog was cancelled, yet the tab has to be gone from the file: the cleaned history is
  // stored without an accepted answer.
  EXPECT_FALSE(bvtest::readFile(ini).contains('\t'));
}

// Storing the history comes second to the answer: if the file cannot be written, the call still
// returns true and hands over the text.
TEST_F(InputTextDialog, UnwritableSettingsFileKeepsTheAnswer) {
  // Below a device, where not even root can make a folder.
  TDialogDriver<TInputTextDialog> drive([](TInputTextDialog &d) { typeAndEnter(d, QStringLiteral("kept")); });
  QString text;
  EXPECT_TRUE(ShowInputTextDialog(QPoint(100, 100), QString(), QString(), false, QString(),
                                  QStringLiteral("/dev/null/sub/settings.ini"), QStringLiteral("S"), text));
  EXPECT_EQ(text, QStringLiteral("kept"));
  EXPECT_FALSE(QFile::exists(QStringLiteral("/dev/null/sub/settings.ini")));
}

// An empty section name turns the stored history off, even with a file name given: the text is
// accepted and the folder stays empty.
TEST_F(InputTextDialog, NoSettingsNamesNoFile) {
  const QString dir = bvtest::newTempDir();
  TDialogDriver<TInputTextDialog> drive12([](TInputTextDialog &d) { typeAndEnter(d, QStringLiteral("x")); });
  QString text;
  ASSERT_TRUE(ShowInputTextDialog(QPoint(100, 100), QString(), QString(), false, QString(), dir + "/a.ini",
                                  QString(), text));
  EXPECT_TRUE(QDir(dir).isEmpty());
}

// The button opens the character table on top of the input dialog, and the character chosen there
// goes into the text at the caret. Cancelling, or selecting without having moved, leaves "Abc" as
// it was.
TEST_F(InputTextDialog, CharacterTableAppendsTheChosenCharacter) {
  const struct {
    const char *What;
    std::function<void(TCharTableDialog &)> Table;
    QString Text;
  } cases[] = {
      {"hex value, Select",
       [](TCharTableDialog &t) {
         t.leValue->selectAll();
         // Hexadecimal 41 is "A", so "Abc" becomes "AbcA".
         QTest::keyClicks(t.leValue, QStringLiteral("41"));
         QTest::mouseClick(t.OKBtn, Qt::LeftButton);
       },
       QStringLiteral("AbcA")},
      {"a control character is no part of a one-line text",
       [](TCharTableDialog &t) {
         t.leValue->selectAll();
         // Hexadecimal 0A is the line feed. The table accepts it, but the one-line field does not
         // take it in.
         QTest::keyClicks(t.leValue, QStringLiteral("0A"));
         QTest::mouseClick(t.OKBtn, Qt::LeftButton);
       },
       QStringLiteral("Abc")},
      {"Select without moving gives nothing", [](TCharTableDialog &t) { QTest::mouseClick(t.OKBtn, Qt::LeftButton); },
       QStringLiteral("Abc")},
      {"Cancel", [](TCharTableDialog &t) { QTest::keyClick(t.CharGrid, Qt::Key_Escape); }, QStringLiteral("Abc")},
  };
  for (const auto &c : cases) {
    bool tableRan = false;
    QString font;
    int caret = -1;
    TDialogDriver<TInputTextDialog> drive13([&](TInputTextDialog &d) {
      // The second driver has to exist before the click, because the click opens the table and
      // does not return until the table is closed.
      TDialogDriver<TCharTableDialog> drive14([&](TCharTableDialog &t) {
        // Noted before the case acts, as the action closes the table.
        font = t.GridFontName;
        c.Table(t);
      });
      QTest::mouseClick(d.CharTabBtn, Qt::LeftButton);
      // The inner driver ends with this action, so its answer is copied out for the check after
      // the call.
      tableRan = drive14.Ran();
      // Asks the dialog for its focus widget, which it knows even when its window is not the
      // active one.
      EXPECT_EQ(d.focusWidget(), d.TextFeld) << c.What;
      caret = d.TextFeld->lineEdit()->cursorPosition();
      // Selected text would be lost with the next key the user types.
      EXPECT_FALSE(d.TextFeld->lineEdit()->hasSelectedText());
      QTest::keyClick(d.TextFeld->lineEdit(), Qt::Key_Return);
    });
    QString text = QStringLiteral("Abc");
    ASSERT_TRUE(ShowInputTextDialog(QPoint(100, 100), QString(), QString(), true, QStringLiteral("DejaVu Sans Mono"),
                                    nullptr, false, text));
    EXPECT_TRUE(tableRan) << c.What;
    EXPECT_EQ(font, QStringLiteral("DejaVu Sans Mono")) << c.What;
    EXPECT_EQ(text, c.Text) << c.What;
    // The caret stands after the last character: 4 for "AbcA", and 3 for the cases that add
    // nothing.
    EXPECT_EQ(caret, c.Text.size()) << c.What;
  }
}

// Home and Right put the caret at 1, after "A". Hexadecimal 78 is "x", which gives "Axbc" with the
// caret at 2, and the "y" typed next lands behind it: "Axybc". A character that was merely
// appended would fail here, though it would pass with the caret at the end.
TEST_F(InputTextDialog, CharacterGoesInWhereTheCaretWas) {
  int caret = -1;
  TDialogDriver<TInputTextDialog> drive([&](TInputTextDialog &d) {
    QTest::keyClick(d.TextFeld->lineEdit(), Qt::Key_Home);
    QTest::keyClick(d.TextFeld->lineEdit(), Qt::Key_Right);
    TDialogDriver<TCharTableDialog> table([](TCharTableDialog &t) {
      t.leValue->selectAll();
      QTest::keyClicks(t.leValue, QStringLiteral("78"));
      // Enter in the value field accepts the table just as its Select button does.
      QTest::keyClick(t.leValue, Qt::Key_Return);
    });
    QTest::mouseClick(d.CharTabBtn, Qt::LeftButton);
    EXPECT_TRUE(table.Ran());
    caret = d.TextFeld->lineEdit()->cursorPosition();
    QTest::keyClicks(d.TextFeld->lineEdit(), QStringLiteral("y"));
    QTest::keyClick(d.TextFeld->lineEdit(), Qt::Key_Return);
  });
  QString text = QStringLiteral("Abc");
  ASSERT_TRUE(InputText(QPoint(100, 100), QString(), QString(), true, text));
  EXPECT_EQ(caret, 2);
  EXPECT_EQ(text, QStringLiteral("Axybc"));
}

// Four dialogs take their texts from the "dialogs-svg" catalogue, not from the program's default
// one.
TEST_F(InputTextDialog, InputDialogsAreTranslatedInTheDialogsDomain) {
  const QString prg = bvtest::newTempDir(QStringLiteral("prg"));
  MakeCatalogue(prg, QStringLiteral("de"), QStringLiteral("dialogs-svg"),
                {{"Edit text", "Text bearbeiten"},
                 {"Character table", "Zeichentabelle"},
                 {"Cancel", "Abbrechen"},
                 {"Dialog", "Dialogfenster"},
                 {"Hex value:", "Hexwert:"},
                 {"Select", "Auswählen"}});
  // A decoy: if the default domain were asked, the captions would read "falsch" and the comparison
  // would fail.
  MakeCatalogue(prg, QStringLiteral("de"), QStringLiteral("default"), {{"Edit text", "falsch"}});
  // The folder is set before the language is chosen, so that the German catalogues can be found
  // there.
  SetLocaleBaseDir(prg);
  UseLanguage(QStringLiteral("de"));
  QStringList texts;
  {
    // The dialogs are built after the language is set and are never shown, so their texts must be
    // translated by the time the constructor is done.
    TInputTextDialog d;
    texts << d.windowTitle() << d.CharTabBtn->text() << d.CancelBtn->text();
    TInputStringDialog s;
    texts << s.windowTitle();
    TMemoDialog m;
    texts << m.windowTitle();
    TCharTableDialog t;
    texts << t.windowTitle() << t.laValue->text() << t.OKBtn->text();
  }
  // Language and folder apply to the whole process. They are put back before the comparison, so
  // later tests see the untranslated texts again whatever it finds.
  UseLanguage(QString());
  SetLocaleBaseDir(QString());
  EXPECT_EQ(texts, (QStringList{"Text bearbeiten", "Zeichentabelle", "Abbrechen", "Text bearbeiten", "Dialogfenster",
                                "Zeichentabelle", "Hexwert:", "Auswählen"}));
}

// Follows the focus chain through the dialog. The field goes by its description, "Subject:", and
// the table is asked for so that its button is in the chain. A control without a name, or two with
// the same mnemonic, would fail the test.
TEST_F(InputTextDialog, KeyboardReachesEveryControl) {
  TDialogDriver<TInputTextDialog> drive15([](TInputTextDialog &d) {
    const TFocusChain chain = FocusChain(&d);
    EXPECT_EQ(chain.PlainNames(), (QStringList{"Subject:", "Character table", "OK", "Cancel"}))
        << chain.Describe().toStdString();
    EXPECT_TRUE(chain.Unnamed().isEmpty());
    EXPECT_TRUE(chain.DuplicateMnemonics().isEmpty());
  });
  QString text;
  InputText(QPoint(100, 100), QString(), QStringLiteral("Subject:"), true, text);
}

}  // namespace
