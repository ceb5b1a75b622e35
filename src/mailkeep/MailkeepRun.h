#pragma once
// Mailkeep's non-visual main part: what the main window holds besides its
// controls, its creation from the settings and the command line, and the
// backup run through the main backup program, interactive or unattended.
//
// Mailkeep copies no mail itself. It writes the backup-task file of the
// profile, records the profile in the backup folder's "bu-profiles.ini",
// starts the main backup program with the task file and waits for it, turns
// its exit code into a message and, after an unattended run, carries out the
// requested end action (shut down, restart, log off, standby, hibernate).
//
// The main window owns one TMailkeep and fills Ui with its message dialogs;
// an unattended run never shows the window.
#include "MailkeepSettings.h"
#include "ProfileList.h"
#include "TaskFiles.h"
#include "platform/Session.h"
#include "suite/BackupResult.h"
#include "suite/RunExit.h"

#include <QString>
#include <QStringList>

#include <functional>

// The word that tells the main backup program who started it ("startapp").
inline const QString MailkeepStartAppWord = QStringLiteral("mailkeep");

// Flag of a selection's answer: its check box was ticked.
inline constexpr int SelectAnswerChecked = 0x100;
// The buttons of the restore's questions.
enum : int { rbOtherDirectory = 0, rbContinue = 1 };

// A question with buttons of its own (the suite's selection dialog).
struct TSelectRequest {
  QString Title;  // empty: the window's caption
  QString Caption;
  bool Warning = false;  // a warning; else a confirmation
  QStringList Buttons;
  QString Option;        // text of a check box; empty: none
  // The button focused at start; SelectAnswerChecked added ticks the box.
  int PreSelection = 0;
};

// What the run and the tools need from the window and its dialogs. Every
// question has a safe answer when nobody is there to give one: No, Cancel.
struct TMailkeepUi {
  // Shows an error and returns once it is confirmed (or answered by itself
  // when nobody is there). Without one, errors go to standard error.
  std::function<void(const QString &Text)> ShowError;
  // Asks to insert the medium of a volume that is not there: true for
  // "Retry". Without one, the volume counts as missing at once.
  std::function<bool(const QString &Text)> AskRetry;
  // Shows an information. Without one it goes to standard output.
  std::function<void(const QString &Text)> ShowInfo;
  // A question answered Yes (true) or No.
  std::function<bool(const QString &Text)> Confirm;
  // The index of the button pressed, SelectAnswerChecked added when the
  // check box was ticked; -1 for Cancel.
  std::function<int(const TSelectRequest &Request)> Select;
  // The directory chooser: the folder chosen, empty for Cancel.
  std::function<QString(const QString &Title, const QString &StartDir, const QString &HomeDir)> ChooseDirectory;
  // The profile's folder changed (restore elsewhere, move): the window shows it.
  std::function<void()> ProfileChanged;
};

class TMailkeep {
 public:
  TMailkeep();
  TMailkeep(const TMailkeep &) = delete;
  TMailkeep &operator=(const TMailkeep &) = delete;

  // ---- folders and files
  QString UserPath;    // the user's documents folder, with trailing "/"
  QString AppPath;     // the suite's settings folder below the application-data folder, with "/"
  QString IniName;     // the program's own settings file
  QString JobDir;      // the task folder, with trailing "/"
  QString BvPath;      // the main backup program; empty when it was not found
  QString TbApp;       // Thunderbird's data folder (holds profiles.ini), with trailing "/"
  QString BuTaskName;  // backup-task file of the selected profile
  QString ReTaskName;  // restore-task file of the selected profile

  // ---- the profile and the backup folder
  QString MailProfile;  // name of the selected profile
  QString MailDir;      // folder of the selected profile
  QString DestDir;      // the backup folder as entered (volume label and placeholders allowed)
  QString RealDir;      // DestDir with a volume-label path resolved to its mount point
  TProfileList ProfileList;
  bool ProfFound = false;  // profiles were found at start

  // ---- the task's settings (task note, log folder, "backupdir", drive
  // pattern, exclusions, counters, mail, encryption, options)
  TMailTaskSettings Task;

  // ---- command line
  bool Force = false;        // "force": unattended run
  bool UseDarkMode = false;  // "dark"
  // "end:lockdown". The unattended run does not lock the screen for it: the
  // run shows nothing that a lock would protect, and the end action that
  // follows shuts the computer down anyway.
  bool FLockScreen = false;
  TDownMode LogOffMode = dmNone;
  TSuspendMode SuspendMode = smNone;
  int StatusPrompt = DefaultStatusPrompt;  // "prompt"
  int WaitDelay = DefaultWaitDelay;        // "wait"
  // "erractions": the kinds of error (TErrorActionBit) on which the end
  // action of an unattended run is skipped.
  int ErrActions = 0;
  // Why the command line cannot be followed; nothing runs then.
  QString CommandLineError;

  // ---- what the window's status-window controls hold: the list of modes,
  // the seconds and "Show always on top". An unattended run leaves them as
  // the settings file set them and never shows the window.
  int StatusIndex = DefaultStatusPrompt;
  int WaitTime = DefaultWaitDelay;
  bool StatusOnTop = false;

  // ---- settings file
  TMailkeepConfig Config;
  // The window is shown: errors appear at its position without the program's name.
  bool WindowVisible = false;

  TMailkeepUi Ui;

  // How the unattended run ended (TRunExit), the program's exit code, so that
  // whoever started it (the task runner, a script) learns of a failure: the
  // first failure of the run stays, reDone only when the backup went well.
  int ExitCode = reDone;
  // The kinds of error (TErrorActionBit) the backup met: those of the main
  // backup program's results, and Mailkeep's own failures as the kind they
  // are (no profiles: the source; the task folder or file: the task; the
  // backup folder: the destination; a damaged task: its configuration; the
  // backup program missing, the profile list not written: other errors).
  int ErrorKinds = 0;

  // The non-visual part of the main window's creation: folders, the main
  // backup program, Thunderbird's profiles, the command line (Args without
  // the program name), the task folder, the settings file and the profile
  // this run works on. The language start-up must have run before.
  void Create(const QStringList &Args);

  // An unattended run: returns false at once without "force"; otherwise runs
  // the backup of the profile (when the prerequisites hold and the profile
  // exists), then the end action (unless "erractions" names the kind of an
  // error the backup met), and returns true: the program then ends
  // without showing its window. A command line it cannot follow is refused
  // first, with or without "force" (true, reNotRun).
  bool CheckForce();

  // Profiles found, the main backup program found, the task folder there
  // (it is created). The first failure is shown and gives false; Failure
  // then says how a run ends for it (TRunExit).
  bool CheckPrerequisites(int *Failure = nullptr);
  // Records how the run ended, unless an earlier failure was recorded.
  void RunFailed(int Code);
  // The end action is skipped: the backup met an error of a kind that
  // "erractions" names.
  bool EndActionSkipped() const;

  // Writes the backup-task file of the profile with the window's settings;
  // false, with the message, when it cannot be written.
  bool SaveBackupTask(const QString &TaskFile, bool Unattended);

  // Writes the task, records the profile in the backup folder and runs the
  // main backup program. Unattended: the folder of "backupdir" wins over the
  // window's backup folder, and the options come from the command line.
  // Returns how it ended (TRunExit); every failure has been shown.
  int StartBackup(const QString &TaskFile, bool Unattended);

  // The options "prompt", "wait", "status", "hide" and "force" for the main
  // backup program, each one argument: from the command line ("prompt" and
  // "wait") when FromCommandLine is set, else from the window's controls.
  // The seconds are left out for the modes that close no status window by
  // themselves. Also the options that scheduled tasks and shortcuts give
  // Mailkeep (there with FromCommandLine false).
  QStringList GetPromptOptions(bool FromCommandLine) const;

  // The whole argument list for a backup of TaskFile.
  QStringList BuildBackupArguments(const QString &TaskFile, bool Unattended) const;
  // The argument list of a restore run.
  static QStringList BuildRestoreArguments(const QString &RestoreTaskFile);

  // Starts Program with Arguments (standard streams on /dev/null), waits for
  // it while the window keeps working, and reports a failure: 0 success, the
  // program's own result (the low byte of its exit code), brStartFailed or
  // brWaitFailed. A stop signal (an unattended run catches them) asks the
  // program to stop too (suite/RunStop.h): brStopped, its result unreported.
  int RunBackupProgram(const QString &Program, const QStringList &Arguments);

  // Every message of the run goes through here.
  void ShowError(const QString &Text);
  // A line on standard error after the program's name, never a dialog: what
  // nobody needs to confirm, such as the stop of a run, which must not wait
  // for a click.
  void Tell(const QString &Text);
  // The dialogs of Ui, with their safe answers when there is none.
  void ShowInfo(const QString &Text);
  bool Confirm(const QString &Text);
  int Select(const TSelectRequest &Request);
  QString ChooseDirectory(const QString &Title, const QString &StartDir, const QString &HomeDir);

  // The backup destination of a run, volume label resolved and name
  // placeholders expanded (the counters with the number of the backup the
  // backup program makes next); empty when there is none. VolumeMissing is set
  // when it names a volume that is not mounted.
  QString GetBackupDestination(bool Unattended, bool &VolumeMissing);

  // ---- the tools of the window (MailkeepRunTools.cpp, MailkeepRunRestore.cpp,
  // MailkeepRunMove.cpp)

  // Reads the profiles again: false, with a message, when none is found or
  // the selected one is gone; else MailDir follows the profile.
  bool CheckProfile();
  // Restores the profile from a backup in BackupDir (name placeholders
  // allowed): finds the copy, asks where to restore it, writes the restore
  // task and runs the main backup program with it. True when it ran.
  bool DoRestore(const QString &BackupDir);
  // Asks where the copy in Source goes (Target: the profile's folder at
  // first) and whether that folder is cleared first. False for Cancel.
  bool ChooseRestoreTarget(const QString &BackupDir, const QString &Source, QString &Target, bool &Clear);
  // Lets the user choose the folder of a profile copy, starting near
  // Expected; a folder that holds no readable copy is refused. Empty for Cancel.
  QString SelectRestoreSource(const QString &Expected, const QString &BackupDir);
  // Moves the profile's data to a folder the user chooses and rewrites
  // Thunderbird's profile list. True when moved.
  bool MoveMailData();
  // Thunderbird has one of Folders or any listed profile open.
  bool ThunderbirdRunning(const QStringList &Folders) const;
  // Asks to close Thunderbird while it has one of Folders open (the question
  // ends with Purpose, the refusal with Refusal): true when it is closed.
  bool WaitForThunderbird(const QStringList &Folders, const QString &Purpose, const QString &Refusal);

  // What scheduled tasks and desktop shortcuts start this program with: the
  // profile, then GetPromptOptions(false).
  QStringList ScheduledArguments() const;
  // The same as one text: the profile in double quotes when it holds a blank.
  QString ScheduledArgumentText() const;
  // "Backup " and the task file's name without folder and extension.
  QString ShortcutName() const;
  // "Thunderbird mail backup: " and the profile's display name.
  QString ShortcutDescription() const;
  // Before a scheduled task or a shortcut is made: the backup folder exists
  // and the task file is written. False, with a message, when not.
  bool PrepareScheduledBackup();
  // Checks that come first: false without a task file (silently), for a
  // profile whose name a command line takes for an option, or without a
  // backup folder (with a message).
  bool CanScheduleBackup();

  // A volume-label path (":Label:/rest") with the label replaced by the
  // volume's mount point; other paths unchanged. When the volume is not
  // mounted, Ask lets the user insert it and retry; Found is false when it
  // stays missing, and the path is returned unchanged.
  QString ExpandVolumePath(const QString &Path, bool Ask, bool &Found);
};
