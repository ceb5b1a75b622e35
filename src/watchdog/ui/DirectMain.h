#pragma once
// BvWatchdog's main window: the list of monitored directories with their
// backup tasks, the interval and background options, the countdown and the
// waiting files, the log, and the menus of the window and of the
// notification-area icon. The monitoring run itself (TMonitorRun), the tasks
// (TMonTask) and the settings file (TWatchdogSettings) are non-visual; the
// window shows their state and hands the user's wishes to them.
#include "watchdog/MonitorRun.h"
#include "watchdog/WatchdogSettings.h"

#include "BuConsts.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QTimer;
class TClkProgress;
class TKxButton;
class TListSelectDialog;
class TNumUpDown;
class TRangeEdit;
class TStartScreen;
class TSvgIconList;

class TfrmBvWatchdog : public QWidget {
  Q_OBJECT
 public:
  // Builds the window and does what its creation does: folders, settings,
  // command line (Args without the program), Borvane.ini, start on logon.
  // Run: the monitoring run to drive (tests pass their own); none: a new one.
  explicit TfrmBvWatchdog(const QStringList &Args, std::unique_ptr<TMonitorRun> Run = nullptr,
                          QWidget *parent = nullptr);
  ~TfrmBvWatchdog() override;

  // Shows the window, or with "force" starts monitoring in the background.
  void CheckForce();

  // ---- settings
  // The window's place and size and the task folder, as the settings hold them.
  TWatchdogSettings WindowSettings() const;
  void ReadSettings();
  // Writes BvWatchdog.ini; a write error is shown in the error box. True when written.
  bool WriteSettings();

  // ---- the list of monitored directories
  TMonTask *SelectedTask() const;
  void RefreshDirList();
  void ShowTask(TMonTask *Task);
  void ClearTaskView();
  // The start-up check of every monitored directory (when the window shows).
  void CheckAllTasks();
  void AddDirectory();
  void RemoveDirectory();
  void EditBackupTask();
  void ShowFilterSettings();

  // ---- monitoring
  bool StartMonitoring();
  void StopMonitoring();
  void StartClicked();
  void QuitClicked();
  void StartStopClicked();
  void QuitMonitoring();
  void ShowChangedFiles();
  // The request of another program ("BvWatchdogForce"), see ForceRequest.h.
  void ForceRequested(int Request);
  // The notification icon was clicked.
  void TrayClicked(int Click, const QPoint &Pos);
  void ShowInfoBox();
  void ShowWindowToFront();

  // ---- menus and log
  void ToggleStartup(bool Checked);
  // The autostart entry: "BvWatchdog.desktop" in the user's Startup folder.
  static QString StartupLinkName();
  static QStringList StartupArguments();
  // Writes the entry; 0 or a negative status (see CreateShortcut).
  int WriteStartupEntry();
  void ResetWindowSize();
  void ShowVersionInfo();
  void OpenBorvane();
  void ShowLogFile();
  void CopyLog();
  void AddLog(const QString &Text);
  // The interval controls for a stored interval (BuInterval) and for a unit.
  void ShowInterval(int Interval);
  void IntervalUnitChosen(int Unit);
  int IntervalFromControls() const;
  void IntervalTicked(bool Checked);
  void SysTrayToggled(bool Checked);

  TMonitorRun &Run() const { return *FRun; }

  // ---- fields of the window
  QString ProgVersName;
  QString ProgVersDate;
  QString UserPath;
  QString BvPath;
  QString JobDir;
  QString AppPath;
  QString LogDir;
  QString IniName;
  QString DriveId;
  QString NoCompress;
  int DHeight = 0;
  int DWidth = 0;
  bool UseDarkMode = false;
  bool Force = false;
  bool GoStandby = false;
  bool WNotes = true;
  TPrinterSettings PrtSettings;
  TListSelectDialog *ChangedFiles = nullptr;

  // ---- seams (tests): the open dialog and the list chooser
  // Returns the chosen file, empty for none.
  std::function<QString(const QString &Dir, const QString &Title, const QString &Filter)> ChooseFile;
  // Returns the chosen index, -1 for none.
  std::function<int(const QPoint &Pos, const QString &Title, const QString &Desc, const QStringList &List)>
      ChooseListItem;

  // ---- controls (objectName = member name)
  TSvgIconList *imlTasks;
  TSvgIconList *imlGlyphs;
  TSvgIconList *imlQuit;  // 0 quit, 1 to the background
  QLabel *laMonDirs;
  QListWidget *lbDirs;
  TKxButton *bbAdd;
  TKxButton *bbRemove;
  TKxButton *bbEdit;
  TKxButton *bbFilter;
  QGroupBox *gbTask;
  QLabel *laTask;
  QLineEdit *edTask;
  QLabel *laBuDest;
  QLineEdit *edBuDest;
  QLabel *laBuMethod;
  QLabel *laCompress;
  QLabel *laBakCount;
  QWidget *paBakCount;
  TRangeEdit *edBakCount;
  TNumUpDown *udBakCount;
  QGroupBox *gbMonitor;
  QCheckBox *cbInterval;  // "Automatic backup every"
  TRangeEdit *edInterval;
  TNumUpDown *udInterval;
  QComboBox *cbIntUnit;
  QCheckBox *cbSysTray;  // "Keep running in background"
  QLabel *laFilesTitle;
  QLabel *laFiles;
  TKxButton *sbViewFiles;
  QLabel *laCountTitle;
  QLabel *laCount;
  QLabel *laNotScheduled;
  TClkProgress *cpWait;
  QWidget *paLog;
  QPlainTextEdit *mmLog;
  QCheckBox *cbWriteLog;  // "Write log to file"
  TKxButton *bbShowLog;
  TKxButton *bbCopy;
  TKxButton *bbClear;
  TKxButton *bbStart;
  TKxButton *bbStop;
  TKxButton *bbMenu;
  TKxButton *bbQuit;
  QMenu *pmSettings;
  QAction *pmiStartup;
  QAction *pmiDefaultSize;
  QAction *pmiHelp;
  QAction *pmiInfo;
  QMenu *pmTaskbar;
  QAction *pmiBorvane;
  QAction *pmiStartImm;
  QAction *pmiStartStop;
  QAction *pmiProg;
  QAction *pmiQuit;
  QTimer *tmStart;
  TStartScreen *StartScreen = nullptr;

 Q_SIGNALS:
  // The window was closed for good (not into the notification area): the
  // program ends.
  void Closed();

 protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  // The builders of the window's parts (DirectMainControls.cpp).
  void BuildControls();
  void BuildImages();
  QLayout *BuildDirectoryList();
  QGroupBox *BuildTaskBox();
  QGroupBox *BuildMonitorBox();
  QWidget *BuildLogPanel();
  QLayout *BuildButtonRow();
  void ConnectControls();
  void BuildMenus();
  void ConnectRun();
  void FormCreate(const QStringList &Args);
  void ReadCommandLine(const QStringList &Args);
  void LoadTasks(const TWatchdogSettings &Settings);
  void MonitoringChanged(bool On);
  void Ticked(const QString &CountText, const QString &Countdown);
  void StatusChanged(TTaskBarStatus Status);
  void ShowCountdownColors(bool Waiting);
  void TaskTickChanged(QListWidgetItem *Item);
  // Whether a task is ticked for monitoring (or away for now with its tick).
  bool AnyTaskToMonitor() const;
  // Start (and its notification menu item) only while something can be monitored.
  void UpdateStartState();
  void SelectionChanged();
  void BakCountChanged();
  bool HasTrayIcon() const;
  void MoveToTray();
  void ShowEditResult(int Result);
  void RecheckEditedTask(TMonTask &Task);
  QIcon TaskIcon(const TMonTask &Task) const;
  QString Caption() const;
  TTaskDefaults Defaults() const;

  std::unique_ptr<TMonitorRun> FRun;
  bool FFirstShow = true;
  bool FClosing = false;
  bool FRefreshing = false;
  bool FEditing = false;  // the main program edits a task
  int FIntervalUnit = 1;
};
