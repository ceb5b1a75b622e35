// The message dialog installed into the hooks of units below the forms.
#include "ui/forms/MessageHooks.h"

#include "platform/Volumes.h"
#include "suite/TaskLogs.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/StyleUtils.h"

#include <gtest/gtest.h>

// Runs units that know nothing of the forms with the message dialogs installed as their hooks, and
// reads from the message log what they asked. Answers must be queued before the call that uses
// them: Retry makes the missing volume be asked for again, and Cancel then ends the search with
// vpNotFound.
TEST(VolumePathDialogsTest, MissingVolumeAndUnlabelledDiskAskAndTellThroughMessageDialogs) {
  SetVolumeSystemRoot(QStringLiteral(BV_SOURCE_DIR) + QStringLiteral("/tests/common/data/volumes/desktop"));
  InstallVolumePathDialogs();
  ClearMessageAnswers();
  TakeMessageLog();
  QueueMessageAnswer(mrRetry);
  QueueMessageAnswer(mrCancel);
  QString path = QStringLiteral(":Offsite:/mail");
  QString label;
  EXPECT_EQ(ResolveVolumePath(path, label, true), vpNotFound);
  QueueMessageAnswer(mrOk);
  EXPECT_EQ(SwitchVolumePath(QStringLiteral("/home/anna/Documents")), QString());
  const QList<TMessageRequest> log = TakeMessageLog();
  // The root and the hooks are global, so both are put back before the first ASSERT, which would
  // leave the test early.
  SetVolumeSystemRoot(QString());
  VolumePathUi() = TVolumePathUi{};
  ASSERT_EQ(log.size(), 3);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(log[i].Type, mdtConfirmRetry);
    EXPECT_EQ(log[i].Message, QStringLiteral("Volume \"Offsite\" not found!\r\nPlease insert medium!"));
  }
  EXPECT_EQ(log[2].Type, mdtError);
  EXPECT_EQ(log[2].Message, QStringLiteral("No volume name available for /home"));
}

TEST(StyleErrorDialogTest, UnknownLookIsReportedInTheErrorDialog) {
  ClearMessageAnswers();
  TakeMessageLog();
  InstallStyleErrorDialog();
  InitStyleNames(QStringLiteral("Carbon"));
  EXPECT_FALSE(SetDarkMode(true));
  // The handler and the names are reset before the checks for the same reason.
  SetStyleErrorHandler(nullptr);
  ResetStyleNamesForTests();
  const QList<TMessageRequest> log = TakeMessageLog();
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0].Type, mdtError);
  EXPECT_TRUE(log[0].Message.contains(QStringLiteral("Carbon"))) << log[0].Message.toStdString();
}
