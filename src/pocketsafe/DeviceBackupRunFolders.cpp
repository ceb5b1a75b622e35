// The backup run's hold on its destination folders: another run that writes
// into the same folder (another device's task, started at the same minute)
// waits until this one has let go, and this one waits for it the same way.
#include "DeviceBackupRun.h"

#include "ErrorCodes.h"
#include "FileCopy.h"
#include "GnuGetText.h"
#include "StringFormat.h"
#include "files/TempNames.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

int &TDeviceBackupRun::FolderWaitMs() {
  static int ms = TFolderLock::DefaultWaitMs;
  return ms;
}

TDeviceBackupRun::TStageHook &TDeviceBackupRun::StageHook() {
  static TStageHook hook;
  return hook;
}

bool TDeviceBackupRun::HoldFolder(const QString &Below, const TDestFolder &Folder) {
  if (FHeld.contains(Below)) return true;
  // Each folder held keeps a descriptor until the batch is in place.
  if (FHeld.size() >= MaxPendingFolders) FinishBatch();
  auto lock = std::make_shared<TFolderLock>();
  TFolderLock::TResult result = lock->TryLock(Folder);
  if (result == TFolderLock::flBusy) {
    // Waiting while holding a folder could wait for ever on a run that waits
    // for that one: what this run holds is put in place and let go first.
    FinishBatch();
    const auto stopped = [this] {
      // The window stays alive, and a stop or a cancel ends the wait.
      QCoreApplication::processEvents();
      return Stopped();
    };
    const auto waiting = [this, &Below] {
      Log(SafeFormat(BvTr("Waiting for another backup that writes to \"%s\""), DestShown(Below)), 2);
      if (StageHook()) StageHook()(rsWait);
    };
    result = lock->Lock(Folder, QDeadlineTimer(FolderWaitMs()), stopped, waiting);
  }
  switch (result) {
    case TFolderLock::flHeld:
      FHeld.insert(Below, lock);
      return true;
    case TFolderLock::flCancelled:
      return false;
    case TFolderLock::flTimedOut:
      LogError(SafeFormat(BvTr("\"%s\" is not backed up: another backup still writes to it"), DestShown(Below)));
      return false;
    default:
      LogError(SafeFormat(BvTr("\"%s\" is not backed up: %s"), DestShown(Below),
                          SystemErrorMessage(ErrnoToWinError(lock->Error()))));
      return false;
  }
}

void TDeviceBackupRun::ReleaseFolders() {
  FHeld.clear();
  FRecordsRead.clear();
}

void TDeviceBackupRun::CleanFolder(const QString &Below, const TDestFolder &Folder) {
  if (FCleaned.contains(Below)) return;
  FCleaned.insert(Below);
  RemoveStaleTempFiles(Folder.Path());
  // The record's own temporary files are named as every settings file's are.
  RemoveDeadReplacements(Folder.Path(), QLatin1String(StoredNamesFileName));
}
