// The main window's controls: one builder per part of the window, what the
// controls do, and the order Tab follows.
#include "BvPlanerMain.h"

#include "DayNames.h"
#include "GnuGetText.h"
#include "planer/Schedules.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/NumUpDown.h"
#include "ui/controls/RangeEdit.h"
#include "ui/look/IconSets.h"
#include "ui/look/SvgIconList.h"
#include "ui/look/ZipImages.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Glyphs of the window's buttons, in the order of imlGlyphs.
enum {
  // The values are positions in the name list that BuildControls passes to AddNames: giEdit is 0
  // and stands for "app-edit", giQuit is 12 and stands for "switchoff". An entry put into one list
  // and not at the same place in the other gives each later button the wrong glyph.
  giEdit,
  giStart,
  giSchedule,
  giEditSchedule,
  giShortcut,
  giSelTask,
  giAdd,
  giReplace,
  giRemove,
  giNew,
  giInfo,
  giHelp,
  giQuit,
};

// Columns of the schedule list.
enum { colName, colTask, colActive, colCycles, colSteps, colStart, colType, colCount };

// Widths of the number edits, in 96-dpi pixels: room for three digits.
constexpr int NumberEditWidth = 52;
// Least width of the buttons beside the list and the editor.
constexpr int SideButtonWidth = 120;
// Width of the buttons beside the list: their longer captions take two lines.
constexpr int ListButtonWidth = 230;
// Room around a caption of two lines.
constexpr int TwoLinePadding = 14;

// The buddy is what the & letter in Text moves the focus to, so the control has to exist before
// its label; the builders below make the two in that order. A null Buddy, as for laMode, leaves a
// plain caption. The label still has to be put into a layout by the caller.
QLabel *MakeLabel(QWidget *Parent, const char *Name, const QString &Text, QWidget *Buddy) {
  auto *l = new QLabel(Text, Parent);
  l->setObjectName(QLatin1String(Name));
  l->setBuddy(Buddy);
  return l;
}

// A number edit with its up/down buttons in a row of their own.
QWidget *NumberBox(QWidget *Parent, const char *EditName, const char *UpDownName, int Min, int Max, TRangeEdit *&Edit,
                   TNumUpDown *&UpDown) {
  // Edit and UpDown are references to the window's own members and are set only by this call, so
  // whatever needs them, such as the buddy of a label, comes after it. The box is the Qt parent of
  // both and deletes them.
  auto *box = new QWidget(Parent);
  auto *row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  Edit = new TRangeEdit(box);
  Edit->setObjectName(QLatin1String(EditName));
  // The range is set first, so that the start value is already judged by it. Min stays in the edit
  // until LoadEditor or ClearEditor sets a value.
  Edit->SetMinValue(Min);
  Edit->SetMaxValue(Max);
  Edit->SetValue(Min);
  Edit->setFixedWidth(NumberEditWidth);
  UpDown = new TNumUpDown(box);
  UpDown->setObjectName(QLatin1String(UpDownName));
  // Ties the arrows to the edit beside them; the edit must have been made by now.
  UpDown->SetAssociate(Edit);
  row->addWidget(Edit);
  row->addWidget(UpDown);
  // Takes up the spare width of the grid column, so that the arrows stay right next to the edit.
  row->addStretch(1);
  return box;
}

// The width is only a minimum, so that a longer translated caption can still widen the button.
// BuildListPart replaces it by a fixed width for the buttons beside the list.
TKxButton *SideButton(QWidget *Parent, const char *Name, const QString &Caption, TSvgIconList *Images, int Image,
                      const QString &Hint = QString()) {
  TKxButton *b = NewGlyphButton(Parent, Name, Caption, Images, Image, Hint);
  b->SetLayout(blGlyphLeft);
  b->setMinimumWidth(SideButtonWidth);
  return b;
}

}  // namespace

// The order counts: the image list comes first because the builders hand it to their buttons, the
// actions come before ConnectControls because bbHelp triggers acHelp, and the connections and the
// Tab order come last because they touch controls from all parts.
void THauptForm::BuildControls() {
  imlGlyphs = new TSvgIconList(this, 20);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("app-edit"), QStringLiteral("backup-run"), QStringLiteral("task-schedule"),
                       QStringLiteral("task-schedule-edit"), QStringLiteral("backup-shortcut"),
                       QStringLiteral("doc-open"), QStringLiteral("add"), QStringLiteral("refresh"),
                       QStringLiteral("delete"), QStringLiteral("app-reset"), QStringLiteral("info-blue"),
                       QStringLiteral("help"), QStringLiteral("switchoff")});
  LoadIconSet(QStringLiteral("dialogs"), {imlGlyphs});
  LoadIconSet(QStringLiteral("default"), {imlGlyphs});

  auto *main = new QVBoxLayout(this);
  // Stretch 1 gives the list the extra height when the window grows; the editor and the bottom row
  // keep theirs.
  main->addWidget(BuildListPart(), 1);
  auto *editRow = new QHBoxLayout;
  editRow->addWidget(BuildEditorGroup(), 1);
  editRow->addWidget(BuildEditorButtons());
  main->addLayout(editRow);
  main->addWidget(BuildBottomRow());

  acHelp = new QAction(this);
  acHelp->setObjectName(QStringLiteral("acHelp"));
  acHelp->setShortcut(QKeySequence(Qt::Key_F1));
  // No menu or toolbar holds the action, so it is added to the window itself; Qt would not react
  // to F1 otherwise. The same goes for F11 and acHint below.
  addAction(acHelp);
  acHint = new QAction(this);
  acHint->setObjectName(QStringLiteral("acHint"));
  acHint->setShortcut(QKeySequence(Qt::Key_F11));
  addAction(acHint);

  // Connecting only now keeps the signals sent during building away from the handlers. The first
  // value put into edSteps, for example, would call StepsChanged, which uses cbWeekday, and that
  // box is made later than edSteps.
  ConnectControls();
  SetTabOrder();
}

// The list of schedules and, beside it, what can be done with the selected one.
QWidget *THauptForm::BuildListPart() {
  auto *part = new QWidget(this);
  auto *grid = new QGridLayout(part);
  grid->setContentsMargins(0, 0, 0, 0);
  lvSchedules = new QTreeWidget(part);
  lvSchedules->setObjectName(QStringLiteral("lvSchedules"));
  lvSchedules->setRootIsDecorated(false);
  lvSchedules->setUniformRowHeights(true);
  lvSchedules->setAllColumnsShowFocus(true);
  // One row at a time: SelectedRow and the buttons that work through it know only a single current
  // schedule.
  lvSchedules->setSelectionMode(QAbstractItemView::SingleSelection);
  lvSchedules->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvSchedules->setColumnCount(colCount);
  // The labels follow the column enum, and the texts FillList gets from RowTexts have to come in
  // the same order. A new column therefore changes all three, and the column numbers written out
  // in FillList too.
  lvSchedules->setHeaderLabels({BvTr("Name"), BvTr("Task"), QString(), BvTr("Cycles"), BvTr("Steps"), BvTr("Start"),
                                BvTr("Type")});
  // The unnamed column marks schedules with a scheduled task.
  lvSchedules->headerItem()->setToolTip(colActive, BvTr("A: a scheduled task runs this schedule"));
  // Qt would otherwise stretch the last column, colType, to the right edge; the spare width is to
  // go to the task path in colTask.
  lvSchedules->header()->setStretchLastSection(false);
  lvSchedules->header()->setSectionResizeMode(colTask, QHeaderView::Stretch);
  for (int c : {colName, colActive, colCycles, colSteps, colStart, colType})
    lvSchedules->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  // The same columns whose cells FillList centres by number: colActive is 2, colCycles 3 and
  // colSteps 4.
  for (int c : {colActive, colCycles, colSteps}) lvSchedules->headerItem()->setTextAlignment(c, Qt::AlignCenter);
  lvSchedules->setMinimumHeight(150);
  laSchedules = MakeLabel(part, "laSchedules", BvTr("Bac&kup schedules:"), lvSchedules);

  auto *buttons = new QVBoxLayout;
  bbEdit = SideButton(part, "bbEdit", BvTr("&Edit backup task"), imlGlyphs, giEdit,
                      BvTr("Edit the backup task of the selected schedule"));
  bbStart = SideButton(part, "bbStart", BvTr("Start &backup"), imlGlyphs, giStart,
                       BvTr("Start the next step of the selected schedule now"));
  btnSchedule = SideButton(part, "btnSchedule", BvTr("&Create Scheduled Task"), imlGlyphs, giSchedule);
  btnEditSchedule =
      SideButton(part, "btnEditSchedule", BvTr("Edit sched&uled task"), imlGlyphs, giEditSchedule);
  btnShortcut = SideButton(part, "btnShortcut", BvTr("Create desktop shortcut &for alternating backup"), imlGlyphs,
                           giShortcut);
  // The fixed width takes the place of the minimum set by SideButton, so that the five buttons
  // form an even column whatever their captions.
  for (TKxButton *b : {bbEdit, bbStart}) {
    b->setFixedWidth(ListButtonWidth);
    buttons->addWidget(b);
  }
  buttons->addSpacing(10);
  // Taken from the window's font, so that it grows with larger text: a font height of 16 gives 2 *
  // 16 + 14 = 46 pixels.
  const int twoLines = 2 * fontMetrics().height() + TwoLinePadding;
  for (TKxButton *b : {btnSchedule, btnEditSchedule, btnShortcut}) {
    b->SetWordWrap(true);
    b->setFixedWidth(ListButtonWidth);
    b->setMinimumHeight(twoLines);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);

  // The label sits above the list only, in row 0, and the buttons share row 1 with the list, so
  // that they start level with its top edge.
  grid->addWidget(laSchedules, 0, 0);
  grid->addWidget(lvSchedules, 1, 0);
  grid->addLayout(buttons, 1, 1);
  // The list takes the width the fixed buttons leave over.
  grid->setColumnStretch(0, 1);
  return part;
}

// The editor of one schedule.
QGroupBox *THauptForm::BuildEditorGroup() {
  // The grid has four columns, label and field twice over. Only the row of cycles and steps uses
  // both pairs; the other fields span the rest or stand in the first pair. Controls are made first
  // and placed together at the end, since each label needs its control.
  gbSchedule = new QGroupBox(BvTr("Schedule settings"), this);
  gbSchedule->setObjectName(QStringLiteral("gbSchedule"));
  auto *grid = new QGridLayout(gbSchedule);

  edName = new QLineEdit(gbSchedule);
  edName->setObjectName(QStringLiteral("edName"));
  edName->setToolTip(BvTr("Name of the schedule, also used for its scheduled task and desktop shortcut"));
  laName = MakeLabel(gbSchedule, "laName", BvTr("Na&me:"), edName);

  auto *taskBox = new QWidget(gbSchedule);
  auto *taskRow = new QHBoxLayout(taskBox);
  taskRow->setContentsMargins(0, 0, 0, 0);
  // The signal connected below comes only from the user's own typing or pasting, not from setText,
  // which is why ShowTask sets the hint itself.
  edTask = new QLineEdit(taskBox);
  edTask->setObjectName(QStringLiteral("edTask"));
  // A path may be typed or pasted as well as chosen; "Add" and "Replace"
  // check it. The hint shows it whole.
  connect(edTask, &QLineEdit::textEdited, edTask, [this](const QString &Text) { edTask->setToolTip(Text); });
  btnSelTask = NewGlyphButton(taskBox, "btnSelTask", QString(), imlGlyphs, giSelTask, BvTr("Select backup task"));
  btnSelTask->setFixedSize(30, 26);
  taskRow->addWidget(edTask, 1);
  taskRow->addWidget(btnSelTask);
  laTask = MakeLabel(gbSchedule, "laTask", BvTr("Backup &task:"), edTask);

  // NumberBox fills edCycles and udCycles here; the label on the next line already needs edCycles
  // as its buddy.
  QWidget *cyclesBox = NumberBox(gbSchedule, "edCycles", "udCycles", MinCycles, MaxCycles, edCycles, udCycles);
  laCycles = MakeLabel(gbSchedule, "laCycles", BvTr("Number of c&ycles:"), edCycles);
  QWidget *stepsBox = NumberBox(gbSchedule, "edSteps", "udSteps", MinSteps, MaxSteps, edSteps, udSteps);
  laSteps = MakeLabel(gbSchedule, "laSteps", BvTr("&Steps per cycle:"), edSteps);
  edSteps->setToolTip(BvTr("7 steps make a weekly schedule"));

  cbWeekday = new QComboBox(gbSchedule);
  cbWeekday->setObjectName(QStringLiteral("cbWeekday"));
  // The blank entry at index 0 makes the index equal to the weekday number 1 to 7, and it is what
  // a schedule that is not weekly shows. EditorSchedule stores the index directly as FirstDay, so
  // sorting the entries or dropping the blank one would shift the saved days.
  cbWeekday->addItem(QString());
  for (int day = 1; day <= 7; ++day) cbWeekday->addItem(LongDayName(day, true));
  cbWeekday->setToolTip(BvTr("Weekday of the full backup (weekly schedules)"));
  laStart = MakeLabel(gbSchedule, "laStart", BvTr("Start &on:"), cbWeekday);

  // Qt makes radio buttons with the same parent exclude each other. In a box of their own,
  // checking rbDiff clears rbIncr and touches nothing else.
  auto *modeBox = new QWidget(gbSchedule);
  auto *modeRow = new QHBoxLayout(modeBox);
  modeRow->setContentsMargins(0, 0, 0, 0);
  rbDiff = new QRadioButton(BvTr("&differential"), modeBox);
  rbDiff->setObjectName(QStringLiteral("rbDiff"));
  rbIncr = new QRadioButton(BvTr("&incremental"), modeBox);
  rbIncr->setObjectName(QStringLiteral("rbIncr"));
  modeRow->addWidget(rbDiff);
  modeRow->addWidget(rbIncr);
  modeRow->addStretch(1);
  laMode = MakeLabel(gbSchedule, "laMode", BvTr("Full backup and"), nullptr);

  cbSilent = new QCheckBox(BvTr("Si&lent operation"), gbSchedule);
  cbSilent->setObjectName(QStringLiteral("cbSilent"));
  cbSilent->setToolTip(BvTr("Report to the system log instead of showing messages"));

  grid->addWidget(laName, 0, 0);
  grid->addWidget(edName, 0, 1, 1, 3);
  grid->addWidget(laTask, 1, 0);
  grid->addWidget(taskBox, 1, 1, 1, 3);
  grid->addWidget(laCycles, 2, 0);
  grid->addWidget(cyclesBox, 2, 1);
  grid->addWidget(laSteps, 2, 2, Qt::AlignRight);
  grid->addWidget(stepsBox, 2, 3);
  grid->addWidget(laStart, 3, 0);
  grid->addWidget(cbWeekday, 3, 1, Qt::AlignLeft);
  grid->addWidget(laMode, 4, 0);
  grid->addWidget(modeBox, 4, 1, 1, 3);
  grid->addWidget(cbSilent, 5, 0, 1, 4);
  // Both field columns get the same share of the spare width; the label columns keep the width of
  // their texts.
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  return gbSchedule;
}

// What the editor's schedule does to the list.
QWidget *THauptForm::BuildEditorButtons() {
  auto *box = new QWidget(this);
  auto *column = new QVBoxLayout(box);
  column->setContentsMargins(0, 8, 0, 0);
  btnAdd = SideButton(box, "btnAdd", BvTr("&Add"), imlGlyphs, giAdd, BvTr("Add the schedule to the list"));
  btnReplace = SideButton(box, "btnReplace", BvTr("Re&place"), imlGlyphs, giReplace,
                          BvTr("Replace the selected schedule and start it anew"));
  btnRemove =
      SideButton(box, "btnRemove", BvTr("&Remove"), imlGlyphs, giRemove, BvTr("Remove the selected schedule"));
  btnNew = SideButton(box, "btnNew", BvTr("&New"), imlGlyphs, giNew, BvTr("Clear the editor for a new schedule"));
  for (TKxButton *b : {btnAdd, btnReplace, btnRemove, btnNew}) column->addWidget(b);
  column->addStretch(1);
  return box;
}

// btInfo shows only a glyph and gets a fixed size; the stretch between the buttons pushes bbQuit
// to the right edge, away from the others.
QWidget *THauptForm::BuildBottomRow() {
  auto *box = new QWidget(this);
  auto *row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  btInfo = NewGlyphButton(box, "btInfo", QString(), imlGlyphs, giInfo, BvTr("Version info"));
  btInfo->setFixedSize(34, 30);
  bbHelp = SideButton(box, "bbHelp", BvTr("&Help"), imlGlyphs, giHelp);
  bbQuit = SideButton(box, "bbQuit", BvTr("&Quit"), imlGlyphs, giQuit, BvTr("Quit program and save settings"));
  row->addWidget(btInfo);
  row->addWidget(bbHelp);
  row->addStretch(1);
  row->addWidget(bbQuit);
  return box;
}

void THauptForm::ConnectControls() {
  // While FillList clears and refills the list, FFilling holds back the loading, so that the
  // passing changes of the current row do not overwrite the editor. The buttons are brought up to
  // date in either case.
  connect(lvSchedules, &QTreeWidget::currentItemChanged, this, [this] {
    if (!FFilling) LoadEditor(SelectedRow());
    UpdateButtons();
  });
  // Enter on a row loads it too (it is loaded already when it became current).
  connect(lvSchedules, &QTreeWidget::itemActivated, this, [this] { LoadEditor(SelectedRow()); });
  connect(lvSchedules, &QTreeWidget::itemDoubleClicked, this, &THauptForm::EditTaskClicked);
  // textChanged comes for typing, for the arrows and for values set by code alike, so the weekday
  // box follows the step count whichever way it changes.
  connect(edSteps, &QLineEdit::textChanged, this, &THauptForm::StepsChanged);
  // activated comes only from a choice of the user. With currentIndexChanged, the blank entry that
  // StepsChanged sets for other step counts would reach WeekdayChosen, which would turn it into
  // Monday and lose the remembered day.
  connect(cbWeekday, QOverload<int>::of(&QComboBox::activated), this, &THauptForm::WeekdayChosen);
  connect(btnSelTask, &QPushButton::clicked, this, &THauptForm::SelectTaskClicked);
  connect(btnAdd, &QPushButton::clicked, this, &THauptForm::AddClicked);
  connect(btnReplace, &QPushButton::clicked, this, &THauptForm::ReplaceClicked);
  connect(btnRemove, &QPushButton::clicked, this, &THauptForm::RemoveClicked);
  // Clears the editor only. The row in the list stays selected, so "Replace" and "Remove" still
  // act on it.
  connect(btnNew, &QPushButton::clicked, this, &THauptForm::ClearEditor);
  connect(bbEdit, &QPushButton::clicked, this, &THauptForm::EditTaskClicked);
  connect(bbStart, &QPushButton::clicked, this, &THauptForm::StartBackupClicked);
  connect(btnSchedule, &QPushButton::clicked, this, &THauptForm::CreateTaskClicked);
  connect(btnEditSchedule, &QPushButton::clicked, this, &THauptForm::EditTaskScheduleClicked);
  connect(btnShortcut, &QPushButton::clicked, this, &THauptForm::ShortcutClicked);
  connect(btInfo, &QPushButton::clicked, this, &THauptForm::ShowInfo);
  // Goes through the action, so that the button and F1 take the same way to ShowHelpPage.
  connect(bbHelp, &QPushButton::clicked, acHelp, &QAction::trigger);
  // Closing the window instead of ending the program directly takes the button through closeEvent,
  // like the window's own close box.
  connect(bbQuit, &QPushButton::clicked, this, &QWidget::close);
  connect(acHint, &QAction::triggered, this, &THauptForm::ShowHint);
  connect(acHelp, &QAction::triggered, this, &THauptForm::ShowHelpPage);
}

// Qt's own order is the order in which the controls were made, which a change in a builder would
// alter unnoticed. A new control that Tab should reach at a certain place has to be entered here;
// udCycles and udSteps are not in the list.
void THauptForm::SetTabOrder() {
  const QList<QWidget *> order{lvSchedules, bbEdit,  bbStart, btnSchedule, btnEditSchedule, btnShortcut,
                               edName,      edTask,  btnSelTask, edCycles,  edSteps,         cbWeekday,
                               rbDiff,      rbIncr,  cbSilent, btnAdd,     btnReplace,      btnRemove,
                               btnNew,      btInfo,  bbHelp,   bbQuit};
  // Each call puts one control behind another, so the pairs must run from front to back: the 22
  // controls take 21 calls, the last one linking bbHelp to bbQuit.
  for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
}
