// The main window: creation, settings, showing and closing, the start timer,
// help, the version box and the log. The devices and folders are in
// DeviceMainTree.cpp, the options in DeviceMainOptions.cpp, task files in
// DeviceMainTasks.cpp and the run in DeviceMainRun.cpp.
#include "DeviceMain.h"

#include "BuConsts.h"
#include "Clock.h"
#include "Exceptions.h"
#include "GnuGetText.h"
#include "IniFileUtils.h"
#include "PathUtils.h"
#include "ProgramIdentity.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "VersionInfo.h"
#include "pocketsafe/PocketsafeCommandLine.h"
#include "pocketsafe/PocketsafeSettings.h"
#include "pocketsafe/devices/PortableDeviceUtils.h"
#include "suite/BvUtils.h"
#include "ui/controls/ComboHistory.h"
#include "ui/controls/KxButtons.h"
#include "ui/folders/ShellDirDlg.h"
#include "ui/forms/BvUtilsUi.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/forms/WinUtils.h"
#include "ui/forms/WindowPlace.h"
#include "ui/look/StyleUtils.h"
#include "ui/look/SvgIconList.h"
#include "FilterDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>

namespace pocketsafe {

namespace {
const QString HelpTopic = QStringLiteral("bv-device.html");
// The window's size as designed.
constexpr int DesignWidth = 891;
constexpr int DesignHeight = 695;
}  // namespace

// The controls must exist before FormCreate runs, because it writes log lines, settings and the
// warning picture's state into them. Session may be null; FormCreate then makes one itself.
TMainForm::TMainForm(const QStringList &Args, std::unique_ptr<TDeviceSession> Session, QWidget *parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("MainForm"));
  // Yields an empty string when the user cancels.
  ChooseOpenFile = [this](const QString &Dir, const QString &File, const QString &Title) {
    return QFileDialog::getOpenFileName(this, Title, JoinPath(Dir, File),
                                        FileDialogFilters(FileDialogFilter()).join(QStringLiteral(";;")));
  };
  ChooseSaveFile = [this](const QString &Dir, const QString &File, const QString &Title) {
    // A dialog object, unlike Qt's static call, can be given a default suffix: a name typed
    // without an extension gets DeviceTaskExt added. An empty result means cancelled.
    QFileDialog dialog(this, Title, Dir, FileDialogFilters(FileDialogFilter()).join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QLatin1String(DeviceTaskExt));
    if (!File.isEmpty()) dialog.selectFile(File);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                   : QString();
  };
  ChooseDirectory = [](const QString &Title, const QString &Start, QString &Dir) {
    // Dir starts out as Start, so it has a usable value whatever the chooser does with it.
    Dir = Start;
    return SelectDirectory(Title, false, false, Start, Dir);
  };
  BuildControls();
  FormCreate(Args, std::move(Session));
}

TMainForm::~TMainForm() {
  // The session's lines must no longer reach controls that go first.
  if (FSession) FSession->disconnect(this);
}

QString TMainForm::FileDialogFilter() const {
  // Text and pattern alternate, parted by "|", here two pairs. The choosers turn this into a list
  // and join it with ";;", the separator Qt's file dialogs expect.
  return SafeFormat(BvTr("Backup tasks|*.%s"), QLatin1String(DeviceTaskExt)) + u'|' + BvTr("all|*.*");
}

// ---------------------------------------------------------------------------
// Creation

void TMainForm::FormCreate(const QStringList &Args, std::unique_ptr<TDeviceSession> Session) {
  // In a normal start this is the second call: main has already made one to learn the task folder
  // and the settings file before it parses the command line.
  const TPocketsafeStart start = InitPocketsafeStart();
  ProgVersName = start.ProgVersName;
  ProgVersDate = start.ProgVersDate;
  AppPath = start.AppPath;
  UserPath = start.UserPath;
  IniName = start.IniName;
  TaskFolder = start.TaskFolder;
  BvPath = FindBackupProgram();
  resize(DesignWidth, DesignHeight);

  // These defaults must stand before ReadSettings, which passes both on as the starting values for
  // the load.
  TmPeriod = DefaultTimePeriod(Clock::Today());
  AktNoComp = NormalizeTypeList(QLatin1String(DefaultNoCompTypes));

  // A session handed in keeps its devices and its log. Otherwise a new one is made from IniName,
  // which therefore has to be set above.
  FSession = Session ? std::move(Session)
                     : std::make_unique<TDeviceSession>(std::make_unique<TPortableDeviceManager>(IniName));
  // Connected before ReadSettings, which reports a failed load through the session's log.
  ConnectSession();
  // What a run before the window wrote.
  for (const QString &line : FSession->LogLines()) meProgress->appendPlainText(line);

  // cmd.Error is not looked at here: main refuses such a command line before it makes the window.
  const TPocketsafeCommandLine cmd = ParsePocketsafeCommandLine(Args, TaskFolder);
  ForceTask = cmd.Force;
  // A task run before the window is not the window's: its settings stay.
  TaskName = ForceTask ? QString() : cmd.TaskName;
  UseDarkMode = cmd.Dark;

  ReadSettings();
  SetFilterIniName(IniName, DeviceKey::FileFilter);

  InitStyleNames(QString::fromLatin1(DarkStyleNameWin10));
  // The command line wins. Without it the DarkMode entry of the suite's settings decides whether
  // the system's mode is applied; a missing entry counts as false.
  if (UseDarkMode)
    SetDarkMode(true);
  else if (!CfgFileName.isEmpty() &&
           ReadBoolFromIni(CfgFileName, QStringLiteral("Config"), QStringLiteral("DarkMode"), false))
    ApplySystemDarkMode();

  UpdateCaption(TaskName);
  imgWarning->hide();
}

void TMainForm::UpdateCaption(const QString &Task) {
  // The title shows the task without folder and extension; with no task the second part is empty.
  setWindowTitle(BuildCaption(BvTr("Backup files from a portable device"), Task.isEmpty() ? QString() : RemoveExt(QFileInfo(Task).fileName())));
}

// ---------------------------------------------------------------------------
// Settings

void TMainForm::ReadSettings() {
  // Filled with the window's present state first, so whatever Load leaves alone is shown again
  // unchanged.
  TPocketsafeSettings s;
  s.Top = WindowPlace(this).y();
  s.Left = WindowPlace(this).x();
  s.Options = OptionsFromControls();
  s.Options.Filter = FFilter;
  s.Options.TimePeriod = TmPeriod;
  s.Options.NoCompTypes = AktNoComp;
  try {
    s.Load(IniName, Clock::Today());
  } catch (const EBvError &e) {
    // Unreadable settings do not stop the start: the error becomes a log line and the method goes
    // on with what s then holds.
    Session().LogLine(QLatin1String(LogErrorMark) + e.Message(), 0);
  }
  if (s.HasPosition) RestoreWindowPlace(this, QPoint(s.Left, s.Top));
  ShowOptions(s.Options);
  // Held to the end of the method: clearing and refilling the box changes its text, which would
  // otherwise mark the task as edited.
  const QSignalBlocker block(edDestDir);
  edDestDir->clear();
  edDestDir->addItems(s.DestHistory);
  if (!s.DestHistory.isEmpty()) edDestDir->setCurrentIndex(0);
}

bool TMainForm::WriteSettings() {
  ReadTimeSlotControls();
  // The text now in the box joins the list first, since the loop below saves list entries only.
  AddToComboHistory(edDestDir, edDestDir->currentText());
  TPocketsafeSettings s;
  s.Top = WindowPlace(this).y();
  s.Left = WindowPlace(this).x();
  s.Options = OptionsFromControls();
  for (int i = 0; i < edDestDir->count(); ++i) s.DestHistory += edDestDir->itemText(i);
  try {
    s.Save(IniName);
  } catch (const EWriteError &e) {
    ErrorDialog(e.Message());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Showing, the start timer and closing

void TMainForm::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Show events can come again, for example after minimizing. Only the first one prepares the
  // controls and starts the timer.
  if (!FFirstShow) return;
  FFirstShow = false;
  SetReadOnlyTabStops(this, ScreenReaderActive);
  ShowTimeSlot();
  ShowFilterText();
  ShowCompressionControls();
  bbSave->setEnabled(false);
  bbShortcut->setEnabled(false);
  imgBattery->hide();
  // Set after the controls were filled, so that nothing done while opening counts as the user's
  // edit.
  FEditStatus = esNew;
  tmStart->start();
}

void TMainForm::StartTimerFired() {
  // Also ends a pending timer when the method is called directly, so the work is not done twice.
  tmStart->stop();
  if (ForceTask) {
    // A false result means the window closes after the run, so nothing more is shown in it.
    if (ForcedRun && !RunForcedTask()) return;
    // The run has read the devices; its log stays in view.
    ShowDeviceList();
    // There is no open device when the run found none; details and tree are then left alone.
    if (Session().Device()) {
      ShowDeviceInfo();
      ReadObjectTree(false);
    }
    return;
  }
  // A task name without an existing file is passed over afterwards, and only the device list
  // appears.
  ReadDeviceList(QString());
  // A task given is loaded, not run.
  if (!TaskName.isEmpty() && QFileInfo(TaskName).isFile()) LoadDeviceTask(TaskName);
}

void TMainForm::closeEvent(QCloseEvent *event) {
  if (Running()) {
    // The run stops its copy first; the window closes when it has ended.
    FCloseAfterRun = true;
    CancelRun();
    event->ignore();
    return;
  }
  // Once FClosing is set, a further close event does not ask again. Answer 2, cancelled, keeps the
  // window open.
  if (!FClosing && AskSaveChanges() == 2) {
    event->ignore();
    return;
  }
  FClosing = true;
  // The result is not needed: a write error has been shown by then and does not hold the window
  // open.
  WriteSettings();
  event->accept();
  // main receives this through a queued connection, so the event loop ends only after this handler
  // has returned.
  Q_EMIT Closed();
}

void TMainForm::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();  // Esc does not close a main window
    return;
  }
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    ShowHelpPage();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// Help, version box, the log

void TMainForm::ShowHelpPage() { ShowHelp(HelpTopic); }

void TMainForm::ShowVersionInfo() {
  InfoDialogAt(GetControlTopLeft(bbInfo),
               ProgVersName + u'|' + GetAboutText(BvPath, ProgVersDate, PocketsafeVersionParts));
}

void TMainForm::CopyLog() {
  // Without a selection the whole log is copied.
  const bool none = !meProgress->textCursor().hasSelection();
  if (none) meProgress->selectAll();
  meProgress->copy();
  // textCursor returns a copy, so the cleared selection takes effect only when the cursor is set
  // again.
  QTextCursor c = meProgress->textCursor();
  c.clearSelection();
  meProgress->setTextCursor(c);
}

}  // namespace pocketsafe
