#pragma once
// Pocketsafe's task files (".dbj"): the suite's UTF-16 settings file, written
// afresh on every save, with the device, its chosen folders, the destination
// and the options of a backup:
//   [Config]      DeviceName, Destination, the option keys of DeviceOptions.h,
//                 and DirCount last
//   [FileFilter], [TimeSlot]  the option keys of DeviceOptions.h
//   [Directories] Dir00, Dir01, ... (three digits from 100 on): device paths,
//                 the storage's name and the folders below it joined by "\"
//                 ("Internal storage\DCIM\Camera"), as on every system, so
//                 that task files can be exchanged.
#include "DeviceOptions.h"
#include "Exceptions.h"

#include <QDate>
#include <QString>
#include <QStringList>

// The extension of task files.
inline constexpr char DeviceTaskExt[] = "dbj";

struct TDeviceTask {
  QString DeviceName;  // the device's friendly name
  TDeviceRunOptions Options;  // DestDir: the destination with its placeholders
  QStringList Dirs;    // device paths of the chosen folders, in order
};

// A task file that holds no task (binary junk, another program's file).
BV_DECLARE_ERROR(EDeviceTaskError, EBvError)

// Reads FileName over Task, which brings the defaults that a task file may
// leave out (see ReadDeviceOptions). Raises EFOpenError when the file exists
// but cannot be read, EDeviceTaskError (changing nothing) when it names no
// device: every task names its device, so a file without one is damaged. Every folder key below DirCount is read, in the order
// of their numbers, also where keys between them are missing.
void ReadDeviceTask(const QString &FileName, TDeviceTask &Task, const QDate &Today);
// Writes FileName from scratch (a failed save leaves the old file as it was).
// Raises EWriteError.
void WriteDeviceTask(const QString &FileName, const TDeviceTask &Task);

// The key of the folder at position Index: "Dir00" ... "Dir99", "Dir100" ...
QString DeviceTaskDirKey(int Index);
