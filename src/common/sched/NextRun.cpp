/*
 * Works out when a task's time triggers fire next. NextRunTime takes the earliest result of
 * NextTriggerTime over a task's triggers, and that builds a TSchedule, which walks the calendar
 * for matching start days and adds the repetitions of each start. Results are strictly later than
 * the given instant, which lets TriggerTimesBetween feed each one back in to get the next. An
 * invalid QDateTime means that there is no run.
 */
#include "NextRun.h"

#include "TaskTimes.h"

namespace {

constexpr int kDaysPerWeek = 7;
constexpr int kNumberedWeeks = 4;
constexpr qint64 kSecondsPerDay = 86400;

// A trigger's schedule, read once.
struct TSchedule {
  // Held by reference, so the trigger must outlive the schedule.
  const TTaskTriggerData &T;
  TTaskTime Start;
  QDateTime End;       // invalid: none
  qint64 Interval = 0;  // repetition, seconds; 0: none
  qint64 Duration = 0;  // 0 with an interval: indefinitely

  explicit TSchedule(const TTaskTriggerData &Trigger) : T(Trigger) {
    ParseTaskTime(T.StartBoundary, Start);
    TTaskTime end;
    if (ParseTaskTime(T.EndBoundary, end)) End = end.Instant();
    Interval = DurationToSeconds(T.RepetitionInterval);
    // Cleared without an interval, as a duration alone repeats nothing.
    Duration = Interval > 0 ? DurationToSeconds(T.RepetitionDuration) : 0;
  }

  // The date of an instant on the trigger's own clock.
  QDate DayOf(const QDateTime &Instant) const {
    // The zone can change the date: for a start at +02:00, 23:00 UTC on 1 May is already 2 May.
    return Start.HasZone ? Instant.toOffsetFromUtc(Start.OffsetSecs).date() : Instant.toLocalTime().date();
  }
  // The start on a day.
  QDateTime BaseOn(const QDate &Day) const {
    if (Start.HasZone) return QDateTime(Day, Start.Time, Qt::OffsetFromUTC, Start.OffsetSecs);
    return LocalClockToInstant(Day, Start.Time);
  }

  // Bit 0 is January, and an empty mask means every month.
  bool MonthMatches(const QDate &D) const { return T.MonthsOfYear == 0 || (T.MonthsOfYear & (1u << (D.month() - 1))); }
  // Qt counts Monday as 1 and Sunday as 7; the remainder moves Sunday to bit 0. An empty mask
  // matches no day.
  bool WeekdayMatches(const QDate &D) const { return T.DaysOfWeek & (1u << (D.dayOfWeek() % kDaysPerWeek)); }

  bool DayMatches(const QDate &D) const {
    if (D < Start.Date) return false;
    switch (T.Kind) {
      // qMax prevents a division by zero. With an interval of 3, a start on 1 May recurs on 4 and
      // 7 May.
      case TASK_TRIGGER_DAILY: return Start.Date.daysTo(D) % qMax(1, T.DaysInterval) == 0;
      case TASK_TRIGGER_WEEKLY: {
        if (!WeekdayMatches(D)) return false;
        const auto sundayOf = [](const QDate &X) { return X.addDays(-(X.dayOfWeek() % kDaysPerWeek)); };
        // Counts calendar weeks beginning on Sunday, not spans of seven days. With a start on
        // Wednesday and an interval of 2, the Monday 12 days later matches.
        const qint64 weeks = sundayOf(Start.Date).daysTo(sundayOf(D)) / kDaysPerWeek;
        return weeks % qMax(1, T.WeeksInterval) == 0;
      }
      case TASK_TRIGGER_MONTHLY: {
        if (!MonthMatches(D)) return false;
        const bool last = (T.DaysOfMonth & kLastDayOfMonthBit) && D.day() == D.daysInMonth();
        return last || (T.DaysOfMonth & (1u << (D.day() - 1)));
      }
      case TASK_TRIGGER_MONTHLYDOW: {
        if (!MonthMatches(D) || !WeekdayMatches(D)) return false;
        // Days 1 to 7 give 0 and 22 to 28 give 3; days from 29 on can match only as the last week.
        const int week = (D.day() - 1) / kDaysPerWeek;
        const bool numbered = week < kNumberedWeeks && (T.WeeksOfMonth & (1u << week));
        const bool last = (T.WeeksOfMonth & kLastWeekOfMonthBit) && D.day() + kDaysPerWeek > D.daysInMonth();
        return numbered || last;
      }
      default: return false;
    }
  }

  // The first run of the start Base after After, before WindowEnd (invalid:
  // no limit) and before the end boundary; invalid when there is none.
  QDateTime FirstRunAfter(const QDateTime &Base, const QDateTime &WindowEnd, const QDateTime &After) const {
    QDateTime run;
    if (Base > After) {
      run = Base;
    } else if (Interval > 0) {
      const qint64 elapsed = Base.secsTo(After);
      // Base 08:00, interval 900 and After 08:20: 1200 / 900 + 1 = 2 intervals, so 08:30. The
      // added one also skips a run exactly at After.
      run = Base.addSecs((elapsed / Interval + 1) * Interval);
    } else {
      return QDateTime();
    }
    if (WindowEnd.isValid() && run >= WindowEnd) return QDateTime();
    if (End.isValid() && run >= End) return QDateTime();
    return run;
  }

  // Where the repetitions of Base end, given the next start.
  QDateTime WindowEnd(const QDateTime &Base, const QDateTime &NextBase) const {
    // The window's end is exclusive, so one second admits just the start itself.
    if (Interval == 0) return Base.addSecs(1);
    if (Duration > 0) return Base.addSecs(Duration);
    return NextBase;  // indefinitely: until the next start (none: for ever)
  }

  // How many days before the day of After a start may lie whose repetitions
  // still reach past After.
  QDate FirstDayToScan(const QDate &AfterDay) const {
    QDate first = AfterDay.addDays(-1);
    if (Interval > 0 && Duration > 0) {
      // A duration of 36 hours goes back 1 + 1 days; the extra day covers the part lost in the
      // division.
      first = AfterDay.addDays(-(Duration / kSecondsPerDay) - 1);
    } else if (Interval > 0) {
      // Indefinitely: from the last start on or before that day.
      for (QDate d = AfterDay; d >= Start.Date && d.daysTo(AfterDay) <= kNextRunSearchDays; d = d.addDays(-1))
        if (DayMatches(d)) return d;
    }
    return qMax(first, Start.Date);
  }

  QDateTime Next(const QDateTime &After) const {
    if (!Start.IsValid()) return QDateTime();
    if (T.Kind == TASK_TRIGGER_TIME) {
      const QDateTime base = Start.Instant();
      return FirstRunAfter(base, WindowEnd(base, QDateTime()), After);
    }
    QDateTime best;
    const auto consider = [&](const QDateTime &Run) {
      if (Run.isValid() && (!best.isValid() || Run < best)) best = Run;
    };
    // A start is evaluated one step late, because its window may end at the next start.
    QDateTime previous;
    const QDate first = FirstDayToScan(DayOf(After));
    // The limit ends the search for patterns that never match, such as 30 February.
    for (QDate day = first; first.daysTo(day) <= kNextRunSearchDays; day = day.addDays(1)) {
      if (!DayMatches(day)) continue;
      const QDateTime base = BaseOn(day);
      if (previous.isValid()) consider(FirstRunAfter(previous, WindowEnd(previous, base), After));
      if (End.isValid() && base >= End) return best;
      previous = base;
      // Later starts cannot beat this one, but a repetition of the previous start, considered
      // above, still can.
      if (base > After) {
        consider(base);
        return best;
      }
    }
    // No further start was found, so indefinite repetitions get no window end.
    if (previous.isValid()) consider(FirstRunAfter(previous, WindowEnd(previous, QDateTime()), After));
    return best;
  }
};

}  // namespace

bool IsTimeTrigger(const TTaskTriggerData &Trigger) {
  // Relies on the time kinds being numbered consecutively.
  return Trigger.Kind >= TASK_TRIGGER_TIME && Trigger.Kind <= TASK_TRIGGER_MONTHLYDOW;
}

QDateTime NextTriggerTime(const TTaskTriggerData &Trigger, const QDateTime &After) {
  if (!Trigger.Enabled || !IsTimeTrigger(Trigger) || !After.isValid()) return QDateTime();
  const QDateTime next = TSchedule(Trigger).Next(After);
  return next.isValid() ? next.toLocalTime() : next;
}

QDateTime NextRunTime(const TTaskDefinition &Definition, const QDateTime &After) {
  if (!Definition.Settings.Enabled) return QDateTime();
  QDateTime best;
  for (const auto &t : Definition.Triggers) {
    const QDateTime next = NextTriggerTime(*t, After);
    if (next.isValid() && (!best.isValid() || next < best)) best = next;
  }
  return best;
}

QVector<QDateTime> TriggerTimesBetween(const TTaskTriggerData &Trigger, const QDateTime &After,
                                       const QDateTime &Until, int Limit) {
  QVector<QDateTime> times;
  QDateTime t = After;
  while (times.size() < Limit) {
    t = NextTriggerTime(Trigger, t);
    // Until itself is included, After is not: hourly runs asked for from 08:00 until 10:00 give
    // 09:00 and 10:00.
    if (!t.isValid() || t > Until) break;
    times.append(t);
  }
  return times;
}

bool IsResumeTrigger(const TTaskTriggerData &Trigger) {
  // Only the event source named in the subscription text is looked at, not which of its events is
  // meant.
  return Trigger.Kind == TASK_TRIGGER_EVENT &&
         (Trigger.Subscription.contains(QLatin1String("Kernel-Power"), Qt::CaseInsensitive) ||
          Trigger.Subscription.contains(QLatin1String("Power-Troubleshooter"), Qt::CaseInsensitive));
}
