#include "DayNames.h"

#include "ProgramIdentity.h"

#include <QLocale>

namespace {
// QLocale counts the week from Monday to Sunday, as ISO does.
constexpr int kFirstIsoDay = Qt::Monday;
constexpr int kLastIsoDay = Qt::Sunday;
constexpr int kDaysPerWeek = 7;
}  // namespace

QString ShortDayName(int Day) {
  if (Day < kFirstIsoDay || Day > kLastIsoDay) return QString();
  return SuiteFormatSettings.dayName(Day, QLocale::ShortFormat);
}

QString LongDayName(int Day, bool Long) {
  // Day mod 7 counts from Sunday (0).
  const int fromSunday = ((Day % kDaysPerWeek) + kDaysPerWeek) % kDaysPerWeek;
  const int isoDay = fromSunday == 0 ? kLastIsoDay : fromSunday;
  return SuiteFormatSettings.dayName(isoDay, Long ? QLocale::LongFormat : QLocale::ShortFormat);
}
