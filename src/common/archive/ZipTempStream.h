#pragma once
// A private temporary file for staging data: a unique name (mkstemp) in the
// given folder, owner-only, removed from the folder at once so that nothing
// is left behind on any path, not even a crash, and no other user or thread
// can reach the (possibly plain) data through a name.
#include "files/Streams.h"

#include <QString>

#include <memory>

// Null on failure; Error then holds the suite's error number.
std::unique_ptr<TStream> CreateZipTempStream(const QString &Dir, int &Error);
