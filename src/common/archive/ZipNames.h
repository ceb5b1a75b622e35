#pragma once
// Entry names as the zip writer stores them. A name that code page 437 can
// hold is stored there (as DOS tools expect); any other in UTF-8 with the
// UTF-8 flag. A code page 437 name with characters beyond ASCII also gets the
// Info-ZIP Unicode path field, because Linux tools (unzip, zipinfo) do not
// translate code page 437 for archives made on Unix and would show garbage.
#include <QByteArray>
#include <QString>

class TEncryption;

struct TZipName {
  QByteArray Stored;      // the bytes of the name in the headers
  bool Utf8 = false;      // Stored is UTF-8 (flag 0x0800)
  QByteArray UnicodePath;  // data of the 0x7075 field, empty when not needed
};

// A file or folder name: code page 437 when IsOemCompatible, else UTF-8.
TZipName EncodeZipEntryName(const QString &Name);
// A stream's name: always code page 437; a character beyond U+00FF becomes
// "?", one of Latin-1 without a counterpart a blank.
TZipName EncodeZipStreamName(const QString &Name);

// The stored name that stands in for an encrypted one: the entry's number
// (1 for the first) as eight hexadecimal digits.
QByteArray EncryptedEntryPlaceholder(int Number);
// The plain name record of the 0x9909 field: the length (16 bits), the name
// bytes and, for names below 32 bytes, filler up to 31 bytes in all so that
// short names do not show their length.
QByteArray EncryptedNameRecord(const QByteArray &Stored);
// The record encrypted as one container with the archive's key; empty on failure.
QByteArray EncryptNameRecord(TEncryption &Encryption, const QByteArray &Stored);
