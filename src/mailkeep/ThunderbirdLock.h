#pragma once
// Whether Thunderbird has a profile open. Thunderbird on Linux holds two locks
// in the profile folder while it runs: an fcntl lock on the file ".parentlock"
// and the symbolic link "lock", whose text names the host and the process
// ("127.0.1.1:+4242"). Both stay behind when Thunderbird crashes, so only a
// lock that is held counts, never the mere presence of the files.
#include <QString>

// The fcntl lock of ".parentlock" in ProfileDir is held by a process, or the
// link "lock" names a process of this machine that is still running under the
// name "thunderbird" (the check of the link cannot see processes of other
// machines, nor those of a sandbox with its own process numbers; the fcntl
// lock covers both).
bool IsThunderbirdRunning(const QString &ProfileDir);
