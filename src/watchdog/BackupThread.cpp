#include "BackupThread.h"

#include "FileNameCodec.h"
#include "Clock.h"
#include "GnuGetText.h"
#include "NumberUtils.h"
#include "PathUtils.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "ErrorCodes.h"
#include "files/FileUtils.h"
#include "files/TempNames.h"
#include "copy/CopyBatch.h"
#include "copy/WinCopyThread.h"
#include "StoredState.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Attributes a copy takes over from its source once it is in place:
// read-only, hidden, system, archive, normal, temporary, offline, not indexed.
constexpr quint32 TargetAttrMask = 0x31A7;

constexpr int RenameTempResult = crsError | crRenameTemp;  // 0x123

// The second name of a backup being moved fits every file system.
constexpr long LinkNameMax = 128;

bool EntryExists(const QString &Name) {
  struct stat st {};
  return ::lstat(EncodeFileName(Name).constData(), &st) == 0;
}

// The system's code for an entry that is no file where a version goes.
int NoFileCode(mode_t Mode) {
  if (S_ISDIR(Mode)) return ERROR_DIRECTORY_CODE;
  if (S_ISLNK(Mode)) return ERROR_STOPPED_ON_SYMLINK_CODE;
  return ERROR_FILE_EXISTS_CODE;
}

// A relative name that stays inside the monitored directory.
bool SafeEntry(const QString &Entry) {
  if (Entry.isEmpty() || Entry.startsWith(u'/')) return false;
  const QStringList parts = Entry.split(u'/');
  for (const QString &p : parts)
    if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("..")) return false;
  return true;
}

// A source that is still there to be copied: a failed copy of it is tried
// again, one of a file that is gone (or no longer a file) is not.
bool StillAFile(const QString &Source) {
  struct stat st {};
  return ::stat(EncodeFileName(Source).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// A result that leaves the file without a new copy for a reason the user may
// have to see to (not a stop, not a source that was busy).
bool IsFailure(int Result) {
  const int what = Result & 0xFF;
  return !IsCompleteResult(Result) && what != crUserBreak && what != crSourceChanged;
}

TMatchList NoCompList(const QString &CommaText) {
  TMatchList list(Qt::CaseInsensitive);
  list.SetCommaText(CommaText);
  return list;
}

int PlainRename(const QByteArray &From, const QByteArray &To) {
  return ::rename(From.constData(), To.constData()) == 0 ? 0 : errno;
}

}  // namespace

TBackupThread::TRenameFunc &TBackupThread::RenameHook() {
  static TRenameFunc hook = PlainRename;
  return hook;
}

TBackupThread::TBackupThread(int AId, const QString &Task, const QString &DestDir, const QString &SourceDir,
                             const QString &DrvId, const QString &NoComp, const TMatchList &AFileList,
                             int ACompress, int ARetain, TGetStrProc ASendMsg)
    : TWorkerThread(tpNormal),
      FId(AId),
      FCompress(ACompress),
      FNames(ACompress, NoCompList(NoComp), ARetain),
      FOwners(FNames),
      FClashes(FNames, FOwners, SourceDir),
      FTask(Task),
      FDest(DestDir),
      FBase(SourceDir),
      FDrv(DrvId),
      FOnStringMsg(std::move(ASendMsg)),
      FBatch(std::make_unique<TCopyBatch>()) {
  FFileList.Assign(AFileList);
}

void TBackupThread::SetBatchLimits(int MaxFiles, qint64 MaxBytes) {
  FBatch = std::make_unique<TCopyBatch>(MaxFiles, MaxBytes);
}

TBackupThread::TBatchHook &TBackupThread::BatchHook() {
  static TBatchHook hook;
  return hook;
}

int &TBackupThread::FolderWaitMs() {
  static int wait = TFolderLock::DefaultWaitMs;
  return wait;
}

TBackupThread::~TBackupThread() {
  // Stop and wait: a copy is cancelled between buffers and leaves nothing
  // under a final name.
  if (!Done()) CancelThread();
  StopWorker();
}

void TBackupThread::CancelThread() {
  TWorkerThread::CancelThread();
  QMutexLocker lock(&FCopyMutex);
  if (FCurrentCopy) FCurrentCopy->CancelThread();
}

void TBackupThread::Execute() {
  const QStringList &files = FFileList.Items();
  int next = 0;
  bool stopped = false;
  while (next < files.size()) {
    if (GetUserBreak()) {
      stopped = true;
      break;
    }
    const QString &entry = files[next++];
    FFiles.push_back(CopyFile(entry, FChangedCounts.value(entry)));
    if ((FFiles.back().R.Result & 0xFF) == crUserBreak) {
      stopped = true;
      break;
    }
    if (FBatch->Full() || FFolders.size() >= MaxOpenFolders) FinishBatch();
  }
  if (stopped) {
    DropBatch();
    FRetryList += files.mid(next);
  } else {
    FinishBatch();
  }
  // Only the files that wait again carry their count on.
  for (auto it = FChangedCounts.begin(); it != FChangedCounts.end();)
    it = FRetryList.contains(it.key()) ? std::next(it) : FChangedCounts.erase(it);
}

TBackupThread::TBatchFile TBackupThread::CopyFile(const QString &Entry, int ChangedBefore) {
  TBatchFile f;
  f.Entry = Entry;
  f.ChangedBefore = ChangedBefore;
  f.KeepChanged = ChangedBefore + 1 >= KeepChangedAttempt;
  TFileResult &r = f.R;
  r.Source = JoinPath(RemoveTrailingDelimiters(FBase), Entry);
  if (!SafeEntry(Entry)) {
    // Never read or write outside the monitored directory and the destination.
    r.Result = CopyError(crFileNotFound) | ctCopy;
    return f;
  }
  // A Linux path has no drive part: the drive folder is empty and the whole
  // source path is mirrored below the destination.
  QString root = FDest;
  root.replace(QLatin1String("%hour%"), Clock::Now().toString(QStringLiteral("hh")), Qt::CaseInsensitive);
  root = RemoveTrailingDelimiters(root);
  QString below = r.Source;
  while (below.startsWith(u'/')) below.remove(0, 1);
  f.Dest = JoinPath(root, below);

  const QString name = QFileInfo(r.Source).fileName();
  TCopyOptions options = CopyOptions({coOverwrite, coAttributes, coTimeStamp});
  if (FCompress == 2) options |= CopyOptions({coZipCompress});
  if (FNames.Deflated(name)) options |= CopyOptions({coCompress});

  // The folder, reached without following a link below the destination
  // folder; most files of a run share it.
  const TOpenFolder &open = OpenFolder(root, GetParentDir(below));
  if (open.Result != 0) {
    r.Result = open.Result;
    r.Note = open.Note;
    r.Retry = true;
    return f;
  }
  f.Dir = open.Dir;
  const TDestFolder &dir = f.Dir->Folder;
  // Another file's backup is no reason to replace it: what is there stays,
  // and the user is told.
  const QString clash = FClashes.Why(Entry, *f.Dir);
  if (!clash.isEmpty()) {
    r.Result = CopyError(crFileExists) | ctCopy;
    r.Note = clash;
    r.Retry = true;
    return f;
  }
  // What a killed copy left there goes before this run writes its own.
  if (!FCleaned.contains(dir.Shown())) {
    RemoveStaleTempFiles(dir.Path());
    FCleaned.insert(dir.Shown());
  }

  f.Stored = FNames.Of(name);
  struct stat st {};
  f.Existed = dir.StatEntry(f.Stored, st);
  // A copy put in place by a run that was killed before it could say so
  // holds the file as it is: copied again, it would become its own version.
  const TStoredKind kind = FCompress == 2 ? skZip : FNames.Wrapped(name) ? skGzip : skPlain;
  if (f.Existed && StoredCopyHolds(dir.Entry(f.Stored), r.Source, kind, [this] { return GetUserBreak(); })) {
    r.Note = BvTr("its backup holds it as it is; it is not copied again");
    return f;
  }
  // The copy is written under a hidden name of its own (exclusive, random)
  // and waits there, unflushed, for the rest of the batch.
  auto copy =
      std::make_unique<TWinCopyThread>(r.Source, dir.Entry(f.Stored), nullptr, options, true, BufSize, tpNormal);
  copy->SetKeepChangedSource(f.KeepChanged);
  copy->SetDeferCommit(true);
  {
    QMutexLocker lock(&FCopyMutex);
    FCurrentCopy = copy.get();
  }
  // A stop that came before the copy was known reaches it here.
  if (GetUserBreak()) copy->CancelThread();
  // On this thread: handing each small file to another thread and back
  // costs more than copying it.
  copy->RunHere();
  {
    QMutexLocker lock(&FCopyMutex);
    FCurrentCopy = nullptr;
  }
  r.Result = copy->ErrorCode();
  r.SysText = copy->SysErrorMsg();
  if (copy->CommitPending())
    f.Copy = FBatch->Add(std::move(copy));
  else
    SettleCopy(f);
  return f;
}

void TBackupThread::SettleCopy(TBatchFile &F) {
  TFileResult &r = F.R;
  if (F.KeepChanged && (r.Result & 0xFF) == crSourceChanged && IsCompleteResult(r.Result))
    r.Note = SafeFormat(BvTr("it changed during each of the last %d copies; this copy is kept, but it may be "
                             "inconsistent"),
                        KeepChangedAttempt);
  // Tried again in the next run, and in every run after until it works,
  // unless the file is gone.
  if (!IsCompleteResult(r.Result)) r.Retry = StillAFile(r.Source);
}

void TBackupThread::FinishBatch() {
  TBatchHook &hook = BatchHook();
  if (!FBatch->Empty()) {
    if (hook) hook(bsWritten, -1);
    // A stop while the batch was written leaves every target as it was.
    if (GetUserBreak()) {
      DropBatch();
      return;
    }
    FBatch->Flush();
    if (hook) hook(bsFlushed, -1);
    ClaimBatchNames();
  }
  for (TBatchFile &f : FFiles) {
    if (f.Copy >= 0) {
      PlaceCopy(f);
      if (hook) hook(bsPlaced, f.Copy);
    }
    Report(f);
  }
  FFiles.clear();
  FBatch->Clear();
  ReleaseFolders();
}

void TBackupThread::DropBatch() {
  // Removes every hidden file of the batch: no target was touched yet.
  FBatch->Drop(crUserBreak, QString());
  for (TBatchFile &f : FFiles) {
    if (f.Copy >= 0) {
      f.R.Result = crUserBreak;
      f.R.Retry = StillAFile(f.R.Source);
    }
    Report(f);
  }
  FFiles.clear();
  FBatch->Clear();
  ReleaseFolders();
}

void TBackupThread::PlaceCopy(TBatchFile &F) {
  TFileResult &r = F.R;
  TCopyThread &copy = FBatch->Copy(F.Copy);
  // A new target takes the copy's name in the copy's own rename; an existing
  // one is replaced with its versions moved up first.
  int replaced = 0;
  const TCopyThread::TPlaceFunc replace = [&](const QString &Temp) {
    replaced = ReplaceTarget(F, Temp);
    return replaced;
  };
  copy.CompleteCopy(F.Existed ? replace : TCopyThread::TPlaceFunc());
  if (replaced != 0) {
    r.Result = replaced;
    // The new copy is removed again: the file is copied anew in the next run.
    r.Retry = true;
    return;
  }
  r.Result = copy.ErrorCode();
  r.SysText = copy.SysErrorMsg();
  SettleCopy(F);
  if (!IsCompleteResult(r.Result) || !F.Existed) return;
  // A copy with a warning is complete and took its place like any other;
  // the warning stays the file's result.
  TFileAttrData data;
  if (GetFileAttrData(r.Source, data, true) == 0) {
    const quint32 e = FileSetAttr(F.Dir->Folder.Entry(F.Stored), data.FileAttributes & TargetAttrMask, false);
    if (e != 0) {
      r.OsError = int(e);
      r.Result = RenameTempResult;
      r.Retry = true;
    }
  }
}

void TBackupThread::Report(const TBatchFile &F) {
  const TFileResult &r = F.R;
  if (IsSourceChangedResult(r.Result))
    FChangedCounts.insert(F.Entry, F.ChangedBefore + 1);
  else if ((r.Result & 0xFF) != crUserBreak)
    FChangedCounts.remove(F.Entry);
  if (r.Retry) FRetryList += F.Entry;
  if (r.Retry && IsFailure(r.Result)) ++FFailedCount;
  // A file the stop left over says nothing.
  if ((r.Result & 0xFF) != crUserBreak) SendMessage(r);
}

int TBackupThread::ReplaceTarget(TBatchFile &F, const QString &Temp) {
  TFileResult &R = F.R;
  const TDestFolder &dir = F.Dir->Folder;
  TRenameFunc &rename = RenameHook();
  auto move = [&](const QString &From, const QString &To) -> int {
    const int e = rename(EncodeFileName(From), EncodeFileName(To));
    if (e != 0) R.OsError = ErrnoToWinError(e, To);
    return e;
  };
  const QString target = dir.Entry(F.Stored);
  if (!EntryExists(Temp)) {
    R.OsError = ERROR_FILE_NOT_FOUND_CODE;
    return RenameTempResult;
  }
  if (FNames.Versions() == 0) return move(Temp, target) == 0 ? 0 : RenameTempResult;

  const QString name = QFileInfo(F.Dest).fileName();
  auto version = [&](int k) { return FNames.Of(name, k); };
  // Only the file's own versions move: anything else that came to stand at
  // one of their names stops the rotation before anything moved.
  struct stat st {};
  for (int k = 1; k <= FNames.Versions(); ++k) {
    if (dir.StatEntry(version(k), st) && !S_ISREG(st.st_mode)) {
      R.OsError = NoFileCode(st.st_mode);
      return RenameTempResult;
    }
  }
  // Each move replaces the next version at once; a move that fails ends the
  // rotation before a version could be overwritten.
  const TRotation plan = PlanRotation(*F.Dir, name);
  if (plan.Resume) return move(Temp, target) == 0 ? 0 : RenameTempResult;
  for (int k = plan.Top; k >= 2; --k) {
    if (!dir.StatEntry(version(k - 1), st)) continue;
    if (move(dir.Entry(version(k - 1)), dir.Entry(version(k))) != 0) return RenameTempResult;
    ++R.Moved;
  }
  const QString v1 = dir.Entry(version(1));
  // The target gets a second name first, which then becomes version 1: the
  // target keeps its name until the new copy replaces it in one step.
  QString link;
  int linkErr = EEXIST;
  for (int attempt = 0; attempt < 16 && linkErr == EEXIST; ++attempt) {
    link = TempNameBeside(v1, LinkNameMax);
    linkErr = ::link(EncodeFileName(target).constData(), EncodeFileName(link).constData()) == 0 ? 0 : errno;
  }
  if (linkErr == 0) {
    if (move(link, v1) != 0) {
      ::unlink(EncodeFileName(link).constData());
      return RenameTempResult;
    }
    ++R.Moved;
    return move(Temp, target) == 0 ? 0 : RenameTempResult;
  }
  // No hard links on this file system: the target itself becomes version 1.
  if (move(target, v1) != 0) return RenameTempResult;
  ++R.Moved;
  if (move(Temp, target) != 0) {
    const int osError = R.OsError;
    move(v1, target);  // the previous copy back under its name
    R.OsError = osError;
    return RenameTempResult;
  }
  return 0;
}

TBackupThread::TRotation TBackupThread::PlanRotation(const TDestDir &Dir, const QString &Name) const {
  TRotation plan;
  const TDestFolder &dir = Dir.Folder;
  struct stat st {}, v1st {};
  // A run killed after the target got its second name as version 1 left
  // both names on one file: only the new copy is still to come.
  if (dir.StatEntry(FNames.Of(Name), st) && dir.StatEntry(FNames.Of(Name, 1), v1st) && st.st_nlink > 1 &&
      st.st_dev == v1st.st_dev && st.st_ino == v1st.st_ino) {
    plan.Resume = true;
    return plan;
  }
  // Up to the first version missing: a rotation that was cut off after some
  // versions moved up left a gap there, and the versions above it have moved
  // already. Without a gap the oldest version kept gives way.
  plan.Top = FNames.Versions();
  for (int k = 1; k < FNames.Versions(); ++k)
    if (!dir.StatEntry(FNames.Of(Name, k), st)) {
      plan.Top = k;
      break;
    }
  return plan;
}

const TBackupThread::TOpenFolder &TBackupThread::OpenFolder(const QString &Root, const QString &Below) {
  const QString shown = JoinPath(Root, Below);
  auto it = FFolders.find(shown);
  if (it != FFolders.end()) return *it;
  TOpenFolder open;
  open.Dir = std::make_shared<TDestDir>();
  open.Dir->Root = Root;
  open.Dir->Below = Below;
  // Made where missing; a link or anything else where a folder goes is an
  // error for the files below it.
  if (!open.Dir->Folder.Open(Root, Below, true)) {
    open.Result = CopyError(crCreateDir) | ctCopy;
    open.Note = open.Dir->Folder.ErrorText();
  } else {
    // Held before anything stored there is looked at.
    open.Result = HoldFolder(*open.Dir, open.Note);
    if (open.Result == 0 && (open.Dir->IgnoresCase = open.Dir->Folder.MayIgnoreCase())) {
      open.Note = FClashes.FolderCase(*open.Dir);
      if (!open.Note.isEmpty()) open.Result = CopyError(crFileExists) | ctCopy;
    }
  }
  if (open.Result != 0) open.Dir.reset();
  return *FFolders.insert(shown, open);
}

int TBackupThread::HoldFolder(TDestDir &Dir, QString &Note) {
  TFolderLock::TResult held = Dir.Hold.TryLock(Dir.Folder);
  if (held == TFolderLock::flBusy) {
    // Never wait while holding a folder another run may be waiting for: what
    // this run wrote so far goes into place, and every folder is let go of.
    if (!FFolders.isEmpty()) FinishBatch();
    const QString shown = EscapedFileName(Dir.Folder.Shown());
    held = Dir.Hold.Lock(
        Dir.Folder, QDeadlineTimer(FolderWaitMs()), [this] { return GetUserBreak(); },
        [&] {
          SendText(QStringLiteral("   => ") + FormatIntDigits(FId, 2) + QStringLiteral(": ") +
                   SafeFormat(BvTr("Another backup run writes into \"%s\"; this one waits until it is done"), shown));
        });
  }
  switch (held) {
    case TFolderLock::flHeld:
      return 0;
    case TFolderLock::flCancelled:
      return crUserBreak;
    case TFolderLock::flTimedOut: {
      const int seconds = std::max(FolderWaitMs() / 1000, 0);
      const int minutes = seconds / 60;
      const QString waited =
          seconds >= 120 ? SafeFormat(BvTrN("%d minute", "%d minutes", static_cast<unsigned long>(minutes)), minutes)
                         : SafeFormat(BvTrN("%d second", "%d seconds", static_cast<unsigned long>(seconds)), seconds);
      Note = SafeFormat(BvTr("another backup run has held \"%s\" for more than %s; this file is not backed up now "
                             "and waits for the next run"),
                        EscapedFileName(Dir.Folder.Shown()), waited);
      return CopyError(crTimeout) | ctCopy;
    }
    default:
      Note = SafeFormat(BvTr("Destination folder \"%s\": %s"), EscapedFileName(Dir.Folder.Shown()),
                        SystemErrorMessage(ErrnoToWinError(Dir.Hold.Error())));
      return CopyError(crOpenFile) | ctCopy;
  }
}

void TBackupThread::ReleaseFolders() {
  FFolders.clear();
  FOwners.Forget();
  FClashes.Forget();
}

void TBackupThread::ClaimBatchNames() {
  // Each copy's names as they will be once its versions have moved up.
  std::vector<bool> needs(FFiles.size(), false);
  for (size_t i = 0; i < FFiles.size(); ++i) {
    const TBatchFile &f = FFiles[i];
    if (f.Copy < 0 || !FBatch->Copy(f.Copy).CommitPending()) continue;
    const QString name = QFileInfo(f.Dest).fileName();
    const int last = f.Existed ? FNames.Versions() : 0;
    std::optional<TRotation> plan;
    for (int v = 0; v <= last; ++v) {
      // Most names need no record (a gzip file or zip archive names its
      // file): asked first, so that only the others cost a look at the folder.
      if (!FOwners.NeedsRecord(name, v)) continue;
      // What the rotation will have moved there, or what stays there.
      if (!plan) plan = PlanRotation(*f.Dir, name);
      struct stat st {};
      const bool comes = v <= 1 || (!plan->Resume && v <= plan->Top) || f.Dir->Folder.StatEntry(FNames.Of(name, v), st);
      if (!comes) continue;
      FOwners.Claim(*f.Dir, name, v);
      needs[i] = true;
    }
  }
  const QHash<QString, int> failed = FOwners.Save();
  if (failed.isEmpty()) return;
  // Never a name the record cannot tell of: those copies wait for the next run.
  for (size_t i = 0; i < FFiles.size(); ++i) {
    TBatchFile &f = FFiles[i];
    if (!needs[i]) continue;
    const auto err = failed.constFind(f.Dir->Folder.Shown());
    if (err == failed.constEnd()) continue;
    const QString record = JoinPath(f.Dir->Folder.Shown(), TOwnerRecord::FileName);
    f.R.OsError = *err;
    f.R.Result = CopyError(crWriteFile) | ctCopy;
    f.R.Note = SafeFormat(BvTr("the record \"%s\" of whose backups lie there could not be written"),
                          EscapedFileName(record));
    f.R.Retry = StillAFile(f.R.Source);
    FBatch->Copy(f.Copy).DropCopy(f.R.Result, QString());
    f.Copy = -1;
  }
}

void TBackupThread::SendMessage(const TFileResult &R) {
  if (!FOnStringMsg) return;
  // Names as they can stand in one line of the log.
  QString msg = QStringLiteral("   => ") + FormatIntDigits(FId, 2) + QStringLiteral(": ") + EscapedFileName(R.Source) +
                QStringLiteral(" => ") + EscapedFileName(FDest);
  if (R.Moved > 0) msg += QStringLiteral(" (+") + QString::number(R.Moved) + u')';
  msg += QStringLiteral(" (") + FTask + u')';
  if (R.Result == 0 && !R.Note.isEmpty()) msg += QStringLiteral("\r\n  --- ") + R.Note;
  if (R.Result != 0) {
    // What the system said about the copy is the reason, and stays.
    msg += QStringLiteral("\r\n  *** ") + CopyResultText(R.Result, QString(), R.SysText);
    // What the system said about a rename or folder stays apart from the
    // copy-result code.
    if (R.OsError != 0) msg += QStringLiteral(" (") + SystemErrorMessage(R.OsError) + u')';
    if (!R.Note.isEmpty()) msg += QStringLiteral(": ") + R.Note;
  }
  SendText(msg);
}

void TBackupThread::SendText(const QString &Text) {
  if (!FOnStringMsg) return;
  FMsg = Text;
  Synchronize([this] {
    if (FOnStringMsg) FOnStringMsg(FMsg);
  });
}
