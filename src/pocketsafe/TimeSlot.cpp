/*
 * Converts between day-number times, Qt dates and locale text, and tests a file's time against a
 * period. The whole part of a TDateTime is the day and the fraction is the time of day, so
 * flooring gives midnight. The text readers set their result only when they return true.
 */
#include "TimeSlot.h"

#include <QLocale>

#include <cmath>

namespace {
constexpr int CenturyYears = 100;
constexpr int YearsBack = 80;
constexpr double SecondsPerDay = 86400.0;
constexpr qint64 MsPerDay = 86400000;

// Puts a year read from two digits into the window around Today.
int WindowedYear(int Year, const QDate &Today) {
  // With Today in 2024 the window is 1944 to 2043: 50 gives 1950, while 30 first gives 1930, lies
  // below 1944 and becomes 2030.
  const int low = Today.year() - YearsBack;
  int y = (low / CenturyYears) * CenturyYears + Year % CenturyYears;
  if (y < low) y += CenturyYears;
  return y;
}

bool HasFourDigitYear(const QString &Format) { return Format.count(QLatin1Char('y')) >= 4; }
}  // namespace

QDateTime LocalDateTimeOf(TDateTime Value) {
  const QDate date = DateOfDateTime(Value);
  if (!date.isValid()) return QDateTime();
  const double frac = Value - std::floor(Value);
  // Rounding can reach a full 86400000 ms, which QTime does not accept; the cap keeps such a value
  // on its own day.
  const qint64 ms = std::min<qint64>(std::llround(frac * SecondsPerDay * 1000), MsPerDay - 1);
  return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

TDateTime DateTimeOfLocal(const QDateTime &Value) {
  if (!Value.isValid()) return 0;
  return DateTimeOfDate(Value.date()) + Value.time().msecsSinceStartOfDay() / (SecondsPerDay * 1000);
}

bool CheckTimeSlot(const TTimePeriod &Period, TDateTime FileTime, TDateTime Today) {
  const double day = std::floor(FileTime);
  const double today = std::floor(Today);
  switch (Period.Mode) {
    case tmAll: return true;
    case tmNewer: return FileTime >= std::floor(Period.Dat1);
    case tmOlder: return FileTime < std::floor(Period.Dat2);
    // The last day counts in full: days 10 to 12 accept times from 10.0 up to, but not including,
    // 13.0.
    case tmSpan: return std::floor(Period.Dat1) <= FileTime && FileTime < std::floor(Period.Dat2) + 1;
    case tmToday: return FileTime >= today + Period.DayTime;
    // With today 100 and Days 2, days from 98 on pass, later ones than today included; tmPrevDays
    // takes exactly those before 98.
    case tmLastDays: return day >= today - Period.Days;
    case tmPrevDays: return day < today - Period.Days;
    default: return false;
  }
}

QString DateToLocaleText(TDateTime Date) {
  return QLocale().toString(DateOfDateTime(Date), QLocale::ShortFormat);
}

QString TimeToLocaleText(TDateTime Time) {
  const double frac = Time - std::floor(Time);
  // Rounded to whole seconds; a time that rounds up to 24:00 wraps to 0:00, as no date is shown
  // with it.
  const QTime t = QTime::fromMSecsSinceStartOfDay(int(std::llround(frac * SecondsPerDay) * 1000 % MsPerDay));
  return QLocale().toString(t, QLocale::ShortFormat);
}

bool LocaleTextToDate(const QString &Text, TDateTime &Date, const QDate &Today) {
  const QLocale loc;
  const QString text = Text.trimmed();
  if (text.isEmpty()) return false;
  QString fmt = loc.dateFormat(QLocale::ShortFormat);
  QDate d = loc.toDate(text, fmt);
  const bool shortYear = !HasFourDigitYear(fmt);
  if (!d.isValid()) {
    // A text written with the other year width, or in ISO form.
    QString four = fmt;
    // Shrinking to "yy" first keeps a "yyyy" from growing to eight letters. A year read this way
    // is taken as written, without the window.
    four.replace(QLatin1String("yyyy"), QLatin1String("yy")).replace(QLatin1String("yy"), QLatin1String("yyyy"));
    d = loc.toDate(text, four);
    if (!d.isValid()) d = QDate::fromString(text, Qt::ISODate);
    if (!d.isValid()) return false;
  } else if (shortYear) {
    d = QDate(WindowedYear(d.year(), Today), d.month(), d.day());
    if (!d.isValid()) return false;
  }
  Date = DateTimeOfDate(d);
  return true;
}

bool LocaleTextToTime(const QString &Text, TDateTime &Time) {
  const QLocale loc;
  QTime t = loc.toTime(Text.trimmed(), QLocale::ShortFormat);
  // Plain 24-hour text is accepted as well, whatever the locale's own format.
  if (!t.isValid()) t = QTime::fromString(Text.trimmed(), QStringLiteral("H:mm"));
  if (!t.isValid()) t = QTime::fromString(Text.trimmed(), QStringLiteral("H:mm:ss"));
  if (!t.isValid()) return false;
  // 18:00 is 64800000 ms and gives 0.75.
  Time = t.msecsSinceStartOfDay() / (SecondsPerDay * 1000);
  return true;
}
