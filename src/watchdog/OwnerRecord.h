#pragma once
// The record that BvWatchdog keeps in a destination folder of which source
// file each stored name there belongs to, for the names whose owner neither
// the name nor the file's content tells: a copy stored as it is (a plain copy,
// or a file that is never compressed) under a name that another file's
// version could have too ("report.bak-1.docx" is the copy of a file so named,
// or version 1 of "report.docx"), and the versions of such copies. Gzip files
// and zip archives carry the name of the file they hold and need no record.
//
// The file ".BvWatchdog.owners" in the folder: the line "BvWatchdog owners 1",
// then one line per stored name: the stored name, "/", the name of the source
// file whose copy or version it holds (nothing after the "/": a file whose
// owner could not be told, which is never given to any file). Both are the
// bare names' bytes, with the bytes below 0x21, "%", "/" and 0x7F written as
// "%XX". Every line ends with a line feed; a stored name that two lines name
// counts as one whose owner cannot be told.
//
// A record is read as it stands, also with CR LF line ends or a UTF-8
// byte-order mark (a tool may have changed it so), or not at all: a file with
// another first line, a line that is no such line, or a last line without its
// end (cut off) cannot be read. Every name such a record may hold then has no
// owner that can be told (watchdog/StoredOwners.h), and the record is never
// replaced by one without its lines.
//
// A run rewrites the record whole, through a temporary name, flushed, after
// reading it again, while it holds the folder (files/FolderLock.h): two runs
// that write into one folder lose none of each other's lines.
#include <QByteArray>
#include <QHash>
#include <QString>

class TOwnerRecord {
 public:
  // The record's name in each folder.
  static const QString FileName;
  // Stored name -> the source file's name (empty: cannot be told).
  using TOwners = QHash<QString, QString>;

  // The lines of Data; false (and Owners empty) when Data is no record that
  // can be read.
  static bool Parse(const QByteArray &Data, TOwners &Owners);
  // The record's bytes, the names in order.
  static QByteArray Serialize(const TOwners &Owners);

  enum TLoadResult {
    lrRead,       // Owners holds its lines
    lrMissing,    // the folder has no record
    lrUnreadable  // something is there that cannot be read as a record
  };
  // Reads Folder's record (Owners empty unless lrRead).
  static TLoadResult Load(const QString &Folder, TOwners &Owners);
  // Enters Changes into Folder's record (read again first); the caller holds
  // the folder. 0, or the system's error number (EBADMSG: the record there
  // cannot be read); the record stays as it was on failure.
  static int Save(const QString &Folder, const TOwners &Changes);
};
