#pragma once
// The desktop shortcut dialog: the name and description of a launcher on the
// desktop that starts one of the suite's programs unattended, and the options
// it starts it with (DesktopIconOptions.h). The dialog edits an option string;
// the caller writes the launcher (CreateDesktopShortcut below).
//
// Mailkeep, a profile's backup:
//   QString name = "Backup tb-default-release", desc = ..., options = GetPromptOptions(false);
//   if (!EditDesktopShortcut(Tr("Backup mail data"), QuoteIfNeeded(profile, " "), name, desc, options)) return;
//   ... ask before replacing DesktopShortcutFile(name) when it exists ...
//   int rc = CreateDesktopShortcut(name, PrgPath + PrgName, {profileName}, options, {}, JobDir, desc, false);
//   if (rc < 0) ErrorDialog(Tr("Error creating desktop shortcut!") + "\r\n" + SystemErrorMessage(rc));
// BvPlaner, a schedule (with the choice of running as administrator):
//   int runAs = 0, autoTask = -1;
//   if (ShowDesktopIconDialog(caption, QuoteIfNeeded(schedule, " "), QString(), name, desc, options, runAs, autoTask))
//     CreateDesktopShortcut(name, program, {schedule}, options, {BuildOption("interactive")}, JobDir, desc, runAs == 1);
#include "sched/ui/DesktopIconOptions.h"
#include "ui/forms/BvDialog.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TKxButton;
class TRadioGroup;
class TSvgIconList;

class TDesktopIconDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TDesktopIconDialog(QWidget *parent = nullptr);

  // ACaption: the window's caption. ATasks: the tasks the shortcut runs,
  // separated by blanks, a task holding blanks in double quotes. AAutoTasks: a
  // comma text of automatic tasks, each a number, ":" and a name (empty: no
  // choice of automatic tasks). Shortcut, Description and Options are read
  // and, on OK, replaced. RunAsStat below 0 hides "Run as administrator",
  // else it receives 1 when ticked and 0 when not. AutoTask receives the
  // chosen automatic task: -1 none, 0 all tasks on request, n task n. True on
  // OK; Cancel changes nothing.
  bool Execute(const QString &ACaption, const QString &ATasks, const QString &AAutoTasks, QString &Shortcut,
               QString &Description, QString &Options, int &RunAsStat, int &AutoTask);

  // The state the controls show, and the option string it gives.
  TDesktopIconOptions CurrentOptions() const;
  void ShowOptions(const TDesktopIconOptions &Options);

  TSvgIconList *imlGlyphs;
  QLineEdit *edShortcut, *edDescription, *edTasks;
  TKxButton *btAutoTask;
  QComboBox *cbAutoTask;
  TRadioGroup *rgStatus;
  QCheckBox *cbSplash, *cbRunAs, *cbParallel;
  QGroupBox *gbAction;
  QRadioButton *rbNone, *rbStandby, *rbHibernate, *rbLogoff, *rbRestart, *rbShutdown, *rbLockDown, *rbHybridDown;
  QCheckBox *cbAction;
  TKxButton *bbErrorAction;
  TKxButton *OKBtn, *CancelBtn;

  int AutoTaskNr = -1;
  QStringList FOpt;  // options the dialog does not handle
  QString FTask;
  QString FAct;      // caption of the chosen action
  QString FDesc;
  int ActErr = 0;

  // The radio button of an action (TShortcutAction).
  QRadioButton *ActionButton(int Action) const;

 protected:
  void done(int Result) override;

 private:
  QWidget *BuildNameGroup();
  QGroupBox *BuildActionGroup();
  void ShowTasks();
  void FillAutoTasks(const QString &AAutoTasks);
  void PlaceAutoTaskList();
  void AutoTaskClick();
  void AutoTaskCloseUp();
  void ActionClick(int Action);
  void ErrorActionClick();
  void ParallelClick();
  bool FAutoTaskHeading = false;
};

// Runs Execute on a dialog made for the call (owner: the application).
bool ShowDesktopIconDialog(const QString &ACaption, const QString &ATasks, const QString &AAutoTasks, QString &Shortcut,
                           QString &Description, QString &Options, int &RunAsStat, int &AutoTask);
// ShowDesktopIconDialog without automatic tasks and without "Run as administrator".
bool EditDesktopShortcut(const QString &ACaption, const QString &ATasks, QString &Shortcut, QString &Description,
                         QString &Options);

// The launcher file of a shortcut name: <desktop folder>/<Shortcut>.desktop.
QString DesktopShortcutFile(const QString &Shortcut);
// Writes the launcher of a shortcut name on the desktop that starts Program
// with Leading, then the arguments of the option string Options, then
// Trailing, in WorkDir; RunAsAdmin is kept in the launcher (it runs as the
// user). 0, or a negative code for SystemErrorMessage.
int CreateDesktopShortcut(const QString &Shortcut, const QString &Program, const QStringList &Leading,
                          const QString &Options, const QStringList &Trailing, const QString &WorkDir,
                          const QString &Description, bool RunAsAdmin);
