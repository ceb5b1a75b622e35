#pragma once
// File times and the conversions the archive formats need.
//
// A file time counts 100-nanosecond intervals since 1 January 1601 UTC, the
// unit the suite's records and archive headers were built around. A date-time
// (TDateTime) is a number of days since 30 December 1899, the fraction being
// the time of day; "local" conversions go through the system's time zone, the
// others convert the number unchanged.
//
// DOS times (zip headers) cover 1980-01-01 00:00:00 to 2107-12-31 23:59:58 in
// two-second steps: a time outside that range is clamped to its nearest end,
// so no header ever gets 0xFFFFFFFF or the garbage fields of a pre-1980 date.
// FileTimeToUnixTime serves the 32-bit gzip MTIME and is clamped to
// 0..0xFFFFFFFF: a time before 1970 gives 0 ("no time stamp").
//
// Linux keeps last-write and last-access times with nanoseconds; a creation
// time is read from the file system's birth time where it has one and can
// never be set.
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <ctime>

// Days since 30 December 1899; the fraction is the time of day.
using TDateTime = double;

// 100-nanosecond intervals since 1601-01-01 00:00 UTC. Values from
// 0x8000000000000000 on cannot be converted.
struct TFileTime {
  quint64 Value = 0;
  constexpr TFileTime() = default;
  constexpr explicit TFileTime(quint64 value) : Value(value) {}
  constexpr bool IsZero() const { return Value == 0; }
  friend constexpr bool operator==(TFileTime a, TFileTime b) { return a.Value == b.Value; }
  friend constexpr bool operator!=(TFileTime a, TFileTime b) { return a.Value != b.Value; }
  friend constexpr bool operator<(TFileTime a, TFileTime b) { return a.Value < b.Value; }
};

// The three times of a file, UTC.
struct TFileTimestamps {
  bool Valid = false;  // false: the times are not available
  TFileTime CreationTime;
  TFileTime LastAccessTime;
  TFileTime LastWriteTime;
};

// Well-known points of the scales.
inline constexpr quint64 FileTimeTicksPerSecond = 10000000ULL;
inline constexpr quint64 FileTimeOfUnixEpoch = 116444736000000000ULL;  // 1970-01-01 00:00 UTC
inline constexpr TDateTime DateTimeOfUnixEpoch = 25569.0;                // 1970-01-01 00:00
inline constexpr quint32 DosTimeMin = 0x00210000u;  // 1980-01-01 00:00:00
inline constexpr quint32 DosTimeMax = 0xFF9FBF7Du;  // 2107-12-31 23:59:58

// ---------------------------------------------------------------------------
// Conversions.

// Day numbers, as settings and schedules store dates: whole days since
// 30 December 1899, negative before. DateOfDateTime rounds a fraction down;
// it gives an invalid date for a value that is no finite number.
// DateTimeOfDate gives 0 for an invalid date.
QDate DateOfDateTime(TDateTime Value);
TDateTime DateTimeOfDate(const QDate &Date);

// File time -> date-time without time-zone change (millisecond precision). On
// failure DateTime is the current local date-time and the result false.
bool FileTimeToDateTime(TFileTime FileTime, TDateTime &DateTime);
// UTC file time -> local date-time; failure as above.
bool FileTimeToLocalDateTime(TFileTime FileTime, TDateTime &DateTime);
// FileTimeToLocalDateTime, or 1980-01-01 00:00 when it fails.
TDateTime FileTimeToLocalDateTimeDef(TFileTime FileTime);
// Date-time -> file time without time-zone change; 0 for a date-time before
// 1601 or after 9999 (or not a number).
TFileTime DateTimeToFileTime(TDateTime DateTime);
// Local date-time -> UTC file time (the system's rules for that date decide
// about daylight saving time); 0 when it cannot be converted.
TFileTime LocalDateTimeToFileTime(TDateTime DateTime);

// UTC file time -> local time -> DOS date (high word) and time (low word),
// clamped to DosTimeMin..DosTimeMax.
quint32 FileTimeToDosTime(TFileTime FileTime);
// The same without time-zone change.
quint32 FileTimeToDosTimeUtc(TFileTime FileTime);
// Local DOS date and time (as zip headers hold them) -> UTC file time;
// impossible fields (month 13, second 62, ...) give 0.
TFileTime DosTimeToFileTime(quint32 DosTime);

// (DateTime - 25569) * 86400 rounded to the nearest second.
qint64 DateTimeToUnixTime(TDateTime DateTime);
// Seconds since 1970-01-01 UTC for the gzip MTIME, clamped to 0..0xFFFFFFFF
// (before 1970: 0).
qint64 FileTimeToUnixTime(TFileTime FileTime);
// Seconds since 1970-01-01 UTC (negative before) -> file time; 0 before 1601.
TFileTime UnixTimeToFileTime(qint64 UnixTime);
// Seconds since 1970 -> date-time (no time-zone change).
TDateTime UnixTimeToDateTime(qint64 UnixTime);

// The Linux time values of the system calls: seconds and nanoseconds since
// 1970 (nanoseconds below 100 are lost). Before 1601 gives 0.
TFileTime TimespecToFileTime(const struct timespec &Time);
struct timespec FileTimeToTimespec(TFileTime FileTime);

// The same instant as a QDateTime (UTC) and back; an invalid QDateTime gives 0
// and a file time that cannot be converted an invalid QDateTime.
QDateTime FileTimeToQDateTime(TFileTime FileTime);
TFileTime QDateTimeToFileTime(const QDateTime &DateTime);

// The current time as a UTC file time (Clock::Now, so tests can fix it).
TFileTime GetCurrentFileTime();

// ---------------------------------------------------------------------------
// Records.

// Sets the file time to 0.
void ClearFileTime(TFileTime &FileTime);
// Valid false, all times 0.
void ClearTimestamps(TFileTimestamps &TimeStamps);
// Valid true; creation and last-write time from local date-times, last access
// = last write (the objects of a portable device have no access time).
void FillTimestamps(TFileTimestamps &TimeStamps, TDateTime CreationTime, TDateTime LastWriteTime);

// ---------------------------------------------------------------------------
// Times of files on disk.

// Sets only the last-write time (following links). With CheckTime a time that
// cannot be converted or that lies more than one day ahead of now is replaced
// by now. 0 or the error in the suite's code space.
quint32 SetFileLastWriteTime(const QString &FileName, TFileTime FileTime, bool CheckTime);
// The same with a UTC date-time and without the check.
quint32 SetFileLastWriteTime(const QString &FileName, TDateTime DateTime);

// Sets the times of a file or folder. Valid false stamps it with now; with
// CheckTimes each time that cannot be converted or that lies more than a day
// ahead becomes now. AllTimes sets last-write and last-access time (creation
// time cannot be set on Linux), else last-write only, leaving the access time
// alone. Without FollowLink a symbolic link gets the times itself. 0 or the
// error in the suite's code space.
quint32 SetFileTimestamps(const QString &FileName, const TFileTimestamps &TimeStamps, bool CheckTimes, bool AllTimes,
                          bool FollowLink);
