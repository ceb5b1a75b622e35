// The built BvPlaner started as its scheduled tasks and desktop shortcuts
// start it: no display, a private home with the settings file, the stand-in
// of the main backup program and a system log of the test's own.
#include "planer/PlanerOptions.h"
#include "planer/PlanerShortcut.h"
#include "planer/ScheduleRun.h"
#include "planer/Schedules.h"
#include "sched/ui/DesktopIconDlg.h"

#include "BorvaneStandIn.h"
#include "BuConsts.h"
#include "LauncherCommand.h"
#include "StopAtStart.h"
#include "SyslogReceiver.h"
#include "TaskStateWait.h"
#include "TestEnv.h"
#include "platform/WinShell.h"
#include "sched/TaskCommandLine.h"
#include "sched/TaskDefinition.h"
#include "sched/TaskState.h"
#include "sched/TaskStore.h"
#include "sched/TaskTimes.h"
#include "suite/RunExit.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <functional>

#include <csignal>
#include <memory>

using bvtest::BorvaneStandIn;

namespace {

QString planerProgram() { return QStringLiteral(BV_BIN_DIR) + QStringLiteral("/BvPlaner"); }
QString taskRunner() { return QStringLiteral(BV_BIN_DIR) + QStringLiteral("/bv-taskrun"); }

const QString Nightly = QStringLiteral("Nightly 50%");

class PlanerEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QFileInfo(planerProgram()).isExecutable()) << planerProgram().toStdString();
    root = bvtest::newTempDir(QStringLiteral("e2e"));
    home = root + QStringLiteral("/home");
    runtime = root + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    log = std::make_unique<bvtest::SyslogReceiver>(root + QStringLiteral("/log"));
    ASSERT_TRUE(log->isBound());
    // The machine registry names the stand-in, as an installation would.
    bvtest::writeFile(root + QStringLiteral("/etc/xdg/borvane/registry.ini"),
                      ("[Software\\Borvane6]\nProgram=" + BorvaneStandIn::program() + "\n").toUtf8());
    task = home + QStringLiteral("/Documents/Borvane/Home files.buj");
    bvtest::writeFile(task, "[Global]\r\n");
    ini = home + QStringLiteral("/.config/Borvane6/BvPlaner.ini");
    QDir().mkpath(QFileInfo(ini).absolutePath());
    TPlanerSettings st;
    TSchedTask s;
    s.SName = Nightly;
    s.Task = task;
    s.Cycles = 3;
    s.Steps = 5;
    s.FirstDay = 0;
    st.Schedules = {s};
    WritePlanerSettings(ini, st);
  }

  // The environment of a scheduled run with the test's own home,
  // configuration, system log and buses.
  QProcessEnvironment environment() const {
    QProcessEnvironment env = bvtest::scheduledRunEnvironment(root, home, runtime);
    env.insert(QStringLiteral("BORVANE_STANDIN_DIR"), standin.recordDir());
    // Without the test's log: a socket where nobody listens.
    env.insert(QStringLiteral("BORVANE_SYSLOG_SOCKET"), log ? log->path() : root + QStringLiteral("/no-log"));
    return env;
  }

  bvtest::RunResult runProgram(const QString &program, const QStringList &args) {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.setWorkingDirectory(root);
    p.start(program, args);
    bvtest::RunResult r;
    if (!p.waitForStarted(bvtest::kWaitGuardMs)) {
      ADD_FAILURE() << program.toStdString() << " did not start";
      return r;
    }
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
      p.kill();
      p.waitForFinished();
      ADD_FAILURE() << program.toStdString() << " did not end";
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
  }

  TSchedTask stored() const {
    TPlanerSettings st;
    ReadPlanerSettings(ini, st);
    return st.Schedules.value(0);
  }

  // The message of the next entry in the system log after the program's
  // name ("" when none comes).
  QString nextEntry() {
    const QString line = QString::fromUtf8(log->receive(bvtest::kWaitGuardMs));
    const QString mark = QStringLiteral("]: BvPlaner: ");
    const int at = line.indexOf(mark);
    return at < 0 ? line : line.mid(at + mark.size());
  }

  // Replaces the one schedule of the settings file.
  void storeSchedule(const TSchedTask &S) const {
    TPlanerSettings st;
    st.Schedules = {S};
    WritePlanerSettings(ini, st);
  }

  // A weekly, differential schedule whose first day was yesterday, and whose
  // first cycle's sixth step ran the day before: today's run begins the
  // second cycle with its full backup, waited for, then its own step.
  TSchedTask storeMissedFirstDay() const {
    const QDate today = QDate::currentDate();
    TSchedTask s = stored();
    s.Cycles = 2;
    s.Steps = 7;
    s.FirstDay = today.addDays(-1).dayOfWeek();
    s.NextCyc = 7;
    s.LastFull = 1;
    s.LastDay = DayNumber(today.addDays(-2));
    s.Diff = true;
    storeSchedule(s);
    return s;
  }

  // Stores a scheduled task that starts BvPlaner with Arguments, as the
  // wizard stores one, and returns its file.
  QString storeTask(const QString &Name, const QStringList &Arguments) const {
    TTaskDefinition d;
    auto a = std::make_shared<TTaskActionData>();
    a->Path = planerProgram();
    a->Arguments = JoinTaskArguments(Arguments);
    d.Actions << a;
    d.Data = Name;
    d.Settings.DisallowStartIfOnBatteries = false;
    auto t = std::make_shared<TTaskTriggerData>();
    t->Kind = TASK_TRIGGER_DAILY;
    t->StartBoundary = DateTimeToIso(false, QDateTime(QDate(2024, 1, 1), QTime(3, 0)));
    d.Triggers << t;
    bvtest::ScopedEnv dataHome("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    const QString file = TaskFolderDir(QStringLiteral("\\")) + u'/' + Name + QStringLiteral(".xml");
    SaveTaskFile(file, d);
    return file;
  }

  BorvaneStandIn standin;
  std::unique_ptr<bvtest::SyslogReceiver> log;
  QString root, home, runtime, task, ini;
};

TEST_F(PlanerEndToEnd, AScheduleNamedOnTheCommandLineRunsItsStepWithoutAWindow) {
  const bvtest::RunResult r = runProgram(planerProgram(), {QStringLiteral("NIGHTLY 50%")});
  EXPECT_EQ(r.exitCode, reDone);
  EXPECT_EQ(r.err, QByteArray()) << r.err.constData();
  ASSERT_TRUE(standin.waitForCalls(1));
  EXPECT_EQ(standin.calls().at(0).args, (QStringList{task, "/startapp:bvplaner", "/mode:full", "/backupdir:Bu01F",
                                                     "/force", "/hide", "/logmode:1"}));
  // A run without a display is a batch run: it reports to the system log,
  // in the words of its message box.
  EXPECT_EQ(nextEntry(), QStringLiteral("Backup program started for schedule: ") + Nightly +
                             QStringLiteral(" | Backup task: ") + task + QStringLiteral(" | Mode: Full / Step: 1"));
  EXPECT_EQ(stored().NextCyc, 2);

  // Once a day: the second start only notes that.
  const bvtest::RunResult again = runProgram(planerProgram(), {Nightly, QStringLiteral("/logmode:2")});
  EXPECT_EQ(again.exitCode, reDone);
  EXPECT_EQ(nextEntry(), QStringLiteral("Backup already done for this day! | Schedule: ") + Nightly +
                             QStringLiteral(" | Backup task: ") + task);
  EXPECT_EQ(standin.calls().size(), 1);
  EXPECT_EQ(stored().NextCyc, 2);
}

TEST_F(PlanerEndToEnd, AnUnknownScheduleWithoutADisplayIsNotedAndShowsNoWindow) {
  const bvtest::RunResult r = runProgram(planerProgram(), {QStringLiteral("Weekly")});
  EXPECT_EQ(r.exitCode, reNotRun);
  EXPECT_EQ(nextEntry(), QStringLiteral("Schedule \"Weekly\" not found! | Settings file: ") + ini);
  EXPECT_TRUE(standin.calls().isEmpty());
  // Without a name there is only the window, which nobody could see.
  EXPECT_EQ(runProgram(planerProgram(), {}).exitCode, reNoDisplay);
  EXPECT_EQ(nextEntry(), QStringLiteral("BvPlaner needs a display for its window. To run a schedule unattended, "
                                        "start it with the name of the schedule."));
}

// Without a system log the reports go to standard error, where the task
// runner's or the user manager's log gets them.
TEST_F(PlanerEndToEnd, WithoutASystemLogTheReportsGoToStandardError) {
  log.reset();
  const bvtest::RunResult r = runProgram(planerProgram(), {Nightly});
  EXPECT_EQ(r.exitCode, reDone);
  EXPECT_EQ(QString::fromLocal8Bit(r.err), QStringLiteral("BvPlaner: Backup program started for schedule: ") + Nightly +
                                               QStringLiteral(" | Backup task: ") + task +
                                               QStringLiteral(" | Mode: Full / Step: 1\n"));
  const bvtest::RunResult unknown = runProgram(planerProgram(), {QStringLiteral("Weekly")});
  EXPECT_EQ(unknown.exitCode, reNotRun);
  EXPECT_EQ(QString::fromLocal8Bit(unknown.err),
            QStringLiteral("BvPlaner: Schedule \"Weekly\" not found! | Settings file: ") + ini + u'\n');
}

// Each way an unattended run ends has its exit code, and only a started
// step is success.
TEST_F(PlanerEndToEnd, UnattendedRunsEndWithTheSuitesExitCodes) {
  const QString registry = root + QStringLiteral("/etc/xdg/borvane/registry.ini");
  // No backup program: neither beside the programs nor named by the machine.
  bvtest::writeFile(registry, "[Software\\Borvane6]\nProgram=/nonexistent/Borvane\n");
  EXPECT_EQ(runProgram(planerProgram(), {Nightly}).exitCode, reNoBackupProgram);
  const QString notFound = nextEntry();
  EXPECT_TRUE(notFound.startsWith(QStringLiteral("The backup program \"Borvane\" was not found: neither as ") +
                                  QStringLiteral(BV_BIN_DIR) + QStringLiteral("/Borvane")))
      << notFound.toStdString();

  // One that cannot be started: its interpreter is missing.
  const QString broken = root + QStringLiteral("/bin/Borvane");
  bvtest::writeFile(broken, "#!/nonexistent/interpreter\n");
  QFile::setPermissions(broken, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  bvtest::writeFile(registry, ("[Software\\Borvane6]\nProgram=" + broken + "\n").toUtf8());
  EXPECT_EQ(runProgram(planerProgram(), {Nightly}).exitCode, reNoBackupProgram);
  EXPECT_TRUE(nextEntry().startsWith(QStringLiteral("Error ")));
  EXPECT_EQ(stored().NextCyc, 0);
  EXPECT_TRUE(standin.calls().isEmpty());
}

// The schedule's task file is gone: checked first, reported, nothing started,
// and the rotation stays where it was.
TEST_F(PlanerEndToEnd, AScheduleWhoseTaskFileIsGoneStartsNothing) {
  TSchedTask s = stored();
  s.NextCyc = 3;
  storeSchedule(s);
  const QByteArray before = bvtest::readFile(ini);
  ASSERT_TRUE(QFile::remove(task));
  const bvtest::RunResult r = runProgram(planerProgram(), {Nightly});
  EXPECT_EQ(r.exitCode, reNotRun) << r.err.constData();
  EXPECT_EQ(nextEntry(), QStringLiteral("Backup task not found! | Schedule: ") + Nightly +
                             QStringLiteral(" | Backup task: ") + task +
                             QStringLiteral(" | Nothing was started; the schedule stays at its step."));
  EXPECT_TRUE(standin.calls().isEmpty());
  EXPECT_EQ(bvtest::readFile(ini), before);
}

// Stopped while the waited full backup runs (the task runner's time limit,
// Ctrl-C): the backup program is asked to stop too, the day's step is not
// started, the rotation stays where it was, and the run ends as cancelled.
TEST_F(PlanerEndToEnd, AStoppedRunLeavesTheRotationAsItWas) {
  storeMissedFirstDay();
  const QByteArray before = bvtest::readFile(ini);
  standin.setWaitForFile(root + QStringLiteral("/never"));
  QProcess p;
  p.setProcessEnvironment(environment());
  p.setWorkingDirectory(root);
  p.start(planerProgram(), {Nightly});
  ASSERT_TRUE(standin.waitForCalls(1, false)) << p.readAllStandardError().constData();
  p.terminate();
  ASSERT_TRUE(p.waitForFinished(bvtest::kWaitGuardMs));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), reCancelled) << p.readAllStandardError().constData();
  EXPECT_EQ(nextEntry(), QStringLiteral("The run was stopped (SIGTERM). | Schedule: ") + Nightly +
                             QStringLiteral(" | Backup task: ") + task +
                             QStringLiteral(" | The schedule stays at its step."));
  const QList<BorvaneStandIn::Call> calls = standin.calls();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls.at(0).args.value(2), QStringLiteral("/mode:full"));
  EXPECT_FALSE(calls.at(0).finished);
  EXPECT_TRUE(bvtest::waitForProcessGone(calls.at(0).pid)) << "the backup program was asked to stop too";
  EXPECT_EQ(bvtest::readFile(ini), before);
}

// A shortening that fits two of BvPlaner's own options is refused before
// anything starts; options it does not know go on to the backup program,
// end actions included (the scheduled-task wizard writes them for it).
TEST_F(PlanerEndToEnd, AShorteningThatFitsTwoOptionsIsRefused) {
  const QByteArray before = bvtest::readFile(ini);
  const bvtest::RunResult r = runProgram(planerProgram(), {Nightly, QStringLiteral("/d:10")});
  EXPECT_EQ(r.exitCode, reNotRun) << r.err.constData();
  const QString message = QStringLiteral(
      "The option \"/d:10\" is short for more than one option (/delay, /design): write more of its name. Nothing "
      "was run.");
  EXPECT_TRUE(QString::fromLocal8Bit(r.err).contains(message)) << r.err.constData();
  EXPECT_EQ(nextEntry(), message);
  EXPECT_TRUE(standin.calls().isEmpty());
  EXPECT_EQ(bvtest::readFile(ini), before);

  const bvtest::RunResult passed =
      runProgram(planerProgram(), {Nightly, QStringLiteral("/del:10"), QStringLiteral("/end:shutdown")});
  EXPECT_EQ(passed.exitCode, reDone) << passed.err.constData();
  ASSERT_TRUE(standin.waitForCalls(1));
  EXPECT_EQ(standin.calls().at(0).args.mid(5), QStringList{QStringLiteral("/end:shutdown")});
}

// Stopped while it starts up, before it knows what it runs: nothing starts,
// the rotation stays, and standard error says why it ends as cancelled.
TEST_F(PlanerEndToEnd, AStopWhileItStartsIsNotLost) {
  const QByteArray before = bvtest::readFile(ini);
  QProcess p;
  p.setProcessEnvironment(environment());
  p.setWorkingDirectory(root);
  ASSERT_TRUE(bvtest::startAndStopAtStart(p, planerProgram(), {Nightly}, SIGTERM));
  ASSERT_TRUE(p.waitForFinished(bvtest::kWaitGuardMs));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), reCancelled);
  EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardError()),
            QStringLiteral("BvPlaner: The run was stopped (SIGTERM).\n"));
  EXPECT_TRUE(standin.calls().isEmpty());
  EXPECT_EQ(bvtest::readFile(ini), before);
}

// A weekly schedule whose full backup day was missed: the new cycle's full
// backup is made first and waited for; when it fails, the run fails, though
// the day's own step is started all the same, and the next run makes the
// full backup again.
TEST_F(PlanerEndToEnd, AFailedFullBackupOfAMissedFirstDayFailsTheRun) {
  const QDate today = QDate::currentDate();
  const TSchedTask s = storeMissedFirstDay();
  standin.setExitCode(4);
  const bvtest::RunResult r = runProgram(planerProgram(), {Nightly});
  EXPECT_EQ(r.exitCode, reFailed);
  ASSERT_TRUE(standin.waitForCalls(2));
  const QList<BorvaneStandIn::Call> calls = standin.calls();
  const QString first = WeekdayAbbreviation(s.FirstDay), day = WeekdayAbbreviation(today.dayOfWeek());
  EXPECT_EQ(calls.at(0).args.mid(2, 2), (QStringList{"/mode:full", "/backupdir:Bu" + first + "2F"}));
  EXPECT_EQ(calls.at(1).args.mid(2, 2), (QStringList{"/mode:differential", "/backupdir:Bu" + day + "2D"}));
  EXPECT_LE(calls.at(0).end, calls.at(1).start);
  EXPECT_EQ(nextEntry(), QStringLiteral("\"%1\" returned exit code: 4 | Schedule: ").arg(BvBackupProgramText) +
                             Nightly + QStringLiteral(" | Backup task: ") + task +
                             QStringLiteral(" | The next run of this cycle makes the full backup again."));
  EXPECT_TRUE(nextEntry().startsWith(QStringLiteral("Backup program started")));
  EXPECT_EQ(stored().NextCyc, 10);
  EXPECT_EQ(stored().LastFull, 8);
  EXPECT_TRUE(stored().FullFailed);

  // A later run of the cycle (its last run dated a day back here) makes the
  // full backup again first, and says so.
  TSchedTask later = stored();
  later.LastDay = DayNumber(today.addDays(-1));
  storeSchedule(later);
  standin.setExitCode(0);
  standin.clearCalls();
  const bvtest::RunResult again = runProgram(planerProgram(), {Nightly});
  EXPECT_EQ(again.exitCode, reDone) << again.err.constData();
  ASSERT_TRUE(standin.waitForCalls(2));
  EXPECT_EQ(standin.calls().at(0).args.mid(2, 2), (QStringList{"/mode:full", "/backupdir:Bu" + first + "2F"}));
  EXPECT_EQ(standin.calls().at(1).args.mid(2, 2), (QStringList{"/mode:differential", "/backupdir:Bu" + day + "2D"}));
  EXPECT_EQ(nextEntry(), QStringLiteral("The full backup of this cycle failed on its last run: it is made again "
                                        "before the backups that depend on it. | Schedule: ") +
                             Nightly + QStringLiteral(" | Backup task: ") + task);
  EXPECT_FALSE(stored().FullFailed);
}

// After a missed day, the first day's full backup goes into the next cycle,
// not into the folder of the full backup the last cycle's steps stand on.
TEST_F(PlanerEndToEnd, AfterAMissedDayTheFullBackupBeginsTheNextCycle) {
  const QDate today = QDate::currentDate();
  TSchedTask s = stored();
  s.Cycles = 2;
  s.Steps = 7;
  s.FirstDay = today.dayOfWeek();
  // A week ago the first cycle began; one day was missed, and its sixth step ran yesterday.
  s.NextCyc = 7;
  s.LastFull = 1;
  s.LastDay = DayNumber(today.addDays(-1));
  s.Diff = false;
  storeSchedule(s);
  const bvtest::RunResult r = runProgram(planerProgram(), {Nightly});
  EXPECT_EQ(r.exitCode, reDone);
  ASSERT_TRUE(standin.waitForCalls(1));
  EXPECT_EQ(standin.calls().at(0).args.mid(2, 2),
            (QStringList{"/mode:full", "/backupdir:Bu" + WeekdayAbbreviation(today.dayOfWeek()) + "2F"}));
  EXPECT_EQ(standin.calls().size(), 1);
  EXPECT_EQ(stored().NextCyc, 9);
  EXPECT_EQ(stored().LastFull, 8);
}

TEST_F(PlanerEndToEnd, TheRunnerStartsTheScheduleOfAScheduledTask) {
  // A task as the wizard stores it for a schedule, in the user's task store.
  const QString file = storeTask(QStringLiteral("Schedule-") + Nightly,
                                 {Nightly, QStringLiteral("/hide"), QStringLiteral("/logmode:1")});
  ASSERT_EQ(bvtest::run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}).exitCode, 0);
  const bvtest::RunResult r =
      runProgram(taskRunner(), {QStringLiteral("--run"), QStringLiteral("Schedule-") + Nightly});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  ASSERT_TRUE(standin.waitForCalls(1));
  EXPECT_EQ(standin.calls().at(0).args, (QStringList{task, "/startapp:bvplaner", "/mode:full", "/backupdir:Bu01F",
                                                     "/force", "/hide", "/logmode:1"}));
  EXPECT_EQ(nextEntry(), QStringLiteral("Backup program started for schedule: ") + Nightly +
                             QStringLiteral(" | Backup task: ") + task + QStringLiteral(" | Mode: Full / Step: 1"));
  EXPECT_EQ(bvtest::recordedTaskResult(file), reDone);
}

// A task whose schedule is gone: the runner records the failure, not success.
TEST_F(PlanerEndToEnd, TheRunnerRecordsAScheduleThatIsGoneAsAFailure) {
  const QString file =
      storeTask(QStringLiteral("Schedule-Weekly"), {QStringLiteral("Weekly"), QStringLiteral("/hide")});
  const bvtest::RunResult r = runProgram(taskRunner(), {QStringLiteral("--run"), QStringLiteral("Schedule-Weekly")});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(bvtest::recordedTaskResult(file), reNotRun);
  EXPECT_EQ(nextEntry(), QStringLiteral("Schedule \"Weekly\" not found! | Settings file: ") + ini);
  EXPECT_TRUE(standin.calls().isEmpty());
}

TEST_F(PlanerEndToEnd, TheDesktopShortcutIsValidAndRunsTheSchedule) {
  // An options text as the shortcut dialog gives it back: an option with a
  // blank in double quotes.
  const QString other = home + QStringLiteral("/my plans/plan.ini");
  QDir().mkpath(QFileInfo(other).absolutePath());
  QFile::copy(ini, other);
  const QString options = QStringLiteral("/prompt:delay /hide \"/ini:") + other + QStringLiteral("\"");
  const QString name = ScheduleShortcutName(Nightly);
  ASSERT_EQ(CreateDesktopShortcut(name, planerProgram(), {Nightly}, options, {QStringLiteral("/interactive")},
                                  home + QStringLiteral("/Documents/Borvane/"), name, false),
            0);
  const QString file = DesktopShortcutFile(name);
  const QStringList argv = bvtest::LauncherCommand(file);
  ASSERT_EQ(argv, (QStringList{planerProgram(), Nightly, "/prompt:delay", "/hide", "/ini:" + other, "/interactive"}));

  const bvtest::RunResult r = runProgram(argv.at(0), argv.mid(1));
  EXPECT_EQ(r.exitCode, 0);
  ASSERT_TRUE(standin.waitForCalls(1));
  // The settings file of the shortcut is BvPlaner's, not the main program's.
  EXPECT_EQ(standin.calls().at(0).args, (QStringList{task, "/startapp:bvplaner", "/mode:full", "/backupdir:Bu01F",
                                                     "/force", "/prompt:delay", "/hide"}));
  TPlanerSettings st;
  ReadPlanerSettings(other, st);
  EXPECT_EQ(st.Schedules.value(0).NextCyc, 2);
  EXPECT_EQ(stored().NextCyc, 0);
}

TEST(PlanerShortcutNames, NameAndPlace) {
  EXPECT_EQ(ScheduleShortcutName(QStringLiteral("Daily")), QStringLiteral("BvSched-Daily"));
  EXPECT_EQ(ScheduleShortcutName(QStringLiteral("Daily.2")), QStringLiteral("BvSched-Daily"));
  EXPECT_EQ(DesktopShortcutFile(ScheduleShortcutName(QStringLiteral("Daily"))),
            GetDesktopFolder() + QStringLiteral("/BvSched-Daily.desktop"));
}

}  // namespace
