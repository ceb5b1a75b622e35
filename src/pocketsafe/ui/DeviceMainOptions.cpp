// The main window's option controls: compression and the types never
// compressed, the file-name filter, the time slot, the destination and the
// overwrite rule, and the edit status of a loaded task.
#include "DeviceMain.h"

#include "Clock.h"
#include "GnuGetText.h"
#include "PathUtils.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "pocketsafe/TimeSlot.h"
#include "suite/PlaceHolders.h"
#include "ui/controls/ComboHistory.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/RangeEdit.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/forms/WinUtils.h"
#include "ui/input/PhDlg.h"
#include "ui/lists/SelectFromListDlg.h"
#include "FilterDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScopedValueRollback>
#include <QTreeWidget>

#include <cmath>

namespace pocketsafe {

namespace {
// An empty entry of the no-compression list is kept under this name.
constexpr char EmptyTypeEntry[] = "<ohne>";
constexpr int TypeListColumns = 2;
constexpr int MinutesPerDay = 1440;
constexpr double MsPerDay = 86400000.0;
// Rows of the time slot's group: the mode, then up to two pickers.
constexpr int FirstPickerRow = 1;
constexpr int SecondPickerRow = 2;
const QPoint NoCompDialogOffset(20, 0);

// A picker that showed only the time keeps its date fixed until told otherwise.
void SetPickerFormat(QDateTimeEdit *Picker, const QString &Format) {
  Picker->setDisplayFormat(Format);
  Picker->clearMinimumDateTime();
  Picker->clearMaximumDateTime();
}
}  // namespace

// ---------------------------------------------------------------------------
// All options at once

TDeviceRunOptions TMainForm::OptionsFromControls() const {
  // Builds the options from three sources: the widgets, the members AktNoComp and FFilter, and
  // TmPeriod. RunSelectedFolders hands the result to the run, and ReadTimeSlotControls uses only
  // its time period.
  TDeviceRunOptions o;
  o.DestDir = edDestDir->currentText();
  // checkedId() is -1 when no button of the group is checked, which becomes 0 here.
  o.Overwrite = std::max(0, OverwriteButtons->checkedId());
  o.ArchiveBit = cbArchive->isChecked();
  o.Compress = cbComp->isChecked();
  o.ZipCompress = o.Compress && cbZipComp->isChecked();
  o.NoCompTypes = AktNoComp;
  o.Filter = FFilter;
  // The whole period is copied first because the mode comes from TmPeriod and not from the combo
  // box. The pickers then replace the dates, the time and the day count.
  o.TimePeriod = TmPeriod;
  TTimePeriod &p = o.TimePeriod;
  p.Dat1 = DateTimeOfDate(FromDate->date());
  p.Dat2 = DateTimeOfDate(ToDate->date());
  // The time is kept as a fraction of a day: 06:00 is 21,600,000 ms, and divided by 86,400,000
  // that gives 0.25.
  p.DayTime = FromDate->time().msecsSinceStartOfDay() / MsPerDay;
  p.Days = int(reDays->Value());
  return o;
}

// FFilling is true while the controls are set from code. The rollback restores the former value
// and not plain false, so the nested ShowTimeSlot, which does the same, cannot end the state
// early. Options.DestDir is not applied here.
void TMainForm::ShowOptions(const TDeviceRunOptions &Options) {
  const QScopedValueRollback<bool> filling(FFilling, true);
  // button() gives null for an id the group does not know; the checked button then stays as it is.
  if (QAbstractButton *b = OverwriteButtons->button(Options.Overwrite)) b->setChecked(true);
  cbArchive->setChecked(Options.ArchiveBit);
  cbComp->setChecked(Options.Compress);
  cbZipComp->setChecked(Options.Compress && Options.ZipCompress);
  AktNoComp = Options.NoCompTypes;
  ShowNoCompTypes();
  FFilter = Options.Filter;
  TmPeriod = Options.TimePeriod;
  ShowTimeSlot();
  ShowFilterText();
  ShowCompressionControls();
}

void TMainForm::SetEditStatus(TEditStatus Status) {
  // Without a task name there is no task to mark, so both the status and the save button stay
  // untouched.
  if (TaskName.isEmpty()) return;
  FEditStatus = Status;
  bbSave->setEnabled(Status == esChanged);
}

// ---------------------------------------------------------------------------
// Compression

void TMainForm::ShowCompressionControls() {
  const bool compress = cbComp->isChecked();
  for (QWidget *w : std::initializer_list<QWidget *>{NoCompList, bbNoComp, lbComp, cbZipComp}) w->setVisible(compress);
  // Hiding the box is not enough: its tick would come back with it when compression is switched on
  // again.
  if (!compress) cbZipComp->setChecked(false);
}

void TMainForm::ShowNoCompTypes() {
  NoCompList->clear();
  NoCompList->addItems(CommaTextToList(AktNoComp));
}

void TMainForm::EditNoCompTypes() {
  QStringList list = CommaTextToList(AktNoComp);
  QString text;
  if (ShowSelectFromListDialog(GetControlBottomLeft(bbNoComp, NoCompDialogOffset), BvTr("File types not to compress"),
                               BvTr("Type"), QString(), {soEdit, soOrder, soMulti, soNoConfirm}, TypeListColumns,
                               tcLower, QLatin1String(DefaultNoCompTypes), list, text)) {
    // Entries are changed in place before they are joined, so an entry of blanks alone is stored
    // under a visible name instead of as a gap between commas.
    for (QString &entry : list)
      if (entry.trimmed().isEmpty()) entry = QLatin1String(EmptyTypeEntry);
    AktNoComp = NormalizeTypeList(ListToCommaText(list));
    ShowNoCompTypes();
  }
  SetEditStatus(esChanged);
}

// ---------------------------------------------------------------------------
// Filter

void TMainForm::EditFilter() {
  // Cancel leaves the filter, and the task, as they were.
  if (!ShowFilterDialog(CenterOnMainForm, BvTr("Filter for filenames"), BvTr("Backup files"), true, true, FFilter))
    return;
  ShowFilterText();
  SetEditStatus(esChanged);
}

void TMainForm::ShowFilterText() {
  lbRegular->setVisible(FFilter.Regular());
  switch (FFilter.Mode()) {
    case fmInclude: edFilterMask->setText(SafeFormat(BvTr("only %s"), FFilter.Filter())); break;
    case fmExclude: edFilterMask->setText(SafeFormat(BvTr("all except %s"), FFilter.Filter())); break;
    default: edFilterMask->setText(BvTr("All files")); break;
  }
  // Setting the text leaves the cursor at its end; moving it to the front makes a long mask show
  // its beginning.
  edFilterMask->setCursorPosition(0);
}

// ---------------------------------------------------------------------------
// Time slot

void TMainForm::ShowTimeSlot() {
  const QScopedValueRollback<bool> filling(FFilling, true);
  // One picker holds two values: the date from Dat1 and the time from DayTime. That is why
  // OptionsFromControls can read both back whichever format is on display.
  FromDate->setDateTime(QDateTime(DateOfDateTime(TmPeriod.Dat1), LocalDateTimeOf(TmPeriod.DayTime).time()));
  ToDate->setDate(DateOfDateTime(TmPeriod.Dat2));
  reDays->SetValue(TmPeriod.Days);
  // A mode above MaxDeviceTimeMode is shown as tmAll.
  cbTimeSlot->setCurrentIndex(TmPeriod.Mode <= MaxDeviceTimeMode ? TmPeriod.Mode : tmAll);
  // Called directly because the combo box reports no change when the index was already the right
  // one, and the pickers still have to fit the mode.
  ArrangeTimeSlotControls();
}

// Takes the pickers and labels out of the grid, hides them, then puts back just those the chosen
// mode needs. Starting from an empty grid matters because FromDate spans both columns in one mode
// and sits beside its label in another. The group's layout must be a QGridLayout, as the cast does
// not check it.
void TMainForm::ArrangeTimeSlotControls() {
  auto *grid = static_cast<QGridLayout *>(gbTimeSlot->layout());
  for (QWidget *w : std::initializer_list<QWidget *>{lbFrom, FromDate, lbTo, ToDate, paDays}) {
    grid->removeWidget(w);
    w->hide();
  }
  // Undoes the time-only format that tmToday may have left on the picker.
  SetPickerFormat(FromDate, PickerDateFormat);
  // A picker alone fills the row; with its label beside it, it takes the second column.
  const auto place = [grid](QWidget *Label, QWidget *Control, int Row) {
    if (Label) {
      grid->addWidget(Label, Row, 0);
      grid->addWidget(Control, Row, 1);
      Label->show();
    } else {
      grid->addWidget(Control, Row, 0, 1, 2);
    }
    Control->show();
  };
  // The combo box rows must stand in the order of the TTimeMode values, since the index is
  // compared with them directly.
  switch (cbTimeSlot->currentIndex()) {
    case tmNewer: place(nullptr, FromDate, FirstPickerRow); break;
    case tmOlder: place(nullptr, ToDate, FirstPickerRow); break;
    case tmSpan:
      place(lbFrom, FromDate, FirstPickerRow);
      place(lbTo, ToDate, SecondPickerRow);
      break;
    case tmToday:
      SetPickerFormat(FromDate, PickerTimeFormat);
      place(nullptr, FromDate, FirstPickerRow);
      break;
    case tmLastDays:
    case tmPrevDays: place(nullptr, paDays, FirstPickerRow); break;
    default: break;
  }
  // The box keeps its height whatever the mode shows.
  const int row = FromDate->sizeHint().height();
  grid->setRowMinimumHeight(FirstPickerRow, row);
  grid->setRowMinimumHeight(SecondPickerRow, row);
}

// Copies the pickers' values into TmPeriod but leaves Mode alone, which TimeSlotChosen keeps up to
// date.
void TMainForm::ReadTimeSlotControls() {
  const TTimePeriod p = OptionsFromControls().TimePeriod;
  TmPeriod.Dat1 = p.Dat1;
  TmPeriod.Dat2 = p.Dat2;
  TmPeriod.DayTime = p.DayTime;
  TmPeriod.Days = p.Days;
}

void TMainForm::TimeSlotChosen(int Index) {
  // An index outside the range, such as the -1 of a combo box with no selection, counts as tmAll.
  const TTimeMode mode = Index >= tmAll && Index <= tmUpdate ? TTimeMode(Index) : tmAll;
  if (mode != TmPeriod.Mode) {
    TmPeriod.Mode = mode;
    // Stores what the user entered under the former mode before the controls are rearranged.
    ReadTimeSlotControls();
    ArrangeTimeSlotControls();
  }
  SetEditStatus(esChanged);
}

void TMainForm::FromDateChanged() {
  if (TmPeriod.Mode == tmToday) {
    const QTime t = FromDate->time();
    // Only hours and minutes count: 06:30 is 390 minutes, and 390 / 1440 is about 0.27. The cast
    // comes before the division, which would otherwise be done in integers and give 0.
    TmPeriod.DayTime = double(t.hour() * 60 + t.minute()) / MinutesPerDay;
  } else if (ToDate->date() < FromDate->date()) {
    const QScopedValueRollback<bool> filling(FFilling, true);
    // The end moves to the day after the new start: with the start set to the 10th and the end on
    // the 5th, the end becomes the 11th. Equal dates are left alone.
    ToDate->setDate(FromDate->date().addDays(1));
  }
  SetEditStatus(esChanged);
}

void TMainForm::ToDateChanged() {
  if (ToDate->date() < FromDate->date()) {
    const QScopedValueRollback<bool> filling(FFilling, true);
    // Here the start gives way and lands on the same day as the end: with the end set to the 5th
    // and the start on the 10th, both become the 5th.
    FromDate->setDate(ToDate->date());
  }
  SetEditStatus(esChanged);
}

// ---------------------------------------------------------------------------
// Destination

void TMainForm::InsertPlaceholder() {
  const QString ph = ShowPlaceHolderDialog(GetControlTopLeft(bbPhDir), ptPortable, QString());
  if (ph.isEmpty()) return;
  QLineEdit *edit = edDestDir->lineEdit();
  // Goes in at the cursor and replaces any selected text, so a placeholder can be put in the
  // middle of a path.
  edit->insert(ph);
  edDestDir->setFocus();
  SetEditStatus(esChanged);
}

void TMainForm::ChooseDestDir() {
  const QString start = GetExistingDir(CutPlaceholderPath(edDestDir->currentText()), UserPath);
  QString dir;
  if (!ChooseDirectory(BvTr("Select destination directory"), start, dir) || dir.isEmpty()) return;
  // Cut before both uses, so the history and the edit field receive the same spelling of the
  // folder.
  dir = RemoveTrailingDelimiter(dir);
  AddToComboHistory(edDestDir, dir);
  edDestDir->setEditText(dir);
  SetEditStatus(esChanged);
}

// ---------------------------------------------------------------------------
// Reset

void TMainForm::ResetOptions() {
  // Declining leaves every option and the edit status as they were.
  if (!ConfirmDialogAt(GetControlTopLeft(bbReset), BvTr("Reset to default configuration") + u'?')) return;
  {
    const QScopedValueRollback<bool> filling(FFilling, true);
    OverwriteButtons->button(owOlder)->setChecked(true);
    cbComp->setChecked(false);
    cbZipComp->setChecked(false);
    FFilter.SetMode(fmOff);
    // The no-compression list, the destination and the archive bit stay.
    TmPeriod = DefaultTimePeriod(Clock::Today());
    ShowFilterText();
    ShowTimeSlot();
    ShowCompressionControls();
    // The current item outlives clearSelection(), so the selection shrinks to that one folder, or
    // to none when there is no current item.
    QTreeWidgetItem *current = tvObjects->currentItem();
    tvObjects->clearSelection();
    if (current) current->setSelected(true);
  }
  // Runs after the block above has restored FFilling and the filter and time slot have their
  // defaults, so the file list is rebuilt from the new state.
  if (QTreeWidgetItem *current = tvObjects->currentItem()) ShowFolderFiles(current->data(0, Qt::UserRole).toInt());
  SetEditStatus(esChanged);
}

}  // namespace pocketsafe
