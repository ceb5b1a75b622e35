#pragma once
// Pocketsafe's work without its window: the list of connected devices, the
// open device and its object tree, finding a task's device and folders, the
// backup run, and the log that the window shows and an unattended run saves
// as its run log. The window only shows what this object reports and hands
// the user's choices to it; an unattended run goes through the same steps.
//
// Device errors never escape: a step that fails logs the error ("  *** "
// and the device's text), keeps it in LastError and reports failure.
#include "DeviceRunOptions.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class TDeviceBackupRun;
class TPortableDevice;
class TPortableDeviceManager;

// How an unattended run ended: the program's exit code.
enum TUnattendedResult : int {
  urDone = 0,       // the task ran and every file it took was copied
  urNotRun = 1,     // the task could not run: no task, its device not
                    // connected, none of its folders on the device
  urErrors = 2,     // the task ran, but files could not be copied
  urCancelled = 3,  // the run was cancelled before its end
};

class TDeviceSession : public QObject {
  Q_OBJECT
 public:
  explicit TDeviceSession(std::unique_ptr<TPortableDeviceManager> Manager, QObject *parent = nullptr);
  ~TDeviceSession() override;

  TPortableDeviceManager &Manager() const { return *FManager; }
  TDeviceBackupRun &Run() const { return *FRun; }
  // The open device; null when none is open.
  TPortableDevice *Device() const;
  // The text of the last step that failed.
  const QString &LastError() const { return FLastError; }
  // A device is being read: the window shows the count meanwhile, and every
  // step that would read or change the device waits its turn (is refused).
  bool Busy() const { return FBusy; }

  // ---- the log
  // Appends Indent blanks and Text as a new line.
  void LogLine(const QString &Text, int Indent);
  // Replaces the last line (the running object count).
  void ReplaceLastLine(const QString &Text);
  void ClearLog();
  const QStringList &LogLines() const { return FLog; }
  // The lines that report errors.
  int ErrorLineCount() const;
  // Writes the log as UTF-8 with byte-order mark and CR LF, replacing
  // FileName; false with nothing changed when that fails.
  bool SaveRunLog(const QString &FileName) const;

  // ---- devices
  // Enumerates the devices anew: Header (when given), "Loading device list"
  // and the count. Returns the number of devices. While a run uses the open
  // device the list stays as it is.
  int ReadDeviceList(const QString &Header);
  // The friendly names of the devices of the last enumeration, in order.
  QStringList DeviceNames() const;
  // Opens the device at Index of the list and logs "Selected: " and its
  // name; null (with the error logged) when it cannot be opened.
  TPortableDevice *SelectDevice(int Index);
  // Reads the open device's object tree anew, with the running count of
  // objects, the number of folders found and the folders that could not be
  // listed. True when the device shows more than its device object (a phone
  // that is locked shows nothing below it).
  bool ScanDevice();
  // Opens the device named DeviceName (without regard to case) and reads its
  // tree; true when it is ready (see ScanDevice).
  bool ReadTaskDevice(const QString &DeviceName);
  // ReadTaskDevice; while the device is not ready AskRetry decides: true
  // reads the device list again and tries anew, false gives up with the line
  // "Portable device ... is not connected" in the log.
  bool OpenTaskDevice(const QString &DeviceName, const std::function<bool()> &AskRetry);
  // The object indices of the open device for these device paths, in order;
  // a path that the device no longer has is left out with an error line in
  // the log, and counts as an error of the task's next run.
  QVector<int> FolderIndices(const QStringList &Paths);
  // The paths of the last FolderIndices that the device did not have.
  int MissingFolders() const { return FMissingFolders; }

  // ---- the unattended run
  // The run of a task between its start and finish lines; the result tells
  // how it ended: urNotRun when no folder of the task was found, urErrors
  // when a file or folder failed, one of the task's folders was missing or
  // the device went away during the run.
  TUnattendedResult RunTask(const QVector<int> &Folders, const QString &TaskName);
  // Logs why a task could not run.
  void LogNotRun(const QString &Reason);

 Q_SIGNALS:
  void LineAdded(const QString &Line);
  void LastLineReplaced(const QString &Line);
  void LogCleared();

 private:
  void ShowObjectCount(int Count, bool NewLine);
  void LogError(const QString &Text);

  std::unique_ptr<TPortableDeviceManager> FManager;
  std::unique_ptr<TDeviceBackupRun> FRun;
  QStringList FLog;
  QString FLastError;
  int FMissingFolders = 0;
  bool FBusy = false;
};
