#pragma once
// Pocketsafe's main window: the connected devices with the chosen one's
// details, its folder tree (the selected folders are backed up) and the files
// of the folder clicked, the destination, the options of the backup, the task
// buttons, the log. The device list, the tree, task files and the run itself
// are the window-free TDeviceSession's; the window shows what it reports and
// hands it the user's choices.
//
// A task and "force" on the command line were run before the window was
// made (DeviceTaskRun.h): the window then shows that run's log and the
// devices it found, with its own settings; a task without "force" is loaded.
#include "pocketsafe/DeviceSession.h"
#include "pocketsafe/DeviceTask.h"

#include "TextFilter.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TElidedLabel;
class TKxButton;
class TNewProgressBar;
class TNumUpDown;
class TPortableDeviceManager;
class TPortableDeviceObject;
class TRangeEdit;
class TSvgIconImage;
class TSvgIconList;

// Several programs name their main window alike; the gallery shows them all
// in one process.
namespace pocketsafe {

enum TEditStatus { esNew, esChanged, esSaved };

class TMainForm : public QWidget {
  Q_OBJECT
 public:
  // Builds the window and does what its creation does: folders, settings
  // file, command line (Args without the program). Session: the devices to
  // use, with the log of a run made before the window (tests give their own
  // devices); none: the devices of the system and those the settings file
  // names.
  explicit TMainForm(const QStringList &Args, std::unique_ptr<TDeviceSession> Session = nullptr,
                     QWidget *parent = nullptr);
  ~TMainForm() override;

  TDeviceSession &Session() const { return *FSession; }

  // Glyphs of the small buttons (imlGlyphs) and of the task buttons (imlIcons).
  enum TGlyph { giInfo, giQuery, giSwitchOff, giWarning, giRefresh, giDirSel, giPlaceholder, giFilter, giCopy, giEdit };
  enum TIcon { iiReset, iiOpen, iiSave, iiSaveAs, iiShortcut, iiRun, iiHelp, iiInfo, iiQuit, iiWarning, iiCancel };

  // ---- settings and start
  void ReadSettings();
  // Writes Pocketsafe.ini; a write error is shown. True when written.
  bool WriteSettings();
  // The start timer's work: the device list, then the task given.
  void StartTimerFired();

  // ---- devices, folders, files
  int ReadDeviceList(const QString &Header);
  // The session's device list in the list box, its open device chosen there.
  void ShowDeviceList();
  void SelectDevice(int Index, bool SelectStorages);
  void ShowDeviceInfo();
  void ReadObjectTree(bool Rescan);
  void ShowFolderFiles(int Index);
  void SortFiles(int Column);
  // The object indices of the selected folders, in the order of selection.
  QVector<int> SelectedFolders() const;
  // Selects the tree node of an object (added to the selection).
  bool SelectFolderNode(int ObjectIndex);
  QTreeWidgetItem *NodeOfObject(int ObjectIndex) const;

  // ---- options
  TDeviceRunOptions OptionsFromControls() const;
  void ShowOptions(const TDeviceRunOptions &Options);
  void ShowCompressionControls();
  void ShowFilterText();
  void ShowTimeSlot();
  void ArrangeTimeSlotControls();
  void ReadTimeSlotControls();
  void TimeSlotChosen(int Index);
  void FromDateChanged();
  void ToDateChanged();
  void EditNoCompTypes();
  void EditFilter();
  void InsertPlaceholder();
  void ChooseDestDir();
  void ResetOptions();
  void SetEditStatus(TEditStatus Status);
  TEditStatus EditStatus() const { return FEditStatus; }

  // ---- task files
  void SaveDeviceTask(const QString &FileName);
  bool LoadDeviceTask(const QString &FileName);
  bool SaveDeviceTaskAs();
  // 0 go on, 1 no task to save, 2 cancelled.
  int AskSaveChanges();
  void OpenClicked();
  void SaveClicked();
  void CreateDesktopShortcut();
  // The launcher of the loaded task: "Bv-DevBu-" + its name, on the desktop.
  QString ShortcutLinkName() const;

  // ---- the run
  void StartClicked();
  void RunSelectedFolders();
  bool Running() const;
  void CancelRun();
  void CopyLog();
  void ShowHelpPage();
  void ShowVersionInfo();

  // ---- fields of the window
  QString UserPath;
  QString AppPath;
  QString ProgVersName;
  QString ProgVersDate;
  QString IniName;
  QString BvPath;
  QString TaskName;
  QString TaskFolder;
  TTextFilter FFilter = DeviceNameFilter();
  TTimePeriod TmPeriod;
  QString AktNoComp;  // comma list, sorted, without duplicates
  // "force": the task is run from its file, not through the window; it is
  // not loaded into the controls.
  bool ForceTask = false;
  // The forced run while the window shows it (with a display and without
  // "close"): called once by the start timer, before the devices are shown.
  std::function<void()> ForcedRun;
  bool UseDarkMode = false;

  // ---- seams (tests): the file dialogs and the folder chooser
  std::function<QString(const QString &Dir, const QString &File, const QString &Title)> ChooseOpenFile;
  std::function<QString(const QString &Dir, const QString &File, const QString &Title)> ChooseSaveFile;
  std::function<bool(const QString &Title, const QString &Start, QString &Dir)> ChooseDirectory;

  // ---- controls (objectName = member name)
  TSvgIconList *imlGlyphs = nullptr;
  TSvgIconList *imlIcons = nullptr;
  TSvgIconList *imlHeader = nullptr;
  TSvgIconList *imlBattery = nullptr;
  TSvgIconList *imlTypes = nullptr;
  QLabel *laDevices = nullptr;
  QListWidget *lbDevices = nullptr;
  TKxButton *bbRefresh = nullptr;
  QGroupBox *gbDevice = nullptr;
  QLabel *laManu = nullptr;
  QLabel *laType = nullptr;
  TElidedLabel *laDesc = nullptr;
  QLabel *laPowerCaption = nullptr;  // "Power:", hidden with the line
  QLabel *laPower = nullptr;
  QLabel *laFirmware = nullptr;
  TSvgIconImage *imgBattery = nullptr;
  TSvgIconImage *imgWarning = nullptr;
  QLabel *laObjects = nullptr;
  QTreeWidget *tvObjects = nullptr;
  QLabel *laFiles = nullptr;
  QTreeWidget *lvFiles = nullptr;
  QLabel *laDestDir = nullptr;
  QComboBox *edDestDir = nullptr;
  TKxButton *bbPhDir = nullptr;
  TKxButton *bbDestDir = nullptr;
  QGroupBox *paFileProc = nullptr;
  QCheckBox *cbComp = nullptr;
  QCheckBox *cbZipComp = nullptr;
  QLabel *lbComp = nullptr;
  QListWidget *NoCompList = nullptr;
  TKxButton *bbNoComp = nullptr;
  QGroupBox *gbTimeSlot = nullptr;
  QComboBox *cbTimeSlot = nullptr;
  QLabel *lbFrom = nullptr;
  QDateTimeEdit *FromDate = nullptr;
  QLabel *lbTo = nullptr;
  QDateTimeEdit *ToDate = nullptr;
  QWidget *paDays = nullptr;
  TRangeEdit *reDays = nullptr;
  TNumUpDown *udDays = nullptr;
  QLabel *lbDays = nullptr;
  QGroupBox *gbFilter = nullptr;
  QLineEdit *edFilterMask = nullptr;
  QLabel *lbRegular = nullptr;
  TKxButton *FilterBtn = nullptr;
  QGroupBox *rgOverwrite = nullptr;
  QButtonGroup *OverwriteButtons = nullptr;
  QCheckBox *cbArchive = nullptr;
  TKxButton *bbReset = nullptr;
  TKxButton *bbOpen = nullptr;
  TKxButton *bbSave = nullptr;
  TKxButton *bbSaveAs = nullptr;
  TKxButton *bbShortcut = nullptr;
  TKxButton *bbStart = nullptr;
  TKxButton *bbHelp = nullptr;
  TKxButton *bbInfo = nullptr;
  TKxButton *bbQuit = nullptr;
  QLineEdit *edLastDir = nullptr;
  QLineEdit *edFileCount = nullptr;
  TNewProgressBar *pbFile = nullptr;
  TKxButton *bbCopy = nullptr;
  QPlainTextEdit *meProgress = nullptr;
  QTimer *tmStart = nullptr;

 Q_SIGNALS:
  // The window has closed for good: the program ends.
  void Closed();

 protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  // One builder per part of the window.
  void BuildControls();
  QWidget *BuildDevicePart();
  QWidget *BuildFolderPart();
  QWidget *BuildFilePart();
  QLayout *BuildDestinationRow();
  QGroupBox *BuildFileProcessing();
  QGroupBox *BuildTimeSlot();
  QGroupBox *BuildFilterBox();
  QGroupBox *BuildOverwriteBox();
  QLayout *BuildButtonRow();
  QWidget *BuildLogPart();
  void ConnectControls();
  void SetTabOrder();
  void ConnectSession();
  // Runs ForcedRun once; false when the window closes after it.
  bool RunForcedTask();

  void FormCreate(const QStringList &Args, std::unique_ptr<TDeviceSession> Session);
  void AddFolderNodes(QTreeWidgetItem *Node, const TPortableDeviceObject &Obj);
  void ClearDevice();
  void ShowNoCompTypes();
  void ApplyFileSort();
  void FitDateAndSizeColumns();
  void RunStateChanged(bool Running);
  void ShowFileProgress(qint64 Done, qint64 Total);
  void UpdateCaption(const QString &Task);
  QString FileDialogFilter() const;

  std::unique_ptr<TDeviceSession> FSession;
  TEditStatus FEditStatus = esNew;
  bool FFirstShow = true;
  bool FFilling = false;  // controls are being filled: their changes are no edits
  bool FCloseAfterRun = false;
  QList<QWidget *> FDisabledForRun;  // controls the run switched off
  bool FClosing = false;
  int FSortColumn = -1;  // none: the device's order
  bool FSortDescending = false;
};
}  // namespace pocketsafe
using pocketsafe::TMainForm;
