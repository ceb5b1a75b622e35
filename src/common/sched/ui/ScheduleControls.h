#pragma once
// The control groups the wizard and the advanced schedule dialog share: a
// range edit with its arrow buttons, the unit box beside it, and the date and
// time pickers in the suite's picker formats.
#include "sched/ui/ScheduleUnits.h"

#include <QString>

class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QTimeEdit;
class QWidget;
class TNumUpDown;
class TRangeEdit;

// A range edit (Min..Max, showing Value) named EditName with its arrow
// buttons named UpDownName, side by side in the returned row (no parent).
QHBoxLayout *NewRangeRow(QWidget *Parent, TRangeEdit *&Edit, TNumUpDown *&UpDown, const char *EditName,
                         const char *UpDownName, int Min, int Max, int Value);
// A unit box named Name with the items.
QComboBox *NewUnitBox(QWidget *Parent, const char *Name, const QStringList &Items);
// Shows a unit's range: the box at the unit, the edit's maximum and value,
// the arrows' step, and the edit's hint "Number of <unit>".
void ShowUnitRange(QComboBox *Box, TRangeEdit *Edit, TNumUpDown *UpDown, const TUnitRange &Range);
// A date picker and a time picker ("HH:mm") in the suite's picker formats,
// with a calendar to drop down.
QDateEdit *NewDatePicker(QWidget *Parent, const char *Name);
QTimeEdit *NewTimePicker(QWidget *Parent, const char *Name);
// Applies the suite's picker formats (they follow the locale, read at start-up).
void ApplyPickerFormats(QDateEdit *Date, QTimeEdit *Time);
