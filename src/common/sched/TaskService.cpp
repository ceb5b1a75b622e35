/*
 * Gets the task runner started every minute and at logon, and can ask logind to keep the user's
 * manager running after log-out. EnsureTaskService is the way in: it finds the runner, tries
 * enableTimer, falls back to addCrontabLine, and sees to the autostart entry once one of the two
 * has worked. Both run outside programs through runCommand and hand back a bool with an error
 * text, which ends up in the returned state. The unit and crontab texts carry the runner's path
 * and an absolute XDG_DATA_HOME, each quoted for its reader. EnableUserLinger takes no part in
 * that path.
 */
#include "TaskService.h"

#include "BuConsts.h"
#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "platform/WinApiUtils.h"
#include "platform/WinShell.h"
#include "ErrorCodes.h"
#include "FileCopy.h"
#include "platform/BusCall.h"
#include "TaskSchedError.h"
#include "TaskStore.h"

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace {

QString gRunnerOverride;

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kUserIface = QStringLiteral("org.freedesktop.login1.User");

// ExitCode means something only when Started is true. A program killed at the timeout or ended by
// a signal leaves Started true and ExitCode -1, so callers test both fields before they count a
// run as a success.
struct TCommandResult {
  bool Started = false;
  int ExitCode = -1;
  QByteArray Out;
  QString Err;
};

// Blocks the caller. The start and the run are each given kServiceCommandTimeoutMs, so one call
// can take longer than that single limit.
TCommandResult runCommand(const QString &Program, const QStringList &Args, const QByteArray &Input = QByteArray()) {
  TCommandResult r;
  const QString exe = QStandardPaths::findExecutable(Program);
  if (exe.isEmpty()) {
    r.Err = SafeFormat(BvTrRes("\"%s\" is not installed"), Program);
    return r;
  }
  QProcess p;
  p.start(exe, Args);
  if (!p.waitForStarted(kServiceCommandTimeoutMs)) {
    r.Err = p.errorString();
    return r;
  }
  r.Started = true;
  if (!Input.isEmpty()) p.write(Input);
  // Marks the end of the input: "crontab -" reads its table up to there and would otherwise wait
  // until the timeout.
  p.closeWriteChannel();
  if (!p.waitForFinished(kServiceCommandTimeoutMs)) {
    // The killed process is waited for, so that it is gone before the QProcess is destroyed.
    p.kill();
    p.waitForFinished();
    r.Err = SafeFormat(BvTrRes("\"%s\" did not answer"), Program);
    return r;
  }
  // exitCode() is not valid after a crash; -1 keeps callers from taking it for a success.
  r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.Out = p.readAllStandardOutput();
  r.Err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
  return r;
}

// A value for a unit file's command line: quoted, "%" and "\" escaped.
QString unitQuoted(const QString &S) {
  // Backslashes come first: doubled later, the ones put before quotes would be doubled too. The
  // text a"b%c becomes "a\"b%%c", where systemd reads "%%" as one percent sign.
  QString q = S;
  q.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")).replace(u'%', QStringLiteral("%%"));
  return u'"' + q + u'"';
}

// A word for the shell that cron starts. Cron turns a "%" into a line break
// and "\%" into "%": each "%" steps out of the quotes as "\%", where no
// backslash of the word can pair with it.
QString cronShellQuoted(const QString &S) {
  // The order matters: the percent step adds quotes of its own, which the first step would
  // otherwise escape. 50% becomes '50'\%'', cron passes on '50'%'', and the shell reads 50% again.
  QString q = S;
  q.replace(u'\'', QStringLiteral("'\\''"));
  q = u'\'' + q + u'\'';
  q.replace(u'%', QStringLiteral("'\\%'"));
  return q;
}

// The store's folder comes from XDG_DATA_HOME: the runner must see the same one.
QString dataHomeSetting() {
  // An unset or relative value gives an empty string, and the unit and the crontab line then carry
  // no setting; the XDG rules have relative paths ignored.
  const QByteArray v = qgetenv("XDG_DATA_HOME");
  return v.startsWith('/') ? QFile::decodeName(v) : QString();
}

// A unit file as enableTimer found it, so that a failure puts back what was there.
class TUnitFile {
 public:
  // The old content is read here, so the object has to be made before anything changes the file:
  // Write compares with this content and Undo restores it.
  explicit TUnitFile(const QString &File) : FFile(File) {
    QFile f(File);
    FExisted = f.open(QIODevice::ReadOnly);
    if (FExisted) FOld = f.readAll();
  }
  // Writes Text when it differs; false (and Error) when it cannot be written.
  bool Write(const QString &Text, QString &Error) {
    const QByteArray bytes = Text.toUtf8();
    // An equal file is a success but not a write: Undo leaves it alone, and Written() lets
    // enableTimer see that nothing changed.
    if (FExisted && FOld == bytes) return true;
    const QString dir = QFileInfo(FFile).absolutePath();
    // Notes the missing folders before mkpath makes them, outermost first. The walk ends at an
    // existing folder or at the root, which is its own parent. With only ~/.config there, the list
    // is ~/.config/systemd, ~/.config/systemd/user.
    for (QString d = dir; !QFileInfo::exists(d) && d != QFileInfo(d).path(); d = QFileInfo(d).path())
      FMadeDirs.prepend(d);
    QDir().mkpath(dir);
    if (WriteFileAtomic(FFile, bytes) != 0) {
      Error = SafeFormat(BvTrRes(rsErrWrite), FFile);
      // FWritten is still false, so this takes back just the folders made above.
      Undo();
      return false;
    }
    FWritten = true;
    return true;
  }
  bool Written() const { return FWritten; }
  void Undo() {
    if (FWritten) {
      if (FExisted) WriteFileAtomic(FFile, FOld);
      else QFile::remove(FFile);
      FWritten = false;
    }
    // Deepest first, since rmdir removes only empty folders; one that holds anything else by now
    // stays.
    for (auto it = FMadeDirs.crbegin(); it != FMadeDirs.crend(); ++it) QDir().rmdir(*it);
    FMadeDirs.clear();
  }

 private:
  QString FFile;
  bool FExisted = false;
  bool FWritten = false;
  QByteArray FOld;
  QStringList FMadeDirs;
};

TCommandResult systemctlUser(const QStringList &Args) {
  return runCommand(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + Args);
}

bool enableTimer(QString &Error) {
  const QString runner = TaskRunnerProgram();
  const QString dir = UserUnitDir();
  TUnitFile service(dir + u'/' + kTaskServiceUnit), timer(dir + u'/' + kTaskTimerUnit);
  if (!service.Write(TaskServiceUnitText(runner), Error) || !timer.Write(TaskTimerUnitText(), Error)) {
    // A Write that failed has already undone itself; this takes back the service file when it was
    // the timer file that failed.
    service.Undo();
    return false;
  }
  // With both files unchanged and the timer enabled, one systemctl call settles it and the manager
  // is not reloaded.
  if (!service.Written() && !timer.Written()) {
    const TCommandResult enabled = systemctlUser({QStringLiteral("is-enabled"), QStringLiteral("--quiet"), kTaskTimerUnit});
    if (enabled.Started && enabled.ExitCode == 0) return true;
  }
  // The manager has to read the new files before it can enable the timer. When the reload fails,
  // enable keeps its defaults, so Started is false and the reload's error is the one reported
  // below.
  const TCommandResult reload = systemctlUser({QStringLiteral("daemon-reload")});
  TCommandResult enable;
  if (reload.Started && reload.ExitCode == 0)
    enable = systemctlUser({QStringLiteral("enable"), QStringLiteral("--now"), kTaskTimerUnit});
  if (enable.Started && enable.ExitCode == 0) return true;
  Error = enable.Started ? enable.Err : reload.Err;
  // Nothing stays behind that no manager runs: the unit files go as they came.
  timer.Undo();
  // Comes after the timer's Undo: the service object was written first and so made the folders,
  // which can go only when both files are gone.
  service.Undo();
  // Lets the manager drop the units just taken back; left out when it did not accept the first
  // reload.
  if (reload.Started && reload.ExitCode == 0) systemctlUser({QStringLiteral("daemon-reload")});
  return false;
}

bool addCrontabLine(QString &Error) {
  const TCommandResult list = runCommand(QStringLiteral("crontab"), {QStringLiteral("-l")});
  if (!list.Started) {
    Error = list.Err;
    return false;
  }
  // "no crontab for user" ends with 1 and is an empty table.
  QString table = list.ExitCode == 0 ? QString::fromUtf8(list.Out) : QString();
  const QString line = TaskCrontabLine(TaskRunnerProgram());
  QStringList lines = table.split(u'\n');
  // The whole line is compared, so another runner path or data folder counts as a different line
  // and leads to a new table.
  if (lines.contains(line)) return true;
  // An older line of the suite (another runner path) is replaced, any other kept.
  lines.erase(std::remove_if(lines.begin(), lines.end(), [](const QString &l) { return l.endsWith(kCrontabMarker); }),
              lines.end());
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  lines << line;
  // "crontab -" replaces the entire table, so the kept lines are sent back along with the new one.
  // The join puts no line break after the last line, and cron needs one there.
  const TCommandResult install = runCommand(QStringLiteral("crontab"), {QStringLiteral("-")}, (lines.join(u'\n') + u'\n').toUtf8());
  if (!install.Started || install.ExitCode != 0) {
    Error = install.Err;
    return false;
  }
  return true;
}

}  // namespace

// Empty when the file is missing or not executable. An override that fails this test does not fall
// back to the runner beside the program.
QString TaskRunnerProgram() {
  const QString beside = gRunnerOverride.isEmpty() ? PrgPath + kTaskRunnerName : gRunnerOverride;
  return QFileInfo(beside).isExecutable() ? beside : QString();
}

void SetTaskRunnerProgram(const QString &Path) { gRunnerOverride = Path; }

QString UserUnitDir() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/systemd/user");
}

QString TaskServiceUnitText(const QString &Runner) {
  QString text = QStringLiteral(
      "[Unit]\n"
      "Description=Borvane scheduled tasks\n"
      "\n"
      "[Service]\n"
      "Type=oneshot\n");
  const QString dataHome = dataHomeSetting();
  // The quotes enclose the whole assignment, so a path with a space stays one value:
  // "XDG_DATA_HOME=/data/my files".
  if (!dataHome.isEmpty()) text += QStringLiteral("Environment=") + unitQuoted(QStringLiteral("XDG_DATA_HOME=") + dataHome) + u'\n';
  text += QStringLiteral("ExecStart=") + unitQuoted(Runner) + QStringLiteral(" --tick\n");
  // The tasks' runs outlive the tick that started them.
  text += QStringLiteral("KillMode=process\n");
  return text;
}

// AccuracySec is set because systemd's default of one minute could delay a tick by nearly a whole
// period. Persistent makes up for a tick missed while the timer was inactive with one run when it
// starts again.
QString TaskTimerUnitText() {
  return QStringLiteral(
      "[Unit]\n"
      "Description=Start Borvane scheduled tasks on time\n"
      "\n"
      "[Timer]\n"
      "OnCalendar=minutely\n"
      "Persistent=true\n"
      "AccuracySec=1s\n"
      "\n"
      "[Install]\n"
      "WantedBy=timers.target\n");
}

// Gives for example: * * * * * XDG_DATA_HOME='/data' '/opt/bv-taskrun' --tick >/dev/null 2>&1 #
// borvane-taskrun. The output is dropped because cron would mail it. The marker is a comment to
// the shell and must stay at the very end, where addCrontabLine looks for it.
QString TaskCrontabLine(const QString &Runner) {
  QString env;
  const QString dataHome = dataHomeSetting();
  if (!dataHome.isEmpty()) env = QStringLiteral("XDG_DATA_HOME=") + cronShellQuoted(dataHome) + u' ';
  return QStringLiteral("* * * * * ") + env + cronShellQuoted(Runner) + QStringLiteral(" --tick >/dev/null 2>&1 ") + kCrontabMarker;
}

QString LogonAutostartFile() { return GetStartupFolder() + QStringLiteral("/bv-taskrun-logon.desktop"); }

TTaskServiceState EnsureTaskService() {
  TTaskServiceState state;
  const QString runner = TaskRunnerProgram();
  if (runner.isEmpty()) {
    state.Code = SCHED_E_SERVICE_NOT_RUNNING;
    state.Error = SafeFormat(BvTrRes("The task runner \"%s\" is not installed beside the programs"), kTaskRunnerName);
    return state;
  }
  QString timerError, cronError;
  // The timer's error is kept although cron may still work: both failure texts below quote it.
  if (!enableTimer(timerError)) {
    if (QStandardPaths::findExecutable(QStringLiteral("crontab")).isEmpty()) {
      state.Code = kNoTaskServiceCode;
      state.Error = SafeFormat(BvTrRes("Scheduled tasks cannot start on time on this computer: there is no systemd user "
                                       "manager to run their timer (%s), and cron is not installed. Install cron (for "
                                       "example with \"sudo apt install cron\") or log in to a session with a systemd "
                                       "user manager, then save the task again."),
                               timerError);
      return state;
    }
    if (!addCrontabLine(cronError)) {
      state.Code = kNoTaskServiceCode;
      state.Error = SafeFormat(BvTrRes("Scheduled tasks cannot be started on time: the systemd user timer could not be "
                                       "enabled (%s), and no crontab line could be added (%s)"),
                               timerError, cronError);
      return state;
    }
    // The line is in place, so Code stays 0 and Ok() is true; the user gets a notice, not an
    // error.
    if (!CronDaemonRuns())
      state.Notice = BvTrRes("The scheduled tasks are started by a line in your crontab, but no cron daemon runs on "
                             "this computer: they will not start until one runs. Install and start cron (for example "
                             "with \"sudo apt install cron\").");
  }
  const QString autostart = LogonAutostartFile();
  if (!QFileInfo::exists(autostart))
    CreateShortcut(autostart, runner, {QStringLiteral("--event"), QStringLiteral("logon")}, QString(),
                   BvTrRes("Starts scheduled tasks that wait for the logon"), false);
  return state;
}

bool CronDaemonRuns() {
  // The names the cron daemons of Linux distributions run under.
  static const QList<QByteArray> names = {"cron", "crond", "fcron", "dcron", "bcron-sched"};
  // Process folders in /proc are named by their id, other entries are skipped. A process that ends
  // between the listing and the open makes the open fail and is passed over.
  for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (!pid.front().isDigit()) continue;
    QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
    if (comm.open(QIODevice::ReadOnly) && names.contains(comm.readAll().trimmed())) return true;
  }
  return false;
}

bool EnableUserLinger(QString &Error) {
  Error.clear();
  TBusConnection bus(SystemBusAddress());
  if (!bus.IsConnected()) {
    Error = SafeFormat(BvTrRes("The login manager cannot be reached: %s"), bus.ErrorText());
    return false;
  }
  const quint32 uid = ::getuid();
  // Looks first whether linger is already on. A missing path or property is no error here: the
  // code goes on and asks for linger.
  const QString userPath = ReplyObjectPath(bus.Call(kLogin1, kLogin1Path, kManager, QStringLiteral("GetUser"), {uid}));
  QVariant linger;
  if (!userPath.isEmpty() && bus.GetProperty(kLogin1, userPath, kUserIface, QStringLiteral("Linger"), linger) &&
      linger.toBool())
    return true;
  // The arguments are the user id, linger on, and no interactive authorization, so a refusal comes
  // back as an error reply and not as a password prompt.
  const QDBusMessage reply =
      bus.Call(kLogin1, kLogin1Path, kManager, QStringLiteral("SetUserLinger"), {uid, true, false});
  if (reply.type() == QDBusMessage::ErrorMessage) {
    Error = SafeFormat(BvTrRes("The login manager refused to keep your scheduled tasks running after you log off "
                               "(%s). An administrator can allow it with: loginctl enable-linger %s"),
                       reply.errorMessage(), GetLoginName());
    return false;
  }
  return true;
}
