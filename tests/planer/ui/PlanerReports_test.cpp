// The reports of a run through the suite's message dialog and the system log.
#include "planer/ui/PlanerReports.h"

#include "BorvaneStandIn.h"
#include "ui/forms/BvDialog.h"
#include "Clock.h"
#include "ProgramIdentity.h"
#include "suite/BvUtils.h"
#include "platform/EventLog.h"
#include "ui/forms/ShowMessageDlg.h"
#include "SyslogReceiver.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

namespace {

// Each test gets its own reporter, but the queue of message answers and the message log are shared
// by the whole program. Both are emptied before a test, so that an answer or entry left by an
// earlier one cannot be taken for its own.
class PlanerReports : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearMessageAnswers();
    TakeMessageLog();
  }
  void TearDown() override {
    ClearMessageAnswers();
    // The unattended test sets a fixed time, which would otherwise stay in force for the tests
    // after it.
    Clock::Reset();
  }
  TPlanerReporter Reporter;
};

TEST_F(PlanerReports, BoxesGoThroughTheMessageDialog) {
  // Each box takes the next answer in the order queued: the two mrClose go to InfoBox and
  // ErrorBox, then mrYes makes the first Confirm true and mrNo the second false.
  QueueMessageAnswer(mrClose);
  QueueMessageAnswer(mrClose);
  QueueMessageAnswer(mrYes);
  QueueMessageAnswer(mrNo);
  Reporter.InfoBox(QStringLiteral("Backup program started\r\nStep: 1"), 9);
  Reporter.ErrorBox(QStringLiteral("Error"));
  EXPECT_TRUE(Reporter.Confirm(QStringLiteral("Run again?")));
  EXPECT_FALSE(Reporter.Confirm(QStringLiteral("Run again?")));

  const QList<TMessageRequest> log = TakeMessageLog();
  ASSERT_EQ(log.size(), 4);
  EXPECT_EQ(log.at(0).Type, mdtInformation);
  EXPECT_EQ(log.at(0).Delay, 9);
  EXPECT_EQ(log.at(0).Message, QStringLiteral("Backup program started\r\nStep: 1"));
  EXPECT_EQ(log.at(1).Type, mdtError);
  // ErrorBox was given no delay and records 0, while the 9 passed to InfoBox arrives unchanged.
  EXPECT_EQ(log.at(1).Delay, 0);
  EXPECT_EQ(log.at(2).Type, mdtConfirm);
  // The question whether to repeat a backup answers No to Enter.
  EXPECT_EQ(log.at(2).DefaultAnswer, mrNo);
  EXPECT_FALSE(log.at(0).Shown);
}

TEST_F(PlanerReports, EventsGoToTheSystemLog) {
  // The receiver has to be listening before the first event is reported.
  bvtest::SyslogReceiver log(bvtest::newTempDir() + QStringLiteral("/log"));
  ASSERT_TRUE(log.isBound());
  Reporter.ReportEvent(EVENTLOG_INFORMATION_TYPE, PlanerEvent::BackupStarted,
                       QStringLiteral("Backup program started for schedule: Daily\r\nBackup task: /t/a.buj"));
  Reporter.ReportEvent(EVENTLOG_ERROR_TYPE, PlanerEvent::ProgramNotFound, BackupProgramNotFoundText());
  // Entries are received in the order they were sent, so the information comes before the error.
  const QString info = QString::fromUtf8(log.receive());
  const QString error = QString::fromUtf8(log.receive());
  // <PRI> of facility user: 8 + severity (6 information, 3 error).
  EXPECT_TRUE(info.startsWith(QStringLiteral("<14>"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral(" Borvane[")));
  // The sentences of the message, on one line.
  EXPECT_TRUE(info.endsWith(QStringLiteral("]: ") + PrgName +
                            QStringLiteral(": Backup program started for schedule: Daily | Backup task: /t/a.buj")))
      << info.toStdString();
  EXPECT_TRUE(error.startsWith(QStringLiteral("<11>"))) << error.toStdString();
  // The expected text goes through EventMessageText as well, so this check does not depend on how
  // lines are joined; the one above spells out the " | ".
  EXPECT_TRUE(error.endsWith(EventMessageText(BackupProgramNotFoundText()))) << error.toStdString();
}

TEST_F(PlanerReports, UnattendedRunWritesItsEntries) {
  bvtest::SyslogReceiver log(bvtest::newTempDir() + QStringLiteral("/log"));
  bvtest::BorvaneStandIn standIn;
  const QString dir = bvtest::newTempDir();
  const QString task = dir + QStringLiteral("/Daily.buj");
  bvtest::writeFile(task, "");
  TSchedTask s;
  s.SName = QStringLiteral("Daily");
  s.Task = task;
  s.Cycles = 3;
  s.Steps = 5;
  TPlanerSettings st;
  st.Schedules = {s};
  // The same list is written to the file and handed to the runner below, as this test creates no
  // TPlanerProgram.
  WritePlanerSettings(dir + QStringLiteral("/BvPlaner.ini"), st);

  TScheduleRunner runner(&Reporter);
  runner.BvPath = standIn.install(dir + QStringLiteral("/bin"));
  runner.IniName = dir + QStringLiteral("/BvPlaner.ini");
  // The lower-case name has to find the schedule "Daily", and the entry then shows the name as
  // stored.
  runner.SchedName = QStringLiteral("daily");
  runner.IsBatch = true;
  runner.Schedules = st.Schedules;
  // With the clock fixed, both calls of CheckSchedule fall on the same day, even when the test
  // runs across midnight.
  Clock::SetNow(QDateTime(QDate(2024, 3, 4), QTime(2, 0)));
  EXPECT_TRUE(runner.CheckSchedule());
  EXPECT_TRUE(standIn.waitForCalls(1));
  // This entry is taken before the second run, so that the next receive gets the entry of that
  // run.
  EXPECT_TRUE(QString::fromUtf8(log.receive()).endsWith(QStringLiteral("Backup program started for schedule: Daily | "
                                                                      "Backup task: ") +
                                                        task + QStringLiteral(" | Mode: Full / Step: 1")));
  EXPECT_EQ(runner.ExitCode, reDone);

  // The second run of the day is only noted.
  EXPECT_TRUE(runner.CheckSchedule());
  EXPECT_TRUE(QString::fromUtf8(log.receive()).endsWith(
      QStringLiteral("Backup already done for this day! | Schedule: Daily | Backup task: ") + task));
  EXPECT_EQ(runner.ExitCode, reDone);
  // The second run also returned true with reDone, so only the unchanged count shows that no
  // backup was started again.
  EXPECT_EQ(standIn.calls().size(), 1);
  // A batch run has nobody to answer, so neither run may raise a message box.
  EXPECT_TRUE(TakeMessageLog().isEmpty());
}

}  // namespace
