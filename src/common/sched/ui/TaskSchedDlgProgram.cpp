// The wizard's program page: which task files and options the scheduled
// program gets.
#include "sched/ui/TaskSchedDlg.h"

#include "PathUtils.h"
#include "ProgramIdentity.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "sched/ui/ErrorActionDlg.h"
#include "sched/ui/ScheduleControls.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/NumUpDown.h"
#include "ui/controls/RadioGroup.h"
#include "ui/controls/RangeEdit.h"
#include "ui/folders/ShellDirDlg.h"
#include "ui/lists/EditFileListDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr int kWaitMin = 1;
constexpr int kWaitMax = 99;
// Shown only until LoadTask hands over its options, which bring their own wait.
constexpr int kWaitOnForm = 2;
// "Close after" counts for these status-window modes only.
constexpr int kPromptDelay = 1;
// Both mode constants are positions in the item list of cbxPrompt, and ProgramOptions passes that
// position on as the mode. Reordering the items would change the meaning of these constants and of
// the options.
constexpr int kPromptError = 3;
constexpr int kEditMinWidth = 420;
// Characters that make a task name need quotes in the list: the comma separates the entries, and a
// blank is quoted as well.
const QString kBlankComma = QStringLiteral(" ,");

// The buddy gets the focus when the letter after "&" is pressed. It may be null if the field is
// made later, as for laWait.
QLabel *label(QWidget *parent, const QString &text, QWidget *buddy) {
  auto *l = new QLabel(text, parent);
  l->setBuddy(buddy);
  return l;
}

// The index is set before a caller connects anything, so building the page runs no handler. The
// parent owns the box.
QComboBox *comboBox(QWidget *parent, const char *name, const QStringList &items, int index) {
  auto *c = new QComboBox(parent);
  c->setObjectName(QLatin1String(name));
  c->addItems(items);
  c->setCurrentIndex(index);
  return c;
}

}  // namespace

// Creates the fields that the other methods here read and write, so it must run before any of
// them. ShowProgramOptions fills the fields from a set of options, ProgramOptions reads them back,
// and OptionsClick renews the command line shown after a change. The widgets belong to tsProgram,
// which the dialog owns.
QWidget *TTaskScheduleDialog::BuildProgramPage() {
  tsProgram = new QWidget(this);
  tsProgram->setObjectName(QStringLiteral("tsProgram"));
  auto *grid = new QGridLayout(tsProgram);
  grid->setContentsMargins(0, 0, 0, 0);

  edTasks = new QLineEdit(tsProgram);
  edTasks->setObjectName(QStringLiteral("edTasks"));
  edTasks->setMinimumWidth(kEditMinWidth);
  // The caption stays empty here because it depends on the action; SetActionTexts sets it at each
  // Execute.
  laTasks = label(tsProgram, QString(), edTasks);
  laTasks->setObjectName(QStringLiteral("laTasks"));
  btnEditTaskList = NewGlyphButton(tsProgram, "btnEditTaskList", giList, Tr("Edit task list"));
  connect(btnEditTaskList, &QAbstractButton::clicked, this, &TTaskScheduleDialog::btnEditTaskListClick);
  grid->addWidget(laTasks, 0, 0);
  grid->addWidget(edTasks, 0, 1);
  grid->addWidget(btnEditTaskList, 0, 2);

  edOptions = new QLineEdit(tsProgram);
  edOptions->setObjectName(QStringLiteral("edOptions"));
  // Output only: OptionsClick builds this text from the controls. What the user wants to add goes
  // into edUserOptions below.
  edOptions->setReadOnly(true);
  edOptions->setToolTip(Tr("Fixed parameters"));
  grid->addWidget(label(tsProgram, Tr("Command line &parameters:"), edOptions), 1, 0);
  grid->addWidget(edOptions, 1, 1);
  edUserOptions = new QLineEdit(tsProgram);
  edUserOptions->setObjectName(QStringLiteral("edUserOptions"));
  edUserOptions->setToolTip(Tr("User defined parameters"));
  edUserOptions->setPlaceholderText(Tr("User defined parameters"));
  edUserOptions->setAccessibleName(Tr("User defined parameters"));
  grid->addWidget(edUserOptions, 2, 1);

  edWorkDir = new QLineEdit(tsProgram);
  edWorkDir->setObjectName(QStringLiteral("edWorkDir"));
  // A long path does not fit the field, so the hint follows the text, whether it is typed or set
  // by btWorkDirClick.
  connect(edWorkDir, &QLineEdit::textChanged, edWorkDir, &QWidget::setToolTip);
  btWorkDir = NewGlyphButton(tsProgram, "btWorkDir", giFolder, Tr("Select backup directory"));
  connect(btWorkDir, &QAbstractButton::clicked, this, &TTaskScheduleDialog::btWorkDirClick);
  grid->addWidget(label(tsProgram, Tr("Start &in (optional):"), edWorkDir), 3, 0);
  grid->addWidget(edWorkDir, 3, 1);
  grid->addWidget(btWorkDir, 3, 2);

  edIniFile = new QLineEdit(tsProgram);
  edIniFile->setObjectName(QStringLiteral("edIniFile"));
  grid->addWidget(label(tsProgram, Tr("Ini &file:"), edIniFile), 4, 0);
  grid->addWidget(edIniFile, 4, 1);
  grid->addWidget(BuildProgramOptions(tsProgram), 5, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  // Row 6 is empty and takes the spare height, which keeps the fields together at the top.
  grid->setRowStretch(6, 1);
  return tsProgram;
}

// Builds the lower part of the page: the subsequent action on the left, status window, log and
// priority on the right. The handlers are tied to signals of user input, so ShowProgramOptions can
// set the controls one by one without a rebuild at each step.
QWidget *TTaskScheduleDialog::BuildProgramOptions(QWidget *Page) {
  auto *box = new QWidget(Page);
  auto *columns = new QHBoxLayout(box);
  columns->setContentsMargins(0, 0, 0, 0);

  // The position of an item is the EndAction of the options, with 0 for no action; OptionsClick
  // and bbErrorActionClick rely on that.
  rgEnd = new TRadioGroup(QStringLiteral("rgEnd"), Tr("Subsequent action"),
                          {Tr("N&one"), Tr("Stan&dby"), Tr("&Hibernate"), Tr("&Logoff"), Tr("Sh&utdown"),
                           Tr("&Restart")},
                          box);
  rgEnd->SetItemIndex(0);
  connect(rgEnd, &TRadioGroup::Click, this, &TTaskScheduleDialog::OptionsClick);
  bbErrorAction = new TKxButton(Tr("&Error handling"), rgEnd);
  bbErrorAction->setObjectName(QStringLiteral("bbErrorAction"));
  bbErrorAction->SetImages(imlGlyphs);
  bbErrorAction->SetImageIndex(giErrorAction);
  bbErrorAction->SetLayout(blGlyphLeft);
  connect(bbErrorAction, &QAbstractButton::clicked, this, &TTaskScheduleDialog::bbErrorActionClick);
  // The button goes below the radio buttons: with six items, Count() gives row 6. The cast is
  // unchecked and holds only as long as TRadioGroup lays out its items in a QGridLayout.
  static_cast<QGridLayout *>(rgEnd->layout())->addWidget(bbErrorAction, rgEnd->Count(), 0);
  columns->addWidget(rgEnd);

  auto *grid = new QGridLayout;
  cbxPrompt = comboBox(box, "cbxPrompt",
                       {Tr("Wait for prompt"), Tr("Close automatically"), Tr("Not visible"), Tr("Wait only on errors"),
                        Tr("Not visible except on errors")},
                       kPromptDelay);
  cbxPrompt->setToolTip(Tr("Status window of the backup"));
  // activated comes only from a choice by the user, not from setCurrentIndex; code that sets the
  // mode has to call UpdateWaitControls itself.
  connect(cbxPrompt, qOverload<int>(&QComboBox::activated), this, &TTaskScheduleDialog::cbxPromptCloseUp);
  grid->addWidget(label(box, Tr("&Status window:"), cbxPrompt), 0, 0);
  grid->addWidget(cbxPrompt, 0, 1, 1, 2);
  laWait = label(box, Tr("Close &after:"), nullptr);
  laWait->setObjectName(QStringLiteral("laWait"));
  grid->addWidget(laWait, 1, 0);
  auto *waitRow = NewRangeRow(box, reWait, udWait, "reWait", "udWait", kWaitMin, kWaitMax, kWaitOnForm);
  // Only now does reWait exist; NewRangeRow creates it together with udWait.
  laWait->setBuddy(reWait);
  laSecond = new QLabel(Tr("seconds"), box);
  laSecond->setObjectName(QStringLiteral("laSecond"));
  waitRow->addSpacing(4);
  waitRow->addWidget(laSecond);
  waitRow->addStretch(1);
  grid->addLayout(waitRow, 1, 1, 1, 2);
  // textEdited reports typing but not a text set by code, so the clicks on the arrows are
  // connected separately.
  connect(reWait, &QLineEdit::textEdited, this, &TTaskScheduleDialog::OptionsClick);
  connect(udWait, &TNumUpDown::OnUpClick, this, &TTaskScheduleDialog::OptionsClick);
  connect(udWait, &TNumUpDown::OnDownClick, this, &TTaskScheduleDialog::OptionsClick);

  cbHide = new QCheckBox(Tr("No splash s&creen"), box);
  cbHide->setObjectName(QStringLiteral("cbHide"));
  cbHide->setChecked(true);
  grid->addWidget(cbHide, 2, 0, 1, 3);
  cbLog = comboBox(box, "cbLog", {Tr("As in task"), Tr("Short"), Tr("Long"), Tr("Verbose")}, 0);
  cbLog->setToolTip(Tr("Log of the backup"));
  grid->addWidget(label(box, Tr("Lo&g:"), cbLog), 3, 0);
  grid->addWidget(cbLog, 3, 1);
  cbParallel = new QCheckBox(Tr("Parallel processing of tas&ks"), box);
  cbParallel->setObjectName(QStringLiteral("cbParallel"));
  grid->addWidget(cbParallel, 4, 0, 1, 3);
  cbxPriority = comboBox(box, "cbxPriority", {Tr("Normal"), Tr("Low"), Tr("High")}, 0);
  cbxPriority->setToolTip(Tr("Process priority for automatic backup"));
  grid->addWidget(label(box, Tr("Priorit&y:"), cbxPriority), 5, 0);
  grid->addWidget(cbxPriority, 5, 1);
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(6, 1);
  for (QCheckBox *c : {cbHide, cbParallel}) connect(c, &QCheckBox::clicked, this, &TTaskScheduleDialog::OptionsClick);
  for (QComboBox *c : {cbLog, cbxPriority})
    connect(c, qOverload<int>(&QComboBox::activated), this, &TTaskScheduleDialog::OptionsClick);
  columns->addLayout(grid, 1);
  // Brings the wait row in line with the mode the list starts with.
  UpdateWaitControls();
  return box;
}

// The counterpart of ShowProgramOptions: a field added to one needs its line in the other, or its
// value is lost between loading and storing. BvAction, ActErr and FTasks come from members,
// because no control holds their full value.
TTaskProgramOptions TTaskScheduleDialog::ProgramOptions() const {
  TTaskProgramOptions o;
  o.Action = BvAction;
  o.Hide = cbHide->isChecked();
  o.Parallel = cbParallel->isChecked();
  o.Prompt = cbxPrompt->currentIndex();
  o.Wait = int(reWait->Value());
  o.ActErr = ActErr;
  // A combo box or group without a selection reports -1, which counts as the first entry here and
  // in the two lines like it below.
  o.Priority = qMax(0, cbxPriority->currentIndex());
  o.IniFile = edIniFile->text();
  o.LogMode = qMax(0, cbLog->currentIndex());
  o.EndAction = qMax(0, rgEnd->ItemIndex());
  o.UserOptions = edUserOptions->text().trimmed();
  // Not the text of edTasks, which may be just a count such as "3 selected tasks".
  o.Tasks = FTasks;
  return o;
}

// Sets the members and controls first and refreshes afterwards: the wait row depends on the mode,
// the task field on FTasks, and OptionsClick reads everything back through ProgramOptions. Called
// earlier, it would show a mix of old and new options.
void TTaskScheduleDialog::ShowProgramOptions(const TTaskProgramOptions &O) {
  BvAction = O.Action;
  cbHide->setChecked(O.Hide);
  cbParallel->setChecked(O.Parallel);
  cbxPrompt->setCurrentIndex(O.Prompt);
  reWait->SetValue(O.Wait);
  ActErr = O.ActErr;
  cbxPriority->setCurrentIndex(O.Priority);
  edIniFile->setText(O.IniFile);
  // Keeps a log mode outside the list from clearing the selection: with four entries, 7 becomes 3
  // and -1 becomes 0.
  cbLog->setCurrentIndex(qBound(0, O.LogMode, cbLog->count() - 1));
  rgEnd->SetItemIndex(O.EndAction);
  edUserOptions->setText(O.UserOptions);
  FTasks = O.Tasks;
  UpdateWaitControls();
  ShowTaskList();
  OptionsClick();
}

// Rebuilds the read-only command line from the current controls and adapts the error button. It
// changes no option, so it can be called as often as needed.
void TTaskScheduleDialog::OptionsClick() {
  const QString options = BuildOptions(ProgramOptions(), false).trimmed();
  edOptions->setText(options);
  // A long line shows from its start, as it is read.
  edOptions->setCursorPosition(0);
  const QString hint = Tr("Fixed parameters");
  // A text wider than the field shows in full in the hint.
  edOptions->setToolTip(GetTextWidth(options, edOptions->font()) > edOptions->contentsRect().width()
                            ? hint + QStringLiteral(": ") + options
                            : hint);
  const int end = rgEnd->ItemIndex();
  // With "None" chosen, or nothing selected, there is no action that an error could cancel.
  bbErrorAction->setEnabled(end > 0);
  bbErrorAction->setToolTip(end > 0 ? SafeFormat(Tr("Disable %s on errors"), rgEnd->ItemText(end)) : QString());
}

// Modes 1 and 3 enable the row, while 0, 2 and 4 grey it out. The number stays in the field, and
// ProgramOptions still passes it on.
void TTaskScheduleDialog::UpdateWaitControls() {
  const int prompt = cbxPrompt->currentIndex();
  const bool wait = prompt == kPromptDelay || prompt == kPromptError;
  for (QWidget *w : std::initializer_list<QWidget *>{reWait, udWait, laWait, laSecond}) w->setEnabled(wait);
}

void TTaskScheduleDialog::cbxPromptCloseUp() {
  UpdateWaitControls();
  OptionsClick();
}

void TTaskScheduleDialog::bbErrorActionClick() {
  const int end = rgEnd->ItemIndex();
  if (end <= 0) return;
  // The dialog works on a copy, so leaving it without OK keeps ActErr as it was.
  int mask = ActErr;
  if (!ShowErrorActionDialog(GetControlBottomRight(bbErrorAction), rgEnd->ItemText(end), mask)) return;
  ActErr = mask;
  OptionsClick();
}

void TTaskScheduleDialog::btWorkDirClick() {
  // The dialog starts in the directory entered so far, or in the program's own if the field is
  // empty, and returns the choice in the same variable.
  QString dir = edWorkDir->text().isEmpty() ? PrgPath : edWorkDir->text();
  if (!SelectDirectory(Tr("Select backup directory"), true, true, PrgPath, dir)) return;
  edWorkDir->setText(dir);
}

// Takes FTasks apart for the list dialog and joins the result again. With the text "my docs",work
// the list gets two entries; the first is quoted again for its blank, the second stays bare, and
// joining them unchanged gives the same text.
void TTaskScheduleDialog::btnEditTaskListClick() {
  TStringObjectList list;
  QString rest = FTasks;
  while (!rest.isEmpty()) {
    const QString entry = ReadNextQuotedItem(rest, u',', u'"');
    // Empty entries are skipped, so a,,b comes back as a,b after OK.
    if (!entry.isEmpty()) list.append({QuoteIfNeeded(entry, kBlankComma), QVariant()});
  }
  if (!ShowEditFileListDialog(GetControlBottomRight(btnEditTaskList), Tr("Edit task list"),
                              PlainCaption(laTasks->text()), SafeFormat(Tr("%s task"), ActionText), FPath,
                              BvTaskFilter(BvAction), list, {eoAdd, eoDelete, eoEdit, eoOrder}))
    return;
  // Reached only after OK. The entries carry their quotes already, so a plain comma is enough to
  // keep them apart.
  FTasks = StringObjectTexts(list).join(u',');
  ShowTaskList();
}

// Shows FTasks without changing it. A single task appears by its own text; from two on the field
// gives only their number, and the hint lists them one to a line. Call it after each change of
// FTasks, as the field does not follow by itself.
void TTaskScheduleDialog::ShowTaskList() {
  int count = 0;
  const QString lines = ListToLines(FTasks, u',', u'"', count);
  edTasks->setToolTip(count >= 2 ? lines : QString());
  edTasks->setText(count >= 2 ? SafeFormat(Tr("%u selected tasks"), count) : FTasks);
}
