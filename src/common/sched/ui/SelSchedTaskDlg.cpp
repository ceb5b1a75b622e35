/*
 * Lists the scheduled tasks that run a given application and lets the user run, stop, enable,
 * delete or choose one. Execute takes the scheduler and the filter, and ListTasks fills the list
 * from them. Each row carries its task's position in the folder, through which the details and the
 * button handlers find the task again, however the rows are sorted. ListTasks also records status
 * and last run of the folder's tasks; a timer compares these records with the current state and
 * rebuilds the list when they differ. The handlers end in ListTasks too, so that the controls show
 * the real state.
 */
#include "sched/ui/SelSchedTaskDlg.h"

#include "ErrorCodes.h"
#include "StringFormat.h"
#include "sched/TaskSchedError.h"
#include "sched/TaskResult.h"
#include "sched/WinTask.h"
#include "suite/BvUtils.h"
#include "ui/controls/KxButtons.h"
#include "ui/forms/BvUtilsUi.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Positions in imlGlyphs; the names added in the constructor must stand in the same order.
enum { giEdit = 0, giClose, giRun, giStop, giDelete, giOk, giError };

const QString HelpTopic = QStringLiteral("bv-sched.html#tasks");
constexpr int kUpdateMs = 1000;
constexpr int kStatusColumnWidth = 81;
constexpr int kTimeColumnExtra = 15;
constexpr int kNameColumnExtra = 132;
constexpr int kNameColumnMin = 120;
constexpr int kListMinHeight = 140;
constexpr int kListMinWidth = 560;
constexpr int kHintWrap = 50;
// Room for the field's frame and cursor beside a shortened detail.
constexpr int kDetailTextMargin = 8;
// The detail's whole text, kept on its field.
const char *const kFullTextProperty = "bvFullText";
// SortTag holds the column in its low four bits and the direction in the bit above: column 2 is
// 0x02 ascending and 0x12 descending.
constexpr int kSortColumnMask = 0x0F;
constexpr int kSortDescending = 0x10;

// Item data: the folder position (name column), the time of a time column
// (for sorting), the last result (name column).
constexpr int kPositionRole = Qt::UserRole;
constexpr int kTimeRole = Qt::UserRole + 1;
constexpr int kResultRole = Qt::UserRole + 2;

// Results that say nothing about success or failure: no picture for them.
bool neutralResult(int Result) {
  return Result == SCHED_S_TASK_HAS_NOT_RUN || Result == SCHED_S_TASK_RUNNING || Result == SCHED_S_TASK_READY ||
         Result == SCHED_S_TASK_QUEUED;
}

// The result picture sits at the right end of the name column.
class TResultIconDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->decorationPosition = QStyleOptionViewItem::Right;
    // The result keeps its own colours on a selected row: the style's
    // tint for selected icons turns the red one into an unreadable purple.
    if (option->icon.isNull()) return;
    // The picture is taken at the screen's pixel ratio so that it stays sharp on scaled displays;
    // without a widget 1 is assumed.
    const qreal ratio = option->widget ? option->widget->devicePixelRatioF() : 1.0;
    const QPixmap normal = option->icon.pixmap(option->decorationSize, ratio);
    QIcon same(normal);
    same.addPixmap(normal, QIcon::Selected);
    option->icon = same;
  }
};

// Rows sort by the dialog's rules: names and states as text without regard
// to case, times as times (never run counts as the oldest).
class TTaskRow : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  // Qt calls this from sortItems, and the tree's sort column tells which cells to compare. Time
  // columns use the stored QDateTime, because their text follows a display format and may be words
  // such as "Not yet run".
  bool operator<(const QTreeWidgetItem &other) const override {
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    if (column == TSelectSchedTaskDialog::colLastRun || column == TSelectSchedTaskDialog::colNextRun) {
      const QDateTime a = data(column, kTimeRole).toDateTime(), b = other.data(column, kTimeRole).toDateTime();
      // Exactly one time is missing here, and the row without it is the smaller. This holds for
      // the next run as well, so in ascending order a task "on logon" without a next time stands
      // before the dated ones.
      if (a.isValid() != b.isValid()) return !a.isValid();
      return a < b;
    }
    return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
  }
};

// Fills each line with as many words as fit. At width 10, "alpha beta gamma" gives "alpha beta" (5
// + 1 + 4 = 10 still fits) and "gamma". A word longer than Width gets a line of its own and is not
// split, and runs of blanks shrink to one.
QString wrapped(const QString &Text, int Width) {
  QStringList lines;
  QString line;
  for (const QString &word : Text.split(u' ', Qt::SkipEmptyParts)) {
    if (!line.isEmpty() && line.size() + 1 + word.size() > Width) {
      lines << line;
      line.clear();
    }
    line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
  }
  if (!line.isEmpty()) lines << line;
  return lines.join(u'\n');
}

}  // namespace

// Codes such as "running" or "not yet run" are not 0 either, which is why AddRow asks
// neutralResult before it picks a picture.
bool TaskResultOk(int LastResult) { return LastResult == 0; }

TSelectSchedTaskDialog::TSelectSchedTaskDialog(QWidget *parent) : TBvDialog(parent) {
  setObjectName(QStringLiteral("SelectSchedTaskDialog"));
  setWindowTitle(Tr("Select Scheduled Task"));
  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("edit"), QStringLiteral("close"), QStringLiteral("task-run"),
                       QStringLiteral("task-stop"), QStringLiteral("delete"), QStringLiteral("ok"),
                       QStringLiteral("error")});

  lvTasks = new QTreeWidget(this);
  lvTasks->setObjectName(QStringLiteral("lvTasks"));
  lvTasks->setRootIsDecorated(false);
  lvTasks->setUniformRowHeights(true);
  lvTasks->setAllColumnsShowFocus(true);
  lvTasks->setSelectionMode(QAbstractItemView::SingleSelection);
  lvTasks->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvTasks->setHeaderLabels({Tr("Name"), Tr("Status"), Tr("Last run time"), Tr("Next run time")});
  lvTasks->setAccessibleName(Tr("Scheduled tasks"));
  // The view does not take ownership of a delegate, so the list is made its parent and frees it.
  lvTasks->setItemDelegateForColumn(colName, new TResultIconDelegate(lvTasks));
  lvTasks->setMinimumSize(kListMinWidth, kListMinHeight);
  lvTasks->header()->setSectionsClickable(true);
  lvTasks->header()->setSortIndicatorShown(true);
  // SizeColumns sets the widths itself; a stretching last section would override the one of the
  // next run time.
  lvTasks->header()->setStretchLastSection(false);
  connect(lvTasks->header(), &QHeaderView::sectionClicked, this, &TSelectSchedTaskDialog::SortByColumn);
  // ListTasks blocks this signal while it rebuilds the list and calls ShowDetails itself.
  connect(lvTasks, &QTreeWidget::currentItemChanged, this, &TSelectSchedTaskDialog::ShowDetails);
  // A double click ends the dialog with the same result as the Edit button.
  connect(lvTasks, &QTreeWidget::itemDoubleClicked, this, [this] { done(mrOk); });
  // Built before the buttons: Tab follows the order of creation.
  QGroupBox *details = BuildDetails();

  auto *buttons = new QHBoxLayout;
  auto button = [&](const char *name, const QString &caption, int glyph) {
    auto *b = new TKxButton(caption, this);
    b->setObjectName(QLatin1String(name));
    b->SetImages(imlGlyphs);
    b->SetImageIndex(glyph);
    b->SetLayout(blGlyphLeft);
    b->setMinimumHeight(34);
    buttons->addWidget(b);
    return b;
  };
  btbRun = button("btbRun", Tr("&Run"), giRun);
  btbRun->setToolTip(Tr("Run task"));
  connect(btbRun, &QAbstractButton::clicked, this, &TSelectSchedTaskDialog::RunClick);
  btnDelete = button("btnDelete", Tr("&Delete task"), giDelete);
  connect(btnDelete, &QAbstractButton::clicked, this, &TSelectSchedTaskDialog::DeleteClick);
  buttons->addStretch(1);
  btbEdit = button("btbEdit", Tr("&Edit task"), giEdit);
  btbEdit->SetModalResult(mrOk);
  btbEdit->setDefault(true);
  btbCancel = button("btbCancel", Tr("Close"), giClose);
  btbCancel->SetModalResult(mrCancel);
  btbCancel->SetCancel(true);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(lvTasks, 1);
  layout->addWidget(details);
  layout->addLayout(buttons);

  tmUpdate = new QTimer(this);
  tmUpdate->setObjectName(QStringLiteral("tmUpdate"));
  tmUpdate->setInterval(kUpdateMs);
  // The timer is only connected here. Execute starts it once the list is filled and stops it when
  // the dialog closes.
  connect(tmUpdate, &QTimer::timeout, this, &TSelectSchedTaskDialog::UpdateTimer);
  LoadIcons({imlGlyphs});
}

QGroupBox *TSelectSchedTaskDialog::BuildDetails() {
  gbDetails = new QGroupBox(this);
  gbDetails->setObjectName(QStringLiteral("gbDetails"));
  auto *grid = new QGridLayout(gbDetails);
  int row = 0;
  // Adds one read-only line with its label and moves on to the next grid row, so the order of the
  // calls below is the order on screen.
  auto field = [&](QLineEdit *&edit, const char *name, const QString &caption) {
    edit = new QLineEdit(gbDetails);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    auto *l = new QLabel(caption, gbDetails);
    l->setBuddy(edit);
    grid->addWidget(l, row, 0);
    grid->addWidget(edit, row++, 1);
  };
  field(edUserAccount, "edUserAccount", Tr("User account:"));
  field(edComment, "edComment", Tr("Description:"));
  field(edStatus, "edStatus", Tr("Created:"));
  field(edCreator, "edCreator", Tr("Creator:"));
  field(edApplication, "edApplication", Tr("Application:"));
  field(edParameters, "edParameters", Tr("Command line parameters:"));
  field(edWorkDir, "edWorkDir", Tr("Start in (optional):"));
  field(edLastResult, "edLastResult", Tr("Last result:"));
  // A detail is shortened to its field's width whenever that width changes:
  // before the dialog is laid out, the fields are far narrower than shown.
  for (QLineEdit *e : DetailFields()) e->installEventFilter(this);
  lbTriggers = new QListWidget(gbDetails);
  lbTriggers->setObjectName(QStringLiteral("lbTriggers"));
  lbTriggers->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto *laTriggers = new QLabel(Tr("&Time schedule:"), gbDetails);
  laTriggers->setBuddy(lbTriggers);
  grid->addWidget(laTriggers, row, 0, Qt::AlignTop);
  grid->addWidget(lbTriggers, row++, 1);
  tsStatus = new QCheckBox(Tr("No"), gbDetails);
  tsStatus->setObjectName(QStringLiteral("tsStatus"));
  auto *laStatus = new QLabel(Tr("E&nabled:"), gbDetails);
  laStatus->setBuddy(tsStatus);
  tsStatus->setAccessibleName(Tr("Enabled"));
  // clicked comes from the user alone. With toggled, the setChecked in ShowStatusControls would
  // land in StatusClick and switch the task during a mere refresh.
  connect(tsStatus, &QCheckBox::clicked, this, &TSelectSchedTaskDialog::StatusClick);
  grid->addWidget(laStatus, row, 0);
  grid->addWidget(tsStatus, row, 1);
  grid->setColumnStretch(1, 1);
  return gbDetails;
}

// ---- listing --------------------------------------------------------------------------

int TSelectSchedTaskDialog::Execute(const QString &ATitle, TWinTaskScheduler *ATaskSchedule, const QString &AFilter,
                                    int &ATaskIndex, int &ATrgIndex) {
  // Returns mrNo without showing the dialog when no task matches, leaving both indexes untouched.
  // Otherwise it gives mrYes when no task is selected or one was deleted, mrOk when the user chose
  // to edit, and mrCancel for the rest.
  setWindowTitle(Tr("Select Scheduled Task") + QStringLiteral(" (") + ATitle + u')');
  FWinTask = ATaskSchedule;
  FFilter = AFilter;
  Changed = false;
  if (ListTasks(true) == 0) return mrNo;
  lvTasks->setCurrentItem(lvTasks->topLevelItem(0));
  lvTasks->setFocus();
  tmUpdate->start();
  const int result = ShowModalAt(CenterOnMainForm);
  tmUpdate->stop();
  // A position in the scheduler's folder, not a row of the list, which holds just the matching
  // tasks and may be sorted.
  ATaskIndex = SelectedTask();
  ATrgIndex = 0;
  if (ATaskIndex >= 0 && FWinTask->TaskFolder()) {
    TWinTask &task = FWinTask->TaskFolder()->Tasks(ATaskIndex).Definition();
    // -1 tells the caller that the task has no triggers. If it has some but none is marked, the
    // first one counts.
    ATrgIndex = task.TriggerCount() == 0 ? -1 : qMax(0, lbTriggers->currentRow());
  }
  // Tested before the button's result: after a deletion even Close returns mrYes, so that the
  // caller learns of the change.
  if (ATaskIndex < 0 || Changed) return mrYes;
  return result == mrOk ? mrOk : mrCancel;
}

// Rebuilds the list and returns the number of rows shown. FreshRead has the scheduler read its
// folder again and drops the selection, since positions may have moved; without it the folder is
// used as it stands and the selected task stays selected.
int TSelectSchedTaskDialog::ListTasks(bool FreshRead) {
  // Must be read before clear() removes the rows.
  const int selected = FreshRead ? -1 : SelectedTask();
  // Without this, clearing and refilling would call ShowDetails for a half-built list.
  const QSignalBlocker block(lvTasks);
  lvTasks->clear();
  if (FreshRead && FWinTask) FWinTask->Refresh();
  TWinTaskFolder *folder = FWinTask ? FWinTask->TaskFolder() : nullptr;
  const int count = folder ? folder->TaskCount() : 0;
  // Both records cover every task of the folder, including those the filter hides, because
  // UpdateTimer compares them by folder position.
  LastStatus.fill(-1, count);
  LastRun.fill(QDateTime(), count);
  for (int i = 0; i < count; ++i) {
    TWinRegisteredTask &task = folder->Tasks(i);
    LastStatus[i] = int(task.Status());
    LastRun[i] = task.LastRunTime();
    if (task.IndexOfApp(FFilter) >= 0) AddRow(i);
  }
  if (SortTag != 0 || lvTasks->sortColumn() >= 0) SortRows();
  // The first row is the fallback when the old selection is gone or the folder was read afresh;
  // with no rows it stays null.
  QTreeWidgetItem *current = lvTasks->topLevelItemCount() ? lvTasks->topLevelItem(0) : nullptr;
  for (int r = 0; r < lvTasks->topLevelItemCount(); ++r)
    if (lvTasks->topLevelItem(r)->data(colName, kPositionRole).toInt() == selected) current = lvTasks->topLevelItem(r);
  lvTasks->setCurrentItem(current);
  // SelectedTask accepts a current row only if it is also selected.
  if (current) current->setSelected(true);
  SizeColumns();
  // Needed because the list's own signal is still blocked.
  ShowDetails();
  return lvTasks->topLevelItemCount();
}

void TSelectSchedTaskDialog::AddRow(int Position) {
  TWinRegisteredTask &task = FWinTask->TaskFolder()->Tasks(Position);
  // The constructor appends the row to the list, which owns it from then on.
  auto *row = new TTaskRow(lvTasks);
  row->setText(colName, task.TaskName());
  row->setData(colName, kPositionRole, Position);
  const int result = task.LastResult();
  row->setData(colName, kResultRole, result);
  if (!neutralResult(result)) {
    row->setIcon(colName, imlGlyphs->Icon(TaskResultOk(result) ? giOk : giError));
    row->setToolTip(colName, TaskResultOk(result) ? Tr("Last run ended without error")
                                                  : wrapped(TaskResultText(result), kHintWrap));
  }
  row->setText(colStatus, task.StatusAsString());
  const QDateTime last = task.LastRunTime();
  row->setText(colLastRun, last.isValid() ? DateTimeToText(last) : Tr("Not yet run"));
  // The time itself goes beside the text for TTaskRow to sort by.
  row->setData(colLastRun, kTimeRole, last);
  const QDateTime next = task.NextRunTime();
  QString nextText = next.isValid() ? DateTimeToText(next) : QString();
  TWinTask &def = task.Definition();
  // A task started by an event or a logon may have no next time, so the cell says what starts it.
  // Only the first trigger is looked at.
  if (!next.isValid() && def.TriggerCount() > 0) {
    if (def.Triggers(0).TriggerType() == ttEvent) nextText = Tr("on wake up");
    if (def.Triggers(0).TriggerType() == ttLogon) nextText = Tr("on logon");
  }
  row->setText(colNextRun, nextText);
  row->setData(colNextRun, kTimeRole, next);
}

// Gives the folder position of the selected task, or -1. Qt can keep a current item that is not
// selected, hence both tests.
int TSelectSchedTaskDialog::SelectedTask() const {
  const QTreeWidgetItem *item = lvTasks->currentItem();
  return item && item->isSelected() ? item->data(colName, kPositionRole).toInt() : -1;
}

// ---- sorting and columns ----------------------------------------------------------------

void TSelectSchedTaskDialog::SortByColumn(int Column) {
  const int current = SortTag & kSortColumnMask;
  bool descending;
  if (SortTag != 0 && current == Column)
    descending = !(SortTag & kSortDescending);
  else
    descending = Column != colName;  // names start ascending, the others newest or highest first
  SortTag = Column | (descending ? kSortDescending : 0);
  SortRows();
}

// Applies SortTag to the rows and to the arrow in the header. The list does not sort by itself, so
// ListTasks calls this after each refill.
void TSelectSchedTaskDialog::SortRows() {
  const int column = SortTag & kSortColumnMask;
  const Qt::SortOrder order = (SortTag & kSortDescending) ? Qt::DescendingOrder : Qt::AscendingOrder;
  lvTasks->sortItems(column, order);
  lvTasks->header()->setSortIndicator(column, order);
}

void TSelectSchedTaskDialog::SizeColumns() {
  // The current date and time serve as a sample for the width of a time column.
  const int w = QFontMetrics(lvTasks->font()).horizontalAdvance(DateTimeToText(QDateTime::currentDateTime()));
  const int timeWidth = w + kTimeColumnExtra;
  lvTasks->setColumnWidth(colStatus, qMax(kStatusColumnWidth, lvTasks->header()->sectionSizeHint(colStatus)));
  lvTasks->setColumnWidth(colLastRun, timeWidth);
  lvTasks->setColumnWidth(colNextRun, timeWidth);
  // The name column takes what the others leave. With 600 pixels and a sample of 110 that is 600 -
  // 220 - 132 = 248; in a narrow window it stops shrinking at kNameColumnMin.
  const int rest = lvTasks->viewport()->width() - 2 * w - kNameColumnExtra;
  lvTasks->setColumnWidth(colName, qMax(kNameColumnMin, rest));
}

void TSelectSchedTaskDialog::resizeEvent(QResizeEvent *Event) {
  TBvDialog::resizeEvent(Event);
  // Only the name column depends on the window's width, but it is computed together with the rest.
  SizeColumns();
}

// ---- details ------------------------------------------------------------------------

QList<QLineEdit *> TSelectSchedTaskDialog::DetailFields() const {
  return {edUserAccount, edComment, edStatus, edCreator, edApplication, edParameters, edWorkDir, edLastResult};
}

void TSelectSchedTaskDialog::SetDetail(QLineEdit *Edit, const QString &Text) {
  // The whole text is kept apart from the visible one, so that a field that grows can show more of
  // it again.
  Edit->setProperty(kFullTextProperty, Text);
  FitDetail(Edit);
}

void TSelectSchedTaskDialog::FitDetail(QLineEdit *Edit) {
  const QString text = Edit->property(kFullTextProperty).toString();
  // Shortening in the middle keeps both ends readable, which suits paths: drive or root as well as
  // file name remain.
  const QString shown =
      Edit->fontMetrics().elidedText(text, Qt::ElideMiddle, Edit->contentsRect().width() - kDetailTextMargin);
  Edit->setText(shown);
  // The hint appears only when something was cut, and an empty one removes the hint of the
  // previous task.
  Edit->setToolTip(shown != text ? text : QString());
  // Setting a text leaves the cursor at its end; moving it back shows the beginning.
  Edit->setCursorPosition(0);
}

bool TSelectSchedTaskDialog::eventFilter(QObject *Watched, QEvent *Event) {
  // Reacts to the new size without consuming the event, which goes on to the base class and the
  // field.
  if (Event->type() == QEvent::Resize)
    if (auto *edit = qobject_cast<QLineEdit *>(Watched)) FitDetail(edit);
  return TBvDialog::eventFilter(Watched, Event);
}

void TSelectSchedTaskDialog::ClearDetails() {
  gbDetails->setTitle(QString());
  for (QLineEdit *e : DetailFields()) SetDetail(e, QString());
  lbTriggers->clear();
}

void TSelectSchedTaskDialog::ShowDetails() {
  const int position = SelectedTask();
  TWinTaskFolder *folder = FWinTask ? FWinTask->TaskFolder() : nullptr;
  // Besides "nothing selected", this covers a folder that has become shorter than the position
  // stored in the row.
  if (position < 0 || !folder || position >= folder->TaskCount()) {
    ClearDetails();
    ShowStatusControls();
    return;
  }
  TWinRegisteredTask &task = folder->Tasks(position);
  TWinTask &def = task.Definition();
  gbDetails->setTitle(Tr("Properties of task: ") + task.TaskName());
  SetDetail(edUserAccount, def.UserId());
  SetDetail(edComment, def.Description());
  SetDetail(edStatus, def.DateAsString());
  SetDetail(edCreator, def.Author());
  // A task can have several actions. The one that matched the filter is shown, and at -1 the three
  // fields stay empty.
  const int action = def.IndexOfApp(FFilter);
  SetDetail(edApplication, action >= 0 ? def.Actions(action).ExecPath() : QString());
  SetDetail(edParameters, action >= 0 ? def.Actions(action).ExecArguments() : QString());
  SetDetail(edWorkDir, action >= 0 ? def.Actions(action).ExecWorkDir() : QString());
  SetDetail(edLastResult, TaskResultText(task.LastResult()));
  // Clearing the list would lose the marked trigger, and a refresh can come from the timer at any
  // moment. The row number is put back below if the new list is long enough.
  const int trigger = lbTriggers->currentRow();
  lbTriggers->clear();
  for (int i = 0; i < def.TriggerCount(); ++i)
    lbTriggers->addItem(QString::number(i + 1) + QStringLiteral(": ") + def.Triggers(i).TriggerString());
  if (trigger >= 0 && trigger < lbTriggers->count()) lbTriggers->setCurrentRow(trigger);
  ShowStatusControls();
}

// Sets the check box and the buttons from the task's present status. tsUnknown stands in when no
// task is selected, which disables them except for Edit and Close.
void TSelectSchedTaskDialog::ShowStatusControls() {
  const int position = SelectedTask();
  TWinTaskFolder *folder = FWinTask ? FWinTask->TaskFolder() : nullptr;
  const bool any = position >= 0 && folder && position < folder->TaskCount();
  const TWinTaskStatus status = any ? folder->Tasks(position).Status() : tsUnknown;
  // Only a ready or disabled task can be switched; while it is running or queued the box just
  // shows the state.
  tsStatus->setEnabled(status == tsReady || status == tsDisabled);
  tsStatus->setChecked(any && status != tsDisabled);
  tsStatus->setText(tsStatus->isChecked() ? Tr("Yes") : Tr("No"));
  tsStatus->setIcon(imlGlyphs->Icon(tsStatus->isChecked() ? giOk : giError));
  btbRun->setEnabled(any && status != tsDisabled);
  const bool running = status == tsRunning;
  // One button serves for starting and stopping. RunClick reads the status again when clicked and
  // does not rely on the caption.
  btbRun->SetImageIndex(running ? giStop : giRun);
  btbRun->setText(running ? Tr("St&op") : Tr("&Run"));
  btbRun->setToolTip(running ? Tr("Stop task") : Tr("Run task"));
  btnDelete->setEnabled(any);
}

// ---- handlers ----------------------------------------------------------------------

void TSelectSchedTaskDialog::StatusClick() {
  const int position = SelectedTask();
  // A selected row implies that FWinTask is set, since rows come only from its folder.
  if (position < 0 || !FWinTask->TaskFolder()) return;
  try {
    // The box has already changed when clicked arrives, so its state is the one the user wants.
    FWinTask->TaskFolder()->Tasks(position).SetEnabled(tsStatus->isChecked());
  } catch (const EBvError &e) {
    ErrorDialog(e.Message());
  }
  // Also runs after an error: the box then returns to the state the task really has.
  ListTasks(false);
}

void TSelectSchedTaskDialog::RunClick() {
  const int position = SelectedTask();
  if (position < 0 || !FWinTask->TaskFolder()) return;
  TWinRegisteredTask &task = FWinTask->TaskFolder()->Tasks(position);
  const TWinTaskStatus status = task.Status();
  if (status == tsRunning) {
    if (ConfirmDialog(Tr("Stop selected task?"))) {
      try {
        task.Stop();
      } catch (const EBvError &) {
        // Stopping what already ended is no failure worth a message.
      }
    }
  } else if (status != tsDisabled && ConfirmDialog(Tr("Run selected task?"))) {
    try {
      task.Run();
    } catch (const EBvError &e) {
      ErrorDialogAt(GetCursorPosition(), Tr("Could not start task: ") + task.TaskName() + QStringLiteral("\r\n") +
                                             e.Message());
    }
  }
  // Shows the new status at once instead of at the next tick of the timer; the call below lets the
  // window repaint.
  ListTasks(false);
  QApplication::processEvents();
}

void TSelectSchedTaskDialog::DeleteClick() {
  const int position = SelectedTask();
  TWinTaskFolder *folder = FWinTask ? FWinTask->TaskFolder() : nullptr;
  if (position < 0 || !folder || !ConfirmDialog(Tr("Delete selected task?"))) return;
  // Taken before the deletion, as DeleteTask goes by name and not by position.
  const QString name = folder->Tasks(position).TaskName();
  if (!folder->DeleteTask(name)) {
    ErrorDialog(folder->ErrorMessage());
    return;
  }
  // From here on Execute returns mrYes, whichever way the dialog is closed.
  Changed = true;
  // The later tasks move up when one goes, so the folder is read afresh. If no matching task is
  // left there is nothing to choose from, and the dialog closes.
  if (ListTasks(true) == 0) {
    done(mrYes);
    return;
  }
  lvTasks->setCurrentItem(lvTasks->topLevelItem(0));
  lvTasks->topLevelItem(0)->setSelected(true);
  ShowDetails();
}

// A task started, ended, switched or run elsewhere shows within a second.
void TSelectSchedTaskDialog::UpdateTimer() {
  TWinTaskFolder *folder = FWinTask ? FWinTask->TaskFolder() : nullptr;
  if (!folder) return;
  const int count = folder->TaskCount();
  // Comparing the counts first also protects the loop, which indexes both records by folder
  // position. The loop ends at the first difference, because one is enough for a rebuild.
  bool changed = count != LastStatus.size();
  for (int i = 0; i < count && !changed; ++i) {
    TWinRegisteredTask &task = folder->Tasks(i);
    changed = int(task.Status()) != LastStatus[i] || task.LastRunTime() != LastRun[i];
  }
  // Keeps the user's selection and does not have the scheduler read its folder again.
  if (changed) ListTasks(false);
}

void TSelectSchedTaskDialog::done(int Result) {
  // Answering yes keeps the dialog open so that a task can be selected. On no it closes, and
  // Execute returns mrYes because there is no selection. Cancel and the mrYes of DeleteClick pass
  // without a question.
  if (Result == mrOk && SelectedTask() < 0 && isVisible() && ConfirmDialog(Tr("No task selected - rectify?"))) return;
  TBvDialog::done(Result);
}

bool TSelectSchedTaskDialog::FormKeyDown(QKeyEvent *Event) {
  // Only F1 without modifiers opens the help; other keys go to the base class.
  if (Event->key() == Qt::Key_F1 && Event->modifiers() == Qt::NoModifier) {
    ShowHelp(HelpTopic);
    return true;
  }
  return TBvDialog::FormKeyDown(Event);
}

int ShowSelectSchedTaskDialog(const QString &ATitle, TWinTaskScheduler *ATaskSchedule, const QString &AFilter,
                              int &ATaskIndex, int &ATrgIndex) {
  TSelectSchedTaskDialog dialog;
  return dialog.Execute(ATitle, ATaskSchedule, AFilter, ATaskIndex, ATrgIndex);
}
