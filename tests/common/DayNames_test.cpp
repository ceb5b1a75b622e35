// Weekday names in the suite's locale.
#include "DayNames.h"

#include "ProgramIdentity.h"

#include <gtest/gtest.h>

#include <QLocale>

TEST(DayNames, IsoDaysFromTheSuiteLocale) {
  // The locale is a global, so it is put back at the end for the other tests.
  const QLocale old = SuiteFormatSettings;
  SuiteFormatSettings = QLocale(QLocale::English, QLocale::UnitedStates);
  const char *shortNames[] = {"", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  // Only 1 (Monday) to 7 (Sunday) have a short name; anything else gives an empty text.
  for (int day = 0; day <= 7; ++day) EXPECT_EQ(ShortDayName(day), QString::fromLatin1(shortNames[day])) << day;
  EXPECT_EQ(ShortDayName(8), QString());
  EXPECT_EQ(ShortDayName(-1), QString());

  struct Case {
    int day;
    bool isLong;
    const char *name;
  };
  // LongDayName wraps round the week instead: 0 becomes 7, 8 becomes 1 and -1 becomes 6.
  const Case cases[] = {{7, true, "Sunday"}, {0, true, "Sunday"},    {1, true, "Monday"}, {6, true, "Saturday"},
                        {8, true, "Monday"}, {-1, true, "Saturday"}, {3, false, "Wed"},   {7, false, "Sun"}};
  for (const Case &c : cases) EXPECT_EQ(LongDayName(c.day, c.isLong), QString::fromLatin1(c.name)) << c.day;

  SuiteFormatSettings = QLocale(QLocale::German, QLocale::Germany);
  EXPECT_EQ(LongDayName(1, true), QStringLiteral("Montag"));
  // Taken from QLocale, as the spelling of short names depends on its locale data.
  EXPECT_EQ(ShortDayName(7), QLocale(QLocale::German).dayName(7, QLocale::ShortFormat));
  SuiteFormatSettings = old;
}
