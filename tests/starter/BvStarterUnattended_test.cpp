// Unattended runs of the built BvStarter that do not go through as planned: a
// group that would ask for its password is logged as not run and the next one
// runs; an end action that fails is told by the exit code; and a scheduled
// task started with `bv-taskrun --run` records the run's result as its last
// result, so that a failed run does not show as a success.
#include "BvStarterProgramFixture.h"
#include "IniFileUtils.h"
#include "StopAtStart.h"
#include "TaskStateWait.h"

#include "sched/TaskCommandLine.h"
#include "sched/TaskDefinition.h"
#include "sched/TaskSchedError.h"
#include "sched/TaskState.h"
#include "sched/TaskStore.h"

#include <QThread>

#include <csignal>

namespace {

class BvStarterUnattended : public BvStarterProgramFixture {
 protected:
  // A scheduled task that starts BvStarter with Args (and the test's settings).
  QString saveTask(const QString &name, QStringList args) {
    saveSettings();
    args << QStringLiteral("/ini:") + cfg;
    TTaskDefinition d;
    auto a = std::make_shared<TTaskActionData>();
    a->Path = kProgram;
    a->Arguments = JoinTaskArguments(args);
    d.Actions << a;
    d.Settings.DisallowStartIfOnBatteries = false;
    const QString file = TaskFolderDir(QStringLiteral("\\")) + QLatin1Char('/') + name + QStringLiteral(".xml");
    SaveTaskFile(file, d);
    return file;
  }

  // Starts the task now as the runner does, and waits for its recorded result.
  int runTask(const QString &name, const QString &file) {
    const bvtest::RunResult r = bvtest::run(bvtest::binDir() + QStringLiteral("/bv-taskrun"),
                                            {QStringLiteral("--run"), name});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return bvtest::recordedTaskResult(file, 2 * bvtest::kWaitGuardMs);
  }
};

}  // namespace

// A group that asks for its password every time cannot run without a person;
// it is logged as not run, with why, and the groups after it still run.
TEST_F(BvStarterUnattended, AGroupThatAsksForItsPasswordIsSkipped) {
  addGroup(QStringLiteral("Asks"), false, QString())->AddTask(touch(dir + QStringLiteral("/jobs/A.buj")), true);
  const QString b = touch(dir + QStringLiteral("/jobs/B.buj"));
  addGroup(QStringLiteral("Later"), false)->AddTask(b, true);
  const auto r = start({QStringLiteral("Asks"), QStringLiteral("Later"), QStringLiteral("/force"),
                        QStringLiteral("/logmode:1"), QStringLiteral("/end:poweroff")});
  const QString notRun = QStringLiteral(
      "Backup group \"Asks\" was not run: its password is asked at every run, and nobody can be asked without a "
      "display. Store a fixed password to run it unattended.");
  EXPECT_EQ(r.exitCode, reFailed) << r.err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(r.err).contains(notRun)) << r.err.toStdString();
  ASSERT_EQ(standIn.calls().size(), 1);
  EXPECT_EQ(standIn.calls()[0].positional, QStringList{b});
  EXPECT_EQ(suCalls(), QStringList{"backup\tpw\t"}) << "nobody was asked, su got no empty password";
  // "poweroff" shuts down without a notice.
  EXPECT_EQ(runLogBody(), (QStringList{"  ->  Backup group: Asks - User name: backup", "  *** " + notRun,
                                       "  ->  Backup group: Later - User name: backup", "      Backup task: " + b}));
  EXPECT_EQ(actions(), QStringList{"PowerOff"});

  // With no group able to run, nothing ran at all.
  const auto alone = start({QStringLiteral("Asks"), QStringLiteral("/force")});
  EXPECT_EQ(alone.exitCode, reNotRun) << alone.err.toStdString();
  EXPECT_EQ(standIn.calls().size(), 1);
}

// The backups went well but the machine could not be shut down: the exit
// code says so, and only then is it 6.
TEST_F(BvStarterUnattended, AFailedEndActionIsItsOwnExitCode) {
  addGroup(QStringLiteral("Daily"), false)->AddTask(touch(dir + QStringLiteral("/jobs/A.buj")), true);
  ASSERT_TRUE(logind->failMethod(QStringLiteral("PowerOff"), QStringLiteral("b"),
                                 QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                 QStringLiteral("Not allowed")));
  auto r = start({QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/end:shutdown")});
  EXPECT_EQ(r.exitCode, reEndActionFailed) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("Not allowed")) << r.err.toStdString();
  EXPECT_EQ(standIn.calls().size(), 1);
  // Without an end action the same run succeeds.
  r = start({QStringLiteral("Daily"), QStringLiteral("/force")});
  EXPECT_EQ(r.exitCode, reDone) << r.err.toStdString();
  // A failed backup outweighs the failed end action.
  standIn.setExitCode(4);
  r = start({QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/end:shutdown")});
  EXPECT_EQ(r.exitCode, reFailed) << r.err.toStdString();
}

// The task runner records what the run ended with: a failed group is no success.
TEST_F(BvStarterUnattended, TheTaskRunnerRecordsTheResult) {
  addGroup(QStringLiteral("Daily"), false)->AddTask(touch(dir + QStringLiteral("/jobs/A.buj")), true);
  const QString task = saveTask(QStringLiteral("Nightly"), {QStringLiteral("Daily"), QStringLiteral("/force")});
  standIn.setExitCode(4);
  EXPECT_EQ(runTask(QStringLiteral("Nightly"), task), reFailed);
  standIn.setExitCode(0);
  EXPECT_EQ(runTask(QStringLiteral("Nightly"), task), reDone);
  EXPECT_EQ(standIn.calls().size(), 2);
  const QString unknown = saveTask(QStringLiteral("Typo"), {QStringLiteral("Dayly"), QStringLiteral("/force")});
  EXPECT_EQ(runTask(QStringLiteral("Typo"), unknown), reNotRun);
}

// A mistyped end action is refused before anything runs: a run that leaves
// the machine on must not report success.
TEST_F(BvStarterUnattended, AnUnknownEndActionIsRefusedBeforeAnythingRuns) {
  addGroup(QStringLiteral("Daily"), false)->AddTask(touch(dir + QStringLiteral("/jobs/A.buj")), true);
  struct Case {
    const char *option;
    const char *message;
  } cases[] = {
      {"/end:suspend",
       "Unknown value \"suspend\" of the option \"/end\". Accepted values: shutdown, lockdown, "
       "logoff, restart, poweroff, hybrid. Nothing was run."},
      {"/suspend:sleep",
       "Unknown value \"sleep\" of the option \"/suspend\". Accepted values: standby, hibernate. "
       "Nothing was run."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.option);
    const auto r = start({QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/logmode:1"),
                          QString::fromLatin1(c.option)});
    EXPECT_EQ(r.exitCode, reNotRun) << r.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QString::fromLatin1(c.message))) << r.err.toStdString();
    EXPECT_TRUE(standIn.calls().isEmpty());
    EXPECT_TRUE(suCalls().isEmpty());
    EXPECT_EQ(runLog(), QString()) << "nothing ran, nothing was logged";
    EXPECT_TRUE(actions().isEmpty());
  }
  // The word the desktop-shortcut dialog writes for "Hybrid shutdown" is one.
  const auto hybrid = start({QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/end:hybrid")});
  EXPECT_EQ(hybrid.exitCode, reDone) << hybrid.err.toStdString();
  EXPECT_EQ(actions(), QStringList{"PowerOff"});
}

// A mistyped option name is refused too: passed over, it would drop the end
// action of a run that still reports success. So is an end word spelt with a
// letter that only looks like an ASCII one. A shortening that fits one
// option keeps working.
TEST_F(BvStarterUnattended, AMistypedOptionIsRefusedBeforeAnythingRuns) {
  addGroup(QStringLiteral("Daily"), false)->AddTask(touch(dir + QStringLiteral("/jobs/A.buj")), true);
  struct Case {
    const char *option;
    const char *message;  // what standard error says, naming the argument
  } cases[] = {
      {"/edn:shutdown", "Unknown option \"/edn:shutdown\"."},
      {"/endx:shutdown", "Unknown option \"/endx:shutdown\"."},
      {"--end=shutdown", "Unknown option \"--end=shutdown\"."},
      {"/shutdown", "Unknown option \"/shutdown\"."},
      {"/end", "The option \"/end\" needs a value after a colon (/end:...). Nothing was run."},
      {"/e:shutdown", "The option \"/e:shutdown\" is short for more than one option (/end, /erractions)"},
      {"/end:\u017Fhutdown", "Unknown value \"\u017Fhutdown\" of the option \"/end\"."},
      {"/end:loc\u212Adown", "Unknown value \"loc\u212Adown\" of the option \"/end\"."},
  };
  for (const Case &c : cases) {
    const QString option = QString::fromUtf8(c.option);
    SCOPED_TRACE(option.toStdString());
    const auto r = start({QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/logmode:1"), option});
    EXPECT_EQ(r.exitCode, reNotRun) << r.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    EXPECT_TRUE(standIn.calls().isEmpty());
    EXPECT_TRUE(suCalls().isEmpty());
    EXPECT_EQ(runLog(), QString()) << "nothing ran, nothing was logged";
    EXPECT_TRUE(actions().isEmpty());
  }
  const auto shortened = start({QStringLiteral("Daily"), QStringLiteral("/f"), QStringLiteral("/en:poweroff"),
                                QStringLiteral("-LO:1"), QStringLiteral("/er:0")});
  EXPECT_EQ(shortened.exitCode, reDone) << shortened.err.toStdString();
  EXPECT_EQ(standIn.calls().size(), 1);
  EXPECT_EQ(actions(), QStringList{"PowerOff"});
}

namespace {

struct StopCase {
  const char *Name;
  int Signal;
  bool Parallel;
};

void PrintTo(const StopCase &C, std::ostream *Os) { *Os << C.Name; }

class BvStarterStopped : public BvStarterUnattended, public ::testing::WithParamInterface<StopCase> {};

}  // namespace

// Stopped while the backup program runs (a time limit, Ctrl-C, a closed
// terminal): the program is asked to stop too, the log is written and ends
// with the stop, the groups after it are logged as not run, and the end
// action does not follow.
TEST_P(BvStarterStopped, AStoppedRunWritesItsLogAndEndsAsCancelled) {
  const StopCase &c = GetParam();
  TTaskProperties *g = addGroup(QStringLiteral("Daily"), c.Parallel);
  const QString a = touch(dir + QStringLiteral("/jobs/A.buj"));
  const QString b = touch(dir + QStringLiteral("/jobs/B.buj"));
  g->AddTask(a, true);
  if (c.Parallel) g->AddTask(b, true);
  addGroup(QStringLiteral("Later"), false)->AddTask(b, true);
  standIn.setWaitForFile(dir + QStringLiteral("/never"));
  saveSettings();
  const int started = c.Parallel ? 2 : 1;

  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(kProgram, {QStringLiteral("Daily,Later"), QStringLiteral("/force"), QStringLiteral("/logmode:1"),
                     QStringLiteral("/end:poweroff"), QStringLiteral("/ini:") + cfg});
  ASSERT_TRUE(standIn.waitForCalls(started, false)) << p.readAllStandardError().toStdString();
  ASSERT_EQ(::kill(pid_t(p.processId()), c.Signal), 0);
  ASSERT_TRUE(p.waitForFinished(bvtest::kWaitGuardMs));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), reCancelled) << p.readAllStandardError().toStdString();

  const QList<BorvaneStandIn::Call> calls = standIn.calls();
  ASSERT_EQ(calls.size(), started);
  for (const auto &call : calls) {
    EXPECT_FALSE(call.finished);
    EXPECT_TRUE(bvtest::waitForProcessGone(call.pid)) << "the backup program was asked to stop too";
  }
  QStringList expected{"  ->  Backup group: Daily - User name: backup", "      Backup task: " + a};
  if (c.Parallel) expected << "      Backup task: " + b;
  const QString signal = QString::fromLatin1(c.Name);
  expected << "  *** Backup group \"Later\" was not run: the run was stopped."
           << "  *** The run was stopped (" + signal + ").";
  EXPECT_EQ(runLogBody(), expected);
  EXPECT_TRUE(runLog().endsWith(QStringLiteral("  *** The run was stopped (") + signal + QStringLiteral(").\r\n\r\n")))
      << runLog().toStdString();
  EXPECT_TRUE(actions().isEmpty()) << "no end action after a stop";
}

INSTANTIATE_TEST_SUITE_P(Signals, BvStarterStopped,
                         ::testing::Values(StopCase{"SIGTERM", SIGTERM, false}, StopCase{"SIGINT", SIGINT, true},
                                           StopCase{"SIGHUP", SIGHUP, false}),
                         [](const ::testing::TestParamInfo<StopCase> &I) { return std::string(I.param.Name); });

// Stopped while it starts up, before it knows what it runs: no group runs,
// nothing is logged or ended, and standard error says why it ends as a
// cancelled run.
TEST_P(BvStarterStopped, AStopWhileItStartsIsNotLost) {
  const StopCase &c = GetParam();
  addGroup(QStringLiteral("Daily"), false)->AddTask(touch(dir + QStringLiteral("/jobs/A.buj")), true);
  saveSettings();
  QProcess p;
  p.setWorkingDirectory(dir);
  ASSERT_TRUE(
      bvtest::startAndStopAtStart(p, kProgram,
                                  {QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/logmode:1"),
                                   QStringLiteral("/end:poweroff"), QStringLiteral("/ini:") + cfg},
                                  c.Signal));
  ASSERT_TRUE(p.waitForFinished(bvtest::kWaitGuardMs));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  const QString err = QString::fromLocal8Bit(p.readAllStandardError());
  EXPECT_EQ(p.exitCode(), reCancelled) << err.toStdString();
  EXPECT_EQ(err,
            QStringLiteral("BvStarter: The run was stopped (") + QString::fromLatin1(c.Name) + QStringLiteral(").\n"));
  EXPECT_TRUE(standIn.calls().isEmpty());
  EXPECT_EQ(runLog(), QString()) << "stopped before its run began";
  EXPECT_TRUE(actions().isEmpty()) << "no end action after a stop";
}

// The task runner's --stop signals the whole tree: the run still writes its
// log, which says so.
TEST_F(BvStarterUnattended, StoppedByTheTaskRunnerTheRunLogsTheStop) {
  addGroup(QStringLiteral("Daily"), false)->AddTask(touch(dir + QStringLiteral("/jobs/A.buj")), true);
  standIn.setWaitForFile(dir + QStringLiteral("/never"));
  const QString task = saveTask(QStringLiteral("Nightly"),
                                {QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/logmode:1")});
  const QString runner = bvtest::binDir() + QStringLiteral("/bv-taskrun");
  const bvtest::RunResult started = bvtest::run(runner, {QStringLiteral("--start"), QStringLiteral("Nightly")});
  ASSERT_EQ(started.exitCode, 0) << started.err.toStdString();
  ASSERT_TRUE(standIn.waitForCalls(1, false));
  const bvtest::RunResult stop = bvtest::run(runner, {QStringLiteral("--stop"), QStringLiteral("Nightly")});
  EXPECT_EQ(stop.exitCode, 0) << stop.err.toStdString();
  EXPECT_TRUE(bvtest::waitForTaskState(task, [](const TTaskRunState &s) { return s.Instances.isEmpty(); }));
  EXPECT_TRUE(runLog().endsWith(QStringLiteral("  *** The run was stopped (SIGTERM).\r\n\r\n")))
      << runLog().toStdString();
}

// Stopped while its end action waits for the login manager (to power off,
// or to end the session): the wait ends at once, and the run ends as
// stopped, its log, written before the end action, ending with the stop.
namespace {

struct EndWaitCase {
  const char *Name;
  const char *End;
  bool OnSession;  // a method of the session, else of the manager
  const char *Iface;
  const char *Method;
  const char *InSig;
  const char *Notice;
};

void PrintTo(const EndWaitCase &C, std::ostream *Os) { *Os << C.Name; }

class BvStarterEndWait : public BvStarterUnattended, public ::testing::WithParamInterface<EndWaitCase> {};

}  // namespace

TEST_P(BvStarterEndWait, AStopWhileTheEndActionWaitsEndsTheRunAsStopped) {
  const EndWaitCase &c = GetParam();
  addGroup(QStringLiteral("Daily"), false)->AddTask(touch(dir + QStringLiteral("/jobs/A.buj")), true);
  saveSettings();
  ASSERT_TRUE(logind->holdMethod(c.OnSession ? session : bvtest::MockLogind::managerPath(),
                                 QString::fromLatin1(c.Iface), QString::fromLatin1(c.Method),
                                 QString::fromLatin1(c.InSig)));
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(kProgram, {QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/logmode:1"),
                     QStringLiteral("/end:") + QString::fromLatin1(c.End), QStringLiteral("/ini:") + cfg});
  ASSERT_TRUE(logind->waitForHeldCall()) << p.readAllStandardError().toStdString();
  p.terminate();
  ASSERT_TRUE(p.waitForFinished(bvtest::kWaitGuardMs));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  const QString err = QString::fromLocal8Bit(p.readAllStandardError());
  EXPECT_EQ(p.exitCode(), reCancelled) << err.toStdString();
  EXPECT_TRUE(err.endsWith(QStringLiteral("BvStarter: The run was stopped (SIGTERM).\n"))) << err.toStdString();
  EXPECT_FALSE(err.contains(QStringLiteral("Error on"))) << err.toStdString();
  EXPECT_EQ(standIn.calls().size(), 1);
  EXPECT_EQ(runLogBody(), (QStringList{"  ->  Backup group: Daily - User name: backup",
                                       "      Backup task: " + dir + "/jobs/A.buj",
                                       QStringLiteral("  ==> ") + QString::fromLatin1(c.Notice),
                                       "  *** The run was stopped (SIGTERM)."}));
  EXPECT_TRUE(runLog().endsWith(QStringLiteral("  *** The run was stopped (SIGTERM).\r\n\r\n")))
      << runLog().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Actions, BvStarterEndWait,
    ::testing::Values(EndWaitCase{"PowerOff", "shutdown", false, "org.freedesktop.login1.Manager", "PowerOff", "b",
                                  "The system will be shut down!"},
                      EndWaitCase{"LogOff", "logoff", true, "org.freedesktop.login1.Session", "Terminate", "",
                                  "The user will be logged off!"}),
    [](const ::testing::TestParamInfo<EndWaitCase> &I) { return std::string(I.param.Name); });

// Read from a file written by hand: a group whose name holds a comma cannot
// be named on a command line ("a,b" runs a and b), and the run says so; a
// delay beyond the window's bound is kept within it, not wrapped around.
TEST_F(BvStarterUnattended, HandWrittenGroupsThatCannotWorkAsWrittenAreTold) {
  const QString a = touch(dir + QStringLiteral("/jobs/A.buj"));
  const QString b = touch(dir + QStringLiteral("/jobs/B.buj"));
  addGroup(QStringLiteral("a"), false)->AddTask(a, true);
  addGroup(QStringLiteral("b"), false)->AddTask(b, true);
  addGroup(QStringLiteral("a,b"), false)->AddTask(a, true);
  TTaskProperties *parallel = addGroup(QStringLiteral("Parallel"), true);
  parallel->AddTask(a, true);
  parallel->AddTask(b, true);
  saveSettings();
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(cfg + QStringLiteral("BvStarter.ini"), false);
    ini.WriteString(TaskSectionName(3), QStringLiteral("StartDelay"), QStringLiteral("2147483647"));
    ini.UpdateFile();
  }
  const QStringList args{QStringLiteral("/force"), QStringLiteral("/logmode:1"), QStringLiteral("/ini:") + cfg};
  const bvtest::RunResult r = bvtest::run(kProgram, QStringList{QStringLiteral("a,b")} + args, {}, 120000, dir);
  EXPECT_EQ(r.exitCode, reDone) << r.err.toStdString();
  const QString note = QStringLiteral(
      "The group name \"a,b\" contains a comma: shortcuts and scheduled tasks separate group names with commas. A "
      "command line cannot name this group; only the window can start it.");
  EXPECT_TRUE(QString::fromUtf8(r.err).contains(note)) << r.err.toStdString();
  EXPECT_EQ(runLogBody().value(0), QStringLiteral("      ") + note);
  ASSERT_EQ(standIn.calls().size(), 2);
  EXPECT_EQ(standIn.calls().at(0).positional, QStringList{a});
  EXPECT_EQ(standIn.calls().at(1).positional, QStringList{b});

  // The second task of the parallel group waits an hour, not -2 seconds.
  standIn.clearCalls();
  const bvtest::RunResult p = bvtest::run(kProgram, QStringList{QStringLiteral("Parallel")} + args, {}, 120000, dir);
  EXPECT_EQ(p.exitCode, reDone) << p.err.toStdString();
  QStringList delays;
  for (const auto &call : standIn.calls()) delays << call.optionValue(QStringLiteral("delay"));
  delays.sort();
  EXPECT_EQ(delays, (QStringList{QString(), QString::number(MaxStartDelay)}));
}
