#pragma once
// Small pieces the zip and gzip writers share: the code page 437 test and
// conversion of entry names, the CRC-32 and the segment names of split archives.
#include <QByteArray>
#include <QString>

// False when a character is U+0100 or above, or a character from U+0080 on has
// no code page 437 counterpart in the Latin-1 table (or one below 33).
bool IsOemCompatible(const QString &S);
// Latin-1 bytes to code page 437; bytes without a counterpart become a blank.
QByteArray ConvertToOem(const QByteArray &S);
// True when every character is below U+0100 (also for an empty text).
bool IsLatin1(const QString &S);
// The name of segment N of a split archive: data.zip, 0 -> data.z01; 99 -> data.z100.
QString GetSegmentName(const QString &ZipName, int N);
// zlib's CRC-32 continued over Length bytes (start with 0); any length.
quint32 UpdateCrc32(quint32 Crc, const void *Buffer, qint64 Length);
