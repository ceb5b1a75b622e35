#pragma once
// A folder below a backup destination, reached without following any link
// below the destination's own folder.
//
// A destination may lie on a disk that others write too (a shared backup
// disk, a network share). A symbolic link planted where a mirrored folder
// goes would otherwise carry the copies, their renames and their records to
// wherever it points. So the root (which the user chose, and which may be a
// link the user made) is followed, and every folder below it is opened one
// name at a time, refusing links and anything that is not a folder.
//
// The folder stays open for the object's life, and names below Path() are
// resolved by the kernel in that very folder (Path() is the descriptor's own
// entry in /proc/self/fd): a folder swapped for a link after it was opened
// cannot send a write elsewhere.
#include <QString>
#include <QVector>

#include <sys/stat.h>

class TDestFolder {
 public:
  TDestFolder() = default;
  ~TDestFolder();
  TDestFolder(TDestFolder &&Other) noexcept;
  TDestFolder &operator=(TDestFolder &&Other) noexcept;
  TDestFolder(const TDestFolder &) = delete;
  TDestFolder &operator=(const TDestFolder &) = delete;

  // Opens Root (links followed; with Create, made with its missing parents),
  // then each "/"-separated name of Below without following a link; with
  // Create, missing folders are made. Empty names are passed over; "." and
  // ".." are refused. False when a folder cannot be opened or made, or a name
  // below Root is a link or not a folder: ErrorCode() and ErrorText() say
  // which and why. Closes what was open before.
  bool Open(const QString &Root, const QString &Below, bool Create);
  void Close();

  bool IsOpen() const { return FFd >= 0; }
  // The open folder's descriptor (-1 when none).
  int Handle() const { return FFd; }
  // A path that names this very folder for as long as it is open.
  QString Path() const;
  // Path() joined with Name (a bare name of this folder).
  QString Entry(const QString &Name) const;
  // Root joined with Below, as the user reads it.
  const QString &Shown() const { return FShown; }

  // The suite's error code of the last Open, 0 after a success.
  int ErrorCode() const { return FErrorCode; }
  // What stopped the last Open: the folder it names and the system's reason.
  const QString &ErrorText() const { return FErrorText; }

  // The entry Name of this folder as it is (a link is not followed); false
  // with errno set when there is none or it cannot be read.
  bool StatEntry(const QString &Name, struct stat &St) const;

  // Whether this folder's file system may take names that differ in case
  // only for one name (FAT, exFAT, NTFS, SMB shares, FUSE file systems, whose
  // rules cannot be told, and folders that fold case on ext4, f2fs, tmpfs).
  bool MayIgnoreCase() const;

 private:
  bool Fail(int Code, const QString &Folder, const QString &Reason);

  int FFd = -1;
  QString FShown;
  int FErrorCode = 0;
  QString FErrorText;
};

// Whether the file system of the open file or folder Fd may take names that
// differ in case only for one name (as TDestFolder::MayIgnoreCase).
bool MayIgnoreCase(int Fd);

// What a destination folder holds now: each entry's name and kind.
enum TDestKind { dkFile, dkFolder, dkOther };
struct TDestEntry {
  QString Name;
  TDestKind Kind = dkOther;
};
// The entries of the folder Dir, "." and ".." left out (none when it does
// not exist, or a file stands on its way); false, with errno set, when it
// cannot be listed. Entries that are links count as neither file nor folder.
bool ListDestFolder(const QString &Dir, QVector<TDestEntry> &Entries);
