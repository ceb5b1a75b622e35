#include "StarterRun.h"

#include "BuConsts.h"
#include "Clock.h"
#include "ErrorCodes.h"
#include "GnuGetText.h"
#include "PathUtils.h"
#include "ProgramIdentity.h"
#include "StarterMail.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "WindowList.h"
#include "mail/mMailer10.h"
#include "platform/Processes.h"
#include "platform/Session.h"
#include "platform/StopSignals.h"
#include "suite/BvUtils.h"
#include "suite/EndActionWords.h"
#include "suite/PlaceHolders.h"
#include "suite/RunStop.h"
#include "suite/StatusPrompt.h"
#include "suite/UnattendedOptions.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

namespace {

// The suite's root certificate in the program folder.
const QString kSuiteRootCertificate = QStringLiteral("borvaneroot.pem");

// Prefixes of the run log's lines.
const QString kLogHead = QStringLiteral("  ==> ");
const QString kLogGroup = QStringLiteral("  ->  ");
const QString kLogError = QStringLiteral("  *** ");
const QString kLogDetail = QStringLiteral("      ");

// The backup program's status-window mode by the group's setting.
int StatusMode(int Status) {
  return Status >= 0 && Status < StatusPromptCount ? StatusPromptListOrder[Status] : int(spDelay);
}
QString PromptMode(int Status) { return StatusPromptWord(StatusMode(Status)); }

// A backup program's "errors during backup" needs no message of ours when its
// own status window has shown them.
bool StatusShowsErrors(int Status) {
  const int mode = StatusMode(Status);
  return mode == spWait || mode == spError || mode == spSilent;
}

// A path handed to the backup program, taken from this program's current
// folder when relative: the program may start in another folder (the
// account's home when this one is closed to it). A leading placeholder stands
// for a folder of its own and is left to the program.
QString PathForProgram(const QString &Path) {
  if (Path.startsWith(QLatin1Char('%'))) return Path;
  return ExpandPath(Path);
}

// The "delay" of the parallel task at position Index: its start waits for
// the starts before it.
int ParallelStartDelay(int Index, int StartDelay) { return int(qint64(Index) * qBound(0, StartDelay, MaxStartDelay)); }

void ProcessPendingEvents() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

bool AccountNeedsPassword(const QString &Account) {
  QString user, domain;
  SplitAccount(Account, user, domain);
  return !IsOwnAccount(user, domain);
}

QString RunLogTimeText() { return Clock::Now().toString(SuiteDateFormat + QLatin1Char(' ') + SuiteTimeFormat); }

// ---------------------------------------------------------------------------

TStarterRun::~TStarterRun() = default;

TStarterRun::TStarterRun() {
  Desktop.GetTopWindowList = [](QList<TTopWindow> &Windows, QString &Reason) {
    return GetTopWindowList(Windows, Reason);
  };
  Desktop.CloseWindow = [](quint32 Window) { return CloseTopWindow(Window); };
  Desktop.TerminateProcess = [](quint32 Window, qint64 ProcessId) { return EndWindowProgram(Window, ProcessId); };
  Desktop.ParentProcessId = [](qint64 ProcessId) { return GetParentProcessId(ProcessId); };
  Desktop.SessionLeader = [] { return GetSessionLeader(); };
  Desktop.EndGuard = [] { return GetEndGuard(); };
}

void TStarterRun::ShowError(const QString &Text) {
  if (Ui.ShowError) {
    Ui.ShowError(Text);
  } else {
    std::fprintf(stderr, "%s: %s\n", qPrintable(PrgName), qPrintable(Text));
  }
}

void TStarterRun::Pause(int Ms) {
  if (Ui.Pause) {
    Ui.Pause(Ms);
    return;
  }
  const QDeadlineTimer deadline(Ms);
  do {
    ProcessPendingEvents();
    QThread::msleep(quint64(qBound<qint64>(qint64(0), deadline.remainingTime(), qint64(50))));
  } while (!deadline.hasExpired());
}

void TStarterRun::LogError(const QString &Text, const QString &Detail) {
  LogList << kLogError + Text;
  if (!Detail.isEmpty()) LogDetail(Detail);
  ++ErrCount;
  // The log file is written only with "logmode" and mailed only when mail is
  // set up: an error of an unattended run must not go unnoticed without them.
  Tell(Detail.isEmpty() ? Text : Text + QLatin1Char(' ') + Detail);
}

void TStarterRun::LogDetail(const QString &Text) { LogList << kLogDetail + Text; }

void TStarterRun::Tell(const QString &Text) {
  if (Ui.Tell) {
    Ui.Tell(Text);
  } else {
    std::fprintf(stderr, "%s: %s\n", qPrintable(PrgName), qPrintable(Text));
    std::fflush(stderr);
  }
}

void TStarterRun::Report(const QString &Text, bool Interactive) {
  if (Interactive) ShowError(Text);
  else LogError(Text);
}

// ---------------------------------------------------------------------------

namespace {

// The options ReadCommandLine reads, and "erractions", which the shortcut and
// scheduled-task dialog writes and carries through.
const TProgramOptions &starterOptions() {
  static const TProgramOptions options{{{"force", ofBare},
                                        {"term", ofBare},
                                        {"logmode", ofValued},
                                        {"prompt", ofBare},
                                        {"lockscreen", ofBare},
                                        {"dark", ofBare},
                                        {"end", ofEndAction},
                                        {"suspend", ofEndAction},
                                        {"ini", ofValued},
                                        {"erractions", ofValued}},
                                       {},
                                       false};
  return options;
}

}  // namespace

void TStarterRun::ReadCommandLine(const QStringList &Args) {
  Force = TermProgs = WriteLog = ActPrompt = FLockScreen = UseDarkMode = false;
  LogOffMode = dmNone;
  SuspendMode = smNone;
  LastTask.clear();
  ConfigList.clear();
  IniOption.clear();
  CommandLineError.clear();
  TEndActionChoice endAction;
  QStringList groups;
  for (const QString &arg : Args) {
    const TProgramArg a = ClassifyArgument(arg);
    if (a.Kind == TArgKind::akEmpty) continue;
    if (a.Kind == TArgKind::akPositional) {
      if (groups.isEmpty()) LastTask = a.Text;
      groups << a.Text;
      continue;
    }
    // The order of the tests decides what an abbreviation means: /lo:0 is
    // "logmode", /l alone "lockscreen", /t "term".
    const QString &word = a.Text;
    QString value = word;
    if (MatchesOption(word, QStringLiteral("force"))) {
      Force = true;
    } else if (MatchesOption(word, QStringLiteral("term"))) {
      TermProgs = true;
    } else if (ReadOptionValue(value, QStringLiteral("logmode"))) {
      bool ok = false;
      const int n = value.trimmed().toInt(&ok);
      WriteLog = !ok || n != 0;
    } else if (MatchesOption(word, QStringLiteral("prompt"))) {
      ActPrompt = true;
    } else if (MatchesOption(word, QStringLiteral("lockscreen"))) {
      FLockScreen = true;
    } else if (MatchesOption(word, QStringLiteral("dark"))) {
      UseDarkMode = true;
    } else if (ReadEndActionOption(word, endAction, CommandLineError)) {
      // The words every unattended run takes; an unknown one is refused.
    } else if (ReadOptionValue(value, QStringLiteral("ini"))) {
      IniOption = value;
    }
  }
  // Nobody watches an unattended run: an option it would pass over, or take
  // for another, is refused before anything runs.
  if (Force) {
    const TRefusedOption refused = FindRefusedOption(starterOptions(), Args);
    if (refused.Reason != orNone) CommandLineError = refused.Message;
  }
  ConfigList = groups.join(QLatin1Char(','));
  LogOffMode = endAction.Down;
  SuspendMode = endAction.Suspend;
  FLockScreen = FLockScreen || endAction.LockScreen;
}

void TStarterRun::Create(const QStringList &Args) {
  GetSuitePaths(AppPath, UserPath, ProgPath);
  GetProgramInfo(PrgName, QString(), QString(), 3, ProgVersName, ProgVersDate);
  MailDlg::DefaultValues(Settings.MailData);
  JobDir = AddTrailingDelimiter(UserPath) + QStringLiteral("Borvane/");
  BvPath = FindBackupProgram();
  ReadCommandLine(Args);

  const TStarterPaths paths = GetStarterPaths(AppPath, IniOption, PrgName);
  IniName = paths.IniName;
  AIniPath = paths.AIniPath;
  MainIniName = paths.MainIniName;
  LogName = paths.LogName;

  try {
    ReadStarterSettings(IniName, Settings, !LastTask.isEmpty());
  } catch (const EBvError &e) {
    // A damaged settings file must not stop the program; the groups it held
    // are missing, and the run reports them as unknown.
    ShowError(e.Message());
  }
  // The window shows them now; an unattended run logs them (BeginRun).
  if (!Force)
    for (const QString &note : Settings.Notes) ShowError(note);
  if (!LastTask.isEmpty()) Settings.LastTask = LastTask;
  LastTask = Settings.LastTask;
  LogList.clear();
  TaskIndex = Settings.Groups.IndexOf(LastTask);
  if (TaskIndex < 0 && Settings.Groups.Count() > 0) TaskIndex = 0;
}

// ---------------------------------------------------------------------------

QStringList TStarterRun::BuildCommandLine(int GroupIndex) const {
  const TTaskProperties *g = Settings.Groups.At(GroupIndex);
  if (!g) return {};
  QStringList cmd{BvPath, BuildOptionValue(BvOpt::StartApp, QStringLiteral("bvstarter")),
                  BuildOptionValue(BvOpt::Prompt, PromptMode(g->Status))};
  if (!AIniPath.isEmpty()) cmd << BuildOptionValue(BvOpt::Ini, AIniPath);
  if (!g->AltLogDir.isEmpty()) cmd << BuildOptionValue(BvOpt::LogDir, PathForProgram(g->AltLogDir));
  if (g->NoSplash) cmd << BuildOption(BvOpt::Hide);
  if (!g->PlaySound) cmd << BuildOption(BvOpt::NoSound);
  if (g->RunAs) cmd << BuildOption(BvOpt::Elevate);
  if (g->Status == 1 || g->Status == 3) cmd << BuildOptionInt(BvOpt::Wait, g->Delay);
  cmd << BuildOption(BvOpt::Force) << BuildOption(BvOpt::NoAction);
  return cmd;
}

bool TStarterRun::StartAsUser(const QString &User, const QString &Pwd, TUserProcess &Process, QString &ErrText,
                              const QStringList &CmdLine, int *ErrorCode) {
  QString user, domain;
  SplitAccount(User, user, domain);
  try {
    // Where this program was started, as long as the account may work there,
    // so that the backup program sees the same folder as the user who started it.
    Process = StartProcessAsUser(user, domain, Pwd, CmdLine, QDir::currentPath(), true);
    ++FStarted;
    return true;
  } catch (const EProcessError &e) {
    ++FStartFailures;
    ErrText = SafeFormat(BvTr("Error on starting Borvane: %s"), e.Message());
    if (ErrorCode) *ErrorCode = e.ErrorCode();
    Process.Close();
    return false;
  }
}

namespace {

// The result of a finished wait, as the group run reports it.
int MapWaitResult(int Result, QString &ErrText) {
  if (Result == 0) return brDone;
  if (IsProgramExitCode(Result)) {
    ErrText = SafeFormat(BvTr("Error reported by Borvane: %s"), BackupResultText(ProgramExitCode(Result)));
    return ProgramExitCode(Result);
  }
  ErrText = SafeFormat(BvTr("Error on executing Borvane: %s"), SystemErrorMessage(Result));
  return brWaitFailed;
}

}  // namespace

int TStarterRun::CheckProcess(TUserProcess &Process, QString &ErrText) {
  const int r = WaitForUserProcess(Process, 100, false);
  if (r == WAIT_TIMEOUT_CODE) return -1;
  return MapWaitResult(r, ErrText);
}

int TStarterRun::RunAndWait(const QString &User, const QString &Pwd, QString &ErrText, const QStringList &CmdLine) {
  TUserProcess process;
  if (!StartAsUser(User, Pwd, process, ErrText, CmdLine)) return brStartFailed;
  const qint64 pid = process.ProcessId();
  const int result = WaitUnlessStopped(process);
  if (!StopRequested()) return MapWaitResult(result, ErrText);
  // Stopped by the run: its exit code is no result of the backup.
  ErrText = result == WAIT_TIMEOUT_CODE ? StillRunningText(pid) : QString();
  return brStopped;
}

int TStarterRun::GroupPassword(const TTaskProperties &G, bool Interactive, QString &Pwd) {
  if (!G.PwdPrompt && !G.Pwd.isEmpty()) {
    Pwd = G.Pwd;
    return PasswordGiven;
  }
  if (!AccountNeedsPassword(G.User)) return PasswordGiven;
  const QString prompt =
      SafeFormat(BvTr("Enter the password for user \"%s\"\r\nto start the backups of group \"%s\""), G.User, G.Desc);
  const int answer = Ui.QueryPassword ? Ui.QueryPassword(prompt, Pwd) : int(PasswordNotAsked);
  if (answer == PasswordNotAsked) {
    // A scheduled run has nobody to ask: this group cannot run, the next may.
    Report(SafeFormat(BvTr("Backup group \"%s\" was not run: its password is asked at every run, and nobody can "
                           "be asked without a display. Store a fixed password to run it unattended."),
                      G.Desc),
           Interactive);
    return PasswordNotAsked;
  }
  if (answer != PasswordGiven) return PasswordCancelled;
  if (!Pwd.isEmpty() && !FTypedPasswords.contains(Pwd)) FTypedPasswords << Pwd;
  return PasswordGiven;
}

bool TStarterRun::RunGroup(int GroupIndex, bool Interactive) {
  TTaskProperties *g = Settings.Groups.At(GroupIndex);
  if (!g) return true;

  // A group whose task files are all switched off has nothing to run either:
  // the backup program must not be started without a task.
  bool anyEnabled = false;
  for (const TTaskEntry &t : g->Tasks) anyEnabled = anyEnabled || t.Enabled;
  if (!anyEnabled) {
    Report(BvTr("No backup tasks specified!"), Interactive);
    return true;
  }

  QString pwd;
  const int password = GroupPassword(*g, Interactive, pwd);
  if (password == PasswordCancelled) return false;
  if (password == PasswordNotAsked) return true;

  const QStringList base = BuildCommandLine(GroupIndex);
  if (g->ParProc) {
    RunParallel(*g, base, pwd, Interactive);
  } else {
    // One process for all task files.
    QStringList cmd = base;
    for (const TTaskEntry &t : g->Tasks) {
      if (!t.Enabled) continue;
      cmd << PathForProgram(t.FileName);
      LogList << kLogDetail + BvTr("Backup task") + QStringLiteral(": ") + t.FileName;
    }
    QString err;
    const int r = RunAndWait(g->User, pwd, err, cmd);
    ReportResult(*g, r, err, Interactive);
  }
  return true;
}

void TStarterRun::ReportResult(const TTaskProperties &G, int Result, const QString &Text, bool Interactive) {
  if (Result == brDone || (Result == brStopped && Text.isEmpty())) return;
  if (Interactive && Result == brErrors && StatusShowsErrors(G.Status)) return;
  Report(Text, Interactive);
}

void TStarterRun::RunParallel(const TTaskProperties &G, const QStringList &Base, const QString &Pwd, bool Interactive) {
  const auto taskOf = [&](int i) {
    return QStringLiteral(" - ") + BvTr("Backup task") + QStringLiteral(": ") + G.Tasks.at(i).FileName;
  };
  // One process per task file, started one after the other and then polled.
  std::vector<TUserProcess> processes(size_t(G.Tasks.size()));
  QString logonFailure;
  for (int i = 0; i < G.Tasks.size(); ++i) {
    const TTaskEntry &t = G.Tasks.at(i);
    // A stopped run starts nothing more.
    if (!t.Enabled || StopRequested()) continue;
    LogList << kLogDetail + BvTr("Backup task") + QStringLiteral(": ") + t.FileName;
    if (!logonFailure.isEmpty()) {
      // su refused the account: asking again with the same password only
      // brings the account nearer to being locked.
      Report(logonFailure, Interactive);
      continue;
    }
    QStringList cmd = Base;
    if (G.StartDelay > 0 && i > 0) cmd << BuildOptionInt(BvOpt::Delay, ParallelStartDelay(i, G.StartDelay));
    cmd << BuildOptionInt(BvOpt::XInst, i + 1) << PathForProgram(t.FileName);
    QString err;
    int code = 0;
    if (!StartAsUser(G.User, Pwd, processes[size_t(i)], err, cmd, &code)) {
      Report(err, Interactive);
      if (code == ERROR_LOGON_FAILURE_CODE) logonFailure = err;
    }
    Pause(StartSpacingMs);
  }
  int running;
  do {
    running = 0;
    for (int i = 0; i < G.Tasks.size(); ++i) {
      TUserProcess &p = processes[size_t(i)];
      if (!p.IsOpen()) continue;
      QString err;
      const int r = CheckProcess(p, err);
      if (r < 0) ++running;
      else ReportResult(G, r, err + taskOf(i), Interactive);
    }
    ProcessPendingEvents();
  } while (running > 0 && !StopRequested());
  if (running == 0) return;
  // Stopped: the programs still running are asked to stop too; their exit
  // codes are no results of their backups.
  QList<TUserProcess *> open;
  QList<qint64> pids;
  for (TUserProcess &p : processes) {
    open << &p;
    pids << p.ProcessId();
  }
  const QList<qint64> still = StopPrograms(open);
  for (int i = 0; i < pids.size(); ++i)
    if (pids.at(i) > 0 && still.contains(pids.at(i))) Report(StillRunningText(pids.at(i)) + taskOf(i), Interactive);
}

void TStarterRun::EditTask(int GroupIndex, int TaskIndex) {
  const TTaskProperties *g = Settings.Groups.At(GroupIndex);
  if (!g) return;
  if (g->Tasks.isEmpty()) {
    ShowError(BvTr("No backup tasks specified!"));
    return;
  }
  const QString task = g->Tasks.at(TaskIndex >= 0 && TaskIndex < g->Tasks.size() ? TaskIndex : 0).FileName;
  QStringList cmd{BvPath, BuildOptionValue(BvOpt::StartApp, QStringLiteral("bvstarter"))};
  if (!g->AltLogDir.isEmpty()) cmd << BuildOptionValue(BvOpt::LogDir, PathForProgram(g->AltLogDir));
  cmd << PathForProgram(task) << BuildOption(BvOpt::Edit);

  QString pwd = g->Pwd;
  if (pwd.isEmpty() && AccountNeedsPassword(g->User)) {
    const QString prompt = SafeFormat(BvTr("Enter the password for user \"%s\"\r\nto start the backup task \"%s\""),
                                      g->User, QFileInfo(task).fileName());
    if (!Ui.QueryPassword || Ui.QueryPassword(prompt, pwd) != PasswordGiven) return;
  }
  QString err;
  if (RunAndWait(g->User, pwd, err, cmd) != 0) ShowError(err);
}

QStringList SplitCommandText(const QString &Text) {
  QStringList args;
  QString rest = Text.trimmed();
  while (!rest.isEmpty()) {
    const QString item = ReadNextQuotedItem(rest, QLatin1Char(' '), QLatin1Char('"'));
    if (!item.isEmpty()) args << item;
    rest = rest.trimmed();
  }
  return args;
}

QString TStarterRun::StartApplication(const QString &User, const QString &Pwd, const QString &AppPath) {
  const QStringList cmd = SplitCommandText(AppPath);
  QString user, domain;
  SplitAccount(User, user, domain);
  try {
    if (cmd.isEmpty()) throw EProcessError(SystemErrorMessage(ERROR_FILE_NOT_FOUND_CODE), ERROR_FILE_NOT_FOUND_CODE);
    TUserProcess process = StartProcessAsUser(user, domain, Pwd, cmd, QString());
    // Not waited for: it runs on by itself, and is reaped when it ends.
    process.Close();
    return QString();
  } catch (const EProcessError &e) {
    return SafeFormat(BvTr("Error starting application: %s"), e.Message());
  }
}

// ---------------------------------------------------------------------------

bool TStarterRun::AskForAction() {
  if (!ActPrompt || !Ui.SelectAction) return true;
  QString names = ConfigList;
  names.replace(QLatin1Char(','), QLatin1String(", "));
  const int r = Ui.SelectAction(BvTr("Start configured backups as different user:") + QLatin1Char('\n') + names);
  if (r == SelectActionCancelled) return false;
  if (r < 0) return true;
  TermProgs = (r & SelectActionTerminateFlag) != 0;
  // The choice made now replaces the command line's end action as a whole;
  // an end action left over from there would otherwise win over a suspend.
  const auto setEnd = [this](TDownMode Down, TSuspendMode Suspend) {
    LogOffMode = Down;
    SuspendMode = Suspend;
  };
  switch (r & ~int(SelectActionTerminateFlag)) {
    case abStandby: setEnd(dmNone, smStandby); break;
    case abHibernate: setEnd(dmNone, smHibernate); break;
    case abLogOff: setEnd(dmLogOff, smNone); break;
    case abRestart: setEnd(dmRestart, smNone); break;
    case abShutdown: setEnd(dmShutdown, smNone); break;
    default: break;  // "Only backup": the command line's actions stand
  }
  return true;
}

void TStarterRun::RunGroups() {
  // Group names are taken one by one; a name may also hold several, separated
  // by commas.
  const QStringList names = ConfigList.split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (int n = 0; n < names.size(); ++n) {
    const QString &name = names.at(n);
    if (StopRequested()) {
      for (const QString &later : names.mid(n))
        LogError(SafeFormat(BvTr("Backup group \"%s\" was not run: the run was stopped."), later));
      break;
    }
    const int index = Settings.Groups.IndexOf(name);
    if (index < 0) {
      LogError(BvTr("Unknown group: ") + name);
      continue;
    }
    const TTaskProperties *g = Settings.Groups.At(index);
    LogList << kLogGroup + BvTr("Backup group:") + QLatin1Char(' ') + g->Desc + QStringLiteral(" - ") +
                   BvTr("User name: ") + g->User;
    if (RunGroup(index, false)) continue;
    // A person said no: the groups after it are not run either, and each
    // says so.
    FCancelled = true;
    LogError(BvTr("Canceled by user"));
    for (const QString &later : names.mid(n + 1))
      LogError(SafeFormat(BvTr("Backup group \"%s\" was not run: the run was canceled."), later));
    break;
  }
}

void TStarterRun::LogEnd() {
  LogList << kLogHead + BvTr("End") + QStringLiteral(": ") + RunLogTimeText();
  QString notice;
  switch (LogOffMode) {
    case dmShutdown:
    case dmHybridShutdown: notice = BvTr("The system will be shut down!"); break;
    case dmRestart: notice = BvTr("The system will be restarted!"); break;
    case dmLogOff: notice = BvTr("The user will be logged off!"); break;
    case dmNone:
      if (SuspendMode == smStandby) notice = BvTr("The system will enter the standby state!");
      else if (SuspendMode == smHibernate) notice = BvTr("The system will enter the hibernate state!");
      break;
    default: break;
  }
  if (!notice.isEmpty()) LogList << kLogHead + notice;
  // After errors told on their own, the machine must not go down without a
  // word either: the log may be off, and "poweroff" has no notice in it.
  if (ErrCount > 0 && (LogOffMode != dmNone || SuspendMode != smNone))
    Tell(LogOffMode == dmPowerOff ? BvTr("The system will be shut down!") : notice);
}

int TStarterRun::RunExitCode(bool EndActionFailed) const {
  if (FCancelled) return reCancelled;
  if (ErrCount == 0) return EndActionFailed ? reEndActionFailed : reDone;
  if (FStarted > 0) return reFailed;
  // Nothing ran: the backup program could not be started, or no group could run.
  return FStartFailures > 0 ? reNoBackupProgram : reNotRun;
}

bool TStarterRun::CheckPrerequisites() {
  if (!BvPath.isEmpty()) return true;
  ShowError(BackupProgramNotFoundText());
  return false;
}

void TStarterRun::BeginRun() {
  LogList.clear();
  FTypedPasswords.clear();
  FStarted = FStartFailures = 0;
  FCancelled = false;
  ErrCount = 0;
  // The log's first line names the whole version.
  constexpr int LogTitleVersionParts = 4;
  LogList << GetProgramTitle(LogTitleVersionParts);
  LogList << kLogHead + BvTr("Start: ") + RunLogTimeText();
  for (const QString &note : Settings.Notes) {
    LogList << kLogDetail + note;
    Tell(note);
  }
}

void TStarterRun::PrepareSession() {
  if (TermProgs) TerminatePrograms(false);
  if (FLockScreen && !LockSession()) {
    // Whoever asked for the lock relies on it: say so.
    LogError(BvTr("The screen could not be locked:"), SessionErrorText());
  }
}

void TStarterRun::ReportRun() {
  if (WriteLog) WriteRunLog();
  if (Settings.MailData.Enabled && ErrCount > 0) SendErrorMail();
}

bool TStarterRun::RunEndAction() {
  // No end action follows a run that somebody stopped (while its log was
  // mailed, say); a stop while it waits for the login manager ends that wait,
  // and the stop is told instead of a failure.
  if (StopRequested()) return true;
  ClearShutdownBlockReason();
  // Once, whatever happened before: a failure is reported, never retried.
  const QString error = RunEndActionUnattended(LogOffMode, SuspendMode);
  if (error.isEmpty() || StopRequested()) return true;
  // The log was written before the end action: the failure is added to it,
  // so that it is found where the run is looked into.
  const QStringList lines = error.split(QStringLiteral("\r\n"));
  QStringList added{kLogError + lines.first()};
  for (const QString &l : lines.mid(1)) added << kLogDetail + l;
  LogList << added;
  if (WriteLog) AppendToRunLog(added + QStringList{QString()});
  ShowError(kLogError + error);
  return false;
}

bool TStarterRun::CheckForce() {
  ExitCode = reDone;
  if (!CommandLineError.isEmpty()) {
    // A mistyped end action must not become a run that leaves the machine on
    // and reports success.
    ShowError(CommandLineError);
    ExitCode = reNotRun;
    return true;
  }
  if (!CheckPrerequisites()) {
    if (Force) ExitCode = reNoBackupProgram;
    return Force;
  }
  if (!Force) return false;
  if (!AskForAction()) {
    ExitCode = reCancelled;
    return true;
  }
  BeginRun();
  PrepareSession();
  RunGroups();
  if (StopRequested()) {
    FinishStoppedRun();
    return true;
  }
  LogEnd();
  ReportRun();
  const bool endActionFailed = !RunEndAction();
  if (StopRequested()) {
    FinishStoppedAfterReport();
    return true;
  }
  ExitCode = RunExitCode(endActionFailed);
  return true;
}

void TStarterRun::FinishStoppedRun() {
  // As a cancelled run: its log is written (and mailed after errors), but the
  // end action does not follow a run that somebody stopped.
  LogList << kLogHead + BvTr("End") + QStringLiteral(": ") + RunLogTimeText();
  LogError(StoppedRunText());
  ReportRun();
  ExitCode = reCancelled;
}

void TStarterRun::FinishStoppedAfterReport() {
  // The log was written (and mailed) already: the stop joins it as its last
  // line. It is not mailed again: a stopped run ends at once.
  LogError(StoppedRunText());
  if (WriteLog) AppendToRunLog({LogList.last(), QString()});
  ExitCode = reCancelled;
}

bool TStarterRun::WriteRunLog() { return AppendToRunLog(LogList + QStringList{QString()}); }

bool TStarterRun::AppendToRunLog(const QStringList &Lines) {
  if (LogName.isEmpty()) return false;
  QString text;
  for (const QString &line : Lines) text += line + QStringLiteral("\r\n");
  const QByteArray data = text.toUtf8();

  QDir().mkpath(QFileInfo(LogName).absolutePath());
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) Pause(LogRetryDelayMs);
    QFile f(LogName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) continue;
    const bool ok = f.write(data) == data.size();
    f.close();
    return ok && f.error() == QFileDevice::NoError;
  }
  return false;
}

// ---------------------------------------------------------------------------

TmMailer &TStarterRun::Mailer() {
  if (!FMailer) {
    FMailer = std::make_unique<TmMailer>();
    FMailer->SetContentType(ctUtf8);
    // The suite's own root certificate, installed beside the program, adds to
    // the authorities the system trusts.
    const QString roots = PrgPath + kSuiteRootCertificate;
    if (QFileInfo(roots).isFile()) FMailer->AddRootCertificates(roots);
  }
  return *FMailer;
}

QStringList TStarterRun::Secrets() const {
  QStringList secrets = FTypedPasswords;
  secrets << Settings.MailData.Password;
  for (int i = 0; i < Settings.Groups.Count(); ++i) secrets << Settings.Groups.At(i)->Pwd;
  return secrets;
}

bool TStarterRun::SendErrorMail() {
  TmMailer &m = Mailer();
  PrepareErrorMail(m, Settings.MailData, ErrorReportBody(LogList, ErrCount, Secrets()));
  const bool ok = m.Send() && m.ErrorList().isEmpty();
  m.SetWriteLogFile(false);
  // Nobody waits for an answer of an unattended run; but whoever relies on the
  // report finds in the journal why it did not come.
  if (!ok)
    Tell(BvTr("The error report could not be mailed:") + QLatin1Char(' ') +
         MailErrorTexts(m).join(QStringLiteral("; ")));
  return ok;
}
