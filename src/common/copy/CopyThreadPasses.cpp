// The passes of the copy thread besides the plain copy: raw deflate and
// inflate of a stream, the authentication of an encryption container, and
// reading a written copy back from the disk.
#include "copy/CopyThread.h"

#include "ErrorCodes.h"
#include "FileNameCodec.h"
#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "archive/ArchiveHelpers.h"
#include "crypto/AesLib.h"

#include <QBuffer>
#include <QFileInfo>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// How often the destination is tried when it is opened to be read back: the
// verify delay is spread over these waits.
constexpr int kVerifyOpenRetries = 25;

}  // namespace

namespace {
// Reads exactly n bytes into a buffer device for the container's header and
// trailer; false when the stream ends first.
bool ReadPart(TStream &s, qint64 n, QBuffer &into, QString &msg) {
  QByteArray b(int(n), Qt::Uninitialized);
  const qint64 got = s.Read(b.data(), n);
  if (got != n) {
    msg = FormatSysError(got < 0 && s.LastError() ? s.LastError() : ERROR_HANDLE_EOF_CODE);
    return false;
  }
  into.setData(b);
  return into.open(QIODevice::ReadOnly);
}
}  // namespace

int TCopyThread::AuthenticateContainer(TStream &Source, qint64 Length, int ReadError, qint64 &Count) {
  if (!FCrypting) return CopyError(crVerify);
  const qint64 headerSize = FCrypting->GetHeaderSize();
  const qint64 trailerSize = TCrypt::TrailerSize;
  if (Length < headerSize + trailerSize) return CopyError(crVerify);
  QBuffer header;
  if (!ReadPart(Source, headerSize, header, FSysErrMsg)) return ReadError;
  if (!FCrypting->ReadHeader(&header)) return CopyError(crVerify);
  const int result = ReadBlocks(Source, Length - headerSize - trailerSize, reExact, ReadError,
                                [&](const char *Data, qint64 Size) {
                                  // Decrypted in place: the buffer is the thread's own.
                                  FCrypting->DecryptBlock(const_cast<char *>(Data), quint32(Size));
                                  Count += Size;
                                  DoProgress(acVerify, true, Count);
                                  return 0;
                                });
  if (result) return result;
  QBuffer trailer;
  if (!ReadPart(Source, trailerSize, trailer, FSysErrMsg)) return ReadError;
  return FCrypting->ReadTrailer(&trailer) ? 0 : CopyError(crVerify);
}

int TCopyThread::CompressData(TStream *Source, TStream *Dest, bool SpeedLimit) {
  int result = 0;
  const qint64 startPos = Dest->Position();
  try {
    TZCompressionStream z(*Dest, FCompLevel, -15);
    result = ReadBlocks(*Source, -1, reUpTo, CopyError(crReadFile), [&](const char *Data, qint64 Size) {
      UTotal += Size;
      DoProgress(acCompress, SpeedLimit, UTotal);
      FCrc = UpdateCrc32(FCrc, Data, Size);
      if (Size > 0) z.Write(Data, Size);
      return 0;
    });
    // The rest of the deflate data is written here, where a failure still counts.
    if (result == 0) z.Finish();
  } catch (const EZLibError &e) {
    FSysErrMsg = e.Message();
    result = CopyError(crWriteFile);
  } catch (const EBvError &e) {
    FSysErrMsg = e.Message();
    result = WriteErrorResult(e.ErrorCode());
  }
  if (result == 0 && UTotal > 0 && Dest->Position() == startPos) result = CopyError(crLowDiskSpace);
  return result;
}

int TCopyThread::DecompressData(TStream *Source, TStream *Dest, qint64 Count, bool SpeedLimit) {
  int result = 0;
  qint64 produced = 0;
  try {
    TZDecompressionStream z(*Source, Count, -15);
    result = ReadBlocks(z, -1, reUpTo, CopyError(crReadFile), [&](const char *Data, qint64 Size) {
      FCrc = UpdateCrc32(FCrc, Data, Size);
      produced += Size;
      DoProgress(acUnCompress, SpeedLimit, produced);
      if (Dest) {
        if (const int r = WriteOut(Dest, Data, Size)) return r;
      }
      UTotal += Size;
      return 0;
    });
    // Compressed data that stops before its end mark is cut short, not complete.
    if (result == 0 && !z.StreamEnded()) {
      CheckSysError(ERROR_HANDLE_EOF_CODE);
      result = CopyError(crReadFile);
    }
  } catch (const EBvError &e) {
    FSysErrMsg = e.Message();
    result = CopyError(crReadFile);
  }
  return result;
}

int TCopyThread::OpenForVerify(const QString &FileName) {
  sDest.reset();
  const QByteArray name = EncodeFileName(FileName);
  const unsigned waitMs = FMaxWait * 1000 / kVerifyOpenRetries;
  int lastError = 0;
  for (int attempt = 0; attempt <= kVerifyOpenRetries; ++attempt) {
    // Reading back must not move the access time the copy was given.
    int fd = OpenFile(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = OpenFile(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      // What is read must come from the disk, not from the pages the copy
      // left in memory: write them out, then drop them.
      ::fdatasync(fd);
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
      sDest.reset(new THandleStream(fd, true));
      return 0;
    }
    lastError = ErrnoToWinError(errno, FileName);
    if (GetUserBreak()) return crUserBreak;
    QThread::msleep(waitMs);
  }
  FSysErrMsg = SafeFormat(BvTrRes(rsFOpenErrorEx), QFileInfo(FileName).absoluteFilePath(),
                          SystemErrorMessage(lastError)) +
               QStringLiteral(" (") + QString::number(kVerifyOpenRetries * waitMs) + QStringLiteral("ms)");
  return CopyError(crOpenVerify);
}

int TCopyThread::VerifyCopy() {
  int result = OpenForVerify(DestFileXL());
  if (result) return result;
  DoProgress(acVerify, false, -UTotal);
  quint32 crc = 0;
  qint64 total = 0;
  result = ReadBlocks(*sDest, -1, reUpTo, CopyError(crVerify), [&](const char *Data, qint64 Size) {
    total += Size;
    DoProgress(acVerify, true, total);
    crc = UpdateCrc32(crc, Data, Size);
    return 0;
  });
  sDest.reset();
  if (result == 0 && (crc != FCrc || total != CTotal)) result = CopyError(crVerify);
  return result;
}
