// The wizard's schedule page: the kind of schedule on the left, one sub-page
// per kind on the right, and the page of the task's description and account.
#include "sched/ui/TaskSchedDlg.h"

#include "StringFormat.h"
#include "platform/WinApiUtils.h"
#include "sched/ui/ScheduleControls.h"
#include "ui/controls/CheckComboBox.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/NumUpDown.h"
#include "ui/controls/RadioGroup.h"
#include "ui/controls/RangeEdit.h"
#include "ui/input/MemoDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// One day is left out of this range because "Every day" has its own radio button; the number field
// beside "Every" therefore starts at 2.
constexpr int kDaysMin = 2;
constexpr int kDaysMax = 99;
constexpr int kWeeksMax = 99;
constexpr int kMonthDaysDropDown = 15;
constexpr quint32 kFirstItem = 1;
constexpr int kMonthDays = 31;
constexpr quint32 kDefaultDelaySecs = 30;
// Upper bound given to both delay fields when they are built. SetDefaults then calls ShowDelay,
// which sets value, range and unit together.
constexpr int kDelayEditMax = 3599;
// These defaults are in minutes and go into AdvSet in SetDefaults: 60 is one hour, 480 is 8 hours
// and 4320 is 72 hours, or three days.
constexpr int kDefaultIntervalMinutes = 60;
constexpr int kDefaultDurationMinutes = 480;
constexpr int kDefaultLimitMinutes = 4320;
constexpr int kHeadingSpacing = 6;
constexpr int kWeekdays = 7;
constexpr int kMonths = 12;

// Changes a copy of the label's own font, so family and size stay those of the parent's style and
// only the weight differs.
QLabel *heading(QWidget *parent, const QString &text) {
  auto *l = new QLabel(text, parent);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &caption) {
  auto *c = new QCheckBox(caption, parent);
  c->setObjectName(QLatin1String(name));
  return c;
}

QRadioButton *radio(QWidget *parent, const char *name, const QString &caption) {
  auto *r = new QRadioButton(caption, parent);
  r->setObjectName(QLatin1String(name));
  return r;
}

// "Start:" with a date and a time picker.
QHBoxLayout *startRow(QWidget *parent, const QString &caption, QDateEdit *&date, QTimeEdit *&time,
                      const char *dateName, const char *timeName) {
  // The two pickers are handed back through the reference parameters, which are the dialog's own
  // members. The label can have only one buddy, so its mnemonic leads to the date and the time
  // picker needs an accessible name of its own. The row has no parent until the caller adds it to
  // the page's column, which then owns it.
  date = NewDatePicker(parent, dateName);
  time = NewTimePicker(parent, timeName);
  time->setAccessibleName(BvTr("Start time"));
  auto *l = new QLabel(caption, parent);
  l->setBuddy(date);
  auto *row = new QHBoxLayout;
  row->addWidget(l);
  row->addWidget(date);
  row->addWidget(time);
  row->addStretch(1);
  return row;
}

}  // namespace

// Builds the left column first, then the stack with its sub-pages, and connects the pickers last.
// That order matters: NewStepPage uses pcSteps as the parent of each sub-page, and DatePickers and
// TimePickers can only hand out pickers that the sub-page builders have already created.
QWidget *TTaskScheduleDialog::BuildSchedulePage() {
  tsSchedule = new QWidget(this);
  tsSchedule->setObjectName(QStringLiteral("tsSchedule"));
  auto *columns = new QHBoxLayout(tsSchedule);
  columns->setContentsMargins(0, 0, 0, 0);

  auto *left = new QVBoxLayout;
  laTrigger = heading(tsSchedule, Tr("New schedule"));
  laTrigger->setObjectName(QStringLiteral("laTrigger"));
  left->addWidget(laTrigger);
  rgCycle = new TRadioGroup(QStringLiteral("rgCycle"), Tr("Perform this task:"),
                            {Tr("Da&ily"), Tr("&Weekly"), Tr("&Monthly"), Tr("One &time only"), Tr("On &logon"),
                             Tr("On wa&king up the computer")},
                            tsSchedule);
  // The first choice is made before the handler is connected, so it can't call ShowTriggerPage
  // while pcSteps doesn't exist yet.
  rgCycle->SetItemIndex(cycleDaily);
  // A change of the kind turns the sub-page only while the schedule page is the one in front; at
  // other times the choice is just stored in the group.
  connect(rgCycle, &TRadioGroup::Click, this, [this] {
    if (pcMain->currentWidget() == tsSchedule) ShowTriggerPage();
  });
  left->addWidget(rgCycle);
  cbEnabled = checkBox(tsSchedule, "cbEnabled", Tr("Schedule &enabled"));
  left->addWidget(cbEnabled);
  laConditions = new QLabel(tsSchedule);
  laConditions->setObjectName(QStringLiteral("laConditions"));
  laConditions->setWordWrap(true);
  left->addWidget(laConditions);
  left->addStretch(1);
  columns->addLayout(left);

  pcSteps = new QStackedWidget(tsSchedule);
  pcSteps->setObjectName(QStringLiteral("pcSteps"));
  // The elements of a braced list are evaluated from left to right, so the pages are built and
  // stacked in the order written. The stack index isn't simply the rgCycle index: item 5 is waking
  // up, but page 5 is the one for description and account.
  for (QWidget *page : {BuildDailyPage(), BuildWeeklyPage(), BuildMonthlyPage(), BuildOneTimePage(), BuildEventPage(),
                        BuildUserPage()})
    pcSteps->addWidget(page);
  columns->addWidget(pcSteps, 1);

  // Each picker reports its own change, so the start date stays the same whichever sub-page the
  // user sets it on. The lambda captures the pointer by value because the loop variable is gone
  // when the signal arrives.
  for (QDateEdit *d : DatePickers())
    connect(d, &QDateEdit::dateChanged, this, [this, d] { SyncDates(d); });
  for (QTimeEdit *t : TimePickers())
    connect(t, &QTimeEdit::timeChanged, this, [this, t] { SyncTimes(t); });
  return tsSchedule;
}

// Makes an empty sub-page with a vertical layout. The builders cast page->layout() to QVBoxLayout
// without a check, so the layout type here must not change without changing them too. With an
// empty heading neither label nor spacing is added; the event page uses this to place a heading it
// can change later.
QWidget *TTaskScheduleDialog::NewStepPage(const char *Name, const QString &Heading) {
  auto *page = new QWidget(pcSteps);
  page->setObjectName(QLatin1String(Name));
  auto *column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  if (!Heading.isEmpty()) {
    column->addWidget(heading(page, Heading));
    column->addSpacing(kHeadingSpacing);
  }
  return page;
}

// The sub-pages for the kinds of schedule each get their own button, but all of them lead to the
// same handler and the same AdvSet. Settings made on one sub-page therefore also hold after
// switching to another kind.
TKxButton *TTaskScheduleDialog::NewAdvancedButton(QWidget *Parent, const char *Name) {
  auto *b = new TKxButton(Tr("Advanced settin&gs ..."), Parent);
  b->setObjectName(QLatin1String(Name));
  b->SetImages(imlGlyphs);
  b->SetImageIndex(giAdvanced);
  b->SetLayout(blGlyphLeft);
  connect(b, &QAbstractButton::clicked, this, &TTaskScheduleDialog::btAdvDailyClick);
  return b;
}

QWidget *TTaskScheduleDialog::BuildDailyPage() {
  tsDaily = NewStepPage("tsDaily", Tr("Settings for daily schedule:"));
  auto *column = static_cast<QVBoxLayout *>(tsDaily->layout());
  column->addLayout(startRow(tsDaily, Tr("&Start:"), dpStartDaily, tpStartDaily, "dpStartDaily", "tpStartDaily"));
  // Both radio buttons have tsDaily as their parent, which is what makes Qt treat them as one
  // exclusive pair; putting one into a container of its own would break that.
  rbEveryDay = radio(tsDaily, "rbEveryDay", Tr("Every da&y"));
  rbEveryDay->setChecked(true);
  column->addWidget(rbEveryDay);
  auto *every = new QHBoxLayout;
  rbSkipDays = radio(tsDaily, "rbSkipDays", Tr("E&very"));
  every->addWidget(rbSkipDays);
  // NewRangeRow creates the edit and its up-down buttons and stores them in reDays and udDays, so
  // these can be used only after this call.
  every->addLayout(NewRangeRow(tsDaily, reDays, udDays, "reDays", "udDays", kDaysMin, kDaysMax, kDaysMin));
  reDays->setAccessibleName(Tr("Number of days"));
  laDays = new QLabel(Tr("days"), tsDaily);
  laDays->setObjectName(QStringLiteral("laDays"));
  every->addWidget(laDays);
  every->addStretch(1);
  column->addLayout(every);
  // clicked is sent for the user's clicks but not for setChecked. Code that checks one of these
  // buttons itself must call rbEveryDayClick afterwards, as SetDefaults does, or the number field
  // keeps its old enabled state.
  for (QRadioButton *r : {rbEveryDay, rbSkipDays})
    connect(r, &QRadioButton::clicked, this, &TTaskScheduleDialog::rbEveryDayClick);
  column->addStretch(1);
  btAdvDaily = NewAdvancedButton(tsDaily, "btAdvDaily");
  column->addWidget(btAdvDaily, 0, Qt::AlignRight);
  return tsDaily;
}

QWidget *TTaskScheduleDialog::BuildWeeklyPage() {
  tsWeekly = NewStepPage("tsWeekly", Tr("Settings for weekly schedule:"));
  auto *column = static_cast<QVBoxLayout *>(tsWeekly->layout());
  column->addLayout(
      startRow(tsWeekly, Tr("&Start:"), dpStartWeekly, tpStartWeekly, "dpStartWeekly", "tpStartWeekly"));
  auto *every = new QHBoxLayout;
  auto *laEvery = new QLabel(Tr("E&very"), tsWeekly);
  every->addWidget(laEvery);
  every->addLayout(NewRangeRow(tsWeekly, reWeeks, udWeeks, "reWeeks", "udWeeks", 1, kWeeksMax, 1));
  // The buddy is set only here because reWeeks doesn't exist before NewRangeRow has run.
  laEvery->setBuddy(reWeeks);
  every->addWidget(new QLabel(Tr("weeks"), tsWeekly));
  every->addStretch(1);
  column->addLayout(every);
  auto *days = new QGroupBox(Tr("On the following days of the week"), tsWeekly);
  days->setObjectName(QStringLiteral("gbWeekdays"));
  auto *grid = new QGridLayout(days);
  // Each row holds the address of a dialog member, so the loop below can create the box and store
  // it in that member in one step. The captions are plain literals here and are translated in the
  // loop.
  const struct {
    QCheckBox **Box;
    const char *Name;
    const char *Caption;
  } boxes[] = {{&cbMonday, "cbMonday", "M&onday"},         {&cbTuesday, "cbTuesday", "T&uesday"},
               {&cbWednesday, "cbWednesday", "Wednesda&y"}, {&cbThursday, "cbThursday", "T&hursday"},
               {&cbFriday, "cbFriday", "&Friday"},         {&cbSaturday, "cbSaturday", "Satu&rday"},
               {&cbSunday, "cbSunday", "Sund&ay"}};
  // Seven boxes in four columns give two rows: Friday has index 4, so it lands in row 4 / 4 = 1,
  // column 4 % 4 = 0, below Monday.
  constexpr int kColumns = 4;
  for (int i = 0; i < int(std::size(boxes)); ++i) {
    *boxes[i].Box = checkBox(days, boxes[i].Name, Tr(boxes[i].Caption));
    grid->addWidget(*boxes[i].Box, i / kColumns, i % kColumns);
    connect(*boxes[i].Box, &QCheckBox::clicked, this, &TTaskScheduleDialog::cbMondayClick);
  }
  column->addWidget(days);
  column->addStretch(1);
  btExtWeek = NewAdvancedButton(tsWeekly, "btExtWeek");
  column->addWidget(btExtWeek, 0, Qt::AlignRight);
  return tsWeekly;
}

QWidget *TTaskScheduleDialog::BuildMonthlyPage() {
  tsMonthly = NewStepPage("tsMonthly", Tr("Settings for monthly schedule:"));
  auto *column = static_cast<QVBoxLayout *>(tsMonthly->layout());
  column->addLayout(
      startRow(tsMonthly, Tr("&Start:"), dpStartMonthly, tpStartMonthly, "dpStartMonthly", "tpStartMonthly"));
  auto *grid = new QGridLayout;
  rbDayOfMonth = radio(tsMonthly, "rbDayOfMonth", Tr("Da&ys:"));
  rbDayOfMonth->setChecked(true);
  ccMonthDays = new TCheckComboBox(tsMonthly);
  ccMonthDays->setObjectName(QStringLiteral("ccMonthDays"));
  ccMonthDays->setAccessibleName(Tr("Days of the month"));
  // The list has 32 entries: day n is at index n - 1, so 31 is at index 30, and "Last" follows at
  // index 31. Code that turns checked entries into days depends on this order.
  for (int day = 1; day <= kMonthDays; ++day) ccMonthDays->AddChecked(QString::number(day), false);
  ccMonthDays->AddChecked(Tr("Last"), false);
  ccMonthDays->setMaxVisibleItems(kMonthDaysDropDown);
  rbSpecialday = radio(tsMonthly, "rbSpecialday", Tr("&On:"));
  ccMonthStart = new TCheckComboBox(tsMonthly);
  ccMonthStart->setObjectName(QStringLiteral("ccMonthStart"));
  ccMonthStart->setAccessibleName(Tr("Weeks of the month"));
  for (const char *w : {"First|1st", "Second|2nd", "Third|3rd", "Fourth|4th", "Last"})
    ccMonthStart->AddChecked(Tr(w), false);
  ccWeekdays = new TCheckComboBox(tsMonthly);
  ccWeekdays->setObjectName(QStringLiteral("ccWeekdays"));
  ccWeekdays->setAccessibleName(Tr("Days of the week"));
  for (const char *d : {"Monday|Mo", "Tuesday|Tu", "Wednesday|We", "Thursday|Th", "Friday|Fr", "Saturday|Sa",
                        "Sunday|Su"})
    ccWeekdays->AddChecked(Tr(d), false);
  grid->addWidget(rbDayOfMonth, 0, 0);
  // Spans two columns so that the list of days is as wide as the two lists for weeks and weekdays
  // below it.
  grid->addWidget(ccMonthDays, 0, 1, 1, 2);
  grid->addWidget(rbSpecialday, 1, 0);
  grid->addWidget(ccMonthStart, 1, 1);
  grid->addWidget(ccWeekdays, 1, 2);
  grid->setColumnStretch(3, 1);
  column->addLayout(grid);
  for (QRadioButton *r : {rbDayOfMonth, rbSpecialday})
    connect(r, &QRadioButton::clicked, this, &TTaskScheduleDialog::rbDayOfMonthClick);

  auto *months = new QGroupBox(Tr("of the following months:"), tsMonthly);
  months->setObjectName(QStringLiteral("gbMonths"));
  auto *mgrid = new QGridLayout(months);
  // The three arrays run in parallel and must keep the same order and length, as one index picks
  // the member, the object name and the caption. With six columns, July at index 6 starts the
  // second row.
  QCheckBox **boxes[] = {&cbJan, &cbFeb, &cbMar, &cbApr, &cbMay, &cbJun, &cbJul, &cbAug, &cbSep, &cbOct, &cbNov, &cbDec};
  const char *const names[] = {"cbJan", "cbFeb", "cbMar", "cbApr", "cbMay", "cbJun",
                               "cbJul", "cbAug", "cbSep", "cbOct", "cbNov", "cbDec"};
  const char *const captions[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  constexpr int kColumns = 6;
  for (int m = 0; m < int(std::size(boxes)); ++m) {
    *boxes[m] = checkBox(months, names[m], Tr(captions[m]));
    (*boxes[m])->setChecked(true);
    mgrid->addWidget(*boxes[m], m / kColumns, m % kColumns);
    connect(*boxes[m], &QCheckBox::clicked, this, &TTaskScheduleDialog::cbJanClick);
  }
  column->addWidget(months);
  column->addStretch(1);
  btExtMon = NewAdvancedButton(tsMonthly, "btExtMon");
  column->addWidget(btExtMon, 0, Qt::AlignRight);
  return tsMonthly;
}

QWidget *TTaskScheduleDialog::BuildOneTimePage() {
  tsOneTime = NewStepPage("tsOneTime", Tr("Settings for one time trigger:"));
  auto *column = static_cast<QVBoxLayout *>(tsOneTime->layout());
  column->addLayout(startRow(tsOneTime, Tr("&Start:"), dpOneTime, tpOneTime, "dpOneTime", "tpOneTime"));
  // The check box and the fields it governs sit in a panel of their own, because EnableRandomDelay
  // finds the fields by searching this panel's children. A widget added here is switched along
  // with them without further code.
  paRandom = new QWidget(tsOneTime);
  paRandom->setObjectName(QStringLiteral("paRandom"));
  auto *grid = new QGridLayout(paRandom);
  grid->setContentsMargins(0, 0, 0, 0);
  cbRandom = checkBox(paRandom, "cbRandom", Tr("Dela&y task for up to (random delay):"));
  connect(cbRandom, &QCheckBox::clicked, this, [this] { EnableRandomDelay(cbRandom->isChecked()); });
  grid->addWidget(cbRandom, 0, 0, 1, 3);
  grid->addLayout(NewRangeRow(paRandom, reRandom, udRandom, "reRandom", "udRandom", 1, kDelayEditMax,
                              int(kDefaultDelaySecs)),
                  1, 0);
  reRandom->setAccessibleName(Tr("Random delay"));
  // The order of the units is part of the logic: DelayUnitChosen passes the index of the chosen
  // entry to DelayUnitRange, so hours, minutes and seconds must stay at 0, 1 and 2, here and in
  // cbDelUnit.
  cbRndUnit = NewUnitBox(paRandom, "cbRndUnit", {Tr("hour(s)"), Tr("minute(s)"), Tr("second(s)")});
  cbRndUnit->setAccessibleName(Tr("Unit of the random delay"));
  // activated is sent only when the user picks an entry. When ShowDelay changes the unit from
  // code, DelayUnitChosen isn't called as a side effect.
  connect(cbRndUnit, qOverload<int>(&QComboBox::activated), this,
          [this] { DelayUnitChosen(cbRndUnit, reRandom, udRandom); });
  grid->addWidget(cbRndUnit, 1, 1);
  grid->setColumnStretch(2, 1);
  column->addWidget(paRandom);
  column->addStretch(1);
  btAdvOneTime = NewAdvancedButton(tsOneTime, "btAdvOneTime");
  column->addWidget(btAdvOneTime, 0, Qt::AlignRight);
  return tsOneTime;
}

QWidget *TTaskScheduleDialog::BuildEventPage() {
  // No heading is passed, because the heading has to be a member: btEventEditClick reads its text
  // for the caption of the query dialog.
  tsEvent = NewStepPage("tsEvent", QString());
  auto *column = static_cast<QVBoxLayout *>(tsEvent->layout());
  laEvent = heading(tsEvent, Tr("On waking up the computer:"));
  laEvent->setObjectName(QStringLiteral("laEvent"));
  column->addWidget(laEvent);
  // Stays empty here; UpdateUserControls fills it with the account name shown on the description
  // and account page.
  laUser = new QLabel(tsEvent);
  laUser->setObjectName(QStringLiteral("laUser"));
  column->addWidget(laUser);
  column->addSpacing(kHeadingSpacing);

  auto *activate = new QHBoxLayout;
  cbActivate = checkBox(tsEvent, "cbActivate", Tr("Acti&vate:"));
  connect(cbActivate, &QCheckBox::clicked, this, [this] { EnableActivation(cbActivate->isChecked()); });
  dpEventTime = NewDatePicker(tsEvent, "dpEventTime");
  dpEventTime->setAccessibleName(Tr("Activation date"));
  tpEventTime = NewTimePicker(tsEvent, "tpEventTime");
  tpEventTime->setAccessibleName(Tr("Activation time"));
  activate->addWidget(cbActivate);
  activate->addWidget(dpEventTime);
  activate->addWidget(tpEventTime);
  activate->addStretch(1);
  column->addLayout(activate);

  // A panel for the same reason as paRandom: EnableDelay switches everything in it except cbDelay.
  paDelay = new QWidget(tsEvent);
  paDelay->setObjectName(QStringLiteral("paDelay"));
  auto *delay = new QHBoxLayout(paDelay);
  delay->setContentsMargins(0, 0, 0, 0);
  cbDelay = checkBox(paDelay, "cbDelay", Tr("Dela&y task for:"));
  connect(cbDelay, &QCheckBox::clicked, this, [this] { EnableDelay(cbDelay->isChecked()); });
  delay->addWidget(cbDelay);
  delay->addLayout(
      NewRangeRow(paDelay, reDelay, udDelay, "reDelay", "udDelay", 1, kDelayEditMax, int(kDefaultDelaySecs)));
  reDelay->setAccessibleName(Tr("Delay"));
  cbDelUnit = NewUnitBox(paDelay, "cbDelUnit", {Tr("hour(s)"), Tr("minute(s)"), Tr("second(s)")});
  cbDelUnit->setAccessibleName(Tr("Unit of the delay"));
  connect(cbDelUnit, qOverload<int>(&QComboBox::activated), this,
          [this] { DelayUnitChosen(cbDelUnit, reDelay, udDelay); });
  delay->addWidget(cbDelUnit);
  delay->addStretch(1);
  column->addWidget(paDelay);

  auto *buttons = new QHBoxLayout;
  // Both buttons work on wut, the query text, and not on a control of this page, so their effect
  // isn't visible here until the query is opened again.
  btEventEdit = NewGlyphButton(tsEvent, "btEventEdit", giEdit, Tr("User defined event"));
  connect(btEventEdit, &QAbstractButton::clicked, this, &TTaskScheduleDialog::btEventEditClick);
  btEventReset = NewGlyphButton(tsEvent, "btEventReset", giReset, Tr("Reset to default event"));
  connect(btEventReset, &QAbstractButton::clicked, this, &TTaskScheduleDialog::btEventResetClick);
  buttons->addWidget(btEventEdit);
  buttons->addWidget(btEventReset);
  buttons->addStretch(1);
  column->addLayout(buttons);
  column->addStretch(1);
  btEvAdv = NewAdvancedButton(tsEvent, "btEvAdv");
  column->addWidget(btEvAdv, 0, Qt::AlignRight);
  return tsEvent;
}

QWidget *TTaskScheduleDialog::BuildUserPage() {
  tsUser = NewStepPage("tsUser", QString());
  auto *column = static_cast<QVBoxLayout *>(tsUser->layout());
  auto *desc = new QHBoxLayout;
  leDesc = new QLineEdit(tsUser);
  leDesc->setObjectName(QStringLiteral("leDesc"));
  auto *laDesc = new QLabel(Tr("Des&cription:"), tsUser);
  laDesc->setBuddy(leDesc);
  desc->addWidget(laDesc);
  desc->addWidget(leDesc, 1);
  column->addLayout(desc);

  auto *start = new QGroupBox(Tr("Start this task:"), tsUser);
  start->setObjectName(QStringLiteral("gbStart"));
  auto *grid = new QGridLayout(start);
  rbLoggedUser = radio(start, "rbLoggedUser", Tr("As logged-on &user"));
  rbLoggedUser->setChecked(true);
  rbAnyUser = radio(start, "rbAnyUser", Tr("As any user with &password"));
  // UpdateUserControls takes no argument and reads the state of the radio buttons itself, so it
  // serves both of them and SetDefaults alike.
  for (QRadioButton *r : {rbLoggedUser, rbAnyUser})
    connect(r, &QRadioButton::clicked, this, &TTaskScheduleDialog::UpdateUserControls);
  edUser = new QLineEdit(start);
  edUser->setObjectName(QStringLiteral("edUser"));
  auto *laName = new QLabel(Tr("User n&ame:"), start);
  laName->setBuddy(edUser);
  // The account runs the task with its own rights; no password is asked for.
  edPwd = new QLineEdit(start);
  edPwd->setObjectName(QStringLiteral("edPwd"));
  edPwd->setEchoMode(QLineEdit::Password);
  // The field is never added to the grid. Without hide it would appear with its parent, at the
  // group box's top left corner over the other controls.
  edPwd->hide();
  laAccount = new QLabel(start);
  laAccount->setObjectName(QStringLiteral("laAccount"));
  laAccount->setWordWrap(true);
  grid->addWidget(rbLoggedUser, 0, 0, 1, 2);
  grid->addWidget(rbAnyUser, 1, 0, 1, 2);
  grid->addWidget(laName, 2, 0);
  grid->addWidget(edUser, 2, 1);
  grid->addWidget(laAccount, 3, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  column->addWidget(start);
  cbRunLevel = checkBox(tsUser, "cbRunLevel", Tr("Run with &highest privileges"));
  cbRunLevel->setToolTip(Tr("Kept with the task; it runs with your own rights"));
  column->addWidget(cbRunLevel);
  column->addStretch(1);
  return tsUser;
}

// ---- handlers ---------------------------------------------------------------------------

void TTaskScheduleDialog::SyncDates(QDateEdit *Changed) {
  // Setting another picker sends its own dateChanged and comes back here. The comparison ends
  // this: with pickers A, B and C, a change of A sets B, the nested call for B finds A equal and
  // sets C, and the call for C finds all equal and sets nothing. Without it each call would set
  // dates that already match.
  for (QDateEdit *d : DatePickers())
    if (d != Changed && d->date() != Changed->date()) d->setDate(Changed->date());
}

// Works like SyncDates, with the comparison again stopping the nested calls once all pickers
// agree.
void TTaskScheduleDialog::SyncTimes(QTimeEdit *Changed) {
  for (QTimeEdit *t : TimePickers())
    if (t != Changed && t->time() != Changed->time()) t->setTime(Changed->time());
}

// Keeps at least one weekday checked, since a weekly schedule without a day would never start. If
// Friday was the only one and the user clears it, no box is left and Monday is checked instead; if
// Monday was the only one, it comes straight back. setChecked sends no clicked, so the handler
// isn't entered again.
void TTaskScheduleDialog::cbMondayClick() {
  for (int bit = 0; bit < kWeekdays; ++bit)
    if (WeekdayBox(bit)->isChecked()) return;
  cbMonday->setChecked(true);
}

// The same rule for the months, with January as the one to fall back on.
void TTaskScheduleDialog::cbJanClick() {
  for (int m = 0; m < kMonths; ++m)
    if (MonthBox(m)->isChecked()) return;
  cbJan->setChecked(true);
}

void TTaskScheduleDialog::rbEveryDayClick() {
  const bool skip = !rbEveryDay->isChecked();
  // The list type is spelled out because the three pointers have different classes, from which the
  // compiler can't deduce a common element type.
  for (QWidget *w : std::initializer_list<QWidget *>{reDays, udDays, laDays}) w->setEnabled(skip);
}

// Only the lists that belong to the chosen radio button can be used. The others are disabled but
// keep their checked entries, so switching back and forth loses nothing.
void TTaskScheduleDialog::rbDayOfMonthClick() {
  const bool days = rbDayOfMonth->isChecked();
  ccMonthDays->setEnabled(days);
  ccMonthStart->setEnabled(!days);
  ccWeekdays->setEnabled(!days);
}

// Called both by the user's click and from code, so it sets the check box too; on a click that
// changes nothing.
void TTaskScheduleDialog::EnableRandomDelay(bool Value) {
  cbRandom->setChecked(Value);
  // The search goes through all levels of the panel. The check box itself is left out, or a
  // cleared box would disable itself and could not be checked again.
  for (QWidget *w : paRandom->findChildren<QWidget *>())
    if (w != cbRandom) w->setEnabled(Value);
}

void TTaskScheduleDialog::EnableDelay(bool Value) {
  cbDelay->setChecked(Value);
  for (QWidget *w : paDelay->findChildren<QWidget *>())
    if (w != cbDelay) w->setEnabled(Value);
}

void TTaskScheduleDialog::EnableActivation(bool Value) {
  cbActivate->setChecked(Value);
  dpEventTime->setEnabled(Value);
  tpEventTime->setEnabled(Value);
}

// Used when the user changes the unit: the range follows from the unit chosen. ShowDelay goes the
// other way and lets DelayFromSeconds derive unit and range from a number of seconds.
void TTaskScheduleDialog::DelayUnitChosen(QComboBox *Box, TRangeEdit *Edit, TNumUpDown *UpDown) {
  ShowUnitRange(Box, Edit, UpDown, DelayUnitRange(Box->currentIndex()));
}

void TTaskScheduleDialog::ShowDelay(quint32 Seconds, TRangeEdit *Edit, TNumUpDown *UpDown, QComboBox *Box) {
  ShowUnitRange(Box, Edit, UpDown, DelayFromSeconds(Seconds));
}

// The dialog works on AdvSet directly, and the text about the conditions is rewritten only when it
// returns true.
void TTaskScheduleDialog::btAdvDailyClick() {
  if (ShowAdvancedScheduleDialog(AdvSet)) UpdateConditions();
}

void TTaskScheduleDialog::btEventEditClick() {
  // Edits a copy, so wut stays as it was when the dialog is cancelled.
  QString text = wut;
  // Puts a line break between adjoining tags for reading only: <a><b/></a> is shown as three
  // lines. The breaks are taken out again below, so a one-line query that the user leaves alone is
  // stored exactly as before.
  text.replace(QStringLiteral("><"), QStringLiteral(">\n<"));
  if (!ShowMemoDialog(GetControlBottomLeft(btEvAdv), PlainCaption(laEvent->text()),
                      Tr("Query string to select the event:"), text))
    return;
  // Both characters are removed, so the result is one line whichever kind of line end the text
  // comes back with. Nothing is put in their place.
  text.remove(u'\r');
  text.remove(u'\n');
  wut = text;
}

// Takes effect at once and replaces an edited query without asking.
void TTaskScheduleDialog::btEventResetClick() { wut = DefaultWakeUpQuery; }

void TTaskScheduleDialog::UpdateUserControls() {
  const bool logged = rbLoggedUser->isChecked();
  // For the logged-on user the name is always the current account, and it replaces whatever was
  // typed. For the other choice the field is left as it is and opened for editing. This must come
  // before laUser copies the text below.
  if (logged) edUser->setText(GetDomainUserName());
  edUser->setEnabled(!logged);
  laUser->setText(edUser->text());
  laAccount->setText(logged ? Tr("The task runs with your own account while you are logged on.")
                            : SafeFormat(Tr("The task runs with your own account (%s), also while you are logged "
                                            "off. No password is needed, and none is stored."),
                                         GetDomainUserName()));
}

// The conditions of the task that decide whether a start happens, in words.
void TTaskScheduleDialog::UpdateConditions() {
  // Reads AdvSet alone, so it has to be called after each change to AdvSet that should show. A
  // sentence on missed starts is added only when ReRun is set.
  QString text = AdvSet.PowerOnly ? Tr("Starts only when the computer is on AC power.")
                                  : Tr("Starts on battery power too.");
  if (AdvSet.ReRun) text += u' ' + Tr("A missed start is made up.");
  laConditions->setText(text);
}

// Puts the form into the state of a new task. The handlers tied to clicked don't run for changes
// made here, so the ones that enable or disable fields are called by hand after the buttons are
// set. The kind chosen in rgCycle, the description and the query in wut are not touched.
void TTaskScheduleDialog::SetDefaults(const QDateTime &Now) {
  cbEnabled->setChecked(true);
  for (QDateEdit *d : DatePickers()) d->setDate(Now.date());
  // Drops seconds and milliseconds, so at 14:37:52 the pickers get 14:37:00.
  const QTime minute(Now.time().hour(), Now.time().minute());
  for (QTimeEdit *t : TimePickers()) t->setTime(minute);
  rbEveryDay->setChecked(true);
  reDays->SetValue(kDaysMin);
  rbEveryDayClick();
  // Starts from a fresh structure, so that no setting of a task edited earlier remains in a field
  // not named below.
  AdvSet = TAdvancedSettings();
  AdvSet.PowerOnly = true;
  AdvSet.StopBattery = true;
  AdvSet.MinutesInterval = kDefaultIntervalMinutes;
  AdvSet.MinutesDuration = kDefaultDurationMinutes;
  AdvSet.MinutesLimit = kDefaultLimitMinutes;
  AdvSet.EndDate = Now;
  ActErr = 0;
  ShowDelay(kDefaultDelaySecs, reRandom, udRandom, cbRndUnit);
  ShowDelay(kDefaultDelaySecs, reDelay, udDelay, cbDelUnit);
  EnableRandomDelay(false);
  EnableDelay(false);
  // Unlike the two delays, the activation starts out switched on, with the date and time set
  // above.
  EnableActivation(true);
  reWeeks->SetValue(1);
  // Comparing the pointers checks Monday alone without relying on which bit number it has. The
  // moments in between with no day checked do no harm, as cbMondayClick answers only to the user's
  // clicks.
  for (int bit = 0; bit < kWeekdays; ++bit) WeekdayBox(bit)->setChecked(WeekdayBox(bit) == cbMonday);
  rbDayOfMonth->setChecked(true);
  rbDayOfMonthClick();
  ccMonthDays->SetSelected(kFirstItem);
  ccMonthStart->SetSelected(kFirstItem);
  ccWeekdays->SetSelected(kFirstItem);
  rbLoggedUser->setChecked(true);
  cbRunLevel->setChecked(false);
  // Must follow the choice of rbLoggedUser, which decides whether the name is filled in and
  // locked.
  UpdateUserControls();
  edPwd->clear();
  for (int m = 0; m < kMonths; ++m) MonthBox(m)->setChecked(true);
  // Comes after AdvSet has its defaults, since the text is made from PowerOnly and ReRun: here it
  // names AC power.
  UpdateConditions();
}
