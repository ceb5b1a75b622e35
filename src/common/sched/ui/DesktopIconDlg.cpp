/*
 * Lets the user name a desktop shortcut and set its description, task and start options, and
 * creates the shortcut file. Execute parses the option string into a TDesktopIconOptions,
 * ShowOptions puts that on the controls, and after OK CurrentOptions reads them back to be built
 * into a string again. ActErr and FOpt carry the parts that have no control of their own in this
 * window. An automatic task is picked from a list hidden behind the task field: AutoTaskClick
 * opens it and AutoTaskCloseUp takes the choice once it has closed. AutoTaskNr is -1 while none is
 * chosen, and done refuses to close on an unusable name.
 */
#include "sched/ui/DesktopIconDlg.h"

#include "ErrorCodes.h"
#include "PathUtils.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "platform/WinShell.h"
#include "sched/ui/ErrorActionDlg.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/RadioGroup.h"
#include "ui/forms/BvUtilsUi.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Positions in imlGlyphs, in the order in which the constructor adds the names.
enum { giOk = 0, giCancel, giAutoTask, giErrorAction };

const QString HelpTopic = QStringLiteral("bv-dlink.html");
// The automatic-task list: widest entry plus this, at most the maximum.
constexpr int AutoListMargin = 10;
// Caps the list's width: a widest entry of 150 pixels gives 160, one of 195 would give 205 and is
// held at 201.
constexpr int AutoListMaxWidth = 201;
constexpr int NameFieldMinWidth = 360;
// Shared by the task field, its button and Execute, which puts the field back into this row with
// another span.
constexpr int kTaskRow = 2;

// Tells when the list's pop-up hid, whatever closed it, once the choice made
// with it (which the list takes only after hiding) is in.
class TCloseUpFilter : public QObject {
 public:
  // The parent owns the filter, so it lives as long as the dialog and needs no delete.
  TCloseUpFilter(QObject *parent, std::function<void()> onCloseUp) : QObject(parent), FOnCloseUp(std::move(onCloseUp)) {}

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    // Called directly, the callback would still read the old currentIndex. Queuing it lets the
    // combo box finish first, and since the filter is the context object, a pending call is
    // dropped if the filter is destroyed.
    if (event->type() == QEvent::Hide) QMetaObject::invokeMethod(this, FOnCloseUp, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> FOnCloseUp;
};

// Tells when a widget moved or changed its size.
class TGeometryFilter : public QObject {
 public:
  TGeometryFilter(QObject *parent, std::function<void()> onChange) : QObject(parent), FOnChange(std::move(onChange)) {}

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    // Qt sends these events after the geometry has changed, so the callback can already read the
    // new place from the widget.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) FOnChange();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> FOnChange;
};

// The tasks of a blank-separated list (double quotes group).
QStringList taskList(const QString &Tasks) { return ShortcutOptionArguments(Tasks); }

}  // namespace

TDesktopIconDialog::TDesktopIconDialog(QWidget *parent) : TBvDialog(parent) {
  setObjectName(QStringLiteral("DesktopIconDialog"));
  setWindowTitle(Tr("Create desktop shortcut"));
  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("b-down"),
                       QStringLiteral("warning")});

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(BuildNameGroup());

  // The order of the entries is the Status number: ShowOptions and CurrentOptions pass the item
  // index through unchanged.
  rgStatus = new TRadioGroup(QStringLiteral("rgStatus"), Tr("Status window"),
                             {Tr("Not &visible"), Tr("&Close automatically"), Tr("Always &wait for prompt"),
                              Tr("Wait for &prompt only on errors"), Tr("Show &only on errors")},
                             this);
  cbSplash = new QCheckBox(Tr("No sp&lash screen"), this);
  cbSplash->setObjectName(QStringLiteral("cbSplash"));
  cbRunAs = new QCheckBox(Tr("Run as &administrator"), this);
  cbRunAs->setObjectName(QStringLiteral("cbRunAs"));
  cbRunAs->setToolTip(Tr("Kept with the shortcut; the program runs with your own account"));
  cbParallel = new QCheckBox(Tr("Parallel processing of tas&ks"), this);
  cbParallel->setObjectName(QStringLiteral("cbParallel"));
  connect(cbParallel, &QCheckBox::clicked, this, &TDesktopIconDialog::ParallelClick);

  auto *left = new QVBoxLayout;
  left->addWidget(rgStatus);
  left->addWidget(cbSplash);
  left->addWidget(cbRunAs);
  left->addWidget(cbParallel);
  left->addStretch(1);
  auto *columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addWidget(BuildActionGroup(), 1);
  layout->addLayout(columns);
  layout->addLayout(NewOkCancelRow(this, imlGlyphs, giOk, OKBtn, CancelBtn, Tr("OK"), Tr("Cancel")));
  LoadIcons({imlGlyphs});
}

QWidget *TDesktopIconDialog::BuildNameGroup() {
  auto *panel = new QWidget(this);
  auto *grid = new QGridLayout(panel);
  grid->setContentsMargins(0, 0, 0, 0);
  // Makes a labelled field in one row of the grid. The task row spans one column instead of two,
  // which leaves column 2 to the button.
  auto edit = [&](const char *name, const char *caption, int row) {
    auto *e = new QLineEdit(panel);
    e->setObjectName(QLatin1String(name));
    auto *l = new QLabel(Tr(caption), panel);
    l->setBuddy(e);
    grid->addWidget(l, row, 0);
    grid->addWidget(e, row, 1, 1, row == kTaskRow ? 1 : 2);
    return e;
  };
  edShortcut = edit("edShortcut", "&Name of desktop shortcut:", 0);
  edShortcut->setMinimumWidth(NameFieldMinWidth);
  edDescription = edit("edDescription", "&Description:", 1);
  edTasks = edit("edTasks", "&Tasks to be executed:", kTaskRow);
  // The text here is for display; the dialog hands back a choice as the number in AutoTask, not as
  // text from this field.
  edTasks->setReadOnly(true);
  btAutoTask = new TKxButton(panel);
  btAutoTask->setObjectName(QStringLiteral("btAutoTask"));
  btAutoTask->SetImages(imlGlyphs);
  btAutoTask->SetImageIndex(giAutoTask);
  btAutoTask->setToolTip(Tr("Select automatic task"));
  btAutoTask->setAccessibleName(btAutoTask->toolTip());
  connect(btAutoTask, &QAbstractButton::clicked, this, &TDesktopIconDialog::AutoTaskClick);
  grid->addWidget(btAutoTask, kTaskRow, 2);
  grid->setColumnStretch(1, 1);

  // The list drops down from the task field's right end; the field covers it
  // while it is closed, and only the button opens it.
  cbAutoTask = new QComboBox(panel);
  cbAutoTask->setObjectName(QStringLiteral("cbAutoTask"));
  cbAutoTask->setFocusPolicy(Qt::NoFocus);
  cbAutoTask->stackUnder(edTasks);
  // The window of the view is the pop-up itself, so its Hide event marks the close whether an
  // entry was picked or the list was dismissed.
  cbAutoTask->view()->window()->installEventFilter(new TCloseUpFilter(this, [this] { AutoTaskCloseUp(); }));
  // The field gets its place from the layout only once shown: the list follows it.
  edTasks->installEventFilter(new TGeometryFilter(this, [this] { PlaceAutoTaskList(); }));
  return panel;
}

QGroupBox *TDesktopIconDialog::BuildActionGroup() {
  gbAction = new QGroupBox(Tr("Action after backup"), this);
  gbAction->setObjectName(QStringLiteral("gbAction"));
  auto *grid = new QGridLayout(gbAction);
  // The position in this table is the action number. ActionButton lists the same buttons and must
  // keep the same order, or a click and a stored option would mean different actions.
  const struct {
    QRadioButton **Button;
    const char *Name;
    const char *Caption;
  } buttons[ShortcutActionCount] = {
      {&rbNone, "rbNone", "Non&e"},
      {&rbStandby, "rbStandby", "Stand&by"},
      {&rbHibernate, "rbHibernate", "&Hibernate"},
      {&rbLogoff, "rbLogoff", "Logo&ff"},
      {&rbRestart, "rbRestart", "&Restart"},
      {&rbShutdown, "rbShutdown", "&Shutdown"},
      {&rbLockDown, "rbLockDown", "Lock and sh&utdown"},
      {&rbHybridDown, "rbHybridDown", "H&ybrid shutdown"},
  };
  // Fills two columns from top to bottom: with eight buttons there are four rows, so index 5 lands
  // in row 1 of column 1. An odd count would spill its last button into a third column.
  const int rows = ShortcutActionCount / 2;
  for (int i = 0; i < ShortcutActionCount; ++i) {
    auto *b = new QRadioButton(Tr(buttons[i].Caption), gbAction);
    b->setObjectName(QLatin1String(buttons[i].Name));
    *buttons[i].Button = b;
    grid->addWidget(b, i % rows, i / rows);
    connect(b, &QRadioButton::clicked, this, [this, i] { ActionClick(i); });
  }
  cbAction = new QCheckBox(Tr("Act&ion changeable by user"), gbAction);
  cbAction->setObjectName(QStringLiteral("cbAction"));
  grid->addWidget(cbAction, rows, 0, 1, 2);
  bbErrorAction = new TKxButton(Tr("Action handlin&g on errors"), gbAction);
  bbErrorAction->setObjectName(QStringLiteral("bbErrorAction"));
  bbErrorAction->SetImages(imlGlyphs);
  bbErrorAction->SetImageIndex(giErrorAction);
  bbErrorAction->SetLayout(blGlyphLeft);
  connect(bbErrorAction, &QAbstractButton::clicked, this, &TDesktopIconDialog::ErrorActionClick);
  grid->addWidget(bbErrorAction, rows + 1, 0, 1, 2, Qt::AlignLeft);
  grid->setRowStretch(rows + 2, 1);
  return gbAction;
}

// Maps an action number to its button, and gives null for a number out of range.
QRadioButton *TDesktopIconDialog::ActionButton(int Action) const {
  QRadioButton *const buttons[ShortcutActionCount] = {rbNone,     rbStandby,  rbHibernate, rbLogoff,
                                                      rbRestart,  rbShutdown, rbLockDown,  rbHybridDown};
  return Action >= 0 && Action < ShortcutActionCount ? buttons[Action] : nullptr;
}

// Shortcut, Description, Options, RunAsStat and AutoTask are written only after OK. A negative
// RunAsStat hides the administrator box and is left as it came.
bool TDesktopIconDialog::Execute(const QString &ACaption, const QString &ATasks, const QString &AAutoTasks,
                                 QString &Shortcut, QString &Description, QString &Options, int &RunAsStat,
                                 int &AutoTask) {
  setWindowTitle(ACaption);
  edShortcut->setText(Shortcut);
  edDescription->setText(Description);
  // The tasks and description as passed in are kept so that AutoTaskCloseUp can bring them back
  // when an automatic choice is withdrawn.
  FTask = ATasks;
  FDesc = Description;
  ShowTasks();
  // An empty list counts as single too. Automatic tasks are offered for a single task only,
  // parallel processing for several only.
  const bool single = taskList(ATasks).size() <= 1;
  const bool autoTasks = single && !AAutoTasks.isEmpty();
  btAutoTask->setVisible(autoTasks);
  cbAutoTask->setVisible(autoTasks);
  // The task field reaches to the right edge where the button is not.
  auto *grid = static_cast<QGridLayout *>(edTasks->parentWidget()->layout());
  // The span is fixed when a widget is added, so the field is taken out and put back: one column
  // beside the button, two without it.
  grid->removeWidget(edTasks);
  grid->addWidget(edTasks, kTaskRow, 1, 1, autoTasks ? 1 : 2);
  cbParallel->setVisible(!single);
  FillAutoTasks(AAutoTasks);

  // Must be reset before ShowOptions, whose call of ParallelClick reads AutoTaskNr; a number left
  // from an earlier run would hide cbAction.
  AutoTaskNr = -1;
  ActErr = 0;
  FAct.clear();
  cbRunAs->setVisible(RunAsStat >= 0);
  cbRunAs->setChecked(false);
  cbAction->setVisible(true);
  TDesktopIconOptions options;
  ParseDesktopIconOptions(Options, options);
  ShowOptions(options);
  edShortcut->setFocus();
  adjustSize();

  if (ShowModalAt(CenterOnMainForm) != mrOk) return false;
  Shortcut = edShortcut->text().trimmed();
  Description = edDescription->text();
  AutoTask = AutoTaskNr;
  Options = BuildDesktopIconOptions(CurrentOptions());
  // Turns the box into 1 or 0, but only where the caller asked for it with a value of zero or
  // more.
  if (RunAsStat >= 0) RunAsStat = cbRunAs->isChecked() ? 1 : 0;
  return true;
}

TDesktopIconOptions TDesktopIconDialog::CurrentOptions() const {
  TDesktopIconOptions o;
  o.Status = rgStatus->ItemIndex();
  o.NoSplash = cbSplash->isChecked();
  // isVisibleTo asks whether the box would show with the dialog open. This runs after the dialog
  // has closed, when isVisible would be false for every control.
  o.Parallel = cbParallel->isVisibleTo(this) && cbParallel->isChecked();
  o.ActionChangeable = cbAction->isChecked();
  o.Action = saNone;
  for (int i = 0; i < ShortcutActionCount; ++i)
    if (ActionButton(i)->isChecked()) o.Action = i;
  o.ActErr = ActErr;
  // Options without a control here go back as they were read, so editing a shortcut does not lose
  // them.
  o.Other = FOpt;
  // With a single task the box is hidden, so the user cannot have meant to
  // drop a "parallel" the shortcut had: it stays, as an option the dialog
  // does not handle.
  if (!cbParallel->isVisibleTo(this) && cbParallel->isChecked()) o.Other << QStringLiteral("parallel");
  return o;
}

// setChecked raises no clicked signal, so the click handlers are called by hand at the end, after
// the values they read are in place. O.Action must be a number ActionButton knows, as its result
// is used at once.
void TDesktopIconDialog::ShowOptions(const TDesktopIconOptions &O) {
  rgStatus->SetItemIndex(O.Status);
  cbSplash->setChecked(O.NoSplash);
  cbParallel->setChecked(O.Parallel);
  cbAction->setChecked(O.ActionChangeable);
  ActErr = O.ActErr;
  FOpt = O.Other;
  ActionButton(O.Action)->setChecked(true);
  // A shortcut read back shows its action as if it had been chosen, so that
  // its error handling can be changed at once.
  ActionClick(O.Action);
  ParallelClick();
}

// Several tasks are shown as a count, with the names one per line in the tool tip: three tasks
// read "3 selected tasks". A single task is shown as it is, without a tip.
void TDesktopIconDialog::ShowTasks() {
  int count = 0;
  const QString lines = ListToLines(FTask, u' ', u'"', count);
  if (count > 1) {
    edTasks->setToolTip(lines);
    edTasks->setText(SafeFormat(Tr("%u selected tasks"), count));
  } else {
    edTasks->setToolTip(QString());
    edTasks->setText(FTask);
  }
}

// AutoTaskCloseUp relies on this layout: a heading at index 0, "By request" at 1, the given tasks,
// then "None" last. Three tasks make six entries, with the tasks at 2 to 4 and "None" at 5. An
// empty argument leaves the list empty.
void TDesktopIconDialog::FillAutoTasks(const QString &AAutoTasks) {
  cbAutoTask->clear();
  if (AAutoTasks.isEmpty()) return;
  cbAutoTask->addItem(Tr("Automatic backups") + u':');
  cbAutoTask->addItem(QStringLiteral("0: ") + Tr("By request"));
  cbAutoTask->addItems(CommaTextToList(AAutoTasks, u',', u'"', true));
  cbAutoTask->addItem(Tr("None"));
  // Lets the pop-up show all entries at once instead of scrolling.
  cbAutoTask->setMaxVisibleItems(cbAutoTask->count());
  PlaceAutoTaskList();
}

void TDesktopIconDialog::PlaceAutoTaskList() {
  // The task field may move or resize while the list has no entries; there is nothing to measure
  // then.
  if (cbAutoTask->count() == 0) return;
  QStringList entries;
  for (int i = 0; i < cbAutoTask->count(); ++i) entries << cbAutoTask->itemText(i);
  const int width = qMin(GetMaxListWidth(entries, cbAutoTask->font()) + AutoListMargin, AutoListMaxWidth);
  cbAutoTask->view()->setMinimumWidth(width);
  const QRect field = edTasks->geometry();
  // Lines up the right edges. QRect::right is the last pixel inside, hence the + 1: a field at 100
  // that is 300 wide ends at 399, and a list 201 wide starts at 199 and ends at 399 too.
  cbAutoTask->setGeometry(field.right() + 1 - width, field.top(), width, field.height());
}

void TDesktopIconDialog::AutoTaskClick() {
  PlaceAutoTaskList();
  // Clears the previous choice, so that closing the list without picking anything reads as -1 and
  // not as the old entry.
  cbAutoTask->setCurrentIndex(-1);
  cbAutoTask->showPopup();
}

// Reached through the queued call of TCloseUpFilter, so currentIndex already holds the new choice.
void TDesktopIconDialog::AutoTaskCloseUp() {
  const int index = cbAutoTask->currentIndex();
  // Covers a dismissed list (-1), the heading (0) and "None" (last). All three withdraw an
  // automatic choice and restore the tasks and description Execute was given.
  if (index <= 0 || index >= cbAutoTask->count() - 1) {
    AutoTaskNr = -1;
    ShowTasks();
    edDescription->setText(FDesc);
    cbAction->setVisible(!cbParallel->isChecked());
    return;
  }
  QString rest = cbAutoTask->itemText(index);
  // The first colon splits number from name. "3: Weekly: full" gives 3 and keeps "Weekly: full",
  // later colon included.
  const int colon = rest.indexOf(u':');
  bool numbered = false;
  const int number = colon > 0 ? rest.left(colon).trimmed().toInt(&numbered) : 0;
  // An entry without a readable number before a colon counts as task 1. Zero is a real number
  // here, that of "By request", and gets its own wording below.
  AutoTaskNr = numbered ? number : 1;
  // The blank after the colon stays in rest: the numbered text trims it, while the text for 0
  // needs it as its separator.
  rest = colon >= 0 ? rest.mid(colon + 1) : rest;
  if (AutoTaskNr != 0)
    edTasks->setText(SafeFormat(Tr("Automatic backup %u: "), AutoTaskNr) + rest.trimmed());
  else
    edTasks->setText(Tr("Automatic backups") + u':' + rest);
  edTasks->setToolTip(QString());
  edDescription->setText(edTasks->text());
  // An automatic task settles its own action, so the box stays hidden until the choice is
  // withdrawn.
  cbAction->setVisible(false);
}

// Runs for a click and from ShowOptions. It keeps FAct, the caption the error dialog and the tool
// tip use, in step with the chosen button; with no action there is nothing to hold back on errors,
// so the button is disabled.
void TDesktopIconDialog::ActionClick(int Action) {
  QRadioButton *b = ActionButton(Action);
  if (!b) return;
  bbErrorAction->setEnabled(Action != saNone);
  FAct = PlainCaption(b->text());
  bbErrorAction->setToolTip(Action != saNone ? SafeFormat(Tr("Disable %s on errors"), FAct) : QString());
}

void TDesktopIconDialog::ErrorActionClick() {
  if (!bbErrorAction->isEnabled()) return;
  // Works on a copy, so ActErr changes only when the error dialog reports true.
  int mask = ActErr;
  if (ShowErrorActionDialog(GetControlBottomRight(bbErrorAction), FAct, mask)) ActErr = mask;
}

void TDesktopIconDialog::ParallelClick() {
  // Shown only without parallel processing and without an automatic task. Number 0 counts as
  // chosen, hence the test for below zero.
  cbAction->setVisible(!(cbParallel->isVisibleTo(this) && cbParallel->isChecked()) && AutoTaskNr < 0);
}

// QDialog's accept and reject both end here. Returning without calling the base keeps the dialog
// open with the focus on the name; results other than mrOk pass unchecked, so cancelling works
// with any name.
void TDesktopIconDialog::done(int Result) {
  if (Result == mrOk) {
    // Trimmed just as Execute does, so the name checked is the name returned, and one of blanks
    // only counts as empty.
    const QString name = edShortcut->text().trimmed();
    QString error;
    // The name becomes a file on the desktop: it may not be empty, lead
    // elsewhere or hold what other file systems refuse.
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
      error = Tr("Please specify a name for this shortcut!");
    else if (!IsValidFileName(name))
      error = SafeFormat(Tr("\"%s\" contains invalid characters (%s)!"), name, InvalidFileNameCharsText());
    if (!error.isEmpty()) {
      // With a title of its own, so that a "|" in the text stays in the text.
      ErrorDialog(windowTitle() + u'|' + error);
      edShortcut->setFocus();
      return;
    }
  }
  TBvDialog::done(Result);
}

bool ShowDesktopIconDialog(const QString &ACaption, const QString &ATasks, const QString &AAutoTasks, QString &Shortcut,
                           QString &Description, QString &Options, int &RunAsStat, int &AutoTask) {
  TDesktopIconDialog dialog;
  return dialog.Execute(ACaption, ATasks, AAutoTasks, Shortcut, Description, Options, RunAsStat, AutoTask);
}

// Edits an existing shortcut: the -1 hides the administrator box and the empty list hides the
// automatic tasks, so neither local brings anything back.
bool EditDesktopShortcut(const QString &ACaption, const QString &ATasks, QString &Shortcut, QString &Description,
                         QString &Options) {
  int runAs = -1;
  int autoTask = -1;
  return ShowDesktopIconDialog(ACaption, ATasks, QString(), Shortcut, Description, Options, runAs, autoTask);
}

QString DesktopShortcutFile(const QString &Shortcut) {
  return ShortcutFileName(GetDesktopFolder() + u'/' + Shortcut);
}

int CreateDesktopShortcut(const QString &Shortcut, const QString &Program, const QStringList &Leading,
                          const QString &Options, const QStringList &Trailing, const QString &WorkDir,
                          const QString &Description, bool RunAsAdmin) {
  // Checked here as well as in done, because a caller can pass a name that never went through the
  // dialog. The failure comes back as a result code before anything is created.
  if (Shortcut.isEmpty() || !IsValidFileName(Shortcut)) return HResultFromError(ERROR_INVALID_NAME_CODE);
  // The order is fixed: leading arguments, then the options split into single arguments, then
  // trailing ones. They stay a list, so an argument containing blanks remains one argument.
  const QStringList arguments = Leading + ShortcutOptionArguments(Options) + Trailing;
  return CreateShortcut(DesktopShortcutFile(Shortcut), Program, arguments, WorkDir, Description, RunAsAdmin);
}
