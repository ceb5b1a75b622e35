// The main window: its controls, creation, settings, closing, menus and log.
// The list of monitored directories is in DirectMainTasks.cpp, monitoring and
// the notification icon in DirectMainRun.cpp.
#include "DirectMain.h"

#include "platform/IniPath.h"
#include "suite/BvUtils.h"
#include "ui/forms/BvUtilsUi.h"
#include "ui/controls/ClkProgress.h"
#include "Exceptions.h"
#include "GnuGetText.h"
#include "IniFileUtils.h"
#include "ui/controls/KxButtons.h"
#include "ui/lists/ListSelectDialog.h"
#include "ui/look/MenuUtils.h"
#include "ui/controls/NumUpDown.h"
#include "ui/controls/RangeEdit.h"
#include "SelectListItemDlg.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/viewer/ShowTextDlg.h"
#include "StringUtils.h"
#include "ui/look/StyleUtils.h"
#include "suite/TaskLogs.h"
#include "ui/viewer/ViewerPrint.h"
#include "platform/WinExecute.h"
#include "ui/look/SvgIconList.h"
#include "ui/forms/TrayIcon.h"
#include "WatchdogIcons.h"
#include "WdStart.h"
#include "platform/WinShell.h"
#include "ui/forms/WinUtils.h"
#include "ErrorCodes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

const QString ProgramName = QStringLiteral("BvWatchdog");
const QString HelpTopic = QStringLiteral("bv-watchdog.html");

QLabel *MakeLabel(QWidget *Parent, const char *Name, const QString &Text) {
  auto *l = new QLabel(Text, Parent);
  l->setObjectName(QLatin1String(Name));
  return l;
}

// Glyphs of the window's buttons.
enum {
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

}  // namespace

TfrmBvWatchdog::TfrmBvWatchdog(const QStringList &Args, std::unique_ptr<TMonitorRun> Run, QWidget *parent)
    : QWidget(parent), FRun(Run ? std::move(Run) : std::make_unique<TMonitorRun>()) {
  setObjectName(QStringLiteral("frmBvWatchdog"));
  ChooseFile = [this](const QString &Dir, const QString &Title, const QString &Filter) {
    return QFileDialog::getOpenFileName(this, Title, Dir, FileDialogFilters(Filter).join(QStringLiteral(";;")));
  };
  ChooseListItem = [](const QPoint &Pos, const QString &Title, const QString &Desc, const QStringList &List) {
    return SelectListItem(Pos, Title, Desc, List);
  };
  BuildControls();
  BuildMenus();
  ConnectRun();
  FormCreate(Args);
}

TfrmBvWatchdog::~TfrmBvWatchdog() {
  DeleteTrayIcon(this, 2);
  // The run stops its watches and waits for its backup threads; its signals
  // must no longer reach the controls that go first.
  FRun->disconnect(this);
  delete StartScreen;
}

QString TfrmBvWatchdog::Caption() const {
  return BvTr("File change monitoring with direct backup") + QStringLiteral(" (") + ProgramName + GetBitnessText() +
         QLatin1Char(' ') + GetProgramVersionText(3, QStringLiteral("0.0.0.0")) + QLatin1Char(')');
}

TTaskDefaults TfrmBvWatchdog::Defaults() const { return TTaskDefaults{DriveId, NoCompress}; }

// ---------------------------------------------------------------------------
// Controls

void TfrmBvWatchdog::BuildControls() {
  imlTasks = CreateTaskIcons(this, 16);
  imlTasks->setObjectName(QStringLiteral("imlTasks"));
  imlGlyphs = new TSvgIconList(this, 20);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("add"), QStringLiteral("delete"), QStringLiteral("app-edit"),
                       QStringLiteral("filter-blue"), QStringLiteral("doc-view"), QStringLiteral("clip-copy-l"),
                       QStringLiteral("doc-delete"), QStringLiteral("backup-run"), QStringLiteral("cancel"),
                       QStringLiteral("b-up"), QStringLiteral("dir-sel"), QStringLiteral("help"),
                       QStringLiteral("info-blue")});
  imlQuit = new TSvgIconList(this, 20);
  imlQuit->setObjectName(QStringLiteral("imlQuit"));
  imlQuit->AddNames({QStringLiteral("switchoff"), QStringLiteral("b-down")});
  LoadIconSet(QStringLiteral("dialogs"), {imlGlyphs, imlQuit});
  LoadIconSet(QStringLiteral("default"), {imlGlyphs, imlQuit});

  auto *main = new QVBoxLayout(this);

  // The monitored directories and what can be done with them.
  laMonDirs = MakeLabel(this, "laMonDirs", BvTr("&Directories to be monitored:"));
  main->addWidget(laMonDirs);
  auto *dirRow = new QHBoxLayout;
  lbDirs = new QListWidget(this);
  lbDirs->setObjectName(QStringLiteral("lbDirs"));
  lbDirs->setIconSize(QSize(imlTasks->Width(), imlTasks->Height()));
  lbDirs->setMinimumHeight(110);
  lbDirs->setSelectionMode(QAbstractItemView::SingleSelection);
  laMonDirs->setBuddy(lbDirs);
  dirRow->addWidget(lbDirs, 1);
  auto *dirButtons = new QVBoxLayout;
  bbAdd = NewGlyphButton(this, "bbAdd", BvTr("&Add directory"), imlGlyphs, giAdd);
  bbRemove = NewGlyphButton(this, "bbRemove", BvTr("&Remove directory"), imlGlyphs, giRemove);
  bbEdit = NewGlyphButton(this, "bbEdit", BvTr("&Edit backup task"), imlGlyphs, giEdit);
  bbFilter = NewGlyphButton(this, "bbFilter", BvTr("Show &filter settings"), imlGlyphs, giFilter);
  for (TKxButton *b : {bbAdd, bbRemove, bbEdit, bbFilter}) {
    b->SetLayout(blGlyphLeft);
    dirButtons->addWidget(b);
  }
  dirButtons->addStretch(1);
  dirRow->addLayout(dirButtons);
  main->addLayout(dirRow, 1);

  // The backup task of the selected directory.
  gbTask = new QGroupBox(BvTr("Backup task"), this);
  gbTask->setObjectName(QStringLiteral("gbTask"));
  auto *taskGrid = new QGridLayout(gbTask);
  laTask = MakeLabel(gbTask, "laTask", BvTr("Task file:"));
  edTask = new QLineEdit(gbTask);
  edTask->setObjectName(QStringLiteral("edTask"));
  edTask->setReadOnly(true);
  laTask->setBuddy(edTask);
  laBuDest = MakeLabel(gbTask, "laBuDest", BvTr("Destination:"));
  edBuDest = new QLineEdit(gbTask);
  edBuDest->setObjectName(QStringLiteral("edBuDest"));
  edBuDest->setReadOnly(true);
  laBuDest->setBuddy(edBuDest);
  laBuMethod = MakeLabel(gbTask, "laBuMethod", QString());
  laCompress = MakeLabel(gbTask, "laCompress", QString());
  laBakCount = MakeLabel(gbTask, "laBakCount", BvTr("&Versions kept:"));
  paBakCount = new QWidget(gbTask);
  paBakCount->setObjectName(QStringLiteral("paBakCount"));
  auto *bakRow = new QHBoxLayout(paBakCount);
  bakRow->setContentsMargins(0, 0, 0, 0);
  bakRow->setSpacing(0);
  edBakCount = new TRangeEdit(paBakCount);
  edBakCount->setObjectName(QStringLiteral("edBakCount"));
  edBakCount->SetMinValue(0);
  edBakCount->SetMaxValue(9);
  edBakCount->SetValue(0);
  edBakCount->setFixedWidth(40);
  udBakCount = new TNumUpDown(paBakCount);
  udBakCount->setObjectName(QStringLiteral("udBakCount"));
  udBakCount->SetAssociate(edBakCount);
  bakRow->addWidget(edBakCount);
  bakRow->addWidget(udBakCount);
  laBakCount->setBuddy(edBakCount);
  edBakCount->setToolTip(BvTr("Number of older versions kept"));
  taskGrid->addWidget(laTask, 0, 0);
  taskGrid->addWidget(edTask, 0, 1, 1, 4);
  taskGrid->addWidget(laBuDest, 1, 0);
  taskGrid->addWidget(edBuDest, 1, 1, 1, 4);
  taskGrid->addWidget(laBuMethod, 2, 0, 1, 3);
  taskGrid->addWidget(laCompress, 3, 0, 1, 3);
  taskGrid->addWidget(laBakCount, 2, 3, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
  taskGrid->addWidget(paBakCount, 2, 4, 2, 1, Qt::AlignVCenter);
  taskGrid->setColumnStretch(1, 1);
  taskGrid->setColumnStretch(2, 1);
  main->addWidget(gbTask);

  // Monitoring: interval, background, waiting files and the countdown.
  gbMonitor = new QGroupBox(BvTr("Monitoring"), this);
  gbMonitor->setObjectName(QStringLiteral("gbMonitor"));
  auto *monGrid = new QGridLayout(gbMonitor);
  cbInterval = new QCheckBox(BvTr("Automatic &backup every"), gbMonitor);
  cbInterval->setObjectName(QStringLiteral("cbInterval"));
  auto *intervalBox = new QWidget(gbMonitor);
  auto *intervalRow = new QHBoxLayout(intervalBox);
  intervalRow->setContentsMargins(0, 0, 0, 0);
  intervalRow->setSpacing(0);
  edInterval = new TRangeEdit(intervalBox);
  edInterval->setObjectName(QStringLiteral("edInterval"));
  edInterval->setFixedWidth(50);
  edInterval->setAccessibleName(BvTr("Interval"));
  udInterval = new TNumUpDown(intervalBox);
  udInterval->setObjectName(QStringLiteral("udInterval"));
  udInterval->SetAssociate(edInterval);
  cbIntUnit = new QComboBox(intervalBox);
  cbIntUnit->setObjectName(QStringLiteral("cbIntUnit"));
  // Drawn with a leading blank, as the list shows them.
  cbIntUnit->addItems(
      {QLatin1Char(' ') + BvTr("seconds"), QLatin1Char(' ') + BvTr("minute(s)"), QLatin1Char(' ') + BvTr("hour(s)")});
  cbIntUnit->setAccessibleName(BvTr("Unit of the interval"));
  intervalRow->addWidget(edInterval);
  intervalRow->addWidget(udInterval);
  intervalRow->addSpacing(6);
  intervalRow->addWidget(cbIntUnit);
  intervalRow->addStretch(1);
  cbSysTray = new QCheckBox(BvTr("&Keep running in background"), gbMonitor);
  cbSysTray->setObjectName(QStringLiteral("cbSysTray"));
  laFilesTitle = MakeLabel(gbMonitor, "laFilesTitle", BvTr("Changed files:"));
  laFiles = MakeLabel(gbMonitor, "laFiles", QString());
  laFiles->setMinimumWidth(80);
  sbViewFiles = NewGlyphButton(gbMonitor, "sbViewFiles", QString(), imlGlyphs, giFiles, BvTr("Show files"));
  sbViewFiles->setFixedSize(28, 26);
  laCountTitle = MakeLabel(gbMonitor, "laCountTitle", BvTr("Next backup:"));
  laCount = MakeLabel(gbMonitor, "laCount", QString());
  laNotScheduled = MakeLabel(gbMonitor, "laNotScheduled", BvTr("Not scheduled"));
  cpWait = new TClkProgress(gbMonitor);
  cpWait->setObjectName(QStringLiteral("cpWait"));
  cpWait->setFixedSize(40, 40);
  auto *filesRow = new QHBoxLayout;
  filesRow->addWidget(laFilesTitle);
  filesRow->addWidget(laFiles);
  filesRow->addWidget(sbViewFiles);
  filesRow->addStretch(1);
  filesRow->addWidget(laCountTitle);
  filesRow->addWidget(laCount);
  filesRow->addWidget(laNotScheduled);
  monGrid->addWidget(cbInterval, 0, 0);
  monGrid->addWidget(intervalBox, 0, 1);
  monGrid->addWidget(cpWait, 0, 2, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
  monGrid->addWidget(cbSysTray, 1, 0, 1, 2);
  monGrid->addLayout(filesRow, 2, 0, 1, 3);
  monGrid->setColumnStretch(1, 1);
  main->addWidget(gbMonitor);

  // The log.
  paLog = new QWidget(this);
  paLog->setObjectName(QStringLiteral("paLog"));
  auto *logBox = new QVBoxLayout(paLog);
  logBox->setContentsMargins(0, 0, 0, 0);
  mmLog = new QPlainTextEdit(paLog);
  mmLog->setObjectName(QStringLiteral("mmLog"));
  mmLog->setReadOnly(true);
  mmLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  mmLog->setAccessibleName(BvTr("Log"));
  mmLog->setMinimumHeight(90);
  logBox->addWidget(mmLog, 1);
  auto *logRow = new QHBoxLayout;
  bbShowLog = NewGlyphButton(paLog, "bbShowLog", QString(), imlGlyphs, giShowLog, BvTr("Show log file"));
  bbCopy = NewGlyphButton(paLog, "bbCopy", QString(), imlGlyphs, giCopy, BvTr("Copy log to clipboard"));
  bbClear = NewGlyphButton(paLog, "bbClear", QString(), imlGlyphs, giClear, BvTr("Clear log"));
  for (TKxButton *b : {bbShowLog, bbCopy, bbClear}) {
    b->setFixedSize(32, 28);
    logRow->addWidget(b);
  }
  logRow->addStretch(1);
  cbWriteLog = new QCheckBox(BvTr("&Write log to file"), paLog);
  cbWriteLog->setObjectName(QStringLiteral("cbWriteLog"));
  logRow->addWidget(cbWriteLog);
  logBox->addLayout(logRow);
  main->addWidget(paLog, 2);

  // The window's own buttons.
  auto *bottom = new QHBoxLayout;
  bbStart = NewGlyphButton(this, "bbStart", BvTr("&Start"), imlGlyphs, giStart,
                       BvTr("Start monitoring the selected directories"));
  bbStop = NewGlyphButton(this, "bbStop", BvTr("S&top"), imlGlyphs, giStop, BvTr("Stop monitoring"));
  bbMenu = NewGlyphButton(this, "bbMenu", BvTr("&Menu"), imlGlyphs, giMenu, BvTr("Open menu"));
  bbQuit = NewGlyphButton(this, "bbQuit", BvTr("&Quit"), imlQuit, 0, BvTr("Quit program and save settings"));
  for (TKxButton *b : {bbStart, bbStop, bbMenu, bbQuit}) {
    b->SetLayout(blGlyphLeft);
    b->setMinimumWidth(100);
  }
  bottom->addWidget(bbStart);
  bottom->addWidget(bbStop);
  bottom->addStretch(1);
  bottom->addWidget(bbMenu);
  bottom->addWidget(bbQuit);
  main->addLayout(bottom);

  tmStart = new QTimer(this);
  tmStart->setObjectName(QStringLiteral("tmStart"));
  tmStart->setSingleShot(true);
  tmStart->setInterval(3000);
  connect(tmStart, &QTimer::timeout, this, [this] {
    if (StartScreen) {
      StartScreen->close();
      StartScreen->deleteLater();
      StartScreen = nullptr;
    }
    tmStart->stop();
  });

  // What the controls do.
  connect(lbDirs, &QListWidget::itemSelectionChanged, this, &TfrmBvWatchdog::SelectionChanged);
  connect(lbDirs, &QListWidget::itemChanged, this, &TfrmBvWatchdog::TaskTickChanged);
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
  connect(edBakCount, &QLineEdit::textChanged, this, &TfrmBvWatchdog::BakCountChanged);
  connect(cbInterval, &QCheckBox::toggled, this, &TfrmBvWatchdog::IntervalTicked);
  connect(cbIntUnit, QOverload<int>::of(&QComboBox::activated), this, &TfrmBvWatchdog::IntervalUnitChosen);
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
  connect(bbMenu, &QPushButton::clicked, this, [this] { pmSettings->popup(GetCursorPosition()); });
  connect(bbQuit, &QPushButton::clicked, this, &TfrmBvWatchdog::QuitClicked);

  const QList<QWidget *> order{lbDirs,     bbAdd,      bbRemove,  bbEdit,    bbFilter,    edTask, edBuDest,  edBakCount,
                               cbInterval, edInterval, cbIntUnit, cbSysTray, sbViewFiles, mmLog,  bbShowLog, bbCopy,
                               bbClear,    cbWriteLog, bbStart,   bbStop,    bbMenu,      bbQuit};
  for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
}

void TfrmBvWatchdog::BuildMenus() {
  pmSettings = new QMenu(this);
  pmSettings->setObjectName(QStringLiteral("pmSettings"));
  pmiStartup = pmSettings->addAction(BvTr("Start on logon"));
  pmiStartup->setObjectName(QStringLiteral("pmiStartup"));
  pmiStartup->setCheckable(true);
  pmSettings->addSeparator();
  pmiDefaultSize = pmSettings->addAction(BvTr("Reset window to default size"));
  pmiDefaultSize->setObjectName(QStringLiteral("pmiDefaultSize"));
  pmSettings->addSeparator();
  pmiHelp = pmSettings->addAction(imlGlyphs->Icon(giHelp), BvTr("Help"));
  pmiHelp->setObjectName(QStringLiteral("pmiHelp"));
  pmiHelp->setShortcut(QKeySequence(Qt::Key_F1));
  pmiInfo = pmSettings->addAction(imlGlyphs->Icon(giInfo), BvTr("Version info"));
  pmiInfo->setObjectName(QStringLiteral("pmiInfo"));
  connect(pmiStartup, &QAction::triggered, this, &TfrmBvWatchdog::ToggleStartup);
  // A marked item carries the mark of the task icons.
  connect(pmiStartup, &QAction::toggled, this,
          [this](bool On) { pmiStartup->setIcon(On ? imlTasks->Icon(tiMarked) : QIcon()); });
  connect(pmiDefaultSize, &QAction::triggered, this, &TfrmBvWatchdog::ResetWindowSize);
  connect(pmiHelp, &QAction::triggered, this, [] { ShowHelp(HelpTopic); });
  connect(pmiInfo, &QAction::triggered, this, &TfrmBvWatchdog::ShowVersionInfo);

  pmTaskbar = new QMenu(this);
  pmTaskbar->setObjectName(QStringLiteral("pmTaskbar"));
  pmiBorvane = pmTaskbar->addAction(imlTasks->Icon(tiBorvane), QStringLiteral("Borvane"));
  pmiBorvane->setObjectName(QStringLiteral("pmiBorvane"));
  QFont bold = pmiBorvane->font();
  bold.setBold(true);
  pmiBorvane->setFont(bold);
  pmTaskbar->addSeparator();
  pmiStartImm = pmTaskbar->addAction(BvTr("Start immediate backup"));
  pmiStartImm->setObjectName(QStringLiteral("pmiStartImm"));
  pmiStartImm->setEnabled(false);
  pmiStartStop = pmTaskbar->addAction(BvTr("Start monitoring"));
  pmiStartStop->setObjectName(QStringLiteral("pmiStartStop"));
  pmiProg = pmTaskbar->addAction(BvTr("Edit monitoring"));
  pmiProg->setObjectName(QStringLiteral("pmiProg"));
  pmTaskbar->addSeparator();
  pmiQuit = pmTaskbar->addAction(BvTr("Quit monitoring"));
  pmiQuit->setObjectName(QStringLiteral("pmiQuit"));
  connect(pmiBorvane, &QAction::triggered, this, &TfrmBvWatchdog::OpenBorvane);
  connect(pmiStartImm, &QAction::triggered, this, [this] { FRun->SetInstantBackup(true); });
  connect(pmiStartStop, &QAction::triggered, this, &TfrmBvWatchdog::StartStopClicked);
  connect(pmiProg, &QAction::triggered, this, &TfrmBvWatchdog::ShowWindowToFront);
  connect(pmiQuit, &QAction::triggered, this, &TfrmBvWatchdog::QuitMonitoring);
  // The style draws both menus in the active look.
  SetOwnerDrawMenu(pmSettings, nullptr, nullptr);
  SetOwnerDrawMenu(pmTaskbar, nullptr, nullptr);
  // F1 works in the whole window, not only while the menu is open.
  addAction(pmiHelp);
}

// ---------------------------------------------------------------------------
// Creation

void TfrmBvWatchdog::FormCreate(const QStringList &Args) {
  QString progPath;
  GetSuitePaths(AppPath, UserPath, progPath);
  QString title;
  GetProgramInfo(ProgramName, QStringLiteral(" - Vers. 1.1"), QString(), 3, title, ProgVersDate);
  ProgVersName = title;
  JobDir = UserPath + QStringLiteral("Borvane/");
  setWindowTitle(Caption());
  setWindowIcon(WatchdogIcon(QLatin1String(IconWatchdogLogo)));
  const QSize design = minimumSizeHint().expandedTo(QSize(640, 600));
  DWidth = design.width();
  DHeight = design.height();
  resize(DWidth, DHeight);
  BvPath = FindBackupProgram();

  IniName = InitIniDir(AppPath) + ProgramName + QStringLiteral(".ini");
  if (!ImportAppDataSettings(IniName)) ImportOldSettings(GetUserAppDataDir(), IniName);

  FRun->SetProgVersName(ProgVersName);
  ReadSettings();
  ReadCommandLine(Args);

  const TBorvaneKeys keys = ReadBorvaneKeys(IniDir, GetDefaultDriveId());
  DriveId = keys.DriveId;
  NoCompress = keys.NoCompress;
  LogDir = keys.LogDir;
  WNotes = keys.ShowNotifications;
  InitPrinterSettings(PrtSettings);
  if (QFileInfo::exists(MainIniName)) ReadPrinterSettings(MainIniName, BvKey::Printer, PrtSettings);
  FRun->SetDefaults(Defaults());
  FRun->SetLogDir(LogDir);

  // Start on logon: an entry that exists is written again, so that it names
  // this program file after an update or a move.
  const bool startup = QFileInfo::exists(ShortcutFileName(StartupLinkName()));
  pmiStartup->setChecked(startup);
  if (startup) WriteStartupEntry();

  laFiles->clear();
  laCount->clear();
  sbViewFiles->hide();
  cpWait->hide();
  bbStop->setEnabled(false);

  InitStyleNames(QString::fromLatin1(DarkStyleNameWin10));
  if (UseDarkMode)
    SetDarkMode(true);
  else if (!CfgFileName.isEmpty() &&
           ReadBoolFromIni(CfgFileName, QStringLiteral("Config"), QStringLiteral("DarkMode"), false))
    ApplySystemDarkMode();

  ChangedFiles = new TListSelectDialog(this);
  ChangedFiles->setObjectName(QStringLiteral("ChangedFiles"));
  ChangedFiles->SetSorted(false);
  ChangedFiles->SetBakColor(QToolTip::palette().color(QPalette::ToolTipBase));

  RefreshDirList();
}

void TfrmBvWatchdog::ReadCommandLine(const QStringList &Args) {
  for (const QString &arg : Args) {
    QString word;
    if (!IsOptionArgument(arg, &word)) continue;
    if (MatchesOption(word, QStringLiteral("hide")))
      cbSysTray->setChecked(true);
    else if (MatchesOption(word, QStringLiteral("dark")))
      UseDarkMode = true;
    else if (MatchesOption(word, QStringLiteral("force")))
      Force = true;
  }
}

// ---------------------------------------------------------------------------
// Settings

TWatchdogSettings TfrmBvWatchdog::WindowSettings() const {
  TWatchdogSettings s;
  s.Top = y();
  s.Left = x();
  s.Height = height();
  s.Width = width();
  s.JobDir = JobDir;
  return s;
}

void TfrmBvWatchdog::ReadSettings() {
  // What the file does not hold stays as the window is now.
  TWatchdogSettings s = WindowSettings();
  try {
    s.Load(IniName);
  } catch (const EBvError &e) {
    AddLog(e.Message());
  }
  const int h = std::max(s.Height, DHeight);
  // Only a placement that was saved is taken; the window manager places a new one.
  if (QFileInfo::exists(IniName) && s.Width > 0 && s.Height > 0) {
    // A place on a monitor that is gone is moved onto one that is there.
    int left = s.Left, top = s.Top;
    FitToWorkArea(left, top, s.Width, h);
    move(left, top);
    resize(s.Width, h);
  }
  JobDir = s.JobDir;
  cbSysTray->setChecked(s.SysTray);
  SysTrayToggled(s.SysTray);
  cbWriteLog->setChecked(s.WriteLog);
  FRun->SetWriteLog(s.WriteLog);
  ShowInterval(s.Interval);
  LoadTasks(s);
}

void TfrmBvWatchdog::LoadTasks(const TWatchdogSettings &Settings) {
  FRun->ClearTasks();
  for (const TMonitorEntry &e : Settings.Monitors) FRun->AddTask(MonTaskOf(e));
}

bool TfrmBvWatchdog::WriteSettings() {
  TWatchdogSettings s = WindowSettings();
  s.Interval = IntervalFromControls();
  s.SysTray = cbSysTray->isChecked();
  s.WriteLog = cbWriteLog->isChecked();
  for (int i = 0; i < FRun->TaskCount(); ++i) s.Monitors << MonitorEntryOf(*FRun->Task(i));
  try {
    s.Save(IniName);
  } catch (const EWriteError &e) {
    ErrorDialog(e.Message());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Showing and closing

void TfrmBvWatchdog::CheckForce() {
  if (!Force) {
    show();
    return;
  }
  if (!StartMonitoring()) {
    show();
    return;
  }
  GoStandby = cbSysTray->isChecked();
  if (GoStandby) {
    StartScreen = new TStartScreen;
    StartScreen->setAttribute(Qt::WA_DeleteOnClose, false);
    StartScreen->ShowMsg(GetProgramVersionText(3, QStringLiteral("0.0.0.0")));
    tmStart->start();
    QCoreApplication::processEvents();
    close();
  } else {
    show();
  }
}

void TfrmBvWatchdog::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!FFirstShow) return;
  FFirstShow = false;
  CheckAllTasks();
  if (lbDirs->count() > 0) {
    lbDirs->setCurrentRow(0);
    ShowTask(FRun->Task(0));
  } else {
    ClearTaskView();
  }
  mmLog->verticalScrollBar()->setValue(mmLog->verticalScrollBar()->maximum());
}

void TfrmBvWatchdog::closeEvent(QCloseEvent *event) {
  WriteSettings();
  if (!GoStandby) {
    DeleteTrayIcon(this, 2);
    if (StartScreen) StartScreen->close();
    FClosing = true;
    event->accept();
    Q_EMIT Closed();
    return;
  }
  // Into the notification area; where there is none the window stays reachable.
  event->ignore();
  MoveToTray();
}

void TfrmBvWatchdog::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();  // Esc does not close a main window
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// Menus

QString TfrmBvWatchdog::StartupLinkName() { return GetStartupFolder() + QStringLiteral("/BvWatchdog.lnk"); }

QStringList TfrmBvWatchdog::StartupArguments() {
  return {BuildOption(QStringLiteral("hide")), BuildOption(QStringLiteral("force"))};
}

int TfrmBvWatchdog::WriteStartupEntry() {
  QDir().mkpath(GetStartupFolder());
  return CreateShortcut(StartupLinkName(), PrgFileName, StartupArguments(), QString(), ProgVersName, false);
}

void TfrmBvWatchdog::ToggleStartup(bool Checked) {
  if (!isVisible()) return;
  const QString file = ShortcutFileName(StartupLinkName());
  if (!Checked) {
    QFile::remove(file);
    return;
  }
  if (QFileInfo::exists(file)) return;
  const int r = WriteStartupEntry();
  if (r != 0) {
    ErrorDialog(BvTr("Error creating desktop shortcut!") + QStringLiteral("\r\n") + SystemErrorMessage(r));
    pmiStartup->setChecked(false);
  } else {
    RefreshDesktop();
  }
}

void TfrmBvWatchdog::ResetWindowSize() { resize(DWidth, DHeight); }

void TfrmBvWatchdog::ShowVersionInfo() {
  const QString text = GetAboutText(BvPath, BvTr("File change monitoring with direct backup"), 3);
  InfoDialogAt(GetControlTopLeft(bbMenu, QPoint(30, 0)), ProgVersName + QLatin1Char('|') + text);
}

void TfrmBvWatchdog::OpenBorvane() {
  if (BvPath.isEmpty()) {
    ErrorDialog(SafeFormat(BvTr("Error on executing Borvane: %s"), SystemErrorMessage(2)));
    return;
  }
  try {
    TProcessHandle h = StartProcess(BvPath, {});
    h.Close();
  } catch (const EBvError &e) {
    ErrorDialog(SafeFormat(BvTr("Error on executing Borvane: %s"), e.Message()));
  }
}

void TfrmBvWatchdog::ShowLogFile() {
  const QString filter = SafeFormat(BvTr("Watchdog logs|*.%s|all|*.*"), QStringLiteral("log"));
  const QString name = ChooseFile(IniDir, BvTr("Select log file"), filter);
  if (name.isEmpty()) return;
  TShowTextDialog viewer(this);
  viewer.Execute(ProgVersName, name, BvTr("Previous section"), BvTr("Next section"), QStringLiteral("Borvane -"),
                 BvTr("Previous error"), BvTr("Next error"), QStringLiteral("  *** "),
                 SafeFormat(BvTr("Log files|*.%s|all|*.*"), QStringLiteral("log")), CenterOnMainForm, 0, stModal,
                 TShowDlgButtons(253), PrtSettings, 0);
}

void TfrmBvWatchdog::CopyLog() {
  const bool none = !mmLog->textCursor().hasSelection();
  if (none) mmLog->selectAll();
  mmLog->copy();
  QTextCursor c = mmLog->textCursor();
  c.clearSelection();
  mmLog->setTextCursor(c);
}

void TfrmBvWatchdog::AddLog(const QString &Text) { FRun->AddLog(Text); }

// ---------------------------------------------------------------------------
// Interval and background

void TfrmBvWatchdog::ShowInterval(int Interval) {
  const TIntervalDisplay d = IntervalDisplay(Interval);
  FIntervalUnit = d.Unit;
  cbIntUnit->setCurrentIndex(d.Unit);
  edInterval->SetMinValue(d.Min);
  edInterval->SetMaxValue(d.Max);
  udInterval->SetIncrement(d.Step);
  edInterval->SetValue(d.Value);
  edInterval->setToolTip(BvTr("Number of ") + cbIntUnit->currentText().trimmed());
  cbInterval->setChecked(d.Ticked);
  IntervalTicked(d.Ticked);
}

void TfrmBvWatchdog::IntervalUnitChosen(int Unit) {
  if (Unit < 0) return;
  const TIntervalDisplay d = IntervalUnitDefaults(TIntervalUnit(Unit));
  FIntervalUnit = Unit;
  edInterval->SetMinValue(d.Min);
  edInterval->SetMaxValue(d.Max);
  udInterval->SetIncrement(d.Step);
  edInterval->SetValue(d.Value);
  edInterval->setToolTip(BvTr("Number of ") + cbIntUnit->itemText(Unit).trimmed());
  if (!FRun->Monitoring()) FRun->SetBuInterval(IntervalFromControls());
}

int TfrmBvWatchdog::IntervalFromControls() const {
  return IntervalSeconds(cbInterval->isChecked(), int(edInterval->Value()), TIntervalUnit(FIntervalUnit));
}

void TfrmBvWatchdog::IntervalTicked(bool Checked) {
  edInterval->setEnabled(Checked);
  udInterval->setEnabled(Checked);
  cbIntUnit->setEnabled(Checked);
  if (!FRun->Monitoring()) FRun->SetBuInterval(IntervalFromControls());
}

void TfrmBvWatchdog::SysTrayToggled(bool Checked) {
  bbQuit->SetImageIndex(Checked ? 1 : 0);
  const QString hint = Checked ? BvTr("Move program to background") : BvTr("Quit program and save settings");
  bbQuit->setToolTip(hint);
}
