#pragma once
// Reading zip archives: the central directory (with Zip64 end records and
// extra fields), local headers, data descriptors, and the data of stored and
// deflated entries with their CRC-32 checked. The reader works on any
// random-access QIODevice (a file, or an archive held in memory), so the icon
// sets and the verification of written archives share one parser.
//
// Every fault of a damaged archive is reported as EZipReadError with a clear
// message; nothing here trusts a size or an offset before checking it against
// the archive's length.
#include "Exceptions.h"
#include "archive/ZipFormat.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class QIODevice;

// What went wrong while reading an archive.
enum TZipReadFault {
  zrfNone,
  zrfOpen,         // the archive file cannot be opened
  zrfRead,         // the device failed or ended while reading
  zrfNotZip,       // no end record: not a zip archive (or cut before its end)
  zrfDamaged,      // records contradict each other or point outside the archive
  zrfSplit,        // the entry or the directory lies in another segment
  zrfUnsupported,  // a compression method or encryption the reader cannot handle
  zrfDataError,    // the compressed data cannot be inflated
  zrfCrcMismatch,  // the data does not match its CRC-32 or its size
  zrfTooLarge,     // the entry is larger than the caller allows
  zrfNotFound,     // no entry of that index or name
  zrfWrite         // the output device failed
};

// A reading error; ErrorCode() holds the suite's error code (23 for data and
// CRC errors, 30 for read faults, 50 for unsupported features, 13 for damaged
// records, 2 for missing entries), Fault() the kind.
class EZipReadError : public EBvError {
 public:
  EZipReadError(TZipReadFault fault, const QString &message, int errorCode)
      : EBvError(message, errorCode), FFault(fault) {}
  TZipReadFault Fault() const noexcept { return FFault; }

 private:
  TZipReadFault FFault;
};

// One entry as the central directory describes it.
struct TZipEntry {
  QString Name;        // decoded with DecodeZipName
  QByteArray RawName;  // the name bytes as stored
  quint16 VersionMadeBy = 0;
  quint16 VersionNeeded = 0;
  quint16 Flags = 0;
  quint16 Method = 0;       // as stored: 99 for a WinZip AES entry
  quint32 DosDateTime = 0;  // time in the low word, date in the high word
  quint32 Crc32 = 0;
  quint64 CompressedSize = 0;
  quint64 UncompressedSize = 0;
  quint64 LocalHeaderOffset = 0;
  quint32 DiskNumber = 0;  // segment that holds the local header
  quint16 InternalAttributes = 0;
  quint32 ExternalAttributes = 0;
  QByteArray Extra;  // the central extra fields as stored
  QByteArray Comment;
  bool Zip64 = false;  // a size or the offset came from the Zip64 field
  // WinZip AES field (0x9901), when present.
  quint16 AesVersion = 0;  // 1 (AE-1) or 2 (AE-2); 0 without the field
  quint8 AesStrength = 0;  // 1: 128, 2: 192, 3: 256 bit
  quint16 AesMethod = 0;   // the real compression method of an AES entry

  bool IsDirectory() const { return RawName.endsWith('/') || RawName.endsWith('\\'); }
  bool IsEncrypted() const { return (Flags & zipfmt::FlagEncrypted) != 0; }
  bool IsAes() const { return Method == zipfmt::MethodAes; }
  bool HasDataDescriptor() const { return (Flags & zipfmt::FlagDataDescriptor) != 0; }
  // The modification time from the DOS fields (local time); invalid for impossible values.
  QDateTime ModificationTime() const;
};

// A local header as it stands before the entry's data.
struct TZipLocalHeader {
  quint16 VersionNeeded = 0;
  quint16 Flags = 0;
  quint16 Method = 0;
  quint32 DosDateTime = 0;
  quint32 Crc32 = 0;
  quint64 CompressedSize = 0;  // from the Zip64 field where the header has 0xFFFFFFFF
  quint64 UncompressedSize = 0;
  QByteArray RawName;
  QByteArray Extra;
  qint64 HeaderOffset = 0;  // position of the signature in the device
  qint64 DataOffset = 0;    // position of the first data byte
};

// Reads the local header at `offset` of `device` (seeks there). Sizes marked
// 0xFFFFFFFF are taken from the header's Zip64 field when it has one.
// `archive` names the archive in error messages.
TZipLocalHeader ReadZipLocalHeader(QIODevice *device, qint64 offset, const QString &archive = QString());

// The data of the first extra field `id` in a run of extra fields; false when
// there is none before the run breaks off (a length past its end).
bool FindZipExtraField(const QByteArray &extra, quint16 id, QByteArray &data);

// Names as archives store them: UTF-8 with flag bit 11 or in an Info-ZIP
// Unicode path field whose CRC matches; from a Unix host (version made by)
// UTF-8 when the bytes are valid UTF-8; code page 437 otherwise.
QString DecodeCp437(const QByteArray &bytes);
QString DecodeZipName(const QByteArray &raw, quint16 flags, const QByteArray &extra,
                      quint16 versionMadeBy = 0);

// The zip CRC-32 of a block, continued from `crc` (0 to start).
quint32 ZipCrc32(const char *data, qint64 size, quint32 crc = 0);

// Reads an archive's directory and the data of its entries.
class TZipReader {
 public:
  TZipReader() = default;
  ~TZipReader();
  TZipReader(const TZipReader &) = delete;
  TZipReader &operator=(const TZipReader &) = delete;

  // Opens the archive on an open, readable, random-access device (not owned;
  // it must outlive the reader) and reads its central directory.
  void Open(QIODevice *device);
  // Opens the archive file itself (owned by the reader).
  void Open(const QString &fileName);
  void Close();
  bool IsOpen() const { return FDevice != nullptr; }

  int Count() const { return FEntries.size(); }
  const TZipEntry &Entry(int index) const;
  const QVector<TZipEntry> &Entries() const { return FEntries; }
  // Index of the first entry of that name, -1 when none. With
  // Qt::CaseInsensitive only the ASCII letters are folded, as zip tools do.
  int IndexOf(const QString &name, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

  QByteArray Comment() const { return FComment; }
  bool IsZip64() const { return FZip64; }
  quint32 DiskNumber() const { return FDiskNumber; }  // number of this segment
  quint64 DirectoryOffset() const { return FDirOffset; }
  quint64 DirectorySize() const { return FDirSize; }
  // Bytes in front of the archive proper (a self-extractor stub, the split marker).
  qint64 PrefixLength() const { return FBias; }

  // The local header of an entry, checked against the directory record; the
  // result's DataOffset is where the entry's data starts in the device.
  TZipLocalHeader ReadLocalHeader(int index);

  // Extracts an entry into `out`, checking size and CRC-32 (and a data
  // descriptor that follows the data). `progress`, when set, receives the
  // count of bytes written so far and may return false to stop (then the
  // reader raises EZipReadError with ErrorCode 1223).
  void Extract(int index, QIODevice *out, const std::function<bool(qint64)> &progress = nullptr);
  // Extracts an entry into memory; entries larger than maxSize are refused.
  QByteArray Read(int index, qint64 maxSize = 256 * 1024 * 1024);
  QByteArray Read(const QString &name, Qt::CaseSensitivity cs = Qt::CaseSensitive,
                  qint64 maxSize = 256 * 1024 * 1024);

 private:
  void OpenDevice(QIODevice *device, const QString &name);
  void ReadDirectory();
  void ParseCentralRecord(const QByteArray &dir, qint64 &pos, TZipEntry &e);
  void CheckData(const TZipEntry &e, const TZipLocalHeader &lh, quint32 crc, quint64 written);
  void ReadBytes(qint64 pos, char *buf, qint64 len);
  QByteArray ReadBytes(qint64 pos, qint64 len);

  QIODevice *FDevice = nullptr;
  std::unique_ptr<QIODevice> FOwned;
  QString FName;  // for messages: the file name, or empty for a device
  qint64 FSize = 0;
  qint64 FBias = 0;
  bool FZip64 = false;
  quint32 FDiskNumber = 0;
  quint64 FDirOffset = 0;
  quint64 FDirSize = 0;
  QByteArray FComment;
  QVector<TZipEntry> FEntries;
  QHash<QString, int> FExact;   // first index per name
  QHash<QString, int> FFolded;  // first index per ASCII-lower-cased name
};
