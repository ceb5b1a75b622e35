/*
 * Converts between file times, day-based date-times, DOS times, Unix seconds, timespec and
 * QDateTime, and stamps files on disk with the results. Most routes run through Unix seconds:
 * unixSeconds splits a file time into whole seconds and leftover ticks, and fromUnixSeconds joins
 * and clamps them again. Local conversions take the zone's rules from the C library. The setters
 * convert to timespec and end in setTimes, which does the system call. A file time of 0 doubles as
 * the failure value, so callers that must accept 1601-01-01 itself test for it separately.
 */
#include "files/FileTimes.h"

#include "FileNameCodec.h"
#include "Clock.h"
#include "ErrorCodes.h"

#include <QFile>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace {

constexpr qint64 MSecsPerDay = 86400000;
// The Julian day of 1899-12-30, the zero of the date-time scale.
constexpr qint64 JulianDayOfDateTimeZero = 2415019;
constexpr qint64 TicksPerMSec = 10000;
// Days from 1601-01-01 to 1899-12-30, the zero of the date-time scale.
constexpr qint64 DateTimeZeroDays = 109205;
// The last day a date-time can hold: 9999-12-31.
constexpr qint64 MaxDateTimeDay = 2958465;
constexpr qint64 FileTimeOfUnixEpochMs = qint64(FileTimeOfUnixEpoch / TicksPerMSec);
// The largest value that fits a signed 64-bit integer; the casts to qint64 below rely on staying
// at or under it.
constexpr quint64 MaxFileTime = 0x7FFFFFFFFFFFFFFFULL;

// C++ division truncates toward zero, which would round times before 1970 up. For -1 / 1000 the
// quotient is 0 with a remainder, and since the signs differ it becomes -1.
qint64 floorDiv(qint64 a, qint64 b) {
  qint64 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// A file time the system's time routines accept.
bool isConvertible(TFileTime ft) { return ft.Value <= MaxFileTime; }

// Seconds since 1970 (rounded down) and the rest in 100 ns ticks.
qint64 unixSeconds(TFileTime ft, qint64 *restTicks = nullptr) {
  // The value must have passed isConvertible, or the cast turns negative. One tick before 1970
  // gives rel -1, secs -1 and a rest of 9999999, so the rest is never negative.
  const qint64 rel = qint64(ft.Value) - qint64(FileTimeOfUnixEpoch);
  const qint64 secs = floorDiv(rel, qint64(FileTimeTicksPerSecond));
  if (restTicks) *restTicks = rel - secs * qint64(FileTimeTicksPerSecond);
  return secs;
}

// A file time from seconds since 1970 plus ticks; 0 before 1601, capped at the
// end of the scale (exact up to its very last tick).
TFileTime fromUnixSeconds(qint64 secs, qint64 ticks) {
  // 128 bits, because a large second count times ten million overflows 64 before the range checks
  // can run.
  const __int128 v = __int128(FileTimeOfUnixEpoch) + __int128(secs) * qint64(FileTimeTicksPerSecond) + ticks;
  if (v < 0) return TFileTime();
  if (v > __int128(MaxFileTime)) return TFileTime(MaxFileTime);
  return TFileTime(quint64(v));
}

// Date and time fields -> DOS date-time, clamped to the range DOS can hold.
quint32 tmToDosTime(const struct tm &t) {
  const int year = t.tm_year + 1900;
  if (year < 1980) return DosTimeMin;
  if (year > 2107) return DosTimeMax;
  // The year has seven bits, so 1980 + 127 = 2107 is the last one that fits; the checks above keep
  // it from spilling.
  const quint32 date = quint32(((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  // Two-second steps, rounded down as the file systems that use them do.
  const quint32 time = quint32((t.tm_hour << 11) | (t.tm_min << 5) | (qMin(t.tm_sec, 59) / 2));
  return (date << 16) | time;
}

quint32 fileTimeToDos(TFileTime ft, bool local) {
  if (!isConvertible(ft)) return DosTimeMax;
  const time_t secs = time_t(unixSeconds(ft));
  struct tm t {};
  // When the C library cannot break the time down, the sign of the seconds picks the nearer end of
  // the DOS range.
  if (!(local ? localtime_r(&secs, &t) : gmtime_r(&secs, &t))) return secs < 0 ? DosTimeMin : DosTimeMax;
  return tmToDosTime(t);
}

// A time that cannot be converted or lies more than a day ahead becomes now.
TFileTime checkedTime(TFileTime ft, TFileTime now) {
  // Only the result matters here; the conversion also fails for days after 9999, which
  // isConvertible alone would let through.
  TDateTime dummy;
  if (!FileTimeToDateTime(ft, dummy)) return now;
  const quint64 day = quint64(MSecsPerDay) * TicksPerMSec;
  if (ft.Value > now.Value + day) return now;
  return ft;
}

quint32 setTimes(const QString &FileName, const struct timespec times[2], bool followLink) {
  if (FileName.isEmpty()) return ERROR_FILE_NOT_FOUND_CODE;
  // The first entry of times is the access time, the second the write time. Without followLink a
  // symbolic link is stamped instead of its target.
  if (::utimensat(AT_FDCWD, EncodeFileName(FileName).constData(), times, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
    return quint32(ErrnoToWinError(errno, FileName));
  return 0;
}

// UTIME_OMIT makes utimensat leave that time as it is; the seconds are then ignored.
struct timespec omitTime() {
  struct timespec t {};
  t.tv_nsec = UTIME_OMIT;
  return t;
}

}  // namespace

// ---------------------------------------------------------------------------
// Conversions.

QDate DateOfDateTime(TDateTime Value) {
  if (!std::isfinite(Value)) return QDate();
  return QDate::fromJulianDay(JulianDayOfDateTimeZero + qint64(std::floor(Value)));
}

TDateTime DateTimeOfDate(const QDate &Date) {
  return Date.isValid() ? TDateTime(Date.toJulianDay() - JulianDayOfDateTimeZero) : 0;
}

bool FileTimeToDateTime(TFileTime FileTime, TDateTime &DateTime) {
  if (isConvertible(FileTime)) {
    // Milliseconds, as the system's broken-down time holds them.
    const qint64 ms = qint64(FileTime.Value / TicksPerMSec);
    // For 1970-01-01 the milliseconds make 134774 days since 1601, less 109205 gives 25569.
    const qint64 day = ms / MSecsPerDay - DateTimeZeroDays;
    if (day <= MaxDateTimeDay) {
      const double frac = double(ms % MSecsPerDay) / double(MSecsPerDay);
      // Before 1899-12-30 the whole days count down while the time of day still
      // counts up: -1.25 is 29 December 1899, 06:00.
      DateTime = day >= 0 ? double(day) + frac : double(day) - frac;
      return true;
    }
  }
  const QDateTime now = Clock::Now();
  DateTime = DateTimeOfDate(now.date()) + double(now.time().msecsSinceStartOfDay()) / MSecsPerDay;
  return false;
}

bool FileTimeToLocalDateTime(TFileTime FileTime, TDateTime &DateTime) {
  if (isConvertible(FileTime)) {
    const time_t secs = time_t(unixSeconds(FileTime));
    struct tm t {};
    if (localtime_r(&secs, &t)) {
      // tm_gmtoff is seconds east of UTC, with daylight saving time at that instant included. West
      // of UTC the first hours of 1601 fall below 0 and count as failure.
      const qint64 local = qint64(FileTime.Value) + qint64(t.tm_gmtoff) * qint64(FileTimeTicksPerSecond);
      if (local >= 0) return FileTimeToDateTime(TFileTime(quint64(local)), DateTime);
    }
  }
  // This value is never convertible, so the call takes its failure branch: it fills in the current
  // time and returns false.
  return FileTimeToDateTime(TFileTime(~0ULL), DateTime);
}

TDateTime FileTimeToLocalDateTimeDef(TFileTime FileTime) {
  TDateTime dt;
  if (FileTimeToLocalDateTime(FileTime, dt)) return dt;
  return 29221.0;  // 1980-01-01 00:00
}

TFileTime DateTimeToFileTime(TDateTime DateTime) {
  if (!std::isfinite(DateTime)) return TFileTime();
  const double whole = std::trunc(DateTime);
  if (whole < double(-DateTimeZeroDays) || whole > double(MaxDateTimeDay)) return TFileTime();
  const qint64 day = qint64(whole);
  // The fraction counts forward even for negative days: -1.25 gives day -1 and 21600000 ms, or
  // 06:00. If rounding reaches a full 86400000 ms, the sum below carries it into the next day.
  const qint64 msOfDay = qint64(std::llround(std::fabs(DateTime - whole) * double(MSecsPerDay)));
  const qint64 ms = (day + DateTimeZeroDays) * MSecsPerDay + msOfDay;
  return ms < 0 ? TFileTime() : TFileTime(quint64(ms) * TicksPerMSec);
}

TFileTime LocalDateTimeToFileTime(TDateTime DateTime) {
  const TFileTime local = DateTimeToFileTime(DateTime);
  // Zero means failure unless the date-time lies on 1601-01-01 itself.
  if (local.IsZero() && std::trunc(DateTime) != double(-DateTimeZeroDays)) return TFileTime();
  qint64 ticks = 0;
  const time_t secs = time_t(unixSeconds(local, &ticks));
  struct tm t {};
  // gmtime_r only splits the number into fields, without any zone shift.
  if (!gmtime_r(&secs, &t)) return TFileTime();
  // The fields are local time; mktime applies the zone's rules for that date.
  t.tm_isdst = -1;
  // mktime returns -1 both on failure and for the last second before 1970; errno, cleared first,
  // tells them apart.
  errno = 0;
  const time_t utc = mktime(&t);
  if (utc == time_t(-1) && errno != 0) return TFileTime();
  return fromUnixSeconds(qint64(utc), ticks);
}

quint32 FileTimeToDosTime(TFileTime FileTime) { return fileTimeToDos(FileTime, true); }

quint32 FileTimeToDosTimeUtc(TFileTime FileTime) { return fileTimeToDos(FileTime, false); }

TFileTime DosTimeToFileTime(quint32 DosTime) {
  const int year = 1980 + int(DosTime >> 25);
  const int month = int((DosTime >> 21) & 0x0F);
  const int day = int((DosTime >> 16) & 0x1F);
  const int hour = int((DosTime >> 11) & 0x1F);
  const int minute = int((DosTime >> 5) & 0x3F);
  const int second = int(DosTime & 0x1F) * 2;
  // Five bits of two-second steps can hold up to 62 seconds, and an all-zero date has month 0;
  // both are rejected here, as mktime would quietly normalise them.
  if (!QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59) return TFileTime();
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  const time_t utc = mktime(&t);
  // No errno test is needed, since dates from 1980 on never yield -1 as a real result.
  if (utc == time_t(-1)) return TFileTime();
  return fromUnixSeconds(qint64(utc), 0);
}

qint64 DateTimeToUnixTime(TDateTime DateTime) {
  // Round half to even, as the suite's other tools round.
  return qint64(std::nearbyint((DateTime - DateTimeOfUnixEpoch) * 86400.0));
}

qint64 FileTimeToUnixTime(TFileTime FileTime) {
  if (!isConvertible(FileTime)) return 0xFFFFFFFFLL;
  // Milliseconds first, then to the nearest second (half to even), so the
  // result is the one of the date-time route without its rounding noise.
  const qint64 ms = qint64(FileTime.Value / TicksPerMSec) - FileTimeOfUnixEpochMs;
  qint64 secs = floorDiv(ms, 1000);
  const qint64 rest = ms - secs * 1000;
  // 1500 ms has an odd second and goes up to 2, while 2500 ms stays at 2.
  if (rest > 500 || (rest == 500 && (secs & 1))) ++secs;
  return qBound(qint64(0), secs, qint64(0xFFFFFFFFLL));
}

TFileTime UnixTimeToFileTime(qint64 UnixTime) { return fromUnixSeconds(UnixTime, 0); }

TDateTime UnixTimeToDateTime(qint64 UnixTime) { return double(UnixTime) / 86400.0 + DateTimeOfUnixEpoch; }

TFileTime TimespecToFileTime(const struct timespec &Time) {
  return fromUnixSeconds(qint64(Time.tv_sec), qint64(Time.tv_nsec) / 100);
}

struct timespec FileTimeToTimespec(TFileTime FileTime) {
  struct timespec t {};
  // Capping first keeps the cast in unixSeconds valid.
  if (!isConvertible(FileTime)) FileTime = TFileTime(MaxFileTime);
  qint64 ticks = 0;
  t.tv_sec = time_t(unixSeconds(FileTime, &ticks));
  // At most 999999900 and never negative, also before 1970, as utimensat requires.
  t.tv_nsec = long(ticks * 100);
  return t;
}

QDateTime FileTimeToQDateTime(TFileTime FileTime) {
  if (!isConvertible(FileTime)) return QDateTime();
  const qint64 ms = qint64(FileTime.Value / TicksPerMSec) - FileTimeOfUnixEpochMs;
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

TFileTime QDateTimeToFileTime(const QDateTime &DateTime) {
  if (!DateTime.isValid()) return TFileTime();
  const qint64 ms = DateTime.toMSecsSinceEpoch();
  // -1 ms becomes second -1 plus 999 ms, so the ticks passed on are never negative.
  return fromUnixSeconds(floorDiv(ms, 1000), (ms - floorDiv(ms, 1000) * 1000) * TicksPerMSec);
}

TFileTime GetCurrentFileTime() {
  // A fixed clock is honoured at millisecond precision; otherwise the system clock is read
  // directly to keep the 100 ns digits.
  if (Clock::IsFixed()) return QDateTimeToFileTime(Clock::Now());
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return TimespecToFileTime(now);
}

// ---------------------------------------------------------------------------
// Records.

void ClearFileTime(TFileTime &FileTime) { FileTime = TFileTime(); }

void ClearTimestamps(TFileTimestamps &TimeStamps) { TimeStamps = TFileTimestamps(); }

void FillTimestamps(TFileTimestamps &TimeStamps, TDateTime CreationTime, TDateTime LastWriteTime) {
  TimeStamps.Valid = true;
  // A date-time that cannot be converted leaves 0 here, with Valid still true.
  TimeStamps.CreationTime = LocalDateTimeToFileTime(CreationTime);
  TimeStamps.LastWriteTime = LocalDateTimeToFileTime(LastWriteTime);
  TimeStamps.LastAccessTime = TimeStamps.LastWriteTime;
}

// ---------------------------------------------------------------------------
// Times of files on disk.

quint32 SetFileLastWriteTime(const QString &FileName, TFileTime FileTime, bool CheckTime) {
  if (CheckTime) FileTime = checkedTime(FileTime, GetCurrentFileTime());
  const struct timespec times[2] = {omitTime(), FileTimeToTimespec(FileTime)};
  return setTimes(FileName, times, true);
}

quint32 SetFileLastWriteTime(const QString &FileName, TDateTime DateTime) {
  const TFileTime ft = DateTimeToFileTime(DateTime);
  // A date-time outside the file-time scale would stamp the file with 1601.
  if (ft.IsZero() && DateTime != double(-DateTimeZeroDays)) return ERROR_INVALID_PARAMETER_CODE;
  return SetFileLastWriteTime(FileName, ft, false);
}

quint32 SetFileTimestamps(const QString &FileName, const TFileTimestamps &TimeStamps, bool CheckTimes, bool AllTimes,
                          bool FollowLink) {
  TFileTime access = TimeStamps.LastAccessTime;
  TFileTime write = TimeStamps.LastWriteTime;
  if (!TimeStamps.Valid) {
    access = write = GetCurrentFileTime();
  } else if (CheckTimes) {
    // One reading serves both checks, so two replaced times come out equal.
    const TFileTime now = GetCurrentFileTime();
    access = checkedTime(access, now);
    write = checkedTime(write, now);
  }
  const struct timespec times[2] = {AllTimes ? FileTimeToTimespec(access) : omitTime(), FileTimeToTimespec(write)};
  return setTimes(FileName, times, FollowLink);
}
