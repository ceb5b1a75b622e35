#pragma once
// When a task's schedule starts it: the one calculation that the runner and
// the wrappers (next run time, missed runs) share.
//
// Calendar triggers run at the clock time of their start boundary on the days
// their schedule picks, from the start boundary's date on:
//  - daily: every DaysInterval days counted from the start date;
//  - weekly: on the chosen weekdays of every WeeksInterval-th week, weeks
//    running Sunday to Saturday and counted from the week of the start date;
//  - monthly: on the chosen days of the chosen months ("last day" included; a
//    day the month does not have is passed over);
//  - monthly on weekdays: on the chosen weekdays in the chosen weeks of the
//    chosen months, the n-th week holding the month's days 7n-6 to 7n and the
//    last week the month's last seven days.
// A time trigger runs once, at its start boundary. A boundary without a
// time-zone designator is local clock time (see LocalClockToInstant for the
// hour that clocks skip or repeat); with one, the days are counted and the
// clock time kept in that fixed offset. Each such start is repeated every
// repetition interval for the repetition duration (indefinitely: until the
// next start, or for ever after a time trigger), in elapsed time, so an
// hourly repetition runs twice in the hour that clocks repeat. Nothing starts
// at or after the end boundary, and a disabled trigger never starts.
// Other trigger kinds (logon, resume, boot, ...) start on events, not on time:
// they have no next run time here.
#include "TaskDefinition.h"

#include <QDateTime>

// How far ahead a schedule is searched for its next start.
inline constexpr int kNextRunSearchDays = 12 * 366;

// The first start of the trigger strictly after After; invalid when there is none.
QDateTime NextTriggerTime(const TTaskTriggerData &Trigger, const QDateTime &After);

// The first start of any enabled time-based trigger of the definition strictly
// after After; invalid when the task is disabled or has none.
QDateTime NextRunTime(const TTaskDefinition &Definition, const QDateTime &After);

// The starts of the trigger in (After, Until], at most Limit of them.
QVector<QDateTime> TriggerTimesBetween(const TTaskTriggerData &Trigger, const QDateTime &After,
                                       const QDateTime &Until, int Limit);

// True when the trigger starts on time (time and calendar triggers).
bool IsTimeTrigger(const TTaskTriggerData &Trigger);

// True for an event trigger that waits for the computer to wake up (its
// query names the kernel's power events); the runner starts it on a resume.
bool IsResumeTrigger(const TTaskTriggerData &Trigger);
