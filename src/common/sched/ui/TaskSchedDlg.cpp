/*
 * Builds the frame of the task wizard, moves between its pages and answers look-ups in the
 * connected task folder without showing the form. Two page stacks are nested: pcMain holds the
 * program and schedule pages, and pcSteps switches between the trigger pages and the closing user
 * page. Next and Back decide where to go from the pages currently shown, not from a step counter.
 * The look-ups share TaskSchedule and, apart from NoFolder, return an empty result or do nothing
 * while there is no connection or folder.
 */
#include "sched/ui/TaskSchedDlg.h"

#include "Clock.h"
#include "PathUtils.h"
#include "ProgramIdentity.h"
#include "StringUtils.h"
#include "sched/TaskService.h"
#include "sched/ui/ScheduleControls.h"
#include "sched/ui/TaskSchedDlgRun.h"
#include "ui/controls/CheckComboBox.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/RadioGroup.h"
#include "ui/forms/BvUtilsUi.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

const QString HelpTopic = QStringLiteral("bv-sched.html");
constexpr int kButtonWidth = 101;
constexpr int kButtonHeight = 34;

}  // namespace

// The extern declaration in the header gives this constant external linkage; a namespace-level
// const would otherwise be private to this file.
const QString DefaultWakeUpQuery = QStringLiteral(
    "<QueryList><Query Id=\"0\" Path=\"System\"><Select Path=\"System\">*[System[Provider[@Name='Microsoft-Windows-"
    "Kernel-Power'] and (EventID=107 or EventID=507)]]</Select></Query></QueryList>");

TTaskScheduleDialog::TTaskScheduleDialog(QWidget *parent) : TBvDialog(parent) {
  setObjectName(QStringLiteral("TaskScheduleDialog"));
  setWindowTitle(Tr("Scheduled Task Wizard"));
  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  // The order must match TGlyph, whose values are indexes into this list: giBack is 2 and finds
  // "arrow-back". A new icon needs its enum value at the same place.
  imlGlyphs->AddNames({QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("arrow-back"),
                       QStringLiteral("arrow-next"), QStringLiteral("dir-sel"), QStringLiteral("file-list"),
                       QStringLiteral("edit"), QStringLiteral("app-reset"), QStringLiteral("schedule"),
                       QStringLiteral("warning")});
  wut = DefaultWakeUpQuery;

  // Built in reading order, which Tab follows.
  auto *layout = new QVBoxLayout(this);
  // The panels and buttons take imlGlyphs while they are built, so the list has to exist before
  // this call.
  layout->addWidget(BuildTopPanel());
  pcMain = new QStackedWidget(this);
  pcMain->setObjectName(QStringLiteral("pcMain"));
  pcMain->addWidget(BuildProgramPage());
  pcMain->addWidget(BuildSchedulePage());
  layout->addWidget(pcMain, 1);
  layout->addWidget(BuildBottomPanel());
  LoadIcons({imlGlyphs});
  // Comes last because the defaults go into controls that the page builders have to create first.
  SetDefaults(Clock::Now());
}

// Defined here because the header only declares TRun, and the unique_ptr in FRun needs the
// complete type to delete it.
TTaskScheduleDialog::~TTaskScheduleDialog() = default;

QWidget *TTaskScheduleDialog::BuildTopPanel() {
  auto *top = new QWidget(this);
  top->setObjectName(QStringLiteral("paTop"));
  auto *row = new QHBoxLayout(top);
  row->setContentsMargins(0, 0, 0, 0);
  edJobName = new QLineEdit(top);
  edJobName->setObjectName(QStringLiteral("edJobName"));
  edJobName->setReadOnly(true);
  auto *label = new QLabel(Tr("Name of scheduled task:"), top);
  // Besides the keyboard shortcut, the buddy link is what FocusedHint follows to describe an edit
  // that has no hint of its own.
  label->setBuddy(edJobName);
  row->addWidget(label);
  row->addWidget(edJobName, 1);
  return top;
}

QWidget *TTaskScheduleDialog::BuildBottomPanel() {
  auto *bottom = new QWidget(this);
  bottom->setObjectName(QStringLiteral("paBottom"));
  auto *row = new QHBoxLayout(bottom);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  // Buttons join the row in the order of the calls below, behind the stretch that pushes them to
  // the right edge.
  auto button = [&](const char *name, const QString &caption, int glyph) {
    auto *b = new TKxButton(caption, bottom);
    b->setObjectName(QLatin1String(name));
    b->SetImages(imlGlyphs);
    b->SetImageIndex(glyph);
    b->SetLayout(blGlyphLeft);
    b->setMinimumSize(kButtonWidth, kButtonHeight);
    row->addWidget(b);
    return b;
  };
  btnBack = button("btnBack", Tr("&Back"), giBack);
  connect(btnBack, &QAbstractButton::clicked, this, &TTaskScheduleDialog::btnBackClick);
  btnNext = button("btnNext", Tr("&Next"), giNext);
  btnNext->setDefault(true);
  connect(btnNext, &QAbstractButton::clicked, this, &TTaskScheduleDialog::btnNextClick);
  btnCancel = button("btnCancel", Tr("Cancel"), giCancel);
  btnCancel->SetModalResult(mrCancel);
  btnCancel->SetCancel(true);
  return bottom;
}

// These buttons carry only a picture, so the hint doubles as the accessible name that screen
// readers announce.
TKxButton *TTaskScheduleDialog::NewGlyphButton(QWidget *Parent, const char *Name, int Glyph, const QString &Hint) {
  auto *b = new TKxButton(Parent);
  b->setObjectName(QLatin1String(Name));
  b->SetImages(imlGlyphs);
  b->SetImageIndex(Glyph);
  b->setToolTip(Hint);
  b->setAccessibleName(Hint);
  return b;
}

void TTaskScheduleDialog::InitTaskScheduler(TWinTaskScheduler *ATaskSchedule) { TaskSchedule = ATaskSchedule; }

// Drops the folder: a program at C:\Tools\App.exe gives App.exe.
QString TTaskScheduleDialog::ProgramFilter() { return QFileInfo(PrgFileName).fileName(); }

TStarterCommandLineEditor &TTaskScheduleDialog::StarterEditor() {
  // A function-local static is created on first use, so a program can register its editor before
  // any wizard exists, and all wizards share it. Until then it is empty, and calling an empty
  // std::function throws.
  static TStarterCommandLineEditor editor;
  return editor;
}

void TTaskScheduleDialog::SetStarterCommandLineEditor(TStarterCommandLineEditor Editor) {
  StarterEditor() = std::move(Editor);
}

// ---- navigation -----------------------------------------------------------------

void TTaskScheduleDialog::SetNextCaption(bool Done) {
  btnNext->setText(Done ? Tr("&Done") : Tr("&Next"));
  btnNext->SetImageIndex(Done ? giDone : giNext);
  btnNext->SetLayout(Done ? blGlyphLeft : blGlyphRight);
}

void TTaskScheduleDialog::btnNextClick() {
  // The step after this one normally has a page to return to; the failed file check below takes
  // this back, as nothing precedes the program page.
  btnBack->setEnabled(true);
  if (pcMain->currentWidget() == tsProgram) {
    if (!CheckTaskFiles()) {
      btnBack->setEnabled(false);
      return;
    }
    pcMain->setCurrentWidget(tsSchedule);
    ShowTriggerPage();
    // ItemIndex() may be negative when nothing is chosen; qMax then puts the focus on the first
    // button.
    rgCycle->Buttons(qMax(0, rgCycle->ItemIndex()))->setFocus();
    return;
  }
  // From here on the schedule page is showing, so pcSteps alone tells whether this click finishes
  // the wizard or only leaves a trigger page.
  if (pcSteps->currentWidget() == tsUser) {
    // What would start the task on time is set up before the wizard closes:
    // when nothing can, the user is told what is missing, and the input stays.
    const TTaskServiceState service = EnsureTaskService();
    if (!service.Ok()) {
      ErrorDialog(service.Error);
      return;
    }
    // The label shown for "On logon of:" takes the account field's text before the dialog closes.
    laUser->setText(edUser->text());
    done(mrOk);
    return;
  }
  pcSteps->setCurrentWidget(tsUser);
  SetNextCaption(true);
  leDesc->setFocus();
}

void TTaskScheduleDialog::btnBackClick() {
  // Only a trigger page leads back to the program page. From the user page the way goes to the
  // trigger page first, so a second click is needed to reach the program.
  if (ShowProgPage && pcSteps->currentWidget() != tsUser) {
    btnBack->setEnabled(false);
    pcMain->setCurrentWidget(tsProgram);
    edTasks->setFocus();
  } else {
    // When the program page is left out, the trigger page is the first one and Back has nowhere to
    // go.
    btnBack->setEnabled(ShowProgPage);
    ShowTriggerPage();
    rgCycle->Buttons(qMax(0, rgCycle->ItemIndex()))->setFocus();
  }
  SetNextCaption(false);
}

// Page of each trigger kind; "On logon" and "On waking up" share the event page.
void TTaskScheduleDialog::ShowTriggerPage() {
  // Indexed by TScheduleCycle, so the order must follow that enum: cycleMonthly is 2 and gives
  // tsMonthly.
  QWidget *const pages[] = {tsDaily, tsWeekly, tsMonthly, tsOneTime, tsEvent, tsEvent};
  // Keeps the index within 0 to 5: with nothing chosen, -1 becomes 0 and the daily page shows.
  const int cycle = qBound(0, rgCycle->ItemIndex(), int(std::size(pages)) - 1);
  pcSteps->setCurrentWidget(pages[cycle]);
  const bool logon = cycle == cycleLogon;
  const bool wakeUp = cycle == cycleWakeUp;
  if (logon) laEvent->setText(Tr("On logon of:"));
  if (wakeUp) laEvent->setText(Tr("On waking up the computer:"));
  // The shared event page shows the query buttons only for waking up and the account only for
  // logon.
  btEventEdit->setVisible(wakeUp);
  btEventReset->setVisible(wakeUp);
  laUser->setVisible(logon);
  SetNextCaption(false);
}

bool TTaskScheduleDialog::CheckTaskFiles() {
  if (FTasks.isEmpty()) {
    ErrorDialog(Tr("No tasks specified!"));
    return false;
  }
  // For these kinds FTasks holds a name rather than files, so it only has to be non-empty.
  if (BvAction == paSchedule || BvAction == paMailkeep) return true;
  QString list = FTasks;
  while (!list.isEmpty()) {
    // Each call must take an entry off the front of list, or the loop would not end. Quotes allow
    // a comma inside a file name.
    const QString entry = ReadNextQuotedItem(list, u',', u'"');
    if (entry.isEmpty()) continue;
    // A relative entry is looked for in FPath with the extension of the task kind; an absolute
    // path is checked as it stands. The first missing file ends the check.
    const QString file =
        IsAbsolutePath(entry) ? entry : MakeFileName(FPath, entry, BvTaskExtension(BvAction));
    if (!QFileInfo::exists(file)) {
      ErrorDialog(Tr("File not found:") + QStringLiteral("\r\n") + file);
      return false;
    }
  }
  return true;
}

// ---- keys, hints, help --------------------------------------------------------------

bool TTaskScheduleDialog::FormKeyDown(QKeyEvent *Event) {
  // Only plain F1 opens the help; combinations such as Shift+F1 go on to the base class.
  if (Event->key() == Qt::Key_F1 && Event->modifiers() == Qt::NoModifier) {
    ShowHelp(HelpTopic);
    return true;
  }
  return TBvDialog::FormKeyDown(Event);
}

// A control inside a radio group is explained by the group's caption; an edit
// without a hint by its label.
QString TTaskScheduleDialog::FocusedHint() const {
  QWidget *w = focusWidget();
  if (!w) return QString();
  // Tested before the control's own hint, so the group caption wins. A radio button whose parent
  // is not a group box falls through to the steps below.
  if (qobject_cast<QRadioButton *>(w) && w->parentWidget())
    if (auto *group = qobject_cast<QGroupBox *>(w->parentWidget())) return PlainCaption(group->title());
  const QString hint = TBvDialog::FocusedHint();
  if (!hint.isEmpty()) return hint;
  for (QLabel *l : findChildren<QLabel *>())
    if (l->buddy() == w) return PlainCaption(l->text());
  return QString();
}

void TTaskScheduleDialog::showEvent(QShowEvent *Event) {
  // The same wizard is shown repeatedly, so the formats are applied at each show; the null
  // argument stands for the picker kind not being passed.
  for (QDateEdit *d : DatePickers()) ApplyPickerFormats(d, nullptr);
  for (QTimeEdit *t : TimePickers()) ApplyPickerFormats(nullptr, t);
  TBvDialog::showEvent(Event);
}

// ---- look-ups for the programs --------------------------------------------------------

bool TTaskScheduleDialog::NoFolder() {
  // True tells the caller to give up, the user having been informed already. The look-ups below
  // make the same test silently.
  if (TaskSchedule && TaskSchedule->TaskFolder()) return false;
  ErrorDialog(Tr("Scheduled tasks are not available on this computer!"));
  return true;
}

int TTaskScheduleDialog::GetUserTask(TBvAction ABvAction, const QString &UserId) {
  if (!TaskSchedule || !TaskSchedule->TaskFolder()) return 0;
  // The :: is needed to reach the free function; the plain name would find this method.
  return ::GetUserTask(*TaskSchedule->TaskFolder(), ABvAction, UserId);
}

int TTaskScheduleDialog::GetActiveTasks(const QString &AFilter, QStringList &Names, QVector<int> *Positions) {
  // Cleared before the connection test, so a caller never sees names or positions from an earlier
  // call.
  Names.clear();
  if (Positions) Positions->clear();
  if (!TaskSchedule || !TaskSchedule->TaskFolder()) return 0;
  // The free function needs a vector to fill even when the caller passed no Positions.
  QVector<int> positions;
  ::GetActiveTasks(*TaskSchedule->TaskFolder(), AFilter, Names, positions);
  if (Positions) *Positions = positions;
  // Not a count; the number of tasks found is the size of Names.
  return 0;
}

QString TTaskScheduleDialog::GetStatus(int AIndex) {
  if (!TaskSchedule || !TaskSchedule->TaskFolder()) return QString();
  return GetTaskStatusText(*TaskSchedule->TaskFolder(), AIndex);
}

QString TTaskScheduleDialog::TaskNameAt(int AIndex) {
  if (!TaskSchedule || !TaskSchedule->TaskFolder()) return QString();
  TWinTaskFolder &folder = *TaskSchedule->TaskFolder();
  // Converts from counting by 1 to counting by 0: in a folder of three tasks, 3 reads Tasks(2),
  // while 0 and 4 give an empty name.
  return AIndex >= 1 && AIndex <= folder.TaskCount() ? folder.Tasks(AIndex - 1).TaskName() : QString();
}

void TTaskScheduleDialog::RunTask(int AIndex) {
  const QString name = TaskNameAt(AIndex);
  // A non-empty name also proves that the connection and folder exist and AIndex is in range,
  // which the lines below rely on.
  if (name.isEmpty()) return;
  TWinTaskFolder &folder = *TaskSchedule->TaskFolder();
  try {
    folder.Tasks(AIndex - 1).Run();
  } catch (const EBvError &e) {
    ErrorDialog(Tr("Could not start task: ") + name + QStringLiteral("\r\n") + e.Message());
  }
}

void TTaskScheduleDialog::DeleteTask(int AIndex) {
  const QString name = TaskNameAt(AIndex);
  if (name.isEmpty()) return;
  TWinTaskFolder &folder = *TaskSchedule->TaskFolder();
  // The position only serves to find the name. Unlike Run(), whose EBvError is caught above, a
  // failure is reported here through the return value.
  if (!folder.DeleteTask(name)) ErrorDialog(folder.ErrorMessage());
}

// ---- helpers of the form ----------------------------------------------------------------

QCheckBox *TTaskScheduleDialog::WeekdayBox(int SchedulerBit) const {
  // Sunday comes first, unlike in the member declaration: bit 3 gives cbWednesday. The index is
  // not checked, so callers must keep to 0 to 6.
  QCheckBox *const boxes[] = {cbSunday, cbMonday, cbTuesday, cbWednesday, cbThursday, cbFriday, cbSaturday};
  return boxes[SchedulerBit];
}

QCheckBox *TTaskScheduleDialog::MonthBox(int Month) const {
  // Months count from 0 here, whereas QDate::month() starts at 1; valid values are 0 to 11.
  QCheckBox *const boxes[] = {cbJan, cbFeb, cbMar, cbApr, cbMay, cbJun, cbJul, cbAug, cbSep, cbOct, cbNov, cbDec};
  return boxes[Month];
}

QList<QDateEdit *> TTaskScheduleDialog::DatePickers() const {
  // A new date picker has to be added here, or showEvent will not give it the common format.
  return {dpStartDaily, dpStartWeekly, dpStartMonthly, dpOneTime, dpEventTime};
}

QList<QTimeEdit *> TTaskScheduleDialog::TimePickers() const {
  return {tpStartDaily, tpStartWeekly, tpStartMonthly, tpOneTime, tpEventTime};
}
