#pragma once
// Mailkeep's main window "Backup and restore Thunderbird mail data": the
// selected Thunderbird profile and its folder, the backup folder, the settings
// of the profile's backup task on four pages, and the buttons for backup,
// scheduled task, desktop shortcut, restore and moving the mail data.
//
// The window is thin: what it shows lives in TMailkeep (settings, command
// line, task files, the runs and the tools), which the window fills from its
// controls and whose questions it answers with the suite's dialogs.
// TbMain.cpp: creation, showing, settings and closing; TbMainBuild.cpp: the
// controls, one builder per group; TbMainHandlers.cpp: what the controls do;
// TbMainTools.cpp: scheduled task, shortcut, restore and move.
#include "mailkeep/MailkeepRun.h"

#include "ui/viewer/ViewerPrint.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTabWidget;
class TCheckGroupBox;
class TKxButton;
class TNumUpDown;
class TRangeEdit;
class TSvgIconList;
class TTaskScheduleDialog;
class TWinTaskScheduler;
class TmMailer;

// Several programs name their main window alike; the gallery shows them all
// in one process.
namespace mailkeep {
class TMainForm : public QWidget {
  Q_OBJECT
 public:
  // Builds the window around Mailkeep (created from the command line and the
  // settings file, TMailkeep::Create); the rest of the creation: icons,
  // printer settings, mailer, look, window position.
  explicit TMainForm(std::unique_ptr<TMailkeep> Mailkeep, QWidget *parent = nullptr);
  ~TMainForm() override;

  TMailkeep &Mk() const { return *FMk; }

  // What showing the window asks first: prerequisites, the profile, mail
  // to import into an empty profile, the backup folder on the first start.
  // False when the window closes instead.
  bool FormShow();
  // Writes the settings file (closing the window does this); an error is shown.
  bool WriteSettings();
  // Where the window's messages and dialogs appear.
  QPoint DialogPos;
  // The connection to the scheduled tasks (made when the window is created)
  // and its result; the wizard works on it once the window is shown.
  std::unique_ptr<TWinTaskScheduler> TaskScheduler;
  int TaskSchedStatus = 0;
  TTaskScheduleDialog *Wizard;

  // ---- profile and folders
  bool SelectProfile(QString &AProfile);
  // The selected profile's files and the window's profile fields.
  void ProfileSelected();
  void ShowProfile();
  void bbProfileClick();
  void bbShowFilesClick();
  void leBackupDirChange(const QString &Text);
  void btDestClick();
  void btnVolumeClick();
  void btnPlaceholderClick();

  // ---- backup task
  // Loads the task file of the profile into Mk().Task and the controls.
  void ReadBackupTask();
  void TaskToControls();
  void bbShowLogClick();
  void bbBackupClick();
  void gbEncryptClick();
  void cbFixPwdClick();
  void btnCryptPasswordClick();
  void cbSyncClick();
  void cbMailClick();
  void MailBtnClick();
  void cbxStatusCloseUp();
  void bbEditFilesClick();
  void bbEditTypesClick();
  // Edits a comma list of filter expressions in the list editor ("Default"
  // restores Defaults); true for OK.
  bool EditFilterList(const QString &Title, QString &List, const QString &Defaults);

  // ---- tools
  void bbWinTaskClick();
  // The wizard for the profile's task (Index: its 1-based place, 0 a new one),
  // shown again while the account is refused.
  void EditScheduledTask(int Index);
  void bbBackupShortcutClick();
  void bbRestoreClick();
  void bbMoveClick();
  void bbHelpClick();
  void bbInfoClick();
  void bbQuitClick();

  void ShowError(const QString &Text);

  QString ProgVersDate;
  TPrinterSettings PrtSettings;
  TmMailer *mMailer = nullptr;

  // ---- controls (objectName = member name)
  TSvgIconList *imlGlyphs;  // 24 px
  TSvgIconList *imlIcons;   // 32 px
  QWidget *paTop;
  QLabel *laProfile;
  QLineEdit *leProfile;
  TKxButton *bbProfile;
  TKxButton *bbShowFiles;
  QLabel *laMailDir;
  QLineEdit *leMailDir;
  QLabel *laBackupDir;
  QLineEdit *leBackupDir;
  TKxButton *btDest;
  TKxButton *btnVolume;
  TKxButton *btnPlaceholder;
  QGroupBox *gbBackup;
  QTabWidget *pcBackup;
  QWidget *tsSettings;
  QWidget *tsOptions;
  QWidget *tsStatus;
  QWidget *tsSelections;
  QCheckBox *cbCalendar;
  QCheckBox *cbNoComp;
  QCheckBox *cbSync;
  QCheckBox *cbSyncRecycle;
  QGroupBox *rgLog;
  QRadioButton *rbLogShort;
  QRadioButton *rbLogLong;
  TKxButton *bbShowLog;
  TCheckGroupBox *gbEncrypt;
  QCheckBox *cbFixPwd;
  TKxButton *btnCryptPassword;
  QCheckBox *cbMail;
  TKxButton *MailBtn;
  QLabel *laStatus;
  QComboBox *cbxStatus;
  QWidget *paWait;
  QLabel *laWait;
  TRangeEdit *reWait;
  TNumUpDown *udWait;
  QLabel *laSeconds;
  QCheckBox *cbStatusOnTop;
  QLabel *laExclFiles;
  QListWidget *lbExclFiles;
  TKxButton *bbEditFiles;
  QLabel *laExclTypes;
  QListWidget *lbExclTypes;
  TKxButton *bbEditTypes;
  TKxButton *bbBackup;
  TKxButton *bbWinTask;
  TKxButton *bbBackupShortcut;
  QGroupBox *gbRestore;
  TKxButton *bbRestore;
  QGroupBox *gbTools;
  TKxButton *bbMove;
  QWidget *paBottom;
  QLabel *laProg;
  TKxButton *bbHelp;
  TKxButton *bbInfo;
  TKxButton *bbQuit;

 Q_SIGNALS:
  // Showing the window has asked its questions; the window is ready for use.
  void Ready();
  // The window has closed: the program ends.
  void Closed();

 protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  void BuildControls();
  QWidget *BuildTopPanel();
  QGroupBox *BuildBackupGroup();
  QWidget *BuildSettingsPage();
  QWidget *BuildOptionsPage();
  QWidget *BuildStatusPage();
  QWidget *BuildSelectionsPage();
  QWidget *BuildBottomPanel();
  void ConnectControls();
  void SetTabOrder();
  void FormCreate();
  void WireDialogs();
  void ShowFilterLists();
  void ShowFocusedHint();
  // The controls are switched off while the backup program or a tool works.
  void SetBusy(bool Busy);
  // The status-window choices go to Mk() as they change.
  void StatusChanged();
  // A task setting changed by the user.
  void TaskChanged();
  int SelectAnswer(const TSelectRequest &Request);
  QString ChooseDirectory(const QString &Title, const QString &StartDir, const QString &HomeDir);
  // The suite's new-password dialog for the fixed password; false for Cancel.
  bool AskCryptPassword(QString &Password);
  // Asks for the fixed password of a ticked "Use fixed password"; Cancel unticks it.
  void AskFixedPassword();
  // The key button changes a fixed password that is set: both boxes ticked
  // and a password there.
  void UpdateCryptPasswordButton();
  // Opens the mail dialog; true for OK.
  bool EditMailSettings();

  std::unique_ptr<TMailkeep> FMk;
  bool FShown = false;
  bool FLoading = false;  // controls are being set from the task
};
}  // namespace mailkeep
using mailkeep::TMainForm;
