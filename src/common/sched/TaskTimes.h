#pragma once
// The date-time and duration texts of task definitions (ISO 8601, as the Task
// Scheduler stores them) and their conversion to clock times and seconds.
//
// A start or end boundary is a local clock time, optionally followed by a
// time-zone designator ("Z", "+01:00"): without one it means that clock time
// wherever the machine is, with one a fixed instant. Durations are texts such
// as "PT1H30M" or "P1DT12H".
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// The first run of decimal digits in S as a 16-bit number (larger values wrap;
// 0 when there is none); S loses everything up to the end of that run (all of
// it when there is no digit).
quint16 ReadNextNumber(QString &S);

// A boundary text taken apart. Date and Time are the clock time as written;
// HasZone tells whether a designator followed, OffsetSecs is its offset from
// UTC (0 for "Z").
struct TTaskTime {
  QDate Date;
  QTime Time;
  bool HasZone = false;
  int OffsetSecs = 0;

  bool IsValid() const { return Date.isValid() && Time.isValid(); }
  // The instant: the clock time in the designator's offset, or in the local
  // time zone (see LocalClockToInstant). Invalid when the text was.
  QDateTime Instant() const;
};

// Reads year, month, day, hour, minute and second as the first six numbers of
// Text, then an optional fraction of a second and a designator. False (and an
// invalid result) for an empty text or numbers that form no date and time.
bool ParseTaskTime(const QString &Text, TTaskTime &Value);

// The clock time as written (an offset is not applied: 06:30+01:00 gives
// 06:30) as a local date and time; invalid for an empty or broken text.
// HasZone tells whether a designator followed.
QDateTime IsoToDateTime(const QString &Text, bool &HasZone);
QDateTime IsoToDateTime(const QString &Text);

// "yyyy-MM-ddTHH:mm:ss" of the local clock time Value; with UseTimeZone
// followed by the local zone's offset valid at that time ("Z", "+02:00",
// "-05:00"), so that a summer date written in winter keeps its summer offset.
// Empty for an invalid Value.
QString DateTimeToIso(bool UseTimeZone, const QDateTime &Value);

// The instant of a local clock time: in the repeated hour when clocks go back,
// the first of the two; in the hour skipped when they go forward, the time the
// clock shows after the change plus the skipped amount (02:30 becomes 03:30),
// so that a daily run is never lost.
QDateTime LocalClockToInstant(const QDate &Date, const QTime &Time);
// The offset in seconds that a designator for that clock time must carry so
// that it names LocalClockToInstant's instant.
int LocalClockOffset(const QDate &Date, const QTime &Time);

// Seconds of a duration text: 0 unless it begins with "P". Days and weeks
// before "T", hours, minutes and seconds after it all count (P1DT12H is 129600
// seconds); years and months, whose length depends on the calendar, do not.
// Larger values stop at the largest 32-bit number.
quint32 DurationToSeconds(const QString &Text);
// The duration text of Seconds: empty for 0; days with "D" from a day on,
// then "T" and the hours, minutes and seconds that are not 0 (90000 gives
// P1DT1H, 5400 PT1H30M).
QString SecondsToDuration(quint32 Seconds);
