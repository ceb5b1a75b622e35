#pragma once
// Copying one file so that the destination is either the complete copy or
// untouched: the data goes into a temporary file in the destination's folder,
// which replaces the destination only after everything was written.
#include <QString>

// Copies Source to Dest through a temporary file beside Dest and renames it
// over Dest at the end. The copy gets the source's permission bits and its
// last-write time. On failure nothing is left behind (no partial Dest, no
// temporary file), Dest keeps its old contents, the result is false and
// errorCode (when given) holds the error in the suite's code space.
// BufferSize is the block size of the copy (at least 4096 bytes are used).
bool CopyFileAtomic(const QString &Source, const QString &Dest, int *errorCode = nullptr,
                    int BufferSize = 262144);
