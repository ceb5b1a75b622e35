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
#include "files/LongPaths.h"
#include "files/TempNames.h"
#include "copy/CopyBatch.h"
#include "copy/WinCopyThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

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
    if (FBatch->Full()) FinishBatch();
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
  QString folder = FDest;
  folder.replace(QLatin1String("%hour%"), Clock::Now().toString(QStringLiteral("hh")), Qt::CaseInsensitive);
  QString below = r.Source;
  while (below.startsWith(u'/')) below.remove(0, 1);
  f.Dest = JoinPath(RemoveTrailingDelimiters(folder), below);

  const QString name = QFileInfo(r.Source).fileName();
  TCopyOptions options = CopyOptions({coOverwrite, coAttributes, coTimeStamp});
  if (FCompress == 2) options |= CopyOptions({coZipCompress});
  if (FNames.Deflated(name)) options |= CopyOptions({coCompress});

  // Another file's backup is no reason to replace it: what is there stays,
  // and the user is told.
  const QString clash = ClashNote(Entry, f.Dest);
  if (!clash.isEmpty()) {
    r.Result = CopyError(crFileExists) | ctCopy;
    r.Note = clash;
    r.Retry = true;
    return f;
  }

  // Most files of a run share their folder: it is made (or found) once.
  const QString destDir = GetParentDir(f.Dest);
  if (destDir != FMadeDir) {
    if (!XlForceDirectories(destDir)) {
      r.OsError = LastErrorCode(destDir);
      r.Result = CopyError(crCreateDir) | ctCopy;
      r.Retry = true;
      return f;
    }
    FMadeDir = destDir;
  }
  // What a killed copy left there goes before this run writes its own.
  if (!FCleaned.contains(destDir)) {
    RemoveStaleTempFiles(destDir);
    FCleaned.insert(destDir);
  }

  f.Target = f.Dest + FNames.Suffix(name);
  f.Existed = EntryExists(f.Target);
  // The copy is written under a hidden name of its own (exclusive, random)
  // and waits there, unflushed, for the rest of the batch.
  auto copy = std::make_unique<TWinCopyThread>(r.Source, f.Target, nullptr, options, true, BufSize, tpNormal);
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
}

void TBackupThread::PlaceCopy(TBatchFile &F) {
  TFileResult &r = F.R;
  TCopyThread &copy = FBatch->Copy(F.Copy);
  // A new target takes the copy's name in the copy's own rename; an existing
  // one is replaced with its versions moved up first.
  int replaced = 0;
  const TCopyThread::TPlaceFunc replace = [&](const QString &Temp) {
    replaced = ReplaceTarget(F.Dest, F.Target, Temp, r);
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
    const quint32 e = FileSetAttr(F.Target, data.FileAttributes & TargetAttrMask, false);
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

int TBackupThread::ReplaceTarget(const QString &Dest, const QString &Target, const QString &Temp, TFileResult &R) {
  TRenameFunc &rename = RenameHook();
  auto move = [&](const QString &From, const QString &To) -> int {
    const int e = rename(EncodeFileName(From), EncodeFileName(To));
    if (e != 0) R.OsError = ErrnoToWinError(e, To);
    return e;
  };
  if (!EntryExists(Temp)) {
    R.OsError = ERROR_FILE_NOT_FOUND_CODE;
    return RenameTempResult;
  }
  if (FNames.Versions() == 0) return move(Temp, Target) == 0 ? 0 : RenameTempResult;

  const QString folder = GetParentDir(Dest) + u'/';
  const QString name = QFileInfo(Dest).fileName();
  auto version = [&](int k) { return folder + FNames.Of(name, k); };
  // Each move replaces the next version at once; a move that fails ends the
  // rotation before a version could be overwritten.
  for (int k = FNames.Versions(); k >= 2; --k) {
    const QString older = version(k - 1);
    if (!EntryExists(older)) continue;
    if (move(older, version(k)) != 0) return RenameTempResult;
    ++R.Moved;
  }
  const QString v1 = version(1);
  // The target gets a second name first, which then becomes version 1: the
  // target keeps its name until the new copy replaces it in one step.
  QString link;
  int linkErr = EEXIST;
  for (int attempt = 0; attempt < 16 && linkErr == EEXIST; ++attempt) {
    link = TempNameBeside(v1, LinkNameMax);
    linkErr = ::link(EncodeFileName(Target).constData(), EncodeFileName(link).constData()) == 0 ? 0 : errno;
  }
  if (linkErr == 0) {
    if (move(link, v1) != 0) {
      ::unlink(EncodeFileName(link).constData());
      return RenameTempResult;
    }
    ++R.Moved;
    return move(Temp, Target) == 0 ? 0 : RenameTempResult;
  }
  // No hard links on this file system: the target itself becomes version 1.
  if (move(Target, v1) != 0) return RenameTempResult;
  ++R.Moved;
  if (move(Temp, Target) != 0) {
    const int osError = R.OsError;
    move(v1, Target);  // the previous copy back under its name
    R.OsError = osError;
    return RenameTempResult;
  }
  return 0;
}

QString TBackupThread::ClashNote(const QString &Entry, const QString &Dest) {
  const int slash = Entry.lastIndexOf(u'/');
  const QString folder = Entry.left(slash + 1);
  const QString name = Entry.mid(slash + 1);
  const QString base = RemoveTrailingDelimiters(FBase) + u'/';
  const QString destFolder = GetParentDir(Dest);
  for (int v = 0; v <= FNames.Versions(); ++v) {
    const QString stored = FNames.Of(name, v);
    if (stored == TOwnerRecord::FileName)
      return SafeFormat(BvTr("its backup would take the name of the record \"%s\"; nothing is copied until the file "
                             "is renamed"),
                        EscapedFileName(JoinPath(destFolder, stored)));
    // A later run would remove it as a copy that a killed program left.
    if (IsTempName(EncodeFileName(stored)))
      return SafeFormat(BvTr("its backup \"%s\" would have the name of a temporary file; nothing is copied until "
                             "the file is renamed"),
                        EscapedFileName(JoinPath(destFolder, stored)));
    for (const QString &owner : FNames.OwnersOf(stored)) {
      if (owner == name) continue;
      // Only a file that is there and that the task backs up at all.
      struct stat st {};
      if (::lstat(EncodeFileName(base + folder + owner).constData(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
      if (FTaskFilter && !FTaskFilter(folder + owner)) continue;
      return SafeFormat(BvTr("\"%s\" is stored under the same name \"%s\"; the backup there is kept, and neither "
                             "file is copied until one of them is renamed"),
                        EscapedFileName(base + folder + owner), EscapedFileName(JoinPath(destFolder, stored)));
    }
  }
  // What earlier runs stored stays with its file, also when the file is gone.
  for (int v = 0; v <= FNames.Versions(); ++v) {
    const QString stored = JoinPath(destFolder, FNames.Of(name, v));
    // A folder there holds no backup of a file (the rotation fails on it).
    struct stat st {};
    if (::lstat(EncodeFileName(stored).constData(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    const QString owner =
        FOwners.OwnerOf(destFolder, RemoveTrailingDelimiters(base + folder), FNames.Of(name, v),
                        [&](const QString &Other) { return !FTaskFilter || FTaskFilter(folder + Other); });
    if (owner == name) continue;
    if (owner.isEmpty())
      return SafeFormat(BvTr("\"%s\" holds the backup of another file, which is kept; this file is not copied until "
                             "it is renamed or that backup is moved away"),
                        EscapedFileName(stored));
    return SafeFormat(BvTr("\"%s\" holds the backup of \"%s\", which is kept; this file is not copied until it is "
                           "renamed or that backup is moved away"),
                      EscapedFileName(stored), EscapedFileName(base + folder + owner));
  }
  return QString();
}

void TBackupThread::ClaimBatchNames() {
  // Each copy's names as they will be once its versions have moved up.
  std::vector<bool> needs(FFiles.size(), false);
  for (size_t i = 0; i < FFiles.size(); ++i) {
    const TBatchFile &f = FFiles[i];
    if (f.Copy < 0 || !FBatch->Copy(f.Copy).CommitPending()) continue;
    const QString folder = GetParentDir(f.Dest);
    const QString name = QFileInfo(f.Dest).fileName();
    const int last = f.Existed ? FNames.Versions() : 0;
    for (int v = 0; v <= last; ++v) {
      // Most names need no record (a gzip file or zip archive names its
      // file): asked first, so that only the others cost a look at the folder.
      if (!FOwners.NeedsRecord(name, v)) continue;
      const bool comes = v <= 1 || EntryExists(JoinPath(folder, FNames.Of(name, v - 1))) ||
                         EntryExists(JoinPath(folder, FNames.Of(name, v)));
      if (!comes) continue;
      FOwners.Claim(folder, name, v);
      needs[i] = true;
    }
  }
  const QHash<QString, int> failed = FOwners.Save();
  if (failed.isEmpty()) return;
  // Never a name the record cannot tell of: those copies wait for the next run.
  for (size_t i = 0; i < FFiles.size(); ++i) {
    TBatchFile &f = FFiles[i];
    const auto err = failed.constFind(GetParentDir(f.Dest));
    if (!needs[i] || err == failed.constEnd()) continue;
    const QString record = JoinPath(GetParentDir(f.Dest), TOwnerRecord::FileName);
    f.R.OsError = ErrnoToWinError(*err, record);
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
  if (R.Result != 0) {
    msg += QStringLiteral("\r\n  *** ") + CopyResultText(R.Result);
    // What the system said about a rename or folder stays apart from the
    // copy-result code.
    if (R.OsError != 0) msg += QStringLiteral(" (") + SystemErrorMessage(R.OsError) + u')';
    if (!R.Note.isEmpty()) msg += QStringLiteral(": ") + R.Note;
  }
  FMsg = msg;
  Synchronize([this] {
    if (FOnStringMsg) FOnStringMsg(FMsg);
  });
}
