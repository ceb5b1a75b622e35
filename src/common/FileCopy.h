#pragma once
// Files that are replaced whole or not at all: the data goes into a temporary
// file in the destination's folder, which replaces the destination only after
// everything was written and is on disk. On failure the destination keeps its
// old contents and no temporary file is left behind.
#include <QByteArray>
#include <QString>

#include <sys/types.h>

// How WriteFileAtomic treats the file it replaces.
struct TAtomicWriteOptions {
  // Below zero: a file that replaces another takes over its permission bits,
  // a new file gets 0666 less the process's umask. Otherwise the file gets
  // exactly these bits (e.g. 0755 for a launcher). Either way a file that
  // replaces another keeps its owner when root writes it.
  int Mode = -1;
  // A symbolic link stays a link and the file it names is replaced; with
  // false the link itself is replaced by the new file.
  bool FollowLink = true;
  // With false the data is not flushed to the disk before the rename: for a
  // writer that flushes the whole file system itself (syncfs) before it
  // relies on the file, and would otherwise pay a flush per small file.
  bool Flush = true;
};

// Writes Data to Dest through a temporary file beside it (beside the file a
// link names) and renames it over Dest at the end. Returns 0, or the error in
// the suite's code space (a folder Dest: ERROR_DIRECTORY). The temporary file
// is created owner-only, named "." + Dest's name + "." + the writer's process
// id + "." + 8 hex digits + ".tmp", and flock()ed while it is written.
int WriteFileAtomic(const QString &Dest, const QByteArray &Data, const TAtomicWriteOptions &Options = {});

// Removes from the folder Folder the temporary files that WriteFileAtomic's
// writers of its file Name (a bare name) left when they died mid-write: the
// writer's process is gone and nobody holds the file's lock. A file of a live
// writer, also one on another machine sharing the folder, and any other name
// stay. Returns how many were removed.
int RemoveDeadReplacements(const QString &Folder, const QString &Name);

// Copies Source to Dest the same way; a link Dest is replaced, not followed.
// The copy gets the source's permission bits and its last-write time. On
// failure the result is false and errorCode (when given) holds the error in
// the suite's code space. BufferSize is the block size of the copy (at least
// 4096 bytes are used).
bool CopyFileAtomic(const QString &Source, const QString &Dest, int *errorCode = nullptr,
                    int BufferSize = 262144);

// The process's umask, read without changing it (umask() itself would race
// with other threads).
mode_t ProcessUmask();
