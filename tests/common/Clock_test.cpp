// The suite's clock: a fixed instant holds for every reader until it is
// released, and is always given back as local time.
#include "Clock.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QTimeZone>

#include <atomic>

namespace {

// The fixed instant belongs to the whole process; releasing it in TearDown also covers tests that
// stop early at a failed ASSERT.
class ClockTest : public ::testing::Test {
 protected:
  void TearDown() override { Clock::Reset(); }
};

TEST_F(ClockTest, FollowsTheSystemClockUntilFixed) {
  EXPECT_FALSE(Clock::IsFixed());
  const QDateTime before = QDateTime::currentDateTime();
  const QDateTime now = Clock::Now();
  const QDateTime after = QDateTime::currentDateTime();
  // Two direct readings enclose the clock's own, so no tolerance is needed.
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
  EXPECT_EQ(now.timeSpec(), Qt::LocalTime);
}

TEST_F(ClockTest, AFixedInstantHoldsForEveryReaderUntilReset) {
  // The last second of a year: if time ran on or a zone were applied, the date would change too.
  const QDateTime fixed(QDate(2024, 12, 31), QTime(23, 59, 59));
  Clock::SetNow(fixed);
  EXPECT_TRUE(Clock::IsFixed());
  EXPECT_EQ(Clock::Now(), fixed);
  EXPECT_EQ(Clock::Today(), QDate(2024, 12, 31));

  // Worker threads read the same instant.
  std::atomic<bool> same{false};
  QThread *worker = QThread::create([&] { same = Clock::Now() == fixed; });
  worker->start();
  // The worker must have ended before it is deleted, and before its result is read.
  ASSERT_TRUE(worker->wait());
  delete worker;
  EXPECT_TRUE(same);

  Clock::Reset();
  EXPECT_FALSE(Clock::IsFixed());
  EXPECT_GT(Clock::Now().date().year(), 2024);
}

TEST_F(ClockTest, AnInstantGivenInAnotherZoneIsReadAsLocalTime) {
  const QDateTime utc(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC);
  Clock::SetNow(utc);
  const QDateTime now = Clock::Now();
  EXPECT_EQ(now.timeSpec(), Qt::LocalTime);
  EXPECT_EQ(now.toMSecsSinceEpoch(), utc.toMSecsSinceEpoch());  // the same instant

  const QDateTime tokyo(QDate(2025, 1, 1), QTime(0, 30), QTimeZone("Asia/Tokyo"));
  // Without zone data for Tokyo the date is invalid and the case is skipped. Otherwise 00:30 there
  // is 15:30 UTC on the day before.
  if (tokyo.isValid()) {
    Clock::SetNow(tokyo);
    EXPECT_EQ(Clock::Now().toMSecsSinceEpoch(), tokyo.toMSecsSinceEpoch());
    EXPECT_EQ(Clock::Now().timeSpec(), Qt::LocalTime);
  }
}

TEST_F(ClockTest, AnInvalidInstantReturnsToTheSystemClock) {
  Clock::SetNow(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
  // An invalid date-time acts like Reset.
  Clock::SetNow(QDateTime());
  EXPECT_FALSE(Clock::IsFixed());
  EXPECT_NE(Clock::Today(), QDate(2020, 1, 1));
}

}  // namespace
