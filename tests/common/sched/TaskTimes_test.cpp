// The date-time and duration texts of task files.
#include "sched/TaskTimes.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Checks the conversions between seconds and duration texts, and between clock times and ISO
// date-time texts, mostly through tables of inputs and expected values. Tests that depend on a
// time zone hold a scope object that sets TZ and calls tzset, and undoes this at the end of its
// block. The zone belongs to the whole process, so each scope must end before the next begins.
struct TTzScope {
  bvtest::ScopedEnv Env;
  explicit TTzScope(const char *Tz) : Env("TZ", Tz) { ::tzset(); }
  ~TTzScope() {
    // Env's own destructor runs only after this body, so without the call here tzset would read
    // the test's zone once more.
    Env.unset();
    ::tzset();
  }
};

// Parts add up, as in P1DT12H: 86400 + 43200 = 129600. Malformed texts and years give 0, a
// fraction is cut off, and a sum too large for 32 bits stops at the highest value.
TEST(TaskTimes, DurationsKeepWhatLiesBelowADay) {
  struct {
    const char *Text;
    quint32 Seconds;
  } rows[] = {{"PT1H30M", 5400}, {"P2D", 172800}, {"P1DT12H", 129600}, {"PT0S", 0},  {"P1W", 604800},
              {"p1dt1s", 86401}, {"PT72H", 259200}, {"", 0},           {"1D", 0},     {"P1Y", 0},
              {"PT1.5S", 1},     {"PT", 0},         {"PTH", 0},        {"P99999999999999D", 0xFFFFFFFFu}};
  for (const auto &r : rows) EXPECT_EQ(DurationToSeconds(QString::fromLatin1(r.Text)), r.Seconds) << r.Text;
}

TEST(TaskTimes, SecondsBecomeDurationsThatReadBack) {
  struct {
    quint32 Seconds;
    const char *Text;
  } rows[] = {{0, ""}, {90, "PT1M30S"}, {3600, "PT1H"}, {86399, "PT23H59M59S"}, {90000, "P1DT1H"},
              {108000, "P1DT6H"}, {259200, "P3D"}, {86401, "P1DT1S"}};
  for (const auto &r : rows) {
    EXPECT_EQ(SecondsToDuration(r.Seconds), QString::fromLatin1(r.Text)) << r.Seconds;
    // Zero becomes an empty text, which must read back as 0 too.
    EXPECT_EQ(DurationToSeconds(SecondsToDuration(r.Seconds)), r.Seconds);
  }
}

TEST(TaskTimes, StartTextsGiveTheClockTimeAsWritten) {
  // Starts as true so that the first call has to clear it.
  bool zone = true;
  EXPECT_EQ(IsoToDateTime(QStringLiteral("2024-03-01T06:30:00"), zone), QDateTime(QDate(2024, 3, 1), QTime(6, 30)));
  EXPECT_FALSE(zone);
  EXPECT_EQ(IsoToDateTime(QStringLiteral("2024-03-01T06:30:00+01:00"), zone), QDateTime(QDate(2024, 3, 1), QTime(6, 30)));
  EXPECT_TRUE(zone);
  EXPECT_EQ(IsoToDateTime(QStringLiteral("2024-03-01T06:30:00.000"), zone), QDateTime(QDate(2024, 3, 1), QTime(6, 30)));
  EXPECT_FALSE(zone) << "a fraction of a second is no time zone";
  EXPECT_FALSE(IsoToDateTime(QStringLiteral("2024-02-30T00:00:00"), zone).isValid());
  EXPECT_FALSE(IsoToDateTime(QString(), zone).isValid());
  QString s = QStringLiteral("ab70000x12");
  // Leading letters are skipped and the digits taken out of s; 70000 wraps to 4464 in 16 bits.
  EXPECT_EQ(ReadNextNumber(s), quint16(70000 % 65536));
  EXPECT_EQ(s, QStringLiteral("x12"));
}

TEST(TaskTimes, OffsetIsTheOneValidAtTheTimeWritten) {
  {
    TTzScope tz("Europe/Berlin");
    // Written in any season, a summer date carries the summer offset.
    EXPECT_EQ(DateTimeToIso(true, QDateTime(QDate(2024, 7, 1), QTime(6, 30))), QStringLiteral("2024-07-01T06:30:00+02:00"));
    EXPECT_EQ(DateTimeToIso(true, QDateTime(QDate(2024, 1, 1), QTime(6, 30))), QStringLiteral("2024-01-01T06:30:00+01:00"));
    EXPECT_EQ(DateTimeToIso(false, QDateTime(QDate(2024, 1, 1), QTime(6, 30, 5))), QStringLiteral("2024-01-01T06:30:05"));
  }
  {
    TTzScope tz("America/New_York");
    EXPECT_EQ(DateTimeToIso(true, QDateTime(QDate(2024, 1, 1), QTime(6, 30))), QStringLiteral("2024-01-01T06:30:00-05:00"));
  }
  {
    TTzScope tz("UTC");
    EXPECT_EQ(DateTimeToIso(true, QDateTime(QDate(2024, 1, 1), QTime(6, 30))), QStringLiteral("2024-01-01T06:30:00Z"));
  }
  EXPECT_EQ(DateTimeToIso(true, QDateTime()), QString());
}

TEST(TaskTimes, ClockTimesInTheChangesOfTheClock) {
  TTzScope tz("Europe/Berlin");
  // The skipped 02:30 moves on to 03:30; the repeated one is the first.
  EXPECT_EQ(LocalClockToInstant(QDate(2024, 3, 31), QTime(2, 30)).toUTC().time(), QTime(1, 30));
  // The first 02:30 is still at +02:00, thus 00:30 UTC; the second would be 01:30 UTC.
  EXPECT_EQ(LocalClockToInstant(QDate(2024, 10, 27), QTime(2, 30)).toUTC().time(), QTime(0, 30));
  EXPECT_EQ(LocalClockOffset(QDate(2024, 10, 27), QTime(2, 30)), 7200);
}

}  // namespace
