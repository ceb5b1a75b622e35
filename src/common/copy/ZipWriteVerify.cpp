// The zip writer's verification pass: every entry's data is read back from
// the disk and checked by a verify worker. An entry that runs across segments
// is read straight from the segment files one after the other, so nothing is
// staged in memory or in a temporary file.
#include "copy/ZipWrite.h"

#include "FileNameCodec.h"
#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "archive/ArchiveHelpers.h"
#include "copy/ZipThreads.h"
#include "files/CopyResults.h"
#include "files/ExtFileStream.h"
#include "ErrorCodes.h"
#include "files/LongPaths.h"

#include <QFile>

#include <sys/stat.h>

#include <memory>
#include <vector>

namespace {

std::unique_ptr<TStream> OpenForReading(const QString &name, QString &msg) {
  try {
    return std::make_unique<TExtFileStream>(XlPathName(name), quint16(fmOpenRead | fmShareDenyNone));
  } catch (const EBvError &e) {
    msg = e.Message();
    return nullptr;
  }
}

// The data of one entry across the segment files it spans, read in order.
// Each file is opened when the reading reaches it.
class TSegmentChainStream : public TStream {
 public:
  struct TPiece {
    QString File;
    qint64 Start;
    qint64 Length;
  };
  explicit TSegmentChainStream(std::vector<TPiece> pieces) : FPieces(std::move(pieces)) {}

  qint64 Read(void *Buffer, qint64 Count) override {
    char *p = static_cast<char *>(Buffer);
    qint64 done = 0;
    while (done < Count && FIndex < FPieces.size()) {
      const TPiece &piece = FPieces[FIndex];
      if (!FCurrent) {
        QString msg;
        FCurrent = OpenForReading(piece.File, msg);
        if (!FCurrent || FCurrent->Seek(piece.Start, soBeginning) != piece.Start) {
          SetLastError(ERROR_READ_FAULT_CODE);
          return -1;
        }
        FLeftInPiece = piece.Length;
      }
      const qint64 n = FCurrent->Read(p + done, std::min(Count - done, FLeftInPiece));
      if (n < 0) {
        SetLastError(FCurrent->LastError());
        return -1;
      }
      if (n == 0) break;  // a segment shorter than it was
      done += n;
      FLeftInPiece -= n;
      FPosition += n;
      if (FLeftInPiece == 0) {
        FCurrent.reset();
        ++FIndex;
      }
    }
    return done;
  }
  qint64 Write(const void *, qint64) override {
    SetLastError(ERROR_INVALID_HANDLE_CODE);
    return -1;
  }
  qint64 Seek(qint64 Offset, TSeekOrigin Origin) override {
    if (Offset == 0 && Origin == soCurrent) return FPosition;
    SetLastError(ERROR_INVALID_PARAMETER_CODE);
    return -1;
  }

 private:
  std::vector<TPiece> FPieces;
  size_t FIndex = 0;
  std::unique_ptr<TStream> FCurrent;
  qint64 FLeftInPiece = 0;
  qint64 FPosition = 0;
};

}  // namespace

QString TZipWrite::SegmentFileName(int Segment) const {
  return Segment >= FCurSeg ? ZName : GetSegmentName(ZName, Segment);
}

int TZipWrite::VerifyEntry(TStream &Stream, const TPkHeader &Header, QString &SysErrorMsg) {
  const bool aes = Header.EncMode != 0 && (Header.GpFlag & zipfmt::FlagEncrypted);
  const bool compressed = aes ? Header.EncMeth != zipfmt::MethodStored : Header.CompMethod != zipfmt::MethodStored;
  TZipVerifyThread t(aes ? FEncryption.get() : nullptr, Header.CRC, &Stream, Header.CSize, Header.USize,
                     compressed, !FIsTemp, FBufferSize, FPriority, FOnProgress);
  t.SetOnFinished(WakeHandler());
  t.Start();
  const bool waited = WaitForThread(t);
  SysErrorMsg = t.SysErrorMsg();
  if (!waited || (FCanceled && t.ErrorCode() != 0)) return crUserBreak;
  return t.ErrorCode();
}

int TZipWrite::VerifyEntryAt(const TPkHeader &Header, QString &SysErrorMsg) {
  // Folder entries and empty files have no data to read.
  if (Header.CSize == 0) return 0;
  std::unique_ptr<TStream> s = OpenForReading(ZName, SysErrorMsg);
  if (!s) return CopyError(crOpenFile);
  const int code = SkipZipLocalHeader(*s, Header.Offset, SysErrorMsg);
  return code != 0 ? code : VerifyEntry(*s, Header, SysErrorMsg);
}

int TZipWrite::VerifySegmentedEntry(const TPkHeader &Header, QString &SysErrorMsg) {
  if (Header.Segment >= FCurSeg) return VerifyEntryAt(Header, SysErrorMsg);
  if (Header.CSize == 0) return 0;
  auto missing = [&](const QString &name) {
    SysErrorMsg = FormatSysError(ERROR_FILE_NOT_FOUND_CODE) + QStringLiteral(": ") + name;
    return CopyError(crReadZipSegment);
  };
  const QString first = SegmentFileName(Header.Segment);
  std::unique_ptr<TStream> s = OpenForReading(first, SysErrorMsg);
  if (!s) return missing(first);
  int code = SkipZipLocalHeader(*s, Header.Offset, SysErrorMsg);
  if (code != 0) return code;
  const qint64 dataAt = s->Position();
  const qint64 firstSize = s->Size();
  if (dataAt + Header.CSize <= firstSize) return VerifyEntry(*s, Header, SysErrorMsg);
  s.reset();

  // The rest lies in the following segments: every one must be there before
  // a byte is read, so a missing segment is told as such.
  std::vector<TSegmentChainStream::TPiece> pieces{{first, dataAt, firstSize - dataAt}};
  qint64 left = Header.CSize - (firstSize - dataAt);
  for (int seg = Header.Segment + 1; left > 0; ++seg) {
    if (seg > FCurSeg) {
      SysErrorMsg = FormatSysError(ERROR_HANDLE_EOF_CODE);
      return CopyError(crReadFile);
    }
    const QString name = SegmentFileName(seg);
    struct stat st {};
    if (::stat(EncodeFileName(XlPathName(name)).constData(), &st) != 0) return missing(name);
    const qint64 n = std::min<qint64>(left, st.st_size);
    if (n <= 0) {
      SysErrorMsg = FormatSysError(ERROR_HANDLE_EOF_CODE) + QStringLiteral(": ") + name;
      return CopyError(crReadFile);
    }
    pieces.push_back({name, 0, n});
    left -= n;
  }
  TSegmentChainStream chain(std::move(pieces));
  return VerifyEntry(chain, Header, SysErrorMsg);
}

void TZipWrite::Verify() {
  const bool limit = !FIsTemp;
  if (FOnVerifyProgress) FOnVerifyProgress(acZipVerify, -qint64(FileList.size()), limit);
  // The verify workers run without progress from here on.
  SetOnProgress(nullptr);
  for (size_t i = 0; i < FileList.size(); ++i) {
    // A verification cut short proves nothing: it ends as a failure.
    if (FCanceled)
      throw EZipError(SafeFormat(BvTrRes(rsErrVerify), FileList[i].Name), crUserBreak, QString());
    if (FOnVerifyProgress) FOnVerifyProgress(acZipVerify, qint64(i), limit);
    const TPkHeader &h = *FileList[i].Header;
    QString msg;
    const int code = fMaxSize > 0 ? VerifySegmentedEntry(h, msg) : VerifyEntryAt(h, msg);
    if (code != 0) {
      throw EZipError(SafeFormat(BvTrRes(rsErrVerify), FileList[i].Name), code & ~crKindMask, msg);
    }
  }
}
