/*
 * Lets the user pick a placeholder from a stack of pages of radio buttons and returns its text.
 * One table describes the pages: their entries, the list the texts come from and the entry that
 * leads to another page. The constructor builds a page from each row, and the index of an entry
 * doubles as its button id, so clicks, preselection and lookup share one number. Execute opens the
 * page for the requested kind, runs the dialog and asks Placeholder for the text. FPage holds the
 * page shown now, which after a switch is not the one Execute opened.
 */
#include "PhDlg.h"

#include "InputString.h"
#include "ui/controls/KxButtons.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/controls/NumUpDown.h"
#include "suite/PlaceHolders.h"
#include "ui/controls/RangeEdit.h"
#include "ui/look/SvgIconList.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// Positions in imlGlyphs; the order must match the names the constructor passes to AddNames.
enum { giOk = 0, giCancel = 1 };

// The date entries, shared by the date page and the portable-device page.
const std::vector<const char *> DateEntries = {
    "Date (e.g. 2010-12-04)",
    "Year and week (e.g. 2009-53)",
    "Short day of the week (e.g. Mon,Tue)",
    "Long day of the week (e.g. Monday)",
    "Number of day of week (Monday = 1)",
    "Day of year (001 .. 365)",
    "Week of year (01 .. 53)",
    "Day of month (01 .. 31)",
    "Week of month (1 .. 6)",
    "Month of year (01 .. 12)",
    "Name of month (e.g. January)",
    "Year (e.g. 2010)"};

// The first entry leads to the date page and has no text in the table, which is why the two pages
// built on this list use Offset -1.
const std::vector<const char *> ExecEntries = {
    "Date and time",   "Filename of task", "Destination path", "Name of zip archive", "System directory",
    "Backup task path", "Borvane path",    "User name",        "Password"};

// The log file page shows the whole list, the page for other logs its first seven entries. Both
// read the same table from index 0, so an entry put among the first seven moves both pages against
// that table.
const std::vector<const char *> LogEntries = {
    "Date (e.g. 2010-12-04)", "Time (000000 .. 235959)", "Year and week (e.g. 2009-53)",
    "Year and month (e.g. 2019-07)", "Year (e.g. 2010)", "User name", "Computer name", "Destination path",
    "Drive of destinatiom", "Volume name of destination"};

// One page of the picker. Preselected and Switch are entry indexes, so inserting an entry before
// them means adjusting both.
struct TPageDef {
  const char *Name;
  const char *Caption;
  std::vector<const char *> Entries;
  // A function rather than a list, so the texts are fetched when Placeholder needs them and not
  // when the page table is built.
  const QStringList &(*Table)();
  // With -1, entry 1 ("Filename of task") reads table index 0, and entry 0 has no text of its own.
  int Offset;       // table index = entry index + Offset
  int Preselected;  // entry checked when the page is opened by Execute
  int Switch;       // entry that leads to another page, -1: none
  TPhPage Target;   // that page
};

// Takes a by value, so the shared entry lists stay unchanged. The entries of b follow those of a,
// which keeps the indexes of a valid.
std::vector<const char *> Plus(std::vector<const char *> a, const std::vector<const char *> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The rows must stand in the order of TPhPage, because the page number is the index into them.
// Switch must be the index of the leading entry: the twelve date entries take 0 to 11, so "Other"
// is 12. The date and time pages lead to each other, the path page to the system page, and the two
// pages for external programs to the date page.
const std::vector<TPageDef> &PageDefs() {
  static const std::vector<TPageDef> defs = {
      {"tsDateTime", "Date and time", Plus(DateEntries, {"Other"}), DatePlaceholders, 0, 0, 12, ppTime},
      {"tsTime", "Time",
       {"Time (000000 .. 235959)", "Hour (00 .. 23)", "Minute (00 .. 59)", "Alternating days:",
        "Alternating weeks:", "Alternating months:", "Alternating years:", "Alternating versions:", "User name",
        "Computer name", "Volume name of source", "Backup mode", "Other"},
       TimePlaceholders, 0, 0, 12, ppDateTime},
      {"tsPath", "File path:",
       {"My Documents", "Application data", "User profile", "Desktop", "Favorites", "Program files",
        "Borvane path", "User name", "Computer name", "Other environment variables"},
       FolderPlaceholders, 0, 0, 9, ppSystem},
      {"tsSystem", "System",
       {"User application data", "User local application data", "All users profile", "Public files",
        "Program files", "Common program files", "Program files (x86)", "Common program files (x86)",
        "Program data"},
       EnvFolderPlaceholders, 0, 0, -1, ppSystem},
      {"tsMail", "Mail subject",
       {"Task name", "User name", "Computer name", "Start time of action", "End time of action",
        "Duration of action", "Status of action"},
       MailPlaceholders, 0, 0, -1, ppMail},
      {"tsPreExec", "External programs before backup", ExecEntries, TaskPlaceholders, -1, 1, 0, ppDateTime},
      {"tsPostExec", "External programs after backup", Plus(ExecEntries, {"Log file", "Backup status"}),
       TaskPlaceholders, -1, 1, 0, ppDateTime},
      {"tsBuLog", "Log file", LogEntries, TaskLogPlaceholders, 0, 0, -1, ppBuLog},
      {"tsOtherLog", "Other logs", std::vector<const char *>(LogEntries.begin(), LogEntries.begin() + 7),
       TaskLogPlaceholders, 0, 0, -1, ppOtherLog},
      {"tsPortable", "Portable devices", Plus({"Device name"}, DateEntries), DevicePathPlaceholders, 0, 0, -1,
       ppPortable},
  };
  return defs;
}

// Entries of the time page with a cycle, and the longest cycle of each.

constexpr int FirstCycleEntry = 3;
// One maximum for each entry from FirstCycleEntry on, in entry order: days, weeks, months, years,
// versions. Entry 5 (months) is index 2, so its cycle ends at 12.
constexpr int CycleMax[] = {366, 53, 12, 99, 147};
constexpr int CycleEntries = int(std::size(CycleMax));

}  // namespace

QString TPlaceHolderDialog::GroupTitle(const QString &Page) const {
  // "Placeholder for" alone leaves the reader asking: for what. The page says.
  QString page = Page.trimmed();
  // A caption such as "File path:" ends in a colon that has no place in a heading; the result is
  // "Placeholder for File path".
  if (page.endsWith(QLatin1Char(':'))) page.chop(1);
  return Tr("Placeholder for") + QLatin1Char(' ') + page;
}

TPlaceHolderDialog::TPlaceHolderDialog(QWidget *parent) : TBvDialog(parent, DefaultDomain) {
  setObjectName(QStringLiteral("PlaceHolderDialog"));
  setWindowTitle(Tr("Insert placeholder"));
  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("ok"), QStringLiteral("cancel")});

  auto *layout = new QVBoxLayout(this);
  PageControl = new QStackedWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  layout->addWidget(PageControl);
  const std::vector<TPageDef> &defs = PageDefs();
  for (int p = 0; p < PhPageCount; ++p) {
    const TPageDef &def = defs[size_t(p)];
    QWidget *page = new QWidget(PageControl);
    page->setObjectName(QString::fromLatin1(def.Name));
    // The tabs are not shown; the caption names the page for screen readers.
    page->setAccessibleName(Tr(def.Caption));
    auto *pl = new QVBoxLayout(page);
    pl->setContentsMargins(0, 0, 0, 0);
    auto *group = new QGroupBox(GroupTitle(Tr(def.Caption)), page);
    // Skips the "ts" of the page name: "tsTime" gives the group "rgTime", and its fourth button
    // becomes "rgTime_3".
    group->setObjectName(QStringLiteral("rg") + QString::fromLatin1(def.Name + 2));
    auto *gl = new QVBoxLayout(group);
    auto *buttons = new QButtonGroup(group);
    buttons->setExclusive(true);
    for (int i = 0; i < int(def.Entries.size()); ++i) {
      auto *rb = new QRadioButton(Tr(def.Entries[size_t(i)]), group);
      rb->setObjectName(QStringLiteral("%1_%2").arg(group->objectName()).arg(i));
      // The id is the entry index. ItemIndex, Switch, Preselected and the table lookup depend on
      // it.
      buttons->addButton(rb, i);
      auto *row = new QHBoxLayout;
      row->addWidget(rb);
      // The stretch takes the rest of the row, leaving room to the right of the entry where
      // UpdateCycle puts the cycle edit.
      row->addStretch(1);
      gl->addLayout(row);
    }
    connect(buttons, &QButtonGroup::idClicked, this, &TPlaceHolderDialog::ItemClicked);
    pl->addWidget(group);
    pl->addStretch(1);
    PageControl->addWidget(page);
    Pages[p] = page;
    Groups[p] = group;
    Buttons[p] = buttons;
  }

  // The cycle of the alternating placeholders, beside the checked entry.
  QGroupBox *timeGroup = Groups[ppTime];
  // The edit and its up-down control belong to no layout. One pair serves the five alternating
  // entries, and UpdateCycle moves it to the checked one.
  reCycle = new TRangeEdit(timeGroup);
  reCycle->setObjectName(QStringLiteral("reCycle"));
  reCycle->setAccessibleName(Tr("Cycle"));
  // An alternation needs at least two steps. The maximum set next is a starting value that
  // UpdateCycle replaces with that of the entry.
  reCycle->SetMinValue(2);
  reCycle->SetMaxValue(99);
  reCycle->SetValue(2);
  reCycle->setFixedWidth(48);
  udCycle = new TNumUpDown(timeGroup);
  udCycle->setObjectName(QStringLiteral("udCycle"));
  udCycle->SetAssociate(reCycle);
  reCycle->hide();
  udCycle->hide();
  // Tab goes from the checked entry to its cycle.
  setTabOrder(Buttons[ppTime]->button(Buttons[ppTime]->buttons().size() - 1), reCycle);

  layout->addLayout(NewOkCancelRow(this, imlGlyphs, giOk, OKBtn, CancelBtn, Tr("OK"), Tr("Cancel")));
  LoadIcons({imlGlyphs});
  ShowPage(ppDateTime, 0);
}

int TPlaceHolderDialog::ItemIndex() const { return Buttons[FPage]->checkedId(); }

// FPage is set first because UpdateCycle and FitToPage read it. An Index without a button leaves
// the page's checked entry as it was.
void TPlaceHolderDialog::ShowPage(TPhPage Page, int Index) {
  FPage = Page;
  // The other pages get an ignored size policy, so that a tall page in the background does not
  // determine the height of the stack.
  for (int p = 0; p < PhPageCount; ++p)
    Pages[p]->setSizePolicy(p == Page ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                            p == Page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
  PageControl->setCurrentIndex(Page);
  if (QAbstractButton *b = Buttons[Page]->button(Index)) {
    b->setChecked(true);
    // Before the dialog is visible the focus is left alone; showEvent sets it then.
    if (isVisible()) b->setFocus();
  }
  UpdateCycle();
  FitToPage();
}

void TPlaceHolderDialog::FitToPage() {
  // The form follows the shown group: as high as it needs, as wide as the
  // widest group so that switching does not make it jump sideways.
  int w = 0;
  for (QGroupBox *g : Groups) w = std::max(w, g->sizeHint().width());
  // Adds room for the cycle edit, its up-down control and the gap of 8 before them, even on pages
  // without a cycle, so the width stays the same when pages change.
  PageControl->setMinimumWidth(w + reCycle->width() + udCycle->sizeHint().width() + 8);
  // Five percent of slack: a hint of 200 gives 210. Multiplying first keeps the integer division
  // from losing the extra.
  PageControl->setFixedHeight(Pages[FPage]->sizeHint().height() * 105 / 100);
  layout()->activate();
  adjustSize();
  // The fixed height of the previous page still limits adjustSize, so the height is set anew from
  // the current size hint.
  setFixedHeight(sizeHint().height());
}

void TPlaceHolderDialog::UpdateCycle() {
  // Negative on other pages, for the entries before the cycles and when nothing is checked. On the
  // time page, entry 8 gives 5, which is past the last cycle and hides the edit too.
  const int index = FPage == ppTime ? ItemIndex() - FirstCycleEntry : -1;
  if (index < 0 || index >= CycleEntries) {
    reCycle->hide();
    udCycle->hide();
    return;
  }
  reCycle->SetMaxValue(CycleMax[index]);
  // The value is shared between the entries: 200 entered for days becomes 12 when months are
  // chosen.
  reCycle->SetValue(reCycle->Value());  // clamped into the new limits
  QAbstractButton *rb = Buttons[ppTime]->button(ItemIndex());
  // Without this the button may still have the geometry from before the last layout change, and
  // the edit would land beside the wrong place.
  Groups[ppTime]->layout()->activate();
  const QRect r = rb->geometry();
  const int x = r.left() + rb->sizeHint().width() + 8;
  reCycle->move(x, r.center().y() - reCycle->height() / 2);
  reCycle->show();
  udCycle->show();
}

void TPlaceHolderDialog::ItemClicked(int Index) {
  const TPageDef &def = PageDefs()[size_t(FPage)];
  // A leading entry is not a choice: it opens its target page with the first entry checked, and
  // ShowPage updates the cycle edit there.
  if (Index == def.Switch) {
    ShowPage(def.Target, 0);
    return;
  }
  UpdateCycle();
}

QString TPlaceHolderDialog::Placeholder() const {
  const TPageDef &def = PageDefs()[size_t(FPage)];
  const int index = ItemIndex();
  if (index < 0 || index == def.Switch) return QString();
  const QStringList &table = def.Table();
  const int k = index + def.Offset;
  // Guards against a table shorter than the page's entries; the caller then gets an empty text.
  if (k < 0 || k >= table.size()) return QString();
  QString ph = table[k];
  if (FPage == ppTime && ph.contains(QLatin1Char('#'))) {
    // Clamped again here, so that a value outside the limits does not reach the placeholder. With
    // a cycle of 7 the "?" becomes "7".
    const qint64 cycle = std::clamp(reCycle->Value(), reCycle->MinValue(), reCycle->MaxValue());
    ph.replace(QLatin1Char('?'), QString::number(cycle));
  }
  return ph;
}

void TPlaceHolderDialog::showEvent(QShowEvent *event) {
  TBvDialog::showEvent(event);
  // ShowPage ran before the dialog was shown, so the cycle edit is placed again now, and the
  // checked entry gets the focus ShowPage left out.
  UpdateCycle();
  if (QAbstractButton *b = Buttons[FPage]->checkedButton()) b->setFocus();
}

QString TPlaceHolderDialog::Execute(const QPoint &APos, TPhType pt, const QString &AAction) {
  TPhPage page = ppDateTime;
  // ptTime has no case and keeps the date page; the time page is reached from there through
  // "Other".
  switch (pt) {
    case ptPath: page = ppPath; break;
    case ptMail: page = ppMail; break;
    case ptPreEx: page = ppPreExec; break;
    case ptPostEx: page = ppPostExec; break;
    case ptBuLog: page = ppBuLog; break;
    case ptOtherLog: page = ppOtherLog; break;
    case ptPortable: page = ppPortable; break;
    default: break;
  }
  if (pt == ptMail && !AAction.isEmpty()) Groups[ppMail]->setTitle(Tr("Placeholder for") + QLatin1Char(' ') + AAction);
  // Done before asking for a queued answer, because a queued mrOk returns the placeholder of the
  // entry checked here.
  ShowPage(page, PageDefs()[size_t(page)].Preselected);
  int answer = mrCancel;
  if (TakeDialogAnswer(InputRequest(windowTitle(), Groups[page]->title()), answer)) {
    if (answer != mrOk) return QString();
  } else if (ShowModalAt(APos) != mrOk) {
    return QString();
  }
  return Placeholder();
}

QString ShowPlaceHolderDialog(const QPoint &APos, TPhType pt, const QString &AAction) {
  TPlaceHolderDialog dialog;
  return dialog.Execute(APos, pt, AAction);
}
