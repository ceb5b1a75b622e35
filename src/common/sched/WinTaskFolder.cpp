/*
 * Turns a directory of task files into a list of registered tasks and carries out changes to them.
 * Refresh loads the definitions; the run state is read from a separate state file whenever it is
 * asked for, and starting or stopping goes through the runner program. Task files are written and
 * removed under TRunnerLock. The folder's methods turn an ETaskSchedError raised while they
 * prepare or save into an error code and message, while SetEnabled, Run and Stop let it reach the
 * caller. Registering or deleting ends in Refresh, which replaces the task objects.
 */
#include "WinTaskFolder.h"

#include "Clock.h"
#include "suite/BvUtils.h"
#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "TaskService.h"
#include "TaskStore.h"
#include "TaskTexts.h"
#include "TaskTimes.h"
#include "TaskXml.h"
#include "NextRun.h"
#include "platform/WinApiUtils.h"
#include "ErrorCodes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// The account errors of a registration ("no mapping between account names
// and security IDs"): the wizard then asks for the account again.
constexpr int kNoSuchAccountCode = int(0x80070534u);
constexpr int kDirNotEmptyCode = int(0x80070091u);

// "user", "DOMAIN\user", ".\user" or "HOST\user" name this user.
bool isThisAccount(const QString &Account) {
  // No account given means the current user.
  if (Account.isEmpty()) return true;
  // "PC1\anna" is cut at 3 into domain "PC1" and user "anna". Without a backslash cut is -1, so
  // the domain is empty, which counts as local, and the whole text is the user.
  const int cut = Account.lastIndexOf(u'\\');
  const QString domain = cut < 0 ? QString() : Account.left(cut);
  const QString user = Account.mid(cut + 1);
  const bool localDomain = domain.isEmpty() || domain == QLatin1String(".") ||
                           domain.compare(GetComputerName(), Qt::CaseInsensitive) == 0;
  return localDomain && user.compare(GetLoginName(), Qt::CaseInsensitive) == 0;
}

// Logon types that run the task while the user is logged off too.
bool runsLoggedOff(int LogonType) {
  return LogonType == TASK_LOGON_PASSWORD || LogonType == TASK_LOGON_S4U || LogonType == TASK_LOGON_SERVICE_ACCOUNT ||
         LogonType == TASK_LOGON_INTERACTIVE_TOKEN_OR_PASSWORD;
}

}  // namespace

// ---------------------------------------------------------------------------

TWinRegisteredTask::TWinRegisteredTask(const QString &File, const TTaskDefinition &Definition)
    : FFile(File), FTaskName(QFileInfo(File).completeBaseName()), FTask(std::make_unique<TWinTask>(Definition)) {}

QString TWinRegisteredTask::Path() const { return TaskPathOfFile(FFile); }

// Answers from the definition in memory, as last loaded or set through this object, not from the
// file.
bool TWinRegisteredTask::Enabled() const { return FTask->Definition().Settings.Enabled; }

void TWinRegisteredTask::SetEnabled(bool Value) {
  // Starts from the file and not from FTask, so edits made only in memory are not saved along with
  // the switch, and other changes stored since the last Refresh are kept.
  TTaskDefinition stored = LoadTaskFile(FFile);
  stored.Settings.Enabled = Value;
  {
    // The runner must not read it half way through a change of its state.
    TRunnerLock lock(kRunnerLockTimeoutMs);
    SaveTaskFile(FFile, stored);
  }
  // Comes after the save, so memory keeps the old value when saving throws.
  const_cast<TTaskDefinition &>(FTask->Definition()).Settings.Enabled = Value;
}

// Reads the state file anew on each call, so two calls can see different states. Status therefore
// takes the instances and the queue from a single read.
TTaskRunState TWinRegisteredTask::ReadState(bool *Damaged) const {
  TTaskRunState s;
  if (Damaged) *Damaged = false;
  try {
    ReadTaskState(TaskStateFile(FFile), s);
  } catch (const ETaskSchedError &) {
    if (Damaged) *Damaged = true;
    // Drops whatever was filled in before the error, so a damaged file gives a default state and
    // not a mixed one.
    s = TTaskRunState();
  }
  return s;
}

int TWinRegisteredTask::LastResult() const { return ReadState().LastResult; }
QDateTime TWinRegisteredTask::LastRunTime() const { return ReadState().LastRunTime; }
int TWinRegisteredTask::NumberOfMissedRuns() const { return ReadState().MissedRuns; }

TWinTaskStatus TWinRegisteredTask::Status() const {
  // The order of the tests decides: a disabled task shows as disabled even while an instance still
  // runs, and one live instance with two queued runs shows as running. Recorded instances whose
  // process is gone do not count.
  if (!Enabled()) return tsDisabled;
  bool damaged = false;
  const TTaskRunState s = ReadState(&damaged);
  if (damaged) return tsUnknown;
  for (const TTaskInstance &i : s.Instances)
    if (IsInstanceAlive(i)) return tsRunning;
  if (s.Queued > 0) return tsQueued;
  return tsReady;
}

// The leading :: is needed because the method hides the free function of the same name. The time
// is worked out from the definition in memory and the present moment.
QDateTime TWinRegisteredTask::NextRunTime() const { return ::NextRunTime(FTask->Definition(), Clock::Now()); }
QString TWinRegisteredTask::LastRunTimeAsString() const { return TaskTimeToText(LastRunTime()); }
QString TWinRegisteredTask::NextRunTimeAsString() const { return TaskTimeToText(NextRunTime()); }

QString TWinRegisteredTask::StatusAsString() const {
  // The status value is the index, so the texts must stay in the order of TWinTaskStatus.
  static const char *const texts[] = {"Unknown", "Ready", "Queued", "Running", "Disabled"};
  return BvTrRes(texts[Status()]);
}

QString TWinRegisteredTask::Xml() const {
  // Shows the file itself, so elements that the definition passes over are still visible. The
  // result is empty when the file cannot be opened.
  QFile f(FFile);
  return f.open(QIODevice::ReadOnly) ? DecodeTaskFileBytes(f.readAll()) : QString();
}

void TWinRegisteredTask::CallRunner(const QString &Command) {
  const QString runner = TaskRunnerProgram();
  if (runner.isEmpty())
    throw ETaskSchedError(SafeFormat(BvTrRes("The task runner \"%s\" is not installed beside the programs"), kTaskRunnerName),
                          SCHED_E_SERVICE_NOT_RUNNING);
  QProcess p;
  // The arguments go as a list without a shell, so a task path with spaces stays one argument.
  p.start(runner, {Command, Path()});
  // The wait also gives false when the program could not be started, so that case ends here as
  // well as a timeout.
  if (!p.waitForFinished(kRunnerCallTimeoutMs)) {
    p.kill();
    // Lets the killed process end before p is destroyed.
    p.waitForFinished();
    throw ETaskSchedError(SafeFormat(BvTrRes("The task runner did not answer: %s"), p.errorString()), E_UNEXPECTED_CODE);
  }
  // A crash and a non-zero exit code both count as failure. What the runner wrote to its error
  // output becomes the message, without the program's name in front.
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    QString text = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    text.remove(QStringLiteral("bv-taskrun: "));
    throw ETaskSchedError(text.isEmpty() ? BvTrRes("The task runner failed") : text, E_UNEXPECTED_CODE);
  }
}

// The runner starts the task and returns: the programs never wait for a run.
void TWinRegisteredTask::Run() { CallRunner(QStringLiteral("--start")); }
void TWinRegisteredTask::Stop() { CallRunner(QStringLiteral("--stop")); }

// ---------------------------------------------------------------------------

TWinTaskFolder::TWinTaskFolder(const QString &FolderPath) : FPath(FolderPath) {
  try {
    FPath = NormalizeTaskFolderPath(FolderPath);
  } catch (const ETaskSchedError &) {
    // Refresh reports it.
  }
}

// Called at the start of each registering, deleting or folder-creating operation, so that code,
// message and notice belong to the latest one. Refresh does not call it, which lets a notice
// outlast the reload.
void TWinTaskFolder::ClearError() {
  FErrMsg.clear();
  FNotice.clear();
  FErrorCode = 0;
}

void TWinTaskFolder::SetError(int Code, const QString &Message) {
  FErrorCode = Code;
  FErrMsg = Message;
}

// "\Work\Old" gives "Old"; the root "\" gives an empty name.
QString TWinTaskFolder::FolderName() const { return FPath.mid(FPath.lastIndexOf(u'\\') + 1); }

int TWinTaskFolder::Refresh() {
  // Destroys the task objects, so references to them end here. When the directory cannot be used,
  // the lists stay empty.
  FTasks.clear();
  FFolders.clear();
  FDamaged.clear();
  QString dir;
  try {
    dir = TaskFolderDir(FPath);
  } catch (const ETaskSchedError &e) {
    SetError(e.ErrorCode(), e.Message());
    return FErrorCode;
  }
  // The root exists from the first look on; another folder must have been created.
  if (FPath == QLatin1String("\\")) MakeTaskStoreDir(dir, false);
  if (!QFileInfo(dir).isDir()) {
    SetError(kFolderNotFoundCode, SafeFormat(BvTrRes("The task folder \"%s\" does not exist"), FPath));
    return FErrorCode;
  }
  for (const TStoredTask &t : ListTaskFiles(dir)) {
    // Caught for each file, so one unreadable task is noted in FDamaged and the others still load.
    try {
      auto task = std::make_unique<TWinRegisteredTask>(t.File, LoadTaskFile(t.File));
      // The index is the position in FTasks, not among the files: when the second of three is
      // damaged, the others get 0 and 1.
      task->SetTaskIndex(int(FTasks.size()));
      FTasks.push_back(std::move(task));
    } catch (const ETaskSchedError &e) {
      FDamaged.append({t.Name, e.Message()});
    }
  }
  // The root already ends in a backslash: "\" gives "\Work", while "\Work" needs one more to give
  // "\Work\Old".
  const QString prefix = FPath == QLatin1String("\\") ? FPath : FPath + u'\\';
  for (const QString &f : ListTaskSubFolders(dir)) FFolders.push_back(std::make_unique<TWinTaskSubFolder>(f, prefix + f));
  FErrorCode = 0;
  return 0;
}

int TWinTaskFolder::IndexOfTask(const QString &TaskName) const {
  for (size_t i = 0; i < FTasks.size(); ++i)
    if (FTasks[i]->TaskName().compare(TaskName, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

int TWinTaskFolder::IndexOfFolder(const QString &FolderName) const {
  for (size_t i = 0; i < FFolders.size(); ++i)
    if (FFolders[i]->Name().compare(FolderName, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

bool TWinTaskFolder::CheckAccount(const TWinTask &Task, const QString &Username) {
  // An interactive-token task runs as whoever is logged on: no account is passed.
  if (Task.LogonType() == ltToken || isThisAccount(Username)) return true;
  SetError(kNoSuchAccountCode, SafeFormat(BvTrRes("Scheduled tasks run with your own account only; \"%s\" is not "
                                                  "your account"),
                                          Username));
  return false;
}

int TWinTaskFolder::RegisterTask(const QString &TaskName, TWinTask &Task, const QString &Username,
                                 const QString &Password) {
  Q_UNUSED(Password)  // never stored: the task runs with the user's own rights
  ClearError();
  // The name becomes part of a file name further down, so it is checked before any path is built
  // from it.
  if (CheckTaskName(TaskName) != 0) {
    SetError(kInvalidTaskNameCode, SafeFormat(BvTrRes("\"%s\" is no valid name for a scheduled task or folder"), TaskName));
    return -1;
  }
  if (!CheckAccount(Task, Username)) return -1;
  try {
    const QString dir = TaskFolderDir(FPath);
    if (FPath != QLatin1String("\\") && !QFileInfo(dir).isDir())
      throw ETaskSchedError(SafeFormat(BvTrRes("The task folder \"%s\" does not exist"), FPath), kFolderNotFoundCode);
    // The service and the right to run while logged off are settled before anything is written, so
    // a failure in either leaves the task files unchanged.
    const TTaskServiceState service = EnsureTaskService();
    if (!service.Ok()) throw ETaskSchedError(service.Error, service.Code);
    QString error;
    if (runsLoggedOff(Task.Definition().Principal.LogonType) && !EnableUserLinger(error))
      throw ETaskSchedError(error, E_ACCESSDENIED_CODE);
    // Works on a copy, so the user name filled in below does not show up in the caller's task.
    TTaskDefinition stored = Task.Definition().Clone();
    if (Task.LogonType() != ltToken && stored.Principal.UserId.isEmpty()) stored.Principal.UserId = GetDomainUserName();
    // A task already stored under this name is overwritten in its own file; only a new one gets a
    // path made from TaskName.
    QString file = FindTaskFile(dir, TaskName);
    if (file.isEmpty()) file = dir + u'/' + TaskName + QStringLiteral(".xml");
    // Held until the try block ends, so it is released before Refresh reads the folder.
    TRunnerLock lock(kRunnerLockTimeoutMs);
    SaveTaskFile(file, stored);
    FNotice = service.Notice;
  } catch (const ETaskSchedError &e) {
    SetError(e.ErrorCode(), e.Message());
    return -1;
  }
  Refresh();
  // Also -1 when the reload failed, since the list is then empty.
  return IndexOfTask(TaskName);
}

bool TWinTaskFolder::DeleteTask(const QString &TaskName) {
  ClearError();
  QString file;
  try {
    file = FindTaskFile(TaskFolderDir(FPath), TaskName);
  } catch (const ETaskSchedError &e) {
    SetError(e.ErrorCode(), e.Message());
    return false;
  }
  if (file.isEmpty()) {
    SetError(kTaskNotFoundCode, SafeFormat(BvTrRes("The scheduled task \"%s\" does not exist"), TaskName));
    return false;
  }
  {
    TRunnerLock lock(kRunnerLockTimeoutMs);
    if (!QFile::remove(file)) {
      // errno is taken straight after the failed removal, before another call can change it.
      const int code = ErrnoToWinError(errno, file);
      SetError(HResultFromError(code), SystemErrorMessage(code));
      return false;
    }
    // The state path is derived from the task file's path, so a state left behind would give a
    // later task of the same name the old results. It goes only after the task file is removed;
    // either file may be absent, so these results are not checked.
    const QString state = TaskStateFile(file);
    QFile::remove(state);
    QFile::remove(state + QStringLiteral(".damaged"));
  }
  // False can also mean that the task is gone but the folder could not be read again.
  return Refresh() >= 0 && FErrorCode == 0;
}

int TWinTaskFolder::CreateFolder(const QString &Name) {
  ClearError();
  try {
    // Folder names must meet one rule more than RegisterTask sets for tasks: ".old" is refused for
    // its leading dot.
    if (CheckTaskName(Name) != 0 || Name.startsWith(u'.'))
      throw ETaskSchedError(SafeFormat(BvTrRes("\"%s\" is no valid name for a scheduled task or folder"), Name),
                            kInvalidTaskNameCode);
    const QString dir = TaskFolderDir(FPath) + u'/' + Name;
    if (!MakeTaskStoreDir(dir)) throw ETaskSchedError(SafeFormat(BvTrRes(rsErrCreate), dir), E_ACCESSDENIED_CODE);
  } catch (const ETaskSchedError &e) {
    SetError(e.ErrorCode(), e.Message());
    return -1;
  }
  if (Refresh() != 0) return -1;
  return IndexOfFolder(Name);
}

bool TWinTaskFolder::DeleteFolder(const QString &Name) {
  ClearError();
  const int index = IndexOfFolder(Name);
  QString dir;
  try {
    // Takes the listed spelling when there is one, so "work" reaches a directory called "Work"
    // where the file system tells case apart. An unlisted name is tried as given.
    dir = TaskFolderDir(FPath + u'\\' + (index >= 0 ? FFolders[size_t(index)]->Name() : Name));
  } catch (const ETaskSchedError &e) {
    SetError(e.ErrorCode(), e.Message());
    return false;
  }
  if (!QFileInfo(dir).isDir()) {
    SetError(kFolderNotFoundCode, SafeFormat(BvTrRes("The task folder \"%s\" does not exist"), Name));
    return false;
  }
  // rmdir removes only an empty directory, so a folder that still holds tasks or subfolders is
  // kept.
  if (!QDir().rmdir(dir)) {
    SetError(kDirNotEmptyCode, SystemErrorMessage(ERROR_DIR_NOT_EMPTY_CODE));
    return false;
  }
  return Refresh() == 0;
}
