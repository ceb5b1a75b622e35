#include "MailkeepRun.h"

#include "BuConsts.h"
#include "platform/Session.h"
#include "suite/BvUtils.h"
#include "platform/DriveUtils.h"
#include "platform/IniPath.h"
#include "ErrorCodes.h"
#include "GnuGetText.h"
#include "IniFileUtils.h"
#include "suite/LangUtils.h"
#include "PathUtils.h"
#include "suite/PlaceHolders.h"
#include "suite/TaskLogs.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "platform/WinApiUtils.h"
#include "platform/StopSignals.h"
#include "platform/WinExecute.h"
#include "suite/RunStop.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

void WriteStandardError(const QString &Text) {
  QString line = Text;
  line.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  const QByteArray bytes = line.toLocal8Bit() + '\n';
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
  std::fflush(stderr);
}

}  // namespace

TMailkeep::TMailkeep() { Task.DriveId = GetDefaultDriveId(); }

// ---------------------------------------------------------------- creation

void TMailkeep::Create(const QStringList &Args) {
  InitLocaleFormats(CurrentLcid);
  QString progFilesDir;
  GetSuitePaths(AppPath, UserPath, progFilesDir);
  QString title, fileDate;
  GetProgramInfo(QStringLiteral("Mailkeep"), QString(), QString(), 3, title, fileDate);
  const QString settingsDir = InitIniDirOrProgramFolder(AppPath);

  IniName.clear();
  JobDir.clear();
  Task = TMailTaskSettings();
  CurrentUserName = GetLoginName();
  BvPath = FindBackupProgram();
  TbApp = AddTrailingDelimiter(GetThunderbirdDir());
  ProfFound = ProfileList.ReadUserProfiles(TbApp);

  TMailkeepCommandLine cmd;
  ParseMailkeepCommandLine(Args, cmd);
  Force = cmd.Force;
  UseDarkMode = cmd.UseDarkMode;
  FLockScreen = cmd.LockScreen;
  LogOffMode = cmd.LogOffMode;
  SuspendMode = cmd.SuspendMode;
  CommandLineError = cmd.Error;
  StatusPrompt = cmd.StatusPrompt;
  WaitDelay = cmd.WaitDelay;
  ErrActions = cmd.ErrActions;
  MailProfile = cmd.ProfileName;
  MailDir.clear();
  Task.BuDir = cmd.BuDir;
  Task.LogMode = cmd.LogMode;
  Task.LogDir = cmd.LogDir.isEmpty() ? QString() : AddTrailingDelimiter(ExpandFolderPlaceholders(cmd.LogDir));
  Task.ExcludedDirs = cmd.ExcludedDirs;

  QString protDir;
  JobDir = GetMailkeepJobDir(cmd.JobDir, UserPath, MainIniName, protDir);
  BvSettings.Directories.LogDir = protDir;
  if (!CfgFileName.isEmpty())
    BvSettings.ViewSettings.DarkMode = ReadBoolFromIni(CfgFileName, BvKey::Config, QStringLiteral("DarkMode"), false);

  IniName = GetMailkeepIniName(cmd.IniName, settingsDir, PrgName);
  try {
    ReadMailkeepConfig(IniName, Config);
  } catch (const EBvError &e) {
    ShowError(e.Message());
  }
  DestDir = Config.BackupDirectory;
  // The medium is asked for when a backup needs it, not at every start.
  bool found = true;
  RealDir = ExpandVolumePath(DestDir, false, found);
  if (MailProfile.isEmpty()) {
    // An unattended run never takes the profile last chosen in the window: a
    // scheduled task without a profile name means the default profile.
    if (!Force && ProfileList.IsInList(Config.MailProfile))
      MailProfile = Config.MailProfile;
    else
      MailProfile = ProfileList.DefaultProfile();
  }
  Task.IncludeCalendar = Config.BackupCalendar;
  WaitTime = Config.WaitTime;
  StatusIndex = Config.StatusWindow;
  Task.ExcludedFiles = Config.ExcludedFiles;
  Task.ExcludedTypes = Config.ExcludedTypes;

  Task.DriveId = GetDefaultDriveId();
  Task.BackupCount = 0;
  Task.BackupCountStored = false;
  Task.Changed = false;
}

// ---------------------------------------------------------------- unattended run

bool TMailkeep::CheckPrerequisites(int *Failure) {
  int failure = reDone;
  int kind = 0;
  if (!ProfFound) {
    // A profiles.ini that exists but cannot be read says why.
    QString text = BvTr("No Thunderbird profiles found!");
    if (!ProfileList.LastError.isEmpty()) text += QStringLiteral("\r\n") + ProfileList.LastError;
    ShowError(text);
    failure = reNotRun;
    kind = eaSourceNotFound;
  } else if (BvPath.isEmpty()) {
    ShowError(BackupProgramNotFoundText());
    failure = reNoBackupProgram;
    kind = eaOtherErrors;
  } else if (JobDir.isEmpty() || !QDir().mkpath(JobDir)) {
    ShowError(SafeFormat(BvTr("Error accessing directory: \"%s\""), JobDir));
    failure = reNotRun;
    kind = eaTaskNotFound;
  }
  ErrorKinds |= kind;
  if (Failure) *Failure = failure;
  return failure == reDone;
}

void TMailkeep::RunFailed(int Code) {
  if (ExitCode == reDone) ExitCode = Code;
}

bool TMailkeep::EndActionSkipped() const { return (ErrActions & ErrorKinds) != 0; }

bool TMailkeep::CheckForce() {
  if (!CommandLineError.isEmpty()) {
    // A mistyped end action must not become a run that leaves the machine on
    // and reports success.
    ShowError(CommandLineError);
    RunFailed(reNotRun);
    return true;
  }
  if (!Force) return false;
  ErrorKinds = 0;
  int failure = reDone;
  if (!CheckPrerequisites(&failure)) {
    RunFailed(failure);
  } else {
    const int index = ProfileList.IndexOf(MailProfile);
    if (index < 0) {
      // Without the profile there is nothing to back up, and a shutdown would
      // only hide that from the user.
      ShowError(SafeFormat(BvTr("Profile \"%s\" not found!"), ProfileList.GetProfileName(MailProfile)));
      RunFailed(reNotRun);
      return true;
    }
    // The list's spelling: the task file of a profile must not depend on how
    // a shortcut happened to write its name, file names tell case apart.
    MailProfile = ProfileList.Name(index);
    MailDir = ProfileList.GetFullPath(MailProfile);
    BuTaskName = GetTaskFileName(JobDir, MailProfile);
    ReTaskName = GetRestoreTaskFileName(BuTaskName);
    bool taskRead = true;
    try {
      // A task edited in the window keeps its settings.
      ReadBackupTask(BuTaskName, Task, GetDefaultDriveId());
    } catch (const EBvError &e) {
      // Rewriting a task file that cannot be read would lose what it holds.
      ShowError(e.Message());
      taskRead = false;
      RunFailed(reNotRun);
      ErrorKinds |= eaInvalidTask;
    }
    // Without encryption the backup can run; the damaged text is written back
    // as it was, and the user has to know before switching encryption on.
    if (taskRead && !Task.DamagedPassword.isEmpty())
      ShowError(DamagedPasswordText(BuTaskName) + QStringLiteral("\r\n") +
                BvTr("It was kept as it is; enter the password again before you switch encryption on."));
    if (taskRead) RunFailed(StartBackup(BuTaskName, true));
  }
  // No end action follows a run that somebody stopped; a stop while the end
  // action waits for the login manager ends that wait.
  QString error;
  if (!StopRequested()) {
    ClearShutdownBlockReason();
    if ((LogOffMode != dmNone || SuspendMode != smNone) && EndActionSkipped()) {
      // As the shortcut's "Action handling on errors" asked: after an error of
      // such a kind the computer stays as it is, for the user to see it.
      Tell(BvTr("The action after the backup was not carried out because of the error."));
      return true;
    }
    error = RunEndActionUnattended(LogOffMode, SuspendMode);
  }
  if (StopRequested()) {
    // As a cancelled run, whatever happened before.
    Tell(StoppedRunText());
    ExitCode = reCancelled;
    return true;
  }
  if (!error.isEmpty()) {
    // A message box shows the text alone; the log mark belongs to log files.
    ShowError(error);
    RunFailed(reEndActionFailed);
  }
  return true;
}

// ---------------------------------------------------------------- backup run

QString TMailkeep::GetBackupDestination(bool Unattended, bool &VolumeMissing) {
  VolumeMissing = false;
  const QString dir = Unattended && !Task.BuDir.isEmpty() ? Task.BuDir : RealDir;
  if (dir.isEmpty()) return QString();
  bool found = true;
  const QString resolved = ExpandVolumePath(dir, true, found);
  if (!found) {
    VolumeMissing = true;
    return resolved;
  }
  // The backup program counts this backup before it expands the counters of
  // the destination: the list must go into the folder of this backup, not of
  // the last one (nor, before the first, into one named after the placeholder).
  return ExpandNamePlaceholders(resolved, Task.NextBackupCount());
}

int TMailkeep::StartBackup(const QString &TaskFile, bool Unattended) {
  bool volumeMissing = false;
  const QString dest = GetBackupDestination(Unattended, volumeMissing);
  if (dest.isEmpty()) {
    ShowError(BvTr("Destination") + QStringLiteral(": ") + BvTr("No directory specified!"));
    ErrorKinds |= eaDestinationNotAccessible;
    return reNotRun;
  }
  // A volume that is not mounted must not turn into a folder of that name
  // below the current folder.
  if (volumeMissing || !QDir().mkpath(dest)) {
    ShowError(SafeFormat(BvTr("Could not create directory:\r\n\"%s\""), dest));
    ErrorKinds |= eaDestinationNotAccessible;
    return reNotRun;
  }

  if (!SaveBackupTask(TaskFile, Unattended)) {
    ErrorKinds |= eaTaskNotFound;
    return reNotRun;
  }
  bool listed = true;
  try {
    WriteProfileList(dest, MailProfile, MailDir);
  } catch (const EBvError &e) {
    // The backup itself does not need the list; a restore asks for the folder.
    ShowError(e.Message());
    listed = false;
    ErrorKinds |= eaOtherErrors;
  }
  const int result = RunBackupProgram(BvPath, BuildBackupArguments(TaskFile, Unattended));
  ErrorKinds |= ErrorActionKind(result);
  switch (result) {
    case brDone: return listed ? reDone : reFailed;
    case brStartFailed: return reNoBackupProgram;
    case brStopped: return reCancelled;
    default: return reFailed;
  }
}

bool TMailkeep::SaveBackupTask(const QString &TaskFile, bool Unattended) {
  Task.MailDir = MailDir;
  Task.DestDir = DestDir;
  try {
    WriteBackupTask(TaskFile, Task, Unattended);
  } catch (const EBvError &e) {
    ShowError(e.Message());
    return false;
  }
  return true;
}

QStringList TMailkeep::GetPromptOptions(bool FromCommandLine) const {
  int mode = FromCommandLine ? StatusPrompt : StatusIndex;
  const int seconds = FromCommandLine ? WaitDelay : WaitTime;
  if (mode < spWait || mode > spSilent) mode = spDelay;
  QStringList options{BuildOptionValue(BvOpt::Prompt, StatusPromptWord(mode))};
  // Only these modes close the status window by themselves.
  if (mode == spDelay || mode == spError) options << BuildOptionInt(BvOpt::Wait, seconds);
  options << BuildOptionValue(BvOpt::Status, StatusOnTop ? QStringLiteral("ontop") : QStringLiteral("normal"))
          << BuildOption(BvOpt::Hide) << BuildOption(BvOpt::Force);
  return options;
}

QStringList TMailkeep::BuildBackupArguments(const QString &TaskFile, bool Unattended) const {
  return QStringList{TaskFile, BuildOptionValue(BvOpt::StartApp, MailkeepStartAppWord)} +
         GetPromptOptions(Unattended);
}

QStringList TMailkeep::BuildRestoreArguments(const QString &RestoreTaskFile) {
  return {RestoreTaskFile, BuildOption(BvOpt::Hide), BuildOptionValue(BvOpt::Prompt, StatusPromptWord(spWait)),
          BuildOption(BvOpt::Restore)};
}

int TMailkeep::RunBackupProgram(const QString &Program, const QStringList &Arguments) {
  // A stopped run starts nothing.
  if (StopRequested()) return brStopped;
  int result = 0;
  try {
    TProcessHandle process = StartProcess(Program, Arguments);
    const qint64 pid = process.ProcessId();
    result = WaitUnlessStopped(process);
    if (StopRequested()) {
      // Its exit code is no result of the backup: it was asked to stop.
      if (result == WAIT_TIMEOUT_CODE) Tell(StillRunningText(pid));
      return brStopped;
    }
  } catch (const EProcessError &e) {
    ShowError(SafeFormat(BvTr("Error on starting Borvane: %s"), e.Message()));
    return brStartFailed;
  }
  if (result == 0) return brDone;
  if (IsProgramExitCode(result)) {
    const int code = ProgramExitCode(result);
    ShowError(SafeFormat(BvTr("Error reported by Borvane: %s"), BackupResultText(code)));
    return code;
  }
  ShowError(SafeFormat(BvTr("Error on executing Borvane: %s"), SystemErrorMessage(result)));
  return brWaitFailed;
}

// ---------------------------------------------------------------- messages and helpers

void TMailkeep::ShowError(const QString &Text) {
  // Without the window the message has to say which program speaks.
  const QString text = WindowVisible ? Text : ProgramDisplayName() + QStringLiteral("\r\n") + Text;
  if (Ui.ShowError) {
    Ui.ShowError(text);
    return;
  }
  WriteStandardError(text);
}

void TMailkeep::Tell(const QString &Text) { WriteStandardError(ProgramDisplayName() + QStringLiteral(": ") + Text); }

QString TMailkeep::ExpandVolumePath(const QString &Path, bool Ask, bool &Found) {
  Found = true;
  if (!Path.startsWith(QLatin1Char(':'))) return Path;
  QString path = Path;
  QString label;
  Found = ResolveVolumePath(path, label, Ask, &Ui.AskRetry) == vpFound;
  return Found ? path : Path;
}
