#include "DeviceBackupRun.h"

#include "Clock.h"
#include "DestPlaceholders.h"
#include "DeviceNames.h"
#include "FileNameCodec.h"
#include "GnuGetText.h"
#include "PathUtils.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "TextDecode.h"
#include "copy/CopyBatch.h"
#include "files/DestFolders.h"
#include "files/FileData.h"
#include "files/FileTimes.h"
#include "files/FileUtils.h"
#include "pocketsafe/devices/DeviceContent.h"
#include "pocketsafe/devices/DeviceTimes.h"
#include "pocketsafe/devices/PortableDeviceUtils.h"
#include "platform/StopSignals.h"

#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QScopeGuard>

#include <cerrno>

#include <sys/stat.h>

namespace {
constexpr int FinishRuleLength = 25;
// A batch is put in place at least this often, so the log keeps moving.
constexpr qint64 BatchMaxAgeMs = 2000;

QString TimeText(const QDateTime &T) { return QLocale().toString(T, QLocale::ShortFormat); }

}  // namespace

TDeviceBackupRun::TDeviceBackupRun(TPortableDeviceManager &Manager, QObject *parent)
    : QObject(parent),
      FManager(Manager),
      FBatchFiles(TCopyBatch::DefaultMaxFiles),
      FBatchBytes(TCopyBatch::DefaultMaxBytes) {}

TDeviceBackupRun::~TDeviceBackupRun() = default;

void TDeviceBackupRun::SetOptions(const TDeviceRunOptions &Value) {
  if (!FRunning) FOptions = Value;
}

void TDeviceBackupRun::SetBatchLimits(int MaxFiles, qint64 MaxBytes) {
  FBatchFiles = MaxFiles;
  FBatchBytes = MaxBytes;
}

void TDeviceBackupRun::Log(const QString &Text, int Indent) {
  const QString line = QString(Indent, u' ') + Text;
  // While copies wait for their flush, every line waits behind them.
  if (!FQueue.isEmpty()) {
    FQueue.append({line, -1});
    return;
  }
  FLog += line;
  Q_EMIT LogLine(line);
}

void TDeviceBackupRun::LogError(const QString &Text) {
  ++FErrorCount;
  Log(QLatin1String(LogErrorMark) + Text, 0);
}

void TDeviceBackupRun::SetPaused(bool Value) {
  FPaused = Value;
  if (FCurrentCopy) FCurrentCopy->SetPaused(Value);
}

void TDeviceBackupRun::Cancel() {
  if (!FRunning) return;
  FCancelled = true;
  if (FCurrentCopy) {
    FCurrentCopy->CancelThread();
    FCurrentCopy->SetPaused(false);
  }
}

bool TDeviceBackupRun::RequestClose() {
  if (!FRunning) return true;
  Cancel();
  return false;
}

bool TDeviceBackupRun::SaveRunLog(const QString &FileName) const {
  QSaveFile f(FileName);
  if (!f.open(QIODevice::WriteOnly)) return false;
  QByteArray text = TextBomBytes(CpUtf8);
  for (const QString &line : FLog) text += line.toUtf8() + "\r\n";
  return f.write(text) == text.size() && f.commit();
}

bool TDeviceBackupRun::RunSelectedFolders(const QVector<int> &Folders) {
  if (FRunning) return false;
  FLog.clear();
  Run(Folders);
  return true;
}

bool TDeviceBackupRun::RunTask(const QVector<int> &Folders, const QString &TaskFile) {
  if (FRunning) return false;
  FLog.clear();
  Log(QString(FinishRuleLength, u'='), 0);
  const QDateTime start = Clock::Now();
  Log(QStringLiteral("==> ") + BvTrRes("Start: ") + TimeText(start) + QStringLiteral(" - ") + BvTrRes("Backup task") +
          QStringLiteral(": ") + QFileInfo(TaskFile).fileName(),
      0);
  Run(Folders);
  const QDateTime end = Clock::Now();
  const qint64 secs = std::max<qint64>(0, start.secsTo(end));
  const QString span = QStringLiteral("%1:%2:%3")
                           .arg(secs / 3600, 2, 10, QLatin1Char('0'))
                           .arg((secs / 60) % 60, 2, 10, QLatin1Char('0'))
                           .arg(secs % 60, 2, 10, QLatin1Char('0'));
  Log(QStringLiteral("==> ") + BvTr("Backup finished") + QStringLiteral(": ") + TimeText(end) + QStringLiteral(" (") +
          span + u')',
      0);
  return true;
}

void TDeviceBackupRun::Run(const QVector<int> &Folders) {
  FRunning = true;
  FCancelled = false;
  FDeviceGone = false;
  FGoneText.clear();
  FCopied = FErrorCount = FPlanned = FHandled = 0;
  FRecords.clear();
  FRecordsRead.clear();
  FTargets.clear();
  FCleaned.clear();
  FBatch = std::make_unique<TCopyBatch>(FBatchFiles, FBatchBytes);
  TDeviceUse use(FManager);
  // However the run ends, no other run waits for its folders afterwards.
  const auto letGo = qScopeGuard([this] { ReleaseFolders(); });
  Q_EMIT Started();
  FDevice = FManager.SelectedDevice();
  FNoComp.Clear();
  FNoComp.SetCommaText(FOptions.NoCompTypes);
  FToday = DateTimeOfDate(Clock::Today());

  QString deviceName;
  bool ready = FDevice != nullptr && !Folders.isEmpty();
  if (!ready) Log(BvTr("No directory selected"), 0);
  if (ready) {
    try {
      deviceName = FDevice->DeviceName();
    } catch (const EBvError &e) {
      LogError(e.Message());
      ready = false;
    }
  }
  const QString destRoot = ready ? ExpandDatePlaceholders(FOptions.DestDir, deviceName).trimmed() : QString();
  if (ready && destRoot.isEmpty()) {
    LogError(BvTr("No destination directory"));
    ready = false;
  }
  if (ready) FPlanned = CountFiles(Folders);
  // The destination's own folder is the user's (a link there is followed);
  // below it the run makes and finds its folders one name at a time.
  FRoot = ready ? ExpandPath(destRoot) : QString();
  for (int i = 0; ready && i < Folders.size() && !Stopped(); ++i) {
    const TPortableDeviceObject *obj = FDevice->Content()->GetObject(Folders[i]);
    if (!obj) continue;
    FFileCount = 0;
    // Every part of the device path becomes one folder name of its own.
    TTargetName own;
    QString below;
    if (!TargetPath(*obj, own, below)) continue;
    Log(BvTr("Destination directory") + QStringLiteral(": ") + DestShown(below), 2);
    BackupObjectTree(obj->Index(), below, own);
    // The count tells what is in place.
    FinishBatch();
    Log(FormatCount(BvTr("No files copied"), BvTr("1 file copied"), BvTr("%u files copied"), FFileCount, true), 2);
  }
  FinishBatch();
  const QString copied =
      FormatCount(BvTr("no file copied"), BvTr("1 file copied"), BvTr("%u files copied"), FCopied, true);
  const QString notCopied = FormatCount(QString(), BvTr("1 file not copied"), BvTr("%u files not copied"),
                                        std::max(0, FPlanned - FHandled), true);
  if (FDeviceGone) {
    FGoneText = SafeFormat(BvTr("The device is no longer connected: the backup ends with %s and %s"), copied, notCopied);
    LogError(FGoneText);
  } else if (FCancelled && StopRequested()) {
    LogError(SafeFormat(BvTr("Stopped by %s: the backup ends with %s and %s"), StopSignalName(), copied, notCopied));
  } else if (FCancelled) {
    LogError(BvTrRes("Terminated by user"));
  }
  FBatch.reset();
  FDevice = nullptr;
  FRunning = false;
  Q_EMIT Finished(FCancelled);
}

bool TDeviceBackupRun::Stopped() {
  if (!FCancelled && StopRequested()) Cancel();
  return FCancelled || FDeviceGone;
}

void TDeviceBackupRun::BackupObjectTree(int Index, const QString &Below, const TTargetName &Own) {
  // One frame per folder entered: the walk keeps its own list, so a device's
  // folders may nest as deep as they like. A folder's destination is named
  // by its path below the destination's folder and opened when it is used,
  // so the walk holds no folder open however deep it goes.
  struct TFrame {
    const TPortableDeviceObject *Obj;
    QString Below;
    QString DevicePath;
    TTargetName Own;
    std::shared_ptr<const QHash<int, TTargetName>> Names;
    int Next = 0;
  };
  QVector<TFrame> stack;
  // A folder that cannot be made or reached takes its sub-folders with it:
  // one line for all (NamesBelow logs it), and nothing is copied into it.
  const auto enter = [this, &stack](const TPortableDeviceObject *Obj, const QString &Below, const QString &Path,
                                    const TTargetName &Own) {
    stack.append({Obj, Below, Path, Own, NamesBelow(*Obj, Below)});
  };
  const TPortableDeviceObject *top = FDevice->Content()->GetObject(Index);
  if (!top) return;
  enter(top, Below, top->Path(), Own);
  while (!stack.isEmpty() && !Stopped()) {
    TFrame &f = stack.last();
    // Sub-folders first, so that the deepest folders are logged and copied first.
    const TPortableDeviceObject *sub = nullptr;
    while (f.Names && !sub && f.Next < f.Obj->ChildCount()) {
      const TPortableDeviceObject *child = f.Obj->GetChild(f.Next++);
      if (child && child->ObjectType() == otFolder) sub = child;
    }
    if (sub) {
      const TTargetName own = f.Names->value(sub->Index());
      const QString path = f.DevicePath + u'\\' + sub->DisplayName();
      enter(sub, JoinBelow(f.Below, own.Name), path, own);
      continue;
    }
    const TFrame done = stack.takeLast();
    if (done.Names) BackupFolderFiles(*done.Obj, done.Below, done.DevicePath, done.Own, *done.Names);
  }
}

void TDeviceBackupRun::BackupFolderFiles(const TPortableDeviceObject &Folder, const QString &Below,
                                         const QString &DevicePath, const TTargetName &Own,
                                         const QHash<int, TTargetName> &Names) {
  const QString path = ShownDevicePath(DevicePath);
  Log(BvTrRes("Subdirectory") + QStringLiteral(": ") + path, 2);
  Q_EMIT CurrentFolder(path);
  LogRenamed(Folder, Own);
  // A folder the device would not list is no empty folder.
  if (FDevice->Content()->ErrorObjects().IndexOf(Folder.ObjectID()) >= 0) LogReadError(Folder);
  // Opened for the first file, and open until every copy into it is in place.
  std::shared_ptr<TDestFolder> dest;
  for (int c = 0; c < Folder.ChildCount() && !Stopped(); ++c) {
    const TPortableDeviceObject *child = Folder.GetChild(c);
    if (!child) continue;
    if (child->ObjectType() == otFile) {
      if (!dest) {
        dest = std::make_shared<TDestFolder>();
        if (!OpenDest(Below, *dest)) return;
      }
      // The folder is this run's from the look at a copy until the copy is
      // in place (a batch put in place lets go of it).
      if (!HoldFolder(Below, *dest)) return;
      CleanFolder(Below, *dest);
      BackupFile(*child, Names.value(child->Index()), dest);
    } else if (child->Fault() != efNone) {
      LogEntryFault(*child);
    }
    WaitWhilePaused();
    KeepAlive();
    if (FBatch->Full() || FPendingFolders >= MaxPendingFolders ||
        (FBatchAge.isValid() && FBatchAge.hasExpired(BatchMaxAgeMs)))
      FinishBatch();
  }
}

bool TDeviceBackupRun::OpenDest(const QString &Below, TDestFolder &Folder) {
  if (Folder.Open(FRoot, Below, true)) return true;
  LogError(Folder.ErrorText());
  return false;
}

QString TDeviceBackupRun::JoinBelow(const QString &Below, const QString &Name) {
  return Below.isEmpty() ? Name : Below + u'/' + Name;
}

QString TDeviceBackupRun::DestShown(const QString &Below) const {
  const QString root = RemoveTrailingDelimiters(FRoot);
  return Below.isEmpty() ? (root.isEmpty() ? FRoot : root) : JoinPath(root, Below);
}

void TDeviceBackupRun::LogReadError(const TPortableDeviceObject &Obj) {
  const TErrorList &errors = FDevice->Content()->ErrorObjects();
  const int i = errors.IndexOf(Obj.ObjectID());
  const QString why = i >= 0 ? SystemErrorMessage(DeviceErrorCode(HRESULT(errors.GetErrorCode(i)))) : QString();
  const QString text = Obj.ObjectType() == otUnknown ? BvTr("Could not read \"%s\": %s")
                                                     : BvTr("Could not read the directory \"%s\": %s");
  LogError(SafeFormat(text, ShownDevicePath(Obj.Path()), why));
}

void TDeviceBackupRun::LogEntryFault(const TPortableDeviceObject &Entry) {
  const QString name = Entry.DisplayName();
  QString why;
  switch (Entry.Fault()) {
    case efUnreadable: LogReadError(Entry); return;
    case efFolderLink: why = BvTr("a link to a directory"); break;
    case efDanglingLink:
      if (!FOptions.Filter.MatchesFilter(name)) return;
      why = BvTr("a link whose target is missing");
      break;
    case efLinkLoop:
      if (!FOptions.Filter.MatchesFilter(name)) return;
      why = BvTr("a link that leads back into itself");
      break;
    case efSpecial:
      if (!FOptions.Filter.MatchesFilter(name)) return;
      why = BvTr("not a regular file");
      break;
    case efNone: return;
  }
  Log(QStringLiteral("- ") + BvTr("Skipped") + QStringLiteral(": ") + ShownDeviceName(name) + QStringLiteral(" (") +
          why + u')',
      FileIndent);
}

void TDeviceBackupRun::BackupFile(const TPortableDeviceObject &File, const TTargetName &TargetName,
                                  const std::shared_ptr<TDestFolder> &Dest) {
  const QString name = File.DisplayName();
  // The filter first: it needs nothing from the device.
  if (!FOptions.Filter.MatchesFilter(name)) return;
  ++FHandled;
  const QString shown = ShownDeviceName(name);
  TDateTime local = 0;
  HRESULT status = 0;
  TDeviceObjectInfo info;
  File.ReadLastWriteTime(local, &status, &info);
  if (Gone(status)) return DeviceLost();
  // A device folder's time is an instant and is taken as it is. A device's
  // local time becomes one through the computer's time zone; one the local
  // clock never shows (the hour skipped in spring) has none: that file is
  // left out, the run goes on.
  const bool instant = status >= 0 && info.HasInstant;
  TFileTime utc;
  if (instant) {
    utc = TimespecToFileTime(info.ModifiedAt);
  } else if (!DeviceTimeToUtc(local, utc)) {
    LogError(SafeFormat(BvTr("Invalid time stamp, file skipped: %s"), shown));
    return;
  }
  // The time slot is the user's, in local dates and times.
  if (!CheckTimeSlot(FOptions.TimePeriod, local, FToday)) return;

  TCopyOptions options = CopyOptions({coOverwrite, coTimeStamp});
  if (FOptions.Compress && FOptions.ZipCompress) options |= CopyOptions({coZipCompress});
  if (Compressed(name)) options |= CopyOptions({coCompress});
  LogRenamed(File, TargetName);
  if (OnTarget) OnTarget(File, JoinPath(Dest->Shown(), TargetName.Name));

  struct stat st;
  bool exists = false;
  if (!LookAtCopy(*Dest, TargetName.Name, shown, st, exists)) return;
  if (!CopyDue(exists ? &st : nullptr, info, instant, utc)) {
    Log(QStringLiteral("- ") + BvTr("Skipped") + QStringLiteral(": ") + shown, FileIndent);
    return;
  }

  // What the time was read with serves the copy too: the device is asked once.
  TFileData data;
  const HRESULT r = status >= 0 ? File.GetFileData(data, true, info) : File.GetFileData(data, true);
  if (r < 0) {
    if (Gone(r) || DeviceMissing()) return DeviceLost();
    LogError(SafeFormat(BvTr("Could not open \"%s\" on the device: %s"), shown, SystemErrorMessage(DeviceErrorCode(r))));
    return;
  }
  // Written, flushed and renamed in the open folder itself, whatever is put
  // in its place meanwhile.
  std::unique_ptr<TWinCopyThread> thread = StartCopy(data, Dest->Entry(TargetName.Name), options);
  data = TFileData();  // the thread holds the stream as long as it needs it
  const int code = thread->ErrorCode();
  if (IsCompleteResult(code)) {
    AddToBatch(std::move(thread), shown, Dest, TargetName.Name, exists);
    return;
  }
  // A stopped copy says nothing of its own (it counts as not copied); one
  // that failed because the device went gives one line for the run, none
  // for the file.
  if ((code & 0xFF) == crUserBreak) {
    --FHandled;
    return;
  }
  if (DeviceMissing()) return DeviceLost();
  LogError(CopyResultText(code, shown, thread->SysErrorMsg()));
  Q_EMIT FileCountChanged(FormatCount(BvTr("No files"), BvTr("1 file"), BvTr("%u files"), FFileCount, true));
}

bool TDeviceBackupRun::LookAtCopy(const TDestFolder &Dest, const QString &Name, const QString &Shown,
                                  struct stat &St, bool &Exists) {
  // What stands under the copy's name is looked at as it is: a link there
  // is never followed, nor replaced.
  Exists = Dest.StatEntry(Name, St);
  if (!Exists && errno != ENOENT) {
    LogError(SafeFormat(BvTr("\"%s\" is not copied: %s"), Shown, SystemErrorMessage(ErrnoToWinError(errno))));
    return false;
  }
  if (!Exists || S_ISREG(St.st_mode)) return true;
  const QString there = JoinPath(Dest.Shown(), ShownDeviceName(Name));
  LogError(S_ISLNK(St.st_mode)
               ? SafeFormat(BvTr("\"%s\" is not copied: a link stands in place of its copy \"%s\", and no link is "
                                 "followed"),
                            Shown, there)
               : SafeFormat(BvTr("\"%s\" is not copied: something that is no file stands in place of its copy "
                                 "\"%s\""),
                            Shown, there));
  return false;
}

bool TDeviceBackupRun::CopyDue(const struct stat *Copy, const TDeviceObjectInfo &Info, bool Instant,
                               TFileTime Utc) const {
  switch (FOptions.Overwrite) {
    case owAll: return true;
    case owOlder: {
      if (!Copy) return true;
      // An instant against the copy's time to the nanosecond, as both keep it.
      if (Instant)
        return Copy->st_mtim.tv_sec < Info.ModifiedAt.tv_sec ||
               (Copy->st_mtim.tv_sec == Info.ModifiedAt.tv_sec && Copy->st_mtim.tv_nsec < Info.ModifiedAt.tv_nsec);
      return TimespecToFileTime(Copy->st_mtim) < Utc;
    }
    default: return !Copy;
  }
}
