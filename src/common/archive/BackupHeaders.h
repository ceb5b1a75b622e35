#pragma once
// Readers of the headers that the suite's single-file copies start with, for
// the passes that read a copy back: a gzip file (ReadGzipHeader, declared in
// GZipHeader.h), an encrypted copy and the local header of a one-entry zip
// archive. Each leaves the stream at the first byte of the data that follows
// its header, never raises and never reads on without end.
#include "archive/GZipHeader.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class TStream;

// The header of an encrypted copy: "KXE" and a flag byte (0x42 + key mode * 8,
// plus 1 when time and attributes follow), the source's last-write time in
// Unix seconds and its attributes, all little-endian; one encryption container
// with the file's bytes follows.
struct TCryptFileHeader {
  quint32 Magic = 0;  // the first four bytes read little-endian; 0 for a bare container
  quint32 Time = 0;
  quint16 Attributes = 0xFFFF;
};

// The header bytes of an encrypted copy (10 bytes, time and attributes included).
QByteArray BuildCryptFileHeader(int KeyMode, quint32 UnixTime, quint16 Attributes);

// Reads the header of an encrypted copy at the stream's position. A file
// without the header is taken as one bare encryption container: KeyMode 0,
// Magic 0, and the stream goes back to where it was. With the short form (flag
// bit 0 clear) the stream stays after the four bytes. False only when the
// stream fails.
bool ReadCryptHeader(TStream &Stream, quint8 &KeyMode, TCryptFileHeader &Header);

// A local zip header as the copy's verification needs it.
struct TZipFileInfo {
  QString Filename;  // "/" between folders, as the archive stores it; UTF-8 with the
                     // flag or when valid UTF-8, else code page 437 read as Latin-1
  quint16 Flag = 0;
  quint16 Method = 0;
  quint32 TimeStamp = 0;  // DOS time (low word) and date (high word)
  quint32 Crc = 0;
  qint64 CSize = 0;  // from the Zip64 field where the header holds 0xFFFFFFFF
  qint64 USize = 0;
  int KeyMode = 0;  // the AES key mode; 0 without an AES field
};

// Reads the local header at the stream's position and leaves the stream at the
// entry's data. False when there is no local header there, the header is cut
// short or damaged, or the stream fails (Info then holds nothing useful).
bool ReadZipLocalHeader(TStream &Stream, TZipFileInfo &Info);

// Code page 437 bytes to the Latin-1 bytes of the same characters, as the
// suite's zip names have always been read back: a character Latin-1 lacks, and
// the ordinal indicators 0xA6 and 0xA7, become 0xD7 ("×"); the section and
// pilcrow signs (0x15, 0x14 and 0xF5, 0xF4) become 0xA7 and 0xB6, the box line
// 0xB3 the broken bar 0xA6.
QByteArray ConvertFromOem(const QByteArray &S);
