#pragma once
// The numbers behind the schedule controls: a delay, repetition or run-time
// limit is shown as a number with a unit, each unit with its own range and
// step; and the two orders of weekdays (the task's from Sunday, the wizard's
// weekday list from Monday). Kept apart from the forms so that the rules can
// be checked without a window.
#include <QtGlobal>

// A number edit's unit and range: the unit's position in its unit list, the
// largest value, the value shown, and the step of the arrows.
struct TUnitRange {
  int Unit = 0;
  int Max = 0;
  int Value = 0;
  int Step = 1;
};

// Delays of the wizard: "hour(s)", "minute(s)", "seconds(s)".
enum TDelayUnit { duHours = 0, duMinutes, duSeconds };
// The range a delay edit gets when its unit is chosen.
TUnitRange DelayUnitRange(int Unit);
// How a delay of Seconds is shown: hours for a multiple of an hour or from
// twelve hours on, seconds when it is no multiple of a minute and below half
// an hour, else minutes.
TUnitRange DelayFromSeconds(quint32 Seconds);
// Seconds of a delay shown as Value in Unit; 0 when the delay is off.
quint32 DelaySeconds(bool Enabled, int Value, int Unit);

// Repetition interval and duration: "hour(s)", "minute(s)".
enum TRepeatUnit { ruHours = 0, ruMinutes };
TUnitRange RepeatUnitRange(int Unit);
// Minutes that are no multiple of an hour in minutes, else in hours.
TUnitRange RepeatFromMinutes(int Minutes);

// Run-time limit: "day(s)", "hour(s)", "minute(s)".
enum TLimitUnit { luDays = 0, luHours, luMinutes };
TUnitRange LimitUnitRange(int Unit);
// Days for a multiple of a day or from a week on, minutes for less than a day
// that is no multiple of an hour, else hours.
TUnitRange LimitFromMinutes(int Minutes);
// Minutes of a repetition (TRepeatUnit) or limit (TLimitUnit) value.
int RepeatMinutes(int Value, int Unit);
int LimitMinutes(int Value, int Unit);

// Weekday bit sets: the task's from Sunday (bit 0) to Saturday (bit 6), the
// wizard's weekday list from Monday (bit 0) to Sunday (bit 6).
quint32 DaysToWizardOrder(quint32 Days);
quint32 DaysToSchedulerOrder(quint32 Days);
