// The main window's controls: one builder per group of controls, and what
// each control does.
#include "StarterMain.h"

#include "GnuGetText.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/NumUpDown.h"
#include "ui/controls/RangeEdit.h"
#include "ui/forms/BvUtilsUi.h"
#include "ui/look/SvgIconList.h"
#include "ui/look/ZipImages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Glyphs of imlGlyphs.
enum {
  // These values are positions in imlGlyphs, so their order must match the list given to AddNames
  // in BuildControls: giAdd is 0 and stands for "add", giQuit is 18 and stands for "switchoff". A
  // glyph added or removed in one place must be added or removed at the same position in the
  // other, or the buttons after it show the wrong picture.
  giAdd,
  giEditList,
  giKey,
  giDelete,
  giUp,
  giDown,
  giEdit,
  giDirSel,
  giShowTaskLog,
  giShowLog,
  giMail,
  giStart,
  giNewTask,
  giEditTask,
  giDesktop,
  giStartApp,
  giHelp,
  giInfo,
  giQuit,
};

constexpr int GlyphSize = 20;
// A glyph of 20 in a square button of 30 leaves 5 on each side. BuildButtonRow also derives the
// height of the two captioned buttons from this size.
constexpr int IconButtonSize = 30;
constexpr int TaskListMinHeight = 120;
constexpr int CommandButtonMinWidth = 110;
constexpr int NumberEditWidth = 50;

// The buddy gets the focus when the letter marked with & in the text is pressed, so the control
// has to exist before its label. Where it does not yet, as with laWait, the buddy is set later.
QLabel *MakeLabel(QWidget *Parent, const char *Name, const QString &Text, QWidget *Buddy = nullptr) {
  auto *l = new QLabel(Text, Parent);
  l->setObjectName(QLatin1String(Name));
  if (Buddy) l->setBuddy(Buddy);
  return l;
}

// Name must be the name of the member the box is stored in, as the header promises for the
// controls.
QCheckBox *MakeCheckBox(QWidget *Parent, const char *Name, const QString &Text) {
  auto *c = new QCheckBox(Text, Parent);
  c->setObjectName(QLatin1String(Name));
  return c;
}

// A button with its glyph only, its hint as tooltip and name.
TKxButton *IconButton(QWidget *Parent, const char *Name, TSvgIconList *Images, int Image, const QString &Hint) {
  TKxButton *b = NewGlyphButton(Parent, Name, QString(), Images, Image, Hint);
  b->setFixedSize(IconButtonSize, IconButtonSize);
  return b;
}

// A number edit with its up-down buttons and a unit after them.
QHBoxLayout *NumberRow(QWidget *Parent, TRangeEdit *&Edit, TNumUpDown *&UpDown, QLabel *&Unit, const char *EditName,
                       const char *UpDownName, const char *UnitName, int Min, int Max) {
  // Edit, UpDown and Unit are references to the caller's member pointers, so those are valid as
  // soon as this returns. The edit is created first because the up-down buttons are tied to it
  // below.
  Edit = new TRangeEdit(Parent);
  Edit->setObjectName(QLatin1String(EditName));
  Edit->SetMinValue(Min);
  Edit->SetMaxValue(Max);
  Edit->setFixedWidth(NumberEditWidth);
  UpDown = new TNumUpDown(Parent);
  UpDown->setObjectName(QLatin1String(UpDownName));
  UpDown->SetAssociate(Edit);
  Unit = MakeLabel(Parent, UnitName, BvTr("seconds"));
  // The row has no parent yet: the caller must add it to a layout, which then owns it. The three
  // widgets belong to Parent.
  auto *row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  // Without spacing the up-down buttons sit directly against the edit and look like one control;
  // only the unit is set off, by 6.
  row->setSpacing(0);
  row->addWidget(Edit);
  row->addWidget(UpDown);
  row->addSpacing(6);
  row->addWidget(Unit);
  row->addStretch(1);
  return row;
}

}  // namespace

void TMainForm::BuildControls() {
  // The image list comes before the builders, since the buttons they create are given this
  // pointer.
  imlGlyphs = new TSvgIconList(this, GlyphSize);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  // "file-list" stands here twice on purpose, at position 1 for giEditList and at position 9 for
  // giShowLog. Merging the two would shift each glyph after the second one.
  imlGlyphs->AddNames({QStringLiteral("add"), QStringLiteral("file-list"), QStringLiteral("key"),
                       QStringLiteral("delete"), QStringLiteral("arrow-up"), QStringLiteral("arrow-down"),
                       QStringLiteral("app-edit"), QStringLiteral("dir-sel"), QStringLiteral("doc-view"),
                       QStringLiteral("file-list"), QStringLiteral("mail"), QStringLiteral("backup-run"),
                       QStringLiteral("task-new"), QStringLiteral("task-edit"), QStringLiteral("backup-shortcut"),
                       QStringLiteral("user-run"), QStringLiteral("help"), QStringLiteral("info-blue"),
                       QStringLiteral("switchoff")});
  // The names have to be in the list before the icon set is loaded for it.
  LoadIconSet(QStringLiteral("dialogs"), {imlGlyphs});

  auto *main = new QVBoxLayout(this);
  // Only the group box has a stretch factor, so added window height goes to it and, through its
  // row 3, to the task list.
  main->addWidget(BuildGroupBox(), 1);
  main->addWidget(BuildSettingsPanel());
  main->addLayout(BuildButtonRow());
  laVersion = MakeLabel(this, "laVersion", QString());
  laVersion->setEnabled(false);
  main->addWidget(laVersion, 0, Qt::AlignRight);
  // This has to stay last: the member pointers get their values in the builders above. It also
  // means that no handler runs on signals sent while the controls are being built.
  ConnectControls();
}

QGroupBox *TMainForm::BuildGroupBox() {
  gbGroup = new QGroupBox(BvTr("Backup group"), this);
  gbGroup->setObjectName(QStringLiteral("gbGroup"));
  // Column 0 holds the labels and column 1 the controls of rows 0 and 1. The task label in row 2
  // and the list in row 3 span both columns.
  auto *grid = new QGridLayout(gbGroup);

  cbTasks = new QComboBox(gbGroup);
  cbTasks->setObjectName(QStringLiteral("cbTasks"));
  laGroup = MakeLabel(gbGroup, "laGroup", BvTr("&Group name:"), cbTasks);
  bbNewGroup = IconButton(gbGroup, "bbNewGroup", imlGlyphs, giAdd, BvTr("Add new group"));
  bbEditGroups = IconButton(gbGroup, "bbEditGroups", imlGlyphs, giEditList, BvTr("Edit group list"));
  auto *groupRow = new QHBoxLayout;
  groupRow->addWidget(cbTasks, 1);
  groupRow->addWidget(bbNewGroup);
  groupRow->addWidget(bbEditGroups);
  grid->addWidget(laGroup, 0, 0);
  grid->addLayout(groupRow, 0, 1);

  edAccount = new QLineEdit(gbGroup);
  edAccount->setObjectName(QStringLiteral("edAccount"));
  edAccount->setToolTip(BvTr("Account the backups run as: a user name, or a domain, a backslash and a user name"));
  laAccount = MakeLabel(gbGroup, "laAccount", BvTr("User &account:"), edAccount);
  // Both radio buttons have gbGroup as parent, which makes them exclude each other. The status
  // buttons are children of rgStatus and form a set of their own, so a choice there leaves this
  // one alone.
  rbPwdPrompt = new QRadioButton(BvTr("&Prompt for password"), gbGroup);
  rbPwdPrompt->setObjectName(QStringLiteral("rbPwdPrompt"));
  rbPwdFixed = new QRadioButton(BvTr("Use &fixed password"), gbGroup);
  rbPwdFixed->setObjectName(QStringLiteral("rbPwdFixed"));
  btnUserPwd = IconButton(gbGroup, "btnUserPwd", imlGlyphs, giKey, BvTr("Enter fixed password for user account"));
  auto *accountRow = new QHBoxLayout;
  accountRow->addWidget(edAccount, 1);
  accountRow->addSpacing(8);
  accountRow->addWidget(rbPwdPrompt);
  accountRow->addWidget(rbPwdFixed);
  accountRow->addWidget(btnUserPwd);
  grid->addWidget(laAccount, 1, 0);
  grid->addLayout(accountRow, 1, 1);

  lbTasks = new QListWidget(gbGroup);
  lbTasks->setObjectName(QStringLiteral("lbTasks"));
  lbTasks->setMinimumHeight(TaskListMinHeight);
  laTasks = MakeLabel(gbGroup, "laTasks", BvTr("Backup &tasks:"), lbTasks);
  bbAddTask = NewGlyphButton(gbGroup, "bbAddTask", BvTr("A&dd"), imlGlyphs, giAdd, BvTr("Add backup task to list"));
  bbRemTask = NewGlyphButton(gbGroup, "bbRemTask", BvTr("&Remove"), imlGlyphs, giDelete, BvTr("Remove backup task"));
  bbEdit = NewGlyphButton(gbGroup, "bbEdit", BvTr("&Edit"), imlGlyphs, giEdit, BvTr("Edit backup task"));
  UpBtn = IconButton(gbGroup, "UpBtn", imlGlyphs, giUp, BvTr("Move backup task up"));
  DownBtn = IconButton(gbGroup, "DownBtn", imlGlyphs, giDown, BvTr("Move backup task down"));
  auto *taskButtons = new QVBoxLayout;
  for (TKxButton *b : {bbAddTask, bbRemTask, bbEdit}) {
    b->SetLayout(blGlyphLeft);
    taskButtons->addWidget(b);
  }
  auto *moveRow = new QHBoxLayout;
  moveRow->addWidget(UpBtn);
  moveRow->addWidget(DownBtn);
  moveRow->addStretch(1);
  taskButtons->addLayout(moveRow);
  taskButtons->addStretch(1);
  grid->addWidget(laTasks, 2, 0, 1, 2);
  auto *taskRow = new QHBoxLayout;
  taskRow->addWidget(lbTasks, 1);
  taskRow->addLayout(taskButtons);
  grid->addLayout(taskRow, 3, 0, 1, 2);
  // Row 3 with the task list takes the spare height, and column 1 the spare width, so the labels
  // keep their size.
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(1, 1);
  return gbGroup;
}

QGroupBox *TMainForm::BuildStatusGroup(QWidget *Parent) {
  rgStatus = new QGroupBox(BvTr("Status window"), Parent);
  rgStatus->setObjectName(QStringLiteral("rgStatus"));
  auto *box = new QVBoxLayout(rgStatus);
  // The position of a caption is the status index: "None" is 0, "Show only on errors" is 4.
  // rgStatusClick tests for 1 and 3, so a caption inserted or moved here changes what those
  // numbers mean.
  const QStringList captions{BvTr("None"), BvTr("Close automatically"), BvTr("Always wait for prompt"),
                             BvTr("Wait for prompt only on errors"), BvTr("Show only on errors")};
  for (int i = 0; i < captions.size(); ++i) {
    auto *rb = new QRadioButton(captions[i], rgStatus);
    rb->setObjectName(QStringLiteral("rgStatus%1").arg(i));
    // The buttons are appended in index order, so rbStatus[i] carries captions[i] and the object
    // name rgStatus followed by i. Building the group a second time would append five more.
    rbStatus << rb;
    box->addWidget(rb);
  }
  // The wait time has a panel of its own so that rgStatusClick can show or hide the label, edit,
  // buttons and unit together.
  paStat = new QWidget(rgStatus);
  paStat->setObjectName(QStringLiteral("paStat"));
  auto *stat = new QHBoxLayout(paStat);
  stat->setContentsMargins(0, 0, 0, 0);
  laWait = MakeLabel(paStat, "laWait", BvTr("&Close after:"));
  stat->addWidget(laWait);
  stat->addLayout(
      NumberRow(paStat, reWait, udWait, laWaitUnit, "reWait", "udWait", "laWaitUnit", MinWaitTime, MaxWaitTime));
  // reWait exists only after NumberRow has run, so the label gets its buddy here and not when it
  // is made.
  laWait->setBuddy(reWait);
  box->addWidget(paStat);
  box->addStretch(1);
  return rgStatus;
}

QWidget *TMainForm::BuildLogRow(QWidget *Parent) {
  // The row is a widget and not a bare layout, so the settings panel can place it as one cell
  // below both of its columns.
  auto *row = new QWidget(Parent);
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  edLogDir = new QLineEdit(row);
  edLogDir->setObjectName(QStringLiteral("edLogDir"));
  edLogDir->setToolTip(BvTr("Folder of the backup program's logs of this group"));
  laLogDir = MakeLabel(row, "laLogDir", BvTr("Directory for &log files:"), edLogDir);
  bbLogDir = IconButton(row, "bbLogDir", imlGlyphs, giDirSel, BvTr("Select log directory"));
  bbShowPbLog = IconButton(row, "bbShowPbLog", imlGlyphs, giShowTaskLog, BvTr("Show backup log file"));
  bbShowLog = IconButton(row, "bbShowLog", imlGlyphs, giShowLog, BvTr("Show BvStarter log file"));
  layout->addWidget(laLogDir);
  layout->addWidget(edLogDir, 1);
  layout->addWidget(bbLogDir);
  layout->addSpacing(12);
  layout->addWidget(bbShowPbLog);
  layout->addWidget(bbShowLog);
  return row;
}

QWidget *TMainForm::BuildSettingsPanel() {
  paSettings = new QWidget(this);
  paSettings->setObjectName(QStringLiteral("paSettings"));
  auto *grid = new QGridLayout(paSettings);
  grid->setContentsMargins(0, 0, 0, 0);
  // The status group covers rows 0 and 1 of column 0. Beside it stand the run settings in row 0
  // and the mail row in row 1; the log row below spans both columns.
  grid->addWidget(BuildStatusGroup(paSettings), 0, 0, 2, 1);

  auto *options = new QGroupBox(BvTr("Run settings"), paSettings);
  options->setObjectName(QStringLiteral("gbRun"));
  auto *box = new QVBoxLayout(options);
  cbSplash = MakeCheckBox(options, "cbSplash", BvTr("No splas&h screen"));
  cbSound = MakeCheckBox(options, "cbSound", BvTr("Play so&und"));
  cbRunAs = MakeCheckBox(options, "cbRunAs", BvTr("Run as ad&ministrator"));
  cbParallel = MakeCheckBox(options, "cbParallel", BvTr("Parallel processing of tas&ks"));
  cbDelay = MakeCheckBox(options, "cbDelay", BvTr("Dela&y between tasks"));
  // cbDelay is left out of this loop because it shares a line with its number edit.
  for (QCheckBox *c : {cbSplash, cbSound, cbRunAs, cbParallel}) box->addWidget(c);
  auto *delay = new QHBoxLayout;
  delay->addWidget(cbDelay);
  // The range starts at 0, unlike that of the wait time, because 0 means no delay: cbDelayClick
  // writes it when the box is cleared.
  delay->addLayout(
      NumberRow(options, reDelay, udDelay, laDelayUnit, "reDelay", "udDelay", "laDelayUnit", 0, MaxStartDelay));
  // The caption belongs to the check box and no label has this edit as buddy, so screen readers
  // need the name set here.
  reDelay->setAccessibleName(BvTr("Delay between tasks"));
  box->addLayout(delay);
  box->addStretch(1);
  grid->addWidget(options, 0, 1);

  auto *mailRow = new QHBoxLayout;
  cbMail = MakeCheckBox(paSettings, "cbMail", BvTr("Send ma&il on errors"));
  MailBtn = IconButton(paSettings, "MailBtn", imlGlyphs, giMail, BvTr("Settings for automatic E-Mail delivery after backup"));
  mailRow->addWidget(cbMail);
  mailRow->addWidget(MailBtn);
  mailRow->addStretch(1);
  grid->addLayout(mailRow, 1, 1);
  grid->addWidget(BuildLogRow(paSettings), 2, 0, 1, 2);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  return paSettings;
}

QLayout *TMainForm::BuildButtonRow() {
  bbStart = NewGlyphButton(this, "bbStart", BvTr("&Start backup"), imlGlyphs, giStart,
                           BvTr("Start backup group immediately"));
  bbStart->SetLayout(blGlyphLeft);
  bbStart->setMinimumWidth(CommandButtonMinWidth);
  bbNewWinTask = IconButton(this, "bbNewWinTask", imlGlyphs, giNewTask, BvTr("Create Scheduled Task"));
  bbEditWinTask = IconButton(this, "bbEditWinTask", imlGlyphs, giEditTask, BvTr("Edit scheduled task"));
  bbDesktop = IconButton(this, "bbDesktop", imlGlyphs, giDesktop, BvTr("Create Desktop shortcut to start backups"));
  bbStartApp = IconButton(this, "bbStartApp", imlGlyphs, giStartApp,
                          BvTr("Start an application under different user account"));
  bbHelp = IconButton(this, "bbHelp", imlGlyphs, giHelp, BvTr("Program help"));
  bbInfo = IconButton(this, "bbInfo", imlGlyphs, giInfo, BvTr("Info about the program"));
  bbQuit = NewGlyphButton(this, "bbQuit", BvTr("&Quit"), imlGlyphs, giQuit, BvTr("Quit program and save settings"));
  bbQuit->SetLayout(blGlyphLeft);
  bbQuit->setMinimumWidth(CommandButtonMinWidth);
  // The two captioned buttons become at least 34 high, slightly taller than the icon buttons
  // between them.
  for (TKxButton *b : {bbStart, bbQuit}) b->setMinimumHeight(IconButtonSize + 4);
  auto *row = new QHBoxLayout;
  row->addWidget(bbStart);
  row->addSpacing(12);
  for (TKxButton *b : {bbNewWinTask, bbEditWinTask, bbDesktop, bbStartApp}) row->addWidget(b);
  // The stretch pushes help, information and quit to the right edge when the window is wider than
  // the row needs.
  row->addStretch(1);
  row->addWidget(bbHelp);
  row->addWidget(bbInfo);
  row->addSpacing(12);
  row->addWidget(bbQuit);
  return row;
}

void TMainForm::ConnectControls() {
  // The signal activated comes only from a choice by the user. Filling, clearing or setting the
  // box in code does not send it, so a refill cannot store the controls into a wrong group.
  connect(cbTasks, qOverload<int>(&QComboBox::activated), this, &TMainForm::cbTasksCloseUp);
  connect(bbNewGroup, &QAbstractButton::clicked, this, &TMainForm::bbNewGroupClick);
  connect(bbEditGroups, &QAbstractButton::clicked, this, &TMainForm::bbEditGroupsClick);
  // This signal also comes when the text is set in code, so showing a group with another account
  // updates the password choices as well.
  connect(edAccount, &QLineEdit::textChanged, this, &TMainForm::UpdatePasswordControls);
  // Going back to prompting drops the fixed password. A later click on the fixed choice then finds
  // UserPwd empty and asks for a new one.
  connect(rbPwdPrompt, &QAbstractButton::clicked, this, [this] { UserPwd.clear(); });
  connect(rbPwdFixed, &QAbstractButton::clicked, this, &TMainForm::rbPwdFixedClick);
  connect(btnUserPwd, &QAbstractButton::clicked, this, &TMainForm::btnUserPwdClick);
  connect(lbTasks, &QListWidget::itemDoubleClicked, this, &TMainForm::lbTasksDblClick);
  // Besides this signal, bbRemTaskClick calls SetTaskButtons itself, since the list can get
  // shorter after the signal has come.
  connect(lbTasks, &QListWidget::currentRowChanged, this, &TMainForm::SetTaskButtons);
  connect(bbAddTask, &QAbstractButton::clicked, this, &TMainForm::bbAddTaskClick);
  connect(bbRemTask, &QAbstractButton::clicked, this, &TMainForm::bbRemTaskClick);
  connect(UpBtn, &QAbstractButton::clicked, this, [this] { MoveTask(-1); });
  connect(DownBtn, &QAbstractButton::clicked, this, [this] { MoveTask(1); });
  connect(bbEdit, &QAbstractButton::clicked, this, &TMainForm::lbTasksDblClick);
  // The signal clicked is not sent by setChecked. Code that sets these buttons or the check boxes
  // below must therefore update the dependent controls itself.
  for (QRadioButton *rb : rbStatus) connect(rb, &QAbstractButton::clicked, this, &TMainForm::rgStatusClick);
  connect(cbParallel, &QAbstractButton::clicked, this, &TMainForm::UpdateDelayControls);
  connect(cbDelay, &QAbstractButton::clicked, this, &TMainForm::cbDelayClick);
  connect(bbLogDir, &QAbstractButton::clicked, this, &TMainForm::bbLogDirClick);
  // The button follows each change of the text, typed or set in code, and is enabled only while
  // the trimmed text names an existing folder. A path typed letter by letter can switch it on and
  // off on the way.
  connect(edLogDir, &QLineEdit::textChanged, this, [this](const QString &Dir) {
    bbShowPbLog->setEnabled(!Dir.trimmed().isEmpty() && QFileInfo(Dir.trimmed()).isDir());
  });
  connect(bbShowPbLog, &QAbstractButton::clicked, this, &TMainForm::bbShowPbLogClick);
  connect(bbShowLog, &QAbstractButton::clicked, this, &TMainForm::bbShowLogClick);
  connect(cbMail, &QAbstractButton::clicked, this, &TMainForm::cbMailClick);
  connect(MailBtn, &QAbstractButton::clicked, this, &TMainForm::MailBtnClick);
  connect(bbStart, &QAbstractButton::clicked, this, &TMainForm::bbStartClick);
  connect(bbNewWinTask, &QAbstractButton::clicked, this, &TMainForm::bbNewWinTaskClick);
  connect(bbEditWinTask, &QAbstractButton::clicked, this, &TMainForm::bbEditWinTaskClick);
  connect(bbDesktop, &QAbstractButton::clicked, this, &TMainForm::bbDesktopClick);
  connect(bbStartApp, &QAbstractButton::clicked, this, &TMainForm::bbStartAppClick);
  connect(bbHelp, &QAbstractButton::clicked, this, [] { ShowHelp(QStringLiteral("bv-starter.html")); });
  connect(bbInfo, &QAbstractButton::clicked, this, &TMainForm::bbInfoClick);
  // Quit takes the same way as closing the window by its frame, through closeEvent.
  connect(bbQuit, &QAbstractButton::clicked, this, &QWidget::close);
}
