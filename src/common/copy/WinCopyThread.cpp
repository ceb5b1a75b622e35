/*
 * Carries out one copy as the options ask: by the shell, as a zip, as a gzip file, encrypted, or
 * plain. The constructors turn the options into flags before the worker starts, and Execute picks
 * the writing method from them. When verification is due, VerifyPass picks the matching reader by
 * the same flags in the same order and checks the written file against FCrc, UTotal and CTotal, or
 * by its authentication code. These totals must therefore stay untouched between writing and
 * verifying. CopyResultText turns the final code into a message.
 */
#include "copy/WinCopyThread.h"

#include "Exceptions.h"
#include "FileNameCodec.h"
#include "StringUtils.h"
#include "GnuGetText.h"
#include "archive/ArchiveHelpers.h"
#include "archive/BackupHeaders.h"
#include "archive/GZipHeader.h"
#include "archive/PkHeader.h"
#include "archive/ZLibEx.h"
#include "archive/ZipFormat.h"
#include "archive/ZipNames.h"
#include "crypto/AesLib.h"
#include "crypto/EncryptStream.h"
#include "ErrorCodes.h"
#include "files/FileData.h"
#include "files/FileTimes.h"
#include "files/WriteFileStream.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <exception>
#include <memory>

#include <sys/stat.h>

namespace {

constexpr quint16 FlagAlwaysSet = 0x0080;

}  // namespace

TWinCopyThread::TWinCopyThread(const QString &ASourceName, const QString &ADestName, TEncryption *AEncryption,
                               TCopyOptions AOptions, bool ASuspend, int ABufSize, TThreadPriority APriority)
    : TGZipThread(ASourceName, ADestName, AEncryption, ABufSize, APriority), FOptions(AOptions) {
  // The base constructor has already set FCompress and FErrFlag for gzip; both are replaced here,
  // which has to happen before the worker starts and reads them.
  TakeOptions(AOptions, AEncryption != nullptr);
  // The class is final: the object is complete here, so the worker may run.
  if (!ASuspend) Start();
}

namespace {
// What a device object's copy takes of the options.
constexpr TCopyOptions DeviceStreamOptions = CopyOptions(
    {coCompress, coZipCompress, coOverwrite, coTimeStamp, coCreationTime, coCheckTime, coNoCache});
}  // namespace

// Options that a device stream does not support are masked out, so verify, storage, alternate
// streams, permissions, attributes and archive reset stay off even when asked for.
TWinCopyThread::TWinCopyThread(const TFileData &ASource, const QString &ADestName, TEncryption *AEncryption,
                               TCopyOptions AOptions, bool ASuspend, TThreadPriority APriority)
    : TGZipThread(ASource, ADestName, AEncryption, APriority), FOptions(AOptions & DeviceStreamOptions) {
  // Passes the masked FOptions, not AOptions, which would switch the removed options on again.
  TakeOptions(FOptions, AEncryption != nullptr);
  SetCopyAttr(false);
  if (!ASuspend) Start();
}

void TWinCopyThread::TakeOptions(TCopyOptions AOptions, bool HasEncryption) {
  const auto has = [AOptions](TCopyOption o) { return HasCopyOption(AOptions, o); };
  // With zip this flag does not select gzip: it only tells PackZip to deflate the entry instead of
  // storing it.
  FCompress = has(coCompress);
  FZipCompress = has(coZipCompress);
  FVerify = has(coVerify);
  SetOverwrite(has(coOverwrite));
  SetCopyStorage(has(coStorage));
  SetCopyAltStreams(has(coAltStreams));
  SetCopyPermissions(has(coPermissions));
  SetCopyAttr(has(coAttributes));
  SetCopyTimeStamp(has(coTimeStamp));
  SetCopyCreationTime(has(coCreationTime));
  SetCheckTime(has(coCheckTime));
  SetNoWriteCache(has(coNoCache));
  SetResetArchiveBit(has(coResetArchive));
  // Zip wins over gzip and gzip over encryption, in the order Execute tests them. With
  // coZipCompress and coCompress both set the kind is ctZip; an encrypted gzip is still ctGzip.
  FErrFlag = FZipCompress ? ctZip : FCompress ? ctGzip : HasEncryption ? ctEncrypt : ctCopy;
}

// Stops the worker while this class's Execute and members still exist; the base destructor's own
// call would come too late for them.
TWinCopyThread::~TWinCopyThread() { StopWorker(); }

void TWinCopyThread::BeforeVerify() {
  if (FOnBeforeVerify) FOnBeforeVerify(DestFileXL());
}

// The tests must keep the order used in Execute, or a file would be read back in a format it was
// not written in. A shell copy is compared as a plain copy whatever the compression flags say.
int TWinCopyThread::VerifyPass() {
  BeforeVerify();
  if (HasShellCopyMode(FShellCopy, scmCopy)) return VerifyCopy();
  if (FZipCompress) return VerifyZip();
  if (FCompress) return VerifyGzip();
  if (FCrypting) return VerifyEncrypted();
  return VerifyCopy();
}

void TWinCopyThread::Execute() {
  int code;
  try {
    // Verification switches this mode on even when coNoCache was not among the options.
    if (FVerify) SetNoWriteCache(true);
    if (HasShellCopyMode(FShellCopy, scmCopy)) {
      code = CopyByShell();
    } else if (FZipCompress) {
      code = OpenStreams();
      if (code == 0) code = PackZip();
      // PackZip leaves the streams open when it fails, unlike PackFile and EncryptCopy, so they
      // are released here.
      if (code) {
        ReleaseStreams();
      } else {
        code = FinishCopy(false, FCopyAltStreams, FCopyAcl);
      }
    } else if (FCompress) {
      code = PackFile();
    } else if (FCrypting) {
      code = EncryptCopy();
    } else {
      code = CopyByStreams();
    }
    // A complete copy (success or a warning about a secondary property) is
    // read back before it may take the destination's name; a deferred one
    // once the creator has flushed it.
    if (VerifyNow() && IsCompleteResult(code)) {
      const int v = VerifyPass();
      ReleaseStreams();
      // A verify failure replaces the earlier code, even a warning; a passed check leaves a
      // warning in place.
      if (v) code = v;
    }
  } catch (const std::exception &e) {
    ReleaseStreams();
    FSysErrMsg = ExceptionMessage(e);
    code = CopyError(crUnknown);
  }
  // The low byte holds the bare reason and the bits above it the class and kind, so the mask
  // matches a read error of whichever kind of copy. For example, 261 is 0x105: class 1, reason 5.
  if (code != 0 && (code & 0xFF) == crReadFile && SourceChanged()) {
    // The read failed because the file shrank or grew under the copy: that
    // is a file to copy again, not a damaged one, and what the read said is
    // no reason of its own.
    code = CopyError(crSourceChanged);
    FSysError = 0;
    FSysErrMsg.clear();
  }
  Finish(code);
}

// ---------------------------------------------------------------- encrypted copies

int TWinCopyThread::EncryptCopy() {
  // Writes a small file header, then the encryption container. Every failure after the streams are
  // open goes through fail, which releases them before the code is returned.
  int result = OpenStreams();
  if (result) {
    ReleaseStreams();
    return result;
  }
  const auto fail = [this](int code) {
    ReleaseStreams();
    return code;
  };
  DoProgress(acEncrypt, false, -SourceFileData.FileSize);

  // The header: key mode, the source's time and attributes.
  quint32 mtime = 0;
  if (SourceFileData.TimeStamps.Valid) {
    const qint64 t = FileTimeToUnixTime(SourceFileData.TimeStamps.LastWriteTime);
    // Seconds outside the unsigned 32-bit range, such as -1 or 4294967296, leave the field at 0.
    if (t > 0 && t <= 0xFFFFFFFFLL) mtime = quint32(t);
  }
  quint32 attr = SourceFileData.FileAttr;
  // Clears the archive bit only in the attributes recorded in the header.
  if (FResetArchive) attr &= ~FILE_ATTRIBUTE_ARCHIVE;
  const QByteArray h = BuildCryptFileHeader(FCrypting->KeyMode(), mtime, quint16(attr & 0xFFFF));
  if (WriteOut(sDest.get(), h.constData(), h.size()) != 0) return fail(CopyError(crEncrypt));

  // Salt and verifier, the data block by block, the authentication code.
  std::unique_ptr<TEncryptStream> crypt;
  try {
    crypt = std::make_unique<TEncryptStream>(*FCrypting, *sDest);
  } catch (const std::exception &e) {
    FSysErrMsg = ExceptionMessage(e);
    return fail(CopyError(crEncrypt));
  }
  const int read = ReadBlocks(*sSource, -1, reUpTo, CopyError(crReadFile), [&](const char *Data, qint64 Size) {
    UTotal += Size;
    DoProgress(acEncrypt, true, UTotal);
    // CRC and UTotal are taken from the plain data before it goes to the encryption stream.
    FCrc = UpdateCrc32(FCrc, Data, Size);
    try {
      if (Size > 0) crypt->WriteBuffer(Data, Size);
    } catch (const EBvError &e) {
      FSysErrMsg = e.Message();
      // Caught inside the callback so that a full disk keeps its own code and ReadBlocks ends with
      // it as its result.
      return e.ErrorCode() == ERROR_DISK_FULL_CODE ? CopyError(crLowDiskSpace) : CopyError(crEncrypt);
    } catch (const std::exception &e) {
      FSysErrMsg = ExceptionMessage(e);
      return CopyError(crEncrypt);
    }
    return 0;
  });
  if (read) return fail(read);
  try {
    // Adds the authentication code; without it the container could not be verified or accepted
    // later. It must come before the end position is read.
    crypt->Finish();
  } catch (const std::exception &e) {
    FSysErrMsg = ExceptionMessage(e);
    return fail(CopyError(crEncrypt));
  }
  crypt.reset();
  // More or fewer bytes than the file had when it was opened.
  if (!ReadAsOpened(UTotal, SourceFileData.FileSize)) {
    CheckSysError(ERROR_HANDLE_EOF_CODE);
    return fail(CopyError(crReadFile));
  }
  const qint64 end = sDest->Position();
  // Here CTotal is the size of the whole file including its header, not only of the data as in
  // PackFile.
  CTotal = end > 0 ? end : 0;
  return FinishCopy(FCopyStorage, FCopyAltStreams, FCopyAcl);
}

// Leaves the stream at the first byte of the container, where Authenticate has to start. Needs
// FCrypting to be set, which VerifyPass tests before choosing this path.
int TWinCopyThread::ReadKeyModeHeader() {
  quint8 keyMode = 0;
  TCryptFileHeader header;
  if (!ReadCryptHeader(*sDest, keyMode, header)) {
    CheckSysError(sDest->LastError() ? sDest->LastError() : ERROR_READ_FAULT_CODE);
    return crReadFile;
  }
  // A stored mode of 0 leaves the mode of the encryption object as it is.
  if (keyMode != 0) FCrypting->SetKeyMode(keyMode);
  return 0;
}

// Length is the whole container, with its header and trailer, from the current position of sDest.
// The data is decrypted only to check the authentication code and is not compared with FCrc. Read
// errors and exceptions also end as crVerify, and the byte count is needed only for progress.
int TWinCopyThread::Authenticate(qint64 Length) {
  try {
    qint64 done = 0;
    return AuthenticateContainer(*sDest, Length, CopyError(crVerify), done);
  } catch (const std::exception &e) {
    FSysErrMsg = ExceptionMessage(e);
    return CopyError(crVerify);
  }
}

int TWinCopyThread::VerifyEncrypted() {
  int result = OpenForVerify(DestFileXL());
  if (result) return result;
  DoProgress(acVerify, false, -UTotal);
  result = ReadKeyModeHeader();
  if (result == 0) {
    const qint64 pos = sDest->Position();
    const qint64 size = sDest->Size();
    if (pos < 0 || size < 0) {
      CheckSysError(sDest->LastError() ? sDest->LastError() : ERROR_READ_FAULT_CODE);
      result = CopyError(crVerify);
    } else {
      // The container runs to the end of the file: with 1000 bytes in all and the position at 40,
      // 960 are authenticated.
      result = Authenticate(size - pos);
    }
  }
  sDest.reset();
  return result;
}

// ---------------------------------------------------------------- gzip copies

int TWinCopyThread::DecompressRest(qint64 PackedSize, quint32 &Crc, qint64 &Size) {
  // Set before anything can fail, because VerifyGzip passes both in uninitialised.
  Crc = 0;
  Size = 0;
  try {
    // Even empty input deflates to a few bytes, so a packed size of 0 or less cannot be valid.
    if (PackedSize <= 0) return CopyError(crVerify);
    // The negative window size selects raw deflate without a zlib header or checksum, matching
    // what the gzip and zip writers produce; the CRC is therefore computed here.
    TZDecompressionStream z(*sDest, PackedSize, -15);
    const int read = ReadBlocks(z, -1, reUpTo, CopyError(crVerify), [&](const char *Data, qint64 Got) {
      Crc = UpdateCrc32(Crc, Data, Got);
      Size += Got;
      DoProgress(acVerify, true, Size);
      return 0;
    });
    if (read) return read;
    // Deflate data that stops before its end mark is cut short.
    if (!z.StreamEnded()) return CopyError(crVerify);
  } catch (const std::exception &e) {
    FSysErrMsg = ExceptionMessage(e);
    return CopyError(crVerify);
  }
  return 0;
}

// A negative key mode marks plain gzip data, which is inflated and compared with the totals of the
// packing run. Encrypted data is only authenticated.
int TWinCopyThread::VerifyGzip() {
  int result = OpenForVerify(DestFileXL());
  if (result) return result;
  TGzipHeader h;
  result = ReadGzipHeaderEx(*sDest, h, true);
  if (result == 0) {
    if (h.KeyMode < 0) {
      DoProgress(acVerify, false, -h.Size);
      quint32 crc;
      qint64 size;
      result = DecompressRest(h.PackedSize, crc, size);
      // The header's size is tested separately from the inflated one, since it was patched in
      // after the data and could be wrong on its own.
      if (result == 0 && (crc != FCrc || size != UTotal || h.Size != UTotal)) result = CopyError(crVerify);
      if (result == 0) {
        // The trailer must say the same as the data.
        uchar t[GzTrailerSize];
        // The position is set explicitly instead of relying on where the inflater stopped: data at
        // 60 with 940 packed bytes puts the trailer at 1000. The tests run left to right, so t is
        // looked at only after a full read. The size is compared modulo 2^32, as it was stored.
        if (sDest->Seek(h.DataStart + h.PackedSize, soBeginning) != h.DataStart + h.PackedSize ||
            sDest->Read(t, sizeof t) != qint64(sizeof t) || qFromLittleEndian<quint32>(t) != FCrc ||
            qFromLittleEndian<quint32>(t + 4) != quint32(quint64(UTotal) & 0xFFFFFFFFu))
          result = CopyError(crVerify);
      }
    } else {
      if (FCrypting && h.KeyMode > 0) FCrypting->SetKeyMode(h.KeyMode);
      DoProgress(acVerify, false, -h.PackedSize);
      // The trailer is not compared here, because its CRC field is 0 for encrypted data.
      result = Authenticate(h.PackedSize);
    }
  }
  sDest.reset();
  return result;
}

// ---------------------------------------------------------------- zip copies

int TWinCopyThread::PackZip() {
  // Size, time, attributes.
  const qint64 size = SourceFileData.FileSize;
  const quint32 dosTime = FileTimeToDosTime(SourceFileData.TimeStamps.LastWriteTime);
  // Keeps the six classic DOS attribute bits, which is what the low part of the zip attributes
  // holds.
  quint32 dos = SourceFileData.FileAttr & 0x3F;
  if (FResetArchive) dos &= ~FILE_ATTRIBUTE_ARCHIVE;
  // Used for a source that is not a file handle, or when fstat fails: an ordinary file that its
  // owner may write and others may read.
  mode_t mode = S_IFREG | 0644;
  if (auto *h = dynamic_cast<THandleStream *>(sSource.get())) {
    struct stat st;
    if (::fstat(h->Handle(), &st) == 0) mode = st.st_mode;
  }
  // Unix mode in the upper half, DOS attributes in the lower: mode 0100644 (0x81A4) with the
  // archive bit 0x20 gives 0x81A40020.
  const quint32 extAttr = (quint32(mode & 0xFFFF) << 16) | dos;
  // A device stream of no announced size may be large.
  const bool zip64 = size > Zip64Threshold || size < 0;
  const bool encrypt = FCrypting != nullptr;
  // Encryption implies deflate even when coCompress is off; an empty source is stored in either
  // case.
  const bool deflate = size != 0 && (FCompress || encrypt);

  // Name and flags.
  const TZipName nm = EncodeZipEntryName(FIStreamSource ? FName : QFileInfo(SourceName).fileName());
  TPkHeader ph;
  ph.FName = nm.Stored;
  ph.UBuffer = nm.UnicodePath;
  ph.GpFlag = FlagAlwaysSet | (nm.Utf8 ? zipfmt::FlagUtf8 : 0);
  ph.TimeStamp = dosTime;
  TPKExtraEncField aes;
  // The key mode has to be in aes before SetMethod gets it and before its bytes go into the extra
  // data.
  if (encrypt) aes.Mode = quint8(FCrypting->KeyMode());
  ph.SetMethod(aes, encrypt, deflate, zip64, size);

  // The local header, then the data.
  TLocalHeaderData lh;
  // Version and method are copied after SetMethod, which settles them from the encryption,
  // compression and Zip64 choices.
  lh.Version = ph.PkVersion;
  lh.Flags = ph.GpFlag;
  lh.Method = ph.CompMethod;
  lh.DosTime = dosTime;
  // The largest 32-bit value tells readers to look for the sizes in the Zip64 extra field;
  // otherwise 0 holds the place until the sizes are patched in.
  lh.CSize = lh.USize = zip64 ? zipfmt::Max32 : 0;
  lh.Name = ph.FName;
  // This field must stay the first one in Extra: the later patch finds it from the length of the
  // name alone.
  if (zip64) lh.Extra += LocalZip64Field();
  if (encrypt) lh.Extra += aes.Bytes();
  if (!ph.UBuffer.isEmpty())
    TLeWriter(lh.Extra).U16(zipfmt::UnicodePathExtraId).U16(quint16(ph.UBuffer.size())).Bytes(ph.UBuffer);
  const QByteArray header = BuildLocalHeader(lh);
  int result = WriteOut(sDest.get(), header.constData(), header.size());
  if (result) return result;
  // PackStream continues both values and compares UTotal with the source size, so they have to
  // start at 0.
  FCrc = 0;
  UTotal = 0;
  result = PackStream(sSource.get(), deflate);
  if (result) return result;

  // CRC and sizes into the local header, written before they were known.
  try {
    const qint64 end = sDest->Position();
    // The local header starts at offset 0, so its length is also where the data begins: a header
    // of 60 bytes and an end at 1060 give 1000. An encryption container counts in full.
    const qint64 csize = end - header.size();
    // A source that grew while it was read past what a header without Zip64
    // sizes holds cannot be kept: it is a file to copy again.
    if (!zip64 && (UTotal >= qint64(zipfmt::Max32) || csize >= qint64(zipfmt::Max32)))
      return CopyError(crSourceChanged);
    char b[16];
    // AE-2 entries carry no CRC of the plain data, so the field keeps what the header was built
    // with.
    if (!ph.IsAE2) {
      sDest->SetPosition(zipfmt::LocalCrcOffset);
      PutLe32(b, FCrc);
      sDest->WriteBuffer(b, 4);
    }
    if (zip64) {
      sDest->SetPosition(zipfmt::LocalZip64SizesOffset(ph.FName.size()));
      // The Zip64 field holds the uncompressed size first, while the 32-bit fields below hold the
      // compressed size first.
      PutLe64(b, quint64(UTotal));
      PutLe64(b + 8, quint64(csize));
      sDest->WriteBuffer(b, 16);
    } else {
      sDest->SetPosition(zipfmt::LocalCSizeOffset);
      PutLe32(b, quint32(csize));
      PutLe32(b + 4, quint32(UTotal));
      sDest->WriteBuffer(b, 8);
    }
    // Back behind the data, or the central directory would overwrite the start of the file.
    sDest->SetPosition(end);

    // The central directory and the end records.
    ph.CRC = ph.IsAE2 ? 0 : FCrc;
    ph.CSize = csize;
    ph.USize = UTotal;
    ph.Offset = 0;
    ph.Attr = extAttr;
    // Comes after the final sizes and the offset are set, since it works from them, and before the
    // central record is built.
    ph.UpdateZip64();
    const QByteArray central = ph.CentralRecord();
    TEndData e;
    e.EntriesHere = e.Entries = 1;
    e.DirOffset = quint64(end);
    e.DirSize = quint64(central.size());
    const quint64 dirEnd = e.DirOffset + e.DirSize;
    QByteArray tail = central;
    // Tests the end of the directory, not its start, because the Zip64 end record is placed there.
    // An offset just under the limit plus a directory of 80 bytes can already cross it.
    if (dirEnd >= zipfmt::Max32) {
      tail += BuildZip64EndRecord(e);
      tail += BuildZip64Locator(0, dirEnd, 1);
      // Set to the marker only after the Zip64 record has taken the real offset; done earlier, the
      // real value would be lost.
      e.DirOffset = zipfmt::Max32;
    }
    tail += BuildEndRecord(e, false);
    result = WriteOut(sDest.get(), tail.constData(), tail.size());
    CTotal = csize;
  } catch (const EBvError &e) {
    FSysErrMsg = e.Message();
    return WriteErrorResult(e.ErrorCode());
  }
  return result;
}

// Works from the local header, so the values patched in after the data are checked too. An
// encrypted entry is only authenticated; others are inflated or read as stored.
int TWinCopyThread::VerifyZip() {
  int result = OpenForVerify(DestFileXL());
  if (result) return result;
  TZipFileInfo e;
  if (!ReadZipLocalHeader(*sDest, e)) {
    sDest.reset();
    return crIllegalHeader;
  }
  if (e.Flag & zipfmt::FlagEncrypted) {
    DoProgress(acVerify, false, -e.CSize);
    if (FCrypting && e.KeyMode > 0) FCrypting->SetKeyMode(e.KeyMode);
    result = Authenticate(e.CSize);
  } else {
    DoProgress(acVerify, false, -e.USize);
    quint32 crc = 0;
    qint64 size = 0;
    if (e.Method == zipfmt::MethodDeflated) {
      result = DecompressRest(e.CSize, crc, size);
    } else {
      // A stored entry has no end mark, so exactly CSize bytes are read and the directory behind
      // them is left out of the CRC.
      result = ReadBlocks(*sDest, e.CSize, reExact, CopyError(crVerify), [&](const char *Data, qint64 Got) {
        crc = UpdateCrc32(crc, Data, Got);
        size += Got;
        DoProgress(acVerify, true, size);
        return 0;
      });
    }
    // The data must agree with both the header and the totals of the packing run: the first
    // catches a badly patched header, the second data that changed together with it.
    if (result == 0 && (crc != e.Crc || crc != FCrc || size != e.USize || size != UTotal))
      result = CopyError(crVerify);
  }
  sDest.reset();
  return result;
}

// ---------------------------------------------------------------- result text

QString CopyResultText(int Code, const QString &FileName, const QString &SysErrMsg) {
  QString text;
  // Bits 8 to 11 give the severity: 263 is 0x107, so class 1 and the prefix for an error. Class 0,
  // or one not listed, adds no prefix.
  switch ((Code >> 8) & 0xF) {
    case 1: text = BvTrRes("Error - "); break;
    case 2: text = BvTrRes("Warning - "); break;
    case 3: text = BvTrRes("Error(2) - "); break;
    default: break;
  }
  text += CopyResultCodeText(Code);
  QString kind;
  // The kind sits in its own bits beside severity and reason; an unlisted kind leaves the text
  // empty and the suffix is dropped.
  switch (Code & crKindMask) {
    case ctCopy: kind = BvTrRes("Copy"); break;
    case ctGzip: kind = QStringLiteral("gzip"); break;
    case ctGunzip: kind = QStringLiteral("gunzip"); break;
    case ctZip: kind = QStringLiteral("Zip"); break;
    case ctEncrypt: kind = BvTrRes("Encrypt"); break;
    case ctDecrypt: kind = BvTrRes("Decrypt"); break;
    case ctUnzip: kind = QStringLiteral("Unzip"); break;
    default: break;
  }
  if (!FileName.isEmpty()) text += QStringLiteral(": \"") + FileName + u'"';
  // What the system said is the reason; it stays also without a name.
  if (!SysErrMsg.isEmpty()) text += QStringLiteral(" (") + SysErrMsg + u')';
  // The parts come in a fixed order, each left out when empty: prefix and reason, the quoted name,
  // the system's message, then the kind, as in: Error - reason: "a.txt" (message) (-> gzip).
  if (!kind.isEmpty()) text += QStringLiteral(" (-> ") + kind + u')';
  return text;
}
