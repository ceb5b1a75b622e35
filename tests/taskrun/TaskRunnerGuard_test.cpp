// bv-taskrun under hostile task folders, as real processes: task files and
// folders another account planted or others may change are not run (the
// runner itself runs as a second account, from copies that account reaches
// wherever the build tree lies), links are never followed (two back to the
// root once hung every tick) and a pipe named like a task is told, never
// opened, a huge task file is refused before
// it is read, and a task's descendants that left its process group end with
// it, by --stop and by the time limit.
#include "OtherAccount.h"
#include "TaskRunFixture.h"
#include "taskrun/TaskSupervisor.h"

#include <QFileInfo>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bvtest {
namespace {

using TaskRunnerGuard = TaskRunFixture;

void chownTree(const QString &Path, const char *Owner) {
  const RunResult r = run(QStringLiteral("chown"), {QStringLiteral("-R"), QString::fromLatin1(Owner), Path});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
}

TEST_F(TaskRunnerGuard, TasksOfOtherAccountsOrOpenToOthersAreNotRun) {
  // The runner runs as "nobody" against a task folder of its own; root plays the other account.
  if (::geteuid() != 0) GTEST_SKIP() << "acting as two accounts needs root";
  if (!::getpwnam("nobody") || !::getgrnam("nogroup")) GTEST_SKIP() << "no account nobody:nogroup";
  // The runner and the stand-in as copies that nobody reaches, wherever the build tree lies.
  const OtherAccountPrograms programs({Runner(), BorvaneStandIn::program()});
  ASSERT_TRUE(programs.ok());
  const ScopedEnv dataHome("XDG_DATA_HOME", newTempDir(QStringLiteral("nobody-data")));
  const auto due = [&programs](const char *Arg) {
    TTaskDefinition d = Definition({QString::fromLatin1(Arg)});
    d.Actions.first()->Path = programs.path(BorvaneStandIn::program());
    d.Triggers << Once(30);
    return d;
  };
  Save(QStringLiteral("Own"), due("own"), 60);
  const QString planted = Save(QStringLiteral("Planted"), due("planted"), 60);
  const QString groupWritable = Save(QStringLiteral("GroupWritable"), due("group-writable"), 60);
  const QString open = TaskFolderDir(QStringLiteral("\\")) + QStringLiteral("/Open");
  SaveTaskFile(open + QStringLiteral("/Inner.xml"), due("inner"));
  chownTree(qEnvironmentVariable("XDG_DATA_HOME"), "nobody:nogroup");
  chownTree(StandIn.recordDir(), "nobody:nogroup");
  // Planted by root, readable by all: only its owner keeps it from running.
  ASSERT_EQ(::chown(QFile::encodeName(planted).constData(), 0, 0), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(planted).constData(), 0644), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(groupWritable).constData(), 0664), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);

  const QStringList asNobody = programs.asNobody(Runner(), {QStringLiteral("--tick")});
  // Started in a folder it may enter: the tree it was started from may be closed to it.
  const auto runAsNobody = [&programs](const QStringList &Args) {
    return run(QStringLiteral("setpriv"), Args, {}, kWaitGuardMs, programs.dir());
  };
  const RunResult r = runAsNobody(asNobody);
  EXPECT_EQ(r.exitCode, 1) << r.err.constData();
  const QString log = QString::fromLocal8Bit(r.err);
  EXPECT_TRUE(log.contains(QStringLiteral("Task \"\\Planted\": not run:")) && log.contains(QStringLiteral("belongs to the user \"root\"")))
      << r.err.constData();
  EXPECT_TRUE(log.contains(QStringLiteral("Task \"\\GroupWritable\": not run:")) &&
              log.contains(QStringLiteral("may be changed by group or others")))
      << r.err.constData();
  EXPECT_TRUE(log.contains(QStringLiteral("Task folder \"\\Open\": not run:"))) << r.err.constData();
  ASSERT_TRUE(StandIn.waitForCalls(1));
  const auto calls = StandIn.calls();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].args, QStringList{QStringLiteral("own")});
  // Told once, not at every tick; a start on demand is refused the same way.
  ASSERT_TRUE(WaitForState(TaskFolderDir(QStringLiteral("\\")) + QStringLiteral("/Own.xml"),
                           [](const TTaskRunState &s) { return s.Instances.isEmpty(); }));
  const RunResult again = runAsNobody(asNobody);
  EXPECT_EQ(again.exitCode, 0) << again.err.constData();
  EXPECT_TRUE(again.err.isEmpty()) << again.err.constData();
  QStringList runPlanted = asNobody;
  runPlanted.replace(runPlanted.size() - 1, QStringLiteral("--run"));
  runPlanted << QStringLiteral("Planted");
  const RunResult demanded = runAsNobody(runPlanted);
  EXPECT_EQ(demanded.exitCode, 1);
  EXPECT_TRUE(demanded.err.contains("belongs to the user")) << demanded.err.constData();
  EXPECT_EQ(StandIn.calls().size(), 1);
}

TEST_F(TaskRunnerGuard, LinksAndPipesInTheTaskFolderAreToldAndNeverOpened) {
  TTaskDefinition d = Definition({QStringLiteral("once")});
  d.Triggers << Once(30);
  const QString file = Save(QStringLiteral("Real"), d, 60);
  const QString root = TaskFolderDir(QStringLiteral("\\"));
  // Two folder links back to the root: followed, the walk doubles with each level.
  ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/Loop1")));
  ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/Loop2")));
  ASSERT_TRUE(QFile::link(file, root + QStringLiteral("/Alias.xml")));
  // Named like a task, but no file: opened, it would hold the tick until a writer came.
  ASSERT_EQ(::mkfifo(QFile::encodeName(root + QStringLiteral("/Pipe.xml")).constData(), 0600), 0);
  const RunResult r = Tick();
  EXPECT_EQ(r.exitCode, 1) << r.err.constData();
  for (const char *name : {"\\Loop1", "\\Loop2", "\\Alias"})
    EXPECT_TRUE(r.err.contains(name) && r.err.contains("symbolic link")) << name << ": " << r.err.constData();
  EXPECT_TRUE(r.err.contains("Task \"\\Pipe\": not run:") && r.err.contains("is not a regular file"))
      << r.err.constData();
  ASSERT_TRUE(StandIn.waitForCalls(1));
  ASSERT_TRUE(WaitForState(file, [](const TTaskRunState &s) { return s.Instances.isEmpty(); }));
  const RunResult again = Tick();
  EXPECT_EQ(again.exitCode, 0) << again.err.constData();
  EXPECT_EQ(StandIn.calls().size(), 1);
}

TEST_F(TaskRunnerGuard, AHugeTaskFileIsRefusedBeforeItIsRead) {
  TTaskDefinition fine = Definition({QStringLiteral("fine")});
  fine.Triggers << Once(30);
  Save(QStringLiteral("Fine"), fine, 60);
  {
    // 200 MB of nothing (a sparse file): reading it would take seconds and gigabytes.
    QFile huge(TaskFolderDir(QStringLiteral("\\")) + QStringLiteral("/Huge.xml"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(qint64(200) << 20));
  }
  const RunResult r = Tick();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("\\Huge") && r.err.contains("is larger than 4 MB")) << r.err.constData();
  ASSERT_TRUE(StandIn.waitForCalls(1));
  EXPECT_EQ(StandIn.calls().at(0).args, QStringList{QStringLiteral("fine")});
  const RunResult demanded = run(Runner(), {QStringLiteral("--start"), QStringLiteral("Huge")});
  EXPECT_EQ(demanded.exitCode, 1);
  EXPECT_TRUE(demanded.err.contains("is larger than 4 MB")) << demanded.err.constData();
}

// A grandchild that starts a session of its own (setsid) and ignores SIGTERM:
// a signal to the program's group never reaches it.
struct TreeCase {
  const char *Name;
  bool ByStop;  // ended by --stop, else by the time limit
  int Result;   // the last result that says which
};

void PrintTo(const TreeCase &Case, std::ostream *Os) { *Os << Case.Name; }

class TaskRunnerTree : public TaskRunFixture, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(TaskRunnerTree, DescendantsThatLeftTheGroupEndWithTheTask) {
  const QString pidFile = newTempDir() + QStringLiteral("/grandchild.pid");
  TTaskDefinition d;
  auto a = std::make_shared<TTaskActionData>();
  a->Path = QStringLiteral("/bin/sh");
  a->Arguments = JoinTaskArguments(
      {QStringLiteral("-c"),
       QStringLiteral("setsid sh -c 'trap \"\" TERM; echo $$ > \"$1.new\"; mv \"$1.new\" \"$1\"; exec sleep 1000' sh \"$1\" & wait"),
       QStringLiteral("sh"), pidFile});
  d.Actions << a;
  d.Settings.DisallowStartIfOnBatteries = false;
  auto t = Once(10);
  if (!GetParam().ByStop) t->ExecutionTimeLimit = QStringLiteral("PT2S");
  d.Triggers << t;
  const QString file = Save(QStringLiteral("Tree"), d, 60);
  const ScopedEnv grace(kKillGraceEnv, "300");
  EXPECT_EQ(Tick().exitCode, 0);
  QDeadlineTimer started(kWaitGuardMs);
  while (!QFileInfo::exists(pidFile) && !started.hasExpired()) QThread::msleep(20);
  const qint64 grandchild = readFile(pidFile).trimmed().toLongLong();
  ASSERT_GT(grandchild, 0);
  if (GetParam().ByStop) {
    const RunResult stop = run(Runner(), {QStringLiteral("--stop"), QStringLiteral("Tree")});
    EXPECT_EQ(stop.exitCode, 0) << stop.err.constData();
  }
  const int result = GetParam().Result;
  EXPECT_TRUE(WaitForState(file, [result](const TTaskRunState &s) {
    return s.Instances.isEmpty() && s.LastResult == result;
  })) << std::hex << State(file).LastResult;
  QDeadlineTimer deadline(kWaitGuardMs);
  while (ProcessStartTicks(grandchild) != 0 && !deadline.hasExpired()) QThread::msleep(20);
  EXPECT_EQ(ProcessStartTicks(grandchild), 0u) << "the grandchild in its own session still runs";
  if (ProcessStartTicks(grandchild) != 0) ::kill(pid_t(grandchild), SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Ends, TaskRunnerTree,
                         ::testing::Values(TreeCase{"ByStop", true, SCHED_S_TASK_TERMINATED},
                                           TreeCase{"ByTimeLimit", false, SCHED_S_TASK_TIME_LIMIT}),
                         [](const ::testing::TestParamInfo<TreeCase> &I) { return std::string(I.param.Name); });

}  // namespace
}  // namespace bvtest
