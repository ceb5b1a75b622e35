/*
 * Edits one TAdvancedSettings record in a modal dialog. The constructor builds the controls panel
 * by panel; Execute then copies the record into them, shows the dialog and writes the record back
 * only when it ends with mrOk. The record holds durations in minutes while the form shows a number
 * and a unit, so helpers convert them in both directions. The handlers that enable or grey
 * dependent controls hang on signals that setChecked and setCurrentIndex do not raise, so Execute
 * has to set those states itself while loading.
 */
#include "sched/ui/AdvancedScheduleDlg.h"

#include "Clock.h"
#include "sched/ui/ScheduleControls.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/NumUpDown.h"
#include "ui/controls/RangeEdit.h"
#include "ui/look/SvgIconList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// Positions in imlGlyphs; the order must match the names given to AddNames in the constructor.
enum { giOk = 0, giCancel };

// Proposed when the record brings no usable end date. Execute drops the seconds on the way out, so
// an accepted proposal is stored as 23:59:00.
const QTime kProposedEndTime(23, 59, 59);
// A starting value while the form is built; Execute sets the time again before showing the dialog.
const QTime kFormEndTime(12, 0);
// Upper bound the three number fields are built with. Execute and UnitChosen later hand
// ShowUnitRange a range that depends on the unit.
constexpr int kMaxIntervalOnForm = 24;

// A panel without margins of its own, named as the dialog names it.
QWidget *panel(QWidget *parent, const char *name) {
  auto *p = new QWidget(parent);
  p->setObjectName(QLatin1String(name));
  return p;
}

}  // namespace

// Compares every field, so a field added to the struct must be added here too, or a change to it
// goes unnoticed. EndDate and the minute values count even while their switches are off: two
// records without an expiry still differ if their EndDate differs.
bool TAdvancedSettings::operator==(const TAdvancedSettings &o) const {
  return UseEndDate == o.UseEndDate && RepeatTask == o.RepeatTask && StopEndDuration == o.StopEndDuration &&
         UseLimit == o.UseLimit && ReRun == o.ReRun && PowerOnly == o.PowerOnly && StopBattery == o.StopBattery &&
         WakeUp == o.WakeUp && NetworkOnly == o.NetworkOnly && EndDate == o.EndDate &&
         MinutesLimit == o.MinutesLimit && MinutesInterval == o.MinutesInterval &&
         MinutesDuration == o.MinutesDuration;
}

TAdvancedScheduleDialog::TAdvancedScheduleDialog(QWidget *parent) : TBvDialog(parent) {
  setObjectName(QStringLiteral("AdvancedScheduleDialog"));
  setWindowTitle(Tr("Advanced Schedule Options"));
  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("ok"), QStringLiteral("cancel")});

  auto *left = new QVBoxLayout;
  left->addWidget(BuildEndPanel());
  left->addWidget(BuildRepeatPanel());
  left->addWidget(BuildLimitPanel());
  left->addStretch(1);
  auto *columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addWidget(BuildConditionPanels(), 1);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addLayout(NewOkCancelRow(this, imlGlyphs, giOk, OKBtn, CancelBtn, Tr("OK"), Tr("Cancel")));
  LoadIcons({imlGlyphs});
}

QWidget *TAdvancedScheduleDialog::BuildEndPanel() {
  paEnd = panel(this, "paEnd");
  auto *row = new QHBoxLayout(paEnd);
  row->setContentsMargins(0, 0, 0, 0);
  cbExpire = new QCheckBox(Tr("E&xpire:"), paEnd);
  cbExpire->setObjectName(QStringLiteral("cbExpire"));
  // clicked comes from the user, not from setChecked, which is why Execute calls cbExpireClick
  // after loading the box.
  connect(cbExpire, &QCheckBox::clicked, this, &TAdvancedScheduleDialog::cbExpireClick);
  dpExpire = NewDatePicker(paEnd, "dpExpire");
  dpExpire->setAccessibleName(Tr("Expiry date"));
  dpExpire->setDate(Clock::Today());
  dtExpire = NewTimePicker(paEnd, "dtExpire");
  dtExpire->setAccessibleName(Tr("Expiry time"));
  dtExpire->setTime(kFormEndTime);
  row->addWidget(cbExpire);
  row->addWidget(dpExpire);
  row->addWidget(dtExpire);
  row->addStretch(1);
  return paEnd;
}

QWidget *TAdvancedScheduleDialog::BuildRepeatPanel() {
  // The check box sits in paRepHeader, outside paRepeat. UpdateRepeatControls can therefore grey
  // everything inside paRepeat without locking the box that switches it on again.
  auto *box = new QWidget(this);
  auto *column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  paRepHeader = panel(box, "paRepHeader");
  auto *header = new QHBoxLayout(paRepHeader);
  header->setContentsMargins(0, 0, 0, 0);
  cbRepeat = new QCheckBox(Tr("&Repeat task:"), paRepHeader);
  cbRepeat->setObjectName(QStringLiteral("cbRepeat"));
  connect(cbRepeat, &QCheckBox::clicked, this, &TAdvancedScheduleDialog::UpdateRepeatControls);
  header->addWidget(cbRepeat);
  column->addWidget(paRepHeader);

  paRepeat = panel(box, "paRepeat");
  auto *grid = new QGridLayout(paRepeat);
  // The index in this list is the unit number handed to RepeatUnitRange and RepeatMinutes: 0 for
  // hours, 1 for minutes. Reordering the entries would change what a choice means.
  const QStringList units{Tr("hour(s)"), Tr("minute(s)")};
  auto *laInterval = new QLabel(Tr("E&very:"), paRepeat);
  grid->addWidget(laInterval, 0, 0);
  grid->addLayout(NewRangeRow(paRepeat, edInterval, udInterval, "edInterval", "udInterval", 1, kMaxIntervalOnForm, 1),
                  0, 1);
  laInterval->setBuddy(edInterval);
  cbRepUnit = NewUnitBox(paRepeat, "cbRepUnit", units);
  cbRepUnit->setAccessibleName(Tr("Unit of the interval"));
  grid->addWidget(cbRepUnit, 0, 2);
  auto *laDuration = new QLabel(Tr("for a &duration of:"), paRepeat);
  grid->addWidget(laDuration, 1, 0);
  grid->addLayout(NewRangeRow(paRepeat, edDuration, udDuration, "edDuration", "udDuration", 1, kMaxIntervalOnForm, 1),
                  1, 1);
  laDuration->setBuddy(edDuration);
  cbDurUnit = NewUnitBox(paRepeat, "cbDurUnit", units);
  cbDurUnit->setAccessibleName(Tr("Unit of the duration"));
  grid->addWidget(cbDurUnit, 1, 2);
  cbStopAtEnd = new QCheckBox(Tr("S&top all running tasks at end of repetition duration"), paRepeat);
  cbStopAtEnd->setObjectName(QStringLiteral("cbStopAtEnd"));
  grid->addWidget(cbStopAtEnd, 2, 0, 1, 4);
  grid->setColumnStretch(3, 1);
  // activated fires on a choice by the user only, so loading the box from code does not run
  // UnitChosen over the loaded value.
  connect(cbRepUnit, qOverload<int>(&QComboBox::activated), this,
          [this] { UnitChosen(cbRepUnit, edInterval, udInterval, false); });
  connect(cbDurUnit, qOverload<int>(&QComboBox::activated), this,
          [this] { UnitChosen(cbDurUnit, edDuration, udDuration, false); });
  column->addWidget(paRepeat);
  return box;
}

QWidget *TAdvancedScheduleDialog::BuildLimitPanel() {
  paLimit = panel(this, "paLimit");
  auto *row = new QHBoxLayout(paLimit);
  row->setContentsMargins(0, 0, 0, 0);
  cbLimit = new QCheckBox(Tr("&Stop task if it runs longer than:"), paLimit);
  cbLimit->setObjectName(QStringLiteral("cbLimit"));
  connect(cbLimit, &QCheckBox::clicked, this, [this] { EnableLimitControls(cbLimit->isChecked()); });
  row->addWidget(cbLimit);
  row->addLayout(NewRangeRow(paLimit, edLimit, udLimit, "edLimit", "udLimit", 1, kMaxIntervalOnForm, 1));
  edLimit->setAccessibleName(Tr("Longest run"));
  // This list starts with days, so hours are 1 here but 0 in the repeat boxes. The true passed to
  // UnitChosen below selects the matching LimitUnitRange.
  cbLimitUnit = NewUnitBox(paLimit, "cbLimitUnit", {Tr("day(s)"), Tr("hour(s)"), Tr("minute(s)")});
  cbLimitUnit->setAccessibleName(Tr("Unit of the longest run"));
  connect(cbLimitUnit, qOverload<int>(&QComboBox::activated), this,
          [this] { UnitChosen(cbLimitUnit, edLimit, udLimit, true); });
  row->addWidget(cbLimitUnit);
  row->addStretch(1);
  return paLimit;
}

QWidget *TAdvancedScheduleDialog::BuildConditionPanels() {
  auto *box = new QWidget(this);
  auto *column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  // Adds the box to the layout its parent already has, so the parent must come from group, which
  // gives each panel one.
  auto check = [&](QWidget *parent, const char *name, const char *caption) {
    auto *c = new QCheckBox(Tr(caption), parent);
    c->setObjectName(QLatin1String(name));
    parent->layout()->addWidget(c);
    return c;
  };
  auto group = [&](const char *name) {
    QWidget *p = panel(box, name);
    auto *l = new QVBoxLayout(p);
    l->setContentsMargins(0, 0, 0, 0);
    column->addWidget(p);
    return p;
  };
  paReRun = group("paReRun");
  cbReRun = check(paReRun, "cbReRun", "Run task as soon as possible after a scheduled start is &missed");
  paEnergy = group("paEnergy");
  cbPower = check(paEnergy, "cbPower", "Start the task only if the computer is on &AC power");
  connect(cbPower, &QCheckBox::clicked, this, &TAdvancedScheduleDialog::cbPowerClick);
  cbOnBatteries = check(paEnergy, "cbOnBatteries", "Stop if the computer switches to &battery power");
  cbWakeUp = check(paEnergy, "cbWakeUp", "&Wake the computer to run this task");
  paNetwork = group("paNetwork");
  cbNetwork = check(paNetwork, "cbNetwork", "Start the task only if a &network connection is available");
  // The task keeps both, but this system's task runner does not act on them.
  for (QCheckBox *c : {cbWakeUp, cbNetwork}) c->setToolTip(Tr("Kept with the task; not acted on on this system"));
  column->addStretch(1);
  return box;
}

void TAdvancedScheduleDialog::showEvent(QShowEvent *Event) {
  ApplyPickerFormats(dpExpire, dtExpire);
  TBvDialog::showEvent(Event);
}

void TAdvancedScheduleDialog::cbExpireClick() {
  dpExpire->setEnabled(cbExpire->isChecked());
  dtExpire->setEnabled(cbExpire->isChecked());
}

// The search is recursive and takes in the labels as well, so the whole block greys together;
// paRepeat itself stays enabled.
void TAdvancedScheduleDialog::UpdateRepeatControls() {
  for (QWidget *w : paRepeat->findChildren<QWidget *>()) w->setEnabled(cbRepeat->isChecked());
}

// cbLimit lives in the same panel as the controls it governs and must be skipped, or switching the
// limit off would leave no way to switch it on.
void TAdvancedScheduleDialog::EnableLimitControls(bool Enabled) {
  for (QWidget *w : paLimit->findChildren<QWidget *>())
    if (w != cbLimit) w->setEnabled(Enabled);
}

// The battery box follows the AC power box: ticking AC power also ticks it, clearing AC power
// clears and greys it. StopBattery is thus not returned as true while PowerOnly is false.
void TAdvancedScheduleDialog::cbPowerClick() {
  cbOnBatteries->setEnabled(cbPower->isChecked());
  cbOnBatteries->setChecked(cbPower->isChecked());
}

// Limit tells which unit list Box holds, since the same index stands for different units in the
// two kinds of list.
void TAdvancedScheduleDialog::UnitChosen(QComboBox *Box, TRangeEdit *Edit, TNumUpDown *UpDown, bool Limit) {
  const int unit = Box->currentIndex();
  ShowUnitRange(Box, Edit, UpDown, Limit ? LimitUnitRange(unit) : RepeatUnitRange(unit));
}

// Loads every control from AdvSet, so nothing from an earlier call on the same dialog shows
// through. AdvSet is not written before the dialog has ended with mrOk.
bool TAdvancedScheduleDialog::Execute(TAdvancedSettings &AdvSet) {
  cbExpire->setChecked(AdvSet.UseEndDate);
  cbExpireClick();
  // An end that is switched on but holds no valid date gets the proposal too; the box then stays
  // ticked beside the proposed date.
  if (AdvSet.UseEndDate && AdvSet.EndDate.isValid()) {
    dpExpire->setDate(AdvSet.EndDate.date());
    dtExpire->setTime(AdvSet.EndDate.time());
  } else {
    const QDate today = Clock::Today();
    // A year ahead by the calendar: counting 366 days from a date after a
    // leap day would land a day late.
    dpExpire->setDate(today.addYears(1));
    dtExpire->setTime(kProposedEndTime);
  }
  cbRepeat->setChecked(AdvSet.RepeatTask);
  // Minutes are split into a number and a unit, and the unit box, field and arrows are set
  // together so that the range fits the unit shown.
  ShowUnitRange(cbRepUnit, edInterval, udInterval, RepeatFromMinutes(AdvSet.MinutesInterval));
  ShowUnitRange(cbDurUnit, edDuration, udDuration, RepeatFromMinutes(AdvSet.MinutesDuration));
  cbStopAtEnd->setChecked(AdvSet.StopEndDuration);
  UpdateRepeatControls();
  cbLimit->setChecked(AdvSet.UseLimit);
  cbReRun->setChecked(AdvSet.ReRun);
  cbPower->setChecked(AdvSet.PowerOnly);
  // Set directly rather than through cbPowerClick, which would tick the battery box whenever AC
  // power is on and lose a stored StopBattery of false.
  cbOnBatteries->setEnabled(AdvSet.PowerOnly);
  cbOnBatteries->setChecked(AdvSet.PowerOnly && AdvSet.StopBattery);
  cbWakeUp->setChecked(AdvSet.WakeUp);
  cbNetwork->setChecked(AdvSet.NetworkOnly);
  EnableLimitControls(AdvSet.UseLimit);
  ShowUnitRange(cbLimitUnit, edLimit, udLimit, LimitFromMinutes(AdvSet.MinutesLimit));
  adjustSize();

  if (ShowModalAt(CenterOnMainForm) != mrOk) return false;
  AdvSet.UseEndDate = cbExpire->isChecked();
  // With expiry off, EndDate keeps the value it came with instead of taking the date from the
  // greyed pickers.
  if (AdvSet.UseEndDate) {
    // Rebuilt from hour and minute alone: 23:59:59 in the picker becomes 23:59:00 in the record.
    const QTime t = dtExpire->time();
    AdvSet.EndDate = QDateTime(dpExpire->date(), QTime(t.hour(), t.minute()));
  }
  // The interval, duration and limit are stored even when their check boxes are off, so readers
  // must look at RepeatTask and UseLimit before using the minutes.
  AdvSet.MinutesInterval = RepeatMinutes(int(edInterval->Value()), cbRepUnit->currentIndex());
  AdvSet.RepeatTask = cbRepeat->isChecked();
  AdvSet.MinutesDuration = RepeatMinutes(int(edDuration->Value()), cbDurUnit->currentIndex());
  AdvSet.StopEndDuration = cbStopAtEnd->isChecked();
  AdvSet.MinutesLimit = LimitMinutes(int(edLimit->Value()), cbLimitUnit->currentIndex());
  AdvSet.UseLimit = cbLimit->isChecked();
  AdvSet.ReRun = cbReRun->isChecked();
  AdvSet.PowerOnly = cbPower->isChecked();
  AdvSet.StopBattery = cbOnBatteries->isChecked();
  AdvSet.WakeUp = cbWakeUp->isChecked();
  AdvSet.NetworkOnly = cbNetwork->isChecked();
  return true;
}

// The dialog has no parent and lives for this call alone; the result and AdvSet are all that
// outlasts it.
bool ShowAdvancedScheduleDialog(TAdvancedSettings &AdvSet) {
  TAdvancedScheduleDialog dialog;
  return dialog.Execute(AdvSet);
}
