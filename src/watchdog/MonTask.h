#pragma once
// A monitored directory of BvWatchdog and the backup task it is bound to.
//
// Every monitored directory takes its destination, the layout of the copies
// there, compression and its file and folder filters from one backup-task
// file (".buj") of the main backup program. Only tasks that copy separate
// files to a local or network folder without FTP, encryption or placeholders
// (other than "%hour%") can be monitored.
//
// A task file or directory that cannot be reached (a network share not
// mounted yet) does not drop the entry: it stays in the list, marked
// unavailable, and is checked again at the next start of monitoring.
#include "BackupThread.h"
#include "DirectoryWatch.h"
#include "TextFilter.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

enum TMonTaskStatus { mtEnabled, mtDisabled, mtInvalid };
enum TRunStatus { rsOff, rsWatch, rsBackup, rsNone };

// Filters of one monitored directory, read from its source section.
struct TMonFilter {
  // True: SubDirList and SubDirFilter name the folders to include; false: to exclude.
  bool IncludeSubDirs = false;
  // True: ExtList names the extensions to include; false: to exclude.
  bool IncludeExts = false;
  // Folders relative to the monitored directory (paths: case-sensitive).
  TMatchList SubDirList;
  // Extensions without dot (not case-sensitive).
  TMatchList ExtList{Qt::CaseInsensitive};
  TTextFilter SubDirFilter{false, true};
  TTextFilter FileFilter{true, true};
};

// The watch options every task watches with.
inline constexpr TWatchOptions DefaultMonWatches = woFileName | woDirName | woSize | woLastWrite | woCreation;

class TMonTask {
 public:
  TMonTask(const QString &ATask, const QString &ADir);
  ~TMonTask();
  TMonTask(const TMonTask &) = delete;
  TMonTask &operator=(const TMonTask &) = delete;

  // rsOff without DirWatch, rsBackup while BuThread is set, else rsWatch.
  TRunStatus GetRunStatus() const;

  // Marks the task invalid and keeps the reason for the log and the window.
  void SetInvalid(const QString &Reason);
  // Marks the task unavailable (its file or directory could not be reached):
  // invalid for now, remembering whether it was ticked, so that it comes back
  // in the same state when a later check reaches it again.
  void SetUnavailable(const QString &Reason);
  // Whether the entry is saved as ticked: mtEnabled, or an unavailable task
  // that was ticked before it became unavailable.
  bool SavedEnabled() const;

  TMonTaskStatus MonStatus = mtEnabled;
  QString BuTask;            // full name of the backup-task file
  QString Dir;               // the monitored directory
  QString DestDir;           // destination folder of the task, with trailing "/"
  QString DrvId;             // drive-folder pattern when DestMode is 0, else empty
  QString NoCompCommaText;   // extensions never compressed, comma text
  int ErrCount = 0;          // backup runs in a row with the destination unavailable
  int DestMode = 0;          // 0 a folder per source drive, 1 the whole directory structure
  int Compress = 0;          // 0 none, 1 gzip, 2 zip
  int RetainBak = 0;         // older versions kept (0 to 9)
  TMonFilter MonFilter;
  TMatchList FileList;       // waiting files, relative to Dir (case-sensitive)
  TWatchOptions Watches = DefaultMonWatches;
  std::unique_ptr<TDirectoryWatch> DirWatch;  // the running watch, else none
  std::unique_ptr<TBackupThread> BuThread;    // the current backup thread, else none
  // Files whose copy failed in the task's last run; they wait for the next.
  int FailedFiles = 0;
  // Waiting files whose last copies found them changed while they were read,
  // with the number of such copies in a row (TBackupThread::KeepChangedAttempt).
  QHash<QString, int> ChangedCounts;
  // When the task's last backup run began (or its watch, before the first
  // run): every file changed since is waiting, being copied or not yet seen.
  // Kept in the settings; the next start of monitoring looks for files
  // changed since then. Invalid when never watched.
  QDateTime LastRun;

  // Why the task is mtInvalid (empty otherwise).
  QString InvalidReason;
  // The task file or the directory could not be reached at the last check.
  bool Unavailable = false;
  // The tick an unavailable task had (see SetUnavailable).
  bool EnabledWhenAvailable = true;
};

// Receives one log line (the window's log and the day's log file).
using TMonLogProc = std::function<void(const QString &)>;

// A usable source directory of a task file and its section number NNN ("Dir" + NNN).
struct TTaskSource {
  QString Dir;
  int Section = 0;
};
using TTaskSources = QList<TTaskSource>;

// Results of CheckTaskFile.
enum : int {
  ctUsable = 0,
  ctUnusable = 1,  // FTP, encryption, placeholders, DestMode > 1; with a list also: no source
  ctNotFound = 2,
  ctReadError = 3,
  ctNoSource = 4,  // with a list: usable, but none of the source directories it names exists
};
// Checks a backup-task file. With List every usable source directory (not
// empty, existing) is added with its section number; Missing receives the
// source directories the task names that do not exist.
int CheckTaskFile(const QString &FileName, TTaskSources *List = nullptr, QStringList *Missing = nullptr);
// The message for a result of CheckTaskFile other than ctUsable; Missing as
// CheckTaskFile gave it.
QString TaskCheckText(int Check, const QString &FileName, const QStringList &Missing = QStringList());

// The values the task file falls back to.
struct TTaskDefaults {
  QString DriveId;     // drive-folder pattern of the program (Borvane.ini or the default)
  QString NoCompress;  // the program's no-compress comma list
};

// Results of ReadTaskSettings.
enum : int { rtOk = 0, rtFailed = 2 };
// Reads destination, layout, compression and filters of Task from its task
// file. On failure logs why through Log (which may be empty), sets the task
// mtInvalid with that reason and returns rtFailed. A destination inside the
// monitored directory fails too: its copies would be backed up again and again.
int ReadTaskSettings(TMonTask &Task, const TTaskDefaults &Defaults, const TMonLogProc &Log);

// The check of a task when the list is shown and when monitoring starts: the
// task file and directory must be there (else the task is unavailable), the
// task usable and its settings readable (else invalid). An unavailable task
// that is reachable again takes back the tick it had; a ticked invalid task
// stays invalid. Problems are logged. True when the task is not mtInvalid
// afterwards.
bool CheckMonTask(TMonTask &Task, const TTaskDefaults &Defaults, const TMonLogProc &Log);

// Whether a destination holds placeholders other than "%hour%".
bool HasPlaceholders(const QString &Destination);
// The message about a task that cannot be monitored, lines joined by CR LF.
QString InvalidTaskText(const QString &FileName);
// The text of a DestMode: 0 "Separate directories for drives", 1 "Full
// original directory structure", else "Invalid task configuration".
QString MethodText(int DestMode);
