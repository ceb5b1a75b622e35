/*
 * Converts boundary and duration texts to clock times, instants and seconds, and back.
 * ParseTaskTime is the base for boundaries: it peels six numbers off the text with ReadNextNumber
 * and hands the rest to parseZone. IsoToDateTime then keeps the written clock, while
 * TTaskTime::Instant resolves it to a point in time. LocalClockToInstant settles the hours that a
 * clock change repeats or skips, and DateTimeToIso takes its offsets from it through
 * LocalClockOffset, so both agree. Results for local times depend on the system's time zone.
 */
#include "TaskTimes.h"

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 kSecondsPerDay = 86400;
constexpr qint64 kSecondsPerHour = 3600;
constexpr qint64 kSecondsPerMinute = 60;
constexpr qint64 kDaysPerWeek = 7;
constexpr int kSixteenBits = 0x10000;
constexpr int kSecondsPerOffsetHour = 3600;
constexpr int kSecondsPerOffsetMinute = 60;

// ASCII digits alone count; QChar::isDigit also takes digits of other scripts, whose codes the
// subtraction of '0' in ReadNextNumber would turn into wrong values.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The designator after the seconds: "Z", "+hh:mm", "-hhmm", "+hh". False for
// anything else.
bool parseZone(QString Rest, int &Offset) {
  Rest = Rest.trimmed();
  if (Rest.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0) {
    Offset = 0;
    return true;
  }
  if (Rest.size() < 3 || (Rest.at(0) != u'+' && Rest.at(0) != u'-')) return false;
  const int sign = Rest.at(0) == u'-' ? -1 : 1;
  QString digits = Rest.mid(1);
  digits.remove(u':');
  if ((digits.size() != 2 && digits.size() != 4) || !std::all_of(digits.begin(), digits.end(), isDigit)) return false;
  const int hours = digits.left(2).toInt();
  const int minutes = digits.size() == 4 ? digits.mid(2).toInt() : 0;
  if (hours > 23 || minutes > 59) return false;
  // "-05:30" gives -(5 * 3600 + 30 * 60) = -19800. Offset is set on success alone, so after a
  // false result the caller has to supply one.
  Offset = sign * (hours * kSecondsPerOffsetHour + minutes * kSecondsPerOffsetMinute);
  return true;
}

// Local offset in force at an instant (seconds since the epoch).
int localOffsetAt(qint64 Secs) { return QDateTime::fromSecsSinceEpoch(Secs).offsetFromUtc(); }

// Converting back tests whether an instant really shows the wanted clock; in a skipped hour none
// does. Time must be in whole seconds, since the instant carries no milliseconds and the
// comparison would fail.
bool showsClock(qint64 Secs, const QDate &Date, const QTime &Time) {
  const QDateTime local = QDateTime::fromSecsSinceEpoch(Secs);
  return local.date() == Date && local.time() == Time;
}

}  // namespace

quint16 ReadNextNumber(QString &S) {
  int i = 0;
  while (i < S.size() && !isDigit(S.at(i))) ++i;
  quint32 value = 0;
  while (i < S.size() && isDigit(S.at(i))) {
    // Cutting to 16 bits at each step keeps the product inside 32 bits however long the run is;
    // 65537 comes out as 1.
    value = (value * 10 + quint32(S.at(i).unicode() - u'0')) % kSixteenBits;
    ++i;
  }
  S.remove(0, i);
  return quint16(value);
}

QDateTime TTaskTime::Instant() const {
  if (!IsValid()) return QDateTime();
  if (HasZone) return QDateTime(Date, Time, Qt::OffsetFromUTC, OffsetSecs).toLocalTime();
  return LocalClockToInstant(Date, Time);
}

bool ParseTaskTime(const QString &Text, TTaskTime &Value) {
  Value = TTaskTime();
  QString s = Text.trimmed();
  if (s.isEmpty()) return false;
  // The separators are skipped unchecked, and a missing number reads as 0: a plain 2024-03-05 is
  // midnight, but a missing month or day fails the check below.
  const int year = ReadNextNumber(s);
  const int month = ReadNextNumber(s);
  const int day = ReadNextNumber(s);
  const int hour = ReadNextNumber(s);
  const int minute = ReadNextNumber(s);
  const int second = ReadNextNumber(s);
  const QDate date(year, month, day);
  const QTime time(hour, minute, second);
  if (!date.isValid() || !time.isValid()) return false;
  // A fraction of a second is no designator.
  if (s.startsWith(u'.')) {
    int i = 1;
    while (i < s.size() && isDigit(s.at(i))) ++i;
    s.remove(0, i);
  }
  Value.Date = date;
  Value.Time = time;
  if (!s.trimmed().isEmpty()) {
    // With the local offset put in for an unreadable designator, Instant() gives the same moment
    // as for a text without one.
    Value.HasZone = true;
    // An unreadable designator still counts as one; the clock time stands.
    if (!parseZone(s, Value.OffsetSecs)) Value.OffsetSecs = LocalClockOffset(date, time);
  }
  return true;
}

QDateTime IsoToDateTime(const QString &Text, bool &HasZone) {
  TTaskTime t;
  HasZone = false;
  if (!ParseTaskTime(Text, t)) return QDateTime();
  HasZone = t.HasZone;
  return QDateTime(t.Date, t.Time);
}

QDateTime IsoToDateTime(const QString &Text) {
  bool hasZone = false;
  return IsoToDateTime(Text, hasZone);
}

QDateTime LocalClockToInstant(const QDate &Date, const QTime &Time) {
  if (!Date.isValid() || !Time.isValid()) return QDateTime();
  // The clock read as if it were UTC; subtracting the zone's offset gives the instant. A day is
  // longer than a zone's offset, so the two probes below fall on either side of the wanted
  // instant.
  const qint64 naive = QDateTime(Date, Time, Qt::UTC).toSecsSinceEpoch();
  // The offsets a day before and a day after: a zone changes at most once in between.
  const int before = localOffsetAt(naive - kSecondsPerDay);
  const int after = localOffsetAt(naive + kSecondsPerDay);
  qint64 best = naive - before;
  bool found = false;
  // Take a zone going from +1 to +2 hours at 02:00. For 02:30 the candidates are 01:30 and 00:30
  // UTC, which show 03:30 and 01:30, so neither matches and the first stays. On the way back 02:30
  // matches at 00:30 and 01:30 UTC, and the smaller one wins.
  for (const int offset : {before, after}) {
    const qint64 candidate = naive - offset;
    if (showsClock(candidate, Date, Time) && (!found || candidate < best)) {
      best = candidate;
      found = true;
    }
  }
  // Not found: the clock skips this time; the offset before the change moves it on.
  return QDateTime::fromSecsSinceEpoch(best);
}

int LocalClockOffset(const QDate &Date, const QTime &Time) {
  const QDateTime instant = LocalClockToInstant(Date, Time);
  if (!instant.isValid()) return 0;
  const qint64 naive = QDateTime(Date, Time, Qt::UTC).toSecsSinceEpoch();
  return int(naive - instant.toSecsSinceEpoch());
}

QString DateTimeToIso(bool UseTimeZone, const QDateTime &Value) {
  if (!Value.isValid()) return QString();
  const QDate date = Value.date();
  // Milliseconds are dropped, since LocalClockToInstant matches whole seconds.
  const QTime time = QTime(Value.time().hour(), Value.time().minute(), Value.time().second());
  QString text = date.toString(QStringLiteral("yyyy-MM-dd")) + u'T' + time.toString(QStringLiteral("HH:mm:ss"));
  if (!UseTimeZone) return text;
  const int offset = LocalClockOffset(date, time);
  if (offset == 0) return text + u'Z';
  // The sign is written apart, so the split works on the absolute value: -12600 is 210 minutes,
  // hence "-03:30".
  const int minutes = qAbs(offset) / kSecondsPerOffsetMinute;
  return text + (offset < 0 ? u'-' : u'+') + QStringLiteral("%1:%2")
                                                   .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                                                   .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

quint32 DurationToSeconds(const QString &Text) {
  if (!Text.startsWith(u'P', Qt::CaseInsensitive)) return 0;
  const QString s = Text.mid(1).toUpper();
  qint64 total = 0;
  bool inTime = false;
  int i = 0;
  while (i < s.size()) {
    if (s.at(i) == u'T') {
      inTime = true;
      ++i;
      continue;
    }
    const int start = i;
    while (i < s.size() && isDigit(s.at(i))) ++i;
    // At most 12 digits are taken, so the number times the largest factor, the 604800 seconds of a
    // week, fits into 64 bits.
    const qint64 number = s.mid(start, qMin(i - start, 12)).toLongLong();
    // A fraction (of seconds) is cut off.
    if (i < s.size() && (s.at(i) == u'.' || s.at(i) == u',')) {
      ++i;
      while (i < s.size() && isDigit(s.at(i))) ++i;
    }
    if (i >= s.size() || i == start) break;  // no number, or a number without unit
    const QChar unit = s.at(i++);
    // A unit on the wrong side of the "T" keeps factor 0 and adds nothing: P1M is a month and
    // gives 0, PT1M gives 60.
    qint64 factor = 0;
    if (!inTime && unit == u'D') factor = kSecondsPerDay;
    else if (!inTime && unit == u'W') factor = kDaysPerWeek * kSecondsPerDay;
    else if (inTime && unit == u'H') factor = kSecondsPerHour;
    else if (inTime && unit == u'M') factor = kSecondsPerMinute;
    else if (inTime && unit == u'S') factor = 1;
    // Years and months (before "T") have no fixed length and are not counted.
    total += number * factor;
    if (total > std::numeric_limits<quint32>::max()) return std::numeric_limits<quint32>::max();
  }
  return quint32(total);
}

QString SecondsToDuration(quint32 Seconds) {
  if (Seconds == 0) return QString();
  const quint32 days = Seconds / kSecondsPerDay;
  quint32 rest = Seconds % kSecondsPerDay;
  QString text = QStringLiteral("P");
  if (days > 0) text += QString::number(days) + u'D';
  // Whole days end here, because a "T" must be followed by a time part: 172800 gives P2D.
  if (rest == 0) return text;
  text += u'T';
  const quint32 hours = rest / kSecondsPerHour;
  rest %= kSecondsPerHour;
  const quint32 minutes = rest / kSecondsPerMinute;
  const quint32 seconds = rest % kSecondsPerMinute;
  if (hours) text += QString::number(hours) + u'H';
  if (minutes) text += QString::number(minutes) + u'M';
  if (seconds) text += QString::number(seconds) + u'S';
  return text;
}
