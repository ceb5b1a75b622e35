#pragma once
// The time slot of a device backup: which files pass by their modification
// time, and how its dates are kept in settings and task files.
//
// Files are tested by their local modification time against local dates, so
// that "since 1 March" means 1 March on the user's clock, whatever the time
// zone or daylight saving time.
#include "files/FileTimes.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

enum TTimeMode : quint8 { tmAll, tmNewer, tmOlder, tmSpan, tmToday, tmLastDays, tmPrevDays, tmUpdate, tmOff, tmError, tmPrompt };
enum TTimeRef : quint8 { trModify, trCreate, trBoth };

// The modes Pocketsafe offers and stores.
inline constexpr int MaxDeviceTimeMode = tmPrevDays;

struct TTimePeriod {
  TTimeMode Mode = tmAll;
  TTimeRef TmRef = trModify;
  int Days = 7;        // for tmLastDays and tmPrevDays
  TDateTime DayTime = 0.25;  // time of day for tmToday (06:00)
  TDateTime Dat1 = 0;  // "from" date (date part only)
  TDateTime Dat2 = 0;  // "to" date (date part only)
};

// Whether a file whose local modification time is FileTime passes the slot
// on the day Today: tmNewer from Dat1, tmOlder before Dat2, tmSpan Dat1 up to
// and including the day Dat2, tmToday from DayTime today, tmLastDays a date
// not older than Today - Days, tmPrevDays an older date; any other mode lets
// nothing pass.
bool CheckTimeSlot(const TTimePeriod &Period, TDateTime FileTime, TDateTime Today);

// Dates and times as the locale writes them short (settings and task files).
QString DateToLocaleText(TDateTime Date);
QString TimeToLocaleText(TDateTime Time);
// Reads a date in the locale's short form, also one written with a two-digit
// year: such a year is put in the century that brings it within 80 years
// before and 20 years after Today (so "26" is 2026, "99" 1999). False for a
// text that is no date.
bool LocaleTextToDate(const QString &Text, TDateTime &Date, const QDate &Today);
bool LocaleTextToTime(const QString &Text, TDateTime &Time);

// A date-time as the clock shows it (no time zone applied) and back, to the
// millisecond; an invalid QDateTime gives 0.
QDateTime LocalDateTimeOf(TDateTime Value);
TDateTime DateTimeOfLocal(const QDateTime &Value);
