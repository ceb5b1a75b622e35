// The main window: its creation, settings, showing and closing, what its menu
// items do, the log and the interval. The controls and menus are built in
// DirectMainControls.cpp, the list of monitored directories is in
// DirectMainTasks.cpp, monitoring and the notification icon in DirectMainRun.cpp.
#include "DirectMain.h"

#include "platform/IniPath.h"
#include "suite/BvUtils.h"
#include "ui/forms/BvUtilsUi.h"
#include "ui/controls/ClkProgress.h"
#include "Exceptions.h"
#include "GnuGetText.h"
#include "IniFileUtils.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/LogPane.h"
#include "ui/lists/ListSelectDialog.h"
#include "ui/look/MenuUtils.h"
#include "ui/controls/NumUpDown.h"
#include "ui/controls/RangeEdit.h"
#include "SelectListItemDlg.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/viewer/ShowTextDlg.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "ui/look/StyleUtils.h"
#include "suite/TaskLogs.h"
#include "ui/viewer/ViewerPrint.h"
#include "platform/WinExecute.h"
#include "ui/look/SvgIconList.h"
#include "ui/forms/TrayIcon.h"
#include "ui/forms/WindowPlace.h"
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
#include <QVBoxLayout>

namespace {

// The caption, the program information and the name of the settings file are all built from this
// text, so a changed value also makes the program look for another ini file.
const QString ProgramName = QStringLiteral("BvWatchdog");

}  // namespace

// The steps depend on each other: FormCreate fills controls and ticks menu items, so both must be
// built, and it loads the tasks into the run and may log a read error through it, so the run is
// connected first. A null Run is replaced by a new one, so FRun is set for the whole life of the
// window.
TfrmBvWatchdog::TfrmBvWatchdog(const QStringList &Args, std::unique_ptr<TMonitorRun> Run, QWidget *parent)
    : QWidget(parent), FRun(Run ? std::move(Run) : std::make_unique<TMonitorRun>()) {
  setObjectName(QStringLiteral("frmBvWatchdog"));
  // Qt's file dialog expects its filters in one string separated by ";;". It returns an empty
  // string when the user cancels, which callers take as no file chosen.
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
  // The start screen is created without a parent, so the window has to delete it itself. The
  // pointer stays null when CheckForce never took the background path, and deleting null does
  // nothing.
  delete StartScreen;
}

QString TfrmBvWatchdog::Caption() const {
  return BvTr("File change monitoring with direct backup") + QStringLiteral(" (") + ProgramName + GetBitnessText() +
         QLatin1Char(' ') + GetProgramVersionText(3, QStringLiteral("0.0.0.0")) + QLatin1Char(')');
}

TTaskDefaults TfrmBvWatchdog::Defaults() const { return TTaskDefaults{DriveId, NoCompress}; }

// ---------------------------------------------------------------------------
// Creation

void TfrmBvWatchdog::FormCreate(const QStringList &Args) {
  QString progPath;
  GetSuitePaths(AppPath, UserPath, progPath);
  QString title;
  GetProgramInfo(ProgramName, QStringLiteral(BV_VERSION), QString(), 3, title, ProgVersDate);
  ProgVersName = title;
  // Preset before ReadSettings, because WindowSettings passes it on as the value that stays when
  // the settings file holds no JobDir.
  JobDir = UserPath + QStringLiteral("Borvane/");
  setWindowTitle(Caption());
  setWindowIcon(WatchdogIcon(QLatin1String(IconWatchdogLogo)));
  // At least 640 by 600, more when the controls need it. ResetWindowSize returns to this size, and
  // ReadSettings uses the height as the lower limit for a stored one.
  const QSize design = minimumSizeHint().expandedTo(QSize(640, 600));
  DWidth = design.width();
  DHeight = design.height();
  resize(DWidth, DHeight);
  BvPath = FindBackupProgram();

  IniName = InitIniDir(AppPath) + ProgramName + QStringLiteral(".ini");
  // Both imports have to come before ReadSettings, which reads the file they are given. The second
  // is tried only when the first returns false.
  if (!ImportAppDataSettings(IniName)) ImportOldSettings(GetUserAppDataDir(), IniName);

  FRun->SetProgVersName(ProgVersName);
  ReadSettings();
  // Comes after ReadSettings so that "hide" wins over a stored SysTray that is off. The tick is
  // then saved like one set by the user.
  ReadCommandLine(Args);

  const TBorvaneKeys keys = ReadBorvaneKeys(IniDir, GetDefaultDriveId());
  DriveId = keys.DriveId;
  NoCompress = keys.NoCompress;
  LogDir = keys.LogDir;
  WNotes = keys.ShowNotifications;
  InitPrinterSettings(PrtSettings);
  if (QFileInfo::exists(MainIniName)) ReadPrinterSettings(MainIniName, BvKey::Printer, PrtSettings);
  // Defaults() packs DriveId and NoCompress as they are at this moment, so it may only be called
  // once both have been taken from the keys above.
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
  // The "dark" option decides alone; the DarkMode setting is looked up only without it, and only
  // when a configuration file name is known.
  if (UseDarkMode)
    SetDarkMode(true);
  else if (!CfgFileName.isEmpty() &&
           ReadBoolFromIni(CfgFileName, QStringLiteral("Config"), QStringLiteral("DarkMode"), false))
    ApplySystemDarkMode();

  ChangedFiles = new TListSelectDialog(this);
  ChangedFiles->setObjectName(QStringLiteral("ChangedFiles"));
  ChangedFiles->SetSorted(false);
  ChangedFiles->SetTipColors(true);

  RefreshDirList();
}

// Options only switch something on: none of them clears a tick or a flag, and arguments that are
// not options or match no word are passed over.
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
  // Monitors stays empty and the interval and both options keep their struct defaults here;
  // WriteSettings has to fill them in before saving, or the stored directories would be lost.
  TWatchdogSettings s;
  const QPoint place = WindowPlace(this);
  s.Top = place.y();
  s.Left = place.x();
  s.Height = height();
  s.Width = width();
  s.JobDir = JobDir;
  return s;
}

void TfrmBvWatchdog::ReadSettings() {
  // What the file does not hold stays as the window is now.
  TWatchdogSettings s = WindowSettings();
  // A failed read is only logged. The program goes on with what s holds, for instance the default
  // interval of 1800 seconds, which is shown as 30 minutes.
  try {
    s.Load(IniName);
  } catch (const EBvError &e) {
    AddLog(e.Message());
  }
  // A stored height below the design height is raised to it: with DHeight 600, a stored 450 gives
  // 600. The width is taken as stored.
  const int h = std::max(s.Height, DHeight);
  // Only a placement that was saved is taken; the window manager places a new one.
  if (QFileInfo::exists(IniName) && s.Width > 0 && s.Height > 0) {
    resize(s.Width, h);
    RestoreWindowPlace(this, QPoint(s.Left, s.Top));
  }
  JobDir = s.JobDir;
  cbSysTray->setChecked(s.SysTray);
  // Called directly because setChecked emits no signal when the state does not change, and the
  // quit button must get its picture and hint in that case too.
  SysTrayToggled(s.SysTray);
  cbWriteLog->setChecked(s.WriteLog);
  FRun->SetWriteLog(s.WriteLog);
  ShowInterval(s.Interval);
  LoadTasks(s);
}

void TfrmBvWatchdog::LoadTasks(const TWatchdogSettings &Settings) {
  // Emptying the run first lets ReadSettings be called again without entering each directory
  // twice.
  FRun->ClearTasks();
  for (const TMonitorEntry &e : Settings.Monitors) FRun->AddTask(MonTaskOf(e));
}

bool TfrmBvWatchdog::WriteSettings() {
  TWatchdogSettings s = WindowSettings();
  s.Interval = IntervalFromControls();
  s.SysTray = cbSysTray->isChecked();
  s.WriteLog = cbWriteLog->isChecked();
  // The entries are taken from the run, not from the list control, and keep the run's order, which
  // is the order they are loaded in next time.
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
  // Must be set before close() below: closeEvent reads it to choose between moving to the
  // notification area and ending the program.
  GoStandby = cbSysTray->isChecked();
  if (GoStandby) {
    StartScreen = new TStartScreen;
    // The object has to outlive its own closing, since closeEvent and the destructor still use the
    // pointer afterwards.
    StartScreen->setAttribute(Qt::WA_DeleteOnClose, false);
    StartScreen->ShowMsg(GetProgramVersionText(3, QStringLiteral("0.0.0.0")));
    tmStart->start();
    // Lets the start screen be drawn now, as the event loop of the program is not yet running when
    // CheckForce is called at start.
    QCoreApplication::processEvents();
    close();
  } else {
    show();
  }
}

void TfrmBvWatchdog::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Lines that came in while the window was in the background are in view.
  ScrollLogToEnd(mmLog);
  // The task check waits for the first showing, so a start straight into the background skips it
  // here until the user opens the window. Later showings only scroll the log.
  if (!FFirstShow) return;
  FFirstShow = false;
  CheckAllTasks();
  if (lbDirs->count() > 0) {
    lbDirs->setCurrentRow(0);
    ShowTask(FRun->Task(0));
  } else {
    ClearTaskView();
  }
  ScrollLogToEnd(mmLog);
}

void TfrmBvWatchdog::closeEvent(QCloseEvent *event) {
  // Settings are written on both paths, into the background as well as at the end. A failed write
  // shows its error box but does not stop the closing.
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

// The two work together in CheckForce: "force" starts monitoring and "hide" ticks the background
// option, so a logon start ends in the notification area without showing the window.
QStringList TfrmBvWatchdog::StartupArguments() {
  return {BuildOption(QStringLiteral("hide")), BuildOption(QStringLiteral("force"))};
}

int TfrmBvWatchdog::WriteStartupEntry() {
  QDir().mkpath(GetStartupFolder());
  return CreateShortcut(StartupLinkName(), PrgFileName, StartupArguments(), QString(), ProgVersName, false);
}

void TfrmBvWatchdog::ToggleStartup(bool Checked) {
  // FormCreate sets the tick to match the entry on disk while the window is still hidden; such a
  // change must not create or remove the entry.
  if (!isVisible()) return;
  // StartupLinkName ends in ".lnk", but the file on disk is the one ShortcutFileName returns, so
  // testing and removing have to use that name.
  const QString file = ShortcutFileName(StartupLinkName());
  if (!Checked) {
    QFile::remove(file);
    return;
  }
  if (QFileInfo::exists(file)) return;
  const int r = WriteStartupEntry();
  if (r != 0) {
    ErrorDialog(BvTr("Error creating desktop shortcut!") + QStringLiteral("\r\n") + SystemErrorMessage(r));
    // Without an entry on disk the tick is taken back, so that the menu does not promise a start
    // on logon.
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
  // Without a selection the whole log is copied. Afterwards the selection is cleared in either
  // case; textCursor() returns a copy, so the changed cursor has to be set again to take effect.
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
  // The display may be rounded, and the rounded value is what is used and saved later: 7260 is
  // above 7199, becomes 2 hours and is read back as 7200. 5400 stays exact as 90 minutes, and -1
  // gives an unticked box with 10 minutes behind it.
  const TIntervalDisplay d = IntervalDisplay(Interval);
  FIntervalUnit = d.Unit;
  cbIntUnit->setCurrentIndex(d.Unit);
  // The limits are set before the value, so that the value is judged by the range of its own unit
  // and not by that of the unit shown before.
  edInterval->SetMinValue(d.Min);
  edInterval->SetMaxValue(d.Max);
  udInterval->SetIncrement(d.Step);
  edInterval->SetValue(d.Value);
  edInterval->setToolTip(BvTr("Number of ") + cbIntUnit->currentText().trimmed());
  cbInterval->setChecked(d.Ticked);
  // Called directly as well, since an unchanged tick emits no signal; it enables or disables the
  // controls and hands the interval to the run.
  IntervalTicked(d.Ticked);
}

void TfrmBvWatchdog::IntervalUnitChosen(int Unit) {
  // A combo box reports -1 when no entry is current.
  if (Unit < 0) return;
  // The number is not converted to the new unit but starts afresh: going from 90 minutes to hours
  // shows 1, which stands for 3600 seconds.
  const TIntervalDisplay d = IntervalUnitDefaults(TIntervalUnit(Unit));
  FIntervalUnit = Unit;
  edInterval->SetMinValue(d.Min);
  edInterval->SetMaxValue(d.Max);
  udInterval->SetIncrement(d.Step);
  edInterval->SetValue(d.Value);
  edInterval->setToolTip(BvTr("Number of ") + cbIntUnit->itemText(Unit).trimmed());
  // While monitoring is on, the run is not given the new interval here; WriteSettings still saves
  // what the controls show.
  if (!FRun->Monitoring()) FRun->SetBuInterval(IntervalFromControls());
}

int TfrmBvWatchdog::IntervalFromControls() const {
  // The unit comes from FIntervalUnit, not from the combo box, so every method that changes the
  // unit must keep that field in step.
  return IntervalSeconds(cbInterval->isChecked(), int(edInterval->Value()), TIntervalUnit(FIntervalUnit));
}

void TfrmBvWatchdog::IntervalTicked(bool Checked) {
  edInterval->setEnabled(Checked);
  udInterval->setEnabled(Checked);
  cbIntUnit->setEnabled(Checked);
  if (!FRun->Monitoring()) FRun->SetBuInterval(IntervalFromControls());
}

void TfrmBvWatchdog::SysTrayToggled(bool Checked) {
  // Only the look of the button follows the tick here. GoStandby, which decides what closing does,
  // is left alone.
  bbQuit->SetImageIndex(Checked ? 1 : 0);
  const QString hint = Checked ? BvTr("Move program to background") : BvTr("Quit program and save settings");
  bbQuit->setToolTip(hint);
}
