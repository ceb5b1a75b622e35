#include "ScheduleTasks.h"

#include "StringUtils.h"
#include "sched/TaskCommandLine.h"
#include "sched/TaskIdentity.h"
#include "sched/WinTaskFolder.h"

#include <QStringList>

#include <vector>

namespace {

// Position of the last positional argument, -1 when there is none.
int scheduleArgument(const QStringList &Args) {
  for (int i = int(Args.size()) - 1; i >= 0; --i)
    if (ClassifyArgument(Args.at(i)).Kind == TArgKind::akPositional) return i;
  return -1;
}

bool sameName(const QString &A, const QString &B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

// A task to change: its name now, and its definition.
struct TTaskToRename {
  QString Name;
  TTaskDefinition Definition;
};

// The schedule a task's stored arguments run; empty when they name none.
QString scheduleOf(const QString &Arguments) {
  const QStringList args = SplitTaskArguments(Arguments);
  const int at = scheduleArgument(args);
  return at < 0 ? QString() : args.at(at);
}

}  // namespace

bool RenameScheduleTasks(TWinTaskFolder &Folder, const QString &AppFilter, const QString &OldName,
                         const QString &NewName, int &Changed, QString &Error) {
  Changed = 0;
  Error.clear();
  // Collected first: storing a task reads the folder anew.
  std::vector<TTaskToRename> tasks;
  for (int i = 0; i < Folder.TaskCount(); ++i) {
    TWinRegisteredTask &t = Folder.Tasks(i);
    const int action = t.IndexOfApp(AppFilter);
    if (action < 0) continue;
    if (!sameName(scheduleOf(t.Definition().Actions(action).ExecArguments()), OldName)) continue;
    tasks.push_back({t.TaskName(), t.Definition().Definition().Clone()});
  }

  const QString oldTaskName = NewTaskName(paSchedule, OldName);
  const QString newTaskName = NewTaskName(paSchedule, NewName);
  for (const TTaskToRename &r : tasks) {
    TWinTask task(r.Definition);
    const int action = task.IndexOfApp(AppFilter);
    QStringList args = SplitTaskArguments(task.Actions(action).ExecArguments());
    args[scheduleArgument(args)] = NewName;
    task.Actions(action).SetExecArguments(JoinTaskArguments(args));
    if (sameName(task.UserData(), BvTaskUserData(paSchedule, OldName)))
      task.SetUserData(BvTaskUserData(paSchedule, NewName));
    // A name the user gave stays; a name of another task is not taken.
    const bool rename = sameName(r.Name, oldTaskName) && !sameName(r.Name, newTaskName) &&
                        Folder.IndexOfTask(newTaskName) < 0;
    const QString name = rename ? newTaskName : r.Name;
    if (Folder.RegisterTask(name, task, task.UserId(), QString()) < 0 ||
        (rename && !Folder.DeleteTask(r.Name))) {
      Error = Folder.ErrorMessage();
      return false;
    }
    ++Changed;
  }
  return true;
}
