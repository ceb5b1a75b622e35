#pragma once
// BvWatchdog's settings file "BvWatchdog.ini" (the suite's UTF-16 settings
// file), the keys it reads from the main program's "Borvane.ini", and the way
// the backup interval is shown: the non-visual part of the main window's
// settings, shared by the window, the monitoring run and the tests.
//
// BvWatchdog.ini:
//   [Config]   Top, Left, Height, Width, JobDir, Interval (seconds, -1: no
//              periodic backup), SysTray, WriteLog, Count (monitored directories)
//   [MonitorNN] one per monitored directory, NN from 00 (two digits at least):
//              BackupTask, Directory, RetainBak, Enabled, Count and FileNNN
//              (the waiting files relative to Directory, NNN from 000; a name
//              that cannot stand as text is EscapedFileNNN instead, in the
//              form of EscapedFileName, FileNameCodec.h),
//              LastRun (when the task's last backup run began, UTC, ISO 8601
//              with milliseconds; missing when never watched)
// Every directory is written and read back, however many there are; sections
// of directories that are no longer in the list are removed when saving.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TMonTask;

// One monitored directory as stored.
struct TMonitorEntry {
  QString BackupTask;  // full name of the backup-task file
  QString Directory;   // the monitored directory
  int RetainBak = 0;   // older versions kept, 0 to 9
  bool Enabled = true;
  QStringList Files;   // waiting files, relative to Directory
  QDateTime LastRun;   // TMonTask::LastRun; invalid when none (or unreadable)
};

// The interval when none is stored.
inline constexpr int DefaultBuInterval = 1800;

struct TWatchdogSettings {
  // Window placement; preset with the window's current values before Load.
  int Top = 0;
  int Left = 0;
  int Height = 0;
  int Width = 0;
  QString JobDir;  // preset with the documents folder + "Borvane/" before Load
  int Interval = DefaultBuInterval;  // seconds; below 1: no periodic backup
  bool SysTray = false;    // "Keep running in background"
  bool WriteLog = false;   // "Write log to file"
  QList<TMonitorEntry> Monitors;
  // Written into [Unicode]; empty: the program's own version record.
  QString ProgramName;
  QString Version;

  // Reads IniName over the values held (a missing file changes nothing, the
  // list of directories becomes empty). An entry without task file name is
  // dropped; an entry whose task file is missing is kept (its share may not be
  // mounted yet). Raises EFOpenError when the file exists but cannot be read.
  void Load(const QString &IniName);
  // Opens IniName for updating (other entries stay), erases the section
  // "Global", writes the program information and the keys. Raises EWriteError
  // when the file cannot be written.
  void Save(const QString &IniName) const;
};

// The entry of a task, as stored: "Enabled" follows TMonTask::SavedEnabled.
TMonitorEntry MonitorEntryOf(const TMonTask &Task);
// A task for a stored entry: status from "Enabled", versions and waiting
// files taken over. Its task file is not read here (CheckMonTask does).
std::unique_ptr<TMonTask> MonTaskOf(const TMonitorEntry &Entry);

// ---------------------------------------------------------------------------
// The interval controls.

enum TIntervalUnit { iuSeconds = 0, iuMinutes = 1, iuHours = 2 };

struct TIntervalDisplay {
  bool Ticked = false;  // "Automatic backup every"
  int Interval = -1;    // the interval in seconds after rounding; -1 when not ticked
  TIntervalUnit Unit = iuMinutes;
  int Value = 10;
  int Min = 1;
  int Max = 360;
  int Step = 1;
};

// How a stored interval is shown: below 1 not ticked, 10 minutes; otherwise
// rounded down (above 7199 to whole hours, else above 299 to whole minutes)
// and shown in hours (1 to 12), minutes (1 to 360) or seconds (5 to 295 in
// steps of 5), the largest unit that divides it.
TIntervalDisplay IntervalDisplay(int BuInterval);
// Range, step and start value when a unit is chosen in the unit box: seconds
// 5 to 295 from 30 in steps of 5, minutes 1 to 360 from 10, hours 1 to 12 from 1.
TIntervalDisplay IntervalUnitDefaults(TIntervalUnit Unit);
// The interval in seconds the controls stand for: -1 when not ticked.
int IntervalSeconds(bool Ticked, int Value, TIntervalUnit Unit);

// ---------------------------------------------------------------------------
// Borvane.ini, read only.

// Extensions the watchdog never compresses, whatever the user's list says.
extern const char *const WatchdogNoCompress;

struct TBorvaneKeys {
  QString DriveId;     // drive-folder pattern
  QString NoCompress;  // the user's list and WatchdogNoCompress, sorted, no duplicates
  QString LogDir;      // folder of the daily log, with trailing "/"
  bool ShowNotifications = true;
};

// Reads section "Config" of Borvane.ini in IniDir when it exists: "DriveId"
// (default DefDriveId), "NoCompress", "ProtDir" and "ShowNotifications".
// LogDir falls back to IniDir when "ProtDir" is empty or names no existing
// folder. Never raises: an unreadable file counts as missing.
TBorvaneKeys ReadBorvaneKeys(const QString &IniDir, const QString &DefDriveId);
