#pragma once
// What the runner's tests share: a task store of their own (XDG_DATA_HOME),
// task files written as the wrappers write them, the built bv-taskrun, and
// waits for a task's state.
#include "BorvaneStandIn.h"
#include "TestEnv.h"
#include "TaskStateWait.h"
#include "sched/TaskCommandLine.h"
#include "sched/TaskDefinition.h"
#include "sched/TaskState.h"
#include "sched/TaskStore.h"
#include "sched/TaskTimes.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <functional>
#include <sys/time.h>

namespace bvtest {

class TaskRunFixture : public ::testing::Test {
 protected:
  ScopedEnv DataHome{"XDG_DATA_HOME", newTempDir(QStringLiteral("data"))};
  BorvaneStandIn StandIn;

  static QString Runner() { return binDir() + QStringLiteral("/bv-taskrun"); }

  // A task that starts the stand-in with Args, its file dated Written seconds ago.
  static TTaskDefinition Definition(const QStringList &Args) {
    TTaskDefinition d;
    auto a = std::make_shared<TTaskActionData>();
    a->Path = BorvaneStandIn::program();
    a->Arguments = JoinTaskArguments(Args);
    d.Actions << a;
    d.Settings.DisallowStartIfOnBatteries = false;
    return d;
  }
  static std::shared_ptr<TTaskTriggerData> Once(qint64 SecondsAgo) {
    auto t = std::make_shared<TTaskTriggerData>();
    t->Kind = TASK_TRIGGER_TIME;
    t->StartBoundary = DateTimeToIso(false, QDateTime::currentDateTime().addSecs(-SecondsAgo));
    return t;
  }
  static QString Save(const QString &Name, const TTaskDefinition &D, qint64 WrittenSecondsAgo) {
    const QString file = TaskFolderDir(QStringLiteral("\\")) + u'/' + Name + QStringLiteral(".xml");
    SaveTaskFile(file, D);
    const qint64 t = QDateTime::currentSecsSinceEpoch() - WrittenSecondsAgo;
    const timeval times[2] = {{time_t(t), 0}, {time_t(t), 0}};
    ::utimes(QFile::encodeName(file).constData(), times);
    return file;
  }
  static TTaskRunState State(const QString &File) { return bvtest::taskState(File); }
  static bool WaitForState(const QString &File, const std::function<bool(const TTaskRunState &)> &Done) {
    return bvtest::waitForTaskState(File, Done);
  }
  static RunResult Tick() { return run(Runner(), {QStringLiteral("--tick")}); }
  // The arguments of each call of the stand-in so far, one text a call, sorted.
  QStringList StartedArgs() const {
    QStringList started;
    for (const auto &c : StandIn.calls()) started << c.args.join(u' ');
    started.sort();
    return started;
  }
};

}  // namespace bvtest
