// The placeholder picker: the page each group opens with and its entries, the
// placeholder each answers, the entries that lead to another page, the cycle
// of the alternating placeholders, Cancel and Esc.
#include "FocusChain.h"
#include "ui/controls/KxButtons.h"
#include "DialogDriver.h"
#include "ui/controls/NumUpDown.h"
#include "ui/input/PhDlg.h"
#include "ui/controls/RangeEdit.h"
#include "ui/look/SvgIconList.h"
#include "TestCatalogue.h"
#include "GnuGetText.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QStackedWidget>
#include <QTest>

namespace {

// Opens the placeholder picker for its different groups, clicks entries as a user does and
// compares the text that comes back. Pick is the common path: it gives the steps to a
// TDialogDriver, shows the dialog and returns its answer, so whatever a step reads from the dialog
// is either checked on the spot or carried out through captured variables. Entries and clickEntry
// look at the page shown at that moment, which matters because choosing some entries switches the
// page in the middle of a step. Two tests work differently: one uses queued answers without a
// window, another sets up translation catalogues first.
class PlaceHolderDialog : public TModalTest {};

using Act = std::function<void(TPlaceHolderDialog &)>;

// The driver has to be built before the blocking call, since act runs while the dialog is open.
// Some callers only look at the dialog and ignore the returned text; a caller interested in it has
// act click OK or Cancel, or press a key.
QString Pick(TPhType pt, Act act, const QString &action = QString()) {
  TDialogDriver<TPlaceHolderDialog> drive(act);
  const QString ph = ShowPlaceHolderDialog(QPoint(30, 30), pt, action);
  EXPECT_TRUE(drive.Ran());
  return ph;
}

QStringList Entries(TPlaceHolderDialog &d) {
  QStringList out;
  // Buttons holds one group per page, and its order is the one that the tests for first, last and
  // checked entry rely on.
  for (QAbstractButton *b : d.Buttons[d.CurrentPage()]->buttons()) out << b->text();
  return out;
}

// Clicks the entry with this text on the shown page, as the user does.
void clickEntry(TPlaceHolderDialog &d, const QString &text) {
  for (QAbstractButton *b : d.Buttons[d.CurrentPage()]->buttons())
    if (b->text() == text) {
      // Eight pixels from the left edge lies on the mark or the text of the entry. The middle of a
      // wide button could lie beside a short text and miss it.
      QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(8, b->height() / 2));
      // Leave at once, because the click may have brought up another page, and the buttons being
      // walked then no longer belong to the shown one.
      return;
    }
  // This fails the test but lets it run on, so a wrong entry text is reported by its name.
  ADD_FAILURE() << "no entry " << text.toStdString();
}

void clickOk(TPlaceHolderDialog &d) { QTest::mouseClick(d.OKBtn, Qt::LeftButton); }

TEST_F(PlaceHolderDialog, EachGroupOpensItsPageWithItsDescriptions) {
  const struct {
    TPhType Type;
    const char *Page;
    int Count;
    const char *First;
    const char *Last;
    // The index of the entry checked on opening. It is 1 for the two groups of external programs,
    // because their entry 0, "Date and time", leads to another page and stands for no placeholder
    // itself.
    int Checked;
    const char *Title;  // the group's heading says what the placeholders are for
  } cases[] = {
      {ptTime, "tsDateTime", 13, "Date (e.g. 2010-12-04)", "Other", 0, "Placeholder for Date and time"},
      {ptPath, "tsPath", 10, "My Documents", "Other environment variables", 0, "Placeholder for File path"},
      {ptMail, "tsMail", 7, "Task name", "Status of action", 0, "Placeholder for Mail subject"},
      {ptPreEx, "tsPreExec", 9, "Date and time", "Password", 1, "Placeholder for External programs before backup"},
      {ptPostEx, "tsPostExec", 11, "Date and time", "Backup status", 1,
       "Placeholder for External programs after backup"},
      {ptBuLog, "tsBuLog", 10, "Date (e.g. 2010-12-04)", "Volume name of destination", 0, "Placeholder for Log file"},
      {ptOtherLog, "tsOtherLog", 7, "Date (e.g. 2010-12-04)", "Computer name", 0, "Placeholder for Other logs"},
      {ptPortable, "tsPortable", 13, "Device name", "Year (e.g. 2010)", 0, "Placeholder for Portable devices"},
  };
  for (const auto &c : cases) {
    QString page, title, caption;
    QStringList entries;
    // Starts at -1 so that a step that never ran cannot pass for entry 0 being checked.
    int checked = -1;
    bool focused = false;
    Pick(c.Type, [&](TPlaceHolderDialog &d) {
      page = d.PageControl->currentWidget()->objectName();
      title = d.Groups[d.CurrentPage()]->title();
      caption = d.windowTitle();
      entries = Entries(d);
      checked = d.ItemIndex();
      // The focus has to sit on the checked entry, so that Enter and the arrow keys work from the
      // first moment.
      focused = QApplication::focusWidget() == d.Buttons[d.CurrentPage()]->checkedButton();
    });
    EXPECT_EQ(page, QString::fromLatin1(c.Page));
    EXPECT_EQ(caption, QStringLiteral("Insert placeholder"));
    EXPECT_EQ(title, QString::fromLatin1(c.Title));
    // Stops here on a wrong number, because first() and last() below must not be called on an
    // empty list.
    ASSERT_EQ(entries.size(), c.Count) << c.Page;
    EXPECT_EQ(entries.first(), QString::fromLatin1(c.First)) << c.Page;
    EXPECT_EQ(entries.last(), QString::fromLatin1(c.Last)) << c.Page;
    EXPECT_EQ(checked, c.Checked) << c.Page;
    EXPECT_TRUE(focused) << c.Page;
  }
}

TEST_F(PlaceHolderDialog, AnswerIsThePlaceholderOfTheChosenEntry) {
  const struct {
    TPhType Type;
    // Compared letter by letter with the text on the button, so it has to be spelled just as the
    // dialog spells it. The same text or placeholder may occur in several groups: "Task name" for
    // mail and "Filename of task" for programs both give %taskname%.
    const char *Entry;
    const char *Placeholder;
  } cases[] = {
      {ptTime, "Date (e.g. 2010-12-04)", "%date%"},
      {ptTime, "Week of month (1 .. 6)", "%wom%"},
      {ptTime, "Year (e.g. 2010)", "%year%"},
      {ptPath, "My Documents", "%perspath%"},
      {ptPath, "Desktop", "%desktop%"},
      {ptPath, "Computer name", "%computername%"},
      {ptMail, "Task name", "%taskname%"},
      {ptMail, "Status of action", "%status%"},
      {ptPreEx, "Filename of task", "%taskname%"},
      {ptPreEx, "Password", "%password%"},
      {ptPostEx, "Log file", "%logfile%"},
      {ptPostEx, "Backup status", "%status%"},
      {ptPostEx, "Destination path", "%dest%"},
      {ptBuLog, "Year and month (e.g. 2019-07)", "%yam%"},
      {ptBuLog, "Drive of destinatiom", "%drive%"},
      {ptOtherLog, "Computer name", "%computername%"},
      {ptPortable, "Device name", "%device%"},
      {ptPortable, "Date (e.g. 2010-12-04)", "%date%"},
      {ptPortable, "Year (e.g. 2010)", "%year%"},
  };
  for (const auto &c : cases) {
    const QString ph = Pick(c.Type, [&](TPlaceHolderDialog &d) {
      clickEntry(d, QString::fromLatin1(c.Entry));
      clickOk(d);
    });
    EXPECT_EQ(ph, QString::fromLatin1(c.Placeholder)) << c.Entry;
  }
  // The preselected entry, taken with Enter at once.
  EXPECT_EQ(Pick(ptPreEx, [](TPlaceHolderDialog &d) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }),
            QStringLiteral("%taskname%"));
}

// Choosing one of these entries switches the page immediately, without OK. The placeholder then
// comes from the new page, and nothing of the entry that led there is left in the answer.
TEST_F(PlaceHolderDialog, SomeEntriesLeadToAnotherPage) {
  const struct {
    TPhType Type;
    const char *Entry;
    const char *Page;
    const char *Then;         // entry chosen on the new page
    const char *Placeholder;  // what OK then gives
  } cases[] = {
      {ptTime, "Other", "tsTime", "Minute (00 .. 59)", "%minute%"},
      {ptPath, "Other environment variables", "tsSystem", "Program data", "%programdata%"},
      {ptPreEx, "Date and time", "tsDateTime", "Day of year (001 .. 365)", "%day%"},
      {ptPostEx, "Date and time", "tsDateTime", "Month of year (01 .. 12)", "%month%"},
  };
  for (const auto &c : cases) {
    QString page;
    int checked = -1;
    const QString ph = Pick(c.Type, [&](TPlaceHolderDialog &d) {
      clickEntry(d, QString::fromLatin1(c.Entry));
      page = d.PageControl->currentWidget()->objectName();
      // Read before the next click: the new page must already have its first entry checked, so
      // that OK would have something to give.
      checked = d.ItemIndex();
      clickEntry(d, QString::fromLatin1(c.Then));
      clickOk(d);
    });
    EXPECT_EQ(page, QString::fromLatin1(c.Page)) << c.Entry;
    EXPECT_EQ(checked, 0) << c.Entry;
    EXPECT_EQ(ph, QString::fromLatin1(c.Placeholder)) << c.Entry;
  }
  // There and back: "Other" on the time page leads to the date page again.
  QStringList pages;
  // Both clicks look for "Other", but on different pages, since clickEntry reads the current page
  // anew. After the return OK is pressed without a choice and gives the first entry of the date
  // page.
  const QString ph = Pick(ptTime, [&](TPlaceHolderDialog &d) {
    clickEntry(d, QStringLiteral("Other"));
    pages << d.PageControl->currentWidget()->objectName();
    clickEntry(d, QStringLiteral("Other"));
    pages << d.PageControl->currentWidget()->objectName();
    clickOk(d);
  });
  EXPECT_EQ(pages, (QStringList{"tsTime", "tsDateTime"}));
  EXPECT_EQ(ph, QStringLiteral("%date%"));
}

TEST_F(PlaceHolderDialog, FormFollowsTheShownGroup) {
  int mailHeight = 0, dateHeight = 0;
  Pick(ptMail, [&](TPlaceHolderDialog &d) {
    mailHeight = d.height();
    EXPECT_TRUE(d.Groups[ppMail]->isVisible());
    EXPECT_LE(d.Groups[ppMail]->geometry().bottom(), d.PageControl->height());
  });
  Pick(ptPreEx, [&](TPlaceHolderDialog &d) {
    clickEntry(d, QStringLiteral("Date and time"));
    // Measured after the change of page in a dialog that opened on another group, so this shows
    // that the window is resized on switching and not just on opening.
    dateHeight = d.height();
    // The whole group is on the form, nothing cut off.
    const QRect g = d.Groups[ppDateTime]->geometry();
    EXPECT_LE(g.bottom(), d.PageControl->height());
    EXPECT_LE(d.OKBtn->geometry().bottom(), d.height());
  });
  // The date group has 13 entries and the mail group 7, so the window must be clearly higher.
  EXPECT_GT(dateHeight, mailHeight + 60);
}

TEST_F(PlaceHolderDialog, EveryEntryIsShownInFull) {
  for (const TPhType pt : {ptTime, ptPath, ptMail, ptPreEx, ptPostEx, ptBuLog, ptOtherLog, ptPortable}) {
    Pick(pt, [pt](TPlaceHolderDialog &d) {
      // For these two groups the page behind their last entry is measured, as no group opens with
      // it directly.
      if (pt == ptTime) clickEntry(d, QStringLiteral("Other"));
      if (pt == ptPath) clickEntry(d, QStringLiteral("Other environment variables"));
      QGroupBox *g = d.Groups[d.CurrentPage()];
      for (QAbstractButton *b : d.Buttons[d.CurrentPage()]->buttons()) {
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        // The right end of the text, converted to the group box's coordinates, must lie within the
        // box. A button can be wide enough for its text and still reach beyond its parent's edge.
        EXPECT_LE(b->mapTo(g, QPoint(b->sizeHint().width(), 0)).x(), g->width()) << b->text().toStdString();
      }
      EXPECT_LE(g->mapTo(&d, QPoint(g->width(), g->height())).x(), d.width());
    });
  }
}

// The action text takes the place of "Mail subject", which the title shows when the action is
// empty. It affects the title only, not the placeholder returned.
TEST_F(PlaceHolderDialog, MailGroupIsTitledWithTheAction) {
  QString title;
  const QString ph = Pick(
      ptMail,
      [&](TPlaceHolderDialog &d) {
        title = d.Groups[ppMail]->title();
        clickOk(d);
      },
      QStringLiteral("Subject"));
  EXPECT_EQ(title, QStringLiteral("Placeholder for Subject"));
  EXPECT_EQ(ph, QStringLiteral("%taskname%"));
}

// The number goes into the placeholder after the #, with a letter for the unit. Values out of
// range are brought to the nearest limit: 60 weeks become 53, and a cycle of 1 becomes 2, because
// alternating needs at least two.
TEST_F(PlaceHolderDialog, AlternatingEntriesTakeTheCycle) {
  const struct {
    const char *Entry;
    QString Typed;
    int Max;
    const char *Placeholder;
  } cases[] = {
      {"Alternating days:", QStringLiteral("7"), 366, "%d#7%"},
      {"Alternating weeks:", QStringLiteral("4"), 53, "%w#4%"},
      {"Alternating weeks:", QStringLiteral("60"), 53, "%w#53%"},
      {"Alternating months:", QStringLiteral("12"), 12, "%m#12%"},
      {"Alternating years:", QStringLiteral("3"), 99, "%y#3%"},
      {"Alternating versions:", QStringLiteral("147"), 147, "%v#147%"},
      {"Alternating days:", QStringLiteral("1"), 366, "%d#2%"},
  };
  for (const auto &c : cases) {
    bool shown = false, besideEntry = false;
    qint64 max = 0;
    const QString ph = Pick(ptTime, [&](TPlaceHolderDialog &d) {
      clickEntry(d, QStringLiteral("Other"));
      // On arriving at the page no counter entry is chosen, so the cycle field must still be
      // hidden.
      EXPECT_FALSE(d.reCycle->isVisible());
      clickEntry(d, QString::fromLatin1(c.Entry));
      shown = d.reCycle->isVisible() && d.udCycle->isVisible();
      max = d.reCycle->MaxValue();
      const QAbstractButton *rb = d.Buttons[ppTime]->checkedButton();
      // The field belongs on the line of the chosen entry: the vertical centres may differ by 3
      // pixels, and the field must start about where the text of the entry ends.
      besideEntry = std::abs(d.reCycle->geometry().center().y() - rb->geometry().center().y()) <= 3 &&
                    d.reCycle->x() > rb->x() + rb->sizeHint().width() - 4;
      d.reCycle->setFocus();
      // Selecting the old number makes the typing replace it; otherwise the digits would be added
      // to the value already there.
      d.reCycle->selectAll();
      QTest::keyClicks(d.reCycle, c.Typed);
      clickOk(d);
    });
    EXPECT_TRUE(shown) << c.Entry;
    EXPECT_TRUE(besideEntry) << c.Entry;
    EXPECT_EQ(max, c.Max) << c.Entry;
    EXPECT_EQ(ph, QString::fromLatin1(c.Placeholder)) << c.Entry << " " << c.Typed.toStdString();
  }
  // Another entry hides the cycle again, and its placeholder has none.
  bool hidden = false;
  // The counter is chosen first so that the field is really visible before "Backup mode" has to
  // hide it.
  const QString ph = Pick(ptTime, [&](TPlaceHolderDialog &d) {
    clickEntry(d, QStringLiteral("Other"));
    clickEntry(d, QStringLiteral("Alternating days:"));
    clickEntry(d, QStringLiteral("Backup mode"));
    hidden = !d.reCycle->isVisible() && !d.udCycle->isVisible();
    clickOk(d);
  });
  EXPECT_TRUE(hidden);
  EXPECT_EQ(ph, QStringLiteral("%mode%"));
}

TEST_F(PlaceHolderDialog, UpDownStepsTheCycle) {
  const QString ph = Pick(ptTime, [](TPlaceHolderDialog &d) {
    clickEntry(d, QStringLiteral("Other"));
    clickEntry(d, QStringLiteral("Alternating months:"));
    // Three steps of one arrive at 5 only from 2, so the cycle starts at the same lower limit to
    // which a typed 1 is raised.
    for (int i = 0; i < 3; ++i) d.udCycle->UpClick();
    clickOk(d);
  });
  EXPECT_EQ(ph, QStringLiteral("%m#5%"));
}

TEST_F(PlaceHolderDialog, CancelAndEscGiveNothing) {
  EXPECT_EQ(Pick(ptPath,
                 [](TPlaceHolderDialog &d) {
                   // "Desktop" is chosen first so that there is an answer to discard: with OK this
                   // would give %desktop%.
                   clickEntry(d, QStringLiteral("Desktop"));
                   QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
                 }),
            QString());
  EXPECT_EQ(Pick(ptMail, [](TPlaceHolderDialog &d) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }),
            QString());
}

TEST_F(PlaceHolderDialog, AnsweredWithoutAPerson) {
  // OK without a person takes the entry checked on opening. For this group that is the second one,
  // hence %taskname% and not the entry that leads to the date page.
  QueueMessageAnswer(mrOk);
  EXPECT_EQ(ShowPlaceHolderDialog(QPoint(30, 30), ptPostEx, QString()), QStringLiteral("%taskname%"));
  QueueMessageAnswer(mrCancel);
  EXPECT_EQ(ShowPlaceHolderDialog(QPoint(30, 30), ptPostEx, QString()), QString());
  // Nothing is queued for the third call, so headless mode answers it as cancelled and the result
  // is empty. It is logged like the other two.
  SetHeadlessMessages(hmOn);
  EXPECT_EQ(ShowPlaceHolderDialog(QPoint(30, 30), ptPath, QString()), QString());
  EXPECT_EQ(TakeMessageLog().size(), 3);
}

TEST_F(PlaceHolderDialog, TranslatedInTheProgramsDomain) {
  const QString prg = bvtest::newTempDir(QStringLiteral("prg"));
  // The domain "default" is the one the picker has to ask; the texts here differ from those of the
  // second catalogue, so a mix-up shows in the caption.
  MakeCatalogue(prg, QStringLiteral("de"), QStringLiteral("default"),
                {{"Insert placeholder", "Platzhalter einfügen"},
                 {"Placeholder for", "Platzhalter für"},
                 {"Task name", "Name des Auftrags"}});
  // The dialogs' domain must not be the one asked.
  MakeCatalogue(prg, QStringLiteral("de"), QStringLiteral("dialogs-svg"), {{"Insert placeholder", "falsch"}});
  SetLocaleBaseDir(prg);
  UseLanguage(QStringLiteral("de"));
  QString caption, title, entry;
  const QString ph = Pick(
      ptMail,
      [&](TPlaceHolderDialog &d) {
        caption = d.windowTitle();
        title = d.Groups[ppMail]->title();
        // The entry is looked up by its id, since its text is what the translation changes.
        entry = d.Buttons[ppMail]->button(0)->text();
        clickOk(d);
      },
      QStringLiteral("Betreff"));
  // Language and base directory outlive the test, and the other tests compare English texts, so
  // both are put back before the results are checked.
  UseLanguage(QString());
  SetLocaleBaseDir(QString());
  EXPECT_EQ(caption, QStringLiteral("Platzhalter einfügen"));
  // The title joins the translated beginning with the action exactly as the caller gave it.
  EXPECT_EQ(title, QStringLiteral("Platzhalter für Betreff"));
  EXPECT_EQ(entry, QStringLiteral("Name des Auftrags"));
  // The placeholder itself is never translated.
  EXPECT_EQ(ph, QStringLiteral("%taskname%"));
}

TEST_F(PlaceHolderDialog, KeyboardReachesEveryControl) {
  Pick(ptTime, [](TPlaceHolderDialog &d) {
    TFocusChain chain = FocusChain(&d);
    // The 13 entries form one stop for the Tab key, represented by the checked one; within the
    // group the arrow keys do the moving.
    EXPECT_EQ(chain.PlainNames(), (QStringList{"Date (e.g. 2010-12-04)", "OK", "Cancel"}))
        << chain.Describe().toStdString();
    // Arrow keys move through the entries; reaching "Other" leads on.
    QWidget *first = QApplication::focusWidget();
    // From entry 0 twelve steps lead to entry 12, "Other", the last of the 13. The focus moves
    // with each step, so the receiver is asked for anew each time.
    for (int i = 0; i < 12; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_NE(QApplication::focusWidget(), first);
    EXPECT_EQ(d.PageControl->currentWidget()->objectName(), QStringLiteral("tsTime"));
    // On the time page a counter's cycle is the next stop.
    clickEntry(d, QStringLiteral("Alternating weeks:"));
    // The chain has to be collected again, because the page has changed and the cycle field has
    // become visible.
    chain = FocusChain(&d);
    EXPECT_EQ(chain.PlainNames(), (QStringList{"Alternating weeks:", "Cycle", "OK", "Cancel"}))
        << chain.Describe().toStdString();
    EXPECT_TRUE(chain.Unnamed().isEmpty());
  });
}

}  // namespace
