#pragma once
// Pocketsafe's device backup, without any window: every chosen folder of the
// open device with its sub-folders goes to the destination, through the
// name filter and the time slot, under the overwrite rule, each file as a
// plain copy, a gzip file or a one-entry zip archive. The window (or an
// unattended run) sets the options, calls RunSelectedFolders and shows what
// the signals tell.
//
// The run works on the thread that made it and keeps that thread's events
// flowing while a file is copied, so a window stays alive. While it runs it
// refuses a second start, holds the device manager so that nothing frees the
// device under it (TPortableDeviceManager::InUse), and answers a close request
// by cancelling; Finished comes when it has stopped.
//
// Every file is read from the device to its end and written under a
// temporary name beside its target, a large one by a copy thread while the
// window lives on, a small one on the run's own thread. The copies are flushed to the disk in
// batches (copy/CopyBatch.h: up to a thousand files or 256 MiB, or what two
// seconds brought) and then put in place in order; only a complete copy
// takes the target's name, so an old copy stays as it was until the new one
// is whole, and a failed or cancelled copy leaves nothing under a final name.
// A file's line ("+ Copied", an error) is written once its outcome is known,
// so the log's lines come when their batch is in place, in the order of the
// files. A copy is one state of its file: a device folder's file that
// changes while it is read (its size or times, as its open descriptor tells)
// is not kept and is copied again next run.
//
// Below the destination's own folder no link is followed: its folders are
// reached one name at a time and kept open while copies go into them, and a
// link (or anything else) where a folder or a copy goes is an error for what
// would go there. What killed runs left in a folder (copies on their way, a
// record of names being rewritten) goes before this run writes there.
//
// Another run may write into the same destination folder at the same time
// (two devices whose folders share names, started together). A run holds
// each destination folder (TFolderLock) from reading its record of names
// until the names it gave are saved, and from looking at a copy until the
// copy is in place; the batch that puts copies in place lets go of every
// folder the run holds. A folder that another run holds is waited for only
// once this run has put its batch in place and holds nothing, so two runs
// never wait on each other; the wait is named in the log, and a folder still
// held after FolderWaitMs() is an error line: it and its sub-folders are not
// backed up this time.
//
// Each device file keeps a copy of its own, under a name that stays its own
// from run to run: the names given in a destination folder are kept in a
// record there (NameRecord.h), and names that the destination cannot tell
// apart (made safe, shortened, differing in case only, or held already) get
// " (2)", " (3)", ..., with a warning line. A folder or entry that could not
// be read is an error line; an entry that is no file is named as skipped.
// When the device goes away the run ends at the first sign of it, with one
// line that counts the files copied and not copied; so does a stop signal
// (StopSignals.h), as a cancel.
#include "DeviceNames.h"
#include "DeviceRunOptions.h"
#include "NameRecord.h"
#include "copy/WinCopyThread.h"
#include "files/FolderLock.h"
#include "pocketsafe/devices/DeviceBackend.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class TCopyBatch;
class TDestFolder;
class TPortableDevice;
class TPortableDeviceManager;
class TPortableDeviceObject;
struct TFileData;

class TDeviceBackupRun : public QObject {
  Q_OBJECT
 public:
  explicit TDeviceBackupRun(TPortableDeviceManager &Manager, QObject *parent = nullptr);
  ~TDeviceBackupRun() override;

  const TDeviceRunOptions &Options() const { return FOptions; }
  // Taken by the next run; ignored while one runs.
  void SetOptions(const TDeviceRunOptions &Value);
  // The limits of a batch of copies flushed together (copy/CopyBatch.h);
  // taken by the next run.
  void SetBatchLimits(int MaxFiles, qint64 MaxBytes);

  // Backs up the objects at these indices of the open device's content, in
  // this order (a selected folder and one of its sub-folders are copied
  // twice). Returns when the run has ended; false when it was refused because
  // a run is active already.
  bool RunSelectedFolders(const QVector<int> &Folders);
  // The unattended run: RunSelectedFolders between a start and a finish line
  // that name TaskFile and the times.
  bool RunTask(const QVector<int> &Folders, const QString &TaskFile);

  bool Running() const { return FRunning; }
  // Holds the copy in progress and the run after it; false resumes.
  void SetPaused(bool Value);
  bool Paused() const { return FPaused; }
  // Ends the run after stopping the copy in progress (which leaves nothing);
  // the copies complete by then are put in place.
  void Cancel();
  bool Cancelled() const { return FCancelled; }
  // The window wants to close: true when it may close now; while a run is
  // active it is cancelled and false returned (close after Finished).
  bool RequestClose();

  // Files copied without error for the folder being processed (or the last one).
  int FileCount() const { return FFileCount; }
  // Files copied by the last run, in all its folders.
  int CopiedCount() const { return FCopied; }
  // Error lines of the last run.
  int ErrorCount() const { return FErrorCount; }
  // Whether the last run ended because the device went away, and the line
  // that said so (without the error mark).
  bool DeviceGone() const { return FDeviceGone; }
  const QString &DeviceGoneText() const { return FGoneText; }
  // Every log line of the last run, in order (indent included).
  const QStringList &LogLines() const { return FLog; }
  // Writes the log as UTF-8 with byte-order mark, replacing FileName; false
  // with nothing changed when that fails.
  bool SaveRunLog(const QString &FileName) const;

  // Test seam: called on the run's thread when each copy has begun (a small
  // file's just before it is copied on the run's own thread).
  std::function<void()> OnCopyStarted;
  // Test seam: the target a device file is copied to, once it is decided.
  std::function<void(const TPortableDeviceObject &File, const QString &Target)> OnTarget;

  // How long a run waits for a destination folder that another run holds,
  // taken by the next run (TFolderLock::DefaultWaitMs; tests shorten it).
  static int &FolderWaitMs();
  // Test seam: called on the run's thread just before a record of names is
  // written (rsNames) and when a wait for a folder that another run holds
  // begins (rsWait).
  enum TRunStage { rsNames, rsWait };
  using TStageHook = std::function<void(TRunStage Stage)>;
  static TStageHook &StageHook();

 Q_SIGNALS:
  void LogLine(const QString &Text);
  // The folder being processed (its device path).
  void CurrentFolder(const QString &Path);
  // "No files", "1 file", "%u files" for FileCount.
  void FileCountChanged(const QString &Text);
  // Bytes of the current file done, and its size (-1 unknown).
  void Progress(qint64 Done, qint64 Total);
  void Started();
  void Finished(bool Cancelled);

 private:
  // A copy that waits in the batch for its flush, and what its line needs.
  struct TPendingFile {
    QString Shown;   // the device name as the log shows it
    std::shared_ptr<TDestFolder> Folder;  // the folder it goes into, open
    QString Name;    // its final name there
    bool Existed = false;
    int Copy = -1;  // its position in the batch
  };
  // A line of the log that waits for the batch: a text, or a pending file's outcome.
  struct TQueuedLine {
    QString Text;
    int File = -1;  // into FPending
  };

  // The indent of a file's lines (and of warnings).
  static constexpr int FileIndent = 4;
  // A batch holds the folders of its copies open: at most this many.
  static constexpr int MaxPendingFolders = 256;

  void Log(const QString &Text, int Indent);
  void LogError(const QString &Text);
  void Run(const QVector<int> &Folders);
  // Whether the run ends here: cancelled (a stop signal cancels it now), or
  // the device has gone.
  bool Stopped();
  // Copies the folder at Index to the destination folder Below (its path
  // below the destination's own folder; Own: its name there), its
  // sub-folders first, without a limit on their depth.
  void BackupObjectTree(int Index, const QString &Below, const TTargetName &Own);
  // The files of one folder, after its sub-folders.
  void BackupFolderFiles(const TPortableDeviceObject &Folder, const QString &Below, const QString &DevicePath,
                         const TTargetName &Own, const QHash<int, TTargetName> &Names);
  // One file into the open destination folder Dest, under TargetName.
  void BackupFile(const TPortableDeviceObject &File, const TTargetName &TargetName,
                  const std::shared_ptr<TDestFolder> &Dest);
  // Opens (making it where it is missing) the destination folder Below: no
  // link below the destination's own folder is followed. False, with an
  // error line that names the folder, when that fails.
  bool OpenDest(const QString &Below, TDestFolder &Folder);
  // The path Below joined with one more name.
  static QString JoinBelow(const QString &Below, const QString &Name);
  // The destination folder Below as the log shows it.
  QString DestShown(const QString &Below) const;
  // Looks at what stands under the copy's name Name in Dest (St, Exists):
  // false, with an error line for the file (Shown), when it cannot be told
  // or is no file (a link is never followed).
  bool LookAtCopy(const TDestFolder &Dest, const QString &Name, const QString &Shown, struct stat &St,
                  bool &Exists);
  // Whether the overwrite rule has a file copied, against its copy as it is
  // (Copy, its lstat; null: none): the file's instant (Info, when Instant)
  // or its time as UTC.
  bool CopyDue(const struct stat *Copy, const TDeviceObjectInfo &Info, bool Instant, TFileTime Utc) const;
  // The line of an entry that the device lists but that is no file to copy.
  void LogEntryFault(const TPortableDeviceObject &Entry);
  void LogReadError(const TPortableDeviceObject &Obj);
  // Starts a copy that waits for the batch; its result is known once it is done.
  std::unique_ptr<TWinCopyThread> StartCopy(const TFileData &Source, const QString &Target, TCopyOptions Options);
  // Queues the outcome line of a copy that is complete under its temporary
  // name in Folder (Name: its final name there).
  void AddToBatch(std::unique_ptr<TWinCopyThread> Copy, const QString &Shown,
                  const std::shared_ptr<TDestFolder> &Folder, const QString &Name, bool Existed);
  // Flushes the batch, puts its copies in place in order and writes the lines that waited.
  void FinishBatch();
  void PlaceCopy(const TPendingFile &File);
  void WaitWhilePaused();
  // Lets the window handle its events now and then while small files are
  // copied on this thread.
  void KeepAlive();

  // ---- names at the destination (DeviceBackupRunNames.cpp)
  // The suffix of a file's target: ".zip", ".gz" or nothing.
  QString TargetSuffix(const QString &Name) const;
  bool Compressed(const QString &Name) const;
  // The names of the destination folder Below (open as Folder, held), read
  // from its record once per hold of the folder.
  TNameRecord &RecordOf(const QString &Below, const TDestFolder &Folder);
  // The destination names of Parent's storages, folders and files (and of
  // the device object beside its storages), by object index, given in the
  // destination folder Below (Parent's, made here when it is missing) and
  // kept in its record before anything is copied there; made once per run.
  // Null, with an error line, when no names can be given there.
  std::shared_ptr<const QHash<int, TTargetName>> NamesBelow(const TPortableDeviceObject &Parent,
                                                            const QString &Below);
  // Names for Requests (those of the objects Objects) in the destination
  // folder Below, kept in its record before anything is copied there, and
  // remembered under Key for the run. Null, with an error line, when none
  // can be given there.
  std::shared_ptr<const QHash<int, TTargetName>> GiveNames(const QString &Key, const QString &Below,
                                                           const QVector<int> &Objects,
                                                           const QVector<TTargetRequest> &Requests);
  // The destination folder of a chosen folder: the names of its storage and
  // folders down to it, joined by "/" (Below; Own: its own name). False,
  // with an error line, when no names can be given on the way.
  bool TargetPath(const TPortableDeviceObject &Obj, TTargetName &Own, QString &Below);
  // The warning for an object whose name had to differ.
  void LogRenamed(const TPortableDeviceObject &Obj, const TTargetName &Name);
  // Files of these folders that pass the name filter, sub-folders included.
  int CountFiles(const QVector<int> &Folders) const;

  // ---- destination folders held (DeviceBackupRunFolders.cpp)
  // Holds the destination folder Below (open as Folder) until the batch is
  // put in place. While another run holds it, the batch is put in place
  // first and the folder waited for, holding nothing. False, with an error
  // line where it is not cancelled, when the folder cannot be had.
  bool HoldFolder(const QString &Below, const TDestFolder &Folder);
  // Lets go of every folder held; their records are read anew when next held.
  void ReleaseFolders();
  // Removes what killed runs left in the held folder Below, once per run.
  void CleanFolder(const QString &Below, const TDestFolder &Folder);

  // ---- a device that went away
  bool Gone(HRESULT Result) const;
  // Whether the device is still there, after a failure that did not say.
  bool DeviceMissing() const;
  // Ends the run at the file being copied, which counts as not copied.
  void DeviceLost();

  TPortableDeviceManager &FManager;
  TPortableDevice *FDevice = nullptr;
  TDeviceRunOptions FOptions;
  TMatchList FNoComp{Qt::CaseInsensitive};
  TDateTime FToday = 0;
  int FFileCount = 0;
  int FCopied = 0;
  int FErrorCount = 0;
  // Files of the chosen folders that pass the filter, and those dealt with.
  int FPlanned = 0;
  int FHandled = 0;
  bool FRunning = false;
  bool FPaused = false;
  bool FCancelled = false;
  bool FDeviceGone = false;
  QString FGoneText;
  class TWinCopyThread *FCurrentCopy = nullptr;
  QStringList FLog;

  int FBatchFiles;
  qint64 FBatchBytes;
  std::unique_ptr<TCopyBatch> FBatch;
  QElapsedTimer FBatchAge;
  QElapsedTimer FAliveTimer;
  QVector<TPendingFile> FPending;
  int FPendingFolders = 0;  // the folders FPending holds open
  // The destination's own folder of the run (its placeholders expanded).
  QString FRoot;
  QVector<TQueuedLine> FQueue;
  // Per destination folder its names; per parent object and destination
  // folder the names of the parent's children, by object index (null where
  // none could be given).
  QHash<QString, std::shared_ptr<TNameRecord>> FRecords;
  // Destination folders held now (by their path below the destination's
  // folder), and those whose record was read while held.
  QHash<QString, std::shared_ptr<TFolderLock>> FHeld;
  QSet<QString> FRecordsRead;
  QHash<QString, std::shared_ptr<const QHash<int, TTargetName>>> FTargets;
  // Destination folders whose stale temporary files this run removed.
  QSet<QString> FCleaned;
};
