#pragma once
// The option-driven copy thread that BvWatchdog and Pocketsafe share: one
// thread per file that, as its options say, makes a plain copy, a gzip file,
// a one-entry zip archive or an encrypted copy, and can verify the result by
// reading it back from the disk.
//
// Every kind of copy is written under a temporary name beside the destination
// and takes the destination's name only when it is complete and, with
// coVerify, has been read back and found sound (copy/CopyThread.h): a failed,
// cancelled or damaged copy never stands under the final name.
//
// A source that was written to, grown, shrunk, replaced or removed while it
// was read gives no copy at all and the result crSourceChanged (low byte 41,
// see IsSourceChangedResult): the caller keeps the file for another try. The
// result code is always a copy-result code (files/CopyResults.h); what the
// operating system said stays in SysErrorMsg and never takes its place.
//
// Construct (running at once unless ASuspend), poll Done (WaitForWorker),
// read ErrorCode and SysErrorMsg, free the thread.
#include "copy/GZipThread.h"
#include "archive/ZipFormat.h"
#include "files/CopyResults.h"

#include <QString>

#include <functional>
#include <initializer_list>

class TEncryption;

// Copy options; the bit of an option is 1 << its value.
enum TCopyOption {
  coCompress,      // gzip, or deflate inside the zip archive
  coZipCompress,   // a one-entry zip archive
  coVerify,        // read the copy back before it takes the destination's name; write-through
  coOverwrite,     // an existing destination is replaced
  coStorage,       // document summary
  coAltStreams,    // named streams (extended attributes)
  coPermissions,   // ACL
  coAttributes,    // file attributes
  coTimeStamp,     // last-write (and access) time
  coCreationTime,  // creation time as well
  coCheckTime,     // check the times after setting them
  coNoCache,       // write through, pages dropped afterwards
  coResetArchive,  // the copy's archive bit cleared
};
using TCopyOptions = unsigned;
constexpr TCopyOptions CopyOptions(std::initializer_list<TCopyOption> Options) {
  TCopyOptions s = 0;
  for (TCopyOption o : Options) s |= 1u << o;
  return s;
}
constexpr bool HasCopyOption(TCopyOptions Set, TCopyOption Option) { return (Set >> Option) & 1u; }

// The encrypted copy's header is archive/BackupHeaders.h's (BuildCryptFileHeader).

class TWinCopyThread final : public TGZipThread {
 public:
  // AEncryption may be null; it stays the creator's and must outlive the
  // thread. Without ASuspend the thread starts at once; with it the creator
  // sets what else it needs (OnProgress, VerifyDelay, ...) and calls Start().
  TWinCopyThread(const QString &ASourceName, const QString &ADestName, TEncryption *AEncryption,
                 TCopyOptions AOptions, bool ASuspend, int ABufSize, TThreadPriority APriority = tpNormal);
  // A device object's data stream as the source (copy/CopyThread.h). Only
  // coCompress, coZipCompress, coOverwrite, coTimeStamp, coCreationTime,
  // coCheckTime and coNoCache are taken; the others have no meaning for a
  // device object and keep their defaults, attributes are not copied.
  TWinCopyThread(const TFileData &ASource, const QString &ADestName, TEncryption *AEncryption,
                 TCopyOptions AOptions, bool ASuspend, TThreadPriority APriority = tpNormal);
  ~TWinCopyThread() override;

  TCopyOptions Options() const { return FOptions; }
  bool ZipCompress() const { return FZipCompress; }
  bool Verify() const { return FVerify; }

  // Sources above this size get Zip64 sizes in the zip copy's local header,
  // which is written before the packed size is known; tests lower it.
  qint64 Zip64Threshold = zipfmt::Zip64EntryThreshold;

  // Test seam: called on the worker after the copy is written and before it is
  // read back (only with coVerify), with the name of the file that will be
  // verified (the temporary file). Set before Start.
  void SetOnBeforeVerify(std::function<void(const QString &FileName)> Handler) {
    FOnBeforeVerify = std::move(Handler);
  }

 protected:
  void Execute() override;

  // An encrypted copy: the 10-byte header, then one encryption container.
  int EncryptCopy();
  // Reads an encrypted copy back and authenticates its container.
  int VerifyEncrypted();
  // Reads the encrypted copy's header from the verify stream and takes over
  // its key mode; 4 when reading fails.
  int ReadKeyModeHeader();
  // Reads a gzip copy back: inflated and compared with the CRC taken while
  // packing, or, encrypted, authenticated.
  int VerifyGzip();
  // Inflates the rest of the verify stream up to its trailer without output.
  int DecompressRest(qint64 PackedSize, quint32 &Crc, qint64 &Size);
  // The one-entry zip archive (destination open and empty, source open).
  int PackZip();
  // Reads the zip copy back: its local header, then the entry's data
  // (inflated or read and compared with the header's CRC, or authenticated).
  int VerifyZip();
  // The pass that reads this kind of copy back.
  int VerifyPass() override;

 private:
  // Authenticates one encryption container of Length bytes at the verify
  // stream's position without writing anything.
  int Authenticate(qint64 Length);
  void BeforeVerify();
  void TakeOptions(TCopyOptions AOptions, bool HasEncryption);

  TCopyOptions FOptions;
  bool FZipCompress = false;
  std::function<void(const QString &)> FOnBeforeVerify;
};

// The text of a result code for the watchdog's log: severity prefix, the
// code's text, with a file name its name in double quotes, the system text in
// brackets (with or without a name), then the kind of worker (" (-> gzip)").
QString CopyResultText(int Code, const QString &FileName = QString(), const QString &SysErrMsg = QString());

// True for the result of a copy that was discarded because its source changed
// while it was read: the file is to be copied again later.
constexpr bool IsSourceChangedResult(int Code) {
  return (Code & 0xFF) == crSourceChanged && !IsCompleteResult(Code);
}
