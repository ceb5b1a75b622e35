/*
 * Unpacks a gzip file member by member and checks it on the way. UnpackGzip reads the first
 * header, lets a TMember inflate the data, then goes on with whatever bytes that member read too
 * far: they become the prefix of a TPrefixStream, from which the next header and member are read.
 * Failures inside travel as TFailure and turn into a result code and message in UnpackGzip. Output
 * reaches the destination before the trailer is checked, so after a failure what was written there
 * does not count.
 */
#include "archive/GZipUnpack.h"

#include "Exceptions.h"
#include "GnuGetText.h"
#include "archive/ArchiveHelpers.h"
#include "crypto/AesLib.h"
#include "files/CopyResults.h"
#include "ErrorCodes.h"
#include "files/Streams.h"

#include <QBuffer>
#include <QtEndian>

#include <zlib.h>

#include <exception>
#include <memory>
#include <vector>

namespace {

constexpr qint64 ChunkSize = 64 * 1024;

struct TFailure {
  int Code;
  QString Msg;
};

[[noreturn]] void Fail(int Code, const char *Text) { throw TFailure{CopyError(Code), BvTrRes(Text)}; }

// Reads exactly Count bytes; a short read is a cut-off file.
void ReadExact(TStream &s, void *Buffer, qint64 Count) {
  char *p = static_cast<char *>(Buffer);
  while (Count > 0) {
    const qint64 n = s.Read(p, Count);
    if (n < 0) throw TFailure{CopyError(crReadFile), FormatSysError(s.LastError() ? s.LastError() : ERROR_READ_FAULT_CODE)};
    if (n == 0) Fail(crCorruptFile, "The gzip file is cut short");
    p += n;
    Count -= n;
  }
}

// Reads one container header or trailer through the encryption object's device calls.
QBuffer *Device(QByteArray &Bytes) {
  // The buffer works on Bytes itself, not on a copy, so Bytes must outlive it; the caller owns the
  // returned object.
  auto *b = new QBuffer(&Bytes);
  b->open(QIODevice::ReadOnly);
  return b;
}

// Handles one member whose header was already read. It keeps references to the source and the
// header, so both must outlive it, and Run is meant to be called once, since it sets up the
// inflate state without freeing an earlier one.
class TMember {
 public:
  TMember(TStream &Source, TStream *Dest, TEncryption *Encryption, const TGzipHeader &Header)
      : FSource(Source), FDest(Dest), FEncryption(Encryption), FHeader(Header) {}
  ~TMember() {
    if (FInit) inflateEnd(&FZ);
  }

  // Inflates the member's data and checks its trailer. Returns the bytes read
  // from Source past the trailer (they belong to whatever follows).
  QByteArray Run() {
    qint64 cipherLeft = -1;  // -1: plain data, read until the deflate data ends
    if (FHeader.KeyMode >= 0) {
      if (!FEncryption) Fail(crDecrypt, "The gzip file is encrypted and no password was given");
      FEncryption->SetKeyMode(FHeader.KeyMode);
      const qint64 overhead = qint64(FEncryption->GetHeaderSize()) + TCrypt::TrailerSize;
      // PackedSize counts the container's header and trailer too: with an overhead of 30 and a
      // PackedSize of 1030, cipherLeft becomes 1000. The size must come from the header; one
      // worked out from the end of the stream is refused.
      if (!FHeader.HasSizes || FHeader.PackedSize < overhead)
        Fail(crCorruptFile, "The encrypted data of the gzip file is cut short");
      QByteArray head(FEncryption->GetHeaderSize(), Qt::Uninitialized);
      ReadExact(FSource, head.data(), head.size());
      std::unique_ptr<QBuffer> dev(Device(head));
      if (!FEncryption->ReadHeader(dev.get())) Fail(crDecrypt, "Wrong password for the encrypted gzip file");
      cipherLeft = FHeader.PackedSize - overhead;
    }
    // Negative window bits select raw deflate: the gzip header is already consumed and the trailer
    // is checked by hand below.
    if (inflateInit2(&FZ, -15) != Z_OK) Fail(crUnknown, "Not enough memory to inflate");
    FInit = true;

    std::vector<char> in(ChunkSize), out(ChunkSize);
    quint32 crc = 0;
    quint64 total = 0;
    qint64 packedRead = 0;  // plain data: compressed bytes handed to inflate
    bool ended = false;
    while (!ended) {
      if (FZ.avail_in == 0) {
        qint64 want = ChunkSize;
        // Reading past the ciphertext would feed the container's trailer to the decryption as if
        // it were data.
        if (cipherLeft >= 0) want = qMin(want, cipherLeft);
        qint64 got = 0;
        if (want > 0) {
          got = FSource.Read(in.data(), want);
          if (got < 0)
            throw TFailure{CopyError(crReadFile),
                           FormatSysError(FSource.LastError() ? FSource.LastError() : ERROR_READ_FAULT_CODE)};
        }
        if (got == 0) Fail(crCorruptFile, "The gzip file is cut short");
        if (cipherLeft >= 0) {
          FEncryption->DecryptBlock(in.data(), quint32(got));
          cipherLeft -= got;
        }
        packedRead += got;
        FZ.next_in = reinterpret_cast<Bytef *>(in.data());
        FZ.avail_in = uInt(got);
      }
      FZ.next_out = reinterpret_cast<Bytef *>(out.data());
      FZ.avail_out = uInt(out.size());
      // Z_BUF_ERROR only says that no progress was possible with the buffers given, so it does not
      // count as damage.
      const int rc = inflate(&FZ, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        ended = true;
      } else if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT) {
        Fail(crCorruptFile, "The compressed data of the gzip file is damaged");
      } else if (rc == Z_MEM_ERROR) {
        Fail(crUnknown, "Not enough memory to inflate");
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        Fail(crCorruptFile, "The compressed data of the gzip file is damaged");
      }
      // The last call can return Z_STREAM_END together with output, so this runs for that round
      // too. The CRC and the count are kept even when there is no FDest.
      const qint64 n = qint64(out.size()) - FZ.avail_out;
      if (n > 0) {
        crc = UpdateCrc32(crc, out.data(), n);
        total += quint64(n);
        if (FDest) {
          try {
            FDest->WriteBuffer(out.data(), n);
          } catch (const EBvError &e) {
            throw TFailure{e.ErrorCode() == ERROR_DISK_FULL_CODE ? CopyError(crLowDiskSpace) : CopyError(crWriteFile),
                           e.Message()};
          }
        }
      }
    }
    // What inflate did not take follows the deflate data.
    QByteArray rest(reinterpret_cast<const char *>(FZ.next_in), int(FZ.avail_in));
    if (cipherLeft >= 0) {
      if (!rest.isEmpty() || cipherLeft != 0)
        Fail(crCorruptFile, "The encrypted data of the gzip file holds more than its compressed data");
      QByteArray tail(TCrypt::TrailerSize, Qt::Uninitialized);
      ReadExact(FSource, tail.data(), tail.size());
      std::unique_ptr<QBuffer> dev(Device(tail));
      if (!FEncryption->ReadTrailer(dev.get()))
        Fail(crDecrypt, "The encrypted data of the gzip file fails its authentication");
    } else if (FHeader.HasSizes && packedRead - rest.size() != FHeader.PackedSize) {
      // Bytes read minus bytes left over give the compressed size: 1000 read with the 8-byte
      // trailer left over make 992.
      Fail(crCorruptFile, "The compressed data of the gzip file has another size than recorded");
    }
    // The trailer: from what inflate left over, then from the stream.
    uchar trailer[GzTrailerSize];
    // Leftover bytes come first because they precede the stream's position. With 5 left over, 3
    // more are read; with 20, 8 are used and 12 go back to the caller.
    const int fromRest = qMin(rest.size(), GzTrailerSize);
    memcpy(trailer, rest.constData(), size_t(fromRest));
    if (fromRest < GzTrailerSize) ReadExact(FSource, trailer + fromRest, GzTrailerSize - fromRest);
    rest.remove(0, fromRest);
    const quint32 storedCrc = qFromLittleEndian<quint32>(trailer);
    const quint32 storedLen = qFromLittleEndian<quint32>(trailer + 4);
    // An encrypted file stores no CRC: its authentication code stands for it.
    if (FHeader.KeyMode < 0 && storedCrc != crc) Fail(crCorruptFile, "CRC error in the gzip file");
    // The trailer holds the length modulo 2^32, so 5 GiB appears there as 1 GiB; a recorded 64-bit
    // size is compared in full.
    if (storedLen != quint32(total & 0xFFFFFFFFu) || (FHeader.HasSizes && quint64(FHeader.Size) != total))
      Fail(crCorruptFile, "The gzip file holds another length than recorded");
    return rest;
  }

 private:
  TStream &FSource;
  TStream *FDest;
  TEncryption *FEncryption;
  const TGzipHeader &FHeader;
  z_stream FZ{};
  bool FInit = false;
};

// A stream over bytes already read, then the rest of another stream.
class TPrefixStream : public TStream {
 public:
  TPrefixStream(QByteArray Prefix, TStream &Rest) : FPrefix(std::move(Prefix)), FRest(Rest) {}
  qint64 Read(void *Buffer, qint64 Count) override {
    // Prefix and rest are not joined in one call, so a read can return less than asked although
    // more follows; the loop in ReadExact copes with that.
    if (FPos < FPrefix.size()) {
      const qint64 n = qMin<qint64>(Count, FPrefix.size() - FPos);
      memcpy(Buffer, FPrefix.constData() + FPos, size_t(n));
      FPos += int(n);
      return n;
    }
    const qint64 n = FRest.Read(Buffer, Count);
    if (n < 0) SetLastError(FRest.LastError());
    return n;
  }
  qint64 Write(const void *, qint64) override { return -1; }
  qint64 Seek(qint64 Offset, TSeekOrigin Origin) override {
    // Only the position: enough for the header reader.
    if (Offset == 0 && Origin == soCurrent) {
      // FRest already stands behind the whole prefix, so the unread part is taken off: at 500 with
      // 5 of 20 prefix bytes read, the position is 485.
      const qint64 p = FRest.Position();
      return p < 0 ? p : p - (FPrefix.size() - FPos);
    }
    SetLastError(ERROR_NOT_SUPPORTED_CODE);
    return -1;
  }
  qint64 Size() override { return -1; }
  // The bytes given at the start that were not read yet.
  QByteArray Unread() const { return FPrefix.mid(FPos); }

 private:
  QByteArray FPrefix;
  int FPos = 0;
  TStream &FRest;
};

}  // namespace

int UnpackGzip(TStream &Source, TStream *Dest, TEncryption *Encryption, TGzipHeader &Header, QString &ErrorMsg) {
  ErrorMsg.clear();
  try {
    const int rc = ReadGzipHeaderEx(Source, Header);
    if (rc == 8) Fail(crIllegalHeader, "Not a gzip file, or its header is damaged");
    if (rc != 0) Fail(crCorruptFile, "The gzip file is cut short");
    QByteArray rest;
    {
      TMember member(Source, Dest, Encryption, Header);
      rest = member.Run();
    }
    // The suite writes one member; other tools may write several.
    for (;;) {
      if (rest.isEmpty()) {
        char probe[1];
        const qint64 n = Source.Read(probe, 1);
        if (n <= 0) break;
        // The probed byte is already gone from Source and has to lead the next header.
        rest = QByteArray(probe, 1);
      }
      if (Header.HasSizes) Fail(crCorruptFile, "Data follows the end of the gzip file");
      TPrefixStream s(rest, Source);
      TGzipHeader next;
      // No sizes to look up at the end of the file for a member in the middle.
      const int hr = ReadGzipHeaderEx(s, next, false);
      if (hr == 8 || next.KeyMode >= 0 || next.HasSizes) Fail(crCorruptFile, "Data follows the end of the gzip file");
      if (hr != 0) Fail(crCorruptFile, "The gzip file is cut short");
      TMember member(s, Dest, Encryption, next);
      rest = member.Run();
      // Order matters: the bytes Run hands back were read before the prefix bytes that are still
      // unread.
      rest += s.Unread();
    }
    return 0;
  } catch (const TFailure &f) {
    ErrorMsg = f.Msg;
    return f.Code;
  } catch (const std::exception &e) {
    ErrorMsg = ExceptionMessage(e);
    return CopyError(crReadFile);
  }
}
