// The reports of a run through the suite's message dialog and the system log.
#include "planer/PlanerReports.h"

#include "BorvaneStandIn.h"
#include "ui/forms/BvDialog.h"
#include "Clock.h"
#include "platform/PlanerUtils.h"
#include "ui/forms/ShowMessageDlg.h"
#include "SyslogReceiver.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

namespace {

// Queued answers and the message log outlive a single test, so they are emptied first: a leftover
// answer would reply to the wrong box, and a leftover entry would spoil the counts. The clock is
// reset because a test may have set it.
class PlanerReports : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearMessageAnswers();
    TakeMessageLog();
  }
  void TearDown() override {
    ClearMessageAnswers();
    Clock::Reset();
  }
  TPlanerReporter Reporter;
};

TEST_F(PlanerReports, BoxesGoThroughTheMessageDialog) {
  // Answers are used up in the order of the boxes: the information and the error box take mrClose,
  // then mrYes makes the first Confirm true and mrNo the second false.
  QueueMessageAnswer(mrClose);
  QueueMessageAnswer(mrClose);
  QueueMessageAnswer(mrYes);
  QueueMessageAnswer(mrNo);
  Reporter.InfoBox(QStringLiteral("Backup started\r\nStep: 1"), 9);
  Reporter.ErrorBox(QStringLiteral("Error"));
  EXPECT_TRUE(Reporter.Confirm(QStringLiteral("Run again?")));
  EXPECT_FALSE(Reporter.Confirm(QStringLiteral("Run again?")));

  const QList<TMessageRequest> log = TakeMessageLog();
  ASSERT_EQ(log.size(), 4);
  EXPECT_EQ(log.at(0).Type, mdtInformation);
  EXPECT_EQ(log.at(0).Delay, 9);
  EXPECT_EQ(log.at(0).Message, QStringLiteral("Backup started\r\nStep: 1"));
  EXPECT_EQ(log.at(1).Type, mdtError);
  // ErrorBox is given no delay and passes on 0, while the 9 given to InfoBox arrives unchanged.
  EXPECT_EQ(log.at(1).Delay, 0);
  EXPECT_EQ(log.at(2).Type, mdtConfirm);
  EXPECT_FALSE(log.at(0).Shown);
}

TEST_F(PlanerReports, EventsGoToTheSystemLog) {
  // The receiver has to be listening before the events are reported, or there would be nothing to
  // read back below.
  bvtest::SyslogReceiver log(bvtest::newTempDir() + QStringLiteral("/log"));
  ASSERT_TRUE(log.isBound());
  ASSERT_TRUE(EventSourceExists(BvEventSource));
  Reporter.ReportEvent(EVENTLOG_INFORMATION_TYPE, PlanerEvent::BackupStarted,
                       {QStringLiteral("Daily"), QStringLiteral("/t/a.buj"), QStringLiteral("Full"), QStringLiteral("1")});
  // With no texts to add, the entry ends after the category, without the colon that introduces
  // them.
  Reporter.ReportEvent(EVENTLOG_ERROR_TYPE, PlanerEvent::ProgramNotFound, {});
  const QString info = QString::fromUtf8(log.receive());
  const QString error = QString::fromUtf8(log.receive());
  // <PRI> of facility user: 8 + severity (6 information, 3 error).
  EXPECT_TRUE(info.startsWith(QStringLiteral("<14>"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral(" Borvane[")));
  EXPECT_TRUE(info.endsWith(QStringLiteral("event 0x40000017, category 2: Daily | /t/a.buj | Full | 1"))) << info.toStdString();
  EXPECT_TRUE(error.startsWith(QStringLiteral("<11>"))) << error.toStdString();
  EXPECT_TRUE(error.endsWith(QStringLiteral("event 0xC0000016, category 2"))) << error.toStdString();
}

TEST_F(PlanerReports, UnattendedRunWritesItsEntries) {
  bvtest::SyslogReceiver log(bvtest::newTempDir() + QStringLiteral("/log"));
  bvtest::BorvaneStandIn standIn;
  const QString dir = bvtest::newTempDir();
  const QString task = dir + QStringLiteral("/Daily.buj");
  bvtest::writeFile(task, "");
  // The same schedule goes into the settings file and into the runner's list, since this test
  // fills the runner by hand instead of through TPlanerProgram.
  TSchedTask s;
  s.SName = QStringLiteral("Daily");
  s.Task = task;
  s.Cycles = 3;
  s.Steps = 5;
  TPlanerSettings st;
  st.Schedules = {s};
  WritePlanerSettings(dir + QStringLiteral("/BvPlaner.ini"), st);

  TScheduleRunner runner(&Reporter);
  runner.BvPath = standIn.install(dir + QStringLiteral("/bin"));
  runner.IniName = dir + QStringLiteral("/BvPlaner.ini");
  // The lower-case name still finds the schedule, and the log entry shows the stored spelling
  // "Daily".
  runner.SchedName = QStringLiteral("daily");
  runner.IsBatch = true;
  runner.EventLogAvailable = EventSourceExists(BvEventSource);
  runner.Schedules = st.Schedules;
  // The clock stands still at this day for both checks, which makes the second one a repeat on the
  // same day.
  Clock::SetNow(QDateTime(QDate(2024, 3, 4), QTime(2, 0)));
  EXPECT_TRUE(runner.CheckSchedule());
  EXPECT_TRUE(standIn.waitForCalls(1));
  EXPECT_TRUE(QString::fromUtf8(log.receive()).endsWith(
      QStringLiteral("event 0x40000017, category 2: Daily | ") + task + QStringLiteral(" | Full | 1")));

  // The second run of the day is only noted.
  EXPECT_TRUE(runner.CheckSchedule());
  EXPECT_TRUE(QString::fromUtf8(log.receive()).endsWith(
      QStringLiteral("event 0x40000018, category 2: Daily | ") + task));
  // The second check returned true without starting the program again, so true does not mean that
  // a backup was started.
  EXPECT_EQ(standIn.calls().size(), 1);
  EXPECT_TRUE(TakeMessageLog().isEmpty());
}

}  // namespace
