#pragma once
// BvStarter's non-visual main part: its command line, its settings, and the
// runs of its backup groups with the main backup program under the account a
// group names, interactively from the window or unattended ("force"): the run
// log, the lock screen, terminating other programs, and the end action.
//
// The window and the dialogs sit on top; what the run needs from them
// (questions, error messages, waiting with the window alive) comes through
// TStarterUi, so an unattended run works without any window.
#include "StarterSettings.h"
#include "WindowList.h"
#include "platform/RunAsUser.h"
#include "platform/Session.h"
#include "suite/BackupResult.h"
#include "suite/EndActionButton.h"
#include "suite/RunExit.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TmMailer;

// Answers of TStarterUi::SelectAction.
enum : int {
  // The prompt was cancelled: nothing runs.
  SelectActionCancelled = -1,
  // Nobody could be asked (no display): the command line's choices stand.
  SelectActionNotAsked = -2,
  // Added to the button's index when "Terminate all running programs" is ticked.
  SelectActionTerminateFlag = 256,
};

// Answers of TStarterUi::QueryPassword.
enum : int {
  PasswordCancelled = 0,  // a person cancelled the question
  PasswordGiven = 1,
  PasswordNotAsked = 2,  // nobody could be asked (no display)
};

struct TStarterUi {
  // Asks for the password of a group's account: one of the answers above.
  // Without one nobody can be asked.
  std::function<int(const QString &Prompt, QString &Password)> QueryPassword;
  // The after-backup action question of "prompt" (Caption names the groups):
  // the button (suite/EndActionButton.h) plus SelectActionTerminateFlag, or
  // one of the values above. Without one the command line's choices stand.
  std::function<int(const QString &Caption)> SelectAction;
  // Shows an error and returns once it is confirmed (or answered by itself when
  // nobody is there). Without one, errors go to standard error.
  std::function<void(const QString &Text)> ShowError;
  // Waits Ms milliseconds while the window stays alive. Without one the run
  // sleeps and processes pending events.
  std::function<void(int Ms)> Pause;
  // Tells what went wrong in an unattended run besides the log, which may be
  // switched off: a scheduled task's standard error ends up in the journal.
  // After errors, the end action that follows anyway is told too. Without
  // one, the text goes to standard error.
  std::function<void(const QString &Text)> Tell;
};

// What terminating other programs needs from the desktop.
struct TDesktopAccess {
  // The application windows (visible, with a title); false when they cannot be
  // listed (Reason says why).
  std::function<bool(QList<TTopWindow> &Windows, QString &Reason)> GetTopWindowList;
  // Asks a window to close as its close button would; false when it cannot be asked.
  std::function<bool(quint32 Window)> CloseWindow;
  // Ends the program that made a window, when at that moment it still is a
  // process of this user that holds the window's connection to the display
  // and every other one the display counts for its number (EndWindowProgram).
  std::function<TEndResult(quint32 Window, qint64 ProcessId)> TerminateProcess;
  // The parent of a process; 0 for none.
  std::function<qint64(qint64 ProcessId)> ParentProcessId;
  // The leader of this program's login session; 0 when unknown.
  std::function<qint64()> SessionLeader;
  // What the program behind a window is checked against before it is ended.
  std::function<TEndGuard()> EndGuard;
};

class TStarterRun {
 public:
  TStarterRun();
  ~TStarterRun();
  TStarterRun(const TStarterRun &) = delete;
  TStarterRun &operator=(const TStarterRun &) = delete;

  // ---- what the main form's creation sets up --------------------------------
  QString ProgVersName;  // program name with its version in parentheses
  QString ProgVersDate;  // file date of the program
  QString AppPath;       // the suite's folder below the application-data folder
  QString UserPath;      // the user's documents folder
  QString ProgPath;      // the installation prefix
  QString JobDir;        // default folder of task files
  QString IniName;       // BvStarter.ini
  QString MainIniName;   // Borvane.ini
  QString LogName;       // the run log
  QString BvPath;        // the main backup program; empty when it is not installed
  QString AIniPath;      // folder of a settings file given with "ini", else empty
  QString LastTask;      // the first group named on the command line
  QString ConfigList;    // every group named on the command line, joined by ","
  int TaskIndex = -1;    // the current group of the window, -1 for none

  // ---- the command line --------------------------------------------------------
  QString IniOption;  // the value of "ini" as given
  bool Force = false;
  bool TermProgs = false;
  bool WriteLog = false;
  bool ActPrompt = false;
  bool FLockScreen = false;
  bool UseDarkMode = false;
  TDownMode LogOffMode = dmNone;
  TSuspendMode SuspendMode = smNone;
  // Why the command line cannot be followed (an unknown end action; with
  // "force" also an option that names none of the program's, lacks its value
  // or fits several, see suite/UnattendedOptions.h); the program then runs
  // nothing and ends with reNotRun.
  QString CommandLineError;

  TStarterSettings Settings;

  // ---- a run ----------------------------------------------------------------------
  QStringList LogList;  // lines of the run log
  int ErrCount = 0;     // errors logged in the current unattended run
  // How the last unattended run ended (TRunExit), the program's exit code.
  int ExitCode = reDone;

  TStarterUi Ui;
  TDesktopAccess Desktop;
  // Pause after each start of a parallel group, and before the one retry of
  // writing the run log (milliseconds).
  int StartSpacingMs = 500;
  int LogRetryDelayMs = 2000;
  // How long programs asked to close their windows get before they are ended,
  // and how often the windows are looked at meanwhile (milliseconds).
  int CloseWaitMs = 10000;
  int CloseCheckMs = 250;

  // Everything the main form's creation does besides its controls: folders, the
  // backup program, the command line, the settings files and the settings. Args
  // are the program's arguments without its name.
  void Create(const QStringList &Args);
  // Reads the command line into the fields above (defaults first).
  void ReadCommandLine(const QStringList &Args);

  // The backup program's command line for a group (the program, then its
  // options), without task files. Empty for an unknown group.
  QStringList BuildCommandLine(int GroupIndex) const;
  // Starts CmdLine under the account ("DOMAIN\user" or "user"); false with
  // ErrText on failure.
  bool StartAsUser(const QString &User, const QString &Pwd, TUserProcess &Process, QString &ErrText,
                   const QStringList &CmdLine, int *ErrorCode = nullptr);
  // Waits up to 100 ms: -1 still running, brDone ended without error, else the
  // backup program's result (its exit code's low byte, ErrText telling it) or
  // brWaitFailed.
  int CheckProcess(TUserProcess &Process, QString &ErrText);
  // Starts CmdLine under the account and waits for it, processing events; the
  // result as CheckProcess, brStartFailed when it could not be started.
  int RunAndWait(const QString &User, const QString &Pwd, QString &ErrText, const QStringList &CmdLine);
  // Runs the enabled task files of a group. False only when the password
  // question was cancelled; a group whose password nobody can be asked for is
  // reported as not run.
  bool RunGroup(int GroupIndex, bool Interactive);
  // Opens a task file of a group (TaskIndex; the first one when negative) in
  // the backup program's task editor, as the group's account, and waits for it.
  // Errors are shown.
  void EditTask(int GroupIndex, int TaskIndex);

  // Starts a program as the account without waiting for it. AppPath is its
  // command line: the program (in double quotes when its path holds blanks),
  // then its arguments. Empty when it started, else the message to show.
  QString StartApplication(const QString &User, const QString &Pwd, const QString &AppPath);

  // The unattended run ("force"): true when the program is to end without its
  // window, ExitCode then telling how it went. Also reports a missing backup
  // program at every start, and refuses a command line it cannot follow
  // before anything else (true then, also without "force").
  bool CheckForce();
  // Closes the application windows of other programs: each is asked to close
  // through the window manager first, and the programs that made the windows
  // still there after CloseWaitMs (as the X server knows them) are ended,
  // each only when Desktop.EndGuard finds nothing against it (EndRefusal)
  // and, as it is signalled, it still is a process of this user that holds
  // the window's connection to the display and every other one the display
  // counts for its number (Desktop.TerminateProcess): else it was only asked
  // to close.
  // Spared (SpareReason) are the windows of this program, of the programs
  // that started it (a terminal, a task runner), of the login session's
  // leader, the X server, the window manager, docks, panels and desktops.
  // Each window spared, closed, program ended and refusal is logged.
  void TerminatePrograms(bool Interactive);
  // The processes TerminatePrograms spares.
  QList<qint64> SparedProcesses() const;
  // Appends the run log to LogName (one retry); false when it was not written.
  bool WriteRunLog();
  // Mails the run log as the error report (see StarterMail.h); false when the
  // mailer could not deliver it (told on standard error).
  bool SendErrorMail();
  // The mailer of the error report, created with the program's trusted roots.
  TmMailer &Mailer();

 private:
  void ShowError(const QString &Text);
  void Pause(int Ms);
  // An error of an unattended run: logged, counted and told (Ui.Tell).
  void LogError(const QString &Text, const QString &Detail = QString());
  // A line of the run log under an entry ("      " + Text).
  void LogDetail(const QString &Text);
  // Tells a line of an unattended run besides the log (Ui.Tell, else standard error).
  void Tell(const QString &Text);
  // Appends Lines to LogName; false when they were not written.
  bool AppendToRunLog(const QStringList &Lines);
  // The passwords of this run, kept out of the error report.
  QStringList Secrets() const;
  // An error of a group run: logged in an unattended run, shown otherwise.
  void Report(const QString &Text, bool Interactive);
  // Reports how a backup program of group G ended (Text tells it), unless
  // that needs no word: it went well, it was stopped with the run, or its
  // own status window has shown the errors.
  void ReportResult(const TTaskProperties &G, int Result, const QString &Text, bool Interactive);
  // The task files of a parallel group, one process each: started in turn,
  // then waited for together; a stop asks those still running to stop.
  void RunParallel(const TTaskProperties &G, const QStringList &Base, const QString &Pwd, bool Interactive);
  // The password a group runs with: PasswordGiven with Pwd (empty for the own
  // account), PasswordCancelled, or PasswordNotAsked (the group was reported
  // as not run).
  int GroupPassword(const TTaskProperties &G, bool Interactive, QString &Pwd);
  // The steps of the unattended run, in the order CheckForce takes them.
  // The backup program is there; its absence is shown at every start.
  bool CheckPrerequisites();
  // Asks for the action after the backups ("prompt"); false when cancelled.
  bool AskForAction();
  // A new run: its log begins, its counters start at zero.
  void BeginRun();
  // Other programs ended ("terminate") and the screen locked ("lock"), as asked.
  void PrepareSession();
  // Runs the groups of ConfigList in turn.
  void RunGroups();
  // The log's end line and the notice of the end action.
  void LogEnd();
  // The run log written ("logmode") and, after errors, mailed.
  void ReportRun();
  // The end action, once; its failure joins the log and is shown. False when it failed.
  bool RunEndAction();
  // Ends the programs that stayed after their windows were asked to close.
  void EndPrograms(const QList<TTopWindow> &Open, const TEndGuard &Guard, bool Interactive);
  // The exit code of a run that got through its groups.
  int RunExitCode(bool EndActionFailed) const;
  // The end of a run that a stop signal cut short: the log's end line and
  // the stop, the log written and mailed as after errors, no end action.
  void FinishStoppedRun();
  // The end of a run stopped after its log was written: while the log was
  // mailed or the end action waited for the login manager.
  void FinishStoppedAfterReport();

  std::unique_ptr<TmMailer> FMailer;
  // Passwords typed for groups in this run.
  QStringList FTypedPasswords;
  // Of this unattended run: backup program processes started, starts that
  // failed, and whether a person cancelled it.
  int FStarted = 0;
  int FStartFailures = 0;
  bool FCancelled = false;
};

// The arguments of a command typed as one text: items separated by blanks, an
// item in double quotes may hold blanks.
QStringList SplitCommandText(const QString &Text);

// Whether starting a program as the account needs its password: not for the
// account this program runs as, which is started without su.
bool AccountNeedsPassword(const QString &Account);

// The date and time of the run log's start and end lines.
QString RunLogTimeText();
