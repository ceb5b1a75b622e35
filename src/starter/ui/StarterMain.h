#pragma once
// BvStarter's main window, "Start Borvane under different user account": the
// backup groups are edited here (the current group chosen in a combo box, its
// account, password mode, task files and run settings in the controls), a
// group is started, and shortcuts, scheduled tasks, the logs, the mail
// settings and other programs under the group's account are reached from its
// buttons. Groups, settings, command line and the runs themselves belong to
// the window-free TStarterRun; the window shows a group and stores it back.
#include "starter/StarterRun.h"
#include "ui/viewer/ViewerPrint.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class TAppDialog;
class TKxButton;
class TNumUpDown;
class TRangeEdit;
class TShortcutDialog;
class TTaskScheduleDialog;
class TSvgIconList;
class TWinTaskScheduler;
namespace MailDlg {
class TMailDialog;
}

// Seconds after which a message of an unattended run closes by itself.
inline constexpr int UnattendedMessageDelay = 60;

class TMainForm : public QWidget {
  Q_OBJECT
 public:
  // Builds the window and does what its creation does: folders, command line
  // (Args without the program), settings files and settings, the mailer, the
  // connection to the scheduled tasks.
  explicit TMainForm(const QStringList &Args, QWidget *parent = nullptr);
  ~TMainForm() override;

  // The unattended run ("force"): true when the program ends without showing
  // the window (also reports a missing backup program).
  bool CheckForce();
  TStarterRun &Run() { return FRun; }
  QString Caption() const;

  // ---- the current group in the controls
  TTaskProperties *CurrentGroup() const;
  void ShowGroup(int Index);
  void StoreGroup();
  void UpdateDelayControls();
  // The password choices are there only for an account other than the own.
  void UpdatePasswordControls();
  // Writes BvStarter.ini (the window's place and size too); a write error is
  // shown. True when written.
  bool SaveToIni();

  // ---- handlers
  void cbTasksCloseUp(int Index);
  void bbNewGroupClick();
  void bbEditGroupsClick();
  void rbPwdFixedClick();
  void btnUserPwdClick();
  void lbTasksDblClick();
  void bbAddTaskClick();
  void bbRemTaskClick();
  void MoveTask(int Step);
  void rgStatusClick();
  void cbDelayClick();
  void bbLogDirClick();
  void bbShowPbLogClick();
  void bbShowLogClick();
  void cbMailClick();
  void MailBtnClick();
  void bbStartClick();
  void bbNewWinTaskClick();
  void bbEditWinTaskClick();
  void bbDesktopClick();
  void bbStartAppClick();
  void bbInfoClick();

  // The command line a new shortcut or task starts from: "ini" when the
  // program was started with it, and the run log.
  QStringList StartingCommandLine() const;
  // The desktop launcher for a shortcut name.
  static QString DesktopLinkName(const QString &Name);

  // ---- seams (tests): file dialogs
  std::function<QStringList(const QString &Dir, const QString &Title, const QString &Filter)> ChooseTaskFiles;
  std::function<QString(const QString &Dir, const QString &Title, const QString &Filter)> ChooseLogFile;
  // The scheduled-task wizard on BvStarter's tasks: a new task of that name
  // with the command line; or the choice among the existing ones. Both give
  // the wizard's modal result (mrRetry: the account was refused, asked again;
  // mrNo: there is no task of BvStarter). Set to TaskWizard at creation;
  // without them the window offers no scheduled tasks.
  std::function<int(const QString &Name, const QStringList &CmdLine)> NewTaskWizard;
  std::function<int()> EditTaskWizard;

  // ---- fields of the window
  QString UserPwd;  // password of the current group while it is edited
  TPrinterSettings PrtSettings;
  std::unique_ptr<TWinTaskScheduler> TaskScheduler;
  int TaskSchedStatus = 0;
  TShortcutDialog *ShortcutDialog;
  TTaskScheduleDialog *TaskWizard;
  TAppDialog *AppDialog;
  MailDlg::TMailDialog *MailDialog;

  // ---- controls (objectName = member name)
  TSvgIconList *imlGlyphs;
  QLabel *laVersion;
  QGroupBox *gbGroup;
  QLabel *laGroup;
  QComboBox *cbTasks;
  TKxButton *bbNewGroup;
  TKxButton *bbEditGroups;
  QLabel *laAccount;
  QLineEdit *edAccount;
  QRadioButton *rbPwdPrompt;
  QRadioButton *rbPwdFixed;
  TKxButton *btnUserPwd;
  QLabel *laTasks;
  QListWidget *lbTasks;
  TKxButton *bbAddTask;
  TKxButton *bbRemTask;
  TKxButton *UpBtn;
  TKxButton *DownBtn;
  TKxButton *bbEdit;
  QWidget *paSettings;
  QGroupBox *rgStatus;
  QList<QRadioButton *> rbStatus;
  QWidget *paStat;
  QLabel *laWait;
  TRangeEdit *reWait;
  TNumUpDown *udWait;
  QLabel *laWaitUnit;
  QCheckBox *cbSplash;
  QCheckBox *cbSound;
  QCheckBox *cbRunAs;
  QCheckBox *cbParallel;
  QCheckBox *cbDelay;
  TRangeEdit *reDelay;
  TNumUpDown *udDelay;
  QLabel *laDelayUnit;
  QLabel *laLogDir;
  QLineEdit *edLogDir;
  TKxButton *bbLogDir;
  TKxButton *bbShowPbLog;
  TKxButton *bbShowLog;
  QCheckBox *cbMail;
  TKxButton *MailBtn;
  TKxButton *bbStart;
  TKxButton *bbNewWinTask;
  TKxButton *bbEditWinTask;
  TKxButton *bbDesktop;
  TKxButton *bbStartApp;
  TKxButton *bbHelp;
  TKxButton *bbInfo;
  TKxButton *bbQuit;

 protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  void BuildControls();
  QGroupBox *BuildGroupBox();
  QWidget *BuildSettingsPanel();
  QGroupBox *BuildStatusGroup(QWidget *Parent);
  QWidget *BuildLogRow(QWidget *Parent);
  QLayout *BuildButtonRow();
  void ConnectControls();
  void WireQuestions();
  void WireTaskWizard();
  void FormCreate(const QStringList &Args);
  void FormShow();
  // The text F11 shows for the focused control.
  QString FocusedHint() const;
  int StatusIndex() const;
  void SetTaskButtons();
  // Asks for a new fixed password; false when cancelled.
  bool AskUserPassword();
  // Runs the dialog for a new shortcut or task; false when cancelled.
  void RunNewTaskWizard(const QString &Name, const QStringList &CmdLine);
  int RunEditTaskWizard();
  bool ExecuteShortcutDialog(const QString &Title, const QString &Caption, bool ShowLock, QString &Name,
                             QStringList &CmdLine, const QString &Prompt);

  TStarterRun FRun;
  bool FFirstShow = true;
  // The group offered when there was none: written only once it is filled in.
  const TTaskProperties *FPlaceholder = nullptr;
};
