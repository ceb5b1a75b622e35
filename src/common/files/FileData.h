#pragma once
// File records: the attributes the suite keeps for a file, a file's attribute
// data as one stat call gives it, and the description of a source that is
// handed to every copy thread (a file on disk or the stream of a device object).
//
// Attributes keep their Windows bit values because stored task files, archive
// headers and result comparisons use them. On Linux:
//   directory   - from the file's mode
//   read-only   - the owner has no write permission
//   hidden      - the name starts with "."
//   reparse pt. - a symbolic link (when the link itself is asked)
//   archive, system - kept in the extended attribute "user.borvane.attributes"
//                 (decimal text of those bits). A regular file or folder
//                 without it counts as archive only, the state of every new or
//                 changed file; a file system without extended attributes
//                 keeps neither bit and never fails for it.
//   normal      - reported when no other bit is set
#include "files/FileTimes.h"

#include <QIODevice>
#include <QString>

#include <memory>

inline constexpr quint32 FILE_ATTRIBUTE_READONLY = 0x0001;
inline constexpr quint32 FILE_ATTRIBUTE_HIDDEN = 0x0002;
inline constexpr quint32 FILE_ATTRIBUTE_SYSTEM = 0x0004;
inline constexpr quint32 FILE_ATTRIBUTE_DIRECTORY = 0x0010;
inline constexpr quint32 FILE_ATTRIBUTE_ARCHIVE = 0x0020;
inline constexpr quint32 FILE_ATTRIBUTE_NORMAL = 0x0080;
inline constexpr quint32 FILE_ATTRIBUTE_REPARSE_POINT = 0x0400;

// The extended attribute that holds the archive and system bits.
inline constexpr char FileAttributesXattrName[] = "user.borvane.attributes";

// A file's attribute data (what a directory search or an attribute query gives).
struct TFileAttrData {
  quint32 FileAttributes = 0;
  TFileTime CreationTime;    // birth time; 0 where the file system keeps none
  TFileTime LastAccessTime;
  TFileTime LastWriteTime;
  TFileTime ChangeTime;      // status change (Linux): tells a file that was rewritten
  qint64 FileSize = 0;       // 0 for folders
};

// Where the data of a source comes from when it is not a file on disk.
struct TFileStreamData {
  std::shared_ptr<QIODevice> FileStream;  // none for a file on disk
  quint32 BufferSize = 0;                 // the read size to use with that stream
};

// The description of one source.
struct TFileData {
  QString FileName;  // name without folder, as stored in the destination
  QString FullPath;  // full source path; empty for the objects of a device
  TFileStreamData StreamData;
  qint64 FileSize = 0;
  quint32 FileAttr = FILE_ATTRIBUTE_ARCHIVE;
  TFileTimestamps TimeStamps;
};

// Releases the stream and sets BufferSize to 0.
void ClearStreamData(TFileStreamData &StreamData);
// Empty names, size 0, attributes 32 (archive), time stamps cleared, no stream.
void InitFileData(TFileData &FileData);
// The record's creation time as a local date-time; 1980-01-01 when it has none
// that converts.
TDateTime GetFileDataCreationTime(const TFileData &FileData);
// The three times of a file's attribute data; Valid true.
void FindDataToTimestamps(const TFileAttrData &FindData, TFileTimestamps &TimeStamps);
