/*
 * Builds the small control groups for entering schedule numbers, units, dates and times, and names
 * each control for lookup. The builders only create controls; ShowUnitRange later fits a number
 * edit to a unit, and ApplyPickerFormats sets the display format of the pickers.
 */
#include "sched/ui/ScheduleControls.h"

#include "GnuGetText.h"
#include "suite/PlaceHolders.h"
#include "ui/controls/NumUpDown.h"
#include "ui/controls/RangeEdit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QTimeEdit>

namespace {

// Room for four digits and the edit's frame.
const QString kWidestNumber = QStringLiteral("00000");
constexpr int kEditFrame = 12;

}  // namespace

QHBoxLayout *NewRangeRow(QWidget *Parent, TRangeEdit *&Edit, TNumUpDown *&UpDown, const char *EditName,
                         const char *UpDownName, int Min, int Max, int Value) {
  Edit = new TRangeEdit(Parent);
  Edit->setObjectName(QLatin1String(EditName));
  Edit->SetMinValue(Min);
  Edit->SetMaxValue(Max);
  Edit->SetValue(Value);
  Edit->setFixedWidth(Edit->fontMetrics().horizontalAdvance(kWidestNumber) + kEditFrame);
  UpDown = new TNumUpDown(Parent);
  UpDown->setObjectName(QLatin1String(UpDownName));
  UpDown->SetAssociate(Edit);
  // The layout has no parent yet, so the caller must add it to one of its own.
  auto *row = new QHBoxLayout;
  row->setSpacing(0);
  row->addWidget(Edit);
  row->addWidget(UpDown);
  return row;
}

QComboBox *NewUnitBox(QWidget *Parent, const char *Name, const QStringList &Items) {
  auto *box = new QComboBox(Parent);
  box->setObjectName(QLatin1String(Name));
  // The items must stand in the order of the matching unit enum, since ShowUnitRange uses the unit
  // as index.
  box->addItems(Items);
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return box;
}

void ShowUnitRange(QComboBox *Box, TRangeEdit *Edit, TNumUpDown *UpDown, const TUnitRange &Range) {
  // Comes first because the hint below reads the box's current text. A changed index also makes
  // the box emit its signal, so a connected handler runs before the range is set.
  Box->setCurrentIndex(Range.Unit);
  // The limit goes before the value, so that 90 minutes, say, does not meet the 24 of the hours.
  Edit->SetMaxValue(Range.Max);
  Edit->SetValue(Range.Value);
  UpDown->SetIncrement(Range.Step);
  Edit->setToolTip(BvTr("Number of ") + Box->currentText());
}

QDateEdit *NewDatePicker(QWidget *Parent, const char *Name) {
  auto *d = new QDateEdit(Parent);
  d->setObjectName(QLatin1String(Name));
  d->setCalendarPopup(true);
  d->setToolTip(BvTr("Select date"));
  return d;
}

QTimeEdit *NewTimePicker(QWidget *Parent, const char *Name) {
  auto *t = new QTimeEdit(Parent);
  t->setObjectName(QLatin1String(Name));
  t->setToolTip(BvTr("Select time"));
  return t;
}

void ApplyPickerFormats(QDateEdit *Date, QTimeEdit *Time) {
  // Either picker may be null, for a form that has just one of them.
  if (Date) Date->setDisplayFormat(PickerDateFormat);
  if (Time) Time->setDisplayFormat(PickerTimeFormat);
}
