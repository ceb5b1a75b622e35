#pragma once
// The options of a device backup as Pocketsafe's settings file and its task
// files both keep them:
//   [Config]     Overwrite (0 older, 1 all, 2 none), ArchBit, Compress,
//                CompressAsZip, NoCompTypes (comma list, "#" for none)
//   [FileFilter] Regular, FilterMode (0 off, 1 include, 2 exclude), Filter
//   [TimeSlot]   TimeMode (0 to 6), Days, DayTime, DateFrom, DateTo (the
//                locale's short time and date texts)
// The destination is kept apart: a task file names it, the settings file
// keeps the destination history instead.
#include "DeviceRunOptions.h"

#include <QDate>
#include <QString>

class TMemIniFile;

namespace DeviceKey {
inline const QString Config = QStringLiteral("Config");
inline const QString FileFilter = QStringLiteral("FileFilter");
inline const QString TimeSlot = QStringLiteral("TimeSlot");
}  // namespace DeviceKey

// The range of the "days" of a time slot, as the window offers it.
inline constexpr int MinTimeSlotDays = 1;
inline constexpr int MaxTimeSlotDays = 9999;
// The no-compression list "NoCompTypes" when it is empty.
inline constexpr char EmptyTypeList[] = "#";

// The time slot a new window and a reset start with: everything, from today
// less twelve months to today, 06:00, seven days.
TTimePeriod DefaultTimePeriod(const QDate &Today);

// Reads the options over Options: what a file does not hold gets the fixed
// default, except the no-compression list and the time slot's days and mode,
// which keep what Options holds. A value out of range is taken as its default;
// a date or time that cannot be read sets the mode to "All" (the values read
// before it stay). A filter expression that the filter refuses is left out.
// Today is the day two-digit years are read around.
void ReadDeviceOptions(const TMemIniFile &Ini, TDeviceRunOptions &Options, const QDate &Today);
// Writes the keys in the order above.
void WriteDeviceOptions(TMemIniFile &Ini, const TDeviceRunOptions &Options);

// A comma list of extensions as the window keeps it: sorted, without
// duplicates (regardless of case), without dots or blanks.
QString NormalizeTypeList(const QString &CommaList);
