// Unattended runs of the built BvStarter that do not go through as planned: a
// group that would ask for its password is logged as not run and the next one
// runs; an end action that fails is told by the exit code; and a scheduled
// task started with `bv-taskrun --run` records the run's result as its last
// result, so that a failed run does not show as a success.
#include "BvStarterProgramFixture.h"
#include "TaskStateWait.h"

#include "sched/TaskCommandLine.h"
#include "sched/TaskDefinition.h"
#include "sched/TaskSchedError.h"
#include "sched/TaskState.h"
#include "sched/TaskStore.h"

#include <QThread>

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
