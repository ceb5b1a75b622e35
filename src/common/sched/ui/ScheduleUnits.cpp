/*
 * Converts delays, repetitions, run-time limits and weekday sets between their stored form and
 * what the controls show. The "From" functions choose a unit for a stored number, the "UnitRange"
 * functions give the range for a unit the user picks, and the remaining ones compute the stored
 * number again.
 */
#include "sched/ui/ScheduleUnits.h"

namespace {

constexpr int kSecsPerMinute = 60;
constexpr int kSecsPerHour = 3600;
constexpr int kMinutesPerHour = 60;
constexpr int kMinutesPerDay = 1440;
constexpr int kMinutesPerWeek = 7 * kMinutesPerDay;
// From twelve hours on a delay is shown in hours; below half an hour in seconds.
constexpr quint32 kDelayHoursFrom = 12 * kSecsPerHour;
constexpr quint32 kDelaySecondsBelow = 30 * kSecsPerMinute;
constexpr int kSundayBit = 1;
constexpr quint32 kWizardSundayBit = 64;
constexpr quint32 kAllDays = 127;

}  // namespace

TUnitRange DelayUnitRange(int Unit) {
  switch (Unit) {
    case duHours: return {duHours, 24, 1, 1};
    case duMinutes: return {duMinutes, 719, 1, 10};
    default: return {duSeconds, 599, 30, 10};
  }
}

TUnitRange DelayFromSeconds(quint32 Seconds) {
  // 0 is a multiple of an hour and shows as 0 hours. From 43200 seconds on the rest is dropped:
  // 45000 shows as 12 hours.
  if (Seconds % kSecsPerHour == 0 || Seconds >= kDelayHoursFrom) {
    TUnitRange r = DelayUnitRange(duHours);
    r.Value = int(Seconds / kSecsPerHour);
    return r;
  }
  // 90 seconds stay seconds, whereas 1830 fall through to minutes and show as 30.
  if (Seconds % kSecsPerMinute != 0 && Seconds < kDelaySecondsBelow) {
    TUnitRange r = DelayUnitRange(duSeconds);
    r.Value = int(Seconds);
    return r;
  }
  TUnitRange r = DelayUnitRange(duMinutes);
  r.Value = int(Seconds / kSecsPerMinute);
  return r;
}

quint32 DelaySeconds(bool Enabled, int Value, int Unit) {
  // Testing the sign here keeps a negative value from wrapping round in the cast to quint32.
  if (!Enabled || Value <= 0) return 0;
  switch (Unit) {
    case duHours: return quint32(Value) * kSecsPerHour;
    case duMinutes: return quint32(Value) * kSecsPerMinute;
    default: return quint32(Value);
  }
}

TUnitRange RepeatUnitRange(int Unit) {
  return Unit == ruMinutes ? TUnitRange{ruMinutes, 1439, 30, 10} : TUnitRange{ruHours, 167, 1, 1};
}

TUnitRange RepeatFromMinutes(int Minutes) {
  // 90 shows as 90 minutes, 120 as 2 hours and 0 as 0 hours.
  if (Minutes % kMinutesPerHour != 0) return {ruMinutes, 1439, Minutes, 10};
  return {ruHours, 167, Minutes / kMinutesPerHour, 1};
}

TUnitRange LimitUnitRange(int Unit) {
  switch (Unit) {
    case luDays: return {luDays, 3650, 3, 1};
    case luHours: return {luHours, 167, 6, 1};
    default: return {luMinutes, 1439, 30, 10};
  }
}

TUnitRange LimitFromMinutes(int Minutes) {
  // A limit read from a task shows at most a year in days.
  constexpr int kShownDaysMax = 365;
  if (Minutes % kMinutesPerDay == 0 || Minutes >= kMinutesPerWeek)
    return {luDays, kShownDaysMax, Minutes / kMinutesPerDay, 1};
  // 90 shows in minutes and 1500 as 25 hours. 1530 is past a day, so it also shows as 25 hours and
  // loses its half hour.
  if (Minutes % kMinutesPerHour != 0 && Minutes < kMinutesPerDay) return {luMinutes, 1439, Minutes, 10};
  return {luHours, 167, Minutes / kMinutesPerHour, 1};
}

int RepeatMinutes(int Value, int Unit) { return Unit == ruHours ? Value * kMinutesPerHour : Value; }

int LimitMinutes(int Value, int Unit) {
  switch (Unit) {
    case luDays: return Value * kMinutesPerDay;
    case luHours: return Value * kMinutesPerHour;
    default: return Value;
  }
}

quint32 DaysToWizardOrder(quint32 Days) {
  // Monday to Saturday move down one place and Sunday goes from the bottom to the top: Sunday and
  // Monday, 3, become 1 | 64 = 65.
  quint32 d = (Days & kAllDays) >> 1;
  if (Days & kSundayBit) d |= kWizardSundayBit;
  return d;
}

quint32 DaysToSchedulerOrder(quint32 Days) {
  // The shift pushes the wizard's Sunday to 128, which the mask removes; the next line puts it
  // back as bit 0. So 65 becomes 2 | 1 = 3.
  quint32 d = (Days << 1) & kAllDays;
  if (Days & kWizardSundayBit) d |= kSundayBit;
  return d;
}
