#pragma once
// The texts that describe a trigger's schedule to the user: lists of
// weekdays, weeks, days and months, intervals, and the one-line description
// of a trigger (TriggerString) that the task list shows.
#include "TaskDefinition.h"

#include <QDateTime>
#include <QString>

// Empty for a time before 1 January 2000, else the suite's date and time text.
QString TaskTimeToText(const QDateTime &Value);
// "HH:mm" of Value.
QString ShortTimeText(const QDateTime &Value);

// The lists are joined with ", ".
// The locale's long weekday names for bits 0 (Sunday) to 6.
QString DaysOfWeekText(quint32 Days);
// "First", "Second", "Third", "Fourth", "Last" for bits 0 to 4.
QString WeeksOfMonthText(quint32 Weeks);
// The numbers 1 to 31 for bits 0 to 30 and "Last" for bit 31.
QString DaysOfMonthText(quint32 Days);
// The locale's long month names for bits 0 to 11.
QString MonthsOfYearText(quint32 Months);
// "every day", "every %u days" from a day on; else by the largest unit that is
// not 0: "every hour"/"every %u hours", minutes, seconds.
QString IntervalText(quint32 Seconds);
// An amount with its unit as IntervalText picks it: "2 days", "1 hour", "30 minutes".
QString DurationAmountText(quint32 Seconds);

// The description of a trigger: "At 07:00 every 3 days", "At logon of any
// user", ... followed, when it repeats, by the repetition clause.
QString TriggerDescription(const TTaskTriggerData &Trigger);
