// The split side of the zip writer: starting, restoring, deleting and
// renaming segments, and copying staged entry data across segment borders.
#include "copy/ZipWrite.h"

#include "FileNameCodec.h"
#include "GnuGetText.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "archive/ArchiveHelpers.h"
#include "files/CopyResults.h"
#include "ErrorCodes.h"
#include "files/LongPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {
// Names pass through XlPathName first and are then encoded to the bytes the system calls take.
// Exists, RenameFile and RemoveFile all come through here, so a name checked and a name renamed
// resolve to the same path.
QByteArray Native(const QString &name) { return EncodeFileName(XlPathName(name)); }

bool Exists(const QString &name) { return ::access(Native(name).constData(), F_OK) == 0; }

// 0 or the suite's error number of a failed rename.
int RenameFile(const QString &from, const QString &to) {
  return ::rename(Native(from).constData(), Native(to).constData()) == 0 ? 0 : ErrnoToWinError(errno, to);
}

int RemoveFile(const QString &name) {
  return ::unlink(Native(name).constData()) == 0 ? 0 : ErrnoToWinError(errno, name);
}

// Split archives number their segments in a 16-bit field.
constexpr int kMaxSegments = 0xFFFE;
}  // namespace

// Pending events are processed after the handler returns, so members such as FCanceled may have
// changed by the time a caller continues.
void TZipWrite::Report(TFileAction Action, qint64 Count, bool SpeedLimit) {
  if (!FOnProgress) return;
  FOnProgress(Action, Count, SpeedLimit);
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// Filling a segment exactly is allowed: with fMaxSize 1000 and the position at 900, 100 more bytes
// give false and 101 give true. An archive that is not split, or has no open stream, gives false.
bool TZipWrite::CheckSegment(qint64 ASpace) const {
  if (fMaxSize <= 0 || !FStream) return false;
  return FStream->Position() + ASpace > fMaxSize;
}

// The file being written always carries the name ZName. When it is full it is renamed to the
// segment name for FCurSeg, and a new empty file takes over ZName. On failure the reason is in
// FLastSysMsg, and FStream may be null.
int TZipWrite::NewSegment() {
  if (fMaxSize <= 0) return 0;
  FLastSysMsg.clear();
  if (FCurSeg >= kMaxSegments) {
    FLastSysMsg = FormatSysError(ERROR_INVALID_PARAMETER_CODE);
    return crNewZipSegment;
  }
  if (FOnFullDisk) {
    const QStorageInfo st(QFileInfo(ZName).absolutePath());
    // The handler is asked only when the free space is no larger than one full segment, and true
    // from it ends the split. Without a handler the space is not checked here.
    if (st.isValid() && st.bytesAvailable() <= fMaxSize && FOnFullDisk()) {
      FLastSysMsg = FormatSysError(ERROR_DISK_FULL_CODE);
      return crLowDiskSpace;
    }
  }
  FStream.reset();
  const QString seg = GetSegmentName(ZName, FCurSeg);
  int err = Exists(seg) ? RemoveFile(seg) : 0;
  if (err == 0) err = RenameFile(ZName, seg);
  if (err == 0) {
    try {
      FStream = std::make_unique<TZipStream>(XlPathName(ZName), fmCreate);
    } catch (const EBvError &e) {
      err = e.ErrorCode() ? e.ErrorCode() : ERROR_GEN_FAILURE_CODE;
      // Put the segment back, so the archive stays as it was.
      RenameFile(seg, ZName);
    }
  }
  if (err != 0) {
    FLastSysMsg = FormatSysError(err);
    return crNewZipSegment;
  }
  // Both counters move only once the new file is open, so after a failure they still count just
  // the segments that were closed off.
  ++FCurSeg;
  ++FNumSeg;
  return 0;
}

bool TZipWrite::Rollback(int HeaderSegment, qint64 HeaderOffset) {
  // Segments started after the entry's header go; the header's segment
  // becomes the archive file again, so no later segment is left longer than
  // the entries it holds.
  while (FCurSeg > HeaderSegment) {
    // With FCurSeg 3 and HeaderSegment 1, the first round removes ZName and renames segment 2 to
    // ZName, and the second does the same with segment 1. FCurSeg ends at 1, with the header's
    // file under ZName again.
    FStream.reset();
    int err = Exists(ZName) ? RemoveFile(ZName) : 0;
    if (err == 0) err = RenameFile(GetSegmentName(ZName, FCurSeg - 1), ZName);
    if (err != 0) {
      FLastSysMsg = FormatSysError(err);
      return false;
    }
    --FCurSeg;
    --FNumSeg;
  }
  try {
    // The stream is null here if the loop above closed it or an earlier NewSegment failed. It is
    // opened for reading and writing, not created, because the entries before HeaderOffset must
    // stay.
    if (!FStream) FStream = std::make_unique<TZipStream>(XlPathName(ZName), quint16(fmOpenReadWrite));
    FStream->SetSize(HeaderOffset);
    FStream->SetPosition(HeaderOffset);
  } catch (const EBvError &e) {
    FStream.reset();
    FLastSysMsg = e.Message();
    return false;
  }
  return true;
}

// Needs a split size above zero and an open FStream. With fMaxSize 1000, the position at 700 and
// Length 1500, the pieces are 300, 1000 and 200 bytes, with NewSegment called before the second
// and the third.
int TZipWrite::CopyStaged(TStream &Staged, qint64 Length, QString &SysErrorMsg) {
  qint64 left = Length;
  // Decided once, before the first piece, so every piece of an entry that crosses a border gets
  // the same speed limit setting.
  const bool fits = FStream->Position() + Length <= fMaxSize;
  bool first = true;
  while (left > 0) {
    if (FCanceled) return crUserBreak;
    qint64 room = fMaxSize - FStream->Position();
    if (room <= 0) {
      const int code = NewSegment();
      if (code != 0) {
        SysErrorMsg = FLastSysMsg;
        return code;
      }
      // NewSegment has replaced FStream, so the room must be measured again on the new stream.
      continue;
    }
    const qint64 n = std::min(left, room);
    const bool limit = !FIsTemp && !fits;
    Report(first ? acZipCopy : acSegmentCopy, -n, limit);
    first = false;
    const int code = CopyPiece(Staged, *FStream, n, limit, SysErrorMsg);
    if (code != 0) return code;
    left -= n;
  }
  return 0;
}

void TZipWrite::DeleteZipFile() {
  FStream.reset();
  auto fail = [&](const QString &name, int err) {
    throw EZipError(BvTrRes(rsErrDelete) + QStringLiteral(": ") + name, CopyError(crDeleteFile),
                    FormatSysError(err), err);
  };
  // FCurSeg counts the closed segments, numbered from 0; the last part is ZName itself and goes
  // after them. A segment that is already gone is skipped, while a failed removal throws and
  // leaves the rest in place.
  for (int i = 0; i < FCurSeg; ++i) {
    const QString seg = GetSegmentName(ZName, i);
    if (!Exists(seg)) continue;
    if (const int err = RemoveFile(seg)) fail(seg, err);
  }
  if (Exists(ZName))
    if (const int err = RemoveFile(ZName)) fail(ZName, err);
}

void TZipWrite::RenameZipFile(const QString &NewName) {
  FStream.reset();
  auto fail = [&](const QString &name, int err) {
    throw EZipError(BvTrRes(rsErrRename) + QStringLiteral(": ") + name, CopyError(crUnknown),
                    FormatSysError(err), err);
  };
  for (int i = 0; i < FCurSeg; ++i) {
    const QString seg = GetSegmentName(ZName, i);
    if (const int err = RenameFile(seg, GetSegmentName(NewName, i))) fail(seg, err);
  }
  if (const int err = RenameFile(ZName, NewName)) fail(ZName, err);
  // Changed only after every file has its new name, since the segment names above are built from
  // the old one.
  ZName = NewName;
}
