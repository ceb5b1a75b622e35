// The main window's controls and menus: one builder per part of the window
// (the list of directories, the group boxes, the log, the row of buttons),
// then what the controls do and the order Tab takes through them.
#include "DirectMain.h"

#include "GnuGetText.h"
#include "ui/controls/ClkProgress.h"
#include "ui/controls/FocusMark.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/LogPane.h"
#include "ui/controls/NumUpDown.h"
#include "ui/controls/RangeEdit.h"
#include "ui/forms/BvUtilsUi.h"
#include "ui/forms/NamedChild.h"
#include "ui/look/MenuUtils.h"
#include "ui/look/SvgIconList.h"
#include "ui/look/ZipImages.h"
#include "WatchdogIcons.h"
#include "WdStart.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString HelpTopic = QStringLiteral("bv-watchdog.html");

// Glyphs of the window's buttons (imlGlyphs).
enum {
  // The values count up from 0 and serve as positions in imlGlyphs, so they have to run in the
  // same order as the names that BuildImages adds: giMenu is 9, and the tenth name there is b-up.
  // A glyph put into one of the two lists has to go into the other at the same place, or the
  // buttons after it show their neighbour's picture.
  giAdd,
  giRemove,
  giEdit,
  giFilter,
  giShowLog,
  giCopy,
  giClear,
  giStart,
  giStop,
  giMenu,
  giFiles,
  giHelp,
  giInfo,
};

// Design sizes (96-dpi pixels).
constexpr int kTaskIconSize = 16;
constexpr int kGlyphSize = 20;
constexpr int kDirListMinHeight = 110;
constexpr int kCountEditWidth = 40;
// Older versions a task keeps, as the settings allow.
constexpr int kMaxVersionsKept = 9;
constexpr int kIntervalEditWidth = 50;
constexpr int kUnitGap = 6;
constexpr int kFilesLabelMinWidth = 80;
constexpr QSize kViewFilesSize(28, 26);
constexpr QSize kCountdownSize(40, 40);
constexpr int kLogMinHeight = 90;
constexpr QSize kLogButtonSize(32, 28);
constexpr int kMainButtonMinWidth = 100;
// The start screen stays this long after a start into the background.
constexpr int kStartScreenMs = 3000;

// A layout without margins and gaps, for controls that belong together.
template <class TLayout>
TLayout *TightLayout(QWidget *Parent) {
  // A layout constructed with a parent installs itself on that widget, so the callers fill it and
  // need no setLayout call. For the same reason the parent must not have a layout yet.
  auto *layout = new TLayout(Parent);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

// A control that comes and goes keeps its room, so that the others do not move.
void KeepRoomWhenHidden(QWidget *Control) {
  QSizePolicy policy = Control->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  Control->setSizePolicy(policy);
}

}  // namespace

// Order matters here. The images come first because the builders take glyphs and icon sizes from
// them, ConnectControls comes after the builders because it uses the controls they create, and the
// tab order needs its controls to exist in one window. Values set while building, such as the 0 in
// edBakCount, therefore reach no handler. The menus are left to BuildMenus, which takes icons from
// the same lists and so has to run after this.
void TfrmBvWatchdog::BuildControls() {
  BuildImages();
  auto *main = new QVBoxLayout(this);
  // The list has stretch 1 and the log 2, so in a tall window the log gets about two thirds of the
  // height the two share, while the group boxes and the button row take no part in that.
  main->addLayout(BuildDirectoryList(), 1);
  main->addWidget(BuildTaskBox());
  main->addWidget(BuildMonitorBox());
  main->addWidget(BuildLogPanel(), 2);
  main->addLayout(BuildButtonRow());

  tmStart = NewChild<QTimer>(this, "tmStart");
  tmStart->setSingleShot(true);
  tmStart->setInterval(kStartScreenMs);
  connect(tmStart, &QTimer::timeout, this, [this] {
    // The start screen may be gone already. deleteLater leaves the deletion to the event loop, and
    // the pointer is cleared at once so that the closed window is not used again meanwhile.
    if (StartScreen) {
      StartScreen->close();
      StartScreen->deleteLater();
      StartScreen = nullptr;
    }
    tmStart->stop();
  });

  ConnectControls();
  // Tab moves through the controls in this order. The arrows udBakCount and udInterval are not in
  // it; the edits beside them are. A new control has to be entered here, or Tab reaches it at an
  // unplanned place.
  const QList<QWidget *> order{lbDirs,     bbAdd,      bbRemove,  bbEdit,    bbFilter,    edTask, edBuDest,  edBakCount,
                               cbInterval, edInterval, cbIntUnit, cbSysTray, sbViewFiles, mmLog,  bbShowLog, bbCopy,
                               bbClear,    cbWriteLog, bbStart,   bbStop,    bbMenu,      bbQuit};
  // setTabOrder links one pair at a time, so 22 controls take 21 calls. They run from front to
  // back, because a control has to be in its place before the next one is put behind it.
  for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
  // The empty list of a first start and the read-only log show the keyboard focus.
  ShowFocusMarks(this);
}

void TfrmBvWatchdog::BuildImages() {
  imlTasks = CreateTaskIcons(this, kTaskIconSize);
  imlGlyphs = new TSvgIconList(this, kGlyphSize);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("add"), QStringLiteral("delete"), QStringLiteral("app-edit"),
                       QStringLiteral("filter-blue"), QStringLiteral("doc-view"), QStringLiteral("clip-copy-l"),
                       QStringLiteral("doc-delete"), QStringLiteral("backup-run"), QStringLiteral("cancel"),
                       QStringLiteral("b-up"), QStringLiteral("dir-sel"), QStringLiteral("help"),
                       QStringLiteral("info-blue")});
  // A list of its own with its own numbering: BuildButtonRow takes position 0, switchoff, from it
  // for Quit. That 0 is not giAdd, which belongs to imlGlyphs.
  imlQuit = new TSvgIconList(this, kGlyphSize);
  imlQuit->setObjectName(QStringLiteral("imlQuit"));
  imlQuit->AddNames({QStringLiteral("switchoff"), QStringLiteral("b-down")});
  LoadIconSet(QStringLiteral("dialogs"), {imlGlyphs, imlQuit});
  LoadIconSet(QStringLiteral("default"), {imlGlyphs, imlQuit});
}

// The monitored directories and what can be done with them.
QLayout *TfrmBvWatchdog::BuildDirectoryList() {
  // The layout has no parent yet; BuildControls hands it to the window's layout, which then owns
  // it. The controls are created with the window as parent and do not depend on that step.
  auto *box = new QVBoxLayout;
  laMonDirs = NewChild<QLabel>(this, "laMonDirs", BvTr("&Directories to be monitored:"));
  box->addWidget(laMonDirs);
  auto *row = new QHBoxLayout;
  lbDirs = NewChild<QListWidget>(this, "lbDirs");
  // TaskIcon makes its blank icon as wide as imlTasks, so the list has to use the size of the same
  // images for the texts to line up.
  lbDirs->setIconSize(imlTasks->Size());
  lbDirs->setMinimumHeight(kDirListMinHeight);
  lbDirs->setSelectionMode(QAbstractItemView::SingleSelection);
  laMonDirs->setBuddy(lbDirs);
  row->addWidget(lbDirs, 1);
  auto *buttons = new QVBoxLayout;
  bbAdd = NewGlyphButton(this, "bbAdd", BvTr("&Add directory"), imlGlyphs, giAdd);
  bbRemove = NewGlyphButton(this, "bbRemove", BvTr("&Remove directory"), imlGlyphs, giRemove);
  bbEdit = NewGlyphButton(this, "bbEdit", BvTr("&Edit backup task"), imlGlyphs, giEdit);
  bbFilter = NewGlyphButton(this, "bbFilter", BvTr("Show &filter settings"), imlGlyphs, giFilter);
  for (TKxButton *b : {bbAdd, bbRemove, bbEdit, bbFilter}) {
    b->SetLayout(blGlyphLeft);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  row->addLayout(buttons);
  box->addLayout(row, 1);
  return box;
}

// The backup task of the selected directory.
QGroupBox *TfrmBvWatchdog::BuildTaskBox() {
  // The box is built empty: ShowTask fills it for the selected directory and ClearTaskView empties
  // it again. laBuMethod and laCompress get no text here because ShowTask puts together their
  // whole line, caption included.
  gbTask = NewChild<QGroupBox>(this, "gbTask", BvTr("Backup task"));
  auto *grid = new QGridLayout(gbTask);
  laTask = NewChild<QLabel>(gbTask, "laTask", BvTr("Task file:"));
  edTask = NewChild<QLineEdit>(gbTask, "edTask");
  laBuDest = NewChild<QLabel>(gbTask, "laBuDest", BvTr("Destination:"));
  edBuDest = NewChild<QLineEdit>(gbTask, "edBuDest");
  laTask->setBuddy(edTask);
  laBuDest->setBuddy(edBuDest);
  // Both lines display what the task says and are not written back. Read-only rather than
  // disabled, they still take the focus, so a long path can be scrolled and copied.
  for (QLineEdit *e : {edTask, edBuDest}) e->setReadOnly(true);
  laBuMethod = NewChild<QLabel>(gbTask, "laBuMethod");
  laCompress = NewChild<QLabel>(gbTask, "laCompress");
  laBakCount = NewChild<QLabel>(gbTask, "laBakCount", BvTr("&Versions kept:"));
  // Edit and arrows sit on one panel, so that ShowTask and ClearTaskView switch the pair with a
  // single setEnabled on paBakCount.
  paBakCount = NewChild<QWidget>(gbTask, "paBakCount");
  auto *bakRow = TightLayout<QHBoxLayout>(paBakCount);
  edBakCount = NewChild<TRangeEdit>(paBakCount, "edBakCount");
  // The range is set before the value: 0 to 9, where 0 means that no older version is kept.
  edBakCount->SetMinValue(0);
  edBakCount->SetMaxValue(kMaxVersionsKept);
  edBakCount->SetValue(0);
  edBakCount->setFixedWidth(kCountEditWidth);
  edBakCount->setToolTip(BvTr("Number of older versions kept"));
  udBakCount = NewChild<TNumUpDown>(paBakCount, "udBakCount");
  udBakCount->SetAssociate(edBakCount);
  bakRow->addWidget(edBakCount);
  bakRow->addWidget(udBakCount);
  laBakCount->setBuddy(edBakCount);
  grid->addWidget(laTask, 0, 0);
  grid->addWidget(edTask, 0, 1, 1, 4);
  grid->addWidget(laBuDest, 1, 0);
  grid->addWidget(edBuDest, 1, 1, 1, 4);
  grid->addWidget(laBuMethod, 2, 0, 1, 3);
  grid->addWidget(laCompress, 3, 0, 1, 3);
  grid->addWidget(laBakCount, 2, 3, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(paBakCount, 2, 4, 2, 1, Qt::AlignVCenter);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  return gbTask;
}

// Monitoring: interval, background, waiting files and the countdown.
QGroupBox *TfrmBvWatchdog::BuildMonitorBox() {
  gbMonitor = NewChild<QGroupBox>(this, "gbMonitor", BvTr("Monitoring"));
  auto *grid = new QGridLayout(gbMonitor);
  cbInterval = NewChild<QCheckBox>(gbMonitor, "cbInterval", BvTr("Automatic &backup every"));
  auto *intervalBox = new QWidget(gbMonitor);
  auto *intervalRow = TightLayout<QHBoxLayout>(intervalBox);
  edInterval = NewChild<TRangeEdit>(intervalBox, "edInterval");
  edInterval->setFixedWidth(kIntervalEditWidth);
  edInterval->setAccessibleName(BvTr("Interval"));
  udInterval = NewChild<TNumUpDown>(intervalBox, "udInterval");
  udInterval->SetAssociate(edInterval);
  cbIntUnit = NewChild<QComboBox>(intervalBox, "cbIntUnit");
  // Drawn with a leading blank, as the list shows them.
  cbIntUnit->addItems(
      {QLatin1Char(' ') + BvTr("seconds"), QLatin1Char(' ') + BvTr("minute(s)"), QLatin1Char(' ') + BvTr("hour(s)")});
  cbIntUnit->setAccessibleName(BvTr("Unit of the interval"));
  intervalRow->addWidget(edInterval);
  intervalRow->addWidget(udInterval);
  intervalRow->addSpacing(kUnitGap);
  intervalRow->addWidget(cbIntUnit);
  intervalRow->addStretch(1);
  cbSysTray = NewChild<QCheckBox>(gbMonitor, "cbSysTray", BvTr("&Keep running in background"));

  laFilesTitle = NewChild<QLabel>(gbMonitor, "laFilesTitle", BvTr("Changed files:"));
  // The label starts without text, and laCount below likewise. MonitoringChanged takes an empty
  // text as the sign that the label still has to be filled for this run.
  laFiles = NewChild<QLabel>(gbMonitor, "laFiles");
  laFiles->setMinimumWidth(kFilesLabelMinWidth);
  sbViewFiles = NewGlyphButton(gbMonitor, "sbViewFiles", QString(), imlGlyphs, giFiles, BvTr("Show files"));
  sbViewFiles->setFixedSize(kViewFilesSize);
  laCountTitle = NewChild<QLabel>(gbMonitor, "laCountTitle", BvTr("Next backup:"));
  laCount = NewChild<QLabel>(gbMonitor, "laCount");
  // This text stands in for laCount while nothing runs: MonitoringChanged shows it and clears
  // laCount when monitoring is off, and hides it when monitoring is on.
  laNotScheduled = NewChild<QLabel>(gbMonitor, "laNotScheduled", BvTr("Not scheduled"));
  cpWait = NewChild<TClkProgress>(gbMonitor, "cpWait");
  cpWait->setFixedSize(kCountdownSize);
  // The button to the waiting files and the countdown come and go with the
  // run; the box keeps its height and the log below stays where it is.
  KeepRoomWhenHidden(sbViewFiles);
  KeepRoomWhenHidden(cpWait);

  auto *filesRow = new QHBoxLayout;
  filesRow->addWidget(laFilesTitle);
  filesRow->addWidget(laFiles);
  filesRow->addWidget(sbViewFiles);
  filesRow->addStretch(1);
  filesRow->addWidget(laCountTitle);
  filesRow->addWidget(laCount);
  filesRow->addWidget(laNotScheduled);
  grid->addWidget(cbInterval, 0, 0);
  grid->addWidget(intervalBox, 0, 1);
  grid->addWidget(cpWait, 0, 2, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(cbSysTray, 1, 0, 1, 2);
  grid->addLayout(filesRow, 2, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  return gbMonitor;
}

// The log and its buttons.
QWidget *TfrmBvWatchdog::BuildLogPanel() {
  paLog = NewChild<QWidget>(this, "paLog");
  auto *box = new QVBoxLayout(paLog);
  box->setContentsMargins(0, 0, 0, 0);
  mmLog = NewChild<QPlainTextEdit>(paLog, "mmLog");
  mmLog->setReadOnly(true);
  // Unwrapped, one message stays one line and a long one runs past the edge; the tooltips set
  // below make up for that.
  mmLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  mmLog->setAccessibleName(BvTr("Log"));
  mmLog->setMinimumHeight(kLogMinHeight);
  // A line longer than the pane is wide is shown whole as its tooltip.
  ShowCutLinesAsTips(mmLog);
  box->addWidget(mmLog, 1);
  auto *row = new QHBoxLayout;
  bbShowLog = NewGlyphButton(paLog, "bbShowLog", QString(), imlGlyphs, giShowLog, BvTr("Show log file"));
  bbCopy = NewGlyphButton(paLog, "bbCopy", QString(), imlGlyphs, giCopy, BvTr("Copy log to clipboard"));
  bbClear = NewGlyphButton(paLog, "bbClear", QString(), imlGlyphs, giClear, BvTr("Clear log"));
  for (TKxButton *b : {bbShowLog, bbCopy, bbClear}) {
    b->setFixedSize(kLogButtonSize);
    row->addWidget(b);
  }
  row->addStretch(1);
  cbWriteLog = NewChild<QCheckBox>(paLog, "cbWriteLog", BvTr("&Write log to file"));
  row->addWidget(cbWriteLog);
  box->addLayout(row);
  return paLog;
}

// The window's own buttons.
QLayout *TfrmBvWatchdog::BuildButtonRow() {
  auto *row = new QHBoxLayout;
  bbStart = NewGlyphButton(this, "bbStart", BvTr("&Start"), imlGlyphs, giStart,
                           BvTr("Start monitoring the selected directories"));
  bbStop = NewGlyphButton(this, "bbStop", BvTr("S&top"), imlGlyphs, giStop, BvTr("Stop monitoring"));
  bbMenu = NewGlyphButton(this, "bbMenu", BvTr("&Menu"), imlGlyphs, giMenu, BvTr("Open menu"));
  bbQuit = NewGlyphButton(this, "bbQuit", BvTr("&Quit"), imlQuit, 0, BvTr("Quit program and save settings"));
  for (TKxButton *b : {bbStart, bbStop, bbMenu, bbQuit}) {
    b->SetLayout(blGlyphLeft);
    b->setMinimumWidth(kMainButtonMinWidth);
  }
  row->addWidget(bbStart);
  row->addWidget(bbStop);
  row->addStretch(1);
  row->addWidget(bbMenu);
  row->addWidget(bbQuit);
  return row;
}

// What the controls do.
void TfrmBvWatchdog::ConnectControls() {
  connect(lbDirs, &QListWidget::itemSelectionChanged, this, &TfrmBvWatchdog::SelectionChanged);
  // itemChanged comes for a changed text, icon or tooltip as well as for a tick. RefreshDirList
  // sets all of these and therefore blocks the list's signals, or a refresh would arrive in
  // TaskTickChanged like a click of the user.
  connect(lbDirs, &QListWidget::itemChanged, this, &TfrmBvWatchdog::TaskTickChanged);
  // The handler ignores the item in the signal and works on the current row, which the first click
  // of the double-click has set. The task is shown in any case, but the editor opens only at
  // rsOff.
  connect(lbDirs, &QListWidget::itemDoubleClicked, this, [this] {
    TMonTask *task = SelectedTask();
    if (!task) return;
    ShowTask(task);
    if (task->GetRunStatus() == rsOff) EditBackupTask();
  });
  connect(bbAdd, &QPushButton::clicked, this, &TfrmBvWatchdog::AddDirectory);
  connect(bbRemove, &QPushButton::clicked, this, &TfrmBvWatchdog::RemoveDirectory);
  connect(bbEdit, &QPushButton::clicked, this, &TfrmBvWatchdog::EditBackupTask);
  connect(bbFilter, &QPushButton::clicked, this, &TfrmBvWatchdog::ShowFilterSettings);
  // textChanged also fires when the program sets the value, so ShowTask and ClearTaskView block
  // the edit's signals while they fill it.
  connect(edBakCount, &QLineEdit::textChanged, this, &TfrmBvWatchdog::BakCountChanged);
  connect(cbInterval, &QCheckBox::toggled, this, &TfrmBvWatchdog::IntervalTicked);
  // activated comes from a choice by the user and not from setCurrentIndex, so code can set the
  // unit without running the handler.
  connect(cbIntUnit, QOverload<int>::of(&QComboBox::activated), this, &TfrmBvWatchdog::IntervalUnitChosen);
  // While the run is stopped, a changed interval goes to it at once. During monitoring nothing is
  // passed on from here; StartMonitoring reads the controls again for the next run.
  connect(edInterval, &QLineEdit::textChanged, this, [this] {
    if (!FRun->Monitoring()) FRun->SetBuInterval(IntervalFromControls());
  });
  connect(cbSysTray, &QCheckBox::toggled, this, &TfrmBvWatchdog::SysTrayToggled);
  connect(cbWriteLog, &QCheckBox::toggled, this, [this](bool On) { FRun->SetWriteLog(On); });
  connect(sbViewFiles, &QPushButton::clicked, this, &TfrmBvWatchdog::ShowChangedFiles);
  connect(bbShowLog, &QPushButton::clicked, this, &TfrmBvWatchdog::ShowLogFile);
  connect(bbCopy, &QPushButton::clicked, this, &TfrmBvWatchdog::CopyLog);
  connect(bbClear, &QPushButton::clicked, mmLog, &QPlainTextEdit::clear);
  connect(bbStart, &QPushButton::clicked, this, &TfrmBvWatchdog::StartClicked);
  connect(bbStop, &QPushButton::clicked, this, &TfrmBvWatchdog::StopMonitoring);
  // pmSettings is read at the click, not when the connection is made, so BuildMenus may run after
  // ConnectControls.
  connect(bbMenu, &QPushButton::clicked, this, [this] { PopupMenuAtButton(pmSettings, bbMenu); });
  connect(bbQuit, &QPushButton::clicked, this, &TfrmBvWatchdog::QuitClicked);
}

// Builds the settings menu, which bbMenu opens, and the menu of the notification-area icon, which
// MoveToTray attaches. The icons come from imlGlyphs and imlTasks, so BuildImages must have run.
void TfrmBvWatchdog::BuildMenus() {
  pmSettings = NewChild<QMenu>(this, "pmSettings");
  pmiStartup = NewMenuItem(pmSettings, "pmiStartup", BvTr("Start on logon"));
  // Checkable: the look draws its tick.
  pmiStartup->setCheckable(true);
  pmSettings->addSeparator();
  pmiDefaultSize = NewMenuItem(pmSettings, "pmiDefaultSize", BvTr("Reset window to default size"));
  pmSettings->addSeparator();
  pmiHelp = NewMenuItem(pmSettings, "pmiHelp", BvTr("Help"), imlGlyphs->Icon(giHelp));
  pmiHelp->setShortcut(QKeySequence(Qt::Key_F1));
  pmiInfo = NewMenuItem(pmSettings, "pmiInfo", BvTr("Version info"), imlGlyphs->Icon(giInfo));
  // A checkable action flips its tick before it emits triggered, so ToggleStartup finds the new
  // state. Setting the tick from code emits no triggered and does not call it.
  connect(pmiStartup, &QAction::triggered, this, &TfrmBvWatchdog::ToggleStartup);
  connect(pmiDefaultSize, &QAction::triggered, this, &TfrmBvWatchdog::ResetWindowSize);
  connect(pmiHelp, &QAction::triggered, this, [] { ShowHelp(HelpTopic); });
  connect(pmiInfo, &QAction::triggered, this, &TfrmBvWatchdog::ShowVersionInfo);

  pmTaskbar = NewChild<QMenu>(this, "pmTaskbar");
  pmiBorvane = NewMenuItem(pmTaskbar, "pmiBorvane", QStringLiteral("Borvane"), imlTasks->Icon(tiBorvane));
  QFont bold = pmiBorvane->font();
  bold.setBold(true);
  pmiBorvane->setFont(bold);
  pmTaskbar->addSeparator();
  pmiStartImm = NewMenuItem(pmTaskbar, "pmiStartImm", BvTr("Start immediate backup"));
  // Before a run reports waiting files there is nothing to back up: Ticked enables the item, and
  // MonitoringChanged disables it again when monitoring ends.
  pmiStartImm->setEnabled(false);
  pmiStartStop = NewMenuItem(pmTaskbar, "pmiStartStop", BvTr("Start monitoring"));
  pmiProg = NewMenuItem(pmTaskbar, "pmiProg", BvTr("Edit monitoring"));
  pmTaskbar->addSeparator();
  pmiQuit = NewMenuItem(pmTaskbar, "pmiQuit", BvTr("Quit monitoring"));
  connect(pmiBorvane, &QAction::triggered, this, &TfrmBvWatchdog::OpenBorvane);
  connect(pmiStartImm, &QAction::triggered, this, [this] { FRun->SetInstantBackup(true); });
  connect(pmiStartStop, &QAction::triggered, this, &TfrmBvWatchdog::StartStopClicked);
  connect(pmiProg, &QAction::triggered, this, &TfrmBvWatchdog::ShowWindowToFront);
  connect(pmiQuit, &QAction::triggered, this, &TfrmBvWatchdog::QuitMonitoring);
  // The style draws both menus in the active look; their items get their
  // underlined letters.
  SetOwnerDrawMenu(pmSettings, nullptr, nullptr);
  SetOwnerDrawMenu(pmTaskbar, nullptr, nullptr);
  // F1 works in the whole window, not only while the menu is open.
  addAction(pmiHelp);
}
