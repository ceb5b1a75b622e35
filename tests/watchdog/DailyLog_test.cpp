#include "watchdog/DailyLog.h"

#include "Clock.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

struct ClockGuard {
  explicit ClockGuard(const QDateTime &at) { Clock::SetNow(at); }
  ~ClockGuard() { Clock::Reset(); }
};

TEST(DailyLog, TheDaysFileStartsWithItsMarkAndIsAppendedTo) {
  const QString dir = bvtest::newTempDir("log");
  ClockGuard clock(QDateTime(QDate(2026, 1, 9), QTime(23, 59, 58)));
  const QString name = dir + "/BvWatchdog 2026-01-09.log";
  EXPECT_EQ(TDailyLog::FileNameOf(dir, QDate(2026, 1, 9)), name);

  TDailyLog log;
  ASSERT_TRUE(log.Open(dir));
  EXPECT_EQ(log.FileName(), name);
  log.WriteLine("first ä");
  // Written at once: another reader sees the line while the file is open.
  EXPECT_EQ(bvtest::readFile(name), QByteArray("\xEF\xBB\xBF") + "first \xC3\xA4\r\n");
  log.Close();
  log.WriteLine("lost while closed");
  EXPECT_FALSE(log.IsOpen());

  // A later run of the same day appends, without a second mark.
  TDailyLog again;
  ASSERT_TRUE(again.Open(dir));
  again.WriteLine("second");
  again.Close();
  EXPECT_EQ(bvtest::readFile(name), QByteArray("\xEF\xBB\xBF") + "first \xC3\xA4\r\nsecond\r\n");

  // The next day has its own file.
  Clock::SetNow(QDateTime(QDate(2026, 1, 10), QTime(0, 0, 1)));
  ASSERT_TRUE(again.Open(dir));
  again.WriteLine("third");
  again.Close();
  EXPECT_EQ(bvtest::readFile(dir + "/BvWatchdog 2026-01-10.log"), QByteArray("\xEF\xBB\xBF") + "third\r\n");
}

TEST(DailyLog, AFolderThatCannotHoldTheFileLeavesTheLogClosed) {
  const QString dir = bvtest::newTempDir("log");
  // A file where the folder should be: no one can create anything below it, root included.
  bvtest::writeFile(dir + "/file", "x");
  for (const QString &logDir : {dir + "/file", dir + "/missing", QString()}) {
    SCOPED_TRACE(logDir.toStdString());
    TDailyLog log;
    EXPECT_FALSE(log.Open(logDir));
    EXPECT_FALSE(log.IsOpen());
    log.WriteLine("nowhere");
  }
  EXPECT_EQ(QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"file"});
}

}  // namespace
