#include "copy/CopyThread.h"

#include "Exceptions.h"
#include "FileNameCodec.h"
#include "PathUtils.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "platform/WinApiUtils.h"
#include "archive/ArchiveHelpers.h"
#include "crypto/AesLib.h"
#include "files/DeviceStream.h"
#include "files/ExtFileStream.h"
#include "ErrorCodes.h"
#include "FileCopy.h"
#include "files/FileSummary.h"
#include "files/FileTimes.h"
#include "files/FileUtils.h"
#include "files/LongPaths.h"
#include "files/TempNames.h"
#include "files/WriteFileStream.h"
#include "GnuGetText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <limits>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

// What the source was when it was opened; compared again once it is read.
struct TCopyThread::TSourceState {
  bool Valid = false;
  dev_t Dev = 0;
  ino_t Ino = 0;
  qint64 Size = 0;
  timespec ATime{};
  timespec MTime{};
  timespec CTime{};
  mode_t Mode = 0;
  uid_t Uid = 0;
  gid_t Gid = 0;
};

// The temporary file that becomes the destination.
struct TCopyThread::TDestState {
  QString TempName;
  bool Pending = false;  // exists and waits for Finish to put it in place or remove it
  mode_t NewFileMode = 0;  // the mode the system gave the new file (device-stream sources)
};

namespace {

// A system error number kept with its facility: the high word says where a
// code comes from, and the system's own numbers have this one.
constexpr quint16 kSystemFacility = 7;
constexpr quint32 kFacilityMask = 0x7FF;  // bits 16-26
quint32 FacilityOf(quint32 Code) { return (Code >> 16) & kFacilityMask; }


// A day in file-time ticks (100 ns): times further ahead are not taken as given.
constexpr quint64 kTicksPerDay = 24ULL * 60 * 60 * 10'000'000;

bool SameTime(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Names of this many bytes fit every file system in use; only a longer one
// asks the folder's own limit, and a file system that does not say gets the
// common one.
constexpr long kNameMaxEverywhere = 128;
constexpr long kNameMaxDefault = 255;

}  // namespace

TCopyThread::TCopyThread(const QString &ASourceName, const QString &ADestName, int ABufSize,
                         TThreadPriority APriority)
    : TWorkerThread(APriority),
      SourceName(ASourceName),
      DestName(ADestName),
      SourceNameXL(XlPathName(ASourceName)),
      DestNameXL(XlPathName(ADestName)),
      FBufSize(static_cast<unsigned>(std::max(ABufSize, 4096))),
      FSourceState(new TSourceState),
      FDestState(new TDestState) {
  InitFileData(SourceFileData);
}

TCopyThread::TCopyThread(const TFileData &ASource, const QString &ADestName, TThreadPriority APriority)
    : TCopyThread(ASource.FullPath, ADestName, int(ASource.StreamData.BufferSize), APriority) {
  SourceFileData = ASource;
  SourceFileData.StreamData = TFileStreamData();
  FIStreamSource = true;
  iSource = ASource.StreamData.FileStream;
  SrcSize = ASource.FileSize;
}

TCopyThread::~TCopyThread() {
  StopWorker();
  ReleaseStreams();
  DiscardDest();
  SetCrypting(nullptr);
}

QString TCopyThread::TempDir() const {
  // Asked for rarely: the user's temporary folder is looked up then, not
  // for every file.
  return fTmpDir.isEmpty() ? AddTrailingDelimiter(GetTempDir()) : fTmpDir;
}

void TCopyThread::SetTempDir(const QString &Dir) {
  fTmpDir = (!Dir.isEmpty() && QFileInfo(Dir).isDir()) ? AddTrailingDelimiter(Dir) : AddTrailingDelimiter(GetTempDir());
}

void TCopyThread::SetNoWriteCache(bool V) {
  FWriteMode = V ? (FILE_FLAG_WRITE_THROUGH_MODE | FILE_FLAG_SEQUENTIAL_SCAN_MODE) : FILE_FLAG_SEQUENTIAL_SCAN_MODE;
}

void TCopyThread::SetOnProgress(TFileProgressEvent Handler) {
  FOnProgress = std::move(Handler);
  if (FCrypting) SetCrypting(FCrypting);
}

void TCopyThread::SetCrypting(TEncryption *ACrypting) {
  if (FCrypting && FCrypting != ACrypting) {
    FCrypting->SetOnProgress({});
    FCrypting->SetEvent(nullptr);
  }
  FCrypting = ACrypting;
  if (!FCrypting) return;
  FCrypting->SetEvent(&FEvent);
  // Its reports take the same way as the thread's own: a handler never runs
  // on the worker.
  if (FOnProgress)
    FCrypting->SetOnProgress([this](TFileAction a, qint64 n, bool s) { DoProgress(a, s, n); });
  else
    FCrypting->SetOnProgress({});
}

void TCopyThread::CancelThread() { TWorkerThread::CancelThread(); }

void TCopyThread::DoProgress(TFileAction AAction, bool ASpeedLimit, qint64 ACount) {
  if (!FOnProgress) return;
  FAction = AAction;
  FCount = ACount;
  FEnableSpLimit = ASpeedLimit;
  Synchronize([this, AAction, ACount, ASpeedLimit] { FOnProgress(AAction, ACount, ASpeedLimit); });
}

bool TCopyThread::CheckSysError(int Code) {
  if (Code == 0) return false;
  const quint32 c = static_cast<quint32>(Code);
  FSysError = FacilityOf(c) == 0 ? static_cast<quint32>(MakeErrorCode(kSystemFacility, static_cast<quint16>(c))) : c;
  return true;
}

int TCopyThread::OpenFile(const QByteArray &Path, int Flags) {
  int fd;
  do fd = ::open(Path.constData(), Flags);
  while (fd < 0 && errno == EINTR);
  return fd;
}

int TCopyThread::WriteErrorResult(int OsCode) {
  return OsCode == ERROR_DISK_FULL_CODE ? CopyError(crLowDiskSpace) : CopyError(crWriteFile);
}

int TCopyThread::WriteOut(TStream *Dest, const char *Buffer, qint64 Count) {
  if (Count <= 0) return 0;
  try {
    if (Dest->Write(Buffer, Count) == Count) return 0;
    const int err = Dest->LastError() ? Dest->LastError() : ERROR_DISK_FULL_CODE;
    CheckSysError(err);
    return WriteErrorResult(err);
  } catch (const EBvError &e) {
    FSysErrMsg = e.Message();
    return WriteErrorResult(e.ErrorCode());
  }
}

void TCopyThread::ReleaseStreams() {
  try {
    std::unique_ptr<TStream> s(std::move(sSource));
    s.reset();
  } catch (...) {
  }
  try {
    std::unique_ptr<TStream> d(std::move(sDest));
    d.reset();
  } catch (...) {
  }
}

QString TCopyThread::DestFileXL() const { return FDestState->Pending ? FDestState->TempName : DestNameXL; }

void TCopyThread::DiscardDest() {
  if (!FDestState->Pending) return;
  ::unlink(EncodeFileName(FDestState->TempName).constData());
  FDestState->Pending = false;
}

int TCopyThread::OpenStreams() {
  ReleaseStreams();
  DiscardDest();
  FSourceState->Valid = false;

  if (FIStreamSource) {
    // The device layer opened the stream already; nothing to look at here.
    if (!iSource || !iSource->isReadable()) {
      CheckSysError(ERROR_INVALID_HANDLE_CODE);
      return CopyError(crOpenFile);
    }
    if (DestName.isEmpty()) return CopyError(crCreateFile);
    sSource.reset(new TIODeviceStream(iSource));
    // A stream that reads an open file (a device folder's) is watched as a
    // file source is: what is copied is what was opened, with its times,
    // and a change while it is read is caught by the same check.
    struct stat st;
    const TDeviceStream *file = FileStream();
    if (!file || (!file->OpenedState(st) && ::fstat(file->Handle(), &st) != 0)) return CreateDest(nullptr);
    TakeSourceState(st);
    SrcSize = st.st_size;
    return CreateDest(&st);
  }

  // The source's record; an empty destination name.
  if (!ReadFileData(SourceNameXL, SourceFileData)) {
    struct stat st;
    const QByteArray src = EncodeFileName(SourceNameXL);
    if (::stat(src.constData(), &st) != 0 && errno != ENOENT && errno != ENOTDIR) {
      FSysErrMsg = SafeFormat(BvTrRes(rsFOpenErrorEx), QFileInfo(SourceNameXL).absoluteFilePath(),
                              SystemErrorMessage(ErrnoToWinError(errno, SourceNameXL)));
      return CopyError(crOpenFile);
    }
    return CopyError(crFileNotFound);
  }
  SourceFileData.FullPath = SourceName;
  if (DestName.isEmpty()) return CopyError(crCreateFile);

  // Open the source. Non-blocking first, so that a pipe put where a file
  // was cannot hold the thread forever; only regular files are read.
  const QByteArray src = EncodeFileName(SourceNameXL);
  const int fd = OpenFile(src, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  const auto openFailed = [&](int code) {
    FSysErrMsg = SafeFormat(BvTrRes(rsFOpenErrorEx), QFileInfo(SourceNameXL).absoluteFilePath(),
                            SystemErrorMessage(code));
    return CopyError(crOpenFile);
  };
  if (fd < 0) return openFailed(ErrnoToWinError(errno, SourceNameXL));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return openFailed(ErrnoToWinError(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return openFailed(S_ISDIR(st.st_mode) ? ERROR_DIRECTORY_CODE : ERROR_NOT_SUPPORTED_CODE);
  }
  // Back to blocking reads; it was opened with no other status flag.
  ::fcntl(fd, F_SETFL, 0);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  sSource.reset(new THandleStream(fd, true));
  TakeSourceState(st);
  return CreateDest(&st);
}

void TCopyThread::TakeSourceState(const struct stat &St) {
  FSourceState->Valid = true;
  FSourceState->Dev = St.st_dev;
  FSourceState->Ino = St.st_ino;
  FSourceState->Size = St.st_size;
  FSourceState->ATime = St.st_atim;
  FSourceState->MTime = St.st_mtim;
  FSourceState->CTime = St.st_ctim;
  FSourceState->Mode = St.st_mode;
  FSourceState->Uid = St.st_uid;
  FSourceState->Gid = St.st_gid;
  // What is copied is what was opened, and it gets that file's times.
  SourceFileData.FileSize = St.st_size;
  SourceFileData.TimeStamps.Valid = true;
  SourceFileData.TimeStamps.LastWriteTime = TimespecToFileTime(St.st_mtim);
  SourceFileData.TimeStamps.LastAccessTime = TimespecToFileTime(St.st_atim);
}

const TDeviceStream *TCopyThread::FileStream() const {
  const auto *d = dynamic_cast<const TDeviceStream *>(iSource.get());
  return FIStreamSource && d && d->Handle() >= 0 ? d : nullptr;
}

int TCopyThread::CreateDest(const struct stat *SourceStat) {
  // The destination: what is there stays untouched until the copy is
  // complete, so only the checks that would fail the rename come first.
  const QByteArray dst = EncodeFileName(DestNameXL);
  const QByteArray destName = EncodeFileName(QFileInfo(DestNameXL).fileName());
  // Only a long name asks the folder's file system for its limit.
  long nameMax = kNameMaxEverywhere;
  if (destName.size() + TempNameOverhead() > kNameMaxEverywhere) {
    nameMax = ::pathconf(EncodeFileName(QFileInfo(DestNameXL).path()).constData(), _PC_NAME_MAX);
    if (nameMax <= 0) nameMax = kNameMaxDefault;
  }
  const auto createFailed = [&](int code) {
    FSysErrMsg = FormatSysError(code);
    return CopyError(crCreateFile);
  };
  if (destName.size() > nameMax) return createFailed(ERROR_FILENAME_EXCED_RANGE_CODE);
  struct stat dt;
  if (::lstat(dst.constData(), &dt) == 0) {
    // A destination that is the source under another name (a hard link, or
    // a symbolic link to it) would be replaced by a copy of itself: refused.
    struct stat leadsTo = dt;
    const bool resolved = !S_ISLNK(dt.st_mode) || ::stat(dst.constData(), &leadsTo) == 0;
    if (SourceStat && resolved && leadsTo.st_dev == SourceStat->st_dev && leadsTo.st_ino == SourceStat->st_ino) {
      FSysErrMsg = BvTrRes("The source and the destination are the same file");
      return CopyError(crCreateFile);
    }
    if (S_ISDIR(dt.st_mode)) return createFailed(ERROR_DIRECTORY_CODE);
    if (!FOverwrite) return createFailed(ERROR_FILE_EXISTS_CODE);
  }

  // The temporary file: exclusive, owner-only until finished.
  for (int attempt = 0;; ++attempt) {
    const QString temp = TempNameBeside(DestNameXL, nameMax);
    try {
      auto stream = std::make_unique<TWriteFileStream>(temp, false, FWriteMode & ~FILE_FLAG_WRITE_THROUGH_MODE, 0);
      // A device object has no permissions of its own: its copy gets those
      // of a new file of the user (umask, default ACL), as made here.
      struct stat made;
      if (FIStreamSource)
        FDestState->NewFileMode = ::fstat(stream->Handle(), &made) == 0 ? made.st_mode & 07777 : 0666 & ~ProcessUmask();
      ::fchmod(stream->Handle(), S_IRUSR | S_IWUSR);
      FDestState->TempName = temp;
      FDestState->Pending = true;
      sDest = std::move(stream);
      break;
    } catch (const EWriteFileStreamError &e) {
      if (e.ErrorCode() == ERROR_FILE_EXISTS_CODE && attempt < 100) continue;
      FSysErrMsg = e.Message();
      return CopyError(crCreateFile);
    }
  }
  return 0;
}

int TCopyThread::ReadBlocks(TStream &Source, qint64 Count, TReadEnd End, int ReadError, const TBlockFunc &Block) {
  if (auto *lender = dynamic_cast<TIODeviceStream *>(&Source); lender && lender->CanLend())
    return ReadLentBlocks(*lender, Count, End, ReadError, Block);
  if (!FBuffer) FBuffer.reset(new char[FBufSize]);
  char *const buf = FBuffer.get();
  qint64 left = Count;
  while (Count < 0 || left > 0) {
    const qint64 want = Count < 0 ? qint64(FBufSize) : std::min<qint64>(FBufSize, left);
    WaitGate();
    qint64 got;
    try {
      got = Source.Read(buf, want);
    } catch (const EBvError &e) {
      FSysErrMsg = e.Message();
      return ReadError;
    }
    if (got < 0) {
      CheckSysError(Source.LastError() ? Source.LastError() : ERROR_READ_FAULT_CODE);
      return ReadError;
    }
    // A stream that ends early in an exact pass has shrunk since it was measured.
    if (got < want && End == reExact) {
      CheckSysError(ERROR_HANDLE_EOF_CODE);
      return ReadError;
    }
    if (const int result = Block(buf, got)) return result;
    if (GetUserBreak()) return crUserBreak;
    if (got < want) return 0;
    left -= got;
  }
  return 0;
}

int TCopyThread::ReadLentBlocks(TIODeviceStream &Source, qint64 Count, TReadEnd End, int ReadError,
                                const TBlockFunc &Block) {
  // The blocks are the stream's own buffers as the device filled them: no
  // copy into ours. They come as they arrive, so a short one is no end; the
  // end is a block of nothing.
  qint64 left = Count;
  while (Count < 0 || left > 0) {
    const qint64 want = Count < 0 ? qint64(FBufSize) : std::min<qint64>(FBufSize, left);
    WaitGate();
    const char *data = nullptr;
    const qint64 got = Source.Lend(data, want);
    if (got < 0) {
      CheckSysError(Source.LastError() ? Source.LastError() : ERROR_READ_FAULT_CODE);
      return ReadError;
    }
    if (got == 0) {
      if (Count < 0 || End == reUpTo) return 0;
      CheckSysError(ERROR_HANDLE_EOF_CODE);
      return ReadError;
    }
    if (const int result = Block(data, got)) return result;
    if (GetUserBreak()) return crUserBreak;
    left -= got;
  }
  return 0;
}

int TCopyThread::CopyStreamData(TStream *Source, TStream *Dest, qint64 Count, bool SpeedLimit) {
  // The copy is flushed before it replaces anything; handing the written data
  // to the disk as the copy goes on lets that flush find little left to do.
  auto *const file = dynamic_cast<THandleStream *>(Dest);
  // Where this copy began in the file, asked only once there is something
  // to hand over (most files are done long before): every byte of it moved
  // the file's offset since.
  qint64 base = -1;
  qint64 handedOver = 0, written = 0;
  constexpr qint64 kWriteBehind = 16 * 1024 * 1024;
  // Between two files the kernel moves the data itself, which is much
  // cheaper than writing it from our buffer; the buffer still gets the bytes
  // for the CRC and stands in wherever the kernel cannot copy.
  auto *const sourceFile = dynamic_cast<THandleStream *>(Source);
  loff_t sourcePos = sourceFile && file ? sourceFile->Position() : -1;
  bool kernelCopy = sourcePos >= 0;
  // A source read to its end (a negative Count) ends where it ends. One that
  // ends early has shrunk since it was measured: what was read is all there
  // is to keep, when a changed source is to be kept.
  const TReadEnd end = Count < 0 || (Source == sSource.get() && FKeepChangedSource) ? reUpTo : reExact;
  // Each slice is checksummed just before it is written, while it is still
  // in the processor's cache: the bytes come from memory once, not twice.
  constexpr qint64 kSlice = 256 * 1024;
  const int result = ReadBlocks(*Source, Count, end, CopyError(crReadFile), [&](const char *Data, qint64 Size) {
    UTotal += Size;
    DoProgress(Dest ? acCopy : acPrepare, SpeedLimit, UTotal);
    for (qint64 at = 0, n; at < Size; at += n) {
      n = std::min(kSlice, Size - at);
      const char *const slice = Data + at;
      FCrc = UpdateCrc32(FCrc, slice, n);
      if (!Dest) continue;
      qint64 moved = 0;
      if (kernelCopy) moved = KernelCopy(sourceFile->Handle(), sourcePos, file->Handle(), n, kernelCopy);
      sourcePos += n;
      if (const int r = WriteOut(Dest, slice + moved, n - moved)) return r;
      written += n;
    }
    if (file && written - handedOver >= kWriteBehind) {
      if (base < 0) base = file->Position() - written;
      ::sync_file_range(file->Handle(), base + handedOver, written - handedOver, SYNC_FILE_RANGE_WRITE);
      handedOver = written;
    }
    return 0;
  });
  CTotal = UTotal;
  return result;
}

int TCopyThread::CheckSourceSize() {
  if (!FIStreamSource || SrcSize < 0 || UTotal == SrcSize) return 0;
  FSysErrMsg = SafeFormat(BvTrRes("Size mismatch: the device announced %s bytes and delivered %s"),
                          QString::number(SrcSize), QString::number(UTotal));
  return CopyError(crReadFile);
}

qint64 TCopyThread::KernelCopy(int From, qint64 FromPos, int To, qint64 Count, bool &Usable) {
  loff_t in = FromPos;
  qint64 done = 0;
  while (done < Count) {
    const ssize_t n = ::copy_file_range(From, &in, To, nullptr, static_cast<size_t>(Count - done), 0);
    if (n > 0) {
      done += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Not between these files (or a failure, which the ordinary write of the
    // rest then meets and reports with its own cause).
    if (n < 0) Usable = false;
    break;
  }
  return done;
}

bool TCopyThread::SourceChanged() {
  if (!FSourceState->Valid) return false;
  struct stat st;
  // A stream's file is asked through the descriptor it is read by (gone
  // with the stream: then nothing can be told).
  if (FIStreamSource) {
    const TDeviceStream *file = FileStream();
    if (!file) return false;
    if (::fstat(file->Handle(), &st) != 0) return true;
  } else if (::stat(EncodeFileName(SourceNameXL).constData(), &st) != 0) {
    return true;  // gone
  }
  return st.st_dev != FSourceState->Dev || st.st_ino != FSourceState->Ino || st.st_size != FSourceState->Size ||
         !SameTime(st.st_mtim, FSourceState->MTime) || !SameTime(st.st_ctim, FSourceState->CTime);
}

int TCopyThread::FinishCopyEx(bool ACopyStorage, bool ACopyAltStreams, quint32 Attr,
                              const TFileTimestamps &TimeStamps, bool ACopyAcl) {
  int result = 0;
  // A source written to while it was read gives a copy of neither version,
  // unless the creator asked to keep such a copy: then it is finished as any
  // other and ends with a warning.
  const bool changed = SourceChanged();
  if (changed && !FKeepChangedSource) {
    ReleaseStreams();
    return CopyError(crSourceChanged);
  }
  // The data goes to the disk before the copy may replace anything; a
  // creator that puts the copy in place itself flushes it first, together
  // with others.
  auto *const h = FDeferCommit ? nullptr : dynamic_cast<THandleStream *>(sDest.get());
  if (h) {
    if (::fdatasync(h->Handle()) != 0 && errno != EINVAL && errno != EROFS) {
      const int code = ErrnoToWinError(errno);
      CheckSysError(code);
      result = WriteErrorResult(code);
    } else if (FWriteMode & FILE_FLAG_WRITE_THROUGH_MODE) {
      ::posix_fadvise(h->Handle(), 0, 0, POSIX_FADV_DONTNEED);
    }
  }
  // Closed now: what follows works on the file by its name, and a close
  // that fails after a good flush loses nothing.
  ReleaseStreams();
  if (result) return result;

  const QString target = DestFileXL();
  if (FIStreamSource) return FinishStreamCopy(target, TimeStamps);
  // Named streams, property sets and the ACL first, while the file is still
  // writable: the attributes and permission bits below may take that away.
  if (ACopyAltStreams && CheckSysError(static_cast<int>(::CopyAltStreams(SourceNameXL, target))))
    return CopyWarning(crAltStreams);
  if (ACopyStorage) {
    result = CopySummary();
    if (result) return result;
  }
  if (ACopyAcl && CheckSysError(static_cast<int>(CopyFileAcl(SourceNameXL, target))))
    return CopyWarning(crPermissions);

  // The attributes before the permission bits, which may take the write
  // permission away.
  quint32 attr = Attr;
  if (FCopyAttr) {
    if (FResetArchive) attr &= ~FILE_ATTRIBUTE_ARCHIVE;
    // The temporary name decides "hidden" until the rename; read-only follows
    // with the permission bits below. The temporary file this thread made
    // and nothing has written attributes to yet needs no look.
    TFileAttrData cur;
    if (FDestState->Pending && !ACopyAltStreams && !ACopyStorage && !ACopyAcl)
      cur.FileAttributes = FILE_ATTRIBUTE_HIDDEN | NewFileAttributes;
    else if (CheckSysError(static_cast<int>(GetFileAttrData(target, cur, false))))
      return CopyWarning(crSetAttributes);
    const quint32 keep = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
    const quint32 want = (attr & ~keep) | (cur.FileAttributes & keep);
    if (((want ^ cur.FileAttributes) & ~FILE_ATTRIBUTE_NORMAL) != 0 &&
        CheckSysError(static_cast<int>(FileSetAttr(target, want, false))))
      return CopyWarning(crSetAttributes);
  }
  // Permission bits always; owner and group too when running as root. The
  // source's are those of the file that was read.
  struct stat sourceMode {};
  sourceMode.st_mode = FSourceState->Mode;
  sourceMode.st_uid = FSourceState->Uid;
  sourceMode.st_gid = FSourceState->Gid;
  const quint32 modeErr =
      FSourceState->Valid ? CopyFileMode(sourceMode, target) : CopyFileMode(SourceNameXL, target);
  if (const quint32 err = modeErr) {
    // A medium without permission bits only matters to who asked for them.
    if (FCopyAcl) {
      CheckSysError(static_cast<int>(err));
      return CopyWarning(crPermissions);
    }
    if (FCopyAttr && (attr & FILE_ATTRIBUTE_READONLY)) {
      CheckSysError(static_cast<int>(err));
      return CopyWarning(crSetAttributes);
    }
  }
  if (FCopyAttr) {
    // Read-only as the attributes say, where they differ from the source's
    // bits (which the copy has now, when they could be given).
    const int ro = FSourceState->Valid && modeErr == 0
                       ? ((FSourceState->Mode & S_IWUSR) ? 0 : int(FILE_ATTRIBUTE_READONLY))
                       : XlFileGetAttr(target, false);
    if (ro >= 0 && ((static_cast<quint32>(ro) ^ attr) & FILE_ATTRIBUTE_READONLY) &&
        CheckSysError(ChangeFileAttr(target, FILE_ATTRIBUTE_READONLY, !(attr & FILE_ATTRIBUTE_READONLY), false)))
      return CopyWarning(crSetAttributes);
  }
  // The times last: nothing after them touches the file, so they stay as set.
  if (FCopyTimeStamp) {
    if (CheckSysError(static_cast<int>(SetCopyTimes(target, TimeStamps)))) return CopyWarning(crSetTimestamp);
  }
  return changed ? CopyWarning(crSourceChanged) : 0;
}

int TCopyThread::FinishStreamCopy(const QString &Target, const TFileTimestamps &TimeStamps) {
  // A device object has no permissions of its own: the copy gets what a new
  // file of the user gets.
  ::chmod(EncodeFileName(Target).constData(), FDestState->NewFileMode);
  if (FCopyTimeStamp && CheckSysError(static_cast<int>(SetCopyTimes(Target, TimeStamps))))
    return CopyWarning(crSetTimestamp);
  return 0;
}

quint32 TCopyThread::SetCopyTimes(const QString &Target, const TFileTimestamps &TimeStamps) {
  // File times hold 100 ns; where the copy gets the source's own times they
  // are carried to the nanosecond, as the standard tools carry them, so that
  // comparing the two never finds a difference that is not there, before
  // 1970 as after. Times a check would change (more than a day ahead) take
  // the common way.
  const auto own = [&](TFileTime Given, const timespec &Source) {
    return Given == TimespecToFileTime(Source) &&
           (!FCheckTime || Given.Value <= GetCurrentFileTime().Value + kTicksPerDay);
  };
  const bool exact = FSourceState->Valid && TimeStamps.Valid && own(TimeStamps.LastWriteTime, FSourceState->MTime) &&
                     (!FCopyCrTm || own(TimeStamps.LastAccessTime, FSourceState->ATime));
  if (!exact) return SetFileTimestamps(Target, TimeStamps, FCheckTime, FCopyCrTm, false);
  const timespec times[2] = {FCopyCrTm ? FSourceState->ATime : timespec{0, UTIME_OMIT}, FSourceState->MTime};
  if (::utimensat(AT_FDCWD, EncodeFileName(Target).constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
    return quint32(ErrnoToWinError(errno, Target));
  return 0;
}

int TCopyThread::FinishCopy(bool ACopyStorage, bool ACopyAltStreams, bool ACopyAcl) {
  return FinishCopyEx(ACopyStorage, ACopyAltStreams, SourceFileData.FileAttr, SourceFileData.TimeStamps, ACopyAcl);
}

int TCopyThread::CopySummary() {
  TFileSummary summary;
  HRESULT hr = ReadFileSummary(SourceNameXL, summary);
  if (hr == 0) hr = WriteFileSummary(DestFileXL(), summary);
  return CheckSysError(hr) ? CopyWarning(crDocSummary) : 0;
}

int TCopyThread::CopyByStreams() {
  int result = OpenStreams();
  if (result) {
    ReleaseStreams();
    return result;
  }
  DoProgress(acCopy, false, -SourceFileData.FileSize);
  result = CopyStreamData(sSource.get(), sDest.get(), SourceCount(), true);
  if (result == 0) result = CheckSourceSize();
  if (result) {
    ReleaseStreams();
    return result;
  }
  return FinishCopy(FCopyStorage, FCopyAltStreams, FCopyAcl);
}

int TCopyThread::CopyByShell() { return CopyByStreams(); }

int TCopyThread::CommitDest(int Code) {
  if (!FDestState->Pending) return Code;
  if (!IsCompleteResult(Code)) {
    DiscardDest();
    return Code;
  }
  const QByteArray from = EncodeFileName(FDestState->TempName);
  const QByteArray to = EncodeFileName(DestNameXL);
  int rc;
  if (FOverwrite) {
    rc = ::rename(from.constData(), to.constData());
  } else {
    // Without Overwrite a destination that appeared meanwhile is kept.
    rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
      rc = ::link(from.constData(), to.constData());
      if (rc == 0) ::unlink(from.constData());
    }
  }
  if (rc != 0) {
    const int err = errno;
    DiscardDest();
    if (err == EEXIST) {
      FSysErrMsg = FormatSysError(ERROR_FILE_EXISTS_CODE);
      return CopyError(crCreateFile);
    }
    CheckSysError(ErrnoToWinError(err, DestNameXL));
    return CopyError(crRenameTemp);
  }
  FDestState->Pending = false;
  return Code;
}

void TCopyThread::SetResult(int Code) {
  if (FSysError != 0) {
    // A plain code stored with its facility reads as the plain code.
    FSysErrMsg = FormatSysError(FacilityOf(FSysError) == kSystemFacility ? static_cast<int>(FSysError & 0xFFFF)
                                                                          : static_cast<int>(FSysError));
  }
  FCode = Code;
  FError = Code != 0 ? Code | FErrFlag : 0;
}

void TCopyThread::Finish(int Code) {
  WaitGate();
  ReleaseStreams();
  // A finished thread may wait long in a batch: its buffer goes now (a
  // later verification pass makes a new one).
  FBuffer.reset();
  // A deferred copy that is complete waits under its temporary name for the
  // creator's flush; anything else is settled now.
  if (!FDeferCommit || !IsCompleteResult(Code)) Code = CommitDest(Code);
  FRatio = (FCompress && UTotal > 0) ? static_cast<int>(std::llround(CTotal * 1000.0 / UTotal)) : 1000;
  SetResult(Code);
  Terminate();
}

bool TCopyThread::CommitPending() const { return Done() && FDestState->Pending; }

QString TCopyThread::PendingName() const { return CommitPending() ? FDestState->TempName : QString(); }

int TCopyThread::CompleteCopy(const TPlaceFunc &Place) {
  if (!CommitPending()) return FError;
  int code = FCode;
  if (FVerify) {
    // Read back now that the creator has flushed it: what is compared comes
    // from the disk.
    int verified;
    try {
      verified = VerifyPass();
    } catch (const std::exception &e) {
      FSysErrMsg = ExceptionMessage(e);
      verified = CopyError(crVerify);
    }
    ReleaseStreams();
    if (verified) code = verified;
  }
  if (Place && IsCompleteResult(code)) {
    const int placed = Place(FDestState->TempName);
    if (placed == 0)
      FDestState->Pending = false;
    else
      code = placed;
  }
  SetResult(CommitDest(code));
  return FError;
}

void TCopyThread::ReleaseSource() {
  if (Done()) iSource.reset();
}

void TCopyThread::DropCopy(int Code, const QString &SysText) {
  if (!CommitPending()) return;
  DiscardDest();
  FSysError = 0;
  FSysErrMsg = SysText;
  SetResult(Code);
}

void TCopyThread::Execute() {
  int code;
  try {
    code = HasShellCopyMode(FShellCopy, scmCopy) ? CopyByShell() : CopyByStreams();
  } catch (const std::exception &e) {
    ReleaseStreams();
    FSysErrMsg = ExceptionMessage(e);
    code = CopyError(crUnknown);
  }
  Finish(code);
}
