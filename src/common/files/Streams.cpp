/*
 * Moves bytes between a caller's buffer and a descriptor or a byte array. The base class builds
 * its exact-count calls, size query and copy loop on the virtual Read, Write and Seek, so a
 * derived stream supplies those and the rest follows. Derived streams store a failure in
 * FLastError and return -1; the base turns that into an exception. CopyFrom drives one stream's
 * ReadBuffer into another's WriteBuffer, and both positions advance as it goes.
 */
#include "files/Streams.h"

#include "GnuGetText.h"
#include "StringUtils.h"
#include "ErrorCodes.h"

#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

TStream::~TStream() = default;

void TStream::SetPosition(qint64 Pos) {
  // A seek that lands anywhere but on Pos counts as a failure too; when it left no code, the
  // invalid-parameter one is used.
  if (Seek(Pos, soBeginning) != Pos)
    throw EStreamError(BvTrRes("Stream seek error"), FLastError ? FLastError : ERROR_INVALID_PARAMETER_CODE);
}

qint64 TStream::Size() {
  // The position is remembered first because measuring moves it. A stream that cannot seek gives
  // -1 here, before anything has moved; if only the seek to the end fails, size is -1 and that is
  // returned.
  const qint64 pos = Seek(0, soCurrent);
  if (pos < 0) return -1;
  const qint64 size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(qint64) {
  throw EStreamError(BvTrRes("Stream size cannot be changed"), ERROR_NOT_SUPPORTED_CODE);
}

void TStream::ReadBuffer(void *Buffer, qint64 Count) {
  char *p = static_cast<char *>(Buffer);
  qint64 left = Count;
  // Read may deliver in pieces, so the loop asks for the rest. On an exception the bytes already
  // read stay in Buffer and the position stays advanced.
  while (left > 0) {
    const qint64 n = Read(p, left);
    if (n < 0) throw EReadError(BvTrRes("Stream read error"), FLastError ? FLastError : ERROR_READ_FAULT_CODE);
    if (n == 0) throw EReadError(BvTrRes("Stream read error"), ERROR_HANDLE_EOF_CODE);
    p += n;
    left -= n;
  }
}

void TStream::WriteBuffer(const void *Buffer, qint64 Count) {
  const char *p = static_cast<const char *>(Buffer);
  qint64 left = Count;
  while (left > 0) {
    // A partial count is not yet an error: the remainder is offered again, and a lasting fault
    // then shows as a count of 0 or less.
    const qint64 n = Write(p, left);
    if (n <= 0) {
      // A stream that accepts nothing without a cause has run out of room.
      const int code = n < 0 && FLastError ? FLastError : (FLastError ? FLastError : ERROR_DISK_FULL_CODE);
      throw EWriteError(BvTrRes("Stream write error"), code);
    }
    p += n;
    left -= n;
  }
}

qint64 TStream::CopyFrom(TStream &Source, qint64 Count) {
  if (Count == 0) {
    // The rewind comes before the size query, whose default version returns to the position it
    // found, here 0. A source that cannot seek therefore raises when Count is 0.
    Source.SetPosition(0);
    Count = Source.Size();
    if (Count < 0) throw EReadError(BvTrRes("Stream read error"), Source.LastError());
  }
  constexpr qint64 bufSize = 65536;
  // The buffer is no larger than the job, but at least one byte, so an empty source is valid and
  // returns 0. For 100000 bytes the loop moves 65536, then 34464.
  std::vector<char> buf(static_cast<size_t>(qMin(bufSize, qMax<qint64>(Count, 1))));
  qint64 done = 0;
  while (done < Count) {
    const qint64 n = qMin<qint64>(static_cast<qint64>(buf.size()), Count - done);
    Source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    done += n;
  }
  return done;
}

// ---- THandleStream ----

THandleStream::THandleStream(int Handle, bool OwnsHandle) : FHandle(Handle), FOwnsHandle(OwnsHandle) {}

THandleStream::~THandleStream() { CloseHandle(); }

void THandleStream::CloseHandle() {
  if (FOwnsHandle && FHandle >= 0) ::close(FHandle);  // close errors after a flush carry no news
  // Forgetting the number keeps the destructor from closing it a second time, when the system may
  // have given it to another file. A descriptor that is not owned is only forgotten.
  FHandle = -1;
}

void THandleStream::SetErrno(int Err) {
  FLastErrno = Err;
  FLastError = ErrnoToWinError(Err, FPathForErrors);
}

qint64 THandleStream::Read(void *Buffer, qint64 Count) {
  if (Count <= 0) return 0;
  char *p = static_cast<char *>(Buffer);
  qint64 done = 0;
  while (done < Count) {
    // One call asks for at most 0x7ffff000 bytes; the loop fetches what is left of a larger Count.
    const size_t chunk = static_cast<size_t>(qMin<qint64>(Count - done, 0x7ffff000));
    const ssize_t n = ::read(FHandle, p + done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Even after part of the data: a short count would read as the end of the file.
      SetErrno(errno);
      return -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

qint64 THandleStream::Write(const void *Buffer, qint64 Count) {
  if (Count <= 0) return 0;
  // Cleared first, so that after a partial count a nonzero code belongs to this call. A Count of 0
  // or less returns earlier and leaves the old code.
  FLastError = 0;
  FLastErrno = 0;
  const char *p = static_cast<const char *>(Buffer);
  qint64 done = 0;
  while (done < Count) {
    const size_t chunk = static_cast<size_t>(qMin<qint64>(Count - done, 0x7ffff000));
    const ssize_t n = ::write(FHandle, p + done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetErrno(errno);
      return done > 0 ? done : -1;
    }
    if (n == 0) {  // no room and no cause given: count it as a full disk
      SetErrno(ENOSPC);
      return done > 0 ? done : -1;
    }
    done += n;
  }
  return done;
}

qint64 THandleStream::Seek(qint64 Offset, TSeekOrigin Origin) {
  const int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(FHandle, static_cast<off_t>(Offset), whence);
  if (r < 0) {
    SetErrno(errno);
    return -1;
  }
  return r;
}

qint64 THandleStream::Size() {
  struct stat st;
  // For a regular file the size comes without moving the offset. Other kinds, such as block
  // devices, do not report their length in st_size and are measured by seeking.
  if (::fstat(FHandle, &st) == 0 && S_ISREG(st.st_mode)) return st.st_size;
  return TStream::Size();
}

void THandleStream::SetSize(qint64 NewSize) {
  int r;
  do r = ::ftruncate(FHandle, static_cast<off_t>(NewSize));
  while (r != 0 && errno == EINTR);
  if (r != 0) {
    SetErrno(errno);
    throw EStreamError(BvTrRes("Stream size cannot be changed"), FLastError);
  }
  // ftruncate leaves the offset alone. Left past the new end, the next write would open a gap of
  // zeros.
  if (Position() > NewSize) Seek(NewSize, soBeginning);
}

// ---- TMemoryStream ----

qint64 TMemoryStream::Read(void *Buffer, qint64 Count) {
  if (Count <= 0 || FPosition >= FData.size()) return 0;
  const qint64 n = qMin<qint64>(Count, FData.size() - FPosition);
  std::memcpy(Buffer, FData.constData() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

qint64 TMemoryStream::Write(const void *Buffer, qint64 Count) {
  if (Count <= 0) return 0;
  const qint64 end = FPosition + Count;
  if (end > std::numeric_limits<int>::max() - 64) {  // QByteArray's limit: refuse instead of wrapping
    FLastError = ERROR_NOT_ENOUGH_MEMORY_CODE;
    return -1;
  }
  // With 3 bytes held, position 5 and Count 2, two zeros are appended here, then the array grows
  // to 7 and the data lands at 5 and 6.
  if (FPosition > FData.size()) FData.append(FPosition - FData.size(), '\0');  // a gap after a seek past the end
  if (end > FData.size()) FData.resize(end);
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = end;
  return Count;
}

qint64 TMemoryStream::Seek(qint64 Offset, TSeekOrigin Origin) {
  const qint64 base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPosition : FData.size();
  // An offset of -4 from the end of 10 bytes gives 6. A negative result is refused and FPosition
  // keeps its value.
  const qint64 pos = base + Offset;
  if (pos < 0) {
    FLastError = ERROR_INVALID_PARAMETER_CODE;
    return -1;
  }
  FPosition = pos;  // past the end is allowed; a later write fills the gap with zeros
  return FPosition;
}

void TMemoryStream::SetSize(qint64 NewSize) {
  if (NewSize < 0 || NewSize > std::numeric_limits<int>::max() - 64)
    throw EStreamError(BvTrRes("Stream size cannot be changed"), ERROR_NOT_ENOUGH_MEMORY_CODE);
  if (NewSize > FData.size()) FData.append(NewSize - FData.size(), '\0');
  else FData.resize(NewSize);
  if (FPosition > NewSize) FPosition = NewSize;
}
