#pragma once
// The base of the zip writer: the open archive file, the entry list, the
// encryption object and the AES field template, the segment counters and the
// settings the worker threads take (buffer size, thread priority, temporary
// folder, progress and time-out handlers).
#include "CBFunctions.h"
#include "archive/PkHeader.h"
#include "archive/ZipFormat.h"
#include "files/WorkerThread.h"
#include "files/WriteFileStream.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QEventLoop;
class QObject;
class TEncryption;

// Asked while the writer waits for a worker: true stops waiting.
using TTimeOutEvent = std::function<bool()>;
// Asked before something that may fail for lack of room: true gives up.
using TConfirmEvent = std::function<bool()>;

// One line of the entry list: the entry's name as given and its header.
struct TZipListEntry {
  QString Name;
  std::unique_ptr<TPkHeader> Header;
};

class TZip {
 public:
  static constexpr int DefaultBufferSize = 512 * 1024;

  // Opens (AMode fmCreate: creates) the archive file. Raises what the file
  // stream raises (EExtFileStreamError) when it cannot.
  TZip(const QString &ZipName, const QByteArray &Password, int AKeyMode, int ABufSize, quint16 AMode);
  virtual ~TZip();
  TZip(const TZip &) = delete;
  TZip &operator=(const TZip &) = delete;

  // A new password (empty: no encryption); the key mode goes into the AES template.
  void InitEncryption(const QByteArray &Password, int AKeyMode);
  // Copies SLength bytes from this archive's position into AZip's archive at its
  // position. Raises EZipError (code 5/7/4 in the low byte).
  void CopyToZip(TZip &AZip, qint64 SLength);

  const TFileProgressEvent &OnProgress() const { return FOnProgress; }
  void SetOnProgress(TFileProgressEvent Handler);
  const TTimeOutEvent &OnTimeout() const { return FOnTimeout; }
  void SetOnTimeout(TTimeOutEvent Handler) { FOnTimeout = std::move(Handler); }
  // The last failure was a write or disk-space failure: going on is pointless.
  bool ErrorFlag() const { return FErrorFlag; }
  bool IsEmpty() const { return FileList.empty(); }
  // A temporary archive: its workers run without the speed limit.
  bool IsTemp() const { return FIsTemp; }
  void SetIsTemp(bool Value) { FIsTemp = Value; }
  qint64 FilePosition() const;
  void SetFilePosition(qint64 Value);
  int NumberOfSegments() const { return FNumSeg; }
  TThreadPriority ThreadPriority() const { return FPriority; }
  void SetThreadPriority(TThreadPriority Value) { FPriority = Value; }
  const QString &ZipName() const { return ZName; }
  bool Encrypted() const { return FEncrypt; }
  TEncryption *Encryption() const { return FEncryption.get(); }

 protected:
  // Runs a started worker to its end while progress and events are delivered;
  // wakes as soon as the worker is done (no fixed sleep per entry). False when
  // OnTimeout stopped the wait (the worker was cancelled and has ended).
  bool WaitForThread(TWorkerThread &Thread);
  // Copies Length bytes from Source's position to Dest's through a stream-copy
  // worker; 0 or the low-byte code (4 read, 5 write, 7 short write / disk full).
  int CopyPiece(TStream &Source, TStream &Dest, qint64 Length, bool SpeedLimit, QString &SysErrorMsg);
  // What a zip worker calls when it ends, to wake WaitForThread at once;
  // taken right before the worker is started.
  std::function<void()> WakeHandler();

  int FBufferSize;
  bool FIsTemp = false;
  bool FEncrypt = false;
  bool FEncNames = false;
  bool FErrorFlag = false;
  std::unique_ptr<TEncryption> FEncryption;
  TPKExtraEncField PkExtraCrypt;
  TFileProgressEvent FOnProgress;
  TTimeOutEvent FOnTimeout;
  std::unique_ptr<TZipStream> FStream;
  TThreadPriority FPriority = tpNormal;
  QString fZipTmpDir;
  QString FBaseDir;
  QString ZName;
  int FNumSeg = 1;
  int FCurSeg = 0;
  std::vector<TZipListEntry> FileList;
  TWorkerThread *FRunning = nullptr;  // the worker being waited for
  bool FCanceled = false;

 private:
  std::unique_ptr<QObject> FWaker;  // lives in the creator's thread
  QEventLoop *FWakeLoop = nullptr;
  quint64 FWakeSerial = 0;  // of the last wake handler handed out
  quint64 FWaitSerial = 0;  // of the worker being waited for
};
