#pragma once
// What the zip writer keeps of each entry until it writes the central
// directory: the stored name, the encrypted name record, time, CRC, sizes,
// method, AES data, the segment and offset of the local header, and whether
// the entry is a folder (marked explicitly: an empty file is no folder).
#include <QByteArray>
#include <QtGlobal>

struct TPKExtraEncField;

class TPkHeader {
 public:
  TPkHeader() = default;

  QByteArray FName;      // stored name
  QByteArray EBuffer;    // encrypted name record (data of the 0x9909 field)
  QByteArray UBuffer;    // data of the Unicode path field (0x7075) of a code page 437 name
  quint32 ErrCode = 0;
  quint32 TimeStamp = 0;  // DOS time (low word) and date
  quint32 CRC = 0;
  quint16 PkVersion = 20;  // version needed
  quint16 GpFlag = 0;
  quint32 Attr = 0;  // external attributes: DOS bits below, the Unix mode in the upper half
  quint16 CompMethod = 0;
  quint16 Tag = 0;
  quint16 DirLength = 0;
  quint16 Segment = 0;  // segment of the local header
  quint16 EncMode = 0;  // AES key mode; 0: no AES field
  quint16 EncVers = 0;  // AE-1 or AE-2
  quint16 EncMeth = 0;  // the real method in the AES field
  qint64 Offset = 0;    // of the local header within its segment
  qint64 CSize = 0;
  qint64 USize = 0;
  bool IsDir = false;
  bool IsAE2 = false;
  bool Zip64 = false;

  // Version, flags and method of an entry of Size bytes: AES (AE-2 below the
  // size limit, the real method kept in Aes and here) or plain, stored or
  // deflated. Aes.Mode must hold the key mode already.
  void SetMethod(TPKExtraEncField &Aes, bool Encrypt, bool Deflate, bool AZip64, qint64 Size);
  // Copies every field of another header with a new offset.
  void Assign(const TPkHeader &APkHeader, qint64 Ofs);
  // Sets Zip64 from the offset and the sizes.
  void UpdateZip64();
  // The entry's central-directory record.
  QByteArray CentralRecord() const;
};
