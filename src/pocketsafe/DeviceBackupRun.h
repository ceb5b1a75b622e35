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
// temporary name beside its target; only a complete copy takes the target's
// name, so an old copy stays as it was until the new one is whole, and a
// failed or cancelled copy leaves nothing under a final name.
#include "DeviceRunOptions.h"
#include "copy/WinCopyThread.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class TPortableDevice;
class TPortableDeviceManager;
struct TFileData;

class TDeviceBackupRun : public QObject {
  Q_OBJECT
 public:
  explicit TDeviceBackupRun(TPortableDeviceManager &Manager, QObject *parent = nullptr);
  ~TDeviceBackupRun() override;

  const TDeviceRunOptions &Options() const { return FOptions; }
  // Taken by the next run; ignored while one runs.
  void SetOptions(const TDeviceRunOptions &Value);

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
  // Ends the run after stopping the copy in progress (which leaves nothing).
  void Cancel();
  bool Cancelled() const { return FCancelled; }
  // The window wants to close: true when it may close now; while a run is
  // active it is cancelled and false returned (close after Finished).
  bool RequestClose();

  // Files copied without error for the folder being processed (or the last one).
  int FileCount() const { return FFileCount; }
  // Every log line of the last run, in order (indent included).
  const QStringList &LogLines() const { return FLog; }
  // Writes the log as UTF-8 with byte-order mark, replacing FileName; false
  // with nothing changed when that fails.
  bool SaveRunLog(const QString &FileName) const;

  // Test seam: called on the run's thread after each copy thread was started.
  std::function<void()> OnCopyStarted;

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
  void Log(const QString &Text, int Indent);
  void Run(const QVector<int> &Folders);
  void BackupObjectTree(int Index, const QString &DestDir, const QString &SubPath);
  void BackupFile(const class TPortableDeviceObject &File, const QString &TargetDir);
  // The one place where a file is copied and its copy made final.
  int CopyOneFile(const TFileData &Source, const QString &Target, TCopyOptions Options, QString &ErrorText);
  void WaitWhilePaused();

  TPortableDeviceManager &FManager;
  TPortableDevice *FDevice = nullptr;
  TDeviceRunOptions FOptions;
  TMatchList FNoComp{Qt::CaseInsensitive};
  TDateTime FToday = 0;
  int FFileCount = 0;
  bool FRunning = false;
  bool FPaused = false;
  bool FCancelled = false;
  class TWinCopyThread *FCurrentCopy = nullptr;
  QStringList FLog;
};
