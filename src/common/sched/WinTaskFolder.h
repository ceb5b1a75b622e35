#pragma once
// A folder of scheduled tasks with its registered tasks and subfolders, as
// the wizard and the task list use it. Folder operations never raise: they
// return -1, false or an error code and keep the error's text and code
// (ErrorMessage, ErrorCode) for the caller to show. A task or subfolder
// object is valid until the folder's next Refresh, RegisterTask, DeleteTask,
// CreateFolder or DeleteFolder.
#include "TaskState.h"
#include "WinTaskDefinition.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

enum TWinTaskStatus { tsUnknown, tsReady, tsQueued, tsRunning, tsDisabled };

// How long a call of the runner (run now, stop) may take.
inline constexpr int kRunnerCallTimeoutMs = 30000;

class TWinRegisteredTask {
 public:
  TWinRegisteredTask(const QString &File, const TTaskDefinition &Definition);

  TWinTask &Definition() { return *FTask; }
  QString TaskName() const { return FTaskName; }
  int TaskIndex() const { return FIndex; }
  void SetTaskIndex(int V) { FIndex = V; }
  // The task file.
  QString File() const { return FFile; }
  // The task's path: "\Name", "\Folder\Name".
  QString Path() const;

  // The stored definition's Enabled; setting it rewrites the task file
  // (raises ETaskSchedError when that fails).
  bool Enabled() const;
  void SetEnabled(bool Value);

  // From the runner's state, read anew at every call.
  int LastResult() const;
  QDateTime LastRunTime() const;  // invalid: never ran
  int NumberOfMissedRuns() const;
  TWinTaskStatus Status() const;
  // The next start by the schedule (invalid: none), from now.
  QDateTime NextRunTime() const;
  QString LastRunTimeAsString() const;
  QString NextRunTimeAsString() const;
  QString StatusAsString() const;
  // The registered XML.
  QString Xml() const;

  // Rebuilds the definition's wrappers.
  void Refresh() { FTask->Refresh(); }
  // Asks the runner to start the task now, or to stop its running
  // instances; raises ETaskSchedError with the runner's message on failure.
  void Run();
  void Stop();
  int IndexOfApp(const QString &AppFilter) { return FTask->IndexOfApp(AppFilter); }

 private:
  QString FFile;
  QString FTaskName;
  int FIndex = -1;
  std::unique_ptr<TWinTask> FTask;
  // The runner's state; Damaged tells that it could not be read.
  TTaskRunState ReadState(bool *Damaged = nullptr) const;
  void CallRunner(const QString &Command);
};

class TWinTaskSubFolder {
 public:
  TWinTaskSubFolder(const QString &Name, const QString &Path) : FName(Name), FPath(Path) {}
  QString Name() const { return FName; }
  QString Path() const { return FPath; }

 private:
  QString FName, FPath;
};

// A task file that could not be read, listed apart so the others still show.
struct TDamagedTask {
  QString Name;
  QString Message;
};

class TWinTaskFolder {
 public:
  // The folder of a folder path ("\" the root).
  explicit TWinTaskFolder(const QString &FolderPath);

  // Reads the tasks and subfolders anew: 0, or the error code when the folder
  // cannot be read. Task files that cannot be read are left out of the list
  // and named in DamagedTasks.
  int Refresh();
  // 0-based position of the task (subfolder) of that name, compared without
  // regard to case; -1 when none.
  int IndexOfTask(const QString &TaskName) const;
  int IndexOfFolder(const QString &FolderName) const;
  // Stores the definition under TaskName (replacing a task of that name) and
  // makes sure the runner starts it. Username and Password: the account; it
  // must be this user's, whose own rights the task runs with (the password is
  // never stored). A task that runs whether the user is logged on or not asks
  // logind to keep the user's manager running. The task's position in the
  // re-read list, or -1. RegisterNotice then tells what the user should know
  // about a task that was stored (no cron daemon runs); empty mostly.
  int RegisterTask(const QString &TaskName, TWinTask &Task, const QString &Username, const QString &Password);
  // Deletes the task (and its run state) and re-reads; true when the re-read succeeded.
  bool DeleteTask(const QString &TaskName);
  int CreateFolder(const QString &Name);
  // An empty subfolder only.
  bool DeleteFolder(const QString &Name);

  int ErrorCode() const { return FErrorCode; }
  QString ErrorMessage() const { return FErrMsg; }
  QString RegisterNotice() const { return FNotice; }
  // '' for the root folder.
  QString FolderName() const;
  QString FolderPath() const { return FPath; }
  int FolderCount() const { return int(FFolders.size()); }
  int TaskCount() const { return int(FTasks.size()); }
  int NumberOfTasks() const { return TaskCount(); }
  TWinRegisteredTask &Tasks(int Index) { return *FTasks.at(size_t(Index)); }
  TWinTaskSubFolder &Folders(int Index) { return *FFolders.at(size_t(Index)); }
  const QVector<TDamagedTask> &DamagedTasks() const { return FDamaged; }

 private:
  QString FPath;
  std::vector<std::unique_ptr<TWinRegisteredTask>> FTasks;
  std::vector<std::unique_ptr<TWinTaskSubFolder>> FFolders;
  QVector<TDamagedTask> FDamaged;
  QString FErrMsg;
  QString FNotice;
  int FErrorCode = 0;
  void ClearError();
  void SetError(int Code, const QString &Message);
  // Checks the account of a registration; false (and the error) when it is
  // not this user's.
  bool CheckAccount(const TWinTask &Task, const QString &Username);
};
