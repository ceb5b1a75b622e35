#pragma once
// The worker that copies one file, and the base of every other file worker of
// the suite (gzip, zip entries, the option-driven copy of BvWatchdog and
// Pocketsafe). It owns what they share: the buffered read and write loops with
// a running CRC-32, raw deflate and inflate of a stream, the finishing of the
// destination and the numeric result (files/CopyResults.h).
//
// How a destination comes to be: OpenStreams creates a fresh file with a
// unique name in the destination's own folder (exclusive create, owner-only;
// named as files/TempNames.h says, so that a later run can remove what a
// killed copy left without touching what a running one still writes);
// the data goes there, FinishCopyEx flushes it to the disk and gives it its
// permissions, named streams, property sets, ACL, times and attributes, and
// Finish renames it over the destination only when the result is success or
// a warning. On any failure the temporary file is removed and a previous
// destination stays as it was, so a later run never takes a torn copy for a
// good one. A destination that is a symbolic link is replaced by the copy, not
// followed; a destination that is the source itself under another name (a
// hard link, or a symbolic link to it) is refused with 257 and left alone.
//
// The source is watched while it is read: when its size, modification time or
// change time differ after the copy, or its name no longer leads to the file
// that was read, the copy is discarded with crSourceChanged (or, with
// KeepChangedSource, kept with that code as a warning).
//
// The source may also be the data stream of a device object (a TFileData
// whose StreamData holds it, files/DeviceStream.h). Such a stream is read to
// its end, whatever size was announced: a stream that ends early or goes on
// longer fails with 260 and a text that says so, and a stream whose size the
// device did not tell (FileSize -1) is copied whole. The copy gets the
// record's times; permissions, named streams and attributes of a source file
// have no counterpart and are not copied.
//
// A creator that copies many files may leave the flush and the rename to
// itself (SetDeferCommit): the copy is then complete under its temporary
// name but not yet on the disk nor in place; the creator flushes many such
// copies at once (copy/CopyBatch.h) and then puts each in place with
// CompleteCopy. Flushing a thousand files with one call costs little more
// than flushing one.
//
// Construct, set the options, Start(), poll with WaitForWorker, read the result.
#include "archive/ZLibEx.h"
#include "files/CopyResults.h"
#include "files/FileData.h"
#include "files/Streams.h"
#include "files/WorkerThread.h"

#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class TEncryption;
class TIODeviceStream;

enum TShellCopyMode { scmCopy, scmQuiet };
// A set of TShellCopyMode: bit (1 << mode).
using TShellCopyModes = unsigned;
constexpr TShellCopyModes ShellCopyModes(std::initializer_list<TShellCopyMode> Modes) {
  TShellCopyModes s = 0;
  for (TShellCopyMode m : Modes) s |= 1u << m;
  return s;
}
constexpr bool HasShellCopyMode(TShellCopyModes Set, TShellCopyMode Mode) { return (Set >> Mode) & 1u; }

// Flags and attributes of a destination (what creators and descendants pass in
// WriteMode; the sequential hint is always given on Linux).
enum : quint32 {
  FILE_FLAG_SEQUENTIAL_SCAN_MODE = 0x08000000u,
  // The copy's pages are written out and dropped from the cache when it is
  // complete, so nothing reads it back from memory.
  FILE_FLAG_WRITE_THROUGH_MODE = 0x80000000u,
};

class TCopyThread : public TWorkerThread {
 public:
  // Stores both names, allocates the ABufSize-byte buffer (at least 4 KiB)
  // and sets every option to its default. The worker runs from Start().
  TCopyThread(const QString &ASourceName, const QString &ADestName, int ABufSize,
              TThreadPriority APriority = tpNormal);
  // A device object's data stream as the source: SourceName := its FullPath,
  // the buffer size := the record's stream buffer size, SourceFileData := a
  // copy of the record. The creator does not touch the stream while the
  // thread runs.
  TCopyThread(const TFileData &ASource, const QString &ADestName, TThreadPriority APriority = tpNormal);
  ~TCopyThread() override;

  // True for a device-stream source.
  bool IStreamSource() const { return FIStreamSource; }

  // Options: set before Start.
  bool CheckTime() const { return FCheckTime; }
  void SetCheckTime(bool V) { FCheckTime = V; }
  bool CopyAttr() const { return FCopyAttr; }
  void SetCopyAttr(bool V) { FCopyAttr = V; }
  bool CopyCreationTime() const { return FCopyCrTm; }
  void SetCopyCreationTime(bool V) { FCopyCrTm = V; }
  bool CopyPermissions() const { return FCopyAcl; }
  void SetCopyPermissions(bool V) { FCopyAcl = V; }
  bool CopyStorage() const { return FCopyStorage; }
  void SetCopyStorage(bool V) { FCopyStorage = V; }
  bool CopyAltStreams() const { return FCopyAltStreams; }
  void SetCopyAltStreams(bool V) { FCopyAltStreams = V; }
  bool CopyTimeStamp() const { return FCopyTimeStamp; }
  void SetCopyTimeStamp(bool V) { FCopyTimeStamp = V; }
  unsigned VerifyDelay() const { return FMaxWait; }
  void SetVerifyDelay(unsigned Seconds) { FMaxWait = Seconds; }
  TShellCopyModes ShellCopy() const { return FShellCopy; }
  void SetShellCopy(TShellCopyModes V) { FShellCopy = V; }
  bool Overwrite() const { return FOverwrite; }
  void SetOverwrite(bool V) { FOverwrite = V; }
  bool ResetArchiveBit() const { return FResetArchive; }
  void SetResetArchiveBit(bool V) { FResetArchive = V; }
  // A copy whose source changed while it was read is kept, with the warning
  // crSourceChanged, instead of being discarded (for a file that is never
  // still long enough for a clean copy).
  bool KeepChangedSource() const { return FKeepChangedSource; }
  void SetKeepChangedSource(bool V) { FKeepChangedSource = V; }
  QString TempDir() const;
  // An existing folder, with a trailing "/"; anything else gives the user's
  // temporary folder.
  void SetTempDir(const QString &Dir);
  void SetNoWriteCache(bool V);

  // Leaves the flush, the verification pass and the rename to the creator:
  // a complete copy (success or a warning) stays under its temporary name
  // (PendingName), with its times, attributes and streams, until CompleteCopy.
  // Freeing the thread before that removes the temporary file.
  bool DeferCommit() const { return FDeferCommit; }
  void SetDeferCommit(bool V) { FDeferCommit = V; }
  // Valid once Done: whether a deferred copy waits for CompleteCopy, and the
  // temporary file that holds it.
  bool CommitPending() const;
  QString PendingName() const;
  // Moves the flushed temporary file TempName in place of the destination
  // (say, rotating versions first): 0 when it did, else a result code.
  using TPlaceFunc = std::function<int(const QString &TempName)>;
  // For a deferred copy whose data the creator has flushed: reads it back
  // when verification was asked for, then gives it the destination's name,
  // or hands it to Place to do that. Returns the final result, which
  // ErrorCode and SysErrorMsg then tell too; on failure the temporary file
  // is removed and the destination is left as it was. Called on the
  // creator's thread once Done; a thread without a pending copy returns its
  // result unchanged.
  int CompleteCopy(const TPlaceFunc &Place = {});
  // Removes a deferred copy that is not to be put in place (a cancelled or
  // failed batch): ErrorCode becomes Code, SysErrorMsg SysText.
  void DropCopy(int Code = crUserBreak, const QString &SysText = QString());
  // Lets go of a device-stream source once Done (whatever of the device it
  // keeps open), for a creator that keeps many finished threads.
  void ReleaseSource();

  const TFileProgressEvent &OnProgress() const { return FOnProgress; }
  // Runs in the creator's thread; the worker waits for it. Also reaches an
  // attached encryption object's reports the same way.
  void SetOnProgress(TFileProgressEvent Handler);

  void CancelThread() override;

  // open(2) of Path, again when a signal cut it short.
  static int OpenFile(const QByteArray &Path, int Flags);

  // Results, valid once Done.
  int ErrorType() const { return FErrFlag; }
  int Ratio() const { return FRatio; }
  quint32 Crc() const { return FCrc; }
  qint64 UncompressedTotal() const { return UTotal; }
  qint64 CompressedTotal() const { return CTotal; }

 protected:
  void Execute() override;

  // Ends the run: waits on the gate, commits or discards the destination,
  // sets Ratio, the system text and ErrorCode := Code | ErrorType, then Done.
  virtual void Finish(int Code);
  // Hands a report to the creator's thread (nothing without a handler).
  virtual void DoProgress(TFileAction AAction, bool ASpeedLimit, qint64 ACount);

  // For a non-zero code stores it in FSysError (a plain code as facility 7);
  // true when Code <> 0.
  bool CheckSysError(int Code);
  // Reads the source's data, opens it and creates the destination's
  // temporary file. A low-level result (without kind bits).
  int OpenStreams();
  // Copies Count bytes (progress acCopy, or acPrepare without destination:
  // then only counted and checksummed); a negative Count copies to the end.
  int CopyStreamData(TStream *Source, TStream *Dest, qint64 Count, bool SpeedLimit);
  // For a device stream read to its end: 0 when it gave the announced size
  // (or none was announced), else 260 with a text naming both sizes.
  int CheckSourceSize();
  // The byte count a copy loop is to take from the source: to the end (-1)
  // for a device stream, else the source's size.
  qint64 SourceCount() const { return FIStreamSource ? -1 : SourceFileData.FileSize; }
  // Raw deflate (window bits -15, FCompLevel) of the rest of Source into Dest.
  int CompressData(TStream *Source, TStream *Dest, bool SpeedLimit);
  // Raw inflate of at most Count compressed bytes (Dest may be null).
  int DecompressData(TStream *Source, TStream *Dest, qint64 Count, bool SpeedLimit);
  // Flushes the destination, releases the streams and gives the copy its
  // permissions, streams, property sets, ACL, times and attributes. Warnings
  // (0x2xx) leave a complete copy, which Finish still puts in place.
  int FinishCopyEx(bool ACopyStorage, bool ACopyAltStreams, quint32 Attr, const TFileTimestamps &TimeStamps,
                   bool ACopyAcl);
  int FinishCopy(bool ACopyStorage, bool ACopyAltStreams, bool ACopyAcl);
  int CopySummary();
  int CopyByStreams();
  // Linux has no shell copy engine: the same loop as CopyByStreams.
  int CopyByShell();
  // Frees both streams (errors swallowed).
  void ReleaseStreams();

  // The file that holds the destination's data now: the temporary file until
  // Finish puts it in place, the destination afterwards. Verification passes
  // read this one.
  QString DestFileXL() const;
  // Opens a written file for reading it back from the disk: its data is
  // flushed and its cached pages dropped first, so the read cannot be served
  // from memory. Retries for VerifyDelay seconds; 278 with the last error's
  // text when it cannot be opened. On success the stream is held in sDest.
  int OpenForVerify(const QString &FileName);
  // Reads the destination back (OpenForVerify) and compares its CRC-32 with
  // the one computed while copying: 268 on a difference.
  int VerifyCopy();
  // The verification pass of this kind of copy (VerifyCopy here; the gzip,
  // zip and encrypted copies read their own format back).
  virtual int VerifyPass() { return VerifyCopy(); }
  // Whether a complete copy is read back now: verification was asked for and
  // the creator does not do it after its own flush.
  bool VerifyNow() const { return FVerify && !FDeferCommit; }

  // Whether the source opened by OpenStreams is no longer what was opened:
  // its name leads to another file or none, or its size or times differ (a
  // device stream that reads an open file: that file's size or times).
  bool SourceChanged();

  // Attaches (or with nullptr detaches) an encryption object: it waits on
  // this thread's gate and reports through this thread's progress.
  void SetCrypting(TEncryption *ACrypting);

  // Whether Total bytes read from the source are all of it as it was when it
  // was opened; with KeepChangedSource any amount is (the change itself is
  // caught by the finish and reported as a warning).
  bool ReadAsOpened(qint64 Total, qint64 SizeWhenOpened) const {
    return Total == SizeWhenOpened || FKeepChangedSource;
  }
  // How a pass of ReadBlocks ends.
  enum TReadEnd {
    reExact,  // after Count bytes; a stream that ends before them is a read failure
    reUpTo,   // after Count bytes (no limit when Count is negative), or after
              // the first block that is not full
  };
  // Receives the bytes of one block; 0 to go on, else the pass's result.
  using TBlockFunc = std::function<int(const char *Data, qint64 Size)>;
  // The one read loop of every pass over a stream: waits on the pause gate
  // before each block, reads up to a buffer's worth (never more than is left
  // of Count), hands the bytes to Block, and tests the cancel flag after it.
  // A device stream that lends its data hands over its own buffers, as the
  // data arrives (files/DeviceStream.h): Block only reads them.
  // The result: 0 when the pass ended as End says; ReadError when a read
  // failed or an exact pass met the end early (the system's code or text is
  // kept for SysErrorMsg); crUserBreak; or what Block returned. Exceptions
  // of Block are the caller's.
  int ReadBlocks(TStream &Source, qint64 Count, TReadEnd End, int ReadError, const TBlockFunc &Block);
  // Classifies a failed write by its code: 263 for a full disk, else 261.
  static int WriteErrorResult(int OsCode);
  // Writes Count bytes to Dest: 0 when all went out, else the result code,
  // with the system's code or text kept for SysErrorMsg.
  int WriteOut(TStream *Dest, const char *Buffer, qint64 Count);
  // Authenticates the encryption container of Length bytes at Source's
  // position with the attached encryption object, without output: 0, or
  // crUserBreak, or ReadError when the bytes cannot be read, else the
  // verification error. Progress (acVerify) counts on from Count.
  int AuthenticateContainer(TStream &Source, qint64 Length, int ReadError, qint64 &Count);

  TFileProgressEvent FOnProgress;
  bool FCheckTime = true;
  TShellCopyModes FShellCopy = 0;
  bool FCompress = false;
  quint32 FSysError = 0;
  bool FEnableSpLimit = false;
  int FErrFlag = ctCopy;
  QString SourceName, DestName;
  QString SourceNameXL, DestNameXL;
  QString fTmpDir;
  TFileData SourceFileData;
  // Made by the first read, not cleared (a small file touches only the
  // pages it fills), freed when the thread is done.
  std::unique_ptr<char[]> FBuffer;
  std::unique_ptr<TStream> sSource, sDest;
  unsigned FMaxWait = 5;
  quint32 FWriteMode = FILE_FLAG_SEQUENTIAL_SCAN_MODE;
  unsigned FBufSize;
  bool FCopyTimeStamp = true;
  bool FCopyAttr = true;
  bool FResetArchive = false;
  bool FCopyCrTm = false;
  bool FCopyStorage = false;
  bool FCopyAltStreams = false;
  bool FCopyAcl = false;
  bool FOverwrite = false;
  bool FKeepChangedSource = false;
  bool FVerify = false;
  bool FDeferCommit = false;
  int FCode = 0;  // the result without the kind bits
  TZCompressionLevel FCompLevel = zcDefault;
  quint32 FCrc = 0;
  qint64 UTotal = 0, CTotal = 0;
  int FRatio = -1;
  TEncryption *FCrypting = nullptr;  // never owned
  // A device-stream source: the stream and the size announced for it (-1: none).
  bool FIStreamSource = false;
  std::shared_ptr<QIODevice> iSource;
  qint64 SrcSize = 0;
  TFileAction FAction = acNone;
  qint64 FCount = 0;

 private:
  struct TSourceState;
  struct TDestState;
  // Creates the destination's temporary file; SourceStat (null for a device
  // stream) guards against copying a file onto itself.
  int CreateDest(const struct stat *SourceStat);
  // Keeps what the opened source is (St, its fstat) for SourceChanged, and
  // takes its size and times for the copy.
  void TakeSourceState(const struct stat &St);
  // The device stream that reads an open file of its own (Handle()); null
  // for a stream that reads none, and for a file source.
  const class TDeviceStream *FileStream() const;
  // The finish of a device-stream copy: the user's default permissions and
  // the record's times.
  int FinishStreamCopy(const QString &Target, const TFileTimestamps &TimeStamps);
  // Gives Target the times (the source's own to the nanosecond); 0 or the error.
  quint32 SetCopyTimes(const QString &Target, const TFileTimestamps &TimeStamps);
  // ReadBlocks over the blocks that a device stream lends.
  int ReadLentBlocks(TIODeviceStream &Source, qint64 Count, TReadEnd End, int ReadError, const TBlockFunc &Block);
  // Copies up to Count bytes from From at FromPos to To's position in the
  // kernel; returns what it moved. Usable becomes false when it cannot.
  static qint64 KernelCopy(int From, qint64 FromPos, int To, qint64 Count, bool &Usable);
  int CommitDest(int Code);
  void DiscardDest();
  // Ends the result: the system text of FSysError, ErrorCode := Code | kind.
  void SetResult(int Code);

  std::unique_ptr<TSourceState> FSourceState;
  std::unique_ptr<TDestState> FDestState;
};
