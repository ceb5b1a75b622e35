#pragma once
// Whether a stored copy already holds its source file as the file is now.
//
// A run that is killed (or loses its power) after it put copies in place and
// before it wrote down that they are done finds those files waiting again at
// its next start. Copied once more, each would become a version of itself and
// push its oldest version out. Such a file is not copied again.
//
// A copy carries its source's modification time (its own time) and size (its
// length, or the size in a gzip file's or zip archive's header). Only where
// both agree is the content compared: the bytes of a copy stored as it is, or
// the CRC-32 and size that a gzip file or zip archive holds against those of
// the source. Times two seconds apart agree (a FAT disk keeps no finer ones);
// the content decides.
#include <QString>

#include <functional>

// How a copy is stored: as it is, as a gzip file, or as a one-file zip archive.
enum TStoredKind { skPlain, skGzip, skZip };

// Copy: the stored file (a link there is never followed and holds nothing);
// Source: the source file. Stopped is asked between blocks; a stop gives false.
bool StoredCopyHolds(const QString &Copy, const QString &Source, TStoredKind Kind,
                     const std::function<bool()> &Stopped = {});
