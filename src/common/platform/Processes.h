#pragma once
// Other programs' processes, read from /proc: the program file, parent and
// start time of a process, and whether a program runs.
#include <QString>
#include <QtGlobal>

// The full path of a process's program file; empty when the process does not exist
// or cannot be asked.
QString GetProcessImageName(qint64 ProcessId);
// The same from a process's "exe" link, read relative to the folder Dir
// (a descriptor, or AT_FDCWD).
QString ProcessImageNameAt(int Dir, const QString &ExeLink);
// The process that started a process (its parent); 0 when the process does
// not exist or has none (the system's first process).
qint64 GetParentProcessId(qint64 ProcessId);
// Whether a process runs whose program file name (without folder), or with FullPath
// its full path, is ExeName. Names are compared without regard to case, full paths
// exactly.
bool IsProcessRunning(const QString &ExeName, bool FullPath);

// This boot's id (/proc/sys/kernel/random/boot_id); "-" when it cannot be read.
QString CurrentBootId();
// A process's start time in clock ticks since boot; 0 when it does not exist,
// has ended (a zombie waiting to be reaped) or cannot be read. With the boot,
// it tells a process from a later one that got the same pid.
quint64 ProcessStartTicks(qint64 Pid);
