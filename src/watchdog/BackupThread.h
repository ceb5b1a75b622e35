#pragma once
// The worker that copies the changed files of one monitored directory to the
// destination of its backup task: one thread per task and backup run. Each
// file goes through one copy thread (plain copy, gzip file or one-file zip
// archive, copy/WinCopyThread.h); the destination mirrors the full source
// path below the task's destination folder.
//
// A file that already exists at the destination is replaced through a hidden
// name of the thread's own (files/TempBeside.h; never a name derived from the
// target's, which another source file could own): the new copy is written
// there, the older versions move up one number ("report.bak-1.docx.gz", ...),
// the previous target becomes version 1 and the new copy takes the target's
// name in one rename, so the target never disappears and never holds a
// partial file. When the versions cannot be moved, the target and every
// version stay as they are, the new copy is removed again, and the file is
// reported as failed and copied anew in the next run.
//
// The copies are flushed to the disk in batches (copy/CopyBatch.h): up to a
// thousand files or 256 MiB are written under hidden names, flushed with one
// call, and then put in place one after the other, versions moved first. A
// stop or a failure before a copy is in place removes its hidden file and
// leaves its target and versions as they were.
//
// A stored name that holds one file's copy or version is only ever given to
// that file, also after the file is gone (watchdog/StoredOwners.h): a file
// whose backup would take another's, or whose names anything but its own
// backups holds, is not copied, and its log line says what stands in the way,
// at every run (watchdog/StoredClashes.h). Before it writes into a folder the
// run removes the temporary files there that a killed or crashed copy left
// (files/TempNames.h).
//
// Below the task's destination folder no link is followed: every folder is
// opened one name at a time (watchdog/DestDir.h), and a link or anything else
// where a folder goes is an error for the files below it.
//
// A killed run (or a power cut) may have put copies in place that the waiting
// list still names: a file whose copy holds it as it is now is not copied
// again (watchdog/StoredState.h), and a rotation that was cut off is finished,
// not begun again: versions move up only as far as the first one missing
// (where a cut-off rotation left its gap), and one that was cut off after the
// previous copy got its second name as version 1 only puts the new copy in
// place. So no version is made twice and none is lost.
//
// Another run may write into the same destination folder: another task of
// this program whose monitored folder holds this one's (both mirror it into
// the same folder), or another BvWatchdog (another user's, or one started with
// other settings). A run holds each destination folder from the moment it
// first looks at what is stored there until its copies are in place and the
// folder's record is written (files/FolderLock.h); another run waits for it,
// and says so in the log. It never waits while it holds a folder: it puts its
// batch in place and lets go of everything first, so that two runs never wait
// on each other. A folder that another run holds for longer than a generous
// time is reported as not backed up, and its files wait for the next run.
//
// Every file yields one log line, handed to the creator's thread. A file whose
// copy must be made again (its copy failed, for whatever reason, its source
// changed while it was read, or the thread was stopped before it) is listed in
// RetryList: the caller puts it back into the task's waiting list, so that it
// is tried at every run until it has its copy. Only a file that is gone by
// then is not tried again.
//
// Construct, Start(), poll Done (WaitForWorker on the creator's thread, which
// also delivers the log lines), read RetryList, free the thread. Freeing a
// running thread stops it between buffers of the current copy and waits for it.
#include "DestDir.h"
#include "StoredClashes.h"
#include "StoredNames.h"
#include "StoredOwners.h"
#include "TextFilter.h"
#include "files/WorkerThread.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TCopyBatch;
class TCopyThread;

// Receives one log message on the creator's thread.
using TGetStrProc = std::function<void(const QString &)>;

class TBackupThread final : public TWorkerThread {
 public:
  // The copy buffer of every file.
  static constexpr int BufSize = 524288;

  // AId: the task's list position from 1 (shown in the log); Task: the task
  // file's name without folder; DestDir: the task's destination, resolved;
  // SourceDir: the monitored directory; DrvId: the drive-folder pattern (a
  // Linux path has no drive part, so the destination is the same with or
  // without it); NoComp: comma text of extensions that are never compressed;
  // AFileList: the waiting files relative to SourceDir; ACompress: 0 none,
  // 1 gzip, 2 zip; ARetain: older versions to keep (0 to 9); ASendMsg may be
  // empty.
  TBackupThread(int AId, const QString &Task, const QString &DestDir, const QString &SourceDir,
                const QString &DrvId, const QString &NoComp, const TMatchList &AFileList, int ACompress,
                int ARetain, TGetStrProc ASendMsg);
  ~TBackupThread() override;

  // Sets the stop event: the current copy is cancelled and the remaining
  // files are left for the next run (RetryList).
  void CancelThread() override;

  // Valid once Done: the files to keep waiting, relative to SourceDir.
  const QStringList &RetryList() const { return FRetryList; }
  // A file whose copy found it changed while it was read is copied again in
  // the next run; at this attempt in a row the copy is kept, with a warning
  // in the log that it may be inconsistent (a log that always grows, a mail
  // box being compacted would otherwise never have a backup).
  static constexpr int KeepChangedAttempt = 3;
  // For each file, how many copies in a row found it changed. Set before
  // Start with the task's counts; valid once Done for the files of RetryList.
  void SetChangedCounts(const QHash<QString, int> &Counts) { FChangedCounts = Counts; }
  const QHash<QString, int> &ChangedCounts() const { return FChangedCounts; }

  // Valid once Done: how many of RetryList failed (not counting files that
  // were busy while they were read, or that the stop left over).
  int FailedCount() const { return FFailedCount; }
  // Which files of the monitored directory the task backs up at all (names
  // relative to it): only those count as sharing a stored name with a file
  // being copied. Set before Start; it is called on the worker. Unset: all.
  void SetTaskFilter(std::function<bool(const QString &Entry)> Filter) { FClashes.SetTaskFilter(std::move(Filter)); }
  // The files in the order they are copied.
  const TMatchList &FileList() const { return FFileList; }

  // The limits of a batch (copy/CopyBatch.h); set before Start.
  void SetBatchLimits(int MaxFiles, qint64 MaxBytes);

  // Test seam: every rename of the version rotation and of the new copy
  // goes through it; 0 or an errno value.
  using TRenameFunc = std::function<int(const QByteArray &From, const QByteArray &To)>;
  static TRenameFunc &RenameHook();
  // Test seam: called on the worker when a batch is written (Index -1),
  // when it is flushed (-1), and after each of its copies is put in place
  // (its position in the batch).
  enum TBatchStage { bsWritten, bsFlushed, bsPlaced };
  using TBatchHook = std::function<void(TBatchStage Stage, int Index)>;
  static TBatchHook &BatchHook();
  // How long a run waits for a destination folder that another run holds
  // before it reports the folder as not backed up (milliseconds; a test
  // shortens it).
  static int &FolderWaitMs();

 protected:
  void Execute() override;

 private:
  struct TFileResult {
    QString Source;
    int Result = 0;     // copy-result code (files/CopyResults.h)
    int OsError = 0;    // the system's code of a failed rename or delete, kept apart
    QString SysText;    // what the copy thread said
    int Moved = 0;      // versions moved
    bool Retry = false;
    QString Note;       // said after the result's text
  };
  // One file of the current batch.
  struct TBatchFile {
    QString Entry;
    int ChangedBefore = 0;  // copies in a row that found it changed, before this one
    bool KeepChanged = false;
    TFileResult R;
    QString Dest;                  // the copy's path without suffix, as shown
    std::shared_ptr<TDestDir> Dir;  // the folder of its copy, open until it is in place
    QString Stored;                 // the copy's name there
    bool Existed = false;
    int Copy = -1;  // its copy's position in the batch; -1: settled without one
  };
  // A destination folder of the current batch, opened once.
  struct TOpenFolder {
    std::shared_ptr<TDestDir> Dir;
    int Result = 0;  // why nothing can be stored there (a copy-result code), with Note
    QString Note;
  };
  // Most files of a batch share their folder; a batch holds no more folders
  // open than this.
  static constexpr int MaxOpenFolders = 256;
  // Copies the file into the batch, or settles it at once (refused, failed).
  TBatchFile CopyFile(const QString &Entry, int ChangedBefore);
  // What a copy's result means for the file: the note of a kept changed
  // copy, another try for a failed one.
  void SettleCopy(TBatchFile &F);
  // Flushes the batch, puts its copies in place in order, reports each file.
  void FinishBatch();
  // A stop: the batch's copies are removed, their files wait again.
  void DropBatch();
  void PlaceCopy(TBatchFile &F);
  // The file's counts, retry and failure tallies and its log line.
  void Report(const TBatchFile &F);
  // The open destination folder Below the (resolved) task folder Root.
  const TOpenFolder &OpenFolder(const QString &Root, const QString &Below);
  // Puts the complete copy Temp in place of F's target, moving the versions
  // up. 0, or 0x123 with R.OsError set; nothing is removed on failure.
  int ReplaceTarget(TBatchFile &F, const QString &Temp);
  // What putting a new copy of Name in place will move in Dir: with Resume
  // only the new copy is still to come; otherwise versions 1 to Top - 1
  // move up one each (Top 1: none), then the target becomes version 1. The
  // rotation and the names entered into the record ask this one question.
  struct TRotation {
    bool Resume = false;
    int Top = 1;
  };
  TRotation PlanRotation(const TDestDir &Dir, const QString &Name) const;
  // Takes Dir for this run, waiting while another run holds it (after the
  // batch so far is in place); 0, or why nothing can be stored there.
  int HoldFolder(TDestDir &Dir, QString &Note);
  // The end of a batch: every folder is let go of, and what was read there
  // is read again when it is held next.
  void ReleaseFolders();
  // Enters the stored names the batch's copies are about to take into the
  // folders' records; a copy whose folder's record cannot be written is not
  // put in place.
  void ClaimBatchNames();
  void SendMessage(const TFileResult &R);
  void SendText(const QString &Text);

  TMatchList FFileList;
  int FId;
  int FCompress;
  TStoredNames FNames;  // also the number of versions kept
  TStoredOwners FOwners;
  TStoredClashes FClashes;
  QHash<QString, TOpenFolder> FFolders;  // of the current batch, by the folder as shown
  QSet<QString> FCleaned;  // the folders whose left-over temporary files this run removed
  QString FTask;
  QString FMsg;
  QString FDest;
  QString FBase;
  QString FDrv;
  TGetStrProc FOnStringMsg;
  QStringList FRetryList;
  int FFailedCount = 0;
  QHash<QString, int> FChangedCounts;
  std::unique_ptr<TCopyBatch> FBatch;
  std::vector<TBatchFile> FFiles;  // of the current batch, in order
  QMutex FCopyMutex;
  TCopyThread *FCurrentCopy = nullptr;  // the copy running now, for a stop
};
