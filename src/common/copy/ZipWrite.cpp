/*
 * Builds a zip archive entry by entry: a local header goes out with blank sizes, a worker thread
 * packs the data behind it, and the header is then patched with the real values. An add that
 * succeeds puts a record in FileList, from which WriteDirectory makes the central directory, so
 * that call comes last. In a split archive the packed data is staged apart, and the header is
 * patched before the data may cross into further segments. FStream's position, FCurSeg and
 * FileList must agree, so a failed add is rolled back before its error is raised.
 */
#include "copy/ZipWrite.h"

#include "FileNameCodec.h"
#include "GnuGetText.h"
#include "PathUtils.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "archive/ZipNames.h"
#include "copy/ZipThreads.h"
#include "archive/ZipTempStream.h"
#include "crypto/AesLib.h"
#include "files/FileAttributes.h"
#include "files/CopyResults.h"
#include "ErrorCodes.h"
#include "files/FileTimes.h"
#include "files/LongPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

namespace {
// DOS's volume-label bit, which no file of ours carries.
constexpr quint32 kDosVolumeLabel = 0x0008;
// The DOS attributes a zip entry keeps: read-only up to archive, what DOS tools know.
constexpr quint32 kDosAttrMask = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 kDosVolumeLabel | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;
// The modes of an entry whose own cannot be read (a stream, a file gone
// meanwhile): what a new file or folder of the user usually gets.
constexpr mode_t kFallbackFileMode = S_IFREG | 0644;
constexpr mode_t kFallbackDirMode = S_IFDIR | 0755;

// External attributes as Info-ZIP's zip writes them: the DOS bits below, the
// Unix mode above.
quint32 ExternalAttributesOf(mode_t mode, quint32 dos) {
  // The mode is masked before the shift so that no other bits reach the upper half, and DOS
  // attributes outside kDosAttrMask are dropped.
  return ((quint32(mode) & zipfmt::UnixModeMask) << zipfmt::UnixModeShift) | (dos & kDosAttrMask);
}

// stat follows symbolic links, so a link is recorded with the mode of its target. resetArchive
// clears the bit in the returned value; the file on disk is not touched here.
quint32 ExternalAttributes(const QString &path, bool resetArchive, mode_t fallbackMode) {
  struct stat st {};
  const mode_t mode = ::stat(EncodeFileName(path).constData(), &st) == 0 ? st.st_mode : fallbackMode;
  int dos = XlFileGetAttr(path, true);
  // A negative result means the attributes could not be read; the mode then decides between the
  // directory and the archive bit, and resetArchive may still clear the latter.
  if (dos < 0) dos = int(S_ISDIR(mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE);
  if (resetArchive) dos &= ~int(FILE_ATTRIBUTE_ARCHIVE);
  return ExternalAttributesOf(mode, quint32(dos));
}

// Drops the kind bits above the result code, so that a worker's 0x4004 compares equal to the plain
// code 4.
int LowByte(int code) { return code & 0xFF; }
}  // namespace

// ---------------------------------------------------------------- creation

TZipWrite::TZipWrite(const QString &ZipName, const QString &BasicDirectory, qint64 AMaxSize,
                     const QByteArray &Password, int AKeyMode, int ABufSize) try
    : TZip(ZipName, Password, AKeyMode, ABufSize, fmCreate), fMaxSize(AMaxSize > 0 ? AMaxSize : 0) {
  FBaseDir = AddTrailingDelimiter(BasicDirectory);
  // The marker takes the first 4 bytes of a split archive, so its first local header starts at
  // offset 4 instead of 0.
  if (fMaxSize > 0) {
    QByteArray marker;
    TLeWriter(marker).U32(zipfmt::SplitMarker);
    try {
      FStream->WriteBuffer(marker.constData(), marker.size());
    } catch (const EBvError &e) {
      // The stream is released before the unlink, so a failed creation leaves neither an open
      // handle nor a stub file behind.
      FStream.reset();
      ::unlink(EncodeFileName(XlPathName(ZipName)).constData());
      throw EZipError(SafeFormat(BvTrRes(rsErrCreate), ZipName), CopyError(crCreateFile), e.Message(),
                      e.ErrorCode());
    }
  }
} catch (const EZipError &) {
  // An error already worded above passes unchanged. The function-level try also covers the base
  // class constructor, so a failure to create the file itself ends in the handler below.
  throw;
} catch (const EBvError &e) {
  throw EZipError(SafeFormat(BvTrRes(rsErrCreate), ZipName), CopyError(crCreateFile), e.Message(), e.ErrorCode());
}

// A maximum size of 0 means not split: no marker is written.
TZipWrite::TZipWrite(const QString &ZipName, const QString &BasicDirectory, const QByteArray &Password,
                     int AKeyMode, int ABufSize)
    : TZipWrite(ZipName, BasicDirectory, 0, Password, AKeyMode, ABufSize) {}

TZipWrite::~TZipWrite() = default;

void TZipWrite::SetTempDir(const QString &Value) {
  // The empty text is tested first because QDir takes it for the current directory, which would
  // pass the exists test.
  fZipTmpDir = !Value.isEmpty() && QDir(Value).exists() ? AddTrailingDelimiter(Value)
                                                         : AddTrailingDelimiter(QDir::tempPath());
}

QString TZipWrite::RelativeName(const QString &Path) const {
  // FBaseDir ends with a delimiter since the constructor. A result such as "/etc/hosts" is stored
  // as "etc/hosts".
  QString rel = MakeRelativePath(FBaseDir, Path);
  // A name outside the base folder must not be stored as an absolute path,
  // which unzip would write to that very place.
  while (rel.startsWith(PathDelimiter)) rel.remove(0, 1);
  return rel;
}

void TZipWrite::Fail(const char *ResText, int Code, const QString &SysErrorMsg) {
  // Code may carry the worker's kind bits or be plain; both end as the same low byte plus
  // crsError. FErrorFlag is rewritten on each call and is true just for a write failure or a full
  // disk.
  const int low = LowByte(Code);
  FErrorFlag = low == crWriteFile || low == crLowDiskSpace;
  throw EZipError(SafeFormat(BvTrRes(ResText), ZName), low + crsError, SysErrorMsg);
}

// ---------------------------------------------------------------- files

void TZipWrite::AddFile(const QString &SourceName, bool ACompress) {
  // The short overloads fill in the stored name, the attributes or a throwaway ratio; every file
  // add ends in AddFileEntry.
  int ratio;
  AddFile(SourceName, RelativeName(SourceName), ratio, ACompress);
}

void TZipWrite::AddFile(const QString &SourceName, int &ARatio, bool ACompress) {
  AddFile(SourceName, RelativeName(SourceName), ARatio, ACompress);
}

void TZipWrite::AddFile(const QString &SourceName, const TFileAttrData &FileData, bool ACompress) {
  int ratio;
  AddFile(SourceName, RelativeName(SourceName), FileData, ratio, ACompress);
}

void TZipWrite::AddFile(const QString &SourceName, const QString &FileName, bool ACompress) {
  int ratio;
  AddFile(SourceName, FileName, ratio, ACompress);
}

void TZipWrite::AddFile(const QString &SourceName, const QString &FileName, int &ARatio, bool ACompress) {
  const QString xl = XlPathName(SourceName);
  // Tested apart from the attribute lookup below, so that a missing file and an unreadable one
  // raise different codes. Both throws bypass Fail and therefore clear FErrorFlag themselves.
  if (!XlFileExists(xl, true)) {
    FErrorFlag = false;
    throw EZipError(SafeFormat(BvTrRes(rsErrNotFound), SourceName), CopyError(crFileNotFound),
                    FormatSysError(ERROR_FILE_NOT_FOUND_CODE), ERROR_FILE_NOT_FOUND_CODE);
  }
  TFileAttrData fd;
  if (!XlFindFile(xl, fd)) {
    FErrorFlag = false;
    const int err = LastErrorCode(xl);
    throw EZipError(SafeFormat(BvTrRes(rsErrRead), SourceName), CopyError(crReadFile), FormatSysError(err), err);
  }
  // The size found here is what the entry announces; if the file grows or shrinks before it is
  // packed, the add ends with crSourceChanged.
  AddFile(SourceName, FileName, fd, ARatio, ACompress);
}

void TZipWrite::AddFile(const QString &SourceName, const QString &FileName, const TFileAttrData &FileData,
                        int &ARatio, bool ACompress) {
  AddFileEntry(SourceName, nullptr, FileName, FileData, ARatio, ACompress, false);
}

void TZipWrite::AddFileFrom(const QString &SourceName, const QString &FilePath, const TFileAttrData &FileData,
                            int &ARatio, bool ACompress) {
  AddFileEntry(SourceName, nullptr, RelativeName(FilePath), FileData, ARatio, ACompress, false);
}

void TZipWrite::AddStream(std::unique_ptr<TStream> ASource, const QString &AName, bool ACompress) {
  // Fail throws, so the null stream is not dereferenced below.
  if (!ASource) Fail(rsErrAddStream, crUndefinedStream, QString());
  TFileAttrData fd;
  fd.FileSize = ASource->Size();
  // A stream has no file time of its own, so the entry gets the present moment.
  fd.LastWriteTime = GetCurrentFileTime();
  int ratio;
  AddFileEntry(QString(), std::move(ASource), AName, fd, ratio, ACompress, true);
}

void TZipWrite::AddFiles(const QString &Directory, const QString &Filter, const QString &SubDir, int &Count,
                         QStringList *ErrList) {
  QDir dir(Directory);
  QStringList names;
  QSet<QString> seen;
  // Several masks may match one file: it is added once, in the order of the
  // first mask that found it.
  for (const QString &mask : Filter.split(u';', Qt::SkipEmptyParts)) {
    // Blanks around a mask are ignored; a part made of blanks alone, as in "*.txt; ;*.ini", is
    // skipped.
    const QString m = mask.trimmed();
    if (m.isEmpty()) continue;
    // Qt leaves out dot files, and on Unix broken links and special files, unless Hidden and
    // System are given. With "*.ini;a*" and the files a.ini, a.txt and b.ini the order becomes
    // a.ini, b.ini, a.txt.
    const QStringList found = dir.entryList({m}, QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive,
                                            QDir::Name);
    for (const QString &n : found)
      if (!seen.contains(n)) {
        seen.insert(n);
        names.append(n);
      }
  }
  for (const QString &n : names) {
    try {
      int ratio;
      AddFile(JoinPath(Directory, n), JoinPath(SubDir, n), ratio, true);
      // Reached after a successful add. Count is not reset here, so a caller can add up several
      // folders.
      ++Count;
    } catch (const EZipError &e) {
      // The system's text is preferred as the more precise one. Without ErrList the failure is
      // passed over silently.
      if (ErrList) ErrList->append(e.SysErrorMsg.isEmpty() ? e.Message() : e.SysErrorMsg);
    }
  }
}

// Every file and stream passes through here. The steps depend on their order: make room, write the
// header, pack the data, patch the header, copy a staged entry, and list the entry last. From the
// header write on, a result code other than 0 skips the remaining steps and leads to the common
// rollback.
void TZipWrite::AddFileEntry(const QString &SourceName, std::unique_ptr<TStream> Source, const QString &FileName,
                             const TFileAttrData &FileData, int &ARatio, bool ACompress, bool IsStream) {
  const char *errText = IsStream ? rsErrAddStream : rsErrAddFile;
  // FStream is null after a segment change that failed, because the archive file then stays
  // closed.
  if (!FStream) Fail(errText, crWriteFile, FormatSysError(ERROR_INVALID_HANDLE_CODE));
  ARatio = -1;
  const qint64 size = FileData.FileSize;
  // Decided from the announced size, since the header's length is fixed before any data is packed
  // and the Zip64 field cannot be inserted afterwards.
  const bool zip64 = size > zipfmt::Zip64EntryThreshold;
  // An empty source is stored even in an encrypted archive; otherwise encryption forces deflate
  // whatever ACompress says.
  const bool deflate = size > 0 && (ACompress || FEncrypt);

  TPkHeader ph;
  SetEntryName(ph, IsStream ? EncodeZipStreamName(FileName) : EncodeZipEntryName(FileName), errText);
  ph.TimeStamp = FileTimeToDosTime(FileData.LastWriteTime);
  TPKExtraEncField aes = PkExtraCrypt;
  ph.SetMethod(aes, FEncrypt, deflate, zip64, size);
  const QByteArray header = LocalHeaderOf(ph, zip64, FEncrypt ? aes.Bytes() : QByteArray());

  MakeRoomFor(header.size(), errText);
  // Taken after MakeRoomFor, which may have moved on to a new segment; rollback, patch and central
  // record all rely on this pair.
  const int headerSeg = FCurSeg;
  const qint64 offset = FStream->Position();
  QString sysMsg;
  int code = WriteLocalHeader(header, sysMsg);

  const bool split = fMaxSize > 0;
  std::unique_ptr<TStream> staged;
  if (code == 0 && split) staged = CreateStage(size, code, sysMsg);
  TEntryData data;
  if (code == 0) {
    TStream *dest = split ? staged.get() : FStream.get();
    // SpeedLimit is passed on just for data that goes straight into an archive not marked FIsTemp;
    // a stage is filled without it.
    code = PackEntryData(IsStream, SourceName, std::move(Source), dest, deflate, !split && !FIsTemp, data, sysMsg);
    // If 1000 bytes were announced and 1010 read, the entry is rejected, as its header layout was
    // chosen for the announced size.
    if (code == 0 && data.USize != size) code = crSourceChanged;
  }
  const quint32 crc = data.Crc;
  const qint64 csize = data.CSize, usize = data.USize;
  if (code == 0) {
    try {
      // Must come before CopyStaged: once the data runs into the next segment, FStream no longer
      // holds the header. An AE-2 entry keeps a CRC of 0, because its authentication code vouches
      // for the data instead.
      PatchHeader(offset, ph.FName.size(), zip64, !ph.IsAE2, crc, csize, usize);
    } catch (const EBvError &e) {
      code = e.ErrorCode() == ERROR_DISK_FULL_CODE ? crLowDiskSpace : crWriteFile;
      sysMsg = e.Message();
    }
  }
  if (code == 0 && split) {
    // The worker left the stage at its end, so it is rewound before its csize bytes are copied.
    staged->SetPosition(0);
    code = CopyStaged(*staged, csize, sysMsg);
  }
  staged.reset();
  if (code != 0) {
    // The first error's text is kept; the rollback's own text is used when there is none.
    if (!Rollback(headerSeg, offset) && sysMsg.isEmpty()) sysMsg = FLastSysMsg;
    Fail(errText, code, sysMsg);
  }

  if (deflate && !FEncrypt && usize > 0) {
    // 250 bytes from 1000 give 250. 9996 from 10000 give 999.6, which rounds to 1000 and is
    // reported as -1, not smaller.
    const int r = int(std::lround(double(csize) * 1000.0 / double(usize)));
    ARatio = r >= 1000 ? -1 : r;
  }
  // Has to match the local header, where PatchHeader left the CRC of an AE-2 entry at 0.
  ph.CRC = ph.IsAE2 ? 0 : crc;
  ph.CSize = csize;
  ph.USize = usize;
  // The segment where the header stands, not FCurSeg: with the header in segment 2 and the data
  // ending in segment 4, the record must say 2.
  ph.Segment = quint16(headerSeg);
  ph.Offset = offset;
  ph.Attr = IsStream ? ExternalAttributesOf(kFallbackFileMode, FILE_ATTRIBUTE_ARCHIVE)
                     : ExternalAttributes(XlPathName(SourceName), FResetArchive, kFallbackFileMode);
  // Called once sizes, segment and offset are final.
  ph.UpdateZip64();
  // FileName is the readable name even when the names are encrypted and the header holds a
  // placeholder.
  FileList.push_back({FileName, std::make_unique<TPkHeader>(ph)});
}

std::unique_ptr<TStream> TZipWrite::CreateStage(qint64 Size, int &Code, QString &SysErrorMsg) {
  // Size is the unpacked size, as the packed one is not known yet. An entry of exactly the limit
  // still stays in memory.
  if (Size <= StageInMemoryLimit) return std::make_unique<TMemoryStream>();
  int err = 0;
  std::unique_ptr<TStream> stage = CreateZipTempStream(fZipTmpDir, err);
  if (!stage) {
    Code = crCreateFile;
    SysErrorMsg = FormatSysError(err);
  }
  return stage;
}

int TZipWrite::PackEntryData(bool IsStream, const QString &SourceName, std::unique_ptr<TStream> Source,
                             TStream *Dest, bool Deflate, bool SpeedLimit, TEntryData &Data, QString &SysErrorMsg) {
  std::unique_ptr<TZipWriteThread> t;
  if (IsStream)
    t = std::make_unique<TZipWriteThread>(std::move(Source), FEncryption.get(), Dest, Deflate, SpeedLimit,
                                          FBufferSize, FPriority, FOnProgress);
  else
    t = std::make_unique<TZipWriteThread>(XlPathName(SourceName), FEncryption.get(), Dest, Deflate, SpeedLimit,
                                          FBufferSize, FPriority, FOnProgress);
  // Set before Start, since a short job could end before a handler installed later was in place.
  t->SetOnFinished(WakeHandler());
  t->Start();
  const bool waited = WaitForThread(*t);
  // The text and totals are read after the wait, while t still keeps the worker object alive.
  SysErrorMsg = t->SysErrorMsg();
  Data.Crc = t->Crc();
  Data.CSize = t->CompressedTotal();
  Data.USize = t->UncompressedTotal();
  // A cancel outranks the worker's own result, even when the worker had just finished well.
  return FCanceled || !waited ? crUserBreak : LowByte(t->ErrorCode());
}

void TZipWrite::SetEntryName(TPkHeader &Ph, const TZipName &Name, const char *ErrText) {
  Ph.FName = Name.Stored;
  Ph.UBuffer = Name.UnicodePath;
  Ph.GpFlag = Name.Utf8 ? zipfmt::FlagUtf8 : 0;
  if (!FEncNames) return;
  // An empty record signals that the encryption failed; going on would list an entry whose name is
  // lost.
  Ph.EBuffer = EncryptNameRecord(*FEncryption, Name.Stored);
  if (Ph.EBuffer.isEmpty()) Fail(ErrText, crEncrypt, QString());
  // Numbers start at 1 and follow the list, so a failed add does not use one up.
  Ph.FName = EncryptedEntryPlaceholder(int(FileList.size()) + 1);
  Ph.UBuffer.clear();  // the real name must not travel in the clear
  Ph.GpFlag |= zipfmt::FlagEncName;
}

QByteArray TZipWrite::LocalHeaderOf(const TPkHeader &Ph, bool Zip64, const QByteArray &AesField) const {
  TLocalHeaderData lh;
  lh.Version = Ph.PkVersion;
  lh.Flags = Ph.GpFlag;
  lh.Method = Ph.CompMethod;
  lh.DosTime = Ph.TimeStamp;
  // The sizes are patched in once the data is written.
  lh.CSize = lh.USize = Zip64 ? zipfmt::Max32 : 0;
  lh.Name = Ph.FName;
  // This field has to be the first extra field: PatchHeader finds its sizes from the length of the
  // name alone. The Max32 values above tell readers to look for the sizes here.
  if (Zip64) lh.Extra += LocalZip64Field();
  lh.Extra += AesField;
  if (FEncNames) lh.Extra += EncNameField(Ph.EBuffer);
  if (!Ph.UBuffer.isEmpty())
    TLeWriter(lh.Extra).U16(zipfmt::UnicodePathExtraId).U16(quint16(Ph.UBuffer.size())).Bytes(Ph.UBuffer);
  return BuildLocalHeader(lh);
}

void TZipWrite::MakeRoomFor(qint64 HeaderSize, const char *ErrText) {
  // A local header is kept whole within one segment, which lets PatchHeader reach it through the
  // open stream.
  if (!CheckSegment(HeaderSize)) return;
  if (const int code = NewSegment()) Fail(ErrText, code, FLastSysMsg);
}

int TZipWrite::WriteLocalHeader(const QByteArray &Header, QString &SysErrorMsg) {
  try {
    FStream->WriteBuffer(Header.constData(), Header.size());
  } catch (const EBvError &e) {
    SysErrorMsg = e.Message();
    // A full disk gets its own code, so that it can be told from other write failures.
    return e.ErrorCode() == ERROR_DISK_FULL_CODE ? crLowDiskSpace : crWriteFile;
  }
  return 0;
}

void TZipWrite::PatchHeader(qint64 HeaderOffset, int NameLength, bool Zip64, bool WriteCrc, quint32 Crc,
                            qint64 CSize, qint64 USize) {
  // Restored at the end so that writing goes on behind the entry. If a write below throws, it is
  // not restored, and AddFileEntry cuts the archive back instead.
  const qint64 end = FStream->Position();
  char b[16];
  if (WriteCrc) {
    FStream->SetPosition(HeaderOffset + zipfmt::LocalCrcOffset);
    PutLe32(b, Crc);
    FStream->WriteBuffer(b, 4);
  }
  if (Zip64) {
    FStream->SetPosition(HeaderOffset + zipfmt::LocalZip64SizesOffset(NameLength));
    // The Zip64 field holds the unpacked size first, while the plain header fields below hold the
    // packed size first.
    PutLe64(b, quint64(USize));
    PutLe64(b + 8, quint64(CSize));
    FStream->WriteBuffer(b, 16);
  } else {
    FStream->SetPosition(HeaderOffset + zipfmt::LocalCSizeOffset);
    // The 32-bit casts rely on the choice of Zip64 that AddFileEntry made from the announced size.
    PutLe32(b, quint32(CSize));
    PutLe32(b + 4, quint32(USize));
    FStream->WriteBuffer(b, 8);
  }
  FStream->SetPosition(end);
}

// ---------------------------------------------------------------- folders

void TZipWrite::AddDir(const QString &DirName) {
  const QString dir = RemoveTrailingDelimiters(DirName);
  const QString xl = XlPathName(dir);
  // A folder that does not exist is passed over without an error, and so is the base folder
  // itself, whose relative name is empty.
  if (!XlDirectoryExists(xl, true)) return;
  QString rel = RelativeName(dir);
  if (rel.isEmpty()) return;
  // Zip tools know a folder entry by its trailing "/".
  if (!rel.endsWith(PathDelimiter)) rel += PathDelimiter;
  if (!FStream) Fail(rsErrAddDir, crWriteFile, FormatSysError(ERROR_INVALID_HANDLE_CODE));

  TPkHeader ph;
  SetEntryName(ph, EncodeZipEntryName(rel), rsErrAddDir);
  ph.PkVersion = FEncrypt ? zipfmt::VersionAes : zipfmt::VersionDefault;
  ph.CompMethod = zipfmt::MethodStored;
  TFileTime ft;
  ph.TimeStamp = FileTimeToDosTime(GetFileLastWriteTime(xl, ft) ? ft : GetCurrentFileTime());
  TPKExtraEncField aes = PkExtraCrypt;
  if (FEncNames) {
    aes.Version = zipfmt::AesVersion2;
    aes.Method = zipfmt::MethodStored;
    // The folder's data is not encrypted, but its name is: the AES field says
    // with which key mode, in the local header and the central record alike.
    ph.EncMode = aes.Mode;
    ph.EncVers = aes.Version;
    ph.EncMeth = aes.Method;
  }
  // Without Zip64 the sizes are written as 0, which is right for a folder, so no patch follows.
  const QByteArray header = LocalHeaderOf(ph, false, FEncNames ? aes.Bytes() : QByteArray());
  MakeRoomFor(header.size(), rsErrAddDir);
  const qint64 offset = FStream->Position();
  QString sysMsg;
  if (const int code = WriteLocalHeader(header, sysMsg)) {
    // The header was not divided between segments, so FCurSeg is still the one it began in.
    Rollback(FCurSeg, offset);
    Fail(rsErrAddDir, code, sysMsg);
  }
  ph.Segment = quint16(FCurSeg);
  ph.Offset = offset;
  // RemLastDir recognises a folder entry by this flag.
  ph.IsDir = true;
  ph.Attr = ExternalAttributes(xl, FResetArchive, kFallbackDirMode) | FILE_ATTRIBUTE_DIRECTORY;
  ph.UpdateZip64();
  FileList.push_back({rel, std::make_unique<TPkHeader>(ph)});
}

QString TZipWrite::RemLastDir() {
  if (FileList.empty() || !FileList.back().Header->IsDir) return QString();
  const TZipListEntry &last = FileList.back();
  // Cutting at the header is enough because nothing follows the last entry. If its segment is
  // already closed, the bytes stay there, but the directory will no longer mention them.
  if (FStream && last.Header->Segment == FCurSeg) {
    try {
      FStream->SetSize(last.Header->Offset);
      FStream->SetPosition(last.Header->Offset);
    } catch (const EBvError &e) {
      Fail(rsErrWrite, crWriteFile, e.Message());
    }
  }
  // Copied before pop_back destroys the entry that last refers to.
  const QString name = last.Name;
  FileList.pop_back();
  return name;
}

// ---------------------------------------------------------------- directory

void TZipWrite::WriteDirectory() {
  if (!FStream) Fail(rsErrWriteEnd, crWriteFile, FormatSysError(ERROR_INVALID_HANDLE_CODE));
  TEndData e;
  e.DirOffset = quint64(FStream->Position());
  e.DirSegment = quint32(FCurSeg);
  e.Entries = FileList.size();
  // The number of records written before the current segment began.
  quint64 beforeChange = 0;
  auto failEntry = [&](const QString &name, const QString &msg) {
    // A directory cut short must not be taken for a complete one.
    if (FStream && quint32(FCurSeg) == e.DirSegment) {
      try {
        FStream->SetSize(qint64(e.DirOffset));
      } catch (...) {
      }
    }
    FErrorFlag = true;
    throw EZipError(SafeFormat(BvTrRes(rsErrWriteDir), name), CopyError(crWriteFile), msg);
  };
  for (size_t i = 0; i < FileList.size(); ++i) {
    const QByteArray rec = FileList[i].Header->CentralRecord();
    // A central record is not divided between segments. When the first one has to move, the
    // directory itself starts in the new segment; later moves leave its start alone.
    if (CheckSegment(rec.size())) {
      if (NewSegment() != 0) failEntry(FileList[i].Name, FLastSysMsg);
      if (i == 0) {
        e.DirSegment = quint32(FCurSeg);
        e.DirOffset = quint64(FStream->Position());
      }
      // With 10 entries and a change before index 6, EntriesHere becomes 10 - 6 = 4.
      beforeChange = i;
    }
    try {
      FStream->WriteBuffer(rec.constData(), rec.size());
    } catch (const EBvError &err) {
      failEntry(FileList[i].Name, err.Message());
    }
    // Summed up record by record, since a difference of positions would be wrong once the
    // directory spans segments.
    e.DirSize += quint64(rec.size());
  }
  auto buildTail = [&]() {
    e.ThisSegment = quint32(FCurSeg);
    e.EntriesHere = e.Entries - beforeChange;
    // Where the Zip64 end record would start; the locator built below points to it. Segments count
    // from 0, so their total is FCurSeg + 1.
    const quint64 pos = quint64(FStream->Position());
    const bool z64 = EndNeedsZip64(e, pos);
    QByteArray tail;
    if (z64) tail = BuildZip64EndRecord(e) + BuildZip64Locator(quint32(FCurSeg), pos, quint32(FCurSeg) + 1);
    return tail + BuildEndRecord(e, z64);
  };
  QByteArray tail = buildTail();
  auto failEnd = [&](const QString &msg) {
    FErrorFlag = true;
    throw EZipError(BvTrRes(rsErrWriteEnd), CopyError(crWriteFile), msg);
  };
  // The end records move as one block. They are rebuilt because segment number and position have
  // changed, and no directory record lies in the new segment, so EntriesHere becomes 0.
  if (CheckSegment(tail.size())) {
    if (NewSegment() != 0) failEnd(FLastSysMsg);
    beforeChange = e.Entries;
    tail = buildTail();
  }
  try {
    FStream->WriteBuffer(tail.constData(), tail.size());
  } catch (const EBvError &err) {
    failEnd(err.Message());
  }
  // A backup archive is complete only once it is on the disk; a late write
  // error (quota, network file system) shows up here.
  if (::fdatasync(FStream->Handle()) != 0 && errno != EINVAL && errno != EROFS) failEnd(FormatLastError());
}

// ---------------------------------------------------------------- control

void TZipWrite::Cancel() {
  // Set even when no worker runs, so that PackEntryData reports a user break. The worker is
  // cancelled before it is released; otherwise a paused one could resume packing first.
  FCanceled = true;
  if (FRunning) {
    FRunning->CancelThread();
    FRunning->SetPaused(false);
  }
}

void TZipWrite::Suspend() {
  // Acts on the worker running now; between entries the call has no effect and is not remembered.
  if (FRunning) FRunning->SetPaused(true);
}

void TZipWrite::Resume() {
  if (FRunning) FRunning->SetPaused(false);
}
