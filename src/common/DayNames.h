#pragma once
// Weekday names in the suite's locale (SuiteFormatSettings of ProgramIdentity.h),
// for the two ways the suite counts days: ISO days from Monday (1) to Sunday
// (7), and days counted from Sunday (0).
#include <QString>

// The locale's short weekday name for ISO day 1 (Monday) to 7 (Sunday); empty
// for 0 (not a weekly schedule) and for any other value.
QString ShortDayName(int Day);
// The long (Long false: short) weekday name of day (Day mod 7), 0 being Sunday:
// ISO day 7 and 0 both give Sunday, 1 Monday.
QString LongDayName(int Day, bool Long);
